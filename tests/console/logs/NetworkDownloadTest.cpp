// Downloads of collector files against socat servers on 127.0.0.1: the file arrives equal;
// an early close, an empty transfer, a stalled peer, no peer, a cancel and a refused name
// leave the earlier file and no partial file.
#include "console/logs/NetworkDownload.h"

#include "common/platform/Process.h"
#include "console/frame/SharedHelpers.h"
#include "support/ScratchResultFolder.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <random>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The address is zeroed, so the port asked for is 0 and the system picks an unused one;
// getsockname then reads the choice back. The socket is closed before returning, so a server, or
// nobody, can be put on that port.
int FreePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    ::close(fd);
    return ntohs(a.sin_port);
}

// A missing file reads as "", which never equals the earlier file's text, so a lost file fails the
// comparison too.
std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// socat serving one file once on 127.0.0.1, started after a delay (the collector binds only
// after DOWNLOAD), stopped at the end.
class SocatServer {
public:
    // The constructor returns at once and the thread does the waiting and spawning, so a test can
    // start its download before anything listens on the port.
    SocatServer(const fs::path& file, int port, std::chrono::milliseconds delay)
        : m_thread([=, this] {
              std::this_thread::sleep_for(delay);
              std::error_code ec;
              // With -u the bytes go one way, from the file to the socket. There is no fork
              // option, so socat serves one connection, closes it at the end of the file and
              // exits.
              m_pid = SpawnProcess({"socat", "-u", "FILE:" + file.string(),
                                    "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr"},
                                   {}, ec);
          })
    {
    }
    ~SocatServer()
    {
        // The join comes first: the thread writes m_pid through this, so the value is settled, and
        // the object no longer in use by it, only afterwards.
        m_thread.join();
        // A server that has served its file is gone within the short wait. One that no client ever
        // reached would listen for good, so it is killed and then waited for, which leaves no
        // zombie.
        if (m_pid > 0 && !WaitProcess(m_pid, 100ms)) {
            KillProcess(m_pid);
            WaitProcess(m_pid, 5000ms);
        }
    }

private:
    // Has to stay above m_thread. Members are initialised in order of declaration, and the thread
    // may write the process id as soon as it starts; a later initialisation would overwrite it
    // with -1.
    pid_t m_pid = -1;
    std::thread m_thread;
};

// A peer that accepts the connection and never sends nor closes.
class StalledServer {
public:
    explicit StalledServer(int port)
    {
        // Nothing calls accept: the system completes the connection from the listen queue, so the
        // client connects and then waits for bytes that do not come.
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        int on = 1;
        ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(m_fd, 1);
    }
    ~StalledServer() { ::close(m_fd); }

private:
    int m_fd = -1;
};

class NetworkDownloadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        request.places = {(scratch.path() / "inst").string(), (scratch.path() / "cfg").string(),
                          scratch.path().string()};
        // Creates the folder first, since an ofstream does not create the folders of its path and
        // the earlier file below would silently not be written.
        fs::create_directories(request.places.LogFilesFolder());
        request.ip = "127.0.0.1";
        request.port = FreePort();
        request.fileName = "fw_org.log";
        request.connectDeadlineMs = 3000;
        request.idleTimeoutMs = 3000;
        // Stands under the name the download writes to, so a success has to replace it and a
        // failure has to leave it.
        std::ofstream(request.places.LogFilesFolder() + "/fw_org.log") << "the earlier file\n";
    }

    // Runs the download to its end (bounded) and returns its state.
    WorkerState Run(NetworkDownload& download)
    {
        // An EXPECT, since ASSERT macros return without a value and cannot be used in a function
        // that returns one.
        EXPECT_TRUE(download.Start());
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        // The limit of 20 s lies well above the 3 s deadlines of the request, so only a download
        // that misses its own deadline reaches it.
        while (!IsFinished(download.State()) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        download.Join();
        return download.State();
    }

    void ExpectEarlierFileAndNoPartial()
    {
        EXPECT_EQ(ReadAll(request.places.LogFilesFolder() + "/fw_org.log"), "the earlier file\n");
        EXPECT_TRUE(fs::is_empty(scratch.tmp())) << "a partial file stayed";
    }

    // The seed is fixed, so one size gives the same bytes in each run. A size of 0 gives an empty
    // file, not a missing one.
    fs::path Fixture(size_t bytes)
    {
        std::string data(bytes, '\0');
        std::mt19937 random(42);
        for (char& c : data)
            c = static_cast<char>(random());
        const fs::path path = scratch.path() / "fixture.bin";
        std::ofstream(path, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
        return path;
    }

    tess_test::ScratchResultFolder scratch{"download"};
    DownloadRequest request;
};

TEST_F(NetworkDownloadTest, ArrivesEqualAfterTheCollectorBinds)
{
    // 3145745 bytes: several megabytes, and 17 bytes over a whole number of KB, so the end of the
    // file does not fall on a round boundary.
    const fs::path fixture = Fixture(3 * 1024 * 1024 + 17);
    request.sizeText = FormatSizeKB(static_cast<int64_t>(fs::file_size(fixture)));
    // For the first 700 ms nobody listens, which is within the 3000 ms allowed for connecting; a
    // client that gave up at the first refusal would fail here.
    SocatServer server(fixture, request.port, 700ms);
    NetworkDownload download(request);
    ASSERT_EQ(Run(download), WorkerState::Done) << download.ErrorText();
    EXPECT_EQ(ReadAll(request.places.LogFilesFolder() + "/fw_org.log"), ReadAll(fixture));
    EXPECT_EQ(download.Counters().current.load(), static_cast<int64_t>(fs::file_size(fixture)));
    EXPECT_TRUE(fs::is_empty(scratch.tmp()));
}

TEST_F(NetworkDownloadTest, EarlyCloseOrEmptyTransferKeepsTheEarlierFile)
{
    struct Case {
        size_t bytes;
        // 1000 bytes are less than one KB of 1024, so they cannot be all of a file listed with 2
        // KB; 0 bytes fall short of 1 KB in the same way.
        const char* sizeText;
    } cases[] = {{1000, "      2 KB"}, {0, "      1 KB"}};
    for (const Case& c : cases) {
        // A new port for each pass keeps the second download away from whatever is left of the
        // first server.
        request.port = FreePort();
        request.sizeText = c.sizeText;
        const fs::path fixture = Fixture(c.bytes);
        SocatServer server(fixture, request.port, 0ms);
        NetworkDownload download(request);
        EXPECT_EQ(Run(download), WorkerState::Failed) << c.bytes;
        EXPECT_NE(download.ErrorText().find("closed the transfer"), std::string::npos) << download.ErrorText();
        ExpectEarlierFileAndNoPartial();
    }
}

TEST_F(NetworkDownloadTest, NoPeerOrAStalledPeerEndsAtItsDeadline)
{
    request.connectDeadlineMs = 500;
    {
        // Nothing listens on the port yet, so the connect deadline of 500 ms ends this one. The
        // block ends the first download before the stalled server takes the same port.
        NetworkDownload download(request);
        EXPECT_EQ(Run(download), WorkerState::Failed);
        EXPECT_EQ(download.ErrorText(), "Client socket initialization in DwlUpl failed.");
        ExpectEarlierFileAndNoPartial();
    }
    // The connection now succeeds, so the connect deadline no longer applies and the wait for the
    // first byte has to end the download.
    request.idleTimeoutMs = 500;
    StalledServer stalled(request.port);
    NetworkDownload download(request);
    EXPECT_EQ(Run(download), WorkerState::Failed);
    ExpectEarlierFileAndNoPartial();
}

TEST_F(NetworkDownloadTest, CancelStopsTheTransfer)
{
    StalledServer stalled(request.port);
    // Raised to 30 s so that the idle timeout cannot be what ends the download within the 5 s
    // checked below.
    request.idleTimeoutMs = 30000;
    NetworkDownload download(request);
    ASSERT_TRUE(download.Start());
    // Gives the worker time to connect and settle into waiting for data, so the stop request has a
    // blocked transfer to interrupt.
    std::this_thread::sleep_for(300ms);
    const auto asked = std::chrono::steady_clock::now();
    download.RequestStop();
    download.Join();
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 5s);
    // A cancel ends as Stopped, not as Failed, so the two can be told apart.
    EXPECT_EQ(download.State(), WorkerState::Stopped);
    ExpectEarlierFileAndNoPartial();
}

TEST_F(NetworkDownloadTest, RefusesNamesOutsideLogFiles)
{
    // A step to the parent, a subfolder, the two dot names, a control character and no name at
    // all. The escape "\x01" ends before the "n", which is no hexadecimal digit.
    for (const char* name : {"../escape.log", "sub/file.log", "..", ".", "bad\x01name", ""}) {
        request.fileName = name;
        EXPECT_EQ(DownloadTarget(request), "") << name;
        NetworkDownload download(request);
        // Run also expects Start to return true, so a refused name shows up as a download that
        // fails, not as one that does not start.
        EXPECT_EQ(Run(download), WorkerState::Failed) << name;
    }
    EXPECT_FALSE(fs::exists(scratch.path() / "escape.log"));
    ExpectEarlierFileAndNoPartial();
}

}  // namespace

// A collector's file named as the Files view shows it: its Path, "/", its name.
TEST(NetworkLogName, PathAndFileOfTheFilesView)
{
    // The scheme matches in any letter case, the text up to "@" is dropped, and the first "/"
    // after the address starts the file name. So "sub/a.log" is parsed whole here, although a name
    // with a folder in it is refused when a download is asked for.
    struct Case {
        const char* reference;
        const char* ip;     // null: no collector file
        const char* file;
    } const cases[] = {
        {"Network://fw1@10.0.0.5/fw_org.log", "10.0.0.5", "fw_org.log"},
        {"network://(UNDEFINED)@127.0.0.1/web_filt.log", "127.0.0.1", "web_filt.log"},
        {"NETWORK://x@10.0.0.5/sub/a.log", "10.0.0.5", "sub/a.log"},
        {"Network://fw1@10.0.0.5", nullptr, nullptr},
        {"Network://fw1@10.0.0.5/", nullptr, nullptr},
        {"Network://fw1@/a.log", nullptr, nullptr},
        {"authref", nullptr, nullptr},
        {"/var/log/auth.log", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        const auto name = ParseNetworkLogName(c.reference);
        // An ASSERT, so that the comparisons below do not run on a case whose outcome is already
        // wrong.
        ASSERT_EQ(name.has_value(), c.ip != nullptr) << c.reference;
        if (name) {
            EXPECT_EQ(name->ip, c.ip);
            EXPECT_EQ(name->fileName, c.file);
        }
    }
}

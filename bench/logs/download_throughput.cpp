// A collector download over loopback: a socat server sends a file of --mb MB (1024 by default)
// once to the download worker the Files view runs (partial file in tmp, renamed into LogFiles),
// and once to socat receiving it into a file. Prints MB/s of both, the ratio (ours / socat) and
// checks that both copies equal the source. Each side runs --repeat times (2); the fastest counts.
//
// Usage: download_throughput [--mb N] [--repeat N] [--dir FOLDER]

#include "bench/support/BenchSupport.h"
#include "common/platform/Process.h"
#include "console/frame/SharedHelpers.h"
#include "console/logs/NetworkDownload.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using bench_support::Seconds;
using Clock = std::chrono::steady_clock;

namespace {

// Binds to port 0, which lets the kernel choose an unused loopback port, and reads the choice back
// with getsockname. The socket is closed before the return, so the number is not reserved: ask for
// it right before starting the server that uses it.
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

// Starts a one-way socat that listens on loopback, sends the file to the first connection and then
// exits. Each transfer therefore needs a server of its own, and the caller waits for the returned
// process.
pid_t Serve(const fs::path& file, int port)
{
    std::error_code ec;
    return SpawnProcess({"socat", "-u", "FILE:" + file.string(),
                         "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr"},
                        {}, ec);
}

// Compares block by block, 1 MiB at a time, so the memory used does not grow with the file size.
bool SameFiles(const fs::path& a, const fs::path& b)
{
    std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
    std::vector<char> p(1 << 20), q(1 << 20);
    for (;;) {
        x.read(p.data(), static_cast<std::streamsize>(p.size()));
        y.read(q.data(), static_cast<std::streamsize>(q.size()));
        // The byte counts are compared first: a shorter file shows up here, and memcmp then looks
        // only at bytes that both reads delivered.
        if (x.gcount() != y.gcount() || std::memcmp(p.data(), q.data(), static_cast<size_t>(x.gcount())) != 0)
            return false;
        // Equal counts of zero mean both files ended together with no difference found.
        if (x.gcount() == 0)
            return true;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    bench_support::PrintRunHead("download_throughput");
    long mb = 1024;
    int repeat = 2;
    std::string dir = "/tmp";
    // Options are read as name and value pairs; an unknown name is skipped together with its
    // value.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--mb")) mb = std::atol(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--repeat")) repeat = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--dir")) dir = argv[i + 1];
    }
    // mkdtemp replaces the X characters in place, so after the call this string holds the real
    // folder name.
    std::string pattern = dir + "/tess-download-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        return 1;
    const fs::path root = pattern;
    fs::create_directories(root / "LogFiles");
    fs::create_directories(root / "tmp");
    const fs::path source = root / "source.bin";
    {
        // The enclosing block closes the stream, which flushes it before file_size is asked below.
        std::ofstream out(source, std::ios::binary);
        std::vector<char> block(1 << 20);
        // The fixed seed gives the same source bytes in every run.
        std::mt19937 random(1);
        for (char& c : block)
            c = static_cast<char>(random());
        for (long i = 0; i < mb; ++i) {
            // One random block is reused, with its first byte set to the block number, so
            // neighbouring blocks differ and a lost or swapped one shows in the comparison. The
            // byte wraps: block 256 equals block 0.
            block[0] = static_cast<char>(i);
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
    }
    const auto size = static_cast<int64_t>(fs::file_size(source));

    double ours = 1e9, peer = 1e9;
    bool equal = true;
    for (int r = 0; r < repeat; ++r) {
        {
            DownloadRequest request;
            request.ip = "127.0.0.1";
            request.port = FreePort();
            request.fileName = "big_org.log";
            request.sizeText = FormatSizeKB(size);
            request.places = {root.string(), root.string(), root.string()};
            const pid_t server = Serve(source, request.port);
            // Gives socat time to start listening, since a connection made earlier would be
            // refused. The pause lies before the timer starts.
            std::this_thread::sleep_for(200ms);
            NetworkDownload download(request);
            const auto start = Clock::now();
            download.Start();
            // The timer stops after the join, so the whole work of the worker counts, and its
            // state is read only once it has finished.
            download.Join();
            ours = std::min(ours, Seconds(start));
            WaitProcess(server, 10000ms);
            if (download.State() != WorkerState::Done) {
                std::fprintf(stderr, "download failed: %s\n", download.ErrorText().c_str());
                // A failed download also makes the program exit with 1.
                equal = false;
            }
            equal = equal && SameFiles(source, root / "LogFiles" / "big_org.log");
        }
        {
            const int port = FreePort();
            const pid_t server = Serve(source, port);
            std::this_thread::sleep_for(200ms);
            std::error_code ec;
            const fs::path copy = root / "socat_copy.bin";
            // The timer starts before the spawn, so socat's figure includes starting its process,
            // while the worker above runs inside this one.
            const auto start = Clock::now();
            const pid_t receiver = SpawnProcess(
                {"socat", "-u", "TCP:127.0.0.1:" + std::to_string(port), "OPEN:" + copy.string() + ",creat,trunc"}, {},
                ec);
            // The receiver's exit marks the end of the transfer; the server is waited for only
            // after the time is taken.
            WaitProcess(receiver, 600000ms);
            peer = std::min(peer, Seconds(start));
            WaitProcess(server, 10000ms);
            equal = equal && SameFiles(source, copy);
        }
    }
    // The source is written in blocks of 1,048,576 bytes but reported in millions: --mb 1024
    // prints as 1074 MB.
    const double mbytes = static_cast<double>(size) / 1e6;
    std::printf("collector download over loopback: %.0f MB\n", mbytes);
    // Both sides move the same bytes, so the ratio of times is the ratio of speeds: 0.8 s for
    // socat against 1.0 s for ours gives 0.80, and above 1 ours is faster.
    std::printf("  ours   %.0f MB/s\n  socat  %.0f MB/s\n  ratio  %.2f (socat's time / ours)\n  copies %s\n"
                "  (the download worker receives the file from the socat server into a partial file in tmp and "
                "renames it into LogFiles; socat receives it into a file)\n",
                mbytes / ours, mbytes / peer, peer / ours, equal ? "equal" : "DIFFER");
    std::error_code ec;
    fs::remove_all(root, ec);
    return equal ? 0 : 1;
}

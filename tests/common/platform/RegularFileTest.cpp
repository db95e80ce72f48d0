// Opening an input a person named: a regular file opens (links followed) and
// reads as usual; a folder, a named pipe, a device or a socket is refused at
// once with what it is, and a named pipe never blocks the opening thread.
// Opening an output a person named: a new file is created, a regular file is
// emptied; a link (to a file, to nothing, to a pipe), a file with other names,
// a folder, a pipe or a device is refused with what it is, and nothing it
// points to is touched.
#include "common/platform/RegularFile.h"

#include "TestDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

// Should an open of `fifo` block after all, a writer opens it after a while so
// that the test fails instead of hanging; nothing is timed otherwise.
class FifoRescue {
public:
    explicit FifoRescue(std::filesystem::path fifo)
        : m_thread([this, fifo = std::move(fifo)] {
              std::unique_lock lock(m_lock);
              if (m_done.wait_for(lock, std::chrono::seconds(20), [this] { return m_finished; }))
                  return;
              rescued = true;
              const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
              if (fd >= 0)
                  ::close(fd);
          })
    {
    }
    ~FifoRescue()
    {
        {
            std::lock_guard lock(m_lock);
            m_finished = true;
        }
        m_done.notify_all();
        m_thread.join();
    }
    std::atomic<bool> rescued{false};

private:
    std::mutex m_lock;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_thread;
};

TEST(RegularFile, OpensRegularFilesAndRefusesTheOthers)
{
    TestDir dir;
    TestDir::write(dir / "app.log", "one\ntwo\n");
    TestDir::write(dir / "empty.log", "");
    std::filesystem::create_directory(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "fifo.log").c_str(), 0600), 0);   // nobody ever writes to it
    std::filesystem::create_symlink(dir / "app.log", dir / "link.log");
    std::filesystem::create_symlink(dir / "fifo.log", dir / "link-to-fifo.log");
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = (dir / "socket.log").string();
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    struct Case {
        std::filesystem::path path;
        bool opens;
        int error;
        std::string refusal;
    };
    const Case cases[] = {
        {dir / "app.log", true, 0, ""},
        {dir / "empty.log", true, 0, ""},
        {dir / "link.log", true, 0, ""},
        {dir / "missing.log", false, ENOENT, ""},
        {"", false, ENOENT, ""},
        {dir / "folder", false, EISDIR, "a folder, not a regular file"},
        {dir / "fifo.log", false, EINVAL, "a named pipe, not a regular file"},
        {dir / "link-to-fifo.log", false, EINVAL, "a named pipe, not a regular file"},
        {"/dev/null", false, EINVAL, "a device, not a regular file"},
        {dir / "socket.log", false, ENXIO, "a socket, not a regular file"},   // it does not open at all
    };
    FifoRescue rescue(dir / "fifo.log");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        std::string refusal = "left over";
        errno = 0;
        const int fd = OpenRegularFileRead(c.path, &refusal);
        EXPECT_EQ(fd >= 0, c.opens);
        if (fd >= 0) {
            // The descriptor reads as usual: blocking, close-on-exec.
            EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
            EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
            ::close(fd);
        } else if (c.error != 0) {
            EXPECT_EQ(errno, c.error);
        }
        EXPECT_EQ(refusal, c.refusal);
        // Without opening, the same text; a missing path is for the open to report.
        EXPECT_EQ(NotRegularFileText(c.path), c.refusal);
    }
    EXPECT_FALSE(rescue.rescued.load());
    ::close(sock);
}

TEST(RegularFile, StreamReadsTheFileAndRefusesAFolder)
{
    TestDir dir;
    TestDir::write(dir / "app.log", "one\ntwo\n");
    std::string refusal;
    std::FILE* file = OpenRegularFileStream(dir / "app.log", &refusal);
    ASSERT_NE(file, nullptr);
    char text[16] = {};
    EXPECT_EQ(std::fread(text, 1, sizeof text, file), 8u);
    EXPECT_STREQ(text, "one\ntwo\n");
    std::fclose(file);
    EXPECT_EQ(OpenRegularFileStream(dir.path(), &refusal), nullptr);
    EXPECT_EQ(refusal, "a folder, not a regular file");
    EXPECT_EQ(WithRefusal("Cannot open the file : " + dir.path().string(), refusal),
              "Cannot open the file : " + dir.path().string() + " (a folder, not a regular file)");
    EXPECT_EQ(WithRefusal("Cannot open the file : x", ""), "Cannot open the file : x");
}

TEST(RegularFile, OutputsNeverGoThroughALink)
{
    TestDir dir;
    TestDir::write(dir / "victim.txt", "keep me");
    TestDir::write(dir / "old.log", "old content");
    ::chmod((dir / "old.log").c_str(), 0640);
    TestDir::write(dir / "twice.log", "two names");
    ASSERT_EQ(::link((dir / "twice.log").c_str(), (dir / "other-name.log").c_str()), 0);
    std::filesystem::create_directory(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "fifo.log").c_str(), 0600), 0);   // nobody ever reads from it
    std::filesystem::create_symlink(dir / "victim.txt", dir / "link.log");
    std::filesystem::create_symlink(dir / "not-yet.txt", dir / "dangling.log");
    std::filesystem::create_symlink(dir / "fifo.log", dir / "link-to-fifo.log");
    const std::string link = "a link, which is never followed";
    struct Case {
        std::filesystem::path path;
        bool opens;
        int error;
        std::string refusal;
    };
    const Case cases[] = {
        {dir / "new.log", true, 0, ""},
        {dir / "old.log", true, 0, ""},
        {dir / "link.log", false, ELOOP, link},
        {dir / "dangling.log", false, ELOOP, link},
        {dir / "link-to-fifo.log", false, ELOOP, link},
        {dir / "twice.log", false, EMLINK, "a file with other names (hard links), which is never written through"},
        {dir / "folder", false, EISDIR, "a folder, not a regular file"},
        {dir / "fifo.log", false, EINVAL, "a named pipe, not a regular file"},
        {"/dev/null", false, EINVAL, "a device, not a regular file"},
        {dir / "no-folder" / "x.log", false, ENOENT, ""},
    };
    FifoRescue rescue(dir / "fifo.log");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        // Judged without opening, the same.
        EXPECT_EQ(OutputNameRefusal(c.path), c.refusal);
        std::string refusal = "left over";
        errno = 0;
        const int fd = OpenRegularFileWrite(c.path, &refusal);
        EXPECT_EQ(fd >= 0, c.opens);
        EXPECT_EQ(refusal, c.refusal);
        if (fd >= 0) {
            EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
            EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
            EXPECT_EQ(::write(fd, "new", 3), 3);
            ::close(fd);
            EXPECT_EQ(TestDir::read(c.path), "new");   // emptied first
        } else {
            EXPECT_EQ(errno, c.error);
        }
    }
    EXPECT_FALSE(rescue.rescued.load());
    // Nothing a refused name points to, nor the refused names themselves, changed.
    EXPECT_EQ(TestDir::read(dir / "victim.txt"), "keep me");
    EXPECT_FALSE(std::filesystem::exists(dir / "not-yet.txt"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.log"));
    EXPECT_EQ(TestDir::read(dir / "twice.log"), "two names");
    // A replaced file keeps its permissions.
    struct stat st {};
    ASSERT_EQ(::stat((dir / "old.log").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

} // namespace

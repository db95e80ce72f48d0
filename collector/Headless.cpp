#include "collector/Headless.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <poll.h>
#include <climits>
#include <sys/socket.h>
#include <sys/stat.h>
#include <pthread.h>
#include <thread>
#include <unistd.h>

#include "collector/CollectorLoop.h"
#include "common/net/IcmpPing.h"
#include "common/platform/SingleInstance.h"

namespace fs = std::filesystem;

namespace {

// The largest --queue-limit: what the collector may be told to hold for its ports.
constexpr unsigned long kMaxQueueLimitMiB = 4096;

// Log lines to stderr, written out in blocks by a thread of its own so that a busy collector
// does not make one system call per line. Neither the collector nor its stop ever waits for
// stderr: the thread writes only what stderr takes at once (a pipe nobody reads takes
// nothing), and lines past a bound are dropped and counted.
class StderrSink : public CollectorLogSink {
public:
    static constexpr std::size_t kMaxPending = 1 << 20;

    StderrSink()
    {
        struct stat st {};
        if (::fstat(2, &st) == 0) {
            m_regularFile = S_ISREG(st.st_mode);
            m_socket = S_ISSOCK(st.st_mode);
        }
        m_thread = std::thread([this] { Loop(); });
    }
    ~StderrSink() override
    {
        {
            std::lock_guard lock(m_lock);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    void AddLogLine(const std::string& line) override
    {
        std::lock_guard lock(m_lock);
        if (m_pending.size() + line.size() + 1 > kMaxPending) {
            ++m_dropped;
            return;
        }
        m_pending += line;
        m_pending += '\n';
        if (m_pending.size() > (1u << 16))
            m_wake.notify_one();
    }

private:
    // Writes part of `text` if stderr takes it within `waitMs`; the count written.
    std::size_t WriteSome(const std::string& text, std::size_t from, int waitMs) const
    {
        pollfd p{2, POLLOUT, 0};
        if (::poll(&p, 1, waitMs) <= 0 || !(p.revents & POLLOUT))
            return 0;
        std::size_t size = text.size() - from;
        // A pipe or terminal that says it has room takes PIPE_BUF bytes without blocking.
        if (!m_regularFile && !m_socket)
            size = std::min<std::size_t>(size, PIPE_BUF);
        const ssize_t n = m_socket ? ::send(2, text.data() + from, size, MSG_DONTWAIT | MSG_NOSIGNAL)
                                   : ::write(2, text.data() + from, size);
        return n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    // Writes `text` from `done` on until it is written, stderr stops taking it, or `deadline`.
    void WriteOut(const std::string& text, std::size_t& done, std::chrono::steady_clock::time_point deadline) const
    {
        while (done < text.size() && std::chrono::steady_clock::now() < deadline) {
            const std::size_t n = WriteSome(text, done, 100);
            if (n == 0)
                return;
            done += n;
        }
    }
    void Loop()
    {
        using Clock = std::chrono::steady_clock;
        std::string out;
        std::size_t done = 0;
        std::optional<Clock::time_point> giveUp;   // at the stop: one second for what is left
        std::unique_lock lock(m_lock);
        for (;;) {
            if (!m_stop)
                m_wake.wait_for(lock, std::chrono::milliseconds(100));
            if (m_stop && !giveUp)
                giveUp = Clock::now() + std::chrono::seconds(1);
            if (done == out.size()) {
                // The last block went out: take the next one.
                out.clear();
                done = 0;
                out.swap(m_pending);
                if (m_dropped > 0) {
                    out += std::to_string(m_dropped) + " log lines were dropped: standard error did not take them\n";
                    m_dropped = 0;
                }
            }
            if (m_stop && out.empty())
                return;
            lock.unlock();
            WriteOut(out, done, giveUp ? *giveUp : Clock::now() + std::chrono::seconds(1));
            lock.lock();
            if (giveUp && Clock::now() >= *giveUp)
                return;
        }
    }
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::string m_pending;
    std::uint64_t m_dropped = 0;
    bool m_stop = false;
    bool m_regularFile = false;
    bool m_socket = false;
    std::thread m_thread;
};

}  // namespace

bool ParseCollectorArguments(int argc, char** argv, CollectorArguments& arguments, std::string& error)
{
    arguments = {};
    fs::path workdir = fs::current_path();
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option that takes a value and comes last is said to lack it, not to be unknown.
        struct Valued {
            const char* name;
            std::string value;
        };
        const Valued kValued[] = {
            {"--workdir", "a folder"},
            {"--interface", "an address"},
            {"--queue-limit", "a number of MiB from 1 to " + std::to_string(kMaxQueueLimitMiB)},
        };
        if (i + 1 >= argc) {
            const auto valued = std::find_if(std::begin(kValued), std::end(kValued),
                                             [&](const Valued& v) { return arg == v.name; });
            if (valued != std::end(kValued)) {
                error = arg + " takes " + valued->value + " after it";
                return false;
            }
        }
        if (arg == "--headless") {
            arguments.headless = true;
        } else if (arg == "--workdir" && i + 1 < argc) {
            workdir = argv[++i];
        } else if (arg == "--interface" && i + 1 < argc) {
            arguments.interfaceAddress = argv[++i];
        } else if (arg == "--verbose") {
            arguments.verbose = true;
        } else if (arg == "--queue-limit" && i + 1 < argc) {
            const std::string text = argv[++i];
            unsigned long mib = 0;
            const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), mib);
            if (ec != std::errc() || end != text.data() + text.size() || mib < 1 || mib > kMaxQueueLimitMiB) {
                error = "--queue-limit takes a number of MiB from 1 to " + std::to_string(kMaxQueueLimitMiB) + ", not " +
                        text;
                return false;
            }
            arguments.queueLimitMiB = mib;
        } else {
            error = "unknown argument " + arg +
                    "; usage: gatherlyn [--headless] [--workdir DIR] [--interface ADDR] [--verbose] "
                    "[--queue-limit MIB]";
            return false;
        }
    }
    std::error_code ec;
    arguments.workdir = fs::absolute(workdir, ec);
    if (ec)
        arguments.workdir = workdir;
    return true;
}

CollectorLoop::Options LoopOptions(const CollectorArguments& arguments)
{
    CollectorLoop::Options options;
    options.verbose = arguments.verbose;
    if (arguments.queueLimitMiB > 0)
        options.queueLimit = arguments.queueLimitMiB * 1024 * 1024;
    return options;
}

std::filesystem::path CollectorLockFile(const fs::path& folder)
{
    return folder / ".gatherlyn.lock";
}

int RunHeadless(int argc, char** argv)
{
    CollectorArguments arguments;
    std::string argumentError;
    if (!ParseCollectorArguments(argc, argv, arguments, argumentError)) {
        std::fprintf(stderr, "%s\n", argumentError.c_str());
        return 1;
    }
    const fs::path workdir = arguments.workdir;
    const std::string interfaceAddress = arguments.interfaceAddress;

    SingleInstanceLock instance(SingleInstanceLock::File{CollectorLockFile(workdir)});
    switch (instance.tryAcquire()) {
    case SingleInstanceLock::State::AlreadyRunning:
        // Not a start: a supervisor reading the status must not take this copy for the collector.
        std::fprintf(stderr, "Gatherlyn seems to be already running.\n");
        return 1;
    case SingleInstanceLock::State::Failed:
        std::fprintf(stderr, "Gatherlyn cannot take its instance lock: %s\n", instance.error().c_str());
        return 1;
    case SingleInstanceLock::State::Acquired:
        break;
    }

    // The signals that end the collector are taken by this thread only (sigwait below), never by
    // a worker, and each ends it the same way: what the ports hold is saved or counted as dropped
    // and the closing line is logged. SIGHUP comes when the terminal or the ssh session that
    // started it closes, SIGQUIT from Ctrl-\; neither may end it on the spot.
    sigset_t signals;
    sigemptyset(&signals);
    for (const int stopSignal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT})
        sigaddset(&signals, stopSignal);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    // A file-size limit makes writes fail (and the collector say so) instead of ending it.
    std::signal(SIGXFSZ, SIG_IGN);

    StderrSink sink;
    SetIcmpLogSink([&sink](const std::string& line) { sink.AddLogLine(line); });
    int exitCode = 0;
    {
        CollectorCore core(workdir);
        core.SetLog([&sink](const std::string& line) { sink.AddLogLine(line); });
        sink.AddLogLine("Initializing, please wait ...");
        if (!core.LoadCoreConfig()) {
            sink.AddLogLine("Gatherlyn cannot start: " + (workdir / "Cfg" / "Gatherholm.gcf").string() +
                            " is missing or cannot be read");
            exitCode = 1;
        } else if (core.NeedsInterface() && interfaceAddress.empty()) {
            sink.AddLogLine("Gatherlyn cannot start: no interface known (Locals/IPAddr is missing); give "
                            "--interface ADDR");
            exitCode = 1;
        } else {
            if (core.NeedsInterface() && !core.SaveInterface(interfaceAddress))
                sink.AddLogLine("The interface " + interfaceAddress + " is kept for this run only");
            if (core.GetMonitorPort() < 0) {
                sink.AddLogLine("Gatherlyn cannot start: Locals/MonitorPort is missing or not a port number");
                exitCode = 1;
            } else {
                CollectorLoop loop(core, sink, LoopOptions(arguments));
                std::string error;
                if (!loop.Start(error)) {
                    sink.AddLogLine("Gatherlyn cannot start: " + error);
                    exitCode = 1;
                } else {
                    int received = 0;
                    sigwait(&signals, &received);
                    loop.Shutdown();
                }
            }
        }
        SetIcmpLogSink({});
    }
    return exitCode;
}

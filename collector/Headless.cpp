#include "collector/Headless.h"

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <unistd.h>

#include "collector/CollectorLoop.h"
#include "common/net/IcmpPing.h"
#include "common/platform/SingleInstance.h"

namespace fs = std::filesystem;

namespace {

// Log lines to stderr, written out in blocks by a thread of its own so that a busy collector
// does not make one system call per line.
class StderrSink : public CollectorLogSink {
public:
    StderrSink()
    {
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
        Write(m_pending);
    }
    void AddLogLine(const std::string& line) override
    {
        std::lock_guard lock(m_lock);
        m_pending += line;
        m_pending += '\n';
        if (m_pending.size() > (1u << 16))
            m_wake.notify_one();
    }

private:
    static void Write(const std::string& text)
    {
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = ::write(2, text.data() + done, text.size() - done);
            if (n <= 0)
                return;
            done += static_cast<std::size_t>(n);
        }
    }
    void Loop()
    {
        std::unique_lock lock(m_lock);
        while (!m_stop) {
            m_wake.wait_for(lock, std::chrono::milliseconds(100));
            std::string out;
            out.swap(m_pending);
            lock.unlock();
            Write(out);
            lock.lock();
        }
    }
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::string m_pending;
    bool m_stop = false;
    std::thread m_thread;
};

int Usage()
{
    std::fprintf(stderr, "usage: gatherlyn --headless [--workdir DIR] [--interface ADDR]\n");
    return 1;
}

}  // namespace

std::string CollectorInstanceName(const fs::path& folder)
{
    std::error_code ec;
    const std::string text = fs::weakly_canonical(folder, ec).string();
    std::uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char name[64];
    std::snprintf(name, sizeof name, "Gatherlyn_event_%016llx", static_cast<unsigned long long>(hash));
    return name;
}

int RunHeadless(int argc, char** argv)
{
    fs::path workdir = fs::current_path();
    std::string interfaceAddress;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--headless")
            continue;
        if (arg == "--workdir" && i + 1 < argc)
            workdir = argv[++i];
        else if (arg == "--interface" && i + 1 < argc)
            interfaceAddress = argv[++i];
        else
            return Usage();
    }
    std::error_code ec;
    workdir = fs::absolute(workdir, ec);

    SingleInstanceLock instance(CollectorInstanceName(workdir));
    switch (instance.tryAcquire()) {
    case SingleInstanceLock::State::AlreadyRunning:
        std::fprintf(stderr, "Gatherlyn seems to be already running.\n");
        return 0;
    case SingleInstanceLock::State::Failed:
        std::fprintf(stderr, "Gatherlyn cannot take its instance lock: %s\n", instance.error().c_str());
        return 1;
    case SingleInstanceLock::State::Acquired:
        break;
    }

    // SIGTERM and SIGINT are taken by this thread only (sigwait below), never by a worker.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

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
                CollectorLoop loop(core, sink);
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

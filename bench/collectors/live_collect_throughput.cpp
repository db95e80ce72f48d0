// Live collect throughput: a headless collector receives real-looking Syslog lines paced on
// loopback at 10,000, 50,000 and 100,000 lines/s and forwards all of them for one collect with
// a 10-field log format; the console side runs the poller (ThreadScanner), one listener and
// the line handling (source file, split plan, hit-line run, capture) without widgets.
// Prints, per rate, the lines sent, received by the poller, dropped at its full queue,
// the drops the collect's tab counts, handled, in the run and matched, with the peak memory of
// this process and of the collector.
//
// live_collect_throughput [--seconds S] [--queue N]   (N: the poller's live queue, in lines)

#include "bench/support/BenchSupport.h"
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bench/apply/SyslogBenchLog.h"
#include "bench/collectors/StoredFormat.h"
#include "bench/support/SyslogLines.h"
#include "common/config/GodNode.h"
#include "common/logformat/FieldFormats.h"
#include "common/platform/NamedSync.h"
#include "console/collectors/CollectorConf.h"
#include "console/collectors/LiveCollects.h"
#include "console/collectors/ThreadScanner.h"
#include "console/logs/HitLineList.h"

extern char** environ;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// The port is left at zero in the address, so bind lets the system pick an unused one and
// getsockname reads it back. The type matters because TCP and UDP have separate port spaces: the
// command port needs a stream socket, the Syslog port a datagram one.
int FreePort(int type)
{
    const int fd = ::socket(AF_INET, type, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    ::close(fd);
    return ntohs(a.sin_port);
}

// Reads the peak resident memory from a /proc status file. stol skips the blanks after the label
// and stops before the unit. The result is -1 when the file cannot be opened or has no such line,
// so the process must still be running.
long PeakKb(const std::string& statusFile)
{
    std::ifstream in(statusFile);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

// Line `n` of the stream: times move forward as in a real log (a second per 1000 lines).
std::string Line(std::mt19937& rng, long n)
{
    // For n = 3,661,000 the second is 3661, which gives Dec 1 01:01:01. The day wraps after 28, so
    // it stays a valid December date however long the stream is.
    const long second = n / 1000;
    char head[64];
    std::snprintf(head, sizeof head, "<38>Dec %2ld %02ld:%02ld:%02ld web%02d ", 1 + (second / 86400) % 28,
                  (second / 3600) % 24, (second / 60) % 60, second % 60, int(rng() % 20));
    std::string line = head;
    bench_support::AppendSyslogMessage(line, rng, [&] {
        return "10." + std::to_string(rng() % 256) + "." + std::to_string(rng() % 256) + "." +
               std::to_string(1 + rng() % 254);
    });
    return line;
}

}  // namespace

int main(int argc, char** argv)
{
    bench_support::PrintRunHead("live_collect_throughput");
    int seconds = 3;
    std::size_t queue = ThreadScanner::kLiveQueueLimit;
    // An option given last without its value is ignored, as are unknown arguments. Both values are
    // raised to at least 1, which keeps the line total above zero.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0)
            seconds = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--queue") == 0)
            queue = static_cast<std::size_t>(std::max(1, std::atoi(argv[++i])));
    }

    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/tess-livebench-XXXXXX";
    const fs::path root = ::mkdtemp(tmpl);
    const fs::path work = root / "collector", console = root / "console", results = root / "results";
    fs::create_directories(work / "Cfg");
    fs::create_directories(console);
    fs::create_directories(results / "tmp");
    const int commandPort = FreePort(SOCK_STREAM), syslogPort = FreePort(SOCK_DGRAM);

    // One tree serves both sides: the collector's configuration is generated from it, and the
    // poller and the session read it later. It must therefore outlive them.
    GodNode god;
    GodNode& env = god["environment"];
    env["Collector_List"]["c1"]["IPAddr"].set_str("127.0.0.1");
    GodNode& e = env["Equip_List"]["web"];
    e["IPAddr"].set_str("127.0.0.1");
    e["PortNumber"].set_str(std::to_string(syslogPort));
    e["Collector"].set_link(env["Collector_List"]["c1"]);
    GodNode& c = god["process"]["Collect_List"]["bench"];
    c["Equipment"].set_str("web");
    c["Filter"].set_str("(NoType)->syslog");
    c["DisplayOriginal"].set_str("true");
    c["DisplayFiltered"].set_str("false");
    c["SaveOriginal"].set_str("false");
    c["SaveFiltered"].set_str("false");
    // The session gets this same Logs node in CreateCollect, so the format sent to the collector
    // and the one used on the console side are the same.
    collectors_bench::StoreFormat(god["Logs"]["Filters"]);
    // The same number is written as MonitorPort in Gatherholm.gcf below; the two must agree for
    // the poller to reach the collector.
    god["admin"]["monitor_port"].set_int(commandPort);
    if (!BuildCollectorGodconf(god, "127.0.0.1", console)) {
        std::fprintf(stderr, "cannot generate the collector configuration\n");
        return 1;
    }
    // Both files have to be in the Cfg folder before the collector is started, since that folder
    // lies under the --workdir it is given.
    fs::copy_file(GeneratedConfFile(console, "c1"), work / "Cfg" / "TessaronConfiguration.gcf");
    std::ofstream(work / "Cfg" / "Gatherholm.gcf")
        << "smp( \"__root__\", 0 ) {\n\tsmp( \"Locals\", 0 ) {\n\t\tstr( \"IPAddr\", 0 ) = \"127.0.0.1\"\n"
        << "\t\tint( \"MonitorPort\", 0 ) = " << commandPort << "\n\t}\n}\n";

    std::vector<std::string> args = {GATHERLYN_PATH, "--headless", "--workdir", work.string()};
    // posix_spawn wants an array of char pointers ended by a null one. The pointers lead into the
    // strings of args, which must not change or go away before the call.
    std::vector<char*> av;
    for (auto& a : args)
        av.push_back(a.data());
    av.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only the child's standard output and error are redirected, so its messages do not mix with
    // the result table.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    posix_spawn(&pid, av[0], &actions, nullptr, av.data(), environ);
    posix_spawn_file_actions_destroy(&actions);

    ThreadScanner::Options options;
    options.god = &god;
    options.godLock = NamedSemaphore::create("", 1, 1);
    options.hostState = [](const std::string&) { return -1; };
    options.configFolder = console;
    options.firstScan = false;
    options.liveQueueLimit = queue;
    auto poller = std::make_shared<ThreadScanner>(options);
    // Waits for the collector to come up: up to 200 tries with 50 ms before each, so at least 10
    // seconds before giving up. Only a state of 1 counts as connected.
    for (int i = 0; i < 200 && poller->IsConnected("127.0.0.1") != 1; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        poller->ScanCollectors();
    }
    if (poller->IsConnected("127.0.0.1") != 1) {
        std::fprintf(stderr, "the collector did not answer\n");
        ::kill(pid, SIGKILL);
        return 1;
    }
    // The session keeps working on this list through a plain pointer. Declaring the list first
    // means it is destroyed after the session.
    HitLineList list;
    list.SetLive(true);
    LiveCollectSession::Options so;
    so.poller = poller;
    so.list = &list;
    so.resultFolder = results;
    LiveCollectSession session(so);
    // CreateCollect returns an error text, empty on success.
    const std::string made = session.CreateCollect("bench", "(NoType)->syslog", &god["Logs"]);
    if (!made.empty()) {
        std::fprintf(stderr, "%s\n", made.c_str());
        return 1;
    }
    poller->SendRun("127.0.0.1");
    poller->SetConsumer("127.0.0.1", kLiveCollects, true);
    // The session learns of the running collect before the collector is told to start it, and the
    // run number read by RunOf below belongs to this collect.
    session.AddRunning("bench");
    poller->StartCollect("127.0.0.1", "bench");
    session.ListenConnection("127.0.0.1");
    // Leaves time for the start command to take effect. UDP has no handshake, so a datagram sent
    // before the port is open would simply be lost.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(syslogPort));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A fixed seed gives the same sequence of random numbers on every run, which keeps results
    // comparable.
    std::mt19937 rng(7);
    // Carries on across the rates so that log times never jump back. With 3 seconds per rate, the
    // first rate sends 30,000 lines and the second starts at second 30 of the log.
    long sentSoFar = 0;

    std::printf("live queue: %zu lines\n", queue);
    std::printf("%10s %10s %10s %10s %10s %10s %10s %10s %10s %10s\n", "rate/s", "sent", "received", "q-dropped",
                "tab-drops", "handled", "in-run", "matched", "lines/s", "lost");
    for (int rate : {10000, 50000, 100000}) {
        // These counters are not reset between rates, so the starting values are kept and each row
        // prints differences.
        const auto r0 = poller->ForwardedReceived(), d0 = poller->ForwardedDroppedLive();
        const auto h0 = session.LinesHandled();
        const auto t0 = session.DroppedOf("bench");
        const int32_t run = session.RunOf("bench");
        // Mode 3 feeds the in-run column and mode 1 the matched column.
        const auto all0 = list.GetLineCount(3, run), matched0 = list.GetLineCount(1, run);
        const long total = static_cast<long>(rate) * seconds;
        const auto start = Clock::now();
        for (long i = 0; i < total; ++i) {
            const std::string line = Line(rng, sentSoFar++);
            const auto due = start + std::chrono::nanoseconds(i * 1000000000LL / rate);
            // Spins instead of sleeping: the gaps are only 10 to 100 microseconds, shorter than a
            // sleep can reliably keep. This occupies one core while sending.
            while (Clock::now() < due) {
            }
            ::sendto(fd, line.data(), line.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        }
        // Taken before the drain below, so the idle second is not in the lines/s divisor, while
        // lines handled during the drain do count in its numerator.
        const double sendSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        // Drained when nothing moved for a second.
        auto last = session.LinesHandled();
        // Ten unchanged readings in a row, 100 ms apart, end the wait; a single new line sets the
        // count back to zero. This also keeps late lines out of the next rate's row.
        for (int idle = 0; idle < 10;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const auto now = session.LinesHandled();
            idle = now == last ? idle + 1 : 0;
            last = now;
        }
        const auto handled = session.LinesHandled() - h0;
        // The lost column is sent minus handled, whichever stage the lines went missing in.
        std::printf("%10d %10ld %10llu %10llu %10llu %10llu %10lld %10lld %10.0f %10ld\n", rate, total,
                    static_cast<unsigned long long>(poller->ForwardedReceived() - r0),
                    static_cast<unsigned long long>(poller->ForwardedDroppedLive() - d0),
                    static_cast<unsigned long long>(session.DroppedOf("bench") - t0),
                    static_cast<unsigned long long>(handled), static_cast<long long>(list.GetLineCount(3, run) - all0),
                    static_cast<long long>(list.GetLineCount(1, run) - matched0), handled / sendSeconds,
                    total - static_cast<long>(handled));
        std::fflush(stdout);
    }
    // Must come before SIGTERM, as the memory lines of a process are gone once it has ended. Each
    // peak covers all three rates together.
    std::printf("peak memory: console side %ld kB, collector %ld kB\n", PeakKb("/proc/self/status"),
                PeakKb("/proc/" + std::to_string(pid) + "/status"));
    ::close(fd);
    // The console side is shut down first, then the collector is ended and waited for, so that it
    // no longer writes under the folder removed next.
    session.ReleaseListener("127.0.0.1");
    poller->Stop();
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    // With an error code remove_all does not throw, so a leftover file does not fail the run.
    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}

// The cost of the collector's ping rounds over many equipment on loopback addresses
// (127.0.0.0/8 answers on this machine; nothing leaves it).
// 1. The scanner alone: `--rounds` rounds over `--hosts` addresses (75,001 by default); printed
//    per round: the time it takes, the processor time it spends (user and system), the hosts
//    told ok and ko, and the share of one core this costs at the collector's period (a round
//    every 20 seconds after the last one ended).
// 2. Unless --no-gatherlyn: a headless gatherlyn with the same number of equipment, idle (no
//    collect running), whose processor time is read from /proc over `--window` seconds once
//    its first round has started.
//
// collector_ping_scan [--hosts N] [--rounds R] [--window S] [--dir DIR] [--no-gatherlyn]

#include "bench/support/BenchSupport.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "collector/PingScanner.h"
#include "common/net/IcmpPing.h"
#include "tests/collector/CollectorTestUtil.h"

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace bench_support;

namespace {

std::string Address(int i)
{
    return "127." + std::to_string(1 + i / 62500) + "." + std::to_string(i / 250 % 250) + "." +
           std::to_string(1 + i % 250);
}

double ProcessorSeconds()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// utime + stime of a process, in seconds; -1 when it is gone.
double ProcessorSecondsOf(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::vector<std::string> fields;
    std::string field;
    for (std::size_t i = close + 2; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == ' ') {
            fields.push_back(field);
            field.clear();
        } else {
            field += text[i];
        }
    }
    // After the name: state is field 3 of the whole line, utime 14 and stime 15.
    if (fields.size() < 13)
        return -1;
    return (std::stod(fields[11]) + std::stod(fields[12])) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

std::size_t Count(const std::string& text, const char* word)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        ++n;
    return n;
}

void ScannerAlone(int hosts, int rounds)
{
    std::vector<std::string> table;
    for (int i = 0; i < hosts; ++i)
        table.push_back(Address(i));
    PingScanner scanner(PingScanner::Opener(), std::chrono::hours(24));
    scanner.SetHosts(table);
    std::printf("scanner alone, %d hosts, one ICMP socket per round, %d echoes/s at most\n", hosts,
                PingScanner::kEchoesPerSecond);
    for (int r = 1; r <= rounds; ++r) {
        const double cpu = ProcessorSeconds();
        const auto start = Clock::now();
        scanner.RefreshAll();
        const double wall = Seconds(start);
        const double spent = ProcessorSeconds() - cpu;
        const std::string states = scanner.ListStates();
        const double period = std::chrono::duration<double>(PingScanner::kRefreshPeriod).count();
        std::printf("  round %d: %.2f s, processor %.3f s, ok %zu, ko %zu, untested %zu; %.1f %% of a core at "
                    "one round every %.0f s\n",
                    r, wall, spent, Count(states, ":ok,"), Count(states, ":ko,"), Count(states, ":untested,"),
                    100.0 * spent / (wall + period), period);
    }
}

void IdleCollector(int hosts, int window, const fs::path& root)
{
    using namespace collector_test;
    const fs::path work = root / "gatherlyn";
    fs::create_directories(work / "Cfg");
    const int commandPort = FreePort();
    const std::string port = std::to_string(FreePort(SOCK_DGRAM));
    std::vector<Equip> equipment;
    for (int i = 0; i < hosts; ++i)
        equipment.push_back({"e" + std::to_string(i), Address(i), port});
    WriteFile(work / "Cfg" / "Gatherholm.gcf",
              "smp( \"__root__\", 0 ) {\n\tsmp( \"Locals\", 0 ) {\n\t\tstr( \"IPAddr\", 0 ) = \"127.0.0.1\"\n"
              "\t\tint( \"MonitorPort\", 0 ) = " + std::to_string(commandPort) +
                  "\n\t\tstr( \"Name\", 0 ) = \"c1\"\n\t}\n}\n");
    WriteFile(work / "Cfg" / "TessaronConfiguration.gcf", ConfigText("127.0.0.1", equipment, {}));
    std::vector<std::string> args = {GATHERLYN_PATH, "--headless", "--workdir", work.string()};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, (root / "gatherlyn.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (pid <= 0) {
        std::fprintf(stderr, "gatherlyn did not start\n");
        return;
    }
    // The first round starts one period after the start; the window begins just before it.
    std::this_thread::sleep_for(PingScanner::kRefreshPeriod - std::chrono::seconds(1));
    const double before = ProcessorSecondsOf(pid);
    std::this_thread::sleep_for(std::chrono::seconds(window));
    const double after = ProcessorSecondsOf(pid);
    ::kill(pid, SIGTERM);
    const auto stopping = Clock::now();
    ::waitpid(pid, nullptr, 0);
    std::printf("idle gatherlyn, %d equipment: %.1f %% of a core over %d s (%.2f s of processor); SIGTERM ended it "
                "in %.3f s\n",
                hosts, 100.0 * (after - before) / window, window, after - before, Seconds(stopping));
}

}  // namespace

int main(int argc, char** argv)
{
    int hosts = 75001, rounds = 3, window = 60;
    bool gatherlyn = true;
    fs::path dir = fs::temp_directory_path();
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--hosts" && i + 1 < argc)
            hosts = std::atoi(argv[++i]);
        else if (a == "--rounds" && i + 1 < argc)
            rounds = std::atoi(argv[++i]);
        else if (a == "--window" && i + 1 < argc)
            window = std::atoi(argv[++i]);
        else if (a == "--dir" && i + 1 < argc)
            dir = argv[++i];
        else if (a == "--no-gatherlyn")
            gatherlyn = false;
        else {
            std::fprintf(stderr, "usage: %s [--hosts N] [--rounds R] [--window S] [--dir DIR] [--no-gatherlyn]\n",
                         argv[0]);
            return 2;
        }
    }
    PrintRunHead("collector_ping_scan");
    if (AvailableIcmpSocketKind() == IcmpSocketKind::None) {
        std::fprintf(stderr, "no ICMP socket for this process (root, CAP_NET_RAW or net.ipv4.ping_group_range)\n");
        return 1;
    }
    ScannerAlone(hosts, rounds);
    if (gatherlyn) {
        const fs::path root = MakeRunFolder(dir, "ping-scan");
        if (root.empty())
            return 1;
        IdleCollector(hosts, window, root);
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    return 0;
}

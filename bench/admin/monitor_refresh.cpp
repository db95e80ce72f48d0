// The environment monitor's rows with 10,000 equipment, 500 gateways and 50
// collectors: a full refresh of every row beside one pushed host change
// (which finds its rows through the address index and touches only them).
// Prints both times and their ratio.
//
//   monitor_refresh [rounds]

#include "bench/support/BenchSupport.h"
#include "common/config/GodNode.h"
#include "console/admin/EnvironmentStatus.h"
#include "console/frame/ModuleServices.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>

namespace {

// Builds a configuration tree in memory, replaces the status callbacks with local ones and times
// two ways of bringing one status object up to date. Both timed loops write a host's state into a
// shared map, which the callback reads back when the status object asks. The untimed first fill
// has to come before them, since they measure changes to rows that already exist.
std::string Address(int kind, int i)
{
    return std::to_string(10 + kind) + "." + std::to_string(i / 65536) + "." + std::to_string((i / 256) % 256) + "." +
           std::to_string(i % 256);
}

// The kind passed to Address differs per list, so no two entries share an address and a pushed one
// belongs to a single equipment.
void Build(GodNode& env)
{
    for (int i = 0; i < 50; ++i) {
        GodNode& c = env["Collector_List"]["collector" + std::to_string(i)];
        c["Location"].set_str("Site " + std::to_string(i));
        c["IPAddr"].set_str(Address(0, i));
    }
    for (int i = 0; i < 10000; ++i) {
        GodNode& e = env["Equip_List"]["equipment" + std::to_string(i)];
        e["Location"].set_str("Rack " + std::to_string(i % 40));
        e["IPAddr"].set_str(Address(1, i));
    }
    for (int i = 0; i < 500; ++i) {
        GodNode& g = env["Gateway_List"]["gateway" + std::to_string(i)];
        g["Location"].set_str("Edge");
        g["IPAddr"].set_str(Address(2, i));
    }
}

double Seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

} // namespace

int main(int argc, char** argv)
{
    bench_support::PrintRunHead("monitor_refresh");
    // At least one round, because the times are divided by it; text that is not a number also
    // gives 1.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    std::unordered_map<std::string, int> hosts;
    // Holds the map by reference, so later writes to it show at once; a host without an entry
    // reads -1.
    Modules().hostState = [&](const std::string& a) {
        auto it = hosts.find(a);
        return it == hosts.end() ? -1 : it->second;
    };
    // Constant texts leave the host state as the only input that varies between refreshes.
    Modules().ipLinkText = [](const std::string&) { return std::string("Up"); };
    Modules().ipStatusText = [](const std::string&) { return std::string("Running"); };

    GodNode env;
    Build(env);
    EnvironmentStatus status;
    status.Refresh(&env);  // the first fill

    using Clock = std::chrono::steady_clock;
    size_t touched = 0;
    auto start = Clock::now();
    for (int r = 0; r < rounds; ++r) {
        // Alternates 0, 1, 0, so every round finds a state different from the last; the first
        // replaces the -1 of a missing entry.
        hosts[Address(1, 4242)] = r % 2;
        touched += status.Refresh(&env).updated.size();
    }
    const double full = Seconds(Clock::now() - start) / rounds;

    const int pushes = rounds * 1000;
    size_t pushed = 0;
    start = Clock::now();
    for (int r = 0; r < pushes; ++r) {
        const std::string address = Address(1, r % 10000);
        // The value flips after each pass over the 10,000 addresses: with 20 rounds, pushes 0 to
        // 9,999 write 1 and the next 10,000 write 0.
        hosts[address] = (r / 10000) % 2 == 0 ? 1 : 0;
        pushed += status.UpdateAddresses({address}).updated.size();
    }
    const double push = Seconds(Clock::now() - start) / pushes;

    std::printf("rows: %zu\n", status.RowCount());
    std::printf("full refresh: %.3f ms (%zu rows changed over %d rounds)\n", full * 1e3, touched, rounds);
    std::printf("pushed host change: %.3f us (%zu rows changed over %d pushes)\n", push * 1e6, pushed, pushes);
    std::printf("full refresh's time / a pushed change's: %.0f\n"
                "  (the refresh rebuilds every row from the configuration and the statuses; the push finds the "
                "changed host's rows through the address index and changes only them)\n",
                full / push);
    return 0;
}

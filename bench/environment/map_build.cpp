// The map board with 5,000 nodes under 200 collectors (24 equipment each, half of them without
// a stored position): a full rebuild (statuses, the "assigned" message framed and read back, the
// board built with its first layout) beside a refresh where 1 % of the nodes changed status,
// pushed the same way as an "update". Prints both times and their ratio.
//
//   map_build [rounds]

#include "bench/support/BenchSupport.h"
#include "console/Environment/BoardModel.h"
#include "console/Environment/MapFrames.h"
#include "console/Environment/NetworkMonitorModel.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>

namespace {

// Times two paths into the same board. A tree of collectors and equipment is made once; each round
// the monitor adds statuses to it, the result is framed to bytes, and a reader hands the decoded
// message to a fresh board. The hosts map is shared: main edits it between the two timed spans and
// the monitor's third hook reads it. The full message must go first, since the update goes to the
// board it filled.
std::string Address(int i) { return "10." + std::to_string(i / 65536) + "." + std::to_string((i / 256) % 256) + "." + std::to_string(i % 256); }

// Ids run on through both levels: collector c gets 25 * c and its equipment the next 24, so
// collector 2 is 50 and its equipment 51 to 74. The address comes from the same id, read before
// the increment.
TiXmlElement MakeAssigned()
{
    TiXmlElement assigned("assigned");
    int id = 0;
    for (int c = 0; c < 200; ++c) {
        auto* collector = new TiXmlElement("collector");
        collector->SetAttribute("name", "collector" + std::to_string(c));
        collector->SetAttribute("IPAddr", Address(id));
        collector->SetAttribute("_id", id++);
        // Twenty collectors to a row, 150 apart: c = 21 falls in column 1, row 1, at (190, 190).
        collector->SetAttribute("_posx", 40 + (c % 20) * 150);
        collector->SetAttribute("_posy", 40 + (c / 20) * 150);
        for (int e = 0; e < 24; ++e) {
            auto* equipment = new TiXmlElement("equipment");
            equipment->SetAttribute("name", "equipment" + std::to_string(id));
            equipment->SetAttribute("IPAddr", Address(id));
            equipment->SetAttribute("_id", id++);
            if (e % 2 == 0) {
                equipment->SetAttribute("_posx", 60 + (c % 20) * 150 + e);
                equipment->SetAttribute("_posy", 60 + (c / 20) * 150 + e);
                equipment->SetAttribute("_lposx", 0);
                equipment->SetAttribute("_lposy", 33);
            }
            // The parent takes ownership of the linked child, so nothing here deletes it.
            collector->LinkEndChild(equipment);
        }
        assigned.LinkEndChild(collector);
    }
    return assigned;
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

} // namespace

int main(int argc, char** argv)
{
    bench_support::PrintRunHead("map_build");
    // atoi gives 0 for text that is no number; the lower bound of 1 keeps the averages from
    // dividing by zero.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const TiXmlElement assigned = MakeAssigned();
    std::unordered_map<std::string, int> hosts;
    // The first two hooks return constants, so only the map can vary the answers; an address not
    // in it gives 1.
    MonitorHooks hooks{[](const std::string&) { return std::string("Up"); },
                       [](const std::string&) { return std::string("Running"); },
                       [&](const std::string& a) {
                           auto it = hosts.find(a);
                           return it == hosts.end() ? 1 : it->second;
                       }};
    NetworkMonitorModel monitor(hooks);
    std::size_t messages = 0;
    auto board = std::make_unique<BoardModel>([&](const TiXmlElement&) { ++messages; }, [](const std::string&) {}, 1);

    double rebuild = 0, push = 0;
    std::size_t nodes = 0;
    for (int r = 0; r < rounds; ++r) {
        auto start = std::chrono::steady_clock::now();
        // The assignment also destroys the previous board, inside the timed span.
        board = std::make_unique<BoardModel>([&](const TiXmlElement&) { ++messages; }, [](const std::string&) {}, 1);
        MapFrameReader reader([&](const TiXmlElement& m) { board->Receive(m); });
        const std::string full = FrameMessage(*monitor.WithStatus(assigned));
        reader.Feed(full.data(), full.size());
        rebuild += Seconds(std::chrono::steady_clock::now() - start);
        nodes = board->Nodes().size();

        for (int i = 0; i < 5000; i += 100) // 1 %: 50 nodes go down
            hosts[Address(i + 1 + r % 2)] = r % 2 ? 1 : 0;
        // The clock restarts after the map is edited, so the edits are not counted.
        start = std::chrono::steady_clock::now();
        if (auto update = monitor.StatusUpdate()) {
            const std::string bytes = FrameMessage(*update);
            reader.Feed(bytes.data(), bytes.size());
        }
        push += Seconds(std::chrono::steady_clock::now() - start);
    }
    std::printf("nodes %zu, rounds %d\nfull rebuild %.3f ms\nstatus push  %.3f ms\n"
                "full rebuild's time / a status push's: %.1f\n"
                "  (the rebuild takes every status, frames the \"assigned\" message, reads it back and builds the "
                "board with its first layout; the push frames and reads an \"update\" of the 1 %% of nodes that "
                "changed)\n",
                nodes, rounds, rebuild / rounds * 1000, push / rounds * 1000, push > 0 ? rebuild / push : 0.0);
    return 0;
}

// The collector's switch to an uploaded configuration, for 1,000, 10,000 and 75,001 equipment
// (a 75,001-entry file is about 8 MB, the largest upload the collector takes): the time to read
// the ports the file defines and to load the configuration with its equipment records, as the
// main loop does between two waits, while nothing else is served. The equipment spread over 64
// Syslog ports, one in a hundred has a collect that is running when the file is loaded.
//
// collector_config_load [--dir DIR] [--repeat N]

#include "bench/support/BenchSupport.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "collector/CollectorCore.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace bench_support;

namespace {

void Write(const fs::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// The configuration of `count` equipment for the collector at 127.0.0.1.
std::string Configuration(int count)
{
    std::string t = "smp( \"__root__\", 0 ) {\n\tsmp( \"IHM_Locals\", 0 ) {\n\t\tstr( \"IPAddr\", 0 ) = \"127.0.0.1\"\n"
                    "\t}\n\tsmp( \"environment\", 0 ) {\n\t\tsmp( \"Equip_List\", 0 ) {\n";
    for (int i = 0; i < count; ++i) {
        char entry[256];
        std::snprintf(entry, sizeof entry,
                      "\t\t\tsmp( \"eq%06d\", 0 ) {\n\t\t\t\tstr( \"IPAddr\", 0 ) = \"10.%d.%d.%d\"\n"
                      "\t\t\t\tstr( \"PortNumber\", 0 ) = \"%d\"\n\t\t\t}\n",
                      i, (i >> 16) & 255, (i >> 8) & 255, i & 255, 20000 + i % 64);
        t += entry;
    }
    t += "\t\t}\n\t}\n\tsmp( \"process\", 0 ) {\n\t\tsmp( \"Collect_List\", 0 ) {\n";
    for (int i = 0; i < count; i += 100) {
        char entry[512];
        std::snprintf(entry, sizeof entry,
                      "\t\t\tsmp( \"collect-%06d\", 0 ) {\n\t\t\t\tstr( \"Equipment\", 0 ) = \"eq%06d\"\n"
                      "\t\t\t\tstr( \"SaveOriginal\", 0 ) = \"false\"\n\t\t\t\tstr( \"Filter\", 0 ) = \"(NO FILTER)\"\n"
                      "\t\t\t}\n",
                      i, i);
        t += entry;
    }
    t += "\t\t}\n\t}\n}\n";
    return t;
}

}  // namespace

int main(int argc, char** argv)
{
    fs::path parent;
    int repeat = 3;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--dir") == 0 && i + 1 < argc) {
            parent = argv[++i];
        } else if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) {
            repeat = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: collector_config_load [--dir DIR] [--repeat N]\n");
            return 1;
        }
    }
    PrintRunHead("collector_config_load");
    const fs::path run = MakeRunFolder(parent, "collector-config-load");
    if (run.empty())
        return 1;
    fs::create_directories(run / "Cfg");
    Write(run / "Cfg" / "Gatherholm.gcf", "smp( \"__root__\", 0 ) {\n\tsmp( \"Locals\", 0 ) {\n\t\tstr( \"IPAddr\", 0 ) = "
                                          "\"127.0.0.1\"\n\t\tint( \"MonitorPort\", 0 ) = 4242\n\t}\n}\n");
    std::printf("%10s %10s %10s %12s %12s %12s\n", "equipment", "file MB", "ports", "read ports", "load", "switch");
    for (int count : {1000, 10000, 75001}) {
        const std::string text = Configuration(count);
        Write(run / "Cfg" / "TessaronConfiguration.gcf", text);
        double best[3] = {1e9, 1e9, 1e9};
        std::size_t ports = 0;
        for (int r = 0; r < repeat; ++r) {
            CollectorCore core(run, [](const std::string&) { return 0; }, std::chrono::hours(1));
            core.LoadCoreConfig();
            // A first load with the collects running, as before an upload; the switch is timed.
            core.LoadConfiguration();
            for (int i = 0; i < count; i += 100) {
                char name[32];
                std::snprintf(name, sizeof name, "COLLECT 1 collect-%06d", i);
                core.Dispatch(name);
            }
            const auto start = Clock::now();
            const auto next = core.ConfigurationFilePorts();
            const double readPorts = Seconds(start);
            const auto loadStart = Clock::now();
            core.LoadConfiguration();
            const double load = Seconds(loadStart);
            ports = next ? next->size() : 0;
            best[0] = std::min(best[0], readPorts);
            best[1] = std::min(best[1], load);
            best[2] = std::min(best[2], readPorts + load);
            if (core.Equipment().size() != static_cast<std::size_t>(count)) {
                std::fprintf(stderr, "%zu equipment records loaded of %d\n", core.Equipment().size(), count);
                return 1;
            }
        }
        std::printf("%10d %10.2f %10zu %10.3f s %10.3f s %10.3f s\n", count, text.size() / 1e6, ports, best[0], best[1],
                    best[2]);
    }
    std::error_code ec;
    fs::remove_all(run, ec);
    return 0;
}

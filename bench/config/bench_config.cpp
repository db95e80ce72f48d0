// Throughput of the .gcf writer and reader on a generated configuration of
// at least 10 MB (equipment, collectors with links to their equipment, log
// formats with fields, rights on every node). Prints MB/s for each direction.
// The file goes to a folder of the run's own inside FOLDER (the temporary
// folder by default), removed afterwards unless BENCH_KEEP is set.
//
//   bench_config [size] [rounds] [folder]   (size 14 makes about 12 MB of text)

#include "bench/support/BenchSupport.h"
#include "common/config/GodLoad.h"
#include "common/config/GodNode.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

void grant(GodNode& n, const char* profile)
{
    n.rights()["superusers"] = 2;
    n.rights()[profile] = 2;
}

// Adds `count` equipment items, a collector list linking to them and a set
// of log formats; about 1 MB of text per 1650 items.
void generate(GodTree& root, int count)
{
    root.make_smp();
    GodNode& env = root["environment"];
    grant(env, "admin");
    GodNode& equipment = env["Equipment"];
    equipment.make_smp();
    grant(equipment, "admin");
    for (int i = 0; i < count; ++i) {
        GodNode& e = equipment["fw-" + std::to_string(i)];
        grant(e, "admin");
        e["IPAddr"].set_str("10." + std::to_string(i / 65536 % 256) + "." + std::to_string(i / 256 % 256) + "." +
                            std::to_string(i % 256));
        e["Type"].set_str("Firewall \"edge\" \\ model " + std::to_string(i % 17));
        e["Port"].set_int(514 + i % 7);
        e["Load"].set_flt(0.25 * (i % 400));
        e["Comment"].set_str("Equipment in rack " + std::to_string(i % 40) + "\r\nsecond line");
        for (const char* k : {"IPAddr", "Type", "Port", "Load", "Comment"})
            grant(e[k], "admin");
    }
    GodNode& collectors = env["Collectors"];
    grant(collectors, "admin");
    const int perCollector = 50;
    for (int c = 0; c * perCollector < count; ++c) {
        GodNode& col = collectors["col-" + std::to_string(c)];
        grant(col, "admin");
        col["Port"].set_int(7000 + c);
        GodNode& list = col["Equip_List"];
        list.make_vec();
        for (int i = c * perCollector; i < std::min(count, (c + 1) * perCollector); ++i)
            list.push_back().set_link(equipment["fw-" + std::to_string(i)]);
        col.set_dependency(equipment);
    }
    GodNode& filters = root["Logs"]["Filters"];
    filters.make_vec();
    for (int f = 0; f < count / 20; ++f) {
        GodNode& format = filters.push_back_user();
        format["Name"].set_str("format " + std::to_string(f));
        GodNode& fields = format["Fields"];
        fields.make_imp();
        for (int k = 0; k < 8; ++k) {
            GodNode& field = fields[k * 3];
            field["Name"].set_str("field" + std::to_string(k));
            field["Word"].set_int(k);
            field["Mandatory"].set_int(k % 2);
            grant(field, "ops");
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const double wantMb = argc > 1 ? std::atof(argv[1]) : 14.0;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    bench_support::PrintRunHead("bench_config");
    const std::filesystem::path folder = bench_support::MakeRunFolder(argc > 3 ? argv[3] : "", "tess-config-bench");
    if (folder.empty())
        return 1;
    const std::string file = (folder / "bench_config.gcf").string();

    GodTree tree("superusers");
    generate(tree, static_cast<int>(wantMb * 1650));

    double bestWrite = 1e30;
    std::string text;
    for (int r = 0; r < rounds; ++r) {
        std::ostringstream out;
        const auto start = std::chrono::steady_clock::now();
        if (!tree.write(out)) {
            std::fprintf(stderr, "write failed\n");
            return 1;
        }
        bestWrite = std::min(bestWrite, bench_support::Seconds(start));
        text = out.str();
    }
    const double mb = static_cast<double>(text.size()) / (1024.0 * 1024.0);

    double bestRead = 1e30;
    for (int r = 0; r < rounds; ++r) {
        GodTree back("superusers");
        const auto start = std::chrono::steady_clock::now();
        const GodLoadResult result = god_load_text(text, back, "bench");
        bestRead = std::min(bestRead, bench_support::Seconds(start));
        if (!result.clean()) {
            std::fprintf(stderr, "read failed\n");
            return 1;
        }
    }

    // Through a file, as the console saves and loads its configuration.
    double fileWrite = 0, fileRead = 0;
    {
        const auto start = std::chrono::steady_clock::now();
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        if (!tree.write(out))
            return 1;
        out.close();
        fileWrite = bench_support::Seconds(start);
    }
    {
        GodTree back("superusers");
        const auto start = std::chrono::steady_clock::now();
        if (!god_load(file, back))
            return 1;
        fileRead = bench_support::Seconds(start);
        std::ostringstream again;
        back.write(again);
        if (again.str() != text) {
            std::fprintf(stderr, "round trip differs\n");
            return 1;
        }
    }
    std::error_code ec;
    if (!std::getenv("BENCH_KEEP"))
        std::filesystem::remove_all(folder, ec);
    else
        std::printf("kept %s\n", file.c_str());

    std::printf("configuration text: %.1f MB\n", mb);
    std::printf("write (memory): %.1f MB/s\n", mb / bestWrite);
    std::printf("read  (memory): %.1f MB/s\n", mb / bestRead);
    std::printf("write (file):   %.1f MB/s\n", mb / fileWrite);
    std::printf("read  (file):   %.1f MB/s\n", mb / fileRead);
    return 0;
}

// Value lists of 100,000 entries: "=", CONTAINS and STARTS WITH lookups of
// field values, hashed (the list) against a walk of the entries in file order.

#include "console/queries/values/ValueList.h"

#include "bench/support/BenchMain.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

// The data that Lookup and Walk share: the same entries in memory and, one per line, in the value
// file. The fixed seed gives the same entries and values in every run.
struct Fixture {
    std::string path;
    std::vector<std::string> entries;
    std::vector<std::string> values;
    std::filesystem::path folder;
    Fixture()
    {
        // A folder of the run's own: runs side by side never share the file.
        folder = bench_support::MakeRunFolder("", "tess-value-list-bench");
        path = (folder / "values.txt").string();
        std::mt19937 rng(5);
        // The stream closes when the constructor ends, so the file is complete before Data() first
        // hands out its path.
        std::ofstream out(path);
        for (int i = 0; i < 100000; ++i) {
            entries.push_back("host-" + std::to_string(rng() % 10000000) + ".lan");
            out << entries.back() << "\n";
        }
        // Every fourth value is a copy of an entry and matches in all three modes. The other 750
        // never contain "host-", with which each entry begins, so they match in none and make Walk
        // go through all 100,000 entries.
        for (int i = 0; i < 1000; ++i)
            values.push_back(i % 4 == 0 ? entries[static_cast<size_t>(rng() % entries.size())]
                                        : "client " + std::to_string(rng()) + " from somewhere.example");
    }
    ~Fixture()
    {
        // With the error code, a failed removal doesn't throw out of the destructor, which would
        // end the program.
        std::error_code ec;
        if (!folder.empty())
            std::filesystem::remove_all(folder, ec);
    }
};

// Built at the first call and kept until the program exits, when the destructor removes the
// folder.
Fixture& Data()
{
    static Fixture f;
    return f;
}

void Lookup(benchmark::State& state, int mode)
{
    ValueList list;
    list.type = 0;
    list.mode = mode;
    list.fromFile = true;
    list.text1 = Data().path;
    // Loading comes before the timed loop, so only the Match calls are measured.
    list.Load();
    size_t i = 0, hits = 0;
    for (auto _ : state) {
        const std::string& v = Data().values[i++ % Data().values.size()];
        FieldValue f;
        // The field value points into the fixture's string, which outlives the call.
        f.text = v.c_str();
        f.length = static_cast<int32_t>(v.size());
        hits += list.Match(f);
    }
    benchmark::DoNotOptimize(hits);
}

void Walk(benchmark::State& state, int mode)
{
    size_t i = 0, hits = 0;
    for (auto _ : state) {
        const std::string& v = Data().values[i++ % Data().values.size()];
        bool any = false;
        for (const std::string& e : Data().entries) {
            const size_t at = v.find(e);
            // The last case is STARTS WITH: find gives the first position, so 0 means that the
            // value begins with the entry.
            if (mode == VL_EQUAL ? v == e : mode == VL_CONTAINS ? at != std::string::npos : at == 0) {
                any = true;
                break;
            }
        }
        hits += any;
    }
    // Using the sum keeps the compiler from dropping the searches as unused work.
    benchmark::DoNotOptimize(hits);
}

} // namespace

BENCHMARK_CAPTURE(Lookup, equal, VL_EQUAL);
BENCHMARK_CAPTURE(Lookup, contains, VL_CONTAINS);
BENCHMARK_CAPTURE(Lookup, starts_with, VL_STARTS_WITH);
BENCHMARK_CAPTURE(Walk, equal, VL_EQUAL);
BENCHMARK_CAPTURE(Walk, contains, VL_CONTAINS);
BENCHMARK_CAPTURE(Walk, starts_with, VL_STARTS_WITH);
TESS_BENCHMARK_MAIN()

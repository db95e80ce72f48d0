// The text dictionary's insertion: the in-memory writer against the literal
// model that keeps the index sorted on disk at every step (shift and
// re-read), for growing numbers of distinct texts.

#include "console/results/StringDictionary.h"

#include "BenchSupport.h"
#include "tests/console/results/LiteralCaptureModel.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Texts(int64_t distinct, int64_t inserts)
{
    std::mt19937 rng(7);
    std::vector<std::string> pool(static_cast<size_t>(distinct));
    for (int64_t i = 0; i < distinct; ++i)
        pool[static_cast<size_t>(i)] = "value-" + std::to_string(rng() % 100000000) + "-" + std::to_string(i);
    std::vector<std::string> out(static_cast<size_t>(inserts));
    for (auto& s : out)
        s = pool[rng() % pool.size()];
    return out;
}

void BM_StringDictionary(benchmark::State& state)
{
    const auto texts = Texts(state.range(0), 200000);
    for (auto _ : state) {
        capture_bench::Scratch scratch;
        StringDictionary d;
        d.Create(scratch.path() / "tmp" / "d.idx", scratch.path() / "tmp" / "d.str", nullptr);
        for (const auto& t : texts)
            benchmark::DoNotOptimize(d.Insert(t.data(), static_cast<int32_t>(t.size()), nullptr));
        d.Close();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
}
BENCHMARK(BM_StringDictionary)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_LiteralModel(benchmark::State& state)
{
    const auto texts = Texts(state.range(0), 200000);
    for (auto _ : state) {
        capture_model::LiteralStringDictionary d;
        int32_t p = 0;
        for (const auto& t : texts)
            benchmark::DoNotOptimize(d.Insert(t.data(), static_cast<int32_t>(t.size()), &p));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
}
BENCHMARK(BM_LiteralModel)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();

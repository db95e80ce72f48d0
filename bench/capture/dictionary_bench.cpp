// The text dictionary's insertion: the in-memory writer against the literal
// model that keeps the index sorted on disk at every step (shift and
// re-read), for growing numbers of distinct texts.

#include "console/results/StringDictionary.h"

#include "BenchSupport.h"
#include "bench/support/SyslogLines.h"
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

// The order the index is written in, at Sync and Close: distinct Syslog
// messages (long shared beginnings, as a query's Message field has them).
void BM_IndexOrder(benchmark::State& state)
{
    std::mt19937 rng(11);
    std::vector<uint32_t> offsets(1, 0);
    std::vector<char> texts;
    int n = 0;
    while (n < state.range(0)) {
        std::string line;
        bench_support::AppendSyslogMessage(line, rng, [&] {
            return std::to_string(rng() % 223 + 1) + "." + std::to_string(rng() % 256) + ".0." +
                   std::to_string(rng() % 254 + 1);
        });
        const size_t colon = line.find(": ");
        std::string message = line.substr(colon == std::string::npos ? 0 : colon + 2);
        message.resize(std::min<size_t>(message.size(), 255));
        offsets.push_back(static_cast<uint32_t>(texts.size()));
        texts.push_back(static_cast<char>(message.size()));
        texts.insert(texts.end(), message.begin(), message.end());
        ++n;   // (a repeated message is kept twice: the order is still defined)
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(dictionary_detail::TextIdsInOrder(offsets, texts));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_IndexOrder)->Arg(10000)->Arg(250000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

// The text dictionary's insertion: the in-memory writer against the literal
// model that keeps the index sorted on disk at every step (shift and
// re-read), for growing numbers of distinct texts.

#include "console/results/StringDictionary.h"

#include "BenchSupport.h"
#include "bench/support/SyslogLines.h"
#include "tests/console/results/LiteralCaptureModel.h"

#include "bench/support/BenchMain.h"

#include <algorithm>
#include <random>
#include <string_view>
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
// messages (long shared beginnings, as a query's Message field has them);
// `by comparison` sorts the ids with a comparison of their texts, for reference.
void IndexOrder(benchmark::State& state, bool byComparison)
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
    auto text = [&](uint32_t id) {
        return std::string_view(texts.data() + offsets[id] + 1, static_cast<unsigned char>(texts[offsets[id]]));
    };
    for (auto _ : state) {
        if (!byComparison) {
            benchmark::DoNotOptimize(dictionary_detail::TextIdsInOrder(offsets, texts));
            continue;
        }
        std::vector<uint32_t> order(offsets.size() - 1);
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = static_cast<uint32_t>(i + 1);
        std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return text(a) < text(b); });
        benchmark::DoNotOptimize(order);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
void BM_IndexOrder(benchmark::State& state)
{
    IndexOrder(state, false);
}
void BM_IndexOrderByComparison(benchmark::State& state)
{
    IndexOrder(state, true);
}
BENCHMARK(BM_IndexOrder)->Arg(10000)->Arg(250000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IndexOrderByComparison)->Arg(10000)->Arg(250000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

TESS_BENCHMARK_MAIN()

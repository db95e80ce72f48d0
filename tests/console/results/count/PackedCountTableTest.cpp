// A table of two-word keys gives the same rows, and the same count of any
// key, whichever way it counted them: a key at a time in one hash table or in
// shards, kept by sorting and written bucket by bucket or after one
// distribution, and moved between sorting and hash tables on the way.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "CountTestSupport.h"
#include "console/results/count/PackedCountTable.h"

using namespace count_test;

namespace {

using PairTable = summary_count::PackedCountTable<2, false>;

constexpr size_t kStride = 12;  // the two key words, then the time
constexpr size_t kTimeOffset = 8;
constexpr size_t kOffsets[] = {0, 4};

struct Records {
    std::vector<uint8_t> bytes;
    size_t count = 0;
    void Add(int32_t a, int32_t b, int32_t t)
    {
        const int32_t words[3] = {a, b, t};
        bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(words), reinterpret_cast<const uint8_t*>(words + 3));
        ++count;
    }
    const uint8_t* At(size_t r) const { return bytes.data() + r * kStride; }
};

// Three stretches of records: every key once (distinct keys that already vary
// in every bit the later ones vary in), then repeats of them, then new keys
// among repeats.
struct Stretches {
    Records all;
    size_t distinct = 0, repeats = 0;
};

Stretches MakeRecords()
{
    std::mt19937 rng(54);
    const int32_t firsts[] = {0, 1, 2, 3, 4, 0x80, 0x81, 0x82, 0x83};
    Stretches s;
    std::vector<std::pair<int32_t, int32_t>> keys;
    for (int32_t a : firsts)
        for (int32_t b = 0; b < 60; ++b)
            keys.emplace_back(a, b);
    std::shuffle(keys.begin(), keys.end(), rng);
    auto time = [&] { return static_cast<int32_t>(1000 + rng() % 100'000); };
    for (const auto& [a, b] : keys)
        s.all.Add(a, b, time());
    s.distinct = s.all.count;
    for (int i = 0; i < 3000; ++i)
        s.all.Add(firsts[rng() % 9], static_cast<int32_t>(rng() % 60), time());
    s.repeats = s.all.count - s.distinct;
    for (int i = 0; i < 500; ++i)
        s.all.Add(firsts[rng() % 9], static_cast<int32_t>(rng() % 70), time());
    return s;
}

void AddEach(PairTable& table, const Records& records, size_t from, size_t to)
{
    for (size_t r = from; r < to; ++r) {
        int32_t t;
        std::memcpy(&t, records.At(r) + kTimeOffset, 4);
        table.Add(records.At(r), t);
    }
}

void Append(PairTable& table, const Records& records, size_t from, size_t to, unsigned threads)
{
    table.AppendRecords(records.At(from), to - from, kStride, kTimeOffset, kOffsets, threads);
    table.AddSeen(to - from);
}

TEST(PackedCountTable, EveryWayOfCountingWritesTheSameRows)
{
    const Stretches s = MakeRecords();
    const Records& records = s.all;
    const size_t n = records.count, afterRepeats = s.distinct + s.repeats;
    Model model;
    for (size_t r = 0; r < n; ++r) {
        int32_t words[3];
        std::memcpy(words, records.At(r), 12);
        model[KeyOfWords(words[0], words[1])].Add(words[2]);
    }
    ASSERT_LT(model.size() * 4, n * 3);  // repeats enough to leave sorting when asked

    struct Way {
        const char* name;
        std::function<void(PairTable&)> count;
    };
    const Way ways[] = {
        {"a key at a time in one hash table", [&](PairTable& t) { AddEach(t, records, 0, n); }},
        {"a key at a time, split into three shards midway",
         [&](PairTable& t) {
             AddEach(t, records, 0, 1000);
             t.Reshard(3);
             AddEach(t, records, 1000, n);
         }},
        {"kept by sorting, summed, written bucket by bucket",
         [&](PairTable& t) {
             t.StartSorting(1);
             Append(t, records, 0, s.distinct, 1);
             t.Decide(int64_t{1} << 40);  // distinct so far: sorting goes on
             ASSERT_TRUE(t.Sorting());
             Append(t, records, s.distinct, afterRepeats, 1);
             Append(t, records, afterRepeats, n, 1);
         }},
        {"kept by sorting in blocks, written after one distribution",
         [&](PairTable& t) {
             t.StartSorting(1);
             for (size_t from = 0; from < n; from += 1000)
                 Append(t, records, from, std::min(n, from + 1000), 1);
         }},
        {"kept by sorting, back to a hash table at a single key",
         [&](PairTable& t) {
             t.StartSorting(1);
             Append(t, records, 0, afterRepeats, 1);
             AddEach(t, records, afterRepeats, n);
             ASSERT_FALSE(t.Sorting());
         }},
        {"sorted on two threads, then moved to two shards",
         [&](PairTable& t) {
             t.StartSorting(2);
             Append(t, records, 0, n, 2);
             t.Decide(0);  // few keys: hash tables, one per thread
             ASSERT_FALSE(t.Sorting());
             ASSERT_EQ(t.Shards(), 2u);
         }},
        {"a hash table first, then kept by sorting",
         [&](PairTable& t) {
             AddEach(t, records, 0, s.distinct);
             t.EnterSorting(1);
             Append(t, records, s.distinct, n, 1);
         }},
    };
    const std::string expected = ModelBytes(model);
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        PairTable table;
        way.count(table);
        EXPECT_EQ(WrittenBytes([&](summary_count::RowWriter& out) { table.Write(out); }), expected);
        for (const auto& [key, cell] : model)
            ASSERT_EQ(table.CountOf(reinterpret_cast<const uint8_t*>(key.data())), cell.count);
        table.Clear();
        EXPECT_EQ(WrittenBytes([&](summary_count::RowWriter& out) { table.Write(out); }), "");
    }
}

}  // namespace

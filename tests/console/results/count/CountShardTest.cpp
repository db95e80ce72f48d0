// A count shard's open addressing under growth: keys whose searches start at
// one slot (at the end of the table, wrapping round to its start; at its
// start; in its middle) or anywhere, counted across several doublings of the
// table, each still found with its own cell and written once in key order;
// a shard made at once for many keys counts as one grown step by step.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "CountTestSupport.h"
#include "console/results/count/CountShard.h"

using namespace count_test;

namespace {

using WordShard = summary_count::CountShard<1, true>;

std::string WordKey(int32_t word)
{
    std::string key(4, '\0');
    std::memcpy(key.data(), &word, 4);
    return key;
}

const uint8_t* Bytes(const std::string& key) { return reinterpret_cast<const uint8_t*>(key.data()); }

// `n` keys (as words) whose hash places them at slot `home` of a table of 64
// slots (its smallest size), or anywhere when `home` is negative.
std::vector<int32_t> KeysAt(int home, size_t n)
{
    std::vector<int32_t> words;
    for (int32_t w = -5000; words.size() < n; w += 7) {
        const std::string key = WordKey(w);
        if (home < 0 || static_cast<int>(WordShard::Hash(Bytes(key)) >> 58) == home)
            words.push_back(w);
    }
    return words;
}

TEST(CountShard, KeysCrowdedAtOneSlotSurviveEveryGrowth)
{
    struct Case {
        const char* name;
        int home;  // slot of 64, -1: anywhere
    };
    const Case cases[] = {
        {"at the last slot, wrapping round", 63},
        {"at the first slot", 0},
        {"in the middle", 31},
        {"anywhere", -1},
    };
    constexpr size_t kKeys = 200;  // 64 slots grow to 512
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<int32_t> words = KeysAt(c.home, kKeys);
        WordShard shard;
        std::map<int32_t, ModelCell> model;
        // Three rounds: every key, then two in three, then one in three, at
        // times that go up and down.
        for (size_t round = 0; round < 3; ++round)
            for (size_t j = 0; j < words.size(); ++j) {
                if (j % 3 < round)
                    continue;
                const int32_t t = 1'000'000 + static_cast<int32_t>((j * 7 + round * 13) % 101) - 50;
                const std::string key = WordKey(words[j]);
                model[words[j]].Add(t);
                EXPECT_EQ(shard.Add(Bytes(key), t), model[words[j]].count);
            }
        EXPECT_EQ(shard.Size(), model.size());
        for (const auto& [word, cell] : model) {
            const std::string key = WordKey(word);
            const summary_count::CountCell* found = shard.Find(Bytes(key), WordShard::Hash(Bytes(key)));
            ASSERT_NE(found, nullptr) << "key " << word;
            EXPECT_EQ(found->count, cell.count) << "key " << word;
            EXPECT_EQ(found->first, cell.first) << "key " << word;
            EXPECT_EQ(found->last, cell.last) << "key " << word;
        }
        size_t visited = 0;
        shard.ForEach([&](std::string_view, const summary_count::CountCell&) { ++visited; });
        EXPECT_EQ(visited, model.size());
        // Single words are written as numbers in signed order.
        std::string expected;
        for (const auto& [word, cell] : model)
            for (int32_t v : {word, cell.count, cell.first, cell.last})
                summary_test::PutLE32(expected, v);
        EXPECT_EQ(WrittenBytes([&](summary_count::RowWriter& out) { shard.Write(out); }), expected);
    }
}

// A shard made at once for many keys (as each counting thread's shard is)
// counts and writes as one grown a key at a time, and still grows past what
// it was made for.
TEST(CountShard, AShardMadeForManyKeysAtOnceCountsAsOneGrownStepByStep)
{
    const std::vector<int32_t> words = KeysAt(-1, 5000);
    for (const size_t reserved : {size_t{10}, size_t{3000}, size_t{5000}, size_t{70'000}}) {
        SCOPED_TRACE(reserved);
        WordShard grown, made;
        made.Reserve(reserved);
        for (size_t round = 0; round < 2; ++round)
            for (size_t j = 0; j < words.size(); ++j) {
                const int32_t t = 1'000'000 + static_cast<int32_t>((j * 7 + round * 13) % 101) - 50;
                const std::string key = WordKey(words[j]);
                ASSERT_EQ(made.Add(Bytes(key), t), grown.Add(Bytes(key), t)) << "key " << words[j];
            }
        EXPECT_EQ(made.Size(), words.size());
        EXPECT_EQ(WrittenBytes([&](summary_count::RowWriter& out) { made.Write(out); }),
                  WrittenBytes([&](summary_count::RowWriter& out) { grown.Write(out); }));
    }
}

}  // namespace

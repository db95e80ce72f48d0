// A table of texts counts keys of any length, the empty key, keys that are
// prefixes of others, keys holding zero bytes and bytes from 0x80 up, across
// its growth, and writes them in the order of their unsigned bytes.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "CountTestSupport.h"
#include "console/results/count/BytesCountTable.h"

using namespace count_test;

namespace {

TEST(BytesCountTable, KeysOfAnyBytesWriteInUnsignedByteOrder)
{
    std::vector<std::string> keys = {
        "", "a", "ab", "abc", std::string("a\0b", 3), std::string("a\0", 2), "\xff", "\x80" "a", "b", "\x7f",
    };
    std::mt19937 rng(54);
    const std::string alphabet("\x00" "ab\x7f\x80\xff", 6);
    while (keys.size() < 400) {
        std::string key(rng() % 12, '\0');
        for (char& c : key)
            c = alphabet[rng() % alphabet.size()];
        keys.push_back(key);
    }
    summary_count::BytesCountTable table;
    Model model;
    for (int round = 0; round < 3; ++round)
        for (size_t k = round; k < keys.size(); k += 1 + round) {
            const auto t = static_cast<int32_t>(rng() % 1000) - 500;
            model[keys[k]].Add(t);
            EXPECT_EQ(table.Add(reinterpret_cast<const uint8_t*>(keys[k].data()), keys[k].size(), t),
                      model[keys[k]].count)
                << "key " << k;
        }
    EXPECT_EQ(table.Size(), model.size());
    for (size_t r = 0; r < table.Size(); ++r) {
        const auto it = model.find(std::string(table.Key(r)));
        ASSERT_NE(it, model.end()) << "row " << r;
        EXPECT_EQ(table.Cell(r).count, it->second.count) << "row " << r;
    }
    EXPECT_EQ(WrittenBytes([&](summary_count::RowWriter& out) { table.Write(out); }), ModelBytes(model));
}

}  // namespace

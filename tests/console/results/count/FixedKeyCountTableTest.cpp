// A table of byte keys of one length counts and writes alike for every
// length: the two-, three- and four-word lengths that go to packed tables and
// the other lengths of its own table, across its growth, with keys that agree
// in their first eight bytes and keys with bytes from 0x80 up.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "CountTestSupport.h"
#include "console/results/count/FixedKeyCountTable.h"

using namespace count_test;

namespace {

TEST(FixedKeyCountTable, EveryKeyLengthWritesItsKeysInByteOrder)
{
    const size_t lengths[] = {5, 6, 8, 12, 16, 20, 28};
    for (size_t length : lengths) {
        SCOPED_TRACE("keys of " + std::to_string(length) + " bytes");
        std::mt19937 rng(static_cast<unsigned>(length));
        const std::string alphabet("\x00\x01\x7f\x80\xfe\xff", 6);
        std::vector<std::string> keys;
        for (int k = 0; k < 300; ++k) {
            std::string key(length, '\0');
            for (char& c : key)
                c = alphabet[rng() % alphabet.size()];
            if (k % 2 == 0)  // the same first eight bytes (or all of them)
                key.replace(0, std::min<size_t>(8, length), std::string("\x80shared!", 8), 0, std::min<size_t>(8, length));
            keys.push_back(key);
        }
        summary_count::FixedKeyCountTable table;
        table.SetKeyLength(length);
        Model model;
        for (int round = 0; round < 3; ++round)
            for (size_t k = round; k < keys.size(); k += 1 + round) {
                const auto t = static_cast<int32_t>(rng() % 1000) - 500;
                model[keys[k]].Add(t);
                EXPECT_EQ(table.Add(reinterpret_cast<const uint8_t*>(keys[k].data()), t), model[keys[k]].count);
            }
        EXPECT_EQ(table.Size(), model.size());
        EXPECT_EQ(WrittenBytes([&](summary_count::RowWriter& out) { table.Write(out); }), ModelBytes(model));
    }
}

}  // namespace

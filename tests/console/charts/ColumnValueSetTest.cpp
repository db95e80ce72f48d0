#include "console/charts/ChartModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <unordered_set>

// Seen answers as a plain set does, column after column, whatever the values'
// range: dictionary ids, decimals either side of 2^20, the largest values.
TEST(ColumnValueSetTest, SeenAnswersAsASetColumnAfterColumn)
{
    struct Case {
        const char* name;
        uint32_t low;
        uint32_t span;
        int length;
    };
    const Case cases[] = {
        {"ids", 0, 100000, 5000},
        {"few ids", 1, 20, 200},
        {"either side of 2^20", (1u << 20) - 300, 600, 3000},
        {"decimals", 0, 1u << 31, 20000},
        {"largest", 0xFFFFFFFFu - 40, 41, 500},
        {"short columns", 0, 3u << 19, 7},
    };
    ColumnValueSet set;
    std::mt19937 rng(11);
    for (int column = 0; column < 60; ++column) {
        const Case& c = cases[size_t(column) % std::size(cases)];
        SCOPED_TRACE(std::string(c.name) + " column " + std::to_string(column));
        set.NewColumn();
        std::unordered_set<uint32_t> expected;
        for (int i = 0; i < c.length; ++i) {
            const uint32_t v = c.low + uint32_t(rng() % c.span);
            ASSERT_EQ(set.Seen(v), !expected.insert(v).second) << "value " << v;
        }
    }
}

// AddRecords takes a run of records as Seen takes their values one by one:
// the same new values in the same order, the same range, and a set that goes
// on answering as a plain set does; runs of every length, values either side
// of 2^20 and 0xFFFFFFFF (a value as any other).
TEST(ColumnValueSetTest, RunsOfRecordsAddWhatSeenAddsOneByOne)
{
    struct Case {
        const char* name;
        uint32_t low;
        uint32_t span;
        int length;
    };
    const Case cases[] = {
        {"ids", 1, 100000, 5000},
        {"few ids", 1, 20, 300},
        {"either side of 2^20", (1u << 20) - 300, 600, 3000},
        {"largest", 0xFFFFFFFFu - 40, 41, 500},
        {"all words", 0, 1u << 20, 200000},
    };
    ColumnValueSet runs, single;
    std::mt19937 rng(5);
    for (int column = 0; column < 30; ++column) {
        const Case& c = cases[size_t(column) % std::size(cases)];
        SCOPED_TRACE(std::string(c.name) + " column " + std::to_string(column));
        runs.NewColumn();
        single.NewColumn();
        std::vector<int32_t> records;
        for (int i = 0; i < c.length; ++i) {
            records.push_back(1600000000 + i);
            records.push_back(static_cast<int32_t>(c.low + uint32_t(rng() % c.span)));
        }
        std::vector<uint32_t> expected, got(size_t(c.length));
        uint32_t expectedHigh = 0, expectedLow = 0xFFFFFFFFu;
        for (int i = 0; i < c.length; ++i) {
            const uint32_t v = static_cast<uint32_t>(records[size_t(2 * i + 1)]);
            expectedHigh = std::max(expectedHigh, v);
            expectedLow = std::min(expectedLow, v);
            if (!single.Seen(v))
                expected.push_back(v);
        }
        uint32_t high = 0, low = 0xFFFFFFFFu;
        size_t count = 0;
        // Runs of 1, 2, 3, ... records.
        for (size_t at = 0, run = 1; at < size_t(c.length); at += run, ++run) {
            run = std::min(run, size_t(c.length) - at);
            count += runs.AddRecords(records.data() + 2 * at, run, got.data() + count, high, low);
        }
        got.resize(count);
        ASSERT_EQ(got, expected);
        EXPECT_EQ(high, expectedHigh);
        EXPECT_EQ(low, expectedLow);
        for (int i = 0; i < 200; ++i) {
            const uint32_t v = c.low + uint32_t(rng() % c.span);
            ASSERT_EQ(runs.Seen(v), single.Seen(v)) << "value " << v;
        }
    }
}

// A set that goes leaves its memory to the next one: that one starts with no
// value seen, whatever the last set held, by Seen or by runs of records.
TEST(ColumnValueSetTest, ASetTakingTheMemoryOfOneThatWentStartsEmpty)
{
    std::mt19937 rng(5);
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        std::vector<uint32_t> values;
        for (int i = 0; i < 30000; ++i)
            values.push_back(uint32_t(rng() % (round % 2 ? 1000u : (1u << 20))));
        {
            ColumnValueSet gone;
            if (round % 3 == 0) {
                for (uint32_t v : values)
                    gone.Seen(v);
            } else {
                std::vector<int32_t> records;
                for (uint32_t v : values) {
                    records.push_back(1);
                    records.push_back(int32_t(v));
                }
                std::vector<uint32_t> out(values.size());
                uint32_t high = 0, low = 0xFFFFFFFFu;
                gone.AddRecords(records.data(), values.size(), out.data(), high, low);
            }
            if (round == 2)
                gone.NewColumn();
        }
        ColumnValueSet next;
        std::unordered_set<uint32_t> expected;
        for (uint32_t v : values)
            ASSERT_EQ(next.Seen(v), !expected.insert(v).second) << "value " << v;
    }
}

#include "console/charts/ChartModel.h"

#include <gtest/gtest.h>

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

// A big array keeps its elements and zero-fills the new ones whenever it
// grows: within the heap, from the heap to memory of its own, and as a
// mapping; a big list keeps what it was given across its growth.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "console/results/count/BigArray.h"
#include "console/results/count/BigList.h"

namespace {

uint32_t Value(size_t i) { return static_cast<uint32_t>(i * 2654435761u + 1); }

TEST(BigArray, GrowthKeepsTheElementsAndZeroesTheNewOnes)
{
    constexpr size_t kMapped = (size_t{64} << 10) / sizeof(uint32_t);  // elements from which memory is mapped
    struct Case {
        const char* name;
        size_t from, to;
        bool populate;
    };
    const Case cases[] = {
        {"within the heap", 100, 1000, true},
        {"from the heap to a mapping", 1000, kMapped + 10, true},
        {"from the heap to a mapping, pages left for later", 1000, 4 * kMapped, false},
        {"a mapping that grows", kMapped, 20 * kMapped, true},
        {"a mapping that grows, pages left for later", 2 * kMapped, 20 * kMapped + 3, false},
        {"from nothing", 0, 3 * kMapped, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        summary_count::BigArray<uint32_t> array(c.from, c.populate);
        ASSERT_EQ(array.size(), c.from);
        for (size_t i = 0; i < c.from; ++i) {
            ASSERT_EQ(array[i], 0u) << "element " << i;
            array[i] = Value(i);
        }
        array.Grow(c.to, c.populate);
        ASSERT_EQ(array.size(), c.to);
        for (size_t i = 0; i < c.to; ++i)
            ASSERT_EQ(array[i], i < c.from ? Value(i) : 0u) << "element " << i;
        array.Grow(c.from);  // never shorter
        EXPECT_EQ(array.size(), c.to);
        summary_count::BigArray<uint32_t> moved(std::move(array));
        EXPECT_EQ(array.size(), 0u);
        ASSERT_EQ(moved.size(), c.to);
        if (c.from > 0) {
            EXPECT_EQ(moved[c.from - 1], Value(c.from - 1));
        }
        moved.Reset();
        EXPECT_EQ(moved.size(), 0u);
    }
}

TEST(BigList, KeepsWhatItWasGivenAcrossItsGrowth)
{
    summary_count::BigList<uint32_t> list;
    std::vector<uint32_t> expected;
    for (size_t i = 0; i < 50'000; ++i) {
        if (i % 1000 == 999) {
            const std::vector<uint32_t> run(i % 7000, Value(i));
            list.append(run.data(), run.data() + run.size());
            expected.insert(expected.end(), run.begin(), run.end());
        } else {
            list.push_back(Value(i));
            expected.push_back(Value(i));
        }
    }
    ASSERT_EQ(list.size(), expected.size());
    EXPECT_TRUE(std::equal(list.begin(), list.end(), expected.begin()));
    list.release();
    EXPECT_EQ(list.size(), 0u);
    list.push_back(5);
    EXPECT_EQ(list[0], 5u);
}

}  // namespace

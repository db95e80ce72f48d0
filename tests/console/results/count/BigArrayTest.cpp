// A big array keeps its elements and zero-fills the new ones whenever it
// grows: within the heap, from the heap to memory of its own, and as a
// mapping (on a huge page's boundary from 512 KB on, also while it grows
// within the huge pages it has); a big list keeps what it was given across
// its growth.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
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
        // From 512 KB on, arrays are mapped on a huge page's boundary, in
        // whole huge pages.
        {"small pages to a huge page", 4 * kMapped, 10 * kMapped + 1, false},
        {"within one huge page", 9 * kMapped, 31 * kMapped, true},
        {"within one huge page, pages left for later", 8 * kMapped, 32 * kMapped, false},
        {"a mapping that grows large", 4 * kMapped, 40 * kMapped + 5, true},
        {"a large mapping that grows, pages left for later", 40 * kMapped, 130 * kMapped + 1, false},
        {"from the heap to a large mapping", 1000, 33 * kMapped, false},
        {"large from nothing", 0, 64 * kMapped, true},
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
        if (c.to * sizeof(uint32_t) >= (size_t{512} << 10)) {
            // Grown to huge pages' size, wherever it lay before.
            EXPECT_EQ(reinterpret_cast<uintptr_t>(array.data()) % (size_t{2} << 20), 0u);
        }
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

// The process's mapped memory (VmSize), in kB.
long MappedKb()
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr)
        return -1;
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, status) != nullptr)
        if (std::sscanf(line, "VmSize: %ld", &kb) == 1)
            break;
    std::fclose(status);
    return kb;
}

// Memory of 512 KB and more starts on a huge page's boundary, is zero, can
// be written to its last byte, and is given back whole: the room mapped
// around it to find the boundary, and the rest of its last huge page, are
// not left behind (taking and giving back 3 MB and 600 KB a hundred times
// would otherwise leave some 200 MB mapped). Whether the system gives huge
// pages or not makes no difference to any of this.
TEST(BigArray, LargeMemoryIsAlignedAndGivenBackWhole)
{
    constexpr size_t kHuge = size_t{2} << 20;
    for (const size_t bytes : {size_t{512} << 10, (size_t{1} << 20) + 123, kHuge, kHuge + 1, 3 * kHuge - 4096,
                               (size_t{3} << 20) + 123}) {
        SCOPED_TRACE(bytes);
        auto* p = static_cast<uint8_t*>(summary_count::TakeArrayMemory(bytes, bytes % 2 == 0));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % kHuge, 0u);
        EXPECT_EQ(p[0], 0);
        EXPECT_EQ(p[bytes - 1], 0);
        std::memset(p, 0xA5, bytes);
        EXPECT_EQ(p[bytes - 1], 0xA5);
        summary_count::GiveArrayMemory(p, bytes);
    }
    const long before = MappedKb();
    ASSERT_GT(before, 0);
    for (int i = 0; i < 100; ++i) {
        const size_t bytes = i % 4 < 2 ? (size_t{3} << 20) : (size_t{600} << 10);
        summary_count::BigArray<uint8_t> array(bytes + 4096 * static_cast<size_t>(i % 3), i % 2 == 0);
        array[array.size() - 1] = 1;
    }
    EXPECT_LT(MappedKb() - before, 32 * 1024);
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

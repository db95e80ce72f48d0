#include "common/platform/LargePages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

// Buffers below a huge page come from the heap, the others from a mapping;
// a zeroed one is zero either way, and every byte asked for can be written.
TEST(LargePages, BuffersAreWhereTheirSizeSaysAndZeroWhenAsked)
{
    struct Case {
        size_t bytes;
        bool zeroed;
        bool mapped;
    };
    const Case cases[] = {
        {0, true, false},
        {100, true, false},
        {large_pages::kHugePage - 1, true, false},
        {large_pages::kHugePage, true, true},
        {large_pages::kHugePage * 2 + 4096, true, true},
        {100, false, false},
        {large_pages::kHugePage + 1, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        bool mapped = !c.mapped;
        auto* at = static_cast<unsigned char*>(large_pages::TakeBuffer(c.bytes, c.zeroed, mapped));
        ASSERT_NE(at, nullptr);
#if defined(__linux__)
        EXPECT_EQ(mapped, c.mapped);
#endif
        if (c.zeroed) {
            EXPECT_TRUE(std::all_of(at, at + c.bytes, [](unsigned char b) { return b == 0; }));
        }
        std::memset(at, 0xA5, c.bytes);
        if (c.bytes > 0) {
            EXPECT_EQ(at[c.bytes - 1], 0xA5);
        }
        large_pages::GiveBuffer(at, c.bytes, mapped);
    }
}

} // namespace

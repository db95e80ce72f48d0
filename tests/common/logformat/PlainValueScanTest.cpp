// The plain address scanner on a line's padded copy, in both builds: the
// addresses it takes with their number, and what it refuses (left to the
// general steps), each group's limit of 255 on its own.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/logformat/LineCopy.h"
#include "common/logformat/PlainValueScan.h"
#include "common/platform/CpuLevel.h"

using namespace logformat_split;

namespace {

// `text` in a padded copy, as the split reads it.
const char* padded(const std::string& text)
{
    static LineCopy copy;
    std::memcpy(copy.buf, text.data(), text.size());
    std::memset(copy.buf + text.size(), 0, kPad);
    return copy.buf;
}

struct Scan {
    const char* what;
    std::string text;
    int we;          // the window end (the text's length: -1)
    int length;      // what the scanner gives
    int32_t value;   // its number, when it gives a length
};

int windowEnd(const Scan& s) { return s.we < 0 ? static_cast<int>(s.text.size()) : s.we; }

#if defined(__SSE2__)
TEST(PlainValueScan, AddressTakesFourGroupsOf255OrBelowInBothBuilds)
{
    const std::vector<Scan> cases = {
        {"a plain address", "10.1.2.3", -1, 8, 0x0A010203},
        {"before text", "10.1.2.3 port 22", -1, 8, 0x0A010203},
        {"the largest", "255.255.255.255", -1, 15, -1},
        {"three digits a group", "192.168.100.200x", -1, 15, static_cast<int32_t>(0xC0A864C8u)},
        {"a dot after the fourth group", "10.20.30.40.50", -1, 11, 0x0A141E28},
        {"a first group above 255", "256.1.1.1", -1, 0, 0},
        {"only a group of 256 above 255", "0.0.0.256", -1, 0, 0},
        {"a last group above 255", "1.2.3.256", -1, 0, 0},
        {"a last group of four digits", "1.2.3.4567", -1, 0, 0},
        {"a first group of four digits", "1234.1.1.1", -1, 0, 0},
        {"three groups", "1.2.3", -1, 0, 0},
        {"an empty group", "1..2.3.4", -1, 0, 0},
        {"cut by the window", "1.2.3.4", 5, 0, 0},
    };
    std::vector<bool> wide{false};
#ifdef TESS_SPLIT_V3
    if (cpu_level::RunsX86_64V3()) wide.push_back(true);
#endif
    for (bool w : wide) {
        for (const Scan& c : cases) {
            int32_t value = 0;
            const char* buf = padded(c.text);
            const int n = w ? plainAddressAt<true>(buf, 0, windowEnd(c), value)
                            : plainAddressAt<false>(buf, 0, windowEnd(c), value);
            EXPECT_EQ(n, c.length) << c.what << (w ? " (wide)" : "");
            if (c.length > 0) {
                EXPECT_EQ(value, c.value) << c.what << (w ? " (wide)" : "");
            }
        }
    }
}
#endif

}  // namespace

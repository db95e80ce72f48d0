/*
 * Checks how typed values are parsed from text, held as raw bytes and shown again. A table of
 * cases drives the parsing test, and the other tests cover setters, copies and the locale. The
 * expected bytes of numbers are low byte first, as on a little-endian machine.
 */
#include <gtest/gtest.h>

#include <clocale>

#include "console/results/TypedValue.h"

namespace {

struct ParseCase {
    int32_t type;
    std::string text;
    bool ok;
    std::vector<uint8_t> bytes;  // expected value bytes when ok
    std::string shown;           // expected ToString when ok
};

class TypedValueParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(TypedValueParse, ParsesAndShows)
{
    const ParseCase& c = GetParam();
    TypedValue v;
    v.SetText("old");
    const TypedValue before = v;
    EXPECT_EQ(v.FromString(c.type, c.text), c.ok);
    if (!c.ok) {
        // A refused text leaves the old value in place for the other types; for Bytes this test
        // makes no such demand.
        if (c.type != TypedValue::Bytes) {
            EXPECT_EQ(v, before);
        }
        return;
    }
    EXPECT_EQ(v.GetType(), c.type);
    EXPECT_EQ(std::vector<uint8_t>(v.GetData(), v.GetData() + v.GetLength()), c.bytes);
    EXPECT_EQ(v.ToString(), c.shown);
}

// An address part keeps its low 8 bits: 300 - 256 = 44. A time is held as seconds, so 1:2:3 is
// 3723 or 0x0E8B; 25:00:00 is held as 90000 but shown modulo one day. Integers without digits give
// 0 and too large ones stop at the 32-bit maximum, while a real without digits is refused. Text
// counts its closing zero byte.
INSTANTIATE_TEST_SUITE_P(
    Cases, TypedValueParse,
    ::testing::Values(
        ParseCase{3, "0AFF", true, {0x0A, 0xFF}, "0AFF"}, ParseCase{3, "0aff", false, {}, ""},
        ParseCase{3, "ABC", false, {}, ""}, ParseCase{3, "", true, {}, ""},
        ParseCase{4, "10.1.2.3", true, {10, 1, 2, 3}, "10.1.2.3"},
        ParseCase{4, "300.1.1.1", true, {44, 1, 1, 1}, "44.1.1.1"}, ParseCase{4, "10.1.2", false, {}, ""},
        ParseCase{6, "1:2:3", true, {0x8B, 0x0E, 0, 0}, "01:02:03"},
        ParseCase{6, "25:00:00", true, {0x90, 0x5F, 0x01, 0}, "01:00:00"},
        ParseCase{6, "12.30", false, {}, ""}, ParseCase{1, "abc", true, {0, 0, 0, 0}, "0"},
        ParseCase{1, "  -42xyz", true, {0xD6, 0xFF, 0xFF, 0xFF}, "-42"},
        ParseCase{1, "99999999999", true, {0xFF, 0xFF, 0xFF, 0x7F}, "2147483647"},
        ParseCase{5, "2.5", true, {0, 0, 0, 0, 0, 0, 4, 0x40}, "2.500000"}, ParseCase{5, "x", false, {}, ""},
        ParseCase{2, "ab", true, {'a', 'b', 0}, "ab"}, ParseCase{0, "anything", true, {}, ""},
        ParseCase{9, "1", false, {}, ""}));

TEST(TypedValue, ConstructorsSettersAndCopies)
{
    TypedValue none;
    EXPECT_EQ(none.GetType(), 0);
    EXPECT_EQ(none.GetLength(), 0);
    int32_t out = 7;
    // With no value to copy, the call fails and the caller's variable keeps its 7.
    EXPECT_FALSE(none.CopyTo(&out));
    EXPECT_EQ(out, 7);

    TypedValue n(-5);
    EXPECT_EQ(n.GetType(), 1);
    ASSERT_TRUE(n.CopyTo(&out));
    EXPECT_EQ(out, -5);

    TypedValue t;
    t.SetText("ab");
    EXPECT_EQ(t.GetLength(), 3);
    TypedValue copy = t;
    t.SetInt(3);
    EXPECT_EQ(copy.ToString(), "ab");

    TypedValue tod;
    tod.SetTimeOfDay(1, 2, 3);
    ASSERT_TRUE(tod.CopyTo(&out));
    EXPECT_EQ(out, 3723);

    TypedValue addr;
    // Only the low 8 bits of each part count: 266 becomes 10 and -1 becomes 255.
    addr.SetAddress(256 + 10, 1, 2, -1);
    EXPECT_EQ(addr.ToString(), "10.1.2.255");

    TypedValue real;
    real.SetReal(-0.125);
    EXPECT_EQ(real.ToString(), "-0.125000");
    real.Clear();
    EXPECT_EQ(real.GetType(), 0);
    EXPECT_EQ(real.ToString(), "");
}

TEST(TypedValue, ParsingIgnoresTheLocale)
{
    // German writes the decimal point as a comma, so locale-bound parsing would stop at 1 and
    // printing would give "1,500000". A null result means the locale is not installed and nothing
    // was switched, hence the test before setting "C" again.
    const char* old = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    TypedValue v;
    EXPECT_TRUE(v.FromString(5, "1.5"));
    EXPECT_EQ(v.ToString(), "1.500000");
    if (old != nullptr)
        std::setlocale(LC_NUMERIC, "C");
}

}  // namespace

// Condition operands and typed condition tests.

#include <gtest/gtest.h>

#include "FormatHelpers.h"
#include "common/logformat/ConditionTests.h"

using namespace lftest;

namespace {

struct IntCondition {
    const char* op;
    int32_t value, low, high;
    int format;
    bool holds;
};

constexpr int32_t Word(uint32_t u)
{
    return static_cast<int32_t>(u);
}

const IntCondition kIntCases[] = {
    {"=", 5, 5, 0, 1, true},
    {"#", 5, 5, 0, 1, false},
    {">", 6, 5, 0, 1, true},
    {"<", 6, 5, 0, 1, false},
    {">=", 5, 5, 0, 1, true},
    {"<=", 4, 5, 0, 1, true},
    {"BETWEEN", 5, 1, 10, 1, true},
    {"BETWEEN", 11, 1, 10, 1, false},
    {"NOT BETWEEN", 11, 1, 10, 1, true},
    {"NOT BETWEEN", 1, 1, 10, 1, false},
    // Decimal numbers are signed.
    {">", -5, 0, 0, 1, false},
    {"<", -2000000000, 2000000000, 0, 1, true},
    // Addresses in address order: 192.168.0.1 is above 10.0.0.1.
    {">", Word(0xC0A80001u), 0x0A000001, 0, 3, true},
    {"<", Word(0xC0A80001u), 0x0A000001, 0, 3, false},
    {"BETWEEN", Word(0xC0A80001u), 0x0A000000, Word(0xC8000000u), 3, true},
    // Hexadecimal values are unsigned.
    {">", Word(0x80070005u), 16, 0, 2, true},
    // IPMASK: each byte of the pattern is 255 or equal.
    {"IPMASK", Word(0xC0A80105u), Word(0xC0A8FFFFu), 0, 3, true},
    {"IPMASK", Word(0x80000001u), Word(0xC0A8FFFFu), 0, 3, false},
    {"IPMASK", Word(0x40000102u), Word(0xC0A8FFFFu), 0, 3, false},   // 64.0.1.2
    {"IPMASK", 0, Word(0xC0A8FFFFu), 0, 3, false},
    {"IPMASK", 0x0A010203, 0x0A010203, 0, 3, true},
    {"CONTAINS", 5, 5, 0, 1, false},
    {"between", 5, 1, 10, 1, false},
};

class IntConditionTable : public ::testing::TestWithParam<IntCondition> {};

TEST_P(IntConditionTable, Holds)
{
    const IntCondition& c = GetParam();
    EXPECT_EQ(TestIntegerCondition(c.op, c.value, c.low, c.high, c.format), c.holds) << c.op << " " << c.value;
}

INSTANTIATE_TEST_SUITE_P(Cases, IntConditionTable, ::testing::ValuesIn(kIntCases));

struct StringCondition {
    const char* op;
    const char* value;
    const char* low;
    const char* high;
    bool holds;
};

const StringCondition kStringCases[] = {
    {"=", "error", "Error", "", true},  // case ignored
    {"#", "error", "ERROR", "", false},
    {">", "b", "a", "", true},
    {"<", "b", "a", "", false},
    {">=", "a", "A", "", true},
    {"<=", "b", "a", "", false},
    {"BETWEEN", "m", "a", "z", true},
    {"BETWEEN", "Z", "a", "y", false},
    {"NOT BETWEEN", "Z", "a", "y", true},
    {"CONTAINS", "Access Denied", "deny", "", false},
    {"CONTAINS", "Access Denied", "DENIED", "", true},
    {"MISSES", "Access Denied", "x", "", true},
    {"STARTS WITH", "Access", "acc", "", true},
    {"STARTS WITH", "xAccess", "acc", "", false},
    {"ENDS WITH", "abab", "ab", "", true},   // at the end, though it occurs earlier too
    {"ENDS WITH", "/a.php/b.php", ".PHP", "", true},
    {"ENDS WITH", "abab", "ba", "", false},
    {"ENDS WITH", "abab", "", "", true},
    {"ENDS WITH", "xab", "AB", "", true},
    {"IPMASK", "1.2.3.4", "1.2.3.4", "", false},
    {"=", nullptr, "", "", true},
};

class StringConditionTable : public ::testing::TestWithParam<StringCondition> {};

TEST_P(StringConditionTable, Holds)
{
    const StringCondition& c = GetParam();
    EXPECT_EQ(TestStringCondition(c.op, c.value, c.low, c.high), c.holds)
        << c.op << " " << (c.value ? c.value : "(null)") << " " << c.low;
}

INSTANTIATE_TEST_SUITE_P(Cases, StringConditionTable, ::testing::ValuesIn(kStringCases));

TEST(ConditionValues, NumbersAndAddresses)
{
    EXPECT_EQ(ParseConditionValue("1234", 1), 1234);
    // A Hexadecimal Value's operand in hexadecimal, with or without "0x".
    EXPECT_EQ(ParseConditionValue("ff", 2), 255);
    EXPECT_EQ(ParseConditionValue("10", 2), 16);
    EXPECT_EQ(ParseConditionValue("0xFFFFFFFF", 2), -1);
    EXPECT_EQ(ParseConditionValue("10.0.0.1", 3), 0x0A000001);
    EXPECT_EQ(ParseConditionValue("192.168.1.200", 3), static_cast<int32_t>(0xC0A801C8u));
    EXPECT_EQ(ParseConditionValue("not an address", 3), -1);
    EXPECT_EQ(ParseConditionValue("10:30:15", 8), 37815);
    EXPECT_EQ(ParseConditionValue("10:30:15", 13), 37815);  // no pm handling
    EXPECT_EQ(ParseConditionValue("10", 16), 36000);
    EXPECT_EQ(ParseConditionValue("x", 17), -1);
    EXPECT_EQ(ParseConditionValue("x", 21), -1);
    EXPECT_EQ(ParseConditionValue("x", 256), -1);
    EXPECT_EQ(ParseConditionValue("abc", 0), 0);
}

TEST(ConditionValues, DatesInBothZones)
{
    for (const char* zone : {"UTC", "Europe/Paris"}) {
        ZoneGuard tz(zone);
        EXPECT_EQ(ParseConditionValue("03/26/2006", 4), midnight(2006, 3, 26)) << zone;
        EXPECT_EQ(ParseConditionValue("03/26/2006", 15), midnight(2006, 3, 26)) << zone;
        // Fixed positions: 1/2/2006 reads month 1, day 0 (the '/' at position 3).
        EXPECT_EQ(ParseConditionValue("1/2/2006", 4), ParseConditionValue("01/00/0006", 4)) << zone;
        EXPECT_EQ(ParseConditionValue("03/26/2006 15:30:00", 7), midnight(2006, 3, 26) + 14 * 3600 + 30 * 60 +
                                                                      (std::string(zone) == "UTC" ? 3600 : 0))
            << zone;
        EXPECT_EQ(ParseConditionValue("03/26/2006 15:30:00", 12), ParseConditionValue("03/26/2006 15:30:00", 7));
        // Short texts never read past their end.
        EXPECT_EQ(ParseConditionValue("03", 4), ParseConditionValue("03/00/0000", 4));
    }
}

TEST(ConditionValues, LongDates)
{
    ZoneGuard tz("Europe/Paris");
    const int64_t expected = midnight(2006, 1, 2);
    for (const char* text : {"Jan 2, 2006", "2 January 2006", "January 2 2006", "01/02/2006", "2006-01-02",
                             "Monday, January 2, 2006", "2 jan 06", "Jan 2, 2006 10:30:00 PM"})
        EXPECT_EQ(ParseConditionValue(text, 9), expected) << text;
    for (const char* text : {"", "hello", "Feb 30 2006", "13/45/2006", "Jan Feb 2006"})
        EXPECT_EQ(ParseConditionValue(text, 9), 0) << text;
}

}  // namespace

// Condition operands and typed condition tests.

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>

#include "FormatHelpers.h"
#include "common/logformat/ConditionTests.h"
#include "common/logformat/ValueCompare.h"

using namespace lftest;

namespace {

// One row of the integer table. Operators with a single operand use low, and high matters to the
// BETWEEN pair alone. The format decides how the same 32 bits are ordered.
struct IntCondition {
    const char* op;
    int32_t value, low, high;
    int format;
    bool holds;
};

// Lets the table write addresses and hexadecimal values above 7FFFFFFF, which would be a narrowing
// error in a braced int32_t. The bits stay the same: C0A80001 becomes a negative number.
constexpr int32_t Word(uint32_t u)
{
    return static_cast<int32_t>(u);
}

// Bounds count as inside, so 1 is not outside 1 to 10. The signed row spans 4000000000, which
// would overflow a comparison done by 32-bit subtraction. The failing IPMASK rows hold values
// whose bits all lie within the pattern (80000001 AND C0A8FFFF is 80000001 again), so a plain bit
// mask would wrongly accept them. An operator that integers do not have, or one in lower case,
// gives false.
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

// Carries no state: each row of the table becomes a test of its own, so a new case needs only a
// new row.
class IntConditionTable : public ::testing::TestWithParam<IntCondition> {};

TEST_P(IntConditionTable, Holds)
{
    const IntCondition& c = GetParam();
    EXPECT_EQ(TestIntegerCondition(c.op, c.value, c.low, c.high, c.format), c.holds) << c.op << " " << c.value;
}

INSTANTIATE_TEST_SUITE_P(Cases, IntConditionTable, ::testing::ValuesIn(kIntCases));

// One row of the text table. The value may be null, which compares as an empty text; high is ""
// where the operator takes one operand.
struct StringCondition {
    const char* op;
    const char* value;
    const char* low;
    const char* high;
    bool holds;
};

// Case is ignored throughout. ENDS WITH has to look at the tail: "ab" occurs in "abab" at 0 and at
// 2, and a search that stops at the first hit would answer false. An empty operand matches at the
// end of any text. IPMASK is no operator for texts, so even equal addresses give false.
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
    // Streaming a null char pointer is undefined, so the message puts a word in place of the null
    // value.
    EXPECT_EQ(TestStringCondition(c.op, c.value, c.low, c.high), c.holds)
        << c.op << " " << (c.value ? c.value : "(null)") << " " << c.low;
}

INSTANTIATE_TEST_SUITE_P(Cases, StringConditionTable, ::testing::ValuesIn(kStringCases));

TEST(ConditionValues, NumbersAndAddresses)
{
    EXPECT_EQ(ParseConditionValue("1234", 1), 1234);
    // A Hexadecimal Value's operand in hexadecimal, with or without "0x".
    EXPECT_EQ(ParseConditionValue("ff", 2), 255);
    // The base comes from the format, not from the text: the same "10" would be ten under the
    // decimal format.
    EXPECT_EQ(ParseConditionValue("10", 2), 16);
    // All 32 bits set is -1 as a signed word. The address and date formats below return the same
    // number for text they cannot read.
    EXPECT_EQ(ParseConditionValue("0xFFFFFFFF", 2), -1);
    EXPECT_EQ(ParseConditionValue("10.0.0.1", 3), 0x0A000001);
    EXPECT_EQ(ParseConditionValue("192.168.1.200", 3), static_cast<int32_t>(0xC0A801C8u));
    EXPECT_EQ(ParseConditionValue("not an address", 3), -1);
    // 10 * 3600 + 30 * 60 + 15 = 37815 seconds since midnight.
    EXPECT_EQ(ParseConditionValue("10:30:15", 8), 37815);
    EXPECT_EQ(ParseConditionValue("10:30:15", 13), 37815);  // no pm handling
    // An hour alone is enough: 10 * 3600 = 36000.
    EXPECT_EQ(ParseConditionValue("10", 16), 36000);
    EXPECT_EQ(ParseConditionValue("x", 17), -1);
    EXPECT_EQ(ParseConditionValue("x", 21), -1);
    EXPECT_EQ(ParseConditionValue("x", 256), -1);
    // Under format 0 unreadable text gives 0, unlike the -1 of the formats above.
    EXPECT_EQ(ParseConditionValue("abc", 0), 0);
}

TEST(ConditionValues, DatesInBothZones)
{
    for (const char* zone : {"UTC", "Europe/Paris"}) {
        // Has to come before midnight() and the parser run, as both work in the current zone.
        ZoneGuard tz(zone);
        EXPECT_EQ(ParseConditionValue("03/26/2006", 4), midnight(2006, 3, 26)) << zone;
        EXPECT_EQ(ParseConditionValue("03/26/2006", 15), midnight(2006, 3, 26)) << zone;
        // Fixed positions: 1/2/2006 reads month 1, day 0 (the '/' at position 3).
        EXPECT_EQ(ParseConditionValue("1/2/2006", 4), ParseConditionValue("01/00/0006", 4)) << zone;
        // Paris put its clocks forward on this very day, so 15:30 there is only 14.5 hours after
        // midnight. UTC has no such jump and gets the missing 3600 seconds added.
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
    // Each text below must give this midnight, including the one with 10:30:00 PM, so a time of
    // day after the date is dropped. 01/02/2006 is read month first.
    const int64_t expected = midnight(2006, 1, 2);
    for (const char* text : {"Jan 2, 2006", "2 January 2006", "January 2 2006", "01/02/2006", "2006-01-02",
                             "Monday, January 2, 2006", "2 jan 06", "Jan 2, 2006 10:30:00 PM"})
        EXPECT_EQ(ParseConditionValue(text, 9), expected) << text;
    // Unreadable long dates give 0, not -1. Feb 30 must be refused rather than rolled over into
    // March.
    for (const char* text : {"", "hello", "Feb 30 2006", "13/45/2006", "Jan Feb 2006"})
        EXPECT_EQ(ParseConditionValue(text, 9), 0) << text;
}

// Numbers of any length in order, one comparison for every operator: each pair
// of the list, in both orders, against every order operator, as their digits
// write them (no limit of 64 or 128 bits makes two numbers equal).
TEST(WideNumbers, OrderAsTheDigitsWriteThem)
{
    // Must stay strictly ascending and free of duplicates, because the expected order is taken
    // from the indexes alone. Numbers are written without "+" or leading zeros, since each must
    // also come back as the same text. Neighbours sit at the 32, 64 and 128 bit limits;
    // 12345678901234567008 and ...009 would be equal as doubles.
    const char* ascending[] = {
        "-1234567890123456789012345678901234567890", "-100000000000000000000", "-99999999999999999999",
        "-9223372036854775808", "-9223372036854775807", "-4294967296", "-2147483648", "-1", "0", "1",
        "2147483647", "2147483648", "4294967295", "4294967301", "9223372036854775806", "9223372036854775807",
        "9223372036854775808", "12345678901234567008", "12345678901234567009", "18446744073709551615",
        "18446744073709551616", "99999999999999999999", "100000000000000000000",
        "170141183460469231731687303715884105727", "340282366920938463463374607431768211455",
        "340282366920938463463374607431768211456", "1234567890123456789012345678901234567889",
        "1234567890123456789012345678901234567890", "99999999999999999999999999999999999999999999"};
    const CompareOp ops[] = {CompareOp::Equal, CompareOp::Different, CompareOp::Greater, CompareOp::GreaterEq,
                             CompareOp::Less, CompareOp::LessEq};
    const size_t n = std::size(ascending);
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = 0; j < n; ++j) {
            const WideNumber a = wideOperandOf(ascending[i], FF_DECIMAL);
            const WideNumber b = wideOperandOf(ascending[j], FF_DECIMAL);
            const int order = i < j ? -1 : i > j ? 1 : 0;
            SCOPED_TRACE(std::string(ascending[i]) + " vs " + ascending[j]);
            EXPECT_EQ(orderOfWide(a, b), order);
            for (const CompareOp op : ops) {
                // Applies the operator to the sign and 0: for i < j the order is -1, so Less asks
                // whether -1 < 0 and holds, while GreaterEq does not.
                const bool expected = compareOrder<int>(op, order, 0);
                EXPECT_EQ(compareWide(op, a, b), expected) << static_cast<int>(op);
            }
            // A set of numbers of any length keys each apart.
            EXPECT_EQ(wideNumberKey(a) == wideNumberKey(b), i == j);
        }
        // Written back whole.
        EXPECT_EQ(wideNumberText(wideOperandOf(ascending[i], FF_DECIMAL)), ascending[i]);
    }
    // Leading zeros, a "+" and blanks write no other number; hexadecimal digits read in base 16.
    EXPECT_EQ(orderOfWide(wideOperandOf(" +00099999999999999999999", FF_DECIMAL),
                          wideOperandOf("99999999999999999999", FF_DECIMAL)), 0);
    // Seventeen hexadecimal digits make 65 bits, one more than a 64-bit word holds. The prefix and
    // the case of the digits must not matter.
    EXPECT_EQ(orderOfWide(wideOperandOf("0x1FFFFFFFFFFFFFFFF", FF_HEXADECIMAL),
                          wideOperandOf("1ffffffffffffffff", FF_HEXADECIMAL)), 0);
    // The text form is in lower case and without "0x", whatever the input looked like.
    EXPECT_EQ(wideNumberText(wideOperandOf("0x1FFFFFFFFFFFFFFFF", FF_HEXADECIMAL)), "1ffffffffffffffff");
    // This is 2^64 against 2^64 - 1. Cut to 64 bits the left side would be 0 and the order would
    // turn round.
    EXPECT_GT(orderOfWide(wideOperandOf("10000000000000000", FF_HEXADECIMAL),
                          wideOperandOf("ffffffffffffffff", FF_HEXADECIMAL)), 0);
}

// A found value past its word against operands of any length: the value's every
// digit (as the split holds it at the limit of its word), never the limit.
TEST(WideNumbers, AFoundValueComparesAsItsDigits)
{
    // The word is the 32-bit value kept beside the text, held at a limit when the digits do not
    // fit. In hexadecimal, ffffffff and 1ffffffffffffffff both have the word -1, so only the
    // digits can tell them apart. Rows with 5 and -5 check that a value which does fit is still
    // ordered rightly against a longer operand.
    struct Case {
        int format;
        const char* text;
        int32_t word;
        CompareOp op;
        const char* operand;
        bool holds;
    } cases[] = {
        {FF_DECIMAL, "99999999999999999999", INT32_MAX, CompareOp::Different, "9223372036854775807", true},
        {FF_DECIMAL, "99999999999999999999", INT32_MAX, CompareOp::Equal, "9223372036854775807", false},
        {FF_DECIMAL, "99999999999999999999", INT32_MAX, CompareOp::Equal, "99999999999999999999", true},
        {FF_DECIMAL, "12345678901234567009", INT32_MAX, CompareOp::Greater, "12345678901234567008", true},
        {FF_DECIMAL, "-99999999999999999999", INT32_MIN, CompareOp::Less, "-9223372036854775807", true},
        {FF_DECIMAL, "4294967301", INT32_MAX, CompareOp::Greater, "4294967295", true},
        {FF_DECIMAL, "5", 5, CompareOp::Less, "99999999999999999999", true},
        {FF_DECIMAL, "-5", -5, CompareOp::Greater, "-99999999999999999999", true},
        {FF_HEXADECIMAL, "1ffffffffffffffff", -1, CompareOp::Greater, "ffffffffffffffff", true},
        {FF_HEXADECIMAL, "ffffffff", -1, CompareOp::Equal, "0xFFFFFFFF", true},
        {FF_HEXADECIMAL, "100000000", -1, CompareOp::Equal, "100000000", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " vs " + c.operand);
        // Built by hand in the state the split would leave: the whole text with its length, next
        // to a word that may have stopped at its limit.
        FieldValue v;
        v.format = c.format;
        v.text = c.text;
        v.length = static_cast<int32_t>(std::strlen(c.text));
        v.value = c.word;
        EXPECT_EQ(compareFoundWide(c.op, c.format, v, wideOperandOf(c.operand, c.format)), c.holds);
    }
}

// What every operand box takes: a number of any length in the field's notation
// (the comparisons read every digit), a date of every year the split reads; a
// date before 1000 is refused in words, in every notation a box takes.
TEST(WideNumbers, TypedOperandsOfAnyLengthAreTakenAndEarlyDatesRefused)
{
    ZoneGuard tz("UTC");
    // The year is judged as typed: 0050 is out of range, while 50 is a two-digit year and is
    // taken. For FF_DATE_DMONY the early year comes back as Malformed, not OutOfRange. Numbers
    // past 64 bits are Ok, and only digits foreign to the notation make them Malformed.
    struct Case {
        int format;
        const char* typed;
        OperandCheck check;
    } cases[] = {
        {FF_DECIMAL, "2147483647", OperandCheck::Ok},
        {FF_DECIMAL, "2147483648", OperandCheck::Ok},
        {FF_DECIMAL, "-2147483649", OperandCheck::Ok},
        {FF_DECIMAL, "4294967296", OperandCheck::Ok},
        {FF_DECIMAL, "9223372036854775807", OperandCheck::Ok},
        {FF_DECIMAL, "9223372036854775808", OperandCheck::Ok},
        {FF_DECIMAL, "-9223372036854775809", OperandCheck::Ok},
        {FF_DECIMAL, "99999999999999999999", OperandCheck::Ok},
        {FF_DECIMAL, "12ab", OperandCheck::Malformed},
        {FF_HEXADECIMAL, "ffffffff", OperandCheck::Ok},
        {FF_HEXADECIMAL, "100000000", OperandCheck::Ok},
        {FF_HEXADECIMAL, "0xFFFFFFFFFFFFFFFF", OperandCheck::Ok},
        {FF_HEXADECIMAL, "1ffffffffffffffff", OperandCheck::Ok},
        {FF_HEXADECIMAL, "xyz", OperandCheck::Malformed},
        {FF_DATE_MDY, "01/01/1000", OperandCheck::Ok},
        {FF_DATE_MDY, "12/31/9999", OperandCheck::Ok},
        {FF_DATE_MDY, "01/01/0999", OperandCheck::OutOfRange},
        {FF_DATE_MDY, "01/01/0050", OperandCheck::OutOfRange},
        {FF_DATE_MDY, "01/01/0000", OperandCheck::OutOfRange},
        {FF_DATE_MDY, "01/01/50", OperandCheck::Ok},
        {FF_TIMESTAMP, "01/01/0999 10:00:00", OperandCheck::OutOfRange},
        {FF_TIMESTAMP, "01/01/1970 00:00:00", OperandCheck::Ok},
        {FF_DATE_DMONY, "1 Jan 0999", OperandCheck::Malformed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Required by the call but not checked: several accepted operands are too long for an
        // int64_t, so the verdict is what counts here.
        int64_t number = 0;
        EXPECT_EQ(readConditionOperandNumber(c.typed, c.format, number), c.check);
    }
    // The limits are worded in the notation of the field, so the timestamp's range also carries
    // the first and last second of its days.
    EXPECT_EQ(operandRangeWords(FF_DATE_MDY), "The date must be between 01/01/1000 and 12/31/9999");
    EXPECT_EQ(operandRangeWords(FF_TIMESTAMP), "The date must be between 01/01/1000 00:00:00 and 12/31/9999 23:59:59");
}

}  // namespace

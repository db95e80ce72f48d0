// Rule operators, rule tests and their use by the splitter.

#include <gtest/gtest.h>

#include <string>

#include "FormatHelpers.h"
#include "common/logformat/FieldRules.h"
#include "common/logformat/ValueCompare.h"
#include "common/logformat/LineSplitter.h"

using namespace lftest;

// Tables leave the format out where it is Decimal Value.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

TEST(RuleOperators, NamesAndCodes)
{
    EXPECT_STREQ(ruleOperatorName(RO_NONE), "None");
    EXPECT_STREQ(ruleOperatorName(RO_DIFFERENT), "#");
    EXPECT_STREQ(ruleOperatorName(RO_IPMASK), "IPMASK");
    EXPECT_EQ(ruleOperatorName(7), nullptr);
    EXPECT_EQ(ruleOperatorName(15), nullptr);
    EXPECT_EQ(ruleOperatorCode("STARTS WITH"), RO_STARTS_WITH);
    EXPECT_EQ(ruleOperatorCode(">="), RO_GREATER_EQ);
    EXPECT_EQ(ruleOperatorCode("contains"), RO_NONE);
    EXPECT_EQ(ruleOperatorCode(nullptr), RO_NONE);
}

struct StringRuleCase {
    int op1;
    const char* operand1;
    int op2;
    const char* operand2;
    const char* value;
    bool holds;
};

const StringRuleCase kStringCases[] = {
    {RO_EQUAL, "bob", RO_NONE, "", "bob", true},
    {RO_EQUAL, " ;bob; ", RO_NONE, "", "bob", true},   // blanks and word separators trimmed
    {RO_EQUAL, "Bob", RO_NONE, "", "bob", false},      // case-sensitive
    {RO_DIFFERENT, "bob", RO_NONE, "", "alice", true},
    {RO_CONTAINS, "Error", RO_NONE, "", "error 5", false},
    {RO_CONTAINS, "rror", RO_NONE, "", "error 5", true},
    {RO_MISSES, "x", RO_NONE, "", "error 5", true},
    {RO_STARTS_WITH, "ab", RO_ENDS_WITH, "yz", "abcxyz", true},
    {RO_STARTS_WITH, "ab", RO_ENDS_WITH, "yz", "abcxy", false},
    {RO_ENDS_WITH, "ab", RO_NONE, "", "abab", true},   // at the end, though it occurs earlier too
    {RO_ENDS_WITH, ".php", RO_NONE, "", "/a.php/b.php", true},
    {RO_ENDS_WITH, "ba", RO_NONE, "", "abab", false},
    {RO_ENDS_WITH, "ab", RO_NONE, "", "xab", true},
    {RO_GREATER, "5", RO_NONE, "", "anything", true},  // texts in byte order
    {RO_GREATER, "b", RO_NONE, "", "abc", false},
    {RO_LESS_EQ, "abc", RO_NONE, "", "abc", true},
    {RO_IPMASK, "x", RO_NONE, "", "anything", true},   // IPMASK holds for text
    {RO_NONE, "", RO_NONE, "", "anything", true},
    {9, "x", RO_NONE, "", "anything", true},           // outside the table: holds
};

class StringRuleTable : public ::testing::TestWithParam<StringRuleCase> {};

TEST_P(StringRuleTable, Holds)
{
    const StringRuleCase& c = GetParam();
    FieldRule r;
    r.Operator1 = c.op1;
    r.Operator2 = c.op2;
    std::strcpy(r.Operand1, c.operand1);
    std::strcpy(r.Operand2, c.operand2);
    EXPECT_EQ(testStringRule(&r, c.value, " ;"), c.holds) << c.value << " vs " << c.operand1;
}

INSTANTIATE_TEST_SUITE_P(Cases, StringRuleTable, ::testing::ValuesIn(kStringCases));

struct NumericRuleCase {
    int op1;
    const char* operand1;
    int op2;
    const char* operand2;
    uint32_t value;
    bool holds;
    int format = FF_DECIMAL;
};

const NumericRuleCase kNumericCases[] = {
    {RO_GREATER, "100", RO_NONE, "", 101, true},
    {RO_GREATER, "100", RO_NONE, "", 100, false},
    {RO_GREATER_EQ, "100", RO_NONE, "", 100, true},
    {RO_LESS, "100", RO_NONE, "", 99, true},
    {RO_LESS_EQ, "100", RO_NONE, "", 101, false},
    {RO_EQUAL, " +42xyz", RO_NONE, "", 42, true},          // leading digits only
    {RO_DIFFERENT, "42", RO_NONE, "", 42, false},
    {RO_EQUAL, "-1", RO_NONE, "", 0xFFFFFFFFu, true},     // low 32 bits
    // Decimal numbers are signed: a negative number is below a positive one.
    {RO_GREATER, "100", RO_NONE, "", static_cast<uint32_t>(-5), false},
    {RO_LESS, "0", RO_NONE, "", static_cast<uint32_t>(-5), true},
    {RO_GREATER, "-2000000000", RO_NONE, "", 2000000000u, true},
    // Addresses and hexadecimal values are unsigned.
    {RO_GREATER, "167772161", RO_NONE, "", 0xC0A80001u, true, FF_IPV4},   // 192.168.0.1 > 10.0.0.1
    {RO_LESS, "167772161", RO_NONE, "", 0xC0A80001u, false, FF_IPV4},
    {RO_GREATER, "16", RO_NONE, "", 0x80070005u, true, FF_HEXADECIMAL},
    {RO_EQUAL, "3232301055", RO_NONE, "", 3232301055u, true, FF_IPV4},
    {RO_IPMASK, "3232301055", RO_NONE, "", 0xC0A80105u, true, FF_IPV4},   // 192.168.255.255 vs 192.168.1.5
    {RO_IPMASK, "3232301055", RO_NONE, "", 0xC0A90105u, false, FF_IPV4},  // 192.169.1.5
    {RO_IPMASK, "3232301055", RO_NONE, "", 0u, false, FF_IPV4},           // 0.0.0.0
    // Dates in time order: a day of 1960 (stored as its word) is below 2024.
    {RO_GREATER, "3994986496", RO_NONE, "", 1705276800u, true, FF_DATE_MDY},
    {RO_GREATER, "10", RO_LESS, "20", 15, true},
    {RO_GREATER, "10", RO_LESS, "20", 25, false},
    {RO_CONTAINS, "x", RO_NONE, "", 5, true},             // text operators hold for numbers
    {RO_EQUAL, "abc", RO_NONE, "", 0, true},              // no digits read as 0
    // A number operand past 32 bits (a stored or imported filter may hold one) is
    // the number it is, never held at the word's limit.
    {RO_EQUAL, "3000000000", RO_NONE, "", 2147483647u, false},
    {RO_LESS, "3000000000", RO_NONE, "", 2147483647u, true},
    {RO_GREATER_EQ, "3000000000", RO_NONE, "", 2147483647u, false},
    {RO_EQUAL, "-5000000000", RO_NONE, "", 0x80000000u, false},
    {RO_GREATER, "-5000000000", RO_NONE, "", 0x80000000u, true},
    {RO_GREATER, "-2147483648", RO_LESS_EQ, "99999999999999999999", 0u, true},
    {RO_EQUAL, "4294967296", RO_NONE, "", 0xFFFFFFFFu, false, FF_HEXADECIMAL},
    {RO_LESS, "4294967296", RO_NONE, "", 0xFFFFFFFFu, true, FF_HEXADECIMAL},
    {RO_DIFFERENT, "4294967296", RO_NONE, "", 0xFFFFFFFFu, true, FF_HEXADECIMAL},
    {RO_EQUAL, "4294967295", RO_NONE, "", 0xFFFFFFFFu, true, FF_HEXADECIMAL},
    {RO_GREATER, "-1", RO_NONE, "", 0u, true, FF_HEXADECIMAL},           // every hexadecimal value is above -1
    // A date operand is its stored word: the unsigned text of a time before 1970.
    {RO_EQUAL, "4294967295", RO_NONE, "", 0xFFFFFFFFu, true, FF_DATE_MDY},
    {RO_LESS, "4294967295", RO_NONE, "", 0u, false, FF_DATE_MDY},
};

class NumericRuleTable : public ::testing::TestWithParam<NumericRuleCase> {};

TEST_P(NumericRuleTable, Holds)
{
    const NumericRuleCase& c = GetParam();
    FieldRule r;
    r.Operator1 = c.op1;
    r.Operator2 = c.op2;
    std::strcpy(r.Operand1, c.operand1);
    std::strcpy(r.Operand2, c.operand2);
    EXPECT_EQ(testNumericRule(&r, c.value, c.format), c.holds) << c.value << " vs " << c.operand1;
}

INSTANTIATE_TEST_SUITE_P(Cases, NumericRuleTable, ::testing::ValuesIn(kNumericCases));

TEST(FieldRules, MaskMatch)
{
    EXPECT_TRUE(IPv4MaskMatch(0x0AFFFF01u, 0x0A010201u));
    EXPECT_FALSE(IPv4MaskMatch(0x0AFFFF01u, 0x0A010202u));
    EXPECT_FALSE(IPv4MaskMatch(0x0AFFFF01u, 0x0B010201u));
    EXPECT_TRUE(IPv4MaskMatch(0xFFFFFFFFu, 0x12345678u));
}

TEST(FieldRules, AnyRuleOfTheFieldLetsItPass)
{
    FieldDef f;
    f.Format = FF_VARIABLE_STRING;
    FieldValue v;
    v.text = "abc";
    v.length = 3;
    EXPECT_FALSE(checkFieldRules(f, v, " "));  // no rule
    f.cRules = 2;
    setRule(f, 0, RO_STARTS_WITH, "x");
    setRule(f, 1, RO_ENDS_WITH, "bc");
    EXPECT_TRUE(checkFieldRules(f, v, " "));
    setRule(f, 1, RO_ENDS_WITH, "zz");
    EXPECT_FALSE(checkFieldRules(f, v, " "));
    f.cRules = 3;  // rule 3 is "None": it holds for every value
    EXPECT_TRUE(checkFieldRules(f, v, " "));
    // A count above the slots never reads past them.
    f.cRules = 1000;
    EXPECT_TRUE(checkFieldRules(f, v, " "));
    f.cRules = -2;
    EXPECT_FALSE(checkFieldRules(f, v, " "));
}

TEST(FieldRules, TimesOfDayCompareModuloADay)
{
    FieldDef f;
    f.Format = FF_TIME_AMPM;
    f.cRules = 1;
    setRule(f, 0, RO_LESS, "43200");
    FieldValue v;
    v.value = 45000;  // 12:30 pm
    EXPECT_FALSE(checkFieldRules(f, v, " "));
    v.value = 1800;  // 12:30 am
    EXPECT_TRUE(checkFieldRules(f, v, " "));
    v.value = 86400 + 1800;
    EXPECT_TRUE(checkFieldRules(f, v, " "));
}

TEST(FieldRules, SplitterTestsRulesOnStoredValues)
{
    TestFormat f;
    FieldDef& size = f.add("size", FF_DECIMAL);
    std::strcpy(size.Prefix, "size=");
    size.cRules = 1;
    setRule(size, 0, RO_GREATER, "100");
    FieldDef& ip = f.add("ip", FF_IPV4);
    ip.cRules = 1;
    setRule(ip, 0, RO_IPMASK, "3232301055");
    FieldDef& when = f.add("when", FF_TIME_AMPM);
    when.cRules = 1;
    setRule(when, 0, RO_LESS, "43200");
    ParsedLine out;
    std::string ok = "size=101 from 192.168.4.4 at 12:30:00 am";
    EXPECT_EQ(applyFilter(f, ok.data(), static_cast<int>(ok.size()), &out), 3);
    std::string small = "size=100 from 192.168.4.4 at 12:30:00 am";
    EXPECT_EQ(applyFilter(f, small.data(), static_cast<int>(small.size()), &out), 0);
    EXPECT_EQ(out.count, 0);
    EXPECT_EQ(slotText(out, 0), "100");  // the failing value stays for partial marks
    std::string otherNet = "size=101 from 10.0.0.1 at 12:30:00 am";
    EXPECT_EQ(applyFilter(f, otherNet.data(), static_cast<int>(otherNet.size()), &out), 0);
    EXPECT_EQ(out.count, 1);
    std::string noon = "size=101 from 192.168.4.4 at 12:30:00 pm";
    EXPECT_EQ(applyFilter(f, noon.data(), static_cast<int>(noon.size()), &out), 0);
}

// The Field Rules dialog stores a hexadecimal operand as its number: the
// rule compares it with the number of the value, in both modes.
TEST(FieldRules, HexadecimalValuesCompareAsNumbers)
{
    struct Case {
        char separator;
        const char* line;
        int op;
        const char* operand;
        int expected;
    };
    const Case cases[] = {
        {0, "code=ff end", RO_EQUAL, "255", 1},
        {0, "code=FE end", RO_EQUAL, "255", 0},
        {0, "code=1a2b end", RO_EQUAL, "6699", 1},
        {0, "code=1a2b end", RO_GREATER, "6698", 1},
        {0, "code=1a2b end", RO_GREATER, "6699", 0},
        {';', "x;0x1F;y", RO_EQUAL, "31", 3},
        {';', "x;0x1F;y", RO_LESS, "31", 0},
        // Past 32 bits, values and operands alike are the numbers they are.
        {0, "code=100000000 end", RO_EQUAL, "4294967296", 1},
        {0, "code=ffffffff end", RO_EQUAL, "4294967296", 0},
        {0, "code=100000000 end", RO_GREATER, "4294967295", 1},
        {0, "code=100000001 end", RO_EQUAL, "4294967296", 0},
        {';', "x;0x1ffffffff;y", RO_EQUAL, "8589934591", 3},
        {';', "x;0xffffffff;y", RO_GREATER_EQ, "8589934591", 0},
    };
    for (const Case& c : cases) {
        TestFormat f(c.separator);
        FieldDef* code = nullptr;
        if (c.separator != 0) {
            f.add("a").SepNum = 0;
            code = &f.add("code", FF_HEXADECIMAL);
            code->SepNum = 1;
            f.add("b").SepNum = 2;
        } else {
            code = &f.add("code", FF_HEXADECIMAL);
            std::strcpy(code->Prefix, "code=");
        }
        code->cRules = 1;
        setRule(*code, 0, c.op, c.operand);
        ParsedLine out;
        std::string line = c.line;
        EXPECT_EQ(applyFilter(f, line.data(), static_cast<int>(line.size()), &out), c.expected)
            << c.line << " " << c.operand;
    }
}

}  // namespace

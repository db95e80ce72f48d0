#include "common/logformat/FieldRules.h"

#include <cstring>

#include "common/logformat/TextClass.h"
#include "common/logformat/ValueCompare.h"

using namespace logformat_text;

namespace {

struct OperatorRow {
    int code;
    const char* text;
};

constexpr OperatorRow kOperators[] = {
    {RO_NONE, "None"},        {RO_EQUAL, "="},           {RO_DIFFERENT, "#"},
    {RO_GREATER, ">"},        {RO_LESS, "<"},            {RO_GREATER_EQ, ">="},
    {RO_LESS_EQ, "<="},       {RO_CONTAINS, "CONTAINS"}, {RO_MISSES, "MISSES"},
    {RO_STARTS_WITH, "STARTS WITH"}, {RO_ENDS_WITH, "ENDS WITH"}, {RO_IPMASK, "IPMASK"},
};

bool isTrimmed(char c, const char* separators)
{
    return isBlank(c) || (separators != nullptr && c != '\0' && std::strchr(separators, c) != nullptr);
}

std::string_view trimmedOperand(const char (&operand)[64], const char* separators)
{
    int begin = 0, end = memberLength(operand);
    while (begin < end && isTrimmed(operand[begin], separators)) ++begin;
    while (end > begin && isTrimmed(operand[end - 1], separators)) --end;
    return std::string_view(operand + begin, static_cast<size_t>(end - begin));
}

// The comparison of a rule operator code; Unknown for "None" and other codes.
CompareOp ruleCompareOp(int op)
{
    switch (op) {
    case RO_EQUAL: return CompareOp::Equal;
    case RO_DIFFERENT: return CompareOp::Different;
    case RO_GREATER: return CompareOp::Greater;
    case RO_LESS: return CompareOp::Less;
    case RO_GREATER_EQ: return CompareOp::GreaterEq;
    case RO_LESS_EQ: return CompareOp::LessEq;
    case RO_CONTAINS: return CompareOp::Contains;
    case RO_MISSES: return CompareOp::Misses;
    case RO_STARTS_WITH: return CompareOp::StartsWith;
    case RO_ENDS_WITH: return CompareOp::EndsWith;
    case RO_IPMASK: return CompareOp::IpMask;
    default: return CompareOp::Unknown;
    }
}

bool stringTest(int op, std::string_view value, std::string_view operand)
{
    const CompareOp c = ruleCompareOp(op);
    if (c == CompareOp::Unknown || c == CompareOp::IpMask) return true;  // "None", and IPMASK on a text
    return compareText(c, value, operand);
}

// Leading white space, an optional sign, the digits up to the first other
// character: the number the operand stands for. A number operand (Decimal
// and Hexadecimal Value, the latter stored as its number's decimal digits)
// is that number in 64 bits, past what the field's word holds too (a stored
// or imported filter may hold one the rule editor refuses), never held at
// the word's limit; one of 19 digits or more is read whole where it is
// compared (numericTest). The operand of every other format is its stored
// word, written unsigned (a date before 1970 as the word's unsigned text),
// whose low 32 bits are the word, read in the format's order.
int64_t numericOperand(const char (&operand)[64], int format)
{
    const int64_t v = operandNumber(std::string_view(operand, static_cast<size_t>(memberLength(operand))));
    if (format == FF_DECIMAL || format == FF_HEXADECIMAL) return v;
    return wordNumber(wordOrderOf(format), static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))));
}

// Numbers below this many are held in 64 bits whatever they are compared with.
constexpr int64_t kWideOperand = 999999999999999999;

// `value` is the found value the rule tests: a value past its word compares
// as the number it stands for (compareFoundNumber), as the operand does; an
// operand of 19 digits or more as every digit it has (compareFoundWide).
[[gnu::noinline]] bool wideTest(CompareOp c, int format, const FieldValue& value, const char (&operand)[64])
{
    return compareFoundWide(c, format, value,
                            wideNumberOf(std::string_view(operand, static_cast<size_t>(memberLength(operand))), 10,
                                         true));
}

[[gnu::always_inline]] inline bool numericTest(int op, int format, const FieldValue& value, int64_t x,
                                               const char (&operand)[64])
{
    const CompareOp c = ruleCompareOp(op);
    if (c == CompareOp::Unknown || isTextSearchOp(c)) return true;  // "None" and the text operators
    if ((x > kWideOperand || x < -kWideOperand) && (format == FF_DECIMAL || format == FF_HEXADECIMAL)) [[unlikely]]
        return wideTest(c, format, value, operand);
    return compareFoundNumber(c, format, value, x);
}

bool numericRuleHolds(const FieldRule& rule, const FieldValue& value, int format)
{
    if (!numericTest(rule.Operator1, format, value, numericOperand(rule.Operand1, format), rule.Operand1))
        return false;
    if (rule.Operator2 != RO_NONE &&
        !numericTest(rule.Operator2, format, value, numericOperand(rule.Operand2, format), rule.Operand2))
        return false;
    return true;
}

}  // namespace

const char* ruleOperatorName(int code)
{
    for (const OperatorRow& row : kOperators)
        if (row.code == code) return row.text;
    return nullptr;
}

int ruleOperatorCode(const char* text)
{
    if (text == nullptr) return RO_NONE;
    for (const OperatorRow& row : kOperators)
        if (std::strcmp(row.text, text) == 0) return row.code;
    return RO_NONE;
}

bool testStringRule(const FieldRule* rule, std::string_view text, const char* wordSeparators)
{
    if (rule == nullptr) return true;
    if (!stringTest(rule->Operator1, text, trimmedOperand(rule->Operand1, wordSeparators))) return false;
    if (rule->Operator2 != RO_NONE && !stringTest(rule->Operator2, text, trimmedOperand(rule->Operand2, wordSeparators)))
        return false;
    return true;
}

bool testNumericRule(const FieldRule* rule, uint32_t value, int format)
{
    if (rule == nullptr) return true;
    FieldValue word;   // a stored word, without a text
    word.format = format;
    word.value = static_cast<int32_t>(value);
    return numericRuleHolds(*rule, word, format);
}

bool checkFieldRules(const FieldDef& field, const FieldValue& value, const char* wordSeparators)
{
    int count = field.cRules;
    if (count <= 0) return false;
    if (count > kRuleSlots) count = kRuleSlots;
    const int format = field.Format;
    if (format == FF_VARIABLE_STRING || format == FF_FIXED_STRING) {
        std::string_view valueText;
        if (value.text != nullptr && value.length > 0)
            valueText = std::string_view(value.text, static_cast<size_t>(value.length));
        for (int i = 0; i < count; ++i)
            if (testStringRule(&field.rules[i], valueText, wordSeparators)) return true;
        return false;
    }
    const auto anyHolds = [&](const FieldValue& found) {
        for (int i = 0; i < count; ++i)
            if (numericRuleHolds(field.rules[i], found, format)) return true;
        return false;
    };
    if (format == FF_TIME_HMS || format == FF_TIME_AMPM || format == FF_TIME_HM) {
        // A time of day is tested as its seconds of the day.
        FieldValue secondsOfDay;
        secondsOfDay.format = format;
        secondsOfDay.value = static_cast<int32_t>(static_cast<uint32_t>(value.value) % 86400u);
        return anyHolds(secondsOfDay);
    }
    return anyHolds(value);
}

#pragma once
// The comparisons of a field value with the operands of a condition, one per
// value type. Every engine that tests a value against an operator calls these:
// field rules, data-mapping rules, field-result list filters, alert
// conditions, query statements, value lists and the filter conditions.
// Thread-safe, no state.
//
// Texts compare as bytes (the caller folds case first where it ignores case);
// addresses and hexadecimal values as unsigned 32-bit numbers; decimal
// numbers, dates, times and date-times as signed numbers (a 32-bit time word
// before 1970 is negative); nothing is subtracted, so no order wraps.

#include <cstdint>
#include <string>
#include <string_view>

// The operators, numbered as queries and alerts store them.
enum class CompareOp : uint8_t {
    Equal = 0,        // "="
    Different,        // "#"
    Greater,          // ">"
    GreaterEq,        // ">="
    Less,             // "<"
    LessEq,           // "<="
    Between,          // "BETWEEN": low <= value <= high
    NotBetween,       // "NOT BETWEEN"
    Contains,         // "CONTAINS"
    Misses,           // "MISSES"
    StartsWith,       // "STARTS WITH"
    EndsWith,         // "ENDS WITH"
    IpMask,           // "IPMASK"
    Unknown,
};

// The operator of a query or alert code (0 "=" to 12 "IPMASK"); Unknown otherwise.
CompareOp compareOpOfCode(int32_t code);
// The operator of its text ("=", "#", ">", ">=", "<", "<=", "BETWEEN",
// "NOT BETWEEN", "CONTAINS", "MISSES", "STARTS WITH", "ENDS WITH", "IPMASK",
// exact); Unknown for any other text or null.
CompareOp compareOpOfName(const char* name);
// Whether the operator orders or equates values (= # > >= < <= BETWEEN, NOT BETWEEN).
bool isOrderOp(CompareOp op);
// Whether the operator looks for a text in a text (CONTAINS to ENDS WITH).
bool isTextSearchOp(CompareOp op);

// How the stored 32-bit word of a numeric field reads as a number.
enum class WordOrder : uint8_t {
    Signed,     // Decimal Value, dates, times, date-times, time stamps, counts
    Unsigned,   // IP V4 Address, Hexadecimal Value
};
// The order of a field format's word: Unsigned for IP V4 Address (3) and
// Hexadecimal Value (2), Signed for every other format.
WordOrder wordOrderOf(int32_t format);
// The number the word stands for.
inline int64_t wordNumber(WordOrder order, int32_t word)
{
    return order == WordOrder::Unsigned ? static_cast<int64_t>(static_cast<uint32_t>(word)) : word;
}

// Every byte of `pattern` is 255 or equals the same byte of `address`
// (first byte most significant): the IPMASK operator.
bool IPv4MaskMatch(uint32_t pattern, uint32_t address);

// The text test: = # > >= < <= BETWEEN NOT BETWEEN in byte order; CONTAINS and
// MISSES anywhere; STARTS WITH at the start; ENDS WITH at the end. `high` is
// read by BETWEEN and NOT BETWEEN only. False for IPMASK and Unknown.
bool compareText(CompareOp op, std::string_view value, std::string_view low, std::string_view high = {});

// The order test on numbers: = # > >= < <= and BETWEEN / NOT BETWEEN inclusive
// of both bounds. False for every other operator.
template <class Number>
bool compareOrder(CompareOp op, Number value, Number low, Number high = Number{})
{
    switch (op) {
    case CompareOp::Equal: return value == low;
    case CompareOp::Different: return value != low;
    case CompareOp::Greater: return value > low;
    case CompareOp::GreaterEq: return value >= low;
    case CompareOp::Less: return value < low;
    case CompareOp::LessEq: return value <= low;
    case CompareOp::Between: return low <= value && value <= high;
    case CompareOp::NotBetween: return value < low || value > high;
    default: return false;
    }
}

// The test of a stored word against operand words of the same format, each
// read by `order`; IPMASK takes `low` as the pattern. False for the text
// search operators and Unknown.
bool compareWords(CompareOp op, WordOrder order, int32_t value, int32_t low, int32_t high = 0);

// ---- found values -------------------------------------------------------------
// The split holds a value past its word at a limit of the word: a Decimal
// Value beyond 32 bits at -2,147,483,648 or 2,147,483,647, a Hexadecimal
// Value beyond 32 bits at ffffffff, a date, date-time or time stamp past
// 2038-01-19 03:14:07 UTC (or before 1901-12-13) at INT32_MAX (INT32_MIN), so
// the word alone cannot tell -5,000,000,000 from -2,147,483,648. A found value
// is therefore compared by the number it stands for: its word, unless the
// word sits at a limit and the value's text reads past it (valueBeyondWord);
// then a number past that limit, never the limit itself (a date or stamp the
// time it is).

struct FieldValue;

// The number a found value of a field of `format` stands for: wordNumber of
// its word; for a value past its word (valueBeyondWord: the split held it at
// a limit), a Decimal Value the number its digits read (every digit, other
// bytes skipped, as the split reads them) on the side of that limit, in 64
// bits and held at +/- 9,223,372,036,854,775,807 beyond; a date or a stamp
// the time it is (foundTimeOf); a Hexadecimal Value the number its digits
// read, in 64 bits (held as a Decimal Value is): above every number of its word.
int64_t foundValueNumber(const FieldValue& value, int32_t format);

// The test of a found value of a field of `format` against operand words of
// that format (held within its range, operandWord): compareWords on the
// value's word, except that a value past its word compares as its own number
// (foundValueNumber), so that it equals no operand and lies beyond every one.
// The engines that test a found value (with its text) against an operator
// call this; a stored word without its text is first made a found value by
// value_marks::FoundValueOf.
bool compareFoundValue(CompareOp op, int32_t format, const FieldValue& value, int32_t low, int32_t high = 0);
// The same against operands given as the numbers they stand for (wordNumber
// of an operand word; a date or stamp operand past 2038 its own time, which
// no word holds): a value and an operand past the word compare as the times
// they are, never as the limit either is held at. IPMASK takes `low` as the
// pattern.
bool compareFoundNumber(CompareOp op, int32_t format, const FieldValue& value, int64_t low, int64_t high = 0);

// ---- numbers of any length ----------------------------------------------------
// A Decimal or Hexadecimal Value and an operand of one are compared as the
// numbers their digits write, whatever their length: in 128 bits, and past
// that by their digits (a log's 40-digit counter is no other 40-digit
// number). A WideNumber is such a number: its sign and magnitude, and where
// the magnitude passes 128 bits (`past`), the text its digits are read from
// (in `base`; leading zeros and bytes other than digits are passed over, as
// the readers pass them over). It points into that text, which must outlive it.
struct WideNumber {
    unsigned __int128 magnitude = 0;   // held at its largest beyond 128 bits
    bool negative = false;             // never for 0
    bool past = false;                 // past 128 bits: `digits` order it
    uint8_t base = 10;
    std::string_view digits;

    static WideNumber of(int64_t n)
    {
        WideNumber w;
        w.negative = n < 0;
        w.magnitude = n < 0 ? static_cast<unsigned __int128>(-(n + 1)) + 1 : static_cast<unsigned __int128>(n);
        return w;
    }
    // Whether it is a number of 64 bits (the fast comparisons' own).
    bool fits64() const
    {
        return !past && magnitude <= (negative ? static_cast<unsigned __int128>(INT64_MAX) + 1
                                               : static_cast<unsigned __int128>(INT64_MAX));
    }
    // The number in 64 bits, held at the limits of 64 bits beyond.
    int64_t held64() const;
};

// The order of two numbers of the same notation: -1, 0 or 1.
int orderOfWide(const WideNumber& a, const WideNumber& b);
// The one test of a number against an operator's operands: = # > >= < <=,
// BETWEEN and NOT BETWEEN inclusive of both bounds. False for every other
// operator. Every comparison of numbers ends here or in compareOrder on
// numbers of 64 bits, which orders them the same.
bool compareWide(CompareOp op, const WideNumber& value, const WideNumber& low, const WideNumber& high = {});

// The number of a text in base 10 or 16: after blanks, an optional sign
// (`signed` only) and for base 16 an optional "0x", the digits up to the
// first other byte (none: 0).
WideNumber wideNumberOf(std::string_view text, int base, bool withSign);
// The number an operand of a field of `format` stands for as far as it reads:
// a Hexadecimal Value's hexadecimal digits after an optional "0x", every
// other format's sign and decimal digits. Points into `text`.
WideNumber wideOperandOf(std::string_view text, int32_t format);
// The number a found value of a field of `format` stands for: a Decimal or
// Hexadecimal Value past its word every digit of its text (other bytes
// passed over, as the split reads them), on the side of the limit its word
// is held at; every other value foundValueNumber. Points into the value's text.
WideNumber foundValueWide(const FieldValue& value, int32_t format);
// The test of a found value against operands of any length: compareFoundNumber
// where both operands are numbers of 64 bits, else compareWide on
// foundValueWide. IPMASK takes the low 32 bits of `low` as the pattern.
bool compareFoundWide(CompareOp op, int32_t format, const FieldValue& value, const WideNumber& low,
                      const WideNumber& high = {});
// A text that names the number alone, one text a number (for a set of
// numbers of any length): "-" for a negative one, then the base and the
// significant digits ("10:99999999999999999999", "16:1ffffffffffffffff").
std::string wideNumberKey(const WideNumber& number);
// The number in its notation's digits: decimal with its sign, or hexadecimal
// (lower case, no "0x") for base 16.
std::string wideNumberText(const WideNumber& number);

// ---- number operands ----------------------------------------------------------
// An operand is never wrapped into another number: it is read in 64 bits and
// held at the limits of the field's word, as the split holds a value beyond
// them (a Decimal Value beyond 32 bits is held at its nearest limit).

// A number as a person types it: blanks, an optional sign, the digits up to
// the first other byte (none: 0), read in 64 bits and held at +/-
// 9,223,372,036,854,775,807 beyond.
int64_t operandNumber(std::string_view text);

// The range of the numbers a field of `format` holds in its word: Decimal
// Value -2,147,483,648 to 2,147,483,647; Hexadecimal Value and IP V4 Address
// 0 to 4,294,967,295; the other formats (times as seconds) the signed range.
struct NumberRange {
    int64_t low;
    int64_t high;
};
NumberRange numberRangeOf(int32_t format);

// The word that stands for `number` in a field of `format`: the number
// itself inside the format's range, else the nearest limit.
int32_t operandWord(int64_t number, int32_t format);

// The words a dialog refuses an operand outside the format's range with:
// "The value must be between -2147483648 and 2147483647".
std::string operandRangeMessage(int32_t format);

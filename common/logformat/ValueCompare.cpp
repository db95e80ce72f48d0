#include "common/logformat/ValueCompare.h"

#include <algorithm>
#include <climits>
#include <iterator>

#include "common/logformat/LogFormat.h"
#include "common/logformat/FieldFormats.h"

namespace {

constexpr std::string_view kOpNames[] = {"=",        "#",      ">",           ">=",        "<",
                                         "<=",       "BETWEEN", "NOT BETWEEN", "CONTAINS",  "MISSES",
                                         "STARTS WITH", "ENDS WITH", "IPMASK"};

}  // namespace

CompareOp compareOpOfCode(int32_t code)
{
    return code >= 0 && code <= static_cast<int32_t>(CompareOp::IpMask) ? static_cast<CompareOp>(code)
                                                                         : CompareOp::Unknown;
}

CompareOp compareOpOfName(const char* name)
{
    if (name == nullptr) return CompareOp::Unknown;
    const std::string_view n(name);
    for (size_t i = 0; i < std::size(kOpNames); ++i)
        if (kOpNames[i] == n) return static_cast<CompareOp>(i);
    return CompareOp::Unknown;
}

bool isOrderOp(CompareOp op)
{
    return op <= CompareOp::NotBetween;
}

bool isTextSearchOp(CompareOp op)
{
    return op >= CompareOp::Contains && op <= CompareOp::EndsWith;
}

WordOrder wordOrderOf(int32_t format)
{
    return format == FF_IPV4 || format == FF_HEXADECIMAL ? WordOrder::Unsigned : WordOrder::Signed;
}

bool IPv4MaskMatch(uint32_t pattern, uint32_t address)
{
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t p = (pattern >> shift) & 0xFFu;
        if (p != 0xFFu && p != ((address >> shift) & 0xFFu)) return false;
    }
    return true;
}

bool compareText(CompareOp op, std::string_view value, std::string_view low, std::string_view high)
{
    switch (op) {
    case CompareOp::Contains: return value.find(low) != std::string_view::npos;
    case CompareOp::Misses: return value.find(low) == std::string_view::npos;
    case CompareOp::StartsWith: return value.starts_with(low);
    case CompareOp::EndsWith: return value.ends_with(low);
    default: return compareOrder<std::string_view>(op, value, low, high);
    }
}

bool compareWords(CompareOp op, WordOrder order, int32_t value, int32_t low, int32_t high)
{
    if (op == CompareOp::IpMask) return IPv4MaskMatch(static_cast<uint32_t>(low), static_cast<uint32_t>(value));
    return compareOrder<int64_t>(op, wordNumber(order, value), wordNumber(order, low), wordNumber(order, high));
}

namespace {

// Whether the word of a found value may be one the split held at a limit:
// only those words need the value's text. A Decimal Value, a date, a
// date-time or a time stamp is held at INT32_MAX or INT32_MIN, a
// Hexadecimal Value past 32 bits at -1 (ffffffff).
inline bool wordMayBeHeld(int32_t format, int32_t word)
{
    switch (format) {
    case FF_HEXADECIMAL:
        return word == -1;
    case FF_IPV4: case FF_TIME_HMS: case FF_TIME_AMPM: case FF_TIME_HM:
        return false;
    default:
        return word == INT32_MAX || word == INT32_MIN;
    }
}

// The number of a Decimal Value whose word sits at a limit: when the value
// lies past its word (valueBeyondWord, the rule the capture's marks follow
// too), the number its digits read, on the side of the limit it is held at;
// else the word.
[[gnu::noinline]] int64_t heldDecimalNumber(const FieldValue& value)
{
    if (!valueBeyondWord(value)) return value.value;
    constexpr uint64_t kHeld = static_cast<uint64_t>(INT64_MAX);
    uint64_t magnitude = 0;
    for (int i = 0; i < value.length && value.text[i] != '\0'; ++i) {
        const char c = value.text[i];
        if (c < '0' || c > '9') continue;
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        magnitude = magnitude > (kHeld - digit) / 10 ? kHeld : magnitude * 10 + digit;
    }
    return value.value < 0 ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
}

// The number of a Hexadecimal Value past 32 bits: every hexadecimal digit of
// its text (other bytes skipped, as the split reads them), in 64 bits and
// held at 9,223,372,036,854,775,807 beyond; never below 2^32, just past the
// limit its word is held at.
int64_t heldHexadecimalNumber(const FieldValue& value)
{
    constexpr uint64_t kHeld = static_cast<uint64_t>(INT64_MAX);
    uint64_t number = 0;
    for (int i = 0; i < value.length && value.text[i] != '\0'; ++i) {
        const char c = value.text[i];
        uint64_t digit;
        if (c >= '0' && c <= '9') digit = static_cast<uint64_t>(c - '0');
        else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') digit = static_cast<uint64_t>((c | 0x20) - 'a' + 10);
        else continue;
        number = number > (kHeld - digit) / 16 ? kHeld : number * 16 + digit;
    }
    return std::max<int64_t>(static_cast<int64_t>(number), int64_t{UINT32_MAX} + 1);
}

// The number a found value whose word may be held (wordMayBeHeld) stands
// for: a Decimal Value its digits (heldDecimalNumber); a date or stamp past
// its word the time it is (foundTimeOf); a Hexadecimal Value past 32 bits
// the number its digits read (above every number of the word, equal to
// none); else the word.
[[gnu::noinline]] int64_t heldNumber(int32_t format, const FieldValue& value)
{
    if (format == FF_DECIMAL) return heldDecimalNumber(value);
    const int64_t word = wordNumber(wordOrderOf(format), value.value);
    if (!valueBeyondWord(value)) return word;
    if (format == FF_HEXADECIMAL) return heldHexadecimalNumber(value);
    const int64_t time = foundTimeOf(value);
    // (Never on the word's side of its limit.)
    return value.value == INT32_MIN ? std::min(time, word - 1) : std::max(time, word + 1);
}

}  // namespace

int64_t foundValueNumber(const FieldValue& value, int32_t format)
{
    if (wordMayBeHeld(format, value.value)) [[unlikely]]
        return heldNumber(format, value);
    return wordNumber(wordOrderOf(format), value.value);
}

bool compareFoundValue(CompareOp op, int32_t format, const FieldValue& value, int32_t low, int32_t high)
{
    if (wordMayBeHeld(format, value.value) && op != CompareOp::IpMask) [[unlikely]] {
        const WordOrder order = wordOrderOf(format);
        return compareOrder<int64_t>(op, heldNumber(format, value), wordNumber(order, low), wordNumber(order, high));
    }
    return compareWords(op, wordOrderOf(format), value.value, low, high);
}

bool compareFoundNumber(CompareOp op, int32_t format, const FieldValue& value, int64_t low, int64_t high)
{
    if (op == CompareOp::IpMask)
        return IPv4MaskMatch(static_cast<uint32_t>(low), static_cast<uint32_t>(value.value));
    return compareOrder<int64_t>(op, foundValueNumber(value, format), low, high);
}

int64_t operandNumber(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    constexpr uint64_t kHeld = static_cast<uint64_t>(INT64_MAX);
    uint64_t v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const uint64_t digit = static_cast<uint64_t>(text[i] - '0');
        v = v > (kHeld - digit) / 10 ? kHeld : v * 10 + digit;
    }
    return negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
}

NumberRange numberRangeOf(int32_t format)
{
    if (wordOrderOf(format) == WordOrder::Unsigned) return {0, int64_t{UINT32_MAX}};
    return {int64_t{INT32_MIN}, int64_t{INT32_MAX}};
}

int32_t operandWord(int64_t number, int32_t format)
{
    const NumberRange r = numberRangeOf(format);
    const int64_t held = number < r.low ? r.low : number > r.high ? r.high : number;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(held)));
}

std::string operandRangeMessage(int32_t format)
{
    const NumberRange r = numberRangeOf(format);
    return "The value must be between " + std::to_string(r.low) + " and " + std::to_string(r.high);
}

// ---- numbers of any length ----------------------------------------------------

namespace {

constexpr unsigned __int128 kWideHeld = ~static_cast<unsigned __int128>(0);

inline int digitOf(char c, int base)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (base == 16 && (c | 0x20) >= 'a' && (c | 0x20) <= 'f') return (c | 0x20) - 'a' + 10;
    return -1;
}

// The digits of a number past 128 bits in `digits`, from the first
// significant one; bytes that are no digits are passed over.
struct DigitWalk {
    std::string_view text;
    int base;
    size_t i = 0;
    // The next significant digit, or -1 at the end.
    int next()
    {
        while (i < text.size()) {
            const int d = digitOf(text[i++], base);
            if (d >= 0) return d;
        }
        return -1;
    }
};

size_t significantDigits(std::string_view text, int base)
{
    size_t count = 0;
    bool leading = true;
    for (const char c : text) {
        const int d = digitOf(c, base);
        if (d < 0 || (leading && d == 0)) continue;
        leading = false;
        ++count;
    }
    return count;
}

// The order of the magnitudes of two numbers past 128 bits.
int orderOfPastMagnitudes(const WideNumber& a, const WideNumber& b)
{
    const size_t na = significantDigits(a.digits, a.base), nb = significantDigits(b.digits, b.base);
    if (a.base != b.base) {
        // (Numbers of different notations past 128 bits: the one with more bits is larger.)
        const double bitsA = static_cast<double>(na) * (a.base == 16 ? 4.0 : 3.321928);
        const double bitsB = static_cast<double>(nb) * (b.base == 16 ? 4.0 : 3.321928);
        return bitsA < bitsB ? -1 : bitsA > bitsB ? 1 : 0;
    }
    if (na != nb) return na < nb ? -1 : 1;
    DigitWalk wa{a.digits, a.base}, wb{b.digits, b.base};
    int da = wa.next(), db = wb.next();
    while (da == 0) da = wa.next();
    while (db == 0) db = wb.next();
    for (; da >= 0 && db >= 0; da = wa.next(), db = wb.next())
        if (da != db) return da < db ? -1 : 1;
    return 0;
}

// Reads the digits of `text` from `from`; `skipOthers`: bytes that are no
// digits are passed over, else the first of them ends the number.
WideNumber readWide(std::string_view text, size_t from, int base, bool negative, bool skipOthers)
{
    WideNumber w;
    w.base = static_cast<uint8_t>(base);
    size_t end = from;
    // (In 64 bits while the number fits, which nearly every number does.)
    constexpr uint64_t kSafe64Hex = (UINT64_MAX - 15) / 16, kSafe64Dec = (UINT64_MAX - 9) / 10;
    constexpr unsigned __int128 kSafeHex = (kWideHeld - 15) / 16, kSafeDec = (kWideHeld - 9) / 10;
    const uint64_t safe64 = base == 16 ? kSafe64Hex : kSafe64Dec;
    const unsigned __int128 safe = base == 16 ? kSafeHex : kSafeDec;
    uint64_t v64 = 0;
    unsigned __int128 v = 0;
    bool wide = false, past = false;
    for (size_t i = from; i < text.size(); ++i) {
        const int d = digitOf(text[i], base);
        if (d < 0) {
            if (skipOthers) continue;
            break;
        }
        end = i + 1;
        if (!wide) {
            if (v64 <= safe64) {
                v64 = v64 * static_cast<unsigned>(base) + static_cast<unsigned>(d);
                continue;
            }
            wide = true;
            v = v64;
        }
        if (past) continue;
        if (v > safe && v > (kWideHeld - static_cast<unsigned>(d)) / static_cast<unsigned>(base)) {
            past = true;
            v = kWideHeld;
        } else {
            v = v * static_cast<unsigned>(base) + static_cast<unsigned>(d);
        }
    }
    if (!wide) v = v64;
    w.magnitude = v;
    w.past = past;
    if (past) w.digits = text.substr(from, end - from);
    w.negative = negative && v != 0;
    return w;
}

}  // namespace

int64_t WideNumber::held64() const
{
    if (negative)
        return magnitude > static_cast<unsigned __int128>(INT64_MAX) ? INT64_MIN : -static_cast<int64_t>(magnitude);
    return magnitude > static_cast<unsigned __int128>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(magnitude);
}

int orderOfWide(const WideNumber& a, const WideNumber& b)
{
    if (a.negative != b.negative) return a.negative ? -1 : 1;
    int magnitudes;
    if (a.past && b.past) magnitudes = orderOfPastMagnitudes(a, b);
    else if (a.past != b.past) magnitudes = a.past ? 1 : -1;
    else magnitudes = a.magnitude < b.magnitude ? -1 : a.magnitude > b.magnitude ? 1 : 0;
    return a.negative ? -magnitudes : magnitudes;
}

bool compareWide(CompareOp op, const WideNumber& value, const WideNumber& low, const WideNumber& high)
{
    switch (op) {
    case CompareOp::Equal: return orderOfWide(value, low) == 0;
    case CompareOp::Different: return orderOfWide(value, low) != 0;
    case CompareOp::Greater: return orderOfWide(value, low) > 0;
    case CompareOp::GreaterEq: return orderOfWide(value, low) >= 0;
    case CompareOp::Less: return orderOfWide(value, low) < 0;
    case CompareOp::LessEq: return orderOfWide(value, low) <= 0;
    case CompareOp::Between: return orderOfWide(value, low) >= 0 && orderOfWide(value, high) <= 0;
    case CompareOp::NotBetween: return orderOfWide(value, low) < 0 || orderOfWide(value, high) > 0;
    default: return false;
    }
}

WideNumber wideNumberOf(std::string_view text, int base, bool withSign)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (withSign && i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (base == 16 && i + 2 < text.size() && text[i] == '0' && (text[i + 1] | 0x20) == 'x' &&
        digitOf(text[i + 2], 16) >= 0)
        i += 2;
    return readWide(text, i, base, negative, false);
}

WideNumber wideOperandOf(std::string_view text, int32_t format)
{
    return format == FF_HEXADECIMAL ? wideNumberOf(text, 16, false) : wideNumberOf(text, 10, true);
}

WideNumber foundValueWide(const FieldValue& value, int32_t format)
{
    if ((format == FF_DECIMAL || format == FF_HEXADECIMAL) && wordMayBeHeld(format, value.value) &&
        valueBeyondWord(value)) [[unlikely]] {
        size_t n = 0;
        while (n < static_cast<size_t>(value.length) && value.text[n] != '\0') ++n;
        const std::string_view text(value.text, n);
        if (format == FF_HEXADECIMAL) return readWide(text, 0, 16, false, true);
        return readWide(text, 0, 10, value.value < 0, true);
    }
    return WideNumber::of(foundValueNumber(value, format));
}

bool compareFoundWide(CompareOp op, int32_t format, const FieldValue& value, const WideNumber& low,
                      const WideNumber& high)
{
    if (op == CompareOp::IpMask)
        return IPv4MaskMatch(static_cast<uint32_t>(low.magnitude), static_cast<uint32_t>(value.value));
    const bool highRead = op == CompareOp::Between || op == CompareOp::NotBetween;
    if (low.fits64() && (!highRead || high.fits64())) [[likely]] {
        // Only a value whose word is held at a limit may be past 64 bits.
        if (!((format == FF_DECIMAL || format == FF_HEXADECIMAL) && wordMayBeHeld(format, value.value)))
            return compareOrder<int64_t>(op, foundValueNumber(value, format), low.held64(), high.held64());
    }
    return compareWide(op, foundValueWide(value, format), low, high);
}

std::string wideNumberKey(const WideNumber& number)
{
    std::string key = number.negative ? "-" : "";
    key += number.base == 16 ? "16:" : "10:";
    return key + wideNumberText(WideNumber{number.magnitude, false, number.past, number.base, number.digits});
}

std::string wideNumberText(const WideNumber& number)
{
    std::string out;
    if (number.past) {
        bool leading = true;
        for (const char c : number.digits) {
            const int d = digitOf(c, number.base);
            if (d < 0 || (leading && d == 0)) continue;
            leading = false;
            out += static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
        }
    } else {
        unsigned __int128 v = number.magnitude;
        const unsigned base = number.base == 16 ? 16u : 10u;
        do {
            const int d = static_cast<int>(v % base);
            out += static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
            v /= base;
        } while (v != 0);
        std::reverse(out.begin(), out.end());
    }
    if (out.empty()) out = "0";
    return number.negative ? "-" + out : out;
}

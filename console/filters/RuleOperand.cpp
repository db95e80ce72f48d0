/*
 * Turns what the user enters for a rule into the text a FieldRule stores, and that text back into
 * something readable. AddRule reads its operands with ReadRuleOperand, copies the stored forms
 * into the next free slot with SetRuleOperand and returns the line to list; RuleListText and
 * RuleInfoText rebuild a line from a stored rule through FormatRuleOperand. Numbers, addresses,
 * times and dates are stored as decimal digits, so the field's format is needed to show them
 * again.
 */
#include "console/filters/RuleOperand.h"

#include "common/logformat/ConditionTests.h"
#include "common/logformat/FieldFormats.h"
#include "common/logformat/FieldRules.h"
#include "common/logformat/ValueCompare.h"
#include "common/platform/Prompt.h"
#include "common/platform/TimeUtil.h"

#include <charconv>
#include <cstdio>
#include <limits>
#include <optional>
#include <ctime>

namespace {

constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Reads the leading digits and ignores what follows them. Empty text, text that starts with
// something else and numbers above 4294967295 give 0, because from_chars leaves v untouched when
// it fails.
uint32_t toU32(const std::string& text)
{
    uint32_t v = 0;
    std::from_chars(text.data(), text.data() + text.size(), v);
    return v;
}

// Uses the machine's time zone, as localSeconds does in the other direction, so a picked date is
// shown again as it was picked.
std::tm localOf(uint32_t t)
{
    std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    localtime_r(&tt, &tm);
    return tm;
}

// Expands %d %m %Y %y %b %H %M %S of `pattern` for tm (English month names).
std::string formatTime(const char* pattern, const std::tm& tm)
{
    std::string out;
    char buf[16];
    for (const char* p = pattern; *p != '\0'; ++p) {
        // A '%' that ends the pattern is copied as it is; stepping past it would run over the
        // terminator.
        if (*p != '%' || p[1] == '\0') {
            out.push_back(*p);
            continue;
        }
        ++p;
        switch (*p) {
        case 'd': std::snprintf(buf, sizeof buf, "%02d", tm.tm_mday); break;
        case 'm': std::snprintf(buf, sizeof buf, "%02d", tm.tm_mon + 1); break;
        case 'Y': std::snprintf(buf, sizeof buf, "%d", tm.tm_year + 1900); break;
        case 'y': std::snprintf(buf, sizeof buf, "%02d", (tm.tm_year + 1900) % 100); break;
        // The remainder keeps the index inside the month table.
        case 'b': std::snprintf(buf, sizeof buf, "%s", kMonths[tm.tm_mon % 12]); break;
        case 'H': std::snprintf(buf, sizeof buf, "%02d", tm.tm_hour); break;
        case 'M': std::snprintf(buf, sizeof buf, "%02d", tm.tm_min); break;
        case 'S': std::snprintf(buf, sizeof buf, "%02d", tm.tm_sec); break;
        // An unknown letter is put out together with its '%', so the pattern shows through
        // unchanged.
        default: buf[0] = '%'; buf[1] = *p; buf[2] = '\0'; break;
        }
        out += buf;
    }
    return out;
}

// The left part follows the field's own order of day, month and year, the part in brackets is a
// uniform month/day form: 5 March 2024 under FF_DATE_DMY reads "05 03 2024 -> (03/05/24)". Null
// means the format is not a date, and FormatRuleOperand then returns "".
const char* datePattern(int format)
{
    switch (format) {
    case FF_DATE_DMY: return "%d %m %Y -> (%m/%d/%y)";
    case FF_DATE_MDY: return "%m %d %Y -> (%m/%d/%y)";
    case FF_DATE_YMD: return "%Y %m %d -> (%m/%d/%y)";
    case FF_DATE_DMONY: return "%d %b %Y -> (%m/%d/%y)";
    case FF_DATE_MONDY: return "%b %d %Y -> (%m/%d/%y)";
    case FF_DATE_YMOND: return "%Y %b %d -> (%m/%d/%y)";
    case FF_DATE_MOND: return "%b %d -> (%m/%d)";
    case FF_DATE_DMON: return "%d %b -> (%m/%d)";
    case FF_DATETIME_COMPACT: return "%Y%m%d%H%M%S -> (%m/%d/%y %H:%M:%S)";
    default: return nullptr;
    }
}

// Hours are not wrapped at a day: 47109 gives "13:05:09", 90000 gives "25:00:00".
std::string hms(uint32_t seconds)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02u:%02u:%02u", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return buf;
}

std::string amPm(uint32_t seconds)
{
    const uint32_t h = seconds / 3600;
    char buf[40];
    if (h < 12)
        std::snprintf(buf, sizeof buf, "%02u:%02u:%02u AM", h, seconds / 60 % 60, seconds % 60);
    else
        std::snprintf(buf, sizeof buf, "%02u:%02u:%02u PM", h - 12, seconds / 60 % 60, seconds % 60);
    return buf;
}

// The highest byte comes first: 3232235521 is 192.168.0.1.
std::string dotted(uint32_t a)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d.%d.%d.%d", (a >> 24) & 255, (a >> 16) & 255, (a >> 8) & 255, a & 255);
    return buf;
}

// The "#" flag writes the "0X" prefix except for zero: 255 gives "0XFF -> (255)", 0 gives "0 ->
// (0)".
std::string hexDisplay(uint32_t v)
{
    char buf[48];
    std::snprintf(buf, sizeof buf, "%#X -> (%u)", v, v);
    return buf;
}

// A hexadecimal operand stored as its number's decimal digits, shown as
// "0X<digits> -> (<decimal>)", past 32 bits too.
std::string hexDisplay(const std::string& stored)
{
    const WideNumber n = wideNumberOf(stored, 10, false);
    // Numbers that fit in 32 bits take the plain overload. From 4294967296 on, the same magnitude
    // is written out twice, in base 16 and in base 10: "0X100000000 -> (4294967296)".
    if (n.magnitude <= UINT32_MAX) return hexDisplay(static_cast<uint32_t>(n.magnitude));
    WideNumber hex = n;
    hex.base = 16;
    std::string digits = wideNumberText(hex);
    for (char& c : digits)
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    return "0X" + digits + " -> (" + wideNumberText(n) + ")";
}

// The stored word of a local time: held at 2038-01-19 03:14:07 UTC beyond
// it, as a date value is, never wrapped to an earlier date.
// A picked local time as seconds since 1970, or nothing when the word a rule keeps cannot hold it.
std::optional<uint32_t> localSeconds(int y, int mo, int d, int h, int mi, int s)
{
    const SystemTime st{.year = y, .month = mo, .day = d, .hour = h, .minute = mi, .second = s};
    const std::optional<std::time_t> t = LocalToTime(st);
    // The limit is 2147483647, the largest signed 32-bit second. Past it the caller gets nothing
    // and can report an error rather than store a different moment.
    if (t && *t > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return static_cast<uint32_t>(TimeToTime32(t.value_or(-1)));
}

// Unknown codes come back as a null name, which must not reach the std::string constructor.
std::string operatorName(int code)
{
    const char* n = ruleOperatorName(code);
    return n != nullptr ? n : "";
}

}  // namespace

std::string FormatRuleOperand(const std::string& stored, int format)
{
    switch (format) {
    case FF_VARIABLE_STRING:
    case FF_DECIMAL:
    case FF_FIXED_STRING: return stored;
    case FF_HEXADECIMAL: return hexDisplay(stored);
    case FF_IPV4: return dotted(toU32(stored));
    case FF_TIME_HMS: return hms(toU32(stored));
    case FF_TIME_AMPM: return amPm(toU32(stored));
    case FF_TIME_HM: {
        const uint32_t s = toU32(stored);
        char buf[24];
        std::snprintf(buf, sizeof buf, "%02u:%02u", s / 3600, s / 60 % 60);
        return buf;
    }
    // An empty operand is shown as nothing; toU32 would read it as 0 and put a 1970 date on
    // screen.
    case FF_TIMESTAMP: return stored.empty() ? std::string() : std::to_string(toU32(stored)) + formatTime(" -> (%m/%d/%y %H:%M:%S)", localOf(toU32(stored)));
    default: break;
    }
    const char* pattern = datePattern(format);
    if (pattern == nullptr) return {};
    return formatTime(pattern, localOf(toU32(stored)));
}

// Yields a stored form for the rule and a display form for the list. When error is set, stored
// stays empty, and that is what makes AddRule give up on the operand. The branches for text,
// numbers and addresses return before the time of day is worked out.
OperandResult ReadRuleOperand(const std::string& formatName, const OperandInput& in)
{
    OperandResult r;
    const int format = fieldFormatCode(formatName.c_str());
    if (formatName == "Variable String") {
        // Cut to the 63 bytes SetRuleOperand can keep, so the list shows exactly what the rule
        // holds.
        r.stored = r.display = in.text.substr(0, 63);
        return r;
    }
    if (formatName == "Decimal Value" || formatName == "Hexadecimal Value" || formatName == "IP V4 Address") {
        // The one check of a typed operand: a signed number; hexadecimal
        // digits with or without "0x"; four dotted bytes of 0 to 255. A
        // number of any length is kept whole (the rule compares every digit).
        const bool address = format == FF_IPV4;
        std::string typed = address ? in.addressText : in.text;
        // Typed address text takes precedence; the numeric address is used when that text is
        // empty.
        if (address && typed.empty()) {
            r.stored = std::to_string(in.address);
            r.display = dotted(in.address);
            return r;
        }
        // An empty hexadecimal operand counts as 0. An empty decimal one returns with neither a
        // stored form nor an error, so AddRule adds no rule and shows no message.
        if (typed.empty()) {
            if (format == FF_HEXADECIMAL) {
                r.stored = "0";
                r.display = hexDisplay(0);
            }
            return r;
        }
        int32_t word = 0;
        const OperandCheck check = readConditionOperand(typed.c_str(), format, word);
        if (check != OperandCheck::Ok) {
            r.display = typed;
            r.error = check == OperandCheck::OutOfRange ? operandRangeWords(format) : "Invalid Format";
            return r;
        }
        if (format == FF_DECIMAL || format == FF_HEXADECIMAL) {
            // The number itself, whatever its length (the rule compares every digit);
            // a hexadecimal one as its decimal digits.
            WideNumber n = wideOperandOf(typed, format);
            // Switching the base before the text is made is what stores hexadecimal input as
            // decimal digits: FF becomes "255".
            n.base = 10;
            // The operand array has 64 bytes, one of them for the terminator. A longer number is
            // refused here because SetRuleOperand would cut it to 63 characters and so change its
            // value.
            if (n.past || wideNumberText(n).size() > sizeof(FieldRule::Operand1) - 1) {
                r.display = typed;
                r.error = "The value must be at most " + std::to_string(sizeof(FieldRule::Operand1) - 1) +
                          " digits long";
                return r;
            }
            r.stored = wideNumberText(n);
            r.display = format == FF_DECIMAL ? r.stored : hexDisplay(r.stored);
        } else {
            const uint32_t v = static_cast<uint32_t>(word);
            r.stored = std::to_string(v);
            r.display = address ? dotted(v) : hexDisplay(v);
        }
        return r;
    }
    // Seconds since midnight: 13:05:09 is 46800 + 300 + 9 = 47109.
    const uint32_t tod = static_cast<uint32_t>(in.hour * 3600 + in.minute * 60 + in.second);
    if (format == FF_TIME_HMS) {
        r.stored = std::to_string(tod);
        r.display = hms(tod);
        return r;
    }
    if (format == FF_TIME_AMPM) {
        r.stored = std::to_string(tod);
        char buf[40];
        std::snprintf(buf, sizeof buf, "%d:%02d:%02d %s", in.hour % 12, in.minute, in.second, in.hour < 12 ? "AM" : "PM");
        r.display = buf;
        return r;
    }
    if (format == FF_TIME_HM) {
        // Leaves the seconds out, since this format has none: 13:05 is 785 minutes, stored as
        // 47100.
        r.stored = std::to_string(static_cast<uint32_t>((in.hour * 60 + in.minute) * 60));
        char buf[24];
        std::snprintf(buf, sizeof buf, "%02d:%02d", in.hour, in.minute);
        r.display = buf;
        return r;
    }
    if (format == FF_DATE_DMY || format == FF_DATE_MDY || format == FF_DATE_YMD || format == FF_DATE_DMONY ||
        format == FF_DATE_MONDY || format == FF_DATE_YMOND || format == FF_DATE_DMON || format == FF_DATE_MOND ||
        format == FF_DATETIME_COMPACT || format == FF_TIMESTAMP) {
        // Comes before the conversion and applies to the formats without a year too, although
        // their year is not stored.
        if (in.year <= 1970) {
            r.error = "Date must be greater than 1970";
            return r;
        }
        std::optional<uint32_t> t;
        if (format == FF_DATE_DMON || format == FF_DATE_MOND)
            t = localSeconds(2000, in.month, in.day, 0, 0, 0);
        else if (format == FF_DATETIME_COMPACT || format == FF_TIMESTAMP)
            t = localSeconds(in.year, in.month, in.day, in.hour, in.minute, in.second);
        else
            t = localSeconds(in.year, in.month, in.day, 0, 0, 0);
        // A rule keeps its operand in a 32-bit word: a later time would be held at the word's
        // last second and compare as that second, not as itself.
        if (!t) {
            r.error = "Date must be before 01/19/2038";
            return r;
        }
        r.stored = std::to_string(*t);
        // Goes through the stored text, so a new rule reads the same as when RuleListText rebuilds
        // it later.
        r.display = FormatRuleOperand(r.stored, format);
        return r;
    }
    r.stored = "Error";
    r.display = "Error";
    return r;
}

std::string RuleListText(const FieldRule& rule, int format)
{
    const std::string op1 = operatorName(rule.Operator1), v1 = FormatRuleOperand(rule.Operand1, format);
    // The double blanks and the closing one match the line AddRule builds; change both together or
    // a rule's text will differ between adding and listing.
    if (rule.Operator2 != RO_NONE)
        return op1 + " " + v1 + "  and  " + operatorName(rule.Operator2) + "  " + FormatRuleOperand(rule.Operand2, format) + " ";
    return op1 + " " + v1 + " ";
}

// The same wording as RuleListText with single blanks and none at the end, as used for the cells
// of the Filter Info table.
std::string RuleInfoText(const FieldRule& rule, int format)
{
    const std::string op1 = operatorName(rule.Operator1), v1 = FormatRuleOperand(rule.Operand1, format);
    if (rule.Operator2 != RO_NONE)
        return op1 + " " + v1 + " and " + operatorName(rule.Operator2) + " " + FormatRuleOperand(rule.Operand2, format);
    return op1 + " " + v1;
}

void SetRuleOperand(char (&member)[64], const std::string& stored)
{
    // At most 63 bytes are copied, so the terminator lands on the last byte at the latest.
    // std::string::copy does not write one itself.
    const size_t n = stored.size() < 63 ? stored.size() : 63;
    stored.copy(member, n);
    member[n] = '\0';
}

// Returns the line for the rules list, or "" when nothing was added; buffer.count grows only in
// the first case.
std::string AddRule(RuleEditBuffer& buffer, const std::string& formatName, const std::string& operator1,
                    const OperandInput& operand1, bool useSecond, const std::string& operator2,
                    const OperandInput& operand2)
{
    // Must come first, since count is used below as the index of the free slot.
    if (buffer.count >= kRuleSlots) {
        promptMessage("Tessaron", "You can't have more than " + std::to_string(kRuleSlots) + " rules", PromptIcon::Error);
        return {};
    }
    const OperandResult first = ReadRuleOperand(formatName, operand1);
    if (!first.error.empty()) promptMessage("Tessaron", first.error);
    // Covers both a refused operand and one left empty. The buffer has not been touched yet.
    if (first.stored.empty()) return {};
    OperandResult second;
    if (useSecond) {
        second = ReadRuleOperand(formatName, operand2);
        if (!second.error.empty()) promptMessage("Tessaron", second.error);
    }
    FieldRule& rule = buffer.rules[buffer.count];
    // Clears the slot so that nothing from earlier use remains in the second condition when just
    // one is set.
    rule = FieldRule{};
    rule.Operator1 = ruleOperatorCode(operator1.c_str());
    SetRuleOperand(rule.Operand1, first.stored);
    std::string line;
    // Without a stored second operand the rule is added with its first condition alone.
    if (useSecond && !second.stored.empty()) {
        rule.Operator2 = ruleOperatorCode(operator2.c_str());
        SetRuleOperand(rule.Operand2, second.stored);
        line = operator1 + " " + first.display + "  and  " + operator2 + "  " + second.display + " ";
    } else {
        line = operator1 + " " + first.display + " ";
    }
    ++buffer.count;
    return line;
}

// Keeps the rules packed from slot 0, which AddRule relies on. Removing index 0 of three moves
// rules 1 and 2 down, sets count to 2 and blanks slot 2. An index outside the used slots changes
// nothing and gives false.
bool RemoveRule(RuleEditBuffer& buffer, int index)
{
    if (index < 0 || index >= buffer.count) return false;
    for (int i = index; i + 1 < buffer.count; ++i) buffer.rules[i] = buffer.rules[i + 1];
    --buffer.count;
    buffer.rules[buffer.count] = FieldRule{};
    return true;
}

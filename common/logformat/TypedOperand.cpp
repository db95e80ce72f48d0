/*
 * Turns an operand typed by a person into a number and a normalized text, or into the words of a
 * refusal. A format code is first mapped to a notation, which chooses the box's hint, the refusal
 * words and the way the text is rewritten. The shared condition reader alone decides whether a
 * number, address, date or time is accepted; the runs of digits picked out here only serve to
 * rewrite a text it took. A full form can later be split into its parts by the same scan for
 * digits. No state is kept between calls.
 */
#include "common/logformat/TypedOperand.h"

#include "common/logformat/ConditionTests.h"
#include "common/logformat/LogFormat.h"
#include "common/platform/TimeUtil.h"

#include <cstdio>
#include <vector>

namespace {

// Only spaces and tabs are cut; the result is a view into the caller's characters and is empty
// when there is nothing else.
std::string_view trimmed(std::string_view t)
{
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
    return t;
}

// The runs of digits of a text, in order (each at most 9 digits read).
std::vector<int> digitRuns(std::string_view t)
{
    std::vector<int> runs;
    for (size_t i = 0; i < t.size();) {
        if (t[i] < '0' || t[i] > '9') {
            ++i;
            continue;
        }
        int v = 0;
        // Nine digits at most reach 999,999,999, which fits an int. Further digits are still
        // consumed, so a long run stays one entry: "1234567890" gives 123456789.
        for (size_t n = 0; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i, ++n)
            if (n < 9) v = v * 10 + (t[i] - '0');
        runs.push_back(v);
    }
    return runs;
}

std::string dateText(int month, int day, int year)
{
    // Three ints of up to 11 characters, two separators and the terminator take 36 bytes, so even
    // unchecked parts fit.
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", month, day, year);
    return buf;
}

std::string timeText(int hour, int minute, int second)
{
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", hour, minute, second);
    return buf;
}

// The words a text the reader does not take is refused with.
std::string malformedWords(OperandNotation n, std::string_view typed, int index)
{
    const std::string operand = "Operand " + std::to_string(index);
    const std::string quoted = " \"" + std::string(typed) + "\"";
    switch (n) {
    case OperandNotation::Address: return operand + quoted + " is not an address a.b.c.d (each part 0 to 255)";
    case OperandNotation::Date: return operand + quoted + " is not a date mm/dd/yyyy";
    case OperandNotation::DateTime: return operand + quoted + " is not a date and time mm/dd/yyyy hh:mm:ss";
    case OperandNotation::TimeOfDay: return operand + quoted + " is not a time of day hh:mm:ss";
    case OperandNotation::Text:
    case OperandNotation::Number: break;
    }
    // Numbers have no notation to name, so they get the general words.
    return operand + " is not set or is malformed";
}

}  // namespace

OperandNotation operandNotationOf(int format)
{
    switch (format) {
    case FF_DECIMAL: case FF_HEXADECIMAL: return OperandNotation::Number;
    case FF_IPV4: return OperandNotation::Address;
    case FF_DATE_DMY: case FF_DATE_MDY: case FF_DATE_YMD: case FF_DATE_DMONY: case FF_DATE_MONDY:
    case FF_DATE_YMOND: case FF_DATE_DMON: case FF_DATE_MOND: return OperandNotation::Date;
    case FF_DATETIME_COMPACT: case FF_TIMESTAMP: case FF_EVENT: return OperandNotation::DateTime;
    case FF_TIME_HMS: case FF_TIME_AMPM: case FF_TIME_HM: return OperandNotation::TimeOfDay;
    // Any code not listed counts as text, which readTypedOperand accepts without calling the
    // reader.
    default: return OperandNotation::Text;
    }
}

const char* operandNotationText(OperandNotation notation)
{
    switch (notation) {
    case OperandNotation::Address: return "a.b.c.d";
    case OperandNotation::Date: return "mm/dd/yyyy";
    case OperandNotation::DateTime: return "mm/dd/yyyy hh:mm:ss";
    case OperandNotation::TimeOfDay: return "hh:mm:ss";
    case OperandNotation::Text:
    case OperandNotation::Number: break;
    }
    return "";
}

TypedOperand readTypedOperand(std::string_view typed, int format, int index)
{
    TypedOperand r;
    const std::string_view t = trimmed(typed);
    const OperandNotation notation = operandNotationOf(format);
    // Tested before the notation, so a blank operand is refused for text fields too.
    if (t.empty()) {
        r.refusal = "Operand " + std::to_string(index) + " is not set or is malformed";
        return r;
    }
    // Copied before the reader runs, because it takes a terminated string and a view has no
    // terminator. After a refusal the trimmed input stays here.
    r.text = std::string(t);
    if (notation == OperandNotation::Text) {
        r.ok = true;
        return r;
    }
    // An event's time is typed as a time stamp's.
    const int reader = format == FF_EVENT ? FF_TIMESTAMP : format;
    switch (readConditionOperandNumber(r.text.c_str(), reader, r.number)) {
    case OperandCheck::Malformed: r.refusal = malformedWords(notation, t, index); return r;
    // The range words go by the field's own format, not by the one substituted for an event.
    case OperandCheck::OutOfRange: r.refusal = operandRangeWords(format); return r;
    case OperandCheck::Ok: break;
    }
    // From here on only the text is rewritten; the number stays as the reader gave it.
    r.ok = true;
    const std::vector<int> runs = digitRuns(t);
    // A year of two digits as the reader takes it.
    auto fullYear = [](int y) { return y < 100 ? y + (y < 30 ? 2000 : 1900) : y; };
    switch (notation) {
    case OperandNotation::Address: {
        // The first part is the highest byte: 0x0A000001 is written as 10.0.0.1.
        const auto a = static_cast<uint32_t>(r.number);
        char buf[32];
        std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", a >> 24, (a >> 16) & 255, (a >> 8) & 255, a & 255);
        r.text = buf;
        break;
    }
    case OperandNotation::TimeOfDay: {
        const auto s = static_cast<int>(r.number);
        // The number is seconds since midnight: 3661 becomes 01:01:01.
        r.text = timeText(s / 3600, s / 60 % 60, s % 60);
        break;
    }
    case OperandNotation::Date:
        // Three runs are taken as month, day, year, whatever order the field's format has:
        // "7/4/85" becomes 07/04/1985. A short year of 29 gives 2029, and 30 gives 1930.
        if (runs.size() == 3 && t.find_first_of("/-. ") != std::string_view::npos) {
            r.text = dateText(runs[0], runs[1], fullYear(runs[2]));
        } else {   // a date in words ("Jan 2, 2006"): the day it is
            const SystemTime st = LocalTimeOf(static_cast<std::time_t>(r.number));
            r.text = dateText(st.month, st.day, st.year);
        }
        break;
    case OperandNotation::DateTime:
        // Missing time parts become 0: "6/1/24 7:05" has five runs and becomes "06/01/2024
        // 07:05:00". With any other count, four included, the text stays as typed.
        if (runs.size() >= 3 && runs.size() <= 6 && runs.size() != 4)
            r.text = dateText(runs[0], runs[1], fullYear(runs[2])) + " " +
                     timeText(runs.size() > 3 ? runs[3] : 0, runs.size() > 4 ? runs[4] : 0,
                              runs.size() > 5 ? runs[5] : 0);
        break;
    case OperandNotation::Text:
    case OperandNotation::Number: break;
    }
    return r;
}

bool operandPartsOf(std::string_view fullForm, OperandNotation notation, OperandParts& p)
{
    const std::vector<int> runs = digitRuns(fullForm);
    // Cleared before the count is checked, so a false return leaves every part 0 and no values
    // from an earlier call.
    p = OperandParts{};
    switch (notation) {
    case OperandNotation::Date:
        // Only the number of runs is checked, not the separators or the ranges. The order, month
        // first, is the one dateText writes.
        if (runs.size() != 3) return false;
        p.month = runs[0], p.day = runs[1], p.year = runs[2];
        return true;
    case OperandNotation::DateTime:
        if (runs.size() != 6) return false;
        p.month = runs[0], p.day = runs[1], p.year = runs[2];
        p.hour = runs[3], p.minute = runs[4], p.second = runs[5];
        return true;
    case OperandNotation::TimeOfDay:
        if (runs.size() != 3) return false;
        p.hour = runs[0], p.minute = runs[1], p.second = runs[2];
        return true;
    case OperandNotation::Text:
    case OperandNotation::Number:
    case OperandNotation::Address: break;
    }
    return false;
}

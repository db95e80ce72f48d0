#pragma once
// The records of the log-format engine: a compiled log format ("filter") with
// its fields and rules, and the typed values found in one line.
// Plain fixed-size records: a compiled LogFormat is immutable while lines are
// split, so any number of threads may split with it at once.

#include "common/logformat/TextClass.h"

#include <cstdint>
#include <ctime>

// Value format of a field. Codes 17..19 name no format.
enum FieldFormat : int32_t {
    FF_VARIABLE_STRING = 0,
    FF_DECIMAL = 1,
    FF_HEXADECIMAL = 2,
    FF_IPV4 = 3,
    FF_DATE_DMY = 4,            // "dd mm yyyy"
    FF_DATE_MDY = 5,            // "mm dd yyyy"
    FF_DATE_YMD = 6,            // "yyyy mm dd"
    FF_DATETIME_COMPACT = 7,    // "YYYYmmddHHmmss"
    FF_TIME_HMS = 8,            // "hh:mm:ss"
    FF_DATE_DMONY = 9,          // "dd MMM yyyy"
    FF_DATE_MONDY = 10,         // "MMM dd yyyy"
    FF_DATE_YMOND = 11,         // "yyyy MMM dd"
    FF_TIMESTAMP = 12,          // "Time Stamp"
    FF_TIME_AMPM = 13,          // "hh:mm:ss (AM/PM)"
    FF_DATE_DMON = 14,          // "dd MMM"
    FF_DATE_MOND = 15,          // "MMM dd"
    FF_TIME_HM = 16,            // "hh:mm"
    FF_FIXED_STRING = 20,
    FF_EVENT = 21,
    FF_GROUP_TIME = 256,        // editor groups; never reach the splitter
    FF_GROUP_DATE = 512,
    FF_GROUP_DATETIME = 768,
};

// The last year a date is read in, in a log and in an operand alike: every
// year four digits hold. (The first year is each reader's own.)
constexpr int kLastDateYear = 9999;
// The first year a date written with a four-digit year is read in (a date
// before 1970 is the day it is; two-digit years read as 1971 to 2070).
constexpr int kFirstDateYear = 1000;
// The one rule of a date's year, in every notation and reader: a year of one
// or two digits is a two-digit year (the reader's century); one of three or
// more digits is read from kFirstDateYear to kLastDateYear, so that 0999,
// 0050 and 0000 are no dates (never 1970, 2050 or 2000).
constexpr bool dateYearRead(int year, int digits)
{
    return digits <= 2 ? year >= 0 : year >= kFirstDateYear && year <= kLastDateYear;
}

// Operator of a field rule.
enum RuleOperator : int32_t {
    RO_NONE = 0,
    RO_EQUAL = 1,        // "="
    RO_DIFFERENT = 2,    // "#"
    RO_GREATER = 3,      // ">"
    RO_LESS = 4,         // "<"
    RO_GREATER_EQ = 5,   // ">="
    RO_LESS_EQ = 6,      // "<="
    RO_CONTAINS = 10,
    RO_MISSES = 11,
    RO_STARTS_WITH = 12,
    RO_ENDS_WITH = 13,
    RO_IPMASK = 14,
};

constexpr int kMaxFields = 128;          // fields of a format, slots of a ParsedLine
constexpr int kRuleSlots = 16;           // rule slots of a field (the editor's limit)
constexpr int kStoredRules = 10;         // rules the configuration keeps per field
constexpr int kMaxLineLength = 4096;     // a line is cut here
constexpr int kMaxValueLength = 1023;    // a value is at most this long

// One rule of a field: both tests must hold (Operator2 0: only the first).
struct FieldRule {
    int32_t Operator1 = RO_NONE;
    int32_t Operator2 = RO_NONE;
    char Operand1[64] = {};
    char Operand2[64] = {};
};

// One field of a log format.
struct FieldDef {
    FieldDef* next = nullptr;     // next field; null for the last (owned by the LogFormat)
    int32_t num_id = -1;          // data-mapping field id; -1 not mapped
    int32_t iStart = 0;           // selection in OriginalLine
    int32_t iStop = 0;
    int32_t Mandatory = 1;        // non-zero: the line fails when the field is not found
    int32_t Format = FF_VARIABLE_STRING;
    int32_t OffsetStart = 0;      // carried only
    int32_t OffsetStop = 0;
    int32_t WordCount = 0;        // word mode, Variable String: 0 none, n words, -1 till the next field
    int32_t WordNumber = 0;       // word mode: word where the value is sought; -1 none
    char BaseWordNum = 0;         // 'b' from line start, 'l' from previous field, 0 none
    char ListSeparator = 0;       // separator of a list-type field; 0 not a list
    int32_t cRules = 0;           // rules in use
    int32_t SepNum = 0;           // separator mode: separators before the field; -1 (255) none
    char Name[64] = {};
    char Value[1024] = {};        // sample value; a Fixed String field's text
    char Prefix[64] = {};
    char Suffix[64] = {};
    char comment[128] = {};
    FieldRule rules[kRuleSlots];
};

// A compiled log format. The FilterModel of the editor has the same layout.
struct LogFormat {
    FieldDef* head = nullptr;     // first field, in field order; owned
    char separator = 0;           // column separator; 0 means word mode
    char WordSeparators[32] = {};
    char Name[128] = {};
    char OriginalLine[4099] = {};
};

// The log-format editor's current definition: the same record, so that
// saveFilter and copyFilter take either.
using FilterModel = LogFormat;

// The event time of a line that has none: a line of a format with a date
// field whose date was not found. Apart from every time a log's date reads as
// (1970-01-01 00:00:00 UTC, the time 0, is a date like any other).
inline constexpr time_t kNoEventTime = static_cast<time_t>(INT64_MIN + 1);

// The line under analysis, as an analysis loop hands it to the filter engine
// and the alert engine. The loops fill the first five members; the filter
// engine writes the event time.
struct LineEvent {
    const char* moduleName = nullptr;  // "Filters", "Signatures", "requester", ...
    const char* itemName = nullptr;    // the log format or signature applied
    const char* sourceText = nullptr;  // a source spec such as "[FLE] /var/log/x"
    int32_t lineNumber = 0;            // counted from 1
    int32_t sourceKind = 0;            // the loop's own word; the engine does not read it
    time_t eventTime = kNoEventTime;   // the line's date and time (kNoEventTime: none)
};

// The value found for one field in one line.
struct FieldValue {
    char Name[64] = {};
    int32_t format = FF_VARIABLE_STRING;
    const char* text = nullptr;   // inside the caller's line; null when not found
    int32_t offset = 0;           // position in the line; -1 for an empty separator-mode column
    int32_t length = 0;           // at most kMaxValueLength; 0 when not found
    int32_t value = 0;            // number by format (IPv4 first byte most significant, time_t, seconds of day)
};

// The result of applying a log format to one line: slot k is the k-th field.
struct ParsedLine {
    LineEvent event;
    int32_t count = 0;            // values stored for this line
    // The field that failed the line (not found though mandatory, a value its
    // format cannot read, a value that fails its rules); -1 when the line
    // matched or failed as a whole (too short, too few columns, nothing
    // found). Written by every split; the span below only when it is 0 or more.
    int32_t failedField = -1;
    FieldValue values[kMaxFields];
    // Where the failing field was sought: its column, the value that failed,
    // or the first word from where its search started (length 0 when the
    // line ended first).
    int32_t failedStart = 0;
    int32_t failedLength = 0;
    // The bytes of the line the split read: its length without the trailing
    // blanks, cut to kMaxLineLength (a NUL inside still ends the line for the
    // search). 0 for values that no split put there.
    int32_t splitLength = 0;
};

// Whether the split stopped value `v` of `line` at a control byte that more of
// the line follows (isCuttingControl): the value is the text before that
// byte, shorter than what a person reads there. A control byte among the
// trailing blanks cuts nothing.
inline bool valueCutAtControl(const ParsedLine& line, const FieldValue& v)
{
    return v.text != nullptr && v.length > 0 && v.offset >= 0 &&
           int64_t{v.offset} + v.length < line.splitLength && logformat_text::isCuttingControl(v.text[v.length]);
}

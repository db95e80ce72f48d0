#pragma once
// Cutting a whole sample line into proposed fields in one step: by type
// (every date, time or IPv4 address becomes a field located by word), by
// separator (every column) or by delimiter (every value after a label and a
// delimiter, as in name=value). The finders give spans of the line; the
// builders turn spans into field records that the editor adds, in order, on
// their spans (iStart, iStop). Thread-safe, no state.

#include <string>
#include <string_view>
#include <vector>

#include "common/logformat/LogFormat.h"

constexpr int kMaxSpans = 128;

// A stretch of the sample line: start offset, length and FieldFormat (0 none).
struct ValueSpan {
    int start = 0;
    int length = 0;
    int format = FF_VARIABLE_STRING;
};

enum PredefinedMode : int { PREDEF_NONE = 0, PREDEF_TYPE = 1, PREDEF_SEPARATOR = 2, PREDEF_DELIMITER = 3 };

// Editor settings the builders use (kept after the dialog).
struct PredefinedDefaults {
    bool mandatory = true;
    bool automaticRecognition = true;
    char leftDelimiter = '=';
    char rightDelimiter = ' ';
};

// The separator proposed for a line: the one of ';', ':', ',' and tab that
// occurs most often (the earlier in this order on a tie); ';' when none occurs.
char proposeFieldSeparator(std::string_view line);

// Runs the typed-value scanners on the text; the proposal that starts earliest
// wins (equal starts: IPv4, hh:mm:ss (AM/PM), dd MMM yyyy, MMM dd yyyy,
// yyyy MMM dd, YYYYmmddHHmmss, Time Stamp, yyyy mm dd, mm dd yyyy, dd mm yyyy,
// hh:mm:ss, then MMM dd as Syslog writes it: "Dec 13", "Dec  3"). The span's
// start is relative to text.
bool recogniseTypedValue(const char* text, int length, ValueSpan* found);

// Finders: spans of the line, at most kMaxSpans.
std::vector<ValueSpan> findTypedValues(std::string_view line);
std::vector<ValueSpan> splitBySeparator(std::string_view line, char separator);
std::vector<ValueSpan> findDelimitedValues(std::string_view line, char left, char right);

// Builders: one field record per span, in span order (next links null).
// Every record: Mandatory from the defaults, BaseWordNum 'b', WordNumber -1,
// num_id -1, empty comment, iStart/iStop on its span.
std::vector<FieldDef> buildTypedFields(const std::vector<ValueSpan>& spans, const PredefinedDefaults& defaults);
std::vector<FieldDef> buildSeparatorFields(std::string_view line, const std::vector<ValueSpan>& spans,
                                           const PredefinedDefaults& defaults, const char* wordSeparators);
// `lines`: other lines of the log, which the keys' prefixes are chosen on (keyPrefix).
std::vector<FieldDef> buildDelimitedFields(std::string_view line, const std::vector<ValueSpan>& spans,
                                           const PredefinedDefaults& defaults, const char* wordSeparators,
                                           const std::vector<std::string>& lines = {});

// The whole run after the dialog's OK.
struct PredefinedRequest {
    int mode = PREDEF_TYPE;
    char fieldSeparator = ';';      // separator mode; 0 when none was given
    char wordSeparators[32] = " ;"; // empty means " ;"
    PredefinedDefaults defaults;
};

struct PredefinedResult {
    char separator = 0;             // the editor's column separator afterwards (0: word mode)
    char wordSeparators[32] = {};   // the editor's word separators afterwards
    std::vector<FieldDef> fields;   // replace every defined field, in this order
};

// `lines`: other lines of the log around `line`, as for buildDelimitedFields.
PredefinedResult predefineFields(std::string_view line, const PredefinedRequest& request,
                                 const std::vector<std::string>& lines = {});

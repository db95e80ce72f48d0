#pragma once
// Conditions files: ready-made mapping conditions, each an operator with its
// values and the output text it gives, read by a scanner and parser generated
// from ConditionsParser.g. Thread-safe (no shared state).

#include <cstdint>
#include <string>
#include <vector>

// The kind of value a condition of a conditions file was written with.
enum ConditionValueKind : int32_t {
    CVK_UNREAD = -1,    // the value could not be read (a syntax error struck); suits no field
    CVK_TEXT = 0,
    CVK_INTEGER = 1,
    CVK_IPV4 = 3,
    CVK_DATE = 4,
    CVK_DATE_TIME = 5,
    CVK_TIME = 6,
};

// One condition read from a conditions file.
struct MappingCondition {
    std::string op;       // operator text ("=", "BETWEEN", ...)
    std::string output;   // the quoted output text, unescaped
    std::string value1;   // first value as written
    std::string value2;   // second value of BETWEEN and NOT BETWEEN; else empty
    int32_t kind = CVK_UNREAD;
};

// A value of a conditions file out of its range; stops the read.
struct ConditionsValueError {
    std::string message;  // the value text followed by " is an invalid IP" (hour, date)
};

// Reads the conditions file `path`, appending one record per complete entry to
// `records`. True when the file was read to its end (syntax errors are reported
// on standard error and skipped). False when the file cannot be opened ("cannot
// open file: <path>" on standard error and in `error`), or when a scanner error
// or an invalid value stopped the read (`error` says why); records appended
// before the stop stay.
bool ReadConditionsFile(std::string& error, const std::string& path, std::vector<MappingCondition>* records);

// The same over text in memory (the fuzzer, the tests).
bool ReadConditionsText(std::string& error, const std::string& text, std::vector<MappingCondition>* records);

// Whether a record of this kind can become a condition of a field of `fieldFormat`
// (FieldFormat code): text for Variable String, integers for Decimal and
// Hexadecimal, addresses for IPv4, dates, dates with time and times of day for
// the date, date-time and time formats.
bool ConditionKindSuitsField(int32_t kind, int32_t fieldFormat);

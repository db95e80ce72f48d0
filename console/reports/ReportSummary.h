#pragma once
// The rows of a saved summary tuple as a report item shows them: the result
// file read record by record, only the selected rows kept (Top, Bottom and
// Range keep at most what they show; diagrams at most 1,000 rows), text keys
// turned into their dictionary positions, and the display text of a value.
// Not thread-safe: one generation thread uses its own objects.

#include "common/config/GodNode.h"
#include "common/logformat/FieldFormats.h"
#include "console/results/CaptureMarks.h"
#include "console/results/DictionaryReader.h"

#include <cstdint>
#include <limits>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Field types the pages format specially.
enum : int32_t {
    kSummaryTextType = 0,    // dictionary text
    kSummaryIpv4Type = 3,    // IPv4 address, first octet in the high byte
    kSummaryEventType = 21,  // seconds since 1970
    kSummaryFloatType = 24,  // 32-bit float
};

// The most rows a diagram shows; more set the truncated flag.
inline constexpr uint32_t kDiagramRowLimit = 1000;

// How the rows of an item are chosen and ordered.
struct SummarySelection {
    char letter = 'A';           // A(ll), T(op), B(ottom), R(ange)
    int64_t count = 0;           // Top and Bottom: rows shown (negative: none)
    uint32_t from = 0;           // Range: from <= result <= to
    uint32_t to = 0;
    bool byKey = false;          // All: order by key column 0 instead of the results
    bool ascending = false;      // All: ascending order
    uint32_t limit = 0;          // 0: keep every selected row; else at most this many (truncated flag)
    bool skipZero = false;       // tables: rows with result 0 are not shown outside Range
    std::string function;        // the item's function ("MIN", "AVERAGE" ...): how results order
};

// The selected rows, in display order.
struct ReportSummaryTable {
    int32_t keyCount = 0;                     // key columns kept (at most 10)
    uint64_t fileRows = 0;                    // records in the result file
    uint64_t selectedRows = 0;                // rows that the selection chose before any cut
    uint64_t zeroRows = 0;                    // rows left out for their result 0 (skipZero)
    bool truncated = false;                   // more than `limit` rows were selected
    std::vector<std::vector<int64_t>> keys;   // [column][row]: text columns hold positions (-1 none)
    std::vector<uint32_t> results;            // [row]
    std::vector<uint64_t> fileRow;            // [row]: its record in the result file
    value_marks::HeldList held;               // the list beside the result file (none: not Known())
    const GodNode* summary = nullptr;         // the item's "summary" node (not owned)

    size_t Rows() const { return results.size(); }
    // What the held list says of key column `column` of row `row`: value_marks::kMark when nothing.
    int32_t KeyKind(int32_t column, size_t row) const;
    // The exact result of row `row` where the list keeps it (SUM and AVERAGE), else NaN.
    double ExactResult(size_t row) const;
};

// Reads the item's "summary" node: its "path" (stored form, made absolute on `installPath`;
// with a "type" key "<path>.bin" of one key column), selects and orders the rows. Null when the
// result file cannot be opened, its size is no whole number of records, or a read fails; then
// `reason`, when given, says which file and what is wrong with it.
std::unique_ptr<ReportSummaryTable> LoadReportSummary(const GodNode& summary, const std::string& installPath,
                                                      const SummarySelection& selection, std::string* reason = nullptr);

// The selection of a diagram or table item from its keys ("sel_type", "sel_count", "sel_from",
// "sel_to" and, for All, the sort keys of its kind).
SummarySelection DiagramSelection(const GodNode& item, const std::string& kindName);
SummarySelection TableSelection(const GodNode& item);

// The text of the result word of a row of `function` (the item's function name, "MIN",
// "AVERAGE" ...) over values of field type `valueType`: the float of AVERAGE, SUM, SQUARE and
// ROOT with two decimals; the number of MIN, MAX, TOPMAX and TOPMIN signed, except of a
// Hexadecimal Value (type 2), unsigned; counts and the rest as unsigned numbers.
// With `exact` (not NaN), the float results show it in place of the word's float.
std::string SummaryResultText(const std::string& function, int32_t valueType, uint32_t word,
                              double exact = std::numeric_limits<double>::quiet_NaN());
// The number the result word of `function` over values of `valueType` stands for, as
// SummaryResultText reads it: rows are ordered by it.
double SummaryResultNumber(const std::string& function, int32_t valueType, uint32_t word);

// What the event times of a saved summary hold of its log: its "event_times" (date and time
// when it has none, as a summary saved before it was kept).
EventTimeHolds SummaryEventTimes(const GodNode* summary);
// Gives a report item's "summary" node `item` the "event_times" of the saved summary `saved`
// (its description, sum.gcf), none when it has none or holds date and time.
void CopySummaryEventTimes(const GodNode* saved, GodNode& item);

// The display texts of summary values, each beginning with a blank; dictionary files stay open
// for the life of the object.
class SummaryValueFormatter {
public:
    explicit SummaryValueFormatter(std::string installPath) : m_install(std::move(installPath)) {}
    ~SummaryValueFormatter();
    SummaryValueFormatter(const SummaryValueFormatter&) = delete;
    SummaryValueFormatter& operator=(const SummaryValueFormatter&) = delete;

    // The text of `value` of the column described by `content` (its "type" and "path"), a
    // text the whole value it stands for (DictionaryReader::ReadFileTextAtPosition); an
    // event time as far as the log holds it (`eventTimes`, see SummaryEventTimes). A number
    // word reads as value_marks::MeaningOf says with its `kind` (ReportSummaryTable::KeyKind)
    // and `known` (the result file has a held list): "(out of range)", a blank when not found.
    std::string Format(const GodNode* content, bool mapped, int64_t value,
                       EventTimeHolds eventTimes = EventTimeHolds::DateAndTime,
                       int32_t kind = value_marks::kMark, bool known = false);
    // The text of key column `column` of row `row` of `table`, described by `content`.
    std::string FormatKey(const GodNode* content, bool mapped, const ReportSummaryTable& table, int32_t column,
                          size_t row, EventTimeHolds eventTimes = EventTimeHolds::DateAndTime);

private:
    // The dictionary at `base` (without extension), opened once; null when it cannot be read.
    DictionaryReader* Dictionary(const std::string& base);
    std::string m_install;
    std::map<std::string, std::unique_ptr<DictionaryReader>> m_dictionaries;
};

#pragma once
// The rows of a field-result list: one row per record of a run's capture file,
// "Line #" and one text per field, read from disk into a cache of at most 200
// rows and shown through the active data-mapping rules of the log format.
// Plain C++ (no Qt): the list control presents it, and a select-mapping run
// reads its rows on its worker thread. Thread-safe: one lock guards the reader
// and the caches, so a worker may fill them while the GUI thread reads.

#include "common/logformat/LineSplitter.h"
#include "console/results/CaptureMarks.h"
#include "console/results/CaptureFileReader.h"
#include "console/results/LogLineFinder.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class GodNode;

// One field column of the list.
struct FieldColumnDesc {
    int32_t fieldId = -1;   // the field's data-mapping id; -1 none
    int32_t format = 0;     // FieldFormat
    std::string name;
};

// The source a mapping rule compares: "FILE" the absolute path (a relative one taken from the
// program's folder), "ANY" and "COLLECT" none, any other header the name unchanged.
std::string NormalizeSourceName(const std::string& header, const std::string& name, const std::string& installFolder);

class FieldResultCache {
public:
    static constexpr int64_t kCacheRows = 200;
    static constexpr size_t kCellText = 198;

    FieldResultCache() = default;
    FieldResultCache(const FieldResultCache&) = delete;
    FieldResultCache& operator=(const FieldResultCache&) = delete;

    void ClearColumns();
    void AddColumn(const FieldColumnDesc& column);
    int32_t ColumnCount() const;
    FieldColumnDesc Column(int32_t index) const;
    // The log format whose mapping rules apply.
    void SetResultName(const std::string& name);
    // The run's source text, made absolute (relative to the program folder, `installFolder`,
    // which the mapping rules' relative files are taken from as well).
    void SetSourcePath(const std::string& source, const std::string& installFolder);
    // The log the result's lines are numbered in ("[FLE] " before it taken off; relative to
    // the program folder given to SetSourcePath) and the format that split it (copied; null:
    // none): a value found is shown as that log holds it ("0xFFFFFFFF", "00000000",
    // "12/25/2024"), read again from its line, a number past its word as "(out of range)";
    // without the log's line, as its word reads. Before OpenResult.
    void SetLogFormat(const LogFormat* format, const std::string& logPath);
    // The rule list the mapping reads (process/Rule_List); null: a copy of the
    // one of g_god taken by OpenResult.
    void SetRuleList(const GodNode* rules) { m_rules = rules; m_ownRules = true; }

    // Opens a capture file and loads rows 0 to 199.
    void OpenResult(const std::string& path);
    int64_t GetRowCount() const;
    // Fills the caches with rows first .. last (at most 200 rows from first).
    // Nothing when first equals last.
    void LoadRows(int64_t first, int64_t last);
    bool IsCached(int64_t row) const;
    // Text of a list cell (column 0 the line number, s >= 1 field s - 1);
    // empty for a row outside the cache.
    std::string CellText(int64_t row, int32_t listColumn) const;
    // The same text before it is cut to the cell: what a cell shown cut stands for (a text
    // whole, a number with every digit its line holds), as a file of the shown values writes it.
    std::string WholeCellText(int64_t row, int32_t listColumn) const;
    // Raw word of a reader column (0 line number, 1 event time, 2 + i field i);
    // -1 for a row outside the cache.
    int32_t RawWord(int64_t row, int32_t readerColumn) const;

    // The value of field `field` (from 0) of a row as the capture holds it:
    // its word, the kind and side notes of its held list, and for a text the
    // whole value (never the cut text nor a mapping rule's label); a default
    // value with `found` false for a row outside the cache.
    value_marks::StoredValue StoredValueOf(int64_t row, int32_t field) const;
    // Whether the event word 0 of a cached row is the time 0 (its note in the
    // capture's held list), not a line without its date.
    bool EventIsTimeZero(int64_t row) const;

    // The time a date or stamp of field `field` (from 0) is when the capture
    // holds it out of range (past 2038, where its word keeps no time): read
    // again from its line of the log, split by the result's format. False when
    // the row is not cached, the value is not held out of range, or the line
    // no longer gives a time past the word (the log changed or went).
    bool HeldTimeOf(int64_t row, int32_t field, int64_t& time);
    // The same for any value the capture holds past its word (a date or
    // stamp past 2038, a Decimal or Hexadecimal Value past 32 bits): the
    // number its line of the log holds, in 64 bits.
    bool HeldNumberOf(int64_t row, int32_t field, int64_t& number);
    // The same as the digits the found value's reader reads (FoundValueOf): a
    // date's seconds, a Decimal Value with its sign, a Hexadecimal Value's
    // hexadecimal digits; of a number past 64 bits every digit its line holds.
    bool HeldNumberTextOf(int64_t row, int32_t field, std::string& text);

    // While busy the list does not load rows by itself.
    // Rows loaded while busy read the log only for values past their words;
    // lowering the flag formats them again with the log's texts.
    void SetBusy(bool busy);
    bool IsBusy() const;

    // The text of a raw word of a reader column type.
    static std::string FormatValue(int32_t word, int32_t type);
    // The same for a word equal to a mark whose kind (value_marks) the held
    // list of the capture gives: the value itself, or out of range.
    static std::string MarkedValueText(int32_t word, int32_t type, int32_t kind);

private:
    struct FormatFree {
        void operator()(LogFormat* format) const;
    };
    void FormatRows();
    // What the log's lines hold for the cached rows' fields (rows x fields; empty: not read):
    // each value's text and, for a number past its word, the number it is.
    struct LogCells {
        std::vector<std::string> texts;
        std::vector<char> found;
        std::vector<int64_t> numbers;
        std::vector<char> pastWord;
    };
    // Reads them for every cached row, or for the rows `rowsWanted` marks.
    void ReadLogTexts(LogCells& cells, const std::vector<char>* rowsWanted);
    void ApplyMappingRules(int32_t valueColumn);
    // A cell's text: kept whole, and cut for the list.
    void SetCellText(size_t cell, std::string text);

    mutable std::mutex m_lock;
    std::vector<FieldColumnDesc> m_columns;
    std::string m_filterName;
    std::string m_source;
    std::string m_install;
    std::string m_base;   // capture path without ".bin"
    value_marks::HeldList m_held;   // of the capture, read with each page of rows
    std::unique_ptr<CaptureFileReader> m_reader;
    int32_t m_readerColumns = 0;
    std::vector<int32_t> m_values;        // rows x reader columns
    std::vector<std::string> m_texts;     // rows x reader columns
    std::vector<std::string> m_wholeTexts;   // the same, never cut
    // What each cell holds, read back (StoredValueOf): rows x reader columns.
    std::vector<value_marks::StoredValue> m_stored;
    int64_t m_first = 0;
    int64_t m_last = -1;
    const GodNode* m_rules = nullptr;
    bool m_ownRules = false;
    // Without a rule list of its own: a copy of process/Rule_List taken under
    // "godlock" when a result is opened, so that rows read on a worker never
    // touch the live configuration.
    std::shared_ptr<const GodNode> m_ruleSnapshot;
    bool m_busy = false;
    bool m_formattedBusy = false;   // the cached rows were formatted while busy
    // Of a value past its word whose line gave it (rows x reader columns): the number it is.
    std::vector<int64_t> m_logNumbers;
    std::vector<char> m_logPast;
    // Of a Decimal or Hexadecimal Value among them: its text as its line holds it, which the
    // mapping rules compare digit by digit (past 64 bits too).
    std::vector<std::string> m_logDigits;
    std::unique_ptr<LogFormat, FormatFree> m_format;
    SplitPlanPtr m_plan;
    LogLineFinder m_lines;
    std::string m_logPath;
};

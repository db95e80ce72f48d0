#pragma once
// The model behind the result grid: the shown summary results (temporary ones
// from a capture, saved ones from their folders), each with its field entries
// and tuples, and for the current tuple the row order, the cells, the total,
// the text search, the column sort, the export and Keep Sort.
//
// Cells are read on demand with positioned reads from the tuple's result file
// (no shared file position), so the display, a search and a sort may read the
// same file from different threads. Everything else (adding, removing and
// selecting results, Reload, sorting's final swap of the row order, Keep Sort)
// belongs to one thread, the owner's. A row order is an array of record
// numbers; offsets are 64-bit.

#include "console/results/ShownZone.h"
#include "console/results/CaptureMarks.h"
#include "console/results/DictionaryReader.h"
#include "console/results/ResultSetFile.h"
#include "console/results/TypedValue.h"

#include <algorithm>
#include <atomic>
#include "common/logformat/FieldFormats.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CaptureStream;
class TupleList;

// One field a key of the result may use.
struct ResultFieldEntry {
    std::string name;
    std::string fixedText = " ";   // a Fixed String field's text
    std::string basePath;          // dictionary path without "_x" and extension
    int32_t slot = 0;
    int32_t displayType = 0;       // FieldFormat, 0 for text
    // A mapping rule rewrites this field's values (for the result's log format
    // and source): its column shows them mapped, or as captured, and says which.
    bool rewritten = false;
    std::unique_ptr<DictionaryReader> dictionary;  // type 0 only; null when not readable
    mutable std::mutex dictionaryLock;             // the reader keeps a text buffer
};

// The display type of a key column that holds a number of values (MIN to
// SUM): written as a plain decimal number, never as a value or a mark.
inline constexpr int32_t kValueCountDisplayType = 25;

// One tuple of a result.
struct ResultTupleEntry {
    std::vector<int32_t> fieldIndexes;   // into the result's field entries
    std::string filePath;                // empty when the tuple has no file
    int fd = -1;                         // the open result file, read only
    int64_t sizeNote = 0;                // file size / 16 when opened
    std::vector<std::pair<int32_t, int32_t>> layout;  // {width, display order} per column
    std::string functionName;
    std::vector<TypedValue> parameters;
    // The list beside the result file (value_marks): the kinds of its key
    // words equal to a mark that are not one, what its function left out,
    // the exact result of SUM and AVERAGE. Read with the file.
    value_marks::HeldList notes;

    ResultTupleEntry() = default;
    ResultTupleEntry(const ResultTupleEntry&) = delete;
    ResultTupleEntry& operator=(const ResultTupleEntry&) = delete;
    ~ResultTupleEntry();
    // Opens `path` read only (closing an earlier file) and takes the size note.
    bool OpenFile(const std::string& path);
    void CloseFile();
    // The key words of a record, and the key columns shown: one per field for
    // the per-key functions, one (the number of values) for MIN, MAX, AVERAGE
    // and SUM whatever their field count, as their results are written.
    int32_t KeyCount() const
    {
        return fieldIndexes.empty() ? 0 : ResultSetKeyWords(functionName, static_cast<int32_t>(fieldIndexes.size()));
    }
    // How a key column is written: as values of its field `field` (its
    // display type, -1 without a field) for the per-key functions;
    // kValueCountDisplayType for MIN to SUM, whose one key column is the
    // number of values taken whatever the field's type (a hexadecimal
    // field's 40 values are "40", never "28").
    int32_t KeyColumnType(const ResultFieldEntry* field) const;
};

// One shown result.
struct ResultSource {
    std::string name = "VF";       // "VF" for a temporary result, else the summary's folder name
    std::string sourceName;
    std::string filterName;
    int32_t fieldCount = 0;
    int32_t runSerial = 0;
    int32_t streamNumber = 0;
    bool mapped = false;
    // What its event times (First Event, Last Event, Event keys) hold of the log.
    EventTimeHolds eventTimes = EventTimeHolds::DateAndTime;
    // The clock its times are shown on: a saved summary's zone (ShownZone.h);
    // null for the zone the console runs in.
    std::shared_ptr<const ShownZone> savedZone;
    std::vector<std::unique_ptr<ResultFieldEntry>> fields;
    std::vector<std::unique_ptr<ResultTupleEntry>> tuples;
    int64_t total = 0;             // sum of the result words of the tuple last opened
};

// The settings of a text or row-number search.
struct ResultSearchSettings {
    std::string text;
    bool caseSensitive = false;
    int32_t mode = 1;       // 1 row number, 2 text
    int32_t wordMode = 1;   // 1 Sentence, 2 All, 3 Some, 4 None
};

// Counters a progress dialog watches; the owner may set `finished` to cancel.
struct ResultProgress {
    std::atomic<int64_t> found{-1};     // a search's answer, stored before `finished`
    std::atomic<int64_t> current{0};
    std::atomic<int64_t> total{0};
    std::atomic<int32_t> finished{0};
};

class RunInputs;

class ResultGrid {
public:
    // Flags of ExportText.
    enum ExportFlags : int32_t {
        kExportLineNumber = 1, kExportResult = 2, kExportPercent = 4, kExportFirst = 8, kExportLast = 16,
    };
    // Sort kinds.
    static constexpr int32_t kSortSigned = -1;
    static constexpr int32_t kSortText = 0;
    static constexpr int32_t kSortUnsigned = 3;

    using FieldMappedTest = std::function<bool(const std::string& filter, const std::string& field,
                                               const std::string& source)>;

    explicit ResultGrid(std::filesystem::path resultFolder);
    ~ResultGrid();
    ResultGrid(const ResultGrid&) = delete;
    ResultGrid& operator=(const ResultGrid&) = delete;

    const std::filesystem::path& ResultFolder() const { return m_resultFolder; }

    // ---- results
    // Appends the temporary result of `stream` for `tuples` and makes it
    // current (tuple 0). For a mapped tuple set `isFieldMapped` decides which
    // fields show as texts of their "_x" dictionaries (none when it is empty).
    void AddResult(const CaptureStream& stream, const std::string& sourceName, const TupleList& tuples,
                   const FieldMappedTest& isFieldMapped = {});
    // Appends a prepared result (its files open or not) and makes it current.
    void AddSource(std::unique_ptr<ResultSource> source);
    // Notes which fields of `source` a mapping rule rewrites (`isFieldMapped`
    // on its log format, field names and source name; none when it is empty).
    static void NoteRewrittenFields(ResultSource& source, const FieldMappedTest& isFieldMapped);
    // What a result's counts are of, where a mapping rule rewrites a key field
    // of one of its tuples: "mapped" (the result was computed through the
    // mapping) or "as captured" (it was not); empty when no rule touches them.
    static std::string ValuesMark(const ResultSource& source);
    int32_t GetResultCount() const { return static_cast<int32_t>(m_results.size()); }
    int32_t GetCurrentResult() const { return m_current; }
    ResultSource* CurrentSource();
    const ResultSource* CurrentSource() const;
    ResultSource* Source(int32_t index);
    // Clamps `index` into the results, makes it current and computes its total.
    void SelectResult(int32_t index);
    void SetCurrentTuple(int32_t index) { m_tuple = index; }
    int32_t GetCurrentTuple() const { return m_tuple; }
    int32_t GetTupleCount() const;
    // Removes the result at `index` (its files close); the current index stays.
    void RemoveResult(int32_t index);
    // Counts the rows of the current tuple, restores file order and the total.
    void Reload();

    // ---- rows and cells (current result and tuple)
    int64_t RowCount() const { return static_cast<int64_t>(m_order.size()); }
    int32_t KeyCount() const;
    int32_t ColumnCount() const;            // k + 5, 0 without tuple
    // The column's header; a key column whose field a mapping rule rewrites
    // ends in " (mapped)" or " (as captured)" (ValuesMark).
    std::string HeaderText(int32_t column) const;
    bool IsRightAligned(int32_t column) const;
    static int32_t DefaultWidth(int32_t column, int32_t keyCount);
    // The word `word` of the row's record; -1 when it cannot be read.
    int32_t ReadWord(int64_t row, int32_t word) const;
    int32_t ReadWordAt(int64_t recordWordOffset, int32_t word) const;
    // The text of a cell as shown (at most 199 bytes).
    std::string GetCellText(int64_t row, int32_t column) const;
    // A value formatted by type; `keyIndex` (from 0) names the tuple's key for texts.
    std::string FormatValue(int32_t value, int32_t type, int32_t keyIndex) const;
    // An event word as far as the log holds it (its word 0 the time 0).
    std::string EventText(int32_t value) const;
    // The text of key `keyIndex` of file record `record` of the current tuple,
    // whose word is `value`: as FormatValue, but a word the result's list says
    // is the value itself, or out of range, shown as such.
    std::string FormatKey(uint32_t record, int32_t value, int32_t type, int32_t keyIndex) const;
    // The text key `keyIndex` of dictionary id `value` as files written from
    // the grid hold it: the whole value it stands for
    // (DictionaryReader::ReadFileText); KeyText's text when there is none.
    std::string KeyWholeText(int32_t value, int32_t keyIndex) const;
    // The text of the result word of file record `record` shown as `type`
    // (ResultDisplayType): a result is a number, never a mark; SUM and
    // AVERAGE with every digit their exact result has where the result's list
    // holds it.
    std::string FormatResult(uint32_t record, int32_t value, int32_t type) const;
    // What the current tuple's function left out, in words ("left out 4
    // values out of range and 2 not found"); empty when nothing.
    std::string LeftOutText() const;
    // The values it left out in all.
    int64_t LeftOutCount() const;
    // The lines whose event the capture does not hold, left out of First and
    // Last Event (value_marks::kLeftEvents).
    int64_t EventsLeftOut() const;
    // The sentence the status bar shows for the current tuple:
    // "SUM(Bytes) left out 4 values out of range."; empty when nothing.
    std::string LeftOutNote() const;
    int64_t GetTotal() const;
    void ComputeTotal();
    // Record number shown at a row (file order after Reload).
    uint32_t RecordAt(int64_t row) const { return m_order[static_cast<size_t>(row)]; }

    // ---- export
    // Writes the rows in display order, the cells chosen by `flags` (the key
    // columns always) separated by tabs, each line ended by CR LF. A cell's
    // TAB, LF and CR are written "#011", "#012" and "#015", so that every row
    // is one line of as many cells as the others; the cells are otherwise the
    // texts the grid shows: a cell that begins with "=", "+", "-" or "@" gets
    // no prefix, since the file is declared as a reference log and read back
    // as one (a prefix would change values such as "-" and negative numbers);
    // whoever opens it in a spreadsheet imports its columns as text. False,
    // with nothing more done, when the file cannot be created or a write fails.
    // Written whole or not at all (see AtomicFileWriter); `inputs` (may be null) are files the
    // export reads, which it never replaces.
    bool ExportText(const std::filesystem::path& path, int32_t flags, std::string* error = nullptr,
                    const RunInputs* inputs = nullptr);
    bool IsExporting() const { return m_exporting.load(); }

    // ---- search
    // Searches with `settings` by job (0 previous, 1 from the start, 2 next,
    // 3 first, 4 last) from `selectedRow` (-1 none). Returns the row found, -1
    // when none matched, kSearchCancelled when progress.finished was set to 1
    // from outside. Safe on a worker thread while the owner only reads cells.
    static constexpr int64_t kSearchCancelled = -2;
    int64_t SearchText(int32_t job, const ResultSearchSettings& settings, int64_t selectedRow,
                       ResultProgress* progress = nullptr) const;
    static bool MatchWords(const std::string& rowText, const std::string& searchText, int32_t wordMode);
    // The rows a search reads at a time (tests use small blocks).
    void SetSearchBlockRows(int64_t rows) { m_searchBlockRows = std::max<int64_t>(1, rows); }

    // ---- sort
    // The sort column and kind of a click on grid column `column`.
    void SortColumnOf(int32_t column, int32_t& sortColumn, int32_t& kind) const;
    // A stable sort of the rows by `sortColumn` (after SortColumnOf) and
    // `kind`, ascending or `descending` (rows of equal keys keep their order
    // either way), computed into a new order; nothing changes when cancelled
    // (progress.finished set) or when reading fails. `memoryBudget` bounds the
    // sort's bucket counters (4 bytes each, at most 4 Mi of them); beyond the
    // new order it also holds one 32-bit rank per row. False when not applied.
    bool Sort(int32_t sortColumn, int32_t kind, ResultProgress* progress = nullptr,
              size_t memoryBudget = size_t{64} << 20, bool descending = false);
    // The row order a sort computes (record numbers), without applying it
    // (for a worker thread). False when cancelled or when the keys cannot be
    // read.
    bool ComputeSortedOrder(int32_t sortColumn, int32_t kind, ResultProgress* progress, size_t memoryBudget,
                            std::vector<uint32_t>& order, bool descending = false) const;
    // The grid column the shown rows were last sorted by (-1: file order) and
    // its direction; Reload and a change of result forget it.
    void NoteSorted(int32_t column, bool descending);
    int32_t SortedColumn() const { return m_sortedColumn; }
    bool SortedDescending() const { return m_sortedDescending; }
    // Whether a click on grid column `column` sorts descending: a second click
    // on the column sorted ascending; any other click sorts ascending.
    bool NextSortDescending(int32_t column) const;
    // "by Count, descending": the order the rows are shown in; empty in file order.
    std::string SortedOrderText() const;
    // Makes the order of ComputeSortedOrder the row order (owner thread),
    // taking its contents; false when its size is not the row count.
    bool ApplySortedOrder(std::vector<uint32_t>& order);
    const std::vector<uint32_t>& Order() const { return m_order; }

    // ---- Keep Sort
    // Rewrites the current tuple's file in display order under a temporary
    // name, renames it over the file and reopens it; the row order becomes file
    // order. False (file and order unchanged) on any failure. Runs
    // WriteKeptOrder and ReplaceByKeptOrder on the calling thread.
    bool KeepSortOrder(std::string* error = nullptr);
    // The first half of Keep Sort, safe on a worker thread while the owner
    // only reads cells: writes the current tuple's records in display order
    // to the temporary copy (KeptOrderPath), reading the file in whole blocks.
    // The copy holds the same bytes as the file, in the new order. False, with
    // no copy left, when cancelled (progress.finished set to 1) or when a read
    // or a write fails (`error` then says why; it stays empty when cancelled).
    bool WriteKeptOrder(ResultProgress* progress, std::string* error = nullptr) const;
    // The second half, on the owner's thread: renames the copy over the
    // tuple's file, reopens it and makes the row order file order. False (the
    // copy removed, the file and the order unchanged) when it cannot.
    bool ReplaceByKeptOrder(std::string* error = nullptr);
    // Removes a copy that WriteKeptOrder left and that is not to be used.
    void DiscardKeptOrder();
    // The temporary copy of the current tuple's file; empty without a file.
    std::filesystem::path KeptOrderPath() const;
    // The bytes of display rows Keep Sort gathers in memory at once and of
    // the blocks it reads the file in (tests force several windows and blocks
    // with small ones), and a hook called on the writing thread before each
    // block it reads (tests count the reads, or hold the writer there).
    void SetKeepSortBuffers(size_t windowBytes, size_t blockBytes)
    {
        m_keepWindowBytes = std::max<size_t>(1, windowBytes);
        m_keepBlockBytes = std::max<size_t>(1, blockBytes);
    }
    void SetBeforeKeepBlock(std::function<void()> hook) { m_beforeKeepBlock = std::move(hook); }

private:
    const ResultTupleEntry* CurrentTupleEntry() const;
    const ResultFieldEntry* KeyField(int32_t keyIndex) const;
    std::string KeyText(int32_t value, int32_t keyIndex) const;
    bool IsFloatFunction() const;
    // How FormatValue writes the result column: 24 (a float) for SUM, SQUARE, ROOT and
    // AVERAGE; for MIN, MAX, TOPMAX and TOPMIN over addresses or hexadecimal values the
    // field's own type, so that no such value shows as a signed number; else 1.
    int32_t ResultDisplayType() const;
    std::string PercentText(int32_t resultWord) const;
    bool ComputeSortedTexts(int32_t word, ResultProgress* progress, std::vector<uint32_t>& order,
                            bool descending) const;
    bool ReadRecords(const ResultTupleEntry& tuple, int64_t first, int64_t count, std::vector<int32_t>& words) const;

    std::filesystem::path m_resultFolder;
    std::vector<std::unique_ptr<ResultSource>> m_results;
    int32_t m_current = 0;
    int32_t m_tuple = 0;
    std::vector<uint32_t> m_order;
    int32_t m_sortedColumn = -1;
    bool m_sortedDescending = false;
    std::atomic<bool> m_exporting{false};
    int64_t m_searchBlockRows = 16384;
    size_t m_keepWindowBytes = size_t{16} << 20;
    size_t m_keepBlockBytes = size_t{4} << 20;
    std::function<void()> m_beforeKeepBlock;
};

// The names of the temporary files of a capture stream's result, as the
// analysis writes them: tmp/VF<serial>-<stream>_<n><suffix><ext>.
std::string TemporaryResultPath(const std::filesystem::path& resultFolder, int32_t serial, int32_t stream,
                                int32_t n, bool mapped, const char* extension);

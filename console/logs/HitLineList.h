#pragma once
// The engine of the hit-line list: the runs of one list (one per result tab of
// a view), their files, the run shown with its current line set, the cache of
// rows the list displays, and the searches and the save that progress dialogs
// run on worker threads. HitLineListCtrl (console/logs/ui) presents it;
// analysis loops write into it without any Qt.
//
// Thread-safety: every public operation is safe to call from any thread. The
// analysis thread writes (AddFieldMark, WriteHitLine) while the UI thread paints
// (FillCache, GetRow) and one worker searches or saves; one lock serialises the
// files, held per line by the writer and per block of up to 1000 rows by the
// readers (nobody ever waits by sleeping). Observer calls come from the thread
// that caused them and are made without the lock held.

#include "console/logs/HitLineFiles.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class HitLineRun;

// Search flags of the text searches and of MatchText.
enum HitLineSearchFlags : int32_t {
    kSearchCaseSensitive = 1,
    kSearchSentence = 2,
    kSearchAllWords = 4,
    kSearchSomeWords = 8,
    kSearchNoWords = 16,
    kSearchAfterSelected = 32,
};

// States of a search or save, as the progress dialogs read them.
enum HitLineSearchState : int32_t {
    kSearchRunning = 0,
    kSearchDone = 1,      // a hit, or finished; also set by OK / Cancel to stop
    kSearchNoHit = 2,
};

// Whether `text` matches `line` under `flags`: flag 2 the text occurs; else 4
// every word, 8 some word, 16 no word occurs (words split at spaces and tabs,
// empty words kept: an empty word occurs in every line); none of them: false.
// Without flag 1 both are compared upper-cased (ASCII).
bool MatchText(std::string_view line, std::string_view text, int32_t flags);

// The status text after a save of `total` lines to `path` that wrote `saved`
// of them: "3 line(s) saved in PATH", or "2 of 3 line(s) saved in PATH" when
// the save was stopped.
std::string SavedLinesStatus(int64_t saved, int64_t total, const std::string& path);

// The most bytes of a source line the list reads into a row: a longer line
// is shown (and searched) by its first bytes, and said to be cut.
inline constexpr size_t kShownLineBytes = 16 * 1024;

// One row of the list: the source line as read (line end included; at most
// kShownLineBytes of it), its length in the source and its hit-line record.
struct CachedRow {
    std::string text;
    std::string record;
    int64_t length = 0;   // bytes of the line in the source; above text.size() when it was cut
    // The source holds no line at the record's place any more (it shrank, or
    // was replaced, since the run read it): the row has its number and no text.
    bool missing = false;
    bool Cut() const { return length > static_cast<int64_t>(text.size()); }
};

// What the list shows, reported to its presenter.
class HitLineListObserver {
public:
    virtual ~HitLineListObserver() = default;
    // The list must show `rows` rows. `reset`: every row may have changed (another
    // run or set); otherwise rows were only added or the count fixed.
    virtual void OnRowsChanged(int64_t rows, bool reset) = 0;
    // The header text of the line column.
    virtual void OnHeaderChanged(const std::string& text) = 0;
    // Select and focus `row` and scroll it into view.
    virtual void OnGotoRow(int64_t row) = 0;
};

// Counters of the running search or save, for the progress dialogs.
struct HitLineProgress {
    std::atomic<int32_t>* state = nullptr;
    std::atomic<int64_t>* progress = nullptr;
    std::atomic<int64_t>* total = nullptr;   // the shown set's line count
};

class HitLineList {
public:
    static constexpr int32_t kCacheRows = 1002;
    static constexpr const char* kInitialHeader = "Showing all line(s), with 0 item(s)";

    HitLineList();
    // Deletes every run left (closing and deleting its files).
    ~HitLineList();
    HitLineList(const HitLineList&) = delete;
    HitLineList& operator=(const HitLineList&) = delete;

    // The presenter (not owned; null for none). Set before use.
    void SetObserver(HitLineListObserver* observer) { m_observer = observer; }
    // Live lists scroll to their last row at every status refresh.
    void SetLive(bool live) { m_live = live; }
    bool IsLive() const { return m_live; }
    // Rows the view shows at once (for GotoLine's cache fill).
    void SetRowsPerPage(int32_t rows) { m_rowsPerPage = rows > 0 ? rows : 1; }
    // The selected row as the view has it (-1 none); searches start from it.
    void SetSelectedRow(int64_t row) { m_selectedRow = row; }
    int64_t SelectedRow() const { return m_selectedRow; }

    // ---- Runs and writing (the analysis loops) ---------------------------
    // Creates the six files of base path `base` and a run whose three sets
    // follow, the all set current. Returns the new run id (0, 1, 2 ... never
    // reused), or -1 when a file cannot be created (LastError says why).
    int32_t CreateRun(const std::filesystem::path& base);
    // The run takes the open source log (binary mode) and closes it when it is
    // deleted; the source offset becomes the file's current position. False,
    // the file left to the caller, when the id names no run.
    bool SetSourceFile(std::FILE* file, int32_t run);
    void SetRunSource(int32_t run, const std::string& text);
    // Appends a field mark (colour = field number, written modulo 8) to the
    // line being written.
    void AddFieldMark(int64_t start, int64_t length, int32_t colour, int32_t run);
    // Appends, after the field marks of the line being written, where field
    // `field` (0-based) failed it (an unmatched line).
    void AddFailedFieldMark(int64_t start, int64_t length, int32_t field, int32_t run);
    // What the run tells of its fields by number (say, the field's name and
    // format), for the line that a field failed.
    void SetRunFields(int32_t run, std::vector<std::string> fields);
    // The text of field `field` of the shown run; empty when it has none.
    std::string ShownRunField(int32_t field) const;
    // Writes the line being written (`lineLength` bytes of the source, as
    // ReadFileLine returned it) to the all set and the matched or unmatched set.
    void WriteHitLine(int64_t lineLength, bool matched, int32_t run);
    // The same for a line whose field marks were formatted beforehand (each as
    // AppendFieldMark writes it): as AddFieldMark for each, then WriteHitLine.
    // Analysis loops that format marks on other threads write whole lines so.
    void WriteHitLine(int64_t lineLength, bool matched, int32_t run, std::string_view marks);
    // The same for several lines in a row, under one lock (a batch of an apply).
    using HitLineWrite = ::HitLineWrite;
    void WriteHitLines(const HitLineWrite* lines, size_t count, int32_t run);
    // The same for lines whose whole records were formatted beforehand
    // (AppendHitLineRecord; each in `marks`), by a writer that numbered them
    // from `firstLine` at source offset `sourceOffset`. False, nothing
    // written, when the run is not there (its next line has another number or
    // offset, or field marks are pending): the caller writes the lines as
    // WriteHitLines takes them.
    bool WriteHitLineRecords(const HitLineWrite* lines, size_t count, int32_t run, int64_t firstLine,
                             uint64_t sourceOffset);
    // Closes the source log and the six files and deletes the files; the list
    // shows no rows until the owner refreshes it.
    void DeleteRun(int32_t run);
    // Writes out what the run's six files still buffer (the list's own readers
    // do this themselves), for readers of the files outside the list. False
    // when the id names no run or a write failed.
    bool FlushRun(int32_t run);
    // The file of the run that could not be written (the all set's first, then
    // the matched and unmatched sets'); empty while every write succeeded or
    // when the id names no run. Cheap enough for a check per batch of lines.
    std::string RunWriteError(int32_t run) const;
    std::string LastError() const;

    // ---- What the list shows -------------------------------------------
    void SelectRun(int32_t run);
    // 1 matched, 2 unmatched, anything else all; nothing when no run is shown.
    void ShowLineSet(int32_t set);
    // The shown run's set number; 3 when no run is shown.
    int32_t GetLineSet() const;
    // The line count of set 1, 2, -1 (the current one) or any other (all) of
    // `run` (-1: the shown run); 0 when there is no such run.
    int64_t GetLineCount(int32_t set, int32_t run = -1) const;
    // Refreshes header and row count (see the observer).
    void UpdateStatus(bool applyShownCount);
    void Freeze();
    void Follow();
    bool IsFrozen() const;
    int32_t ShownRun() const;
    int64_t ListRowCount() const { return m_rowCount; }
    std::string HeaderText() const;

    // ---- Reading rows ---------------------------------------------------
    // Reads rows first .. last (at most 1001) of the shown set into the cache.
    void FillCache(int64_t first, int64_t last);
    bool IsRowCached(int64_t row) const;
    // Copies a cached row; false for a row outside the cache.
    bool GetRow(int64_t row, CachedRow& out) const;
    // Column 0: the row's line number in decimal; other columns: the source line
    // as read. Empty for a row outside the cache; nullopt when no run is shown.
    std::optional<std::string> GetCellText(int64_t row, int32_t column) const;
    // Selects, focuses and shows `row`, filling the cache when needed.
    void GotoLine(int64_t row);

    // ---- Worker operations (progress dialogs) -----------------------------
    // The row of the shown set whose record carries `lineNumber`, selected;
    // -1 when there is none.
    int64_t SeekLine(int64_t lineNumber);
    // The row found (selected), or the row where the search ended; -1 when no
    // run is shown. The state tells hit (1) from no hit (2).
    int64_t FindTextForward(const std::string& text, int32_t flags, bool fromStart);
    int64_t FindTextBackward(const std::string& text, int32_t flags, bool fromEnd);
    // Writes the source lines of the run's matched set to `output`, each with
    // its own bytes and line end; the log's last line, when it has no line end,
    // gets the one the log uses (CR LF when the log's first line ends in CR LF,
    // else LF). Progress() is then the number of lines written. A file that
    // cannot be written gives the message "Cannot save results in file". A log
    // that no longer holds the lines where the run read them (it shrank below
    // what the run read, or was written over: a line that no longer starts
    // after a line end, or is cut short of what the run read) is said so, and
    // nothing is written: never a part of the lines; a log that only grew
    // gives its lines whole.
    void SaveLines(const std::filesystem::path& output, int32_t run);
    // The line end the source log of `run` uses, as SaveLines gives it to a
    // last line without one: CR LF or LF (LF when there is no such run).
    std::string LineEndOf(int32_t run) const;
    // The counters of the current search or save; false when no run is shown.
    bool GetProgressCounters(HitLineProgress& out);
    // Sets the search state (the dialogs' OK and Cancel set 1 to stop a worker).
    void SetSearchState(int32_t state) { m_state = state; }
    int32_t SearchState() const { return m_state; }
    int64_t Progress() const { return m_progress; }

private:
    struct Snapshot;
    using RunPtr = std::shared_ptr<HitLineRun>;

    RunPtr FindRun(int32_t run) const;   // with m_mutex held
    // Takes what a reader of rows from `first` on needs, under the lock.
    bool TakeSnapshot(const RunPtr& run, int32_t set, int64_t first, int64_t limit, Snapshot& out);
    // Reads rows first .. last of a snapshot without the lock. A row whose line
    // the source no longer holds ends the rows read, unless `keepMissing`: it
    // is then kept, marked missing (for the display, which numbers every row).
    static void ReadRows(const Snapshot& snap, int64_t first, int64_t last, std::vector<CachedRow>& rows,
                         bool withText = true, bool keepMissing = false);
    // Rows first .. last of a set (at most `limit` rows) into `block`, anew;
    // false when no snapshot from `first` can be taken.
    bool ReadBlock(const RunPtr& run, int32_t set, int64_t first, int64_t last, int64_t limit,
                   std::vector<CachedRow>& block);
    // The shown run and its set for a search of `text`, whose state becomes
    // running, and the text as the rows are compared with it; false when no
    // run is shown.
    bool BeginSearch(const std::string& text, int32_t flags, RunPtr& run, int32_t& set, std::string& needle);
    // The cache holds `row` of the shown set; with m_mutex held.
    bool CacheHolds(int64_t row) const;
    void NotifyRows(int64_t rows, bool reset);
    void Refresh(bool applyShownCount, bool reset);
    void NotifyHeader(const std::string& text);

    mutable std::mutex m_mutex;
    std::map<int32_t, RunPtr> m_runs;
    int32_t m_nextId = 0;
    int32_t m_shownId = -1;
    RunPtr m_shown;
    std::string m_lastError;
    std::string m_header = kInitialHeader;

    // The cache: rows of (run, set) from m_cacheFirst on.
    std::vector<CachedRow> m_cache;
    const HitLineRun* m_cacheRun = nullptr;
    int32_t m_cacheSet = 0;
    int64_t m_cacheFirst = 0;
    int64_t m_cacheRequestLast = -1;

    HitLineListObserver* m_observer = nullptr;
    std::atomic<bool> m_live{false};
    std::atomic<int32_t> m_rowsPerPage{40};
    std::atomic<int64_t> m_selectedRow{-1};
    std::atomic<int64_t> m_rowCount{0};
    std::atomic<int32_t> m_state{kSearchDone};
    std::atomic<int64_t> m_progress{0};
};

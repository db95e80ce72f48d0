#pragma once
// The apply loop: one application of log formats to a sequence of lines (a log
// file, the lines a hit-line list shows, or the rows of a field-result list),
// writing every line into a hit-line run and the values of each matched line
// into a capture stream. The apply progress dialog runs it on its worker
// thread (Run) and follows its counters; jobs may run it the same way.
//
// Per line, in line order: the split, the alert check (matched or not), the
// per-field conditions, the hit-line record with its field marks, and for a
// matched line the capture event and record. Log files are split ahead of the
// loop on several threads (SplitPipeline); everything after the split stays in
// line order on the loop's thread, so the files a run writes are the same as
// with a split on the loop's own thread.
//
// Thread-safety: one thread runs Run; ApplyControl and ApplyCounters may be
// used from any thread while it runs.

#include "common/logformat/LineSplitter.h"
#include "common/logformat/LogFormat.h"
#include "console/filters/ApplyEndNotes.h"
#include "console/filters/ApplyControl.h"
#include "console/filters/SignatureFilterTable.h"
#include "console/logs/ReadFileLine.h"
#include "console/results/CaptureMarks.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

class CaptureSet;
class CaptureStream;
class FilterConditions;
class HitLineList;

enum ApplyRunMode : int32_t {
    APPLY_FILTER = 1,
    APPLY_SIGNATURE = 2,
    APPLY_SELECT_MAPPING = 3,
    APPLY_SELECT_RESULT = 4,
};

// Objective flags of the options dialog (and of a result tab).
enum ApplyObjectives : int32_t {
    OBJ_DISPLAY = 0x100,
    OBJ_GRAPH = 0x200,
    OBJ_SUMMARY = 0x400,
    OBJ_DATA_MAPPING = 0x800,
};

// Counters of a run: written by the run's thread, read by anyone.
struct ApplyCounters {
    std::atomic<int64_t> lines{0};       // lines (rows) processed
    std::atomic<int64_t> matched{0};
    std::atomic<int64_t> unmatched{0};
    std::atomic<int32_t> percent{0};
    // One more matched or unmatched line. Only the run's own thread counts
    // (others read), so a plain store does and no locked add is paid per line.
    void CountLine(bool isMatched)
    {
        std::atomic<int64_t>& counter = isMatched ? matched : unmatched;
        counter.store(counter.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }
    void Reset()
    {
        lines = 0;
        matched = 0;
        unmatched = 0;
        percent = 0;
    }
    // The counts at one moment, for a display. The run counts a line before it
    // decides it, so the decided counts are read first and the line count is
    // never shown below their sum (which it would be when read first, the run
    // going on between the reads).
    struct Snapshot {
        int64_t lines = 0;
        int64_t matched = 0;
        int64_t unmatched = 0;
        int32_t percent = 0;
    };
    Snapshot Read() const
    {
        Snapshot s;
        s.matched = matched.load(std::memory_order_acquire);
        s.unmatched = unmatched.load(std::memory_order_acquire);
        s.lines = std::max(lines.load(std::memory_order_acquire), s.matched + s.unmatched);
        s.percent = percent.load(std::memory_order_acquire);
        return s;
    }
};

// What the run shows in its dialog.
struct ApplyLabels {
    std::string item;        // "Filter :" (or "Signature :") value
    std::string file;        // "Log File :" value
    int32_t count = 0;       // number of fields (or filters)
    bool signature = false;  // "Signature :" and "Filters" instead of "Filter :" and "Fields"
};

// Messages of the run to its dialog. Called on the run's thread; an
// implementation hands them to its GUI thread without waiting for it.
class ApplyObserver {
public:
    virtual ~ApplyObserver() = default;
    virtual void OnTitle(const std::string& title) { (void)title; }
    virtual void OnLabels(const ApplyLabels& labels) { (void)labels; }
    // Show the counters.
    virtual void OnRefresh() {}
    // The run went through to its end.
    virtual void OnCompleted() {}
    // The run failed: it sends Cancel to the dialog, then closes it.
    virtual void OnCancel() {}
    // The run ended after a stop or a cancel, or failed: the dialog closes.
    virtual void OnClose() {}
    // The Alerter is shown (true) or hidden after the run.
    virtual void OnAlerter(bool show) { (void)show; }
    // What the run tells beside its counts (a stop, a log that changed, odd
    // line ends): sent once, just before OnCompleted or OnClose, only when
    // there is something to tell.
    virtual void OnEndNotes(const ApplyEndNotes& notes) { (void)notes; }
};

// The rows of a field-result list as a select-mapping run reads them.
class FieldRowSource {
public:
    virtual ~FieldRowSource() = default;
    virtual int64_t RowCount() = 0;
    // Loads rows first .. end (end excluded) for the reads below.
    virtual void LoadRows(int64_t first, int64_t end) = 0;
    // Raw word of a capture column: 0 the line number, 1 the event time, 2 + i field i.
    virtual int32_t RawWord(int64_t row, int32_t column) = 0;
    // The value of field `field` (from 0) as the capture holds it: its word,
    // what the capture's held list says of it, a text's whole value.
    virtual value_marks::StoredValue StoredValueOf(int64_t row, int32_t field) = 0;
    // Whether the capture's held list says the row's event word 0 is the
    // time 0 (EventWord.h), not a line without its date.
    virtual bool EventIsTimeZero(int64_t row)
    {
        (void)row;
        return false;
    }
    // The time a date or stamp held out of range (past 2038) is, read again
    // from the log the result came from; false when it cannot be read.
    virtual bool HeldTimeOf(int64_t row, int32_t field, int64_t& time)
    {
        (void)row;
        (void)field;
        (void)time;
        return false;
    }
    // The number any value held past its word is (a date or stamp past 2038,
    // a Decimal or Hexadecimal Value past 32 bits), read again from the log
    // the result came from; false when it cannot be read.
    virtual bool HeldNumberOf(int64_t row, int32_t field, int64_t& number) { return HeldTimeOf(row, field, number); }
    // The same as the digits the found value's reader reads: a date's seconds, a
    // Decimal Value with its sign, a Hexadecimal Value's hexadecimal digits, of a
    // number past 64 bits every digit its line holds.
    virtual bool HeldNumberTextOf(int64_t row, int32_t field, int32_t format, std::string& text)
    {
        int64_t number = 0;
        if (!HeldNumberOf(row, field, number))
            return false;
        char digits[32];
        if (format == FF_HEXADECIMAL)
            std::snprintf(digits, sizeof digits, "%llx", static_cast<unsigned long long>(number));
        else
            std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(number));
        text = digits;
        return true;
    }
    virtual void SetBusy(bool busy) = 0;
};

struct ApplyRequest {
    ApplyRunMode mode = APPLY_FILTER;
    bool display = false;
    bool summary = false;
    bool dataMapping = false;
    bool graph = false;
    std::string sourcePath;       // modes 1, 2: the log file; 3, 4: the shown result's source
    std::string signatureName;    // mode 2
    std::string itemName;         // mode 1: format name (empty: the editor's definition)
    std::string historyName;      // mode 1: the name the history records (empty: itemName)
    // Mode 1 with the editor's definition (itemName empty): the stored format the editor holds,
    // edited or not (empty: a definition never saved). The run's lines then carry that format's
    // name, as when it is applied from the list: its alert rules apply to them and its result is
    // named by it.
    std::string editorFormatName;
    const LogFormat* format = nullptr;   // modes 3, 4 (the caller's)
    HitLineList* hitLines = nullptr;
    int32_t runId = -1;
    FieldRowSource* rows = nullptr;      // mode 3
    CaptureSet* capture = nullptr;       // may be null
    FilterConditions* conditions = nullptr;   // may be null (the caller's)
    // Builds the alert check of a run (null, or a null result: none).
    std::function<std::unique_ptr<AlertCheck>()> makeAlerts;
    // The result folder (select-result runs write their temporary log in its tmp).
    std::filesystem::path resultFolder;

    // Splitting of log files: 0 threads picks one per core beside the loop;
    // 1 or less (with `serial`) splits on the loop's own thread.
    int splitThreads = 0;
    bool serial = false;
    // A log line longer than this is counted whole but only its first bytes
    // (this many, at least 4096) are read into memory and split.
    size_t longLineBytes = kLongLineBytes;

    // Jobs: the display name of the capture run (empty: the interactive name), and an empty
    // log file read as one without lines instead of refused.
    std::string runName;
    bool emptyFileIsZeroLines = false;

    // Tests: called before each line (or row) is taken, with its number from 1.
    std::function<void(int64_t)> beforeLine;
};

class ApplyFilterEngine {
public:
    ApplyFilterEngine(ApplyRequest request, ApplyControl& control, ApplyCounters& counters,
                      ApplyObserver* observer = nullptr);
    ~ApplyFilterEngine();
    ApplyFilterEngine(const ApplyFilterEngine&) = delete;
    ApplyFilterEngine& operator=(const ApplyFilterEngine&) = delete;

    // The whole run by mode; then OnEndNotes when there is something to tell
    // beside the counts, and, unless stopped, OnRefresh and OnCompleted; when
    // stopped or failed, OnClose. False when the run failed. A log that is no
    // regular file (a named pipe, a device, a folder) is refused before it is
    // opened for reading, with what it is in the message.
    bool Run();

    bool RunFilter(const std::string& itemName, const std::string& sourcePath);
    bool RunSignature(const std::string& signatureName, const std::string& sourcePath);
    bool RunSelectResult();
    bool RunSelectMapping();

    // The format named `name` from the configuration (null, with the message
    // "Error reading filter", when it cannot be built); an empty name gives the
    // editor's definition "[Current Filter]".
    static LogFormat* LoadLogFormat(const std::string& name);
    // The signature's filters in list order (at most 128), each built from the
    // configuration; null when the signature lists nothing.
    static std::unique_ptr<SignatureFilterTable> LoadSignature(const std::string& signatureName);
    static void FreeSignature(SignatureFilterTable& table);
    static int CountFields(const LogFormat* format);

    // The temporary log of a select-result run: tmp/filter<seconds>-<ms>.log
    // under the result folder, created anew (never over an existing file).
    // Null, with `path` empty, when it cannot be created.
    static std::FILE* CreateSelectLog(const std::filesystem::path& resultFolder, std::filesystem::path& path);

    // The capture stream the run added (modes 1, 3, 4).
    CaptureStream* Stream() const { return m_stream; }
    // The temporary log of a select-result run.
    const std::filesystem::path& SelectLogPath() const { return m_selectLog; }
    // True when the loop left before the end because of a stop.
    bool Stopped() const { return m_stopped; }
    // The message of a run that failed because one of its files could not be
    // written ("Cannot write the file : " and the file); empty otherwise.
    const std::string& WriteError() const { return m_writeError; }
    // The message of a run that failed because its log could not be opened,
    // with its path and why (the words the interactive apply shows, which a
    // job's step reports); empty otherwise.
    const std::string& OpenError() const { return m_openError; }
    // What the run tells beside its counts; complete once Run has returned.
    const ApplyEndNotes& EndNotes() const { return m_notes; }

private:
    struct LineState;
    bool FilterLoop(const LogFormat* format, std::FILE* file, uint64_t fileSize);
    bool SignatureLoop(SignatureFilterTable& table, std::FILE* file, uint64_t fileSize);
    // One line of modes 1 and 4 after its split.
    void FinishLine(LineState& st, const char* text, int64_t length, int32_t result);
    // The field marks of a line to the hit lines, the slots up to `limit`.
    void AddFieldMarks(const ParsedLine& pl, int limit);
    bool TakeLine(int64_t number);
    // The next line of a log file: the percentage every 1000 lines, the
    // checkpoint, then `number` counts it. False when the run stops there.
    bool NextLine(int64_t& number, uint64_t bytes, uint64_t fileSize);
    // The lines of `file` read on this thread, each taken by NextLine, to
    // `line(text, length)`; `bytes` counts what was read.
    template <class Line>
    void ReadLines(std::FILE* file, int64_t& number, uint64_t& bytes, uint64_t fileSize, Line&& line);
    // The labels and the capture stream of a select run; false (the run
    // failed) when the stream cannot be added.
    bool StartSelectRun(const char* runPrefix);
    void UpdatePercent(uint64_t done, uint64_t total);
    void CloseStream();
    // Whether a write of the run's files failed so far (checked once per
    // 1000 lines; the loop then stops). Streams and hit lines written by
    // writer threads are checked by those threads, which set m_asideFailed.
    bool WritesFailed();
    // After the loop: writes out what the hit lines still buffer; when a
    // write of the run's files failed, shows "Cannot write the file : <file>",
    // sends Cancel and returns false.
    bool CheckWrites();
    void Fail();
    // Splitter threads of a log file run (0: split on the loop's thread).
    // `beside` is the number of the run's other busy threads (the reader, the
    // loop, the writers): by default as SplitPipeline::PlanSplitters plans them
    // for the cores the program may use.
    int SplitThreads(int beside) const;

    ApplyRequest m_req;
    ApplyControl& m_control;
    ApplyCounters& m_counters;
    ApplyObserver* m_observer;
    CaptureStream* m_stream = nullptr;
    std::unique_ptr<AlertCheck> m_alerts;
    std::filesystem::path m_selectLog;
    bool m_stopped = false;
    // Every capture stream of the run, for the write checks.
    std::vector<CaptureStream*> m_streams;
    bool m_writersAside = false;             // streams written by writer threads
    bool m_hitLinesAside = false;            // hit lines written by a writer thread
    std::atomic<bool> m_asideFailed{false};  // one of those writes failed
    bool m_writeFailed = false;              // the loop stopped on a failed write
    std::filesystem::path m_failedFile;      // a file the loop itself could not write
    std::string m_writeError;
    std::string m_openError;
    ApplyEndNotes m_notes;
};

#pragma once
// Runs one query over its log source: opens the source, compiles the
// statements against their log formats, reads the source line by line, splits
// each line once with every log format the statements name, evaluates the
// statements with their relationships and parentheses, counts the line as
// matched or not, captures the values of the matched lines and writes every
// line into the hit-line run when there is one.
//
// A log file is split and evaluated ahead, on several threads, whenever the
// result of a line cannot depend on the line before (see CanSplitAhead); the
// run's thread then only counts, holds and stops the lines in order, and
// writer threads write the hit lines and the capture. Otherwise the run's
// thread does it all, with one writer thread (QueryRunWriter). Both ways
// write the same files.
//
// Thread-safety: Run executes on one thread (a run dialog's worker or a job's
// thread); Control(), Counters(), BytesRead() and SourceSize() may be used
// from any thread while it runs. Messages() is read after Run returns. The
// hit-line list and the capture set belong to the caller and outlive the run.

#include "common/logformat/LineSplitter.h"
#include "common/logformat/LogFormat.h"
#include "common/platform/FileOps.h"
#include "console/filters/ApplyFilterEngine.h"
#include "console/queries/QueryDefinition.h"
#include "console/queries/values/ValueList.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CaptureSet;
class CaptureStream;
class GodNode;
class HitLineList;
class QueryRunWriter;

struct QueryRunOptions {
    // Base of stored ".\" paths; empty: the program's folder.
    std::string programFolder;
    // A reference log's local path (empty: unknown); without it "[LOG] " sources fail.
    std::function<std::string(const std::string& name)> resolveReferenceLog;
    // Builds the log format named `key` (freed with freeFilter); empty: from
    // the tree Logs of the configuration database.
    std::function<LogFormat*(const std::string& key)> loadFormat;
    // The alert check of the run (null: none).
    std::function<std::unique_ptr<AlertCheck>()> makeAlerts;
    // Called on the run's thread for each failure worth telling the user; the
    // text is kept in Messages() too. The implementation must not wait for the user.
    std::function<void(const std::string& text)> onMessage;
    // Tests: called after each line with its number (from 1) and whether it matched.
    std::function<void(int64_t line, bool matched)> afterLine;
    // Threads that split and evaluate the lines of a log file ahead of the run's
    // thread: 0 picks them by the cores; 1 or less does it all on the run's thread.
    // Runs with an alert check, and queries whose result may depend on the line
    // before, always take the run's thread.
    int splitThreads = 0;
};

class QueryRunner {
public:
    static constexpr const char* kModuleName = "requester";

    // Reads the query from `query` (a query node: the caller serialises access
    // to it). Nothing is opened. `runId` -1: no hit-line run (jobs).
    QueryRunner(const GodNode& query, HitLineList* hitLines, CaptureSet* capture, int32_t runId,
                QueryRunOptions options = {});
    QueryRunner(QueryDefinition query, HitLineList* hitLines, CaptureSet* capture, int32_t runId,
                QueryRunOptions options = {});
    ~QueryRunner();
    QueryRunner(const QueryRunner&) = delete;
    QueryRunner& operator=(const QueryRunner&) = delete;

    // The whole run on the caller's thread. 0 when it ended normally (end of
    // source, match limit, stop); 1 when the source does not open, the query
    // does not compile, a statement's log format cannot be built, or a hit-line
    // or capture file cannot be written: the run then stops and reports
    // "Cannot write the file : " and the file (Messages() says why).
    // `lineCounter` gets the number of lines read after each line.
    int Run(std::atomic<int64_t>* lineCounter = nullptr);

    // Ends the run once the line being evaluated is done (it is counted and
    // written as usual). Any thread.
    void RequestStop() { m_control.RequestStop(); }
    // Pause and resume hold the run before its next line.
    ApplyControl& Control() { return m_control; }
    const ApplyCounters& Counters() const { return m_counters; }
    uint64_t BytesRead() const { return m_bytesRead.load(std::memory_order_relaxed); }
    uint64_t SourceSize() const { return m_sourceSize.load(std::memory_order_relaxed); }

    const std::vector<std::string>& Messages() const { return m_messages; }
    // "[LOG] " and the log name, "[FLE] " and the absolute path, or the stored text.
    const std::string& DisplayText() const { return m_display; }
    const std::string& SourcePath() const { return m_path; }
    const QueryDefinition& Query() const { return m_query; }
    // Whether the last Run split and evaluated the lines on other threads.
    bool SplitAhead() const { return m_splitAhead; }

    // Checks the statements as Compile does, without opening anything: the
    // parenthesis depth never below 0 and value files only with operators that
    // take them. Empty when the query compiles, else the message.
    static std::string CheckStatements(const QueryDefinition& query);

private:
    struct Compiled;
    struct Slot;
    struct SlotState;
    struct Context;
    struct LineState;

    bool OpenSource();
    bool Compile();
    void Report(const std::string& text);
    // One statement on the current line, with the split and level state of
    // `cx`; false when the run must end (no log format).
    bool StatementStep(size_t index, const char* line, int length, LineState& st, Context& cx,
                       AlertCheck* alerts);
    bool EvalStatement(const Compiled& c, const SlotState& slot, bool r) const;
    // Whether the statement's operator and operands hold for one value of its field.
    bool ValueHolds(const Compiled& c, const FieldValue& v) const;
    void Combine(Context& cx, LineState& st, int32_t relationship, bool r, bool opens) const;
    // The marks of a line: the fields of the last statement's log format.
    void LineMarks(std::string& out, const Context& cx, const LineState& st) const;
    void FinishLine(const char* line, int64_t length, const LineState& st, bool matched);
    std::unique_ptr<Context> MakeContext() const;
    // The names and field formats every split of `slot`'s format gives `parsed`.
    static void PresetCheckedSlots(ParsedLine& parsed, const Slot& slot);
    // Whether lines can be evaluated on other threads: every log format
    // built, and a query that never reads a level result of the
    // line before (its first statement a WHERE, no statement opening two
    // parentheses or opening and closing at once, every parenthesis closed).
    bool CanSplitAhead() const;
    // The lines from the split pipeline, read ahead from the start of the
    // source; false after a read error (what was read counts, as on the run's thread).
    bool RunPipelined(int threads, int64_t limit, std::atomic<int64_t>* lineCounter, uint64_t& bytes);
    // Publishes the lines and bytes read so far (and every 1,000 lines the percentage of a
    // source of `size` bytes) to the counters the progress dialog and the caller read.
    void NoteLinesRead(int64_t lines, uint64_t bytes, uint64_t size, std::atomic<int64_t>* lineCounter);
    // Whether a write of the run's files failed so far (once per batch or
    // 1000 lines: the run then stops).
    bool WritesFailed() const;
    // After the writers ended: writes out what the hit lines still buffer and
    // returns the file that could not be written (empty: none).
    std::string FailedFile();
    void FreeStatements();

    QueryDefinition m_query;
    HitLineList* m_hitLines;
    CaptureSet* m_capture;
    int32_t m_runId;
    QueryRunOptions m_options;

    ApplyControl m_control;
    ApplyCounters m_counters;
    std::atomic<uint64_t> m_bytesRead{0};
    std::atomic<uint64_t> m_sourceSize{0};

    std::string m_display;
    std::string m_path;
    int32_t m_sourceKind = 2;
    std::FILE* m_file = nullptr;
    ProtectedFiles::Hold m_reading;   // the source, kept from every named output while the query runs
    std::unique_ptr<AlertCheck> m_alerts;
    std::vector<Compiled> m_statements;
    std::vector<std::unique_ptr<Slot>> m_slots;
    std::vector<std::string> m_formatKeys;   // by slot
    int m_maxLevel = 0;
    // Splits and level results of the run's thread; kept from line to line.
    std::unique_ptr<Context> m_context;
    bool m_splitAhead = false;
    std::vector<std::string> m_messages;
    // Writes hit lines and capture records off the run's thread (null: nothing to write).
    std::unique_ptr<QueryRunWriter> m_writer;
    // A capture write of the split-ahead writers failed.
    std::atomic<bool> m_asideFailed{false};
};

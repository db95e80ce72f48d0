#pragma once
// Evaluates the tuple set of a summary over every record of one capture file,
// in one pass front to back, and writes one result-set file per tuple next to
// the capture file.
// Run and WriteTupleResults run on one worker thread; SetAbort may be called
// from another thread while Run works; the counter given to Run is atomic.

#include <atomic>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "console/results/ByteKey.h"
#include "console/results/CaptureMarks.h"
#include "console/results/SummaryFunction.h"
#include "console/results/TupleList.h"

// Whether a field of this FieldFormat can be a key of a summary: Variable
// String, Decimal Value, Hexadecimal Value, IP V4 Address, Fixed String, Event.
bool IsSummaryFieldType(int32_t format);

class CaptureAnalyzer {
public:
    // Answers whether an active data-mapping rule rewrites the field `fieldName`
    // of the log format `filterName` for the source `sourceName` (the owner
    // binds it to the mapping rules of the configuration).
    using FieldMappedTest = std::function<bool(const std::string& filterName, const std::string& fieldName,
                                               const std::string& sourceName)>;

    // Opens the capture file and reads its header. A file that cannot be opened
    // or has no valid header counts as one without records.
    explicit CaptureAnalyzer(const std::string& capturePath, FieldMappedTest isFieldMapped = {});
    CaptureAnalyzer(const CaptureAnalyzer&) = delete;
    CaptureAnalyzer& operator=(const CaptureAnalyzer&) = delete;
    ~CaptureAnalyzer();

    // Records of the file when the analyzer was made; 0 means nothing to summarise.
    int64_t GetRecordCount() const { return m_recordCount; }
    // Copies the tuple set and sets up one summary function per tuple.
    void SetTuples(const TupleList& tuples);
    // Evaluates the records from the current position to the end of the file,
    // or until the abort flag is set or `stop` is requested. `counter`, when
    // given, is set to 1 and grows by one per record evaluated.
    void Run(std::atomic<int64_t>* counter = nullptr, std::stop_token stop = {});
    // Threads that count COUNT keys in Run over a regular file (a pipe is read
    // on one). 0, the default, counts a file from 2^20 records or 16 MB of
    // records on one thread until its first records show whether the keys
    // are worth several (SummaryFunction::CountThreads), smaller files on one.
    void SetThreads(unsigned threads) { m_threads = threads; }
    // Called on Run's thread before each block of records that Run counts
    // on several threads over a regular file (16 MB at a time), before it
    // looks at how long the file is now; none by default. A test cuts the
    // file short there.
    void SetBeforeBlock(std::function<void()> hook) { m_beforeBlock = std::move(hook); }
    // Called on Run's thread for such a block after it has looked at how long
    // the file is, before the block's records are read; none by default.
    void SetBeforeRead(std::function<void()> hook) { m_beforeRead = std::move(hook); }
    // Replaces the choice of threads made after the first records of a large
    // file (SummaryFunction::CountThreads of each evaluated function, the
    // most wanted counting): tests make several threads go on without a file
    // of keys that would call for them.
    using ThreadChoice = std::function<unsigned(const SummaryFunction& function, unsigned available)>;
    void SetThreadChoice(ThreadChoice choice) { m_threadChoice = std::move(choice); }
    // Asks a running Run to stop before its next block of records.
    void SetAbort(bool abort) { m_abort.store(abort, std::memory_order_relaxed); }
    // Writes one result file per tuple (ResultSetFileName). False when a file
    // cannot be created or written; GetWriteError then names each failure.
    bool WriteTupleResults();
    const std::string& GetWriteError() const { return m_writeError; }

    const TupleList& GetTuples() const { return m_tuples; }
    const std::string& GetCapturePath() const { return m_path; }
    // The numbers of the file name VF<serial>-<stream>.bin; 0 without "VF".
    int32_t GetRunSerial() const { return m_runSerial; }
    int32_t GetStreamNumber() const { return m_streamNumber; }
    int32_t GetFieldCount() const { return static_cast<int32_t>(m_columnTypes.size()) - 1; }
    // Column types: 0 the event time (21), k the FieldFormat of field k.
    int32_t GetColumnType(int32_t column) const;
    // Dictionary base of capture column k: the capture path without its
    // extension, "_" and k (tmp/VF12-3.bin, column 2: tmp/VF12-3_2).
    std::string DictionaryBase(int32_t column) const;
    // The function of tuple i, or null.
    const SummaryFunction* GetFunction(int32_t i) const;
    // The records read whose event the capture does not hold (kEventOutOfRange:
    // before 1970, from 02/07/2106 on): First and Last Event leave them out,
    // and each result's list says how many (value_marks::kLeftEvents).
    int64_t GetEventsLeftOut() const { return m_eventsLeftOut; }

private:
    struct ActiveTuple {
        SummaryFunction* function;
        std::vector<size_t> offsets;  // byte offsets of the key fields in a record
    };
    // Evaluates `count` whole records at `records` for every active tuple.
    // `firstRecord`: the number of the first of them in the file (for the
    // held list).
    void EvaluateRecords(const unsigned char* records, size_t count, size_t recordBytes, unsigned threads,
                         int64_t firstRecord);
    // Run over a regular file with several threads from its current position,
    // `evaluated` records already counted: large blocks, each read by several threads.
    void RunBlocks(std::atomic<int64_t>* counter, size_t recordBytes, unsigned threads,
                   const std::function<bool()>& aborted, int64_t evaluated);

    std::string m_path;
    FieldMappedTest m_isFieldMapped;
    int m_fd = -1;
    int64_t m_fileSize = 0;
    std::vector<int32_t> m_columnTypes;  // n + 1 entries
    int64_t m_headerBytes = 0;
    value_marks::HeldList m_held;         // of the capture file
    int64_t m_recordCount = 0;
    int64_t m_eventsLeftOut = 0;
    int32_t m_runSerial = 0;
    int32_t m_streamNumber = 0;
    std::atomic<bool> m_abort{false};
    unsigned m_threads = 0;
    std::function<void()> m_beforeBlock;
    std::function<void()> m_beforeRead;
    ThreadChoice m_threadChoice;
    TupleList m_tuples;
    std::vector<SummaryFunction> m_functions;
    std::vector<ActiveTuple> m_active;
    std::string m_writeError;
};

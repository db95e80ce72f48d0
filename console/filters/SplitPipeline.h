#pragma once
// Splitting a log file ahead of the apply loop: one reader thread cuts the
// file into batches of whole lines (and only counts them, for the line number
// the next batch starts at), several splitter threads cut a batch into its
// lines and apply log formats to them, and the loop takes the batches back in
// file order (Next) to do, line by line, everything that must happen in line
// order.
//
// A batch keeps each line's bytes and a compact copy of what the split found
// (SplitLine, SplitValue): the loop rebuilds the ParsedLine from it, so that
// what follows sees exactly what a split on the loop's own thread would have
// given. A splitter may also prepare the matched lines for a capture
// (CaptureBatch), and, for runs that split a line with several formats, keep
// one SplitLine per format (`splits`). Memory stays bounded: at most a fixed
// number of batches are in flight, and the reader waits for the loop (or the
// last of its ordered writers, OrderedBatchWriter) to give batches back
// (Release).
//
// Thread-safety: Next and Release belong to one consumer thread; the pipeline
// runs its own threads and joins them in Stop and in the destructor.

#include "common/logformat/LogFormat.h"
#include "console/logs/HitLineList.h"
#include "console/logs/ReadFileLine.h"
#include "console/results/CaptureBatch.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// What a split found in one field slot.
struct SplitValue {
    int32_t textPos = -1;   // position of the value's text in the line; -1 when it has none
    int32_t offset = 0;
    int32_t length = 0;
    int32_t value = 0;
};

// One line of a batch and the outcome of its split.
struct SplitLine {
    uint32_t start = 0;       // first byte in the batch's data
    uint32_t length = 0;      // bytes as read, line end included
    int32_t result = 0;       // the filter engine's result
    int32_t count = 0;        // values stored
    int32_t entry = -1;       // signature runs: the entry that matched; -1 none
    bool timeSet = false;     // the split wrote an event time
    // The field that failed the line (ParsedLine::failedField); when 0 or
    // more, its span follows the slots kept in the batch's values (offset
    // and length of one more SplitValue). Fits the room before eventTime.
    int8_t failedField = -1;
    uint16_t splitLength = 0; // ParsedLine::splitLength (at most kMaxLineLength)
    time_t eventTime = kNoEventTime;
    uint32_t firstValue = 0;  // index of slot 0 in the batch's values
    int32_t valueCount = 0;   // slots kept (the fields of the format applied last)
    uint32_t marksStart = 0;  // field marks formatted by the splitter, in the batch's marks
    uint32_t marksLength = 0;
    uint32_t recordStart = 0; // batches of records (LineBatch::records): the line's record in the marks
    bool matched = false;     // decided by the consumer, for later consumers
    uint32_t prepared = 0;    // index in the batch's capture lines, when the splitter prepared it
    uint32_t firstSplit = 0;  // runs that split a line with several formats: its first entry in `splits`
};

// Memory for the buffers of a pipeline's batches: slots of one size, mapped
// together and given in huge pages where the system has them (fresh memory
// is then made ready a huge page at a time, not a page at a time). A buffer
// that does not fit a slot, or finds none free, comes from the heap.
class BatchSlab {
public:
    BatchSlab(size_t slotBytes, size_t slots);
    ~BatchSlab();
    BatchSlab(const BatchSlab&) = delete;
    BatchSlab& operator=(const BatchSlab&) = delete;

    // A free slot for `bytes`; null when none is free or `bytes` exceeds one.
    void* Take(size_t bytes);
    // Gives a slot back; false when `at` is not one of this slab's.
    bool Give(void* at);

private:
    char* m_base = nullptr;
    size_t m_mapped = 0;
    size_t m_slotBytes = 0;
    std::mutex m_lock;
    std::vector<uint32_t> m_free;
};

// The allocator of a batch buffer: from its slab when it has one and a slot
// fits, else from the heap.
template <class T>
struct SlabAllocator {
    using value_type = T;
    using propagate_on_container_copy_assignment = std::true_type;
    using propagate_on_container_move_assignment = std::true_type;
    using propagate_on_container_swap = std::true_type;

    BatchSlab* slab = nullptr;

    SlabAllocator() = default;
    explicit SlabAllocator(BatchSlab* s) : slab(s) {}
    template <class U>
    SlabAllocator(const SlabAllocator<U>& other) : slab(other.slab) {}

    T* allocate(size_t n)
    {
        if (slab)
            if (void* at = slab->Take(n * sizeof(T)))
                return static_cast<T*>(at);
        return std::allocator<T>().allocate(n);
    }
    void deallocate(T* at, size_t n)
    {
        if (!slab || !slab->Give(at))
            std::allocator<T>().deallocate(at, n);
    }
    template <class U>
    bool operator==(const SlabAllocator<U>& other) const { return slab == other.slab; }
};

struct LineBatch {
    uint64_t sequence = 0;
    std::vector<char, SlabAllocator<char>> data;   // whole lines; data.size() may exceed `bytes`
    size_t bytes = 0;         // bytes of lines in data
    // A line longer than the pipeline's long-line bound is a batch of its
    // own: data keeps its first bytes (up to the bound, without its line
    // end) and this counts the rest, line end included, which the reader
    // skipped. 0 for every other batch.
    uint64_t cutBytes = 0;
    // A CR that no LF follows lies in the batch's bytes (seen by CutLines; a
    // CR ending the last batch of the file counts, one ending a cut line not).
    bool loneCarriageReturn = false;
    uint64_t offset = 0;      // file offset of data[0]
    int64_t lineBase = 0;     // lines of the batches before this one
    size_t lineCount = 0;     // lines in bytes, counted by the reader (the splitter cuts them)
    // The splitter formatted each line's whole hit-line record into `marks`
    // (AddHitLineRecord), numbering the lines from
    // lineBase + 1 at their file offsets.
    bool records = false;
    std::vector<SplitLine, SlabAllocator<SplitLine>> lines;
    std::vector<SplitValue> values;
    std::string marks;        // field marks of the lines, when the splitter formats them
    // The matched lines prepared for each capture stream, when the splitter prepares them.
    std::vector<std::unique_ptr<CaptureBatch>> captures;
    std::vector<SplitLine> splits;   // runs that split each line with several formats: one per line and format
    // Runs with an alert check: every split of every line, the formats of each
    // line in the order the run splits them (result and values kept).
    std::vector<SplitLine> checks;
    bool ready = false;       // split done (guarded by the pipeline's lock)
    std::atomic<int> holders{0};   // consumers still using the batch after the loop

    // The lines prepared for the capture stream `i` (made when missing).
    CaptureBatch& Capture(size_t i);

    // Cuts the batch's bytes into lines (every line ends with '\n', except a
    // last line at the end of the file).
    void CutLines();
    // The number of lines CutLines makes of the batch's bytes, without
    // making them.
    size_t CountLines() const;
    // The bytes `line` (one of this batch's) takes in the file, line end
    // included: its length, and for a cut line the bytes left out.
    uint64_t FileLength(const SplitLine& line) const
    {
        return line.length + (cutBytes != 0 && &line == &lines.back() ? cutBytes : 0);
    }
    // Whether `line` was cut (kept in part, see cutBytes).
    bool IsCut(const SplitLine& line) const { return cutBytes != 0 && &line == &lines.back(); }
};

// Splits the lines of one batch (on a splitter thread). `scratch` belongs to
// the calling thread.
using SplitBatchFunction = std::function<void(LineBatch& batch, ParsedLine& scratch)>;

// Keeps the slots 0 .. fields-1 of `parsed` as the values of `line`, and the
// field that failed it with its place.
void KeepSplitValues(LineBatch& batch, SplitLine& line, const char* text, const ParsedLine& parsed, int fields);
// Rebuilds `parsed` from a kept line: count, event time when the split wrote
// one, the field that failed it with its place, and the slots kept (text pointers into `text`). Names and formats of
// the slots are left as they are (the caller presets them).
void RestoreSplitValues(const LineBatch& batch, const SplitLine& line, const char* text, ParsedLine& parsed);

// How far ahead of the line it decides a consumer of a batch asks for the
// line records (written on a splitter's core).
inline constexpr size_t kSplitLinesAhead = 8;

// The event time a split leaves untouched: set before a split to learn
// whether it wrote one.
inline constexpr time_t kUnsetEventTime = static_cast<time_t>(INT64_MIN);

// The batches of a pipeline and the memory they hold (SplitPipeline.cpp).
struct PipelineBatches;

class SplitPipeline {
public:
    // The splitters for a machine of `cores` usable cores when `others`
    // threads work beside them (the reader, the loop and the writers): the
    // cores the others leave, counting the reader and the loop as one (the
    // loop only decides each line in order and waits for the splitters most
    // of its time, the reader for free batches), but two wherever two cores
    // can be had. The split is most of a run's work (some two thirds of its
    // processor time) while the others wait much of theirs: on a few cores
    // one splitter would keep them waiting with a core to spare. At least 1,
    // at most 16.
    static int PlanSplitters(unsigned cores, int others);

    struct Options {
        int splitters = 2;                  // splitter threads, at least 1
        // Bytes read per batch (grown for longer lines). Every batch costs
        // each stage a hand-over, and on a virtual machine a thread woken or
        // put to sleep costs far more than on bare metal: a megabyte (some
        // ten thousand lines) halves those of half a megabyte and made a
        // 10 M-line apply 8-10% faster on 2 cores and on 8; a 1 M-line one
        // stayed within 2% of its time.
        size_t batchBytes = 1024 * 1024;
        // The first batch reads this much, each next one twice as much up to
        // batchBytes: the work done in line order starts after a short split.
        size_t firstBatchBytes = 32 * 1024;
        int batchesInFlight = 0;            // 0: 2 per splitter plus 4
        // A line longer than this (line end included) is kept in part: its
        // first bytes up to this many, without its line end, in a batch of
        // its own; the rest is read, counted (LineBatch::cutBytes) and
        // dropped, so that memory stays bounded whatever a line's length.
        // Never below batchBytes (which is lowered to it when it is larger),
        // so that only a batch's first line can be that long.
        size_t longLineBytes = kLongLineBytes;
        // Called by the reader thread after each read with the file offset it reached (for a
        // progress that moves while a long line is read, before its batch is split).
        std::function<void(uint64_t offset)> onRead;
    };

    // Reads the open descriptor `fd` (not owned; positioned reads, its offset
    // is left alone) from byte `start` to its end.
    SplitPipeline(int fd, uint64_t start, SplitBatchFunction split, Options options);
    ~SplitPipeline();
    SplitPipeline(const SplitPipeline&) = delete;
    SplitPipeline& operator=(const SplitPipeline&) = delete;

    // Starts the threads.
    void Start();
    // The next batch in file order, split; null at the end of the file, after a
    // read error (ReadError) or after Stop. Blocks while it is not ready.
    LineBatch* Next();
    // Gives a batch back once the consumer is done with its lines.
    void Release(LineBatch* batch);
    // Ends the threads (batches not yet taken are dropped) and joins them.
    void Stop();
    // The batches of the last pipeline that ended are kept, with all the
    // memory they grew, for the next one of the same batch size and count:
    // fresh memory costs a page fault and a cleared page for every page, and
    // far more on a virtual machine that gives freed memory back to its host.
    // Up to 16 batches (those of up to 6 splitters) are kept. This frees them.
    static void DropKeptBatches();
    bool ReadError() const { return m_readError.load(); }

private:
    void ReaderMain(std::stop_token stop);
    void SplitterMain(std::stop_token stop);
    LineBatch* TakeFree(std::stop_token& stop);
    // The bytes a batch is given: a batch read, and a line cut by the read
    // before, up to an eighth of a batch long.
    size_t BatchDataBytes() const { return m_options.batchBytes + m_options.batchBytes / 8; }

    const int m_fd;
    const uint64_t m_start;
    SplitBatchFunction m_split;
    Options m_options;

    // The batches, with the slabs of their bytes and lines.
    std::unique_ptr<PipelineBatches> m_batches;
    std::mutex m_lock;
    // Each waiter is woken only by what it waits for: the reader by a free
    // batch, the splitters by work, the consumer by the next batch in order.
    std::condition_variable_any m_freeChanged;
    std::condition_variable_any m_workChanged;
    std::condition_variable m_readyChanged;
    std::vector<LineBatch*> m_free;
    std::deque<LineBatch*> m_work;      // read, not yet split
    std::deque<LineBatch*> m_ordered;   // read, in file order (split or not)
    bool m_readDone = false;
    bool m_stopped = false;
    std::atomic<bool> m_readError{false};

    std::vector<std::jthread> m_threads;
};

// The hit-line record of line `index` of a batch, formatted by its splitter:
// its start (number and offset), the line's field marks (marksStart,
// marksLength), written by `putMarks(char* at)`, which returns their end and
// writes at most `markBytes` bytes, then its line end.
// Written in place at the end of the batch's marks, made room for first: a
// record put together elsewhere and copied there would be read back right
// after its many small stores, which the processor cannot hand on to the
// copy's wide loads, and the copy would wait for them to reach the cache.
template <class PutMarks>
void AddHitLineRecord(LineBatch& batch, size_t index, PutMarks&& putMarks,
                      size_t markBytes = size_t{kMaxFields} * kMaxFieldMarkBytes)
{
    SplitLine& line = batch.lines[index];
    batch.records = true;
    std::string& out = batch.marks;
    const size_t start = out.size();
    out.resize(start + kMaxHitLineHeadBytes + markBytes + 2);
    char* const record = out.data() + start;
    char* p = PutHitLineHead(record, batch.lineBase + static_cast<int64_t>(index) + 1, batch.offset + line.start);
    char* const marks = p;
    p = putMarks(p);
    line.recordStart = static_cast<uint32_t>(start);
    line.marksStart = line.recordStart + static_cast<uint32_t>(marks - record);
    line.marksLength = static_cast<uint32_t>(p - marks);
    *p++ = '\r';
    *p++ = '\n';
    out.resize(start + static_cast<size_t>(p - record));
}

// Writes the first `decided` lines of a batch to hit-line run `run` (their
// length, matched flag and marks, or their records when the splitter
// formatted them and the run is where the batch starts), a few thousand under
// one lock; `writes` is the caller's scratch.
void WriteBatchHitLines(HitLineList& list, int32_t run, const LineBatch& batch, size_t decided,
                        std::vector<HitLineList::HitLineWrite>& writes);

// One of the ordered writers of a pipelined run: a thread that takes the
// batches the run's loop has decided, in order, and writes their lines (the
// hit-line run, or the capture). Several writers share the batches (set the
// batch's holders to their number before pushing); the last one done with a
// batch gives it back to the pipeline.
class OrderedBatchWriter {
public:
    // `body` handles the first `decided` lines of a batch, the first being
    // line `first`; `tag` is the caller's (say, the matches before the batch).
    using Body = std::function<void(const LineBatch& batch, size_t decided, int64_t first, int64_t tag)>;

    OrderedBatchWriter(Body body, SplitPipeline& pipe);
    ~OrderedBatchWriter();
    OrderedBatchWriter(const OrderedBatchWriter&) = delete;
    OrderedBatchWriter& operator=(const OrderedBatchWriter&) = delete;

    void Push(LineBatch* batch, size_t decided, int64_t first, int64_t tag = 0);
    // Writes what was pushed and ends the thread.
    void Finish();

private:
    struct Item {
        LineBatch* batch;
        size_t decided;
        int64_t first;
        int64_t tag;
    };
    void Main();

    Body m_body;
    SplitPipeline& m_pipe;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<Item> m_queue;
    bool m_done = false;
    std::jthread m_thread;
};

// The writers of a pipeline's batches, each body on a thread of its own; on
// `cores` of two or fewer, the bodies take their turns on one thread: both
// cores are busy splitting while the writers run, and each batch is then
// handed over once rather than to each writer apart.
std::vector<std::unique_ptr<OrderedBatchWriter>> StartBatchWriters(std::vector<OrderedBatchWriter::Body> bodies,
                                                                   SplitPipeline& pipe, unsigned cores);

// Hands a batch whose first `decided` lines the loop has decided on to every
// writer (each gives it back when done), or back to the pipeline when there
// is no writer.
void PassBatch(SplitPipeline& pipe, const std::vector<std::unique_ptr<OrderedBatchWriter>>& writers, LineBatch* batch,
               size_t decided, int64_t first, int64_t tag = 0);

// The writer body of a run's hit lines: the records (or marks) of each
// batch's decided lines; `failed` is set when the run's hit lines cannot be written.
OrderedBatchWriter::Body HitLinesWriter(HitLineList& list, int32_t run, std::atomic<bool>* failed);

/*
 * Moves the writing of hit lines and capture records to a second thread by passing batches through
 * a bounded queue. The run's thread fills m_current with BeginLine and AddCapture, and Flush
 * queues it. Main takes batches in order, has Write replay them into the streams and the hit-line
 * list, and returns the emptied batches through m_free. m_lock guards the queue, the free list,
 * m_inFlight and m_closing. AddCapture needs a BeginLine before it, and Finish comes last.
 */
#include "console/queries/QueryRunWriter.h"

#include "console/logs/HitLineList.h"
#include "console/results/CaptureStream.h"

#include <cstring>

namespace {

constexpr size_t kBatchLines = 4096;
constexpr size_t kBatchBytes = 1u << 20;
// Counts batches queued or being written. The one being filled comes on top, so at most nine exist
// at a time.
constexpr int kMaxBatches = 8;

} // namespace

void QueryRunWriter::Batch::Clear()
{
    // The vectors keep their capacity when cleared, so a reused batch seldom has to allocate
    // again.
    values.data.clear();
    values.bytes = 0;
    values.lines.clear();
    values.values.clear();
    lines.clear();
    captureStream.clear();
    marks.clear();
}

QueryRunWriter::QueryRunWriter(HitLineList* hitLines, int32_t run, std::vector<Stream> streams)
    : m_hitLines(run == -1 ? nullptr : hitLines), m_run(run), m_streams(std::move(streams))
{
    // Field names and formats are the same for each record of a stream, so they are filled in
    // once. Write then restores just the values and the line number.
    for (const Stream& s : m_streams) {
        auto parsed = std::make_unique<ParsedLine>();
        parsed->event = s.header;
        int k = 0;
        for (const FieldDef* f = s.format ? s.format->head : nullptr; f && k < kMaxFields; f = f->next, ++k) {
            std::memcpy(parsed->values[k].Name, f->Name, sizeof f->Name);
            parsed->values[k].Name[63] = '\0';
            parsed->values[k].format = f->Format;
        }
        m_scratch.push_back(std::move(parsed));
    }
    m_current = std::make_unique<Batch>();
    // Started last, because Main reads the streams and the scratch lines without a lock.
    m_thread = std::thread([this] { Main(); });
}

QueryRunWriter::~QueryRunWriter()
{
    Finish();
}

void QueryRunWriter::BeginLine(const char* text, size_t length, int32_t lineNumber, bool matched,
                               std::string_view marks)
{
    // The limits are tested only before a new line begins, so a line and its captures stay in one
    // batch. A batch can therefore exceed the byte limit by its last line.
    if (m_current->lines.size() >= kBatchLines || m_current->values.data.size() >= kBatchBytes)
        Flush();
    Batch& b = *m_current;
    Line line;
    // Positions are kept as offsets because the insert below may move the buffer, which would
    // leave pointers dangling.
    line.start = static_cast<uint32_t>(b.values.data.size());
    line.length = static_cast<uint32_t>(length);
    line.lineNumber = lineNumber;
    line.matched = matched;
    line.marksStart = static_cast<uint32_t>(b.marks.size());
    line.marksLength = static_cast<uint32_t>(marks.size());
    line.firstCapture = static_cast<uint32_t>(b.values.lines.size());
    b.values.data.insert(b.values.data.end(), text, text + length);
    b.marks.append(marks);
    b.lines.push_back(line);
}

void QueryRunWriter::AddCapture(int index, const char* text, const ParsedLine& parsed, int32_t count)
{
    Batch& b = *m_current;
    Line& line = b.lines.back();
    SplitLine kept;
    kept.start = line.start;
    kept.length = line.length;
    kept.result = count;
    KeepSplitValues(b.values, kept, text, parsed, m_streams[static_cast<size_t>(index)].fields);
    b.values.lines.push_back(kept);
    // Runs parallel to values.lines: the same index gives the kept values and the stream they
    // belong to.
    b.captureStream.push_back(index);
    ++line.captures;
}

void QueryRunWriter::Flush()
{
    if (!m_current || m_current->lines.empty())
        return;
    std::unique_lock<std::mutex> lock(m_lock);
    // With eight batches in flight the run's thread waits here, which bounds the memory when
    // writing is slower than reading.
    m_changed.wait(lock, [this] { return m_inFlight < kMaxBatches; });
    ++m_inFlight;
    m_queue.push_back(std::move(m_current));
    if (!m_free.empty()) {
        m_current = std::move(m_free.back());
        m_free.pop_back();
    } else {
        m_current = std::make_unique<Batch>();
    }
    // Both threads wait on this one condition variable, the writer for work and the run's thread
    // for room, so all waiters are woken to test their own condition.
    m_changed.notify_all();
}

void QueryRunWriter::Finish()
{
    if (!m_thread.joinable())
        return;
    // The last partly filled batch must be queued before m_closing is set, or the writer could
    // leave without it.
    Flush();
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_closing = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void QueryRunWriter::Main()
{
    while (true) {
        std::unique_ptr<Batch> batch;
        {
            std::unique_lock<std::mutex> lock(m_lock);
            m_changed.wait(lock, [this] { return !m_queue.empty() || m_closing; });
            // An empty queue after the wait means closing. Batches still queued at that moment are
            // written first, because the loop returns only when none is left.
            if (m_queue.empty())
                return;
            batch = std::move(m_queue.front());
            m_queue.pop_front();
        }
        // Writing happens outside the lock, so the run's thread can go on queueing meanwhile.
        Write(*batch);
        // The flag is never cleared, so the checks end after the first failure. Later batches
        // still go through Write.
        if (!m_failed.load(std::memory_order_relaxed)) {
            bool failed = m_hitLines && !m_hitLines->RunWriteError(m_run).empty();
            for (const Stream& s : m_streams)
                failed = failed || s.stream->HasWriteError();
            if (failed)
                m_failed.store(true, std::memory_order_relaxed);
        }
        batch->Clear();
        {
            std::lock_guard<std::mutex> lock(m_lock);
            // Lowered after the write and not when the batch is taken, so the limit includes the
            // batch in work.
            --m_inFlight;
            m_free.push_back(std::move(batch));
        }
        m_changed.notify_all();
    }
}

void QueryRunWriter::Write(Batch& b)
{
    const std::string_view marks(b.marks);
    for (const Line& line : b.lines) {
        const char* text = b.values.data.data() + line.start;
        for (uint32_t i = 0; i < line.captures; ++i) {
            // The captures of a line lie next to each other: firstCapture 5 with 2 captures reads
            // entries 5 and 6.
            const size_t at = line.firstCapture + i;
            const Stream& s = m_streams[static_cast<size_t>(b.captureStream[at])];
            ParsedLine& parsed = *m_scratch[static_cast<size_t>(b.captureStream[at])];
            const SplitLine& kept = b.values.lines[at];
            RestoreSplitValues(b.values, kept, text, parsed);
            parsed.event.lineNumber = line.lineNumber;
            s.stream->AddEvent(&parsed, kept.result);
            s.stream->WriteRecord(line.lineNumber, &parsed, kept.result);
        }
        // Unmatched lines are passed on too, with their matched flag, after the line's capture
        // records.
        if (m_hitLines)
            m_hitLines->WriteHitLine(line.length, line.matched, m_run, marks.substr(line.marksStart, line.marksLength));
    }
}

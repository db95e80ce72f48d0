#include "console/filters/SplitPipeline.h"

#include "common/platform/LargePages.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <sys/stat.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using large_pages::MapInForWriting;
using large_pages::RoundUp;

BatchSlab::BatchSlab(size_t slotBytes, size_t slots) : m_slotBytes(RoundUp(std::max<size_t>(slotBytes, 1), 4096))
{
    const size_t bytes = RoundUp(m_slotBytes * slots, large_pages::kHugePage);
    void* base = large_pages::MapHuge(bytes);
    if (!base)
        return;
    m_base = static_cast<char*>(base);
    m_mapped = bytes;
    for (size_t i = slots; i-- > 0;)
        m_free.push_back(static_cast<uint32_t>(i));
}

BatchSlab::~BatchSlab()
{
    large_pages::Unmap(m_base, m_mapped);
}

void* BatchSlab::Take(size_t bytes)
{
    if (bytes > m_slotBytes)
        return nullptr;
    std::lock_guard lock(m_lock);
    if (m_free.empty())
        return nullptr;
    const uint32_t slot = m_free.back();
    m_free.pop_back();
    return m_base + size_t{slot} * m_slotBytes;
}

bool BatchSlab::Give(void* at)
{
    char* const p = static_cast<char*>(at);
    if (!m_base || p < m_base || p >= m_base + m_mapped)
        return false;
    std::lock_guard lock(m_lock);
    m_free.push_back(static_cast<uint32_t>(static_cast<size_t>(p - m_base) / m_slotBytes));
    return true;
}

void LineBatch::CutLines()
{
    lines.clear();
    values.clear();
    marks.clear();
    splits.clear();
    checks.clear();
    records = false;
    const char* base = data.data();
    size_t start = 0;   // of the line being cut
    // Each line made in its place: a copy put together on the stack first
    // is read back in pieces other than those it was written in, which
    // stalls the copy on every line.
    auto end = [&](size_t nl) {
        SplitLine& line = lines.emplace_back();
        line.start = static_cast<uint32_t>(start);
        line.length = static_cast<uint32_t>(nl + 1 - start);
        start = nl + 1;
    };
    size_t pos = 0;
    // A CR that no LF follows; one that ends the bytes counts when the file
    // ends there (not when a long line was cut there).
    bool lone = false;
    const auto loneAt = [&](size_t at) { return at + 1 < bytes ? base[at + 1] != '\n' : cutBytes == 0; };
#if defined(__SSE2__)
    // The line ends of 16 bytes at a time, from a mask of their places.
    const __m128i nl = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    for (; pos + 16 <= bytes; pos += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + pos));
        auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, nl)));
        const auto crs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, cr)));
        if (crs != 0) [[unlikely]]   // each CR against the byte after it, within the chunk or just past it
            lone |= (crs & ~(mask >> 1) & 0x7FFFu) != 0 || ((crs & 0x8000u) != 0 && loneAt(pos + 15));
        while (mask != 0) {
            end(pos + static_cast<size_t>(__builtin_ctz(mask)));
            mask &= mask - 1;
        }
    }
#endif
    for (; pos < bytes; ++pos) {
        if (base[pos] == '\n')
            end(pos);
        else if (base[pos] == '\r')
            lone |= loneAt(pos);
    }
    loneCarriageReturn = lone;
    if (start < bytes) {   // a last line without its line end
        SplitLine& line = lines.emplace_back();
        line.start = static_cast<uint32_t>(start);
        line.length = static_cast<uint32_t>(bytes - start);
    }
}

size_t LineBatch::CountLines() const
{
    const char* base = data.data();
    size_t count = 0;
    size_t pos = 0;
#if defined(__SSE2__)
    // Each line end found adds one to its byte's counter (a compare gives
    // -1 there); the counters are summed before any of them can overflow.
    const __m128i nl = _mm_set1_epi8('\n');
    while (pos + 16 <= bytes) {
        const size_t blocks = std::min<size_t>((bytes - pos) / 16, 255);
        __m128i counters = _mm_setzero_si128();
        for (size_t k = 0; k < blocks; ++k, pos += 16)
            counters = _mm_sub_epi8(
                counters, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(base + pos)), nl));
        const __m128i sums = _mm_sad_epu8(counters, _mm_setzero_si128());
        count += static_cast<size_t>(_mm_cvtsi128_si32(sums)) +
                 static_cast<size_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
    }
#endif
    for (; pos < bytes; ++pos)
        count += base[pos] == '\n' ? 1 : 0;
    if (bytes > 0 && base[bytes - 1] != '\n')   // a last line without its line end
        ++count;
    return count;
}

CaptureBatch& LineBatch::Capture(size_t i)
{
    while (captures.size() <= i)
        captures.push_back(std::make_unique<CaptureBatch>());
    return *captures[i];
}

static_assert(kMaxLineLength <= UINT16_MAX, "SplitLine::splitLength holds a split's length");

void KeepSplitValues(LineBatch& batch, SplitLine& line, const char* text, const ParsedLine& parsed, int fields)
{
    line.count = parsed.count;
    line.splitLength = static_cast<uint16_t>(parsed.splitLength);
    line.timeSet = parsed.event.eventTime != kUnsetEventTime;
    line.eventTime = line.timeSet ? parsed.event.eventTime : kNoEventTime;
    line.firstValue = static_cast<uint32_t>(batch.values.size());
    line.valueCount = fields;
    for (int k = 0; k < fields; ++k) {
        const FieldValue& v = parsed.values[k];
        SplitValue s;
        s.textPos = v.text ? static_cast<int32_t>(v.text - text) : -1;
        s.offset = v.offset;
        s.length = v.length;
        s.value = v.value;
        batch.values.push_back(s);
    }
    // (Field numbers are below kMaxFields, 128.)
    line.failedField = static_cast<int8_t>(parsed.failedField);
    if (line.failedField >= 0) [[unlikely]] {
        SplitValue s;
        s.offset = parsed.failedStart;
        s.length = parsed.failedLength;
        batch.values.push_back(s);
    }
}

void RestoreSplitValues(const LineBatch& batch, const SplitLine& line, const char* text, ParsedLine& parsed)
{
    parsed.count = line.count;
    parsed.splitLength = line.splitLength;
    if (line.timeSet)
        parsed.event.eventTime = line.eventTime;
    const SplitValue* s = batch.values.data() + line.firstValue;
    for (int k = 0; k < line.valueCount; ++k, ++s) {
        FieldValue& v = parsed.values[k];
        v.text = s->textPos >= 0 ? text + s->textPos : nullptr;
        v.offset = s->offset;
        v.length = s->length;
        v.value = s->value;
    }
    parsed.failedField = line.failedField;
    if (line.failedField >= 0) [[unlikely]] {
        parsed.failedStart = s->offset;
        parsed.failedLength = s->length;
    }
}

struct PipelineBatches {
    size_t batchBytes = 0;
    size_t count = 0;
    // Declared before the batches, which give their slots back as they go.
    std::unique_ptr<BatchSlab> bytesSlab;
    std::unique_ptr<BatchSlab> linesSlab;
    std::vector<std::unique_ptr<LineBatch>> all;
};

namespace {

// The most batches kept (some 70 MB at the usual batch size): the pipelines
// of many cores free theirs.
constexpr size_t kMaxKeptBatches = 16;

// The batches of the pipeline that ended last, until the next one takes
// them. Never destroyed, so that a pipeline ending while the program exits
// still finds it.
struct KeptBatches {
    std::mutex lock;
    std::unique_ptr<PipelineBatches> batches;
};

KeptBatches& Kept()
{
    static auto* kept = new KeptBatches;
    return *kept;
}

// The kept batches when they have this size and count, else null.
std::unique_ptr<PipelineBatches> TakeKept(size_t batchBytes, size_t count)
{
    KeptBatches& kept = Kept();
    std::lock_guard lock(kept.lock);
    if (kept.batches && kept.batches->batchBytes == batchBytes && kept.batches->count == count)
        return std::move(kept.batches);
    return nullptr;
}

} // namespace

void SplitPipeline::DropKeptBatches()
{
    std::unique_ptr<PipelineBatches> dropped;   // freed once the lock is let go
    std::lock_guard lock(Kept().lock);
    dropped = std::move(Kept().batches);
}

SplitPipeline::SplitPipeline(int fd, uint64_t start, SplitBatchFunction split, Options options)
    : m_fd(fd), m_start(start), m_split(std::move(split)), m_options(options)
{
    if (m_options.splitters < 1)
        m_options.splitters = 1;
    if (m_options.batchBytes < 4096)
        m_options.batchBytes = 4096;
    m_options.longLineBytes = std::max<size_t>(m_options.longLineBytes, 4096);
    m_options.batchBytes = std::min(m_options.batchBytes, m_options.longLineBytes);
    m_options.firstBatchBytes = std::clamp<size_t>(m_options.firstBatchBytes, 4096, m_options.batchBytes);
    const auto batches = static_cast<size_t>(m_options.batchesInFlight > 0 ? m_options.batchesInFlight
                                                                           : 2 * m_options.splitters + 4);
    m_batches = TakeKept(m_options.batchBytes, batches);
    if (!m_batches) {
        m_batches = std::make_unique<PipelineBatches>();
        m_batches->batchBytes = m_options.batchBytes;
        m_batches->count = batches;
        // A slot of bytes holds a batch and the start of a line cut by the
        // read before; a slot of lines holds a batch of lines of 64 bytes on
        // average.
        m_batches->bytesSlab = std::make_unique<BatchSlab>(BatchDataBytes(), batches);
        m_batches->linesSlab = std::make_unique<BatchSlab>(m_options.batchBytes / 64 * sizeof(SplitLine), batches);
        for (size_t i = 0; i < batches; ++i) {
            auto b = std::make_unique<LineBatch>();
            b->data = decltype(b->data)(SlabAllocator<char>(m_batches->bytesSlab.get()));
            b->lines = decltype(b->lines)(SlabAllocator<SplitLine>(m_batches->linesSlab.get()));
            m_batches->all.push_back(std::move(b));
        }
    }
    for (const auto& b : m_batches->all)
        m_free.push_back(b.get());
}

SplitPipeline::~SplitPipeline()
{
    Stop();
    // Every batch is back with the pipeline (its consumers are done with it
    // before the pipeline ends), and each is set up anew as it is read.
    if (m_batches->count > kMaxKeptBatches)
        return;
    std::unique_ptr<PipelineBatches> replaced;   // freed once the lock is let go
    std::lock_guard lock(Kept().lock);
    replaced = std::exchange(Kept().batches, std::move(m_batches));
}

void SplitPipeline::Start()
{
    m_threads.emplace_back([this](std::stop_token stop) { ReaderMain(stop); });
    for (int i = 0; i < m_options.splitters; ++i)
        m_threads.emplace_back([this](std::stop_token stop) { SplitterMain(stop); });
}

void SplitPipeline::Stop()
{
    {
        std::lock_guard lock(m_lock);
        m_stopped = true;
    }
    for (auto& t : m_threads)
        t.request_stop();
    m_freeChanged.notify_all();
    m_workChanged.notify_all();
    m_readyChanged.notify_all();
    m_threads.clear();   // joins
}

LineBatch* SplitPipeline::TakeFree(std::stop_token& stop)
{
    std::unique_lock lock(m_lock);
    m_freeChanged.wait(lock, stop, [this] { return !m_free.empty() || m_stopped; });
    if (stop.stop_requested() || m_stopped || m_free.empty())
        return nullptr;
    LineBatch* b = m_free.back();
    m_free.pop_back();
    return b;
}

void SplitPipeline::ReaderMain(std::stop_token stop)
{
    uint64_t offset = m_start;
    uint64_t sequence = 0;
    int64_t lines = 0;          // lines of the batches so far
    std::vector<char> carry;   // the start of a line cut by the end of the previous read
    size_t want = m_options.firstBatchBytes;   // bytes to read for the next batch
    const size_t longLine = m_options.longLineBytes;
    bool eof = false;
    while (!eof && !stop.stop_requested()) {
        LineBatch* b = TakeFree(stop);
        if (!b)
            break;
        b->sequence = sequence++;
        b->ready = false;
        b->offset = offset - carry.size();
        b->lineBase = lines;
        b->cutBytes = 0;
        if (b->data.size() < m_options.batchBytes + carry.size()) {
            // Room for the usual batch and carry, made once; nothing of the
            // old bytes is kept (the carry is copied from its own storage).
            b->data.clear();
            b->data.reserve(std::max(BatchDataBytes(), m_options.batchBytes + carry.size()));
            MapInForWriting(b->data.data(), b->data.capacity());
            b->data.resize(b->data.capacity());
        }
        // An empty carry (every first batch) may have no storage at all.
        if (!carry.empty())
            std::memcpy(b->data.data(), carry.data(), carry.size());
        size_t filled = carry.size();
        size_t room = filled + want;   // read no further for now
        want = std::min(want * 2, m_options.batchBytes);
        carry.clear();
        // Read until the batch holds at least one line end, or the file ends.
        // No read is longer than a batch, so every line after the batch's
        // first lies in one read and is never longer than the long-line
        // bound: only the first can be, and it is cut as soon as it is.
        size_t scanned = 0;
        size_t cut = 0;
        size_t carryFrom = 0;   // the next batch's first bytes: data[carryFrom, filled)
        while (true) {
            if (filled == room) {
                if (room == b->data.size())
                    b->data.resize(b->data.size() * 2);
                room = std::min(b->data.size(), filled + m_options.batchBytes);
            }
            const ssize_t got = ::pread(m_fd, b->data.data() + filled, room - filled, static_cast<off_t>(offset));
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                m_readError = true;
                eof = true;
                cut = carryFrom = filled;   // what was read still counts
                break;
            }
            if (got == 0) {
                eof = true;
                cut = carryFrom = filled;
                // Bytes without a line end, in a log cut shorter than what was read, are a line
                // torn by the cut, which the log no longer holds: they are not a line of the log.
                struct stat st {};
                if (filled > 0 && ::fstat(m_fd, &st) == 0 && S_ISREG(st.st_mode) &&
                    static_cast<uint64_t>(st.st_size) < offset) [[unlikely]]
                    cut = carryFrom = 0;
                break;
            }
            offset += static_cast<uint64_t>(got);
            filled += static_cast<size_t>(got);
            if (m_options.onRead)
                m_options.onRead(offset);
            const char* base = b->data.data();
            // The batch's first line end, when this read brought it.
            const void* firstEnd = std::memchr(base + scanned, '\n', filled - scanned);
            if (firstEnd != nullptr) {
                const auto end = static_cast<size_t>(static_cast<const char*>(firstEnd) - base);
                if (end + 1 > longLine) {
                    // A long line that ends in this read: kept in part, alone.
                    cut = longLine;
                    b->cutBytes = end + 1 - longLine;
                    carryFrom = end + 1;
                    break;
                }
                // Last line end of what was read: the batch ends behind it.
                size_t i = filled;
                while (base[i - 1] != '\n')
                    --i;
                cut = carryFrom = i;
                break;
            }
            scanned = filled;
            if (filled > longLine) {
                // A long line whose end is further on: its first bytes are
                // kept, the rest is read in chunks behind them up to its end
                // and only counted.
                cut = longLine;
                uint64_t skipped = filled - longLine;
                if (b->data.size() < longLine + m_options.batchBytes)
                    b->data.resize(longLine + m_options.batchBytes);
                char* const chunk = b->data.data() + longLine;
                const size_t chunkBytes = b->data.size() - longLine;
                carryFrom = filled = longLine;
                while (!stop.stop_requested()) {
                    const ssize_t n = ::pread(m_fd, chunk, chunkBytes, static_cast<off_t>(offset));
                    if (n < 0 && errno == EINTR)
                        continue;
                    if (n <= 0) {
                        if (n < 0)
                            m_readError = true;
                        eof = true;
                        break;
                    }
                    offset += static_cast<uint64_t>(n);
                    if (m_options.onRead)
                        m_options.onRead(offset);
                    const void* end = std::memchr(chunk, '\n', static_cast<size_t>(n));
                    if (end == nullptr) {
                        skipped += static_cast<uint64_t>(n);
                        continue;
                    }
                    const auto taken = static_cast<size_t>(static_cast<const char*>(end) - chunk) + 1;
                    skipped += taken;
                    carry.assign(chunk + taken, chunk + n);
                    break;
                }
                b->cutBytes = skipped;
                break;
            }
        }
        if (carryFrom < filled)
            carry.assign(b->data.begin() + static_cast<std::ptrdiff_t>(carryFrom),
                         b->data.begin() + static_cast<std::ptrdiff_t>(filled));
        b->bytes = cut;
        // Only counted here, where the count is needed for the next batch;
        // the splitter cuts the lines.
        b->lineCount = b->CountLines();
        lines += static_cast<int64_t>(b->lineCount);
        {
            std::lock_guard lock(m_lock);
            if (m_stopped)
                break;
            m_work.push_back(b);
            m_ordered.push_back(b);
        }
        m_workChanged.notify_one();
    }
    {
        std::lock_guard lock(m_lock);
        m_readDone = true;
    }
    m_workChanged.notify_all();
    m_readyChanged.notify_all();
}

void SplitPipeline::SplitterMain(std::stop_token stop)
{
    auto scratch = std::make_unique<ParsedLine>();
    while (true) {
        LineBatch* b = nullptr;
        {
            std::unique_lock lock(m_lock);
            m_workChanged.wait(lock, stop, [this] { return !m_work.empty() || m_readDone || m_stopped; });
            if (stop.stop_requested() || m_stopped)
                return;
            if (m_work.empty()) {
                if (m_readDone)
                    return;
                continue;
            }
            b = m_work.front();
            m_work.pop_front();
        }
        // Room for all the lines at once (and a few more, for the batches
        // that reuse it): no growing by steps, each of which copies the
        // lines and touches fresh memory.
        if (b->lines.capacity() < b->lineCount) {
            const size_t slotLines = m_options.batchBytes / 64;   // as many as a slot holds
            b->lines.clear();
            b->lines.reserve(b->lineCount <= slotLines ? slotLines : b->lineCount + b->lineCount / 8);
            MapInForWriting(b->lines.data(), b->lineCount * sizeof(SplitLine));
        }
        b->CutLines();
        m_split(*b, *scratch);
        bool next;   // the batch the consumer waits for
        {
            std::lock_guard lock(m_lock);
            b->ready = true;
            next = !m_ordered.empty() && m_ordered.front() == b;
        }
        if (next)
            m_readyChanged.notify_one();
    }
}

LineBatch* SplitPipeline::Next()
{
    std::unique_lock lock(m_lock);
    while (true) {
        if (m_stopped)
            return nullptr;
        if (!m_ordered.empty() && m_ordered.front()->ready) {
            LineBatch* b = m_ordered.front();
            m_ordered.pop_front();
            return b;
        }
        if (m_ordered.empty() && m_readDone)
            return nullptr;
        m_readyChanged.wait(lock);
    }
}

void SplitPipeline::Release(LineBatch* batch)
{
    if (!batch)
        return;
    {
        std::lock_guard lock(m_lock);
        m_free.push_back(batch);
    }
    m_freeChanged.notify_one();
}

void WriteBatchHitLines(HitLineList& list, int32_t run, const LineBatch& batch, size_t decided,
                        std::vector<HitLineList::HitLineWrite>& writes)
{
    constexpr size_t kUnderOneLock = 2048;   // readers of the list wait no longer than that
    const std::string_view marks(batch.marks);
    for (size_t first = 0; first < decided; first += kUnderOneLock) {
        const size_t end = std::min(decided, first + kUnderOneLock);
        writes.clear();
        if (batch.records) {
            for (size_t i = first; i < end; ++i) {
                const SplitLine& line = batch.lines[i];
                // Lines written on other cores: asked for a few lines ahead.
                if (i + 8 < end)
                    __builtin_prefetch(&line + 8);
                const size_t length = line.marksStart + line.marksLength + 2 - line.recordStart;
                writes.push_back({static_cast<int64_t>(batch.FileLength(line)), line.matched,
                                  marks.substr(line.recordStart, length)});
            }
            const int64_t firstLine = batch.lineBase + static_cast<int64_t>(first) + 1;
            if (list.WriteHitLineRecords(writes.data(), writes.size(), run, firstLine,
                                         batch.offset + batch.lines[first].start))
                continue;
            writes.clear();
        }
        for (size_t i = first; i < end; ++i) {
            const SplitLine& line = batch.lines[i];
            writes.push_back({static_cast<int64_t>(batch.FileLength(line)), line.matched,
                              marks.substr(line.marksStart, line.marksLength)});
        }
        list.WriteHitLines(writes.data(), writes.size(), run);
    }
}

OrderedBatchWriter::OrderedBatchWriter(Body body, SplitPipeline& pipe) : m_body(std::move(body)), m_pipe(pipe)
{
    m_thread = std::jthread([this] { Main(); });
}

OrderedBatchWriter::~OrderedBatchWriter()
{
    Finish();
}

void OrderedBatchWriter::Push(LineBatch* batch, size_t decided, int64_t first, int64_t tag)
{
    {
        std::lock_guard lock(m_lock);
        m_queue.push_back({batch, decided, first, tag});
    }
    m_changed.notify_one();
}

void OrderedBatchWriter::Finish()
{
    {
        std::lock_guard lock(m_lock);
        m_done = true;
    }
    m_changed.notify_one();
    if (m_thread.joinable())
        m_thread.join();
}

void OrderedBatchWriter::Main()
{
    while (true) {
        Item item{};
        {
            std::unique_lock lock(m_lock);
            m_changed.wait(lock, [this] { return !m_queue.empty() || m_done; });
            if (m_queue.empty())
                return;
            item = m_queue.front();
            m_queue.pop_front();
        }
        m_body(*item.batch, item.decided, item.first, item.tag);
        if (item.batch->holders.fetch_sub(1) == 1)
            m_pipe.Release(item.batch);
    }
}

std::vector<std::unique_ptr<OrderedBatchWriter>> StartBatchWriters(std::vector<OrderedBatchWriter::Body> bodies,
                                                                   SplitPipeline& pipe, unsigned cores)
{
    if (bodies.size() > 1 && cores <= 2) {
        bodies = {[each = std::move(bodies)](const LineBatch& b, size_t decided, int64_t first, int64_t tag) mutable {
            for (OrderedBatchWriter::Body& body : each)
                body(b, decided, first, tag);
        }};
    }
    std::vector<std::unique_ptr<OrderedBatchWriter>> writers;
    for (OrderedBatchWriter::Body& body : bodies)
        writers.push_back(std::make_unique<OrderedBatchWriter>(std::move(body), pipe));
    return writers;
}

void PassBatch(SplitPipeline& pipe, const std::vector<std::unique_ptr<OrderedBatchWriter>>& writers, LineBatch* batch,
               size_t decided, int64_t first, int64_t tag)
{
    if (writers.empty()) {
        pipe.Release(batch);
        return;
    }
    batch->holders.store(static_cast<int>(writers.size()));
    for (const auto& w : writers)
        w->Push(batch, decided, first, tag);
}

OrderedBatchWriter::Body HitLinesWriter(HitLineList& list, int32_t run, std::atomic<bool>* failed)
{
    return [&list, run, failed, writes = std::vector<HitLineList::HitLineWrite>()](
               const LineBatch& b, size_t decided, int64_t, int64_t) mutable {
        WriteBatchHitLines(list, run, b, decided, writes);
        if (failed && !list.RunWriteError(run).empty())
            failed->store(true, std::memory_order_relaxed);
    };
}

int SplitPipeline::PlanSplitters(unsigned cores, int others)
{
    const int64_t all = std::max<int64_t>(1, cores);
    const int64_t left = all - std::max(0, others - 1);
    return static_cast<int>(std::clamp<int64_t>(std::max(left, std::min<int64_t>(all, 2)), 1, 16));
}

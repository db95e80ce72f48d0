#include "console/results/CaptureAnalyzer.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include "console/results/CaptureFile.h"
#include "console/results/CaptureFileReader.h"
#include "console/results/EventWord.h"
#include "console/results/ResultSetFile.h"
#include "console/results/count/BigArray.h"
#include "console/results/count/OnThreads.h"
#include "common/platform/UsableCores.h"

namespace {

constexpr int32_t kVariableString = 0;
constexpr int32_t kFixedString = 20;
constexpr int32_t kEventColumnType = 21;
constexpr size_t kBlockRecords = 4096;  // records evaluated between two looks at the stop flags
// From this many records, or records of this many bytes, COUNT may take
// several threads: the first kProbeRecords are counted on one thread, and
// what they show (SummaryFunction::CountThreads) decides for the rest.
constexpr int64_t kParallelRecords = int64_t{1} << 20;
constexpr int64_t kParallelBytes = int64_t{16} << 20;
constexpr int64_t kProbeRecords = int64_t{1} << 18;
constexpr unsigned kMaxThreads = 8;
// Threads that read and count apart a COUNT of not too many keys, however
// long its file: past six the reads of the capture file went no faster, and
// each thread's table costs its memory and its adding up (10 M records of
// 65,536 keys on eight cores, medians of 15 runs: 0.079 s on four threads,
// 0.067 s on six, 0.074 s on eight).
constexpr unsigned kReadApartThreads = 6;
constexpr size_t kTimeOffset = 4;  // a record's column 0, the event time

// The leading decimal integer of `text` from `pos` (0 when there is none).
int32_t LeadingNumber(const std::string& text, size_t pos)
{
    int32_t value = 0;
    if (pos < text.size())
        std::from_chars(text.data() + pos, text.data() + text.size(), value);
    return value;
}

}  // namespace

bool IsSummaryFieldType(int32_t format)
{
    return (format >= 0 && format <= 3) || format == 20 || format == 21;
}

CaptureAnalyzer::CaptureAnalyzer(const std::string& capturePath, FieldMappedTest isFieldMapped)
    : m_path(capturePath), m_isFieldMapped(std::move(isFieldMapped))
{
    m_columnTypes.push_back(kEventColumnType);
    m_fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
    std::vector<int32_t> formats;
    struct stat st {};
    if (m_fd >= 0 && ::fstat(m_fd, &st) == 0 && ReadCaptureFileHeader(m_fd, formats)) {
        m_fileSize = st.st_size;
        m_columnTypes.insert(m_columnTypes.end(), formats.begin(), formats.end());
        const int64_t n = static_cast<int64_t>(formats.size());
        const int64_t header = 4 * (n + 1);
        m_recordCount = m_fileSize > header ? (m_fileSize - header) / (4 * (n + 2)) : 0;
        m_headerBytes = header;
        // Read after the header: entries of records the file gets later are
        // of records this analyzer does not count.
        m_held.Load(m_path);
    } else if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }

    const size_t vf = m_path.rfind("VF");
    if (vf != std::string::npos) {
        m_runSerial = LeadingNumber(m_path, vf + 2);
        size_t pos = vf + 2;
        if (pos < m_path.size() && (m_path[pos] == '-' || m_path[pos] == '+'))
            ++pos;
        while (pos < m_path.size() && m_path[pos] >= '0' && m_path[pos] <= '9')
            ++pos;
        if (pos < m_path.size() && m_path[pos] == '-')
            m_streamNumber = LeadingNumber(m_path, pos + 1);
    }
}

CaptureAnalyzer::~CaptureAnalyzer()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

int32_t CaptureAnalyzer::GetColumnType(int32_t column) const
{
    return column >= 0 && static_cast<size_t>(column) < m_columnTypes.size()
               ? m_columnTypes[static_cast<size_t>(column)]
               : -1;
}

std::string CaptureAnalyzer::DictionaryBase(int32_t column) const
{
    const size_t slash = m_path.find_last_of('/');
    size_t dot = m_path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        dot = m_path.size();
    return m_path.substr(0, dot) + "_" + std::to_string(column);
}

const SummaryFunction* CaptureAnalyzer::GetFunction(int32_t i) const
{
    return i >= 0 && static_cast<size_t>(i) < m_functions.size() ? &m_functions[static_cast<size_t>(i)]
                                                                 : nullptr;
}

void CaptureAnalyzer::SetTuples(const TupleList& tuples)
{
    m_tuples = tuples;
    m_active.clear();
    m_functions.clear();
    m_functions.resize(static_cast<size_t>(m_tuples.GetCount()));
    const int32_t columnCount = static_cast<int32_t>(m_columnTypes.size());

    for (int32_t i = 0; i < m_tuples.GetCount(); ++i) {
        const TupleSpec& tuple = m_tuples.GetTuple(i);
        SummaryFunction& function = m_functions[static_cast<size_t>(i)];
        const std::string& name = tuple.GetFunctionName();
        const int32_t fields = tuple.GetFieldCount();
        // A tuple without fields or with a column the capture does not have
        // gets no values: its result file stays empty.
        if (fields < 1)
            continue;
        std::vector<int32_t> columns;
        bool inRange = true;
        for (int32_t f = 0; f < fields; ++f) {
            const int32_t column = tuple.GetCaptureColumn(f);
            inRange = inRange && column >= 0 && column < columnCount;
            columns.push_back(column);
        }
        if (!inRange)
            continue;

        const int32_t column = columns[0];
        const int32_t firstType = GetColumnType(column);
        const bool isCount = SummaryFunctionIsCount(name);
        const bool mapped = m_isFieldMapped &&
                            m_isFieldMapped(m_tuples.GetFilterName(), tuple.GetFieldName(0),
                                            m_tuples.GetSourceName());
        const bool acceptsText = SummaryFunctionApplies(name, SV_TEXT);
        const std::string base = DictionaryBase(column);
        const std::vector<TypedValue>& parameters = tuple.GetParameters();

        // The result of the setup is not needed: a refused function takes no
        // values and leaves its result file empty.
        if (fields >= 2) {
            function.Setup(name, SV_BYTE_KEY, parameters, {}, true, {});
        } else if (firstType == kVariableString) {
            function.Setup(name, SV_DICTIONARY_ID, parameters, base, true, {});
        } else if (firstType == kFixedString) {
            function.Setup(name, SV_FIXED_STRING, parameters, base, true, tuple.GetFieldFormat(0));
        } else if (m_tuples.IsMapped() && mapped) {
            function.Setup(name, SV_DICTIONARY_ID, parameters, base, true, {});
        } else {
            function.Setup(name, firstType, parameters, base, true, {});
        }

        // COUNT over several fields chooses between sorting and hashing by
        // the keys the whole file is expected to bring.
        function.SetExpectedRecords(m_recordCount);
        function.SetMarksKnown(m_held.Known());

        const bool evaluated = (fields == 1 || isCount) &&
                               (!m_tuples.IsMapped() || firstType == kFixedString || !mapped || acceptsText);
        if (evaluated && function.GetCode() != SF_NONE) {
            // Column c of the capture is word 1 + c of a record (word 0 is the line number).
            ActiveTuple active{&function, {}};
            for (const int32_t c : columns)
                active.offsets.push_back(4 * (1 + static_cast<size_t>(c)));
            m_active.push_back(std::move(active));
        }
    }
}

namespace {
// The records from `first` on, of `count`, whose event the capture does not
// hold: the writer notes each in the held list (kEventNotHeld), which is
// sorted by record.
int64_t EventsNotHeld(const value_marks::HeldList& held, int64_t first, size_t count)
{
    const std::vector<value_marks::Entry>& entries = held.Entries();
    if (entries.empty())
        return 0;
    auto byRecord = [](const value_marks::Entry& e, int64_t record) { return e.record < record; };
    const auto from = std::lower_bound(entries.begin(), entries.end(), first, byRecord);
    const auto to = std::lower_bound(from, entries.end(), first + static_cast<int64_t>(count), byRecord);
    return std::count_if(from, to, [](const value_marks::Entry& e) {
        return e.field == kEventField && e.kind == value_marks::kEventNotHeld;
    });
}
}  // namespace

void CaptureAnalyzer::EvaluateRecords(const unsigned char* records, size_t count, size_t recordBytes,
                                      unsigned threads, int64_t firstRecord)
{
    const std::vector<value_marks::Entry>& held = m_held.Entries();
    auto byRecord = [](const value_marks::Entry& e, int64_t record) { return e.record < record; };
    const auto from = held.empty() ? held.end() : std::lower_bound(held.begin(), held.end(), firstRecord, byRecord);
    const auto to = held.empty() ? held.end()
                                 : std::lower_bound(from, held.end(), firstRecord + static_cast<int64_t>(count), byRecord);
    for (ActiveTuple& tuple : m_active) {
        // Records whose key word equals a mark but is not one (the held list)
        // go one by one, with their kind; a key of several fields is taken
        // as its words say.
        size_t done = 0;
        if (tuple.offsets.size() == 1) {
            // The field of the key: column c is word 1 + c, field c - 1.
            const auto field = static_cast<int32_t>(tuple.offsets[0] / 4) - 2;
            for (auto it = from; it != to; ++it) {
                if (it->field != field || !value_marks::IsWordKind(it->kind))
                    continue;
                const auto local = static_cast<size_t>(it->record - firstRecord);
                if (local > done)
                    tuple.function->AddRecords(records + done * recordBytes, local - done, recordBytes, kTimeOffset,
                                               tuple.offsets.data(), 1, threads);
                const unsigned char* record = records + local * recordBytes;
                tuple.function->AddKindedValue(capture_io::GetLE32(record + tuple.offsets[0]), it->kind,
                                               capture_io::GetLE32(record + kTimeOffset));
                done = local + 1;
            }
        } else if (from != to) {
            // A key of several fields: a record with an entry for any of its
            // words goes with the kind of each.
            const size_t fields = tuple.offsets.size();
            std::vector<int32_t> kinds(fields);
            std::vector<unsigned char> key(4 * fields);
            for (auto it = from; it != to;) {
                const int64_t record = it->record;
                std::fill(kinds.begin(), kinds.end(), value_marks::kMark);
                bool kinded = false;
                for (; it != to && it->record == record; ++it) {
                    for (size_t f = 0; f < fields; ++f) {
                        if (!value_marks::IsWordKind(it->kind) ||
                            it->field != static_cast<int32_t>(tuple.offsets[f] / 4) - 2)
                            continue;
                        kinds[f] = it->kind;
                        kinded = true;
                    }
                }
                if (!kinded)
                    continue;
                const auto local = static_cast<size_t>(record - firstRecord);
                if (local > done)
                    tuple.function->AddRecords(records + done * recordBytes, local - done, recordBytes, kTimeOffset,
                                               tuple.offsets.data(), fields, threads);
                const unsigned char* at = records + local * recordBytes;
                for (size_t f = 0; f < fields; ++f)
                    std::memcpy(key.data() + 4 * f, at + tuple.offsets[f], 4);
                tuple.function->AddKindedKey(key.data(), fields, kinds.data(), capture_io::GetLE32(at + kTimeOffset));
                done = local + 1;
            }
        }
        if (done < count)
            tuple.function->AddRecords(records + done * recordBytes, count - done, recordBytes, kTimeOffset,
                                       tuple.offsets.data(), tuple.offsets.size(), threads);
    }
}

void CaptureAnalyzer::Run(std::atomic<int64_t>* counter, std::stop_token stop)
{
    if (counter != nullptr)
        counter->store(1, std::memory_order_relaxed);
    m_eventsLeftOut = 0;
    if (m_fd < 0)
        return;
    const size_t recordBytes = 4 * (m_columnTypes.size() + 1);
    // Several threads only over a regular file: a pipe is read as it comes.
    struct stat st {};
    const bool regular = ::fstat(m_fd, &st) == 0 && S_ISREG(st.st_mode);
    unsigned threads = regular ? m_threads : 1;
    // Left to the analyzer, a large file is counted on one thread until the
    // first records show whether its keys are worth more.
    const off_t start = ::lseek(m_fd, 0, SEEK_CUR);
    const bool probe = threads == 0 && start >= 0 && !m_active.empty() &&
                       (m_recordCount >= kParallelRecords ||
                        m_recordCount * static_cast<int64_t>(recordBytes) >= kParallelBytes);
    if (threads == 0)
        threads = 1;
    int64_t evaluated = 0;
    // The number of the first record read from here.
    const int64_t firstRecord =
        start >= m_headerBytes ? (static_cast<int64_t>(start) - m_headerBytes) / static_cast<int64_t>(recordBytes) : 0;
    auto aborted = [&] { return m_abort.load(std::memory_order_relaxed) || stop.stop_requested(); };
    if (threads > 1) {
        RunBlocks(counter, recordBytes, threads, aborted, 0);
        return;
    }
    // The threads the active functions are best given for the rest of the file.
    auto chooseThreads = [&] {
        const unsigned available = std::min(UsableCores(), kMaxThreads);
        unsigned wanted = 1;
        for (const ActiveTuple& tuple : m_active)
            wanted = std::max(wanted, m_threadChoice ? m_threadChoice(*tuple.function, available)
                                                     : tuple.function->CountThreads(available));
        // A COUNT of few keys, the only tuple evaluated, is read and counted
        // apart by each thread (RunBlocks) on kReadApartThreads threads (or
        // the cores there are), however many the records.
        if (m_active.size() == 1 && m_active.front().function->CountsReadApart(m_active.front().offsets.size()))
            wanted = std::min(available, kReadApartThreads);
        return wanted;
    };
    const size_t chunk = std::max<size_t>(1, (size_t{1} << 20) / recordBytes) * recordBytes;
    // In COUNT's large-array memory (a huge page where the system gives one).
    summary_count::BigArray<unsigned char> buffer(chunk, false);
    size_t carried = 0;  // bytes of a partial record kept from the last read

    while (!aborted()) {
        const ssize_t n = ::read(m_fd, buffer.data() + carried, chunk - carried);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;  // the end of the file, or a read error: what was read counts
        const size_t available = carried + static_cast<size_t>(n);
        size_t offset = 0;
        bool stopped = false;
        // Records go to the functions a block at a time; a stop is seen
        // between two blocks.
        while (offset + recordBytes <= available) {
            if (aborted()) {
                stopped = true;
                break;
            }
            size_t count = std::min(kBlockRecords, (available - offset) / recordBytes);
            if (probe && evaluated < kProbeRecords)
                count = std::min(count, static_cast<size_t>(kProbeRecords - evaluated));
            m_eventsLeftOut += EventsNotHeld(m_held, firstRecord + evaluated, count);
            if (!m_active.empty())
                EvaluateRecords(buffer.data() + offset, count, recordBytes, 1, firstRecord + evaluated);
            offset += count * recordBytes;
            evaluated += static_cast<int64_t>(count);
            if (counter != nullptr)
                counter->store(1 + evaluated, std::memory_order_relaxed);
            if (probe && evaluated == kProbeRecords) {
                const unsigned wanted = chooseThreads();
                if (wanted > 1) {
                    // The rest from the first record not yet counted, on several threads.
                    ::lseek(m_fd, start + static_cast<off_t>(evaluated) * static_cast<off_t>(recordBytes), SEEK_SET);
                    RunBlocks(counter, recordBytes, wanted, aborted, evaluated);
                    return;
                }
            }
        }
        if (counter != nullptr)
            counter->store(1 + evaluated, std::memory_order_relaxed);
        if (stopped)
            break;
        carried = available - offset;
        if (carried > 0)
            std::memmove(buffer.data(), buffer.data() + offset, carried);
    }
}

namespace {

// Reads `length` bytes of `fd` from `offset` into `to`, in up to `parts`
// slices read at once, each on a thread of its own. Returns the bytes read
// from `offset` on without a gap: a slice that comes back short (the file
// ends there now, or a read fails) ends them, whatever later slices read.
size_t ReadSlices(int fd, unsigned char* to, size_t length, off_t offset, unsigned parts)
{
    constexpr size_t kSliceUnit = size_t{1} << 16;
    parts = static_cast<unsigned>(std::clamp<size_t>(length / (size_t{1} << 20), 1, std::max(1u, parts)));
    std::vector<size_t> bounds(parts + 1, length);
    for (unsigned i = 0; i < parts; ++i)
        bounds[i] = std::min(length, length * i / parts / kSliceUnit * kSliceUnit);
    std::vector<size_t> got(parts, 0);
    auto read = [&](unsigned i) {
        const size_t from = bounds[i], want = bounds[i + 1] - from;
        size_t& done = got[i];
        while (done < want) {
            const ssize_t n = ::pread(fd, to + from + done, want - done, offset + static_cast<off_t>(from + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
    };
    summary_count::RunOnThreads(parts, [&](size_t i) { read(static_cast<unsigned>(i)); });
    size_t whole = 0;
    for (unsigned i = 0; i < parts; ++i) {
        whole += got[i];
        if (got[i] < bounds[i + 1] - bounds[i])
            break;
    }
    return whole;
}

}  // namespace

void CaptureAnalyzer::RunBlocks(std::atomic<int64_t>* counter, size_t recordBytes, unsigned threads,
                                const std::function<bool()>& aborted, int64_t evaluated)
{
    // Large blocks, so that each pays for its threads many times over. A
    // block is read into memory of the run's own by several threads at once
    // rather than counted where a mapping of the file lies: a file cut short
    // while a block is read then gives short reads, and the run ends where
    // the file now ends (mapped pages past the end would fault).
    const size_t chunk = std::max<size_t>(1, (size_t{16} << 20) / recordBytes) * recordBytes;
    const off_t start = ::lseek(m_fd, 0, SEEK_CUR);
    struct stat st {};
    if (start < 0 || ::fstat(m_fd, &st) != 0 || st.st_size <= start)
        return;
    // The records of the file as it was when the run began.
    const auto end = static_cast<size_t>(st.st_size);
    size_t at = static_cast<size_t>(start);
    // The block's memory is that of COUNT's large arrays (huge pages where
    // the system gives them: a 16 MB buffer of small pages costs more to take
    // in than its records take to count on some machines).
    struct Block {
        unsigned char* data = nullptr;
        size_t bytes = 0;
        ~Block() { summary_count::GiveArrayMemory(data, bytes); }
    } block;
    while (end - at >= recordBytes && !aborted()) {
        size_t count = std::min(end - at, chunk) / recordBytes;
        if (m_beforeBlock)
            m_beforeBlock();
        // A file cut short meanwhile ends the run where it now ends.
        struct stat now {};
        if (::fstat(m_fd, &now) != 0 || now.st_size < 0)
            break;
        if (static_cast<size_t>(now.st_size) < at + count * recordBytes)
            count = static_cast<size_t>(now.st_size) > at ? (static_cast<size_t>(now.st_size) - at) / recordBytes : 0;
        if (count == 0)
            break;
        if (m_beforeRead)
            m_beforeRead();
        const size_t want = count * recordBytes;
        size_t got = 0;
        // A COUNT of few keys, the only tuple evaluated, has each thread read
        // its share of the block a little at a time and count it while it is
        // in the thread's cache.
        int64_t read = -1;
        std::atomic<bool> ended{false};  // a read came back short
        // (Not where the held list has entries: those records go one by one.)
        if (m_active.size() == 1 && m_held.Entries().empty()) {
            const int fd = m_fd;
            const size_t blockAt = at;
            auto reader = [fd, blockAt, recordBytes, &ended](size_t from, size_t bytes, void* to) {
                size_t done = 0;
                while (done < bytes) {
                    const ssize_t n = ::pread(fd, static_cast<unsigned char*>(to) + done, bytes - done,
                                              static_cast<off_t>(blockAt + from * recordBytes + done));
                    if (n < 0 && errno == EINTR)
                        continue;
                    if (n <= 0) {
                        ended.store(true, std::memory_order_relaxed);
                        break;
                    }
                    done += static_cast<size_t>(n);
                }
                return done;
            };
            const ActiveTuple& tuple = m_active.front();
            read = tuple.function->AddReadRecords(reader, count, recordBytes, kTimeOffset, tuple.offsets.data(),
                                                  tuple.offsets.size(), threads);
        }
        if (read >= 0) {
            // A read that came back short: the file ends there now, and the
            // run ends with what was read.
            count = static_cast<size_t>(read);
            got = ended.load(std::memory_order_relaxed) ? 0 : want;
        } else {
            if (block.data == nullptr) {
                block.bytes = std::min(chunk, end - at);
                block.data = static_cast<unsigned char*>(summary_count::TakeArrayMemory(block.bytes, false));
                if (block.data == nullptr)
                    throw std::bad_alloc();
            }
            got = ReadSlices(m_fd, block.data, want, static_cast<off_t>(at), threads);
            count = got / recordBytes;
            m_eventsLeftOut += EventsNotHeld(
                m_held, (static_cast<int64_t>(at) - m_headerBytes) / static_cast<int64_t>(recordBytes), count);
            if (count > 0 && !m_active.empty())
                EvaluateRecords(block.data, count, recordBytes, threads,
                                (static_cast<int64_t>(at) - m_headerBytes) / static_cast<int64_t>(recordBytes));
        }
        at += count * recordBytes;
        evaluated += static_cast<int64_t>(count);
        if (counter != nullptr)
            counter->store(1 + evaluated, std::memory_order_relaxed);
        if (got < want)
            break;  // the file ends here now, or cannot be read further
    }
    ::lseek(m_fd, static_cast<off_t>(at), SEEK_SET);
}

bool CaptureAnalyzer::WriteTupleResults()
{
    m_writeError.clear();
    bool ok = true;
    auto fail = [&](const std::string& path, int error) {
        ok = false;
        if (!m_writeError.empty())
            m_writeError += '\n';
        m_writeError += "Cannot write the result file " + path + ": " + std::strerror(error);
    };
    for (size_t i = 0; i < m_functions.size(); ++i) {
        const std::string path = ResultSetFileName(m_path, static_cast<int32_t>(i));
        std::FILE* file = std::fopen(path.c_str(), "wbe");
        if (file == nullptr) {
            fail(path, errno);
            continue;
        }
        std::setvbuf(file, nullptr, _IOFBF, 64 * 1024);
        // False here also means "no rows" (a function without values): only
        // the stream's error state tells a failed write.
        m_functions[i].WriteResults(file);
        int error = std::ferror(file) ? (errno ? errno : EIO) : 0;
        if (std::fclose(file) != 0 && error == 0)
            error = errno ? errno : EIO;
        if (error != 0)
            fail(path, error);
        // What the rows cannot say themselves, in the list beside them (a
        // capture without a held list leaves its results without one too,
        // but for what its functions left out and their exact results).
        value_marks::HeldList notes;
        notes.SetKnown(true);
        notes.Entries() = m_functions[i].ResultNotes();
        if (m_eventsLeftOut > 0)
            notes.Entries().push_back({m_eventsLeftOut, 0, value_marks::kLeftEvents});
        if (m_held.Known() || !notes.Entries().empty()) {
            if (!notes.Save(path))
                fail(value_marks::HeldListPath(path).string(), errno ? errno : EIO);
        } else {
            std::error_code ec;
            std::filesystem::remove(value_marks::HeldListPath(path), ec);
        }
    }
    return ok;
}

/*
 * Formats and parses hit-line records, names a run's files and writes them. A LineSet buffers the
 * records it is given, notes an index entry before each block of 1000, and Flush puts both buffers
 * out with positioned writes. A set made by CreateSharing can start as a hard link to another
 * set's line file and only count along through AppendSameAs, until StopSharing gives it a copy.
 * After a write error a set drops further bytes while its counts go on. The files must be created
 * before records are added, and Flush must run before they are read through the descriptors.
 */
#include "console/logs/HitLineFiles.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <mutex>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

// Reads hexadecimal digits at `pos`; at least one, at most 16.
bool ParseHex(std::string_view s, size_t& pos, uint64_t& value)
{
    value = 0;
    const size_t start = pos;
    while (pos < s.size()) {
        const char c = s[pos];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            break;
        // A seventeenth digit is refused, since it would push the top digit out of the 64 bits.
        if (pos - start == 16)
            return false;
        value = value << 4 | static_cast<uint64_t>(d);
        ++pos;
    }
    return pos > start;
}

// Moves pos only on a match, which lets the parsers chain their steps with || and stop at the
// first that fails.
bool Expect(std::string_view s, size_t& pos, char c)
{
    if (pos < s.size() && s[pos] == c) {
        ++pos;
        return true;
    }
    return false;
}

bool WriteAllAt(int fd, const char* data, size_t size, uint64_t offset)
{
    while (size > 0) {
        // pwrite may take fewer bytes than asked, hence the loop; it leaves the descriptor's own
        // position alone. A return of 0 counts as failure, or the loop might never end.
        const ssize_t n = ::pwrite(fd, data, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return true;
}

int CreateExclusive(const std::filesystem::path& path, std::string* error)
{
    int fd;
    do {
        // O_EXCL makes an existing name fail instead of being reused. Read access is needed as
        // well: StopSharing copies through such a descriptor.
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0 && error)
        *error = "Cannot create " + path.string() + ": " + std::strerror(errno);
    return fd;
}

// Copies the first `size` bytes of `in` to the start of `out` (both regular
// files), in the kernel where the file systems allow it.
bool CopyStart(int in, int out, uint64_t size)
{
    // Both offsets are advanced by copy_file_range itself, so when the loop breaks off, the
    // buffered copy goes on from where the kernel stopped.
    auto inAt = static_cast<off_t>(0), outAt = static_cast<off_t>(0);
    while (size > 0) {
        const ssize_t n = ::copy_file_range(in, &inAt, out, &outAt, static_cast<size_t>(size), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP))
            break;   // copied through a buffer below
        if (n <= 0)
            return false;
        size -= static_cast<uint64_t>(n);
    }
    std::vector<char> buffer(size > 0 ? size_t{1} << 20 : 0);
    while (size > 0) {
        const ssize_t n = ::pread(in, buffer.data(), static_cast<size_t>(std::min<uint64_t>(size, buffer.size())), inAt);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || !WriteAllAt(out, buffer.data(), static_cast<size_t>(n), static_cast<uint64_t>(outAt)))
            return false;
        inAt += n;
        outAt += n;
        size -= static_cast<uint64_t>(n);
    }
    return true;
}

void PutLE64(std::string& out, uint64_t v)
{
    // Shifting instead of copying memory gives the same bytes on any machine: 0x1234 goes out as
    // 34 12 and six zero bytes.
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Marks beyond this are not marks of any line (a damaged record).
constexpr uint64_t kMaxMarkValue = uint64_t{1} << 40;

} // namespace

bool AppendFieldMark(std::string& marks, int64_t start, int64_t length, int32_t colour)
{
    // Put together first, appended at once.
    char mark[kMaxFieldMarkBytes];
    char* p = PutFieldMark(mark, start, length, colour);
    if (p == mark)
        return false;
    marks.append(mark, static_cast<size_t>(p - mark));
    return true;
}

bool AppendFailedFieldMark(std::string& marks, int64_t start, int64_t length, int32_t field)
{
    char mark[kMaxFailedFieldMarkBytes];
    char* p = PutFailedFieldMark(mark, start, length, field);
    if (p == mark)
        return false;
    marks.append(mark, static_cast<size_t>(p - mark));
    return true;
}

void AppendHitLineHead(std::string& out, int64_t lineNumber, uint64_t sourceOffset)
{
    char head[kMaxHitLineHeadBytes];
    const char* p = PutHitLineHead(head, lineNumber, sourceOffset);
    out.append(head, static_cast<size_t>(p - head));
}

void AppendHitLineRecord(std::string& out, int64_t lineNumber, uint64_t sourceOffset, std::string_view marks)
{
    AppendHitLineHead(out, lineNumber, sourceOffset);
    out.append(marks);
    out.append("\r\n", 2);
}

bool ParseHitLineNumber(std::string_view record, int64_t& lineNumber)
{
    size_t pos = 0;
    uint64_t n;
    if (!ParseHex(record, pos, n) || !Expect(record, pos, '.'))
        return false;
    lineNumber = static_cast<int64_t>(n);
    return true;
}

bool ParseHitLineRecord(std::string_view record, int64_t& lineNumber, uint64_t& sourceOffset)
{
    size_t pos = 0;
    uint64_t n;
    if (!ParseHex(record, pos, n) || !Expect(record, pos, '.') || !ParseHex(record, pos, sourceOffset) ||
        !Expect(record, pos, ':'))
        return false;
    lineNumber = static_cast<int64_t>(n);
    return true;
}

std::vector<FieldMark> ParseFieldMarks(std::string_view record)
{
    std::vector<FieldMark> marks;
    size_t pos = record.find(':');
    if (pos == std::string_view::npos)
        return marks;
    ++pos;
    for (;;) {
        const size_t end = record.find(':', pos);
        if (end == std::string_view::npos)
            break;
        // The token keeps its closing colon, so p must end at its size. From
        // "3.d4:0.f.0:10.9.1:\r\n" come the marks (0, 15, 0) and (16, 9, 1); then no colon is
        // left. A "!" token fails at its first character and ends the list.
        const std::string_view token = record.substr(pos, end - pos + 1);
        size_t p = 0;
        uint64_t start, length, colour;
        if (!ParseHex(token, p, start) || !Expect(token, p, '.') || !ParseHex(token, p, length) ||
            !Expect(token, p, '.') || !ParseHex(token, p, colour) || !Expect(token, p, ':') || p != token.size() ||
            start > kMaxMarkValue || length > kMaxMarkValue)
            break;
        marks.push_back(FieldMark{static_cast<int64_t>(start), static_cast<int64_t>(length),
                                  static_cast<int32_t>(colour & 0x7FFFFFFF)});
        pos = end + 1;
    }
    return marks;
}

bool ParseFailedFieldMark(std::string_view record, FailedFieldMark& out)
{
    // The marks, then the token.
    size_t pos = record.find(':');
    if (pos == std::string_view::npos)
        return false;
    ++pos;
    for (;;) {
        const size_t end = record.find(':', pos);
        if (end == std::string_view::npos)
            return false;
        const std::string_view token = record.substr(pos, end - pos + 1);
        size_t p = 0;
        uint64_t start, length, third;
        const bool failed = !token.empty() && token[0] == '!';
        if (failed)
            ++p;
        // Plain marks on the way must parse too: a damaged one ends the search with false. After
        // "!5.3.2:" out holds start 5, length 3, field 2.
        if (!ParseHex(token, p, start) || !Expect(token, p, '.') || !ParseHex(token, p, length) ||
            !Expect(token, p, '.') || !ParseHex(token, p, third) || !Expect(token, p, ':') || p != token.size() ||
            start > kMaxMarkValue || length > kMaxMarkValue)
            return false;
        if (failed) {
            if (third > INT32_MAX)
                return false;
            out = FailedFieldMark{static_cast<int64_t>(start), static_cast<int64_t>(length),
                                  static_cast<int32_t>(third)};
            return true;
        }
        pos = end + 1;
    }
}

std::filesystem::path MakeHitLineRunBase(const std::filesystem::path& resultFolder, std::string_view kind,
                                         std::string* error)
{
    if (resultFolder.empty()) {
        if (error)
            *error = "The result folder is not set";
        return {};
    }
    const auto tmp = resultFolder / "tmp";
    std::error_code ec;
    std::filesystem::create_directory(tmp, ec);

    // Milliseconds since 1970, never the same twice in this process, and
    // skipping any name whose files exist already.
    static std::mutex lock;
    static int64_t last = 0;
    // Held from reading the clock until `last` is set, so two threads cannot take the same stamp.
    std::lock_guard guard(lock);
    int64_t stamp = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    // Covers two runs in one millisecond and a clock set back: with last at 5000 and the clock at
    // 4990, the stamp is 5001.
    if (stamp <= last)
        stamp = last + 1;
    for (;; ++stamp) {
        const std::string name =
            std::string(kind) + std::to_string(stamp / 1000) + "-" + std::to_string(stamp % 1000);
        const auto base = tmp / name;
        bool taken = false;
        // One existing name of the six is enough to skip the stamp. Nothing is reserved on disk,
        // so another process can still take the name; CreateExclusive then fails rather than
        // overwrite.
        for (const char* suffix : kHitLineFileSuffixes) {
            if (std::filesystem::exists(base.string() + suffix, ec)) {
                taken = true;
                break;
            }
        }
        if (!taken) {
            last = stamp;
            return base;
        }
    }
}

// ---- LineSet ---------------------------------------------------------------

LineSet::~LineSet()
{
    Close();
}

bool LineSet::Create(const std::filesystem::path& linePath, const std::filesystem::path& indexPath,
                     std::string* error)
{
    const int lineFd = CreateExclusive(linePath, error);
    if (lineFd < 0 || !TakeFiles(lineFd, linePath, indexPath, error))
        return false;
    m_linePending.reserve(kFlushBytes + 4096);
    return true;
}

bool LineSet::TakeFiles(int lineFd, const std::filesystem::path& linePath, const std::filesystem::path& indexPath,
                        std::string* error)
{
    const int indexFd = CreateExclusive(indexPath, error);
    if (indexFd < 0) {
        ::close(lineFd);
        ::unlink(linePath.c_str());
        return false;
    }
    // Set only when both files exist; after a failure the set keeps its descriptors at -1.
    m_lineFd = lineFd;
    m_indexFd = indexFd;
    m_linePath = linePath;
    m_indexPath = indexPath;
    return true;
}

bool LineSet::CreateSharing(LineSet& all, const std::filesystem::path& linePath,
                            const std::filesystem::path& indexPath, std::string* error)
{
    // A second name is right only while neither set holds a line and this one has no file;
    // otherwise the set gets files of its own.
    if (all.m_lineFd < 0 || all.LineCount() != 0 || LineCount() != 0 || m_lineFd >= 0)
        return Create(linePath, indexPath, error);
    int rc;
    do {
        rc = ::link(all.m_linePath.c_str(), linePath.c_str());
    } while (rc < 0 && errno == EINTR);
    if (rc < 0) {
        if (errno == EEXIST) {   // never over an existing file
            if (error)
                *error = "Cannot create " + linePath.string() + ": " + std::strerror(errno);
            return false;
        }
        return Create(linePath, indexPath, error);   // no second names here
    }
    int lineFd;
    do {
        // Opened by its new name, so the check below sees what the link really made, and so that
        // StopSharing and Close can act on this descriptor without touching that of `all`.
        lineFd = ::open(linePath.c_str(), O_RDWR | O_CLOEXEC);
    } while (lineFd < 0 && errno == EINTR);
    if (lineFd < 0) {
        if (error)
            *error = "Cannot open " + linePath.string() + ": " + std::strerror(errno);
        ::unlink(linePath.c_str());
        return false;
    }
    // Only a second name of the very same file is shared: a file system that
    // made a copy instead gets files of their own.
    struct stat mine {}, theirs {};
    if (::fstat(lineFd, &mine) != 0 || ::fstat(all.m_lineFd, &theirs) != 0 || mine.st_dev != theirs.st_dev ||
        mine.st_ino != theirs.st_ino) {
        ::close(lineFd);
        ::unlink(linePath.c_str());
        return Create(linePath, indexPath, error);
    }
    if (!TakeFiles(lineFd, linePath, indexPath, error))
        return false;
    // A plain pointer: `all` must stay alive until this set stops sharing or closes, as Flush
    // calls it.
    m_sharing = &all;
    return true;
}

void LineSet::StopSharing()
{
    LineSet* const all = m_sharing;
    if (!all)
        return;
    m_sharing = nullptr;
    m_linePending.reserve(kFlushBytes + 4096);
    // The records so far are the first m_lineBytes bytes of the shared file:
    // copied into a new file, which this set's descriptor then refers to, and
    // which then takes the set's name. Until the descriptor is moved, a
    // failure leaves it on the shared file, but no longer writing (m_error).
    std::filesystem::path part = m_linePath;
    part += "~";
    int fd = -1;
    // The order matters: `all` must have its buffered records in the file before the copy, and the
    // descriptor moves only once the copy is whole. dup2 keeps the number of m_lineFd, so a reader
    // holding it goes on with the new file.
    const bool own = all->Flush() && all->m_lineFlushed >= m_lineBytes &&
                     (fd = CreateExclusive(part, nullptr)) >= 0 && CopyStart(all->m_lineFd, fd, m_lineBytes) &&
                     ::dup2(fd, m_lineFd) >= 0;
    // The rename replaces this set's name alone; the shared file lives on under the name of `all`.
    const bool named = own && ::rename(part.c_str(), m_linePath.c_str()) == 0;
    if (fd >= 0) {
        ::close(fd);
        if (!named)
            ::unlink(part.c_str());
    }
    if (!named)
        Failed(m_linePath);
    // The copy holds exactly the bytes so far, so the next write lands right after them.
    m_lineFlushed = m_lineBytes;
}

void LineSet::AddIndexEntry(const HitLineIndexEntry& entry)
{
    m_index.push_back(entry);
    PutLE64(m_indexPending, entry.recordOffset);
    PutLE64(m_indexPending, entry.sourceOffset);
}

void LineSet::Append(std::string_view record, uint64_t sourceOffset)
{
    if (m_sharing) [[unlikely]]
        StopSharing();
    const int64_t c = m_lineCount.load(std::memory_order_relaxed);
    m_lastFirstEntry = m_index.size();
    // Due at counts 0, 1000, 2000. m_lineBytes does not count the new record yet and so is its
    // start in the file.
    if (c % kHitLineBlockRows == 0)
        AddIndexEntry({m_lineBytes, sourceOffset});
    // Points into the caller's memory, so AppendSameAs must follow before that changes.
    m_lastRuns.assign(1, Run{record.data(), record.size()});
    m_lastLines = 1;
    m_linePending.append(record);
    m_lineBytes += record.size();
    m_lineCount.store(c + 1, std::memory_order_release);
    if (m_linePending.size() >= kFlushBytes)
        Flush();
}

size_t LineSet::AppendRecords(const HitLineWrite* lines, size_t count, uint64_t sourceOffset, Keep keep)
{
    if (m_sharing) [[unlikely]]
        StopSharing();
    switch (keep) {
    case Keep::kAll: return AppendKept<Keep::kAll>(lines, count, sourceOffset);
    case Keep::kMatched: return AppendKept<Keep::kMatched>(lines, count, sourceOffset);
    case Keep::kUnmatched: return AppendKept<Keep::kUnmatched>(lines, count, sourceOffset);
    }
    return 0;
}

template <LineSet::Keep kKeep>
size_t LineSet::AppendKept(const HitLineWrite* lines, size_t count, uint64_t sourceOffset)
{
    const int64_t before = m_lineCount.load(std::memory_order_relaxed);
    int64_t c = before;
    m_lastRuns.clear();
    m_lastFirstEntry = m_index.size();
    size_t matched = 0;   // counted by the all set only: the others know it from what they keep
    // Records until the next index entry is due (one before record k x 1000).
    int64_t untilEntry = (kHitLineBlockRows - c % kHitLineBlockRows) % kHitLineBlockRows;
    const char* runStart = nullptr;   // records back to back, not yet appended
    size_t runBytes = 0;
    for (size_t i = 0; i < count; ++i) {
        const HitLineWrite& w = lines[i];
        if (kKeep == Keep::kAll)
            matched += w.matched ? 1 : 0;
        // For kUnmatched the inner comparison is false, so it equals w.matched just for unmatched
        // lines.
        if (kKeep == Keep::kAll || (kKeep == Keep::kMatched) == w.matched) {
            // With 998 records so far untilEntry starts at 2: two records pass, then the next one
            // gets its entry. With 1000 it starts at 0 and the entry comes at once.
            if (untilEntry == 0) {
                AddIndexEntry({m_lineBytes, sourceOffset});
                untilEntry = kHitLineBlockRows;
            }
            --untilEntry;
            // Extends the run only when this record begins exactly where the run ends in memory;
            // the first record meets an empty run, which AppendRun ignores.
            if (runBytes > 0 && runStart + runBytes == w.marks.data()) {
                runBytes += w.marks.size();
            } else {
                AppendRun(runStart, runBytes);
                runStart = w.marks.data();
                runBytes = w.marks.size();
            }
            // Counted per record, ahead of the run's own append, so an index entry made in mid-run
            // has the right offset.
            m_lineBytes += w.marks.size();
            ++c;
        }
        // Left-out lines move the offset too, since the index holds places in the source.
        if (w.lineLength > 0)
            sourceOffset += static_cast<uint64_t>(w.lineLength);
    }
    AppendRun(runStart, runBytes);
    m_lastLines = c - before;
    m_lineCount.store(c, std::memory_order_release);
    const auto kept = static_cast<size_t>(c - before);
    switch (kKeep) {
    case Keep::kAll: return matched;
    case Keep::kMatched: return kept;
    case Keep::kUnmatched: return count - kept;
    }
    return 0;
}

void LineSet::AppendSameAs(const LineSet& from)
{
    // The entries can be copied unchanged because both sets held the same bytes before, so their
    // record offsets agree.
    for (size_t k = from.m_lastFirstEntry; k < from.m_index.size(); ++k)
        AddIndexEntry(from.m_index[k]);
    // A set sharing `from`'s line file has these records there already.
    const bool shared = SharesLinesOf(from);
    for (const Run& run : from.m_lastRuns) {
        if (!shared)
            AppendBytes(run.data, run.size);
        m_lineBytes += run.size;
    }
    // The bytes may still lie in `from`'s buffer; Flush therefore flushes the shared set first.
    if (shared)
        m_lineFlushed = m_lineBytes;
    m_lineCount.store(m_lineCount.load(std::memory_order_relaxed) + from.m_lastLines, std::memory_order_release);
}

void LineSet::AppendRun(const char* data, size_t size)
{
    if (size == 0)
        return;
    m_lastRuns.push_back({data, size});
    AppendBytes(data, size);
}

void LineSet::AppendBytes(const char* data, size_t size)
{
    if (size == 0)
        return;
    // Direct writing needs an empty buffer, or these bytes would get ahead of older ones. With no
    // file or after an error they take the buffer too, where Flush drops them.
    if (!m_linePending.empty() || size < kFlushBytes || m_lineFd < 0 || m_error) {
        m_linePending.append(data, size);
        if (m_linePending.size() >= kFlushBytes)
            Flush();
        return;
    }
    // Large enough to go out as it lies, without a copy. The index entries
    // wait for a flush, as buffered records do: the list's readers flush
    // first, or take the entries from memory.
    if (WriteAllAt(m_lineFd, data, size, m_lineFlushed))
        m_lineFlushed += size;
    else
        Failed(m_linePath);
    // Direct writes leave the line buffer empty, so index bytes would otherwise gather without
    // bound.
    if (m_indexPending.size() >= kFlushBytes)
        Flush();
}

void LineSet::Failed(const std::filesystem::path& path)
{
    // Never reset: from here on Flush writes nothing more.
    m_error = true;
    m_errorPath = path;
}

bool LineSet::Flush()
{
    // A set sharing a line file has its records written by the set it shares with.
    if (m_sharing && !m_sharing->Flush() && !m_error)
        Failed(m_linePath);
    // Records go before the index, and a failed record write also stops the index, so the index
    // file gets no entries for records that failed to go out.
    if (!m_error && !m_linePending.empty() && m_lineFd >= 0) {
        if (WriteAllAt(m_lineFd, m_linePending.data(), m_linePending.size(), m_lineFlushed))
            m_lineFlushed += m_linePending.size();
        else
            Failed(m_linePath);
    }
    if (!m_error && !m_indexPending.empty() && m_indexFd >= 0) {
        if (WriteAllAt(m_indexFd, m_indexPending.data(), m_indexPending.size(), m_indexFlushed))
            m_indexFlushed += m_indexPending.size();
        else
            Failed(m_indexPath);
    }
    // Emptied after a failure as well: the bytes are lost, but memory does not grow for the rest
    // of a long run.
    m_linePending.clear();
    m_indexPending.clear();
    return !m_error;
}

void LineSet::Close()
{
    Flush();
    m_sharing = nullptr;   // the set shared with may close first
    if (m_lineFd >= 0)
        ::close(m_lineFd);
    if (m_indexFd >= 0)
        ::close(m_indexFd);
    // Makes a second Close, as from the destructor, close nothing twice.
    m_lineFd = m_indexFd = -1;
}

bool LineSet::Entry(int64_t k, HitLineIndexEntry& entry) const
{
    // Answers from memory, so entries not yet flushed to the file are found too.
    if (k < 0 || k >= static_cast<int64_t>(m_index.size()))
        return false;
    entry = m_index[static_cast<size_t>(k)];
    return true;
}

#pragma once
// The files of a hit-line run: every line a run examined, tagged matched or
// unmatched, with the spans of the fields found in it. A run with base path B
// (tmp/filter<seconds>-<milliseconds> or tmp/signature... under the result
// folder) has six files, created together (never over existing files) and
// deleted with the run:
//
//   B + "a"   line records of all lines          B + "ca"  index of B + "a"
//   B + "m"   line records of the matched lines  B + "cm"  index of B + "m"
//   B + "u"   line records of the unmatched ones B + "cu"  index of B + "u"
//
// Line file: one record per line, in the order written, each a text line
//   <line>.<offset>:<mark>*  CR LF
// with lowercase hexadecimal numbers without leading zeros:
//   line    the 1-based position of the line among all lines written to the run
//           (the same number in the all file and the matched or unmatched file)
//   offset  the byte offset of the line in the source log (64-bit: logs over
//           4 GiB are fine)
//   mark    <start>.<length>.<colour>: for each field found: its position and
//           length in the line (bytes) and its colour 0-7 (field number mod 8)
// An unmatched line whose log format failed at one field ends its marks with
//   !<start>.<length>.<field>:  where that field was sought (position and
//           length in the line, bytes) and the field's 0-based number.
// Readers of the marks stop at the first token that is not a mark, so a
// reader that knows only marks reads the record as before.
// Example: the third line of a run, at byte 212 of its source, with fields at
// 0 (15 bytes, field 0) and 16 (9 bytes, field 1): "3.d4:0.f.0:10.9.1:\r\n".
//
// Index file: one entry of 16 bytes per 1000 records, little-endian, no header:
//   uint64 byte offset of record k x 1000 in the line file,
//   uint64 byte offset of that record's line in the source log.
// Entry k lies at byte 16 k and is written just before record k x 1000, so a
// set of n lines has ceil(n / 1000) entries. (The offsets are 64-bit so that
// neither a source log nor a line file over 4 GiB can wrap them.)

#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The line sets of a run, by their numbers.
enum HitLineSetNumber : int32_t {
    kMatchedSet = 1,
    kUnmatchedSet = 2,
    kAllSet = 3,
};

inline constexpr int64_t kHitLineBlockRows = 1000;

struct HitLineIndexEntry {
    uint64_t recordOffset = 0;
    uint64_t sourceOffset = 0;
};

struct FieldMark {
    int64_t start = 0;
    int64_t length = 0;
    int32_t colour = 0;
};

// Where a field failed an unmatched line: the "!<start>.<length>.<field>:"
// token after the marks.
struct FailedFieldMark {
    int64_t start = 0;
    int64_t length = 0;
    int32_t field = -1;
};

// Appends "<start>.<length>.<colour>:" with colour taken modulo 8. False (and
// nothing appended) for a negative start or length.
bool AppendFieldMark(std::string& marks, int64_t start, int64_t length, int32_t colour);
// The same mark written at `out` (room for kMaxFieldMarkBytes); returns its
// end (`out` itself for a negative start or length).
inline constexpr size_t kMaxFieldMarkBytes = 16 + 1 + 16 + 3;
inline char* PutFieldMark(char* out, int64_t start, int64_t length, int32_t colour);
// The same for a start and a length both below 256 (not checked), as the
// fields of lines up to 255 bytes have them; writes at most
// kMaxShortFieldMarkBytes at `out`.
inline constexpr size_t kMaxShortFieldMarkBytes = 2 + 1 + 2 + 1 + 1 + 1;
inline char* PutShortFieldMark(char* out, uint32_t start, uint32_t length, int32_t colour);
// The failed field's token "!<start>.<length>.<field>:" written at `out`
// (room for kMaxFailedFieldMarkBytes); returns its end (`out` itself for a
// negative start, length or field).
inline constexpr size_t kMaxFailedFieldMarkBytes = 1 + 16 + 1 + 16 + 1 + 16 + 1;
inline char* PutFailedFieldMark(char* out, int64_t start, int64_t length, int32_t field);
// The same appended to `marks`; false (nothing appended) as above.
bool AppendFailedFieldMark(std::string& marks, int64_t start, int64_t length, int32_t field);
// Appends a whole record "<line>.<offset>:<marks>\r\n" to `out`.
void AppendHitLineRecord(std::string& out, int64_t lineNumber, uint64_t sourceOffset, std::string_view marks);
// Appends the start of a record, "<line>.<offset>:".
void AppendHitLineHead(std::string& out, int64_t lineNumber, uint64_t sourceOffset);
// The same start written at `out` (room for kMaxHitLineHeadBytes); returns its end.
inline constexpr size_t kMaxHitLineHeadBytes = 16 + 1 + 16 + 1;
inline char* PutHitLineHead(char* out, int64_t lineNumber, uint64_t sourceOffset);
// Reads "<line>.<offset>:" at the start of a record. False when it does not parse.
bool ParseHitLineRecord(std::string_view record, int64_t& lineNumber, uint64_t& sourceOffset);
// Reads "<line>." at the start of a record (all a line-number search needs).
bool ParseHitLineNumber(std::string_view record, int64_t& lineNumber);
// The field marks of a record: the tokens after the first that parse as marks,
// up to the first that does not.
std::vector<FieldMark> ParseFieldMarks(std::string_view record);
// The failed field's token that follows the marks of a record; false when
// there is none.
bool ParseFailedFieldMark(std::string_view record, FailedFieldMark& out);

// The base path of a new run: tmp/<kind><seconds>-<milliseconds> under the
// result folder ("kind" is "filter" or "signature"), unique within the process
// and naming no existing file. Empty, with `error` set, when the result folder
// is empty: runs are never written elsewhere (such as the system's /tmp).
std::filesystem::path MakeHitLineRunBase(const std::filesystem::path& resultFolder, std::string_view kind,
                                         std::string* error);

// One line as a writer hands it over: its length in the source (as
// ReadFileLine returned it), whether it matched, and its field marks, or, for
// a writer that formats whole records (LineSet::AppendRecords), its record.
struct HitLineWrite {
    int64_t lineLength = 0;
    bool matched = false;
    std::string_view marks;
};

// The six suffixes, in creation order.
inline constexpr const char* kHitLineFileSuffixes[6] = {"a", "m", "u", "ca", "cm", "cu"};

// One line set of a run: its line file and its index file. Written by the
// analysis thread; read through positioned reads of its descriptors after a
// Flush. Not thread-safe: the owner serialises writes, flushes and the
// snapshots of the index; line counts are atomics any thread may read.
class LineSet {
public:
    LineSet() = default;
    ~LineSet();
    LineSet(const LineSet&) = delete;
    LineSet& operator=(const LineSet&) = delete;

    // Creates both files, never over existing ones. False with `error` set.
    bool Create(const std::filesystem::path& linePath, const std::filesystem::path& indexPath, std::string* error);
    // The same for a set that starts out holding the same lines as `all` (a
    // set of the same run, created first, that has taken no line yet): its
    // line file is made a second name of the all set's file, so that while
    // this set takes every line `all` takes (AppendSameAs), their records are
    // written once. Where the file system gives no second names, both files
    // are created as Create does.
    bool CreateSharing(LineSet& all, const std::filesystem::path& linePath, const std::filesystem::path& indexPath,
                       std::string* error);
    // Whether this set's records are still those of `all`'s line file.
    bool SharesLinesOf(const LineSet& all) const { return m_sharing == &all; }
    // Gives this set a line file of its own under its name, holding its
    // records so far; the set then writes its records itself. Due before the
    // set it shares with takes a line this one does not; Append and
    // AppendRecords do it themselves.
    void StopSharing();
    // Adds one record (CR LF included), preceded by an index entry every 1000 records.
    void Append(std::string_view record, uint64_t sourceOffset);
    // Adds the records of those of `count` lines that `keep` names (each
    // line's `marks` holding its whole record, CR LF included), the first
    // line at source offset `sourceOffset`: as Append for each, with records
    // that lie back to back in memory appended, or written, at once. Returns
    // how many of the lines were matched.
    enum class Keep { kAll, kMatched, kUnmatched };
    size_t AppendRecords(const HitLineWrite* lines, size_t count, uint64_t sourceOffset, Keep keep);
    // Adds what `from` added in its last AppendRecords, its records and index
    // entries, for a set that held the same lines as `from` before it and
    // takes every line it took (say, the matched set of a run whose lines so
    // far all matched): the same bytes without a walk of the lines. Called
    // while those records are still where they were given. Also after an
    // Append of `from`, for its one record.
    void AppendSameAs(const LineSet& from);
    // Whether this set holds the same lines as `other` (and so the same bytes).
    bool HoldsSameLinesAs(const LineSet& other) const
    {
        return LineCount() == other.LineCount() && m_lineBytes == other.m_lineBytes;
    }
    // Writes buffered bytes out. False after a write error.
    bool Flush();
    // Closes the descriptors (the files stay).
    void Close();

    int64_t LineCount() const { return m_lineCount.load(std::memory_order_acquire); }
    std::atomic<int64_t>* LineCountCounter() { return &m_lineCount; }
    uint64_t BytesWritten() const { return m_lineBytes; }
    int LineFd() const { return m_lineFd; }
    // Index entry k; false beyond the entries written.
    bool Entry(int64_t k, HitLineIndexEntry& entry) const;
    int64_t EntryCount() const { return static_cast<int64_t>(m_index.size()); }
    bool HasWriteError() const { return m_error; }
    // The file whose write failed (empty while every write succeeded).
    const std::filesystem::path& FailedPath() const { return m_errorPath; }

    // Following state of the list over this set.
    bool follows = true;
    int64_t shownCount = 0;

private:
    static constexpr size_t kFlushBytes = 64 * 1024;
    // AppendRecords for one value of `keep`, which the loop then never tests.
    template <Keep kKeep>
    size_t AppendKept(const HitLineWrite* lines, size_t count, uint64_t sourceOffset);
    // Takes the open line file `lineFd` and creates the index file beside
    // it; on failure closes and removes the line file. False with `error` set.
    bool TakeFiles(int lineFd, const std::filesystem::path& linePath, const std::filesystem::path& indexPath,
                   std::string* error);
    void AddIndexEntry(const HitLineIndexEntry& entry);
    // AppendBytes for a run of records, kept for AppendSameAs.
    void AppendRun(const char* data, size_t size);
    void AppendBytes(const char* data, size_t size);
    void Failed(const std::filesystem::path& path);
    int m_lineFd = -1;
    int m_indexFd = -1;
    bool m_error = false;
    std::filesystem::path m_linePath;
    std::filesystem::path m_indexPath;
    std::filesystem::path m_errorPath;
    std::string m_linePending;
    std::string m_indexPending;
    uint64_t m_lineBytes = 0;      // bytes of records written (pending included)
    uint64_t m_lineFlushed = 0;
    uint64_t m_indexFlushed = 0;
    std::vector<HitLineIndexEntry> m_index;
    std::atomic<int64_t> m_lineCount{0};
    // What the last AppendRecords added, for AppendSameAs: its records as
    // the runs that lay back to back, its lines and its first index entry.
    struct Run {
        const char* data;
        size_t size;
    };
    std::vector<Run> m_lastRuns;
    int64_t m_lastLines = 0;
    size_t m_lastFirstEntry = 0;
    // The set whose line file holds this set's records (CreateSharing), or null.
    LineSet* m_sharing = nullptr;
};

// ---- inline definitions (the splitter threads write a mark per field of every line) ----

namespace hitline_detail {

// The two digits of each byte value, in order.
inline constexpr auto kHexPairs = [] {
    std::array<char, 512> pairs{};
    for (int v = 0; v < 256; ++v) {
        pairs[static_cast<size_t>(2 * v)] = "0123456789abcdef"[v >> 4];
        pairs[static_cast<size_t>(2 * v + 1)] = "0123456789abcdef"[v & 0xF];
    }
    return pairs;
}();

// Writes the eight bytes of `word` at `out`, the lowest first.
[[gnu::always_inline]] inline void PutWord(char* out, uint64_t word)
{
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out, &word, 8);
    } else {
        for (int i = 0; i < 8; ++i)
            out[i] = static_cast<char>(word >> (8 * i));
    }
}

// The eight lower-case hexadecimal digits of `value`, leading zeros
// included, the most significant in the lowest byte: each digit spread to a
// byte of its own and made a character, all at once.
[[gnu::always_inline]] inline uint64_t HexDigitsWord(uint32_t value)
{
    uint64_t x = value;
    x = (x | x << 16) & 0x0000FFFF0000FFFFull;
    x = (x | x << 8) & 0x00FF00FF00FF00FFull;
    x = (x | x << 4) & 0x0F0F0F0F0F0F0F0Full;   // digit i (from the least) in byte i
    const uint64_t letters = ((x + 0x0606060606060606ull) >> 4) & 0x0101010101010101ull;   // digits 10-15
    x += 0x3030303030303030ull + letters * ('a' - '0' - 10);
    return __builtin_bswap64(x);
}

// Lower-case hexadecimal digits of `value` without leading zeros ("0" for 0)
// written at `out`; returns the end. `out` has room for 16 digits (all of
// which may be written).
[[gnu::always_inline]] inline char* PutHex(char* out, uint64_t value)
{
    // Most numbers of a record (positions and lengths in a line) have one or two digits.
    if (value < 16) {
        *out = "0123456789abcdef"[value];
        return out + 1;
    }
    if (value < 256) {
        std::memcpy(out, &kHexPairs[static_cast<size_t>(2 * value)], 2);
        return out + 2;
    }
    const int digits = (std::bit_width(value) + 3) / 4;
    if (value <= UINT32_MAX) {
        // Line numbers and offsets of logs up to 4 GiB: the eight digits of
        // the value put together in one word and written at once.
        PutWord(out, HexDigitsWord(static_cast<uint32_t>(value)) >> (8 * (8 - digits)));
        return out + digits;
    }
    char* end = out + digits;
    char* p = end;
    while (p - out >= 2) {
        p -= 2;
        std::memcpy(p, &kHexPairs[static_cast<size_t>(2 * (value & 0xFF))], 2);
        value >>= 8;
    }
    if (p != out)
        *out = "0123456789abcdef"[value & 0xF];
    return end;
}

// By byte value: its digits and a '.', then the count of those (2 or 3) in
// the last of the four bytes.
inline constexpr auto kHexDots = [] {
    std::array<std::array<char, 4>, 256> marks{};
    for (size_t v = 0; v < 256; ++v) {
        const char high = "0123456789abcdef"[v >> 4];
        const char low = "0123456789abcdef"[v & 0xF];
        marks[v] = v < 16 ? std::array<char, 4>{low, '.', 0, 2} : std::array<char, 4>{high, low, '.', 3};
    }
    return marks;
}();

// Writes the digits of `value` (below 256) and a '.' at `out` as one word
// (4 bytes, the last ones spare); returns their end.
[[gnu::always_inline]] inline char* PutSmallHexDot(char* out, uint64_t value)
{
    const auto& mark = kHexDots[static_cast<size_t>(value)];
    std::memcpy(out, mark.data(), 4);
    return out + mark[3];
}

} // namespace hitline_detail

[[gnu::always_inline]] inline char* PutShortFieldMark(char* out, uint32_t start, uint32_t length, int32_t colour)
{
    // Without a branch on the digits: each word written over the spare bytes
    // of the one before.
    char* p = hitline_detail::PutSmallHexDot(out, start);
    p = hitline_detail::PutSmallHexDot(p, length);
    p[0] = static_cast<char>('0' + (static_cast<uint32_t>(colour) & 7u));
    p[1] = ':';
    return p + 2;
}

[[gnu::always_inline]] inline char* PutFieldMark(char* out, int64_t start, int64_t length, int32_t colour)
{
    // Most marks: fields of lines up to 255 bytes.
    if (static_cast<uint64_t>(start | length) < 256)
        return PutShortFieldMark(out, static_cast<uint32_t>(start), static_cast<uint32_t>(length), colour);
    if (start < 0 || length < 0)
        return out;
    char* p = hitline_detail::PutHex(out, static_cast<uint64_t>(start));
    *p++ = '.';
    p = hitline_detail::PutHex(p, static_cast<uint64_t>(length));
    *p++ = '.';
    *p++ = static_cast<char>('0' + (static_cast<uint32_t>(colour) & 7u));
    *p++ = ':';
    return p;
}

inline char* PutFailedFieldMark(char* out, int64_t start, int64_t length, int32_t field)
{
    if (start < 0 || length < 0 || field < 0)
        return out;
    char* p = out;
    *p++ = '!';
    p = hitline_detail::PutHex(p, static_cast<uint64_t>(start));
    *p++ = '.';
    p = hitline_detail::PutHex(p, static_cast<uint64_t>(length));
    *p++ = '.';
    p = hitline_detail::PutHex(p, static_cast<uint64_t>(field));
    *p++ = ':';
    return p;
}

inline char* PutHitLineHead(char* out, int64_t lineNumber, uint64_t sourceOffset)
{
    char* p = hitline_detail::PutHex(out, static_cast<uint64_t>(lineNumber));
    *p++ = '.';
    p = hitline_detail::PutHex(p, sourceOffset);
    *p++ = ':';
    return p;
}

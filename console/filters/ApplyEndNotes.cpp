/*
 * Gathers what was unusual about a run's log and words it for the user. At the start,
 * TakeLogFileState records the open file's state and NoteLineEnds samples its bytes; once the
 * reading is over, NoteLogFileChanges compares a fresh state with the first. The findings collect
 * in one ApplyEndNotes, from which Text builds full sentences and Brief a short label. A log that
 * cannot be examined leaves the notes as they were.
 */
#include "console/filters/ApplyEndNotes.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t kSampleBytes = size_t(64) << 10;

std::string Kilobytes(uint64_t bytes)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.1f Kb", static_cast<double>(bytes) / 1024.0);
    return text;
}

// Reads up to `count` bytes at `offset` without moving the file's offset.
std::string ReadAt(int fd, uint64_t offset, size_t count)
{
    std::string bytes(count, '\0');
    size_t done = 0;
    while (done < count) {
        // pread may deliver fewer bytes than asked, so each pass goes on after those already read.
        const ssize_t n = ::pread(fd, bytes.data() + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        // The end of the file and a read error both end the loop: the caller gets the bytes read
        // so far, possibly none, and cannot tell which it was.
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    bytes.resize(done);
    return bytes;
}

// "left out 3 values out of range"
std::string LeftOutOfRangeWords(int64_t n)
{
    return "left out " + std::to_string(n) + (n == 1 ? " value" : " values") + " out of range";
}

} // namespace

bool HasLoneCarriageReturn(std::string_view bytes, bool endsFile)
{
    // In "a\r\nb\rc" the CR at index 1 is passed over because an LF follows, and the one at index
    // 4 gives true.
    for (size_t at = bytes.find('\r'); at != std::string_view::npos; at = bytes.find('\r', at + 1)) {
        if (at + 1 < bytes.size()) {
            if (bytes[at + 1] != '\n')
                return true;
        } else if (endsFile) {
            // In a partial buffer the LF may be the very next byte of the file, so only at the
            // file's end is such a CR known to be alone.
            return true;
        }
    }
    return false;
}

std::string ApplyEndNotes::Text() const
{
    std::string text;
    auto add = [&text](const std::string& sentence) {
        if (!text.empty())
            text += '\n';
        text += sentence;
    };
    // Zero is a real value here and in the row count below: a run can stop before its first line,
    // and the first row's line can already be gone. Only a negative value means there is nothing
    // to tell.
    if (stoppedAfterLine >= 0)
        add("Stopped after line " + std::to_string(stoppedAfterLine) + ": the lines after it were not read.");
    if (rowsReadBeforeLogEnd >= 0)
        add("The log of the result no longer holds the lines of its rows after row " +
            std::to_string(rowsReadBeforeLogEnd) + ": the select read " + std::to_string(rowsReadBeforeLogEnd) +
            " of its " + std::to_string(selectedFromRows) + " rows; the " +
            std::to_string(selectedFromRows - rowsReadBeforeLogEnd) + " rows after them are not in this result.");
    if (leftOutOfRange > 0)
        add("The select " + LeftOutOfRangeWords(leftOutOfRange) +
            ": dates past 2038 that the result shows as \"(out of range)\" cannot be compared with an operand past "
            "2038; their lines are not in this result.");
    // A shrink also sets written, as the size differs, so it is tested first and only the more
    // specific sentence appears.
    if (shrank)
        add("The log file shrank during the apply (from " + Kilobytes(sizeAtStart) + " to " + Kilobytes(sizeAtEnd) +
            "): the lines read before it shrank are kept in the result; those past its new end show a note "
            "that the log no longer holds them.");
    else if (written)
        add("The log file was written to during the apply: the result may not match what it holds now.");
    if (replaced)
        add("The log file was replaced or removed during the apply: the result is that of the file read, not of "
            "what its name holds now.");
    if (const std::string ends = LineEndsText(); !ends.empty())
        add(ends);
    return text;
}

std::string ApplyEndNotes::LineEndsText() const
{
    std::string text;
    if (loneCarriageReturns)
        text = "Lines end at a line feed (LF); the log also holds carriage returns (CR) without one, which do not end "
               "a line: records ending in a lone CR are read as one line.";
    if (utf16)
        text += std::string(text.empty() ? "" : "\n") +
                (utf16WithoutMark ? "The log looks like UTF-16 text without a byte order mark"
                                  : "The log starts with a UTF-16 byte order mark") +
                ": its text is read as bytes and rarely matches; convert it to UTF-8 first.";
    return text;
}

std::string ApplyEndNotes::LineEndsBrief() const
{
    std::string brief;
    if (loneCarriageReturns)
        brief = "CRs without LF do not end lines";
    if (utf16)
        brief += std::string(brief.empty() ? "" : ", ") + "UTF-16 log read as bytes";
    return brief;
}

std::string ApplyEndNotes::Brief() const
{
    std::string brief;
    auto add = [&brief](const std::string& words) {
        if (!brief.empty())
            brief += ", ";
        brief += words;
    };
    if (stoppedAfterLine >= 0)
        add("stopped after line " + std::to_string(stoppedAfterLine));
    if (rowsReadBeforeLogEnd >= 0)
        add(std::to_string(rowsReadBeforeLogEnd) + " of " + std::to_string(selectedFromRows) +
            " rows read, the log no longer holds the rest");
    if (leftOutOfRange > 0)
        add(LeftOutOfRangeWords(leftOutOfRange));
    // Shorter than Text: a write and a replacement share one phrase, and a shrink hides both.
    if (shrank)
        add("log shrank during the apply");
    else if (written || replaced)
        add("log changed during the apply");
    // A result of a log whose records are not its lines (or whose text is not
    // read as written) says so wherever it is looked at, not only at its end.
    if (const std::string ends = LineEndsBrief(); !ends.empty())
        add(ends);
    return brief;
}

LogFileState TakeLogFileState(int fd)
{
    LogFileState state;
    struct stat st {};
    // A negative descriptor or a failed fstat returns the default state, whose known is false;
    // NoteLogFileChanges then notes nothing.
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return state;
    state.known = true;
    state.device = st.st_dev;
    state.inode = st.st_ino;
    state.size = st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
    state.modified = st.st_mtim;
    return state;
}

void NoteLogFileChanges(const LogFileState& start, int fd, const std::string& path, ApplyEndNotes& notes)
{
    if (!start.known)
        return;
    const LogFileState now = TakeLogFileState(fd);
    if (!now.known)
        return;
    notes.sizeAtStart = start.size;
    notes.sizeAtEnd = now.size;
    notes.shrank = now.size < start.size;
    // An overwrite that keeps the length shows only in the modification time, hence the comparison
    // down to the nanosecond.
    notes.written = now.size != start.size || now.modified.tv_sec != start.modified.tv_sec ||
                    now.modified.tv_nsec != start.modified.tv_nsec;
    // The descriptor stays on the file that was opened even after a rename or removal, so the name
    // is looked up anew. Inode numbers are unique only within one device, so both are compared.
    struct stat named {};
    if (!path.empty() && ::stat(path.c_str(), &named) == 0)
        notes.replaced = named.st_dev != now.device || named.st_ino != now.inode;
    else
        notes.replaced = !path.empty();   // gone from under its name
}

void NoteLineEnds(int fd, uint64_t size, ApplyEndNotes& notes)
{
    if (fd < 0 || size == 0)
        return;
    const std::string head = ReadAt(fd, 0, kSampleBytes);
    if (head.empty())
        return;
    const auto byte = [&head](size_t i) { return static_cast<unsigned char>(head[i]); };
    const bool markLE = head.size() >= 2 && byte(0) == 0xFF && byte(1) == 0xFE;
    const bool markBE = head.size() >= 2 && byte(0) == 0xFE && byte(1) == 0xFF;
    notes.utf16 = markLE || markBE;
    notes.utf16LittleEndian = markLE;
    if (!notes.utf16) {
        // Without a mark: text of Latin letters in UTF-16 holds a zero byte in nearly every pair,
        // always on the same side, and the other byte is not zero.
        size_t pairs = 0, zeroSecond = 0, zeroFirst = 0;
        for (size_t i = 0; i + 1 < head.size(); i += 2) {
            ++pairs;
            // A pair with two zero bytes, or none, counts for neither side but stays in pairs,
            // lowering both shares.
            if (byte(i) != 0 && byte(i + 1) == 0)
                ++zeroSecond;
            else if (byte(i) == 0 && byte(i + 1) != 0)
                ++zeroFirst;
        }
        constexpr size_t kFewestPairs = 4;
        // Nine pairs in ten must agree, in whole numbers: of 20 pairs, 18 pass (180 >= 180) and 17
        // fail (170). With no pairs this would hold for zero, which kFewestPairs rules out.
        const auto most = [pairs](size_t n) { return n * 10 >= pairs * 9; };
        if (pairs >= kFewestPairs && (most(zeroSecond) || most(zeroFirst))) {
            notes.utf16 = true;
            notes.utf16WithoutMark = true;
            // The zero is the high byte of a Latin letter, so a zero in second place means the low
            // byte comes first.
            notes.utf16LittleEndian = most(zeroSecond);
        }
    }
    // In UTF-16 every CR is followed by a zero byte: the mark says enough.
    if (notes.utf16)
        return;
    const bool headIsAll = head.size() >= size;
    notes.loneCarriageReturns = HasLoneCarriageReturn(head, headIsAll);
    if (!notes.loneCarriageReturns && !headIsAll) {
        const uint64_t tailStart = size > kSampleBytes ? size - kSampleBytes : 0;
        // A CR ending the head was left undecided, so that byte is read again together with its
        // successor. For 100,000 bytes the tail starts at 65,535, not at 34,464; for 200,000 it
        // starts at 134,464 and the middle is not sampled here.
        const uint64_t from = std::max<uint64_t>(tailStart, head.size() - 1);   // one byte of overlap
        if (from >= size)
            return;
        const std::string tail = ReadAt(fd, from, static_cast<size_t>(size - from));
        // If the read came up short of size, a CR at the tail's end stays undecided.
        notes.loneCarriageReturns = HasLoneCarriageReturn(tail, from + tail.size() >= size);
    }
}

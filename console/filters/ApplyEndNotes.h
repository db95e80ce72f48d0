#pragma once
// What an apply tells beside its counts, in its end message and its result:
// that a stop ended it (and after which line), that a select read only the
// rows of a result whose lines its log still holds, that its log file shrank, was
// written to or was replaced while it ran, that the log holds carriage returns
// which do not end a line (lines end at a line feed), and that the log starts
// with a UTF-16 byte order mark (its text is then read as bytes).
// Plain values; not shared between threads while a run fills them.

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <sys/types.h>

struct ApplyEndNotes {
    int64_t stoppedAfterLine = -1;   // lines processed when a stop ended the run; -1 when it was not stopped
    bool shrank = false;             // the log is now shorter than when the run started
    bool written = false;            // the log was written to while the run read it
    bool replaced = false;           // its path now names another file
    uint64_t sizeAtStart = 0;
    uint64_t sizeAtEnd = 0;
    bool loneCarriageReturns = false;   // a CR that no LF follows was seen
    bool utf16 = false;                 // the log is UTF-16 text: it starts with a byte order mark, or looks so
    bool utf16WithoutMark = false;      // ... and has no mark: its first bytes are UTF-16 text all the same
    bool utf16LittleEndian = false;     // ... little-endian: its last line feed is followed by the zero byte of its pair
    // A select over a result whose log no longer holds the lines of all its
    // rows (it shrank after they were read): the rows read before the first
    // such row, of `selectedFromRows`; -1 when every row was read.
    int64_t rowsReadBeforeLogEnd = -1;
    int64_t selectedFromRows = 0;
    // A select over a result's field values: the values left out as out of
    // range (a date past 2038 the result keeps no time for, against an
    // operand past 2038), whose lines are not in the new result.
    int64_t leftOutOfRange = 0;

    bool Empty() const
    {
        return stoppedAfterLine < 0 && !shrank && !written && !replaced && !loneCarriageReturns && !utf16 &&
               rowsReadBeforeLogEnd < 0 && leftOutOfRange == 0;
    }
    // The sentences of the end message, one per line; empty when there is nothing to tell.
    std::string Text() const;
    // The few words a result's label carries ("stopped after line 2800012",
    // "log shrank during the apply", "CRs without LF do not end lines", ...);
    // empty when the result is whole, its log unchanged and its line ends and
    // text read as they are meant.
    std::string Brief() const;
    // The words of Brief on the log's line ends and text alone (also what the
    // log's viewer says of it); empty when there is nothing odd.
    std::string LineEndsBrief() const;
    // The sentences of Text on the log's line ends and text alone.
    std::string LineEndsText() const;
};

// The state of an open log when a run starts, to tell afterwards what changed.
struct LogFileState {
    bool known = false;
    dev_t device = 0;
    ino_t inode = 0;
    uint64_t size = 0;
    struct timespec modified {};
};

// The state of the open log `fd`; `known` is false when it cannot be examined.
LogFileState TakeLogFileState(int fd);

// Compares the log as it is now (`fd` open on it, `path` its name) with its
// state at the start, and notes a shrink, a write or a replacement.
void NoteLogFileChanges(const LogFileState& start, int fd, const std::string& path, ApplyEndNotes& notes);

// Looks at the first and the last 64 KiB of the log `fd` (of `size` bytes,
// read without moving its offset) for carriage returns that no line feed
// follows and for UTF-16 text: a byte order mark, or without one, first bytes of
// which nearly every pair holds one zero byte on the same side. The loops look at the rest as they
// read it (HasLoneCarriageReturn, LineBatch::loneCarriageReturn).
void NoteLineEnds(int fd, uint64_t size, ApplyEndNotes& notes);

// Whether `bytes` (`length` of them at `offset` in a log of `fileSize` bytes) are the zero byte a
// little-endian UTF-16 log holds after its last line feed: the second byte of that line end,
// which no line of the log holds.
inline bool IsUtf16EndByte(const ApplyEndNotes& notes, const char* bytes, uint64_t length, uint64_t offset,
                           uint64_t fileSize)
{
    return notes.utf16LittleEndian && length == 1 && bytes[0] == '\0' && offset + 1 == fileSize;
}

// Whether `bytes` hold a CR that no LF follows; a CR at their very end counts
// only when `endsFile` (the file ends there: its last record ends in a lone CR).
bool HasLoneCarriageReturn(std::string_view bytes, bool endsFile);

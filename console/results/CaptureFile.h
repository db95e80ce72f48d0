#pragma once
// The record file of one capture stream: tmp/VF<serial>-<stream>.bin under the
// result folder. Written once, front to back, by the run's thread; read by the
// analyzer, the field-result list and the result grid.
//
// Layout: little-endian signed 32-bit words, no padding, no trailer.
//   word 0            n, the number of fields of the stream's log format (0 to 128)
//   words 1 .. n      the FieldFormat of each field, in the log format's order
//   then records of n + 2 words each, until the end of the file:
//     word 0          line number, as the run counts lines (a filter run: every line read, from 1)
//     word 1          event time of the line, seconds since 1970
//     word 2 + i      value of field i:
//                       Variable String        its StringDictionary id, 0 when the field is empty
//                       IP V4 Address          the address as a number (first part most
//                                              significant), 0 when empty
//                       any other format       the field's numeric value, -1 when empty
// Number of records: (size - 4(n + 1)) / (4(n + 2)), rounded down; a partial
// record at the end (a run still writing, a full disk) is not counted.
//
// Not thread-safe: one writer; readers open the file by its path.

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "console/results/CaptureMarks.h"

namespace capture_io {

// Creates `path` for writing, refusing to replace an existing file (O_EXCL), so
// that two runs can never truncate each other's files. Returns the descriptor,
// or -1 with `error` describing why.
int CreateExclusive(const std::filesystem::path& path, std::string* error);

// Writes all of `size` bytes at `offset`; false on any failure.
bool WriteAllAt(int fd, const void* data, size_t size, uint64_t offset);

// Reads all of `size` bytes at `offset`; false on an error or a short read.
bool ReadAllAt(int fd, void* data, size_t size, int64_t offset);

// Reads all of `size` bytes from the current position, so that pipes work as
// well as files; false on an error or a short read.
bool ReadAll(int fd, void* data, size_t size);

// The little-endian signed 32-bit word at `p`.
inline int32_t GetLE32(const unsigned char* p)
{
    return static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 |
                                uint32_t{p[3]} << 24);
}

// Appends the little-endian form of `value` to `out`.
inline void PutLE32(std::string& out, int32_t value)
{
    const auto u = static_cast<uint32_t>(value);
    const char bytes[4] = {static_cast<char>(u & 0xFF), static_cast<char>((u >> 8) & 0xFF),
                           static_cast<char>((u >> 16) & 0xFF), static_cast<char>((u >> 24) & 0xFF)};
    out.append(bytes, 4);
}

} // namespace capture_io

// Number of whole records in a capture file of `fileSize` bytes whose header
// announces `fieldCount` fields; 0 for a file shorter than its header.
int64_t CaptureFileRecordCount(uint64_t fileSize, int32_t fieldCount);

// Buffered writer of one capture file. Owns its descriptor; move-free.
class CaptureFile {
public:
    CaptureFile() = default;
    ~CaptureFile();
    CaptureFile(const CaptureFile&) = delete;
    CaptureFile& operator=(const CaptureFile&) = delete;

    // Creates the file (never over an existing one) and writes the header.
    // False, with `error` set, when it cannot; the object then stays closed.
    bool Create(const std::filesystem::path& path, const std::vector<int32_t>& formats, std::string* error);

    // Appends one record (line number, event time, then the field words).
    // Does nothing after a write error.
    void AppendRecord(int32_t lineNumber, int32_t eventTime, const int32_t* values, int32_t count);
    // The same with the field words put in place by the caller: the room for
    // `count` words of a record (line number and event time written), which
    // CommitRecord(count) then appends; null when AppendRecord would append
    // nothing.
    // Inline: the capture's writer calls both for every record.
    char* BeginRecord(int32_t lineNumber, int32_t eventTime, int32_t count)
    {
        if (m_fd < 0 || m_error || count < 0 || count > 254)
            return nullptr;
        char* out = m_buffer.get() + m_used;
        std::memcpy(out, &lineNumber, 4);
        std::memcpy(out + 4, &eventTime, 4);
        return out + 8;
    }
    void CommitRecord(int32_t count)
    {
        m_used += 8 + 4 * static_cast<size_t>(count);
        if (m_used >= kBufferSize)
            Flush();
    }

    // Notes that field `field` of the record being put together (before its
    // AppendRecord or CommitRecord) is of kind `kind` (value_marks), for the
    // held list beside the file.
    void NoteKind(int32_t field, int32_t kind);

    // Writes out what the buffer holds; false after a write error.
    bool Flush();
    // Flushes and closes; nothing when already closed. False after a write error.
    bool Close();

    bool IsOpen() const { return m_fd >= 0; }
    bool HasError() const { return m_error; }
    // Bytes handed to the writer so far (header included), flushed or not.
    uint64_t Size() const { return m_written + m_used; }

private:
    static constexpr size_t kBufferSize = 64 * 1024;
    // The buffer holds kBufferSize bytes and the largest record (or header) beyond.
    static constexpr size_t kBufferBytes = kBufferSize + 4 * 256;
    int m_fd = -1;
    bool m_error = false;
    uint64_t m_written = 0;   // bytes on disk
    std::unique_ptr<char[]> m_buffer;
    size_t m_used = 0;        // bytes in m_buffer
    uint64_t m_headerBytes = 0;
    uint64_t m_recordBytes = 0;
    // The held list: its descriptor, its bytes written and those to write.
    int m_heldFd = -1;
    uint64_t m_heldWritten = 0;
    std::string m_heldPending;
};

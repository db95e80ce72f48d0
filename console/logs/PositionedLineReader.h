#pragma once
// Reads lines of a file by byte offset through its descriptor (pread), with a
// buffer of its own, so that it never moves a position that another reader or
// writer of the same file relies on. Sequential reads cost one system call per
// buffer; a jump costs one. Lines may be longer than the buffer.
// Not thread-safe (one reader per object); any number of objects may read the
// same descriptor at once.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class PositionedLineReader {
public:
    explicit PositionedLineReader(int fd, size_t bufferSize = 64 * 1024);

    // Moves to `offset`; the buffer is kept when it holds that offset.
    void Seek(uint64_t offset);
    uint64_t Position() const { return m_position; }
    // Reads the line at the current position into `line` (line feed kept) and
    // moves past it. Returns its length in bytes; 0 at the end of the file or
    // on a read error (`line` is then empty). At most `keep` bytes of the
    // line are kept in `line` (a longer one is read to its end and counted
    // whole, its first `keep` bytes kept).
    int64_t ReadLine(std::string& line, size_t keep = SIZE_MAX);
    int64_t ReadLineAt(uint64_t offset, std::string& line, size_t keep = SIZE_MAX)
    {
        Seek(offset);
        return ReadLine(line, keep);
    }

private:
    bool Fill();   // loads the buffer from m_position; false at the end or on error

    int m_fd;
    std::vector<char> m_buffer;
    uint64_t m_bufferStart = 0;
    size_t m_bufferLength = 0;
    uint64_t m_position = 0;
};

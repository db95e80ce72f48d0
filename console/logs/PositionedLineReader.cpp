/*
 * Finds line ends in a buffer that pread fills from m_position, so the descriptor's own offset is
 * neither used nor moved. ReadLine takes a line piece by piece and calls Fill whenever m_position
 * lies outside the buffered range.
 */
#include "console/logs/PositionedLineReader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

PositionedLineReader::PositionedLineReader(int fd, size_t bufferSize) : m_fd(fd), m_buffer(bufferSize)
{
}

void PositionedLineReader::Seek(uint64_t offset)
{
    m_position = offset;
}

bool PositionedLineReader::Fill()
{
    if (m_fd < 0)
        return false;
    ssize_t n;
    do {
        n = ::pread(m_fd, m_buffer.data(), m_buffer.size(), static_cast<off_t>(m_position));
    } while (n < 0 && errno == EINTR);
    if (n <= 0) {
        m_bufferLength = 0;
        return false;
    }
    m_bufferStart = m_position;
    m_bufferLength = static_cast<size_t>(n);
    return true;
}

int64_t PositionedLineReader::ReadLine(std::string& line, size_t keep)
{
    line.clear();
    int64_t taken = 0;
    for (;;) {
        // A buffer that starts at 100 and holds 50 bytes serves positions 100 to 149; after a Seek
        // to any other place it is loaded anew.
        const bool inBuffer = m_bufferLength > 0 && m_position >= m_bufferStart &&
                              m_position < m_bufferStart + m_bufferLength;
        if (!inBuffer && !Fill())
            return taken;   // end of file: a last line without a line feed, or nothing
        const size_t from = static_cast<size_t>(m_position - m_bufferStart);
        const char* begin = m_buffer.data() + from;
        const size_t available = m_bufferLength - from;
        const void* lf = std::memchr(begin, '\n', available);
        const size_t take = lf ? static_cast<size_t>(static_cast<const char*>(lf) - begin) + 1 : available;
        // With `keep` 10 and 8 bytes held, a piece of 5 adds only 2, yet the position and the
        // count move on by 5.
        if (line.size() < keep)
            line.append(begin, std::min(take, keep - line.size()));
        m_position += take;
        taken += static_cast<int64_t>(take);
        if (lf)
            return taken;
    }
}

/*
 * Serves eight-byte records from one buffered window of a file: At answers from the window when
 * the offset lies in it, and otherwise refills the window with a new read, which ends the use of
 * pointers given earlier.
 */
#include "console/charts/FinalRecordReader.h"

#include "console/charts/ChartValueKeys.h"

#include <algorithm>
#include <unistd.h>

void FinalRecordReader::Reset(int fd, int64_t limit, WordOrder order)
{
    m_fd = fd;
    m_order = order;
    // Clearing the low three bits ends the limit on a whole record: 20 becomes 16, and a negative
    // limit becomes 0.
    m_limit = std::max<int64_t>(limit, 0) & ~int64_t(7);
    m_start = 0;
    m_length = 0;
    m_read = kFirstRead;
}

int64_t FinalRecordReader::At(int64_t at, const int32_t*& records)
{
    if (at >= m_start && at + 8 <= m_start + m_length) {
        // Offsets count bytes and the buffer four-byte words: 16 bytes into the window is element
        // 4, the third record.
        records = m_buffer.data() + (at - m_start) / 4;
        return (m_start + m_length - at) / 8;
    }
    if (m_fd < 0 || at < 0 || at + 8 > m_limit)
        return 0;
    // A read that goes on where the last one ended reads more at a time.
    m_read = at == m_start + m_length ? std::min(m_read * 2, kLargestRead) : kFirstRead;
    const int64_t want = std::min(m_read, m_limit - at) & ~int64_t(7);
    if (want > kFirstRead && m_buffer.capacity() < size_t(kLargestRead / 4))
        m_buffer.reserve(size_t(kLargestRead / 4));
    if (m_buffer.size() < size_t(want / 4))
        m_buffer.resize(size_t(want / 4));
    const ssize_t n = ::pread(m_fd, m_buffer.data(), size_t(want), at);
    m_start = at;
    m_length = n > 0 ? int64_t(n) & ~int64_t(7) : 0;
    ChartKeysOfRecords(m_order, m_buffer.data(), size_t(m_length / 8));
    if (m_length < 8)
        return 0;
    records = m_buffer.data();
    return m_length / 8;
}

#include "console/charts/FinalRecordReader.h"

#include "console/charts/KeptBlocks.h"

#include <algorithm>
#include <unistd.h>

FinalRecordReader::~FinalRecordReader()
{
    kept_blocks::Give(m_large, size_t(kLargestRead));
}

void FinalRecordReader::Reset(int fd, int64_t limit)
{
    m_fd = fd;
    m_limit = std::max<int64_t>(limit, 0) & ~int64_t(7);
    m_start = 0;
    m_length = 0;
    m_read = kFirstRead;
}

int64_t FinalRecordReader::At(int64_t at, const int32_t*& records)
{
    if (at >= m_start && at + 8 <= m_start + m_length) {
        records = (m_large ? m_large : m_buffer.data()) + (at - m_start) / 4;
        return (m_start + m_length - at) / 8;
    }
    if (m_fd < 0 || at < 0 || at + 8 > m_limit)
        return 0;
    // A read that goes on where the last one ended reads more at a time.
    m_read = at == m_start + m_length ? std::min(m_read * 2, kLargestRead) : kFirstRead;
    const int64_t want = std::min(m_read, m_limit - at) & ~int64_t(7);
    int32_t* buffer = m_large;
    if (!buffer && want > kFirstRead)
        buffer = m_large = static_cast<int32_t*>(kept_blocks::Take(size_t(kLargestRead)));
    if (!buffer) {
        if (m_buffer.size() < size_t(want / 4))
            m_buffer.resize(size_t(want / 4));
        buffer = m_buffer.data();
    }
    const ssize_t n = ::pread(m_fd, buffer, size_t(want), at);
    m_start = at;
    m_length = n > 0 ? int64_t(n) & ~int64_t(7) : 0;
    if (m_length < 8)
        return 0;
    records = buffer;
    return m_length / 8;
}

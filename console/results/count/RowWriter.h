#pragma once
// The buffered writer of a summary's result rows to an open C stream: words
// little-endian, bytes as given, the first failed write remembered.
// Does not own the stream. Not thread-safe: one writer per stream.
// In an unnamed namespace, so that its one user inlines it (see SummaryFunction.cpp).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "console/results/count/ByteOrder.h"

namespace summary_count {
namespace {

// Buffered row writer over an open C stream that remembers the first failure.
class RowWriter {
public:
    explicit RowWriter(std::FILE* file) : m_file(file), m_buffer(1 << 16) {}

    void Put32(int32_t word)
    {
        if (m_used + 4 > m_buffer.size())
            Flush();
        StoreLE32(m_buffer.data() + m_used, static_cast<uint32_t>(word));
        m_used += 4;
    }
    void Put(const void* data, size_t length)
    {
        if (length == 0)  // an empty put may come with no buffer at all
            return;
        if (m_used + length > m_buffer.size()) {
            Flush();
            if (length > m_buffer.size()) {
                WriteOut(data, length);
                return;
            }
        }
        std::memcpy(m_buffer.data() + m_used, data, length);
        m_used += length;
    }
    void Row(int32_t key, int32_t result, int32_t first, int32_t last)
    {
        Put32(key);
        Put32(result);
        Put32(first);
        Put32(last);
    }
    bool Flush()
    {
        if (m_used > 0)
            WriteOut(m_buffer.data(), m_used);
        m_used = 0;
        return m_ok;
    }
    bool Ok() const { return m_ok; }

private:
    void WriteOut(const void* data, size_t length)
    {
        if (m_ok && length > 0 && std::fwrite(data, 1, length, m_file) != length)
            m_ok = false;
    }

    std::FILE* m_file;
    std::vector<uint8_t> m_buffer;
    size_t m_used = 0;
    bool m_ok = true;
};

}  // namespace
}  // namespace summary_count

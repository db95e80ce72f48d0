#pragma once
// The buffered writer of a summary's result rows to an open C stream: words
// little-endian, bytes as given, the first failed write remembered.
// Does not own the stream. Not thread-safe: one writer per stream.
// In an unnamed namespace, so that its one user inlines it (see SummaryFunction.cpp).

#include <algorithm>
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

    // From now on the leading rows of `rowBytes` bytes whose first word
    // (little-endian) has its top bit set, which a table of words in signed
    // order writes first, are held back in memory instead of written: the
    // first row whose word has it clear, and every byte after it, go out as
    // they come. WriteHeldRows then writes the rows held back after them, so
    // that the rows stand in the order of their words as unsigned numbers.
    void HoldLeadingHighRows(size_t rowBytes)
    {
        Flush();
        m_holdRow = rowBytes;
    }
    // Writes the rows held back (after a Flush of the others) and holds no more.
    bool WriteHeldRows()
    {
        Flush();
        m_holdRow = 0;
        Emit(m_held.data(), m_held.size());
        Emit(m_row.data(), m_row.size());   // a row begun and not ended (none for whole rows)
        m_held.clear();
        m_row.clear();
        return m_ok;
    }

private:
    void WriteOut(const void* data, size_t length)
    {
        const auto* bytes = static_cast<const uint8_t*>(data);
        if (m_holdRow != 0) [[unlikely]] {
            const size_t taken = TakeHeldRows(bytes, length);
            bytes += taken;
            length -= taken;
            if (m_holdRow == 0) {
                // The first row not held: it goes out before the rest.
                Emit(m_row.data(), m_row.size());
                m_row.clear();
            }
        }
        Emit(bytes, length);
    }
    // Takes rows into the held ones while their word's top bit is set; the
    // bytes taken. A row that is not held stays in the bytes (or, split
    // between two writes, in m_row) for WriteOut to write.
    size_t TakeHeldRows(const uint8_t* bytes, size_t length)
    {
        size_t taken = 0;
        while (m_holdRow != 0 && taken < length) {
            if (m_row.empty()) {
                // The whole rows here: a run of high ones held at once.
                const size_t from = taken;
                while (length - taken >= m_holdRow && (bytes[taken + 3] & 0x80) != 0)
                    taken += m_holdRow;
                m_held.insert(m_held.end(), bytes + from, bytes + taken);
                if (length - taken >= m_holdRow) {
                    m_holdRow = 0;   // a low row: it and every byte after go out
                    break;
                }
                if (taken == length)
                    break;
            }
            // A row split between two writes: its bytes gathered first.
            const size_t part = std::min(m_holdRow - m_row.size(), length - taken);
            m_row.insert(m_row.end(), bytes + taken, bytes + taken + part);
            taken += part;
            if (m_row.size() < m_holdRow)
                break;
            if ((m_row[3] & 0x80) == 0) {
                m_holdRow = 0;
                break;
            }
            m_held.insert(m_held.end(), m_row.begin(), m_row.end());
            m_row.clear();
        }
        return taken;
    }
    void Emit(const void* data, size_t length)
    {
        if (m_ok && length > 0 && std::fwrite(data, 1, length, m_file) != length)
            m_ok = false;
    }

    std::FILE* m_file;
    std::vector<uint8_t> m_buffer;
    size_t m_used = 0;
    bool m_ok = true;
    size_t m_holdRow = 0;           // HoldLeadingHighRows: the row's bytes while holding
    std::vector<uint8_t> m_row;     // the row being taken
    std::vector<uint8_t> m_held;    // the rows held back
};

}  // namespace
}  // namespace summary_count

#pragma once
// The rows a summary function keeps per event (VALUE, LENGTH, SQUARE and ROOT
// with kept rows), as the bytes they take in the result file, in chunks.
// Owns its chunks. Not thread-safe, but threads may fill disjoint bytes made
// room for by Extend through At.
// In an unnamed namespace, so that its one user inlines it (see SummaryFunction.cpp).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "console/results/count/BigArray.h"
#include "console/results/count/ByteOrder.h"
#include "console/results/count/RowWriter.h"

namespace summary_count {
namespace {

// Rows kept as the bytes they take in the result file, in chunks, so that a
// function keeping a row per event holds no more than its result's size.
class RowBytes {
public:
    void Append(const void* data, size_t length)
    {
        auto* in = static_cast<const uint8_t*>(data);
        while (length > 0) {
            if (m_lastUsed == kChunk)
                NewChunk();
            const size_t n = std::min(length, kChunk - m_lastUsed);
            std::memcpy(m_chunks.back().data() + m_lastUsed, in, n);
            m_lastUsed += n;
            in += n;
            length -= n;
        }
    }
    void Append32(int32_t word)
    {
        uint8_t b[4];
        StoreLE32(b, static_cast<uint32_t>(word));
        Append(b, 4);
    }
    // Bytes kept.
    size_t Size() const { return m_chunks.empty() ? 0 : (m_chunks.size() - 1) * kChunk + m_lastUsed; }
    // Makes room for `length` bytes more, to be filled through At. Rows of
    // a size that divides kChunk, from a multiple of it on, each lie in one chunk.
    void Extend(size_t length)
    {
        while (length > 0) {
            if (m_lastUsed == kChunk)
                NewChunk();
            const size_t n = std::min(length, kChunk - m_lastUsed);
            m_lastUsed += n;
            length -= n;
        }
    }
    // The byte at `offset` among those kept (or made room for); the bytes
    // after it up to the end of its chunk follow it in memory.
    uint8_t* At(size_t offset) { return m_chunks[offset / kChunk].data() + offset % kChunk; }
    static constexpr size_t kChunk = size_t{2} << 20;

    void WriteTo(RowWriter& out) const
    {
        for (size_t i = 0; i < m_chunks.size(); ++i)
            out.Put(m_chunks[i].data(), i + 1 == m_chunks.size() ? m_lastUsed : kChunk);
    }
    void Clear()
    {
        m_chunks.clear();
        m_lastUsed = kChunk;
    }

private:
    // Chunks are COUNT's large arrays (BigArray): huge pages where the system gives them.
    void NewChunk()
    {
        m_chunks.emplace_back(kChunk, false);
        m_lastUsed = 0;
    }
    std::vector<BigArray<uint8_t>> m_chunks;
    size_t m_lastUsed = kChunk;
};

}  // namespace
}  // namespace summary_count

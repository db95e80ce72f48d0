#pragma once
// Result rows as bytes in memory, written by a thread of their own before
// they go to a RowWriter in order.
// Owns its bytes. Not thread-safe: one thread fills a sink at a time.
// In an unnamed namespace, so that its one user inlines it (see SummaryFunction.cpp).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "console/results/count/ByteOrder.h"

namespace summary_count {
namespace {

// Rows as bytes in memory, written by a thread of their own before they go
// to a RowWriter.
struct ByteSink {
    std::vector<uint8_t> bytes;
    size_t used = 0;
    // Makes room for `length` bytes more.
    void Reserve(size_t length)
    {
        if (bytes.size() < used + length)
            bytes.resize(used + length);
    }
    // Put and Put32 write into room reserved before.
    void Put(const void* data, size_t length)
    {
        std::memcpy(bytes.data() + used, data, length);
        used += length;
    }
    void Put32(int32_t word)
    {
        StoreLE32(bytes.data() + used, static_cast<uint32_t>(word));
        used += 4;
    }
};

}  // namespace
}  // namespace summary_count

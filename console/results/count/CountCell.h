#pragma once
// The count, first and last time of one COUNT key, and the result row of a
// byte key with its cell.
// A plain value; not thread-safe.
// In an unnamed namespace, so that its one user inlines it (see SummaryFunction.cpp).

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "console/results/count/RowWriter.h"
#include "console/results/EventWord.h"

namespace summary_count {
namespace {

// Count, first and last time of one COUNT key.
struct CountCell {
    int32_t count = 0;
    int32_t first = 0;
    int32_t last = 0;

    int32_t Add(int32_t t)
    {
        if (count == 0) {
            first = last = t;
        } else {
            first = EarlierEvent(first, t);
            last = LaterEvent(last, t);
        }
        return ++count;
    }
};

// One COUNT row of a byte key: the key, its count, first and last time.
inline void PutKeyCell(RowWriter& out, std::string_view key, const CountCell& cell)
{
    out.Put(key.data(), key.size());
    out.Put32(cell.count);
    out.Put32(cell.first);
    out.Put32(cell.last);
}

}  // namespace
}  // namespace summary_count

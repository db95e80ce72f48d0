#pragma once
// The keys a chart holds for the values of its graphs: every order, range,
// scale and column result of the chart is taken on keys as unsigned 32-bit
// numbers. An unsigned graph's key is its stored word; a signed graph's
// (Decimal values) is its word with the top bit flipped, so that -5 lies
// below 0 and 0 below 10 as unsigned keys. What the key stands for is read
// back only where a value is shown or compared with a typed value. The order
// of a word is the shared one of its field type (ValueCompare.h). Plain
// functions: thread-safe.

#include "common/logformat/ValueCompare.h"

#include <cstddef>
#include <cstdint>

inline constexpr uint32_t kSignedKeyFlip = 0x80000000u;

// The key of a stored word.
inline uint32_t ChartKeyOfWord(WordOrder order, int32_t word)
{
    return order == WordOrder::Signed ? static_cast<uint32_t>(word) ^ kSignedKeyFlip : static_cast<uint32_t>(word);
}
// The stored word of a key.
inline int32_t ChartWordOfKey(WordOrder order, uint32_t key)
{
    return static_cast<int32_t>(order == WordOrder::Signed ? key ^ kSignedKeyFlip : key);
}
// The number a key stands for; also for a key beyond 32 bits (a scale's
// value between two keys, up to 2^33).
inline int64_t ChartNumberOfKey(WordOrder order, uint64_t key)
{
    return order == WordOrder::Signed ? static_cast<int64_t>(key) - int64_t(kSignedKeyFlip) : static_cast<int64_t>(key);
}
// The key of a number typed for a graph or split of that order; false when
// the order's words cannot hold it.
inline bool ChartKeyOfNumber(WordOrder order, int64_t number, uint32_t& key)
{
    if (order == WordOrder::Signed) {
        if (number < INT32_MIN || number > INT32_MAX)
            return false;
        key = ChartKeyOfWord(order, static_cast<int32_t>(number));
        return true;
    }
    if (number < 0 || number > int64_t(UINT32_MAX))
        return false;
    key = static_cast<uint32_t>(number);
    return true;
}
// Turns the values of `count` graph-file records (time, value, time, ...) as
// read from the file into keys of that order, in place.
inline void ChartKeysOfRecords(WordOrder order, int32_t* records, size_t count)
{
    if (order != WordOrder::Signed)
        return;
    for (size_t i = 0; i < count; ++i)
        records[2 * i + 1] = static_cast<int32_t>(static_cast<uint32_t>(records[2 * i + 1]) ^ kSignedKeyFlip);
}

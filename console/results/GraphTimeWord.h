#pragma once
// The time word of a graph value file's record (GraphRecord::time), the one
// reader and writer of it for the capture that writes graph files and for
// every chart path that reads them. Plain inline functions, thread-safe.
//
// The word holds the seconds since 1970-01-01 00:00:00 UTC read as an
// unsigned number, so that a point from 1970 up to 2106-02-07 06:28:14 UTC
// keeps the time it is (a point of 2040 is 2040, never 2038-01-19 03:14:07).
// The word 0xFFFFFFFF is an empty slot (the fill bytes of a file's unused
// records) and 0 a slot the writer has not filled yet: neither is a point.
// Files written before held times 1970..2038 only, which read the same.
//
// Times are carried as int64_t wherever they are compared or computed with
// (scales, axes, zoom, cursor, bookmarks, searches by time).

#include <cstdint>

// The word of an empty slot.
inline constexpr uint32_t kGraphEmptyWord = 0xFFFFFFFFu;
// The latest time a graph record holds.
inline constexpr int64_t kLatestGraphTime = int64_t(kGraphEmptyWord) - 1;

// The time a graph record's time word stands for; 0 for a slot that holds no
// point (empty, or not filled yet).
inline int64_t GraphWordTime(int32_t word)
{
    const uint32_t u = static_cast<uint32_t>(word);
    return u == kGraphEmptyWord ? 0 : int64_t(u);
}

// Whether a graph record holds a time (1970-01-01 00:00:01 .. 2106-02-07 06:28:14 UTC).
inline bool GraphTimeHeld(int64_t t)
{
    return t >= 1 && t <= kLatestGraphTime;
}

// The word of a point's time; 0 (no point: a graph file refuses it) for a
// time its word cannot hold.
inline int32_t GraphTimeWord(int64_t t)
{
    return GraphTimeHeld(t) ? static_cast<int32_t>(static_cast<uint32_t>(t)) : 0;
}

// The later of two graph time words (0 stands for none).
inline int32_t LaterGraphWord(int32_t a, int32_t b)
{
    return static_cast<uint32_t>(a) >= static_cast<uint32_t>(b) ? a : b;
}

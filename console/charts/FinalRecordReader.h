#pragma once
// Whole records of a graph file read through a buffer of their own, only from
// the part of the file below a limit under which the writer can no longer
// change it (the writer rewrites only the last 131,072 bytes of a graph file),
// so that what was read once stays true. Reads grow from 64 KB to 256 KB
// while they follow each other: the buffer holds the first 64 KB, then room
// for the largest read at once, so that it never moves (nor writes fresh
// memory twice) as they grow. Larger reads are no faster, and each thread's
// buffer is memory a program's first chart touches for the first time. One
// per thread, kept from one fill to the next.

#include "common/logformat/ValueCompare.h"

#include <cstdint>
#include <vector>

class FinalRecordReader {
public:
    // Reads the file `fd` below the offset `limit` from now on (nothing when
    // it is 0 or less); forgets what was read before.
    // Its values are turned into keys of `order` (ChartValueKeys.h).
    void Reset(int fd, int64_t limit, WordOrder order = WordOrder::Unsigned);
    // The records from offset `at` (a multiple of 8) that are in memory after
    // reading them if need be: their count, `records` pointing at the first
    // one's time (then value, time, ...); 0 at or past the limit, or when the
    // file cannot be read there.
    int64_t At(int64_t at, const int32_t*& records);
    int64_t Limit() const { return m_limit; }

private:
    static constexpr int64_t kFirstRead = 65536;
    static constexpr int64_t kLargestRead = int64_t(1) << 18;
    std::vector<int32_t> m_buffer;
    int m_fd = -1;
    WordOrder m_order = WordOrder::Unsigned;
    int64_t m_limit = 0;
    int64_t m_start = 0;     // file offset of the buffer
    int64_t m_length = 0;    // bytes in it
    int64_t m_read = kFirstRead;
};

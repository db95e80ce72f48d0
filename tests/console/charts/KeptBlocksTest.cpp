#include "console/charts/FinalRecordReader.h"
#include "console/charts/KeptBlocks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <unistd.h>
#include <vector>

TEST(KeptBlocksTest, BlockSizes)
{
    constexpr size_t MB = size_t(1) << 20;
    const std::pair<size_t, size_t> cases[] = {
        {0, 2 * MB}, {1, 2 * MB}, {MB, 2 * MB}, {2 * MB, 2 * MB}, {2 * MB + 1, 4 * MB}, {5 * MB, 6 * MB},
    };
    for (const auto& [bytes, block] : cases)
        EXPECT_EQ(kept_blocks::BlockBytes(bytes), block) << bytes;
}

// A block given back is the next one taken of its size, with what its last
// user wrote; one of another size is not; fresh blocks start on a huge page.
TEST(KeptBlocksTest, BlocksGivenBackAreTakenAgainBySize)
{
    constexpr size_t MB = size_t(1) << 20;
    ASSERT_EQ(kept_blocks::KeptBytes(), 0u);
    char* small = static_cast<char*>(kept_blocks::Take(100));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(small) % (2 * MB), 0u);
    std::memset(small, 1, 2 * MB);
    EXPECT_EQ(kept_blocks::KeptBytes(), 0u);

    auto* a = static_cast<uint32_t*>(kept_blocks::Take(4 * MB));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % (2 * MB), 0u);
    for (size_t i = 0; i < MB; ++i)
        a[i] = uint32_t(i * 2654435761u);
    kept_blocks::Give(a, 4 * MB);
    EXPECT_EQ(kept_blocks::KeptBytes(), 4 * MB);

    void* other = kept_blocks::Take(2 * MB);
    EXPECT_NE(other, a);
    auto* again = static_cast<uint32_t*>(kept_blocks::Take(3 * MB + 1));
    ASSERT_EQ(again, a);
    EXPECT_EQ(kept_blocks::KeptBytes(), 0u);
    for (size_t i = 0; i < MB; ++i)
        ASSERT_EQ(again[i], uint32_t(i * 2654435761u)) << i;
    kept_blocks::Give(again, 4 * MB);
    kept_blocks::Give(other, 2 * MB);
    kept_blocks::Give(small, 100);
    EXPECT_LE(kept_blocks::KeptBytes(), kept_blocks::kKeptLimit);
}

// However many blocks come back, at most kKeptLimit bytes are kept, and those
// are the ones taken next.
TEST(KeptBlocksTest, WhatIsKeptIsBounded)
{
    constexpr size_t MB = size_t(1) << 20;
    std::vector<void*> blocks;
    for (int i = 0; i < 12; ++i)
        blocks.push_back(kept_blocks::Take(2 * MB));
    for (void* b : blocks) {
        static_cast<char*>(b)[0] = 1;
        kept_blocks::Give(b, 2 * MB);
        EXPECT_LE(kept_blocks::KeptBytes(), kept_blocks::kKeptLimit);
    }
    EXPECT_GT(kept_blocks::KeptBytes(), kept_blocks::kKeptLimit - 2 * MB);
    const std::set<void*> given(blocks.begin(), blocks.end());
    for (size_t i = 0; i < kept_blocks::kKeptLimit / (2 * MB); ++i) {
        void* b = kept_blocks::Take(2 * MB);
        EXPECT_TRUE(given.count(b)) << i;
        kept_blocks::Give(b, 2 * MB);
    }
}

namespace {

// A graph file of `records` records: time i + 1, value i * 7.
FILE* RecordFile(int64_t records)
{
    FILE* f = std::tmpfile();
    std::vector<int32_t> r;
    for (int64_t i = 0; i < records; ++i) {
        r.push_back(int32_t(i + 1));
        r.push_back(int32_t(i * 7));
    }
    std::fwrite(r.data(), 8, size_t(records), f);
    std::fflush(f);
    return f;
}

} // namespace

// Reads that follow each other grow past the first 64 KB, reads elsewhere
// start small again: every record read is the file's, up to the limit, and
// the buffer set aside for the largest read does not move as reads grow.
TEST(FinalRecordReaderTest, RecordsAreTheFilesAsReadsGrowAndJump)
{
    constexpr int64_t kRecords = 150000;   // 1.2 MB: reads up to 256 KB, 19 reads of 64 KB
    FILE* file = RecordFile(kRecords);
    const int fd = fileno(file);
    const int64_t limit = (kRecords - 1000) * 8;
    FinalRecordReader reader;
    reader.Reset(fd, limit);
    const int32_t* first = nullptr;   // where reads are once past 64 KB
    const int32_t* last = nullptr;    // the records of the last check
    const auto check = [&](int64_t at) {
        const int32_t* r = nullptr;
        const int64_t n = reader.At(at, r);
        for (int64_t i = 0; i < n; ++i) {
            const int64_t record = at / 8 + i;
            if (r[2 * i] != int32_t(record + 1) || r[2 * i + 1] != int32_t(record * 7)) {
                ADD_FAILURE() << "record " << record << " read at " << at;
                return int64_t(0);
            }
        }
        EXPECT_LE(at + n * 8, limit);
        last = r;
        return n;
    };
    for (int round = 0; round < 2; ++round) {
        int64_t reads = 0;
        for (int64_t at = round * 8, n; (n = check(at)) > 0; at += n * 8) {
            ++reads;
            if (n * 8 > 65536) {
                if (!first)
                    first = last;
                EXPECT_EQ(last, first) << "read of " << n * 8 << " bytes at " << at;
            }
            // Within what was read, from its middle.
            EXPECT_EQ(check(at + n / 2 * 8), n - n / 2);
        }
        EXPECT_LT(reads, 12);
        // Jumps: small reads again.
        for (int64_t at : {int64_t(8), limit - 8, int64_t(123456) * 8, int64_t(0)})
            EXPECT_GT(check(at), 0) << at;
        EXPECT_EQ(check(limit), 0);
    }
    EXPECT_NE(first, nullptr);
    std::fclose(file);
}

// The split pipeline's reader: the lines of a batch's bytes, and the line
// number and file offset each batch starts at, against a plain count of the
// file, over many small batches and lines longer than a batch.
#include "ApplyTestSupport.h"

#include "console/filters/SplitPipeline.h"
#include "console/logs/HitLineFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>

using namespace apply_test;

namespace {

// `n` bytes `c` and then `end`.
std::string Bytes(size_t n, char c, const char* end = "")
{
    std::string s;
    s.append(n, c);
    s.append(end);
    return s;
}

// Lines as a plain scan cuts them: each up to and with its line end, the last
// one without.
std::vector<std::pair<uint32_t, uint32_t>> PlainCut(const std::string& text)
{
    std::vector<std::pair<uint32_t, uint32_t>> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            lines.emplace_back(static_cast<uint32_t>(start), static_cast<uint32_t>(i + 1 - start));
            start = i + 1;
        }
    }
    if (start < text.size())
        lines.emplace_back(static_cast<uint32_t>(start), static_cast<uint32_t>(text.size() - start));
    return lines;
}

// CutLines cuts the lines a plain scan finds.
TEST(SplitPipeline, CutLinesCutsAsAPlainScan)
{
    const std::string cases[] = {
        "",
        "\n",
        "no line end",
        "a\nb",
        "a\nb\n",
        "\n\n\n",
        Bytes(15, 'x', "\n"),
        Bytes(16, 'x', "\n"),
        Bytes(17, 'x'),
        Bytes(31, '\n', "x"),
        Bytes(32, '\n'),
        Bytes(40, 'y', "\n") + Bytes(40, 'z', "\n\xff\n"),
        Bytes(16 * 255, '\n'),
        Bytes(16 * 600 + 5, '\n'),
        Bytes(16, '\n', "x") + Bytes(14, 'y', "\n") + Bytes(1, 'z'),
        [] {
            std::string mixed;
            for (int i = 0; i < 9000; ++i)
                mixed += i % 3 == 0 ? '\n' : static_cast<char>(i % 251);
            return mixed;
        }(),
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        LineBatch batch;
        batch.data.assign(text.begin(), text.end());
        batch.bytes = text.size();
        batch.CutLines();
        std::vector<std::pair<uint32_t, uint32_t>> cut;
        for (const SplitLine& line : batch.lines)
            cut.emplace_back(line.start, line.length);
        EXPECT_EQ(cut, PlainCut(text));
        EXPECT_EQ(batch.CountLines(), cut.size());
        // Bytes of the batch's storage past its lines are no lines.
        batch.data.insert(batch.data.end(), 40, '\n');
        batch.CutLines();
        EXPECT_EQ(batch.lines.size(), cut.size());
        EXPECT_EQ(batch.CountLines(), cut.size());
    }
}

// Each batch starts at the line number and the offset its lines have in the
// file, and the records its splitter formats are those of these lines; with
// batches of one size and batches growing from a small first one.
class BatchStarts : public ::testing::TestWithParam<std::pair<size_t, size_t>> {};

TEST_P(BatchStarts, BatchesKnowTheLineAndOffsetTheyStartAt)
{
    Scratch scratch;
    const auto path = scratch.path() / "lines.log";
    std::string text;
    std::mt19937 rng(11);
    for (int i = 0; i < 20000; ++i) {
        const size_t length = rng() % 50 == 0 ? 5000 + rng() % 9000 : rng() % 120;   // some longer than a batch
        text += std::string(length, static_cast<char>('a' + i % 26)) + (rng() % 7 == 0 ? "\r\n" : "\n");
    }
    text += "last line without its end";
    std::ofstream(path, std::ios::binary) << text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);

    // The line starts of the file, by a plain scan.
    std::vector<uint64_t> starts{0};
    for (size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] == '\n')
            starts.push_back(i + 1);

    SplitPipeline::Options options;
    options.splitters = 3;
    options.firstBatchBytes = GetParam().first;
    options.batchBytes = GetParam().second;
    SplitPipeline pipe(
        fd, 0,
        [](LineBatch& b, ParsedLine&) {
            for (size_t i = 0; i < b.lines.size(); ++i) {
                AddHitLineRecord(b, i, [i](char* p) { return PutFieldMark(p, 1, 2, static_cast<int32_t>(i)); });
            }
        },
        options);
    pipe.Start();
    size_t lines = 0;
    size_t batches = 0;
    while (LineBatch* b = pipe.Next()) {
        ++batches;
        ASSERT_TRUE(b->records);
        ASSERT_EQ(b->lineBase, static_cast<int64_t>(lines));
        ASSERT_LT(lines, starts.size());
        ASSERT_EQ(b->offset, starts[lines]);
        for (size_t i = 0; i < b->lines.size(); ++i) {
            const SplitLine& line = b->lines[i];
            ASSERT_EQ(b->offset + line.start, starts[lines + i]);
            std::string marks;
            AppendFieldMark(marks, 1, 2, static_cast<int32_t>(i));
            std::string expected;
            AppendHitLineRecord(expected, static_cast<int64_t>(lines + i) + 1, starts[lines + i], marks);
            const std::string_view record = std::string_view(b->marks).substr(
                line.recordStart, line.marksStart + line.marksLength + 2 - line.recordStart);
            ASSERT_EQ(record, expected);
            ASSERT_EQ(std::string_view(b->marks).substr(line.marksStart, line.marksLength), marks);
        }
        lines += b->lines.size();
        pipe.Release(b);
    }
    pipe.Stop();
    ::close(fd);
    EXPECT_EQ(lines, starts.size());
    EXPECT_GT(batches, 10u);
}

INSTANTIATE_TEST_SUITE_P(Sizes, BatchStarts,
                         ::testing::Values(std::pair<size_t, size_t>{4096, 4096},
                                           std::pair<size_t, size_t>{4096, 65536},
                                           std::pair<size_t, size_t>{100, 1 << 20}));

// The log cut to nothing after the reader's first read, which ended inside a line: the lines of
// that read are the batches' lines, every one whole; the bytes of the line the read cut are none.
TEST(SplitPipeline, ALineTornByACutToNothingIsNotALine)
{
    Scratch scratch;
    const auto path = scratch.path() / "cut.log";
    std::string text;
    for (int i = 0; i < 5000; ++i)
        text += std::string(99, static_cast<char>('a' + i % 26)) + "\n";
    std::ofstream(path, std::ios::binary) << text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    SplitPipeline::Options options;
    options.splitters = 1;
    options.firstBatchBytes = 4096;
    options.batchBytes = 4096;
    options.batchesInFlight = 1;
    bool cut = false;
    options.onRead = [&](uint64_t) {
        if (!cut)
            cut = ::truncate(path.c_str(), 0) == 0;
    };
    SplitPipeline pipe(fd, 0, [](LineBatch&, ParsedLine&) {}, options);
    pipe.Start();
    size_t lines = 0;
    while (LineBatch* b = pipe.Next()) {
        for (const SplitLine& line : b->lines)
            EXPECT_EQ(line.length, 100u) << "line " << lines;
        lines += b->lines.size();
        pipe.Release(b);
    }
    pipe.Stop();
    ::close(fd);
    EXPECT_TRUE(cut);
    EXPECT_EQ(lines, 40u);   // 4096 bytes read: 40 whole lines and 96 bytes of the 41st
}

// A slab gives each slot once until it is given back, each slot its own
// bytes, and nothing it cannot hold; what it did not give is not its own.
TEST(SplitPipeline, PlansTheSplittersForTheCoresItMayUse)
{
    struct Case {
        unsigned cores;
        int others;
        int splitters;
    };
    const Case cases[] = {
        {0, 4, 1}, {1, 4, 1},
        // Few cores: two splitters, not one thread splitting while the others wait.
        {2, 4, 2}, {2, 1, 2}, {3, 4, 2}, {4, 4, 2}, {5, 4, 2},
        // Many: the cores the others leave, the reader and the loop sharing one.
        {6, 4, 3}, {7, 4, 4}, {8, 4, 5}, {8, 3, 6}, {8, 2, 7}, {64, 4, 16},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitPipeline::PlanSplitters(c.cores, c.others), c.splitters) << c.cores << " cores, " << c.others;
}

TEST(BatchSlab, SlotsAreDistinctAndBounded)
{
    constexpr size_t kSlot = 3 * 4096;
    BatchSlab slab(kSlot, 3);
    std::vector<char*> taken;
    for (int i = 0; i < 3; ++i) {
        auto* at = static_cast<char*>(slab.Take(kSlot - static_cast<size_t>(i)));
        ASSERT_NE(at, nullptr);
        std::memset(at, 'a' + i, kSlot);
        taken.push_back(at);
    }
    EXPECT_EQ(slab.Take(1), nullptr);   // all given
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(std::count(taken[i], taken[i] + kSlot, 'a' + i), static_cast<std::ptrdiff_t>(kSlot)) << i;
    char other[16];
    EXPECT_FALSE(slab.Give(other));
    EXPECT_TRUE(slab.Give(taken[1]));
    EXPECT_EQ(slab.Take(kSlot + 1), nullptr);   // more than a slot
    EXPECT_EQ(slab.Take(kSlot), taken[1]);
}

// A batch buffer that outgrows its slot, or finds none free, moves to the
// heap with its contents, and back into a slot given back.
TEST(BatchSlab, BuffersOutgrowingASlotKeepTheirContents)
{
    BatchSlab slab(4096, 1);
    std::vector<char, SlabAllocator<char>> first{SlabAllocator<char>(&slab)};
    std::vector<char, SlabAllocator<char>> second{SlabAllocator<char>(&slab)};
    std::string expected;
    for (int i = 0; i < 20000; ++i) {
        const char c = static_cast<char>('a' + i % 26);
        first.push_back(c);
        second.push_back(static_cast<char>(c ^ 1));
        expected.push_back(c);
    }
    EXPECT_EQ(std::string(first.begin(), first.end()), expected);
    for (char& c : expected)
        c = static_cast<char>(c ^ 1);
    EXPECT_EQ(std::string(second.begin(), second.end()), expected);
    // Both on the heap now: the slot is free again.
    void* at = slab.Take(4096);
    EXPECT_NE(at, nullptr);
    slab.Give(at);
    first.clear();
    first.shrink_to_fit();
    first.reserve(100);
    first.assign(100, 'x');
    EXPECT_EQ(slab.Take(1), nullptr);   // the slot is the buffer's
}

// Every batch of a file, read through the pipeline, starts at the line
// number and offset of its first line, and its lines are those a plain scan
// of the whole file cuts: files with and without a last line end, empty
// lines, CRLF lines, lines longer than a batch, files ending exactly where a
// batch ends.
TEST(SplitPipeline, BatchLinesAreThoseOfTheWholeFile)
{
    constexpr size_t kBatch = 4096;
    const std::string cases[] = {
        "",
        "\n",
        "x",
        "\n\n\n\n",
        "a\r\nb\r\n\r\nc\r\n",
        "a\r\nb\r",
        Bytes(kBatch - 1, 'x', "\n"),                          // one batch, to its last byte
        Bytes(kBatch - 1, 'x', "\n") + Bytes(kBatch - 1, 'y', "\n"),
        Bytes(kBatch, 'x'),                                    // a batch without a line end
        Bytes(kBatch, 'x', "\n"),                              // one byte past the batch
        Bytes(3 * kBatch + 7, 'x', "\r\n") + "short\n" + Bytes(2 * kBatch, 'z'),
        Bytes(kBatch, '\n'),                                   // empty lines, a batch of them
        Bytes(5 * kBatch + 3, '\n', "end"),
        [] {
            std::string mixed;   // empty, CRLF and long lines, ending on a batch's last byte
            std::mt19937 rng(5);
            while (mixed.size() < 40 * kBatch) {
                const size_t length = rng() % 40 == 0 ? kBatch + rng() % (2 * kBatch) : rng() % 90;
                mixed += std::string(length, 'm') + (rng() % 3 == 0 ? "\r\n" : rng() % 5 == 0 ? "\n\n" : "\n");
            }
            mixed.resize(40 * kBatch);
            mixed.back() = '\n';
            return mixed;
        }(),
    };
    Scratch scratch;
    int index = 0;
    for (const std::string& text : cases) {
        SCOPED_TRACE(index);
        const auto path = scratch.path() / ("case" + std::to_string(index++) + ".log");
        std::ofstream(path, std::ios::binary) << text;
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        const auto expected = PlainCut(text);
        SplitPipeline::Options options;
        options.splitters = 2;
        options.firstBatchBytes = kBatch;
        options.batchBytes = kBatch;
        SplitPipeline pipe(fd, 0, [](LineBatch&, ParsedLine&) {}, options);
        pipe.Start();
        std::vector<std::pair<uint32_t, uint32_t>> lines;   // start and length in the file
        while (LineBatch* b = pipe.Next()) {
            EXPECT_EQ(b->lineBase, static_cast<int64_t>(lines.size()));
            EXPECT_EQ(b->lineCount, b->lines.size());
            EXPECT_LE(b->bytes, b->data.size());
            size_t end = 0;   // the lines of a batch follow each other and fill its bytes
            for (const SplitLine& line : b->lines) {
                EXPECT_EQ(line.start, end);
                end = line.start + line.length;
                lines.emplace_back(static_cast<uint32_t>(b->offset + line.start), line.length);
            }
            EXPECT_EQ(end, b->bytes);
            pipe.Release(b);
        }
        pipe.Stop();
        ::close(fd);
        EXPECT_FALSE(pipe.ReadError());
        EXPECT_EQ(lines, expected);
    }
}

// A line longer than the long-line bound is one line, counted with all its
// bytes (the offsets of the lines after it stay right), of which only the
// first bytes are kept, in a batch of its own; the batch's memory stays
// bounded whatever the line's length.
TEST(SplitPipeline, LongLinesAreCountedWholeAndKeptInPart)
{
    constexpr size_t kBound = 4096;
    const std::string cases[] = {
        Bytes(kBound - 1, 'x', "\n") + "after\n",      // exactly the bound, line end included: whole
        Bytes(kBound, 'x', "\n") + "after\n",          // one byte over: its line end is left out
        Bytes(kBound, 'x'),                             // the bound at the end of the file: whole
        Bytes(kBound + 1, 'x'),                         // one over, no line end
        "a\nb\n" + Bytes(100000, 'y', "\r\n") + "c\nd",  // a long line among short ones
        Bytes(3000, 's', "\n") + Bytes(9000, 'q', "\n"),  // a long line starting in a batch's carry
        Bytes(50000, 'u', "\n") + Bytes(50000, 'v', "\n") + "\n",   // two in a row, then an empty line
        "x\n" + Bytes(300000, '\0', "\n") + "x\n",      // NUL bytes
        "x\n" + Bytes(300000, ' '),                     // a long last line without a line end
    };
    SplitPipeline::DropKeptBatches();   // batches grown by other pipelines
    Scratch scratch;
    int index = 0;
    for (const std::string& text : cases) {
        SCOPED_TRACE(index);
        const auto path = scratch.path() / ("long" + std::to_string(index++) + ".log");
        std::ofstream(path, std::ios::binary) << text;
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        const auto expected = PlainCut(text);
        SplitPipeline::Options options;
        options.splitters = 2;
        options.firstBatchBytes = 4096;
        options.batchBytes = 65536;   // lowered to the bound
        options.longLineBytes = kBound;
        SplitPipeline pipe(fd, 0, [](LineBatch&, ParsedLine&) {}, options);
        pipe.Start();
        std::vector<std::pair<uint32_t, uint32_t>> lines;   // start and length in the file
        while (LineBatch* b = pipe.Next()) {
            EXPECT_EQ(b->lineBase, static_cast<int64_t>(lines.size()));
            EXPECT_EQ(b->lineCount, b->lines.size());
            EXPECT_LE(b->data.size(), 4 * kBound);
            for (const SplitLine& line : b->lines) {
                const uint64_t length = b->FileLength(line);
                const uint64_t start = b->offset + line.start;
                lines.emplace_back(static_cast<uint32_t>(start), static_cast<uint32_t>(length));
                EXPECT_EQ(b->IsCut(line), length > kBound);
                if (b->IsCut(line)) {
                    EXPECT_EQ(b->lines.size(), 1u);
                }
                EXPECT_EQ(line.length, std::min<uint64_t>(length, kBound));
                EXPECT_EQ(std::string_view(b->data.data() + line.start, line.length),
                          std::string_view(text).substr(start, line.length));
            }
            pipe.Release(b);
        }
        pipe.Stop();
        ::close(fd);
        EXPECT_FALSE(pipe.ReadError());
        EXPECT_EQ(lines, expected);
    }
}

} // namespace

namespace {

// What a pipeline over `path` gives: each line's text and what its split
// wrote for it into the batch's marks; and the batches' byte buffers.
struct PipelineRun {
    std::vector<std::string> lines;
    std::vector<std::string> marks;
    std::set<const char*> buffers;
};

PipelineRun RunPipeline(const std::filesystem::path& path, int splitters)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    SplitPipeline::Options options;
    options.splitters = splitters;
    options.firstBatchBytes = 4096;
    options.batchBytes = 4096;
    // Each line's marks: its length and first byte, as a split would note its values.
    SplitPipeline pipe(
        fd, 0,
        [](LineBatch& b, ParsedLine&) {
            for (SplitLine& line : b.lines) {
                line.marksStart = static_cast<uint32_t>(b.marks.size());
                b.marks += std::to_string(line.length) + ":" + b.data[line.start];
                line.marksLength = static_cast<uint32_t>(b.marks.size() - line.marksStart);
            }
        },
        options);
    pipe.Start();
    PipelineRun run;
    while (LineBatch* b = pipe.Next()) {
        run.buffers.insert(b->data.data());
        for (const SplitLine& line : b->lines) {
            run.lines.emplace_back(b->data.data() + line.start, line.length);
            run.marks.emplace_back(b->marks.data() + line.marksStart, line.marksLength);
        }
        pipe.Release(b);
    }
    pipe.Stop();
    ::close(fd);
    return run;
}

bool Shares(const std::set<const char*>& a, const std::set<const char*>& b)
{
    return std::any_of(a.begin(), a.end(), [&](const char* p) { return b.count(p) > 0; });
}

} // namespace

// A pipeline takes the batches the one before it left, with the memory they
// grew (lines longer than a batch, marks), when their size and count are its
// own, and reads and splits with them what fresh batches give; one of
// another count makes its own.
TEST(SplitPipeline, BatchesLeftByTheLastPipelineServeTheNextAsFreshOnes)
{
    Scratch scratch;
    std::string longLines, shortLines;
    for (int i = 0; i < 40; ++i)
        longLines += std::string(static_cast<size_t>(3000 + 400 * (i % 7)), static_cast<char>('a' + i % 26)) + "\n";
    for (int i = 0; i < 3000; ++i)
        shortLines += std::string(static_cast<size_t>(i % 50), static_cast<char>('A' + i % 26)) + "\n";
    shortLines += "last line without an end";
    const auto longPath = scratch.path() / "long.log";
    const auto shortPath = scratch.path() / "short.log";
    std::ofstream(longPath, std::ios::binary) << longLines;
    std::ofstream(shortPath, std::ios::binary) << shortLines;

    SplitPipeline::DropKeptBatches();
    const PipelineRun fresh = RunPipeline(shortPath, 2);
    SplitPipeline::DropKeptBatches();
    const PipelineRun first = RunPipeline(longPath, 2);
    EXPECT_EQ(first.lines.size(), 40u);
    const PipelineRun again = RunPipeline(shortPath, 2);
    EXPECT_TRUE(Shares(first.buffers, again.buffers));
    EXPECT_EQ(again.lines, fresh.lines);
    EXPECT_EQ(again.marks, fresh.marks);
    EXPECT_EQ(again.lines.size(), 3001u);

    // Three splitters use more batches: their own, while the others stay
    // kept; and then theirs are kept.
    const PipelineRun other = RunPipeline(shortPath, 3);
    EXPECT_FALSE(Shares(again.buffers, other.buffers));
    EXPECT_EQ(other.marks, fresh.marks);
    EXPECT_TRUE(Shares(other.buffers, RunPipeline(shortPath, 3).buffers));
    // Seven splitters use more batches than are ever kept: theirs do not
    // take the place of those kept.
    const PipelineRun many = RunPipeline(shortPath, 7);
    EXPECT_EQ(many.marks, fresh.marks);
    EXPECT_TRUE(Shares(other.buffers, RunPipeline(shortPath, 3).buffers));
    SplitPipeline::DropKeptBatches();
}

/*
 * Browses scratch logs with a LogBlockReader and checks which line numbers it shows after each
 * move. The fixture owns the folder and the reader; Load writes a log, points the reader at it and
 * opens the first block, and ExpectShown compares the loaded rows with a line range. Moves within
 * a test are chained on one reader, so an expectation depends on the block and the known block
 * starts left by the calls before it.
 */
#include "console/logs/LogBlockReader.h"

#include "LogTestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using logtest::NumberedLines;
using logtest::ScratchDir;
using logtest::WriteFile;

struct Shown {
    int first;
    int last;
    int rows;
};

// An empty reader gives three zeros, because front() and back() of an empty container are
// undefined.
Shown Show(const LogBlockReader& r)
{
    if (r.RowCount() == 0) return {0, 0, 0};
    return {r.Rows().front().lineNumber, r.Rows().back().lineNumber, r.RowCount()};
}

void ExpectShown(const LogBlockReader& r, int first, int last)
{
    const Shown s = Show(r);
    EXPECT_EQ(s.first, first);
    EXPECT_EQ(s.last, last);
    // The count ties the two ends together: 2001 to 2500 must be 500 rows, so a lost or doubled
    // row in the middle fails too.
    EXPECT_EQ(s.rows, last - first + 1);
}

class LogBlockReaderTest : public ::testing::Test {
protected:
    // Declared before the reader, so it is destroyed after it and the folder outlives the reader.
    ScratchDir dir;
    LogBlockReader reader;
    void Load(const std::string& text)
    {
        const std::string path = dir.File("log.txt");
        WriteFile(path, text);
        reader.SetPath(path);
        ASSERT_TRUE(reader.LoadFromStart());
    }
};

TEST_F(LogBlockReaderTest, BrowsesByBlocksOf1000)
{
    Load(NumberedLines(2500));
    ExpectShown(reader, 1, 1000);
    EXPECT_EQ(reader.Rows()[0].text, "line 1 text\n");
    EXPECT_EQ(reader.Rows()[0].length, 12);
    reader.NextBlock();
    ExpectShown(reader, 1001, 2000);
    reader.NextBlock();
    ExpectShown(reader, 2001, 2500);
    EXPECT_TRUE(reader.AtEnd());
    reader.NextBlock();  // the last block again
    ExpectShown(reader, 2001, 2500);
    reader.PreviousBlock();
    ExpectShown(reader, 1001, 2000);
    reader.FirstBlock();
    ExpectShown(reader, 1, 1000);
    reader.PreviousBlock();  // not below block 0
    ExpectShown(reader, 1, 1000);
    EXPECT_EQ(reader.LastBlock(), LogBlockReader::Outcome::Done);
    ExpectShown(reader, 2001, 2500);
    EXPECT_EQ(reader.CurrentBlock(), 2);
}

TEST_F(LogBlockReaderTest, GotoLine)
{
    Load(NumberedLines(2500));
    struct Case {
        int n;
        bool invalid;
        bool notFound;
        int first, last, row;
    };
    // The row is an index within the shown block: 1500 - 1001 = 499. A number past the end is not
    // found, yet shows the last block and gives the row of its last line, 2500 - 2001 = 499.
    const Case cases[] = {
        {1500, false, false, 1001, 2000, 499},
        {1, false, false, 1, 1000, 0},
        {2500, false, false, 2001, 2500, 499},
        {2501, false, true, 2001, 2500, 499},
        {99999, false, true, 2001, 2500, 499},
        {0, true, false, 0, 0, -1},
        {-3, true, false, 0, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        // Back to block 0, so that no case passes just because the one before it left the right
        // block shown.
        reader.LoadFromStart();
        const auto result = reader.ReadUpToLine(c.n);
        EXPECT_EQ(result.invalidNumber, c.invalid);
        if (c.invalid) continue;
        EXPECT_EQ(result.notFound, c.notFound);
        EXPECT_EQ(result.row, c.row);
        ExpectShown(reader, c.first, c.last);
    }
}

TEST_F(LogBlockReaderTest, LineSeeksToTheSavedBlockStart)
{
    Load(NumberedLines(2500));
    reader.ReadUpToLine(1500);  // reads blocks 0 and 1 once (block 1 is shown)
    // Reading block 1 to its end also gives the start of block 2, so the highest known block is
    // one past the last one read.
    EXPECT_EQ(reader.HighestKnownBlock(), 2);
    reader.FirstBlock();
    reader.ReadUpToLine(1500);  // from the saved start of block 1
    ExpectShown(reader, 1001, 2000);
    reader.NextBlock();
    ExpectShown(reader, 2001, 2500);
}

// Every line of the file is one row numbered as the file has it, whatever
// its length or bytes: a long line shows its first 4095 bytes, marked cut with
// the line's length; a line with NUL bytes, also at its start, is kept whole
// (the view writes them out); so the block's total is the line count an apply
// gives.
TEST_F(LogBlockReaderTest, LongEmptyAndNulLinesAreOneRowEach)
{
    struct Row {
        std::string line;
        std::string text;   // shown
    };
    // The explicit lengths keep the NUL bytes; without them the string would stop at the first
    // one. The limit is met from both sides: 4094 bytes and a line feed just fit, while 4095 bytes
    // and a line feed lose only the line feed and still count as cut.
    const Row rows[] = {
        {std::string(5000, 'x') + "\n", std::string(4095, 'x')},
        {"\n", "\n"},
        {std::string("\0shown\n", 7), std::string("\0shown\n", 7)},
        {std::string("ab\0cd\n", 6), std::string("ab\0cd\n", 6)},
        {std::string(4094, 'y') + "\n", std::string(4094, 'y') + "\n"},   // 4095 bytes with its end: whole
        {std::string(4095, 'z') + "\n", std::string(4095, 'z')},
        {std::string(5 * 1000 * 1000, 'w') + "\n", std::string(4095, 'w')},
        {"after\n", "after\n"},
        {"last", "last"},
    };
    std::string text;
    for (const Row& r : rows) text += r.line;
    Load(text);
    ASSERT_EQ(reader.RowCount(), static_cast<int>(std::size(rows)));
    EXPECT_EQ(reader.TotalRows(), static_cast<int64_t>(std::size(rows)));
    // The literal is split because the 9 is a hex digit and would otherwise be read as part of the
    // escape before it.
    EXPECT_EQ(LoadedLinesText(1, reader.RowCount(), reader.TotalRows()), "lines 1\xE2\x80\x93" "9 of 9");
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        const LogBlockLine& row = reader.Rows()[i];
        EXPECT_EQ(row.lineNumber, static_cast<int>(i) + 1);
        EXPECT_EQ(row.text, rows[i].text);
        EXPECT_EQ(row.length, static_cast<int32_t>(rows[i].text.size()));
        EXPECT_EQ(row.fileLength, static_cast<int64_t>(rows[i].line.size()));
        EXPECT_EQ(row.Cut(), rows[i].text.size() < rows[i].line.size());
    }
    // Line 8 is found where the file has it.
    const auto line = reader.ReadUpToLine(8);
    ASSERT_FALSE(line.notFound);
    EXPECT_EQ(reader.Rows()[static_cast<size_t>(line.row)].text, "after\n");
}

TEST_F(LogBlockReaderTest, LogEndingAtABlockBoundaryShowsItsLastFullBlock)
{
    // 2000 lines fill blocks 0 and 1 exactly. A move past them must stay on block 1 and not show
    // an empty block 2.
    Load(NumberedLines(2000));
    reader.NextBlock();
    ExpectShown(reader, 1001, 2000);
    reader.NextBlock();
    ExpectShown(reader, 1001, 2000);
    EXPECT_TRUE(reader.AtEnd());
    reader.FirstBlock();
    reader.LastBlock();
    ExpectShown(reader, 1001, 2000);
    EXPECT_TRUE(reader.ReadUpToLine(2001).notFound);
    ExpectShown(reader, 1001, 2000);
}

TEST_F(LogBlockReaderTest, IndexOfBlockStartsGrowsBy100)
{
    // 100010 lines make 101 blocks. The start of block 100 is the 101st entry, one more than the
    // first 100 places hold, so the index must grow to 200.
    Load(NumberedLines(100 * 1000 + 10, 1, "x"));
    EXPECT_EQ(reader.PositionsCapacity(), 100);
    reader.LastBlock();
    ExpectShown(reader, 100001, 100010);
    EXPECT_EQ(reader.PositionsCapacity(), 200);
    reader.ReadUpToLine(50500);
    ExpectShown(reader, 50001, 51000);
}

TEST_F(LogBlockReaderTest, MissingFileAndCancel)
{
    reader.SetPath(dir.File("absent.log"));
    EXPECT_FALSE(reader.LoadFromStart());
    EXPECT_EQ(reader.RowCount(), 0);
    EXPECT_FALSE(reader.NextBlock());
    EXPECT_EQ(reader.LastBlock(), LogBlockReader::Outcome::NotOpen);

    Load(NumberedLines(5500));
    std::stop_source stop;
    stop.request_stop();
    // The stop is already requested, but one block is still read: from block 0 the reader gets to
    // block 1 and stops there, far from the last block, 5.
    EXPECT_EQ(reader.LastBlock(stop.get_token()), LogBlockReader::Outcome::Cancelled);
    ExpectShown(reader, 1001, 2000);  // stopped after the block being read
}

// A log of 1 GB: opening reads one block; End reads on lazily from the
// highest known block start; the line numbers go on after the hole.
TEST_F(LogBlockReaderTest, SparseLogOfOneGigabyte)
{
    const std::string path = dir.File("big.log");
    ASSERT_TRUE(logtest::MakeSparseLog(path, 1LL << 30, 3000, 2500));
    // MakeSparseLog rounds the hole down to a multiple of 4095 bytes, so the file may be up to
    // 4094 bytes short of 1 GB.
    ASSERT_GE(std::filesystem::file_size(path), (1ULL << 30) - 4096);
    reader.SetPath(path);
    ASSERT_TRUE(reader.LoadFromStart());
    ExpectShown(reader, 1, 1000);
    EXPECT_EQ(reader.HighestKnownBlock(), 1);
    EXPECT_EQ(reader.LastBlock(), LogBlockReader::Outcome::Done);
    // The hole has no line feed and adds no line: 3000 + 2500 = 5500, and the last block starts at
    // 5001.
    ExpectShown(reader, 5001, 5500);
    EXPECT_EQ(reader.Rows().back().text, "line 5500 tail\n");
    EXPECT_GT(reader.BlockStart(5), 1LL << 29);
    reader.PreviousBlock();
    ExpectShown(reader, 4001, 5000);
    const auto line = reader.ReadUpToLine(4500);
    EXPECT_FALSE(line.notFound);
    EXPECT_EQ(reader.Rows()[static_cast<size_t>(line.row)].text, "line 4500 tail\n");
}

}  // namespace

/*
 * Checks the two readers for result files by building small files byte by byte and asking for
 * their contents. A capture file is read by cell, with rows counted from 1 and columns from 0. A
 * result set file is read by whole records counted from 0, after Open is told how many words the
 * key has. Damaged, missing or exhausted input has to come back as zero rows, -1 or false.
 */
#include <gtest/gtest.h>

#include "SummaryTestFiles.h"
#include "console/results/CaptureFileReader.h"
#include "console/results/ResultSetFile.h"

using namespace summary_test;

namespace {

TEST(CaptureFileReader, CellsByRowAndColumn)
{
    ScratchDir dir;
    const std::string path = dir / "VF3-1.bin";
    // Two fields make a record of 4 words or 16 bytes, so the 3 extra bytes form no third row.
    // Columns 0 and 1 are the line number and time, typed -2 and -1; the fields start at column 2.
    WriteAll(path, CaptureBytes({0, 3}, {{7, 1000, {5, Address(10, 0, 0, 1)}}, {9, 1001, {6, 0}}}) + "xyz");
    CaptureFileReader reader(path);
    ASSERT_TRUE(reader.IsOpen());
    EXPECT_EQ(reader.GetColumnCount(), 4);
    EXPECT_EQ(reader.GetRowCount(), 2) << "a partial record is not counted";
    EXPECT_EQ(reader.GetColumnType(0), -2);
    EXPECT_EQ(reader.GetColumnType(1), -1);
    EXPECT_EQ(reader.GetColumnType(2), 0);
    EXPECT_EQ(reader.GetColumnType(3), 3);
    EXPECT_FALSE(reader.IsAtEnd());
    EXPECT_EQ(reader.GetCell(1, 0), 7);
    EXPECT_EQ(reader.GetCell(2, 1), 1001);
    EXPECT_EQ(reader.GetCell(1, 3), Address(10, 0, 0, 1));
    EXPECT_EQ(reader.GetCell(2, 2), 6);
    EXPECT_FALSE(reader.IsAtEnd());
    EXPECT_EQ(reader.GetCell(3, 0), -1) << "beyond the last record";
    EXPECT_EQ(reader.GetCell(1, 4), -1);
}

TEST(CaptureFileReader, EndFlagAfterTheLastWord)
{
    ScratchDir dir;
    const std::string path = dir / "VF3-2.bin";
    WriteAll(path, CaptureBytes({1}, {{1, 10, {4}}, {2, 11, {5}}}));
    CaptureFileReader reader(path);
    EXPECT_EQ(reader.GetCell(2, 2), 5);
    // The flag follows the latest read, so going back to row 1 clears it again.
    EXPECT_TRUE(reader.IsAtEnd());
    EXPECT_EQ(reader.GetCell(1, 2), 4);
    EXPECT_FALSE(reader.IsAtEnd());
}

TEST(CaptureFileReader, HeaderOnlyAndBrokenFiles)
{
    ScratchDir dir;
    const std::string empty = dir / "VF3-3.bin";
    WriteAll(empty, CaptureBytes({0, 1}, {}));
    CaptureFileReader reader(empty);
    EXPECT_EQ(reader.GetRowCount(), 0);
    EXPECT_TRUE(reader.IsAtEnd());
    EXPECT_EQ(reader.GetCell(1, 0), -1);
    EXPECT_TRUE(reader.IsAtEnd());

    // A field count no log format can have, and a file that does not exist.
    std::string bad;
    PutLE32(bad, 1 << 30);
    bad += std::string(64, '\1');
    WriteAll(dir / "bad.bin", bad);
    CaptureFileReader broken(dir / "bad.bin");
    EXPECT_EQ(broken.GetRowCount(), 0);
    EXPECT_EQ(broken.GetCell(1, 0), -1);
    CaptureFileReader missing(dir / "missing.bin");
    EXPECT_FALSE(missing.IsOpen());
    EXPECT_EQ(missing.GetRowCount(), 0);
}

TEST(CaptureFileReader, ManyRowsAcrossReadWindows)
{
    ScratchDir dir;
    std::vector<CaptureRecord> records;
    for (int i = 1; i <= 20000; ++i)
        records.push_back({i, 1000 + i, {i * 3, -i}});
    const std::string path = dir / "VF4-1.bin";
    WriteAll(path, CaptureBytes({1, 1}, records));
    CaptureFileReader reader(path);
    ASSERT_EQ(reader.GetRowCount(), 20000);
    // The rows jump back and forth, so a cell must not depend on the previous read position.
    for (int row : {20000, 1, 9999, 10000, 4097, 2})
        EXPECT_EQ(reader.GetCell(row, 2), row * 3) << row;
    EXPECT_EQ(reader.GetCell(12345, 3), -12345);
    EXPECT_EQ(reader.GetCell(12345, 1), 13345);
}

TEST(ResultSetFile, NamesAndRecords)
{
    EXPECT_EQ(ResultSetFileName("tmp/VF12-1.bin", 0), "tmp/VF12-1_0.bin");
    EXPECT_EQ(ResultSetFileName("/r/tmp/VF12-3.bin", 11), "/r/tmp/VF12-3_11.bin");
    // The dot in the folder name is no extension, so the number and ".bin" go at the end.
    EXPECT_EQ(ResultSetFileName("/a.b/VF1-1", 2), "/a.b/VF1-1_2.bin");
    EXPECT_EQ(ResultSetKeyWords("COUNT", 2), 2);
    EXPECT_EQ(ResultSetKeyWords("SUM", 1), 1);
    EXPECT_EQ(ResultSetKeyWords("MAX", 3), 1);

    ScratchDir dir;
    std::string bytes;
    for (int32_t w : {7, 2, 100, 200})
        PutLE32(bytes, w);
    bytes += "abcd";  // 20 bytes: one record of 16, then 4 that are not one
    WriteAll(dir / "r.bin", bytes);
    ResultSetFile file;
    // With a one-word key a record is key, result, first and last: 4 words.
    ASSERT_TRUE(file.Open(dir / "r.bin", 1));
    EXPECT_EQ(file.GetRecordCount(), 1);
    ResultSetRecord record;
    ASSERT_TRUE(file.ReadRecord(0, record));
    EXPECT_EQ(record.key, std::vector<int32_t>{7});
    EXPECT_EQ(record.result, 2);
    EXPECT_EQ(record.first, 100);
    EXPECT_EQ(record.last, 200);
    EXPECT_FALSE(file.ReadRecord(1, record));
    // A key of zero words is refused even though the file itself is readable.
    EXPECT_FALSE(file.Open(dir / "r.bin", 0));
}

}  // namespace

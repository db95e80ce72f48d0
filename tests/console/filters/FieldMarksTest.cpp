// The hit-line records the apply's splitters format: each line's record as
// the general formatting of its marks gives it, for lines whose marks all take
// the short way (starts and lengths below 256) and for lines where one mark,
// anywhere in the line, does not.
#include "console/filters/FieldMarks.h"
#include "common/logformat/LineSplitter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Slot {
    int32_t offset;
    int32_t length;   // 0: no value
};

struct MarksCase {
    const char* name;
    std::vector<Slot> slots;
    int32_t count;   // values the line counts
    int fields;      // the format's fields
};

ParsedLine LineOf(const MarksCase& c)
{
    ParsedLine pl;
    pl.count = c.count;
    for (size_t k = 0; k < c.slots.size(); ++k) {
        pl.values[k].offset = c.slots[k].offset;
        pl.values[k].length = c.slots[k].length;
    }
    return pl;
}

TEST(FieldMarks, RecordsEqualTheGeneralFormattingOfTheirMarks)
{
    const MarksCase cases[] = {
        {"short marks", {{0, 15}, {16, 9}, {26, 1}, {200, 55}}, 4, 4},
        {"the last short values", {{255, 255}, {0, 255}, {255, 0}, {254, 1}}, 3, 4},
        {"slots without a value", {{0, 3}, {4, 0}, {9, 7}, {0, 0}, {20, 2}}, 3, 5},
        {"a start of 256 first", {{256, 3}, {0, 4}, {5, 6}}, 3, 3},
        {"a length of 256 last", {{0, 4}, {5, 6}, {7, 256}}, 3, 3},
        {"a long line's marks", {{0, 15}, {300, 4000}, {70000, 9}}, 3, 3},
        {"a negative start", {{0, 2}, {-1, 5}, {9, 3}}, 3, 3},
        {"a negative start on its own", {{-1, 5}}, 1, 1},
        {"fewer values counted than found", {{0, 2}, {3, 4}, {300, 5}, {9, 1}}, 2, 4},
        {"a long value beyond the count", {{0, 2}, {3, 4}, {1000, 5}}, 2, 3},
        {"a long value beyond the fields", {{0, 2}, {3, 4}, {1000, 5}}, 3, 2},
        {"no fields", {{0, 2}}, 1, 0},
        {"colours past 7", {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1}, {9, 1}}, 10, 10},
    };
    for (const MarksCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ParsedLine pl = LineOf(c);
        LineBatch b;
        b.lineBase = 41;
        b.offset = 0x1000;
        b.lines.resize(2);
        b.lines[1].start = 77;
        // After a record already in the batch, as the splitters append them.
        b.marks = "previous\r\n";
        FormatHitLineRecord(b, 1, pl, c.fields);

        std::string marks;
        FormatMarks(marks, pl, c.fields);
        std::string expected = "previous\r\n";
        AppendHitLineRecord(expected, 43, 0x1000 + 77, marks);
        EXPECT_EQ(b.marks, expected);
        const SplitLine& line = b.lines[1];
        EXPECT_EQ(line.recordStart, 10u);
        EXPECT_EQ(std::string_view(b.marks).substr(line.marksStart, line.marksLength), marks);
    }
}

} // namespace

namespace {

// Records written in place, in the room made for them: the longest head
// (line number and offset of 16 digits) with every mark at its longest short
// form, which fills the room for short marks exactly, or with a long mark
// last, written again after the short ones; the batch's records end where
// the last one ends.
TEST(FieldMarks, TheLongestHeadsAndMarksAreWrittenWhole)
{
    struct Case {
        const char* name;
        int32_t lastStart;   // of the last of ten fields
    };
    const Case cases[] = {{"short marks only", 255}, {"a long mark last", 0x7FFFFFFF}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParsedLine pl;
        pl.count = 10;
        for (int k = 0; k < 10; ++k) {
            pl.values[k].offset = k == 9 ? c.lastStart : 255;
            pl.values[k].length = 255;
        }
        LineBatch b;
        b.lineBase = INT64_MAX - 2;
        b.offset = UINT64_MAX - 0xFFFF;
        b.lines.resize(2);
        b.lines[1].start = 0xFFFF;
        b.marks = "previous\r\n";
        FormatHitLineRecord(b, 1, pl, 10);

        std::string marks;
        FormatMarks(marks, pl, 10);
        std::string expected = "previous\r\n";
        AppendHitLineRecord(expected, INT64_MAX, UINT64_MAX, marks);
        EXPECT_EQ(b.marks, expected);
        EXPECT_EQ(b.marks.size(), b.lines[1].marksStart + b.lines[1].marksLength + 2);
    }
}

} // namespace

namespace {

// The room made for a batch's records holds the records of all its lines
// with short marks, each at its longest (a head of 16-digit numbers, every
// field's mark at its longest short form): the records of the whole batch
// are formatted without the buffer moving, and read as without the room.
TEST(FieldMarks, TheRoomMadeForABatchHoldsAllItsShortRecords)
{
    for (const int fields : {0, 1, 10, kMaxFields}) {
        SCOPED_TRACE(fields);
        ParsedLine pl;
        pl.count = fields;
        for (int k = 0; k < fields; ++k) {
            pl.values[k].offset = 255;
            pl.values[k].length = 255;
        }
        auto batch = [](LineBatch& b) {
            b.lineBase = INT64_MAX - 300;
            b.offset = UINT64_MAX - 0xFFFFFF;
            b.lines.resize(257);
            for (size_t i = 0; i < b.lines.size(); ++i)
                b.lines[i].start = static_cast<uint32_t>(0xFFFF00 + i);
        };
        LineBatch reserved, plain;
        batch(reserved);
        batch(plain);
        ReserveHitLineRecords(reserved, fields);
        const char* const room = reserved.marks.data();
        for (size_t i = 0; i < reserved.lines.size(); ++i) {
            FormatHitLineRecord(reserved, i, pl, fields);
            FormatHitLineRecord(plain, i, pl, fields);
        }
        EXPECT_EQ(reserved.marks.data(), room);
        EXPECT_EQ(reserved.marks, plain.marks);
    }
}

} // namespace

namespace {

// A value's mark covers the text the value is: a negative number's sign with
// its digits, and nothing before a number that has none ("id-42" is no
// negative number).
TEST(FieldMarks, ANegativeNumbersMarkTakesItsSign)
{
    struct Case {
        const char* line;
        const char* marked;
    } cases[] = {
        {"x size=-5 y", "-5"},
        {"x size=5 y", "5"},
        {"x size=-2147483648 y", "-2147483648"},
        {"x size=-5000000000 y", "-5000000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        LogFormat format{};
        std::snprintf(format.WordSeparators, sizeof format.WordSeparators, " ;");
        FieldDef size{};
        std::snprintf(size.Name, sizeof size.Name, "size");
        std::snprintf(size.Prefix, sizeof size.Prefix, "size=");
        size.Format = FF_DECIMAL;
        size.Mandatory = 1;
        format.head = &size;
        std::string line = c.line;
        ParsedLine pl;
        ASSERT_GT(applyFilter(&format, line.data(), static_cast<int>(line.size()), &pl), 0);
        std::string marked;
        ForEachFieldMark(pl, 1, [&](int32_t offset, int32_t length, int) {
            marked = line.substr(static_cast<size_t>(offset), static_cast<size_t>(length));
        });
        EXPECT_EQ(marked, c.marked);
    }
}

} // namespace

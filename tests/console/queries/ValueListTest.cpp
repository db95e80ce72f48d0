/*
 * Checks how a ValueList gets its entries, from a file or from typed operands, and what Match then
 * answers for text and for numbers. The tests on files write an entry file into a scratch folder,
 * build a list on its path and call Load, then compare status, message and entries before matching
 * values. The mode is read when Match runs, so one loaded list serves several modes in turn.
 * Expected answers are literals, the number the log splitter reads from the same text, or a plain
 * walk over the entries.
 */
#include "common/logformat/FieldFormats.h"
#include "common/logformat/LineSplitter.h"
#include "common/logformat/ValueCompare.h"
#include "console/queries/values/ValueList.h"
#include "tests/support/ScratchResultFolder.h"
#include "tests/support/TimeZoneGuard.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>
#include <deque>

namespace {

// gtest builds a new fixture object for each test, so tests do not share a folder; within one
// test, writing a name again replaces the earlier file.
class ValueListTest : public ::testing::Test {
protected:
    std::string Write(const std::string& name, const std::string& content)
    {
        const auto path = m_folder.path() / name;
        // The stream is a temporary, closed at the end of this statement, so the content is on
        // file before the caller loads it. Binary mode keeps "\r\n" as given.
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }
    // Only describes the list: text1 holds the path, and nothing is read until the test calls
    // Load.
    static ValueList FileList(int fieldType, int mode, const std::string& path)
    {
        ValueList v;
        v.type = fieldType;
        v.mode = mode;
        v.fromFile = true;
        v.text1 = path;
        return v;
    }
    tess_test::ScratchResultFolder m_folder{"valuelist"};
};

FieldValue Text(const std::string& s)
{
    // FieldValue carries a bare pointer, so the text must outlive the call. A deque leaves its
    // elements in place when it grows at the end; a vector would move them and leave earlier
    // pointers dangling.
    static std::deque<std::string> keep;
    keep.push_back(s);
    FieldValue v;
    v.text = keep.back().c_str();
    v.length = static_cast<int32_t>(keep.back().size());
    return v;
}

FieldValue Number(uint32_t n)
{
    FieldValue v;
    // The 32 bits are carried in a signed field, so 0xC0A80007 is stored as a negative number and
    // Match has to read it as unsigned.
    v.value = static_cast<int32_t>(n);
    v.length = 1;
    return v;
}

TEST_F(ValueListTest, TextFileTrimsLowersAndSkipsEmptyLines)
{
    ValueList v = FileList(FF_VARIABLE_STRING, VL_EQUAL, Write("v.txt", "Error\n  warning  \r\n\nCaf\xc3\xa9\n"));
    ASSERT_EQ(v.Load(), ValueList::LoadStatus::Ok);
    // Blanks are cut at the end of a line only: "  warning  \r" becomes "  warning", and the empty
    // line gives no entry.
    EXPECT_EQ(v.TextValues(), (std::vector<std::string>{"error", "  warning", "caf\xc3\xa9"}));
    EXPECT_TRUE(v.Match(Text("ERROR")));
    EXPECT_FALSE(v.Match(Text("error: disk")));
    EXPECT_TRUE(v.Match(Text("  Warning")));
    EXPECT_TRUE(v.Match(Text("CAF\xc3\xa9")));   // a trailing byte of 128 or more is kept
    // Changing the mode needs no second Load; the entries stay as they were read.
    v.mode = VL_DIFFERENT;
    EXPECT_FALSE(v.Match(Text("Error")));
    EXPECT_TRUE(v.Match(Text("errors")));
    v.mode = VL_CONTAINS;
    EXPECT_TRUE(v.Match(Text("an ERROR here")));
    EXPECT_FALSE(v.Match(Text("all fine")));
    v.mode = VL_MISSES;
    EXPECT_TRUE(v.Match(Text("all fine")));
    EXPECT_FALSE(v.Match(Text("no error")));
}

TEST_F(ValueListTest, LongLinesBecomeSeveralValues)
{
    // A value holds at most 254 characters: 300 give 254 + 46, while a line of exactly 254 gives
    // one value and no empty remainder.
    const std::string line(300, 'a');
    ValueList v = FileList(FF_VARIABLE_STRING, VL_EQUAL, Write("long.txt", line + "\n" + std::string(254, 'b') + "\n"));
    ASSERT_EQ(v.Load(), ValueList::LoadStatus::Ok);
    const auto values = v.TextValues();
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0].size(), 254u);
    EXPECT_EQ(values[1].size(), 46u);
    EXPECT_EQ(values[2].size(), 254u);
}

TEST_F(ValueListTest, NumberFilesByFieldType)
{
    // Each entry the number it stands for, past 32 bits too, in the field's own notation.
    struct Case { int type; std::string content; std::vector<int64_t> values; } cases[] = {
        {FF_DECIMAL, "12\n-1\n 7 \n-5000000000\n999999999999\n", {12, -1, 7, -5000000000, 999999999999}},
        {FF_IPV4, "10.0.0.1\n192.168.1.2 \n", {0x0A000001, 0xC0A80102}},
        {FF_TIME_HMS, "01:02:03\n", {3723}},
        // In the field's notation, with or without "0x".
        {FF_HEXADECIMAL, "ff\n0x10\nFFFFFFFF\n100000000\n", {0xFF, 0x10, 0xFFFFFFFF, 0x100000000}},
    };
    for (const Case& c : cases) {
        ValueList v = FileList(c.type, VL_EQUAL, Write("n.txt", c.content));
        ASSERT_EQ(v.Load(), ValueList::LoadStatus::Ok);
        EXPECT_EQ(v.NumberValues(), c.values) << c.type;
    }
    // Hexadecimal: the values of the file in hexadecimal.
    ValueList hex = FileList(FF_HEXADECIMAL, VL_EQUAL, Write("h.txt", "ff\n"));
    hex.Load();
    EXPECT_TRUE(hex.Match(Number(255)));
    EXPECT_FALSE(hex.Match(Number(0xfe)));
    hex.mode = VL_DIFFERENT;
    EXPECT_FALSE(hex.Match(Number(255)));
    EXPECT_TRUE(hex.Match(Number(0xfe)));
    // A number record with CONTAINS always holds.
    ValueList dec = FileList(FF_DECIMAL, VL_CONTAINS, Write("d.txt", "5\n"));
    dec.Load();
    EXPECT_TRUE(dec.Match(Number(4)));
    dec.mode = VL_EQUAL;
    EXPECT_TRUE(dec.Match(Number(5)));
    EXPECT_FALSE(dec.Match(Number(4)));
}

TEST_F(ValueListTest, FailedLoadIsAnEmptyListNeverThePath)
{
    const std::string missing = (m_folder.path() / "missing.txt").string();
    ValueList v = FileList(FF_VARIABLE_STRING, VL_CONTAINS, missing);
    std::string message;
    EXPECT_EQ(v.Load(&message), ValueList::LoadStatus::CannotOpen);
    EXPECT_EQ(message, "Cannot open the statement file : " + missing);
    // The list still counts as present after the failure, which keeps Match on the empty list
    // instead of falling back to text1, the path.
    EXPECT_TRUE(v.HasList());
    EXPECT_FALSE(v.Match(Text(missing)));   // the path is no operand
    v.mode = VL_DIFFERENT;
    // With no entries nothing can be equal, so the negated mode holds for this value.
    EXPECT_TRUE(v.Match(Text(missing)));

    const std::string fifo = (m_folder.path() / "fifo").string();
    // Nobody writes to this FIFO, so an ordinary blocking open for reading would wait forever and
    // hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ValueList f = FileList(FF_VARIABLE_STRING, VL_EQUAL, fifo);
    EXPECT_EQ(f.Load(), ValueList::LoadStatus::CannotOpen);   // never blocks on a FIFO

    const std::string big = (m_folder.path() / "big.txt").string();
    { std::ofstream(big) << "x\n"; }
    // Extends the file to one byte past the limit without writing the data; truncate needs the
    // file to exist, hence the short write before it.
    ASSERT_EQ(::truncate(big.c_str(), static_cast<off_t>(ValueList::kMaxFileBytes + 1)), 0);
    ValueList b = FileList(FF_VARIABLE_STRING, VL_EQUAL, big);
    EXPECT_EQ(b.Load(&message), ValueList::LoadStatus::TooLarge);
    EXPECT_EQ(message, "The statement file is too large : " + big);
    EXPECT_EQ(b.Count(), 0u);
}

TEST_F(ValueListTest, LargeFileIsReadWhole)
{
    std::string content;
    for (int i = 0; i < 200000; ++i)
        content += "host-" + std::to_string(i) + "\n";   // far beyond the old fixed block
    ValueList v = FileList(FF_VARIABLE_STRING, VL_EQUAL, Write("hosts.txt", content));
    ASSERT_EQ(v.Load(), ValueList::LoadStatus::Ok);
    EXPECT_EQ(v.Count(), 200000u);
    // The last entry is matched, in other letter case, so a list cut short anywhere would fail
    // here.
    EXPECT_TRUE(v.Match(Text("HOST-199999")));
}

// Midnight UTC of a day of the proleptic Gregorian calendar, in 64 bits.
int64_t UtcDay(int y, int m, int d)
{
    // Years are counted from March, which puts the leap day at the end; January and February
    // belong to the year before. For 1 January 1970, y is 1969, era 4, yoe 369, doy 306 and doe
    // 135080, and 4 * 146097 + 135080 - 719468 = 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return (era * 146097 + doe - 719468) * 86400;
}

// The number a log line "x v=<text>" holds for a field of `type` after "v=", as the split
// reads it; INT64_MIN when it finds none.
int64_t LoggedNumber(int type, const std::string& text)
{
    FieldDef field;
    field.Format = type;
    std::strcpy(field.Name, "v");
    std::strcpy(field.Prefix, "v=");
    LogFormat format;
    // The format points at the local field, so both must stay alive until the split is done.
    format.head = &field;
    std::strcpy(format.WordSeparators, " ");
    // The words around the value make the splitter find the prefix inside the line and end the
    // value at a separator.
    const std::string line = "x v=" + text + " y";
    auto parsed = std::make_unique<ParsedLine>();
    if (applyFilter(&format, line.data(), static_cast<int>(line.size()), parsed.get()) <= 0 ||
        parsed->values[0].length <= 0)
        return INT64_MIN;
    return foundValueNumber(parsed->values[0], type);
}

// Every entry of a date, time or date-time field is read in the field's own notation, as
// the log holds its values: past 2038, past 2106, before 1970 and in range. An entry stands
// for the number a log line holding the same text stands for, so that it equals that value.
TEST_F(ValueListTest, DateEntriesAreReadInTheFieldsOwnNotation)
{
    // UtcDay counts from UTC midnight, so the zone has to be fixed for the dates to agree with it
    // on a machine in another zone.
    TimeZoneGuard utc("UTC");
    // (number: the time the entry is; kAsLogged: whatever the split reads for the text, the
    // reading of dates before 1970 being the split's own)
    constexpr int64_t kAsLogged = INT64_MIN;
    // 06/05/2040 month first and 05/06/2040 day first are the same 5 June. The compact entry adds
    // 10:11:12, which is 36000 + 660 + 12 = 36672 seconds.
    struct Case { int type; const char* entry; int64_t number; } cases[] = {
        {FF_DATE_MDY, "06/05/2040", UtcDay(2040, 6, 5)},
        {FF_DATE_MDY, "12/10/2150", UtcDay(2150, 12, 10)},
        {FF_DATE_MDY, "11/15/2051", UtcDay(2051, 11, 15)},
        {FF_DATE_MDY, "04/06/2024", UtcDay(2024, 4, 6)},
        {FF_DATE_MDY, "07/20/1969", kAsLogged},
        {FF_DATE_DMY, "05/06/2040", UtcDay(2040, 6, 5)},
        {FF_DATE_DMY, "06/04/2024", UtcDay(2024, 4, 6)},
        {FF_DATE_YMD, "2040/06/05", UtcDay(2040, 6, 5)},
        {FF_DATE_YMD, "1969/07/20", kAsLogged},
        {FF_DATETIME_COMPACT, "20400605101112", UtcDay(2040, 6, 5) + 36672},
        {FF_TIMESTAMP, "5000000000", 5000000000},
        {FF_TIME_HMS, "23:59:59", 86399},
    };
    for (const Case& c : cases) {
        ValueList v = FileList(c.type, VL_EQUAL, Write("d.txt", std::string(c.entry) + "\n"));
        std::string message;
        ASSERT_EQ(v.Load(&message), ValueList::LoadStatus::Ok) << c.type << " " << c.entry << ": " << message;
        const int64_t logged = LoggedNumber(c.type, c.entry);
        // INT64_MIN here means the split found no value; stopping keeps it from being compared as
        // a number.
        ASSERT_NE(logged, INT64_MIN) << c.type << " " << c.entry;
        EXPECT_EQ(v.NumberValues(), std::vector<int64_t>{logged}) << c.type << " " << c.entry;
        // In the table the same INT64_MIN means that no literal is given, so only the agreement
        // with the log is checked.
        if (c.number != kAsLogged)
            EXPECT_EQ(logged, c.number) << c.type << " " << c.entry;
    }
}

// An entry that is no value of the field in its notation refuses the whole file, in words
// that give its line and its text; the list then holds nothing (never the entries around it).
TEST_F(ValueListTest, AnEntryThatDoesNotReadRefusesTheFile)
{
    TimeZoneGuard utc("UTC");
    struct Case { int type; std::string content; std::string words; } cases[] = {
        {FF_DATE_MDY, "04/06/2024\n\n2024/04/06\n", "line 3: \"2024/04/06\""},   // another notation
        {FF_DATE_MDY, "13/25/2024\n", "line 1: \"13/25/2024\""},
        {FF_DATE_DMY, "01/02/2024 x\n", "line 1: \"01/02/2024 x\""},
        {FF_DECIMAL, "12\nx\n", "line 2: \"x\""},
        {FF_DECIMAL, "12ab\n", "line 1: \"12ab\""},
        {FF_IPV4, "10.0.0.1\nbad\n", "line 2: \"bad\""},
        {FF_TIME_HMS, "at 01:02:03 x\n", "line 1: \"at 01:02:03 x\""},
        {FF_HEXADECIMAL, "ff\nzz\n", "line 2: \"zz\""},
    };
    for (const Case& c : cases) {
        const std::string path = Write("bad.txt", c.content);
        ValueList v = FileList(c.type, VL_EQUAL, path);
        std::string message;
        EXPECT_EQ(v.Load(&message), ValueList::LoadStatus::BadEntry) << c.type << " " << c.content;
        EXPECT_EQ(message, std::string("The statement file holds a value that is not a ") + fieldFormatName(c.type) +
                               " : " + path + ", " + c.words);
        // Good entries read before the bad one are dropped as well: "12" followed by "x" leaves a
        // count of 0.
        EXPECT_EQ(v.Count(), 0u);
    }
}

TEST(ValueList, TypedOperandsWithoutList)
{
    ValueList t;
    t.type = FF_VARIABLE_STRING;
    t.text1 = "ab";
    t.text2 = "m";
    // BETWEEN uses both texts, "ab" to "m", so "c" is inside and "n" is not. "abab" ends with "ab"
    // although the first occurrence is at 0, so a search from the front is not enough.
    struct Case { int mode; const char* value; bool holds; } cases[] = {
        {VL_EQUAL, "AB", true}, {VL_EQUAL, "abc", false}, {VL_DIFFERENT, "abc", true},
        {VL_GREATER, "b", true}, {VL_LESS, "aa", true}, {VL_GREATER_EQ, "ab", true}, {VL_LESS_EQ, "ac", false},
        {VL_BETWEEN, "c", true}, {VL_BETWEEN, "n", false}, {VL_NOT_BETWEEN, "n", true},
        {VL_CONTAINS, "xABy", true}, {VL_MISSES, "xaby", false}, {VL_STARTS_WITH, "abx", true},
        {VL_STARTS_WITH, "xab", false}, {VL_ENDS_WITH, "xab", true}, {VL_ENDS_WITH, "abab", true}, {VL_ENDS_WITH, "aba", false},
        {VL_IPMASK, "anything", true}, {VL_NONE, "x", true},
        {VL_GREATER, "\xc3\xa9", true},   // bytes compare unsigned
    };
    for (const Case& c : cases) {
        t.mode = c.mode;
        EXPECT_EQ(t.Match(Text(c.value)), c.holds) << c.mode << " " << c.value;
    }
    ValueList n;
    n.type = FF_IPV4;
    n.value1 = static_cast<int32_t>(0xC0A800FFu);   // 192.168.0.255 as a mask
    n.value2 = 0;
    n.mode = VL_IPMASK;
    EXPECT_TRUE(n.Match(Number(0xC0A80007u)));
    EXPECT_FALSE(n.Match(Number(0xC0A90007u)));
    // Read as signed, 0xFFFFFFFF would be -1 and lose against 5.
    n.mode = VL_GREATER;   // unsigned comparison
    n.value1 = 5;
    EXPECT_TRUE(n.Match(Number(0xFFFFFFFFu)));
    n.mode = VL_BETWEEN;
    n.value1 = 5;
    n.value2 = 9;
    // The upper bound belongs to the range.
    EXPECT_TRUE(n.Match(Number(9)));
    EXPECT_FALSE(n.Match(Number(10)));
}

// The entries walked in file order, each against the whole value.
bool WalkModel(const std::vector<std::string>& entries, int mode, std::string value)
{
    // Only the value is lowered here; the caller must pass entries already in lower case. The cast
    // matters because tolower is undefined for negative char values.
    for (char& c : value)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string& t = value;
    bool any = false;
    for (const std::string& e : entries) {
        const size_t at = t.find(e);
        switch (mode) {
        case VL_EQUAL: case VL_DIFFERENT: any = any || e == t; break;
        case VL_CONTAINS: case VL_MISSES: any = any || at != std::string::npos; break;
        case VL_STARTS_WITH: any = any || at == 0; break;
        // The size check comes first, since the subtraction would wrap around for an entry longer
        // than the value.
        case VL_ENDS_WITH: any = any || (t.size() >= e.size() && t.compare(t.size() - e.size(), e.size(), e) == 0); break;
        default: break;
        }
    }
    // The negated modes hold when no entry fits, so with no entries they are true.
    return mode == VL_DIFFERENT || mode == VL_MISSES ? !any : any;
}

TEST_F(ValueListTest, HashedLookupAnswersAsTheWalk)
{
    // The fixed seed gives the same words on each run, so a failure can be repeated.
    std::mt19937 rng(11);
    auto word = [&](int maxLen) {
        std::string s;
        const int len = 1 + static_cast<int>(rng() % static_cast<unsigned>(maxLen));
        for (int i = 0; i < len; ++i)
            s += static_cast<char>("abAB"[rng() % 4]);
        return s;
    };
    for (int round = 0; round < 6; ++round) {
        // Rounds 0 and 1 have 3 entries, rounds 2 to 5 have 60 to 90. Lowered words of up to 5
        // letters from a and b number only 62, so from round 3 on duplicates are certain.
        const int count = round < 2 ? 3 : 40 + round * 10;   // walked and hashed lists
        std::vector<std::string> entries;
        std::string content;
        for (int i = 0; i < count; ++i) {
            std::string w = word(5);
            content += w + "\n";
            for (char& c : w)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            // The file keeps the mixed case while the model gets lowered words, so the comparison
            // also covers the lowering done by Load.
            entries.push_back(w);
        }
        const std::string path = Write("r" + std::to_string(round), content);
        for (int mode : {VL_EQUAL, VL_DIFFERENT, VL_CONTAINS, VL_MISSES, VL_STARTS_WITH, VL_ENDS_WITH}) {
            ValueList v = FileList(FF_VARIABLE_STRING, mode, path);
            ASSERT_EQ(v.Load(), ValueList::LoadStatus::Ok);
            for (int i = 0; i < 300; ++i) {
                // One value in 50 may have up to 300 letters, beyond the 254 an entry can hold;
                // the others stay short so that hits are frequent.
                const std::string value = word(i % 50 == 0 ? 300 : 9);
                EXPECT_EQ(v.Match(Text(value)), WalkModel(entries, mode, value)) << mode << " " << value;
            }
        }
    }
}

TEST(ValueList, FilePieces)
{
    // The line holding only a tab vanishes like the empty one, "\r" goes with the trailing blanks,
    // and the last piece needs no newline.
    const auto pieces = ValueFilePieces(" a \n\n\t\nb\r\nc");
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[0], " a");
    EXPECT_EQ(pieces[1], "b");
    EXPECT_EQ(pieces[2], "c");
    EXPECT_TRUE(ValueList::ModeTakesFile(VL_ENDS_WITH));
    // Ordering and mask modes work on typed operands, not on a list of entries.
    EXPECT_FALSE(ValueList::ModeTakesFile(VL_GREATER));
    EXPECT_FALSE(ValueList::ModeTakesFile(VL_IPMASK));
}

} // namespace

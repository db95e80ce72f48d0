/*
 * Checks a grid that shows binary summary results as text cells, from reading the file to sorting,
 * searching, exporting and rewriting it. A test gives GridFixture::Make its fields, the indexes of
 * the key fields, a function name and records of 32-bit words: the key words first, then the
 * result, the first event and the last event. Records stay in file order while the grid holds a
 * display order, so a row goes through that order to reach its record. Sorts and searches are
 * compared with slow, literal versions of themselves written here, on data from seeded generators
 * so that a failure repeats. Each sort starts from the order left by the one before, so an
 * expected order has to be taken before the grid is sorted.
 */
#include <gtest/gtest.h>

#include "ResultGridTestSupport.h"
#include "console/results/SummaryFunction.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>

using grid_test::FieldSpec;
using grid_test::GridFixture;
using summary_test::Address;
using summary_test::FloatBits;

namespace {

class ResultGridTest : public ::testing::Test {
protected:
    // The expected dates and times are UTC readings, such as 1700000000 as 2023/11/14 22:13:20; in
    // another time zone these texts would differ.
    void SetUp() override { grid_test::PinUtc(); }
};

TEST_F(ResultGridTest, RowCountIgnoresPartialRecordAndHeadersFollowTheFunction)
{
    GridFixture f;
    f.Make({{"src", 1}, {"dst", 1}}, {0, 1}, "TOPMAX", {}, {TypedValue(10)});
    // 100 bytes of a two-key tuple: five whole records of 20 bytes.
    summary_test::WriteAll(TemporaryResultPath(f.folder.path(), 7, 1, 0, false, ".bin"), std::string(110, '\1'));
    // The file was written anew behind the grid, so the tuple opens it again and Reload counts the
    // rows from its present size.
    f.grid.CurrentSource()->tuples[0]->OpenFile(TemporaryResultPath(f.folder.path(), 7, 1, 0, false, ".bin"));
    f.grid.Reload();
    // Two keys, a result and two events make five words, 20 bytes. The file holds 110 bytes: 110 /
    // 20 gives 5 rows, and the last 10 bytes are half a record that must not show as a row.
    EXPECT_EQ(f.grid.RowCount(), 5);
    // The line number, two keys, the result, its percentage and two events: the line number and
    // the percentage are columns without a word of their own in the record.
    EXPECT_EQ(f.grid.ColumnCount(), 7);
    EXPECT_EQ(f.grid.HeaderText(0), "Line #");
    EXPECT_EQ(f.grid.HeaderText(1), "src Values");
    EXPECT_EQ(f.grid.HeaderText(3), "TOPMAX(10) Results");
    EXPECT_EQ(f.grid.HeaderText(4), "%");
    EXPECT_EQ(f.grid.HeaderText(5), "First Event");
    EXPECT_EQ(f.grid.HeaderText(6), "Last Event");

    GridFixture sum;
    // For SUM the first word is the number of values taken, here 3, and the result word holds the
    // bits of a float: 1.5f stored as bits reads back as "1.50".
    sum.Make({{"src", 1}}, {0}, "SUM", {{3, FloatBits(1.5f), 0, 0}});
    EXPECT_EQ(sum.grid.HeaderText(1), "# src Values");
    EXPECT_EQ(sum.grid.HeaderText(2), "SUM Result");
    EXPECT_EQ(sum.grid.GetCellText(0, 2), "1.50");
}

// MIN, MAX, AVERAGE and SUM write one key word (the number of values) whatever
// the number of fields of their tuple: a tuple of two or three fields shows
// the rows their writer wrote, the same cells as over one field.
TEST_F(ResultGridTest, WholeRunFunctionsReadRightForAnyFieldCount)
{
    const std::vector<FieldSpec> fields = {{"bytes", 1}, {"port", 1}, {"code", 1}};
    for (const char* function : {"MIN", "MAX", "AVERAGE", "SUM"}) {
        SCOPED_TRACE(function);
        // The records as the summary function writes them.
        SummaryFunction fn;
        ASSERT_TRUE(fn.Setup(function, 1, {}));
        // Three values, one of them negative, so the key word written must be 3 and the times must
        // span 1000 to 2000.
        for (const auto& [value, time] : std::vector<std::pair<int32_t, int32_t>>{{7, 1000}, {-2, 1500}, {9, 2000}})
            fn.AddValue(value, time);
        std::FILE* out = std::tmpfile();
        ASSERT_NE(out, nullptr);
        ASSERT_TRUE(fn.WriteResults(out));
        // A stream that was written must be repositioned before it is read, and the records start
        // at its beginning.
        std::rewind(out);
        // There is room for eight words although four are expected: a writer that put out one word
        // per field, or a second record, would then show in the count read instead of being cut
        // off.
        std::vector<int32_t> words(8, 0);
        const size_t read = std::fread(words.data(), 4, words.size(), out);
        std::fclose(out);
        ASSERT_EQ(read, 4u);
        words.resize(4);

        std::vector<std::string> oneField;
        // The same four words are loaded under tuples of one, two and three fields. If the grid
        // took the field count for the number of key words, it would look for records of five or
        // six words and find no whole row in the 16 bytes.
        for (const std::vector<int32_t>& keys : {std::vector<int32_t>{0}, {0, 1}, {0, 1, 2}}) {
            GridFixture f;
            f.Make(fields, keys, function, {words});
            ASSERT_EQ(f.grid.RowCount(), 1) << keys.size() << " fields";
            std::vector<std::string> cells;
            for (int32_t c = 0; c < f.grid.ColumnCount(); ++c)
                cells.push_back(f.grid.GetCellText(0, c));
            // The one-field pass comes first and sets the reference cells; the passes with two and
            // three fields are compared with it.
            if (keys.size() == 1)
                oneField = cells;
            EXPECT_EQ(cells, oneField) << keys.size() << " fields";
            EXPECT_EQ(f.grid.HeaderText(1), "# bytes Values");
        }
        EXPECT_EQ(oneField.at(1), "3");   // the number of values
    }
}

TEST_F(ResultGridTest, FormatValueTable)
{
    GridFixture f;
    // No records are needed, since FormatValue works from the value, the type and the key's field.
    // The three keys give a dictionary with one text, a fixed text, and a field without a
    // dictionary.
    f.Make({{"t", 0, {"alpha"}}, {"fx", 20, {}, true, "FIXED"}, {"nodict", 0, {}, false}}, {0, 1, 2}, "COUNT", {});
    // The key is the index of the key column whose field supplies the dictionary or the fixed
    // text, and -1 where the type alone settles the text. Text ids count from 1: id 1 is "alpha",
    // ids 0 and -1 are blank, and an id without a text shows in brackets, as 5 does past the end
    // of the dictionary and 17 where there is none. An unknown type such as 99 gives an empty
    // cell. Floats show two decimals, but 12345 turns to an exponent while -10000.7 does not.
    struct Case {
        int32_t value, type, key;
        const char* text;
    } cases[] = {
        {1, 0, 0, "alpha"},        {0, 0, 0, " "},           {-1, 0, 0, " "},
        {5, 0, 0, "[5]"},          {17, 0, 2, "[17]"},       {-7, 1, -1, "-7"},
        {-1, 2, -1, " "},          {255, 2, -1, "ff"},       {0, 3, -1, " "},
        {Address(10, 0, 0, 1), 3, -1, "10.0.0.1"},           {Address(192, 168, 0, 1), 3, -1, "192.168.0.1"},
        {0, 5, -1, "Not found"},   {86400 * 365, 4, -1, "1971/01/01"},
        {0, 12, -1, "Not found"},  {1700000000, 12, -1, "2023/11/14 22:13:20"},
        {3661, 8, -1, "01:01:01"}, {0, 16, -1, "Not found"}, {9, 20, 1, "FIXED"},
        {FloatBits(12345.0f), 24, -1, "1.23e+04"},           {FloatBits(12.5f), 24, -1, "12.50"},
        {FloatBits(-10000.7f), 24, -1, "-10000.70"},         {3, 99, -1, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(f.grid.FormatValue(c.value, c.type, c.key), c.text) << c.value << " type " << c.type;
}

TEST_F(ResultGridTest, PercentColumn)
{
    GridFixture count;
    count.Make({{"n", 1}}, {0}, "COUNT", {{1, 1, 0, 0}, {2, 3, 0, 0}});
    EXPECT_EQ(count.grid.GetTotal(), 4);
    // With one key, column 3 is the percentage: 1 of 4 is 25.00 and 3 of 4 is 75.00.
    EXPECT_EQ(count.Column(3), (std::vector<std::string>{"25.00", "75.00"}));

    GridFixture zero;
    zero.Make({{"n", 1}}, {0}, "COUNT", {{1, 0, 0, 0}, {2, 0, 0, 0}});
    // All results are zero, so the total is zero and no share can be divided out; the cells show
    // the fixed text 99.99.
    EXPECT_EQ(zero.Column(3), (std::vector<std::string>{"99.99", "99.99"}));

    GridFixture min;
    min.Make({{"n", 1}}, {0}, "MIN", {{1, 5, 0, 0}, {1, 6, 0, 0}, {1, 7, 0, 0}, {1, 8, 0, 0}});
    // Shares of a MIN come from the number of rows, not from the results: four rows give 25.00
    // each, whereas 5 out of the sum 26 would be 19.23.
    EXPECT_EQ(min.Column(3), std::vector<std::string>(4, "25.00"));

    // Results whose sum leaves 32 bits: the total is 64-bit, no negative share.
    GridFixture big;
    big.Make({{"n", 1}}, {0}, "COUNT", {{1, 0x7FFFFFFF, 0, 0}, {2, 0x7FFFFFFF, 0, 0}, {3, 2, 0, 0}});
    // The total is 4294967296, which is 2 to the power 32 and would wrap to 0 in 32 bits. The
    // first row's 2147483647 is just under half of it and rounds to 50.00.
    EXPECT_EQ(big.grid.GetTotal(), int64_t{0x7FFFFFFF} * 2 + 2);
    EXPECT_EQ(big.Column(3)[0], "50.00");
}

TEST_F(ResultGridTest, UnreadableFileGivesNoRowsAndMinusOneWords)
{
    GridFixture f;
    f.Make({{"n", 1}}, {0}, "COUNT", {{1, 1, 0, 0}});
    // Closing the file under a loaded grid stands for a file that can't be read. The grid still
    // has its row when ReadWord is called, so the -1 comes from the failed read; the rows go at
    // the Reload that follows.
    f.grid.CurrentSource()->tuples[0]->CloseFile();
    EXPECT_EQ(f.grid.ReadWord(0, 0), -1);
    f.grid.Reload();
    EXPECT_EQ(f.grid.RowCount(), 0);
    EXPECT_EQ(f.grid.GetTotal(), 0);
}

// ---------------------------------------------------------------- sort

// The comparator of a column, literally: texts as the cells show them
// (" " for ids 0 and -1), hexadecimal values, IPs and events unsigned, other
// numbers signed.
std::vector<uint32_t> ReferenceOrder(const ResultGrid& grid, int32_t column)
{
    int32_t sortColumn, kind;
    grid.SortColumnOf(column, sortColumn, kind);
    // These are display rows, not record numbers, so the stable sort below breaks ties by the
    // order the grid has now. They are turned into records at the end.
    std::vector<int64_t> rows(static_cast<size_t>(grid.RowCount()));
    std::iota(rows.begin(), rows.end(), 0);
    // Column 0 is the line number, which has no word to compare: the current order stands.
    if (sortColumn < 1)
        return grid.Order();
    // Sort column 1 is the first word of the record, because column 0 is the line number.
    const int32_t word = sortColumn - 1;
    const ResultSource& source = *const_cast<ResultGrid&>(grid).CurrentSource();
    // Key words compare by the display type of their field, found through the tuple's field
    // indexes. Words after the keys have no field and compare as signed numbers, type 1.
    const int32_t type = word < grid.KeyCount()
                             ? source.fields[static_cast<size_t>(source.tuples[0]->fieldIndexes[static_cast<size_t>(word)])]
                                   ->displayType
                             : 1;
    std::stable_sort(rows.begin(), rows.end(), [&](int64_t a, int64_t b) {
        const int32_t va = grid.ReadWord(a, word), vb = grid.ReadWord(b, word);
        // Comparing the shown texts makes ids with the same text equal, such as 0 and -1, which
        // both show as a blank. std::string compares bytes as unsigned values, so a byte such as
        // 0xc3 sorts after the letters.
        if (type == 0)
            return grid.FormatValue(va, 0, word) < grid.FormatValue(vb, 0, word);
        if (type == 2 || type == 3 || type == 21)
            return static_cast<uint32_t>(va) < static_cast<uint32_t>(vb);
        return va < vb;
    });
    // RecordAt still reads the unsorted order here, so the grid must not be changed before this
    // loop is done.
    std::vector<uint32_t> order;
    for (int64_t r : rows)
        order.push_back(grid.RecordAt(r));
    return order;
}

TEST_F(ResultGridTest, SortExamples)
{
    struct Case {
        int32_t type;
        std::vector<int32_t> keys;
        std::vector<int32_t> sorted;
    } cases[] = {
        {1, {5, 3, 5, 1}, {1, 3, 5, 5}},
        {1, {40000, -5, 7}, {-5, 7, 40000}},
        {3, {Address(192, 168, 0, 1), Address(10, 0, 0, 1)}, {Address(10, 0, 0, 1), Address(192, 168, 0, 1)}},
        // Hexadecimal values are unsigned, as a COUNT over them lists them:
        // ffffffff and 80000000 after 7fffffff.
        {2, {-1, 0x7fffffff, static_cast<int32_t>(0x80000000u), 0x10}, {0x10, 0x7fffffff, static_cast<int32_t>(0x80000000u), -1}},
    };
    for (const Case& c : cases) {
        GridFixture f;
        std::vector<std::vector<int32_t>> records;
        // Each record has the result 1, so only the key can move a row.
        for (int32_t k : c.keys)
            records.push_back({k, 1, 0, 0});
        f.Make({{"k", c.type}}, {0}, "COUNT", records);
        // A click on display column 1 is turned into the sort column and the kind of comparison,
        // as the other sort tests do; the kind follows from the field's type.
        int32_t column, kind;
        f.grid.SortColumnOf(1, column, kind);
        ASSERT_TRUE(f.grid.Sort(column, kind));
        std::vector<int32_t> got;
        for (int64_t r = 0; r < f.grid.RowCount(); ++r)
            got.push_back(f.grid.ReadWord(r, 0));
        EXPECT_EQ(got, c.sorted);
    }
    GridFixture texts;
    texts.Make({{"t", 0, {"b", "B", "a"}}}, {0}, "COUNT", {{1, 1, 0, 0}, {2, 1, 0, 0}, {3, 1, 0, 0}});
    ASSERT_TRUE(texts.grid.Sort(1, ResultGrid::kSortText));
    // Order is by byte, without regard to letters: "B" is 0x42, "a" is 0x61 and "b" is 0x62.
    EXPECT_EQ(texts.Column(1), (std::vector<std::string>{"B", "a", "b"}));
}

TEST_F(ResultGridTest, SortColumnMapping)
{
    GridFixture f;
    f.Make({{"ip", 3}, {"t", 0, {"x"}}, {"fx", 20}}, {0, 1, 2}, "COUNT", {{1, 1, 1, 5, 1, 2}});
    // With three keys the display columns are the line number, keys 1 to 3, result 4, percentage 5
    // and events 6 and 7. The percentage has no word of its own and sorts by the result, so clicks
    // 4 and 5 both give column 4, and the events after it move down by one: 6 gives 5 and 7 gives
    // 6. The address and the events share one kind, the two text types another.
    struct Case {
        int32_t click, column, kind;
    } cases[] = {{0, 0, -1}, {1, 1, 3}, {2, 2, 0}, {3, 3, 0}, {4, 4, -1}, {5, 4, -1}, {6, 5, 3}, {7, 6, 3}};
    for (const Case& c : cases) {
        int32_t column, kind;
        f.grid.SortColumnOf(c.click, column, kind);
        EXPECT_EQ(column, c.column) << c.click;
        EXPECT_EQ(kind, c.kind) << c.click;
    }
}

TEST_F(ResultGridTest, SortsEqualTheLiteralComparatorOnRandomResults)
{
    std::mt19937 rng(20261213);
    auto randomText = [&] {
        // The bytes sit around the blank and on both sides of 0x80, where signed and unsigned char
        // comparisons part. The braces add no terminating zero, so sizeof is exactly the number of
        // choices.
        static const char alphabet[] = {' ', '!', 'A', 'a', 'b', '\x7f', '\x80', '\xc3', '\xff', '0'};
        std::string t;
        const int n = static_cast<int>(rng() % 4);
        // A text has one to four bytes and is never empty.
        for (int i = 0; i < n + 1; ++i)
            t.push_back(alphabet[rng() % sizeof alphabet]);
        return t;
    };
    for (int round = 0; round < 12; ++round) {
        std::vector<std::string> texts;
        for (int i = 0; i < 40; ++i) {
            std::string t = randomText();
            // Duplicates are dropped, so the dictionary may end up with fewer than 40 texts; the
            // ids below are drawn from its final size.
            if (std::find(texts.begin(), texts.end(), t) == texts.end())
                texts.push_back(t);
        }
        // Even rounds make sure that a real dictionary entry reads " ", the same as ids 0 and -1.
        // Three different ids then tie, and their rows must keep their prior order.
        if (round % 2 == 0 && std::find(texts.begin(), texts.end(), " ") == texts.end())
            texts.push_back(" ");
        const auto textCount = static_cast<int32_t>(texts.size());
        std::vector<std::vector<int32_t>> records;
        const int rows = 50 + static_cast<int>(rng() % 300);
        for (int r = 0; r < rows; ++r) {
            const int pick = static_cast<int>(rng() % 10);
            // Two picks in ten give the ids 0 and -1, which show as blanks; the rest are valid ids
            // from 1 to the number of texts.
            const int32_t text = pick == 0 ? 0 : pick == 1 ? -1 : 1 + static_cast<int32_t>(rng() % textCount);
            // About a quarter of the addresses lie from 0x80000000 up, the others from 0 to 4: few
            // distinct values, so ties are plentiful, and the top bit shows up a signed
            // comparison.
            const int32_t ip = static_cast<int32_t>(rng() % 4 == 0 ? 0x80000000u + rng() % 3 : rng() % 5);
            // Numbers run from -3 to 3, and about one in five is moved up by 50000, which leaves a
            // wide gap between two small clusters.
            const int32_t number = static_cast<int32_t>(rng() % 7) - 3 + (rng() % 5 == 0 ? 50000 : 0);
            records.push_back({text, ip, number, static_cast<int32_t>(rng() % 100), static_cast<int32_t>(rng() % 9),
                               static_cast<int32_t>(rng() % 9)});
        }
        GridFixture f;
        f.Make({{"t", 0, texts}, {"ip", 3}, {"n", 1}}, {0, 1, 2}, "COUNT", records);
        // Even rounds sort with the large budget, odd rounds with the tiny one of 24; the
        // resulting order must not depend on it.
        const size_t budgets[] = {size_t{1} << 20, 24};
        // Click 0 must leave the order of click 7 as it is, and the last click 1 then sorts by
        // text from an order other than the file's.
        for (int32_t click : {1, 2, 3, 4, 5, 6, 7, 0, 1}) {
            // The reference is taken before ApplySortedOrder, since it starts from the grid's
            // current order; taken afterwards it would merely re-sort the answer under test.
            const std::vector<uint32_t> expected = ReferenceOrder(f.grid, click);
            int32_t column, kind;
            f.grid.SortColumnOf(click, column, kind);
            std::vector<uint32_t> order;
            // The order is computed into a vector of the caller and installed in a second step,
            // the two halves that a caller can run apart.
            ASSERT_TRUE(f.grid.ComputeSortedOrder(column, kind, nullptr, budgets[round % 2], order));
            ASSERT_TRUE(f.grid.ApplySortedOrder(order));
            ASSERT_EQ(f.grid.Order(), expected) << "round " << round << " column " << click;
        }
    }
}

// Sorting is stable, so the sorted order is unique: the rows of the prior
// order, stably sorted by the column's word. Wide, narrow and lopsided ranges
// under several budgets take every way through the bucket sort.
TEST_F(ResultGridTest, SortsEqualAPlainStableSortOnLargeSeededResults)
{
    std::mt19937 rng(4242);
    const int rows = 20000;
    std::vector<std::vector<int32_t>> records;
    for (int r = 0; r < rows; ++r) {
        const auto wide = static_cast<int32_t>(rng());                              // the whole 32 bits
        const auto lopsided = static_cast<int32_t>(rng() % 50 == 0 ? rng() : 0x0A000000u + rng() % 700);
        const auto few = static_cast<int32_t>(rng() % 5) - 2;                      // many ties
        // About two thirds of the times lie within one day; the others are stretched by 900, up to
        // 86399 * 900 seconds past the start. The largest sum, 1777759100, still fits a signed
        // 32-bit word.
        const auto time = static_cast<int32_t>(1700000000u + rng() % 86400 * (rng() % 3 == 0 ? 900 : 1));
        records.push_back({lopsided, wide, few, time, time + 5});
    }
    GridFixture f;
    f.Make({{"ip", 3}, {"n", 1}}, {0, 1}, "COUNT", records);
    // Words come from the records in memory and not through the grid, so the expected order does
    // not lean on the grid's own reading. The numbers in Order() are file positions and index this
    // vector directly.
    auto word = [&](uint32_t record, int32_t w) { return records[record][static_cast<size_t>(w)]; };
    const size_t budgets[] = {size_t{64} << 20, 4096, 24};
    for (const size_t budget : budgets) {
        for (int32_t click : {1, 2, 3, 5, 2, 1, 3}) {   // each sort starts from the order of the one before
            int32_t column, kind;
            f.grid.SortColumnOf(click, column, kind);
            // A copy of the order before the sort: ties must come out as they stand here, not in
            // file order.
            std::vector<uint32_t> expected = f.grid.Order();
            // Click 5 is the first event: with two keys it maps to sort column 4 and so to word 3,
            // the time.
            const int32_t w = column - 1;
            std::stable_sort(expected.begin(), expected.end(), [&](uint32_t a, uint32_t b) {
                if (kind == ResultGrid::kSortUnsigned)
                    return static_cast<uint32_t>(word(a, w)) < static_cast<uint32_t>(word(b, w));
                return word(a, w) < word(b, w);
            });
            ASSERT_TRUE(f.grid.Sort(column, kind, nullptr, budget));
            ASSERT_EQ(f.grid.Order(), expected) << "budget " << budget << " column " << click;
        }
    }
}

// A descending sort is the stable sort by the reversed comparison: rows of
// equal keys keep the order they had, whatever way the keys are ranked
// (numbers, addresses, texts through their dictionary or as shown).
TEST_F(ResultGridTest, DescendingSortsKeepTheOrderOfEqualKeys)
{
    std::mt19937 rng(7);
    std::vector<std::vector<int32_t>> records;
    for (int r = 0; r < 3000; ++r)
        records.push_back({1 + static_cast<int32_t>(rng() % 4), static_cast<int32_t>(rng() % 3 == 0 ? 0x80000001u : rng() % 6),
                           static_cast<int32_t>(rng() % 9) - 4, static_cast<int32_t>(rng() % 5), 0, 0});
    // The dictionary flag and the budget choose how the keys are ranked; the click chooses the
    // text, address, number or count column.
    struct Case {
        const char* what;
        bool dictionary;
        int32_t click;
        size_t budget;
    } cases[] = {
        {"texts by rank", true, 1, size_t{1} << 20},
        {"texts as shown", false, 1, size_t{1} << 20},
        {"addresses", true, 2, 24},
        {"numbers", true, 3, size_t{1} << 20},
        {"numbers, few buckets", true, 3, 24},
        {"counts", true, 4, 4096},
    };
    for (const Case& c : cases) {
        GridFixture f;
        f.Make({{"t", 0, {"b", "a", "B", "c"}, c.dictionary}, {"ip", 3}, {"n", 1}}, {0, 1, 2}, "COUNT", records);
        int32_t column, kind;
        f.grid.SortColumnOf(c.click, column, kind);
        ASSERT_TRUE(f.grid.Sort(column, kind, nullptr, c.budget));   // ascending first: a prior order
        // Equal keys are expected in the order they have after the ascending sort. Take keys 2, 1,
        // 2 in rows a, b, c: ascending gives b, a, c, and descending must give a, c, b. Merely
        // reading the ascending order backwards would give c, a, b.
        std::vector<uint32_t> expected = f.grid.Order();
        const int32_t w = column - 1;
        // The operands are swapped rather than the answer negated: equal keys then compare false
        // both ways, which stable_sort needs to keep them in place.
        std::stable_sort(expected.begin(), expected.end(), [&](uint32_t a, uint32_t b) {
            if (column == 1)
                return f.grid.FormatValue(records[b][0], 0, 0) < f.grid.FormatValue(records[a][0], 0, 0);
            if (kind == ResultGrid::kSortUnsigned)
                return static_cast<uint32_t>(records[b][size_t(w)]) < static_cast<uint32_t>(records[a][size_t(w)]);
            return records[b][size_t(w)] < records[a][size_t(w)];
        });
        // The last argument asks for the descending order.
        ASSERT_TRUE(f.grid.Sort(column, kind, nullptr, c.budget, true));
        EXPECT_EQ(f.grid.Order(), expected) << c.what;
    }
}

TEST_F(ResultGridTest, TextKeyWithoutDictionarySortsByItsShownText)
{
    GridFixture f;
    f.Make({{"t", 0, {}, false}}, {0}, "COUNT", {{17, 1, 0, 0}, {0, 1, 0, 0}, {100, 1, 0, 0}, {2, 1, 0, 0}});
    ASSERT_TRUE(f.grid.Sort(1, ResultGrid::kSortText));
    // The bracketed ids sort as texts: "[100]" comes before "[17]" because 0 is below 7 at the
    // third character, and "[2]" comes last. By number the order would be 0, 2, 17, 100.
    EXPECT_EQ(f.Column(1), (std::vector<std::string>{" ", "[100]", "[17]", "[2]"}));
}

TEST_F(ResultGridTest, CancelledSortKeepsThePriorOrder)
{
    GridFixture f;
    f.Make({{"n", 1}}, {0}, "COUNT", {{3, 1, 0, 0}, {1, 1, 0, 0}, {2, 1, 0, 0}});
    ASSERT_TRUE(f.grid.Sort(2, ResultGrid::kSortSigned));  // by result: all equal, order kept
    const auto before = f.grid.Order();
    ResultProgress progress;
    // A progress that is already finished when the sort starts is taken as a cancel. Sort then
    // returns false and must not have installed a partial order.
    progress.finished = 1;
    EXPECT_FALSE(f.grid.Sort(1, ResultGrid::kSortSigned, &progress));
    EXPECT_EQ(f.grid.Order(), before);
}

// ---------------------------------------------------------------- search

TEST_F(ResultGridTest, SearchJobs)
{
    GridFixture f;
    f.Make({{"t", 0, {"ABC", "def xyz", "abc def", "zzz"}}}, {0}, "COUNT",
           {{1, 1, 0, 0}, {2, 1, 0, 0}, {3, 1, 0, 0}, {4, 1, 0, 0}, {0, 1, 0, 0}, {1, 1, 0, 0}, {4, 1, 0, 0}});
    // Jobs 1 and 3 search down from the top, 2 down from below the selected row, 0 up from above
    // it and 4 up from the end. Word mode 1 looks for the whole text, 2 for all of its words, 3
    // for any and 4 for a row with none: "abc def" in mode 4 passes rows 0 to 2 and stops at
    // "zzz". With mode 2 the number "7" is found only upwards, where the line number counts as
    // text. With mode 1 the text is a line number, so "7" means row 6.
    struct Case {
        const char* text;
        bool caseSensitive;
        int32_t mode, wordMode, job;
        int64_t selected, found;
    } cases[] = {
        {"abc", false, 2, 1, 1, -1, 0},   {"abc", true, 2, 1, 1, -1, 2},    {"abc", true, 2, 1, 2, 2, -1},
        {"abc", false, 2, 1, 2, 0, 2},    {"abc", false, 2, 1, 0, 5, 2},    {"abc", false, 2, 1, 4, 3, 5},
        {"abc", false, 2, 1, 3, 4, 0},    {"xyz def", false, 2, 2, 1, -1, 1}, {"xyz abc", false, 2, 2, 1, -1, -1},
        {"xyz abc", false, 2, 3, 1, -1, 0}, {"abc def", false, 2, 4, 1, -1, 3}, {"7", false, 2, 1, 1, -1, -1},
        {"7", false, 2, 1, 4, -1, 6},     {"7", false, 1, 1, 1, -1, 6},     {"7", false, 1, 1, 0, 6, -1},
        {"3", false, 1, 1, 0, 0, 2},      {"3", false, 1, 1, 4, 0, -1},     {"zzz", false, 2, 1, 3, -1, 3},
    };
    for (const Case& c : cases) {
        ResultSearchSettings s;
        s.text = c.text;
        s.caseSensitive = c.caseSensitive;
        s.mode = c.mode;
        s.wordMode = c.wordMode;
        ResultProgress progress;
        EXPECT_EQ(f.grid.SearchText(c.job, s, c.selected, &progress), c.found)
            << c.text << " mode " << c.mode << "/" << c.wordMode << " job " << c.job;
        // The search sets finished to 1 by itself at the end, whether it found a row or gave -1.
        EXPECT_EQ(progress.finished.load(), 1);
    }
}

// The search, literally: each row's text from the cells as shown.
int64_t LiteralSearch(const ResultGrid& grid, int32_t job, const ResultSearchSettings& s, int64_t selected)
{
    const int64_t count = grid.RowCount();
    // The start is the row just outside the range, since the loop steps once before its first
    // test: -1 leads to row 0, and the row count leads to the last row.
    const int64_t start = job == 1 || job == 3 ? -1 : job == 4 ? count : selected;
    const bool forwards = job == 1 || job == 2 || job == 3;
    std::string needle = s.text;
    // Only the ASCII letters are folded; the bytes of a letter such as Ä are left alone, so it
    // matches in its own case only.
    auto lower = [](std::string& t) {
        for (char& c : t)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
    };
    if (!s.caseSensitive)
        lower(needle);
    for (int64_t r = forwards ? start + 1 : start - 1; forwards ? r < count : r >= 0; r += forwards ? 1 : -1) {
        std::string row;
        // The line number, column 0, is part of the row's text when searching upwards but not
        // downwards. A blank goes before each cell, so the text starts with one and a phrase may
        // run from the end of one cell into the next.
        for (int32_t c = forwards ? 1 : 0; c < grid.ColumnCount(); ++c)
            row += " " + grid.GetCellText(r, c);
        if (!s.caseSensitive)
            lower(row);
        if (ResultGrid::MatchWords(row, needle, s.wordMode))
            return r;
    }
    return -1;
}

// Every text search of `needles`, in each word mode, both cases, for each job and start row and
// with each block size, finds the row that LiteralSearch finds; `order` names the grid's order
// in a failure.
void ExpectLiteralSearches(GridFixture& f, const std::vector<std::string>& needles,
                           std::initializer_list<int64_t> blockSizes, std::initializer_list<int32_t> jobs,
                           std::initializer_list<int64_t> starts, const std::string& order)
{
    // The helper returns void because the ASSERT macros return from the function they stand in.
    // The first mismatch ends all the loops.
    for (const int64_t blockRows : blockSizes)
    for (const std::string& text : needles)
        for (int32_t mode = 1; mode <= 4; ++mode)
            for (bool caseSensitive : {false, true})
                for (int32_t job : jobs)
                    for (int64_t selected : starts) {
                        ResultSearchSettings s;
                        s.mode = 2;
                        s.text = text;
                        s.wordMode = mode;
                        s.caseSensitive = caseSensitive;
                        // The block size changes how the rows are taken in hand, and must not
                        // change which row is found.
                        f.grid.SetSearchBlockRows(blockRows);
                        ASSERT_EQ(f.grid.SearchText(job, s, selected), LiteralSearch(f.grid, job, s, selected))
                            << "'" << text << "' mode " << mode << " case " << caseSensitive << " job " << job
                            << " from " << selected << " blocks of " << blockRows << order;
                    }
}

TEST_F(ResultGridTest, SearchesEqualTheLiteralRowTextsOnRandomResults)
{
    std::mt19937 rng(77);
    const std::vector<std::string> texts = {"Alpha.Example", "beta", "GAMMA 7", "delta-1", "alpha", "x y z", "Ä"};
    // Text ids run from -1 to 7 over seven texts, so blank cells occur beside all the real ones.
    std::vector<std::vector<int32_t>> records;
    for (int r = 0; r < 120; ++r)
        records.push_back({static_cast<int32_t>(rng() % 9) - 1, static_cast<int32_t>(rng() % 50),
                           static_cast<int32_t>(rng() % 30), static_cast<int32_t>(1700000000 + rng() % 500000),
                           static_cast<int32_t>(1700000000 + rng() % 500000)});
    GridFixture f;
    f.Make({{"t", 0, texts}, {"n", 1}}, {0, 1}, "COUNT", records);
    // Sorting by the result first makes the display order differ from the file order, so a search
    // that returned the first match in the file would be caught.
    ASSERT_TRUE(f.grid.Sort(3, ResultGrid::kSortSigned));
    // Besides plain words there are an empty needle, a double blank that makes empty words, a
    // phrase that can span two cells, and "11/1", which occurs inside a date.
    const std::vector<std::string> needles = {"alpha", "ALPHA", "a", "7", "gamma 7", "x y", "2023", "0.0", "",
                                              "beta alpha", "  ", "[", "Ä", "zzz", "11/1", ".exa"};
    // Small blocks: after the first block of a sorted grid the records are tested in file order.
    ExpectLiteralSearches(f, needles, {16384, 5}, {0, 1, 2, 3, 4}, {-1L, 0L, 57L, 119L}, " sorted by 3");
}

// Every kind of cell, against needles made of the characters at the edges of
// what number, address, date, time and float cells can hold.
TEST_F(ResultGridTest, SearchesOfEveryCellKindEqualTheLiteralRowTexts)
{
    std::mt19937 rng(9001);
    // Draws one value of the list. An rng() written inside a list is drawn even when another entry
    // is picked, so changing a list shifts the data of the rows after it.
    auto pick = [&](std::initializer_list<int32_t> values) { return values.begin()[rng() % values.size()]; };
    std::vector<std::vector<int32_t>> records;
    for (int r = 0; r < 90; ++r) {
        // The quotients stay between about -2857 and 2857; the special floats in the list below
        // add very large values, infinity, not-a-number and negative zero.
        const float result = static_cast<float>(static_cast<int32_t>(rng() % 40000) - 20000) / 7.0f;
        records.push_back({pick({1, 2, 3, 0, -1, 99}),                                           // text
                           pick({-1, 0, 255, 0x7FFFFFFF, 0x12345678, static_cast<int32_t>(rng())}),  // hex
                           pick({0, summary_test::Address(10, 1, 2, 3), summary_test::Address(255, 255, 255, 255),
                                 static_cast<int32_t>(rng())}),                                        // IP
                           pick({0, 1700000000, static_cast<int32_t>(1600000000 + rng() % 100000000)}),  // date
                           pick({0, 3661, -3661, 0x7FFFFFFF, static_cast<int32_t>(rng() % 86400)}),  // time
                           pick({0, 5}),                                                          // Fixed String
                           pick({INT32_MIN, INT32_MAX, static_cast<int32_t>(rng() % 100)}),       // number
                           pick({FloatBits(result), FloatBits(1e9f), FloatBits(-0.0f), FloatBits(NAN),
                                 FloatBits(INFINITY), FloatBits(9999.999f), FloatBits(-12345.5f)}),
                           pick({0, 1700000000, static_cast<int32_t>(1650000000 + rng() % 10000000)}),
                           pick({0, 1700003600})});
    }
    GridFixture f;
    f.Make({{"t", 0, {"Not here", "e+f", "Alpha:/-."}}, {"h", 2}, {"ip", 3}, {"d", 5}, {"tm", 8},
            {"fx", 20, {}, true, "NaN Fixed"}, {"n", 1}},
           {0, 1, 2, 3, 4, 5, 6}, "SUM", records);
    // Several needles come in pairs, one as long as a value can be and one a digit longer: 255 and
    // 2551, 2147483647 and 21474836470, or 12345678 and 123456789 against eight hexadecimal
    // digits. 596523 is the number of whole hours in 0x7FFFFFFF seconds. A shortcut that skips a
    // column because it can't hold the needle must be right on both sides of such an edge.
    const std::vector<std::string> needles = {"not found", "Not", "N", "nan", "NaN", "e+", "inf", "ff", "-", ":",
                                              "/", "1.", "0", "[", " ", "x", "zz", "a", "A", "found", "-0.00",
                                              "10.1", "e", "fixed", "not e+", "q z", "2023/", "255", "2551",
                                              "2024", "20241", "10000", "100000", "596523", "5965231", "7fffffff",
                                              "2147483647", "21474836470", "12345678", "123456789"};
    // In file order, then sorted, in small blocks too (the sorted grid's
    // records are tested in file order after the first block).
    ASSERT_NO_FATAL_FAILURE(ExpectLiteralSearches(f, needles, {16384, 6}, {1, 2, 4, 0}, {-1L, 44L}, " in file order"));
    // The same searches run again once the order has changed; the first pass has to come before
    // this sort.
    ASSERT_TRUE(f.grid.Sort(4, ResultGrid::kSortSigned));
    ExpectLiteralSearches(f, needles, {16384, 6}, {1, 2, 4, 0}, {-1L, 44L}, " sorted by 4");
}

// A Decimal key out of range reads "(out of range)": a search for its words finds it, as the
// row texts do; so do the numbers of values of MIN to SUM over any field.
TEST_F(ResultGridTest, SearchesFindTheOutOfRangeKeyAndTheNumberOfValues)
{
    // "28" is 40 in hexadecimal: it tells whether a search reads the number of values in the same
    // form as the cell shows it.
    const std::vector<std::string> needles = {"range", "(out", "of", "out of range", "-1", "5", "40", "28"};
    GridFixture count;
    count.Make({{"n", 1}}, {0}, "COUNT",
               {{5, 3, 1700000000, 1700000001}, {INT32_MIN, 2, 1700000000, 1700000002}, {-1, 1, 1700000000, 1700000003}});
    // INT32_MIN is the key that reads as out of range, while -1 is an ordinary number.
    ASSERT_EQ(count.Column(1), (std::vector<std::string>{"5", "(out of range)", "-1"}));
    // A fatal failure inside the helper returns from the helper alone; this macro ends the test as
    // well, so that one mismatch is not followed by others.
    ASSERT_NO_FATAL_FAILURE(ExpectLiteralSearches(count, needles, {16384, 1}, {1, 2, 4, 0}, {-1L, 1L}, " COUNT"));
    ResultSearchSettings s;
    s.mode = 2;
    s.text = "range";
    EXPECT_EQ(count.grid.SearchText(1, s, -1), 1);
    GridFixture max;
    max.Make({{"h", 2}}, {0}, "MAX", {{40, 7, 1700000000, 1700000001}});
    ASSERT_NO_FATAL_FAILURE(ExpectLiteralSearches(max, needles, {16384}, {1, 0}, {-1L}, " MAX"));
    s.text = "40";
    // A downward search leaves out the line number, so the match is in the cell with the number of
    // values, which must be tested as "40" although the field is hexadecimal.
    EXPECT_EQ(max.grid.SearchText(1, s, -1), 0);
}

TEST_F(ResultGridTest, MatchWordsCountsEmptyWords)
{
    EXPECT_TRUE(ResultGrid::MatchWords(" abc def", "def abc", 2));
    // The text is split at each blank, so a double blank yields an empty word between "abc" and
    // "def". The empty word is found, and the answer is false because "def" is missing.
    EXPECT_FALSE(ResultGrid::MatchWords(" abc", "abc  def", 2));
    EXPECT_TRUE(ResultGrid::MatchWords(" zzz", "abc  def", 3)) << "the empty word occurs everywhere";
    // Mode 4 wants a row with none of the words, and the empty word occurs in any row, so no row
    // can pass.
    EXPECT_FALSE(ResultGrid::MatchWords(" zzz", "abc  def", 4));
}

// ---------------------------------------------------------------- export and Keep Sort

TEST_F(ResultGridTest, ExportWritesTheCellsOfEveryRowInDisplayOrder)
{
    GridFixture f;
    f.Make({{"t", 0, {"b", "a"}}, {"ip", 3}}, {0, 1}, "COUNT",
           {{1, Address(1, 2, 3, 4), 3, 1700000000, 1700000001}, {2, 0, 1, 0, 5}, {-1, 7, 2, 1, 2}});
    ASSERT_TRUE(f.grid.Sort(1, ResultGrid::kSortText));
    const std::string path = f.folder / "out.txt";
    ASSERT_TRUE(f.grid.ExportText(path, 0));
    // With no flags only the key columns are written, parted by tabs and ended by CR LF. The rows
    // follow the sort, blank, "a", "b", and the address 0 is a blank cell too.
    EXPECT_EQ(summary_test::ReadAll(path), " \t0.0.0.7\r\na\t \r\nb\t1.2.3.4\r\n");
    // 31 sets all five flag bits, one for each column beside the keys: line number, result,
    // percentage, first and last event. The file then has to equal the grid cell by cell.
    ASSERT_TRUE(f.grid.ExportText(path, 31));
    std::string expected;
    for (int64_t r = 0; r < f.grid.RowCount(); ++r) {
        for (int32_t c = 0; c < f.grid.ColumnCount(); ++c)
            expected += (c > 0 ? "\t" : "") + f.grid.GetCellText(r, c);
        expected += "\r\n";
    }
    EXPECT_EQ(summary_test::ReadAll(path), expected);
    std::string error;
    // The folder does not exist, so the export fails and must say why in the error text.
    EXPECT_FALSE(f.grid.ExportText(f.folder / "missing/out.txt", 0, &error));
    EXPECT_FALSE(error.empty());
    // A link at the chosen name is refused, never followed: what it points to stays as it was.
    const std::string victim = f.folder / "victim.txt";
    summary_test::WriteAll(victim, "keep me");
    std::filesystem::create_symlink(victim, f.folder / "link.txt");
    EXPECT_FALSE(f.grid.ExportText(f.folder / "link.txt", 0, &error));
    EXPECT_EQ(error, "a link, which is never followed");
    EXPECT_EQ(summary_test::ReadAll(victim), "keep me");
}

// A value's TAB, LF and CR never add a column or split a row: every row is one line with one
// cell per chosen column, the breaks written as a collected line holds them.
TEST_F(ResultGridTest, ExportKeepsRowsAndColumnsWholeWhateverTheValuesHold)
{
    GridFixture f;
    f.Make({{"t", 0, {"a\tb", "line\nfeed", "cr\r\nlf", "=1+2", "plain #012", "\t"}}, {"n", 1}}, {0, 1}, "COUNT",
           {{1, 10, 1, 0, 0}, {2, 20, 1, 0, 0}, {3, 30, 1, 0, 0}, {4, 40, 1, 0, 0}, {5, 50, 1, 0, 0},
            {6, 60, 1, 0, 0}, {1, 70, 1, 0, 0}});
    const std::string path = f.folder / "out.txt";
    // The flags are joined with a bitwise or; with the two keys, which are written in any case,
    // each line has four cells.
    ASSERT_TRUE(f.grid.ExportText(path, ResultGrid::kExportLineNumber | ResultGrid::kExportResult));
    const std::string text = summary_test::ReadAll(path);
    // A control character becomes # and its code in three octal digits: TAB is 011, LF 012 and CR
    // 015. A value that already contains the text "#012" is written as it is, and so is one that
    // starts with an equals sign.
    EXPECT_EQ(text, "1\ta#011b\t10\t1\r\n"
                    "2\tline#012feed\t20\t1\r\n"
                    "3\tcr#015#012lf\t30\t1\r\n"
                    "4\t=1+2\t40\t1\r\n"
                    "5\tplain #012\t50\t1\r\n"
                    "6\t#011\t60\t1\r\n"
                    "7\ta#011b\t70\t1\r\n");
    // Seven rows, seven lines of four cells.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 7);
    // Four cells need three tabs in a line, so one more tab in the file would mean that a value
    // had split a column.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\t'), 7 * 3);
}

TEST_F(ResultGridTest, KeepSortWritesTheDisplayedOrder)
{
    GridFixture f;
    f.Make({{"n", 1}}, {0}, "COUNT", {{1, 5, 0, 0}, {2, 9, 0, 0}, {3, 7, 0, 0}});
    ASSERT_TRUE(f.grid.Sort(2, ResultGrid::kSortSigned));
    // The file is rewritten with its records in display order, here by the results 5, 7 and 9.
    ASSERT_TRUE(f.grid.KeepSortOrder());
    const std::string path = TemporaryResultPath(f.folder.path(), 7, 1, 0, false, ".bin");
    EXPECT_EQ(summary_test::ResultFileRows(path, 1),
              (std::vector<std::vector<int32_t>>{{1, 5, 0, 0}, {3, 7, 0, 0}, {2, 9, 0, 0}}));
    // The file itself is now in the sorted order, so the display order starts again from 0, 1, 2.
    // Keeping the old order would sort the rows a second time and show them wrong.
    EXPECT_EQ(f.grid.Order(), (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(f.Column(1), (std::vector<std::string>{"1", "3", "2"}));
    // The new content is first written to a copy with the extension .tmp beside the result file;
    // none may be left once it has taken its place.
    size_t entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(f.folder.path() / "tmp"))
        entries += e.path().extension() == ".tmp";
    EXPECT_EQ(entries, 0u);

    GridFixture empty;
    empty.Make({{"n", 1}}, {0}, "COUNT", {});
    // With no rows there is nothing to reorder: the call succeeds and the file stays empty.
    EXPECT_TRUE(empty.grid.KeepSortOrder());
    EXPECT_EQ(summary_test::ReadAll(TemporaryResultPath(empty.folder.path(), 7, 1, 0, false, ".bin")), "");
}

TEST_F(ResultGridTest, KeepSortThatCannotWriteChangesNothing)
{
    GridFixture f;
    f.Make({{"n", 1}}, {0}, "COUNT", {{2, 5, 0, 0}, {1, 9, 0, 0}});
    ASSERT_TRUE(f.grid.Sort(1, ResultGrid::kSortSigned));
    // A folder where the temporary copy would go: it cannot be created.
    std::filesystem::create_directory(f.folder.path() / "tmp" / ".VF7-1_0.bin.tmp");
    std::string error;
    EXPECT_FALSE(f.grid.KeepSortOrder(&error));
    EXPECT_FALSE(error.empty());
    // The display order remains the sorted one, record 1 before record 0, because the file still
    // has its old order; resetting it would undo the sort on screen.
    EXPECT_EQ(f.grid.Order(), (std::vector<uint32_t>{1, 0}));
    EXPECT_EQ(summary_test::ResultFileRows(TemporaryResultPath(f.folder.path(), 7, 1, 0, false, ".bin"), 1),
              (std::vector<std::vector<int32_t>>{{2, 5, 0, 0}, {1, 9, 0, 0}}));
}

// Keep Sort reads the file in whole blocks and gathers a window of display
// rows at a time: whatever the window and the block, the file ends with the
// same records in display order, and every block read serves many rows.
TEST_F(ResultGridTest, KeepSortReadsWholeBlocksForAnyWindow)
{
    constexpr int32_t kRows = 1000;
    std::vector<std::vector<int32_t>> records;
    // 1009 is prime and there are fewer rows than that, so the results are all different and
    // scattered: rows 0, 1 and 2 get 0, 856 and 703. The sorted order then jumps all over the
    // file.
    for (int32_t r = 0; r < kRows; ++r)
        records.push_back({r, (r * 7919) % 1009, 1700000000 + r, 1700000000 + 2 * r});
    struct Case {
        size_t windowRows, blockRows;
    };
    // The pairs cover a single row at a time, windows and blocks that do not divide 1000, a window
    // one row short of the file, and buffers larger than the file.
    for (const Case c : {Case{1, 1}, Case{7, 3}, Case{100, 64}, Case{999, 1000}, Case{1000, 10}, Case{5000, 5000}}) {
        SCOPED_TRACE(testing::Message() << "window " << c.windowRows << " rows, block " << c.blockRows << " rows");
        GridFixture f;
        f.Make({{"n", 1}}, {0}, "COUNT", records);
        ASSERT_TRUE(f.grid.Sort(2, ResultGrid::kSortSigned));
        std::vector<std::vector<int32_t>> expected;
        for (const uint32_t record : f.grid.Order())
            expected.push_back(records[record]);
        // The buffers are given in bytes, and a record with one key is four words, 16 bytes.
        f.grid.SetKeepSortBuffers(c.windowRows * 16, c.blockRows * 16);
        size_t reads = 0;
        // The hook runs before a block is read, so it counts the reads.
        f.grid.SetBeforeKeepBlock([&] { ++reads; });
        ASSERT_TRUE(f.grid.KeepSortOrder());
        EXPECT_EQ(summary_test::ResultFileRows(TemporaryResultPath(f.folder.path(), 7, 1, 0, false, ".bin"), 1),
                  expected);
        EXPECT_EQ(f.grid.Order().size(), size_t{kRows});
        EXPECT_EQ(f.Column(1)[0], std::to_string(expected[0][0]));
        // Each window reads a block at most once, and only blocks it needs; a
        // window as large as the file reads every block exactly once.
        const size_t windows = (kRows + c.windowRows - 1) / c.windowRows;
        const size_t blocks = (kRows + c.blockRows - 1) / c.blockRows;
        // A window can't need more blocks than it has rows, nor more than the file has. With 7
        // rows to a window and 3 to a block, that is 143 * 7 = 1001 reads at most.
        EXPECT_LE(reads, windows * std::min(blocks, c.windowRows));
        if (c.windowRows >= kRows) {
            EXPECT_EQ(reads, blocks);
        }
    }
}

// Cancelled while it writes, Keep Sort leaves the file, the order and no copy.
TEST_F(ResultGridTest, CancelledKeepSortKeepsTheFile)
{
    GridFixture f;
    std::vector<std::vector<int32_t>> records;
    // The results fall as the record number rises, so the sorted order is the file read backwards.
    for (int32_t r = 0; r < 50; ++r)
        records.push_back({r, 50 - r, 0, 0});
    f.Make({{"n", 1}}, {0}, "COUNT", records);
    ASSERT_TRUE(f.grid.Sort(2, ResultGrid::kSortSigned));
    const std::vector<uint32_t> sorted = f.grid.Order();
    const std::string path = TemporaryResultPath(f.folder.path(), 7, 1, 0, false, ".bin");
    const std::string before = summary_test::ReadAll(path);
    // A window of 20 rows and a block of 4 rows. The first window wants records 49 down to 30,
    // which lie in six blocks, so the cancel at the third read comes in the middle of a window.
    f.grid.SetKeepSortBuffers(20 * 16, 4 * 16);
    ResultProgress progress;
    int reads = 0;
    f.grid.SetBeforeKeepBlock([&] {
        if (++reads == 3)
            progress.finished = 1;
    });
    std::string error;
    // A cancel returns false with an empty error text, which is how a caller tells it from a
    // failed write.
    EXPECT_FALSE(f.grid.WriteKeptOrder(&progress, &error));
    EXPECT_TRUE(error.empty()) << error;
    // No block is read after the cancel was seen.
    EXPECT_EQ(reads, 3);
    EXPECT_FALSE(std::filesystem::exists(f.grid.KeptOrderPath()));
    EXPECT_EQ(summary_test::ReadAll(path), before);
    EXPECT_EQ(f.grid.Order(), sorted);
}

}  // namespace

namespace {

// MIN, MAX, TOPMAX and TOPMIN of addresses and hexadecimal values are written as such values,
// in the grid and in its export, never as signed numbers; over decimals they stay signed.
TEST_F(ResultGridTest, ValueResultsAreWrittenAsTheirFieldsValues)
{
    // The first three results have their top bit set or belong to an address: 0x80070005 would
    // read -2147024891 as a signed number. COUNT over a hexadecimal field still gives a plain
    // decimal count, because its result is not one of the field's values.
    struct Case {
        const char* function;
        int32_t type;
        int32_t result;
        const char* shown;
    } cases[] = {
        {"MIN", 2, static_cast<int32_t>(0x80070005u), "80070005"},
        {"MAX", 3, Address(192, 168, 0, 1), "192.168.0.1"},
        {"TOPMAX", 2, static_cast<int32_t>(0xfffffff0u), "fffffff0"},
        {"MIN", 1, -3, "-3"},
        {"COUNT", 2, 7, "7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.function) + " over type " + std::to_string(c.type));
        GridFixture f;
        // The test for 7 picks out the COUNT case, whose first word is a value of the field, 16;
        // the other cases get 3 there. With one key the result is column 2.
        f.Make({{"v", c.type}}, {0}, c.function, {{c.result == 7 ? 16 : 3, c.result, 1000, 2000}});
        ASSERT_EQ(f.grid.RowCount(), 1);
        EXPECT_EQ(f.grid.GetCellText(0, 2), c.shown);
        const std::string path = f.folder / "out.txt";
        ASSERT_TRUE(f.grid.ExportText(path, 31));
        const std::string line = summary_test::ReadAll(path);
        // The tabs on both sides make the whole cell match, so a "7" or "-3" inside another cell
        // does not count.
        EXPECT_NE(line.find(std::string("\t") + c.shown + "\t"), std::string::npos) << line;
    }
}

// MIN to SUM have one key column, the number of values they took: a decimal number whatever
// the field's type, in the grid and in its export (40 hexadecimal values are "40", never "28";
// 40 addresses never "0.0.0.40").
TEST_F(ResultGridTest, TheNumberOfValuesOfMinToSumIsADecimalNumber)
{
    struct Case {
        const char* function;
        int32_t type;
    } cases[] = {{"MIN", 2}, {"MAX", 3}, {"SUM", 2}, {"AVERAGE", 3}, {"MAX", 7}, {"MIN", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.function) + " over type " + std::to_string(c.type));
        GridFixture f;
        // The first word, 40, is the number of values; read by the field's type it would show as
        // "28" for a hexadecimal field.
        f.Make({{"v", c.type}}, {0}, c.function, {{40, 5, 1000, 2000}});
        ASSERT_EQ(f.grid.RowCount(), 1);
        EXPECT_EQ(f.grid.GetCellText(0, 1), "40");
        const std::string path = f.folder / "out.txt";
        ASSERT_TRUE(f.grid.ExportText(path, 31));
        const std::string line = summary_test::ReadAll(path);
        // rfind with position 0 can match only at the start, so this tests for a prefix: line
        // number 1, then the cell "40".
        EXPECT_EQ(line.rfind("1\t40\t", 0), 0u) << line;
    }
}

}  // namespace

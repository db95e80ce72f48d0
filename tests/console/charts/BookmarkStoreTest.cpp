/*
 * Checks the bookmark file format byte by byte, the recovery from files that contradict
 * themselves, and the rules that turn graph points into bookmarks. A file is a 56-byte header, one
 * 56-byte record per class and then 88-byte items; header and records hold a name and two 32-bit
 * numbers at offsets 48 and 52. In the header these are the class count and the next item id, in a
 * record the item count and the file offset of the items. Most tests write with one BookmarkStore
 * or by hand, read with another, and let Items() load a class when asked.
 */
#include "console/charts/BookmarkStore.h"
#include "common/platform/Prompt.h"
#include "tests/console/charts/ChartTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using chart_test::Point;

namespace {

// Binary mode keeps the bytes as they are on disk, which the size and offset checks depend on. A
// file that cannot be opened gives an empty string.
std::string Bytes(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Copies the four bytes because an offset in a string need not be aligned for an int. The caller
// must make sure that offset + 4 lies within the string.
int32_t IntAt(const std::string& bytes, size_t offset)
{
    int32_t v;
    std::memcpy(&v, bytes.data() + offset, 4);
    return v;
}

// Gives the names in the collection's order: by time, and for equal times in the order they were
// added. The class must exist, since the result of Items() is dereferenced directly.
std::vector<std::string> NamesOf(BookmarkStore& s, const std::string& cls)
{
    std::vector<std::string> out;
    for (const auto& [t, item] : *s.Items(cls))
        out.push_back(item.name);
    return out;
}

// Each test gets a scratch folder of its own, so the default name g.bkm can be reused everywhere.
struct BkmFixture : ::testing::Test {
    tess_test::ScratchResultFolder folder{"bkm"};
    fs::path Path(const char* name = "g.bkm") const { return folder.path() / name; }
};

} // namespace

TEST_F(BkmFixture, EmptyStoreWritesA56ByteFile)
{
    BookmarkStore s;
    ASSERT_TRUE(s.Write(Path().string(), "graph"));
    std::string b = Bytes(Path());
    ASSERT_EQ(b.size(), 56u);
    EXPECT_STREQ(b.c_str(), "graph");
    EXPECT_EQ(IntAt(b, 48), 0);
    // The next item id starts at 1, so an empty store already writes 1 here.
    EXPECT_EQ(IntAt(b, 52), 1);
}

TEST_F(BkmFixture, OffsetsOfTwoClassesAndFileLength)
{
    BookmarkStore s;
    s.AddItem("a", "one", 10, 1, {});
    s.AddItem("a", "two", 20, 2, {});
    s.EnsureClass("b");
    ASSERT_TRUE(s.Write(Path().string(), "g"));
    std::string b = Bytes(Path());
    // Header 56, two class records 112, two items 176: 344 bytes in all.
    ASSERT_EQ(b.size(), 344u);
    EXPECT_EQ(IntAt(b, 56 + 48), 2);
    // The items of "a" start right after the header and both records, at 56 + 2 * 56 = 168.
    EXPECT_EQ(IntAt(b, 56 + 52), 168);
    EXPECT_EQ(IntAt(b, 112 + 48), 0);
    // "b" has no items, yet its offset is where they would start: 168 + 2 * 88 = 344, the end of
    // the file.
    EXPECT_EQ(IntAt(b, 112 + 52), 344);
}

TEST_F(BkmFixture, EqualTimesKeepOrderAndIdsSurviveAWriteAndARead)
{
    BookmarkStore s;
    s.AddItem("c", "first", 5, 1, {});
    s.AddItem("c", "second", 5, 2, {});
    s.AddItem("c", "early", 1, 3, {});
    s.AddItem("gone", "x", 1, 3, {});
    // "gone" used up id 4. Removing the class does not give the id back, so the next one stays 5.
    s.RemoveClass("gone");
    ASSERT_TRUE(s.Write(Path().string(), "g"));
    BookmarkStore r;
    ASSERT_TRUE(r.Read(Path().string()));
    // Read() takes in the class records only; the items are loaded at the first request for them.
    EXPECT_FALSE(r.IsLoaded("c"));
    EXPECT_EQ(NamesOf(r, "c"), (std::vector<std::string>{"early", "first", "second"}));
    EXPECT_EQ(r.NextItemId(), 5);
    r.AddItem("c", "new", 9, 0, {});
    // Time 9 is the latest in the class, so the new item is the last one in the collection.
    EXPECT_EQ(r.Items("c")->rbegin()->second.id, 5);
}

TEST_F(BkmFixture, AnUnshownClassKeepsItsItemsWhenAnotherGetsOne)
{
    BookmarkStore s;
    s.AddItem("a", "kept", 3, 1, {});
    s.AddItem("b", "b1", 4, 1, {});
    ASSERT_TRUE(s.Write(Path().string(), "g"));
    BookmarkStore r;
    ASSERT_TRUE(r.Read(Path().string()));
    // "a" has not been loaded in this store, so the write that follows must carry its items over
    // from the old file.
    r.AddItem("b", "b2", 5, 1, {});
    ASSERT_TRUE(r.Write(Path().string(), "g"));
    // The store reads the new file from now on, also after CloseFile.
    r.CloseFile();
    ASSERT_NE(r.LoadClass("a"), nullptr);
    EXPECT_EQ(r.LoadClass("a")->size(), 1u);
    // A third store with nothing in memory shows what really reached the disk.
    BookmarkStore again;
    ASSERT_TRUE(again.Read(Path().string()));
    EXPECT_EQ(NamesOf(again, "a"), std::vector<std::string>{"kept"});
    EXPECT_EQ(NamesOf(again, "b"), (std::vector<std::string>{"b1", "b2"}));
}

TEST_F(BkmFixture, RenameTakesTheStoredItems)
{
    BookmarkStore s;
    s.AddItem("old", "i", 3, 1, {});
    ASSERT_TRUE(s.Write(Path().string(), "g"));
    BookmarkStore r;
    ASSERT_TRUE(r.Read(Path().string()));
    // Renamed before its items are loaded, so the store must still find them in the file, where
    // the class is called "old".
    r.RenameClass("old", "new");
    EXPECT_FALSE(r.HasClass("old"));
    EXPECT_EQ(NamesOf(r, "new"), std::vector<std::string>{"i"});
}

TEST_F(BkmFixture, HostileFilesOpenWithoutHugeReads)
{
    // The first numbers are what is written into the file; classes and items are the counts the
    // store must report after reading it.
    struct Case {
        const char* what;
        int32_t classCount;
        int32_t itemCount;
        int32_t offset;
        size_t classes;
        size_t items;
    };
    // Every file really holds one class record and one item, 200 bytes. A class count that cannot
    // be true gives no classes, while an item count of 2^31-1 is cut to the one item that fits
    // between offset 112 and the end.
    const Case cases[] = {
        {"count 2^31-1", 0x7FFFFFFF, 1, 112, 0, 0},
        {"count -1", -1, 1, 112, 0, 0},
        {"items 2^31-1", 1, 0x7FFFFFFF, 112, 1, 1},
        {"items -1", 1, -1, 112, 1, 0},
        {"offset past end", 1, 1, 1 << 30, 1, 0},
        {"offset 0", 1, 1, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string b(56, '\0');
        std::memcpy(b.data(), "graph", 5);
        std::memcpy(b.data() + 48, &c.classCount, 4);
        int32_t next = 7;
        std::memcpy(b.data() + 52, &next, 4);
        std::string rec(56, '\0');
        std::memcpy(rec.data(), "cls", 3);
        std::memcpy(rec.data() + 48, &c.itemCount, 4);
        std::memcpy(rec.data() + 52, &c.offset, 4);
        BookmarkItem item;
        // Fills all 48 bytes of the name, so a reader that trusts the terminator would run on into
        // the next field.
        std::memset(item.name, 'x', sizeof item.name);   // no NUL inside the field
        item.time = 42;
        b += rec + std::string(reinterpret_cast<const char*>(&item), 88);
        std::ofstream(Path(), std::ios::binary | std::ios::trunc) << b;
        BookmarkStore s;
        // Reading succeeds in all six cases: wrong counts and offsets reduce what is found but do
        // not make the file fail.
        ASSERT_TRUE(s.Read(Path().string()));
        EXPECT_EQ(s.ClassNames().size(), c.classes);
        if (c.classes) {
            ASSERT_NE(s.Items("cls"), nullptr);
            EXPECT_EQ(s.Items("cls")->size(), c.items);
            if (c.items) {
                // One of the 48 bytes must become the terminator, which leaves 47 characters.
                EXPECT_EQ(std::string(s.Items("cls")->begin()->second.name), std::string(47, 'x'));
            }
        }
    }
}

// A file whose class records or items its size cannot hold was read in part: the write that
// follows keeps its bytes as "<file>.damaged" first. A whole file keeps nothing aside.
TEST_F(BkmFixture, AFileReadInPartIsKeptAsideBeforeItIsWrittenOver)
{
    struct Case {
        const char* what;
        int32_t classCount;
        int32_t itemCount;
        int32_t offset;
        bool damaged;
    };
    // The whole file ends exactly at 112 + 88 = 200 bytes. Five items would need 552, a count of 0
    // leaves 88 bytes that belong to nobody, and offset 120 leaves 8 bytes unexplained and would
    // end at 208.
    const Case cases[] = {
        {"whole", 1, 1, 112, false},
        {"class count beyond the file", 0x7FFFFFFF, 1, 112, true},
        {"item count beyond the file", 1, 5, 112, true},
        {"items past the end", 1, 1, 1 << 30, true},
        {"no item offset", 1, 1, 0, true},
        {"an item the class record does not count", 1, 0, 112, true},
        {"a gap before the items", 1, 1, 120, true},
    };
    ScriptedPrompt prompt;
    // Directs messages to the scripted prompt while the test runs, so they can be counted and do
    // not wait for a person.
    PromptGuard guard(prompt);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the copy and the messages of the previous case, so that both checks speak for
        // this case alone.
        fs::remove(Path("g.bkm.damaged"));
        prompt.asked.clear();
        std::string b(56, '\0');
        std::memcpy(b.data(), "graph", 5);
        std::memcpy(b.data() + 48, &c.classCount, 4);
        int32_t next = 7;
        std::memcpy(b.data() + 52, &next, 4);
        std::string rec(56, '\0');
        std::memcpy(rec.data(), "cls", 3);
        std::memcpy(rec.data() + 48, &c.itemCount, 4);
        std::memcpy(rec.data() + 52, &c.offset, 4);
        BookmarkItem item;
        SetBookmarkName(item.name, "kept");
        item.time = 42;
        b += rec + std::string(reinterpret_cast<const char*>(&item), 88);
        std::ofstream(Path(), std::ios::binary | std::ios::trunc) << b;

        BookmarkStore s;
        ASSERT_TRUE(s.Read(Path().string()));
        // The new item gives the store a change to save; "cls" itself is not asked for before the
        // write.
        s.AddItem("new", "n", 50, 1, BookmarkRule{});
        ASSERT_TRUE(s.Write(Path().string(), "graph"));
        EXPECT_EQ(fs::exists(Path("g.bkm.damaged")), c.damaged);
        if (c.damaged) {
            // The copy must equal the original bytes, including the parts the store could not make
            // sense of.
            EXPECT_EQ(Bytes(Path("g.bkm.damaged")), b);
            EXPECT_EQ(prompt.asked.size(), 1u);
        } else {
            EXPECT_TRUE(prompt.asked.empty());
        }
        // The file written is whole: writing it again keeps nothing aside.
        fs::remove(Path("g.bkm.damaged"));
        // A new store has to judge the written file by its contents, with no memory of the earlier
        // damage.
        BookmarkStore again;
        ASSERT_TRUE(again.Read(Path().string()));
        ASSERT_NE(again.Items("new"), nullptr);
        ASSERT_TRUE(again.Write(Path().string(), "graph"));
        EXPECT_FALSE(fs::exists(Path("g.bkm.damaged")));
    }
}

TEST_F(BkmFixture, ShortHeaderAndMissingFileFail)
{
    BookmarkStore s;
    EXPECT_FALSE(s.Read(Path("missing.bkm").string()));
    // A missing file is a failure but not damage, as there are no bytes to keep.
    EXPECT_FALSE(s.Damaged());
    std::ofstream(Path(), std::ios::binary) << std::string(20, 'a');
    EXPECT_FALSE(s.Read(Path().string()));
    EXPECT_TRUE(s.ClassNames().empty());
    // Twenty bytes that are no header are still somebody's: kept before the write.
    EXPECT_TRUE(s.Damaged());
    ScriptedPrompt prompt;
    PromptGuard guard(prompt);
    ASSERT_TRUE(s.Write(Path().string(), "graph"));
    EXPECT_EQ(Bytes(Path("g.bkm.damaged")), std::string(20, 'a'));
    EXPECT_EQ(prompt.asked.size(), 1u);
}

// A class record with offset 0 is a class without stored items: the file is whole, and
// saving it again keeps no copy aside and says nothing.
TEST_F(BkmFixture, AClassWithOffsetZeroAndNoItemsIsWhole)
{
    // Builds one 56-byte class record. The name must be shorter than 48 bytes, so that a zero
    // remains behind it and the count is not touched.
    auto record = [](const char* name, int32_t count, int32_t offset) {
        std::string rec(56, '\0');
        std::memcpy(rec.data(), name, std::strlen(name));
        std::memcpy(rec.data() + 48, &count, 4);
        std::memcpy(rec.data() + 52, &offset, 4);
        return rec;
    };
    std::string b(56, '\0');
    std::memcpy(b.data(), "graph", 5);
    // The next id, 9, lies above the id 8 of the stored item, as in a file written by the store.
    const int32_t n = 2, next = 9;
    std::memcpy(b.data() + 48, &n, 4);
    std::memcpy(b.data() + 52, &next, 4);
    BookmarkItem item;
    SetBookmarkName(item.name, "peak");
    item.time = 42;
    item.id = 8;
    // The header and two records take 168 bytes, which is the offset given for "full"; with its
    // single item the file ends at 256.
    b += record("empty", 0, 0) + record("full", 1, 168) + std::string(reinterpret_cast<const char*>(&item), 88);
    std::ofstream(Path(), std::ios::binary | std::ios::trunc) << b;

    ScriptedPrompt prompt;
    PromptGuard guard(prompt);
    BookmarkStore s;
    ASSERT_TRUE(s.Read(Path().string()));
    EXPECT_FALSE(s.Damaged());
    EXPECT_EQ(s.ClassNames(), (std::vector<std::string>{"empty", "full"}));
    ASSERT_NE(s.Items("empty"), nullptr);
    EXPECT_TRUE(s.Items("empty")->empty());
    EXPECT_EQ(NamesOf(s, "full"), std::vector<std::string>{"peak"});
    // Asked again after both classes were loaded, because loading the items must not mark the file
    // as damaged either.
    EXPECT_FALSE(s.Damaged());
    // The second round writes over the store's own output, so that file must count as whole too.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(s.Write(Path().string(), "graph"));
        EXPECT_FALSE(fs::exists(Path("g.bkm.damaged"))) << round;
        EXPECT_TRUE(prompt.asked.empty()) << round;
    }
    EXPECT_EQ(NamesOf(s, "full"), std::vector<std::string>{"peak"});
}

TEST(BookmarkName, LongNamesAreCutAtACharacterBoundary)
{
    char field[kBookmarkNameSize];
    // 46 bytes and two characters of two bytes make 50, but only 47 fit before the terminator.
    // Half a character must not be kept, so the result is 46 bytes long.
    std::string name(46, 'a');
    name += "\xC3\xA9\xC3\xA9";   // two two-byte characters: the first would end at byte 48
    SetBookmarkName(field, name);
    EXPECT_EQ(std::string(field), std::string(46, 'a'));
    // With single-byte characters the cut can use the full room: 47 characters and the zero at
    // index 47.
    SetBookmarkName(field, std::string(60, 'b'));
    EXPECT_EQ(std::string(field).size(), 47u);
    EXPECT_EQ(field[47], '\0');
}

TEST(BookmarkRuleTest, OperatorsAndTimeConditions)
{
    // x is the value under test, a and b are the rule's first and second operand.
    struct Case {
        int32_t op, a, b, x;
        bool expected;
    };
    // Between includes its ends (3 lies in 1 to 3), and its bounds are not swapped: between 10 and
    // 5 nothing matches, and not between matches everything. Codes outside 1 to 8, here 0 and 9,
    // never match.
    const Case cases[] = {
        {1, 5, 0, 5, true},   {1, 5, 0, 6, false},  {2, 5, 0, 6, true},   {3, 5, 0, 6, true},
        {3, 5, 0, 5, false},  {4, 5, 0, 5, true},   {5, -1, 0, -2, true}, {6, 5, 0, 5, true},
        {7, 10, 5, 7, false}, {7, 10, 5, 10, false}, {8, 10, 5, 7, true}, {8, 10, 5, -100, true},
        {7, 1, 3, 3, true},   {0, 5, 0, 5, false},  {9, 5, 0, 5, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BookmarkRule::Test(c.x, c.a, c.b, c.op), c.expected) << c.op << " " << c.x;
    BookmarkRule r;
    r.valueOperator = BMOP_GE;
    r.firstValue = 0;
    // The first argument is the time, the second the value. A time of 0 or below is refused even
    // though the value fits and no time condition is set.
    EXPECT_TRUE(r.Matches(100, 1));
    EXPECT_FALSE(r.Matches(0, 1));
    EXPECT_FALSE(r.Matches(-1, 1));
    r.timeCondition = 1;
    r.timeOperator = BMOP_LT;
    r.firstTime = 50;
    // Once the time condition is on, both parts must hold: value 1 passes >= 0 each time, but time
    // 100 is not below 50 and 40 is.
    EXPECT_FALSE(r.Matches(100, 1));
    EXPECT_TRUE(r.Matches(40, 1));
    EXPECT_EQ(BookmarkOperatorCode("NOT BETWEEN"), 8);
    // Operator names are matched with their exact case; an unknown name gives 0, the code whose
    // own name is empty.
    EXPECT_EQ(BookmarkOperatorCode("between"), 0);
    EXPECT_STREQ(BookmarkOperatorName(4), ">=");
    EXPECT_STREQ(BookmarkOperatorName(0), "");
}

TEST_F(BkmFixture, ApplyRuleNamesItemsByTheirIds)
{
    fs::path grf = folder.path() / "v.grf";
    // Pairs of time and value. Above 4 are only 5 and 7, so two items result, and in a fresh store
    // they get the ids 1 and 2 that end their names.
    chart_test::WriteGraph(grf, {{10, 1}, {11, 5}, {12, 7}, {13, 2}});
    BookmarkStore s;
    BookmarkRule r;
    r.valueOperator = BMOP_GT;
    r.firstValue = 4;
    ASSERT_TRUE(ApplyRule(grf.string(), r, "hits", "big", s));
    EXPECT_EQ(NamesOf(s, "hits"), (std::vector<std::string>{"big-1", "big-2"}));
    // Each item carries a copy of the rule's settings that produced it.
    EXPECT_EQ(s.Items("hits")->begin()->second.rule.firstValue, 4);

    ScriptedPrompt prompt;
    PromptGuard guard(prompt);
    // A graph that cannot be opened gives false and exactly one message with its full path.
    EXPECT_FALSE(ApplyRule((folder.path() / "none.grf").string(), r, "hits", "big", s));
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text, "Error: Can't open file " + (folder.path() / "none.grf").string());
}

// A rule compares a graph's values as its field reads them, by the one comparison of words: a
// hexadecimal field's graph unsigned (ffffffff above 7fffffff, 80000000 above 0), every other
// graph signed (-5 below 0). Times compare signed. Through ApplyRule over a landed graph file.
TEST_F(BkmFixture, ARuleComparesValuesInTheOrderOfItsGraphsField)
{
    const fs::path grf = folder.path() / "codes.grf";
    // Read as unsigned words, -5 is fffffffb, INT32_MIN is 80000000 and -1 is ffffffff, so the
    // three negative values become the largest of the six.
    const std::vector<Point> points = {{100, 5},          {101, -5},         {102, 0x7fffffff},
                                       {103, INT32_MIN},  {104, -1},         {105, 0}};
    chart_test::WriteGraph(grf, points);
    struct Case {
        const char* name;
        WordOrder order;
        int32_t op, first, second;
        std::vector<int32_t> times;   // of the points matched
    };
    // Equality and inequality do not depend on the order; the other operators do. For "< 6" the
    // unsigned order keeps only 5 and 0, while the signed order adds the three negative values at
    // times 101, 103 and 104.
    const Case cases[] = {
        {"hexadecimal > 7fffffff", WordOrder::Unsigned, BMOP_GT, 0x7fffffff, 0, {101, 103, 104}},
        {"decimal > 2147483647", WordOrder::Signed, BMOP_GT, 0x7fffffff, 0, {}},
        {"hexadecimal = ffffffff", WordOrder::Unsigned, BMOP_EQ, -1, 0, {104}},
        {"hexadecimal < 6", WordOrder::Unsigned, BMOP_LT, 6, 0, {100, 105}},
        {"decimal < 6", WordOrder::Signed, BMOP_LT, 6, 0, {100, 101, 103, 104, 105}},
        {"hexadecimal between 80000000 and ffffffff", WordOrder::Unsigned, BMOP_BETWEEN, INT32_MIN, -1,
         {101, 103, 104}},
        {"decimal between -2147483648 and -1", WordOrder::Signed, BMOP_BETWEEN, INT32_MIN, -1, {101, 103, 104}},
        {"hexadecimal not between 1 and 7fffffff", WordOrder::Unsigned, BMOP_NOT_BETWEEN, 1, 0x7fffffff,
         {101, 103, 104, 105}},
        {"decimal >= -5", WordOrder::Signed, BMOP_GE, -5, 0, {100, 101, 102, 104, 105}},
        {"hexadecimal >= fffffffb", WordOrder::Unsigned, BMOP_GE, -5, 0, {101, 104}},
        {"hexadecimal # 0", WordOrder::Unsigned, BMOP_NE, 0, 0, {100, 101, 102, 103, 104}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BookmarkStore s;
        BookmarkRule r;
        r.valueOperator = c.op;
        r.firstValue = c.first;
        r.secondValue = c.second;
        ASSERT_TRUE(ApplyRule(grf.string(), r, "hits", "hit", s, c.order));
        std::vector<int32_t> times;
        // A rule without matches may leave the class absent, so null counts as an empty list of
        // times here.
        if (const BookmarkStore::Collection* items = s.Items("hits"))
            for (const auto& [t, item] : *items)
                times.push_back(t);
        EXPECT_EQ(times, c.times);
    }
    // The time condition compares signed, whatever the values' order.
    BookmarkRule r;
    r.valueOperator = BMOP_GT;
    r.firstValue = 0x7fffffff;
    r.timeCondition = 1;
    r.timeOperator = BMOP_GE;
    r.firstTime = 104;
    // As an unsigned word 80000000 is above 7fffffff, so the value fits; the time 103, below 104,
    // is what refuses it.
    EXPECT_FALSE(r.Matches(103, INT32_MIN, WordOrder::Unsigned));
    EXPECT_TRUE(r.Matches(104, -1, WordOrder::Unsigned));
    // Same time and value as the line before, but in signed order -1 is not above 2147483647.
    EXPECT_FALSE(r.Matches(104, -1, WordOrder::Signed));
}

#include "console/logs/LogFind.h"

#include "common/platform/SettingsStore.h"
#include "LogTestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace {

using logtest::NumberedLines;
using logtest::ScratchDir;
using logtest::WriteFile;

FindCriteria Criteria(const std::string& all, const std::string& phrase, const std::string& some,
                      const std::string& none)
{
    FindCriteria c;
    c.Read({all, phrase, some, none});
    return c;
}

TEST(FindWords, SplitsQuotesAndSeparators)
{
    struct Case {
        const char* text;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"Error \"disk full\"", {"error", "disk full"}},
        {"a,b;c%d", {"a", "b", "c", "d"}},
        {"  spaced   out ", {"spaced", "out"}},
        {"", {""}},
        {"   ", {""}},
        {"\"Quoted Phrase\"", {"quoted phrase"}},
        {"tab\tinside", {"tab\tinside"}},
        {"\xC3\xBC" "ber \xE9t\xE9", {"\xC3\xBC" "ber", "\xE9t\xE9"}},  // words may start with letters from 0x80 up
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseFindWords(c.text), c.words);
    }
    // At most the first 63 bytes are read.
    EXPECT_EQ(ParseFindWords(std::string(70, 'a'))[0].size(), 63u);
}

TEST(FindMatch, Table)
{
    struct Case {
        const char* all;
        const char* phrase;
        const char* some;
        const char* none;
        const char* line;
        bool match;
    };
    const Case cases[] = {
        {"Error \"disk full\"", "", "", "", "DISK FULL: error on /dev/sda", true},
        {"Error \"disk full\"", "", "", "", "error: disk is full", false},
        {"", "", "", "debug trace", "info started", true},
        {"", "", "", "debug trace", "TRACE info", false},
        {"", "user=admin", "", "", "USER=Admin logged in", true},
        {"", "user admin", "", "", "user  admin", false},
        {"", "", "nowhere", "", "anything", false},
        {"", "", "nowhere started", "", "info started", true},
        {"xyz", "", "", "", "interrupt", false},
        {"rup", "", "", "", "interrupt", true},  // substrings, not whole words
        {"", "", "", "", "anything", false},     // all boxes empty: inactive
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(MatchFindCriteria(Criteria(c.all, c.phrase, c.some, c.none), c.line), c.match);
    }
    FindCriteria c = Criteria("x", "", "", "");
    EXPECT_TRUE(c.active);
    EXPECT_TRUE(c.empty[FIND_OR]);
    EXPECT_FALSE(Criteria(" ", "", "", "").empty[FIND_AND]);  // spaces are not empty
    c.active = false;
    EXPECT_FALSE(MatchFindCriteria(c, "x"));
}

TEST(FindHistoryStore, KeepsTenMostRecentFirst)
{
    ScratchDir dir;
    SettingsStore store(dir.File("machine.ini"), dir.File("user.ini"));
    FindHistory history(store);
    history.Save(FIND_AND, "lost");  // no key yet: nothing written
    EXPECT_TRUE(history.Load(FIND_AND).empty());
    history.CreateKeys();
    EXPECT_EQ(FindHistory::KeyPath(FIND_STRICT_AND), "SOFTWARE\\Tessaron\\Gatherlyn\\Variables\\STRICT_AND\\");
    for (int i = 0; i < 10; ++i) history.Save(FIND_AND, "t" + std::to_string(i));
    auto list = history.Load(FIND_AND);
    ASSERT_EQ(list.size(), 10u);
    EXPECT_EQ(list[0], "t9");
    EXPECT_EQ(list[9], "t0");
    history.Save(FIND_AND, "t10");  // an eleventh text drops the oldest
    list = history.Load(FIND_AND);
    EXPECT_EQ(list[0], "t10");
    EXPECT_EQ(list[9], "t1");
    const std::string fifth = list[4];
    history.Save(FIND_AND, fifth);  // moves to the front, the rest keep their order
    const auto moved = history.Load(FIND_AND);
    EXPECT_EQ(moved[0], fifth);
    EXPECT_EQ(moved[1], "t10");
    EXPECT_EQ(moved[4], list[3]);
    EXPECT_EQ(moved[5], list[5]);
    EXPECT_EQ(moved.size(), 10u);
    EXPECT_EQ(store.readString(SettingsHive::User, FindHistory::KeyPath(FIND_AND), "String0"), fifth);
    // Reading the criteria saves the non-empty texts of their boxes.
    FindCriteria c;
    c.Read({"", "exact", "", ""}, &history);
    EXPECT_EQ(history.Load(FIND_STRICT_AND), std::vector<std::string>{"exact"});
    EXPECT_TRUE(history.Load(FIND_OR).empty());
}

class LogSearchTest : public ::testing::Test {
protected:
    ScratchDir dir;
    LogBlockReader reader;
    void Load(const std::string& text)
    {
        WriteFile(dir.File("log"), text);
        reader.SetPath(dir.File("log"));
        reader.LoadFromStart();
    }
};

TEST_F(LogSearchTest, ForwardWithinAndAcrossBlocks)
{
    std::string text = NumberedLines(2500);
    text.replace(text.find("line 7 text"), 11, "line 7 NEEDLE");
    text.replace(text.find("line 2400 text"), 14, "line 2400 NEEDLE");
    Load(text);
    const FindCriteria c = Criteria("needle", "", "", "");
    FindResult r = FindNextInLog(reader, c, -1, -1);
    EXPECT_TRUE(r.found);
    EXPECT_EQ(r.row, 6);
    // From the last hit, the search goes on after it, into the last, partial block.
    int blocks = 0;
    r = FindNextInLog(reader, c, 6, 6, {}, [&](int) { ++blocks; });
    EXPECT_TRUE(r.found);
    EXPECT_EQ(reader.CurrentBlock(), 2);
    EXPECT_EQ(reader.Rows()[static_cast<size_t>(r.row)].lineNumber, 2400);
    EXPECT_EQ(blocks, 2);
    // Nothing after it: the block shown before is read again, the selection stays.
    r = FindNextInLog(reader, c, r.row, r.row);
    EXPECT_FALSE(r.found);
    EXPECT_EQ(r.row, 399);
    EXPECT_EQ(reader.CurrentBlock(), 2);
}

TEST_F(LogSearchTest, NotFoundReturnsToTheBlockShown)
{
    Load(NumberedLines(2500));
    reader.NextBlock();
    const FindResult r = FindNextInLog(reader, Criteria("", "", "nowhere", ""), 10, -1);
    EXPECT_FALSE(r.found);
    EXPECT_EQ(r.row, 10);
    EXPECT_EQ(reader.CurrentBlock(), 1);
    EXPECT_EQ(reader.Rows()[0].lineNumber, 1001);
}

TEST_F(LogSearchTest, Backward)
{
    std::string text = NumberedLines(2500);
    text.replace(text.find("line 12 text"), 12, "line 12 NEEDLE");
    text.replace(text.find("line 2500 text"), 14, "line 2500 NEEDLE");
    Load(text);
    reader.LastBlock();
    const FindCriteria c = Criteria("needle", "", "", "");
    // Without a selection the last row is not tested.
    FindResult r = FindPreviousInLog(reader, c, -1);
    EXPECT_TRUE(r.found);
    EXPECT_EQ(reader.CurrentBlock(), 0);
    EXPECT_EQ(r.row, 11);
    r = FindPreviousInLog(reader, c, 11);
    EXPECT_FALSE(r.found);
    EXPECT_EQ(r.row, 11);
    EXPECT_EQ(reader.CurrentBlock(), 0);
    std::stop_source stop;
    stop.request_stop();
    reader.LastBlock();
    r = FindPreviousInLog(reader, Criteria("nowhere", "", "", ""), 5, stop.get_token());
    EXPECT_TRUE(r.cancelled);
    EXPECT_EQ(reader.CurrentBlock(), 2);  // back to the block shown
}

// A log that can no longer be read when the search must leave the block: the
// search ends as not found but marked unreadable (the view then stays silent);
// within the block it still finds.
TEST_F(LogSearchTest, LogGoneWhenLeavingTheBlock)
{
    std::string text = NumberedLines(2500);
    text.replace(text.find("line 5 text"), 11, "line 5 NEEDLE");
    Load(text);
    reader.NextBlock();
    std::filesystem::remove(dir.File("log"));
    const FindCriteria c = Criteria("needle", "", "", "");
    struct Case {
        const char* what;
        std::function<FindResult()> search;
    };
    const Case cases[] = {
        {"forward", [&] { return FindNextInLog(reader, c, 3, -1); }},
        {"backward", [&] { return FindPreviousInLog(reader, c, 3); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const FindResult r = k.search();
        EXPECT_FALSE(r.found);
        EXPECT_TRUE(r.unreadable);
        EXPECT_EQ(r.row, 3);
        EXPECT_EQ(reader.CurrentBlock(), 1);
        EXPECT_EQ(reader.Rows()[0].lineNumber, 1001);
    }
    // Found in the block shown: nothing to read.
    const FindResult here = FindPreviousInLog(reader, Criteria("1002", "", "", ""), 3);
    EXPECT_TRUE(here.found);
    EXPECT_FALSE(here.unreadable);
    EXPECT_EQ(here.row, 1);
}

}  // namespace

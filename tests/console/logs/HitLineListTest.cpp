// The hit-line list engine: rows read back by index, line sets, freezing,
// searches, the save of matched lines, and a writer racing the readers.

#include "console/logs/HitLineDisplay.h"
#include "console/logs/HitLineList.h"

#include "common/platform/Prompt.h"
#include "HitLineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>
#include <csignal>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Builds runs out of small logs in scratch folders and checks what the list shows, finds and saves
// from them. Most tests start from ListRun, which makes a log and its run together and selects the
// run; tests that need exact bytes write their own log and feed it through RunLog. A row is read
// in two steps, filling the cache and then taking the cell, and the row count follows the writer
// once the status is updated. Failed saves are checked by the words a scripted prompt collects,
// the search state and the files left on disk. The last tests run a writer thread beside the
// reading one, then check the layout of single lines.
extern char** environ;

using namespace hitline_test;

namespace {

// Keeps the callbacks in call order, so a test can look at back() for the latest one. Each rows
// entry pairs the row count with the reset flag.
struct Recorder : HitLineListObserver {
    std::vector<std::pair<int64_t, bool>> rows;
    std::vector<std::string> headers;
    std::vector<int64_t> gotos;
    void OnRowsChanged(int64_t n, bool reset) override { rows.emplace_back(n, reset); }
    void OnHeaderChanged(const std::string& text) override { headers.push_back(text); }
    void OnGotoRow(int64_t row) override { gotos.push_back(row); }
};

std::string Row(HitLineList& list, int64_t row, int32_t column)
{
    list.FillCache(row, row);
    return list.GetCellText(row, column).value_or("<none>");
}

struct ListRun {
    // Declared before the list because members are destroyed in reverse order: the list goes
    // first, while the folder with its files still exists.
    ScratchFolder folder;
    HitLineList list;
    Recorder seen;
    int32_t run = -1;
    ListRun(int64_t lines, std::function<bool(int64_t)> matched)
    {
        // Set before the run is made and selected, so that the recorder is already in place for
        // the callbacks of those steps.
        list.SetObserver(&seen);
        run = MakeRun(list, folder, lines, std::move(matched));
        list.SetRunSource(run, "[FLE] source.log");
        list.SelectRun(run);
    }
};

TEST(HitLineList, StartsWithoutRunsAndShowsNothing)
{
    HitLineList list;
    EXPECT_EQ(list.HeaderText(), "Showing all line(s), with 0 item(s)");
    EXPECT_EQ(list.GetLineSet(), 3);
    EXPECT_EQ(list.GetLineCount(-1), 0);
    EXPECT_FALSE(list.GetCellText(0, 1).has_value());
    EXPECT_EQ(list.SeekLine(1), -1);
    // Without a run a forward search gives -1. With a run shown, a forward search that finds
    // nothing gives the row count instead, as the text search test below checks.
    EXPECT_EQ(list.FindTextForward("x", kSearchSentence, true), -1);
    HitLineProgress p;
    EXPECT_FALSE(list.GetProgressCounters(p));
    // Choosing a set and freezing must be harmless without a run, and the freeze must not stick: a
    // list with nothing to hold still reports that it is not frozen.
    list.ShowLineSet(1);
    list.Freeze();
    EXPECT_FALSE(list.IsFrozen());
}

TEST(HitLineList, AllSetRowsAreTheSourceLinesInOrder)
{
    ListRun r(2500, [](int64_t i) { return i % 3 == 0; });
    EXPECT_EQ(r.list.ListRowCount(), 2500);
    EXPECT_EQ(r.list.HeaderText(), "2500 item(s) from [FLE] source.log");
    // First and last row plus the three around index 1000. Each Row call fills the cache anew, so
    // the rows are also reached by jumps and not only in sequence.
    for (int64_t row : {0, 1, 999, 1000, 1001, 2499}) {
        EXPECT_EQ(Row(r.list, row, 0), std::to_string(row + 1));
        EXPECT_EQ(Row(r.list, row, 1), SourceLine(row + 1) + "\n");
    }
    EXPECT_EQ(Row(r.list, 2500, 1), "");   // beyond the run: empty
    CachedRow cached;
    r.list.FillCache(2, 5);
    ASSERT_TRUE(r.list.GetRow(3, cached));
    EXPECT_EQ(cached.record.substr(0, 2), "4.");
    EXPECT_FALSE(r.list.GetRow(6, cached));
}

TEST(HitLineList, MatchedAndUnmatchedSetsPointIntoTheSource)
{
    ListRun r(3000, [](int64_t i) { return i % 3 == 0; });
    r.list.ShowLineSet(kMatchedSet);
    EXPECT_EQ(r.list.GetLineSet(), 1);
    EXPECT_EQ(r.list.ListRowCount(), 1000);
    EXPECT_EQ(Row(r.list, 0, 0), "3");
    EXPECT_EQ(Row(r.list, 999, 1), SourceLine(3000) + "\n");
    r.list.ShowLineSet(kUnmatchedSet);
    EXPECT_EQ(r.list.ListRowCount(), 2000);
    EXPECT_EQ(Row(r.list, 1999, 0), "2999");
    // A change of set is announced as a reset, because the same row index now stands for another
    // line.
    EXPECT_EQ(r.seen.rows.back(), (std::pair<int64_t, bool>{2000, true}));
    // A set number that does not exist falls back to set 3, all lines.
    r.list.ShowLineSet(42);
    EXPECT_EQ(r.list.GetLineSet(), 3);
}

TEST(HitLineList, MatchedLinesFarApartAreJoinedBySeeking)
{
    // matched lines 1, 1002 (1001 apart), 2002 (1000 apart) and the last
    ListRun r(4000, [](int64_t i) { return i == 1 || i == 1002 || i == 2002 || i == 4000; });
    r.list.ShowLineSet(kMatchedSet);
    // One fill covers all four rows, so a single pass has to cross gaps of 1001, 1000 and 1998
    // lines. Filling row by row would not put several distant lines into one read.
    r.list.FillCache(0, 3);
    for (int64_t row = 0; row < 4; ++row) {
        const int64_t n = std::vector<int64_t>{1, 1002, 2002, 4000}[static_cast<size_t>(row)];
        EXPECT_EQ(r.list.GetCellText(row, 0), std::to_string(n));
        EXPECT_EQ(r.list.GetCellText(row, 1), SourceLine(n) + "\n");
    }
}

TEST(HitLineList, FrozenSetKeepsItsRowsWhileCountingLines)
{
    ListRun r(10, [](int64_t) { return true; });
    r.list.Freeze();
    EXPECT_TRUE(r.list.IsFrozen());
    // Only the counts are tested here: the source log gets no bytes for these five lines, so their
    // text is not asked for.
    for (int i = 0; i < 5; ++i)
        r.list.WriteHitLine(10, true, r.run);
    EXPECT_EQ(r.list.GetLineCount(-1), 15);
    // Updating the status while frozen moves the header on to 15 but leaves the row count at 10.
    // Follow then ends the freeze and brings the rows up to 15 without another update.
    r.list.UpdateStatus(true);
    EXPECT_EQ(r.list.ListRowCount(), 10);
    EXPECT_EQ(r.list.HeaderText(), "15 item(s) from [FLE] source.log");
    r.list.Follow();
    EXPECT_FALSE(r.list.IsFrozen());
    EXPECT_EQ(r.list.ListRowCount(), 15);
}

TEST(HitLineList, LiveListScrollsToItsLastRowAtEveryRefresh)
{
    ListRun r(20, [](int64_t) { return false; });
    r.list.SetLive(true);
    r.list.UpdateStatus(false);
    ASSERT_FALSE(r.seen.gotos.empty());
    // With 20 lines the last row is 19. The refresh must both ask the view to go there and move
    // the list's own selection.
    EXPECT_EQ(r.seen.gotos.back(), 19);
    EXPECT_EQ(r.list.SelectedRow(), 19);
}

TEST(HitLineList, NewRowsOfAFollowedRunAreReadWhenAsked)
{
    ListRun r(5, [](int64_t) { return true; });
    EXPECT_EQ(Row(r.list, 4, 0), "5");
    // Asks for row 5 before its line exists, so the list has already answered with an empty text.
    // The read after the append must give the new line and not that earlier answer.
    EXPECT_EQ(Row(r.list, 5, 0), "");
    // More lines arrive in the source and the run (a live collect).
    const auto log = r.folder.path() / "source.log";
    {
        // The stream lives in its own block so that its bytes are flushed to the log before the
        // run is told of the line. The other way round, the run would name bytes the file does not
        // hold yet.
        std::ofstream out(log, std::ios::binary | std::ios::app);
        out << SourceLine(6) << '\n';
    }
    // The length handed over counts the line end, hence the + 1 for the LF.
    r.list.WriteHitLine(static_cast<int64_t>(SourceLine(6).size() + 1), true, r.run);
    r.list.UpdateStatus(false);
    EXPECT_EQ(r.list.ListRowCount(), 6);
    // The range may reach far past the last row; the six rows that exist are still filled.
    r.list.FillCache(0, 40);
    EXPECT_EQ(r.list.GetCellText(5, 1), SourceLine(6) + "\n");
}

TEST(HitLineList, EmptyRunShowsNoRowsAndSearchesEndWithoutHit)
{
    ListRun r(0, [](int64_t) { return true; });
    EXPECT_EQ(r.list.ListRowCount(), 0);
    EXPECT_EQ(r.list.SeekLine(1), -1);
    // SeekLine on an empty run must still leave a final search state, since whoever watches the
    // state waits for the search to end.
    EXPECT_EQ(r.list.SearchState(), kSearchNoHit);
    r.list.FindTextForward("line", kSearchSentence, true);
    EXPECT_EQ(r.list.SearchState(), kSearchNoHit);
    r.list.FindTextBackward("line", kSearchSentence, true);
    EXPECT_EQ(r.list.SearchState(), kSearchNoHit);
}

TEST(HitLineList, SeekLineFindsTheRowOfALineNumber)
{
    ListRun r(3500, [](int64_t i) { return i % 2 == 0; });
    EXPECT_EQ(r.list.SeekLine(2345), 2344);   // all set: line n is row n - 1
    EXPECT_EQ(r.list.SearchState(), kSearchDone);
    EXPECT_EQ(r.seen.gotos.back(), 2344);
    EXPECT_EQ(r.list.SeekLine(3501), -1);
    EXPECT_EQ(r.list.SearchState(), kSearchNoHit);
    r.list.ShowLineSet(kMatchedSet);
    EXPECT_EQ(r.list.SeekLine(2000), 999);
    EXPECT_EQ(r.list.SeekLine(2001), -1);     // not in this set
    EXPECT_EQ(r.list.SeekLine(1), -1);        // below the first number of the set
    EXPECT_EQ(r.list.SeekLine(3500), 1749);
}

TEST(HitLineList, TextSearchesGoBothWaysFromTheSelection)
{
    ListRun r(3000, [](int64_t) { return false; });
    const int32_t sentence = kSearchSentence;
    EXPECT_EQ(r.list.FindTextForward("LINE 2500\t", sentence, true), 2499);   // case ignored
    EXPECT_EQ(r.list.SearchState(), kSearchDone);
    EXPECT_EQ(r.list.SelectedRow(), 2499);
    EXPECT_EQ(r.list.FindTextForward("thing-0", sentence | kSearchAfterSelected, false), 2508);
    EXPECT_EQ(r.list.FindTextBackward("thing-0", sentence, false), 2495);
    EXPECT_EQ(r.list.FindTextBackward("line 1\t", sentence, true), 0);
    // No line has capital letters in "line", so the case-sensitive search runs off the end. A
    // forward miss returns the row count, 3000, while a backward miss returns -1.
    EXPECT_EQ(r.list.FindTextForward("LINE 2500", sentence | kSearchCaseSensitive, true), 3000);
    EXPECT_EQ(r.list.SearchState(), kSearchNoHit);
    EXPECT_EQ(r.list.FindTextBackward("absent", sentence, true), -1);
    EXPECT_EQ(r.list.SearchState(), kSearchNoHit);
}

TEST(HitLineList, ProgressCountersPointAtTheSearchState)
{
    ListRun r(10, [](int64_t) { return true; });
    HitLineProgress p;
    ASSERT_TRUE(r.list.GetProgressCounters(p));
    EXPECT_EQ(p.total->load(), 10);
    r.list.SeekLine(4);
    EXPECT_EQ(p.state->load(), kSearchDone);
    EXPECT_EQ(p.progress->load(), 3);
}

struct MatchCase {
    const char* line;
    const char* text;
    int32_t flags;
    bool expected;
};

TEST(MatchText, FlagsDecideHowTheTextMatches)
{
    // The words of a text are split at each single space, so "admin  guest" holds an empty word
    // between the two spaces. The empty word is found in every line, which makes kSearchSomeWords
    // true and kSearchNoWords false. Flags without a mode, 0 or case sensitivity alone, match
    // nothing.
    const std::vector<MatchCase> cases = {
        {"user root logged in", "ROOT", kSearchSentence, true},
        {"user root logged in", "ROOT", kSearchSentence | kSearchCaseSensitive, false},
        {"user root logged in", "root logged", kSearchSentence, true},
        {"user root logged in", "logged root", kSearchSentence, false},
        {"user root logged in", "logged root", kSearchAllWords, true},
        {"user root logged in", "logged admin", kSearchAllWords, false},
        {"user root logged in", "admin logged", kSearchSomeWords, true},
        {"user root logged in", "admin guest", kSearchSomeWords, false},
        {"user root logged in", "admin  guest", kSearchSomeWords, true},   // the empty word
        {"user root logged in", "admin\tguest", kSearchNoWords, true},
        {"user root logged in", "admin  guest", kSearchNoWords, false},
        {"user root logged in", "admin root", kSearchNoWords, false},
        {"user root logged in", "root", 0, false},
        {"user root logged in", "root", kSearchCaseSensitive, false},
        {"user root", "root", kSearchSentence | kSearchAllWords, true},   // 2 decides first
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchText(c.line, c.text, c.flags), c.expected) << c.line << " / " << c.text << " / " << c.flags;
}

// Runs `log` into `list` as one run whose matched lines are those that
// `matched` accepts; returns the run.
int32_t RunLog(HitLineList& list, const ScratchFolder& folder, const std::filesystem::path& log,
               const std::function<bool(const std::string&)>& matched)
{
    const int32_t run = list.CreateRun(MakeHitLineRunBase(folder.path(), "filter", nullptr));
    std::FILE* f = std::fopen(log.c_str(), "rb");
    list.SetSourceFile(f, run);
    std::string text;
    // ReadFileLine gives the number of bytes read, and 0 ends the loop. That byte count, not the
    // size of the text, is what the run needs to keep its place in the log.
    while (const int64_t n = ReadFileLine(f, text))
        list.WriteHitLine(n, matched(text), run);
    return run;
}

// What `grep -a <pattern> <file>` prints.
std::string GrepOutput(const std::string& pattern, const std::filesystem::path& file)
{
    // With -F the pattern is plain text and not an expression; -a makes grep print lines even from
    // a log that looks binary, such as one with Latin-1 bytes.
    std::vector<std::string> args = {"grep", "-a", "-F", pattern, file.string()};
    int fds[2];
    if (::pipe(fds) != 0)
        return "<no pipe>";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    // argv points into the strings of args, so args must stay alive and unchanged until the spawn
    // has returned.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string out;
    char buf[4096];
    ssize_t n;
    // The loop ends only when no write end is open any more, which is why the parent closes its
    // own copy first. Reading comes before waitpid: a child blocked on a full pipe would never
    // exit.
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
        out.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    // pid is only set by a successful spawn, so there is nothing to wait for otherwise. The
    // failure text differs from an empty output, which would read as "no line matched".
    if (rc == 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
    return rc == 0 ? out : "<grep did not start>";
}

TEST(HitLineList, SavedLinesAreTheBytesGrepPrints)
{
    // Lines of users' logs are data: each keeps its own line end, LF or CR LF.
    struct Case {
        const char* what;
        const char* text;
    };
    // The logs mix UTF-8, Latin-1 bytes that are not valid UTF-8, and a space before a line end. A
    // save that converted or trimmed the text would differ from grep's output.
    const Case cases[] = {
        {"LF log", "Dec 13 21:06:19 vm m\xC3\xBCller[1]: ERR one\nDec 13 21:06:20 vm a: fine\n"
                   "Dec 13 21:06:21 vm b: ERR two \xE6\x9D\xB1\xE4\xBA\xAC\nlast ERR line\n"},
        {"CR LF log", "ERR one\r\nfine\r\nERR two \xE9t\xE9 \r\nfine\r\nlast ERR line\r\n"},
        {"mixed line ends", "ERR one\r\nfine\nERR two\nERR three\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder folder;
        HitLineList list;
        const auto log = folder.path() / "source.log";
        WriteText(log, c.text);
        const int32_t run =
            RunLog(list, folder, log, [](const std::string& line) { return line.find("ERR") != std::string::npos; });
        const auto out = folder.path() / "saved.txt";
        // The run was never selected: SaveLines works on the run it is given and not on the one
        // shown.
        list.SaveLines(out, run);
        EXPECT_EQ(list.SearchState(), kSearchDone);
        EXPECT_EQ(ReadText(out), GrepOutput("ERR", log));
    }
}

TEST(HitLineList, SavedLinesStatusNamesTheFileAndTheCount)
{
    EXPECT_EQ(SavedLinesStatus(3, 3, "/tmp/a.log"), "3 line(s) saved in /tmp/a.log");
    EXPECT_EQ(SavedLinesStatus(2, 3, "/tmp/a.log"), "2 of 3 line(s) saved in /tmp/a.log");
}

TEST(HitLineList, ALastLineWithoutLineEndGetsTheLogsLineEnd)
{
    struct Case {
        const char* what;
        const char* text;
        const char* saved;
    };
    // The line end that is added follows the first line of the log. In the last case "four" keeps
    // its own LF, but "five" gets CR LF because "one" ended so; a log without a single line end
    // gets LF.
    const Case cases[] = {
        {"LF log", "one\ntwo\nthree", "one\nthree\n"},
        {"CR LF log", "one\r\ntwo\r\nthree", "one\r\nthree\r\n"},
        {"a log of one line", "one", "one\n"},
        {"the first line decides", "one\r\ntwo\nthree\r\nfour\nfive", "one\r\nthree\r\nfour\nfive\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder folder;
        HitLineList list;
        const auto log = folder.path() / "source.log";
        WriteText(log, c.text);
        const int32_t run =
            RunLog(list, folder, log, [](const std::string& line) { return line.rfind("two", 0) != 0; });
        const auto out = folder.path() / "saved.txt";
        list.SaveLines(out, run);
        EXPECT_EQ(ReadText(out), c.saved);
        // The progress of a finished save is the number of lines saved, and each saved line ends
        // in one LF: 2, 2, 1 and 4 for the four cases.
        EXPECT_EQ(list.Progress(), std::count(c.saved, c.saved + std::strlen(c.saved), '\n'));
    }
}

TEST(HitLineList, SaveLinesOfARunWithoutMatchesMakesAnEmptyFile)
{
    ListRun r(50, [](int64_t) { return false; });
    const auto out = r.folder.path() / "none.txt";
    // No matched lines is a success and not an error, so the file is created with no bytes in it.
    r.list.SaveLines(out, r.run);
    EXPECT_TRUE(std::filesystem::exists(out));
    EXPECT_EQ(std::filesystem::file_size(out), 0u);
    r.list.SaveLines(out, 77);   // no such run: nothing
}

TEST(HitLineList, SaveLinesThatCannotCreateItsFileSaysSo)
{
    ListRun r(5, [](int64_t) { return true; });
    ScriptedPrompt prompt;
    PromptGuard guard(prompt);
    // The parent folder is missing, so the file cannot be created. The message must hold the whole
    // path and the system's own reason.
    r.list.SaveLines(r.folder.path() / "no-such-folder" / "out.txt", r.run);
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text, "Cannot save results in file " +
                                        (r.folder.path() / "no-such-folder" / "out.txt").string() +
                                        " (No such file or directory)");
    EXPECT_EQ(prompt.asked[0].caption, "Tessaron");
    EXPECT_EQ(prompt.asked[0].icon, PromptIcon::Error);
    EXPECT_EQ(r.list.SearchState(), kSearchNoHit);   // the progress dialog ends
}

// The bytes saved are those the run read: a log of several blocks written over in place with
// every line of the same length, in the block of one matched line only, is refused with the line
// and the bytes; lines added at the end are no refusal.
TEST(HitLineList, SaveLinesComparesTheBytesWithThoseTheRunRead)
{
    std::string text;
    for (int i = 0; text.size() < 3 * (size_t(1) << 20); ++i)
        text += (i % 5000 == 7 ? "ERR line " : "fine line ") + std::to_string(i) + "\n";
    // The first matched line past the first MiB. Were there none, find would give npos and the + 1
    // would wrap to 0, which the next assertion catches.
    const size_t secondErr = text.find("\nERR", (size_t(1) << 20) + 10) + 1;  // a matched line in a later block
    ASSERT_GT(secondErr, (size_t(1) << 20) + 10);
    std::string errLines;
    // Collects the expected output by walking the text line by line. Each line ends in LF, so find
    // always succeeds and at moves on past the line end.
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at) + 1;
        if (text.compare(at, 3, "ERR") == 0)
            errLines += text.substr(at, end - at);
        at = end;
    }
    struct Case {
        const char* what;
        std::function<std::string(std::string)> change;
        bool refused;
    };
    // Changing the second letter of "ERR" keeps every length and offset as it was, so only a
    // comparison of the bytes can notice it. The added "ERR new" came after the run had read the
    // log, so it must not appear in the saved lines either.
    const Case cases[] = {
        {"unchanged", [](std::string t) { return t; }, false},
        {"a saved line written over, same length", [&](std::string t) { t[secondErr + 1] = 'X'; return t; }, true},
        {"lines added at the end", [](std::string t) { return t + "ERR new\n"; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder folder;
        HitLineList list;
        const auto log = folder.path() / "source.log";
        WriteText(log, text);
        const int32_t run =
            RunLog(list, folder, log, [](const std::string& line) { return line.find("ERR") != std::string::npos; });
        // Flushed before the log is touched, so that the run is complete while the log is still as
        // it was read.
        list.FlushRun(run);
        {
            // Written over in place: the same file.
            std::FILE* f = std::fopen(log.c_str(), "r+b");
            const std::string now = c.change(text);
            std::fwrite(now.data(), 1, now.size(), f);
            std::fclose(f);
        }
        ScriptedPrompt prompt;
        PromptGuard guard(prompt);
        const auto out = folder.path() / "saved.txt";
        list.SaveLines(out, run);
        if (c.refused) {
            ASSERT_EQ(prompt.asked.size(), 1u);
            EXPECT_NE(prompt.asked[0].text.find("which are no longer the bytes the results were read from"),
                      std::string::npos)
                << prompt.asked[0].text;
            // A refusal must not leave a file with part of the lines under the chosen name.
            EXPECT_FALSE(std::filesystem::exists(out));
        } else {
            EXPECT_TRUE(prompt.asked.empty());
            EXPECT_EQ(list.SearchState(), kSearchDone);
            EXPECT_EQ(ReadText(out), errLines);
        }
    }
}

// The lines saved onto the log they are read from, by its own name and through a linked folder:
// refused with the path and why, the log keeps every byte, nothing is counted saved.
TEST(HitLineList, SaveLinesNeverWritesOverTheLogBeingShown)
{
    ListRun r(40, [](int64_t) { return true; });
    const auto log = r.folder.path() / "source.log";
    const std::string bytes = ReadText(log);
    // The link points to the folder itself, so linked/source.log is the same file under a
    // different path. Comparing the names alone would not show that.
    std::filesystem::create_directory_symlink(r.folder.path(), r.folder.path() / "linked");
    ScriptedPrompt prompt;
    PromptGuard guard(prompt);
    for (const auto& target : {log, r.folder.path() / "linked" / "source.log"}) {
        SCOPED_TRACE(target.string());
        // Both targets share one prompt, so the message of the first has to go before the second
        // is counted.
        prompt.asked.clear();
        r.list.SaveLines(target, r.run);
        ASSERT_EQ(prompt.asked.size(), 1u);
        EXPECT_EQ(prompt.asked[0].text, "Cannot save results in file " + target.string() +
                                            " (the same file as the log being shown, an input of this run, which "
                                            "is never written over)");
        EXPECT_EQ(r.list.SearchState(), kSearchNoHit);
        EXPECT_EQ(r.list.Progress(), 0);
        EXPECT_EQ(ReadText(log), bytes);
    }
}

// Saved on a full disk (a file-size limit stands for it): the earlier file at the name is as it
// was, no part and no temporary file is left, and the words hold the path and the reason.
TEST(HitLineList, SaveLinesOnAFullDiskLeavesNothingAndSaysWhy)
{
    ListRun r(3000, [](int64_t) { return true; });
    // Saved into a folder of its own, so the count at the end sees only what the save left there
    // and not the log or the files of the run.
    const auto out = r.folder.path() / "saved" / "out.log";
    std::filesystem::create_directories(out.parent_path());
    WriteText(out, "an earlier save\n");
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    // The limit is set in a child because it holds for the whole process, and without special
    // rights a lowered hard limit cannot be raised again. The prompt's text therefore has to come
    // back through a pipe.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        ::signal(SIGXFSZ, SIG_IGN);
        // 16384 bytes is less than the 3000 lines need, so the save fails partway. With SIGXFSZ
        // ignored the write returns an error; by default the signal would end the child before it
        // could say anything.
        rlimit limit{16384, 16384};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ScriptedPrompt prompt;
        PromptGuard guard(prompt);
        r.list.SaveLines(out, r.run);
        // The child leaves through _exit, so no destructors run there and its copy of the scratch
        // folder cannot clear away what the parent still checks. Exit status 3 stands for the
        // expected search state.
        const std::string said = prompt.asked.empty() ? std::string() : prompt.asked[0].text;
        (void)!::write(pipeFds[1], said.data(), said.size());
        ::_exit(r.list.SearchState() == kSearchNoHit ? 3 : 0);
    }
    ::close(pipeFds[1]);
    std::string said;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, static_cast<size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // Tells a normal exit from a death by signal before the exit status is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_EQ(said, "Cannot save results in file " + out.string() + " (" +
                        std::make_error_code(std::errc::file_too_large).message() + ")");
    EXPECT_EQ(ReadText(out), "an earlier save\n");
    // One entry means that only the earlier save is there, with no temporary file beside it.
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(out.parent_path()))
        ++entries;
    EXPECT_EQ(entries, 1u);
}

// A link planted at the chosen name is refused with a message naming it; the file it points to
// stays as it was.
TEST(HitLineList, SaveLinesNeverWritesThroughALink)
{
    ListRun r(5, [](int64_t) { return true; });
    const auto victim = r.folder.path() / "victim.txt";
    WriteText(victim, "keep me\n");
    const auto link = r.folder.path() / "saved.log";
    std::filesystem::create_symlink(victim, link);
    ScriptedPrompt prompt;
    PromptGuard guard(prompt);
    r.list.SaveLines(link, r.run);
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text, "Cannot save results in file " + link.string() + " (a link, which is never followed)");
    EXPECT_EQ(ReadText(victim), "keep me\n");
    // The link must remain a link: replacing it with a regular file would spare the file it points
    // to, but would still have accepted the name.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(r.list.SearchState(), kSearchNoHit);
}

TEST(HitLineList, LargeRunSavesEveryMatchedLine)
{
    // Lines whose number ends in 0 do not match: 25000 - 2500 leaves 22500 lines to save.
    ListRun r(25000, [](int64_t i) { return i % 10 != 0; });
    const auto out = r.folder.path() / "big.txt";
    r.list.SaveLines(out, r.run);
    const std::string saved = ReadText(out);
    EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), 22500);
    EXPECT_EQ(saved.find('\r'), std::string::npos);   // the log's LF line ends stay
    EXPECT_EQ(saved.substr(0, SourceLine(1).size() + 1), SourceLine(1) + "\n");
}

TEST(HitLineList, DeletingARunEmptiesTheList)
{
    ListRun r(30, [](int64_t) { return true; });
    // Takes its own log name, so that the source of the first run in the same folder is not
    // written over.
    const int32_t other = MakeRun(r.list, r.folder, 3, [](int64_t) { return true; }, "other.log");
    r.list.DeleteRun(other);   // not the shown run: the list still empties
    // Deleting a run that is not shown still announces zero rows with a reset, though the shown
    // run stays selected. Only deleting the shown run sets it back to -1.
    EXPECT_EQ(r.seen.rows.back(), (std::pair<int64_t, bool>{0, true}));
    EXPECT_EQ(r.list.ShownRun(), r.run);
    r.list.DeleteRun(r.run);
    EXPECT_EQ(r.list.ShownRun(), -1);
    EXPECT_FALSE(r.list.GetCellText(0, 0).has_value());
}

namespace {

// One row of the set shown, picked by `checked`, once the list has caught up
// with its writer: the row and its line number, the row's text checked against
// the source line. Nothing while the set is empty or the text is not there yet.
std::optional<std::pair<int64_t, int64_t>> ReadSomeRow(HitLineList& list, int64_t checked)
{
    list.UpdateStatus(false);
    const int64_t rows = list.ListRowCount();
    if (rows <= 0)
        return std::nullopt;
    // The multiplication scatters successive picks over the set, and the remainder keeps them in
    // range: with 10000 rows, pick 3 gives 23757 % 10000 = 3757.
    const int64_t row = (checked * 7919) % rows;
    list.FillCache(row, row + 30);
    const auto t = list.GetCellText(row, 1);
    const auto n = list.GetCellText(row, 0);
    if (!t || t->empty())
        return std::nullopt;
    const int64_t line = std::stoll(*n);
    // An EXPECT because an ASSERT needs a function returning void. The callers look at HasFailure
    // after each read and stop there.
    EXPECT_EQ(*t, SourceLine(line) + "\n");
    return std::pair{row, line};
}

}  // namespace

// A writer thread appends while another thread reads rows and searches.
TEST(HitLineList, ReadersAndAWriterWorkAtOnce)
{
    ScratchFolder folder;
    HitLineList list;
    const auto log = folder.path() / "live.log";
    const int64_t total = 30000;
    {
        // The log is complete before the run begins; during the race only the run grows.
        std::ofstream out(log, std::ios::binary);
        for (int64_t i = 1; i <= total; ++i)
            out << SourceLine(i) << '\n';
    }
    const int32_t run = list.CreateRun(MakeHitLineRunBase(folder.path(), "filter", nullptr));
    std::FILE* f = std::fopen(log.c_str(), "rb");
    list.SetSourceFile(f, run);
    list.SelectRun(run);
    // Declared after the list, so it is destroyed first: if an assertion leaves the test early,
    // the thread is joined while the list still exists.
    std::jthread writer([&] {
        std::string text;
        int64_t i = 0;
        while (const int64_t n = ReadFileLine(f, text)) {
            ++i;
            list.AddFieldMark(0, 4, 0, run);
            list.WriteHitLine(n, i % 2 == 0, run);
        }
    });
    int64_t checked = 0;
    // Goes on until the writer has written all lines and at least 50 reads were tried, so some
    // reading takes place even if the writer finishes at once.
    while (list.GetLineCount(3, run) < total || checked < 50) {
        if (const auto read = ReadSomeRow(list, checked)) {
            ASSERT_EQ(read->second, read->first + 1);
        }
        ASSERT_FALSE(::testing::Test::HasFailure());
        ++checked;
    }
    writer.join();
    list.UpdateStatus(false);
    EXPECT_EQ(list.FindTextForward("line 29999\t", kSearchSentence, true), 29998);
}

// A writer hands over batches of whole records (as an apply does) while
// another thread reads the rows of the matched and the unmatched set in turn.
TEST(HitLineList, ReadersOfEachSetWhileRecordBatchesAreWritten)
{
    ScratchFolder folder;
    HitLineList list;
    const auto log = folder.path() / "batches.log";
    const int64_t total = 40000;
    const auto matched = [](int64_t line) { return line % 3 != 0; };
    // All records lie in one string built before the writer starts. The batches hold views into
    // it, so it must not grow while the thread runs.
    std::string records;
    std::vector<size_t> starts;
    std::vector<int64_t> lengths;
    {
        std::ofstream out(log, std::ios::binary);
        uint64_t offset = 0;
        for (int64_t i = 1; i <= total; ++i) {
            const std::string line = SourceLine(i) + "\n";
            out << line;
            starts.push_back(records.size());
            AppendHitLineRecord(records, i, offset, matched(i) ? "0.4.0:" : "");
            lengths.push_back(static_cast<int64_t>(line.size()));
            offset += line.size();
        }
        // A closing entry, so that record i always spans starts[i] to starts[i + 1], the last one
        // included.
        starts.push_back(records.size());
    }
    const int32_t run = list.CreateRun(MakeHitLineRunBase(folder.path(), "filter", nullptr));
    list.SetSourceFile(std::fopen(log.c_str(), "rb"), run);
    list.SelectRun(run);
    std::atomic<bool> finished{false};
    std::jthread writer([&] {
        std::vector<HitLineWrite> writes;
        uint64_t offset = 0;
        // Batches of 2048 lines: 19 full ones and a last one of 1088, which the min cuts off at
        // total. The index i counts from 0 and lines from 1, hence matched(i + 1) and first + 1.
        for (int64_t first = 0; first < total; first += 2048) {
            writes.clear();
            const int64_t end = std::min(total, first + 2048);
            for (int64_t i = first; i < end; ++i)
                writes.push_back({lengths[static_cast<size_t>(i)], matched(i + 1),
                                  std::string_view(records).substr(starts[static_cast<size_t>(i)],
                                                                   starts[static_cast<size_t>(i) + 1] -
                                                                       starts[static_cast<size_t>(i)])});
            // The call takes the line number and the byte offset of the batch's first line, so
            // offset moves on by the lengths of the batch only afterwards. On a refusal the loop
            // breaks but finished is still set; otherwise the reader would wait for ever.
            if (!list.WriteHitLineRecords(writes.data(), writes.size(), run, first + 1, offset)) {
                ADD_FAILURE() << "batch from line " << first + 1 << " refused";
                break;
            }
            for (const HitLineWrite& w : writes)
                offset += static_cast<uint64_t>(w.lineLength);
        }
        finished = true;
    });
    int64_t checked = 0;
    while (!finished || checked < 50) {
        const int32_t set = checked % 2 == 0 ? kMatchedSet : kUnmatchedSet;
        list.ShowLineSet(set);
        if (const auto read = ReadSomeRow(list, checked)) {
            const auto [row, line] = *read;
            ASSERT_EQ(matched(line), set == kMatchedSet);
            // Row r of the matched set is the r-th line i with i % 3 != 0.
            ASSERT_EQ(set == kMatchedSet ? line - line / 3 : line / 3, row + 1);
        }
        ASSERT_FALSE(::testing::Test::HasFailure());
        ++checked;
    }
    writer.join();
    // 40000 / 3 is 13333 in whole numbers, so the unmatched set has 13333 lines and the matched
    // one 26667; together they make up the whole run.
    EXPECT_EQ(list.GetLineCount(kAllSet, run), total);
    EXPECT_EQ(list.GetLineCount(kMatchedSet, run), total - total / 3);
    EXPECT_EQ(list.GetLineCount(kUnmatchedSet, run), total / 3);
}

TEST(HitLineDisplay, MarksLandOnTheColumnsOfTheirCharacters)
{
    // "a\tbc": b at column 8 after the tab
    auto d = LayoutHitLine("a\tbc\r\n", "1.0:0.1.0:2.2.9:");
    EXPECT_EQ(d.text, "a       bc");
    ASSERT_EQ(d.marks.size(), 2u);
    EXPECT_EQ(d.marks[0].column, 0);
    EXPECT_EQ(d.marks[0].width, 1);
    EXPECT_EQ(d.marks[1].column, 8);
    EXPECT_EQ(d.marks[1].width, 2);
    EXPECT_EQ(d.marks[1].colour, 1);   // field 9 has the colour of field 1

    // A mark spanning a tab covers the tab's expansion.
    d = LayoutHitLine("ab\tc\n", "1.0:1.3.2:");
    EXPECT_EQ(d.marks[0].column, 1);
    EXPECT_EQ(d.marks[0].width, 8);

    // UTF-8: two bytes make one column; Latin-1 bytes make one column each.
    d = LayoutHitLine("\xC3\xA9t\xC3\xA9 x\n", "1.0:6.1.0:");
    EXPECT_EQ(d.text, "\xC3\xA9t\xC3\xA9 x");
    EXPECT_EQ(d.marks[0].column, 4);
    d = LayoutHitLine("\xE9t\xE9 x", "1.0:4.1.0:");
    EXPECT_EQ(d.text, "\xC3\xA9t\xC3\xA9 x");
    EXPECT_EQ(d.marks[0].column, 4);

    // Past the end of the text, columns simply go on.
    d = LayoutHitLine("ab", "1.0:1.5.0:");
    EXPECT_EQ(d.marks[0].column, 1);
    EXPECT_EQ(d.marks[0].width, 5);
    EXPECT_TRUE(LayoutHitLine("", "").marks.empty());

    // NUL and the other control bytes are written "#000" and so on, four
    // columns each; a mark behind them lands on its character.
    d = LayoutHitLine(std::string("\0a\x1b[1mb\n", 8), "1.0:6.1.0:");
    EXPECT_EQ(d.text, "#000a#033[1mb");
    ASSERT_EQ(d.marks.size(), 1u);
    EXPECT_EQ(d.marks[0].column, 12);
}

} // namespace

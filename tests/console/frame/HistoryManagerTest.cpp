/*
 * Checks how the console's history is recorded, saved, shown and recovered. One AddEntry call is
 * followed to its four results: a tab-separated line in history.log, a node in history.gcf, a text
 * in the status pane and a row in the list registered for its module. Each test works in a
 * temporary folder, and where dates matter SetClock comes before the first AddEntry, so that whole
 * files can be compared byte for byte. Later tests open several managers on one folder, one after
 * the other or side by side, to show that saved entries are loaded, merged and kept when
 * history.gcf is damaged.
 */
#include "console/frame/HistoryManager.h"
#include "console/frame/HistoryVisibility.h"

#include "common/config/GodLoad.h"
#include "common/platform/Prompt.h"
#include "console/frame/MainStatus.h"
#include "console/frame/ShellFakes.h"

#include <gtest/gtest.h>

#include <memory>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace {

// std::tm counts years from 1900 and months from 0, so 105 and 11 stand for December 2005 and the
// recorded date reads 2005-12-15 09:05:03.
std::tm FixedTime()
{
    std::tm tm{};
    tm.tm_year = 2005 - 1900;
    tm.tm_mon = 11;
    tm.tm_mday = 15;
    tm.tm_hour = 9;
    tm.tm_min = 5;
    tm.tm_sec = 3;
    return tm;
}

// The history.gcf text of a new tree, with `extra` inserted as the "log" of `module`.
std::string ExpectedTree(const std::string& module, const std::string& logLines)
{
    // Builds the module list from kHistoryModules, so a new module enters the expected text by
    // itself. "Configuration" is not in that table and is added by hand.
    std::vector<std::pair<std::string, std::string>> mods;
    for (const auto& m : kHistoryModules)
        mods.emplace_back(m.key, m.displayName);
    mods.emplace_back("Configuration", "Configuration");  // saves, restores, imports, accounts
    // The tree is written in key order. This is a plain byte comparison, so capitals come first:
    // "Tools" stands before "datamapping".
    std::sort(mods.begin(), mods.end());
    std::string out = "smp( \"__root__\", 0 ) {\r\n";
    for (const auto& [key, name] : mods) {
        out += "\tsmp( \"" + key + "\", 0 ) {\r\n";
        // The log comes before "module" because the names inside a node are sorted too. A module
        // without entries has no log node at all.
        if (key == module)
            out += logLines;
        out += "\t\tstr( \"module\", 0 ) = \"" + name + "\"\r\n";
        out += "\t}\r\n";
    }
    out += "}\r\n";
    return out;
}

// Collects the status texts sent to pane 1 while it lives. The sink may be called from several
// recording threads at once, so the vector is guarded by the mutex.
struct StatusCapture {
    std::mutex mutex;
    std::vector<std::string> texts;
    StatusCapture()
    {
        InstallMainStatusSink([this](const std::string& text, int pane, int) {
            std::lock_guard lock(mutex);
            if (pane == 1)
                texts.push_back(text);
        });
    }
    // The installed function holds a pointer to this object, so it has to be replaced before the
    // object is gone.
    ~StatusCapture() { InstallMainStatusSink({}); }
};

} // namespace

// Fixes the exact bytes of both files. The null optional text becomes an empty last field, which
// leaves a tab just before the line end in history.log. The date in history.gcf carries a trailing
// space that the one in history.log does not have.
TEST(HistoryManager, EntryBytesInBothFilesAndTheStatusText)
{
    TempFolder dir;
    StatusCapture status;
    CHistoryManager history(dir.path());
    history.SetClock(FixedTime);
    history.SetUser("superusers", "admin");
    history.AddEntry(HIST_DELETE, "Scheduler", "task1", nullptr);

    EXPECT_EQ(ReadAll(dir / "history.log"), "2005-12-15 09:05:03\tsuperusers:admin\tDelete\ttask1\tScheduler\t\r\n");
    const std::string log =
        "\t\tvec( \"log\", 0 ) {\r\n"
        "\t\t\tsmp( 0, 0 ) {\r\n"
        "\t\t\t\tstr( \"action\", 0 ) = \"Delete\"\r\n"
        "\t\t\t\tstr( \"date\", 0 ) = \"2005-12-15 09:05:03 \"\r\n"
        "\t\t\t\tstr( \"item\", 0 ) = \"task1\"\r\n"
        "\t\t\t\tstr( \"login\", 0 ) = \"superusers:admin\"\r\n"
        "\t\t\t\tstr( \"optional\", 0 ) = \"\"\r\n"
        "\t\t\t}\r\n"
        "\t\t}\r\n";
    EXPECT_EQ(ReadAll(dir / "history.gcf"), ExpectedTree("Scheduler", log));
    EXPECT_EQ(status.texts, std::vector<std::string>{"Delete - task1 [Scheduler]"});
}

// A Create Attempt refused before its entry has a name names the list it would have joined, by
// the caption the console lists it under; a named attempt and other actions keep their item.
TEST(HistoryManager, ANamelessCreateAttemptNamesItsList)
{
    TempFolder dir;
    CHistoryManager history(dir.path());
    history.SetClock(FixedTime);
    history.SetUser("viewers", "oper1");
    struct Case {
        int action;
        const char* module;
        const char* item;
        const char* recorded;
    };
    const Case cases[] = {
        {HIST_CREATE_ATTEMPT, "Equip_List", "", "Equipments"},
        {HIST_CREATE_ATTEMPT, "Admin_List", nullptr, "Equipments > Type"},
        {HIST_CREATE_ATTEMPT, "LogFile_List", "", "Files"},
        {HIST_CREATE_ATTEMPT, "datamapping", "", "Data Mapping"},
        {HIST_CREATE_ATTEMPT, "Chart_List", "", "Chart"},
        {HIST_CREATE_ATTEMPT, "Jobs", "job1", "job1"},
        {HIST_DELETE_ATTEMPT, "Jobs", "", ""},
        {HIST_CREATE_ATTEMPT, "Configuration", "", ""},
    };
    // The cases share one manager, so entries of a module pile up (Jobs gets two) and the newest,
    // at the back, is the one to compare.
    for (const Case& c : cases) {
        // A std::string must not be built from a null pointer, and the Admin_List case passes one.
        SCOPED_TRACE(std::string(c.module) + " " + (c.item ? c.item : "(null)"));
        history.AddEntry(c.action, c.module, c.item);
        const auto entries = history.Entries(c.module);
        ASSERT_FALSE(entries.empty());
        EXPECT_EQ(entries.back().item, c.recorded);
    }
    EXPECT_EQ(HistoryListCaption("users"), "Admin > Administrators");
    EXPECT_EQ(HistoryListCaption("groups"), "Admin > Profiles");
    EXPECT_EQ(HistoryListCaption("services"), "Services");
}

// Action codes index the names from 0 up to 35, so 36 and -1 are the nearest codes outside at
// either end. A new action moves the upper limit, and these checks with it.
TEST(HistoryManager, ActionNamesAndUnknownCodes)
{
    EXPECT_EQ(CHistoryManager::ActionName(0), "Create");
    EXPECT_EQ(CHistoryManager::ActionName(HIST_FINISHED_SUCCESSFULLY), "Finished Successfully");
    EXPECT_EQ(CHistoryManager::ActionName(35), "Open");
    EXPECT_EQ(CHistoryManager::ActionName(36), "Unknown Action");
    EXPECT_EQ(CHistoryManager::ActionName(-1), "Unknown Action");

    TempFolder dir;
    CHistoryManager history(dir.path());
    history.SetClock(FixedTime);
    // An unknown code is still recorded, under the name "Unknown Action". SetUser was not called,
    // so the user field is just the colon between an empty profile and an empty login. The module
    // is written by its display name, "Data Mapping", not by its key.
    history.AddEntry(99, "datamapping", "r1", "opt");
    EXPECT_EQ(ReadAll(dir / "history.log"), "2005-12-15 09:05:03\t:\tUnknown Action\tr1\tData Mapping\topt\r\n");
}

// An unknown module stops the entry before any of its outputs. The missing files also show that
// starting in an empty folder writes nothing by itself.
TEST(HistoryManager, UnknownModuleRecordsNothing)
{
    TempFolder dir;
    StatusCapture status;
    CHistoryManager history(dir.path());
    history.AddEntry(HIST_CREATE, "NoSuchModule", "x");
    EXPECT_FALSE(std::filesystem::exists(dir / "history.log"));
    EXPECT_FALSE(std::filesystem::exists(dir / "history.gcf"));
    EXPECT_TRUE(status.texts.empty());
}

// The inner blocks end each manager before the file is read or opened again, as closing and
// restarting the console would.
TEST(HistoryManager, SavedTreeLoadsBackAndKeepsGrowing)
{
    TempFolder dir;
    {
        CHistoryManager history(dir.path());
        history.SetClock(FixedTime);
        history.AddEntry(HIST_RUN, "Jobs", "j1");
    }
    const std::string first = ReadAll(dir / "history.gcf");
    {
        CHistoryManager history(dir.path());
        // Loading and writing again must give the same bytes, otherwise each start would alter the
        // file.
        EXPECT_EQ(history.TreeText(), first);
        history.SetClock(FixedTime);
        history.AddEntry(HIST_STOP, "Jobs", "j1");
    }
    GodNode tree;
    ASSERT_TRUE(god_load(dir / "history.gcf", tree));
    EXPECT_EQ(tree["Jobs"]["log"].size(), 2u);
    // New entries go to the end of the log: index 0 is the Run of the first session, index 1 the
    // Stop of the second.
    EXPECT_EQ(tree["Jobs"]["log"][1]["action"].str_value(), "Stop");
    EXPECT_EQ(tree.size(), 22u);  // the 21 modules and "Configuration"
}

// A history.gcf that was not read whole is never lost: its bytes are kept beside the new file,
// which holds what could be read, every module and the new entries, and reads back cleanly.
TEST(HistoryManager, AFileReadInPartIsKeptAsideBeforeTheFirstSave)
{
    TempFolder dir;
    {
        CHistoryManager history(dir.path());
        history.SetClock(FixedTime);
        history.AddEntry(HIST_RUN, "Jobs", "j1");
        history.AddEntry(HIST_RUN, "Filters", "f1");
    }
    const std::string good = ReadAll(dir / "history.gcf");
    // Modules are written in key order, so damage put in front of "Scheduler" leaves the Jobs
    // entry readable before it.
    const size_t later = good.find("smp( \"Scheduler\"");  // a module after Jobs
    ASSERT_NE(later, std::string::npos);
    // Opens 600 containers inside each other and closes none. The text names no module, so there
    // is no Jobs entry to recover from it.
    std::string deep = "smp( \"__root__\", 0 ) {";
    for (int i = 0; i < 600; ++i)
        deep += " smp( \"a\", 0 ) { x";
    struct Case {
        const char* what;
        std::string text;
        bool keepsJobs;  // the entry before the damage is still there
    };
    const Case cases[] = {
        {"stray #", good.substr(0, later) + "#" + good.substr(later), true},
        {"syntax error", good.substr(0, later) + "int( \"x\", 0 ) = \"y\" " + good.substr(later), true},
        {"containers left open", deep, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(dir / "history.gcf.damaged");
        WriteAll(dir / "history.gcf", c.text);
        // The guard has to be in place before the manager is made, because the message about a
        // damaged file is already given by the constructor.
        ScriptedPrompt prompt;
        PromptGuard guard(prompt);
        {
            CHistoryManager history(dir.path());
            history.SetClock(FixedTime);
            history.AddEntry(HIST_STOP, "summary", "s1");
        }
        // What is kept aside is the file's raw text, not a new writing of the part that could be
        // read.
        EXPECT_EQ(ReadAll(dir / "history.gcf.damaged"), c.text);
        GodNode tree;
        // A clean report is asked for, since the damaged texts can also yield a partly filled
        // tree.
        EXPECT_TRUE(god_load_report(dir / "history.gcf", tree).clean());
        EXPECT_EQ(tree["summary"]["log"].size(), 1u);
        for (const auto& m : kHistoryModules)
            EXPECT_TRUE(tree.has_key(m.key)) << m.key;
        if (c.keepsJobs) {
            EXPECT_EQ(tree["Jobs"]["log"].size(), 1u);
        }
        // One message for the whole session, although the file is written at the start and again
        // for the entry.
        ASSERT_EQ(prompt.asked.size(), 1u);
        EXPECT_NE(prompt.asked[0].text.find("history.gcf.damaged"), std::string::npos);
        // The next start reads the new file whole and keeps nothing aside.
        prompt.asked.clear();
        // The copy is removed first, so that finding one after the next start could only mean that
        // a second copy was made.
        std::filesystem::remove(dir / "history.gcf.damaged");
        {
            CHistoryManager history(dir.path());
            history.AddEntry(HIST_STOP, "summary", "s2");
        }
        EXPECT_FALSE(std::filesystem::exists(dir / "history.gcf.damaged"));
        EXPECT_TRUE(prompt.asked.empty());
        tree.clear();
    }
}

// A damaged history is kept and written anew at the start that finds it, before any save: a
// console killed right after that start leaves a whole file, and the next start says nothing.
TEST(HistoryManager, ADamagedHistoryIsWrittenAnewAtTheStartThatFindsIt)
{
    TempFolder dir;
    {
        CHistoryManager history(dir.path());
        history.SetClock(FixedTime);
        history.AddEntry(HIST_RUN, "Jobs", "j1");
    }
    const std::string good = ReadAll(dir / "history.gcf");
    // Half of the text ends with containers still open, as a write broken off midway would leave
    // it.
    const std::string damaged = good.substr(0, good.size() / 2);
    WriteAll(dir / "history.gcf", damaged);
    ScriptedPrompt prompt;
    PromptGuard guard(prompt);
    // Held by pointer so that the test decides when the destructor runs. Every check of the files
    // has to happen while this object is still alive.
    auto started = std::make_unique<CHistoryManager>(dir.path());
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_NE(prompt.asked[0].text.find("kept as \"" + (dir / "history.gcf.damaged") + "\""),
              std::string::npos)
        << prompt.asked[0].text;
    EXPECT_NE(prompt.asked[0].text.find("written now as a new history file"), std::string::npos)
        << prompt.asked[0].text;
    EXPECT_EQ(ReadAll(dir / "history.gcf.damaged"), damaged);
    // Killed now (nothing more is saved): the file on disk is whole already.
    GodNode tree;
    EXPECT_TRUE(god_load_report(dir / "history.gcf", tree).clean());
    tree.clear();
    prompt.asked.clear();
    {
        // A second manager on the same folder plays the next start while the first still exists.
        CHistoryManager next(dir.path());
        // The streamed text is evaluated only when the check fails, so asked[0] is not read while
        // the list is empty.
        EXPECT_TRUE(prompt.asked.empty()) << prompt.asked[0].text;
    }
    // The checks above stand for the killed console; its object ends only now, after them, so
    // that nothing it would save at its end is seen by them (and nothing is leaked).
    started.reset();
}

// Eight threads add 40 entries each to one manager, and the 320 entries must arrive in
// history.log, history.gcf and the status texts alike. One lost or doubled entry changes a count.
TEST(HistoryManager, EntriesFromManyThreadsAllArrive)
{
    TempFolder dir;
    StatusCapture status;
    CHistoryManager history(dir.path());
    constexpr int kThreads = 8;
    constexpr int kEach = 40;
    {
        // The jthreads join when the vector is destroyed, so the end of this block waits for all
        // of them before the files are read.
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&history, t] {
                for (int i = 0; i < kEach; ++i)
                    history.AddEntry(HIST_RUN, "Jobs", ("job" + std::to_string(t)).c_str(), nullptr);
            });
    }
    std::string log = ReadAll(dir / "history.log");
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), kThreads * kEach);
    GodNode tree;
    ASSERT_TRUE(god_load(dir / "history.gcf", tree));
    EXPECT_EQ(tree["Jobs"]["log"].size(), static_cast<size_t>(kThreads * kEach));
    EXPECT_EQ(status.texts.size(), static_cast<size_t>(kThreads * kEach));
}

namespace {
// Records what the manager sends to a list view. DeleteAllRows only counts and leaves the rows in
// place, so a test that fills a list again empties rows itself first.
struct RecordingList : CHistoryManager::ListSink {
    std::vector<std::array<std::string, 6>> rows;
    int cleared = 0;
    void AppendRow(const std::array<std::string, 6>& c) override { rows.push_back(c); }
    void DeleteAllRows() override { ++cleared; }
};
} // namespace

// Follows the current list, which is null until a list is filled, and shows that Clear acts on
// that list's module alone.
TEST(HistoryManager, FillListAndClearActOnTheRegisteredLists)
{
    TempFolder dir;
    CHistoryManager history(dir.path());
    history.SetClock(FixedTime);
    history.SetUser("ops", "ann");
    history.AddEntry(HIST_CREATE, "Alerts", "a1", "first");
    history.AddEntry(HIST_DELETE, "Alerts", "a1");
    history.AddEntry(HIST_CREATE, "Tools", "t1");
    const std::string logBefore = ReadAll(dir / "history.log");

    RecordingList alerts, tools;
    history.RegisterList("Alerts", &alerts);
    history.RegisterList("Tools", &tools);
    history.RegisterList("Bogus", &tools);  // not a module: ignored
    EXPECT_EQ(history.CurrentList(), nullptr);
    history.FillList("Alerts");
    ASSERT_EQ(alerts.rows.size(), 2u);
    // The columns are date, user, action, module, item and optional text. history.log has the item
    // before the module, so the two orders must not be mixed up.
    EXPECT_EQ(alerts.rows[0], (std::array<std::string, 6>{"2005-12-15 09:05:03", "ops:ann", "Create", "Alerts",
                                                          "a1", "first"}));
    EXPECT_EQ(history.CurrentList(), &alerts);

    // Alerts was filled last, so it is the module cleared and the one named in the result. The
    // Tools entry stays, and so does history.log, which is compared with its earlier text below.
    auto cleared = history.Clear();
    EXPECT_EQ(cleared, std::vector<std::string>{"Alerts"});
    alerts.rows.clear();
    history.FillList("Alerts");
    EXPECT_TRUE(alerts.rows.empty());
    history.FillList("Tools");
    EXPECT_EQ(tools.rows.size(), 1u);
    EXPECT_EQ(ReadAll(dir / "history.log"), logBefore);

    // Tools became current with the FillList above. Unregistering it must also reset the current
    // list, or the manager would keep a pointer to a view that may be gone. Filling the module
    // afterwards does nothing.
    history.UnregisterList(&tools);
    EXPECT_EQ(history.CurrentList(), nullptr);
    tools.rows.clear();
    history.FillList("Tools");
    EXPECT_TRUE(tools.rows.empty());
}

// A registered list grows with each new entry of its module, without a call of FillList, and
// receiving a row also makes it the current list. The Alerts entry has no list and must not reach
// the Tools one.
TEST(HistoryManager, ANewEntryIsAppendedToItsRegisteredList)
{
    TempFolder dir;
    CHistoryManager history(dir.path());
    history.SetClock(FixedTime);
    RecordingList tools;
    history.RegisterList("Tools", &tools);
    history.AddEntry(HIST_RUN, "Tools", "t1", "src");
    history.AddEntry(HIST_RUN, "Alerts", "a1");  // no list for that module
    ASSERT_EQ(tools.rows.size(), 1u);
    // Column 2 is the action and column 4 the item.
    EXPECT_EQ(tools.rows[0][2], "Run");
    EXPECT_EQ(tools.rows[0][4], "t1");
    EXPECT_EQ(history.CurrentList(), &tools);
    history.UnregisterList(&tools);
    history.AddEntry(HIST_RUN, "Tools", "t2");
    EXPECT_EQ(tools.rows.size(), 1u);
}

// Two consoles on one installation record entries in turn: each save of history.gcf takes in
// the lines the other wrote since, in the order of their dates, so the history view (which reads
// history.gcf) shows every one of them, as history.log does.
TEST(HistoryManager, TwoConsolesRecordingInTurnKeepEachOthersLines)
{
    TempFolder dir;
    int second = 0;
    // Both consoles read the same counter, which moves on one second at each reading, so the dates
    // rise in the order of the calls and the merged order is certain.
    auto clock = [&second] {
        std::tm tm = FixedTime();
        tm.tm_sec = second++;
        return tm;
    };
    CHistoryManager one(dir.path());
    one.SetClock(clock);
    one.SetUser("superusers", "admin");
    // Opened before the first console records anything, so neither has the other's lines from its
    // start and they can only come in through a save.
    CHistoryManager two(dir.path());
    two.SetClock(clock);
    two.SetUser("superusers", "oper1");
    one.AddEntry(HIST_CREATE, "Collector_List", "colA");
    two.AddEntry(HIST_CREATE, "Collector_List", "colB");
    two.AddEntry(HIST_CREATE, "Collector_List", "colC");
    // The first console last saved before colB and colC were written. Saving colD has to take both
    // in from the file, or they would be overwritten.
    one.AddEntry(HIST_CREATE, "Collector_List", "colD");
    two.AddEntry(HIST_DELETE, "Equip_List", "fw1");
    // Takes in fw1, which the second console wrote after the first one's last entry.
    one.Save();
    // A third manager sees just what is on disk, not what either console holds in memory.
    CHistoryManager read(dir.path());
    std::vector<std::string> items;
    for (const auto& e : read.Entries("Collector_List"))
        items.push_back(e.item + " by " + e.login);
    EXPECT_EQ(items, (std::vector<std::string>{"colA by superusers:admin", "colB by superusers:oper1",
                                               "colC by superusers:oper1", "colD by superusers:admin"}));
    ASSERT_EQ(read.Entries("Equip_List").size(), 1u);
    EXPECT_EQ(read.Entries("Equip_List")[0].item, "fw1");
    // A save with nothing new from the other console says nothing.
    ScriptedPrompt prompt;
    // Installed this late so that it catches messages from the save of colE alone.
    PromptGuard guard(prompt);
    one.AddEntry(HIST_CREATE, "Collector_List", "colE");
    EXPECT_TRUE(prompt.asked.empty());
}

// history.gcf damaged while a console runs is kept as "history.gcf.damaged" before that console
// writes it over, and said; the lines it holds are written.
TEST(HistoryManager, AHistoryDamagedWhileTheConsoleRunsIsKeptBeforeItIsWrittenOver)
{
    TempFolder dir;
    CHistoryManager history(dir.path());
    history.SetClock(FixedTime);
    history.AddEntry(HIST_RUN, "Jobs", "j1");
    const std::string good = ReadAll(dir / "history.gcf");
    const std::string cut = good.substr(0, good.size() / 2);
    // The file is replaced behind the running console, which still holds j1 in memory.
    WriteAll(dir / "history.gcf", cut);
    ScriptedPrompt prompt;
    PromptGuard guard(prompt);
    // This save finds the damage: it copies the cut file aside, gives one message and then writes
    // the new file.
    history.AddEntry(HIST_RUN, "Jobs", "j2");
    EXPECT_EQ(ReadAll(dir / "history.gcf.damaged"), cut);
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_NE(prompt.asked[0].text.find("kept as \"" + (dir / "history.gcf.damaged") + "\""), std::string::npos)
        << prompt.asked[0].text;
    CHistoryManager read(dir.path());
    // Both j1, recorded before the damage, and j2, recorded after it, must be in the new file.
    EXPECT_EQ(read.Entries("Jobs").size(), 2u);
}

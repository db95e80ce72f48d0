// The alert log view's paging and its Clear and Export commands.

#include "AlertTestSupport.h"

#include "common/platform/Prompt.h"
#include "console/alerts/AlertLogPager.h"
#include "console/frame/HistoryManager.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sys/stat.h>

using namespace alerts_test;

namespace {

// The position is a zero-based first entry and may equal the count, here 100, which shows an empty
// page. Results are held to 0..100: PageDown from 90 gives 110, cut to 100, and PageUp from 10
// gives -10, raised to 0.
TEST(AlertLogScroll, PositionTable)
{
    // The thumb value matters for AlertScroll::Thumb alone. The Other row passes 42 as well and
    // still expects its own position, 17, back.
    struct Case {
        AlertScroll request;
        int64_t p;
        int64_t thumb;
        int64_t expected;
    };
    // 100 entries, 20 rows per page.
    const std::vector<Case> cases = {
        {AlertScroll::LineUp, 0, 0, 0},     {AlertScroll::LineUp, 5, 0, 4},
        {AlertScroll::LineDown, 99, 0, 100}, {AlertScroll::LineDown, 100, 0, 100},
        {AlertScroll::PageUp, 10, 0, 0},    {AlertScroll::PageUp, 50, 0, 30},
        {AlertScroll::PageDown, 90, 0, 100}, {AlertScroll::PageDown, 10, 0, 30},
        {AlertScroll::Top, 55, 0, 0},       {AlertScroll::Bottom, 3, 0, 100},
        {AlertScroll::Thumb, 3, 42, 42},    {AlertScroll::Other, 17, 42, 17},
    };
    // The rows share one check, so the message adds the request number and start position that
    // tell which row failed.
    for (const Case& c : cases)
        EXPECT_EQ(AlertLogScrollPosition(c.request, c.p, 100, 20, c.thumb), c.expected)
            << static_cast<int>(c.request) << " from " << c.p;
}

// Members are built in the order they are declared: the log needs the folder, and installPrompt
// needs the address of a prompt that already exists. Keep that order when adding fields.
struct PagerFixture : ::testing::Test {
    std::filesystem::path folder = TempFolder("pager");
    std::shared_ptr<AlertLog> log = AlertLog::Open(folder / "Alerts" / "Alerts.log");
    ScriptedPrompt prompt;
    // The prompt installed before is kept so that the destructor can put it back.
    Prompt* previous = installPrompt(&prompt);
    std::vector<int> history;
    AlertLogCommands commands;
    std::vector<std::string> logNew;

    PagerFixture()
    {
        commands.history = [this](int action) { history.push_back(action); };
        commands.showLogNew = [this](const std::string& path) { logNew.push_back(path); };
    }
    ~PagerFixture() override
    {
        // The old prompt goes back before the scripted one is destroyed, so no pointer to a dead
        // object stays installed. The log is released before its folder is removed.
        installPrompt(previous);
        log.reset();
        std::filesystem::remove_all(folder);
    }
    // Severity and line number are derived from i, so a shown column can be traced to its entry: i
    // = 40 gives A40, 40 and 1040. A failed ASSERT here leaves Fill only, not the test that called
    // it.
    void Fill(int n)
    {
        for (int i = 0; i < n; ++i) {
            AlertLogEntry e;
            e.alert = "A" + std::to_string(i);
            e.severity = i;
            e.lineNumber = 1000 + i;
            e.action = "PopUp";
            ASSERT_TRUE(log->Append(e));
        }
    }
};

TEST_F(PagerFixture, PagesShowOnlyTheirEntries)
{
    Fill(100);
    const auto page = ReadAlertLogPage(*log, 40, 20);
    ASSERT_EQ(page.size(), 20u);
    // The index counts from 0, while the first column shows the stored number, which starts at 1:
    // index 40 is shown as 41.
    EXPECT_EQ(page.front().index, 40);
    const auto texts = AlertLogRowTexts(page.front());
    EXPECT_EQ(texts[0], "41");
    EXPECT_EQ(texts[1], "A40");
    EXPECT_EQ(texts[3], "40");
    EXPECT_EQ(texts[7], "1040");
    EXPECT_EQ(texts[11], "PopUp");
    // From 90 only entries 90 to 99 are left, so the page is cut to 10 rows.
    EXPECT_EQ(ReadAlertLogPage(*log, 90, 20).size(), 10u);
    const int64_t p = AlertLogScrollPosition(AlertScroll::PageDown, 90, log->GetCount(), 20);
    EXPECT_EQ(p, 100);
    EXPECT_TRUE(ReadAlertLogPage(*log, p, 20).empty());
}

TEST_F(PagerFixture, EmptyLogClearDoesNothingAndExportHasNothing)
{
    EXPECT_TRUE(ReadAlertLogPage(*log, 0, 20).empty());
    // Clear returns before it asks anything when the log is empty, whereas Export reports the lack
    // of entries, which accounts for the single prompt counted below.
    EXPECT_FALSE(ClearAlertLog(*log, commands));
    EXPECT_TRUE(prompt.asked.empty());
    EXPECT_FALSE(ExportAlertLog(*log, commands));
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text, "There is nothing to export");
    EXPECT_TRUE(history.empty());
}

TEST_F(PagerFixture, ClearAsksAndNumberingStartsAgain)
{
    Fill(3);
    // The answers are used in order: the first Clear is declined and must leave the three entries
    // alone, the second is confirmed.
    prompt.answers = {PROMPT_NO, PROMPT_YES};
    EXPECT_FALSE(ClearAlertLog(*log, commands));
    EXPECT_EQ(log->GetCount(), 3);
    EXPECT_TRUE(history.empty());
    EXPECT_TRUE(ClearAlertLog(*log, commands));
    ASSERT_EQ(prompt.asked.size(), 2u);
    EXPECT_EQ(prompt.asked[1].text, "Are you sure you want to erase all alert log entries ?");
    EXPECT_EQ(history, std::vector<int>{HIST_CLEAR});
    EXPECT_EQ(log->GetCount(), 0);
    // Three entries were numbered before the clear, so a number that merely went on would be 4
    // here.
    Fill(1);
    EXPECT_EQ(AlertLogRowTexts(ReadAlertLogPage(*log, 0, 20).at(0))[0], "1");
}

TEST_F(PagerFixture, ExportCopiesRecordsAndOffersLogNew)
{
    Fill(5);
    const std::string target = (folder / "copy.log").string();
    // An empty optional stands for a file choice that was cancelled; the second call gets the real
    // target.
    prompt.files = {std::nullopt, target};
    EXPECT_FALSE(ExportAlertLog(*log, commands));  // cancelled
    EXPECT_TRUE(history.empty());
    EXPECT_TRUE(ExportAlertLog(*log, commands));
    EXPECT_EQ(history, std::vector<int>{HIST_EXPORT});
    EXPECT_EQ(prompt.asked.back().text, "Alerts log has successfully been exported to " + target);
    EXPECT_EQ(logNew, std::vector<std::string>{target});
    // This compares sizes only; the bytes of an export are compared in the tests of the log
    // itself.
    EXPECT_EQ(std::filesystem::file_size(target), std::filesystem::file_size(log->Path()));

    prompt.files = {log->Path().string()};  // the log itself cannot be its copy
    EXPECT_FALSE(ExportAlertLog(*log, commands));
    EXPECT_EQ(prompt.asked.back().text, "Error exporting data: " + log->Path().string() +
                                            " (an input of this run, which is never written over)");
    // The one record is from the export that succeeded; the refused one added nothing.
    EXPECT_EQ(history.size(), 1u);
}

// A link (also a dangling one) or a named pipe at the name chosen for the export is refused and
// named; what the link points to is as it was, and no export is recorded.
TEST_F(PagerFixture, ExportOntoALinkOrAPipeIsRefusedAndNamed)
{
    Fill(2);
    const std::filesystem::path victim = folder / "victim.txt";
    std::ofstream(victim) << "keep me\n";
    std::filesystem::create_symlink(victim, folder / "link.log");
    // The target of this link does not exist, so a check that follows links would find nothing at
    // the name and take it as free.
    std::filesystem::create_symlink(folder / "nowhere.log", folder / "dangling.log");
    // Opening a named pipe for writing normally waits for a reader, so an export that simply
    // opened its target could hang here instead of failing.
    ASSERT_EQ(::mkfifo((folder / "pipe.log").c_str(), 0600), 0);
    const std::pair<const char*, const char*> cases[] = {
        {"link.log", "a link, which is never followed"},
        {"dangling.log", "a link, which is never followed"},
        {"pipe.log", "a named pipe, not a regular file"},
    };
    for (const auto& [name, found] : cases) {
        SCOPED_TRACE(name);
        const std::string target = (folder / name).string();
        prompt.files = {target};
        EXPECT_FALSE(ExportAlertLog(*log, commands));
        EXPECT_EQ(prompt.asked.back().text, "Error exporting data: " + target + " (" + found + ")");
    }
    EXPECT_TRUE(history.empty());
    EXPECT_TRUE(logNew.empty());
    std::ifstream in(victim);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep me\n");
    // Writing through the dangling link would have created this file, so its absence shows that
    // the link was not followed.
    EXPECT_FALSE(std::filesystem::exists(folder / "nowhere.log"));
}

} // namespace

// The log module's history entries reach the console's history as the console
// is set up at start-up (history manager, then the configuration hooks), with
// no hook of the log module's own.
#include "console/logs/LogsConfig.h"
#include "console/logs/SignatureDefinition.h"

#include "common/config/GodGlobals.h"
#include "common/config/GodNode.h"
#include "common/platform/Prompt.h"
#include "console/frame/HistoryManager.h"
#include "console/frame/PilotdeskGUIApp.h"

#include "tests/console/filters/ApplyTestSupport.h"

#include "GodTestRights.h"
#include "LogTestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// A file that does not exist gives the same "" as an empty one, so a comparison with "" holds
// either way. Binary mode keeps the "\r" that the expected lines end with.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The lines of history.log without their dates.
std::vector<std::string> LogLinesWithoutDates(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const std::size_t tab = line.find('\t');
        // The cut keeps the tab itself, so a dated line becomes "\tsuperusers:admin\t...". A line
        // without a tab is kept whole, so unexpected text still shows up in a comparison. getline
        // takes off the "\n" but not the "\r" before it.
        lines.push_back(tab == std::string::npos ? line : line.substr(tab));
    }
    return lines;
}

// Each test starts from a fresh folder and a g_god built anew, because g_god and the Logs tree
// path are global and would carry over from one test to the next.
class ConsoleHistoryTest : public ::testing::Test {
protected:
    logtest::ScratchDir dir;
    ScriptedPrompt prompt;
    // Declared after the prompt it is given, so that it is destroyed before that prompt even if
    // TearDown does not run.
    std::unique_ptr<PromptGuard> guard;
    std::unique_ptr<CPilotdeskGUIApp> app;
    void SetUp() override
    {
        g_god.clear();
        g_god.set_user("superusers");
        // The edit test loads "Web" and saves it back, so the signature has to be in the tree
        // before the test starts.
        g_god["Logs"]["Signatures"]["Web"]["FilterList"].set_str("a->b;");
        logtest::GrantAll(g_god, "superusers");
        logsconf::SetLogsTreeFile(dir.File("tsr_logs.gcf"));
        guard = std::make_unique<PromptGuard>(prompt);
        app = std::make_unique<CPilotdeskGUIApp>();
        // The history is written below ResultPath; pointing it at the scratch folder is what lets
        // the tests read dir.File("history.log").
        app->ResultPath = dir.File("");
        app->m_profile = "superusers";
        app->m_login = "admin";
        app->CreateHistoryManager();
        // These two values become the "superusers:admin" column of each history line.
        app->m_history->SetUser(app->m_profile, app->m_login);
        app->InstallConfigHooks({});
    }
    void TearDown() override
    {
        // The app goes first, while the scripted prompt is still in force, and the global path and
        // tree are reset last.
        app.reset();
        guard.reset();
        logsconf::SetLogsTreeFile({});
        g_god.clear();
    }
};

TEST_F(ConsoleHistoryTest, EntriesOfTheLogModuleGoToTheConsolesHistory)
{
    SignatureDefinition created;
    created.name = "Mail";
    created.filters = {"fw1->drop"};
    // The second argument separates a new signature from an edited one: true gives the "Create"
    // line, false further down gives "Modify".
    ASSERT_TRUE(SaveSignature(created, true));
    SignatureDefinition edited = LoadSignature("Web");
    edited.filters.push_back("fw1->accept");
    ASSERT_TRUE(SaveSignature(edited, false));
    logsconf::AddHistory(HIST_DELETE, "LogFile_List", "web.log");
    logsconf::AddHistory(HIST_MODIFY, "Filters", "fw1->drop");

    // The lines come in the order of the calls. The module "LogFile_List" is written as "File",
    // while "Filters" keeps its name.
    EXPECT_EQ(LogLinesWithoutDates(ReadText(dir.File("history.log"))),
              (std::vector<std::string>{"\tsuperusers:admin\tCreate\tMail\tSignatures\t\r",
                                        "\tsuperusers:admin\tModify\tWeb\tSignatures\t\r",
                                        "\tsuperusers:admin\tDelete\tweb.log\tFile\t\r",
                                        "\tsuperusers:admin\tModify\tfw1->drop\tFilters\t\r"}));
}

TEST_F(ConsoleHistoryTest, AHookOfTheLogModuleReplacesTheConsolesHistory)
{
    std::vector<std::string> seen;
    logsconf::SetHistoryHook([&](int action, const std::string& module, const std::string& item) {
        seen.push_back(std::to_string(action) + " " + module + " " + item);
    });
    logsconf::AddHistory(HIST_CREATE, "LogFile_List", "web.log");
    // The hook holds a reference to the local vector, so it has to be taken out before the test
    // returns.
    logsconf::SetHistoryHook({});
    // The hook gets the raw values: the action as a number, here 0 for HIST_CREATE, and the module
    // still as "LogFile_List" rather than "File".
    EXPECT_EQ(seen, (std::vector<std::string>{"0 LogFile_List web.log"}));
    EXPECT_EQ(ReadText(dir.File("history.log")), "");
}

TEST_F(ConsoleHistoryTest, NothingIsRecordedOnceTheConsoleHasLeft)
{
    app->ExitCleanup();
    logsconf::AddHistory(HIST_CREATE, "LogFile_List", "web.log");
    EXPECT_EQ(ReadText(dir.File("history.log")), "");
}

}  // namespace

// A format saved where the Logs file cannot be written (here a folder stands in its place) leaves
// the stored formats as they were, in memory and on disk: the words name the file and the
// format, and one attempt is recorded. This holds for an edited format and for a new one.
TEST_F(ConsoleHistoryTest, AFormatThatCannotBeWrittenLeavesTheStoredFormatsAsTheyWere)
{
    const std::string name = "(NoType)->fw";
    apply_test::OwnedFormat stored;
    std::snprintf(stored.format.Name, sizeof stored.format.Name, "%s", name.c_str());
    stored.Add("Size", FF_DECIMAL);
    // This save succeeds and sets the baseline. It also records an attempt of its own, which is
    // why the history is read after it and not before.
    ASSERT_EQ(logsconf::SaveFormatWritten(&stored.format, name, HIST_CREATE_ATTEMPT, name), EntryWrite::Written);
    ASSERT_TRUE(prompt.asked.empty());
    const std::string history = ReadText(dir.File("history.log"));
    const std::string file = dir.File("tsr_logs.gcf");
    const std::string onDisk = ReadText(file);
    // Shows that the save really went to this path; otherwise blocking the path below would prove
    // nothing.
    ASSERT_NE(onDisk.find("Size"), std::string::npos);
    std::filesystem::remove(file);
    // A folder under the file's name stops the write whatever the rights of the user who runs the
    // test, which a read-only file would not do for root.
    std::filesystem::create_directory(file);

    struct Case {
        const char* what;
        std::string name;
    };
    for (const Case& c : {Case{"the stored format edited", name}, Case{"a new format", "(NoType)->other"}}) {
        SCOPED_TRACE(c.what);
        prompt.asked.clear();
        apply_test::OwnedFormat changed;
        std::snprintf(changed.format.Name, sizeof changed.format.Name, "%s", c.name.c_str());
        // The fields differ from the stored "Size" in both name and number, so one entry named
        // "Size" can only be the old format.
        changed.Add("Host", FF_VARIABLE_STRING);
        changed.Add("Port", FF_DECIMAL);
        EXPECT_EQ(logsconf::SaveFormatWritten(&changed.format, c.name, HIST_MODIFY_ATTEMPT, c.name),
                  EntryWrite::NotWritten);
        // An ASSERT, because the next lines index asked[0].
        ASSERT_EQ(prompt.asked.size(), 1u);
        EXPECT_NE(prompt.asked[0].text.find("tsr_logs.gcf"), std::string::npos) << prompt.asked[0].text;
        EXPECT_NE(prompt.asked[0].text.find(c.name), std::string::npos) << prompt.asked[0].text;
        // For the second case this shows that the new name was not left behind in memory after the
        // failed write.
        EXPECT_EQ(logsconf::FilterNames(), std::vector<std::string>{name});
        GodNode& entry = g_god["Logs"]["Filters"][0];
        ASSERT_EQ(entry["Data"].size(), 1u);
        EXPECT_EQ(entry["Data"][0]["Name"].str_value(), "Size");
    }
    // One attempt a save, and nothing else.
    const std::vector<std::string> lines = LogLinesWithoutDates(ReadText(dir.File("history.log")));
    const std::vector<std::string> before = LogLinesWithoutDates(history);
    // Two failed saves add one line each: with one line before, three are expected, the edited
    // format's at index 1 and the new one's at index 2.
    ASSERT_EQ(lines.size(), before.size() + 2);
    EXPECT_NE(lines[before.size()].find(name), std::string::npos);
    EXPECT_NE(lines[before.size() + 1].find("(NoType)->other"), std::string::npos);
    std::filesystem::remove(file);
}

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

#include "GodTestRights.h"
#include "LogTestFiles.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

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
        lines.push_back(tab == std::string::npos ? line : line.substr(tab));
    }
    return lines;
}

class ConsoleHistoryTest : public ::testing::Test {
protected:
    logtest::ScratchDir dir;
    ScriptedPrompt prompt;
    std::unique_ptr<PromptGuard> guard;
    std::unique_ptr<CPilotdeskGUIApp> app;
    void SetUp() override
    {
        g_god.clear();
        g_god.set_user("superusers");
        g_god["Logs"]["Signatures"]["Web"]["FilterList"].set_str("a->b;");
        logtest::GrantAll(g_god, "superusers");
        logsconf::SetLogsTreeFile(dir.File("tsr_logs.gcf"));
        guard = std::make_unique<PromptGuard>(prompt);
        app = std::make_unique<CPilotdeskGUIApp>();
        app->ResultPath = dir.File("");
        app->m_profile = "superusers";
        app->m_login = "admin";
        app->CreateHistoryManager();
        app->m_history->SetUser(app->m_profile, app->m_login);
        app->InstallConfigHooks({});
    }
    void TearDown() override
    {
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
    ASSERT_TRUE(SaveSignature(created, true));
    SignatureDefinition edited = LoadSignature("Web");
    edited.filters.push_back("fw1->accept");
    ASSERT_TRUE(SaveSignature(edited, false));
    logsconf::AddHistory(HIST_DELETE, "LogFile_List", "web.log");
    logsconf::AddHistory(HIST_MODIFY, "Filters", "fw1->drop");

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
    logsconf::SetHistoryHook({});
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

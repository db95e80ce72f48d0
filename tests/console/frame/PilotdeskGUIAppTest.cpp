#include "console/frame/PilotdeskGUIApp.h"

#include "common/config/GodGlobals.h"
#include "common/config/GodLoad.h"
#include "common/platform/Prompt.h"
#include "console/frame/ModuleServices.h"
#include "console/frame/PasswordHash.h"
#include "console/frame/ShellFakes.h"

#include <gtest/gtest.h>

#include <sstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// An installation folder with a users file and an app object on it.
class AppFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        machine.values["InstallPath"] = dir.path();
        fs::create_directories(dir / "cfg");
        fs::create_directories(dir / "res");
        GodNode users;
        auto account = [&](const std::string& login, const std::string& stored, int enabled, const char* group) {
            GodNode& a = users["users"][login];
            a["password"].set_str(stored);
            a["enabled"].set_int(enabled);
            a["group"].set_str(group);
        };
        account("admin", MakePasswordHash("good pass", 1000), 1, "superusers");
        account("Admin", MakePasswordHash("other", 1000), 1, "operators");
        account("off", MakePasswordHash("pw", 1000), 0, "operators");
        account("old", "a9993e364706816aba3e25717850c26c9cd0d89d", 1, "operators");  // SHA-1 of "abc"
        std::ostringstream text;
        users.write_plain(text, "\"__root__\"", -1);
        WriteAll(dir / "cfg/tsr_users.gcf", text.str());
        app.m_passwordIterations = 1000;
        ASSERT_TRUE(app.InitPaths(machine, "/unused", [&](const std::string& folder) {
            auto s = std::make_unique<FakeConfigStore>(folder);
            store = s.get();
            return s;
        }));
        g_god.clear();
    }
    void TearDown() override
    {
        g_god.clear();
        g_god.set_user("superusers");
        Modules() = ModuleServices();
    }

    TempFolder dir;
    MemoryProgramKey machine;
    CPilotdeskGUIApp app;
    FakeConfigStore* store = nullptr;
    ScriptedPrompt prompt;
    PromptGuard guard{prompt};
};

} // namespace

TEST_F(AppFixture, InitPathsBuildsTheTemporaryTreeFilePaths)
{
    EXPECT_EQ(app.ConfigPath, dir / "cfg");
    EXPECT_EQ(app.m_tempFiles.job, dir / "cfg/tsr_job.gcf");
    EXPECT_EQ(app.m_tempFiles.equip, dir / "cfg/tsr_equip.gcf");
    EXPECT_EQ(app.SummariesPath, dir / "res/Summaries");
    EXPECT_EQ(&theApp(), &app);
}

TEST(AppInitPaths, MissingResultFolderStopsWithTheRegistryMessage)
{
    TempFolder dir;
    MemoryProgramKey machine;
    machine.values["InstallPath"] = dir.path();
    machine.values["ResultPath"] = dir / "gone";
    machine.values["RealConfigPath"] = dir / "gone/Tmp";
    ScriptedPrompt prompt;
    PromptGuard guard(prompt);
    CPilotdeskGUIApp app;
    EXPECT_FALSE(app.InitPaths(machine, "/x", [](const std::string& f) { return std::make_unique<FakeConfigStore>(f); }));
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text, "Error: config initialization failed (incorrect registry keys)");
    EXPECT_FALSE(fs::exists(dir / "gone"));
}

TEST_F(AppFixture, LoginChecks)
{
    struct Case {
        const char* login;
        const char* password;
        bool ok;
        const char* message;
    } cases[] = {
        {"admin", "good pass", true, nullptr},
        {"admin", "Good pass", false, nullptr},
        {"ADMIN", "good pass", false, nullptr},  // logins match exactly
        {"Admin", "other", true, nullptr},
        {"nobody", "x", false, nullptr},
        {"", "", false, nullptr},
        {"off", "pw", false, "This account is disabled"},
        {"off", "wrong", false, nullptr},  // the password is checked first
    };
    for (const auto& c : cases) {
        prompt.asked.clear();
        EXPECT_EQ(app.CheckLogin(c.login, c.password), c.ok) << c.login << "/" << c.password;
        if (c.message) {
            ASSERT_EQ(prompt.asked.size(), 1u);
            EXPECT_EQ(prompt.asked[0].text, c.message);
        } else {
            EXPECT_TRUE(prompt.asked.empty()) << c.login;
        }
    }
}

TEST_F(AppFixture, SuccessfulLoginMakesTheProfileTheActingUser)
{
    ASSERT_TRUE(app.CheckLogin("Admin", "other"));
    EXPECT_EQ(app.m_login, "Admin");
    EXPECT_EQ(app.m_profile, "operators");
    EXPECT_EQ(g_god.user(), "operators");
    EXPECT_EQ(g_god.get_right("operators"), 2);
    EXPECT_GT(app.m_usersTree["users"]["Admin"]["login"].int_value(), 1600000000);
}

TEST_F(AppFixture, LegacyDigestLogsInOnceAndIsReplaced)
{
    const std::string before = ReadAll(dir / "cfg/tsr_users.gcf");
    ASSERT_TRUE(app.CheckLogin("old", "abc"));
    const std::string after = ReadAll(dir / "cfg/tsr_users.gcf");
    EXPECT_NE(before, after);
    EXPECT_EQ(after.find("a9993e364706816aba3e25717850c26c9cd0d89d"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(stat((dir / "cfg/tsr_users.gcf").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    GodNode reread;
    ASSERT_TRUE(god_load(dir / "cfg/tsr_users.gcf", reread));
    const std::string stored = reread["users"]["old"]["password"].str_value();
    EXPECT_EQ(VerifyPassword(stored, "abc"), PasswordMatch::Yes);
    // The next run logs in with the new form.
    CPilotdeskGUIApp next;
    next.ConfigPath = app.ConfigPath;
    EXPECT_TRUE(next.CheckLogin("old", "abc"));
    EXPECT_FALSE(next.CheckLogin("old", "abd"));
}

TEST_F(AppFixture, RememberedLoginKeepsTheNameOnly)
{
    auto user = std::make_unique<MemoryProgramKey>();
    MemoryProgramKey* key = user.get();
    app.m_userKey = std::move(user);
    EXPECT_FALSE(app.LoadRememberedLogin());
    app.StoreRememberedLogin("admin");
    EXPECT_EQ(app.LoadRememberedLogin(), "admin");
    ASSERT_EQ(key->ReadBinary("LLI")->size(), 1024u);
    app.DeleteRememberedLogin();
    EXPECT_FALSE(app.LoadRememberedLogin());
}

TEST_F(AppFixture, LoadStepHoldsTheLockAndRunsTheDerivedSteps)
{
    WriteAll(store->MainFilePath(), "smp( \"__root__\", 0, superusers:2 ) {\r\n"
                                    "\tsmp( \"environment\", 0, superusers:2 ) {\r\n"
                                    "\t\tvec( \"Equip_List\", 0, superusers:2 ) {\r\n"
                                    "\t\t\tsmp( 0, 0, superusers:2 ) {\r\n"
                                    "\t\t\t\tstr( \"IPAddr\", 0, superusers:2 ) = \"10.0.0.1\"\r\n"
                                    "\t\t\t}\r\n"
                                    "\t\t}\r\n"
                                    "\t}\r\n"
                                    "}\r\n");
    std::vector<std::string> calls;
    Modules().rebuildAlerter = [&] { calls.push_back("alerter"); };
    Modules().createHostStatusCache = [&] { calls.push_back("cache"); };
    Modules().addHost = [&](const std::string& h) { calls.push_back("host " + h); };
    Modules().deleteJobEngine = [&] { calls.push_back("-jobs"); };
    Modules().createJobEngine = [&] { calls.push_back("+jobs"); };
    Modules().createPdfHost = [&] { calls.push_back("pdf"); };
    std::vector<std::pair<std::string, int>> progress;
    ASSERT_TRUE(app.LoadConfigurationStep([&](const char* s, int p) { progress.emplace_back(s ? s : "", p); }));
    EXPECT_TRUE(store->lockedDuringLoad);
    EXPECT_EQ(store->lockDepth, 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"alerter", "cache", "host 10.0.0.1", "-jobs", "+jobs", "pdf"}));
    EXPECT_EQ(progress.front(), std::make_pair(std::string("Loading Tessaron Configuration..."), 25));
    EXPECT_EQ(progress.back(), std::make_pair(std::string("Ready..."), 75));
    for (const char* tree : {"alert", "environment", "Logs", "graph", "process", "requester"})
        EXPECT_TRUE(g_god.has_key(tree)) << tree;
    ASSERT_NE(g_environmentTree, nullptr);
    EXPECT_TRUE(g_environmentTree->has_key("Equip_List"));

    app.MakeTempConfigFiles({});
    EXPECT_EQ(store->saves, std::vector<bool>{false});
    EXPECT_TRUE(fs::exists(dir / "cfg/tsr_equip.gcf"));
}

TEST_F(AppFixture, FailedLoadRunsNoLaterStep)
{
    fs::remove(store->MainFilePath());  // nothing to read
    bool alerter = false;
    Modules().rebuildAlerter = [&] { alerter = true; };
    EXPECT_FALSE(app.LoadConfigurationStep({}));
    EXPECT_FALSE(alerter);
    EXPECT_EQ(store->lockDepth, 0);
}

TEST_F(AppFixture, SaveConfigurationKeepsThePreviousFileAsPgcf)
{
    WriteAll(store->MainFilePath(), "old contents");
    g_god["process"]["x"].set_int(5);
    prompt.answers = {PROMPT_YES};
    ASSERT_TRUE(app.SaveConfiguration(true, true));
    EXPECT_EQ(prompt.asked[0].caption, "Warning");
    EXPECT_EQ(prompt.asked[0].text, "Are you sure you want to save the configuration?");
    EXPECT_EQ(prompt.asked[1].caption, "Tessarn");
    EXPECT_EQ(prompt.asked[1].text, "Configuration have been saved");
    EXPECT_EQ(ReadAll(dir / "cfg/TessaronConfiguration.pgcf"), "old contents");
    GodNode saved;
    ASSERT_TRUE(god_load(store->MainFilePath(), saved));
    EXPECT_EQ(saved["process"]["x"].int_value(), 5);
    EXPECT_EQ(store->saves, std::vector<bool>{true});

    prompt.asked.clear();
    prompt.answers = {PROMPT_NO};
    EXPECT_FALSE(app.SaveConfiguration(false, true));
    EXPECT_EQ(prompt.asked[0].text, "Save the current configuration?");
    EXPECT_EQ(store->saves.size(), 1u);
}

TEST(PreviousCopy, EveryGcfIsReplaced)
{
    EXPECT_EQ(PreviousCopyPath("/a/TessaronConfiguration.gcf"), "/a/TessaronConfiguration.pgcf");
    EXPECT_EQ(PreviousCopyPath("/x.gcf/conf.gcf"), "/x.pgcf/conf.pgcf");
    EXPECT_EQ(PreviousCopyPath("/plain"), "/plain");
}

TEST_F(AppFixture, ExitRemovesTemporaryFilesAndSavesHistory)
{
    app.CreateHistoryManager();
    WriteAll(app.m_tempFiles.job, "x");
    fs::create_directories(dir / "res/tmp");
    WriteAll(dir / "res/tmp/f", "x");
    app.ExitCleanup();
    EXPECT_FALSE(fs::exists(app.m_tempFiles.job));
    EXPECT_FALSE(fs::exists(dir / "res/tmp/f"));
    EXPECT_TRUE(fs::exists(dir / "res/history.gcf"));
    EXPECT_EQ(app.m_configSet, nullptr);
}

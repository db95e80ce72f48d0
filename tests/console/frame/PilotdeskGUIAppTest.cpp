#include "console/frame/PilotdeskGUIApp.h"

#include "common/config/ConfAccess.h"
#include "common/config/ConfRights.h"
#include "common/config/ConfigHooks.h"
#include "common/config/GodGlobals.h"
#include "common/config/GodLoad.h"
#include "common/platform/Prompt.h"
#include "console/frame/CommandGate.h"
#include "console/frame/ModuleServices.h"
#include "console/frame/PasswordHash.h"
#include "console/frame/ShellFakes.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

#include <sstream>
#include <algorithm>

#include "console/frame/UsersFileNotice.h"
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
        WriteAll(dir / "cfg/tsr_users.gcf",
                 UsersFileText({{"admin", MakePasswordHash("good pass", 1000), 1, "superusers"},
                                {"Admin", MakePasswordHash("other", 1000), 1, "operators"},
                                {"off", MakePasswordHash("pw", 1000), 0, "operators"},
                                // SHA-1 of "abc"
                                {"old", "a9993e364706816aba3e25717850c26c9cd0d89d", 1, "operators"}}));
        app.m_passwordIterations = 1000;
        ASSERT_TRUE(app.InitPaths(machine, "/unused"));
        g_god.clear();
    }
    void TearDown() override
    {
        g_god.clear();
        g_god.set_user("superusers");
        Modules() = ModuleServices();
    }

    TempFolder dir;
    std::string Main() const { return dir / "cfg/TessaronConfiguration.gcf"; }
    std::string Previous() const { return dir / "cfg/TessaronConfiguration.pgcf"; }

    MemoryProgramKey machine;
    CPilotdeskGUIApp app;
    ScriptedPrompt prompt;
    PromptGuard guard{prompt};
};

} // namespace

TEST_F(AppFixture, InitPathsBuildsTheTemporaryTreeFilePathsAndInstallsTheConfigSet)
{
    EXPECT_EQ(app.ConfigPath, dir / "cfg");
    ASSERT_NE(app.m_configSet, nullptr);
    EXPECT_EQ(installedConfigSet(), app.m_configSet.get());
    EXPECT_EQ(app.m_configSet->mainFilePath(), Main());
    EXPECT_EQ(app.m_configSet->fieldsFilePath(), dir / "cfg/Fields.gcf");
    EXPECT_EQ(app.m_godlock, GodLock());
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
    EXPECT_FALSE(app.InitPaths(machine, "/x"));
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

// The stamp of a login is in the users file once the login is done, as the administration
// view shows it; a stamp that cannot be written is said and taken back, and the login goes on.
TEST_F(AppFixture, ALoginsStampIsWrittenToTheUsersFile)
{
    ASSERT_TRUE(app.CheckLogin("Admin", "other"));
    GodNode reread;
    ASSERT_TRUE(god_load(dir / "cfg/tsr_users.gcf", reread));
    const int32_t stamp = app.m_usersTree["users"]["Admin"]["login"].int_value();
    EXPECT_GT(stamp, 1600000000);
    EXPECT_EQ(reread["users"]["Admin"]["login"].int_value(), stamp);
    EXPECT_FALSE(reread["users"]["admin"].has_key("login"));
    EXPECT_TRUE(prompt.asked.empty());

    // The folder of the users file gone (a file in its place): nothing can be written there.
    CPilotdeskGUIApp next;
    next.ConfigPath = app.ConfigPath;
    next.m_passwordIterations = 1000;
    next.LoadUsersFile();
    fs::rename(dir / "cfg", dir / "cfg.away");
    WriteAll(dir / "cfg", "not a folder");
    ASSERT_TRUE(next.CheckLogin("admin", "good pass"));
    EXPECT_EQ(next.m_login, "admin");
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text, "Couldn't save users file");
    EXPECT_FALSE(next.m_usersTree["users"]["admin"].has_key("login"));
    ASSERT_TRUE(next.CheckLogin("Admin", "other"));
    EXPECT_EQ(next.m_usersTree["users"]["Admin"]["login"].int_value(), stamp);
    fs::remove(dir / "cfg");
    fs::rename(dir / "cfg.away", dir / "cfg");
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

// A users file that was read only in part is never written over: what followed the damage
// (accounts, the groups) would be lost. The login itself goes on with what was read.
TEST_F(AppFixture, AUsersFileReadInPartIsNeverWrittenOver)
{
    GodNode users;
    users["users"]["old"]["password"].set_str("a9993e364706816aba3e25717850c26c9cd0d89d");  // SHA-1 of "abc"
    users["users"]["old"]["enabled"].set_int(1);
    users["users"]["old"]["group"].set_str("operators");
    users["users"]["zed"]["password"].set_str(MakePasswordHash("z", 1000));
    users["users"]["zed"]["enabled"].set_int(1);
    users["users"]["zed"]["group"].set_str("superusers");
    users["groups"]["operators"]["fullname"].set_str("Operators");
    users["groups"]["superusers"]["fullname"].set_str("Super users");
    std::ostringstream out;
    users.write_plain(out, "\"__root__\"", -1);
    const std::string whole = out.str();
    users.clear();
    const size_t zed = whole.find("\"zed\"");
    ASSERT_NE(zed, std::string::npos);
    const size_t zedLineEnd = whole.find('\n', zed);
    struct Case {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        // A byte outside every token ends the read.
        {"stray # on an account line", whole.substr(0, zedLineEnd - 1) + " #" + whole.substr(zedLineEnd - 1)},
        // A syntax error is skipped, and the read goes on without what it skipped.
        {"string where a number belongs",
         whole.substr(0, zedLineEnd + 1) + "\t\t\tint( \"x\", 0 ) = \"y\"\r\n" + whole.substr(zedLineEnd + 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteAll(dir / "cfg/tsr_users.gcf", c.text);
        CPilotdeskGUIApp fresh;
        fresh.ConfigPath = app.ConfigPath;
        fresh.m_passwordIterations = 1000;
        prompt.asked.clear();
        EXPECT_TRUE(fresh.CheckLogin("old", "abc"));
        EXPECT_EQ(ReadAll(dir / "cfg/tsr_users.gcf"), c.text);
        ASSERT_EQ(prompt.asked.size(), 1u);
        EXPECT_NE(prompt.asked[0].text.find("Couldn't save users file"), std::string::npos) << prompt.asked[0].text;
        EXPECT_NE(prompt.asked[0].text.find("not read whole"), std::string::npos);
        // The administration's saves are refused alike.
        prompt.asked.clear();
        EXPECT_FALSE(fresh.SaveUsersFile());
        EXPECT_EQ(ReadAll(dir / "cfg/tsr_users.gcf"), c.text);
        EXPECT_EQ(prompt.asked.size(), 1u);
    }
    // Once repaired, the next run upgrades the digest as usual.
    WriteAll(dir / "cfg/tsr_users.gcf", whole);
    CPilotdeskGUIApp repaired;
    repaired.ConfigPath = app.ConfigPath;
    repaired.m_passwordIterations = 1000;
    prompt.asked.clear();
    EXPECT_TRUE(repaired.CheckLogin("old", "abc"));
    EXPECT_TRUE(prompt.asked.empty());
    const std::string after = ReadAll(dir / "cfg/tsr_users.gcf");
    EXPECT_EQ(after.find("a9993e36"), std::string::npos);
    EXPECT_NE(after.find("\"groups\""), std::string::npos);
    EXPECT_NE(after.find("\"zed\""), std::string::npos);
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
    WriteAll(Main(), "smp( \"__root__\", 0, superusers:2 ) {\r\n"
                                    "\tsmp( \"environment\", 0, superusers:2 ) {\r\n"
                                    "\t\tvec( \"Equip_List\", 0, superusers:2 ) {\r\n"
                                    "\t\t\tsmp( 0, 0, superusers:2 ) {\r\n"
                                    "\t\t\t\tstr( \"IPAddr\", 0, superusers:2 ) = \"10.0.0.1\"\r\n"
                                    "\t\t\t}\r\n"
                                    "\t\t}\r\n"
                                    "\t}\r\n"
                                    "}\r\n");
    std::vector<std::string> calls;
    long godlockDuringLoad = -1;
    Modules().rebuildAlerter = [&] {
        godlockDuringLoad = app.m_godlock->count();
        calls.push_back("alerter");
    };
    Modules().createHostStatusCache = [&] { calls.push_back("cache"); };
    Modules().addHost = [&](const std::string& h) { calls.push_back("host " + h); };
    Modules().deleteJobEngine = [&] { calls.push_back("-jobs"); };
    long godlockDuringJobs = -1;
    Modules().createJobEngine = [&] {
        godlockDuringJobs = app.m_godlock->count();  // the engine reads its jobs under the lock itself
        calls.push_back("+jobs");
    };
    Modules().createPdfHost = [&] { calls.push_back("pdf"); };
    std::vector<std::pair<std::string, int>> progress;
    ASSERT_TRUE(app.LoadConfigurationStep([&](const char* s, int p) { progress.emplace_back(s ? s : "", p); }));
    EXPECT_EQ(godlockDuringLoad, 0);
    EXPECT_EQ(app.m_godlock->count(), 1);
    EXPECT_EQ(godlockDuringJobs, 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"alerter", "cache", "host 10.0.0.1", "pdf", "-jobs", "+jobs"}));
    EXPECT_EQ(progress.front(), std::make_pair(std::string("Loading Tessaron Configuration..."), 25));
    EXPECT_EQ(progress.back(), std::make_pair(std::string("Ready..."), 75));
    for (const char* tree : {"alert", "environment", "Logs", "graph", "process", "requester"})
        EXPECT_TRUE(g_god.has_key(tree)) << tree;
    ASSERT_NE(g_environmentTree, nullptr);
    EXPECT_TRUE(g_environmentTree->has_key("Equip_List"));

    app.MakeTempConfigFiles({});
    for (const char* file : kConfigTreeFiles)
        EXPECT_TRUE(fs::exists(dir / ("cfg/" + std::string(file)))) << file;
    EXPECT_EQ(app.m_godlock->count(), 1);
}

TEST_F(AppFixture, FailedLoadGivenUpRunsNoLaterStep)
{
    fs::remove(Main());  // nothing to read, no previous copy
    bool alerter = false;
    Modules().rebuildAlerter = [&] { alerter = true; };
    prompt.answers = {2};  // Cancel
    EXPECT_FALSE(app.LoadConfigurationStep({}));
    EXPECT_FALSE(alerter);
    EXPECT_EQ(app.m_godlock->count(), 1);
    ASSERT_EQ(prompt.asked.size(), 1u);
    // The main file missing is said, as a damaged one is.
    EXPECT_EQ(prompt.asked[0].text,
              "Error loading configuration.\nThe configuration file \"" + Main() + "\" is missing.\n");
    EXPECT_EQ(prompt.asked[0].buttons, PromptButtons::Custom);
    EXPECT_EQ(prompt.asked[0].labels, (std::vector<std::string>{"Blank", "Browse", "Cancel"}));
}

TEST_F(AppFixture, FieldsListThatDoesNotLoadIsReported)
{
    // The refusal names the file that was not read.
    const std::string kFieldsNotLoaded = "Error loading fields list.\n\"" + std::string(dir / "cfg/Fields.gcf") +
                                         "\" was not loaded: the fields list is empty until it is repaired and the "
                                         "console is started again.";
    struct Case {
        const char* fields;  // null: no file
        std::vector<int> answers;
        bool loaded;
        std::vector<std::string> texts;
    } cases[] = {
        {"smp( \"__root__\", 0, superusers:2 ) {\r\n}\r\n", {}, true, {}},
        {nullptr, {2}, false, {"Error loading configuration.\n", kFieldsNotLoaded}},
        // A damaged file: its reason follows (checked below), and where its bytes are kept.
        {"smp( \"__root__\" {", {2}, false, {"Error loading configuration.\n{why}{kept}", kFieldsNotLoaded}},
        {nullptr, {0}, true, {"Error loading configuration.\n"}},  // Blank: an empty list
    };
    for (const auto& c : cases) {
        fs::remove(dir / "cfg/Fields.gcf");
        if (c.fields)
            WriteAll(dir / "cfg/Fields.gcf", c.fields);
        prompt.asked.clear();
        prompt.answers = c.answers;
        EXPECT_EQ(app.LoadFieldsList(), c.loaded);
        std::vector<std::string> texts;
        for (const auto& r : prompt.asked)
            texts.push_back(r.text);
        const std::string why = std::string(dir / "cfg/Fields.gcf") + ":";
        const std::string kept = "The file is kept as \"" + std::string(dir / "cfg/Fields.gcf.damaged") + "\".\n";
        for (std::string& t : texts)
            if (const size_t at = t.find(why); at != std::string::npos && t.ends_with("\n"))
                t = t.substr(0, at) + (t.ends_with(kept) ? "{why}{kept}" : "{why}");
        EXPECT_EQ(texts, c.texts);
        if (c.fields && c.loaded == false) {
            EXPECT_EQ(ReadAll(dir / "cfg/Fields.gcf.damaged"), c.fields);
        } else {
            EXPECT_FALSE(fs::exists(dir / "cfg/Fields.gcf.damaged"));
        }
        fs::remove(dir / "cfg/Fields.gcf.damaged");
    }
    g_fieldsGod.clear();
}

TEST_F(AppFixture, SaveConfigurationKeepsThePreviousFileAsPgcf)
{
    WriteAll(Main(), MainConfigText(1));
    g_god["process"]["x"].set_int(5);
    prompt.answers = {PROMPT_YES};
    ASSERT_TRUE(app.SaveConfiguration(true, true));
    EXPECT_EQ(prompt.asked[0].caption, "Warning");
    EXPECT_EQ(prompt.asked[0].text, "Are you sure you want to save the configuration?");
    EXPECT_EQ(prompt.asked[1].caption, "Tessaron");
    EXPECT_EQ(prompt.asked[1].text, "Configuration has been saved");
    EXPECT_EQ(ReadAll(Previous()), MainConfigText(1));
    GodNode saved;
    ASSERT_TRUE(god_load(Main(), saved));
    EXPECT_EQ(saved["process"]["x"].int_value(), 5);
    for (const char* file : kConfigTreeFiles)
        EXPECT_TRUE(fs::exists(dir / ("cfg/" + std::string(file)))) << file;
    GodNode job;
    ASSERT_TRUE(god_load(dir / "cfg/tsr_job.gcf", job));
    EXPECT_EQ(job["x"].int_value(), 5);
    EXPECT_EQ(app.m_godlock->count(), 1);

    prompt.asked.clear();
    prompt.answers = {PROMPT_NO};
    const std::string before = ReadAll(Main());
    EXPECT_FALSE(app.SaveConfiguration(false, true));
    EXPECT_EQ(prompt.asked[0].text, "Save the current configuration?");
    EXPECT_EQ(ReadAll(Main()), before);
}

TEST_F(AppFixture, DamagedMainFileNeverReplacesTheGoodPreviousCopy)
{
    // Whatever the main file holds, the previous copy is replaced only by a
    // main file that loads cleanly.
    struct Case {
        const char* name;
        std::optional<std::string> main;  // nullopt: no main file
        bool copied;
    } cases[] = {
        {"clean", MainConfigText(2), true},
        {"syntax error", "smp( \"__root__\", 0, superusers:2 ) {\r\n\tint( \"a\" = \r\n}\r\n", false},
        {"cut short", MainConfigText(2).substr(0, 60), false},
        {"garbage", std::string("\x01\x02 not a configuration"), false},
        {"empty", std::string(), false},
        {"missing", std::nullopt, false},
    };
    const fs::path damaged = Main() + ".damaged";
    for (const auto& c : cases) {
        WriteAll(Previous(), MainConfigText(1));
        fs::remove(Main());
        fs::remove(damaged);
        if (c.main)
            WriteAll(Main(), *c.main);
        g_god.clear();
        g_god["process"]["answer"].set_int(3);
        SyncHold lock(app.m_godlock);
        ASSERT_TRUE(app.SaveConfiguration(false, false)) << c.name;
        EXPECT_EQ(ReadAll(Previous()), c.copied ? *c.main : MainConfigText(1)) << c.name;
        GodNode saved;
        ASSERT_TRUE(god_load(Main(), saved)) << c.name;
        EXPECT_EQ(saved["process"]["answer"].int_value(), 3) << c.name;
        // A main file that does not load is kept aside, byte for byte, before the save replaces it.
        if (c.main && !c.copied) {
            EXPECT_EQ(ReadAll(damaged), *c.main) << c.name;
        } else {
            EXPECT_FALSE(fs::exists(damaged)) << c.name;
        }
    }
}

// When the damaged main file cannot be kept aside, the save writes nothing over it and says why.
TEST_F(AppFixture, ADamagedMainFileThatCannotBeKeptIsNotWrittenOver)
{
    const std::string cut = MainConfigText(2).substr(0, 60);
    WriteAll(Main(), cut);
    g_god.clear();
    g_god["process"]["answer"].set_int(3);
    // The tree files hold what the save would write (a save writes them first, and leaves a file
    // that holds its tree already as it is): the main file's copy is what cannot be written.
    ASSERT_TRUE(app.m_configSet->SaveAllConfigTrees(false));
    prompt.asked.clear();
    {
        // No copy can be written: while the save runs, a file may hold a few bytes only.
        rlimit before{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
        rlimit tiny = before;
        tiny.rlim_cur = 8;
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
        SyncHold lock(app.m_godlock);
        EXPECT_FALSE(app.SaveConfiguration(false, false));
        ::setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, previous);
    }
    EXPECT_EQ(ReadAll(Main()), cut);
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text.rfind("Error: \"" + Main() + "\" does not load and could not be kept as \"" + Main() +
                                             ".damaged\"",
                                         0),
              0u)
        << prompt.asked[0].text;
    EXPECT_EQ(prompt.asked[0].icon, PromptIcon::Error);
    fs::remove_all(Main() + ".damaged");
}

TEST_F(AppFixture, HooksRecordHistoryAndNameTheProfile)
{
    app.CreateHistoryManager();
    app.InstallConfigHooks({});
    ASSERT_TRUE(app.CheckLogin("admin", "good pass"));
    EXPECT_EQ(confCurrentProfile(), "superusers");
    int refills = 0;
    int signatures = 0;
    Modules().refillLogFormatList = [&] { ++refills; };
    Modules().signatureListChanged = [&] { ++signatures; };
    confRefillLogFormatList();
    confSignatureListChanged();
    EXPECT_EQ(refills, 1);
    EXPECT_EQ(signatures, 1);

    WriteAll(Main(), MainConfigText(1));
    ASSERT_TRUE(app.LoadConfigurationStep({}));
    ASSERT_TRUE(conf_DeleteListItem("gw-paris", "Gateway_List", g_god.get("environment")));
    const std::string log = ReadAll(dir / "res/history.log");
    EXPECT_NE(log.find("\tsuperusers:admin\tDelete\tgw-paris\tGateway\t\r\n"), std::string::npos) << log;
    EXPECT_EQ(ReadAll(dir / "cfg/tsr_equip.gcf").find("gw-paris"), std::string::npos);

    // Another login changes the profile the store acts as.
    ASSERT_TRUE(app.CheckLogin("Admin", "other"));
    EXPECT_EQ(confCurrentProfile(), "operators");

    app.ExitCleanup();
    EXPECT_FALSE(configHooks().addHistory);
    EXPECT_EQ(confCurrentProfile(), "superusers");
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
    EXPECT_EQ(installedConfigSet(), nullptr);
}

// A main file written by an earlier installation: lists and options the console made with
// "superusers:0" or no entry, and no mail options. At load the administrators get level 2
// back everywhere (other profiles keep theirs) and the missing options are added, so that the
// collector list and the options can be changed again from the views.
TEST_F(AppFixture, LoadRepairsTheAdministratorsRightsAndAddsMissingOptions)
{
    WriteAll(Main(), "smp( \"__root__\", 0, superusers:2, operators:2 ) {\r\n"
                     "\tsmp( \"admin\", 0, superusers:2, operators:1 ) {\r\n"
                     "\t\tint( \"monitor_port\", 0, superusers:0 ) = 4242\r\n"
                     "\t\tint( \"files_transfert_port\", 0, superusers:0 ) = 4243\r\n"
                     "\t}\r\n"
                     "\tsmp( \"environment\", 0, superusers:2, operators:1 ) {\r\n"
                     "\t\tsmp( \"Collector_List\", 0, superusers:0, operators:1 ) {\r\n"
                     "\t\t}\r\n"
                     "\t}\r\n"
                     "\tsmp( \"process\", 0, superusers:2, operators:1 ) {\r\n"
                     "\t\tsmp( \"Collect_List\", 0 ) {\r\n"
                     "\t\t}\r\n"
                     "\t}\r\n"
                     "}\r\n");
    ASSERT_TRUE(app.CheckLogin("admin", "good pass"));
    ASSERT_TRUE(app.LoadConfigurationStep({}));

    EXPECT_EQ(g_god["environment"]["Collector_List"].rights(), (GodNode::Rights{{"operators", 1}, {"superusers", 2}}));
    // The list takes level 2 from its tree: nothing is added where the level is already there.
    EXPECT_EQ(conf_LevelOf(g_god["process"]["Collect_List"], "superusers"), 2);
    EXPECT_EQ(g_god["admin"]["monitor_port"].rights(), (GodNode::Rights{{"superusers", 2}}));
    EXPECT_EQ(g_god["admin"].rights().at("operators"), 1);

    // The options an earlier installation lacks, at their defaults, with the rights of admin.
    ASSERT_TRUE(g_god["admin"].has_key("smtp_host"));
    EXPECT_EQ(g_god["admin"]["smtp_host"].str_value(), "");
    EXPECT_EQ(g_god["admin"]["smtp_port"].int_value(), 25);
    EXPECT_EQ(g_god["admin"]["alerter_notify"].int_value(), 1);
    EXPECT_EQ(g_god["admin"]["smtp_host"].rights(), (GodNode::Rights{{"operators", 1}, {"superusers", 2}}));
    EXPECT_EQ(g_god["admin"]["monitor_port"].int_value(), 4242);  // an existing option keeps its value

    // What the administrator was refused before.
    GodNode& environment = *g_environmentTree;
    EXPECT_TRUE(conf_WritePrivateProfileString("c1", "IPAddr", "127.0.0.1", "Collector_List", environment))
        << (prompt.asked.empty() ? "" : prompt.asked.back().text);
    EXPECT_EQ(g_god.get("admin").get("monitor_port").put(27401), "#Ok Key monitor_port was set to 27401");
    EXPECT_EQ(g_god.get("admin").get("smtp_host").put("127.0.0.1"), "#Ok Key smtp_host was set to 127.0.0.1");
}

// A command the profile may not give: the refusal is shown once and recorded once, as the
// attempt the command's row names; a command its handler checks is left to the handler; the
// administrators go on.
TEST_F(AppFixture, RefusedCommandIsShownAndRecordedOnce)
{
    app.CreateHistoryManager();
    app.InstallConfigHooks({});
    ASSERT_TRUE(app.CheckLogin("Admin", "other"));
    ASSERT_EQ(app.m_profile, "operators");
    g_god.set_right("operators", 2);
    GodNode& list = g_god["environment"]["Collector_List"];
    list["lab"]["IPAddr"].set_str("127.0.0.1");
    g_god["environment"].set_right("operators", 1);
    list.set_right("operators", 1);

    EXPECT_TRUE(RefuseCommand(10422, "lab"));
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text, "Your profile \"operators\" does not allow running the collector \"lab\".");
    std::string log = ReadAll(dir / "res/history.log");
    EXPECT_NE(log.find("\toperators:Admin\tRun Attempt\tlab\tCollector\t"), std::string::npos) << log;
    EXPECT_EQ(log.find("\tRun\t"), std::string::npos) << log;

    prompt.asked.clear();
    EXPECT_FALSE(RefuseCommand(10227, "lab"));  // the collector dialog's OK checks it
    EXPECT_TRUE(prompt.asked.empty());
    EXPECT_TRUE(RefuseInHandler(10227, "lab"));
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text, "Your profile \"operators\" does not allow changes to the collector \"lab\".");
    log = ReadAll(dir / "res/history.log");
    EXPECT_NE(log.find("\toperators:Admin\tModify Attempt\tlab\tCollector\t"), std::string::npos) << log;

    prompt.asked.clear();
    ASSERT_TRUE(app.CheckLogin("admin", "good pass"));
    EXPECT_FALSE(RefuseCommand(10422, "lab"));
    EXPECT_TRUE(prompt.asked.empty());
}

// A users file whose section of an account holds no profile, or one the file does not define,
// or is given twice: the account does not log in, the words name the file and the line; once
// the file is repaired on disk, the next login reads it again and the account logs in.
TEST_F(AppFixture, AnAccountSectionWithoutAKnownProfileOrGivenTwiceGrantsNoLogin)
{
    const fs::path users = dir / "cfg/tsr_users.gcf";
    GodNode tree;
    ASSERT_TRUE(god_load_report(users.string(), tree).clean());
    tree["groups"]["operators"]["fullname"].set_str("Operators");
    tree["groups"]["superusers"]["fullname"].set_str("Super users");
    std::ostringstream out;
    tree.write_plain(out, "\"__root__\"", -1);
    tree.clear();
    const std::string whole = out.str();
    const size_t head = whole.find("smp( \"Admin\"");
    ASSERT_NE(head, std::string::npos);
    const size_t group = whole.find("str( \"group\"", head);
    const size_t lineStart = whole.rfind('\n', group) + 1;
    const std::string noGroup = whole.substr(0, lineStart) + whole.substr(whole.find('\n', group) + 1);
    std::string unknown = whole;
    unknown.replace(whole.find("\"operators\"", head), 11, "\"nobody\"");
    const size_t start = whole.rfind('\n', head) + 1;
    const std::string indent = whole.substr(start, head - start);
    const size_t end = whole.find("\n" + indent + "}", head);
    const size_t sectionEnd = whole.find('\n', end + 1) + 1;
    std::string twice = whole;
    twice.insert(sectionEnd, whole.substr(start, sectionEnd - start));
    const int line = static_cast<int>(std::count(whole.begin(), whole.begin() + static_cast<long>(head), '\n')) + 1;
    struct Case {
        const char* what;
        std::string text;
        std::string words;
    } cases[] = {
        {"no profile", noGroup, "(line " + std::to_string(line) + ") has no profile"},
        {"an unknown profile", unknown, "has the profile \"nobody\", which the users file does not define"},
        {"its section given twice", twice, "is given a second time there"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CPilotdeskGUIApp next;
        next.ConfigPath = app.ConfigPath;
        next.m_passwordIterations = 1000;
        WriteAll(users, c.text);
        EXPECT_FALSE(next.CheckLogin("Admin", "other"));
        EXPECT_TRUE(next.m_login.empty());
        const std::string& said = AccountRefusalNotice(next);
        EXPECT_NE(said.find("The account \"Admin\" of the users file \"" + users.string() + "\""), std::string::npos)
            << said;
        EXPECT_NE(said.find(c.words), std::string::npos) << said;
        EXPECT_NE(said.find("it holds no right and cannot log in."), std::string::npos) << said;
        EXPECT_EQ(ReadAll(users), c.text);  // nothing written over it
        // Repaired on disk: read again at the next login.
        WriteAll(users, whole);
        EXPECT_TRUE(next.CheckLogin("Admin", "other")) << said;
        EXPECT_EQ(next.m_profile, "operators");
        EXPECT_TRUE(AccountRefusalNotice(next).empty());
    }
}

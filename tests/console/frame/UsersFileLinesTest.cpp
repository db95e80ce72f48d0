// The users file with each of its lines taken away in turn, every account typed with its right
// and a wrong password: what logs in is what the words said to the person allow, every refusal of
// a right password is said with the file, its line and the way back, and the cause said is the
// true one. The backup users file, whole, is never replaced while the users file is damaged.
#include "console/frame/PilotdeskGUIApp.h"

#include "common/config/GodGlobals.h"
#include "common/config/GodLoad.h"
#include "common/platform/Prompt.h"
#include "console/frame/ConsoleTestFiles.h"
#include "console/frame/PasswordHash.h"
#include "console/frame/ShellFakes.h"
#include "console/frame/UsersFileNotice.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Account {
    const char* login;
    const char* password;
    const char* group;
};
const Account kAccounts[] = {
    {"admin", "admin-pw", "superusers"},
    {"ana1", "ana-pw", "analysts"},
    {"oper1", "oper-pw", "operators"},
};

// The users file of an installation with three profiles and an account in each.
std::string UsersFile()
{
    GodNode tree;
    tree["groups"]["superusers"]["fullname"].set_str("Super users");
    tree["groups"]["analysts"]["fullname"].set_str("Analysts");
    tree["groups"]["operators"]["fullname"].set_str("Operators");
    for (const Account& a : kAccounts) {
        GodNode& account = tree["users"][a.login];
        account["password"].set_str(MakePasswordHash(a.password, 1000));
        account["group"].set_str(a.group);
        account["enabled"].set_int(1);
    }
    std::ostringstream text;
    tree.write_plain(text, "\"__root__\"", -1);
    tree.clear();
    return text.str();
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string Without(const std::vector<std::string>& lines, size_t removed)
{
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i)
        if (i != removed)
            out += lines[i] + "\n";
    return out;
}

bool Has(const std::string& text, const std::string& what)
{
    return text.find(what) != std::string::npos;
}

} // namespace

TEST(UsersFileLines, EachLineRemovedAdmitsOnlyWhatTheWordsSayAndKeepsTheBackup)
{
    TempFolder dir;
    fs::create_directories(dir / "cfg");
    fs::create_directories(dir / "res");
    MemoryProgramKey machine;
    machine.values["InstallPath"] = dir.path();
    ScriptedPrompt prompt;
    PromptGuard guard(prompt);
    const std::string whole = UsersFile();
    const std::string users = dir / "cfg/tsr_users.gcf";
    const std::string backup = dir / "cfg/tsr_users.pgcf";
    WriteAll(backup, whole);
    const std::vector<std::string> lines = Lines(whole);
    ASSERT_GT(lines.size(), 20u);
    for (size_t removed = 0; removed < lines.size(); ++removed) {
        SCOPED_TRACE("line " + std::to_string(removed + 1) + " removed: " + lines[removed]);
        WriteAll(users, Without(lines, removed));
        WriteAll(backup, whole);
        bool everyoneIn = true;
        for (const Account& a : kAccounts) {
            for (const bool right : {true, false}) {
                SCOPED_TRACE(std::string(a.login) + (right ? " with its password" : " with a wrong password"));
                prompt.asked.clear();
                CPilotdeskGUIApp app;
                app.m_passwordIterations = 1000;
                ASSERT_TRUE(app.InitPaths(machine, "/unused"));
                const bool in = app.CheckLogin(a.login, right ? a.password : "wrong-pw");
                // What the login dialog shows: the account's refusal, else the file's notice.
                std::string words = AccountRefusalNotice(app);
                if (words.empty() && !in)
                    words = UsersFileNotice(app);
                for (const auto& asked : prompt.asked)
                    words += "\n" + asked.text;
                const std::string& notice = UsersFileNotice(app);
                if (!right) {
                    EXPECT_FALSE(in);
                } else if (notice.empty()) {
                    // A file read whole: the account logs in unless its own section is damaged,
                    // which is said with its line and the way back.
                    if (!in) {
                        EXPECT_TRUE(Has(words, "The account \"" + std::string(a.login) + "\" of the users file \"" +
                                                   users + "\" (line "))
                            << words;
                        EXPECT_TRUE(Has(words, "the backup users file \"" + backup + "\"")) << words;
                        EXPECT_TRUE(Has(words, "To repair it, ")) << words;
                    }
                } else {
                    // A file read in part: the account logs in exactly when the words name it among
                    // the accounts read whole before the damage.
                    const bool named = Has(notice, "Only the accounts read whole before the damage (") &&
                                       Has(notice.substr(0, notice.find(") can log in")),
                                           "\"" + std::string(a.login) + "\"");
                    EXPECT_EQ(in, named) << words;
                    EXPECT_TRUE(Has(notice, users + ":")) << notice;
                    EXPECT_TRUE(Has(notice, "copy the backup users file \"" + backup + "\"")) << notice;
                }
                // Every profile is defined and every account enabled: never said otherwise.
                EXPECT_FALSE(Has(words, "which the users file does not define")) << words;
                EXPECT_FALSE(Has(words, "This account is disabled")) << words;
                EXPECT_FALSE(Has(words, "holds no password for")) << words;
                if (right)
                    everyoneIn = everyoneIn && in;
                g_god.clear();
                g_god.set_user("superusers");
            }
        }
        // A save (the login stamp) replaces the backup only by a file every account logs in from.
        if (ReadAll(backup) != whole) {
            EXPECT_TRUE(everyoneIn);
        }
    }
}

// The case a person met: oper1's password line taken away, admin logs in (its stamp is written),
// and oper1 is still told the backup holds its password, which it does.
TEST(UsersFileLines, ALoginStampOverADamagedSectionKeepsTheBackup)
{
    TempFolder dir;
    fs::create_directories(dir / "cfg");
    fs::create_directories(dir / "res");
    MemoryProgramKey machine;
    machine.values["InstallPath"] = dir.path();
    ScriptedPrompt prompt;
    PromptGuard guard(prompt);
    const std::string whole = UsersFile();
    const std::string users = dir / "cfg/tsr_users.gcf";
    const std::string backup = dir / "cfg/tsr_users.pgcf";
    WriteAll(backup, whole);
    const std::vector<std::string> lines = Lines(whole);
    size_t passwordLine = 0;
    for (size_t i = 0, oper = 0; i < lines.size(); ++i) {
        if (Has(lines[i], "smp( \"oper1\""))
            oper = i;
        if (oper && Has(lines[i], "str( \"password\"")) {
            passwordLine = i;
            break;
        }
    }
    ASSERT_GT(passwordLine, 0u);
    WriteAll(users, Without(lines, passwordLine));
    CPilotdeskGUIApp app;
    app.m_passwordIterations = 1000;
    ASSERT_TRUE(app.InitPaths(machine, "/unused"));
    EXPECT_FALSE(app.CheckLogin("oper1", "oper-pw"));
    EXPECT_TRUE(Has(AccountRefusalNotice(app), "holds a password for \"oper1\"")) << AccountRefusalNotice(app);
    ASSERT_TRUE(app.CheckLogin("admin", "admin-pw"));
    GodNode reread;
    ASSERT_TRUE(god_load(users, reread));
    EXPECT_TRUE(reread["users"]["admin"].has_key("login"));  // the stamp is written
    reread.clear();
    EXPECT_EQ(ReadAll(backup), whole);
    EXPECT_FALSE(app.CheckLogin("oper1", "oper-pw"));
    EXPECT_TRUE(Has(AccountRefusalNotice(app), "holds a password for \"oper1\"")) << AccountRefusalNotice(app);

    // Once the file is whole again, the next save makes it the backup.
    WriteAll(users, whole);
    ASSERT_TRUE(app.CheckLogin("admin", "admin-pw"));
    EXPECT_EQ(ReadAll(backup), whole);
    ASSERT_TRUE(app.CheckLogin("oper1", "oper-pw"));
    EXPECT_NE(ReadAll(backup), whole);
    EXPECT_TRUE(god_load_report(backup, reread).clean());
    EXPECT_TRUE(reread["users"]["admin"].has_key("login"));
    reread.clear();
    g_god.clear();
    g_god.set_user("superusers");
}

// The users file changed on disk after the console read it (an account added by hand): the next
// save of the accounts (Admin > Administrators) keeps that version beside it and says so.
TEST(UsersFileLines, AFileChangedOnDiskIsKeptBeforeASaveWritesOverIt)
{
    TempFolder dir;
    fs::create_directories(dir / "cfg");
    fs::create_directories(dir / "res");
    MemoryProgramKey machine;
    machine.values["InstallPath"] = dir.path();
    ScriptedPrompt prompt;
    PromptGuard guard(prompt);
    const std::string users = dir / "cfg/tsr_users.gcf";
    WriteAll(users, UsersFile());
    CPilotdeskGUIApp app;
    app.m_passwordIterations = 1000;
    ASSERT_TRUE(app.InitPaths(machine, "/unused"));
    ASSERT_TRUE(app.CheckLogin("admin", "admin-pw"));
    prompt.asked.clear();
    ASSERT_TRUE(app.SaveUsersFile());
    EXPECT_TRUE(prompt.asked.empty());  // its own file, as it wrote it

    GodNode changed;
    ASSERT_TRUE(god_load(users, changed));
    changed["users"]["hand1"]["password"].set_str(MakePasswordHash("hand-pw", 1000));
    changed["users"]["hand1"]["group"].set_str("operators");
    changed["users"]["hand1"]["enabled"].set_int(1);
    std::ostringstream text;
    changed.write_plain(text, "\"__root__\"", -1);
    changed.clear();
    WriteAll(users, text.str());
    ASSERT_TRUE(app.SaveUsersFile());
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text, "The users file \"" + users +
                                        "\" was changed on disk since the console read it: that version is kept as \"" +
                                        users + ".changed\", and the accounts as the console holds them are saved.");
    // A colleague's valid edit is a changed copy, not a damaged one.
    EXPECT_EQ(ReadAll(users + ".changed"), text.str());
    EXPECT_FALSE(fs::exists(users + ".damaged"));
    g_god.clear();
    g_god.set_user("superusers");
}

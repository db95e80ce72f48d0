#pragma once
// The set-up shared by the administration tests: an installation folder with
// its configuration folder, an application object on it (for the users file
// and the installed configuration files), a users tree, an environment tree
// with the four lists, and a scripted prompt.

#include "common/config/ConfigHooks.h"
#include "common/config/ConfigSet.h"
#include "common/config/GodGlobals.h"
#include "common/config/GodLoad.h"
#include "common/platform/Prompt.h"
#include "console/admin/AdminUsers.h"
#include "console/frame/PasswordHash.h"
#include "console/frame/PilotdeskGUIApp.h"
#include "console/frame/ShellFakes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

namespace admintest {

namespace fs = std::filesystem;

// Gives `root` every tree a main configuration holds (each an empty map where it has none), so
// that a file written from it is a whole configuration as every installation's main file is.
inline void AddEveryTree(GodNode& root)
{
    for (const char* tree : {"process", "environment", "graph", "requester", "alert", "admin", "Logs"})
        if (!root.has_key(tree))
            root[tree].make_smp();
}

inline constexpr int kIterations = 1000;
// SHA-1 of "abc": a legacy stored password.
inline constexpr const char* kLegacyAbc = "a9993e364706816aba3e25717850c26c9cd0d89d";

inline void AddAccount(GodNode& tree, const std::string& login, const std::string& stored,
                       const std::string& group, int enabled, const char* fullname = nullptr)
{
    GodNode& a = tree["users"][login];
    a["password"].set_str(stored);
    a["group"].set_str(group);
    a["enabled"].set_int(enabled);
    if (fullname)
        a["fullname"].set_str(fullname);
    a["created"].set_int(1000);
    a["modified"].set_int(2000);
    a["login"].set_int(0);
}

// Level 2 for `name` on every node of the subtree.
inline void GrantAll(GodNode& node, const std::string& name)
{
    node.set_right(name, 2);
    if (node.is_link())
        return;
    if (auto* smp = node.smp_map())
        for (auto& [k, c] : *smp)
            GrantAll(*c, name);
    if (auto* vec = node.vec_list())
        for (auto& c : *vec)
            GrantAll(*c, name);
    if (auto* imp = node.imp_map())
        for (auto& [k, c] : *imp)
            GrantAll(*c, name);
}

// The environment tree: two collectors, one gateway, equipment fw1 and fw2 whose
// type is a link to the equipment type Firewall, an empty-list-free set-up.
inline void BuildEnvironment()
{
    g_god.clear();
    g_god.set_user("superusers");
    g_god.set_right("superusers", 2);
    GodNode& env = g_god["environment"];
    env["Collector_List"]["col1"]["Address"].set_str("10.0.0.1");
    env["Collector_List"]["col2"]["Address"].set_str("10.0.0.2");
    env["Gateway_List"]["gw1"]["Address"].set_str("10.0.0.3");
    env["Admin_List"]["Firewall"]["AliasName"].set_str("Firewall");
    env["Equip_List"]["fw1"]["Type"].set_link(env["Admin_List"]["Firewall"]);
    env["Equip_List"]["fw2"]["Type"].set_link(env["Admin_List"]["Firewall"]);
    g_god["requester"]["q1"]["Statement"].set_str("select");
    g_god["process"]["Job_List"].make_smp();
    g_god["admin"]["MailServer"].set_str("mail.example");
    g_god["admin"]["CollectorPort"].set_int(4242);
    GrantAll(g_god, "superusers");
}

class AdminFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        machine.values["InstallPath"] = dir.path();
        fs::create_directories(dir / "cfg");
        fs::create_directories(dir / "res");
        app.m_passwordIterations = kIterations;
        ASSERT_TRUE(app.InitPaths(machine, "/unused"));
        GodNode& users = app.m_usersTree;
        AddAccount(users, "alice", kLegacyAbc, "superusers", 1, "Alice Admin");
        AddAccount(users, "bob", MakePasswordHash("bobpw", kIterations), "operators", 1, "Bob");
        AddAccount(users, "gatherlyn", MakePasswordHash("x", kIterations), "collectors", 1);
        users["groups"]["superusers"]["fullname"].set_str("Administrators");
        users["groups"]["operators"]["fullname"].set_str("Operators");
        users["groups"]["collectors"]["fullname"].set_str("Collector");
        users["groups"]["Superusers"]["fullname"].set_str("Look-alike");
        ASSERT_TRUE(app.SaveUsersFile());
        BuildEnvironment();
    }
    void TearDown() override
    {
        g_god.clear();
        g_god.set_user("superusers");
    }

    AdminSession Session(const std::string& login)
    {
        AdminSession s{app.m_usersTree, login, [this] { return app.SaveUsersFile(); }, kIterations, {}};
        s.now = [] { return std::time_t(5000); };
        return s;
    }
    GodNode& Account(const std::string& login) { return app.m_usersTree["users"][login]; }
    bool HasAccount(const std::string& login) { return app.m_usersTree["users"].has_key(login); }
    std::string UsersFile() const { return dir / "cfg/tsr_users.gcf"; }
    std::string Texts() const
    {
        std::string all;
        for (const auto& r : prompt.asked)
            all += r.text + "\n";
        return all;
    }
    std::string LastText() const { return prompt.asked.empty() ? std::string() : prompt.asked.back().text; }

    TempFolder dir;
    MemoryProgramKey machine;
    CPilotdeskGUIApp app;
    ScriptedPrompt prompt;
    PromptGuard guard{prompt};
};

} // namespace admintest

/*
 * Takes over the process-wide configuration tree, configuration set, hooks and prompt for the
 * lifetime of one fixture object. A test first fills g_god through the setters while the user is
 * still "superusers", then calls Login, which stamps rights on the nodes present at that moment
 * and hands out the context. The code under test reports back through callbacks that append to the
 * fixture's vectors, so a test calls a function and then reads what was recorded. Because the
 * state is global, one fixture should be alive at a time.
 */
#pragma once
// A configuration database with an environment tree for one test: rights of
// the profile "admins" (level 2 unless a test lowers it), a scratch
// configuration folder with its tree files, a scripted prompt, recorded
// history entries and host status cache calls.

#include "console/Environment/EnvironmentContext.h"

#include "common/config/ConfigHooks.h"
#include "common/config/ConfigSet.h"
#include "common/config/GodGlobals.h"
#include "common/config/GodNode.h"
#include "common/platform/Prompt.h"
#include "support/ScratchResultFolder.h"

#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace envtest {

struct HistoryEntry {
    int action;
    std::string module, item, text;
    // Lets a test compare a whole record in one expectation, as the rename test does with {2,
    // "Admin_List", "Firewall", "Firewalls"}.
    bool operator==(const HistoryEntry&) const = default;
};

// Recurses through map and list children. "superusers" gets 2 whatever level is passed, so
// lowering a profile leaves that user's level alone. A link held in a map gets the profile's right
// but is not descended into; its target gets its rights at its own place in the tree when the walk
// starts at the root.
inline void GrantAll(GodNode& node, const std::string& user, int level)
{
    node.set_right(user, level);
    node.set_right("superusers", 2);
    if (GodNode::SmpMap* map = node.smp_map())
        for (auto& [key, child] : *map) {
            if (!child->is_link())
                GrantAll(*child, user, level);
            else
                child->set_right(user, level);
        }
    if (GodNode::VecList* list = node.vec_list())
        for (auto& child : *list)
            GrantAll(*child, user, level);
}

class EnvFixture {
public:
    EnvFixture() : m_folder("env"), m_configSet(m_folder.path()), m_guard(Hooks())
    {
        // Each install call returns what was in place before, and the destructor puts that back.
        m_previousSet = installConfigSet(&m_configSet);
        m_previousPrompt = installPrompt(&prompt);
        g_god.clear();
        g_god.set_user("superusers");
        // Makes both branches exist as maps even when a test adds nothing to them; Login later
        // takes the address of "environment".
        g_god["environment"].make_smp();
        g_god["process"].make_smp();
    }
    // The prompt and the set are restored before the members they point to are destroyed, and the
    // tree is emptied so that no entry leaks into the next test.
    ~EnvFixture()
    {
        installPrompt(m_previousPrompt);
        installConfigSet(m_previousSet);
        g_god.clear();
        g_god.set_user("superusers");
    }

    GodNode& Env() { return g_god["environment"]; }
    // Goes through operator[], which adds a missing entry, so this is no way to ask whether an
    // entry exists.
    GodNode& Entry(const std::string& list, const std::string& name) { return Env()[list][name]; }
    void Set(const std::string& list, const std::string& name, const std::string& key, const std::string& value)
    {
        Env()[list][name][key].set_str(value);
    }
    void Link(const std::string& list, const std::string& name, const std::string& key, const std::string& targetList,
              const std::string& target)
    {
        // With an empty key the entry itself becomes the link, as for an alias; otherwise one
        // value of the entry does, such as "EquipType".
        GodNode& place = key.empty() ? Env()[list][name] : Env()[list][name][key];
        place.set_link(Env()[targetList][target]);
    }

    // The entry's place on the map.
    void Place(const std::string& list, const std::string& name, int x, int y)
    {
        Set(list, name, "_posx", std::to_string(x));
        Set(list, name, "_posy", std::to_string(y));
    }
    // The style, thickness and colour of the line from the entry to its parent on the map.
    void StyleLine(const std::string& list, const std::string& name, const std::string& style, int thickness,
                   const std::string& colour)
    {
        Set(list, name, "_style", style);
        Set(list, name, "_thick", std::to_string(thickness));
        Set(list, name, "_color", colour);
    }

    // Grants the profile `level` everywhere, makes it g_god's user and returns the context.
    EnvironmentContext& Login(int level = 2)
    {
        // Rights are set only on nodes that exist now, so entries have to be added before Login,
        // and SetLevel has to come after it or be overwritten here.
        GrantAll(g_god, "admins", level);
        g_god.set_user("admins");
        context.tree = &g_god.get("environment");
        context.file = m_folder.path() / "tsr_equip.gcf";
        context.profile = "admins";
        context.installPath = "/opt/tess";
        context.addHistory = [this](int a, const std::string& m, const std::string& i, const std::string& t) {
            history.push_back({a, m, i, t});
        };
        context.addHost = [this](const std::string& h) { hosts.push_back("+" + h); };
        context.removeHost = [this](const std::string& h) {
            hosts.push_back("-" + h);
            return true;
        };
        context.hostState = [this](const std::string& h) {
            auto it = states.find(h);
            // A host that the test has not put into states answers -1.
            return it == states.end() ? -1 : it->second;
        };
        context.pingHost = [this](const std::string& h) {
            pinged.push_back(h);
            return pingAnswer;
        };
        return context;
    }
    // The profile's level on a node and everything below it.
    void SetLevel(GodNode& node, int level) { GrantAll(node, "admins", level); }

    // Reads in binary mode so the bytes come back as written. A file that was never saved gives an
    // empty string, so an expectation that some text is absent needs another that some text is
    // present.
    std::string FileText() const
    {
        std::ifstream in(m_folder.path() / "tsr_equip.gcf", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    const std::filesystem::path& Folder() const { return m_folder.path(); }

    // The last message shown through the prompt.
    std::string LastText() const { return prompt.asked.empty() ? std::string() : prompt.asked.back().text; }
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> out;
        for (const PromptRequest& r : prompt.asked)
            out.push_back(r.text);
        return out;
    }

    ScriptedPrompt prompt;
    EnvironmentContext context;
    std::vector<HistoryEntry> history;       // through the context
    std::vector<HistoryEntry> confHistory;   // through the configuration layer
    std::vector<std::string> hosts;
    std::vector<std::string> pinged;
    std::map<std::string, int> states;
    int pingAnswer = 2;

private:
    ConfigHooks Hooks()
    {
        ConfigHooks hooks;
        hooks.addHistory = [this](int a, const std::string& m, const std::string& i, const std::string& t) {
            confHistory.push_back({a, m, i, t});
        };
        // Answers "admins" from construction on, even before Login changes g_god's user.
        hooks.currentProfile = [] { return std::string("admins"); };
        return hooks;
    }

    // The order matters: the set is built from the folder's path, and the guard, declared after
    // both and after confHistory, is destroyed before them.
    tess_test::ScratchResultFolder m_folder;
    ConfigSet m_configSet;
    ConfigHooksGuard m_guard;
    ConfigSet* m_previousSet = nullptr;
    Prompt* m_previousPrompt = nullptr;
};

} // namespace envtest

/*
 * Reads and changes the values directly under the tree admin, under the lock from GodLock. The
 * readers copy nodes into GlobalOption values, so nothing they return points into the tree once
 * the lock is gone. WriteGlobalOption settles the outcome and stores the tree under the lock, then
 * records history and shows messages after releasing it.
 */
#include "console/admin/GlobalOptions.h"

#include "common/config/ConfigHooks.h"
#include "common/config/ConfRights.h"
#include "common/config/ConfigMainFile.h"
#include "common/config/ConfigSet.h"
#include "common/config/GodGlobals.h"
#include "common/platform/NamedSync.h"
#include "common/platform/Prompt.h"
#include "common/platform/TextNumbers.h"
#include "console/frame/HistoryManager.h"

namespace {

// Guarded access to an existing child only (nothing is created).
GodNode* Existing(GodNode& node, const std::string& key)
{
    // Asked first because get may create a missing child. When get hands back the node itself
    // there is no usable child, and that becomes null.
    if (!node.has_key(key))
        return nullptr;
    GodNode& next = node.get(key);
    return &next == &node ? nullptr : &next;
}

// The tree admin when the acting profile may read it.
GodNode* AdminTree()
{
    // Each caller takes GodLock before this and holds it while using the pointer. Level 1 is
    // enough here; the right to change is checked separately for each option.
    GodNode* admin = Existing(g_god, "admin");
    return admin && admin->get_right(g_god.user()) >= 1 ? admin : nullptr;
}

GlobalOption Describe(const std::string& name, const GodNode& node)
{
    GlobalOption option;
    option.name = name;
    option.isInt = node.is_int();
    option.isText = node.is_str();
    // A node of another kind leaves isInt and isText both false, and its value is then no text to
    // edit.
    option.value = option.isText ? node.str_value() : IntToText(node.int_value());
    option.mayChange = !conf_ChangeRefusedAt(g_god, node, g_god.user());
    return option;
}

std::string OptionsUnwrittenText(const std::string& name)
{
    const ConfigSet* set = installedConfigSet();
    const std::string file = set ? set->treeFiles().admin.string() : std::string("tsr_admin.gcf");
    return "The configuration file could not be written: " + file + "\nThe option \"" + name + "\" is not changed.";
}

} // namespace

std::vector<GlobalOption> ReadGlobalOptions()
{
    std::vector<GlobalOption> options;
    SyncHold lock(GodLock());
    GodNode* admin = AdminTree();
    if (!admin || !admin->is_smp())
        return options;
    for (const auto& [key, node] : *admin->smp_map())
        options.push_back(Describe(key, *node));
    return options;
}

std::optional<GlobalOption> ReadGlobalOption(const std::string& name)
{
    SyncHold lock(GodLock());
    GodNode* admin = AdminTree();
    if (!admin || !admin->is_smp())
        return std::nullopt;
    const GodNode* node = admin->find_child(name);
    if (!node)
        return std::nullopt;
    return Describe(name, *node);
}

bool WriteGlobalOption(const std::string& name, const std::string& typed)
{
    // These carry the result out of the locked block, so that no message box is shown while the
    // lock is held.
    std::string outcome;
    std::string refusal;
    bool changed = false;
    bool unwritten = false;
    {
        SyncHold lock(GodLock());
        GodNode* admin = AdminTree();
        GodNode* node = admin && admin->is_smp() ? Existing(*admin, name) : nullptr;
        if (!node) {
            outcome = "#Key " + name + " not found";
        } else if (conf_ChangeRefusedAt(g_god, *node, g_god.user())) {
            // Refused before the guarded write, which would leave a level-0 entry behind.
            refusal = conf_RefusalText(g_god.user(), conf_EntryText("admin", name));
        } else if (!node->is_int() && !node->is_str()) {
            outcome = "#Key " + name + " is neither an integer nor a text";
        } else {
            const bool isInt = node->is_int();
            // Copied before put, both to detect a change and to put the value back if storing
            // fails.
            const int32_t oldNumber = isInt ? node->int_value() : 0;
            const std::string oldText = isInt ? std::string() : node->str_value();
            outcome = isInt ? node->put(AtoI(typed)) : node->put(typed);
            // Compares what the node holds, not what was typed: with 5 stored, typing "5 min"
            // gives 5 again, so nothing is written or recorded and the call still succeeds.
            changed = isInt ? node->int_value() != oldNumber : node->str_value() != oldText;
            // Changed once written where the next start reads it.
            if (GodNode::is_ok_status(outcome) && changed && !conf_StoreTree("admin")) {
                // The tree must not show a value the file lacks: if 5 became 9 and the store
                // failed, the node goes back to 5.
                if (isInt)
                    node->set_int(oldNumber);
                else
                    node->set_str(oldText);
                unwritten = true;
            }
        }
    }
    if (!refusal.empty()) {
        confAddHistory(HIST_MODIFY_ATTEMPT, "Configuration", "option " + name);
        promptMessage("Tessaron", refusal, PromptIcon::Warning);
        return false;
    }
    // Must come before the test of outcome, which still holds the success of put when only the
    // store failed.
    if (unwritten) {
        confAddHistory(HIST_MODIFY_ATTEMPT, "Configuration", "option " + name);
        promptMessage("Tessaron", OptionsUnwrittenText(name), PromptIcon::Error);
        return false;
    }
    if (GodNode::is_ok_status(outcome)) {
        if (changed)
            confAddHistory(HIST_MODIFY, "Configuration", "option " + name);
        return true;
    }
    // Reached for a missing option, one of another kind, or a put that reported an error; these
    // leave no history entry.
    promptMessage("Tessaron", "Couldn't change the option \"" + name + "\": " + outcome, PromptIcon::Error);
    return false;
}

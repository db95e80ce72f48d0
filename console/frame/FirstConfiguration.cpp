/*
 * Builds the skeleton of the configuration tree: top-level trees first, then their lists, the
 * scheduler's task list and the global options. Work goes through MakeTyped, which gives a kind to
 * a nil node only, and MakeTree, which adds the starting rights of a new tree. A second run over
 * the same tree therefore keeps the values already there. MakeFirstConfiguration ends with
 * AddMissingGlobalOptions, which can also be called alone on an older configuration.
 */
#include "console/frame/FirstConfiguration.h"

#include "common/config/ConfRights.h"
#include "common/config/GodNode.h"

namespace {

enum class ListKind { Map, IntMap, Vector };

// `tree` must be a top-level key, because MakeFirstConfiguration passes it to MakeTree and makes
// `list` directly below it.
struct ListNode {
    const char* tree;
    const char* list;
    ListKind kind;
};

// The lists of every module, each under the tree that keeps it.
constexpr ListNode kLists[] = {
    {"environment", "Equip_List", ListKind::Map},
    {"environment", "Gateway_List", ListKind::Map},
    {"environment", "Collector_List", ListKind::Map},
    {"environment", "Admin_List", ListKind::Map},
    {"environment", "Alias_List", ListKind::Map},
    {"process", "Collect_List", ListKind::Map},
    {"process", "LogFile_List", ListKind::Map},
    {"process", "Job_List", ListKind::Map},
    {"process", "Report_List", ListKind::Map},
    {"process", "Rule_List", ListKind::Map},
    {"process", "Summary_List", ListKind::Map},
    {"process", "Tools", ListKind::Map},
    {"process", "Scheduler", ListKind::Map},
    {"Logs", "Filters", ListKind::Vector},
    {"Logs", "Signatures", ListKind::Map},
    {"graph", "Graph_List", ListKind::Map},
    {"graph", "Chart_List", ListKind::Map},
    {"alert", "alerts", ListKind::Map},
    {"alert", "actions", ListKind::Map},
    {"alert", "functions", ListKind::Map},
};

// "requester", "refilter" and "admin" have no row in kLists, so a new configuration gets the first
// two from this array alone.
constexpr const char* kTrees[] = {"environment", "process", "Logs", "graph", "requester", "refilter", "alert", "admin"};

GodNode& MakeTyped(GodNode& parent, const char* key, ListKind kind)
{
    GodNode& node = conf_MakeChild(parent, key);
    // A node that already has a value is returned as it is, even when its kind is not `kind`; a
    // caller that needs a map must check for one, as AddMissingGlobalOptions does.
    if (node.is_nil()) {
        switch (kind) {
        case ListKind::Map: node.make_smp(); break;
        case ListKind::IntMap: node.make_imp(); break;
        case ListKind::Vector: node.make_vec(); break;
        }
    }
    return node;
}

// A top-level tree: made for "superusers" alone when missing (the root's rights name every
// profile that logged in, with level 2, and are no rights for a tree).
GodNode& MakeTree(GodNode& god, const char* key)
{
    // Asked before MakeTyped creates the key; afterwards a new tree could not be told from an
    // existing one, whose rights must stay.
    const bool missing = !god.has_key(key);
    GodNode& tree = MakeTyped(god, key, ListKind::Map);
    if (missing && tree.parent() != nullptr)
        tree.rights() = {{kConfSuperusers, 2}};
    return tree;
}

}  // namespace

const std::vector<DefaultOption>& DefaultGlobalOptions()
{
    static const std::vector<DefaultOption> options = {
        {"monitor_port", true, kDefaultMonitorPort, ""},
        {"files_transfert_port", true, kDefaultTransferPort, ""},
        {"smtp_host", false, 0, ""},
        {"smtp_port", true, kDefaultSmtpPort, ""},
        {"smtp_sender", false, 0, kDefaultSmtpSender},
        {"alerter_notify", true, 1, ""},
    };
    return options;
}

void MakeFirstConfiguration(GodNode& god)
{
    // A root that holds something other than a map is not converted here.
    if (god.is_nil())
        god.make_smp();
    for (const char* tree : kTrees)
        MakeTree(god, tree);
    // The trees exist by now, so MakeTree only looks them up and leaves their rights alone.
    for (const ListNode& l : kLists)
        MakeTyped(MakeTree(god, l.tree), l.list, l.kind);
    // The scheduler's tasks: an integer-keyed list inside "Scheduler".
    MakeTyped(MakeTyped(MakeTree(god, "process"), "Scheduler", ListKind::Map), "task", ListKind::IntMap);
    AddMissingGlobalOptions(god);
}

std::vector<std::string> AddMissingGlobalOptions(GodNode& god)
{
    std::vector<std::string> added;
    // A nil root passes; a root of another kind returns before anything is made in it.
    if (!god.is_nil() && !god.is_smp())
        return added;
    GodNode& admin = MakeTree(god, "admin");
    if (!admin.is_smp())
        return added;
    for (const DefaultOption& o : DefaultGlobalOptions()) {
        // Presence alone counts: an option set to 0 or to an empty text is kept, not put back to
        // its default.
        if (admin.has_key(o.name))
            continue;
        GodNode& option = conf_MakeChild(admin, o.name);
        // `isInt` picks the field that is used; for smtp_port that is `number`, 25, and its `text`
        // is ignored.
        if (o.isInt)
            option.set_int(o.number);
        else
            option.set_str(o.text);
        added.emplace_back(o.name);
    }
    return added;
}

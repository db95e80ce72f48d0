// Rights of the nodes the console makes, their repair at load, and the checks
// and words of the refusals of changes made for a profile.

#include "common/config/ConfRights.h"
#include "common/config/ConfVisible.h"

#include "common/config/ConfInternal.h"

#include <utility>
#include <vector>

namespace {

// The children held by `node` itself: a link holds none of its own.
template <class F>
void ForEachOwnChild(GodNode& node, F&& f)
{
    if (node.is_link())
        return;
    // Walks the live container, so `f` must not add or remove children of `node`. For a node of
    // another kind, such as a string, `f` is not called.
    if (auto* map = node.smp_map()) {
        for (auto& [key, c] : *map)
            f(*c);
    } else if (auto* imp = node.imp_map()) {
        for (auto& [key, c] : *imp)
            f(*c);
    } else if (auto* vec = node.vec_list()) {
        for (auto& c : *vec)
            f(*c);
    }
}

GodNode& GiveMadeRights(GodNode& parent, GodNode& child)
{
    // The scratch node of a refused unchecked access is no child: it gets nothing.
    if (child.parent() == nullptr)
        return child;
    // Copies the entries written on `parent` itself, not levels it holds from above. The
    // superusers entry is set after the copy, which would otherwise put back a lower level:
    // {superusers: 1, u: 1} becomes {superusers: 2, u: 1}.
    child.rights() = parent.rights();
    child.rights()[kConfSuperusers] = 2;
    return child;
}

struct ListName {
    const char* list;
    const char* words;   // one entry
    const char* plural;  // the list as a whole, and several of its entries
};

// How the entries of the lists are named to a user.
constexpr ListName kListNames[] = {
    {"Collector_List", "collector", "collectors"},
    {"Collect_List", "collect", "collects"},
    {"Equip_List", "equipment", "equipment"},
    {"Gateway_List", "gateway", "gateways"},
    {"Admin_List", "equipment type", "equipment types"},
    {"Alias_List", "alias", "aliases"},
    {"Signatures", "signature", "signatures"},
    {"LogFile_List", "reference log", "reference logs"},
    {"Filters", "log format", "log formats"},
    {"Job_List", "job", "jobs"},
    {"Report_List", "report", "reports"},
    {"Summary_List", "summary", "summaries"},
    {"Rule_List", "data mapping rule", "data mapping rules"},
    {"Tools", "tool", "tools"},
    {"Graph_List", "graph", "graphs"},
    {"Chart_List", "chart", "charts"},
    {"actions", "action", "actions"},
    {"alerts", "alert", "alerts"},
    {"functions", "function", "functions"},
    {"task", "task", "tasks of the scheduler"},
    {"admin", "option", "options"},
    {"requester", "query", "queries"},
};

const ListName* FindListName(std::string_view list)
{
    for (const ListName& n : kListNames)
        if (list == n.list)
            return &n;
    return nullptr;
}

}  // namespace

GodNode& conf_MakeChild(GodNode& parent, std::string_view key)
{
    // The look-up has to come before parent[key], which makes a missing child: afterwards a new
    // node could not be told from an old one, whose own rights would be overwritten.
    if (GodNode* existing = parent.find_child(key))
        return *existing;
    return GiveMadeRights(parent, parent[key]);
}

GodNode& conf_MakeChild(GodNode& parent, int32_t key)
{
    if (parent.has_key(key))
        return parent[key];
    return GiveMadeRights(parent, parent[key]);
}

// Works from the top down, so rights come from the nearest node above that has them. With {a: 1}
// on `node`, an empty child and its empty grandchild both get {a: 1}; under a child holding {b:
// 2}, empty nodes get {b: 2}.
void conf_ShareRightsDown(GodNode& node)
{
    std::vector<GodNode*> work{&node};
    while (!work.empty()) {
        GodNode* n = work.back();
        work.pop_back();
        ForEachOwnChild(*n, [&](GodNode& c) {
            if (c.rights().empty())
                c.rights() = n->rights();
            work.push_back(&c);
        });
    }
}

// A node is repaired before its children are looked at, so children without an entry then read
// level 2 from it and are not counted. In a tree root/A/B without rights, root and A get entries
// and B reads A's: the result is 2. A cannot read the root's, because level_of passes the root
// over.
std::size_t conf_RepairSuperusersRights(GodNode& root)
{
    std::size_t changed = 0;
    std::vector<GodNode*> work{&root};
    while (!work.empty()) {
        GodNode* n = work.back();
        work.pop_back();
        // A node that names no level of its own holds the one above it: it is given an entry
        // only where that level is not 2, so that a tree that already gives the administrators
        // level 2 everywhere loads as it was written.
        if (confdetail::level_of(*n, kConfSuperusers) < 2) {
            n->rights()[kConfSuperusers] = 2;
            ++changed;
        }
        ForEachOwnChild(*n, [&](GodNode& c) { work.push_back(&c); });
    }
    return changed;
}

std::size_t conf_LowerBelow(GodNode& node, const std::string& user)
{
    std::size_t dropped = 0;
    const int32_t level = confdetail::level_of(node, user);
    std::vector<GodNode*> work;
    ForEachOwnChild(node, [&](GodNode& c) { work.push_back(&c); });
    while (!work.empty()) {
        GodNode* n = work.back();
        work.pop_back();
        if (n->is_link())
            continue;
        const auto it = n->rights().find(user);
        // An entry goes when it is strictly higher. With level 1 on `node`, a child at 2 loses its
        // entry and reads 1 from above, while a child at 1 or 0 keeps its own. A node that loses
        // its entry under a child at 0 reads 0.
        if (it != n->rights().end() && it->second > level) {
            n->rights().erase(it);
            ++dropped;
        }
        ForEachOwnChild(*n, [&](GodNode& c) { work.push_back(&c); });
    }
    return dropped;
}

std::size_t conf_DropStrayZeroLevels(GodNode& root)
{
    std::size_t dropped = 0;
    // (node, depth below the root, whether it is a list, entry or query where a 0 is meant)
    struct Item {
        GodNode* node;
        int depth;
        bool tree_environment;
        bool tree_requester;
    };
    std::vector<Item> work{{&root, 0, false, false}};
    while (!work.empty()) {
        const Item item = work.back();
        work.pop_back();
        GodNode& n = *item.node;
        if (n.is_link())
            continue;
        // A 0 is kept on the root, on the lists (depth 2) and entries (depth 3) of environment,
        // and on the children of requester (depth 2). So a 0 on environment/Equip_List/e1 stays,
        // while one on a child of e1 (depth 4) or on environment itself (depth 1) is dropped.
        const bool meant = item.depth == 0 || (item.tree_environment && (item.depth == 2 || item.depth == 3)) ||
                           (item.tree_requester && item.depth == 2);
        if (!meant) {
            for (auto it = n.rights().begin(); it != n.rights().end();) {
                if (it->second == 0 && it->first != kConfSuperusers) {
                    it = n.rights().erase(it);
                    ++dropped;
                } else {
                    ++it;
                }
            }
        }
        if (auto* map = n.smp_map()) {
            for (auto& [key, c] : *map) {
                // The tree is recognised by its key directly below the root, and everything
                // beneath inherits the answer; a node called environment further down changes
                // nothing.
                const bool env = item.depth == 0 ? key == "environment" : item.tree_environment;
                const bool req = item.depth == 0 ? key == "requester" : item.tree_requester;
                work.push_back({c.get(), item.depth + 1, env, req});
            }
        } else {
            ForEachOwnChild(n, [&](GodNode& c) {
                work.push_back({&c, item.depth + 1, item.tree_environment, item.tree_requester});
            });
        }
    }
    return dropped;
}

int32_t conf_LevelOf(const GodNode& node, const std::string& user)
{
    return confdetail::level_of(node, user);
}

// Stops at the first node that refuses, counted from `from`. For the path process, Job_List, j1
// with j1 missing and level 1 on `from` and process, level 2 on Job_List allows the write, while
// level 1 there returns the key text of Job_List. An empty path asks for level 2 on `from`.
std::optional<std::string> conf_WriteRefusedAt(const GodNode& from, std::initializer_list<std::string_view> path,
                                               const std::string& user)
{
    if (user == kConfSuperusers)
        return std::nullopt;
    const GodNode* node = &from;
    for (std::string_view key : path) {
        const int32_t level = conf_LevelOf(*node, user);
        if (level < 1)
            return node->key_text();
        const GodNode* next = node->find_child(key);
        if (!next) {
            // Made from here on, each new node for the user with the level it holds here.
            if (level < 2)
                return node->key_text();
            return std::nullopt;
        }
        node = next;
    }
    if (conf_LevelOf(*node, user) < 2)
        return node->key_text();
    return std::nullopt;
}

std::optional<std::string> conf_DeleteRefusedAt(const GodNode& from, std::initializer_list<std::string_view> path,
                                                const std::string& user)
{
    if (user == kConfSuperusers)
        return std::nullopt;
    const GodNode* node = &from;
    for (std::string_view key : path) {
        // The child is looked up before the level of its holder is tested, so a missing node gives
        // nullopt even where the user has no passage. conf_WriteRefusedAt tests the level first.
        const GodNode* next = node->find_child(key);
        if (!next)
            return std::nullopt;
        if (conf_LevelOf(*node, user) < 1)
            return node->key_text();
        node = next;
    }
    if (conf_LevelOf(*node, user) < 2)
        return node->key_text();
    return std::nullopt;
}

GodNode::Rights conf_CreatorRights(const GodNode& list, const std::string& user)
{
    GodNode::Rights rights;
    rights[user] = conf_LevelOf(list, user);
    // Written last so that a `user` who is superusers ends with 2, whatever level was read from
    // the list.
    rights[kConfSuperusers] = 2;
    return rights;
}

std::optional<std::string> conf_ChangeRefusedAt(const GodNode& from, const GodNode& node, const std::string& user)
{
    if (user == kConfSuperusers)
        return std::nullopt;
    // Tests the node first and then climbs, so when several nodes refuse, the one nearest to
    // `node` is named. The checks by path name the one nearest to `from`.
    if (conf_LevelOf(node, user) < 2)
        return node.key_text();
    if (&node == &from)
        return std::nullopt;
    for (const GodNode* n = node.parent(); n; n = n->parent()) {
        if (conf_LevelOf(*n, user) < 1)
            return n->key_text();
        if (n == &from)
            return std::nullopt;
    }
    // Reached when the climb runs out of parents without meeting `from`: the node lies elsewhere,
    // and the change is refused.
    return node.key_text();
}

namespace {

const GodNode& RootOf(const GodNode& node)
{
    const GodNode* n = &node;
    while (n->parent())
        n = n->parent();
    return *n;
}

}  // namespace

std::optional<std::string> conf_ListChangeRefusedAt(const GodNode& list, const std::string& user)
{
    return conf_ChangeRefusedAt(RootOf(list), list, user);
}

std::optional<std::string> conf_EntryChangeRefusedAt(const GodNode& list, std::string_view entry,
                                                     const std::string& user)
{
    if (user == kConfSuperusers)
        return std::nullopt;
    // An empty name stands for an entry still to be made, so it is judged by the list, like a name
    // the list does not hold.
    const GodNode* existing = entry.empty() ? nullptr : list.find_child(entry);
    if (existing)
        return conf_ChangeRefusedAt(RootOf(list), *existing, user);
    return conf_ListChangeRefusedAt(list, user);
}

std::string conf_RefusalText(const std::string& profile, const std::string& what)
{
    return "Your profile \"" + profile + "\" does not allow changes to " + what + ".";
}

std::string conf_EntryText(std::string_view list, std::string_view entry)
{
    if (const ListName* n = FindListName(list))
        return std::string("the ") + n->words + " \"" + std::string(entry) + "\"";
    return "\"" + std::string(entry) + "\" in " + std::string(list);
}

std::string conf_ListText(std::string_view list)
{
    if (const ListName* n = FindListName(list))
        return std::string("the ") + n->plural;
    return "the list \"" + std::string(list) + "\"";
}

std::string conf_EntriesText(std::string_view list, const std::vector<std::string>& entries)
{
    if (entries.size() == 1)
        return conf_EntryText(list, entries.front());
    if (entries.empty())
        return conf_ListText(list);
    std::string names;
    for (const std::string& e : entries)
        names += (names.empty() ? "\"" : ", \"") + e + "\"";
    if (const ListName* n = FindListName(list))
        return std::string("the ") + n->plural + " " + names;
    return names + " in " + std::string(list);
}

bool conf_IsRightsRefusal(std::string_view message)
{
    constexpr std::string_view denied = " access denied";
    // The length test must run before the last substr: with fewer than the 14 characters of the
    // ending, the subtraction would wrap and substr would throw. It also keeps the start and the
    // ending from sharing the space in "#Key access denied", which has 18 characters where 5 + 14
    // = 19 are needed.
    if (message.substr(0, 5) == "#Key " && message.size() >= 5 + denied.size() &&
        message.substr(message.size() - denied.size()) == denied)
        return true;
    return message.substr(0, 16) == "#Cannot write in";
}

std::string conf_UserMessage(const std::string& message, const std::string& profile, const std::string& what)
{
    return conf_IsRightsRefusal(message) ? conf_RefusalText(profile, what) : message;
}

// ---- what a profile may see -------------------------------------------------------------

namespace {

bool may_view_own(const GodNode& node, const std::string& user)
{
    // Superusers see every entry but one a tree explicitly gives them level 0 on (their level 2
    // is not written on every node of a tree the console did not repair).
    if (user == kConfSuperusers) {
        // Looks at written entries alone. conf_LevelOf would give 0 where no entry exists on the
        // node or above it, and such nodes must stay visible to superusers.
        for (const GodNode* n = &node; n && n->parent(); n = n->parent())
            if (const auto it = n->rights().find(user); it != n->rights().end() && it->second < 1)
                return false;
        return true;
    }
    // Each node below the root is tested because an entry's own level covers the one above it: an
    // entry at 1 in a list at 0 has level 1, yet the list hides it. Asked about the root itself,
    // the answer is true.
    for (const GodNode* n = &node; n && n->parent(); n = n->parent())
        if (conf_LevelOf(*n, user) < 1)
            return false;
    return true;
}

// The entry of a collect or a reference log (process/Collect_List/c, process/LogFile_List/l)
// that `node` is or lies in; null for any other node.
const GodNode* holder_of_equipment_name(const GodNode& node)
{
    // Climbs until `n` lies exactly three levels below the root, as in process/Collect_List/c; the
    // test on the parents passes over other depths. A node inside c gives c, while the list itself
    // gives null.
    for (const GodNode* n = &node; n && n->parent(); n = n->parent()) {
        const GodNode* list = n->parent();
        const GodNode* tree = list->parent();
        if (!tree || !tree->parent() || tree->parent()->parent())
            continue;
        const std::string listKey = list->key_in_parent().second;
        if ((listKey == "Collect_List" || listKey == "LogFile_List") && tree->key_in_parent().second == "process")
            return n;
    }
    return nullptr;
}

// The entry a link child `key` of `entry` points to; null when it is no link.
const GodNode* linked(const GodNode& entry, std::string_view key)
{
    const GodNode* child = entry.find_child(key);
    return child && child->is_link() ? child->target() : nullptr;
}

}  // namespace

// An absent link does not hide the equipment. With level 1 on the equipment and on its gateway,
// level 0 on the collector the gateway links to still hides it.
bool conf_MayViewEquipment(const GodNode& equipment, const std::string& user)
{
    if (!may_view_own(equipment, user))
        return false;
    const GodNode* collector = linked(equipment, "Collector");
    if (collector && !may_view_own(*collector, user))
        return false;
    if (const GodNode* gateway = linked(equipment, "Gateway")) {
        if (!may_view_own(*gateway, user))
            return false;
        if (const GodNode* above = linked(*gateway, "Collector"); above && !may_view_own(*above, user))
            return false;
    }
    return true;
}

bool conf_MayViewNamedEquipment(const GodNode& root, std::string_view name, const std::string& user)
{
    const GodNode* environment = root.find_child("environment");
    const GodNode* list = environment ? environment->find_child("Equip_List") : nullptr;
    const GodNode* equipment = list ? list->find_child(name) : nullptr;
    return !equipment || conf_MayViewEquipment(*equipment, user);
}

bool conf_MayView(const GodNode& node, const std::string& user)
{
    if (!may_view_own(node, user))
        return false;
    // A collect or a reference log names its equipment: it is seen with it or not at all.
    if (const GodNode* holder = holder_of_equipment_name(node)) {
        // The name counts when it is a plain string. Where it is missing, of another kind or a
        // link, the entry is judged by levels alone.
        const GodNode* name = holder->find_child("Equipment");
        const GodNode* root = holder;
        while (root->parent())
            root = root->parent();
        if (name && name->is_str() && !name->is_link() && !conf_MayViewNamedEquipment(*root, name->str_value(), user))
            return false;
    }
    return true;
}

std::vector<std::string> conf_VisibleKeys(const GodNode& list, const std::string& user)
{
    std::vector<std::string> keys;
    // The list and the nodes above it are tested once here, which lets most entries below be
    // tested by their own level.
    if (!conf_MayView(list, user))
        return keys;
    const bool everyone = user == kConfSuperusers;
    auto visit = [&](const GodNode& entry, std::string key) {
        // superusers take the full check, since conf_LevelOf may give 0 in a tree without entries.
        // Collects and reference logs take it too, for the equipment they name.
        if (everyone ? conf_MayView(entry, user)
                     : conf_LevelOf(entry, user) >= 1 && (!holder_of_equipment_name(entry) || conf_MayView(entry, user)))
            keys.push_back(std::move(key));
    };
    if (const auto* map = list.smp_map()) {
        for (const auto& [key, entry] : *map)
            visit(*entry, key);
    } else if (const auto* imp = list.imp_map()) {
        for (const auto& [key, entry] : *imp)
            visit(*entry, std::to_string(key));
    } else if (const auto* vec = list.vec_list()) {
        for (size_t i = 0; i < vec->size(); ++i)
            visit(*(*vec)[i], std::to_string(i));
    }
    return keys;
}

bool conf_IsVisibleEntry(const GodNode& list, std::string_view key, const std::string& user)
{
    const GodNode* entry = list.find_child(key);
    // conf_MayView climbs through the parents, so the levels above the entry count without a
    // separate test here.
    return entry && conf_MayView(*entry, user);
}

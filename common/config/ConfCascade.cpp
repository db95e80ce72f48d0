// Rights by path and the cascades that rewrite names across the trees.

#include "common/config/ConfCascade.h"
#include "common/config/ConfigMainFile.h"

#include "common/config/ConfInternal.h"
#include "common/config/ConfRights.h"
#include "common/config/ConfigHooks.h"
#include "common/config/ConfigSet.h"
#include "common/config/GodGlobals.h"
#include "common/config/GodNode.h"
#include "common/platform/Prompt.h"

#include <algorithm>
#include <charconv>
#include <utility>
#include <vector>

using namespace confdetail;

namespace {

const std::string kSuperusers = "superusers";

// "<the users> name(s) it.": the entries that name one, by list.
std::string named_by(const std::vector<ConfCascadeEntry>& users);

std::string decimal(long long value)
{
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

// The entry named by the deepest non-null argument, reached by guarded access over existing
// nodes from g_god; null when it does not exist or cannot be reached.
GodNode* locate(const char* tree, const char* section, const char* key, const char* subkey, const char* subsubkey)
{
    if (!tree || !section)
        return nullptr;
    GodNode* node = &g_god;
    for (const char* k : {tree, section, key, subkey, subsubkey}) {
        if (!k)
            break;
        node = guarded_existing(*node, k);
        if (!node)
            return nullptr;
    }
    return node;
}

// Guarded access over existing nodes only.
GodNode* guarded_existing_path(GodNode& start, std::initializer_list<std::string_view> keys)
{
    GodNode* node = &start;
    for (std::string_view k : keys) {
        node = guarded_existing(*node, k);
        if (!node)
            return nullptr;
    }
    return node;
}

// The children of a container with their key texts, in key (index) order.
std::vector<std::pair<std::string, GodNode*>> children_of(GodNode* node)
{
    std::vector<std::pair<std::string, GodNode*>> out;
    if (!node)
        return out;
    if (auto* map = node->smp_map()) {
        for (auto& [key, c] : *map)
            out.emplace_back(key, c.get());
    } else if (auto* imp = node->imp_map()) {
        for (auto& [key, c] : *imp)
            out.emplace_back(decimal(key), c.get());
    } else if (auto* vec = node->vec_list()) {
        for (size_t i = 0; i < vec->size(); ++i)
            out.emplace_back(decimal(static_cast<long long>(i)), (*vec)[i].get());
    }
    return out;
}

// A field that holds its own text (a str that is not a link); null otherwise, so that holders
// without the field or with a field of another kind are left unchanged.
GodNode* text_field(GodNode& holder, std::string_view key)
{
    GodNode* field = child(holder, key);
    if (!field || field->is_link() || !field->is_str())
        return nullptr;
    return field;
}

// The names of a ';'-separated list; a last name without ';' counts, empty pieces do not.
std::vector<std::string> split_names(const std::string& list)
{
    std::vector<std::string> names;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(';', start);
        if (end == std::string::npos)
            end = list.size();
        if (end > start)
            names.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

std::string renamed(const std::string& name, const std::string& newType)
{
    return newType + "->" + conf_FilterRest(name);
}

// g_god acts as "superusers" for the lifetime of the object, then as the current profile.
class ActAsSuperusers {
public:
    ActAsSuperusers() { g_god.set_user(kSuperusers); }
    ~ActAsSuperusers() { g_god.set_user(confCurrentProfile()); }
    ActAsSuperusers(const ActAsSuperusers&) = delete;
    ActAsSuperusers& operator=(const ActAsSuperusers&) = delete;
};

ConfCascadePlan* t_plan = nullptr;

// The cascade running is about to change (or delete) the entry `key` of `list`, `holder`: in a
// plan it is noted and false is returned (nothing may be changed); otherwise true. `unusable`:
// the change leaves the entry unable to do what those who name it ask of it (a collect left
// without its log format).
bool changing(const GodNode& holder, const std::string& list, const std::string& key, bool deleted = false,
              bool unusable = false)
{
    if (!t_plan)
        return true;
    t_plan->Note(holder, list, key, deleted, unusable);
    return false;
}

// What one cascade wrote, recorded once it is done: each entry once (confMergeHistory), under the
// history's module of its list. A cascade run inside another adds to the outer one's.
class Written {
public:
    Written() : m_outer(t_written) { t_written = this; }
    ~Written()
    {
        t_written = m_outer;
        if (m_outer) {
            m_outer->m_entries.insert(m_outer->m_entries.end(), m_entries.begin(), m_entries.end());
            return;
        }
        confMergeHistory(m_entries);
        for (const ConfHistoryEntry& e : m_entries)
            confAddHistory(e.action, e.module, e.item, e.text);
    }
    Written(const Written&) = delete;
    Written& operator=(const Written&) = delete;

    // The entry `key` of `list` was changed (renamed to `newKey` when given) or deleted.
    static void Note(const std::string& list, const std::string& key, bool deleted = false,
                     const std::string& newKey = {})
    {
        const int action = deleted ? CONF_HISTORY_DELETE : CONF_HISTORY_MODIFY;
        ConfHistoryEntry entry{action, conf_HistoryModule(list), key, newKey == key ? std::string() : newKey};
        if (t_written)
            t_written->m_entries.push_back(std::move(entry));
        else
            confAddHistory(entry.action, entry.module, entry.item, entry.text);
    }

private:
    static thread_local Written* t_written;
    Written* m_outer;
    std::vector<ConfHistoryEntry> m_entries;
};
thread_local Written* Written::t_written = nullptr;

// The places outside Logs and the collects where a log format is named by its full name, each
// found in the entries of a list: `field` of the entry itself, or of each element of its
// vector `elements`; `when`, when given, picks the elements that name a format.
struct FormatReference {
    const char* tree;
    const char* module;    // the list below the tree: its history key and words
    const char* elements;  // null: the field is the entry's own
    const char* field;
    bool withField;        // the text is the format's name, "->" and a field of it
    bool (*when)(const GodNode& element);
};

bool applies_a_format(const GodNode& step)
{
    const GodNode* type = step.find_child("Type");
    return type && type->is_int() && type->int_value() == 0;  // an Apply Filter step
}

const FormatReference kFormatReferences[] = {
    {"process", "Job_List", "Jobs", "Name", false, applies_a_format},
    {"alert", "alerts", "rules", "name", true, nullptr},
    {"process", "Summary_List", nullptr, "filter_name", false, nullptr},
    {"process", "Rule_List", nullptr, "filter", false, nullptr},
};

// The text fields of the entry `entry` that `ref` reads.
std::vector<GodNode*> reference_fields(GodNode& entry, const FormatReference& ref)
{
    std::vector<GodNode*> fields;
    if (!ref.elements) {
        if (GodNode* f = text_field(entry, ref.field))
            fields.push_back(f);
        return fields;
    }
    for (auto& [index, element] : children_of(child(entry, ref.elements))) {
        if (ref.when && !ref.when(*element))
            continue;
        if (GodNode* f = text_field(*element, ref.field))
            fields.push_back(f);
    }
    return fields;
}

// The log format a reference's text names.
std::string referenced_format(const std::string& text, bool withField)
{
    if (!withField)
        return text;
    const size_t last = text.rfind("->");
    return last == std::string::npos ? std::string() : text.substr(0, last);
}

// The rename steps: every name of the type `oldType` takes the type `newType`.
void rename_type(const std::string& oldType, const std::string& newType)
{
    // 1. Log formats: their Name, by guarded access.
    if (GodNode* filters = guarded_existing_path(g_god, {"Logs", "Filters"})) {
        for_each_filter_name(*filters, [&](size_t index, GodNode& name, const std::string& read) {
            if (conf_FilterTypePart(read) != oldType)
                return;
            const std::string newName = renamed(read, newType);
            const GodNode* format = name.parent() ? name.parent() : &name;
            if (!changing(*format, "Filters", read))
                return;
            (void)index;
            if (GodNode::is_ok_status(name.put(newName)))
                Written::Note("Filters", read, false, newName);
        });
    }
    // 2. Signatures: every name of their FilterList.
    for (auto& [key, signature] : children_of(lookup(g_god, {"Logs", "Signatures"}))) {
        GodNode* list = text_field(*signature, "FilterList");
        if (!list)
            continue;
        std::string rebuilt;
        bool named = false;
        for (const std::string& name : split_names(list->str_value())) {
            const bool of = conf_FilterTypePart(name) == oldType;
            named = named || of;
            rebuilt += of ? renamed(name, newType) : name;
            rebuilt += ';';
        }
        if (!named || !changing(*signature, "Signatures", key))
            continue;
        list->set_str(rebuilt);
        Written::Note("Signatures", key);
    }
    // 3. Collects: their Filter.
    for (auto& [key, collect] : children_of(lookup(g_god, {"process", "Collect_List"}))) {
        GodNode* filter = text_field(*collect, "Filter");
        if (!filter || conf_FilterTypePart(filter->str_value()) != oldType)
            continue;
        if (!changing(*collect, "Collect_List", key))
            continue;
        filter->set_str(renamed(filter->str_value(), newType));
        Written::Note("Collect_List", key);
    }
    // 4. Queries: the equiptype of each statement.
    for (auto& [key, query] : children_of(child(g_god, "requester"))) {
        bool named = false;
        for (auto& [index, statement] : children_of(child(*query, "statements"))) {
            GodNode* type = text_field(*statement, "equiptype");
            named = named || (type && type->str_value() == oldType);
        }
        if (!named || !changing(*query, "requester", key))
            continue;
        for (auto& [index, statement] : children_of(child(*query, "statements"))) {
            GodNode* type = text_field(*statement, "equiptype");
            if (type && type->str_value() == oldType)
                type->set_str(newType);
        }
        Written::Note("requester", key);
    }
    // 5. Job steps, alert rules, summaries and mapping rules that name a format of the type.
    for (const FormatReference& ref : kFormatReferences) {
        for (auto& [key, entry] : children_of(lookup(g_god, {ref.tree, ref.module}))) {
            std::vector<GodNode*> of;
            for (GodNode* field : reference_fields(*entry, ref))
                if (const std::string format = referenced_format(field->str_value(), ref.withField);
                    !format.empty() && format.find('>') != std::string::npos && conf_FilterTypePart(format) == oldType)
                    of.push_back(field);
            if (of.empty() || !changing(*entry, ref.module, key))
                continue;
            for (GodNode* field : of)
                field->set_str(renamed(field->str_value(), newType));
            Written::Note(ref.module, key);
        }
    }
}

// Deletes the holders `keys` of the list at `listPath`, each found again (a deletion may take
// other nodes with it). The list is walked before anything is deleted.
void delete_holders(std::initializer_list<std::string_view> listPath, const std::vector<std::string>& keys)
{
    for (const std::string& key : keys) {
        GodNode* list = lookup(g_god, listPath);
        GodNode* holder = list ? child(*list, key) : nullptr;
        if (!holder)
            continue;
        holder->clear();
        if ((list = lookup(g_god, listPath)) != nullptr)
            list->erase(key);
    }
}

}  // namespace

// ---- rights by path -------------------------------------------------------------------

int getPrivatePerm(const char* user, const char* tree, const char* section, const char* key, const char* subkey,
                   const char* subsubkey)
{
    if (!user || !*user)
        return 0;
    GodNode* entry = locate(tree, section, key, subkey, subsubkey);
    return entry ? entry->get_right(user) : -1;
}

int setPrivatePerm(const char* user, int level, const char* tree, const char* section, const char* key,
                   const char* subkey, const char* subsubkey)
{
    GodNode* entry = locate(tree, section, key, subkey, subsubkey);
    if (!entry || !user)
        return -1;
    entry->set_right(user, level);
    conf_LowerBelow(*entry, user);
    const std::string_view t = tree;
    if (t == "environment" || t == "process")
        return 1;
    promptMessage("Tessaron", "Conf inconnue pour setPrivatePerm " + std::string(t), PromptIcon::Warning);
    return -1;
}

std::string getPrivateAliases(const char* tree, const char* section, const char* key, const char* subkey,
                              const char* subsubkey)
{
    GodNode* entry = locate(tree, section, key, subkey, subsubkey);
    return entry ? entry->alias_list() : std::string();
}

bool conf_RemoveUserRights(const std::string& user)
{
    g_god.remove_right_recursive(user);
    // Every tree and the root lose the name: all of them are written, admin included.
    return conf_StoreEveryTree();
}

void conf_GrantRequesterAccess(const std::string& user)
{
    std::vector<std::pair<GodNode*, int32_t>> kept;
    for (auto& [key, query] : children_of(child(g_god, "requester"))) {
        // The query's own entry is kept: the level of requester, given below, must not change
        // it. A query made before the profile, without one, is the work of another: the profile
        // may see and run it (level 1) but not change or delete it.
        const auto own = query->rights().find(user);
        if (own != query->rights().end())
            kept.emplace_back(query, own->second);
        else if (user != kSuperusers)
            kept.emplace_back(query, 1);
    }
    if (user == kSuperusers) {
        // The administrators' level 2 is never lowered.
        g_god.grant_right_recursive(user);
    } else {
        // Passage (level 1) through every tree and list, so that the levels the profile is
        // given on the lists of the environment reach it; level 2 only on the root and on the
        // tree of the queries, where every profile may create its own. Writing anywhere else
        // is for the lists and entries the profile is given Modify on.
        g_god.rights()[user] = 2;
        for (auto& [treeKey, tree] : children_of(&g_god)) {
            const int32_t level = treeKey == "requester" ? 2 : 1;
            tree->rights()[user] = level;
            if (tree->is_link())
                continue;
            for (auto& [key, node] : children_of(tree))
                node->rights()[user] = level;
        }
    }
    for (auto& [query, level] : kept)
        query->set_right(user, level);
}

// ---- cascades -----------------------------------------------------------------------------

std::string conf_HistoryModule(const std::string& list)
{
    static const std::pair<const char*, const char*> kModules[] = {
        {"Job_List", "Jobs"},       {"alerts", "rules"},         {"Summary_List", "summary"},
        {"Rule_List", "datamapping"}, {"Report_List", "reports"}, {"task", "Scheduler"},
    };
    for (const auto& [from, module] : kModules)
        if (list == from)
            return module;
    return list;
}

std::string conf_FilterTypePart(const std::string& name)
{
    const size_t arrow = name.find('>');
    if (arrow == std::string::npos)
        return name;
    return name.substr(0, arrow == 0 ? 0 : arrow - 1);
}

std::string conf_FilterRest(const std::string& name)
{
    const size_t arrow = name.find('>');
    if (arrow == std::string::npos)
        return name;
    return name.substr(arrow + 1);
}

namespace {

// The collects whose EquipType is `oldName` take `newName`.
void retype_collects(const std::string& oldName, const std::string& newName)
{
    if (oldName.empty() || oldName == newName)
        return;
    for (auto& [key, collect] : children_of(lookup(g_god, {"process", "Collect_List"}))) {
        GodNode* type = text_field(*collect, "EquipType");
        if (!type || type->str_value() != oldName || !changing(*collect, "Collect_List", key))
            continue;
        type->set_str(newName);
        Written::Note("Collect_List", key);
    }
}

}  // namespace

// ---- plans ---------------------------------------------------------------------------------

ConfCascadePlan::ConfCascadePlan()
{
    t_plan = this;
}

ConfCascadePlan::~ConfCascadePlan()
{
    if (t_plan == this)
        t_plan = nullptr;
}

ConfCascadePlan* ConfCascadePlan::Open()
{
    return t_plan;
}

void ConfCascadePlan::Note(const GodNode& node, const std::string& list, const std::string& key, bool deleted,
                           bool unusable)
{
    for (ConfCascadeEntry& e : m_entries) {
        if (e.node == &node) {
            e.deleted = e.deleted || deleted;
            e.unusable = e.unusable || unusable;
            return;
        }
    }
    m_entries.push_back({list, key, deleted, &node, unusable});
}

void ConfCascadePlan::NoteReached(const GodNode& node, const std::string& list, const std::string& key)
{
    for (const ConfCascadeEntry& e : m_reached)
        if (e.node == &node)
            return;
    m_reached.push_back({list, key, false, &node, true});
}

std::vector<ConfNamedEntry> ConfCascadePlan::NamedByOthers() const
{
    std::vector<ConfNamedEntry> named;
    std::vector<ConfCascadeEntry> asked = m_entries;
    asked.insert(asked.end(), m_reached.begin(), m_reached.end());
    for (size_t i = 0; i < asked.size(); ++i) {
        const ConfCascadeEntry& e = asked[i];
        if (!e.deleted && !e.unusable)
            continue;
        // Reached, but written by the cascade too: asked as what the cascade does to it.
        if (i >= m_entries.size() && std::any_of(m_entries.begin(), m_entries.end(),
                                                  [&](const ConfCascadeEntry& o) { return o.node == e.node; }))
            continue;
        // Those the same cascade deletes too name nothing afterwards.
        std::vector<ConfCascadeEntry> users;
        for (ConfCascadeEntry& user : conf_EntryUsers(e.list, e.key)) {
            const bool goes = std::any_of(m_entries.begin(), m_entries.end(),
                                          [&](const ConfCascadeEntry& o) { return o.deleted && o.node == user.node; });
            if (!goes)
                users.push_back(std::move(user));
        }
        if (!users.empty())
            named.push_back({e, std::move(users), i >= m_entries.size()});
    }
    return named;
}

std::vector<ConfCascadeEntry> ConfCascadePlan::RefusedTo(const std::string& user) const
{
    std::vector<ConfCascadeEntry> refused;
    for (const ConfCascadeEntry& e : m_entries)
        if (e.node && conf_ChangeRefusedAt(g_god, *e.node, user))
            refused.push_back(e);
    return refused;
}

std::string conf_CascadeEntriesText(const std::vector<ConfCascadeEntry>& entries)
{
    // By list in the order the lists are first reached; the changed before the deleted.
    std::vector<std::pair<std::string, bool>> order;
    for (const ConfCascadeEntry& e : entries)
        if (std::find(order.begin(), order.end(), std::make_pair(e.list, e.deleted)) == order.end())
            order.emplace_back(e.list, e.deleted);
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return !a.second && b.second; });
    std::string text;
    for (const auto& [list, deleted] : order) {
        std::vector<std::string> keys;
        for (const ConfCascadeEntry& e : entries)
            if (e.list == list && e.deleted == deleted)
                keys.push_back(e.key);
        std::string sentence = conf_EntriesText(list, keys);
        if (!sentence.empty() && sentence[0] >= 'a' && sentence[0] <= 'z')
            sentence[0] = static_cast<char>(sentence[0] - 'a' + 'A');
        text += "\n" + sentence + (deleted ? " would be deleted with it." : " would be changed with it.");
    }
    return text;
}

std::string conf_CascadeRefusalText(const std::string& what, const std::string& done, const ConfCascadeCheck& check,
                                    const std::string& profile)
{
    std::string head = what;
    if (!head.empty() && head[0] >= 'a' && head[0] <= 'z')
        head[0] = static_cast<char>(head[0] - 'a' + 'A');
    // The refused entries, by list in the order they were reached.
    std::string refused;
    std::vector<std::string> lists;
    for (const ConfCascadeEntry& e : check.refused)
        if (std::find(lists.begin(), lists.end(), e.list) == lists.end())
            lists.push_back(e.list);
    for (const std::string& list : lists) {
        std::vector<std::string> keys;
        for (const ConfCascadeEntry& e : check.refused)
            if (e.list == list)
                keys.push_back(e.key);
        refused += (refused.empty() ? "" : " and ") + conf_EntriesText(list, keys);
    }
    std::string text = head + " is not " + done + "." + conf_CascadeEntriesText(check.entries);
    // An entry the cascade would delete or leave unusable while others name it: as its own
    // delete says it.
    for (const ConfNamedEntry& n : check.named) {
        if (n.reached) {
            // Not written, but left unable to collect.
            std::string entry = conf_EntryText(n.entry.list, n.entry.key);
            if (!entry.empty() && entry[0] >= 'a' && entry[0] <= 'z')
                entry[0] = static_cast<char>(entry[0] - 'a' + 'A');
            text += "\n" + entry + " would be left without its collector: " + named_by(n.users);
            continue;
        }
        text += "\n" + conf_UsersRefusalText(conf_EntryText(n.entry.list, n.entry.key), n.users,
                                             n.entry.deleted ? "deleted" : "changed");
    }
    if (!refused.empty())
        text += "\n" + conf_RefusalText(profile, refused);
    return text;
}

// ---- cascades ------------------------------------------------------------------------------

void conf_OnEquipTypeNameChanged(const std::string& oldName, const std::string& newName)
{
    Written written;
    ActAsSuperusers superusers;
    retype_collects(oldName, newName);
}

bool conf_OnEquipTypeDeleted(const std::string& alias, const std::string& typeName)
{
    Written written;
    {
        ActAsSuperusers superusers;
        rename_type(alias, "(NoType)");
        retype_collects(typeName, "(NO TYPE)");
    }
    if (t_plan)
        return true;  // a plan writes nothing
    bool all = true;
    for (const char* name : {"Logs", "environment", "process", "requester", "alert"}) {
        if (!g_god.has_key(name))
            continue;  // no such tree: nothing to write
        GodNode* tree = guarded_existing(g_god, name);
        all = (tree && conf_WriteTreeFile(*tree)) && all;
    }
    confRefillLogFormatList();
    return all;
}

void conf_OnAliasRenamed(const std::string& oldAlias, const std::string& newAlias)
{
    if (newAlias.empty() || oldAlias == newAlias)
        return;
    Written written;
    {
        ActAsSuperusers superusers;
        rename_type(oldAlias, newAlias);
    }
    if (!t_plan)
        confRefillLogFormatList();
}

void conf_OnEquipTypeRenamed(const std::string& typeKey, const std::string& oldAlias)
{
    std::string newAlias;
    {
        ActAsSuperusers superusers;
        if (GodNode* alias = guarded_existing_path(g_god, {"environment", "Admin_List", typeKey, "AliasName"})) {
            std::string value;
            newAlias = alias->fetch(value);
        }
    }
    // A failed read gives a message, never a name: nothing is renamed then.
    if (!newAlias.empty() && newAlias[0] != '#')
        conf_OnAliasRenamed(oldAlias, newAlias);
    else if (!t_plan)
        confRefillLogFormatList();
}

std::vector<ConfCascadeEntry> conf_FormatUsers(const std::string& name)
{
    std::vector<ConfCascadeEntry> users;
    for (const FormatReference& ref : kFormatReferences) {
        for (auto& [key, entry] : children_of(lookup(g_god, {ref.tree, ref.module}))) {
            for (GodNode* field : reference_fields(*entry, ref)) {
                if (referenced_format(field->str_value(), ref.withField) == name) {
                    users.push_back({ref.module, key, false, entry});
                    break;
                }
            }
        }
    }
    for (auto& [key, query] : children_of(child(g_god, "requester"))) {
        for (auto& [index, statement] : children_of(child(*query, "statements"))) {
            const GodNode* type = text_field(*statement, "equiptype");
            const GodNode* logs = text_field(*statement, "Logs");
            if (type && logs && type->str_value() + "->" + logs->str_value() == name) {
                users.push_back({"requester", key, false, query});
                break;
            }
        }
    }
    return users;
}

std::vector<ConfCascadeEntry> conf_EntryUsers(const std::string& list, const std::string& name)
{
    if (list == "Filters")
        return conf_FormatUsers(name);
    std::vector<ConfCascadeEntry> users;
    const auto add = [&users](const std::string& usingList, const std::string& key, const GodNode* node) {
        for (const ConfCascadeEntry& e : users)
            if (e.node == node)
                return;
        users.push_back({usingList, key, false, node});
    };
    // The kinds of job steps (their "Type") and the list the item each names belongs to.
    static const std::pair<int32_t, const char*> kStepLists[] = {
        {1, "Signatures"}, {2, "requester"}, {3, "Collect_List"}, {4, "Rule_List"}, {5, "alerts"},
        {6, "Tools"},      {7, "actions"},   {8, "Summary_List"}, {9, "Report_List"}, {10, "Chart_List"},
    };
    int32_t kind = -1;
    for (const auto& [k, l] : kStepLists)
        if (list == l)
            kind = k;
    if (kind >= 0) {
        for (auto& [key, job] : children_of(lookup(g_god, {"process", "Job_List"}))) {
            for (auto& [index, step] : children_of(child(*job, "Jobs"))) {
                const GodNode* type = step->find_child("Type");
                const GodNode* item = text_field(*step, "Name");
                if (type && type->is_int() && type->int_value() == kind && item && item->str_value() == name)
                    add("Job_List", key, job);
            }
        }
    }
    if (list == "Job_List") {
        for (auto& [index, task] : children_of(lookup(g_god, {"process", "Scheduler", "task"}))) {
            const GodNode* item = text_field(*task, "item");
            const GodNode* taskName = text_field(*task, "name");
            if (item && item->str_value() == name)
                add("task", taskName ? taskName->str_value() : index, task);
        }
    }
    if (list == "actions" || list == "Collect_List") {
        for (auto& [key, alert] : children_of(lookup(g_god, {"alert", "alerts"}))) {
            if (list == "Collect_List") {
                const GodNode* source = text_field(*alert, "source");
                if (source && source->str_value() == "[COL] " + name)
                    add("alerts", key, alert);
                continue;
            }
            for (auto& [index, action] : children_of(child(*alert, "actions"))) {
                const GodNode* actionName = text_field(*action, "name");
                if (actionName && actionName->str_value() == name)
                    add("alerts", key, alert);
            }
        }
    }
    return users;
}

std::string conf_UsersRefusalText(const std::string& what, const std::vector<ConfCascadeEntry>& users,
                                  const std::string& done)
{
    std::string head = what;
    if (!head.empty() && head[0] >= 'a' && head[0] <= 'z')
        head[0] = static_cast<char>(head[0] - 'a' + 'A');
    return head + " is not " + done + ": " + named_by(users);
}

namespace {

std::string named_by(const std::vector<ConfCascadeEntry>& users)
{
    std::vector<std::string> lists;
    for (const ConfCascadeEntry& e : users)
        if (std::find(lists.begin(), lists.end(), e.list) == lists.end())
            lists.push_back(e.list);
    std::string named;
    for (const std::string& list : lists) {
        std::vector<std::string> keys;
        for (const ConfCascadeEntry& e : users)
            if (e.list == list)
                keys.push_back(e.key);
        named += (named.empty() ? "" : ", ") + conf_EntriesText(list, keys);
    }
    return named + (users.size() == 1 ? " names" : " name") + " it.";
}

}  // namespace

std::string conf_DeleteUsersRefusal(const std::string& list, const std::string& name)
{
    const std::vector<ConfCascadeEntry> users = conf_EntryUsers(list, name);
    return users.empty() ? std::string() : conf_UsersRefusalText(conf_EntryText(list, name), users);
}

std::string conf_DeleteAllUsersRefusal(const std::string& list, GodNode* listNode)
{
    std::string refusals;
    for (auto& [key, entry] : children_of(listNode))
        if (const std::string refusal = conf_DeleteUsersRefusal(list, key); !refusal.empty())
            refusals += (refusals.empty() ? "" : "\n") + refusal;
    return refusals;
}

void conf_OnFilterDeleted(const std::string& name)
{
    Written written;
    {
        ActAsSuperusers superusers;
        std::vector<std::string> emptied;
        for (auto& [key, signature] : children_of(lookup(g_god, {"Logs", "Signatures"}))) {
            GodNode* list = text_field(*signature, "FilterList");
            if (!list)
                continue;
            // A signature that names it loses it; one left empty (or empty already) goes.
            const std::vector<std::string> names = split_names(list->str_value());
            if (!names.empty() && std::find(names.begin(), names.end(), name) == names.end())
                continue;
            std::string rebuilt;
            for (const std::string& entry : names) {
                if (entry == name)
                    continue;
                rebuilt += entry;
                rebuilt += ';';
            }
            if (!changing(*signature, "Signatures", key, rebuilt.empty()))
                continue;
            Written::Note("Signatures", key, rebuilt.empty());
            if (rebuilt.empty())
                emptied.push_back(key);
            else
                list->set_str(rebuilt);
        }
        delete_holders({"Logs", "Signatures"}, emptied);

        for (auto& [key, collect] : children_of(lookup(g_god, {"process", "Collect_List"}))) {
            GodNode* filter = text_field(*collect, "Filter");
            // A collect left without its format collects nothing a job or an alert may read.
            if (!filter || filter->str_value() != name || !changing(*collect, "Collect_List", key, false, true))
                continue;
            filter->set_str("(NO FILTER)");
            Written::Note("Collect_List", key);
        }
    }
    if (!t_plan)
        confSignatureListChanged();
}

void conf_OnEquipmentDeleted(const std::string& name)
{
    Written written;
    ActAsSuperusers superusers;
    for (auto& [key, log] : children_of(lookup(g_god, {"process", "LogFile_List"}))) {
        GodNode* equipment = text_field(*log, "Equipment");
        if (!equipment || equipment->str_value() != name || !changing(*log, "LogFile_List", key))
            continue;
        equipment->set_str("(UNDEFINED)");
        Written::Note("LogFile_List", key);
    }
    std::vector<std::string> onIt;
    for (auto& [key, collect] : children_of(lookup(g_god, {"process", "Collect_List"}))) {
        GodNode* equipment = text_field(*collect, "Equipment");
        if (equipment && equipment->str_value() == name && changing(*collect, "Collect_List", key, true)) {
            Written::Note("Collect_List", key, true);
            onIt.push_back(key);
        }
    }
    delete_holders({"process", "Collect_List"}, onIt);
}

EquipmentDeleteCascade conf_EquipmentDeleteCascade(const std::string& name, const std::string& user)
{
    EquipmentDeleteCascade cascade;
    const auto collect = [&](const char* list, std::vector<std::string>& all, std::vector<std::string>& refused) {
        for (auto& [key, holder] : children_of(lookup(g_god, {"process", list}))) {
            GodNode* equipment = text_field(*holder, "Equipment");
            if (!equipment || equipment->str_value() != name)
                continue;
            all.push_back(key);
            if (conf_ChangeRefusedAt(g_god, *holder, user))
                refused.push_back(key);
        }
    };
    collect("Collect_List", cascade.collects, cascade.refusedCollects);
    collect("LogFile_List", cascade.referenceLogs, cascade.refusedReferenceLogs);
    return cascade;
}

void conf_OnEquipmentRenamed(const std::string& oldName, const std::string& newName)
{
    Written written;
    ActAsSuperusers superusers;
    for (const char* list : {"LogFile_List", "Collect_List"}) {
        for (auto& [key, holder] : children_of(lookup(g_god, {"process", list}))) {
            GodNode* equipment = text_field(*holder, "Equipment");
            if (!equipment || equipment->str_value() != oldName || !changing(*holder, list, key))
                continue;
            equipment->set_str(newName);
            Written::Note(list, key);
        }
    }
}

void conf_OnEnvironmentEntryMoved(const std::string& list, const std::string& name)
{
    Written written;
    GodNode* environment = child(g_god, "environment");
    GodNode* moved = environment ? lookup(*environment, {list, name}) : nullptr;
    if (!moved)
        return;
    // Whether `node` lies at or below the entry moved.
    const auto within = [moved](const GodNode* node) {
        for (; node; node = node->parent())
            if (node == moved)
                return true;
        return false;
    };
    for (auto& [listKey, entries] : children_of(environment)) {
        // The aliases are the type's own: its edit and delete change them with it.
        if (listKey == "Alias_List")
            continue;
        for (auto& [key, entry] : children_of(entries)) {
            if (entry == moved)
                continue;
            // A link anywhere in the entry (its own values, not what it links to).
            std::vector<GodNode*> work{entry};
            bool links = entry->is_link() && within(entry->target());
            while (!links && !work.empty()) {
                GodNode* node = work.back();
                work.pop_back();
                for (auto& [k, c] : children_of(node)) {
                    if (c->is_link()) {
                        links = within(c->target());
                        if (links)
                            break;
                    } else {
                        work.push_back(c);
                    }
                }
            }
            if (links && changing(*entry, listKey, key))
                Written::Note(listKey, key);
        }
    }
}

void conf_OnSignatureDeleted(const std::string& name)
{
    (void)name;
    ActAsSuperusers superusers;
}

void conf_OnCollectDeleted(const std::string& name)
{
    (void)name;
    ActAsSuperusers superusers;
}

void conf_OnEnvironmentEntryDeleted(const std::string& list, const std::string& name)
{
    conf_OnEnvironmentEntryMoved(list, name);
    if (!t_plan || (list != "Collector_List" && list != "Gateway_List"))
        return;
    GodNode* environment = child(g_god, "environment");
    GodNode* deleted = environment ? lookup(*environment, {list, name}) : nullptr;
    if (!deleted)
        return;
    // Whether the link `key` of `entry` points at the entry deleted.
    const auto linksTo = [deleted](const GodNode& entry, const char* key) {
        const GodNode* link = entry.find_child(key);
        return link && link->is_link() && link->target() == deleted;
    };
    // The equipments collected through it: assigned to it, or behind a gateway of it.
    std::vector<std::string> equipments;
    for (auto& [key, equipment] : children_of(lookup(*environment, {"Equip_List"}))) {
        bool through = linksTo(*equipment, "Collector") || linksTo(*equipment, "Gateway");
        if (!through && list == "Collector_List") {
            const GodNode* gateway = equipment->find_child("Gateway");
            through = gateway && gateway->is_link() && gateway->target() && linksTo(*gateway->target(), "Collector");
        }
        if (through)
            equipments.push_back(key);
    }
    for (auto& [key, collect] : children_of(lookup(g_god, {"process", "Collect_List"}))) {
        const GodNode* equipment = text_field(*collect, "Equipment");
        if (equipment && std::find(equipments.begin(), equipments.end(), equipment->str_value()) != equipments.end())
            t_plan->NoteReached(*collect, "Collect_List", key);
    }
}

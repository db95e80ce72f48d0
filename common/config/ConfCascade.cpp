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

#include <charconv>
#include <utility>
#include <vector>

using namespace confdetail;

namespace {

const std::string kSuperusers = "superusers";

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

// The four rename steps: every name of the type `oldType` takes the type `newType`.
void rename_type(const std::string& oldType, const std::string& newType)
{
    // 1. Log formats: their Name, by guarded access.
    if (GodNode* filters = guarded_existing_path(g_god, {"Logs", "Filters"})) {
        for_each_filter_name(*filters, [&](size_t, GodNode& name, const std::string& read) {
            if (conf_FilterTypePart(read) != oldType)
                return;
            const std::string newName = renamed(read, newType);
            if (GodNode::is_ok_status(name.put(newName)))
                confAddHistory(CONF_HISTORY_MODIFY, "Filters", newName);
        });
    }
    // 2. Signatures: every name of their FilterList.
    for (auto& [key, signature] : children_of(lookup(g_god, {"Logs", "Signatures"}))) {
        GodNode* list = text_field(*signature, "FilterList");
        if (!list)
            continue;
        std::string rebuilt;
        for (const std::string& name : split_names(list->str_value())) {
            rebuilt += conf_FilterTypePart(name) == oldType ? renamed(name, newType) : name;
            rebuilt += ';';
        }
        if (rebuilt.empty())
            continue;
        list->set_str(rebuilt);
        confAddHistory(CONF_HISTORY_MODIFY, "Signatures", key);
    }
    // 3. Collects: their Filter.
    for (auto& [key, collect] : children_of(lookup(g_god, {"process", "Collect_List"}))) {
        GodNode* filter = text_field(*collect, "Filter");
        if (!filter || conf_FilterTypePart(filter->str_value()) != oldType)
            continue;
        filter->set_str(renamed(filter->str_value(), newType));
        confAddHistory(CONF_HISTORY_MODIFY, "Collect_List", key);
    }
    // 4. Queries: the equiptype of each statement.
    for (auto& [key, query] : children_of(child(g_god, "requester"))) {
        for (auto& [index, statement] : children_of(child(*query, "statements"))) {
            GodNode* type = text_field(*statement, "equiptype");
            if (!type || type->str_value() != oldType)
                continue;
            type->set_str(newType);
            confAddHistory(CONF_HISTORY_MODIFY, "requester", key);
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
        if (!type || type->str_value() != oldName)
            continue;
        type->set_str(newName);
        confAddHistory(CONF_HISTORY_MODIFY, "Collect_List", key);
    }
}

}  // namespace

void conf_OnEquipTypeNameChanged(const std::string& oldName, const std::string& newName)
{
    ActAsSuperusers superusers;
    retype_collects(oldName, newName);
}

bool conf_OnEquipTypeDeleted(const std::string& alias, const std::string& typeName)
{
    {
        ActAsSuperusers superusers;
        rename_type(alias, "(NoType)");
        retype_collects(typeName, "(NO TYPE)");
    }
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

void conf_OnEquipTypeRenamed(const std::string& typeKey, const std::string& oldAlias)
{
    {
        ActAsSuperusers superusers;
        if (GodNode* alias = guarded_existing_path(g_god, {"environment", "Admin_List", typeKey, "AliasName"})) {
            std::string value;
            const std::string newAlias = alias->fetch(value);
            // A failed read gives a message, never a name: nothing is renamed then.
            if (!newAlias.empty() && newAlias[0] != '#')
                rename_type(oldAlias, newAlias);
        }
    }
    confRefillLogFormatList();
}

void conf_OnFilterDeleted(const std::string& name)
{
    {
        ActAsSuperusers superusers;
        std::vector<std::string> emptied;
        for (auto& [key, signature] : children_of(lookup(g_god, {"Logs", "Signatures"}))) {
            GodNode* list = text_field(*signature, "FilterList");
            if (!list)
                continue;
            std::string rebuilt;
            for (const std::string& entry : split_names(list->str_value())) {
                if (entry == name) {
                    confAddHistory(CONF_HISTORY_MODIFY, "Signatures", key);
                    continue;
                }
                rebuilt += entry;
                rebuilt += ';';
            }
            if (rebuilt.empty()) {
                confAddHistory(CONF_HISTORY_DELETE, "Signatures", key);
                emptied.push_back(key);
            } else {
                list->set_str(rebuilt);
            }
        }
        delete_holders({"Logs", "Signatures"}, emptied);

        for (auto& [key, collect] : children_of(lookup(g_god, {"process", "Collect_List"}))) {
            GodNode* filter = text_field(*collect, "Filter");
            if (!filter || filter->str_value() != name)
                continue;
            filter->set_str("(NO FILTER)");
            confAddHistory(CONF_HISTORY_MODIFY, "Collect_List", key);
        }
    }
    confSignatureListChanged();
}

void conf_OnEquipmentDeleted(const std::string& name)
{
    ActAsSuperusers superusers;
    for (auto& [key, log] : children_of(lookup(g_god, {"process", "LogFile_List"}))) {
        GodNode* equipment = text_field(*log, "Equipment");
        if (!equipment || equipment->str_value() != name)
            continue;
        equipment->set_str("(UNDEFINED)");
        confAddHistory(CONF_HISTORY_MODIFY, "LogFile_List", key);
    }
    std::vector<std::string> onIt;
    for (auto& [key, collect] : children_of(lookup(g_god, {"process", "Collect_List"}))) {
        GodNode* equipment = text_field(*collect, "Equipment");
        if (equipment && equipment->str_value() == name) {
            confAddHistory(CONF_HISTORY_DELETE, "Collect_List", key);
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
    ActAsSuperusers superusers;
    for (const char* list : {"LogFile_List", "Collect_List"}) {
        for (auto& [key, holder] : children_of(lookup(g_god, {"process", list}))) {
            GodNode* equipment = text_field(*holder, "Equipment");
            if (!equipment || equipment->str_value() != oldName)
                continue;
            equipment->set_str(newName);
            confAddHistory(CONF_HISTORY_MODIFY, list, key);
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

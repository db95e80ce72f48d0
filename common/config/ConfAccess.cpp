// INI-style access to the configuration trees.

#include "common/config/ConfAccess.h"

#include "common/config/ConfInternal.h"
#include "common/config/ConfigHooks.h"
#include "common/config/ConfigMainFile.h"
#include "common/config/ConfigSet.h"
#include "common/config/ConfRights.h"
#include "common/config/ConfVisible.h"
#include "common/config/GodGlobals.h"
#include "common/config/GodNode.h"
#include "common/platform/Prompt.h"

#include <algorithm>
#include <charconv>
#include <cstring>

using namespace confdetail;

namespace {

const char* const kCaption = "Tessaron";

std::string decimal(long long value)
{
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

std::string text_or_null(const char* text)
{
    return text ? std::string(text) : std::string("(null)");
}

const GodNode* value_node(const char* section, const char* key, const char* subkey, const char* name,
                          const GodNode& tree)
{
    if (!section || !name)
        return nullptr;
    const GodNode* node = child(tree, name);
    if (node)
        node = child(*node, section);
    if (node && key)
        node = child(*node, key);
    if (node && key && subkey)
        node = child(*node, subkey);
    return node;
}

// The keys of `section` that give `profile` level 1 or more, each followed by ';'.
std::string section_list(GodNode& section, const std::string& profile)
{
    // The one level-filtered reading: the entries the profile may view, none when it may not
    // view the list itself.
    std::string list;
    for (const std::string& key : conf_VisibleKeys(section, profile)) {
        list += key;
        list += ';';
    }
    return list;
}

std::string filter_list()
{
    GodNode* logs = guarded(g_god, {"Logs"});
    if (!logs)
        return {};
    if (!logs->has_key("Filters")) {
        GodNode& filters = logs->get("Filters");
        if (&filters == logs)
            return {};  // may not create it: Logs stays as it was, the list is empty
        filters.make_vec();
    }
    GodNode* filters = guarded_existing(*logs, "Filters");
    if (!filters)
        return {};
    // A format is listed as every other list lists its entries: when the acting profile may
    // pass into it (level 1 or more, View as Modify). A read of the name by guarded access would
    // ask for level 2, which would hide every format from a profile that may only view them.
    const std::string& user = g_god.user();
    std::string list;
    if (level_of(*filters, user) < 1)
        return list;  // no passage into the list
    const std::size_t count = filters->size();
    for (std::size_t i = 0; i < count; ++i) {
        const GodNode* element = filters->vec_list() ? (*filters->vec_list())[i].get() : nullptr;
        const GodNode* name = element ? child(*element, "Name") : nullptr;
        if (!name || name->is_link() || !name->is_str() || level_of(*element, user) < 1 || level_of(*name, user) < 1)
            continue;
        const std::string& text = name->str_value();
        if (!text.empty() && text[0] == '#')
            continue;
        if (i != 0)
            list += ';';
        list += text;
    }
    return list;
}

// `what`: the entry written, as a refusal names it to the user.
bool write_chain(GodNode& tree, std::initializer_list<std::string_view> keys, std::string_view value,
                 const std::filesystem::path& file, const std::string& what)
{
    // Rights first, found without touching the tree: a refused write leaves no trace in it
    // (not even the level-0 entries of the guarded look-ups). A value of another kind than
    // text is the write's own failure, reported before any right.
    const GodNode* target = lookup(tree, keys);
    const bool otherKind = target && !target->is_nil() && !target->is_str();
    if (!otherKind && conf_WriteRefusedAt(tree, keys, tree.user())) {
        promptMessage(kCaption, conf_RefusalText(tree.user(), what), PromptIcon::Warning);
        return false;
    }
    // What the write changes, put back when its file cannot be written: the first node it makes,
    // or the text it replaces.
    GodNode* maker = nullptr;
    std::string made;
    for (GodNode* at = &tree; std::string_view key : keys) {
        GodNode* next = at->find_child(key);
        if (!next) {
            maker = at;
            made = key;
            break;
        }
        at = next;
    }
    const bool hadText = target && target->is_str() && !target->is_link();
    const std::string oldText = hadText ? target->str_value() : std::string();
    std::string message;
    GodNode* node = guarded(tree, keys, &message);
    if (node)
        message = node->put(value);
    if (!GodNode::is_ok_status(message)) {
        promptMessage(kCaption, conf_UserMessage(message, tree.user(), what), PromptIcon::Warning);
        return false;
    }
    if (conf_WriteTreeFile(tree, file))
        return true;
    const std::filesystem::path target_file = file.empty() ? conf_DefaultTreeFile(tree) : file;
    if (target_file.empty())
        return false;  // no file to write (an engine used without files): the tree keeps the value
    // Written once in its file: else the tree is put back and the failure said.
    if (maker)
        maker->erase(made);
    else if (hadText)
        node->set_str(oldText);
    promptMessage(kCaption, conf_UnwrittenText(target_file, what, "saved"), PromptIcon::Error);
    return false;
}

}  // namespace

bool conf_RefuseDeleteListItem(const char* item, const char* list, GodNode& tree)
{
    if (!item || !list)
        return false;
    const std::string profile = confCurrentProfile();
    if (!conf_DeleteRefusedAt(tree, {list, item}, profile))
        return false;
    confAddHistory(CONF_HISTORY_DELETE_ATTEMPT, list, item);
    promptMessage(kCaption, conf_RefusalText(profile, conf_EntryText(list, item)), PromptIcon::Warning);
    return true;
}

namespace {

bool delete_item(const char* item, const std::string& list, bool jobMarker, GodNode& tree,
                 const std::filesystem::path& file)
{
    if (!item)
        return false;
    GodNode* listNode = child(tree, list);
    if (!listNode || !listNode->has_key(item)) {
        promptMessage(kCaption, std::string(item) + ": does not exist", PromptIcon::Warning);
        return false;
    }
    if (conf_RefuseDeleteListItem(item, list.c_str(), tree))
        return false;
    GodNode* itemNode = guarded(tree, {list, item});
    if (!itemNode)
        return false;
    // The files are written again as they are before anything is removed: where they cannot be
    // written, the entry and whatever refers to it stay in place, and the failure is said and
    // recorded as the attempt. (No file to write, an engine used without files: the tree alone.)
    const std::filesystem::path target_file = file.empty() ? conf_DefaultTreeFile(tree) : file;
    if (!target_file.empty() && !conf_WriteTreeFile(tree, file)) {
        if (!jobMarker)
            confAddHistory(CONF_HISTORY_DELETE_ATTEMPT, list, item);
        promptMessage(kCaption, conf_UnwrittenText(target_file, conf_EntryText(list, item), "deleted"),
                      PromptIcon::Error);
        return false;
    }
    itemNode->erase_referrers();
    // The cascade may have removed nodes on the way: walk again from the tree.
    GodNode* holder = guarded_existing(tree, list);
    if (holder && holder->has_key(item)) {  // else the item went with what referred to it
        GodNode& after = holder->del_key(item);
        if (!GodNode::is_ok_status(after.status()))
            return false;
    }
    // Deleted once written where the next start reads it.
    const bool written = conf_WriteTreeFile(tree, file);
    if (!jobMarker)
        confAddHistory(written ? CONF_HISTORY_DELETE : CONF_HISTORY_DELETE_ATTEMPT, list, item);
    if (!written)
        promptMessage(kCaption,
                      conf_UnwrittenText(file.empty() ? conf_DefaultTreeFile(tree) : file, conf_EntryText(list, item),
                                         "deleted"),
                      PromptIcon::Error);
    return written;
}

}  // namespace

namespace confdetail {

int copy_cut(std::string_view text, char* buffer, std::size_t size)
{
    if (!buffer || size == 0)
        return 0;
    const size_t n = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

}  // namespace confdetail

std::string conf_ValueText(const GodNode& node)
{
    if (node.is_link())
        return node.link_name();
    if (node.is_str())
        return node.str_value();
    if (node.is_smp()) {
        const GodNode* name = child(node, "name");
        if (name && !name->is_link() && name->is_str())
            return name->str_value();
    }
    return {};
}

// ---- reads ------------------------------------------------------------------------

int conf_GetPrivateProfileString(const char* section, const char* key, const char* subkey, char* buffer,
                                 std::size_t size, const char* name, GodNode& tree)
{
    const GodNode* node = value_node(section, key, subkey, name, tree);
    const std::string text = node ? conf_ValueText(*node) : std::string();
    if (text.size() + 1 > size && !text.empty()) {
        promptMessage(kCaption,
                      "Memory Error in conf_GetPrivateProfileString(" + text_or_null(section) + ", " + text_or_null(key) +
                          ", " + text_or_null(subkey) + ", " + text_or_null(name) + ") -> size(" +
                          decimal(static_cast<long long>(size)) + ") < size_buffer(" +
                          decimal(static_cast<long long>(text.size())) + ")",
                      PromptIcon::Error);
    }
    return copy_cut(text, buffer, size);
}

std::string conf_GetPrivateProfileString(const std::string& section, const std::string& key,
                                         const std::string& subkey, const std::string& name, GodNode& tree)
{
    const GodNode* node = value_node(section.c_str(), key.empty() ? nullptr : key.c_str(),
                                     subkey.empty() ? nullptr : subkey.c_str(), name.c_str(), tree);
    return node ? conf_ValueText(*node) : std::string();
}

int conf_GetPrivateProfileSection(const char* section, char* buffer, std::size_t size, GodNode& tree)
{
    GodNode* node = section ? child(tree, section) : nullptr;
    const std::string list = node ? section_list(*node, confCurrentProfile()) : std::string();
    if (list.empty()) {
        if (buffer && size > 0)
            std::memset(buffer, 0, std::min<std::size_t>(size, 2));
        return 0;
    }
    const size_t count = list.size();  // the keys joined by ';' plus 1
    if (!buffer || count + 2 > size) {
        promptMessage(kCaption,
                      "Memory Error in conf_GetPrivateProfileSection() -> size(" + decimal(static_cast<long long>(size)) +
                          ") < size_buffer(" + decimal(static_cast<long long>(count)) + ")",
                      PromptIcon::Error);
        return 0;
    }
    std::memcpy(buffer, list.data(), count);
    buffer[count - 1] = '\0';
    buffer[count] = '\0';
    return static_cast<int>(count);
}

std::vector<std::string> conf_GetPrivateProfileSection(const std::string& section, GodNode& tree)
{
    std::vector<std::string> keys;
    GodNode* node = child(tree, section);
    if (!node)
        return keys;
    const std::string list = section_list(*node, confCurrentProfile());
    size_t start = 0;
    while (start < list.size()) {
        const size_t end = list.find(';', start);
        keys.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return keys;
}

int conf_getFilterList(char* buffer, std::size_t size)
{
    const std::string list = filter_list();
    if (list.size() + 1 > size && !list.empty()) {
        promptMessage(kCaption,
                      "Memory Error in conf_getFilterList() -> size(" + decimal(static_cast<long long>(size)) +
                          ") < size_buffer(" + decimal(static_cast<long long>(list.size())) + ")",
                      PromptIcon::Error);
    }
    return copy_cut(list, buffer, size);
}

std::string conf_getFilterList()
{
    return filter_list();
}

int conf_CountFilterGraphs(const GodNode& filter)
{
    const GodNode* data = child(filter, "Data");
    if (!data)
        return 0;
    long long count = 0;
    auto add = [&](const GodNode& field) {
        if (const GodNode* graph = child(field, "Graph"))
            count += static_cast<long long>(graph->size());
    };
    if (const auto* vec = data->vec_list()) {
        for (const auto& field : *vec)
            add(*field);
    } else if (const auto* imp = data->imp_map()) {
        for (const auto& [key, field] : *imp)
            add(*field);
    } else if (const auto* map = data->smp_map()) {
        for (const auto& [key, field] : *map)
            add(*field);
    }
    return static_cast<int>(std::min<long long>(count, INT32_MAX));
}

// ---- writes -----------------------------------------------------------------------

bool conf_WritePrivateProfileString(const char* section, const char* key, const char* value, const char* name,
                                    GodNode& tree, const std::filesystem::path& file)
{
    if (!section || !name)
        return false;
    const std::string_view k = key ? key : "";
    const std::string what = conf_EntryText(name, section);
    if (value)
        return write_chain(tree, {name, section, k}, value, file, what);
    return write_chain(tree, {name, section}, k, file, what);
}

bool conf_WritePrivateProfileString(const std::string& section, const std::string& key, const std::string& value,
                                    const std::string& name, GodNode& tree, const std::filesystem::path& file)
{
    return write_chain(tree, {name, section, key}, value, file, conf_EntryText(name, section));
}

bool conf_WriteDottedProfileString(const char* section, const char* key, const char* value, const char* name,
                                   GodNode& tree, const std::filesystem::path& file)
{
    if (!section || !name)
        return false;
    const std::string_view s = section;
    const size_t dot = s.find('.');
    if (dot == std::string_view::npos)
        return conf_WritePrivateProfileString(section, key, value, name, tree, file);
    return write_chain(tree, {name, s.substr(0, dot), s, key ? key : ""}, value ? value : "", file,
                       conf_EntryText(name, s));
}

// ---- deletion -----------------------------------------------------------------------

bool conf_DeleteListItem(const char* item, const char* list, GodNode& tree, const std::filesystem::path& file)
{
    if (!list)
        return false;
    return delete_item(item, list, false, tree, file);
}

bool conf_DeleteListItem(const char* item, int listMarker, GodNode& tree, const std::filesystem::path& file)
{
    if (listMarker != CONF_JOB_LIST_MARKER)
        return false;
    return delete_item(item, "Job_List", true, tree, file);
}

// ---- tree-first argument orders --------------------------------------------------------

int confcb_GetPrivateProfileString(GodNode& tree, const char* name, const char* section, const char* key,
                                   const char* subkey, char* buffer, std::size_t size)
{
    return conf_GetPrivateProfileString(section, key, subkey, buffer, size, name, tree);
}

int confcb_GetPrivateProfileSection(GodNode& tree, const char* section, char* buffer, std::size_t size)
{
    return conf_GetPrivateProfileSection(section, buffer, size, tree);
}

bool confcb_WritePrivateProfileString(GodNode& tree, const char* name, const char* section, const char* key,
                                      const char* value)
{
    return conf_WritePrivateProfileString(section, key, value, name, tree);
}

bool confcb_DeleteListItem(GodNode& tree, const char* list, const char* item)
{
    return conf_DeleteListItem(item, list, tree);
}

bool confcb_WritePrivateProfileLink(const char* targetTree, const char* targetList, const char* targetItem,
                                    const char* tree, const char* section, const char* key, const char* subkey)
{
    if (!targetTree || !targetList || !targetItem || !tree || !section || !key)
        return false;
    // The node now at the place goes first (with whatever refers to it).
    GodNode* holder = guarded(g_god, {tree, section});
    if (!holder)
        return false;
    if (subkey) {
        holder = guarded(*holder, {key});
        if (!holder)
            return false;
        if (holder->has_key(subkey))
            holder->del_key(subkey);
    } else if (holder->has_key(key)) {
        holder->del_key(key);
    }
    // Everything is reached again from the root: the deletion may have removed nodes.
    GodNode* target = guarded(g_god, {targetTree, targetList, targetItem});
    if (!target)
        return false;
    GodNode* place = subkey ? guarded(g_god, {tree, section, key, subkey}) : guarded(g_god, {tree, section, key});
    if (!place || !place->can_link_to(*target))
        return false;
    place->set_link(*target);
    return place->is_link() && place->target() == target;
}

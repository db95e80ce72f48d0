/*
 * Gives the log views their access to the configuration tree g_god: equipment types, signatures
 * and log formats, the rights to change them, and the saving of the Logs tree. Plain lookups walk
 * the nodes with child() and yield empty results when something is absent. Operations that change
 * or save the tree first get it through logsTree(), the guarded way. Changes are made in memory
 * and then written to the file named by g_logsFile, which all saving functions share, so
 * SetLogsTreeFile has to come before them to have an effect.
 */
#include "console/logs/LogsConfig.h"

#include "common/config/GodGlobals.h"
#include "common/config/GodNode.h"

#include "common/config/ConfAccess.h"
#include "common/config/ConfCascade.h"
#include "common/config/ConfigHooks.h"
#include "common/config/ConfigMainFile.h"
#include "common/logformat/FilterStore.h"
#include "common/platform/Prompt.h"
#include "common/config/ConfigSet.h"
#include "common/config/ConfRights.h"


namespace logsconf {

namespace {

// While empty, SaveLogsTree writes to the tree's default file.
std::string g_logsFile;

// Unchecked child of a string-keyed map; null when absent.
const GodNode* child(const GodNode* node, const std::string& key)
{
    // Passing null through lets calls be nested: a missing level anywhere in the chain ends as
    // null, without a check at each step.
    return node == nullptr ? nullptr : node->find_child(key);
}

// The tree Logs reached by guarded access (so that it acts as g_god's user); null when absent.
GodNode* logsTree()
{
    if (!g_god.has_key("Logs")) return nullptr;
    GodNode& logs = g_god.get("Logs");
    // A get() that hands back the node it was called on gave no child, so it counts as no tree.
    return &logs == &g_god ? nullptr : &logs;
}

std::string text(const GodNode* node) { return node != nullptr && node->is_str() ? node->str_value() : std::string(); }

}  // namespace

namespace {
HistoryHook g_historyHook;
}

// A hook replaces the configuration's own history; an action is never recorded in both.
void AddHistory(int action, const char* module, const std::string& item)
{
    if (g_historyHook) {
        g_historyHook(action, module, item);
        return;
    }
    confAddHistory(action, module, item);
}

// Returns the hook it replaces so that the caller can put it back. An empty hook leads AddHistory
// back to confAddHistory.
HistoryHook SetHistoryHook(HistoryHook hook)
{
    HistoryHook previous = std::move(g_historyHook);
    g_historyHook = std::move(hook);
    return previous;
}

void SetLogsTreeFile(const std::string& path) { g_logsFile = path; }
const std::string& LogsTreeFile() { return g_logsFile; }

std::string AliasType(const std::string& alias)
{
    const GodNode* list = child(child(&g_god, "environment"), "Alias_List");
    const GodNode* entry = child(list, alias);
    if (entry == nullptr) return {};
    // The environment dialogs make the entry a link to its type in Admin_List: it reads as the
    // type's name.
    return conf_ValueText(*entry);
}

std::vector<std::string> EquipTypes()
{
    std::vector<std::string> types;
    const GodNode* list = child(child(&g_god, "environment"), "Admin_List");
    if (list != nullptr && list->smp_map() != nullptr)
        for (const auto& [key, node] : *list->smp_map()) types.push_back(key);
    return types;
}

// An unknown type, or one without a text under AliasName, gives an empty string. Longer aliases
// are cut to 31 bytes.
std::string TypeAlias(const std::string& type)
{
    if (type == "(NO TYPE)") return "(NoType)";
    const GodNode* list = child(child(&g_god, "environment"), "Admin_List");
    std::string alias = text(child(child(list, type), "AliasName"));
    if (alias.size() > 31) alias.resize(31);
    return alias;
}

std::vector<std::string> SignatureNames()
{
    GodNode* logs = logsTree();
    if (logs == nullptr) return {};
    return conf_GetPrivateProfileSection(std::string("Signatures"), *logs);
}

std::string SignatureValue(const std::string& name, const std::string& key)
{
    return text(child(child(child(child(&g_god, "Logs"), "Signatures"), name), key));
}

std::vector<std::string> FilterNames()
{
    std::vector<std::string> names;
    const std::string list = conf_getFilterList();
    size_t start = 0;
    // The bound includes the size itself because a list may end in ';': "a;;b;" gives a and b, and
    // the last round takes an empty piece at position 5, which is dropped like the one in the
    // middle.
    while (start <= list.size()) {
        const size_t end = list.find(';', start);
        const std::string name = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!name.empty()) names.push_back(name);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return names;
}

// Returns an empty string when the change is allowed, else the text to show. Formats are a list,
// so the entry is looked up by its Name and the first one that fits decides.
std::string FilterChangeRefusal(const std::string& fullName)
{
    const std::string& user = g_god.user();
    const GodNode* filters = child(child(&g_god, "Logs"), "Filters");
    const GodNode* entry = nullptr;
    if (filters != nullptr && filters->vec_list() != nullptr)
        for (const auto& e : *filters->vec_list())
            if (text(child(e.get(), "Name")) == fullName) {
                entry = e.get();
                break;
            }
    // An existing format needs the right to change that entry; a name not found is a new format
    // and needs the right to write to the list.
    const bool refused = entry != nullptr ? conf_ChangeRefusedAt(g_god, *entry, user).has_value()
                                          : conf_WriteRefusedAt(g_god, {"Logs", "Filters"}, user).has_value();
    if (!refused)
        return {};
    return conf_RefusalText(user, fullName.empty() ? std::string("the log formats") : conf_EntryText("Filters", fullName));
}

// Follows the same rule as FilterChangeRefusal, but signatures are keyed by name, so the entry is
// reached directly.
std::string SignatureChangeRefusal(const std::string& name)
{
    const std::string& user = g_god.user();
    const GodNode* signatures = child(child(&g_god, "Logs"), "Signatures");
    const GodNode* entry = child(signatures, name);
    const bool refused = entry != nullptr ? conf_ChangeRefusedAt(g_god, *entry, user).has_value()
                                          : conf_WriteRefusedAt(g_god, {"Logs", "Signatures"}, user).has_value();
    return refused ? conf_RefusalText(user, conf_EntryText("Signatures", name)) : std::string();
}

// Writes the whole tree, not one entry. False means either that there is no Logs tree or that the
// file could not be written.
bool SaveLogsTree()
{
    GodNode* logs = logsTree();
    if (logs == nullptr) return false;
    if (g_logsFile.empty()) return conf_WriteTreeFile(*logs);
    return conf_WriteTreeFile(*logs, g_logsFile);
}

// Without a Logs tree only saveFilter runs: no file is written here and no history is recorded.
// Otherwise conf_WriteEntryChange gets the steps as callbacks; they hold the plain pointers model
// and logs, which must stay valid until it returns.
EntryWrite SaveFormatWritten(const FilterModel* model, const std::string& fullName, int attempt,
                             const std::string& historyItem)
{
    GodNode* logs = logsTree();
    if (logs == nullptr)
        return saveFilter(model) ? EntryWrite::Written : EntryWrite::NotMade;
    // The stored formats are the entry the change is made to: put back whole when the Logs file
    // cannot be written.
    EntryChange change;
    change.parent = logs;
    change.key = "Filters";
    change.change = [model] { return saveFilter(model); };
    change.write = [logs](std::filesystem::path& failed) {
        if (SaveLogsTree())
            return true;
        // Names the file SaveLogsTree tried, by the same choice between g_logsFile and the
        // default, so that the failure can be reported with its path.
        failed = g_logsFile.empty() ? conf_DefaultTreeFile(*logs) : std::filesystem::path(g_logsFile);
        return false;
    };
    change.what = conf_EntryText("Filters", fullName);
    change.attempt = attempt;
    change.module = "Filters";
    change.item = historyItem;
    // Goes through AddHistory so that an installed hook sees this change too.
    change.record = [](int action, const std::string& module, const std::string& item) {
        AddHistory(action, module.c_str(), item);
    };
    return conf_WriteEntryChange(change);
}

// Tests by really saving: on success the file holds the tree as it is in memory, with any changes
// not saved before. No tree or no file path counts as writable, since there is nothing to write;
// only a failed save shows the message.
bool LogsTreeWritable(const std::string& what, std::string_view done)
{
    GodNode* logs = logsTree();
    if (logs == nullptr) return true;
    const std::filesystem::path file = g_logsFile.empty() ? conf_DefaultTreeFile(*logs) : std::filesystem::path(g_logsFile);
    if (file.empty() || SaveLogsTree()) return true;
    promptMessage("Tessaron", conf_UnwrittenText(file, what, done), PromptIcon::Error);
    return false;
}

void OnFilterDeleted(const std::string& fullName) { conf_OnFilterDeleted(fullName); }

bool WriteSignatureValue(const std::string& name, const std::string& key, const std::string& value)
{
    GodNode* logs = logsTree();
    if (logs == nullptr) return false;
    return conf_WritePrivateProfileString(name, key, value, "Signatures", *logs, g_logsFile);
}

bool DeleteSignature(const std::string& name)
{
    GodNode* logs = logsTree();
    if (logs == nullptr) return false;
    // The follow-up for a deleted signature runs only after the deletion has succeeded, so a
    // signature that is still there keeps what depends on it.
    if (!conf_DeleteListItem(name.c_str(), "Signatures", *logs, g_logsFile)) return false;
    conf_OnSignatureDeleted(name);
    return true;
}

// Uses guarded access at each level, unlike SignatureValue. As in logsTree, a get() that returns
// its own node means the child was not given.
bool SignatureAccessible(const std::string& name)
{
    GodNode* logs = logsTree();
    if (logs == nullptr || !logs->has_key("Signatures")) return false;
    GodNode& signatures = logs->get("Signatures");
    if (&signatures == logs) return false;
    return &signatures.get(name) != &signatures;
}

}  // namespace logsconf

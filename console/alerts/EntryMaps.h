#pragma once
// Pieces shared by the named-entry maps of the alert configuration ("alert/actions",
// "alert/functions", "alert/alerts"): lookups, results and the deletes under the config lock.
// `Context` is one of AlertActionContext, UserFunctionContext, AlertRuleContext (root, lock,
// wait, history). Caller's thread.

#include "common/config/ConfRights.h"
#include "common/config/ConfCascade.h"
#include "common/config/ConfigMainFile.h"
#include "common/config/ConfigSet.h"
#include "common/config/GodGlobals.h"
#include "common/config/GodNode.h"
#include "common/platform/NamedSync.h"
#include "common/platform/AsciiLowered.h"
#include "console/alerts/UserFunctions.h"
#include "console/frame/HistoryManager.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace entry_maps {

inline bool SameNoCase(std::string_view a, std::string_view b)
{
    return EqualNoCase(a, b);
}

inline GodNode* Child(GodNode* node, std::string_view key)
{
    return node ? node->find_child(key) : nullptr;
}

inline FunctionChangeResult Result(FunctionChange outcome, std::string message = {})
{
    FunctionChangeResult r;
    r.outcome = outcome;
    r.message = std::move(message);
    return r;
}

// True when `map` holds `name` under any case while another entry than `editedName` is saved.
inline bool NameTaken(const GodNode* map, const std::string& name, const std::string& editedName)
{
    if (!map || !map->smp_map() || editedName == name)
        return false;
    for (const auto& entry : *map->smp_map())
        if (SameNoCase(entry.first, name))
            return true;
    return false;
}

template <typename Context>
void Record(const Context& c, int action, const std::string& name)
{
    if (c.history)
        c.history(action, name);
}

// The refusal of a change to entry `name` of `list` ("alerts", "actions", "functions") for want
// of rights: the attempt recorded once (`attempt`, a HIST_*_ATTEMPT code), the words naming
// the acting profile and the entry.
template <typename Context>
FunctionChangeResult Refused(const Context& c, int attempt, const char* list, const std::string& name)
{
    Record(c, attempt, name);
    const std::string profile = c.root ? c.root->user() : std::string();
    return Result(FunctionChange::Denied, conf_RefusalText(profile, conf_EntryText(list, name)));
}

// Writes a changed map where the next start reads it: nothing when written, else the file
// that could not be written. Empty: nothing to write.
using StoreMap = std::function<std::optional<std::filesystem::path>()>;

// The store of the tree "alert" of `root`: written to `file` (empty: its own file) and, for the
// configuration's tree, into the main file. Nothing to write for a tree other than the
// configuration's without a file, nor without an installed ConfigSet and a file.
inline StoreMap AlertTreeStore(GodNode* root, std::filesystem::path file)
{
    return [root, file]() -> std::optional<std::filesystem::path> {
        GodNode* alert = Child(root, "alert");
        if (!alert || (file.empty() && (root != &g_god || !installedConfigSet())))
            return std::nullopt;
        if (conf_WriteTreeFile(*alert, file))
            return std::nullopt;
        return file.empty() ? conf_DefaultTreeFile(*alert) : file;
    };
}

// A change of `list` that could not be written: the attempt recorded once (`attempt`, naming
// `item`), the words naming the file and `what`.
template <typename Context>
FunctionChangeResult Unwritten(const Context& c, int attempt, const std::string& item,
                               const std::filesystem::path& file, const std::string& what, std::string_view done)
{
    Record(c, attempt, item);
    return Result(FunctionChange::WriteFailed, conf_UnwrittenText(file, what, done));
}

// Removes entry `name` of `map` when the acting user has level 2 on it. With `checkOnly` only
// the rights are looked at (a refusal recorded as for the delete), so that a view refuses
// before it asks for the confirmation; Done then means the delete would be allowed. The map is
// then written by `store` before Delete is recorded; a write that fails puts the entry back,
// records one Delete Attempt and says which file (WriteFailed).
template <typename Context>
FunctionChangeResult DeleteEntry(const Context& c, GodNode* map, const std::string& name, bool checkOnly = false,
                                 const StoreMap& store = {})
{
    GodNode* node = Child(map, name);
    if (!node)
        return Result(FunctionChange::Missing);
    if (node->get_right(c.root->user()) < 2)
        return Refused(c, HIST_DELETE_ATTEMPT, map->key_text().c_str(), name);
    if (checkOnly)
        return Result(FunctionChange::Done);
    SyncHold lock(c.lock ? c.lock : GodLock(), c.wait);
    if (!lock.owns())
        return Result(FunctionChange::Busy, kConfigBusyMessage);
    auto kept = std::make_unique<GodNode>();
    kept->assign(*node);
    map->erase(name);
    // Deleted once written where the next start reads it.
    if (const auto unwritten = store ? store() : std::nullopt) {
        (*map)[name].assign(*kept);
        return Unwritten(c, HIST_DELETE_ATTEMPT, name, *unwritten, conf_EntryText(map->key_text(), name), "deleted");
    }
    Record(c, HIST_DELETE, name);
    return Result(FunctionChange::Done);
}

// The history item of a refused Delete All.
inline constexpr const char* kAllEntries = "(all)";

// The refusal of a Delete All of `map` to a profile that may not change the list as a whole
// (recorded once as Delete Attempt of "(all)", the words naming the list), or Done when it may.
// Nothing is changed; the caller asks its question only after Done.
template <typename Context>
FunctionChangeResult RefuseDeleteAll(const Context& c, const GodNode& map)
{
    const std::string profile = c.root ? c.root->user() : std::string();
    if (conf_ListChangeRefusedAt(map, profile)) {
        Record(c, HIST_DELETE_ATTEMPT, kAllEntries);
        return Result(FunctionChange::Denied, conf_RefusalText(profile, conf_ListText(map.key_text())));
    }
    // An entry a job step or an alert still names keeps the whole list, and they are said.
    if (std::string named = conf_DeleteAllUsersRefusal(map.key_text(), const_cast<GodNode*>(&map)); !named.empty()) {
        Record(c, HIST_DELETE_ATTEMPT, kAllEntries);
        return Result(FunctionChange::Denied, std::move(named));
    }
    return Result(FunctionChange::Done);
}

// The refusal of the delete of the entries `names` of `map` that the profile may not delete:
// recorded once, the words naming each entry.
template <typename Context>
FunctionChangeResult RefusedEntries(const Context& c, const GodNode& map, const std::vector<std::string>& names)
{
    std::string joined;
    for (const std::string& name : names)
        joined += (joined.empty() ? "" : ", ") + name;
    Record(c, HIST_DELETE_ATTEMPT, joined);
    const std::string profile = c.root ? c.root->user() : std::string();
    return Result(FunctionChange::Denied, conf_RefusalText(profile, conf_EntriesText(map.key_text(), names)));
}

// Removes every entry of `map` (present, with smp_map) on which the acting user has level 2,
// adding each removed name to `removed` when given; Denied naming the others. A profile that may
// not change the list is refused before anything is deleted (RefuseDeleteAll); with `checkOnly`
// nothing else is done. The map is written by `store` before the deletes are recorded; a write
// that fails puts every entry back, records one Delete Attempt naming them and says which file.
template <typename Context>
FunctionChangeResult DeleteAllEntries(const Context& c, GodNode& map, std::vector<std::string>* removed,
                                      bool checkOnly = false, const StoreMap& store = {})
{
    if (const FunctionChangeResult refused = RefuseDeleteAll(c, map); refused.outcome != FunctionChange::Done ||
                                                                       checkOnly)
        return refused;
    SyncHold lock(c.lock ? c.lock : GodLock(), c.wait);
    if (!lock.owns())
        return Result(FunctionChange::Busy, kConfigBusyMessage);
    std::vector<std::string> deletable;
    std::vector<std::string> refused;
    for (auto& [name, node] : *map.smp_map()) {
        if (node->get_right(c.root->user()) >= 2)
            deletable.push_back(name);
        else
            refused.push_back(name);
    }
    std::vector<std::unique_ptr<GodNode>> kept;
    for (const std::string& name : deletable) {
        kept.push_back(std::make_unique<GodNode>());
        kept.back()->assign(*map.find_child(name));
        map.erase(name);
    }
    // Deleted once written where the next start reads it: else every entry is put back.
    if (const auto unwritten = !deletable.empty() && store ? store() : std::nullopt) {
        for (size_t i = 0; i < deletable.size(); ++i)
            map[deletable[i]].assign(*kept[i]);
        std::string joined;
        for (const std::string& name : deletable)
            joined += (joined.empty() ? "" : ", ") + name;
        return Unwritten(c, HIST_DELETE_ATTEMPT, joined, *unwritten, conf_EntriesText(map.key_text(), deletable),
                         "deleted");
    }
    for (const std::string& name : deletable) {
        Record(c, HIST_DELETE, name);
        if (removed)
            removed->push_back(name);
    }
    if (!refused.empty())
        return RefusedEntries(c, map, refused);
    return Result(FunctionChange::Done);
}

} // namespace entry_maps

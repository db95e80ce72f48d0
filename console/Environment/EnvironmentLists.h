#pragma once
// The lists of the environment tree (equipment, equipment types, aliases,
// gateways, collectors): the keys of their entries, the rows the list views
// show, the rights of the current profile on an entry, the deletions with
// their cascades, and the rename of an entry. Every write holds the
// configuration lock (EnvironmentWriteLock) and goes through the
// configuration layer, which checks the rights, shows its refusals and
// replaces the tree's file atomically. GUI thread only.

#include "console/Environment/EnvironmentContext.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class ConfChange;
class GodNode;

namespace env {

inline constexpr const char* kEquipList = "Equip_List";
inline constexpr const char* kTypeList = "Admin_List";
inline constexpr const char* kAliasList = "Alias_List";
inline constexpr const char* kGatewayList = "Gateway_List";
inline constexpr const char* kCollectorList = "Collector_List";
inline constexpr const char* kNoType = "(NO TYPE)";
inline constexpr const char* kRootName = "Tessaron";

// Text colour of the rows the profile may only view: red 251, green 109, blue 74.
inline constexpr unsigned kViewOnlyColour = 0xFB6D4A;  // 0xRRGGBB

// History actions used here.
enum : int {
    kCreate = 0, kCreateAttempt = 1, kModify = 2, kModifyAttempt = 3, kDelete = 4, kDeleteAttempt = 5,
    kReassign = 6, kUnassign = 8,
};

struct EquipmentRow {
    std::string name, type, ip, port, location, comment;
    std::string iconPath;  // absolute path of the icon file; empty: the program's equipment icon
};
struct TypeRow {
    std::string name, alias, function;
    std::string iconPath;
};
struct GatewayRow {
    std::string name, ip, port, location, comment;
};

// The rows of Equip_List / Admin_List / Gateway_List in key order (the entries VisibleNames gives).
// "Type" of an equipment: the type's name when EquipType is a link, "" when it is another
// value, "(NO TYPE)" when absent.
std::vector<EquipmentRow> ReadEquipmentRows(const EnvironmentContext& context);
std::vector<TypeRow> ReadTypeRows(const EnvironmentContext& context);
std::vector<GatewayRow> ReadGatewayRows(const EnvironmentContext& context);

// The names of a list that the current profile may see (level 1 or more), in key order,
// however many there are.
std::vector<std::string> VisibleNames(const EnvironmentContext& context, const std::string& list);
// True when `names` holds `name`, compared without regard to ASCII case.
// Whether the current profile may view environment/<list>/<name> (see VisibleNames); false
// when the entry does not exist. The edit forms open only on such an entry.
bool MayView(const EnvironmentContext& context, const std::string& list, const std::string& name);
// An edit form asked for an entry the profile may not view: said as for a missing entry
// ("<name>: does not exist") and true; false (nothing said) when the form may open.
bool RefuseHiddenEntry(const EnvironmentContext& context, const std::string& list, const std::string& name);
bool ContainsNoCase(const std::vector<std::string>& names, const std::string& name);

// The current profile's level on environment/<list>/<name>: -1 when the entry does not exist.
// Creates nothing.
int EntryLevel(const EnvironmentContext& context, const std::string& list, const std::string& name);
// The level on the list node itself (-1 when it does not exist).
int ListLevel(const EnvironmentContext& context, const std::string& list);
// The refusal of a change to environment/<list>/<name> for want of rights: records `attempt`
// (a *Attempt history action) once and shows `Your profile "<p>" does not allow changes to
// <the entry>.` Returns false, for `return RefuseChange(...)`.
bool RefuseChange(const EnvironmentContext& context, int attempt, const std::string& list, const std::string& name);
// True when the profile's level on the entry is exactly 1 (drawn in kViewOnlyColour).
bool IsViewOnly(const EnvironmentContext& context, const std::string& list, const std::string& name);

// The node environment/<list>/<name> when it exists (and may be reached); null otherwise.
// Creates nothing.
GodNode* EntryNode(const EnvironmentContext& context, const std::string& list, const std::string& name);

// The value text of environment/<list>/<name>/<key> (a link gives its target's name); "" when
// missing. Creates nothing.
std::string ReadValue(const EnvironmentContext& context, const std::string& list, const std::string& name,
                      const std::string& key);
bool HasEntry(const EnvironmentContext& context, const std::string& list, const std::string& name);

// Writes one text value by the guarded write (entry and key created when allowed) and saves
// the tree to context.file. A refusal shows the layer's message; false then. The caller holds
// the lock.
bool WriteValue(const EnvironmentContext& context, const std::string& list, const std::string& name,
                const std::string& key, const std::string& value);
// Makes environment/<list>/<name>/<key> (key empty: the entry itself) a link to
// environment/<targetList>/<target>. The target must exist already: nothing is created.
// False when it does not or the link is refused. Nothing is written to disk.
bool WriteLink(const EnvironmentContext& context, const std::string& targetList, const std::string& target,
               const std::string& list, const std::string& name, const std::string& key);
// Saves the environment tree to context.file (atomic replace); false when it failed.
bool SaveTree(const EnvironmentContext& context);
// SaveTree, and where its file (or the main file) cannot be written, the failure said, naming the
// file and the entry `name` of `list` "is not saved", and recorded once as `attempt`. True when
// written, or without a file to write (an engine used without files). Called before an edit
// touches the tree too (the files written again as they are), so that an edit whose files cannot
// be written changes nothing.
bool SaveTreeOrSay(const EnvironmentContext& context, int attempt, const std::string& list, const std::string& name);

// A change with its cascade (ConfChange, opened by the caller before anything is touched): the
// files it may change written as they are (the tree's own file first, SaveTreeOrSay). False when
// one cannot be written: said naming the file and the entry `name` of `list` "is not <done>",
// recorded once as `attempt`, and then nothing may be changed.
bool ChangeWritableOrSay(const EnvironmentContext& context, ConfChange& change, int attempt, const std::string& list,
                         const std::string& name, std::string_view done = "saved");
// The change written (the tree to its file, then ConfChange::Write: every tree it changed, the
// main file, and only then what it recorded). False when a file could not be written: said as
// above and recorded once as `attempt`.
bool WriteChangeOrSay(const EnvironmentContext& context, ConfChange& change, int attempt, const std::string& list,
                      const std::string& name, std::string_view done = "saved");

// The cascade of a change to the entry `name` of `list` (`cascade`: the conf_On... calls the change
// will make) checked before anything is touched: every entry it would change or delete is checked
// against the profile as that entry's own edit would be. When one of them may not be changed the
// change is refused as a whole: said naming the entries ("... is not <done>."), recorded once as
// `attempt`, and true. Otherwise false; `with` (when given) gets what the cascade takes along in
// words (conf_CascadeEntriesText, "" for nothing), for the change's confirmation.
bool RefuseCascade(const EnvironmentContext& context, int attempt, const std::string& list, const std::string& name,
                   const std::string& done, const std::function<void()>& cascade, std::string* with = nullptr);

// Moves environment/<list>/<oldName> to <newName>: values, rights and the links that point at
// it follow. Needs level 2 on the entry and on the list; refuses when <newName> exists.
// Records Modify (item the old name, the new name as text). The caller holds the lock and
// saves. False (with a message) when refused.
bool RenameEntry(const EnvironmentContext& context, const std::string& list, const std::string& oldName,
                 const std::string& newName);

// Deletes environment/<list>/<name> (conf_DeleteListItem: rights, files, its Delete recorded);
// once it is deleted, the entries whose links named it (conf_OnEnvironmentEntryMoved) are recorded
// as changed with it. False (said by the store) when nothing was deleted. The caller holds the
// lock and has its change open.
bool DeleteListEntry(const EnvironmentContext& context, const std::string& list, const std::string& name);

// Deletions with their cascades; each asks its confirmation through the prompt first
// ("Are you sure you want to delete the equipment \"<name>\" ?", caption
// "Confirm Equipment Delete"; "equipment type", "Confirm Equipment Type Delete";
// "gateway", "Confirm Gateway Delete"). True when the entry was deleted.
// The address leaves the host status cache only when the equipment was deleted.
bool DeleteEquipment(const EnvironmentContext& context, const std::string& name);
bool DeleteEquipmentType(const EnvironmentContext& context, const std::string& name);
bool DeleteGateway(const EnvironmentContext& context, const std::string& name, bool ask = true);
// The gateway deletion asked by the list's Delete key (its question has the buttons OK and
// Cancel and spells "Gateway").
bool DeleteGatewayAskOkCancel(const EnvironmentContext& context, const std::string& name);
// The gateway deletion asked by the list's menu (Yes and No, "Gateway").
bool DeleteGatewayAskYesNo(const EnvironmentContext& context, const std::string& name);

// Stored icon paths: relative to the installation folder when inside it (".\Icones\a.ico").
std::string IconPathToStore(const EnvironmentContext& context, const std::string& path);
std::string IconPathToUse(const EnvironmentContext& context, const std::string& stored);

} // namespace env

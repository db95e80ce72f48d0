#pragma once
// Which rows of the history a profile may read, and how it names a list (implemented in
// HistoryManager.cpp).

#include <optional>
#include <set>
#include <string>
#include <string_view>

class GodNode;

// The list of the configuration whose entries a module's history names (the module key or its
// display name): environment/Equip_List for "Equip_List", process/Job_List for "Jobs", ...;
// null for a module without such a list or when `god` has no such list.
const GodNode* HistoryModuleList(const GodNode& god, std::string_view module);
// Whether `profile` may read a history row of `module` about `item`: not when it may not view
// the module's list, nor when `item` names an entry of that list the profile may not view
// (the one level-filtered reading, conf_VisibleKeys). Rows of other modules, and rows about
// entries that are gone, are readable.
// A reference log (module "LogFile_List") is read as every list of reference logs reads it: not
// when the reference-log list holds a log of that name the profile may not be shown
// (ModuleServices::hiddenReferenceLogs).
bool HistoryRowVisible(const GodNode& god, std::string_view module, const std::string& item,
                       const std::string& profile);

// HistoryRowVisible for the many rows of one fill of a history list: what it needs of the
// reference-log list is read once, at the first row about a reference log.
class HistoryRowFilter {
public:
    HistoryRowFilter(const GodNode& god, std::string profile) : m_god(god), m_profile(std::move(profile)) {}
    bool Visible(std::string_view module, const std::string& item) const;

private:
    const GodNode& m_god;
    std::string m_profile;
    mutable std::optional<std::set<std::string>> m_hiddenLogs;
};

// The caption under which the console lists the entries that `list` names: the history module
// key of a list ("Equip_List", "Jobs", "Chart_List", ...) or one of the lists of the
// configuration as a whole ("users", "groups", "services"). It is the text of the navigation
// item that shows the list, followed by " > " and its tab where one view holds two lists
// ("Equipments", "Equipments > Type", "Admin > Profiles", "Data Mapping"). Empty for a key of no
// list. A Create Attempt refused before its entry has a name (a list's New) is recorded with the
// caption of its module's list in place of the name (CHistoryManager::AddEntry), whatever path
// refused it.
std::string HistoryListCaption(std::string_view list);

/*
 * Records user actions per module in a tree and decides which recorded rows a profile may see.
 * AddEntryAs is the main path: under m_mutex it adds the entry to the tree, appends a line to the
 * log file, saves the tree and passes the row to the module's registered list. Saving first merges
 * entries found in the file that this console did not know, by comparing it with m_knownText. The
 * functions ending in the word Locked, and the private helpers, expect the mutex to be held
 * already. HistoryRowFilter works on the configuration, not on the history tree.
 */
#include "console/frame/HistoryManager.h"

#include "common/config/ConfVisible.h"
#include "console/frame/HistoryVisibility.h"

#include "common/config/ConfigSet.h"
#include "common/config/DamagedCopies.h"
#include "common/config/GodLoad.h"
#include "common/platform/FileOps.h"
#include "common/platform/Prompt.h"
#include "console/frame/MainStatus.h"
#include "console/frame/ModuleServices.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <filesystem>
#include <fstream>
#include <sstream>

// Display names must stay distinct, because HistoryModuleList and HistoryRowFilter::Visible turn a
// display name back into its key through this table.
const std::array<HistoryModule, 21> kHistoryModules = {{
    {"Collector_List", "Collector"},
    {"Equip_List", "Equipment"},
    {"Admin_List", "Equipment Type"},
    {"Gateway_List", "Gateway"},
    {"requester", "Requester"},
    {"Jobs", "Jobs"},
    {"Scheduler", "Scheduler"},
    {"Graph_List", "Graph"},
    {"Chart_List", "Chart"},
    {"Collect_List", "Collect"},
    {"LogFile_List", "File"},
    {"Filters", "Filters"},
    {"Signatures", "Signatures"},
    {"rules", "Rules"},
    {"actions", "Actions"},
    {"functions", "Functions"},
    {"reports", "Reports"},
    {"summary", "Summary"},
    {"datamapping", "Data Mapping"},
    {"Tools", "Tools"},
    {"Alerts", "Alerts"},
}};

namespace {

struct ListCaption {
    const char* list;
    const char* caption;
};
// The navigation items (and tabs) that list the entries of each list.
constexpr ListCaption kListCaptions[] = {
    {"Collector_List", "Collectors"},   {"Equip_List", "Equipments"},     {"Admin_List", "Equipments > Type"},
    {"Gateway_List", "Gateways"},       {"requester", "Requester"},       {"Jobs", "Jobs"},
    {"Scheduler", "Scheduler"},         {"Graph_List", "Graph"},          {"Chart_List", "Chart"},
    {"Collect_List", "Collect"},        {"LogFile_List", "Files"},        {"Filters", "Filters"},
    {"Signatures", "Signatures"},       {"rules", "Rules"},               {"actions", "Actions"},
    {"functions", "Functions"},         {"reports", "Reports"},           {"summary", "Summary"},
    {"datamapping", "Data Mapping"},    {"Tools", "Tools"},               {"Alerts", "Alerts"},
    {"users", "Admin > Administrators"}, {"groups", "Admin > Profiles"},  {"services", "Services"},
};

// A null `list` means that the tree itself holds the entries, as for "requester". Module and list
// names can differ: "rules" takes its entries from "alerts" in the tree "alert".
struct ModuleList {
    const char* module;
    const char* tree;
    const char* list;
};
// The lists the modules' histories name their entries from.
constexpr ModuleList kModuleLists[] = {
    {"Collector_List", "environment", "Collector_List"}, {"Equip_List", "environment", "Equip_List"},
    {"Admin_List", "environment", "Admin_List"},         {"Gateway_List", "environment", "Gateway_List"},
    {"requester", "requester", nullptr},                 {"Jobs", "process", "Job_List"},
    {"Graph_List", "graph", "Graph_List"},               {"Chart_List", "graph", "Chart_List"},
    {"Collect_List", "process", "Collect_List"},         {"LogFile_List", "process", "LogFile_List"},
    {"Signatures", "Logs", "Signatures"},                {"rules", "alert", "alerts"},
    {"actions", "alert", "actions"},                     {"functions", "alert", "functions"},
    {"reports", "process", "Report_List"},               {"summary", "process", "Summary_List"},
    {"datamapping", "process", "Rule_List"},             {"Tools", "process", "Tools"},
};

}  // namespace

// Gives an empty text for an unknown list. AddEntryAs uses the caption as the item of a refused
// creation: "Admin_List" becomes "Equipments > Type".
std::string HistoryListCaption(std::string_view list)
{
    for (const ListCaption& c : kListCaptions)
        if (list == c.list)
            return c.caption;
    return {};
}

// Accepts a key or a display name: "Equipment Type" becomes "Admin_List", which leads to
// environment/Admin_List. Null means either that the module has no row in kModuleLists, such as
// "Scheduler" or "Filters", or that the configuration lacks the node.
const GodNode* HistoryModuleList(const GodNode& god, std::string_view module)
{
    std::string_view key = module;
    for (const auto& m : kHistoryModules)
        if (module == m.displayName)
            key = m.key;
    for (const ModuleList& m : kModuleLists) {
        if (key != m.module)
            continue;
        const GodNode* tree = god.find_child(m.tree);
        return tree && m.list ? tree->find_child(m.list) : tree;
    }
    return nullptr;
}

// Builds a filter for one row. A caller with many rows does better to keep one HistoryRowFilter,
// which remembers the hidden logs between calls.
bool HistoryRowVisible(const GodNode& god, std::string_view module, const std::string& item,
                       const std::string& profile)
{
    return HistoryRowFilter(god, profile).Visible(module, item);
}

// Tests in order: log files hidden from the profile, then the right to view the module's list,
// then the right to view the entry itself. A module without a list is visible to every profile.
bool HistoryRowFilter::Visible(std::string_view module, const std::string& item) const
{
    std::string_view key = module;
    for (const auto& m : kHistoryModules)
        if (module == m.displayName)
            key = m.key;
    if (key == "LogFile_List") {
        // Computed at the first log file row and reused by this filter, so later changes of rights
        // do not alter the set. When the service is not set, an empty set stands in and this test
        // hides nothing.
        if (!m_hiddenLogs)
            m_hiddenLogs = Modules().hiddenReferenceLogs ? Modules().hiddenReferenceLogs(m_god, m_profile)
                                                         : std::set<std::string>{};
        if (m_hiddenLogs->count(item))
            return false;
    }
    const GodNode* list = HistoryModuleList(m_god, key);
    if (!list)
        return true;
    if (!conf_MayView(*list, m_profile))
        return false;
    // An item that is not in the list, such as a deleted entry or the caption of a refused
    // creation, stays visible to whoever may view the list.
    return !list->find_child(item) || conf_IsVisibleEntry(*list, item, m_profile);
}

namespace {

// Indexed by the HistoryAction code, so both must keep the same order: code 18, HIST_ALERT_RAISED,
// gives "Alert Raised".
constexpr const char* kActionNames[kHistoryActionCount] = {
    "Create", "Create Attempt", "Modify", "Modify Attempt", "Delete", "Delete Attempt",
    "Reassign", "Reassign Attempt", "Unassign", "Unassign Attempt", "Run", "Run Attempt",
    "Stop", "Stop Attempt", "Pause", "Pause Attempt", "Resume", "Resume Attempt",
    "Alert Raised", "Enable", "Disable", "Control", "Control Attempt", "Upload",
    "Finished", "View", "Cancel", "Finished Successfully", "Failed", "Apply",
    "Stop Apply", "Archive", "Generate", "Clear", "Export", "Open",
};

std::tm LocalNow()
{
    // localtime_r fills the caller's own buffer; localtime shares one between threads, and entries
    // may come from job threads.
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return tm;
}

// "/data" and "/data/" both give "/data/history.gcf".
std::string JoinPath(const std::string& folder, const char* name)
{
    if (!folder.empty() && folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

} // namespace

// Calls SaveLocked without taking the mutex, since no other thread can have the object yet.
CHistoryManager::CHistoryManager(std::string resultPath)
    : m_gcfPath(JoinPath(resultPath, "history.gcf"))
    , m_logPath(JoinPath(resultPath, "history.log"))
    , m_clock(LocalNow)
{
    // A first start has no history yet: the new tree is built without a read.
    std::error_code ec;
    bool loaded = false;
    bool rewrite = false;
    if (std::filesystem::exists(m_gcfPath, ec)) {
        const GodLoadResult result = god_load_report(m_gcfPath, m_tree);
        // What was read before a damage stays; what followed it is missing from the tree, so
        // the file is kept aside before the first save writes it over.
        loaded = m_tree.is_smp();
        // Damage means a load that was not clean or a root that is not a map. In the second case
        // nothing is usable and the tree is cleared below.
        m_damaged = !result.clean() || !m_tree.is_smp();
        // The file as read: a later save takes in only what another console writes after this.
        if (const auto bytes = ReadFileBytes(m_gcfPath, ec))
            m_knownText = *bytes;
        if (m_damaged) {
            // Said at once with its line and reason, and kept: what is shown is what was read
            // before the damage, and it is written as the new file at once (below), so that the
            // next start reads a whole file and says nothing of a damage already kept.
            std::string notice =
                KeepDamagedFileNotice(m_gcfPath, "The history file", LoadFailureReason(m_gcfPath, result.messages));
            std::filesystem::path kept;
            std::error_code keepError;
            // If no copy was kept, m_damaged stays true and each later SaveLocked tries again
            // before it writes.
            if (KeepDamagedCopy(m_gcfPath, keepError, &kept) && !kept.empty()) {
                m_damaged = false;  // its bytes are kept: the file may be written anew
                rewrite = true;
                notice += "The history shows what was read before the damage, written now as a new history file.";
            } else {
                notice += "The history shows what was read before the damage; the file is not written over while "
                          "it cannot be kept.";
            }
            // Said and answered before anything else opens (the login dialog would stand over a
            // notice that does not wait): the manager is made at the start, on the GUI thread.
            promptMessage("Tessaron", notice, PromptIcon::Warning);
        }
    }
    if (!loaded)
        m_tree.clear();
    // Adds only what is missing, so a file that lacks some modules gets them while its entries
    // stay. AddEntryAs drops entries whose module is not in the tree, which makes this step
    // necessary.
    for (const auto& m : kHistoryModules)
        if (!m_tree.find_child(m.key))
            m_tree[m.key]["module"].set_str(m.displayName);
    // After them, the saves, restores and imports of the whole configuration.
    if (!m_tree.find_child("Configuration"))
        m_tree["Configuration"]["module"].set_str("Configuration");
    // Done after the modules are added, so that the new file holds them too.
    if (rewrite && !SaveLocked())
        promptMessage("Tessaron", "The history file \"" + m_gcfPath + "\" could not be written anew.", PromptIcon::Warning);
}

// This save also writes the effect of a Clear that no later save has carried to the file. The
// lists are not owned; only the pointers are dropped.
CHistoryManager::~CHistoryManager()
{
    std::lock_guard lock(m_mutex);
    SaveLocked();
    m_lists.clear();
}

// Applies to later entries only. Profile "night" and login "op1" are recorded as "night:op1".
void CHistoryManager::SetUser(const std::string& profile, const std::string& login)
{
    std::lock_guard lock(m_mutex);
    m_login = profile + ":" + login;
}

// An empty clock restores local time. The clock runs with m_mutex held, so it must not call back
// into the manager.
void CHistoryManager::SetClock(Clock clock)
{
    std::lock_guard lock(m_mutex);
    m_clock = clock ? std::move(clock) : Clock(LocalNow);
}

std::string CHistoryManager::ActionName(int action)
{
    if (action < 0 || action >= kHistoryActionCount)
        return "Unknown Action";
    return kActionNames[action];
}

// The text ends in a space, as in "2024-03-09 08:05:00 ", and is stored that way; the log line and
// the list rows cut it off. Zero padding makes the text order the time order, on which the merge
// of entries relies.
std::string CHistoryManager::DateText() const
{
    std::tm tm = m_clock();
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d-%.2d-%.2d %.2d:%.2d:%.2d ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

// The empty login makes AddEntryAs use the logged-in user.
void CHistoryManager::AddEntry(int action, const char* module, const char* item, const char* optional)
{
    AddEntryAs(std::string(), action, module, item, optional);
}

// May be called from several threads: tree, log file, save and list row are handled under one
// lock, so entries keep the same order in each of them.
void CHistoryManager::AddEntryAs(const std::string& login, int action, const char* module, const char* item,
                                 const char* optional)
{
    const std::string moduleKey = module ? module : "";
    std::string itemText = item ? item : "";
    // A new entry refused before it has a name: the list it would have joined is named.
    if (action == HIST_CREATE_ATTEMPT && itemText.empty())
        itemText = HistoryListCaption(moduleKey);
    const std::string optionalText = optional ? optional : "";
    const std::string actionName = ActionName(action);
    std::string status;
    {
        std::lock_guard lock(m_mutex);
        // An unknown module ends the call before anything is written, logged or shown.
        GodNode* mod = m_tree.find_child(moduleKey);
        if (!mod)
            return;
        const std::string date = DateText();
        // A reference to m_login, valid to read only while the lock is held.
        const std::string& who = login.empty() ? m_login : login;
        GodNode& log = (*mod)["log"];
        if (log.is_nil())
            log.make_vec();
        // A "log" of another kind is left as it is and the entry is not recorded.
        if (!log.is_vec())
            return;
        GodNode& entry = log.push_back();
        entry["date"].set_str(date);
        entry["login"].set_str(who);
        entry["action"].set_str(actionName);
        entry["item"].set_str(itemText);
        entry["optional"].set_str(optionalText);

        GodNode* display = mod->find_child("module");
        const std::string displayName = display ? display->str_value() : std::string();

        // Opened for each entry and closed at the end of the block. When it cannot be opened, the
        // line is skipped and the entry still goes to the tree.
        std::ofstream out(m_logPath, std::ios::binary | std::ios::app);
        if (out) {
            out << date.substr(0, date.size() - 1) << '\t' << who << '\t' << actionName << '\t' << itemText
                << '\t' << displayName << '\t' << optionalText << "\r\n";
        }
        // May rebuild this module's "log" while merging, so `log` and `entry` must not be used
        // after this call; the lines below use string copies. If the save fails, the entry stays
        // in the tree for the next one.
        SaveLocked();
        status = actionName + " - " + itemText + " [" + displayName + "]";
        // A registered monitor list shows the new entry at once.
        NotifyLists(date, who, actionName, moduleKey, itemText, optionalText);
    }
    // Called after the lock is released, so the status code does not run under m_mutex.
    SetMainStatusText(status, 1, 0);
}

// A module has one list, so a later registration replaces the earlier one, while one list may
// serve several modules. The manager does not own it: the view must call UnregisterList before the
// list is destroyed.
void CHistoryManager::RegisterList(const char* module, ListSink* list)
{
    std::lock_guard lock(m_mutex);
    if (!module || !m_tree.find_child(module))
        return;
    m_lists[module] = list;
}

void CHistoryManager::UnregisterList(ListSink* list)
{
    std::lock_guard lock(m_mutex);
    // erase returns the next iterator; advancing an erased one would be undefined.
    for (auto it = m_lists.begin(); it != m_lists.end();) {
        if (it->second == list)
            it = m_lists.erase(it);
        else
            ++it;
    }
    // Also forgotten here, or CurrentList would hand out a pointer to a destroyed list.
    if (m_currentList == list)
        m_currentList = nullptr;
}

// Needs m_mutex held. AppendRow therefore must not call the manager on the same thread: the mutex
// is not recursive and the call would block.
void CHistoryManager::NotifyLists(const std::string& date, const std::string& login, const std::string& action,
                                  const std::string& module, const std::string& item, const std::string& optional)
{
    auto it = m_lists.find(module);
    if (it == m_lists.end() || !it->second)
        return;
    // Clear picks its modules by this pointer, so whichever list got the last row decides what is
    // emptied.
    m_currentList = it->second;
    GodNode* mod = m_tree.find_child(module);
    GodNode* display = mod ? mod->find_child("module") : nullptr;
    std::array<std::string, 6> cols = {
        date.empty() ? date : date.substr(0, date.size() - 1),
        login,
        action,
        display ? display->str_value() : std::string("..."),
        item,
        optional,
    };
    it->second->AppendRow(cols);
}

// Appends without emptying the list first, so a second call repeats the rows. They go through
// NotifyLists, which also makes this list the current one.
void CHistoryManager::FillList(const char* module)
{
    std::lock_guard lock(m_mutex);
    if (!module)
        return;
    GodNode* mod = m_tree.find_child(module);
    if (!mod)
        return;
    GodNode* log = mod->find_child("log");
    if (!log || m_lists.find(module) == m_lists.end())
        return;
    auto text = [](GodNode& e, const char* key) {
        GodNode* c = e.find_child(key);
        return c ? c->str_value() : std::string();
    };
    if (auto* list = log->vec_list()) {
        for (auto& e : *list)
            NotifyLists(text(*e, "date"), text(*e, "login"), text(*e, "action"), module, text(*e, "item"),
                        text(*e, "optional"));
    }
}

// Returns copies, which stay valid after the lock is released. A field that is missing or not a
// string comes back empty, and dates keep their trailing space.
std::vector<CHistoryManager::Entry> CHistoryManager::Entries(const char* module) const
{
    std::lock_guard lock(m_mutex);
    std::vector<Entry> entries;
    const GodNode* mod = module ? m_tree.find_child(module) : nullptr;
    const GodNode* log = mod ? mod->find_child("log") : nullptr;
    if (!log || !log->is_vec())
        return entries;
    auto text = [](const GodNode& e, const char* key) {
        const GodNode* c = e.find_child(key);
        return c && c->is_str() ? c->str_value() : std::string();
    };
    for (const auto& e : *log->vec_list())
        entries.push_back({text(*e, "date"), text(*e, "login"), text(*e, "action"), text(*e, "item"),
                           text(*e, "optional")});
    return entries;
}

// Works on each module that shares the current list: with one list registered for "Jobs" and
// "Tools", both are emptied. The keys returned include modules that had no log.
std::vector<std::string> CHistoryManager::Clear()
{
    std::lock_guard lock(m_mutex);
    std::vector<std::string> keys;
    for (const auto& [key, list] : m_lists)
        if (list == m_currentList)
            keys.push_back(key);
    for (const auto& key : keys) {
        GodNode* mod = m_tree.find_child(key);
        if (!mod || !mod->find_child("log"))
            continue;
        // Replaced by an empty vector. The old entries are still in m_knownText, so the next save
        // does not take them back from the file as another console's.
        mod->erase("log");
        (*mod)["log"].make_vec();
    }
    return keys;
}

CHistoryManager::ListSink* CHistoryManager::CurrentList() const
{
    std::lock_guard lock(m_mutex);
    return m_currentList;
}

bool CHistoryManager::Save()
{
    std::lock_guard lock(m_mutex);
    return SaveLocked();
}

// Needs m_mutex held once the object is shared. A false result leaves the tree in memory intact.
bool CHistoryManager::SaveLocked()
{
    if (m_damaged) {
        std::error_code ec;
        std::filesystem::path kept;
        if (!KeepDamagedCopy(m_gcfPath, ec, &kept))
            return false;  // not written over while its content cannot be kept
        m_damaged = false;
        promptNotice("Tessaron",
                     "The history file \"" + m_gcfPath + "\" was not read whole: it is kept as \"" + kept.string() +
                         "\" and a new one is written.",
                     PromptIcon::Warning);
    }
    // Must come before the tree is turned into text, or the new file would lose what another
    // console has added.
    if (!TakeEntriesWrittenElsewhere())
        return false;
    std::ostringstream text;
    m_tree.write_plain(text, "\"__root__\"", -1);
    std::error_code ec;
    if (!AtomicReplaceFile(m_gcfPath, text.str(), ec, 0644))
        return false;
    // Remembering the written text lets the next save see its own bytes in the file and skip the
    // merge.
    m_knownText = std::move(text).str();
    return true;
}

namespace {

using EntryKey = std::array<std::string, 5>;

// The five texts together identify an entry, as entries carry no number of their own. The merge
// reads them back by index, with the date at 0, so the order matters.
EntryKey KeyOf(const GodNode& entry)
{
    auto text = [&entry](const char* key) {
        const GodNode* c = entry.is_smp() ? entry.find_child(key) : nullptr;
        return c && c->is_str() ? c->str_value() : std::string();
    };
    return {text("date"), text("login"), text("action"), text("item"), text("optional")};
}

// The entries of each module of a history tree, by key, counted.
std::map<std::string, std::map<EntryKey, int>> CountEntries(const GodNode& tree)
{
    // Counted rather than kept as a set, because the same action recorded twice within one second
    // gives two equal keys.
    std::map<std::string, std::map<EntryKey, int>> counts;
    if (const auto* modules = tree.smp_map())
        for (const auto& [key, module] : *modules) {
            const GodNode* log = module->is_smp() ? module->find_child("log") : nullptr;
            if (log && log->is_vec())
                for (const auto& e : *log->vec_list())
                    ++counts[key][KeyOf(*e)];
        }
    return counts;
}

}  // namespace

// Needs m_mutex held. Compares three states: the file now, the file as last known, and the tree.
// Only entries that the file has beyond the known text are added. True means that the caller may
// write the file over.
bool CHistoryManager::TakeEntriesWrittenElsewhere()
{
    std::error_code ec;
    const std::optional<std::string> onDisk = ReadFileBytes(m_gcfPath, ec);
    if (!onDisk || *onDisk == m_knownText)
        return true;  // no file, or the file as this console left it
    GodNode disk;
    const GodLoadResult read = god_load_text(*onDisk, disk, m_gcfPath);
    if (!read.clean() || !disk.is_smp()) {
        disk.clear();
        // Damaged since this console read or wrote it: kept aside before it is written over.
        std::filesystem::path kept;
        if (!KeepDamagedCopy(m_gcfPath, ec, &kept))
            return false;
        promptNotice("Tessaron",
                     "The history file \"" + m_gcfPath + "\" could not be read:\n" +
                         LoadFailureReason(m_gcfPath, read.messages) + "It is kept as \"" + kept.string() +
                         "\", and the history this console holds is written in its place.",
                     PromptIcon::Warning);
        return true;
    }
    // What this console last knew of the file: its entries are this console's already (or were
    // cleared by it); every other entry was written by another console.
    GodNode known;
    // An empty text means that nothing was read or written yet; `known` then stays nil and every
    // entry in the file counts as new.
    if (!m_knownText.empty())
        god_load_text(m_knownText, known, m_gcfPath);
    auto knownCounts = CountEntries(known);
    known.clear();
    for (const auto& [key, module] : *disk.smp_map()) {
        const GodNode* log = module->is_smp() ? module->find_child("log") : nullptr;
        if (!log || !log->is_vec())
            continue;
        // These pointers lead into `disk`, which must not be cleared before they are copied.
        std::vector<const GodNode*> added;
        for (const auto& e : *log->vec_list()) {
            // Each known copy cancels one in the file: with an entry known twice and found three
            // times, the count goes 2, 1, 0 and the third is added.
            int& count = knownCounts[key][KeyOf(*e)];
            if (count > 0)
                --count;
            else
                added.push_back(e.get());
        }
        if (added.empty())
            continue;
        // Creates the module when only the file has it; its display name is then taken from there.
        GodNode& ours = m_tree[key];
        if (!ours.find_child("module"))
            if (const GodNode* name = module->find_child("module"))
                ours["module"].set_str(name->str_value());
        // The module's entries, this console's and the others', in the order of their dates.
        std::vector<EntryKey> entries;
        if (const GodNode* own = ours.find_child("log"); own && own->is_vec())
            for (const auto& e : *own->vec_list())
                entries.push_back(KeyOf(*e));
        for (const GodNode* e : added)
            entries.push_back(KeyOf(*e));
        // Compares the date text alone. The sort is stable, so for equal seconds this console's
        // entries come before the added ones.
        std::stable_sort(entries.begin(), entries.end(),
                         [](const EntryKey& a, const EntryKey& b) { return a[0] < b[0]; });
        // Possible only because `entries` holds copies of the texts; the old nodes go away here.
        ours.erase("log");
        GodNode& merged = ours["log"];
        merged.make_vec();
        for (const EntryKey& e : entries) {
            GodNode& entry = merged.push_back();
            entry["date"].set_str(e[0]);
            entry["login"].set_str(e[1]);
            entry["action"].set_str(e[2]);
            entry["item"].set_str(e[3]);
            entry["optional"].set_str(e[4]);
        }
    }
    disk.clear();
    return true;
}

// Gives the tree as it is in memory, without first taking in entries from the file as a save does.
std::string CHistoryManager::TreeText() const
{
    std::lock_guard lock(m_mutex);
    std::ostringstream text;
    m_tree.write_plain(text, "\"__root__\"", -1);
    return text.str();
}

#pragma once
// Rights of users and profiles on entries of g_god named by path, and the
// cascades that keep names consistent across the trees when an equipment
// type, a log format, an equipment, a signature or a collect is deleted or an
// equipment type gets a new alias.
//
// Names here are held as text (log-format names "type alias->rest", the
// ';'-terminated FilterList of a signature, a collect's Filter and Equipment,
// a reference log's Equipment, a query statement's equiptype), so the link
// cascade of the nodes does not reach them.
//
// Run on the GUI thread without "godlock"; while a cascade runs g_god acts as
// "superusers", and every cascade leaves it acting as the current profile
// (ConfigHooks::currentProfile). What a cascade wrote is recorded through
// ConfigHooks::addHistory once it is done, each entry once (Modify 2, Delete 4, the history's
// module of its list: conf_HistoryModule, the holder's name; a log format renamed gives its old
// name and the new one as text).

#include <string>
#include <vector>

class GodNode;

// ---- rights by path ------------------------------------------------------------
// An entry is g_god/tree/section[/key[/subkey[/subsubkey]]]: the deepest argument given
// (the first null one ends the path) names it. The path is followed by guarded access as
// g_god's acting user over existing nodes only; nothing is created.

// The user's level on the entry; -1 when it does not exist (or cannot be reached); 0 for an
// empty user name or a user without an entry.
int getPrivatePerm(const char* user, const char* tree, const char* section, const char* key = nullptr,
                   const char* subkey = nullptr, const char* subsubkey = nullptr);
// Sets the user's level on the entry. 1 for the trees environment and process; for any other
// tree the level is set too, "Conf inconnue pour setPrivatePerm <tree>" is shown and the
// result is -1. -1 (nothing set) when the entry does not exist. Nothing is written to disk.
// What lies below the entry holds no higher level than it afterwards (conf_LowerBelow): a
// profile lowered on a list or an entry is lowered on what its users made there too.
int setPrivatePerm(const char* user, int level, const char* tree, const char* section, const char* key = nullptr,
                   const char* subkey = nullptr, const char* subsubkey = nullptr);
// The alias list of the entry (GodNode::alias_list); "" when it does not exist.
std::string getPrivateAliases(const char* tree, const char* section, const char* key = nullptr,
                              const char* subkey = nullptr, const char* subsubkey = nullptr);

// Removes the user's entry from the rights of every node of g_god, then writes every tree
// and the root's levels where the next start reads them (conf_StoreEveryTree). False when a
// write failed.
bool conf_RemoveUserRights(const std::string& user);
// Gives a profile passage through the database: level 2 on g_god's root and on the tree
// requester (it may create queries there), level 1 on every other top-level tree and on every
// node directly below a top-level tree (lists, options), so that it may write only where it is
// given Modify; a stored query (a child of requester) keeps the level the profile holds on it of
// its own, and one on which it holds none gets the level of requester, as the queries made after
// the profile do: a new profile sees and may change the queries made before it, which the
// profile dialog gives no box for. "superusers" gets level 2 on all those nodes instead, never
// less. Nothing is written to disk.
void conf_GrantRequesterAccess(const std::string& user);

// ---- cascades ------------------------------------------------------------------------
// The history's module of the entries of `list` ("Job_List" gives "Jobs", "alerts" "rules",
// "Summary_List" "summary", "Rule_List" "datamapping", "Report_List" "reports", a scheduler "task"
// "Scheduler"; the lists whose module has their name give it).
std::string conf_HistoryModule(const std::string& list);

// Type part of a log-format name: the text before the character that precedes the first '>'
// ("Fw->Daily" gives "Fw"); the rest is the text after that '>'. A name without '>' is its
// own type part and its own rest.
std::string conf_FilterTypePart(const std::string& name);
std::string conf_FilterRest(const std::string& name);

// Equipment type deleted: every name of type `alias` takes the type "(NoType)" (log formats,
// signatures' FilterLists, collects' Filter, query statements' equiptype); then Logs,
// environment, process, requester and alert are written to their files and the log-format
// view refills its list. False when a write failed.
// The collects of the type `typeName` (their EquipType) take "(NO TYPE)" too.
bool conf_OnEquipTypeDeleted(const std::string& alias, const std::string& typeName = {});
// Equipment type renamed from `oldName` to `newName`: the collects of that type (their EquipType)
// name the new one (each recorded as Modify). Nothing is written to disk.
void conf_OnEquipTypeNameChanged(const std::string& oldName, const std::string& newName);
// Equipment type `typeKey` of environment/Admin_List renamed from `oldAlias` to its current
// AliasName: the same renames with the new alias. Nothing is changed when the new alias
// cannot be read or is empty. Nothing is written to disk; the log-format view refills.
void conf_OnEquipTypeRenamed(const std::string& typeKey, const std::string& oldAlias);
// Log format deleted: removed from every signature's FilterList (a signature left with an
// empty list is deleted), every collect's Filter naming it becomes "(NO FILTER)"; the
// signature view is told to refill. Nothing is written to disk.
void conf_OnFilterDeleted(const std::string& name);
// Equipment deleted: reference logs from it get the Equipment "(UNDEFINED)", collects on it are
// deleted. Nothing is written to disk.
void conf_OnEquipmentDeleted(const std::string& name);
// What deleting the equipment `name` takes along, as conf_OnEquipmentDeleted does it: the
// collects on it (deleted) and the reference logs from it (their Equipment becomes
// "(UNDEFINED)"), each in key order, and those of them `user` may not change (it must hold
// level 2 on the entry and passage to it). Changes nothing.
struct EquipmentDeleteCascade {
    std::vector<std::string> collects;
    std::vector<std::string> referenceLogs;
    std::vector<std::string> refusedCollects;
    std::vector<std::string> refusedReferenceLogs;
    bool Refused() const { return !refusedCollects.empty() || !refusedReferenceLogs.empty(); }
};
EquipmentDeleteCascade conf_EquipmentDeleteCascade(const std::string& name, const std::string& user);
// Equipment renamed: reference logs and collects that name `oldName` as their Equipment name
// `newName` instead (each recorded as Modify). Nothing is written to disk.
void conf_OnEquipmentRenamed(const std::string& oldName, const std::string& newName);
// Signature or collect deleted: nothing else names them; g_god is left acting as the profile.
void conf_OnSignatureDeleted(const std::string& name);
void conf_OnCollectDeleted(const std::string& name);

// ---- what a cascade would change -------------------------------------------------------
// One entry of another list a cascade changes or deletes: its list ("Collect_List", "alerts",
// "Job_List", ...), its key there and its node.
struct ConfCascadeEntry {
    std::string list;
    std::string key;
    bool deleted = false;
    const GodNode* node = nullptr;
    // Changed so that it can no longer do what those who name it ask of it (a collect whose log
    // format goes): asked as its delete is.
    bool unusable = false;
};

// An entry a cascade would delete or leave unusable, with the entries that still name it (job
// steps, alerts, scheduler tasks: conf_EntryUsers).
struct ConfNamedEntry {
    ConfCascadeEntry entry;
    std::vector<ConfCascadeEntry> users;
    bool reached = false;  // left without its collector, not written (ConfCascadePlan::NoteReached)
};

// While a plan is open on the calling thread, the cascades of this file (conf_On...) change
// nothing, write nothing and record nothing: they note each entry they would change or delete
// (each once, in the order they reach it). The owner of a change runs its cascade in a plan
// first, checks every noted entry against the profile (RefusedTo) and refuses the whole change
// before anything is touched when one of them may not be changed. Plans do not nest.
class ConfCascadePlan {
public:
    ConfCascadePlan();
    ~ConfCascadePlan();
    ConfCascadePlan(const ConfCascadePlan&) = delete;
    ConfCascadePlan& operator=(const ConfCascadePlan&) = delete;

    const std::vector<ConfCascadeEntry>& Entries() const { return m_entries; }
    // The entries `user` may not change or delete as the entry's own edit would check it:
    // passage (level 1) from g_god down to it and level 2 on the entry.
    std::vector<ConfCascadeEntry> RefusedTo(const std::string& user) const;
    // The entries the plan deletes or leaves unusable that other entries still name, as the
    // entry's own delete asks it (conf_EntryUsers); users the plan deletes too are left out.
    std::vector<ConfNamedEntry> NamedByOthers() const;
    // Notes an entry (used by the cascades; the first note of a node wins, a delete stays one).
    void Note(const GodNode& node, const std::string& list, const std::string& key, bool deleted,
              bool unusable = false);
    // Notes an entry the change leaves unable to work without writing it (a collect whose
    // equipment loses its collector): not among Entries(), asked as a delete in NamedByOthers.
    void NoteReached(const GodNode& node, const std::string& list, const std::string& key);
    // The plan open on the calling thread; null when none.
    static ConfCascadePlan* Open();

private:
    std::vector<ConfCascadeEntry> m_entries;
    std::vector<ConfCascadeEntry> m_reached;
};

// What a cascade takes along, for a person: one sentence a list ("The collects "c1", "c2"
// would be changed with it.", "... would be deleted with it."), each on a line of its own,
// each beginning with a new line; "" when it takes nothing along.
std::string conf_CascadeEntriesText(const std::vector<ConfCascadeEntry>& entries);

// The alias `oldAlias` of an equipment type becomes `newAlias` everywhere a name holds it (the
// steps of conf_OnEquipTypeRenamed with the new alias given). Nothing is written to disk.
void conf_OnAliasRenamed(const std::string& oldAlias, const std::string& newAlias);

// The entries outside Logs that name the log format `name` and would be left naming nothing
// if it went: job steps that apply it, alert rules, summaries and mapping rules on its fields,
// query statements on it. Collects and signatures are not among them (the delete's cascade
// takes them along). Each in key order, as (list, key).
std::vector<ConfCascadeEntry> conf_FormatUsers(const std::string& name);

// The entries that name the entry `name` of `list` and would name nothing if it went: the job
// steps that run it ("Signatures", "requester", "Collect_List", "Rule_List", "alerts", "Tools",
// "actions", "Summary_List", "Report_List", "Chart_List"; "Filters" as conf_FormatUsers), the
// scheduler's tasks of a job ("Job_List"; each named by its "name"), the alerts that take an
// action ("actions") or read a collect ("Collect_List"). Each once, as (list, key).
std::vector<ConfCascadeEntry> conf_EntryUsers(const std::string& list, const std::string& name);
// "<What> is not deleted: <the users> name(s) it." for a delete refused for its users.
// `done` ("deleted", "changed") says what is refused.
std::string conf_UsersRefusalText(const std::string& what, const std::vector<ConfCascadeEntry>& users,
                                  const std::string& done = "deleted");
// The refusal of deleting the entry `name` of `list` while other entries still name it
// (conf_EntryUsers, conf_UsersRefusalText with the entry's words); "" when nothing names it.
// Every delete command of an entry others may name asks it before its question.
std::string conf_DeleteUsersRefusal(const std::string& list, const std::string& name);
// The same for a Delete All of the entries of `listNode` (the list `list`): each entry still named
// gives its refusal, one a line; "" when nothing names any of them.
std::string conf_DeleteAllUsersRefusal(const std::string& list, GodNode* listNode);

// An entry of environment/<list> about to be renamed or deleted: every entry of the environment's
// lists whose links point at it or below it changes with it. In a plan each is noted; outside,
// each is recorded as Modify (the links follow, or go, by themselves). Called before the entry
// moves.
void conf_OnEnvironmentEntryMoved(const std::string& list, const std::string& name);
// An entry of environment/<list> about to be deleted: conf_OnEnvironmentEntryMoved, and in a plan,
// when it is a collector or a gateway, the collects on the equipments it collects (directly, or
// behind a gateway of the collector) are noted as reached: they would be left without a collector.
void conf_OnEnvironmentEntryDeleted(const std::string& list, const std::string& name);

// A change's cascade checked before anything is touched: `cascade` (the conf_On... calls the
// change will make) is run in a plan; `entries` holds what it would change or delete, `refused`
// those of them `user` may not change, `named` those it would delete or leave unusable that a job
// step, an alert or a task still names (the question each one's own delete asks).
struct ConfCascadeCheck {
    std::vector<ConfCascadeEntry> entries;
    std::vector<ConfCascadeEntry> refused;
    std::vector<ConfNamedEntry> named;
    bool Refused() const { return !refused.empty() || !named.empty(); }
};
template <class F>
ConfCascadeCheck conf_CheckCascade(F&& cascade, const std::string& user)
{
    ConfCascadeCheck check;
    {
        ConfCascadePlan plan;
        cascade();
        check.entries = plan.Entries();
        check.refused = plan.RefusedTo(user);
        check.named = plan.NamedByOthers();
    }
    return check;
}
// The refusal of a change whose cascade may not be made in full, for a person: "<What> is not
// <done>." with what the cascade would change and delete (one line a list), then for each entry
// others still name "The collect "c1" is not deleted: the job "j1" names it." (conf_UsersRefusalText),
// then, when the profile may not change some of them, "Your profile "<profile>" does not allow
// changes to <the entries refused>."
std::string conf_CascadeRefusalText(const std::string& what, const std::string& done, const ConfCascadeCheck& check,
                                    const std::string& profile);

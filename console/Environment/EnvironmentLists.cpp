/*
 * Reads the lists of the environment tree into rows for the views, and changes or deletes their
 * entries under the current profile's rights. Reads go through guarded lookups that return null or
 * an empty value for what is missing. The deletions share one order: rights and cascade are
 * checked, the user confirms, the lock is taken, the files are proved writable, the entry goes,
 * its cascade runs, and the result is written. Refusals are mostly shown through the prompt and
 * come back as false, so callers just stop. The context passed to each call carries the tree, its
 * file, the profile and the callbacks.
 */
#include "console/Environment/EnvironmentLists.h"

#include "common/config/ConfChange.h"

#include "common/config/ConfAccess.h"
#include "common/config/ConfRights.h"
#include "common/config/ConfVisible.h"
#include "common/config/ConfCascade.h"
#include "common/config/ConfigMainFile.h"
#include "common/config/ConfigSet.h"
#include "common/config/GodGlobals.h"
#include "common/config/GodNode.h"
#include "common/platform/Prompt.h"
#include "common/platform/StoredPath.h"
#include "common/platform/AsciiLowered.h"

#include <algorithm>
#include <cctype>

namespace env {

namespace {

// A profile with no entry in the node's rights counts as level 0. The code below treats 1 as view
// only and requires at least 2 for a change, so a level of 0 or 1 is refused by the rename and
// link functions.
int Level(const GodNode& node, const std::string& user)
{
    const auto it = node.rights().find(user);
    return it == node.rights().end() ? 0 : it->second;
}

// Guarded access to an existing child: null when it is missing or refused.
GodNode* Existing(GodNode* node, const std::string& key)
{
    // The key is tested first because get() is also used in this code to make new children;
    // without the test a plain lookup could add an entry to the tree.
    if (!node || !node->has_key(key))
        return nullptr;
    GodNode& next = node->get(key);
    // A refused get() is recognised by its returning the node it was called on. Callers must see
    // null then, or they would go on to read or change the parent in place of the child.
    return &next == node ? nullptr : &next;
}

GodNode* ListNode(const EnvironmentContext& context, const std::string& list)
{
    return Existing(context.Tree(), list);
}

// The text of a key of an entry: its own text, a link's target name; "" otherwise.
std::string KeyText(const GodNode& entry, const char* key)
{
    const GodNode* node = entry.find_child(key);
    if (!node)
        return {};
    // The link test comes before the text test, so a linked key shows the name of its target. A
    // value that is neither a link nor a string reads as "".
    if (node->is_link())
        return node->link_name();
    return node->is_str() ? node->str_value() : std::string();
}

// One row per entry of `list` the profile may view (VisibleNames), in key order: its name, and
// what `fill(row, entry)` sets.
template <class Row, class Fill>
std::vector<Row> ReadRows(const EnvironmentContext& context, const char* list, Fill fill)
{
    std::vector<Row> rows;
    GodNode* node = ListNode(context, list);
    // A missing list gives an empty table, not an error, so a view can be opened on a tree that
    // has no such list yet.
    if (!node || !node->smp_map())
        return rows;
    for (const std::string& name : VisibleNames(context, list)) {
        const GodNode* entry = node->find_child(name);
        // A name without a node is skipped, so the result can hold fewer rows than VisibleNames
        // gave names. Rows must therefore be matched by name and not by index.
        if (!entry)
            continue;
        Row row;
        row.name = name;
        fill(row, *entry);
        rows.push_back(std::move(row));
    }
    return rows;
}

// The confirmation of a delete, asked only when the profile may delete the entry: a refusal
// (shown and recorded by conf_RefuseDeleteListItem) comes before any question.
// The cascade of deleting environment/<list>/<name> (what links to it loses its link; `more`: the
// names in the other trees that follow it), checked before anything is touched (RefuseCascade);
// `with` gets what it takes along. True when refused.
bool RefuseDeleteCascade(const EnvironmentContext& context, const char* list, const std::string& name,
                         const std::function<void()>& more, std::string& with)
{
    // The callback makes the same conf_On... calls that a real delete leads to, but runs under the
    // check of RefuseCascade. When a deletion gains a new cascade call, it has to be added to
    // `more` as well, or the user is neither warned about it nor refused because of it.
    return RefuseCascade(
        context, kDeleteAttempt, list, name, "deleted",
        [&] {
            conf_OnEnvironmentEntryDeleted(list, name);
            if (more)
                more();
        },
        &with);
}

// Runs three gates in order: the profile's right to delete, the check of the cascade, then the
// question, which ends with the text of what goes along. Nothing is deleted here; true only means
// that the caller may start. No lock is held while the question is open.
bool AskDelete(const EnvironmentContext& context, const char* list, const std::string& kind,
               const std::string& caption, const std::string& name, bool okCancel = false,
               const std::function<void()>& more = {})
{
    if (context.tree && conf_RefuseDeleteListItem(name.c_str(), list, *context.Tree()))
        return false;
    std::string with;
    if (context.tree && RefuseDeleteCascade(context, list, name, more, with))
        return false;
    const int answer = promptQuestion(caption, "Are you sure you want to delete the " + kind + " \"" + name + "\" ?" + with,
                                      okCancel ? PromptButtons::OkCancel : PromptButtons::YesNo,
                                      okCancel ? PROMPT_CANCEL : PROMPT_NO, PromptIcon::Question);
    // Consent is exactly the positive button of the set that was shown: OK for OkCancel, Yes for
    // YesNo. Any other answer counts as a no.
    return answer == (okCancel ? PROMPT_OK : PROMPT_YES);
}

} // namespace

std::vector<EquipmentRow> ReadEquipmentRows(const EnvironmentContext& context)
{
    return ReadRows<EquipmentRow>(context, kEquipList, [&](EquipmentRow& row, const GodNode& entry) {
        const GodNode* type = entry.find_child("EquipType");
        // KeyText cannot serve here: it gives "" for an absent key and the text itself for a
        // string value, while this column must tell "no type" apart from a value that is not a
        // link.
        row.type = !type ? std::string(kNoType) : type->is_link() ? type->link_name() : std::string();
        row.ip = KeyText(entry, "IPAddr");
        row.port = KeyText(entry, "PortNumber");
        row.location = KeyText(entry, "Location");
        row.comment = KeyText(entry, "Comment");
        row.iconPath = IconPathToUse(context, KeyText(entry, "IconFile"));
    });
}

std::vector<TypeRow> ReadTypeRows(const EnvironmentContext& context)
{
    return ReadRows<TypeRow>(context, kTypeList, [&](TypeRow& row, const GodNode& entry) {
        row.alias = KeyText(entry, "AliasName");
        row.function = KeyText(entry, "Function");
        row.iconPath = IconPathToUse(context, KeyText(entry, "IconFile"));
    });
}

std::vector<GatewayRow> ReadGatewayRows(const EnvironmentContext& context)
{
    return ReadRows<GatewayRow>(context, kGatewayList, [](GatewayRow& row, const GodNode& entry) {
        row.ip = KeyText(entry, "IPAddr");
        // The key for a gateway's port is "Port", while an equipment uses "PortNumber". Code that
        // writes either list has to keep to its own key, or the column stays empty.
        row.port = KeyText(entry, "Port");
        row.location = KeyText(entry, "Location");
        row.comment = KeyText(entry, "Comment");
    });
}

std::vector<std::string> VisibleNames(const EnvironmentContext& context, const std::string& list)
{
    GodNode* node = ListNode(context, list);
    if (!node)
        return {};
    return conf_VisibleKeys(*node, context.profile);
}

bool MayView(const EnvironmentContext& context, const std::string& list, const std::string& name)
{
    GodNode* node = ListNode(context, list);
    return node && conf_IsVisibleEntry(*node, name, context.profile);
}

bool RefuseHiddenEntry(const EnvironmentContext& context, const std::string& list, const std::string& name)
{
    if (MayView(context, list, name))
        return false;
    promptMessage("Tessaron", name + ": does not exist", PromptIcon::Error);
    return true;
}

bool ContainsNoCase(const std::vector<std::string>& names, const std::string& name)
{
    return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return EqualNoCase(n, name); });
}

GodNode* EntryNode(const EnvironmentContext& context, const std::string& list, const std::string& name)
{
    return Existing(ListNode(context, list), name);
}

int EntryLevel(const EnvironmentContext& context, const std::string& list, const std::string& name)
{
    GodNode* entry = EntryNode(context, list, name);
    // The -1 keeps a missing entry distinct from one on which the profile has level 0. A test such
    // as "level < 2" covers both, while "== 0" covers only the second.
    if (!entry)
        return -1;
    return Level(*entry, context.profile);
}

int ListLevel(const EnvironmentContext& context, const std::string& list)
{
    GodNode* node = ListNode(context, list);
    return node ? Level(*node, context.profile) : -1;
}

bool RefuseChange(const EnvironmentContext& context, int attempt, const std::string& list, const std::string& name)
{
    context.History(attempt, list, name);
    promptMessage("Tessaron", conf_RefusalText(context.profile, conf_EntryText(list, name)), PromptIcon::Warning);
    return false;
}

bool IsViewOnly(const EnvironmentContext& context, const std::string& list, const std::string& name)
{
    return EntryLevel(context, list, name) == 1;
}

std::string ReadValue(const EnvironmentContext& context, const std::string& list, const std::string& name,
                      const std::string& key)
{
    if (!context.tree)
        return {};
    // The default is an empty string, so a missing entry, a missing key and an empty value look
    // the same to the caller. Use HasEntry where the difference matters.
    return conf_GetPrivateProfileString(name, key, std::string(), list, *context.Tree());
}

bool HasEntry(const EnvironmentContext& context, const std::string& list, const std::string& name)
{
    // The profile plays no part in this test, unlike in MayView: an entry that the profile may not
    // view can still be reported as present.
    const GodNode* node = context.tree ? context.Tree()->find_child(list) : nullptr;
    return node && node->has_key(name);
}

bool WriteValue(const EnvironmentContext& context, const std::string& list, const std::string& name,
                const std::string& key, const std::string& value)
{
    if (!context.tree)
        return false;
    return conf_WritePrivateProfileString(name, key, value, list, *context.Tree(), context.file);
}

bool WriteLink(const EnvironmentContext& context, const std::string& targetList, const std::string& target,
               const std::string& list, const std::string& name, const std::string& key)
{
    // The target is looked up before anything else, so a wrong target name returns false before
    // any get() below can create a list, an entry or a key.
    GodNode* targetNode = EntryNode(context, targetList, target);
    if (!targetNode || !context.tree)
        return false;
    // The node that holds the link's place: the list (alias entries) or the entry.
    GodNode* holder = nullptr;
    // Two shapes are served. With an empty key, list "Alias_List" and name "A", the holder is the
    // list and the place is "A". With list "Equip_List", name "E" and key "EquipType", the holder
    // is the entry E and the place is "EquipType".
    std::string place = key.empty() ? name : key;
    if (key.empty()) {
        GodNode* t = context.Tree();
        GodNode& l = t->get(list);
        holder = &l == t ? nullptr : &l;
    } else {
        GodNode* l = ListNode(context, list);
        if (l) {
            // Here get() may create the entry when it does not exist yet, but the list must
            // already be there. With an empty key, the list itself is fetched by get() instead.
            GodNode& e = l->get(name);
            holder = &e == l ? nullptr : &e;
        }
    }
    // The right is checked on the node that will hold the link: the list for an alias entry, the
    // entry itself for a key. A holder that could not be reached is reported with the same
    // refusal.
    if (!holder || Level(*holder, context.profile) < 2) {
        promptMessage("Tessaron", conf_RefusalText(context.profile, conf_EntryText(list, name)), PromptIcon::Warning);
        return false;
    }
    if (holder->has_key(place)) {
        GodNode* old = holder->find_child(place);
        // A link that already points to the target is left untouched and counts as success. Any
        // other value, or a link to another node, is removed so that get() below starts with a new
        // node.
        if (old && old->is_link() && old->target() == targetNode)
            return true;  // already that link
        holder->del_key(place);
    }
    GodNode& node = holder->get(place);
    // get() returning the holder means the place was refused. Going on would turn the list or the
    // entry itself into a link.
    if (&node == holder || !node.can_link_to(*targetNode))
        return false;
    node.set_link(*targetNode);
    // The result is read back from the node, so true means that the link really stands, not just
    // that set_link was called.
    return node.is_link() && node.target() == targetNode;
}

bool SaveTree(const EnvironmentContext& context)
{
    if (!context.tree)
        return false;
    // An empty context.file leaves the choice of file to the configuration layer. The functions
    // below name that same case through conf_DefaultTreeFile, so that their messages can tell
    // which file failed.
    if (context.file.empty())
        return conf_WriteTreeFile(*context.Tree());
    return conf_WriteTreeFile(*context.Tree(), context.file);
}

bool SaveTreeOrSay(const EnvironmentContext& context, int attempt, const std::string& list, const std::string& name)
{
    if (!context.tree)
        return true;
    const std::filesystem::path file = context.file.empty() ? conf_DefaultTreeFile(*context.Tree()) : context.file;
    // The order of the test matters: with no file to write, SaveTree is not tried and the call
    // succeeds.
    if (file.empty() || SaveTree(context))
        return true;
    context.History(attempt, list, name);
    promptMessage("Tessaron", conf_UnwrittenText(file, conf_EntryText(list, name), "saved"), PromptIcon::Error);
    return false;
}

namespace {

// Gives the failed writes below one history entry and one message each, and returns false so that
// callers can return its result directly.
bool SayUnwritten(const EnvironmentContext& context, const std::filesystem::path& file, int attempt,
                  const std::string& list, const std::string& name, std::string_view done)
{
    context.History(attempt, list, name);
    promptMessage("Tessaron", conf_UnwrittenText(file, conf_EntryText(list, name), done), PromptIcon::Error);
    return false;
}

}  // namespace

bool ChangeWritableOrSay(const EnvironmentContext& context, ConfChange& change, int attempt, const std::string& list,
                         const std::string& name, std::string_view done)
{
    if (!context.tree)
        return true;
    // The tree's own file is tried before the files of the change. When it fails, the change is
    // cancelled and its other files are not tried.
    const std::filesystem::path file = context.file.empty() ? conf_DefaultTreeFile(*context.Tree()) : context.file;
    if (!file.empty() && !SaveTree(context)) {
        change.Cancel();  // nothing is changed
        return SayUnwritten(context, file, attempt, list, name, done);
    }
    if (!change.Writable())
        return SayUnwritten(context, change.FailedFile(), attempt, list, name, done);
    return true;
}

bool WriteChangeOrSay(const EnvironmentContext& context, ConfChange& change, int attempt, const std::string& list,
                      const std::string& name, std::string_view done)
{
    // Without a tree there is no own file to save, but the change may still have touched other
    // trees, so it is written and its result returned.
    if (!context.tree)
        return change.Write();
    const std::filesystem::path file = context.file.empty() ? conf_DefaultTreeFile(*context.Tree()) : context.file;
    const bool own = file.empty() || SaveTree(context);
    // The change is written even when the tree's own file failed, so both results are gathered
    // before anything is said. If both failed, only the tree's own file is reported, which keeps
    // it to one message and one history entry.
    const bool all = change.Write();
    if (!own)
        return SayUnwritten(context, file, attempt, list, name, done);
    if (!all)
        return SayUnwritten(context, change.FailedFile(), attempt, list, name, done);
    return true;
}

bool RefuseCascade(const EnvironmentContext& context, int attempt, const std::string& list, const std::string& name,
                   const std::string& done, const std::function<void()>& cascade, std::string* with)
{
    const ConfCascadeCheck check = conf_CheckCascade(cascade, context.profile);
    // Filled before the refusal is decided, so the caller gets the text on both outcomes.
    if (with)
        *with = conf_CascadeEntriesText(check.entries);
    if (!check.Refused())
        return false;
    context.History(attempt, list, name);
    promptMessage("Tessaron", conf_CascadeRefusalText(conf_EntryText(list, name), done, check, context.profile),
                  PromptIcon::Warning);
    return true;
}

bool RenameEntry(const EnvironmentContext& context, const std::string& list, const std::string& oldName,
                 const std::string& newName)
{
    GodNode* listNode = ListNode(context, list);
    GodNode* entry = EntryNode(context, list, oldName);
    if (!listNode || !entry) {
        promptMessage("Tessaron", oldName + ": does not exist", PromptIcon::Error);
        return false;
    }
    if (Level(*entry, context.profile) < 2 || Level(*listNode, context.profile) < 2) {
        promptMessage("Tessaron", conf_RefusalText(context.profile, conf_EntryText(list, oldName)), PromptIcon::Warning);
        return false;
    }
    // Since the old entry exists at this point, a call with newName equal to oldName is refused as
    // "already exists". Callers should rename only when the name has really changed.
    if (listNode->has_key(newName)) {
        promptMessage("Tessaron", "\"" + newName + "\" already exists, please choose another name", PromptIcon::Error);
        return false;
    }
    // Makes the empty node that receives the entry. If the list refuses it, get() returns the list
    // itself, and moving the entry into that would overwrite the whole list.
    GodNode& moved = listNode->get(newName);
    if (&moved == listNode)
        return false;
    moved = std::move(*entry);  // values, rights and the links on it follow
    // The old key is erased only after its content has been moved out. From here on `entry` must
    // not be used; the lines below work on `moved`.
    listNode->erase(oldName);
    // Some entries also keep their name in a "name" child. It is updated only when it is plain
    // text; a link there is left as it is.
    if (GodNode* name = moved.find_child("name"); name && name->is_str() && !name->is_link())
        name->set_str(newName);
    context.History(kModify, list, oldName, newName);
    // The entries whose links name it now name it under its new name: their lines changed too.
    conf_OnEnvironmentEntryMoved(list, newName);
    return true;
}

bool DeleteListEntry(const EnvironmentContext& context, const std::string& list, const std::string& name)
{
    if (!context.tree)
        return false;
    // The entries whose links name it, found before it goes.
    std::vector<ConfCascadeEntry> linked;
    {
        // The plan collects the entries that the call below would touch. The braces end it before
        // the real delete starts, and the list is copied out because those links can no longer be
        // found once the entry is gone.
        ConfCascadePlan plan;
        conf_OnEnvironmentEntryMoved(list, name);
        linked = plan.Entries();
    }
    if (!conf_DeleteListItem(name.c_str(), list.c_str(), *context.Tree(), context.file))
        return false;
    // Recorded only after the delete succeeded, so a refused delete leaves no Modify entries for
    // the entries that link to it.
    for (const ConfCascadeEntry& e : linked)
        context.History(kModify, conf_HistoryModule(e.list), e.key);
    return true;
}

// Works in two phases. The first gathers and checks everything the delete would affect and asks
// the user, without the lock. The second takes the lock, deletes, runs the cascade and writes. A
// false return can come from either phase.
bool DeleteEquipment(const EnvironmentContext& context, const std::string& name)
{
    if (!context.tree || conf_RefuseDeleteListItem(name.c_str(), kEquipList, *context.Tree()))
        return false;
    // What goes with the equipment: the collects on it are deleted, the reference logs from it
    // named "(UNDEFINED)". A profile that may not change all of them deletes nothing, and neither
    // does a delete that would take along a collect a job step or an alert still names.
    EquipmentDeleteCascade cascade = conf_EquipmentDeleteCascade(name, context.profile);
    if (context.referenceLogsFromEquipment) {
        for (const std::string& log : context.referenceLogsFromEquipment(name)) {
            // The callback may name logs that the cascade already holds. With {A} in the cascade
            // and {A, B} from the callback, A is skipped, and B is added and checked against the
            // profile. Without the test, A would be listed twice in the message.
            if (std::find(cascade.referenceLogs.begin(), cascade.referenceLogs.end(), log) != cascade.referenceLogs.end())
                continue;
            cascade.referenceLogs.push_back(log);
            if (conf_WriteRefusedAt(g_god, {"process", "LogFile_List", log}, context.profile))
                cascade.refusedReferenceLogs.push_back(log);
        }
    }
    const auto sentence = [](std::string text) {
        // Puts the text on its own line and capitalises its first letter, for ASCII a to z only:
        // 'c' is 99, 99 - 97 + 65 = 67, which is 'C'. Other first characters stay as they are.
        if (!text.empty())
            text[0] = text[0] >= 'a' && text[0] <= 'z' ? static_cast<char>(text[0] - 'a' + 'A') : text[0];
        return "\n" + text;
    };
    std::string with;
    if (!cascade.collects.empty())
        with += sentence(conf_EntriesText("Collect_List", cascade.collects) + " would be deleted with it.");
    if (!cascade.referenceLogs.empty())
        with += sentence(conf_EntriesText("LogFile_List", cascade.referenceLogs) +
                         " would name the equipment \"(UNDEFINED)\".");
    if (cascade.Refused()) {
        std::vector<std::string> refused = cascade.refusedCollects;
        std::string what = cascade.refusedCollects.empty() ? std::string()
                                                           : conf_EntriesText("Collect_List", cascade.refusedCollects);
        // " and " is added only when refused collects were named before, so a refusal for logs
        // alone does not start with it.
        if (!cascade.refusedReferenceLogs.empty())
            what += (what.empty() ? "" : " and ") + conf_EntriesText("LogFile_List", cascade.refusedReferenceLogs);
        context.History(kDeleteAttempt, kEquipList, name);
        promptMessage("Tessaron",
                      "The equipment \"" + name + "\" is not deleted." + with + "\n" +
                          conf_RefusalText(context.profile, what),
                      PromptIcon::Warning);
        return false;
    }
    // A second check, through the general cascade, covers the entries that link to the equipment
    // as well as those changed by its deletion. No `with` is passed, so the question below uses
    // the text built above.
    if (RefuseCascade(context, kDeleteAttempt, kEquipList, name, "deleted", [&] {
            conf_OnEnvironmentEntryMoved(kEquipList, name);
            conf_OnEquipmentDeleted(name);
        }))
        return false;
    const int answer = promptQuestion("Confirm Equipment Delete",
                                      "Are you sure you want to delete the equipment \"" + name + "\" ?" + with,
                                      PromptButtons::YesNo, PROMPT_NO, PromptIcon::Question);
    if (answer != PROMPT_YES)
        return false;
    {
        // The lock is taken only after the answer, so it is not held while the dialog waits. Its
        // block ends before the equipmentDeleted callback, which therefore runs after this lock
        // object is gone.
        EnvironmentWriteLock lock(context);
        if (!lock.owns())
            return false;
        // The collects and reference logs it takes along are written with it, before any of it is
        // recorded; a file that cannot be written deletes nothing.
        ConfChange change(ConfCascade::EquipmentDeleted);
        if (!ChangeWritableOrSay(context, change, kDeleteAttempt, kEquipList, name, "deleted"))
            return false;
        // The address has to be read now, because the entry that holds it is gone after the delete
        // and RemoveHost still needs it.
        const std::string ip =
            HasEntry(context, kEquipList, name) ? ReadValue(context, kEquipList, name, "IPAddr") : "";
        if (!DeleteListEntry(context, kEquipList, name)) {
            change.Write();  // nothing deleted: what the refusal recorded is recorded
            return false;
        }
        // The cascade is applied only once the entry is really deleted, and before the write, so
        // that both reach the files together.
        conf_OnEquipmentDeleted(name);
        if (!WriteChangeOrSay(context, change, kDeleteAttempt, kEquipList, name, "deleted"))
            return false;
        // Reached only when all writes succeeded; after a failed write the host status cache keeps
        // the address.
        context.RemoveHost(ip);
    }
    if (context.equipmentDeleted)
        context.equipmentDeleted(name);
    return true;
}

bool DeleteEquipmentType(const EnvironmentContext& context, const std::string& name)
{
    if (!context.tree)
        return false;
    // Read before the delete because the alias goes with the type. It is needed twice: for the
    // check inside AskDelete, and for the real cascade after the delete. A type without an alias
    // skips that cascade both times.
    const std::string alias = ReadValue(context, kTypeList, name, "AliasName");
    // What it takes along is said in its confirmation, and checked against the profile first.
    if (!AskDelete(context, kTypeList, "equipment type", "Confirm Equipment Type Delete", name, false, [&] {
            if (!alias.empty())
                conf_OnEquipTypeDeleted(alias, name);
        }))
        return false;
    EnvironmentWriteLock lock(context);
    if (!lock.owns())
        return false;
    // Every name of its alias takes "(NoType)" in the other trees: all written with the delete,
    // before any of it is recorded; a file that cannot be written deletes nothing.
    ConfChange change(ConfCascade::TypeDeleted);
    if (!ChangeWritableOrSay(context, change, kDeleteAttempt, kTypeList, name, "deleted"))
        return false;
    if (!DeleteListEntry(context, kTypeList, name)) {
        // The entry was not deleted, but the change is still written, as in DeleteEquipment, so
        // that what the refusal recorded is kept. The alias cascade is not run.
        change.Write();
        return false;
    }
    if (!alias.empty())
        conf_OnEquipTypeDeleted(alias, name);
    return WriteChangeOrSay(context, change, kDeleteAttempt, kTypeList, name, "deleted");
}

// With `ask` false the caller has already put the question. The cascade is checked on both paths,
// inside AskDelete or by the direct call below, so skipping the question does not skip that check.
bool DeleteGateway(const EnvironmentContext& context, const std::string& name, bool ask)
{
    if (!context.tree || (ask && !AskDelete(context, kGatewayList, "gateway", "Confirm Gateway Delete", name)))
        return false;
    std::string with;
    if (!ask && RefuseDeleteCascade(context, kGatewayList, name, {}, with))
        return false;
    EnvironmentWriteLock lock(context);
    if (!lock.owns())
        return false;
    // The equipments behind it lose their link: written with the delete before it is recorded.
    ConfChange change(ConfCascade::GatewayDeleted);
    if (!ChangeWritableOrSay(context, change, kDeleteAttempt, kGatewayList, name, "deleted"))
        return false;
    // No separate cascade call follows, unlike for a type: the entries that link to the gateway
    // are handled by DeleteListEntry.
    if (!DeleteListEntry(context, kGatewayList, name)) {
        change.Write();
        return false;
    }
    return WriteChangeOrSay(context, change, kDeleteAttempt, kGatewayList, name, "deleted");
}

bool DeleteGatewayAskOkCancel(const EnvironmentContext& context, const std::string& name)
{
    if (!AskDelete(context, kGatewayList, "Gateway", "Confirm Gateway Delete", name, true))
        return false;
    // Passes false because the question was just answered; true would ask a second time, with
    // other wording and buttons.
    return DeleteGateway(context, name, false);
}

bool DeleteGatewayAskYesNo(const EnvironmentContext& context, const std::string& name)
{
    if (!AskDelete(context, kGatewayList, "Gateway", "Confirm Gateway Delete", name))
        return false;
    return DeleteGateway(context, name, false);
}

std::string IconPathToStore(const EnvironmentContext& context, const std::string& path)
{
    return MakeRelativePath(path, context.installPath);
}

// The counterpart of IconPathToStore, applied when rows are read. With an installation folder
// C:\App, the stored ".\Icones\a.ico" becomes C:\App\Icones\a.ico, so stored paths stay valid when
// the folder moves.
std::string IconPathToUse(const EnvironmentContext& context, const std::string& stored)
{
    return MakeAbsolutePath(stored, context.installPath);
}

} // namespace env

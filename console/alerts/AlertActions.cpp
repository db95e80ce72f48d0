/*
 * Keeps the alert actions stored under alert/actions and converts them to and from the ActionForm
 * that callers edit. Listing and loading read the tree; saving checks the form and the user's
 * rights, takes the configuration lock, changes the tree, writes it to file and undoes the change
 * if the write fails. Deleting goes through the shared entry functions, which get the same store
 * callable. A separate helper finds an IPv4 address of this machine.
 */
#include "console/alerts/AlertActions.h"

#include "common/config/ConfVisible.h"
#include "common/config/ConfigMainFile.h"
#include "common/config/GodGlobals.h"

#include "console/alerts/EntryMaps.h"

#include "common/config/ConfigSet.h"
#include "common/config/GodNode.h"
#include "common/platform/NameCheck.h"
#include "common/platform/NamedSync.h"
#include "common/platform/StoredPath.h"
#include "console/frame/HistoryManager.h"
#include "common/config/GodValues.h"

#include <algorithm>
#include <memory>
#include <arpa/inet.h>
#include <cctype>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace {

using namespace entry_maps;

GodNode* ActionMap(const AlertActionContext& c)
{
    return Child(Child(c.root, "alert"), "actions");
}

const GodNode* IntChild(const GodNode& node, std::string_view key)
{
    // A value of another type counts as missing, so the form keeps its default.
    const GodNode* n = node.find_child(key);
    return n && n->is_int() ? n : nullptr;
}

} // namespace

// Writes the common keys and those of the form's type but removes none, so a node that held
// another type must be emptied first, as SaveAlertAction does. An unknown type leaves only "type",
// "desc" and "notify".
void ActionFormToNode(const ActionForm& form, GodNode& node, const std::string& programFolder)
{
    auto str = [&node](const char* key, const std::string& value) { node.get(key).put(value); };
    auto num = [&node](const char* key, int32_t value) { node.get(key).put(value); };
    num("type", form.type);
    str("desc", form.comment);
    num("notify", form.notify ? 1 : 0);
    switch (form.type) {
    case AT_EMAIL:
        str("email", form.email);
        str("subject", form.subject);
        str("body", form.body);
        // Without files no "Attach" key is written. Paths are stored relative to the program
        // folder, and ActionNodeToForm makes them absolute again with the same folder.
        if (!form.attach.empty()) {
            GodNode& attach = node.get("Attach");
            attach.make_vec();
            for (const std::string& file : form.attach)
                attach.push_back_user().put(MakeRelativePath(file, programFolder));
        }
        num("Attach Reports", form.attachReports ? 1 : 0);
        break;
    case AT_NET_SEND:
        str("host", form.host);
        str("message", form.netMessage);
        break;
    case AT_COMMAND:
        str("path", form.path);
        str("params", form.params);
        num("wait", form.wait ? 1 : 0);
        break;
    case AT_POPUP:
        str("title", form.title);
        str("message", form.popupMessage);
        break;
    default: break;
    }
}

ActionForm ActionNodeToForm(const std::string& name, const GodNode& node, const std::string& programFolder)
{
    ActionForm form;
    form.name = name;
    form.comment = StrOf(node, "desc");
    if (const GodNode* n = IntChild(node, "notify"))
        form.notify = n->int_value() != 0;
    // Must be read before the switch, which decides the fields to fill: "message", for one, goes
    // to netMessage or popupMessage depending on the type.
    if (const GodNode* t = IntChild(node, "type"))
        form.type = t->int_value();
    switch (form.type) {
    case AT_EMAIL:
        form.email = StrOf(node, "email");
        form.subject = StrOf(node, "subject");
        form.body = StrOf(node, "body");
        if (const GodNode* attach = node.find_child("Attach"); attach && attach->vec_list())
            for (const auto& file : *attach->vec_list())
                if (file->is_str())
                    form.attach.push_back(MakeAbsolutePath(file->str_value(), programFolder));
        if (const GodNode* r = IntChild(node, "Attach Reports"))
            form.attachReports = r->int_value() != 0;
        break;
    case AT_NET_SEND:
        form.host = StrOf(node, "host");
        form.netMessage = StrOf(node, "message");
        break;
    case AT_COMMAND:
        form.path = StrOf(node, "path");
        form.params = StrOf(node, "params");
        if (const GodNode* w = IntChild(node, "wait"))
            form.wait = w->int_value() != 0;
        break;
    case AT_POPUP:
        form.title = StrOf(node, "title");
        form.popupMessage = StrOf(node, "message");
        break;
    default: break;
    }
    return form;
}

std::string FirstLocalIpv4Address()
{
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return {};
    std::string address;
    // Ends at the first address found, in the order the system lists the interfaces. With lo up,
    // eth0 down and eth1 up, the address of eth1 is returned; with no match the text stays empty.
    for (ifaddrs* a = list; a && address.empty(); a = a->ifa_next) {
        // An interface may come without an address, so the pointer is tested before its family is
        // read.
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET)
            continue;
        if (!(a->ifa_flags & IFF_UP) || (a->ifa_flags & IFF_LOOPBACK))
            continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
        if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text))
            address = text;
    }
    ::freeifaddrs(list);
    return address;
}

std::vector<AlertActionRow> ListAlertActions(const AlertActionContext& context)
{
    std::vector<AlertActionRow> rows;
    GodNode* map = ActionMap(context);
    if (!map || !map->smp_map())
        return rows;
    for (const std::string& name : conf_VisibleKeys(*map, context.root->user())) {
        const GodNode* node = map->find_child(name);
        if (!node)
            continue;
        const GodNode* type = IntChild(*node, "type");
        // An action without an integer type is still listed, with an empty type text.
        rows.push_back({name, type ? std::string(ActionTypeName(type->int_value())) : std::string(),
                        StrOf(*node, "desc")});
    }
    return rows;
}

bool LoadAlertAction(const AlertActionContext& context, const std::string& name, ActionForm& form)
{
    GodNode* node = Child(ActionMap(context), name);
    // On false the caller's form is left untouched.
    if (!node)
        return false;
    form = ActionNodeToForm(name, *node, context.programFolder);
    return true;
}

namespace {

// The tree "alert" of the configuration written where the next start reads it (the main file
// and tsr_alert.gcf); a tree other than the configuration's (a test's) has nothing to write.
entry_maps::StoreMap AlertTreeStore(const AlertActionContext& context)
{
    // Gives back a callable; the write takes place when it is called, as SaveAlertAction does once
    // the tree is changed.
    return entry_maps::AlertTreeStore(context.root, {});
}

}  // namespace

FunctionChangeResult SaveAlertAction(const AlertActionContext& context, const std::string& editedName,
                                     ActionForm& form)
{
    // Trimmed in the caller's form, so the caller sees the name under which the action is stored.
    form.name = TrimBlanks(form.name);
    const std::string& name = form.name;
    // Net send needs a host and a popup both its texts; an email or a command passes with empty
    // fields.
    const bool complete = (form.type != AT_NET_SEND || !form.host.empty()) &&
                          (form.type != AT_POPUP || (!form.title.empty() && !form.popupMessage.empty()));
    if (!IsNameText(name, NameKind::Entry) || !complete)
        return Result(FunctionChange::BadName, "Syntax Error in action");
    if (!context.root)
        return entry_maps::Refused(context, HIST_CREATE_ATTEMPT, "actions", name);
    GodNode* map = ActionMap(context);
    if (NameTaken(map, name, editedName))
        return Result(FunctionChange::Duplicate, "Action \"" + name + "\" already exists, please choose another name");
    GodNode* existing = Child(map, name);
    // The right is checked on the nearest node that exists: the action itself, else the actions
    // map, else the alert tree. Level 2 or higher is needed.
    GodNode* owner = existing ? existing : map ? map : Child(context.root, "alert");
    const int attempt = existing ? HIST_MODIFY_ATTEMPT : HIST_CREATE_ATTEMPT;
    if (!owner || owner->get_right(context.root->user()) < 2)
        return entry_maps::Refused(context, attempt, "actions", name);

    // Held until the function returns, so the change, the file write and a possible undo form one
    // step for others that take this lock. When it cannot be had, nothing has changed yet.
    SyncHold lock(context.lock ? context.lock : GodLock(), context.wait);
    if (!lock.owns())
        return Result(FunctionChange::Busy, kConfigBusyMessage);
    // What the action was, put back when its file cannot be written.
    std::unique_ptr<GodNode> previous;
    if (existing) {
        // The copy must be taken before erase_all below empties the entry.
        previous = std::make_unique<GodNode>();
        previous->assign(*existing);
    }
    GodNode& entry = context.root->get("alert").get("actions").get(name);
    if (!entry.status_ok())
        return entry_maps::Refused(context, attempt, "actions", name);
    // Drops the keys of the former type: a popup saved as a command would otherwise keep its
    // "title".
    if (existing)
        entry.erase_all();
    ActionFormToNode(form, entry, context.programFolder);
    // Saved once written where the next start reads it; else the action is put back as it was.
    if (const auto unwritten = AlertTreeStore(context)()) {
        // A changed action gets its old content back and a new one is erased. The map is looked up
        // again because it may not have existed before this save.
        if (previous)
            entry.assign(*previous);
        else if (GodNode* actions = ActionMap(context))
            actions->erase(name);
        return entry_maps::Unwritten(context, attempt, name, *unwritten, conf_EntryText("actions", name), "saved");
    }
    // Reached only after the file is written, so the history shows no save that was undone.
    Record(context, editedName.empty() ? HIST_CREATE : HIST_MODIFY, name);
    return Result(FunctionChange::Done);
}

FunctionChangeResult DeleteAlertAction(const AlertActionContext& context, const std::string& name, bool checkOnly)
{
    // The store callable goes along so that a deletion can be written to the same files as a save.
    return DeleteEntry(context, ActionMap(context), name, checkOnly, AlertTreeStore(context));
}

FunctionChangeResult DeleteAllAlertActions(const AlertActionContext& context, std::vector<std::string>* removed,
                                           bool checkOnly)
{
    GodNode* map = ActionMap(context);
    // No map means nothing to delete, which counts as done; a node that exists but is not a map is
    // refused instead.
    if (!map)
        return Result(FunctionChange::Done);
    if (!map->smp_map())
        return entry_maps::RefuseDeleteAll(context, *map);
    return DeleteAllEntries(context, *map, removed, checkOnly, AlertTreeStore(context));
}

#include "console/collectors/CollectorDialogModel.h"

#include "common/config/ConfAccess.h"
#include "common/config/ConfCascade.h"
#include "common/config/ConfChange.h"
#include "common/config/ConfigMainFile.h"
#include "common/config/ConfRights.h"
#include "common/config/ConfigSet.h"
#include "common/config/GodExtract.h"
#include "common/config/GodNode.h"
#include "common/platform/Prompt.h"
#include "console/frame/HistoryManager.h"
#include "console/Environment/EnvironmentLists.h"
#include "console/frame/SharedHelpers.h"

#include <utility>
#include <vector>

namespace {

constexpr const char* kList = "Collector_List";

GodNode* List(const EnvironmentContext& context, bool create = false)
{
    GodNode* tree = context.Tree();
    if (!tree)
        return nullptr;
    if (create)
        return &(*tree)[kList];
    return tree->find_child(kList);
}

GodNode* Entry(const EnvironmentContext& context, const std::string& name)
{
    GodNode* list = List(context);
    return list && list->is_smp() ? list->find_child(name) : nullptr;
}

std::string Text(const GodNode* entry, const char* key)
{
    const GodNode* node = entry ? entry->find_child(key) : nullptr;
    std::string text = node && node->is_str() ? node->str_value() : std::string();
    if (text.size() > 255)
        text.resize(255);
    return text;
}

int Level(const EnvironmentContext& context, GodNode* node)
{
    return node ? node->get_right(context.profile) : 0;
}

}  // namespace

std::string CollectorAddressOf(const EnvironmentContext& context, const std::string& name)
{
    return Text(Entry(context, name), "IPAddr");
}

CollectorDialogModel::CollectorDialogModel(const EnvironmentContext& context) : m_context(context) {}

CollectorDialogModel::CollectorDialogModel(const EnvironmentContext& context, std::string name)
    : m_context(context), m_edit(true), m_name(std::move(name))
{
    const GodNode* entry = Entry(context, m_name);
    m_initial.name = m_name;
    m_initial.address = Text(entry, "IPAddr");
    m_initial.comment = Text(entry, "Comment");
    m_initial.location = Text(entry, "Location");
    m_startAddress = m_initial.address;
}

env::DialogOutcome CollectorDialogModel::Ok(const CollectorForm& form)
{
    using env::DialogOutcome;
    using env::FormField;
    if (form.name.empty()) {
        promptMessage("Tessaron", "Please enter a Collector name");
        return DialogOutcome::Stay(FormField::Name);
    }
    const env::AddressField address = env::ParseAddressField(form.address);
    if (address.empty || !address.valid || address.value == 0) {
        promptMessage("Tessaron", "Please enter an IP Address");
        return DialogOutcome::Stay(FormField::Address);
    }
    if (!CheckNameField(form.name, "Collector name"))
        return DialogOutcome::Stay(FormField::Name);
    const std::string ip = address.Text();
    if (GodNode* list = List(m_context); list && list->is_smp()) {
        for (const auto& [key, entry] : *list->smp_map()) {
            if ((!m_edit || form.name != m_name) && key == form.name) {
                promptMessage("", "Collector \"" + form.name + "\" already exists, please choose another name",
                              PromptIcon::Error);
                return DialogOutcome::Stay(FormField::Name);
            }
            if (ip != m_startAddress && Text(entry.get(), "IPAddr") == ip) {
                promptMessage("", "Collector with IP \"" + ip + "\" already exists, please choose another address",
                              PromptIcon::Error);
                return DialogOutcome::Stay(FormField::Address);
            }
        }
    }
    return m_edit ? OkEdit(form, ip) : OkNew(form, ip);
}

env::DialogOutcome CollectorDialogModel::OkNew(const CollectorForm& form, const std::string& ip)
{
    EnvironmentWriteLock lock(m_context);
    if (!lock.owns())
        return env::DialogOutcome::Stay();
    GodNode& tree = *m_context.Tree();
    // Each value is written in turn; the first that cannot be written (said by the write, and put
    // back) ends it, and the collector is not reported made.
    const bool written = conf_WritePrivateProfileString(form.name, "IPAddr", ip, kList, tree, m_context.file) &&
                         conf_WritePrivateProfileString(form.name, "Comment", form.comment, kList, tree, m_context.file) &&
                         conf_WritePrivateProfileString(form.name, "Location", form.location, kList, tree, m_context.file) &&
                         conf_WritePrivateProfileString(form.name, "name", form.name, kList, tree, m_context.file);
    m_name = form.name;
    m_context.History(written && Level(m_context, List(m_context, true)) == 2 ? HIST_CREATE : HIST_CREATE_ATTEMPT,
                      kList, form.name);
    return env::DialogOutcome::End(1);
}

env::DialogOutcome CollectorDialogModel::OkEdit(const CollectorForm& form, const std::string& ip)
{
    EnvironmentWriteLock lock(m_context);
    if (!lock.owns())
        return env::DialogOutcome::Stay();
    GodNode* list = List(m_context);
    GodNode* old = Entry(m_context, m_name);
    // Rights first: nothing is removed that the profile may not write.
    if (!old || Level(m_context, old) < 2 || Level(m_context, list) < 2) {
        promptMessage("", old ? conf_RefusalText(m_context.profile, conf_EntryText(kList, m_name))
                              : m_name + ": does not exist",
                      PromptIcon::Error);
        m_context.History(HIST_MODIFY_ATTEMPT, kList, m_name);
        return env::DialogOutcome::End(1);
    }
    // The equipments and gateways whose links a rename takes along are the profile's to change
    // too, or nothing is changed.
    if (form.name != m_name && env::RefuseCascade(m_context, HIST_MODIFY_ATTEMPT, kList, m_name, "saved", [&] {
            conf_OnEnvironmentEntryMoved(kList, m_name);
        }))
        return env::DialogOutcome::End(0);
    // The rename is written whole (its file and the main file) before it is recorded; a file
    // that cannot be written changes nothing.
    ConfChange change(ConfCascade::CollectorEdited);
    if (!change.Writable()) {
        promptMessage("", "The configuration file could not be written: " + change.FailedFile().string(),
                      PromptIcon::Error);
        m_context.History(HIST_MODIFY_ATTEMPT, kList, m_name);
        return env::DialogOutcome::Stay();
    }
    // What a failed save must put back: the entry and where its links were.
    std::unique_ptr<GodNode> saved = CopyGodNode(*old);
    std::vector<std::pair<GodNode*, std::string>> links;
    for (GodNode* referrer : old->referrers())
        if (referrer->is_link() && referrer->parent())
            links.emplace_back(referrer->parent(), referrer->key_in_parent().second);
    old->erase_referrers();
    list->erase(m_name);
    // The entry keeps what it holds, its rights and those of its keys; the links that named it
    // name it under its new name.
    GodNode& entry = (*list)[form.name];
    entry.assign(*saved);
    entry.make_smp();
    entry["IPAddr"].set_str(ip);
    entry["Comment"].set_str(form.comment);
    entry["Location"].set_str(form.location);
    entry["name"].set_str(form.name);
    entry.rights() = saved->rights();
    conf_ShareRightsDown(entry);
    for (auto& [parent, key] : links)
        (*parent)[key].set_link(entry);
    // The entries whose links named it changed with it.
    std::vector<ConfCascadeEntry> linked;
    {
        ConfCascadePlan plan;
        conf_OnEnvironmentEntryMoved(kList, form.name);
        linked = plan.Entries();
    }
    if (!conf_WriteTreeFile(*m_context.Tree(), m_context.file)) {
        list->erase(form.name);
        GodNode& back = (*list)[m_name];
        back.assign(*saved);
        for (auto& [parent, key] : links)
            (*parent)[key].set_link(back);
        ReleaseGodNode(std::move(saved));
        change.Cancel();
        promptMessage("", "The configuration file could not be written: " + m_context.file.string(),
                      PromptIcon::Error);
        m_context.History(HIST_MODIFY_ATTEMPT, kList, form.name);
        return env::DialogOutcome::Stay();
    }
    ReleaseGodNode(std::move(saved));
    if (!change.Write()) {
        promptMessage("", "The configuration file could not be written: " + change.FailedFile().string(),
                      PromptIcon::Error);
        m_context.History(HIST_MODIFY_ATTEMPT, kList, form.name);
        return env::DialogOutcome::Stay();
    }
    const std::string opened = m_name;
    m_name = form.name;
    // A rename says the new name beside the old one, as every rename of the environment does.
    if (Level(m_context, &entry) == 2) {
        m_context.History(HIST_MODIFY, kList, opened, opened != form.name ? form.name : std::string());
        for (const ConfCascadeEntry& e : linked)
            m_context.History(HIST_MODIFY, conf_HistoryModule(e.list), e.key);
    } else
        m_context.History(HIST_MODIFY_ATTEMPT, kList, form.name);
    return env::DialogOutcome::End(1);
}

bool RefuseAssignedCollectorEdit(const EnvironmentContext& context, const std::string& name)
{
    GodNode* entry = Entry(context, name);
    if (!entry)
        return false;
    // Rights first: a profile that may not even view the collector is told so, assigned or not;
    // one that may only view it sees it in the dialog, read-only, as every other list shows
    // its entries.
    if (Level(context, entry) < 1 || Level(context, List(context)) < 1) {
        context.History(HIST_MODIFY_ATTEMPT, kList, name);
        promptMessage("Tessaron", conf_RefusalText(context.profile, conf_EntryText(kList, name)),
                      PromptIcon::Warning);
        return true;
    }
    if (Level(context, entry) < 2 || !entry->has_key("Collector"))
        return false;
    context.History(HIST_MODIFY_ATTEMPT, kList, name);
    promptMessage("Tessaron", "You can not edit an assigned Collector.", PromptIcon::Warning);
    return true;
}

bool DeleteCollectorEntry(const EnvironmentContext& context, const std::string& name)
{
    GodNode* tree = context.Tree();
    if (!tree)
        return false;
    // The equipments and gateways assigned to it are the profile's to change too, or nothing is
    // deleted.
    if (env::RefuseCascade(context, HIST_DELETE_ATTEMPT, kList, name, "deleted",
                           [&] { conf_OnEnvironmentEntryDeleted(kList, name); }))
        return false;
    std::shared_ptr<SyncObject> lock = context.lock ? context.lock : std::shared_ptr<SyncObject>(GodLock());
    SyncHold hold(lock);
    // The equipments and gateways assigned to it lose their link: written with the delete, before
    // it is recorded; a file that cannot be written deletes nothing (said by the store).
    ConfChange change(ConfCascade::CollectorDeleted);
    if (!change.Writable()) {
        const std::string what = conf_EntryText(kList, name);
        context.History(HIST_DELETE_ATTEMPT, kList, name);
        promptMessage("Tessaron", conf_UnwrittenText(change.FailedFile(), what, "deleted"), PromptIcon::Error);
        return false;
    }
    const bool deleted = env::DeleteListEntry(context, kList, name);
    if (!change.Write()) {
        promptMessage("Tessaron", conf_UnwrittenText(change.FailedFile(), conf_EntryText(kList, name), "deleted"),
                      PromptIcon::Error);
        context.History(HIST_DELETE_ATTEMPT, kList, name);
        return false;
    }
    return deleted;
}

/*
 * Backs the collect dialog by turning the configuration tree into choices and a form, and a
 * confirmed form back into entries. Open fills the form and its filter list from the lookups below
 * it, the click rules then alter the form, and Ok checks it and writes it under Collect_List. The
 * lookups walk the live tree through Node on each call, so nothing read is cached between calls.
 * An empty m_collect marks a new collect, and Open, MayChange and Ok branch on that. What may be
 * viewed is judged for confCurrentProfile(), while rights on formats and changes use m_profile.
 */
#include "console/collectors/CollectDialogModel.h"

#include "common/config/ConfVisible.h"
#include "common/config/ConfigHooks.h"

#include "common/config/ConfAccess.h"
#include "common/config/ConfRights.h"
#include "common/config/GodNode.h"
#include "common/platform/AsciiLowered.h"
#include "common/platform/PathName.h"
#include "common/platform/Prompt.h"
#include "console/frame/HistoryManager.h"
#include "console/frame/SharedHelpers.h"
#include "common/config/GodValues.h"

#include <algorithm>
#include <cctype>

namespace {

// Both a label and a stored value: Ok writes it to "Filter" and ApplyFilterRule compares against
// it, so another spelling would no longer match collects already saved.
constexpr const char* kNoFilter = "(NO FILTER)";

bool LessNoCase(const std::string& a, const std::string& b)
{
    // Letters are compared lowered, and as unsigned bytes, so that bytes above 127 sort after
    // ASCII instead of as negative values. Names that differ only in case count as equal, and
    // std::sort leaves their mutual order open.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(AsciiLower(x)) < static_cast<unsigned char>(AsciiLower(y));
    });
}

// The key of the node a link child points to, or its text.
std::string LinkedName(const GodNode* node, const char* key)
{
    // A null node is accepted, so callers can pass the result of a failed lookup directly; a child
    // that is neither link nor string also gives "".
    const GodNode* child = node ? node->find_child(key) : nullptr;
    if (!child)
        return {};
    if (child->is_link())
        return child->link_name();
    return child->is_str() ? child->str_value() : std::string();
}

}  // namespace

std::string FilterAlias(const std::string& name)
{
    const auto gt = name.find('>');
    if (gt == std::string::npos)
        return name;
    // In "fw->ssh" the '>' is at 3, so the first 2 characters, "fw", are kept and the dash goes
    // too. With '>' at 0 the subtraction would wrap round and return the whole name, hence the
    // separate case.
    return gt == 0 ? std::string() : name.substr(0, gt - 1);
}

// Keeps a reference to the tree, which must outlive the model.
CollectDialogModel::CollectDialogModel(GodNode& root, std::string profile, std::string collect, History history)
    : m_root(root), m_profile(std::move(profile)), m_collect(std::move(collect)), m_history(std::move(history))
{
}

// Gives null at the first missing key, so callers test one pointer for the whole path. The result
// points into the tree and is not owned.
const GodNode* CollectDialogModel::Node(std::initializer_list<const char*> path) const
{
    const GodNode* node = &m_root;
    for (const char* key : path) {
        node = node->find_child(key);
        if (!node)
            return nullptr;
    }
    return node;
}

std::vector<std::string> CollectDialogModel::AssignedEquipment() const
{
    std::vector<std::string> out;
    if (const GodNode* list = Node({"environment", "Equip_List"}); list && list->is_smp())
        for (const std::string& name : conf_VisibleKeys(*list, confCurrentProfile()))
            if (const GodNode* e = list->find_child(name);
                e && (e->has_key("Collector") || e->has_key("Gateway")) && conf_MayViewEquipment(*e, confCurrentProfile()))
                out.push_back(name);
    // The order matters beyond display: Open takes the first entry as the default equipment.
    std::sort(out.begin(), out.end(), LessNoCase);
    return out;
}

std::vector<std::string> CollectDialogModel::Types() const
{
    std::vector<std::string> out = {"(ALL TYPES)", "(NO TYPE)"};
    if (const GodNode* list = Node({"environment", "Admin_List"}); list && list->is_smp())
        for (const std::string& name : conf_VisibleKeys(*list, confCurrentProfile()))
            out.push_back(name);
    // The two fixed entries are sorted with the rest; their '(' puts them ahead of names that
    // begin with a letter or digit.
    std::sort(out.begin(), out.end(), LessNoCase);
    return out;
}

// Open reads an empty result as "not assigned", which therefore also covers equipment that is
// missing or that the profile may not view.
std::string CollectDialogModel::AssignedTo(const std::string& equipment) const
{
    const GodNode* list = Node({"environment", "Equip_List"});
    const GodNode* e = list ? list->find_child(equipment) : nullptr;
    // Only through the level-filtered reading: an entry the profile may not view is not named.
    if (!e || !conf_MayViewEquipment(*e, confCurrentProfile()))
        return {};
    // Gateway is tested first, so an equipment with both keys is shown under its gateway.
    if (e->has_key("Gateway"))
        return "[gateway] : " + LinkedName(e, "Gateway");
    if (e->has_key("Collector"))
        return "[collector] : " + LinkedName(e, "Collector");
    return {};
}

std::string CollectDialogModel::EquipmentType(const std::string& equipment) const
{
    const GodNode* list = Node({"environment", "Equip_List"});
    return LinkedName(list ? list->find_child(equipment) : nullptr, "EquipType");
}

std::vector<std::string> CollectDialogModel::Filters(const std::string& type, bool checkRights) const
{
    std::vector<std::string> out;
    std::string alias;
    const bool all = type == "(ALL TYPES)";
    if (!all) {
        const GodNode* admin = Node({"environment", "Admin_List"});
        // A type with no Admin_List entry or no alias, as "(NO TYPE)" normally is, falls back to
        // the "(NoType)" alias below.
        alias = StrOf(admin ? admin->find_child(type) : nullptr, "AliasName");
        if (alias.empty())
            alias = "(NoType)";
    }
    if (const GodNode* filters = Node({"Logs", "Filters"}); filters && filters->vec_list()) {
        for (const auto& f : *filters->vec_list()) {
            const std::string name = StrOf(f.get(), "Name");
            if (name.empty())
                continue;
            // The cast is there because get_right is called on a non-const node. Open turns this
            // check off for an existing collect.
            if (checkRights && const_cast<GodNode&>(*f).get_right(m_profile) <= 0)
                continue;
            if (all || FilterAlias(name) == alias)
                out.push_back(name);
        }
    }
    std::sort(out.begin(), out.end(), LessNoCase);
    // Inserted after the sort so that it stays at index 0, which DefaultFilter relies on.
    out.insert(out.begin(), kNoFilter);
    return out;
}

std::string CollectDialogModel::DefaultFilter(const std::vector<std::string>& filters)
{
    return filters.size() > 1 ? filters[1] : filters.empty() ? std::string(kNoFilter) : filters[0];
}

bool CollectDialogModel::Open(CollectForm& form, std::vector<std::string>& filters)
{
    const std::vector<std::string> equipment = AssignedEquipment();
    // A new collect starts from the first assigned equipment and that equipment's type, and the
    // type in turn decides the filter list and the default filter.
    if (!IsEdit()) {
        if (equipment.empty()) {
            promptMessage("Tessaron", "You must have at least one assigned Equipment so as to create a collect",
                          PromptIcon::Error);
            return false;
        }
        form = CollectForm{};
        form.equipment = equipment.front();
        form.type = EquipmentType(form.equipment);
        if (form.type.empty())
            form.type = "(NO TYPE)";
        filters = Filters(form.type);
        form.filter = DefaultFilter(filters);
        ApplyFilterRule(form);
        return true;
    }
    form = CollectForm{};
    form.name = m_collect;
    const GodNode* collects = Node({"process", "Collect_List"});
    GodNode* collect = collects ? const_cast<GodNode*>(collects->find_child(m_collect)) : nullptr;
    // A collect the profile may not view (on an equipment it may not view) is none to it.
    if (!collect || !conf_MayView(*collect, confCurrentProfile())) {
        promptMessage("Tessaron", m_collect + ": does not exist", PromptIcon::Error);
        return false;
    }
    form.equipment = StrOf(collect, "Equipment");
    if (AssignedTo(form.equipment).empty()) {
        promptMessage("Tessaron", "The Equipment assignment has been removed.", PromptIcon::Error);
        // A profile that may only view the collect is shown what it holds, never another entry;
        // one that may change it picks among the assigned equipment.
        if (MayChange()) {
            // With nothing to pick from, the dialog closes after the message above.
            if (equipment.empty())
                return false;
            form.equipment = equipment.front();
        }
    }
    form.type = StrOf(collect, "EquipType");
    if (form.type.empty()) {
        // The equipment may just have been replaced by the first assigned one; the type is then
        // taken from that one.
        form.type = EquipmentType(form.equipment);
        // In memory, for a profile that may change the collect; the next save writes it.
        if (!form.type.empty() && collect && MayChange())
            (*collect)["EquipType"].set_str(form.type);
    }
    if (form.type.empty())
        form.type = "(NO TYPE)";
    if (collect) {
        // Only the exact text "true", as Ok writes it, sets a box; a missing or different value
        // leaves it clear.
        form.saveOriginal = StrOf(collect, "SaveOriginal") == "true";
        form.saveFiltered = StrOf(collect, "SaveFiltered") == "true";
        form.displayOriginal = StrOf(collect, "DisplayOriginal") == "true";
        form.displayFiltered = StrOf(collect, "DisplayFiltered") == "true";
    }
    // A stored "(ALL TYPES)" is given the list of "(NO TYPE)" here, though form.type keeps its
    // value.
    filters = Filters(form.type == "(ALL TYPES)" ? std::string("(NO TYPE)") : form.type, false);
    form.filter = kNoFilter;
    if (collect && collect->has_key("Filter")) {
        form.filter = StrOf(collect, "Filter");
        // The stored filter may belong to another type or be gone from the formats. It is
        // appended, after the sorted names, so that the form's selection is in the list.
        if (std::find(filters.begin(), filters.end(), form.filter) == filters.end())
            filters.push_back(form.filter);
    }
    ApplyFilterRule(form);
    return true;
}

void CollectDialogModel::ClickDisplayOriginal(CollectForm& form)
{
    // At most one display box is set by a click, and clicking the set one leaves both clear.
    if (form.displayOriginal) {
        form.displayOriginal = false;
    } else {
        form.displayOriginal = true;
        form.displayFiltered = false;
    }
}

void CollectDialogModel::ClickDisplayFiltered(CollectForm& form)
{
    if (form.displayFiltered) {
        form.displayFiltered = false;
    } else {
        form.displayFiltered = true;
        form.displayOriginal = false;
    }
}

void CollectDialogModel::ApplyFilterRule(CollectForm& form)
{
    if (form.filter == kNoFilter)
        form.saveFiltered = form.displayFiltered = false;
}

bool CollectDialogModel::MayChange() const
{
    // A new collect has no node to check yet; a refusal shows up at the first write in Ok.
    if (!IsEdit())
        return true;
    const GodNode* collects = Node({"process", "Collect_List"});
    const GodNode* collect = collects ? collects->find_child(m_collect) : nullptr;
    return collect && !conf_ChangeRefusedAt(m_root, *collect, m_profile);
}

bool CollectDialogModel::Ok(CollectForm form)
{
    // The form is a copy, so the caller's keeps its full name. Cutting comes before the checks: a
    // 130-character name is tested for clashes as the 127 characters that get stored.
    if (form.name.size() > 127)
        form.name.resize(127);
    if (!CheckNameField(form.name, "Collect name"))
        return false;
    if (CheckPathComponent(form.name) != PathNameProblem::None) {
        promptMessage("Tessaron", "Invalid character in Collect name", PromptIcon::Warning);
        return false;
    }
    const GodNode* collects = Node({"process", "Collect_List"});
    // Looks at the whole list, without the visibility filter, so a name held by a collect hidden
    // from the profile is refused too.
    const bool exists = collects && collects->has_key(form.name);
    // A new name that exists, or an edit renamed onto another collect, would overwrite it.
    if (exists && (!IsEdit() || form.name != m_collect)) {
        promptMessage("Tessaron", "Collect \"" + form.name + "\" already exists, please choose another name",
                      PromptIcon::Error);
        return false;
    }
    ApplyFilterRule(form);
    GodNode& process = m_root["process"];
    process.set_user(m_profile);   // the writes act as the logged-in profile
    auto write = [&](const char* key, const std::string& value) {
        return conf_WritePrivateProfileString(form.name, key, value, "Collect_List", process);
    };
    auto flag = [](bool on) { return std::string(on ? "true" : "false"); };
    // A refused first write has shown the refusal and changed nothing: it is recorded as the
    // attempt, never as the change.
    const bool written = write("SaveOriginal", flag(form.saveOriginal));
    // SaveOriginal acts as the test write: the others follow only if it was accepted, and the
    // history entry depends on it alone.
    if (written) {
        write("SaveFiltered", flag(form.saveFiltered));
        write("DisplayOriginal", flag(form.displayOriginal));
        write("DisplayFiltered", flag(form.displayFiltered));
        write("Equipment", form.equipment);
        write("Filter", form.filter);
        write("EquipType", form.type);
    }
    // The callback is optional; calling an empty std::function would throw.
    if (m_history) {
        if (written)
            m_history(IsEdit() ? HIST_MODIFY : HIST_CREATE, form.name);
        else
            m_history(IsEdit() ? HIST_MODIFY_ATTEMPT : HIST_CREATE_ATTEMPT, form.name);
    }
    // Also reached after a refused write, so the dialog closes then as well.
    return true;
}

#pragma once
// The logic of the collect dialog ("Log Collect New" / "Log Collect Edit")
// without widgets: the lists it offers (assigned equipment, equipment types,
// log formats of a type), what an existing collect starts with, the display
// and filter rules of its check boxes, and the checks and writes of OK.
// Works on the configuration root (g_god): the caller owns it for each call
// (GUI thread, holding "godlock" where it writes). Names refused: those that
// fail CheckNameField (',' and ';' included) and any that is not one path
// component, since live collects make files of them.

#include <functional>
#include <string>
#include <vector>

class GodNode;

struct CollectForm {
    std::string name, equipment, type, filter;
    bool saveOriginal = false, saveFiltered = false, displayOriginal = false, displayFiltered = false;
};

class CollectDialogModel {
public:
    using History = std::function<void(int action, const std::string& item)>;
    // `collect` empty: a new collect. `profile` is the logged-in profile (rights on formats).
    CollectDialogModel(GodNode& root, std::string profile, std::string collect, History history);

    bool IsEdit() const { return !m_collect.empty(); }
    // Equipment that has a "Collector" or a "Gateway" key, sorted (ignoring case).
    std::vector<std::string> AssignedEquipment() const;
    // "(ALL TYPES)", "(NO TYPE)" and every Admin_List entry, sorted (ignoring case).
    std::vector<std::string> Types() const;
    // "[gateway] : <gw>" or "[collector] : <c>" for an equipment; "" when unassigned.
    std::string AssignedTo(const std::string& equipment) const;
    // The equipment's EquipType ("" when none).
    std::string EquipmentType(const std::string& equipment) const;
    // "(NO FILTER)" then the formats offered for `type` (all the profile may see for
    // "(ALL TYPES)", else those of the type's alias, "(NoType)" without one), sorted.
    std::vector<std::string> Filters(const std::string& type, bool checkRights = true) const;
    // The filter a type change selects: the first after "(NO FILTER)" when there is one.
    static std::string DefaultFilter(const std::vector<std::string>& filters);

    // Opening: the form to show, or false with the message shown when the dialog must close
    // (no assigned equipment). An edited collect whose equipment lost its assignment says so
    // and starts on the first equipment.
    bool Open(CollectForm& form, std::vector<std::string>& filters);

    // The check-box rules.
    static void ClickDisplayOriginal(CollectForm& form);
    static void ClickDisplayFiltered(CollectForm& form);
    // With "(NO FILTER)" both "Filtered" boxes are cleared (and the dialog disables them).
    static void ApplyFilterRule(CollectForm& form);

    // OK: false (message shown) when the dialog stays open; true after the writes.
    bool Ok(CollectForm form);

    // Whether the profile may change the collect the dialog edits (level 2 on it, passage to
    // it); a new collect is checked at OK.
    bool MayChange() const;

private:
    const GodNode* Node(std::initializer_list<const char*> path) const;
    GodNode& m_root;
    std::string m_profile;
    std::string m_collect;
    History m_history;
};

// The alias part of a log-format name ("fw->ssh" gives "fw"); a name without '>' is itself.
std::string FilterAlias(const std::string& name);

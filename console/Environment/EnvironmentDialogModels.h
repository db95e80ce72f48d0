#pragma once
// The logic of the environment dialogs, without widgets: what each dialog
// starts with, the checks of its OK button in their order (each failed check
// shows its message through the prompt and keeps the dialog open), and the
// writes of a confirmed dialog, with the history entries, the host status
// cache, the alias link of a type, the rename of an edited entry and the
// cascades. Writes hold the configuration lock. GUI thread only.

#include "console/Environment/EnvironmentContext.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace env {

// The field a refused OK puts the focus on.
enum class FormField { None, Name, Type, Address, Port, Comment, Location, Alias, Function };

struct DialogOutcome {
    bool close = false;       // the dialog ends
    int result = 0;           // its result when it ends
    FormField focus = FormField::None;

    static DialogOutcome Stay(FormField f = FormField::None) { return {false, 0, f}; }
    static DialogOutcome End(int r) { return {true, r, FormField::None}; }
};

// ---- address field ------------------------------------------------------------------

// An IPv4 address field: four numbers 0 to 255 joined by dots; a part left empty counts 0.
struct AddressField {
    bool empty = true;       // no part filled
    bool valid = false;      // every part a number of at most 255, at most four parts
    std::uint32_t value = 0;
    // The dotted decimal form of the value ("0.0.0.0" for an empty field).
    std::string Text() const;
};
AddressField ParseAddressField(const std::string& typed);

// ---- equipment (dialog 175) -----------------------------------------------------------

struct EquipmentForm {
    std::string name, type, address, port, comment, location;
};

class EquipmentDialogModel {
public:
    // New mode: the type choice, the first choice selected.
    explicit EquipmentDialogModel(const EnvironmentContext& context);
    // Edit mode on the entry `name`: the form filled from it (type "(NO TYPE)" when none).
    EquipmentDialogModel(const EnvironmentContext& context, std::string name);

    bool IsEdit() const { return m_edit; }
    // "(NO TYPE)" and every type the profile may see, sorted without regard to case.
    const std::vector<std::string>& TypeChoices() const { return m_types; }
    const EquipmentForm& Initial() const { return m_initial; }
    // The entry's name: the name the dialog was opened with, the new one after an accepted rename.
    const std::string& Name() const { return m_name; }

    DialogOutcome Ok(const EquipmentForm& form);
    // The checks of the Test button; true when the address may be pinged.
    bool CheckTest(const std::string& address, const std::string& port) const;

private:
    DialogOutcome OkNew(const EquipmentForm& form);
    DialogOutcome OkEdit(const EquipmentForm& form);

    const EnvironmentContext& m_context;
    bool m_edit = false;
    std::string m_name;
    std::string m_startAddress;
    std::string m_iconPath;   // absolute; travels from the entry back into IconFile
    std::vector<std::string> m_types;
    EquipmentForm m_initial;
};

// The answer of a ping of the Test button: "The equipment is reachable" (no icon) or
// "The equipment is not reachable" (error icon), caption "Equipment Ping Result".
void ShowPingResult(int answered);
// The list's test: reads the host status cache, sends nothing.
void TestEquipmentReachability(const EnvironmentContext& context, const std::string& address,
                               const std::string& port);

// ---- equipment types (dialogs 19005 and 222) ------------------------------------------

struct TypeForm {
    std::string name, alias, function;
    std::string iconPath;  // absolute path, "" for none
};

// False after "Alias name already defined for another equipment type" when `alias` is bound
// to a type other than `typeName`.
bool CheckAliasFree(const EnvironmentContext& context, const std::string& typeName, const std::string& alias);

inline constexpr std::size_t kMaxAliasLength = 12;

class EquipmentTypeDialogModel {
public:
    explicit EquipmentTypeDialogModel(const EnvironmentContext& context);
    // Edit mode: records Modify, keeps the alias the type has now.
    EquipmentTypeDialogModel(const EnvironmentContext& context, std::string name);

    bool IsEdit() const { return m_edit; }
    const TypeForm& Initial() const { return m_initial; }
    const std::string& Name() const { return m_name; }
    // New: 1 after a save (also after a refused first write), the dialog stays open otherwise.
    // Edit: 1 after a save, 0 when the first write was refused; when the alias changed the
    // alias cascade has run.
    DialogOutcome Ok(const TypeForm& form);

private:
    DialogOutcome OkNew(const TypeForm& form);
    DialogOutcome OkEdit(const TypeForm& form);

    const EnvironmentContext& m_context;
    bool m_edit = false;
    std::string m_name;
    std::string m_oldAlias;
    TypeForm m_initial;
};

// ---- gateways (dialog 246) -----------------------------------------------------------------

struct GatewayForm {
    std::string name, address, port, comment, location;
};

class GatewayDialogModel {
public:
    explicit GatewayDialogModel(const EnvironmentContext& context);
    GatewayDialogModel(const EnvironmentContext& context, std::string name);

    bool IsEdit() const { return m_edit; }
    const GatewayForm& Initial() const { return m_initial; }
    const std::string& Name() const { return m_name; }
    DialogOutcome Ok(const GatewayForm& form);

private:
    const EnvironmentContext& m_context;
    bool m_edit = false;
    std::string m_name;
    GatewayForm m_initial;
};

} // namespace env

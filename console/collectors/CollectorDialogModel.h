#pragma once
// The logic of the collector dialog and of the collector list's actions on the
// configuration, without widgets: the initial fields, the checks of OK in
// their order (each failed check shows its message through the prompt and
// keeps the dialog open), the write of a new or edited entry with its history,
// the delete, and the refusal to edit an assigned collector.
// An edit checks the rights before it removes anything, replaces the entry and
// saves the tree once; when that save fails, the old entry comes back with the
// links that pointed to it. Writes hold the configuration lock. GUI thread only.

#include "console/Environment/EnvironmentContext.h"
#include "console/Environment/EnvironmentDialogModels.h"

#include <string>

struct CollectorForm {
    std::string name, address, comment, location;
};

class CollectorDialogModel {
public:
    // New collector ("Collector New").
    explicit CollectorDialogModel(const EnvironmentContext& context);
    // Existing collector ("Collector Edit"): reads IPAddr, Comment and Location.
    CollectorDialogModel(const EnvironmentContext& context, std::string name);

    bool IsEdit() const { return m_edit; }
    const CollectorForm& Initial() const { return m_initial; }
    const std::string& Name() const { return m_name; }
    // The OK button: Stay with the field to focus, or End(1).
    env::DialogOutcome Ok(const CollectorForm& form);

private:
    env::DialogOutcome OkNew(const CollectorForm& form, const std::string& address);
    env::DialogOutcome OkEdit(const CollectorForm& form, const std::string& address);

    const EnvironmentContext& m_context;
    bool m_edit = false;
    std::string m_name;
    std::string m_startAddress;
    CollectorForm m_initial;
};

// True when the edit of the collector is refused: without passage (level 1) to it the profile's
// refusal (conf_RefusalText) is shown; with level 2, when the entry is assigned (has a key
// "Collector"), "You can not edit an assigned Collector."; either way Modify Attempt is recorded
// once (warning). A profile with View only is not refused: its dialog shows the entry read-only.
bool RefuseAssignedCollectorEdit(const EnvironmentContext& context, const std::string& name);
// Deletes the entry and the links to it (conf_DeleteListItem) under the configuration lock,
// waiting for it without limit. False (the store's message shown) when refused.
bool DeleteCollectorEntry(const EnvironmentContext& context, const std::string& name);
// The IPAddr of a Collector_List entry; "" when none.
std::string CollectorAddressOf(const EnvironmentContext& context, const std::string& name);

// A change and its cascade written whole before it is recorded.

#include "common/config/ConfChange.h"

#include "common/config/ConfInternal.h"
#include "common/config/ConfigHooks.h"
#include "common/config/ConfigMainFile.h"
#include "common/platform/Prompt.h"

#include <utility>

namespace {

// The change open on this thread (the outermost one), with what it holds.
struct OpenChange {
    std::vector<ConfHistoryEntry> held;
    std::vector<ConfHistoryEntry>* previousHold = nullptr;
    bool previousDeferred = false;
};
thread_local OpenChange* t_open = nullptr;

}  // namespace

const std::vector<ConfCascadeInfo>& conf_Cascades()
{
    static const std::vector<ConfCascadeInfo> cascades = {
        {ConfCascade::EquipmentEdited, "an equipment renamed", {"environment", "process"}},
        {ConfCascade::EquipmentDeleted, "an equipment deleted", {"environment", "process"}},
        {ConfCascade::TypeEdited, "an equipment type renamed", {"environment", "process"}},
        {ConfCascade::AliasChanged, "an equipment type's alias changed",
         {"environment", "Logs", "process", "requester"}},
        {ConfCascade::TypeDeleted, "an equipment type deleted",
         {"environment", "Logs", "process", "requester", "alert"}},
        {ConfCascade::FormatDeleted, "a log format deleted", {"Logs", "process"}},
        {ConfCascade::CollectorEdited, "a collector renamed", {"environment"}},
        {ConfCascade::CollectorDeleted, "a collector deleted", {"environment"}},
        {ConfCascade::GatewayEdited, "a gateway renamed", {"environment"}},
        {ConfCascade::GatewayDeleted, "a gateway deleted", {"environment"}},
    };
    return cascades;
}

const ConfCascadeInfo& conf_CascadeInfo(ConfCascade kind)
{
    return conf_Cascades().at(static_cast<size_t>(kind));
}

ConfChange::ConfChange(ConfCascade kind) : m_kind(kind), m_outermost(t_open == nullptr), m_open(true)
{
    if (!m_outermost)
        return;
    auto* open = new OpenChange;
    open->previousHold = confHoldHistory(&open->held);
    open->previousDeferred = confdetail::defer_main_file(true);
    t_open = open;
}

namespace {

// Ends the change open on this thread: the hold and the main file as before it. Returns what
// it held.
std::vector<ConfHistoryEntry> CloseOpenChange()
{
    OpenChange* open = t_open;
    t_open = nullptr;
    confHoldHistory(open->previousHold);
    confdetail::defer_main_file(open->previousDeferred);
    std::vector<ConfHistoryEntry> held = std::move(open->held);
    delete open;
    return held;
}

}  // namespace

ConfChange::~ConfChange()
{
    if (!m_open || !m_outermost)
        return;
    if (!Write())
        promptMessage("Tessaron", conf_UnwrittenText(m_failed, "the change", "saved"), PromptIcon::Error);
}

bool ConfChange::Writable()
{
    if (!m_outermost || !m_open)
        return true;
    // The files are written as they are, the main file at once: nothing is changed yet.
    confdetail::defer_main_file(false);
    const bool written = conf_StoreTrees(conf_CascadeInfo(m_kind).trees, &m_failed);
    confdetail::defer_main_file(true);
    if (!written) {
        const std::filesystem::path failed = m_failed;
        Cancel();  // nothing is changed: the change ends here
        m_failed = failed;
    }
    return written;
}

void ConfChange::Cancel()
{
    if (!m_open)
        return;
    m_open = false;
    if (!m_outermost)
        return;
    for (const ConfHistoryEntry& e : CloseOpenChange())
        confAddHistory(e.action, e.module, e.item, e.text);
}

bool ConfChange::Write()
{
    if (!m_open)
        return m_failed.empty();
    m_open = false;
    if (!m_outermost)
        return true;
    // Every entry the change and its cascade wrote is recorded once, under its new name.
    std::vector<ConfHistoryEntry> held = CloseOpenChange();
    confMergeHistory(held);
    m_failed.clear();
    const bool written = conf_StoreTrees({}, &m_failed);
    if (written)
        for (const ConfHistoryEntry& e : held)
            confAddHistory(e.action, e.module, e.item, e.text);
    return written;
}

#include "common/config/ConfigHooks.h"

#include <mutex>

namespace {

std::mutex g_hooksMutex;
ConfigHooks g_hooks;
thread_local std::vector<ConfHistoryEntry>* t_held = nullptr;

}  // namespace

ConfigHooks setConfigHooks(ConfigHooks hooks)
{
    std::lock_guard lock(g_hooksMutex);
    std::swap(g_hooks, hooks);
    return hooks;
}

ConfigHooks configHooks()
{
    std::lock_guard lock(g_hooksMutex);
    return g_hooks;
}

std::vector<ConfHistoryEntry>* confHoldHistory(std::vector<ConfHistoryEntry>* held)
{
    std::vector<ConfHistoryEntry>* previous = t_held;
    t_held = held;
    return previous;
}

void confAddHistory(int action, const std::string& module, const std::string& item, const std::string& text)
{
    if (t_held) {
        t_held->push_back({action, module, item, text});
        return;
    }
    const ConfigHooks hooks = configHooks();
    if (hooks.addHistory)
        hooks.addHistory(action, module, item, text);
}

std::string confCurrentProfile()
{
    const ConfigHooks hooks = configHooks();
    return hooks.currentProfile ? hooks.currentProfile() : std::string("superusers");
}

void confRefillLogFormatList()
{
    const ConfigHooks hooks = configHooks();
    if (hooks.refillLogFormatList)
        hooks.refillLogFormatList();
}

void confSignatureListChanged()
{
    const ConfigHooks hooks = configHooks();
    if (hooks.signatureListChanged)
        hooks.signatureListChanged();
}

void confSetWaitCursor(bool busy)
{
    const ConfigHooks hooks = configHooks();
    if (hooks.setWaitCursor)
        hooks.setWaitCursor(busy);
}

void confTreeChanged(const std::string& tree)
{
    const ConfigHooks hooks = configHooks();
    if (hooks.treeChanged)
        hooks.treeChanged(tree);
}

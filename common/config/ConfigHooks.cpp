/*
 * Keeps one process-wide set of callbacks behind a mutex and, per thread, an optional list that
 * captures history entries before they reach a callback. Each shorthand copies the set under the
 * lock and calls its hook after the lock is released, so a hook may itself read or install hooks
 * without deadlocking on the non-recursive mutex.
 */
#include "common/config/ConfigHooks.h"

#include <mutex>

namespace {

std::mutex g_hooksMutex;
ConfigHooks g_hooks;
// Not owned: the list must outlive the time it is set here. It needs no lock, since each thread
// sees its own pointer.
thread_local std::vector<ConfHistoryEntry>* t_held = nullptr;

}  // namespace

ConfigHooks setConfigHooks(ConfigHooks hooks)
{
    std::lock_guard lock(g_hooksMutex);
    // The swap leaves the earlier set in the parameter, which is then returned.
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

void confMergeHistory(std::vector<ConfHistoryEntry>& entries)
{
    // 0 is a Create, which has no enumerator of its own.
    const auto entryAction = [](int action) {
        return action == 0 || action == CONF_HISTORY_MODIFY || action == CONF_HISTORY_DELETE;
    };
    // The names an entry kept is known by: its item, and the new name a rename gave it.
    const auto names = [](const ConfHistoryEntry& kept, const ConfHistoryEntry& e) {
        if (kept.module != e.module)
            return false;
        if (kept.item == e.item)
            return true;
        // After a Modify with item "a" and text "b", a later entry for "b" matches it too.
        return kept.action == CONF_HISTORY_MODIFY && !kept.text.empty() && kept.text == e.item;
    };
    std::vector<ConfHistoryEntry> merged;
    merged.reserve(entries.size());
    for (ConfHistoryEntry& e : entries) {
        if (!entryAction(e.action)) {
            merged.push_back(std::move(e));
            continue;
        }
        ConfHistoryEntry* same = nullptr;
        for (ConfHistoryEntry& kept : merged)
            if (entryAction(kept.action) && names(kept, e))
                same = &kept;  // the last one: a Create after a Delete is an entry of its own
        // Delete x, Create x, Modify x gives Delete x, Create x: the Modify matches the later
        // Create and is dropped.
        if (!same || (same->action == CONF_HISTORY_DELETE && e.action == 0)) {
            merged.push_back(std::move(e));
            continue;
        }
        // Overwriting in place keeps the earlier position: Modify x, Modify y, Delete x becomes
        // Delete x, Modify y.
        if (e.action == CONF_HISTORY_DELETE && same->action != CONF_HISTORY_DELETE)
            *same = std::move(e);
    }
    entries = std::move(merged);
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

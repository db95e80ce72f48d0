/*
 * Copies the keys of the configuration's collect list into a vector, so callers hold plain names
 * and no pointer into the tree.
 */
#include "console/jobs/JobSourceNames.h"
#include "console/jobs/JobLockWait.h"

#include "common/config/ConfigSet.h"
#include "common/config/GodGlobals.h"
#include "common/platform/NamedSync.h"

#include <chrono>

std::vector<std::string> JobCollectNames()
{
    std::vector<std::string> names;
    // Held until the return, because the node pointers below point into the shared tree.
    SyncHold hold(GodLock(), kGodLockWait);
    if (!hold.owns())
        return names;
    const GodNode* process = g_god.find_child("process");
    const GodNode* list = process ? process->find_child("Collect_List") : nullptr;
    const GodNode::SmpMap* collects = list ? list->smp_map() : nullptr;
    if (!collects)
        return names;
    for (const auto& [key, node] : *collects)
        names.push_back(key);
    return names;
}

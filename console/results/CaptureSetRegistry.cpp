/*
 * Keeps raw set pointers in a vector, and a run counter, behind one file-local mutex. StartRun
 * appends and Remove erases, while the other calls copy, walk or search what is there. Each
 * function holds the mutex for its whole body, so none of them may call another.
 */
#include "console/results/CaptureSetRegistry.h"

#include "console/results/CaptureSet.h"

#include <algorithm>
#include <mutex>

namespace {

std::mutex g_registryLock;
std::vector<CaptureSet*> g_registry;   // guarded by g_registryLock
int32_t g_runSerial = 0;                // guarded by g_registryLock

} // namespace

std::vector<CaptureSet*> CaptureSetRegistry::List()
{
    std::lock_guard lock(g_registryLock);
    return g_registry;
}

void CaptureSetRegistry::ForEach(const std::function<bool(CaptureSet&)>& visit)
{
    std::lock_guard lock(g_registryLock);
    // The mutex is not recursive: a `visit` that calls back even for a read, such as Count or
    // CaptureRunSerial::Current, would lock it twice on one thread.
    for (CaptureSet* set : g_registry)
        if (!visit(*set))
            break;
}

bool CaptureSetRegistry::Contains(const CaptureSet* set)
{
    std::lock_guard lock(g_registryLock);
    // Compares addresses without dereferencing `set`, so a new set at a reused address matches
    // too.
    return std::find(g_registry.begin(), g_registry.end(), set) != g_registry.end();
}

size_t CaptureSetRegistry::Count()
{
    std::lock_guard lock(g_registryLock);
    return g_registry.size();
}

int32_t CaptureSetRegistry::StartRun(CaptureSet* set, const std::string& displayName)
{
    std::lock_guard lock(g_registryLock);
    // Incremented before use, so the first run gets 1; restarting a listed set also takes a new
    // serial.
    const int32_t serial = ++g_runSerial;
    // Renamed under the lock, so a ForEach visitor never runs during the change.
    set->SetDisplayName(displayName);
    // A set started twice without a Clear stays listed once, so that clearing
    // it can never leave a dangling entry behind.
    if (std::find(g_registry.begin(), g_registry.end(), set) == g_registry.end())
        g_registry.push_back(set);
    return serial;
}

void CaptureSetRegistry::Remove(const CaptureSet* set)
{
    std::lock_guard lock(g_registryLock);
    // StartRun admits no duplicates, so erasing one match is enough; the others keep their order.
    auto it = std::find(g_registry.begin(), g_registry.end(), set);
    if (it != g_registry.end())
        g_registry.erase(it);
}

int32_t CaptureRunSerial::Current()
{
    std::lock_guard lock(g_registryLock);
    return g_runSerial;
}

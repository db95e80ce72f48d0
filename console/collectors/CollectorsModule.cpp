#include "console/collectors/CollectorsModule.h"

#include "common/config/ConfigSet.h"
#include "console/collectors/HostStatusCache.h"
#include "console/collectors/ThreadScanner.h"
#include "console/frame/ModuleServices.h"

#include <mutex>

namespace {

std::mutex g_lock;
std::shared_ptr<ThreadScanner> g_poller;
std::shared_ptr<HostStatusCache> g_cache;

}  // namespace

std::shared_ptr<ThreadScanner> ThePoller()
{
    std::lock_guard lock(g_lock);
    return g_poller;
}

std::shared_ptr<HostStatusCache> TheHostStatusCache()
{
    std::lock_guard lock(g_lock);
    return g_cache;
}

namespace CollectorsModule {

void SetPoller(std::shared_ptr<ThreadScanner> poller)
{
    std::shared_ptr<ThreadScanner> old;
    {
        std::lock_guard lock(g_lock);
        old = std::move(g_poller);
        g_poller = std::move(poller);
    }
    if (old)
        old->Stop();
}

void SetHostStatusCache(std::shared_ptr<HostStatusCache> cache)
{
    std::shared_ptr<HostStatusCache> old;
    {
        std::lock_guard lock(g_lock);
        old = std::move(g_cache);
        g_cache = std::move(cache);
    }
    if (old)
        old->Shutdown();
}

std::shared_ptr<HostStatusCache> TakeHostStatusCache()
{
    std::lock_guard lock(g_lock);
    return std::move(g_cache);
}

void InstallHooks()
{
    ModuleServices& m = Modules();
    m.hostStatusCacheExists = [] { return TheHostStatusCache() != nullptr; };
    m.createHostStatusCache = [] {
        HostStatusCache::Options options;
        options.linkState = [](const std::string& host) {
            auto poller = ThePoller();
            return poller ? poller->GetIPLink(host) : std::string();
        };
        SetHostStatusCache(std::make_shared<HostStatusCache>(std::move(options)));
    };
    m.addHost = [](const std::string& host) {
        if (auto cache = TheHostStatusCache())
            cache->AddHost(host);
    };
    m.removeHost = [](const std::string& host) {
        auto cache = TheHostStatusCache();
        return cache && cache->RemoveHost(host);
    };
    m.hostState = [](const std::string& host) {
        auto cache = TheHostStatusCache();
        return cache ? cache->GetHostState(host) : -1;
    };
    m.deleteHostStatusCache = [] { SetHostStatusCache(nullptr); };

    m.createPoller = [] {
        SetPoller(nullptr);
        ThreadScanner::Options options;
        if (ConfigSet* set = installedConfigSet())
            options.configFolder = set->folder();
        options.hostState = [](const std::string& address) {
            auto cache = TheHostStatusCache();
            return cache ? cache->GetHostState(address) : 0;
        };
        auto poller = std::make_shared<ThreadScanner>(std::move(options));
        std::lock_guard lock(g_lock);
        g_poller = std::move(poller);
    };
    m.startPoller = [] {
        if (auto poller = ThePoller())
            poller->Start();
    };
    m.stopPoller = [] {
        if (auto poller = ThePoller())
            poller->Stop();
    };
    m.deletePoller = [] { SetPoller(nullptr); };
    m.wakePoller = [] {
        if (auto poller = ThePoller())
            poller->Wake();
    };
}

}  // namespace CollectorsModule

/*
 * Keeps the console's current poller and host status cache in two globals under one mutex and
 * connects the service hooks to them. A hook looks its object up when it runs, so a poller or
 * cache replaced later is picked up without installing the hooks again, and a missing one gives a
 * fixed fallback answer. The two objects also reach each other through such lookups: the cache
 * asks the poller for link texts, and the poller asks the cache for host states. Replacing one
 * swaps the pointer under the mutex and stops the old object after the mutex is released.
 */
#include "console/collectors/CollectorsModule.h"

#include "common/config/ConfigSet.h"
#include "common/platform/Prompt.h"
#include "console/collectors/HostStatusCache.h"
#include "console/collectors/ThreadScanner.h"
#include "console/frame/ModuleServices.h"

#include <mutex>

namespace {

// Guards the two pointers below, not the objects behind them; it is held just to copy, swap or
// move a pointer.
std::mutex g_lock;
std::shared_ptr<ThreadScanner> g_poller;
std::shared_ptr<HostStatusCache> g_cache;

// The reference-log views' view of the collector link: whatever poller runs
// at the time of the call (none: no collectors, nothing sent).
class PollerCollectorFiles final : public CollectorFiles {
public:
    std::vector<std::string> ListCollectorIPs() override
    {
        auto poller = ThePoller();
        return poller ? poller->ListCollectorIPs() : std::vector<std::string>{};
    }
    std::map<std::string, CollectorFileInfo> GetCollectorFiles(const std::string& ip) override
    {
        std::map<std::string, CollectorFileInfo> files;
        // A file whose details are empty is left out, because the result stores the details by
        // value.
        if (auto poller = ThePoller())
            for (auto& [name, info] : poller->GetCollectorFiles(ip))
                if (info)
                    files.emplace(name, std::move(*info));
        return files;
    }
    std::string GetIPLink(const std::string& ip) override
    {
        auto poller = ThePoller();
        // A poller that answers with an empty text counts as a link that is down, the same as no
        // poller at all.
        const std::string link = poller ? poller->GetIPLink(ip) : std::string();
        return link.empty() ? "Down" : link;
    }
    bool Download(const std::string& ip, const std::string& file, int port) override
    {
        auto poller = ThePoller();
        return poller && poller->Download(ip, file, port);
    }
    std::string DownloadAnswer(const std::string& ip, const std::string& file) override
    {
        auto poller = ThePoller();
        return poller ? poller->DownloadAnswer(ip, file) : std::string();
    }
};

PollerCollectorFiles g_collectorFiles;

}  // namespace

CollectorFiles& PollerFiles()
{
    return g_collectorFiles;
}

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
    // Stop() runs outside the lock because the poller's hostState option calls
    // TheHostStatusCache(), which takes the same mutex.
    std::shared_ptr<ThreadScanner> old;
    {
        std::lock_guard lock(g_lock);
        old = std::move(g_poller);
        g_poller = std::move(poller);
    }
    // Stopped explicitly: a worker may still hold a reference, so dropping this one need not end
    // the poller.
    if (old)
        old->Stop();
}

void SetHostStatusCache(std::shared_ptr<HostStatusCache> cache)
{
    // Shutdown() joins the refresh thread, and that thread may be inside the linkState option,
    // which takes g_lock through ThePoller(). Joining inside the locked block could therefore
    // deadlock.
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
    // The move leaves g_cache null, so the hooks give their no-cache answers from here on.
    return std::move(g_cache);
}

void InstallHooks()
{
    InstallCollectorFiles(&PollerFiles());
    ModuleServices& m = Modules();
    // What the monitors read (no poller: every link down, nothing running).
    m.ipLinkText = [](const std::string& address) {
        auto poller = ThePoller();
        return poller ? poller->GetIPLink(address) : std::string("Down");
    };
    m.ipStatusText = [](const std::string& address) {
        auto poller = ThePoller();
        return poller ? poller->CollectorStateText(address) : std::string("Idle");
    };
    m.collectState = [](const std::string& collect) {
        auto poller = ThePoller();
        return poller ? poller->GetCollectState(collect) : 0;
    };
    m.collectStateText = [](const std::string& collect) {
        auto poller = ThePoller();
        return poller ? poller->CollectStateText(collect) : std::string("Idle");
    };
    m.hostStatusCacheExists = [] { return TheHostStatusCache() != nullptr; };
    m.createHostStatusCache = [] {
        HostStatusCache::Options options;
        // Empty rather than "Down" without a poller; the cache compares the text with "Up" only,
        // so either would count as not reachable.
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
    // The -1 given without a cache is also what the cache returns for a host it does not know.
    m.hostState = [](const std::string& host) {
        auto cache = TheHostStatusCache();
        return cache ? cache->GetHostState(host) : -1;
    };
    m.deleteHostStatusCache = [] { SetHostStatusCache(nullptr); };

    m.createPoller = [] {
        // Removes and stops the old poller before the new one is built; until the assignment at
        // the end ThePoller() gives null.
        SetPoller(nullptr);
        ThreadScanner::Options options;
        if (ConfigSet* set = installedConfigSet())
            options.configFolder = set->folder();
        // Without a cache the poller is told 0, unlike the hostState hook, which answers -1.
        options.hostState = [](const std::string& address) {
            auto cache = TheHostStatusCache();
            return cache ? cache->GetHostState(address) : 0;
        };
        // Built without the lock and installed afterwards; Start() is left to the startPoller
        // hook.
        auto poller = std::make_shared<ThreadScanner>(std::move(options));
        std::lock_guard lock(g_lock);
        g_poller = std::move(poller);
    };
    m.startPoller = [] {
        if (auto poller = ThePoller())
            poller->Start();
    };
    // Leaves the poller installed, so the state hooks still ask it; deletePoller stops it and
    // removes it as well.
    m.stopPoller = [] {
        if (auto poller = ThePoller())
            poller->Stop();
    };
    m.deletePoller = [] { SetPoller(nullptr); };
    m.followCollectorConfigurations = [] {
        auto poller = ThePoller();
        if (!poller)
            return;
        // Called by the writer of the configuration, which owns it.
        for (const std::string& name : poller->FollowConfigurationChanges(true))
            promptNotice("Tessaron",
                         "The collector \"" + name + "\" is not up-to-date: the change alters what it collects. "
                         "Control > Update Configuration sends it the new configuration; a collect run by hand or "
                         "by a job sends it first.",
                         PromptIcon::Information);
    };
    m.wakePoller = [] {
        if (auto poller = ThePoller())
            poller->Wake();
    };
}

}  // namespace CollectorsModule

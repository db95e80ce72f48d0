#pragma once
// The console's one collector poller and one host status cache, as the
// application's start-up, reload and exit drive them through the
// ModuleServices hooks. Other modules reach them here (the reference-log
// download uses ThePoller()->Download and the file lists; the equipment views
// the host hooks).
// Thread-safe: the accessors hand out shared ownership, so a worker that holds
// the poller keeps it alive past a log-off; the hooks run on the GUI thread.

#include <memory>

class CollectorFiles;
class HostStatusCache;
class ThreadScanner;

// The running poller, or null (before the login's connection step, after a log-off).
std::shared_ptr<ThreadScanner> ThePoller();
// The host status cache, or null.
std::shared_ptr<HostStatusCache> TheHostStatusCache();
// The collector files of the running poller, as the reference logs read them
// (installed by CollectorsModule::InstallHooks).
CollectorFiles& PollerFiles();

namespace CollectorsModule {
// Fills the poller and host-cache hooks of Modules(). Call once at start-up.
void InstallHooks();
// Installs a poller or cache made elsewhere (tests); null removes it (stopping a poller).
void SetPoller(std::shared_ptr<ThreadScanner> poller);
void SetHostStatusCache(std::shared_ptr<HostStatusCache> cache);
// Removes the cache from the console without stopping it (the caller stops it).
std::shared_ptr<HostStatusCache> TakeHostStatusCache();
}  // namespace CollectorsModule

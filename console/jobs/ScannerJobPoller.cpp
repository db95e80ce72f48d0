/*
 * Passes a job's collector requests on to the ThreadScanner that m_poller returns. The scanner is
 * asked for anew in each call and held by a shared pointer until the call ends, so it cannot be
 * destroyed midway. Without a scanner the calls do nothing and answer false, 0, -1 or an empty
 * value. Updating a configuration and waiting for events add steps of their own.
 */
#include "console/jobs/ScannerJobPoller.h"

#include "common/config/ConfigSet.h"
#include "common/config/GodGlobals.h"
#include "common/platform/NamedSync.h"
#include "console/collectors/CollectorConf.h"
#include "console/collectors/ThreadScanner.h"
#include "console/frame/CommandGate.h"
#include "console/jobs/JobLockWait.h"

ScannerJobPoller::ScannerJobPoller(std::function<std::shared_ptr<ThreadScanner>()> poller)
    : m_poller(std::move(poller))
{
}

int ScannerJobPoller::IsConnected(const std::string& address)
{
    auto p = m_poller();
    return p ? p->IsConnected(address) : 0;
}

bool ScannerJobPoller::StartCollect(const std::string& address, const std::string& collect)
{
    auto p = m_poller();
    return p && p->StartCollect(address, collect);
}

bool ScannerJobPoller::StartCollectAnswered(const std::string& address, const std::string& collect,
                                            std::string* refusal)
{
    auto p = m_poller();
    if (!p) {
        if (refusal)
            *refusal = "The console has no collector link";
        return false;
    }
    return p->StartCollectAnswered(address, collect, refusal);
}

bool ScannerJobPoller::BringConfigurationUpToDate(const std::string& address, std::string* why)
{
    auto p = m_poller();
    if (!p)
        return false;
    // A collector that is already current needs neither the lock nor the permission check.
    if (p->HoldsCurrentConfiguration(address))
        return true;
    // Sending a collector a new configuration is a change of its own, refused to a profile that
    // may not make it, as by hand.
    {
        SyncHold hold(GodLock(), kGodLockWait);
        if (!hold.owns()) {
            if (why)
                *why = "The configuration is busy";
            return false;
        }
        const std::string collector = CollectorNameOfIP(g_god, address);
        // The permission is checked against the collector's name, so the address is translated
        // first. Both need g_god and its user, hence the lock. The block ends before the sending,
        // so the configuration is not locked while the collector is being served.
        if (const auto refusal = CommandRefusedFor(gate::kUploadCollectorConfig, collector, g_god, g_god.user())) {
            if (why)
                *why = "The collector is not up-to-date: " + refusal->text;
            return false;
        }
    }
    return p->SendConfigurationAndReload(address, why);
}

bool ScannerJobPoller::StopCollect(const std::string& address, const std::string& collect)
{
    auto p = m_poller();
    return p && p->StopCollect(address, collect);
}

bool ScannerJobPoller::SetConsumer(const std::string& address, int kind, bool on)
{
    auto p = m_poller();
    return p && p->SetConsumer(address, kind, on);
}

// Returns the index, 0 to 2, of the event that was signaled. A missing scanner, a missing event, a
// timeout and a failed wait all give -1.
int ScannerJobPoller::WaitJobEvent(const std::string& address, std::chrono::milliseconds timeout)
{
    auto p = m_poller();
    if (!p)
        return -1;
    const ConsumerEvents events = p->GetJobEvents(address);
    // These are plain pointers; events must stay in scope until the wait is over, because it holds
    // the objects.
    SyncObject* objects[3] = {events[0].get(), events[1].get(), events[2].get()};
    if (!objects[0] || !objects[1] || !objects[2])
        return -1;
    const WaitAnyResult r = waitForAny(objects, timeout);
    return r.status == WaitStatus::Signaled ? static_cast<int>(r.index) : -1;
}

bool ScannerJobPoller::TryTakeForwarded(const std::string& address)
{
    auto p = m_poller();
    auto semaphore = p ? p->GetForwardSemaphores(address, kJobCollects) : nullptr;
    // The zero timeout makes this a test that does not block: true means one count was taken from
    // the semaphore, so each success stands for one forwarded item.
    return semaphore && semaphore->wait(std::chrono::milliseconds(0)) == WaitStatus::Signaled;
}

std::string ScannerJobPoller::PeekJobLine(const std::string& address)
{
    auto p = m_poller();
    return p ? p->PeekJobLine(address) : std::string();
}

void ScannerJobPoller::DropJobLine(const std::string& address)
{
    if (auto p = m_poller())
        p->DropJobLine(address);
}

std::map<std::string, std::uint64_t> ScannerJobPoller::TakeJobDropped(const std::string& address)
{
    auto p = m_poller();
    return p ? p->TakeJobDropped(address) : std::map<std::string, std::uint64_t>{};
}

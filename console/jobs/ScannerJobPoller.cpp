#include "console/jobs/ScannerJobPoller.h"

#include "common/platform/NamedSync.h"
#include "console/collectors/ThreadScanner.h"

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

int ScannerJobPoller::WaitJobEvent(const std::string& address, std::chrono::milliseconds timeout)
{
    auto p = m_poller();
    if (!p)
        return -1;
    const ConsumerEvents events = p->GetJobEvents(address);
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

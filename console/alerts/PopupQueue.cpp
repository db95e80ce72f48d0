/*
 * Holds waiting popups in arrival order, merges equal ones and drops those whose action name is
 * silenced. Enqueue stores a request and then calls the wake function, and the presenter collects
 * requests with TakeNext. Three mutexes guard the list, the silenced names and the wake function
 * separately, and no method here holds two of them at once.
 */
#include "console/alerts/PopupQueue.h"

#include "console/alerts/ActionTaker.h"

#include <algorithm>

PopupQueue& PopupQueue::Instance()
{
    static PopupQueue queue;
    return queue;
}

std::string PopupRequest::ShownMessage() const
{
    const std::string note = AlertCountNote("popup", alerts);
    return note.empty() ? message : message + "\n\n" + note;
}

void PopupQueue::Enqueue(PopupRequest request)
{
    {
        std::lock_guard<std::mutex> hold(m_listLock);
        const auto same = std::find_if(m_requests.begin(), m_requests.end(),
                                       [&](const PopupRequest& r) { return r.SameAs(request); });
        // A count below 1 still adds 1: a waiting popup for 2 alerts becomes 3 on a request with
        // 0, and 7 on one with 5. The merged popup keeps its place in the queue.
        if (same != m_requests.end())
            same->alerts += std::max<int64_t>(request.alerts, 1);
        else
            m_requests.push_back(std::move(request));
    }
    // The function is copied under the lock and called after it is released, so it may call back
    // into the queue, even SetPresenter, without deadlock.
    std::function<void()> wake;
    {
        std::lock_guard<std::mutex> hold(m_presenterLock);
        wake = m_wake;
    }
    if (wake)
        wake();
}

std::optional<PopupRequest> PopupQueue::TakeNext()
{
    for (;;) {
        PopupRequest next;
        {
            std::lock_guard<std::mutex> hold(m_listLock);
            if (m_requests.empty())
                return std::nullopt;
            next = std::move(m_requests.front());
            m_requests.pop_front();
        }
        if (!IsSilenced(next.name))
            return next;
    }
}

size_t PopupQueue::Waiting() const
{
    std::lock_guard<std::mutex> hold(m_listLock);
    return m_requests.size();
}

void PopupQueue::DropAll()
{
    std::lock_guard<std::mutex> hold(m_listLock);
    m_requests.clear();
}

void PopupQueue::Silence(const std::string& name)
{
    std::lock_guard<std::mutex> hold(m_disabledLock);
    m_disabled.insert(name);
}

bool PopupQueue::IsSilenced(const std::string& name) const
{
    std::lock_guard<std::mutex> hold(m_disabledLock);
    return m_disabled.count(name) != 0;
}

void PopupQueue::ClearSilenced()
{
    std::lock_guard<std::mutex> hold(m_disabledLock);
    m_disabled.clear();
}

void PopupQueue::SetPresenter(std::function<void()> wake)
{
    std::lock_guard<std::mutex> hold(m_presenterLock);
    m_wake = std::move(wake);
}

void ClearDisabledPopupActions()
{
    PopupQueue::Instance().ClearSilenced();
}

PopupSize PopupDialogSize(int widestLine, int totalHeight)
{
    // A widest line of 100 and a height of 20 give 192 by 120, raised to 220 by 140.
    return {std::max(widestLine + 92, 220), std::max(totalHeight + 100, 140)};
}

#pragma once
// The popups of PopUp actions: one process-wide queue, shown one at a time in
// queue order by whoever presents them (the console's GUI thread), and the
// set of action names the user silenced until the next analysis run starts.
// Thread-safe: every call may come from any thread; the presenter's wake-up
// is called without the queue's lock held.

#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <deque>
#include <string>

struct PopupRequest {
    std::string name;      // the action's name
    std::string title;
    std::string message;
    bool operator==(const PopupRequest&) const = default;
};

class PopupQueue {
public:
    static PopupQueue& Instance();

    // Queues a popup; a request equal to one still waiting is merged into it.
    // Wakes the presenter. Also queued when the name is silenced (it is then
    // dropped when its turn comes).
    void Enqueue(PopupRequest request);
    // The next request whose name is not silenced (silenced ones are dropped
    // on the way); nullopt when none waits.
    std::optional<PopupRequest> TakeNext();
    size_t Waiting() const;
    // Drops every waiting request (tests, log-off).
    void DropAll();

    void Silence(const std::string& name);
    bool IsSilenced(const std::string& name) const;
    void ClearSilenced();

    // Called after a request was queued (on the queuing thread); empty: nobody presents.
    void SetPresenter(std::function<void()> wake);

private:
    PopupQueue() = default;
    mutable std::mutex m_listLock;        // "Tessaron Actions Popup List Mutex"
    std::deque<PopupRequest> m_requests;
    mutable std::mutex m_disabledLock;    // "Tessaron Actions Popup Disabled Mutex"
    std::set<std::string> m_disabled;
    std::mutex m_presenterLock;
    std::function<void()> m_wake;
};

// Empties the silenced set: every analysis run and every job run calls it at its start.
void ClearDisabledPopupActions();

// The question asked when a popup is cancelled.
inline constexpr const char* kPopupSilenceQuestion =
    "If you cancel this window, you will not receive any further\nnotice for this Action until you launch another "
    "analysis.\n\nAre you sure you want to disable this Action ?";

// Outer size of the popup dialog for its message: the widest line W and the
// sum of the line heights H give W + 92 by H + 100 pixels, at least 220 by 140.
struct PopupSize {
    int width = 0;
    int height = 0;
};
PopupSize PopupDialogSize(int widestLine, int totalHeight);

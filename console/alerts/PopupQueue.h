#pragma once
// The popups of PopUp actions: one process-wide queue, shown one at a time in
// queue order by whoever presents them (the console's GUI thread), and the
// set of action names the user silenced until the next analysis run starts.
// Thread-safe: every call may come from any thread; the presenter's wake-up
// is called without the queue's lock held.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <deque>
#include <string>
#include <utility>

struct PopupRequest {
    PopupRequest() = default;
    PopupRequest(std::string name_, std::string title_, std::string message_, int64_t alerts_ = 1)
        : name(std::move(name_)), title(std::move(title_)), message(std::move(message_)), alerts(alerts_)
    {
    }
    std::string name;      // the action's name
    std::string title;
    std::string message;
    int64_t alerts = 1;    // the alerts it stands for
    // The same popup (the alert counts aside).
    bool SameAs(const PopupRequest& other) const
    {
        return name == other.name && title == other.title && message == other.message;
    }
    // The message as shown: with the note of the alerts it stands for when above 1.
    std::string ShownMessage() const;
};

class PopupQueue {
public:
    static PopupQueue& Instance();

    // Queues a popup; a request equal to one still waiting is merged into it,
    // which then stands for the alerts of both. Wakes the presenter. Also queued when the name is silenced (it is then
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

/*
 * Spreads listeners over a few epoll threads and lets one owner thread hand them out and take them
 * back. The owner queues requests under a receiver's lock, wakes its eventfd and gets a ticket;
 * the thread in Serve handles the queue between polls and raises `done`, which releases whoever
 * waits for that ticket. Once a removal's ticket is done, the thread no longer touches those
 * listeners and the owner may destroy them. A receiver's port count goes up in Add on the owner's
 * side and down in Serve, and Trim relies on it to end idle threads.
 */
#include "collector/SyslogReceivers.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <unordered_map>

#include "collector/SyslogListener.h"

// One thread with its epoll set and mailbox. It is held by unique_ptr, so its address stays the
// same when m_receivers grows, and the thread, m_servedBy and the tickets can all keep plain
// pointers to it.
struct SyslogReceivers::Receiver {
    struct Request {
        SyslogListener* listener = nullptr;   // null: end the thread
        Asked what = Asked::Remove;
    };
    int epoll = -1;
    int wake = -1;                   // an eventfd: requests are waiting
    std::thread thread;
    std::atomic<std::size_t> ports{0};   // listeners given to it and not removed yet
    std::atomic<bool> buffersHeld{false};
    std::mutex lock;
    std::condition_variable handled;
    std::vector<Request> requests;   // under lock
    std::uint64_t asked = 0;         // under lock: requests made
    std::uint64_t done = 0;          // under lock: requests handled

    // Runs after StopThread has joined the thread, or for a receiver whose set-up failed halfway
    // in Add; the -1 defaults keep it from closing a descriptor that was never opened.
    ~Receiver()
    {
        if (epoll >= 0)
            ::close(epoll);
        if (wake >= 0)
            ::close(wake);
    }
};

SyslogReceivers::SyslogReceivers() = default;

SyslogReceivers::~SyslogReceivers()
{
    for (auto& receiver : m_receivers)
        StopThread(*receiver);
}

// One call gives one ticket, however many listeners it names: with `asked` at 5, a request for
// three listeners queues three entries and returns 6. The entries go in before the wake-up, and
// both happen under the lock, so the thread finds them when it looks.
std::uint64_t SyslogReceivers::Ask(Receiver& receiver, const std::vector<SyslogListener*>& listeners, Asked what)
{
    std::lock_guard lock(receiver.lock);
    for (SyslogListener* listener : listeners)
        receiver.requests.push_back({listener, what});
    const std::uint64_t ticket = ++receiver.asked;
    const std::uint64_t one = 1;
    while (::write(receiver.wake, &one, sizeof one) < 0 && errno == EINTR) {
    }
    return ticket;
}

// Returns at once if the ticket is already done. It must not be called from the receiving thread
// itself, which is the one that raises `done`.
void SyslogReceivers::Wait(Receiver& receiver, std::uint64_t ticket)
{
    std::unique_lock lock(receiver.lock);
    receiver.handled.wait(lock, [&] { return receiver.done >= ticket; });
}

// The null request ends the thread only after the round that holds it, so requests queued earlier
// are still handled before join returns.
void SyslogReceivers::StopThread(Receiver& receiver)
{
    if (!receiver.thread.joinable())
        return;
    Ask(receiver, {nullptr}, Asked::Remove);
    receiver.thread.join();
}

bool SyslogReceivers::Add(SyslogListener& listener, std::string& error)
{
    Receiver* target = nullptr;
    for (auto& r : m_receivers)
        if (!target || r->ports < target->ports)
            target = r.get();
    // A new thread is made only when even the least loaded one has a port and the limit allows it.
    // From nothing, the first four ports get a thread each; the fifth finds counts 1, 1, 1, 1 and
    // goes to the first, the sixth finds 2, 1, 1, 1 and goes to the second.
    if (!target || (target->ports > 0 && m_receivers.size() < kMaxThreads)) {
        auto receiver = std::make_unique<Receiver>();
        receiver->epoll = ::epoll_create1(EPOLL_CLOEXEC);
        receiver->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        epoll_event e{};
        e.events = EPOLLIN;
        // The null pointer marks the wake-up descriptor in Serve; listeners carry their own
        // address there.
        e.data.ptr = nullptr;
        bool ready = receiver->epoll >= 0 && receiver->wake >= 0 &&
                     ::epoll_ctl(receiver->epoll, EPOLL_CTL_ADD, receiver->wake, &e) == 0;
        if (!ready) {
            error = std::string("epoll failed with error ") + std::to_string(errno) + ": " + std::strerror(errno);
        } else {
            try {
                Receiver* raw = receiver.get();
                receiver->thread = std::thread([this, raw] { Serve(*raw); });
            } catch (const std::system_error& e) {
                error = listener.FormatErrorNumber("CreateThread", e.code().value());
                ready = false;
            }
        }
        // If the new thread could not be made but another exists, the port joins that one: `error`
        // is then filled although the result is true.
        if (ready) {
            m_receivers.push_back(std::move(receiver));
            target = m_receivers.back().get();
        } else if (!target) {
            return false;   // no thread at all to serve the port
        }
    }
    // Counted here and not when the thread handles the request, so that the next Add already sees
    // this port.
    ++target->ports;
    m_servedBy[&listener] = target;
    Ask(*target, {&listener}, Asked::Add);
    return true;
}

void SyslogReceivers::Remove(SyslogListener& listener, bool drain)
{
    Remove(std::vector<SyslogListener*>{&listener}, drain);
}

void SyslogReceivers::Remove(const std::vector<SyslogListener*>& listeners, bool drain)
{
    const Removal removal = StartRemove(listeners, drain);
    for (const auto& [receiver, ticket] : removal.tickets)
        Wait(*receiver, ticket);
}

// All tickets share one deadline, so a wait of 100 ms stays about 100 ms for four threads too. A
// zero wait merely polls, and after false the same removal can be asked about again. The tickets
// point at receivers, so finish with them before Trim destroys an idle one.
bool SyslogReceivers::Removed(const Removal& removal, std::chrono::milliseconds wait)
{
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (const auto& entry : removal.tickets) {
        Receiver* const receiver = entry.first;
        const auto ticket = entry.second;
        std::unique_lock lock(receiver->lock);
        if (!receiver->handled.wait_until(lock, deadline, [&] { return receiver->done >= ticket; }))
            return false;
    }
    return true;
}

SyslogReceivers::Removal SyslogReceivers::StartRemove(const std::vector<SyslogListener*>& listeners, bool drain)
{
    // Every listener is told first, so that those that drain all take what their sockets hold
    // meanwhile; then each thread is asked once for its own.
    std::unordered_map<Receiver*, std::vector<SyslogListener*>> byThread;
    for (SyslogListener* listener : listeners) {
        if (drain)
            listener->Finish();
        else
            listener->Stop();
        const auto it = m_servedBy.find(listener);
        if (it == m_servedBy.end())
            continue;   // never given to a thread
        // Erasing the entry at once means a listener named twice is queued for its thread only
        // once.
        byThread[it->second].push_back(listener);
        m_servedBy.erase(it);
    }
    Removal removal;
    for (const auto& [receiver, own] : byThread)
        removal.tickets.emplace_back(receiver, Ask(*receiver, own, Asked::Remove));
    return removal;
}

// Listeners that no thread was given are skipped. All threads are asked before the first wait, so
// they sweep at the same time.
void SyslogReceivers::Sweep(const std::vector<SyslogListener*>& listeners)
{
    std::unordered_map<Receiver*, std::vector<SyslogListener*>> byThread;
    for (SyslogListener* listener : listeners) {
        const auto it = m_servedBy.find(listener);
        if (it != m_servedBy.end())
            byThread[it->second].push_back(listener);
    }
    std::vector<std::pair<Receiver*, std::uint64_t>> tickets;
    for (const auto& [receiver, own] : byThread)
        tickets.emplace_back(receiver, Ask(*receiver, own, Asked::Sweep));
    for (const auto& [receiver, ticket] : tickets)
        Wait(*receiver, ticket);
}

void SyslogReceivers::Trim()
{
    // A port's count goes down when its removal has been handled (Serve), so the counts read
    // here are those of the ports still served.
    for (auto it = m_receivers.begin(); it != m_receivers.end();) {
        if ((*it)->ports == 0) {
            // The thread must be joined before the erase destroys the Receiver it is still using.
            StopThread(**it);
            it = m_receivers.erase(it);
        } else {
            ++it;
        }
    }
}

std::size_t SyslogReceivers::Threads() const
{
    return m_receivers.size();
}

std::size_t SyslogReceivers::BuffersHeld() const
{
    return static_cast<std::size_t>(std::count_if(m_receivers.begin(), m_receivers.end(),
                                                  [](const auto& r) { return r->buffersHeld.load(); }));
}

// Body of each receiving thread. A round polls, gives each ready port one turn, and then handles
// requests if the eventfd was among the events. Polling is level-triggered, so a port with data
// left after its turn is simply reported again.
void SyslogReceivers::Serve(Receiver& receiver)
{
    ReceiveBuffers buffers;
    // The listeners of this thread; false once their receiving has ended (not polled any more).
    std::unordered_map<SyslogListener*, bool> ports;
    std::vector<Receiver::Request> requests;
    epoll_event events[64];
    std::vector<SyslogListener*> ending;   // removals whose turns have not ended yet
    // The entry stays, marked false, so that a later Remove still finds the listener and lowers
    // the port count.
    auto end = [&](SyslogListener* listener) {
        ::epoll_ctl(receiver.epoll, EPOLL_CTL_DEL, listener->OwnSocket(), nullptr);
        ports[listener] = false;
    };
    auto forget = [&](SyslogListener* listener) {
        ports.erase(listener);
        --receiver.ports;
    };
    for (;;) {
        const int n = ::epoll_wait(receiver.epoll, events, 64, -1);
        // The short sleep keeps a lasting epoll error from spinning the thread; an interrupted
        // wait just polls again.
        if (n < 0 && errno != EINTR)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        bool asked = false;
        for (int i = 0; i < n; ++i) {
            auto* listener = static_cast<SyslogListener*>(events[i].data.ptr);
            if (!listener) {
                asked = true;
                continue;
            }
            const auto it = ports.find(listener);
            if (it == ports.end() || !it->second)
                continue;
            if (listener->ReceiveReady(buffers, kBatchesPerTurn) == SyslogListener::Turn::Ended)
                end(listener);
        }
        receiver.buffersHeld = buffers.Held();
        if (!asked)
            continue;
        std::uint64_t value = 0;
        // The eventfd is reset before the queue is taken. A request arriving in between is taken
        // now and costs one empty round later; in the reverse order its wake-up could be lost.
        while (::read(receiver.wake, &value, sizeof value) < 0 && errno == EINTR) {
        }
        std::uint64_t taken = 0;
        {
            std::lock_guard lock(receiver.lock);
            requests.swap(receiver.requests);
            taken = receiver.asked;
        }
        bool stop = false;
        for (const Receiver::Request& r : requests) {
            if (!r.listener) {
                stop = true;
                continue;
            }
            const auto it = ports.find(r.listener);
            if (r.what == Asked::Sweep) {
                // What the socket holds now is taken, in turns as ever (so in order), until it is
                // empty or the limit has passed.
                if (it == ports.end() || !it->second)
                    continue;
                // The limit is per listener and checked between turns. Listeners are swept one
                // after another, so three busy ports may take up to about three limits.
                const auto until = std::chrono::steady_clock::now() + SyslogListener::kFinishLimit;
                SyslogListener::Turn turn = SyslogListener::Turn::More;
                while (turn == SyslogListener::Turn::More && std::chrono::steady_clock::now() < until)
                    turn = r.listener->ReceiveReady(buffers, kBatchesPerTurn);
                if (turn == SyslogListener::Turn::Ended)
                    end(r.listener);
                continue;
            }
            if (r.what == Asked::Add) {
                epoll_event e{};
                e.events = EPOLLIN;
                e.data.ptr = r.listener;
                // A socket that cannot be watched (it failed to bind) is served by nobody.
                ports[r.listener] = r.listener->OwnSocket() >= 0 &&
                                    ::epoll_ctl(receiver.epoll, EPOLL_CTL_ADD, r.listener->OwnSocket(), &e) == 0;
                continue;
            }
            if (it == ports.end())
                continue;   // not served here
            // A port whose receiving has already ended needs no further turns and is dropped at
            // once.
            if (it->second)
                ending.push_back(r.listener);
            else
                forget(r.listener);
        }
        // Finish or Stop was asked before: the turns end once what is asked is done. The ports
        // take turns, so that their finish limits run side by side.
        while (!ending.empty()) {
            std::size_t left = 0;
            for (SyslogListener* listener : ending) {
                if (listener->ReceiveReady(buffers, kBatchesPerTurn) == SyslogListener::Turn::Ended) {
                    end(listener);
                    forget(listener);
                } else {
                    ending[left++] = listener;
                }
            }
            ending.resize(left);
        }
        // This vector is swapped into the mailbox next time; entries left in it would be handled
        // twice.
        requests.clear();
        if (ports.empty()) {
            // No port left: the buffers go back to the system until the next datagram.
            buffers.Release();
            std::vector<Receiver::Request>().swap(requests);
        }
        receiver.buffersHeld = buffers.Held();
        {
            std::lock_guard lock(receiver.lock);
            // Last step of the round: once this is visible the owner may destroy the removed
            // listeners, and it already sees the lowered port count and the new buffersHeld.
            receiver.done = taken;
        }
        receiver.handled.notify_all();
        if (stop)
            return;
    }
}

#pragma once
// The threads that receive the datagrams of every Syslog port: at most
// kMaxThreads of them, each waiting on its share of the ports (epoll) and
// receiving each ready port in turns of a few batches, so that a busy port
// never holds the others. A thread's batch buffers are mapped on its first
// datagram and given back when it serves no port any more; so an idle port
// costs its socket and nothing else, whatever the number of ports.
// Thread-safety: Add, Remove and Trim belong to one owner thread (the main
// loop); the receiving threads only touch the listeners they were given,
// until Remove has returned for each.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

class SyslogListener;

class SyslogReceivers {
public:
    static constexpr std::size_t kMaxThreads = 4;
    // Batches a thread takes from one ready port before it serves the next one.
    static constexpr int kBatchesPerTurn = 4;

    SyslogReceivers();
    // Ends the threads; every listener must have been removed.
    ~SyslogReceivers();
    SyslogReceivers(const SyslogReceivers&) = delete;
    SyslogReceivers& operator=(const SyslogReceivers&) = delete;

    // Starts receiving for `listener` on the thread that serves the fewest ports (a new thread
    // while there are fewer than kMaxThreads). The listener must outlive its Remove. False, with
    // the reason in `error`, when no thread can serve it.
    bool Add(SyslogListener& listener, std::string& error);
    // Ends the receiving of `listener` and returns once no thread uses it any more. `drain`:
    // what its socket still holds is taken first (SyslogListener::Finish), else it is left
    // (SyslogListener::Stop).
    void Remove(SyslogListener& listener, bool drain);
    // The same for many listeners at once: each thread is asked once for all of its own, and
    // those that drain do so side by side (their finish limits run together).
    void Remove(const std::vector<SyslogListener*>& listeners, bool drain);
    // The same in two steps, so that the owner does other work while the ports drain: the
    // removal is asked at once, and Removed waits for it at most `wait` (true once every thread
    // has handled it; the listeners are then no thread's).
    struct Removal;
    Removal StartRemove(const std::vector<SyslogListener*>& listeners, bool drain);
    bool Removed(const Removal& removal, std::chrono::milliseconds wait);
    // Has each listener's thread take what the listener's socket holds now (as its turns would,
    // for at most SyslogListener::kFinishLimit) and returns once it has: what the ports received
    // before the call is queued, or counted, when it returns. The ports go on being served.
    void Sweep(const std::vector<SyslogListener*>& listeners);
    // Ends the threads that serve no port.
    void Trim();

    // Receiving threads, and those of them that hold batch buffers now.
    std::size_t Threads() const;
    std::size_t BuffersHeld() const;

private:
    struct Receiver;
    void Serve(Receiver& receiver);
    // Queues requests for the thread (a null listener ends it) and wakes it; the ticket that
    // Wait takes.
    enum class Asked { Add, Remove, Sweep };
    static std::uint64_t Ask(Receiver& receiver, const std::vector<SyslogListener*>& listeners, Asked what);
    static void Wait(Receiver& receiver, std::uint64_t ticket);
    static void StopThread(Receiver& receiver);

public:
    struct Removal {
        std::vector<std::pair<Receiver*, std::uint64_t>> tickets;
    };

private:
    std::vector<std::unique_ptr<Receiver>> m_receivers;
    std::unordered_map<SyslogListener*, Receiver*> m_servedBy;   // the thread given each listener
};

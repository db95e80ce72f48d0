#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "collector/CollectorTestUtil.h"
#include "collector/ConsoleClient.h"
#include "collector/SyslogListener.h"
#include "collector/SyslogReceivers.h"

using namespace collector_test;

TEST(SyslogListener, CountsWhatTheSystemDroppedBeforeItsReceive)
{
    const int port = FreePort(SOCK_DGRAM);
    SyslogListener listener(port, AF_INET, SOCK_DGRAM, 17);
    ASSERT_TRUE(listener.Alive());
    EXPECT_EQ(listener.KernelDrops(), 0);
    // A small receive buffer, filled before anyone receives: the system drops the rest.
    const int small = 4096;
    ::setsockopt(listener.OwnSocket(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    const int sent = 300;
    const std::string body(1000, 'd');
    for (int i = 0; i < sent; ++i)
        SendDatagram(port, body);
    listener.SetActive(true);
    std::thread receiver([&] { listener.Run(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    SendDatagram(port, "after");   // brings the system's count with it
    for (int i = 0; i < 200 && listener.Queued() + static_cast<std::uint64_t>(listener.KernelDrops()) < sent + 1u; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    listener.Stop();
    receiver.join();
    EXPECT_GT(listener.KernelDrops(), 0);
    EXPECT_EQ(listener.Queued() + static_cast<std::uint64_t>(listener.KernelDrops()), sent + 1u);
    EXPECT_EQ(listener.Dropped(), 0u);
}

// A port that goes away: Finish hands over what its socket still holds, and nothing waits for
// more; Stop leaves it. An inactive listener queues nothing either way. Sealed then, what the
// socket still held is counted (as dropped, or as received while stopped) and what a sender sends
// afterwards no longer reaches it: every datagram received is queued or counted once.
TEST(SyslogListener, FinishTakesWhatTheSocketHoldsAndStopDoesNot)
{
    struct EndCase {
        const char* name;
        bool finish;
        bool active;
        std::size_t taken;
        std::uint64_t dropped;
        std::uint64_t whileStopped;
    };
    const int sent = 500;
    for (const EndCase& c : {EndCase{"finish", true, true, sent, 0, 0}, EndCase{"stop", false, true, 0, sent, 0},
                             EndCase{"finish inactive", true, false, 0, 0, sent},
                             EndCase{"stop inactive", false, false, 0, 0, sent}}) {
        const int port = FreePort(SOCK_DGRAM);
        SyslogListener listener(port, AF_INET, SOCK_DGRAM, 17);
        ASSERT_TRUE(listener.Alive());
        for (int i = 0; i < sent; ++i)
            SendDatagram(port, "line " + std::to_string(i));
        listener.SetActive(c.active);
        if (c.finish)
            listener.Finish();
        else
            listener.Stop();
        // Run after the end was asked: it returns once the socket is empty.
        std::thread receiver([&] { listener.Run(); });
        receiver.join();
        listener.Seal(c.finish);
        SendDatagram(port, "after the seal");
        listener.Seal(c.finish);
        std::vector<Datagram> taken;
        listener.Take(taken);
        ASSERT_EQ(taken.size(), c.taken) << c.name;
        EXPECT_EQ(listener.Dropped(), c.dropped) << c.name;
        EXPECT_EQ(listener.WhileStopped(), c.whileStopped) << c.name;
        for (std::size_t i = 0; i < taken.size(); ++i)
            EXPECT_EQ(taken[i].text, "line " + std::to_string(i)) << c.name;
    }
}

// Many ports, a few threads: each port's datagrams reach its own queue, in order; a port removed
// with its drain hands over what its socket still held; the threads' buffers are mapped only
// once datagrams come and given back with the last port, and Trim ends the idle threads.
TEST(SyslogReceivers, AFewThreadsServeManyPortsAndGiveTheirMemoryBack)
{
    SyslogReceivers receivers;
    std::vector<std::unique_ptr<SyslogListener>> listeners;
    for (int i = 0; i < 40; ++i) {
        listeners.push_back(std::make_unique<SyslogListener>(FreePort(SOCK_DGRAM), AF_INET, SOCK_DGRAM, 17));
        ASSERT_TRUE(listeners.back()->Alive());
        listeners.back()->SetActive(true);
        std::string error;
        ASSERT_TRUE(receivers.Add(*listeners.back(), error)) << error;
    }
    EXPECT_EQ(receivers.Threads(), SyslogReceivers::kMaxThreads);
    EXPECT_EQ(receivers.BuffersHeld(), 0u);   // nothing came yet
    const int perPort = 50;
    for (int n = 0; n < perPort; ++n)
        for (const auto& l : listeners)
            SendDatagram(l->Port(), std::to_string(l->Port()) + " line " + std::to_string(n));
    // Taken while the ports are served, and the rest with their removal.
    std::vector<std::vector<Datagram>> got(listeners.size());
    for (int i = 0; i < 3000; ++i) {
        std::size_t all = 0;
        for (std::size_t k = 0; k < listeners.size(); ++k) {
            listeners[k]->Take(got[k]);
            all += got[k].size();
        }
        if (all == listeners.size() * perPort)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_GT(receivers.BuffersHeld(), 0u);
    // One more datagram each, left in the sockets: the removal with its drain takes it, for the
    // first half removed together (as a switch removes the ports that go), the others one by one.
    for (const auto& l : listeners)
        SendDatagram(l->Port(), std::to_string(l->Port()) + " last");
    std::vector<SyslogListener*> together;
    for (std::size_t k = 0; k < listeners.size() / 2; ++k)
        together.push_back(listeners[k].get());
    receivers.Remove(together, true);
    for (std::size_t k = 0; k < listeners.size(); ++k) {
        if (k >= together.size())
            receivers.Remove(*listeners[k], true);
        listeners[k]->Take(got[k]);
        ASSERT_EQ(got[k].size(), static_cast<std::size_t>(perPort + 1)) << k;
        const std::string port = std::to_string(listeners[k]->Port());
        for (int n = 0; n < perPort; ++n)
            EXPECT_EQ(got[k][n].text, port + " line " + std::to_string(n));
        EXPECT_EQ(got[k].back().text, port + " last");
    }
    EXPECT_EQ(receivers.BuffersHeld(), 0u);
    EXPECT_EQ(receivers.Threads(), SyslogReceivers::kMaxThreads);
    receivers.Trim();
    EXPECT_EQ(receivers.Threads(), 0u);
    // A port added afterwards is served by a new thread.
    SyslogListener again(FreePort(SOCK_DGRAM), AF_INET, SOCK_DGRAM, 17);
    again.SetActive(true);
    std::string error;
    ASSERT_TRUE(receivers.Add(again, error));
    EXPECT_EQ(receivers.Threads(), 1u);
    SendDatagram(again.Port(), "again");
    std::vector<Datagram> one;
    for (int i = 0; i < 3000 && one.empty(); ++i) {
        again.Take(one);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].text, "again");
    receivers.Remove(again, false);
}

// The system's drop count is read when it is asked for, with no datagram to carry it.
TEST(SyslogListener, TheSystemsDropCountIsReadWithoutADatagramToCarryIt)
{
    const int port = FreePort(SOCK_DGRAM);
    SyslogListener listener(port, AF_INET, SOCK_DGRAM, 17);
    ASSERT_TRUE(listener.Alive());
    const int small = 4096;
    ::setsockopt(listener.OwnSocket(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    for (int i = 0; i < 300; ++i)
        SendDatagram(port, std::string(1000, 'd'));
    ASSERT_GT(listener.KernelDrops(), 0);
    listener.SetActive(true);
    listener.Finish();
    listener.Run();
    std::vector<Datagram> taken;
    listener.Take(taken);
    EXPECT_EQ(taken.size() + static_cast<std::size_t>(listener.KernelDrops()), 300u);
}

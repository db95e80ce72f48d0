#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "collector/CollectorTestUtil.h"
#include "collector/ConsoleClient.h"
#include "collector/SyslogListener.h"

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
// more; Stop drops it. An inactive listener takes nothing either way.
TEST(SyslogListener, FinishTakesWhatTheSocketHoldsAndStopDoesNot)
{
    struct EndCase {
        const char* name;
        bool finish;
        bool active;
        std::size_t taken;
    };
    const int sent = 500;
    for (const EndCase& c : {EndCase{"finish", true, true, sent}, EndCase{"stop", false, true, 0},
                             EndCase{"finish inactive", true, false, 0}}) {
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
        std::vector<Datagram> taken;
        listener.Take(taken);
        ASSERT_EQ(taken.size(), c.taken) << c.name;
        for (std::size_t i = 0; i < taken.size(); ++i)
            EXPECT_EQ(taken[i].text, "line " + std::to_string(i)) << c.name;
    }
}

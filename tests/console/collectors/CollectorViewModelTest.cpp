// The collector list's rows and colours, and the control dialog's buttons from messages.
#include <gtest/gtest.h>

#include "common/config/GodNode.h"
#include "common/platform/NamedSync.h"
#include "console/collectors/CollectorViewModel.h"
#include "console/collectors/ThreadScanner.h"

namespace {

TEST(CollectorViewModel, RowsAndAMissingListBecomesEmpty)
{
    GodNode env;
    // A count of 1 with a maximum of 1 makes the semaphore a mutex, with one holder at a time.
    auto lock = NamedSemaphore::create("", 1, 1);
    // Without a poller the rows can still be read; they just have no states.
    auto rows = ReadCollectorRows(env, nullptr, lock, std::chrono::milliseconds(100));
    // The result is an optional, so the test must stop here before it is dereferenced.
    ASSERT_TRUE(rows);
    EXPECT_TRUE(rows->empty());
    // Reading creates the missing list as a node, so later code finds one there.
    EXPECT_TRUE(env["Collector_List"].is_smp());

    // b is added before a on purpose: the rows below come back by name, not in the order of
    // adding.
    env["Collector_List"]["b"]["IPAddr"].set_str("10.0.0.2");
    env["Collector_List"]["b"]["Location"].set_str("hall");
    env["Collector_List"]["b"]["Comment"].set_str("x");
    env["Collector_List"]["a"]["IPAddr"].set_str("10.0.0.1");   // no Comment: name alone
    ThreadScanner::Options o;
    o.god = &env;
    // The poller gets a semaphore of its own, apart from the one that ReadCollectorRows waits for.
    o.godLock = NamedSemaphore::create("", 1, 1);
    o.firstScan = false;
    ThreadScanner poller(o);
    // States are kept by IP address, not by collector name; a row finds its own through the
    // entry's IPAddr.
    poller.SetIPLink("10.0.0.2", "Up");
    poller.SetIPStatus("10.0.0.2", "Running");
    poller.SetIPConf("10.0.0.2", "Configured");
    poller.SetIPConfChk("10.0.0.2", "Up-To-Date");
    rows = ReadCollectorRows(env, &poller, lock, std::chrono::milliseconds(100));
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 2u);
    EXPECT_EQ((*rows)[0].name, "a");
    // A row that is not full has only its name filled in; its other texts stay empty.
    EXPECT_FALSE((*rows)[0].full);
    EXPECT_EQ((*rows)[0].link, "");
    EXPECT_EQ((*rows)[1].link, "Up");
    // One column shows two states: for a configured collector it gives the result of the check.
    EXPECT_EQ((*rows)[1].configuration, "Up-To-Date");
    // The check still says "Up-To-Date", but "Not Configured" wins, so a stale check result cannot
    // hide a missing configuration.
    poller.SetIPConf("10.0.0.2", "Not Configured");
    EXPECT_EQ(ReadCollectorRows(env, &poller, lock, std::chrono::milliseconds(100))->at(1).configuration,
              "Not Configured");

    // A busy configuration: nullopt, the caller keeps its rows.
    SyncHold held(lock);
    EXPECT_FALSE(ReadCollectorRows(env, &poller, lock, std::chrono::milliseconds(20)));
}

// The colour depends on column and text together, compared exactly: "up" has none in the link
// column, nor has "Up" in the name column. No colour is nullopt, not zero.
TEST(CollectorViewModel, CellColours)
{
    struct Case {
        int column;
        const char* text;
        std::optional<std::uint32_t> colour;
    } cases[] = {
        {kColLink, "Up", 0x64FF64},          {kColLink, "Down", 0xFF6464},
        {kColLink, "...", 0xFF6464},         {kColLink, "up", std::nullopt},
        {kColStatus, "Running", 0x64FF64},   {kColStatus, "Idle", 0x78A0FF},
        {kColStatus, "Status Time Out", 0xFF6464}, {kColStatus, "", std::nullopt},
        {kColConfiguration, "Up-To-Date", 0x64FF64}, {kColConfiguration, "Out Of Date", 0x78A0FF},
        {kColConfiguration, "Not Configured", 0xFF6464}, {kColName, "Up", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CollectorCellColour(c.column, c.text), c.colour) << c.column << " " << c.text;
}

TEST(CollectorViewModel, ControlButtonsFromMessages)
{
    struct Case {
        const char* message;
        // The first two flags follow the first two digits: 11 gives {false, true}, 01 gives {true,
        // false}, and without the configured digit both are false, even for 100000. A 1 in the
        // fifth digit turns the first five off and the sixth on.
        ControlButtons after;   // from all enabled
        bool changed;
    } cases[] = {
        {"Info,STATUS:110001", {false, true, true, true, true, false}, true},
        {"Info,STATUS:010000", {true, false, true, true, true, false}, true},
        {"Info,STATUS:000000", {false, false, true, true, true, false}, true},
        {"Info,STATUS:100000", {false, false, true, true, true, false}, true},
        {"Info,STATUS:110010", {false, false, false, false, false, true}, true},
        {"Info,Run ok", {false, true, true, true, true, false}, true},
        {"Info,Stop ok", {true, false, true, true, true, false}, true},
        {"Info,FILES:a,1,2,3;", {}, false},
        {"Info,STATUS:11", {}, false},
        {"Info,Run ok ", {}, false},
    };
    for (const auto& c : cases) {
        // Each message starts from a fresh set, so {} in the table means that nothing was touched.
        // "Info,Run ok " with a blank at its end is such a case, since the words must match
        // exactly.
        ControlButtons b;
        EXPECT_EQ(ApplyControlMessage(b, c.message), c.changed) << c.message;
        EXPECT_EQ(b, c.after) << c.message;
    }
    // After the upload's wait, the next STATUS enables OK and Cancel again.
    ControlButtons b;
    // The fifth digit is 1, so the first five flags go off. The next status has 0 there and 01 in
    // front, which gives stopped and configured: the first flag on, the second off.
    ApplyControlMessage(b, "Info,STATUS:010010");
    ApplyControlMessage(b, "Info,STATUS:010001");
    EXPECT_EQ(b, (ControlButtons{true, false, true, true, true, false}));
}

// The control dialog's rows: its own commands' replies, and unasked statuses that change what the
// collector does; the poller's periodic replies (FILES, PINGALL, LISTCOLLECT, a status as before)
// are not the dialog's.
TEST(CollectorViewModel, ControlRepliesAreTheDialogsOwnInWords)
{
    // One object goes through all the steps, so their order matters: whether an unasked status is
    // shown depends on the last one seen.
    ControlReplies replies;
    // 110001 gives a row when asked for, none when it comes again unasked, and one again after
    // 010011 has come between. The last step asks with STATUS and gets its row although nothing
    // changed.
    struct Step {
        const char* sent;        // "" for none
        const char* received;
        const char* row;         // nullptr: not shown
    } steps[] = {
        {"CONFCRC 1a2b", "Info,STATUS:110001", "Running, configured, configuration up to date (STATUS:110001)"},
        {"", "Info,PING 127.0.0.2:ok,", nullptr},
        {"", "Info,FILES:live1_org.log, 16 993 KB,2026-12-16 09:00,2026-12-16 09:30;", nullptr},
        {"", "Info,LISTCOLLECT:127.0.0.1(e1)[live1/1/0/1/0;]:", nullptr},
        {"", "Info,STATUS:110001", nullptr},   // the poller's CONFCRC: nothing changed
        {"", "Info,STATUS:010011", "Stopped, configured, new configuration received, restarting (STATUS:010011)"},
        {"", "Info,STATUS:110001", "Running, configured, configuration up to date (STATUS:110001)"},
        {"ping 127.0.0.2", "Info,PING 127.0.0.2:ok,", "Ping: 127.0.0.2 answers"},
        {"PINGALL", "Info,PING 10.0.0.5:ok,10.0.0.6:ko,", "Ping: 10.0.0.5 answers, 10.0.0.6 does not answer"},
        {"PINGALL", "Info,PING 10.0.0.5:untested,", "Ping: 10.0.0.5 not tested yet"},
        {"FILES", "Info,FILES:live1_org.log, 16 993 KB,2026-12-16 09:00,2026-12-16 09:30;",
         "Files: live1_org.log 16 993 KB, modified 2026-12-16 09:30"},
        {"LISTCOLLECT", "Info,LISTCOLLECT:127.0.0.1(e1)[live1/1/0/1/0;]:", "Collects running: live1"},
        {"LISTCOLLECT", "Info,LISTCOLLECT:127.0.0.1(e1)[live1/1/0/1/0/portinuse;live2/0/0/1/0;]:",
         "Collects running: live1 (its Syslog port is held by another program), live2"},
        // A PING answered in words is shown as said, never read as states.
        {"PING abc127.0.0.1xyz", "Info,PING - not an IPv4 address: \"abc127.0.0.1xyz\"",
         "Ping: not an IPv4 address: \"abc127.0.0.1xyz\""},
        {"PING 127.0.0.1 127.0.0.2", "Info,PING - give one address only, not \"127.0.0.1 127.0.0.2\"",
         "Ping: give one address only, not \"127.0.0.1 127.0.0.2\""},
        {"PING 127.0.0.1", "Info,PING 127.0.0.1 - not tested yet", "Ping: 127.0.0.1 - not tested yet"},
        {"LISTEQUIP", "Info,:10.1.1.5:514(fw1)1:", "Equipment: fw1 (10.1.1.5 port 514, seen)"},
        {"LOGCRC a.log", "Info,CRC:.\\Logs\\a.log:0", "Checksum of .\\Logs\\a.log: 0"},
        {"HELLO", "Info,error: unknown command HELLO", "Unknown command: HELLO"},
        {"RUN", "Info,Run ko - collector not configured", "Run ko - collector not configured"},
        {"STATUS", "Info,STATUS:110001", "Running, configured, configuration up to date (STATUS:110001)"},
    };
    for (const auto& step : steps) {
        // A command claims one reply, and the reply's keyword may differ: CONFCRC is answered by
        // STATUS. Once answered it is used up, so the same status later counts as unasked.
        // Lower-case "ping" is matched too.
        if (*step.sent)
            replies.Sent(step.sent);
        const auto row = replies.Accept(step.received);
        // A null row must not reach the std::string constructor, so the two expectations are kept
        // apart.
        if (step.row) {
            EXPECT_EQ(row, std::optional<std::string>(step.row)) << step.sent << " / " << step.received;
        } else {
            EXPECT_EQ(row, std::nullopt) << step.received;
        }
    }
}

}  // namespace

// The gatherlyn program run headless, driven as a console would drive it: socat and logger
// where the brief names them, our own client elsewhere.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <regex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

#include "collector/CollectorTestUtil.h"
#include "collector/ConsoleClient.h"
#include "collector/headless/CollectorProcess.h"
#include "collector/headless/NumberedLines.h"
#include "common/net/DwlUpl.h"
#include "support/TestPaths.h"

using namespace collector_test;
namespace fs = std::filesystem;

namespace {

// The shell's own lookup decides: `command -v` exits with 0 when the tool is found, and
// std::system hands that 0 back. The name goes into the command line unquoted, so pass a plain
// literal.
bool HaveTool(const char* name)
{
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Output of a shell command line (tests only).
std::string Shell(const std::string& command)
{
    // Collects standard output alone. The exit status from pclose is dropped, so a command that
    // fails shows up as missing text, and a pipe that cannot be opened gives an empty string.
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p)
        return out;
    char buffer[4096];
    std::size_t n;
    // fread returns 0 at the end of the output or on an error, which ends the loop. Appending by
    // count keeps NUL bytes, which a C string append would stop at.
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0)
        out.append(buffer, n);
    ::pclose(p);
    return out;
}

using Collector = CollectorProcess;

// The ports are chosen when the fixture is built, so a test can name them before and after Start.
// The collector is declared last and is therefore destroyed first, while its folder object still
// exists.
struct Running : ::testing::Test {
    WorkDir dir;
    int commandPort = FreePort();
    // Syslog lines arrive as datagrams, so the port has to be free for UDP; a free TCP port says
    // nothing about that.
    int syslogPort = FreePort(SOCK_DGRAM);
    std::unique_ptr<Collector> collector;

    // Called from the test body, not from SetUp, so that a test can skip before a process is
    // launched or add a line to the local settings.
    void Start(const std::string& extraLocal = "")
    {
        dir.StandardSettings(commandPort, extraLocal);
        // One sender, fw1, and one collect, web, that reads from it. Both names and the syslog
        // port come back in the replies the tests compare as text, so a change here changes those
        // expected strings.
        dir.Config(ConfigText("127.0.0.1", {{"fw1", "127.0.0.1", std::to_string(syslogPort)}},
                              {{"web", "fw1", true, true, true, false, "(NoType)->fail"}}));
        // Settings and configuration are on disk before the process starts, and the ready line is
        // awaited so that a console does not connect too early.
        collector = std::make_unique<Collector>(dir);
        ASSERT_TRUE(collector->WaitForLog("Collector is ready")) << collector->Log();
    }
};

}  // namespace

// Runs a table of broken setups, a new folder and process for each, and expects the program to end
// by itself with code 1 and leave the reason in its log.
TEST(Headless, StartFailuresEndWithCodeOneAndAReason)
{
    struct Case {
        const char* name;
        std::vector<std::string> locals;
        bool settingsFile;
        const char* reason;
    };
    const int busyPort = FreePort();
    // Stays open until the end of the test, so the port is still held when the last case runs. It
    // is bound to the same address that case configures, which makes the two collide; 98 is
    // EADDRINUSE on Linux.
    NetSocket busy(busyPort);
    busy.SetBindAddress("127.0.0.1");
    ASSERT_TRUE(busy.InitServer());
    // Each case breaks one thing: "bad port" has a usable address, and "no interface" has a usable
    // port, so the reason logged can come from the intended check alone.
    const Case cases[] = {
        {"no settings", {}, false, "Gatherholm.gcf is missing or cannot be read"},
        {"bad port", {"str( \"IPAddr\", 0 ) = \"127.0.0.1\"", "str( \"MonitorPort\", 0 ) = \"x\""}, true,
         "Locals/MonitorPort is missing or not a port number"},
        {"no interface", {"int( \"MonitorPort\", 0 ) = 4242"}, true, "no interface known"},
        {"port taken",
         {"str( \"IPAddr\", 0 ) = \"127.0.0.1\"", "int( \"MonitorPort\", 0 ) = " + std::to_string(busyPort)}, true,
         "cannot be opened: bind failed with error 98"},
    };
    for (const auto& c : cases) {
        WorkDir dir;
        if (c.settingsFile)
            dir.Settings(c.locals);
        Collector collector(dir);
        // Waiting for the exit first means the log is read after the process has finished writing
        // it.
        EXPECT_EQ(collector.Wait(), 1) << c.name;
        EXPECT_NE(collector.Log().find(c.reason), std::string::npos) << c.name << ": " << collector.Log();
    }
}

TEST(Headless, InterfaceGivenOnTheCommandLineIsSaved)
{
    WorkDir dir;
    const int port = FreePort();
    // The settings hold a port and no address. The same kind of settings without the option ends
    // with "no interface known" in the test above, so a start here shows that the option supplied
    // the address.
    dir.Settings({"int( \"MonitorPort\", 0 ) = " + std::to_string(port)});
    Collector collector(dir, {"--interface", "127.0.0.1"});
    ASSERT_TRUE(collector.WaitForLog("Collector is ready")) << collector.Log();
    // The program is stopped before its settings file is read, so the check sees what is left on
    // disk after a whole run.
    EXPECT_EQ(collector.Stop(), 0);
    const std::string settings = ReadFile(dir.cfg() / "Gatherholm.gcf");
    EXPECT_NE(settings.find("\"IPAddr\", 0 ) = \"127.0.0.1\""), std::string::npos) << settings;
    EXPECT_NE(settings.find("\"Collector_127.0.0.1\""), std::string::npos) << settings;
}

TEST_F(Running, SecondCopyOnTheSameFolderLeavesTheFirstRunning)
{
    Start();
    Collector second(dir);
    EXPECT_EQ(second.Wait(), 1);   // a supervisor must not read this copy as a start
    // The second copy's message is looked for in the log read through the first one, as both were
    // given the same folder.
    EXPECT_NE(collector->Log().find("Gatherlyn seems to be already running."), std::string::npos);
    ConsoleClient console(commandPort);
    console.Command("STATUS");
    // 010000 is the answer of a collector that has not been told to RUN; it shows that the first
    // copy still serves its command port and that its state was not touched.
    EXPECT_EQ(console.Next(), "Info,STATUS:010000");
    EXPECT_EQ(collector->Stop(), 0);
    EXPECT_NE(collector->Log().find("*** Closing Gatherlyn ***"), std::string::npos);
}

// The lock is the working folder's: a second copy is refused at it whatever its environment or
// the path it is given to the folder (before, another XDG_RUNTIME_DIR passed the lock and the copy
// failed later, on the command port).
TEST_F(Running, SecondCopyIsRefusedAtTheLockWhateverItsEnvironment)
{
    Start();
    WorkDir elsewhere;
    // The link gives the same folder a second path, so a lock keyed on the text of the path would
    // let this copy through.
    const fs::path link = elsewhere.path() / "same-folder";
    fs::create_directory_symlink(dir.path(), link);
    struct Case {
        const char* name;
        CollectorProcess::Options options;
    };
    std::vector<Case> cases(3);
    cases[0].name = "another XDG_RUNTIME_DIR";
    cases[0].options.environment = {"XDG_RUNTIME_DIR=" + elsewhere.path().string()};
    cases[1].name = "no XDG_RUNTIME_DIR, another TMPDIR";
    cases[1].options.environment = {"XDG_RUNTIME_DIR=", "TMPDIR=" + elsewhere.path().string()};
    cases[2].name = "another path to the same folder";
    cases[2].options.extra = {"--workdir", link.string()};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log keeps the lines of earlier passes. Cutting it at its former size means the
        // second case cannot pass on the refusal written during the first.
        const std::size_t before = collector->Log().size();
        Collector second(dir, c.options);
        EXPECT_EQ(second.Wait(), 1);
        const std::string said = collector->Log().substr(before);
        EXPECT_NE(said.find("Gatherlyn seems to be already running."), std::string::npos) << said;
        // The running collector holds the command port, so a copy that got past the lock would
        // fail at bind. The absence of that error shows the refusal came earlier.
        EXPECT_EQ(said.find("Address already in use"), std::string::npos) << said;
    }
    ConsoleClient console(commandPort);
    console.Command("STATUS");
    EXPECT_EQ(console.Next(), "Info,STATUS:010000");
    EXPECT_EQ(collector->Stop(), 0);
}

// Sends the whole conversation over one connection and compares all the replies as one string, so
// their order and number count as well as their text. Replies end in NUL, which tr turns into line
// ends.
TEST_F(Running, CommandTableOverSocat)
{
    if (!HaveTool("socat"))
        GTEST_SKIP() << "socat is not installed";
    Start();
    const std::string port = std::to_string(commandPort);
    // Coalesced commands all run; a command written in two pieces is joined.
    const std::string out = Shell(
        "(printf 'STATUS\\0RUN\\0LISTEQUIP\\0COLLECT 1 web\\0LISTCOLLECT\\0PING 127.0.0.1\\0PING 127.0.0.1x\\0PINGALL\\0'; sleep 0.3; "
        "printf 'STA'; sleep 0.3; printf 'TUS\\0'; "
        "printf 'COLLECT 1 nosuch\\0DOWNLOAD ../Cfg/Gatherholm.gcf 5000\\0UPLCONF ../x.gcf 5000\\0LOGCRC x.log\\0"
        "bogus  words\\0COLLECT 0 web\\0STOP\\0'; sleep 0.8) | socat -t 2 - TCP:127.0.0.1:" + port + " | tr '\\0' '\\n'");
    // Sixteen commands give seventeen lines, because the refused UPLCONF answers twice: the
    // reason, then a STATUS. A LOGCRC of the absent x.log gives 0, and the unknown command is
    // echoed with its two blanks intact.
    const std::string expected = "Info,STATUS:010000\n"
                                 "Info,STATUS:110000\n"
                                 "Info,:127.0.0.1:" + std::to_string(syslogPort) + "(fw1)0:\n"
                                 "Info,STATUS:111100\n"
                                 "Info,LISTCOLLECT:127.0.0.1(fw1)[web/1/0/1/1;]:\n"
                                 "Info,PING 127.0.0.1 - not tested yet\n"
                                 "Info,PING - not an IPv4 address: \"127.0.0.1x\"\n"
                                 "Info,PING 127.0.0.1:untested,\n"
                                 "Info,STATUS:111100\n"
                                 "Info,Collect Run ko\n"
                                 "Info,Download ko - ../Cfg/Gatherholm.gcf: only a file of the Logs folder is sent, and the name holds a folder separator\n"
                                 "Info,Upload ko - ../x.gcf: the name holds a folder separator (a configuration is received into the Cfg folder)\n"
                                 "Info,STATUS:111100\n"
                                 "Info,CRC:.\\Logs\\x.log:0\n"
                                 "Info,error: unknown command bogus  words\n"
                                 "Info,Collect Stop ok\n"
                                 "Info,STATUS:010000\n";
    EXPECT_EQ(out, expected);
}

// printf ends at once, so socat closes its sending side and then waits up to 3 seconds for
// answers. The collector must read that end of input as "no more commands", not as a reason to
// drop the replies still due.
TEST_F(Running, ConsoleThatClosesItsSideStillGetsItsReplies)
{
    if (!HaveTool("socat"))
        GTEST_SKIP() << "socat is not installed";
    Start();
    const std::string out = Shell("printf 'STATUS\\0RUN\\0' | socat -t 3 - TCP:127.0.0.1:" + std::to_string(commandPort) +
                                  " | tr '\\0' '\\n'");
    EXPECT_EQ(out, "Info,STATUS:010000\nInfo,STATUS:110000\n");
    // The place is free again for the next console.
    ConsoleClient console(commandPort);
    // The status is still 110000: RUN belongs to the collector and outlives the console that asked
    // for it.
    console.Command("STATUS");
    EXPECT_EQ(console.NextInfo(), "Info,STATUS:110000");
}

TEST_F(Running, LoggerLinesAreSavedForwardedAndFiltered)
{
    if (!HaveTool("logger"))
        GTEST_SKIP() << "logger is not installed";
    Start();
    ConsoleClient console(commandPort);
    console.Command("RUN");
    console.Command("COLLECT 1 web");
    // Both replies are read before anything is sent, so collecting is known to be on when the
    // first datagram arrives.
    EXPECT_EQ(console.NextInfo(), "Info,STATUS:110000");
    EXPECT_EQ(console.NextInfo(), "Info,STATUS:111100");
    const std::string port = std::to_string(syslogPort);
    // Two of the four hold "Failed password for ", the text grep looks for below. The messages are
    // put between single quotes in a shell command, so none may contain one.
    const char* messages[] = {"sshd[11]: Failed password for bob from 10.0.0.1 port 22 ssh2",
                              "CRON[12]: (root) CMD (run-parts /etc/cron.hourly)",
                              "sshd[13]: Failed password for invalid user admin from 10.0.0.2 port 22 ssh2",
                              "kernel: [UFW BLOCK] IN=eth0 SRC=10.0.0.3"};
    int sent = 0;
    // Four messages in two formats make eight datagrams, and the loop below waits for exactly that
    // many forwarded lines.
    for (const char* format : {"--rfc3164", "--rfc5424"}) {
        for (const char* m : messages) {
            Shell(std::string("logger -d -n 127.0.0.1 -P ") + port + " " + format + " -t app '" + m + "'");
            ++sent;
        }
    }
    std::vector<std::string> forwarded;
    for (int i = 0; i < sent; ++i) {
        const std::string m = console.Next();
        ASSERT_EQ(m.rfind("Collect,Network,web,", 0), 0u) << m;
        // 20 is the length of "Collect,Network,web,": 8 + 8 + 4. What remains is the line as it
        // was received; another collect name would need another number.
        forwarded.push_back(m.substr(20));
    }
    // All eight lines have been forwarded and nothing more is sent, so the collector's checksum
    // and the file read here cover the same bytes.
    console.Command("LOGCRC web_org.log");
    const std::string crcReply = console.NextInfo();
    const std::string saved = ReadFile(dir.logs() / "web_org.log");
    std::string expected;
    for (const auto& f : forwarded)
        expected += f + "\r\n";
    // The saved file must be the forwarded lines in the same order, each ended by CR LF, which
    // ties both outputs to the same text.
    EXPECT_EQ(saved, expected);
    EXPECT_EQ(crcReply, "Info,CRC:.\\Logs\\web_org.log:" + ZlibCrcHex(saved));
    // The filtered file holds exactly the lines grep finds.
    const std::string grep = Shell("grep -a 'Failed password for ' " + (dir.logs() / "web_org.log").string());
    // grep ends its lines at LF and leaves the CR in place, so the two can be compared byte for
    // byte. The -a option keeps it printing lines even if it takes the file for binary.
    EXPECT_EQ(ReadFile(dir.logs() / "web_filt.log"), grep);
    // Two matching messages times two formats. Without this count, an empty filtered file and an
    // empty grep result would agree and pass.
    EXPECT_EQ(std::count(grep.begin(), grep.end(), '\n'), 4);
    // Both forms arrived: an RFC 5424 line starts with its version after the priority.
    EXPECT_TRUE(std::regex_search(saved, std::regex("^<\\d+>1 ", std::regex::multiline)));
}

TEST_F(Running, UnknownSenderIsSkippedAndStrangeConsoleRefused)
{
    if (!HaveTool("socat"))
        GTEST_SKIP() << "socat is not installed";
    Start("str( \"Consoles\", 0 ) = \"127.0.0.1\"");
    ConsoleClient console(commandPort);
    console.Command("RUN");
    console.Command("COLLECT 1 web");
    EXPECT_EQ(console.NextInfo(), "Info,STATUS:110000");
    EXPECT_EQ(console.NextInfo(), "Info,STATUS:111100");
    const std::string port = std::to_string(syslogPort);
    Shell("printf 'stranger line' | socat -u - UDP-SENDTO:127.0.0.1:" + port + ",bind=127.0.0.2");
    Shell("printf 'known line' | socat -u - UDP-SENDTO:127.0.0.1:" + port + ",bind=127.0.0.1");
    // The stranger's line was sent first, so had it been forwarded it would be the message read
    // here. Next is used because it does not restrict the answer to Info lines.
    EXPECT_EQ(console.Next(), "Collect,Network,web,known line");
    // A console from 127.0.0.2 is closed at once and takes nobody's place.
    const std::string refused = Shell("printf 'STATUS\\0' | socat -t 1 - TCP:127.0.0.1:" + std::to_string(commandPort) +
                                      ",bind=127.0.0.2 2>/dev/null");
    EXPECT_EQ(refused, "");
    EXPECT_TRUE(collector->WaitForLog("Refused console 127.0.0.2"));
    // The first console still gets its answer after the refusal, and the collect is still on.
    console.Command("STATUS");
    EXPECT_EQ(console.NextInfo(), "Info,STATUS:111100");
}

TEST_F(Running, UploadWhileRunningRestartsWithTheNewConfiguration)
{
    Start();
    ConsoleClient console(commandPort);
    console.Command("RUN");
    EXPECT_EQ(console.NextInfo(), "Info,STATUS:110000");
    // A port other than the first one, so the LISTEQUIP reply below can tell the new configuration
    // from the old.
    const int otherPort = FreePort(SOCK_DGRAM);
    WriteFile(dir.path() / "new.gcf",
              ConfigText("127.0.0.1", {{"fw2", "127.0.0.1", std::to_string(otherPort)}}, {{"mail", "fw2", true}}));
    const int transferPort = FreePort();
    console.Command("UPLCONF c1_godconf.gcf " + std::to_string(transferPort));
    {
        // The block ends the client, and with it its side of the transfer, before the replies
        // about the restart are awaited.
        DwlUpl client("127.0.0.1", transferPort, (dir.path() / "new.gcf").string());
        ASSERT_FALSE(client.ErrorFlag()) << client.ErrorText();
        EXPECT_TRUE(client.SendFile());
    }
    EXPECT_EQ(console.NextInfo(), "Info,STATUS:110010");   // STATUS 1: still running
    EXPECT_EQ(console.NextInfo(), "Info,STATUS:110010");   // RUN after the restart
    EXPECT_EQ(console.NextInfo(), "Info,STATUS:110000");   // ready again
    console.Command("LISTEQUIP");
    // fw2 and its port stand where fw1 was, so the uploaded configuration is in force and not just
    // stored.
    EXPECT_EQ(console.NextInfo(), "Info,:127.0.0.1:" + std::to_string(otherPort) + "(fw2)0:");
    // The upload is kept under the collector's own fixed file name, not under the c1_godconf.gcf
    // given in the command, and its bytes are unchanged.
    EXPECT_EQ(ReadFile(dir.cfg() / "TessaronConfiguration.gcf"), ReadFile(dir.path() / "new.gcf"));
}

TEST_F(Running, UploadOfAnotherCollectorsFileChangesNothing)
{
    Start();
    ConsoleClient console(commandPort);
    const std::string before = ReadFile(dir.cfg() / "TessaronConfiguration.gcf");
    WriteFile(dir.path() / "other.gcf", ConfigText("10.9.9.9", {}, {}));
    const int transferPort = FreePort();
    console.Command("UPLCONF c2_godconf.gcf " + std::to_string(transferPort));
    {
        DwlUpl client("127.0.0.1", transferPort, (dir.path() / "other.gcf").string());
        // The transfer itself succeeds; the refusal depends on the content, which is known once
        // the file has been received.
        EXPECT_TRUE(client.SendFile());
    }
    EXPECT_EQ(console.NextInfo(), "Info,Upload ko - c2_godconf.gcf: the configuration is not for this collector (127.0.0.1)");
    EXPECT_EQ(console.NextInfo(), "Info,STATUS:010000");
    EXPECT_EQ(ReadFile(dir.cfg() / "TessaronConfiguration.gcf"), before);
}

TEST_F(Running, DownloadedCopyMatchesLogCrc)
{
    Start();
    std::string bytes;
    // 20000 numbered lines make 228890 bytes. As no two lines are alike, a lost, repeated or
    // swapped piece changes the comparison.
    for (int i = 0; i < 20000; ++i)
        bytes += "line " + std::to_string(i) + "\r\n";
    WriteFile(dir.logs() / "old_org.log", bytes);
    ConsoleClient console(commandPort);
    const int transferPort = FreePort();
    console.Command("DOWNLOAD old_org.log " + std::to_string(transferPort));
    // The reply is read before the client connects, so the collector has already taken up the
    // download by then.
    EXPECT_EQ(console.NextInfo(), "Info,launched");
    DwlUpl client("127.0.0.1", transferPort, (dir.path() / "copy.log").string());
    EXPECT_TRUE(client.ReceiveFile());
    console.Command("LOGCRC old_org.log");
    // The collector sums its original and the test sums the received copy; the comparison after it
    // settles equality byte for byte.
    EXPECT_EQ(console.NextInfo(), "Info,CRC:.\\Logs\\old_org.log:" + ZlibCrcHex(ReadFile(dir.path() / "copy.log")));
    EXPECT_EQ(ReadFile(dir.path() / "copy.log"), bytes);
}

// What the replies say is what happened: a LOGCRC of a name that is not a file of Logs is
// refused with the reason, a stopped collector's STATUS says it saves and forwards nothing (and
// it saves nothing), PINGALL says a host not pinged yet is untested as PING does, and a
// DOWNLOAD whose transfer port is taken says so.
TEST_F(Running, RepliesSayWhatHappened)
{
    Start();
    WriteFile(dir.logs() / "real.log", "a line\r\n");
    ConsoleClient console(commandPort);
    struct Step {
        std::string command;
        std::string reply;
    };
    const std::string separator = ": only a file of the Logs folder is checked, and the name holds a folder separator";
    // The steps share one collector and run in this order. The last three switch it on, collect
    // and stop it again, which leaves the stopped state that the datagrams below need.
    const Step refusals[] = {
        {"LOGCRC ../Cfg/Gatherholm.gcf", "Info,CRC ko - ../Cfg/Gatherholm.gcf" + separator},
        {"LOGCRC /etc/passwd", "Info,CRC ko - /etc/passwd" + separator},
        {"LOGCRC ..", "Info,CRC ko - ..: a folder, not a file of the Logs folder"},
        {"LOGCRC", "Info,CRC ko - no file name given"},
        {"LOGCRC real.log", "Info,CRC:.\\Logs\\real.log:" + ZlibCrcHex("a line\r\n")},
        {"PING 127.0.0.1", "Info,PING 127.0.0.1 - not tested yet"},
        {"PINGALL", "Info,PING 127.0.0.1:untested,"},
        {"RUN", "Info,STATUS:110000"},
        {"COLLECT 1 web", "Info,STATUS:111100"},
        {"STOP", "Info,STATUS:010000"},
    };
    for (const Step& s : refusals) {
        console.Command(s.command);
        EXPECT_EQ(console.NextInfo(30000), s.reply) << s.command;
    }
    // Stopped: of a thousand datagrams none is saved, and the status still says so.
    Sender sender(syslogPort);
    for (long n = 0; n < 1000; ++n)
        sender.Send(Numbered("stopped", n));
    // FILES makes the collector write out what it holds, so a line kept by mistake would be on
    // disk before the file is checked. The reply is awaited but its text does not matter here.
    console.Command("FILES");
    console.NextInfo(30000);
    console.Command("STATUS");
    EXPECT_EQ(console.NextInfo(30000), "Info,STATUS:010000");
    // SavedNumbers adds -1 for a complete line it does not recognise, so an empty result rules out
    // foreign or damaged lines too.
    EXPECT_TRUE(SavedNumbers(dir.logs() / "web_org.log", "stopped").empty());

    // A transfer port another program holds.
    const int taken = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port is left at 0, so the system picks a free one at bind; getsockname then reads back
    // which one it was.
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    ASSERT_EQ(::listen(taken, 1), 0);
    socklen_t length = sizeof at;
    ::getsockname(taken, reinterpret_cast<sockaddr*>(&at), &length);
    const std::string port = std::to_string(ntohs(at.sin_port));
    console.Command("DOWNLOAD real.log " + port);
    // The reason comes in place of "Info,launched", so a console is not sent to connect to a port
    // that belongs to another program.
    EXPECT_EQ(console.NextInfo(30000), "Info,Download ko - real.log: the transfer port " + port +
                                           " cannot be opened: bind failed with error 98: Address already in use");
    console.Command("UPLCONF c1_godconf.gcf " + port);
    EXPECT_EQ(console.NextInfo(30000), "Info,Upload ko - c1_godconf.gcf: the transfer port " + port +
                                           " cannot be opened: bind failed with error 98: Address already in use");
    ::close(taken);
}

// A download that waits for its client when the collector stops says it was given up, after
// the closing line, instead of the error of the socket the stop closed.
TEST_F(Running, AStopWithADownloadWaitingForItsClientSaysItWasGivenUp)
{
    Start();
    WriteFile(dir.logs() / "real.log", "a line\r\n");
    ConsoleClient console(commandPort);
    // No client ever connects to this port, so the download is still waiting when the stop comes.
    // Reading "launched" first makes sure it had begun.
    console.Command("DOWNLOAD real.log " + std::to_string(FreePort()));
    ASSERT_EQ(console.NextInfo(30000), "Info,launched");
    EXPECT_EQ(collector->Stop(30000), 0);
    const std::string log = collector->Log();
    // The position is kept because the next search starts from it: the line about the abandoned
    // download has to come after the closing line, not merely be somewhere in the log.
    const auto closing = log.find("*** Closing Gatherlyn ***");
    ASSERT_NE(closing, std::string::npos) << log;
    EXPECT_NE(log.find("Download of " + (dir.logs() / "real.log").string() +
                           " given up: the collector closed before its client connected",
                       closing),
              std::string::npos)
        << log.substr(closing);
    // This search covers the whole log, so the socket error must not appear before the closing
    // line either.
    EXPECT_EQ(log.find("accept failed"), std::string::npos) << log.substr(closing);
}

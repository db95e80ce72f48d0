#include <gtest/gtest.h>

#include <set>

#include "collector/FilesListing.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <regex>
#include <set>
#include <thread>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <sys/stat.h>

#include "collector/CollectorCore.h"
#include "collector/CollectorTestUtil.h"
#include "common/net/DwlUpl.h"
#include "common/net/FilesRecords.h"
#include "common/platform/FileOps.h"
#include "support/FileSizeLimit.h"
#include "support/SyncRecorder.h"

using namespace collector_test;
namespace fs = std::filesystem;

namespace {

// A core on a fresh folder whose pings never answer.
struct CoreFixture : ::testing::Test {
    WorkDir dir;
    std::unique_ptr<CollectorCore> core;

    void SetUp() override
    {
        dir.StandardSettings(4242);
        core = MakeCore();
        ASSERT_TRUE(core->LoadCoreConfig());
    }
    std::unique_ptr<CollectorCore> MakeCore()
    {
        return std::make_unique<CollectorCore>(dir.path(), [](const std::string&) { return 0; },
                                               std::chrono::hours(1));
    }
    void Configure(const std::vector<Equip>& equipment, const std::vector<Collect>& collects)
    {
        dir.Config(ConfigText("127.0.0.1", equipment, collects));
        core->LoadConfiguration();
        ASSERT_TRUE(core->Configured());
    }
    void Standard()
    {
        Configure({{"fw1", "10.1.1.5", "514"}, {"sw1", "10.1.1.6", "515"}},
                  {{"web", "fw1", true, false, true, false}, {"mail", "sw1", false, true, false, true, "(NoType)->fail"}});
    }
    std::pair<int, std::string> Run(const std::string& line)
    {
        core->ClearReply();
        const int code = core->Dispatch(line);
        // A reply made as the console reads it (FILES): its messages, one a line.
        if (std::shared_ptr<ReplySource> source = core->TakeReplySource()) {
            std::string messages, message;
            while (source->Next(message))
                messages += (messages.empty() ? "" : "\n") + message;
            return {code, messages};
        }
        return {code, core->ReplyText()};
    }
    // Run, and when the reply of the command comes from a thread of its own (a checksum), that
    // reply once it has come (waited for up to 20 s).
    std::pair<int, std::string> RunToReply(const std::string& line)
    {
        const auto [code, reply] = Run(line);
        if (!reply.empty())
            return {code, reply};
        for (int i = 0; i < 2000 && !core->FinishChecksum(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return {code, core->ReplyText()};
    }
    // UPLCONF with `args`: an accepted upload answers nothing at once and is received beside
    // the caller; then the code and reply of its end (waited for up to 10 s), as the main loop
    // takes them.
    std::pair<int, std::string> Upload(const std::string& args)
    {
        const auto [code, reply] = Run("UPLCONF " + args);
        if (!core->UploadPending())
            return {code, reply};
        EXPECT_EQ(code, 4);
        EXPECT_EQ(reply, "");
        for (int i = 0; i < 1000 && !core->UploadEnded(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        core->ClearReply();
        const int ended = core->FinishUpload();
        return {ended, core->ReplyText()};
    }
};

struct Case {
    const char* line;
    int code;
    const char* reply;
};

}  // namespace

TEST_F(CoreFixture, RepliesOfAnUnconfiguredCollector)
{
    const Case cases[] = {
        {"RUN", -1, "Run ko - collector not configured"},
        {"STOP", -1, "Stop ko - collector not configured"},
        {"LISTEQUIP", -1, "List ko - collector not configured"},
        {"COLLECT", -1, "Collect ko - syntax error"},
        {"COLLECT 1 web", -1, "Collect ko - collector not configured"},
        {"status", 4, "STATUS:000000"},
        {"Status", 4, "STATUS:000000"},
        {" STATUS", 0, "error: unknown command  STATUS"},
        {"", 0, "error: unknown command "},
        {"FOO  bar", 0, "error: unknown command FOO  bar"},
        {"LISTCOLLECT", 4, "LISTCOLLECT:"},
        {"PINGALL", 4, "PING "},
        {"PING 10.0.0.1", 4, "PING 10.0.0.1 - not an equipment address of this collector"},
        {"PING", 4, "PING - no address given"},
        // Exactly one address: anything else is refused in words, never read for its digits.
        {"PING 10.0.0.1x", 4, "PING - not an IPv4 address: \"10.0.0.1x\""},
        {"PING x", 4, "PING - not an IPv4 address: \"x\""},
        {"PING abc127.0.0.1xyz", 4, "PING - not an IPv4 address: \"abc127.0.0.1xyz\""},
        {"PING 127.0.0.1 127.0.0.2", 4, "PING - give one address only, not \"127.0.0.1 127.0.0.2\""},
        {"PING 127.0.0.1:ok", 4, "PING - not an IPv4 address: \"127.0.0.1:ok\""},
        {"PING 127.1", 4, "PING - not an IPv4 address: \"127.1\""},
        {"PING 127.0.0.256", 4, "PING - not an IPv4 address: \"127.0.0.256\""},
        {"LOGCRC x.log", 4, "CRC:.\\Logs\\x.log:0"},
        // A name that is not a file of Logs is refused, saying why.
        {"LOGCRC ../Cfg/Gatherholm.gcf", -1,
         "CRC ko - ../Cfg/Gatherholm.gcf: only a file of the Logs folder is checked, and the name holds a folder "
         "separator"},
        {"LOGCRC /etc/passwd", -1,
         "CRC ko - /etc/passwd: only a file of the Logs folder is checked, and the name holds a folder separator"},
        {"LOGCRC ..", -1, "CRC ko - ..: a folder, not a file of the Logs folder"},
        {"LOGCRC", -1, "CRC ko - no file name given"},
        {"LOGCRC a\tb.log", -1, "CRC ko - a\tb.log: a file name holds no control byte"},
        // A name without a dot is a file name like another one: FILES lists such files.
        {"DOWNLOAD report 4243", -1, "Download ko - report: No such file or directory"},
        {"UPLCONF report 4243", 5, "Upload ko - report: a configuration file name has a dot (name.gcf)"},
        {"UPLCONF", 5, "Upload ko - no file name given"},
        {"UPLCONF nodot 23933", 5, "Upload ko - nodot: a configuration file name has a dot (name.gcf)"},
        {"UPLCONF c.gcf 2315x", 5, "Upload ko - c.gcf: invalid port \"2315x\" (a port is a whole number from 1 to 65535)"},
        {"UPLCONF c.gcf 70000", 5, "Upload ko - c.gcf: invalid port \"70000\" (a port is a whole number from 1 to 65535)"},
        {"DOWNLOAD ../Cfg/Gatherholm.gcf 4243", -1, "Download ko - ../Cfg/Gatherholm.gcf: only a file of the Logs folder is sent, and the name holds a folder separator"},
        {"UPLCONF ../x.gcf 4243", 5, "Upload ko - ../x.gcf: the name holds a folder separator (a configuration is received into the Cfg folder)"},
        {"UPLCONF .. 4243", 5, "Upload ko - ..: a folder, not a file name"},
        {"FILES", 4, "FILES:"},
        {"CONFCRC 0", 4, "STATUS:000001"},
    };
    for (const Case& c : cases) {
        const auto [code, reply] = Run(c.line);
        EXPECT_EQ(code, c.code) << "[" << c.line << "]";
        EXPECT_EQ(reply, c.reply) << "[" << c.line << "]";
    }
}

TEST_F(CoreFixture, RepliesOfAConfiguredCollector)
{
    Standard();
    const Case cases[] = {
        // Not pinged yet: PING and PINGALL say so alike.
        {"PING 10.1.1.5", 4, "PING 10.1.1.5 - not tested yet"},
        {"PINGALL", 4, "PING 10.1.1.5:untested,10.1.1.6:untested,"},
        {"RUN", 1, "Run ok"},
        {"LISTEQUIP", 4, ":10.1.1.5:514(fw1)0:10.1.1.6:515(sw1)0:"},
        {"COLLECT   1  web ", 1, "Collect Run ok"},
        {"COLLECT 1 web", 1, "Collect Run ok"},
        {"COLLECT mail", 1, "Collect Run ok"},
        {"LISTCOLLECT", 4, "LISTCOLLECT:10.1.1.5(fw1)[web/1/0/1/0;]:10.1.1.6(sw1)[mail/0/1/0/1;]:"},
        {"COLLECT 1 nosuch", 4, "Collect Run ko"},
        {"COLLECT 1 we,b", 4, "Collect Run ko"},
        {"COLLECT 0 nosuch", 4, "Collect Stop ko"},
        {"COLLECT 0 web", 4, "Collect Stop ok"},
        // Nothing stops twice: the second one says so instead of a success.
        {"COLLECT 0 web", 4, "Collect Stop ko - the collect web is not running"},
        {"STATUS", 4, "STATUS:111100"},
        {"STATUS x", 4, "STATUS:111100"},   // arguments change nothing
        {"STATUS 1", 4, "STATUS:111100"},
        {"STATUS", 4, "STATUS:111100"},
        {"STOP", 2, "Stop ok"},
        // Stopped, the collects save and forward nothing: the two digits say so.
        {"STATUS", 4, "STATUS:010000"},
        {"RUN", 1, "Run ok"},
        {"STATUS", 4, "STATUS:111100"},
    };
    for (const Case& c : cases) {
        const auto [code, reply] = Run(c.line);
        EXPECT_EQ(code, c.code) << "[" << c.line << "]";
        EXPECT_EQ(reply, c.reply) << "[" << c.line << "]";
    }
}

TEST_F(CoreFixture, ConfCrcComparesWithZlib)
{
    Standard();
    const std::string crc = ZlibCrcHex(ReadFile(dir.cfg() / "TessaronConfiguration.gcf"));
    EXPECT_EQ(RunToReply("CONFCRC " + crc).second, "STATUS:010001");
    std::string upper = crc;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    ASSERT_NE(upper, crc);
    EXPECT_EQ(RunToReply("CONFCRC " + upper).second, "STATUS:010000");
}

TEST_F(CoreFixture, LogCrcComparesWithZlib)
{
    const std::string bytes = "line one\r\nline two\r\n";
    WriteFile(dir.logs() / "fw1_org.log", bytes);
    EXPECT_EQ(RunToReply("LOGCRC fw1_org.log").second, "CRC:.\\Logs\\fw1_org.log:" + ZlibCrcHex(bytes));
}

TEST_F(CoreFixture, EquipmentRecordsFollowKeyOrder)
{
    Configure({{"b", "10.0.0.2", "514"}, {"a", "10.0.0.1", "1514"}, {"c", "10.0.0.1", "1514"}, {"d", "10.0.0.9", ""}},
              {});
    ASSERT_EQ(core->Equipment().size(), 2u);
    EXPECT_EQ(core->Equipment().front().name, "a");
    EXPECT_EQ(core->Equipment().back().name, "b");
    EXPECT_EQ(core->SyslogPorts(), (std::vector<int>{1514, 514}));
}

TEST_F(CoreFixture, ConfigurationForAnotherCollectorIsRejected)
{
    Standard();
    dir.Config(ConfigText("127.0.0.1 ", {{"x", "10.9.9.9", "99"}}, {}));
    core->LoadConfiguration();
    EXPECT_FALSE(core->Configured());
    // The earlier records stay.
    EXPECT_EQ(core->Equipment().size(), 2u);
}

TEST_F(CoreFixture, NameWithoutSettingsIsNotConfigured)
{
    dir.Settings({"int( \"MonitorPort\", 0 ) = 4242"});
    auto other = MakeCore();
    ASSERT_TRUE(other->LoadCoreConfig());
    EXPECT_EQ(other->GetCollectorName(), "Not Configured");
    EXPECT_TRUE(other->NeedsInterface());
    EXPECT_TRUE(other->SaveInterface("10.0.0.7"));
    auto again = MakeCore();
    ASSERT_TRUE(again->LoadCoreConfig());
    EXPECT_FALSE(again->NeedsInterface());
    EXPECT_EQ(again->GetInterfaceAddress(), "10.0.0.7");
    EXPECT_EQ(again->GetCollectorName(), "Collector_10.0.0.7");
    EXPECT_EQ(again->GetMonitorPort(), 4242);
}

TEST_F(CoreFixture, InterfaceChoiceIsSavedAlsoWhenNameExisted)
{
    dir.Settings({"int( \"MonitorPort\", 0 ) = 4242", "str( \"Name\", 0 ) = \"edge\""});
    auto other = MakeCore();
    ASSERT_TRUE(other->LoadCoreConfig());
    ASSERT_TRUE(other->SaveInterface("10.0.0.8"));
    auto again = MakeCore();
    ASSERT_TRUE(again->LoadCoreConfig());
    EXPECT_EQ(again->GetInterfaceAddress(), "10.0.0.8");
    EXPECT_EQ(again->GetCollectorName(), "edge");
}

TEST_F(CoreFixture, SettingsReadInPartAreKeptAsideBeforeTheyAreWrittenOver)
{
    // A syntax error is skipped and the rest read on: what the damage hid is not in the tree,
    // so the file it came from is kept before the first write replaces it, and only then.
    struct SettingsCase {
        const char* name;
        std::vector<std::string> locals;
        bool damaged;
    };
    const SettingsCase cases[] = {
        {"clean", {"int( \"MonitorPort\", 0 ) = 4242", "str( \"Consoles\", 0 ) = \"127.0.0.1\""}, false},
        {"missing equals sign", {"int( \"MonitorPort\", 0 ) = 4242", "str( \"Consoles\", 0 ) \"127.0.0.1\""}, true},
        {"missing comma", {"str( \"Name\" 0 ) = \"edge\"", "int( \"MonitorPort\", 0 ) = 4242"}, true},
    };
    const fs::path file = dir.cfg() / "Gatherholm.gcf";
    const fs::path kept = dir.cfg() / "Gatherholm.gcf.damaged";
    for (const auto& c : cases) {
        fs::remove(kept);
        dir.Settings(c.locals);
        const std::string original = ReadFile(file);
        std::vector<std::string> log;
        auto other = MakeCore();
        other->SetLog([&log](const std::string& line) { log.push_back(line); });
        ASSERT_TRUE(other->LoadCoreConfig()) << c.name;
        ASSERT_TRUE(other->NeedsInterface()) << c.name;
        ASSERT_TRUE(other->SaveInterface("10.0.0.9")) << c.name;
        EXPECT_NE(ReadFile(file).find("10.0.0.9"), std::string::npos) << c.name;
        EXPECT_EQ(fs::exists(kept), c.damaged) << c.name;
        const bool said = std::any_of(log.begin(), log.end(), [&](const std::string& line) {
            return line.find(kept.string()) != std::string::npos;
        });
        EXPECT_EQ(said, c.damaged) << c.name;
        if (!c.damaged)
            continue;
        EXPECT_EQ(ReadFile(kept), original) << c.name;
        // The file now holds what the collector wrote: later writes leave the copy alone.
        ASSERT_TRUE(other->SaveInterface("10.0.0.10")) << c.name;
        EXPECT_EQ(ReadFile(kept), original) << c.name;
    }
}

TEST_F(CoreFixture, MonitorPortMustBeAPort)
{
    const char* cases[] = {"str( \"MonitorPort\", 0 ) = \"abc\"", "int( \"MonitorPort\", 0 ) = 70000",
                           "int( \"MonitorPort\", 0 ) = 0", "str( \"Name\", 0 ) = \"x\""};
    for (const char* line : cases) {
        dir.Settings({line});
        auto other = MakeCore();
        ASSERT_TRUE(other->LoadCoreConfig());
        EXPECT_EQ(other->GetMonitorPort(), -1) << line;
    }
}

TEST_F(CoreFixture, MissingSettingsFileFailsTheLoad)
{
    fs::remove(dir.cfg() / "Gatherholm.gcf");
    auto other = MakeCore();
    EXPECT_FALSE(other->LoadCoreConfig());
}

TEST_F(CoreFixture, BothDisplayFlagsForwardAllOnly)
{
    Collect c{"web", "fw1", false, false, true, true};
    Configure({{"fw1", "10.1.1.5", "514"}}, {c});
    Run("COLLECT 1 web");
    EXPECT_EQ(Run("LISTCOLLECT").second, "LISTCOLLECT:10.1.1.5(fw1)[web/1/0/0/0;]:");
    // "True" is not "true".
    std::string text = ConfigText("127.0.0.1", {{"fw1", "10.1.1.5", "514"}}, {{"web", "fw1"}});
    text = std::regex_replace(text, std::regex("\"DisplayOriginal\", 0 \\) = \"false\""),
                              "\"DisplayOriginal\", 0 ) = \"True\"");
    dir.Config(text);
    core->LoadConfiguration();
    EXPECT_EQ(Run("LISTCOLLECT").second, "LISTCOLLECT:10.1.1.5(fw1)[web/0/0/0/0;]:");
}

TEST_F(CoreFixture, ReloadAttachesStillDefinedCollectsAgain)
{
    Standard();
    Run("COLLECT 1 web");
    Run("COLLECT 1 mail");
    Configure({{"fw1", "10.1.1.5", "514"}}, {{"web", "fw1", true}});
    EXPECT_EQ(Run("LISTCOLLECT").second, "LISTCOLLECT:10.1.1.5(fw1)[web/0/0/1/0;]:");
}

TEST_F(CoreFixture, EachSavedLineIsOneLineWithItsControlBytesEscaped)
{
    Standard();
    Run("COLLECT 1 web");
    // One datagram is one line, whatever it holds: line ends and other control bytes are
    // written as rsyslog writes them, so no sender can make a line look like another host's.
    const struct {
        std::string text;
        const char* saved;
    } cases[] = {
        {"plain", "plain\r\n"},
        {"a\nb", "a#012b\r\n"},
        {"c\r\nd", "c#015#012d\r\n"},
        {"ends in a line feed\n", "ends in a line feed\r\n"},
        {"tab\there, bell\a, escape\x1b, delete\x7f", "tab#011here, bell#007, escape#033, delete#177\r\n"},
        {"utf-8 caf\xc3\xa9 stays", "utf-8 caf\xc3\xa9 stays\r\n"},
        {"fake\nJan  1 00:00:00 other-host sshd[1]: Accepted", "fake#012Jan  1 00:00:00 other-host sshd[1]: Accepted\r\n"},
    };
    std::string expected;
    for (const auto& c : cases) {
        core->WriteLogLine("_org.log", "web", c.text);
        expected += c.saved;
    }
    core->WriteLogLine("_org.log", "other", "not open");
    core->FlushLogs();
    const std::string saved = ReadFile(dir.logs() / "web_org.log");
    EXPECT_EQ(saved, expected);
    EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), static_cast<long>(std::size(cases)));
}

TEST_F(CoreFixture, StoppedCollectFileIsRenamedWithItsStamp)
{
    Standard();
    Run("COLLECT 1 web");
    core->WriteLogLine("_org.log", "web", "first");
    Run("COLLECT 0 web");
    const std::regex stamped("web_org\\d{14}\\.log");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.logs()))
        names.push_back(e.path().filename().string());
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(std::regex_match(names[0], stamped)) << names[0];
    EXPECT_EQ(ReadFile(dir.logs() / names[0]), "first\r\n");
    // Started again: a fresh file under the running name.
    Run("COLLECT 1 web");
    core->WriteLogLine("_org.log", "web", "second");
    core->FlushLogs();
    EXPECT_EQ(ReadFile(dir.logs() / "web_org.log"), "second\r\n");
    // The stamped name is taken (by another archive or any file): it is left as it is, and the
    // archive gets the next free name.
    const std::string stamp = FileTimeStamp(*FileBirthTime(dir.logs() / "web_org.log"));
    WriteFile(dir.logs() / ("web_org" + stamp + ".log"), "x");
    WriteFile(dir.logs() / ("web_org" + stamp + "_2.log"), "y");
    Run("COLLECT 0 web");
    EXPECT_FALSE(fs::exists(dir.logs() / "web_org.log"));
    EXPECT_EQ(ReadFile(dir.logs() / ("web_org" + stamp + ".log")), "x");
    EXPECT_EQ(ReadFile(dir.logs() / ("web_org" + stamp + "_2.log")), "y");
    EXPECT_EQ(ReadFile(dir.logs() / ("web_org" + stamp + "_3.log")), "second\r\n");
}

// A collect started and stopped several times within one second: each stop archives its file
// under a name of its own, and every line is in exactly one archive; nothing is appended to an
// older file.
TEST_F(CoreFixture, ArchivesOfOneSecondGetDistinctNames)
{
    Standard();
    std::vector<std::string> log;
    core->SetLog([&](const std::string& line) { log.push_back(line); });
    for (int round = 0; round < 4; ++round) {
        ASSERT_EQ(Run("COLLECT 1 web").second, "Collect Run ok");
        core->WriteLogLine("_org.log", "web", "line " + std::to_string(round));
        ASSERT_EQ(Run("COLLECT 0 web").second, "Collect Stop ok");
    }
    std::map<std::string, std::string> archives;
    for (const auto& e : fs::directory_iterator(dir.logs()))
        archives[e.path().filename().string()] = ReadFile(e.path());
    EXPECT_EQ(archives.size(), 4u);
    EXPECT_FALSE(archives.count("web_org.log"));
    std::multiset<std::string> lines;
    const std::regex name("web_org\\d{14}(_[234])?\\.log");
    for (const auto& [file, text] : archives) {
        EXPECT_TRUE(std::regex_match(file, name)) << file;
        lines.insert(text);
    }
    EXPECT_EQ(lines, (std::multiset<std::string>{"line 0\r\n", "line 1\r\n", "line 2\r\n", "line 3\r\n"}));
    for (const auto& line : log)
        EXPECT_EQ(line.find("Unable to rename"), std::string::npos) << line;
}

TEST_F(CoreFixture, StoppingAfterTheFileWasDeletedIsHarmless)
{
    Standard();
    Run("COLLECT 1 web");
    fs::remove(dir.logs() / "web_org.log");
    EXPECT_EQ(Run("COLLECT 0 web").second, "Collect Stop ok");
    EXPECT_TRUE(fs::is_empty(dir.logs()));
}

TEST_F(CoreFixture, SameCollectNameOnTwoRecordsSharesOneFile)
{
    // Two equipment entries with the same address and port share the first record.
    Configure({{"a", "10.1.1.5", "514"}, {"b", "10.1.1.5", "514"}},
              {{"web", "a", true}, {"web2", "b", true}});
    Run("COLLECT 1 web");
    Run("COLLECT 1 web2");
    EXPECT_EQ(Run("LISTCOLLECT").second, "LISTCOLLECT:10.1.1.5(a)[web/0/0/1/0;web2/0/0/1/0;]:");
}

TEST(FileSizeText, Table)
{
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "      0 KB"},
        {1, "      1 KB"},
        {1024, "      1 KB"},
        {1025, "      1 KB"},
        {2048, "      2 KB"},
        {1024 * 1024, "    1024 KB"},
        {1024 * 1024 + 1024, "   1 025 KB"},
        {5000000, "   4 882 KB"},
        {1073741824ull * 2, "2 097 152 KB"},
        {1073741824ull * 1025, ""},
    };
    for (const auto& [size, text] : cases)
        EXPECT_EQ(FileSizeText(size), text) << size;
}

// FILES lists what DOWNLOAD sends, each record of four fields whatever the name holds (a ',',
// ';' or '%' goes escaped): a sub-folder's files, links, files with other names, pipes and names
// with control bytes, which DOWNLOAD refuses, are left out.
TEST_F(CoreFixture, FilesListsWhatDownloadSendsWithNamesSizesAndTimes)
{
    WriteFile(dir.logs() / "fw1_org.log", std::string(5000000, 'x'));
    WriteFile(dir.logs() / "odd,comma.log", "");
    WriteFile(dir.logs() / "odd;semicolon.log", "");
    WriteFile(dir.logs() / "50%.log", "");
    fs::create_directories(dir.logs() / "old");
    WriteFile(dir.logs() / "old" / "a.log", "");
    WriteFile(dir.path() / "outside.log", "outside");
    fs::create_symlink(dir.path() / "outside.log", dir.logs() / "link.log");
    WriteFile(dir.logs() / "twice.log", "two names");
    fs::create_hard_link(dir.logs() / "twice.log", dir.path() / "twice-elsewhere.log");
    ASSERT_EQ(::mkfifo((dir.logs() / "pipe.log").c_str(), 0600), 0);
    WriteFile(dir.logs() / "bell\a.log", "");
    const std::string reply = Run("FILES").second;
    const std::regex entry("[^,;]+,[^,;]*,\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d,\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d;");
    EXPECT_NE(reply.find("fw1_org.log,   4 882 KB,"), std::string::npos) << reply;
    EXPECT_NE(reply.find("odd%2Ccomma.log,      0 KB,"), std::string::npos) << reply;
    std::string rest = reply.substr(6);
    int count = 0;
    for (std::sregex_iterator it(rest.begin(), rest.end(), entry), end; it != end; ++it)
        ++count;
    EXPECT_EQ(count, 4);
    std::set<std::string> names;
    for (const FilesRecord& r : ParseFilesRecordText(rest))
        names.insert(r.name);
    EXPECT_EQ(names, (std::set<std::string>{"fw1_org.log", "odd,comma.log", "odd;semicolon.log", "50%.log"}));
}

// A long listing goes in pages cut between two records, "FILES+:" for each but the last, whose
// records together are every file once; an empty folder is the one message "FILES:".
TEST_F(CoreFixture, FilesListingGoesInPagesCutBetweenRecords)
{
    struct Case {
        int files;
        std::size_t pageBytes;
    };
    const Case cases[] = {{0, 100}, {1, 100}, {3, 1 << 20}, {50, 100}, {50, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.files) + " files, pages of " + std::to_string(c.pageBytes));
        fs::remove_all(dir.logs());
        fs::create_directories(dir.logs() / "sub");
        std::set<std::string> names;
        for (int i = 0; i < c.files; ++i) {
            const std::string name = "f" + std::to_string(i) + "_org.log";
            // A sub-folder's files are not DOWNLOAD's, and not listed.
            const bool inSub = i % 7 == 3;
            WriteFile(dir.logs() / (inSub ? fs::path("sub") / name : fs::path(name)), "x");
            if (!inSub)
                names.insert(name);
        }
        FilesListing listing(dir.logs(), c.pageBytes);
        std::vector<std::string> pages;
        std::string page;
        while (listing.Next(page) && pages.size() < 1000)
            pages.push_back(page);
        ASSERT_FALSE(pages.empty());
        std::multiset<std::string> listed;
        for (std::size_t i = 0; i < pages.size(); ++i) {
            const std::string head = i + 1 < pages.size() ? "FILES+:" : "FILES:";
            ASSERT_EQ(pages[i].rfind(head, 0), 0u) << pages[i];
            const std::string body = pages[i].substr(head.size());
            if (c.files > 0) {
                EXPECT_EQ(body.back(), ';') << body;
            }
            for (std::size_t start = 0, end; (end = body.find(';', start)) != std::string::npos; start = end + 1)
                listed.insert(body.substr(start, body.find(',', start) - start));
        }
        EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), names);
        EXPECT_EQ(listed.size(), names.size());
        if (c.files > 1 && c.pageBytes < 100) {
            EXPECT_EQ(pages.size(), names.size());   // one record a page when a record passes the page
        }
    }
}

// A collector that runs as another user than the owner of a file kept from others (root's 0600
// file, the collector as `nobody`) does not list it: DOWNLOAD could only refuse it. The file it
// may read is listed beside it. The listing is made by a child process that has become `nobody`.
TEST_F(CoreFixture, FilesListsNoFileTheCollectorMayNotRead)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to become another user";
    fs::create_directories(dir.logs());
    WriteFile(dir.logs() / "open.log", "anyone reads this\r\n");
    WriteFile(dir.logs() / "kept.log", "root's alone\r\n");
    fs::permissions(dir.logs() / "kept.log", fs::perms::owner_read | fs::perms::owner_write);
    fs::permissions(dir.logs() / "open.log", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                                 fs::perms::others_read);
    // The way to the folder is open to `nobody`.
    for (const fs::path& p : {dir.path(), dir.logs()})
        fs::permissions(p, fs::perms::others_exec | fs::perms::others_read, fs::perm_options::add);
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeFds[0]);
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        FilesListing listing(dir.logs());
        std::string page, all;
        while (listing.Next(page))
            all += page;
        const bool written = ::write(pipeFds[1], all.data(), all.size()) == static_cast<ssize_t>(all.size());
        ::_exit(written ? 0 : 3);
    }
    ::close(pipeFds[1]);
    std::string listed;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        listed.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_NE(listed.find("open.log,"), std::string::npos) << listed;
    EXPECT_EQ(listed.find("kept.log"), std::string::npos) << listed;
}

// ---- uploads, in process ---------------------------------------------------------

namespace {

// Sends `bytes` as the console would after UPLCONF; `reset` ends the connection with a reset
// after the bytes.
std::thread Uploader(int port, std::string bytes, bool reset = false)
{
    return std::thread([port, bytes, reset] {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        for (int i = 0; i < 200 && ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!bytes.empty())
            ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (reset) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));   // read before the reset comes
            linger l{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        }
        ::close(fd);
    });
}

}  // namespace

TEST_F(CoreFixture, UploadInstallsACleanConfigurationForThisCollector)
{
    Standard();
    const std::string text = ConfigText("127.0.0.1", {{"new", "10.2.2.2", "600"}}, {});
    const int port = FreePort();
    core->SetCommandPeer("127.0.0.1");
    std::thread up = Uploader(port, text);
    const auto [code, reply] = Upload("c1_godconf.gcf " + std::to_string(port));
    up.join();
    EXPECT_EQ(code, 3);
    EXPECT_EQ(reply, "STATUS:010010");
    EXPECT_EQ(ReadFile(dir.cfg() / "TessaronConfiguration.gcf"), text);
    core->LoadConfiguration();
    EXPECT_EQ(core->SyslogPorts(), std::vector<int>{600});
    // The uploader is now a console of this collector, and the settings say so.
    EXPECT_TRUE(core->IsConsoleAllowed("127.0.0.1"));
    EXPECT_FALSE(core->IsConsoleAllowed("10.9.9.9"));
    EXPECT_NE(ReadFile(dir.cfg() / "Gatherholm.gcf").find("UploadedBy"), std::string::npos);
}

TEST_F(CoreFixture, FailedUploadsKeepTheOldConfiguration)
{
    Standard();
    const std::string before = ReadFile(dir.cfg() / "TessaronConfiguration.gcf");
    struct UploadCase {
        const char* name;
        std::string bytes;
        bool reset;
        const char* replyStart;
    };
    const UploadCase cases[] = {
        {"another collector's file", ConfigText("10.0.0.99", {}, {}), false,
         "Upload ko - c1_godconf.gcf: the configuration is not for this collector"},
        {"broken text", "smp( \"__root__\", 0 ) { str( ", false, "Upload ko - c1_godconf.gcf: the file is not a valid configuration"},
        {"empty file", "", false, "Upload ko - c1_godconf.gcf: the file is not a valid configuration"},
        {"reset connection", "smp( \"__root__\", 0 ) {", true, "Upload ko - c1_godconf.gcf: recv failed with error 104"},
    };
    for (const auto& c : cases) {
        const int port = FreePort();
        core->SetCommandPeer("127.0.0.1");
        std::thread up = Uploader(port, c.bytes, c.reset);
        const auto [code, reply] = Upload("c1_godconf.gcf " + std::to_string(port));
        up.join();
        EXPECT_EQ(code, 5) << c.name;
        EXPECT_EQ(reply.rfind(c.replyStart, 0), 0u) << c.name << ": " << reply;
        EXPECT_EQ(ReadFile(dir.cfg() / "TessaronConfiguration.gcf"), before) << c.name;
        EXPECT_EQ(Run("STATUS").second, "STATUS:010000") << c.name;
    }
    // No scratch file is left behind.
    for (const auto& e : fs::directory_iterator(dir.cfg()))
        EXPECT_EQ(e.path().filename().string().find(".upload"), std::string::npos);
}

TEST_F(CoreFixture, UploadFromAnotherPeerIsNotAccepted)
{
    Standard();
    core->SetTransferAcceptTimeout(300);
    core->SetCommandPeer("127.0.0.9");   // the console that asked is elsewhere
    const int port = FreePort();
    std::thread up = Uploader(port, ConfigText("127.0.0.1", {}, {}));
    const auto [code, reply] = Upload("c1_godconf.gcf " + std::to_string(port));
    up.join();
    EXPECT_EQ(code, 5);
    EXPECT_EQ(reply.rfind("Upload ko - c1_godconf.gcf: accept failed with error 110", 0), 0u) << reply;
}

TEST_F(CoreFixture, AnUploadAnswersAtOnceAndASecondOneIsRefusedWhileItWaits)
{
    Standard();
    core->SetTransferAcceptTimeout(60000);
    core->SetCommandPeer("127.0.0.1");
    std::atomic<int> notified{0};
    core->SetUploadNotify([&] { ++notified; });
    const int port = FreePort();
    // Nobody connects: the command still returns at once, with nothing to answer yet.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Run("UPLCONF c1_godconf.gcf " + std::to_string(port)), std::make_pair(4, std::string()));
    // Not the 60 s the transfer may wait (the margin is for a machine busy with other work).
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_TRUE(core->UploadPending());
    EXPECT_FALSE(core->UploadEnded());
    EXPECT_EQ(core->FinishUpload(), 0);
    EXPECT_EQ(Run("UPLCONF c1_godconf.gcf " + std::to_string(FreePort())),
              std::make_pair(5, std::string("Upload ko - c1_godconf.gcf: another upload is in progress")));
    EXPECT_EQ(Run("STATUS").second, "STATUS:010000");
    // The first one goes on, and its end is told once.
    std::thread up = Uploader(port, ConfigText("127.0.0.1", {{"new", "10.2.2.2", "600"}}, {}));
    for (int i = 0; i < 1000 && !core->UploadEnded(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    up.join();
    EXPECT_EQ(notified, 1);
    core->ClearReply();
    EXPECT_EQ(core->FinishUpload(), 3);
    EXPECT_EQ(core->ReplyText(), "STATUS:010010");
    EXPECT_FALSE(core->UploadPending());
    EXPECT_EQ(core->ConfigurationFilePorts(), std::optional<std::vector<int>>(std::vector<int>{600}));
}

TEST_F(CoreFixture, AnUploadThatWaitsForItsClientEndsWithTheCore)
{
    Standard();
    core->SetTransferAcceptTimeout(60000);
    core->SetCommandPeer("127.0.0.1");
    EXPECT_EQ(Run("UPLCONF c1_godconf.gcf " + std::to_string(FreePort())).first, 4);
    const auto start = std::chrono::steady_clock::now();
    core.reset();
    // Not the 60 s the transfer may wait (the margin is for a machine busy with other work).
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    for (const auto& e : fs::directory_iterator(dir.cfg()))
        EXPECT_EQ(e.path().filename().string().find(".upload"), std::string::npos);
}

TEST_F(CoreFixture, WhatRunsIsStartedAgainByTheNextCore)
{
    struct RunCase {
        const char* name;
        std::vector<std::string> commands;
        std::string nextConfiguration;   // empty: the same
        bool running;
        const char* collects;            // LISTCOLLECT of the next core
    };
    const std::string standard = ConfigText("127.0.0.1", {{"fw1", "10.1.1.5", "514"}, {"sw1", "10.1.1.6", "515"}},
                                            {{"web", "fw1", true, false, true, false},
                                             {"mail", "sw1", false, true, false, true, "(NoType)->fail"}});
    const RunCase cases[] = {
        {"two collects", {"RUN", "COLLECT 1 web", "COLLECT 1 mail"}, "", true,
         "LISTCOLLECT:10.1.1.5(fw1)[web/1/0/1/0;]:10.1.1.6(sw1)[mail/0/1/0/1;]:"},
        {"one stopped again", {"COLLECT 1 web", "COLLECT 1 mail", "COLLECT 0 web"}, "", true,
         "LISTCOLLECT:10.1.1.5(fw1)[]:10.1.1.6(sw1)[mail/0/1/0/1;]:"},
        {"collector stopped", {"COLLECT 1 web", "STOP"}, "", false, "LISTCOLLECT:10.1.1.5(fw1)[web/1/0/1/0;]:10.1.1.6(sw1)[]:"},
        {"collect gone from the configuration", {"COLLECT 1 web", "COLLECT 1 mail"},
         ConfigText("127.0.0.1", {{"fw1", "10.1.1.5", "514"}}, {{"web", "fw1", true, false, true, false}}), true,
         "LISTCOLLECT:10.1.1.5(fw1)[web/1/0/1/0;]:"},
        {"nothing ran", {}, "", false, "LISTCOLLECT:10.1.1.5(fw1)[]:10.1.1.6(sw1)[]:"},
    };
    for (const auto& c : cases) {
        fs::remove(dir.cfg() / "RunningCollects.txt");
        dir.Config(standard);
        core = MakeCore();
        ASSERT_TRUE(core->LoadCoreConfig());
        core->LoadConfiguration();
        EXPECT_FALSE(core->RestoreRunState()) << c.name;
        for (const auto& command : c.commands) {
            Run(command);
            EXPECT_TRUE(core->SaveRunState()) << c.name;
        }
        core.reset();   // a stop, or a crash after the last command
        if (!c.nextConfiguration.empty())
            dir.Config(c.nextConfiguration);
        core = MakeCore();
        ASSERT_TRUE(core->LoadCoreConfig());
        core->LoadConfiguration();
        EXPECT_EQ(core->RestoreRunState(), c.running) << c.name;
        EXPECT_EQ(Run("LISTCOLLECT").second, c.collects) << c.name;
    }
}

TEST_F(CoreFixture, DownloadSendsTheLogFile)
{
    const std::string bytes = std::string(131073, 'z');
    WriteFile(dir.logs() / "fw1_org.log", bytes);
    const int port = FreePort();
    core->SetCommandPeer("127.0.0.1");
    EXPECT_EQ(Run("DOWNLOAD fw1_org.log " + std::to_string(port)).second, "launched");
    DwlUpl client("127.0.0.1", port, (dir.path() / "copy.log").string());
    EXPECT_TRUE(client.ReceiveFile());
    EXPECT_EQ(ReadFile(dir.path() / "copy.log"), bytes);
}

TEST_F(CoreFixture, TransferNamesKeepBlanksAndThreeCharactersAfterTheDot)
{
    WriteFile(dir.logs() / "my fw.log", "blank inside");
    WriteFile(dir.logs() / "a.c 5", "cut name");
    core->SetCommandPeer("127.0.0.1");
    struct NameCase {
        std::string args;
        const char* content;
    };
    const int first = FreePort(), second = FreePort();
    // (A port followed by other characters is refused: see EveryRefusedDownloadIsAnsweredAndOpensNoPort.)
    for (const NameCase& c : {NameCase{"my fw.log " + std::to_string(first), "blank inside"},
                              NameCase{"a.c 5 " + std::to_string(second), "cut name"}}) {
        const int port = std::atoi(c.args.substr(c.args.rfind(' ') + 1).c_str());
        EXPECT_EQ(Run("DOWNLOAD " + c.args).second, "launched") << c.args;
        DwlUpl client("127.0.0.1", port, (dir.path() / "copy").string());
        EXPECT_TRUE(client.ReceiveFile());
        EXPECT_EQ(ReadFile(dir.path() / "copy"), c.content) << c.args;
    }
}

// Faults of the DOWNLOAD command: each is answered, and nothing listens on the port after it.
TEST_F(CoreFixture, EveryRefusedDownloadIsAnsweredAndOpensNoPort)
{
    WriteFile(dir.path() / "outside.log", "outside");
    fs::create_symlink(dir.path() / "outside.log", dir.logs() / "link.log");
    fs::create_directory(dir.logs() / "sub.log");
    WriteFile(dir.logs() / "twice.log", "two names");
    fs::create_hard_link(dir.logs() / "twice.log", dir.path() / "twice-elsewhere.log");
    ASSERT_EQ(::mkfifo((dir.logs() / "pipe.log").c_str(), 0600), 0);
    core->SetCommandPeer("127.0.0.1");
    struct Fault {
        std::string args;   // a '%' stands for a free port
        const char* reply;
    };
    const Fault faults[] = {
        {"/etc/passwd %", "Download ko - /etc/passwd: only a file of the Logs folder is sent, and the name holds a folder separator"},
        {".. %", "Download ko - ..: a folder, not a file of the Logs folder"},
        {". %", "Download ko - .: a folder, not a file of the Logs folder"},
        {"../Cfg/Gatherholm.gcf %", "Download ko - ../Cfg/Gatherholm.gcf: only a file of the Logs folder is sent, and the name holds a folder separator"},
        {" %", "Download ko - no file name given"},
        {"", "Download ko - no file name given"},
        {"x.log port", "Download ko - x.log: invalid port \"port\" (a port is a whole number from 1 to 65535)"},
        {"x.log 23151x", "Download ko - x.log: invalid port \"23151x\" (a port is a whole number from 1 to 65535)"},
        {"x.log 0", "Download ko - x.log: invalid port \"0\" (a port is a whole number from 1 to 65535)"},
        {"x.log 65536", "Download ko - x.log: invalid port \"65536\" (a port is a whole number from 1 to 65535)"},
        {"link.log %", "Download ko - link.log: a link is never sent"},
        {"sub.log %", "Download ko - sub.log: not a regular file"},
        {"pipe.log %", "Download ko - pipe.log: not a regular file"},
        {"twice.log %", "Download ko - twice.log: a file with other links is never sent"},
    };
    for (const Fault& f : faults) {
        const int port = FreePort();
        std::string args = f.args;
        if (const auto at = args.find('%'); at != std::string::npos)
            args.replace(at, 1, std::to_string(port));
        const auto [code, reply] = Run(args.empty() ? "DOWNLOAD" : "DOWNLOAD " + args);
        EXPECT_EQ(code, -1) << args;
        EXPECT_EQ(reply, f.reply) << args;
        DwlUpl client("127.0.0.1", port, (dir.path() / "copy").string(), 0);
        EXPECT_TRUE(client.ErrorFlag()) << args << ": something listens on the port";
    }
    EXPECT_FALSE(fs::exists(dir.path() / "copy"));
}

// The file checked when DOWNLOAD is accepted is the one sent, even when its name is made a
// link to another file before the console connects.
TEST_F(CoreFixture, ADownloadSendsTheFileItCheckedWhenItsNameBecomesALink)
{
    WriteFile(dir.logs() / "swap.log", "the collect's own lines\r\n");
    WriteFile(dir.path() / "secret", "not for the console");
    core->SetCommandPeer("127.0.0.1");
    const int port = FreePort();
    EXPECT_EQ(Run("DOWNLOAD swap.log " + std::to_string(port)).second, "launched");
    fs::create_symlink(dir.path() / "secret", dir.logs() / "swap.tmp");
    fs::rename(dir.logs() / "swap.tmp", dir.logs() / "swap.log");
    DwlUpl client("127.0.0.1", port, (dir.path() / "copy.log").string());
    EXPECT_TRUE(client.ReceiveFile());
    EXPECT_EQ(ReadFile(dir.path() / "copy.log"), "the collect's own lines\r\n");
    // Asked again now, it is refused.
    EXPECT_EQ(Run("DOWNLOAD swap.log " + std::to_string(FreePort())).second, "Download ko - swap.log: a link is never sent");
}

TEST_F(CoreFixture, DownloadsWaitingForTheirClientAreCapped)
{
    WriteFile(dir.logs() / "fw1_org.log", "a line\r\n");
    core->SetCommandPeer("127.0.0.1");
    std::vector<int> ports;
    for (std::size_t i = 0; i < CollectorCore::kMaxWaitingTransfers; ++i) {
        ports.push_back(FreePort());
        ASSERT_EQ(Run("DOWNLOAD fw1_org.log " + std::to_string(ports.back())).second, "launched") << i;
    }
    const auto [code, reply] = Run("DOWNLOAD fw1_org.log " + std::to_string(FreePort()));
    EXPECT_EQ(code, -1);
    EXPECT_EQ(reply, "Download ko - " + std::to_string(CollectorCore::kMaxWaitingTransfers) +
                         " downloads already wait for their client; try again once they are fetched");
    // One fetched: the next one is taken.
    {
        DwlUpl client("127.0.0.1", ports.front(), (dir.path() / "copy.log").string());
        EXPECT_TRUE(client.ReceiveFile());
    }
    EXPECT_EQ(ReadFile(dir.path() / "copy.log"), "a line\r\n");
    EXPECT_EQ(Run("DOWNLOAD fw1_org.log " + std::to_string(FreePort())).second, "launched");
}

// An uploaded configuration is on disk before it takes the old one's place, and the rename
// itself is synced: a power cut right after the upload leaves one whole configuration.
TEST_F(CoreFixture, AnUploadedConfigurationReachesTheDiskBeforeItIsInstalled)
{
    Standard();
    const std::string text = ConfigText("127.0.0.1", {{"new", "10.2.2.2", "600"}}, {});
    const int port = FreePort();
    core->SetCommandPeer("127.0.0.1");
    tess_test::ClearSyncEvents();
    std::thread up = Uploader(port, text);
    EXPECT_EQ(Upload("c1_godconf.gcf " + std::to_string(port)).first, 3);
    up.join();
    const fs::path installed = fs::canonical(dir.cfg() / "TessaronConfiguration.gcf");
    const auto events = tess_test::SyncEvents();
    const auto install = std::find_if(events.begin(), events.end(), [&](const tess_test::SyncEvent& e) {
        return e.kind == tess_test::SyncEvent::Rename && fs::path(e.to) == installed;
    });
    ASSERT_NE(install, events.end());
    EXPECT_TRUE(std::any_of(events.begin(), install, [&](const tess_test::SyncEvent& e) {
        return e.kind == tess_test::SyncEvent::Sync && e.path == install->path;
    })) << install->path;
    EXPECT_TRUE(std::any_of(install, events.end(), [&](const tess_test::SyncEvent& e) {
        return e.kind == tess_test::SyncEvent::Sync && fs::path(e.path) == installed.parent_path();
    }));
    EXPECT_EQ(ReadFile(dir.cfg() / "TessaronConfiguration.gcf"), text);
}

// ---- saved lines under crashes and full disks ---------------------------------------

TEST_F(CoreFixture, TornLastLineIsCutBeforeAnythingIsAppended)
{
    // A file whose last write was cut (the collector was killed, the disk was full) gets no
    // line glued onto its torn tail: the tail goes, and the log says so.
    struct TornCase {
        const char* name;
        std::string before;
        std::string after;   // once "next" was saved
        bool logged;
    };
    const TornCase cases[] = {
        {"torn tail", "a\r\nb\r\nhalf a li", "a\r\nb\r\nnext\r\n", true},
        {"torn inside the line end", "a\r\nb\r", "a\r\nnext\r\n", true},
        {"no line end at all", std::string(10000, 'x'), "next\r\n", true},
        {"whole lines", "a\r\nb\r\n", "a\r\nb\r\nnext\r\n", false},
        {"empty", "", "next\r\n", false},
    };
    for (const auto& c : cases) {
        std::vector<std::string> log;
        core->SetLog([&log](const std::string& line) { log.push_back(line); });
        Standard();
        WriteFile(dir.logs() / "web_org.log", c.before);
        Run("COLLECT 1 web");
        core->WriteLogLine("_org.log", "web", "next");
        core->FlushLogs();
        EXPECT_EQ(ReadFile(dir.logs() / "web_org.log"), c.after) << c.name;
        const bool logged = std::any_of(log.begin(), log.end(), [](const std::string& l) {
            return l.find("web_org.log was torn") != std::string::npos;
        });
        EXPECT_EQ(logged, c.logged) << c.name;
        core->SetLog({});
        Run("COLLECT 0 web");
        for (const auto& e : fs::directory_iterator(dir.logs()))
            fs::remove(e.path());
    }
}

TEST_F(CoreFixture, LinesAreWrittenWholeEvenPastTheBuffer)
{
    // Far more than one buffer of lines, none of whose lengths divides the buffer: the file
    // on disk ends at a line end after every write the collector makes.
    Standard();
    Run("COLLECT 1 web");
    const fs::path file = dir.logs() / "web_org.log";
    std::string expected;
    for (int i = 0; i < 3000; ++i) {
        const std::string line = "line " + std::to_string(i) + " " + std::string(97 + i % 13, 'x');
        core->WriteLogLine("_org.log", "web", line);
        expected += line + "\r\n";
        const std::string onDisk = ReadFile(file);
        ASSERT_TRUE(onDisk.empty() || onDisk.back() == '\n') << "after line " << i;
    }
    core->FlushLogs();
    EXPECT_EQ(ReadFile(file), expected);
}

TEST_F(CoreFixture, AFullDiskIsSaidOnceAndShownInStatus)
{
    // /dev/full answers every write with "No space left on device".
    Standard();
    ASSERT_TRUE(fs::exists("/dev/full"));
    fs::create_symlink("/dev/full", dir.logs() / "web_org.log");
    std::vector<std::string> log;
    core->SetLog([&log](const std::string& line) { log.push_back(line); });
    EXPECT_EQ(Run("COLLECT 1 web").first, 1);
    EXPECT_EQ(Run("STATUS").second, "STATUS:111100");
    for (int batch = 0; batch < 3; ++batch) {
        for (int i = 0; i < 10; ++i)
            core->WriteLogLine("_org.log", "web", "line");
        core->FlushLogs();
    }
    EXPECT_EQ(core->LinesNotSaved(), 30u);
    EXPECT_TRUE(core->SavingFails());
    // The saving digit is 0 while lines cannot be saved.
    EXPECT_EQ(Run("STATUS").second, "STATUS:110100");
    const auto failures = std::count_if(log.begin(), log.end(), [](const std::string& l) {
        return l.rfind("Lines cannot be saved in ", 0) == 0 && l.find("No space left on device") != std::string::npos;
    });
    EXPECT_EQ(failures, 1);
}

TEST_F(CoreFixture, OversizedAndTrickledUploadsAreRefusedInBoundedTime)
{
    Standard();
    const std::string before = ReadFile(dir.cfg() / "TessaronConfiguration.gcf");
    core->SetUploadLimits(64 * 1024, 800);
    core->SetCommandPeer("127.0.0.1");
    // A valid configuration, far larger than the limit.
    std::string large = ConfigText("127.0.0.1", {{"fw1", "10.1.1.5", "514"}}, {});
    large.insert(large.find("\tsmp( \"environment\""), "\tstr( \"Padding\", 0 ) = \"" + std::string(4 << 20, 'p') + "\"\n");
    struct UploadCase {
        const char* name;
        std::string bytes;
        int pauseMs;   // between bytes: a trickle
        const char* reply;
    };
    const UploadCase cases[] = {
        {"oversized", large, 0, "Upload ko - c1_godconf.gcf: the file is larger than 65536 bytes"},
        {"trickled", ConfigText("127.0.0.1", {}, {}), 100, "Upload ko - c1_godconf.gcf: the transfer took longer than 800 ms"},
    };
    for (const auto& c : cases) {
        const int port = FreePort();
        std::thread up([&] {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(static_cast<uint16_t>(port));
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            for (int i = 0; i < 200 && ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (c.pauseMs == 0) {
                ::send(fd, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL);
            } else {
                // One byte at a time until the collector gives up (at most 30 seconds).
                for (std::size_t i = 0; i < c.bytes.size() && i < 300; ++i) {
                    if (::send(fd, &c.bytes[i], 1, MSG_NOSIGNAL) != 1)
                        break;
                    std::this_thread::sleep_for(std::chrono::milliseconds(c.pauseMs));
                }
            }
            ::close(fd);
        });
        const auto start = std::chrono::steady_clock::now();
        const auto [code, reply] = Upload("c1_godconf.gcf " + std::to_string(port));
        const auto took = std::chrono::steady_clock::now() - start;
        up.join();
        EXPECT_EQ(code, 5) << c.name;
        EXPECT_EQ(reply, c.reply) << c.name;
        // Ended at the limit, not when the sender stops (30 s); the margin is for a machine busy
        // with other work.
        EXPECT_LT(took, std::chrono::seconds(15)) << c.name;
        EXPECT_EQ(ReadFile(dir.cfg() / "TessaronConfiguration.gcf"), before) << c.name;
        for (const auto& e : fs::directory_iterator(dir.cfg()))
            EXPECT_EQ(e.path().filename().string().find(".upload"), std::string::npos) << c.name;
    }
}

// A missing file, or one of a sub-folder, is refused in words, and no transfer waits for it.
TEST_F(CoreFixture, DownloadOfAFileItCannotSendIsRefusedInWords)
{
    fs::create_directories(dir.logs() / "sub");
    WriteFile(dir.logs() / "sub" / "only_in_sub.log", "not a file of Logs");
    core->SetCommandPeer("127.0.0.1");
    const std::pair<std::string, std::string> cases[] = {
        {"absent.log", "Download ko - absent.log: No such file or directory"},
        {"only_in_sub.log", "Download ko - only_in_sub.log: No such file or directory"},
        {"sub/only_in_sub.log", "Download ko - sub/only_in_sub.log: only a file of the Logs folder is sent, and the name holds a folder separator"},
    };
    for (const auto& [name, reply] : cases) {
        const int port = FreePort();
        EXPECT_EQ(Run("DOWNLOAD " + name + " " + std::to_string(port)), std::make_pair(-1, reply)) << name;
        DwlUpl client("127.0.0.1", port, (dir.path() / "copy.log").string(), 0);
        EXPECT_TRUE(client.ErrorFlag()) << name << ": something listens on the port";
    }
    EXPECT_FALSE(fs::exists(dir.path() / "copy.log"));
}

TEST_F(CoreFixture, LogsFolderIsMadeOnlyWhenTheCollectorCanStart)
{
    WorkDir empty;
    CollectorCore other(empty.path(), [](const std::string&) { return 0; }, std::chrono::hours(1));
    EXPECT_FALSE(other.LoadCoreConfig());
    EXPECT_FALSE(fs::exists(empty.logs()));
    EXPECT_TRUE(fs::is_directory(dir.logs()));
}

TEST_F(CoreFixture, AfterAFullDiskTheFileHoldsWholeLinesAndTheCountIsSaid)
{
    Standard();
    std::vector<std::string> log;
    core->SetLog([&log](const std::string& line) { log.push_back(line); });
    Run("COLLECT 1 web");
    const fs::path file = dir.logs() / "web_org.log";
    const int lines = 300;
    auto text = [](int i) { return "line " + std::to_string(i) + " " + std::string(60 + i % 17, 'z'); };
    {
        // The file may not grow past 10,000 bytes: the write that passes it is cut there.
        tess_test::FileSizeLimit limit(10000);
        if (!limit.Set())
            GTEST_SKIP() << "no file-size limit can be set here";
        for (int i = 0; i < lines; ++i)
            core->WriteLogLine("_org.log", "web", text(i));
        core->FlushLogs();
        EXPECT_TRUE(core->SavingFails());
    }
    core->WriteLogLine("_org.log", "web", "after");
    core->FlushLogs();
    EXPECT_FALSE(core->SavingFails());
    const std::string saved = ReadFile(file);
    ASSERT_GE(saved.size(), 7u);
    EXPECT_EQ(saved.substr(saved.size() - 7), "after\r\n");
    // Whole lines only, in order, then the line written after.
    std::string expected;
    int kept = 0;
    while (kept < lines && expected.size() + text(kept).size() + 2 <= saved.size() - 7) {
        expected += text(kept) + "\r\n";
        ++kept;
    }
    EXPECT_EQ(saved, expected + "after\r\n");
    EXPECT_LE(saved.size() - 7, 10000u);
    EXPECT_EQ(core->LinesNotSaved(), static_cast<std::uint64_t>(lines - kept));
    const std::string said = "Lines are saved again in " + file.string() + ": " + std::to_string(lines - kept) +
                             " lines could not be saved";
    EXPECT_NE(std::find(log.begin(), log.end(), said), log.end()) << said;
}

// ---- checksums, replies and caps ---------------------------------------------------


// LOGCRC checks only what DOWNLOAD would send; each name gets its answer.
TEST_F(CoreFixture, LogCrcRefusesWhatDownloadRefuses)
{
    WriteFile(dir.path() / "outside.log", "outside");
    fs::create_symlink(dir.path() / "outside.log", dir.logs() / "link.log");
    WriteFile(dir.path() / "secret.log", "not for the console");
    fs::create_hard_link(dir.path() / "secret.log", dir.logs() / "hard.log");
    fs::create_directory(dir.logs() / "sub.log");
    ASSERT_EQ(::mkfifo((dir.logs() / "pipe.log").c_str(), 0600), 0);
    WriteFile(dir.logs() / "empty.log", "");
    WriteFile(dir.logs() / "fw1_org.log", "one\r\ntwo\r\n");
    const Case cases[] = {
        {"LOGCRC link.log", -1, "CRC ko - link.log: a link is never checked"},
        {"LOGCRC hard.log", -1, "CRC ko - hard.log: a file with other links is never checked"},
        {"LOGCRC sub.log", -1, "CRC ko - sub.log: not a regular file"},
        {"LOGCRC pipe.log", -1, "CRC ko - pipe.log: not a regular file"},
        {"LOGCRC missing.log", 4, "CRC:.\\Logs\\missing.log:0"},
        {"LOGCRC empty.log", 4, "CRC:.\\Logs\\empty.log:0"},
        {"LOGCRC ../secret.log", -1,
         "CRC ko - ../secret.log: only a file of the Logs folder is checked, and the name holds a folder separator"},
    };
    for (const Case& c : cases) {
        const auto [code, reply] = RunToReply(c.line);
        EXPECT_EQ(code, c.code) << c.line;
        EXPECT_EQ(reply, c.reply) << c.line;
    }
    EXPECT_EQ(RunToReply("LOGCRC fw1_org.log").second, "CRC:.\\Logs\\fw1_org.log:" + ZlibCrcHex("one\r\ntwo\r\n"));
}

// A checksum is read beside the caller: the command returns at once with no reply, other
// commands are answered meanwhile, and the reply comes with FinishChecksum. Four LOGCRC at once
// at most; CONFCRC is not counted among them and says it is pending.
TEST_F(CoreFixture, ChecksumsAreReadBesideTheCallerAndCapped)
{
    Standard();
    const std::uint64_t zeros = 256ull << 20;
    SparseFile(dir.logs() / "big.log", zeros, "the end\r\n");
    std::atomic<int> notified{0};
    core->SetWorkNotify([&notified] { ++notified; });
    for (std::size_t i = 0; i < CollectorCore::kMaxChecksums; ++i) {
        const auto [code, reply] = Run("LOGCRC big.log");
        EXPECT_EQ(code, 4) << i;
        EXPECT_EQ(reply, "") << i;
    }
    EXPECT_EQ(Run("LOGCRC big.log").second,
              "CRC ko - 4 checksums are being computed; try again once one is answered");
    EXPECT_FALSE(core->ConfCrcPending());
    const std::string confCrc = ZlibCrcHex(ReadFile(dir.cfg() / "TessaronConfiguration.gcf"));
    EXPECT_EQ(Run("CONFCRC " + confCrc).second, "");
    EXPECT_TRUE(core->ConfCrcPending());
    EXPECT_EQ(Run("STATUS").second, "STATUS:010000");
    std::vector<std::string> replies;
    for (int i = 0; i < 3000 && replies.size() < 5; ++i) {
        core->ClearReply();
        if (core->FinishChecksum())
            replies.push_back(core->ReplyText());
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(replies.size(), 5u);
    EXPECT_EQ(notified, 5);
    EXPECT_FALSE(core->ConfCrcPending());
    const std::string big = "CRC:.\\Logs\\big.log:" + ZerosThenCrcHex(zeros, "the end\r\n");
    EXPECT_EQ(std::count(replies.begin(), replies.end(), big), 4) << replies[0];
    EXPECT_EQ(std::count(replies.begin(), replies.end(), "STATUS:010001"), 1);
    EXPECT_EQ(Run("STATUS").second, "STATUS:010001");
}

// The saving and forwarding digits say what the attached collects do now.
TEST_F(CoreFixture, StatusDigitsFollowTheCollectsThatRun)
{
    Configure({{"fw1", "10.1.1.5", "514"}, {"sw1", "10.1.1.6", "515"}},
              {{"saver", "fw1", true}, {"teller", "sw1", false, false, true}, {"both", "fw1", true, false, true}});
    const Case cases[] = {
        {"RUN", 1, "Run ok"},
        {"STATUS", 4, "STATUS:110000"},
        {"COLLECT 1 saver", 1, "Collect Run ok"},
        {"STATUS", 4, "STATUS:111000"},
        {"COLLECT 1 teller", 1, "Collect Run ok"},
        {"STATUS", 4, "STATUS:111100"},
        {"COLLECT 0 saver", 4, "Collect Stop ok"},
        {"STATUS", 4, "STATUS:110100"},
        {"COLLECT 1 both", 1, "Collect Run ok"},
        {"COLLECT 0 teller", 4, "Collect Stop ok"},
        {"STATUS", 4, "STATUS:111100"},
        {"COLLECT 0 both", 4, "Collect Stop ok"},
        {"STATUS", 4, "STATUS:110000"},
        {"LISTCOLLECT", 4, "LISTCOLLECT:10.1.1.5(fw1)[]:10.1.1.6(sw1)[]:"},
    };
    for (const Case& c : cases) {
        const auto [code, reply] = Run(c.line);
        EXPECT_EQ(code, c.code) << "[" << c.line << "]";
        EXPECT_EQ(reply, c.reply) << "[" << c.line << "]";
    }
}

// A configuration that no longer defines a running collect drops it, and says so.
TEST_F(CoreFixture, AReloadSaysWhichCollectsItDrops)
{
    Standard();
    Run("RUN");
    Run("COLLECT 1 web");
    Run("COLLECT 1 mail");
    std::vector<std::string> log;
    core->SetLog([&log](const std::string& line) { log.push_back(line); });
    Configure({{"fw1", "10.1.1.5", "514"}}, {{"web", "fw1", true}});
    core->SetLog({});
    EXPECT_NE(std::find(log.begin(), log.end(), "Collect web attached again"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(),
                        "Collect mail dropped: the new configuration does not define it or its equipment"),
              log.end());
    EXPECT_EQ(Run("STATUS").second, "STATUS:111000");
    Configure({{"fw1", "10.1.1.5", "514"}}, {});
    EXPECT_EQ(Run("STATUS").second, "STATUS:110000");
    EXPECT_EQ(Run("LISTCOLLECT").second, "LISTCOLLECT:10.1.1.5(fw1)[]:");
}

// A PortNumber that is no port refuses the upload, naming the equipment and the port; one that
// is already on disk opens no port (never its low 16 bits).
// An accepted upload is turned into records on its own thread; the switch takes them as they
// were prepared, unless the file on disk was replaced since (then the file is what loads).
TEST_F(CoreFixture, TheSwitchTakesThePreparedUploadOnlyWhileItsFileIsInPlace)
{
    struct SwitchCase {
        const char* what;
        bool replacedOnDisk;
        std::vector<int> ports;
        std::string list;
    };
    const SwitchCase cases[] = {
        {"as uploaded", false, {600, 601}, ":10.2.2.1:600(up1)0:10.2.2.2:601(up2)0:"},
        {"file replaced after the upload", true, {700}, ":10.3.3.3:700(disk)0:"},
    };
    for (const SwitchCase& c : cases) {
        Standard();
        Run("RUN");
        Run("COLLECT 1 web");
        const int port = FreePort();
        core->SetCommandPeer("127.0.0.1");
        std::thread up = Uploader(port, ConfigText("127.0.0.1", {{"up1", "10.2.2.1", "600"}, {"up2", "10.2.2.2", "601"}},
                                                   {{"web", "up1", true, false, false, false}}));
        const auto [code, reply] = Upload("c1_godconf.gcf " + std::to_string(port));
        up.join();
        ASSERT_EQ(code, 3) << c.what << ": " << reply;
        core->ClearConfigReplaced();
        if (c.replacedOnDisk)
            dir.Config(ConfigText("127.0.0.1", {{"disk", "10.3.3.3", "700"}}, {}));
        EXPECT_EQ(core->NextConfigurationPorts(), std::optional<std::vector<int>>(c.ports)) << c.what;
        core->LoadConfiguration();
        EXPECT_EQ(core->SyslogPorts(), c.ports) << c.what;
        EXPECT_EQ(Run("LISTEQUIP").second, c.list) << c.what;
        // The collect running before goes on where the new configuration still defines it.
        EXPECT_EQ(Run("STATUS").second, c.replacedOnDisk ? "STATUS:110000" : "STATUS:111000") << c.what;
    }
}

TEST_F(CoreFixture, PortsOutsideOneTo65535RefuseTheUploadAndOpenNothing)
{
    Standard();
    const std::string before = ReadFile(dir.cfg() / "TessaronConfiguration.gcf");
    struct PortCase {
        const char* port;
        bool accepted;
    };
    const PortCase cases[] = {{"89486", false}, {"66050", false}, {"65536", false}, {"0", false},  {"-5", false},
                              {"abc", false},   {"514x", false},  {"1", true},      {"65535", true},
                              {" 514 ", true}};
    for (const PortCase& c : cases) {
        const std::string text = ConfigText("127.0.0.1", {{"ok", "10.2.2.1", "600"}, {"fw9", "10.2.2.2", c.port}}, {});
        const int port = FreePort();
        core->SetCommandPeer("127.0.0.1");
        std::thread up = Uploader(port, text);
        const auto [code, reply] = Upload("c1_godconf.gcf " + std::to_string(port));
        up.join();
        if (c.accepted) {
            EXPECT_EQ(code, 3) << c.port << ": " << reply;
            dir.Config(before);
            continue;
        }
        EXPECT_EQ(code, 5) << c.port;
        EXPECT_EQ(reply, std::string("Upload ko - c1_godconf.gcf: the equipment fw9 has the port ") + c.port +
                             "; a port is a number from 1 to 65535");
        EXPECT_EQ(ReadFile(dir.cfg() / "TessaronConfiguration.gcf"), before) << c.port;
    }
    // Already on disk: the entry gets no record and no port, and the log says why.
    std::vector<std::string> log;
    core->SetLog([&log](const std::string& line) { log.push_back(line); });
    Configure({{"ok", "10.2.2.1", "600"}, {"fw9", "10.2.2.2", "89486"}}, {});
    core->SetLog({});
    EXPECT_EQ(core->SyslogPorts(), std::vector<int>{600});
    EXPECT_EQ(Run("LISTEQUIP").second, ":10.2.2.1:600(ok)0:");
    EXPECT_NE(std::find(log.begin(), log.end(),
                        "Equipment fw9 has no port opened: its PortNumber is not a number from 1 to 65535 [89486]"),
              log.end());
}

// The three states of an entry's port, each told apart: no PortNumber, one that is no port,
// and a port (a number or a text of digits with blanks around them).
TEST(EquipmentPort, NoneInvalidOrAPort)
{
    using State = EquipmentPortValue::State;
    GodNode none;
    none["IPAddr"].set_str("10.0.0.1");
    EXPECT_EQ(EquipmentPort(none).state, State::None);
    struct Case {
        const char* text;
        State state;
        int port;
    } cases[] = {{"514", State::Port, 514},     {" 65535 ", State::Port, 65535}, {"0", State::Invalid, 0},
                 {"65536", State::Invalid, 0}, {"-1", State::Invalid, 0},       {"", State::Invalid, 0}};
    for (const Case& c : cases) {
        GodNode entry;
        entry["PortNumber"].set_str(c.text);
        const EquipmentPortValue v = EquipmentPort(entry);
        EXPECT_EQ(v.state, c.state) << c.text;
        EXPECT_EQ(v.port, c.port) << c.text;
    }
    GodNode number;
    number["PortNumber"].set_int(-1);
    EXPECT_EQ(EquipmentPort(number).state, State::Invalid);
    number["PortNumber"].set_int(600);
    EXPECT_EQ(EquipmentPort(number).port, 600);
}

// Downloads whose clients connect and never read hold a place each; past the cap the refusal
// says so, and once their clients have gone the places are free again.
TEST_F(CoreFixture, DownloadsInProgressAreCappedAndTheirPlacesFreedWhenTheyEnd)
{
    SparseFile(dir.logs() / "big.log", 64ull << 20, "end");
    core->SetCommandPeer("127.0.0.1");
    std::atomic<int> ended{0};
    core->SetWorkNotify([&ended] { ++ended; });
    std::vector<int> clients;
    for (std::size_t i = 0; i < CollectorCore::kMaxTransfers; ++i) {
        const int port = FreePort();
        ASSERT_EQ(Run("DOWNLOAD big.log " + std::to_string(port)).second, "launched") << i;
        // A client that connects with a small window and never reads.
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        const int small = 4096;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0) << i;
        clients.push_back(fd);
        // The first bytes came: the download no longer waits for its client, it sends.
        pollfd p{fd, POLLIN, 0};
        ASSERT_EQ(::poll(&p, 1, 5000), 1) << i;
    }
    const int refusedPort = FreePort();
    const auto [code, reply] = Run("DOWNLOAD big.log " + std::to_string(refusedPort));
    EXPECT_EQ(code, -1);
    EXPECT_EQ(reply, "Download ko - " + std::to_string(CollectorCore::kMaxTransfers) +
                         " downloads are in progress; try again once one has ended");
    DwlUpl probe("127.0.0.1", refusedPort, (dir.path() / "copy").string(), 0);
    EXPECT_TRUE(probe.ErrorFlag()) << "something listens on the port of a refused download";
    for (int fd : clients) {
        linger l{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        ::close(fd);
    }
    for (int i = 0; i < 1000 && ended < static_cast<int>(CollectorCore::kMaxTransfers); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(ended, static_cast<int>(CollectorCore::kMaxTransfers));
    core->ReapTransfers();
    const int port = FreePort();
    EXPECT_EQ(Run("DOWNLOAD big.log " + std::to_string(port)).second, "launched");
    DwlUpl client("127.0.0.1", port, (dir.path() / "copy.log").string());
    EXPECT_TRUE(client.ReceiveFile());
    EXPECT_EQ(fs::file_size(dir.path() / "copy.log"), (64ull << 20) + 3);
}

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <thread>

#include "collector/CollectorCore.h"
#include "collector/CollectorTestUtil.h"
#include "common/net/DwlUpl.h"
#include "common/platform/FileOps.h"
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
        return {code, core->ReplyText()};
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
        {"PING 10.0.0.1x", 4, ""},
        {"LOGCRC x.log", 4, "CRC:.\\Logs\\x.log:0"},
        {"LOGCRC ../Cfg/Gatherholm.gcf", 4, "CRC:.\\Logs\\../Cfg/Gatherholm.gcf:0"},
        {"DOWNLOAD report 4243", -1, ""},
        {"UPLCONF report 4243", -1, ""},
        {"DOWNLOAD ../Cfg/Gatherholm.gcf 4243", -1, "Download ko - invalid file name"},
        {"UPLCONF ../x.gcf 4243", 5, "Upload ko - invalid file name"},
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
        {"COLLECT 0 web", 4, "Collect Stop ok"},
        {"STATUS", 4, "STATUS:111100"},
        {"STATUS x", 4, "STATUS:111110"},
        {"STATUS", 4, "STATUS:111110"},
        {"STOP", 2, "Stop ok"},
        {"STATUS", 4, "STATUS:011110"},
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
    EXPECT_EQ(Run("CONFCRC " + crc).second, "STATUS:010001");
    std::string upper = crc;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    ASSERT_NE(upper, crc);
    EXPECT_EQ(Run("CONFCRC " + upper).second, "STATUS:010000");
}

TEST_F(CoreFixture, LogCrcComparesWithZlib)
{
    const std::string bytes = "line one\r\nline two\r\n";
    WriteFile(dir.logs() / "fw1_org.log", bytes);
    EXPECT_EQ(Run("LOGCRC fw1_org.log").second, "CRC:.\\Logs\\fw1_org.log:" + ZlibCrcHex(bytes));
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

TEST_F(CoreFixture, SavedLinesEndInCrLf)
{
    Standard();
    Run("COLLECT 1 web");
    core->WriteLogLine("_org.log", "web", "plain");
    core->WriteLogLine("_org.log", "web", "a\nb");
    core->WriteLogLine("_org.log", "web", "c\r\nd");
    core->WriteLogLine("_org.log", "other", "not open");
    core->FlushLogs();
    EXPECT_EQ(ReadFile(dir.logs() / "web_org.log"), "plain\r\na\r\nb\r\nc\r\nd\r\n");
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
    // The stamped name is taken: the file keeps its running name.
    WriteFile(dir.logs() / ("web_org" + FileTimeStamp(*FileBirthTime(dir.logs() / "web_org.log")) + ".log"), "x");
    Run("COLLECT 0 web");
    EXPECT_EQ(ReadFile(dir.logs() / "web_org.log"), "second\r\n");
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

TEST_F(CoreFixture, FilesListsNamesSizesAndTimes)
{
    WriteFile(dir.logs() / "fw1_org.log", std::string(5000000, 'x'));
    fs::create_directories(dir.logs() / "old");
    WriteFile(dir.logs() / "old" / "a.log", "");
    const std::string reply = Run("FILES").second;
    const std::regex entry("[^,;]+,[^,;]*,\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d,\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d;");
    EXPECT_NE(reply.find("fw1_org.log,   4 882 KB,"), std::string::npos) << reply;
    EXPECT_NE(reply.find("a.log,      0 KB,"), std::string::npos) << reply;
    std::string rest = reply.substr(6);
    int count = 0;
    for (std::sregex_iterator it(rest.begin(), rest.end(), entry), end; it != end; ++it)
        ++count;
    EXPECT_EQ(count, 2);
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
    const auto [code, reply] = Run("UPLCONF c1_godconf.gcf " + std::to_string(port));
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
         "Upload ko - the configuration is not for this collector"},
        {"broken text", "smp( \"__root__\", 0 ) { str( ", false, "Upload ko - the file is not a valid configuration"},
        {"empty file", "", false, "Upload ko - the file is not a valid configuration"},
        {"reset connection", "smp( \"__root__\", 0 ) {", true, "Upload ko - recv failed with error 104"},
    };
    for (const auto& c : cases) {
        const int port = FreePort();
        core->SetCommandPeer("127.0.0.1");
        std::thread up = Uploader(port, c.bytes, c.reset);
        const auto [code, reply] = Run("UPLCONF c1_godconf.gcf " + std::to_string(port));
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
    const auto [code, reply] = Run("UPLCONF c1_godconf.gcf " + std::to_string(port));
    up.join();
    EXPECT_EQ(code, 5);
    EXPECT_EQ(reply.rfind("Upload ko - accept failed with error 110", 0), 0u) << reply;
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
    for (const NameCase& c : {NameCase{"my fw.log " + std::to_string(first), "blank inside"},
                              NameCase{"a.c 5 " + std::to_string(second) + "x", "cut name"}}) {
        const int port = std::atoi(c.args.substr(c.args.rfind(' ') + 1).c_str());
        EXPECT_EQ(Run("DOWNLOAD " + c.args).second, "launched") << c.args;
        DwlUpl client("127.0.0.1", port, (dir.path() / "copy").string());
        EXPECT_TRUE(client.ReceiveFile());
        EXPECT_EQ(ReadFile(dir.path() / "copy"), c.content) << c.args;
    }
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
    EXPECT_EQ(Run("UPLCONF c1_godconf.gcf " + std::to_string(port)).first, 3);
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

// FILES of the real gatherlyn, read as the console reads it, lists exactly what DOWNLOAD sends,
// whatever the names hold (',' and ';' included), and DOWNLOAD of each listed name sends that
// file; a file of a sub-folder is not listed, and asking for it is answered in words.
#include <gtest/gtest.h>

#include <map>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "collector/CollectorTestUtil.h"
#include "collector/ConsoleClient.h"
#include "collector/headless/CollectorProcess.h"
#include "common/net/DwlUpl.h"
#include "common/net/FilesRecords.h"

using namespace collector_test;
namespace fs = std::filesystem;

namespace {

// A Unix socket bound at a path, removed with the object.
struct UnixSocketFile {
    explicit UnixSocketFile(fs::path where) : path(std::move(where))
    {
        fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
    }
    ~UnixSocketFile()
    {
        ::close(fd);
        std::error_code ec;
        fs::remove(path, ec);
    }
    fs::path path;
    int fd = -1;
};

}  // namespace

TEST(FilesAndDownload, EveryListedNameIsDownloadedAndNothingElseIsListed)
{
    WorkDir dir;
    const int commandPort = FreePort();
    dir.StandardSettings(commandPort);
    dir.Config(ConfigText("127.0.0.1", {{"fw1", "127.0.0.1", std::to_string(FreePort(SOCK_DGRAM))}}, {}));
    CollectorProcess collector(dir);
    ASSERT_TRUE(collector.WaitForLog("Collector is ready", 30000)) << collector.Log();
    const std::map<std::string, std::string> served = {
        {"plain_org.log", "plain\r\n"},
        {"odd,comma.log", "comma\r\n"},
        {"odd;semicolon.log", "semicolon\r\n"},
        {",;,;.log", "separators only\r\n"},
        {"50%.log", "percent\r\n"},
        {"odd%2Cescape.log", "looks escaped\r\n"},
        {"my fw.log", "blank\r\n"},
        // Blanks where the command reader once merged or dropped them, and no dot at all.
        {" lead.log", "leading blank\r\n"},
        {"trail.log ", "trailing blank\r\n"},
        {"two  spaces.log", "doubled blank\r\n"},
        {"two spaces.log", "single blank, another file\r\n"},
        {"  ", "blanks only\r\n"},
        {"nodot", "no dot\r\n"},
        {"j\xc3\xb6rn \xe2\x82\xac.log", "UTF-8\r\n"},
        {"%", "a percent sign alone\r\n"},
    };
    for (const auto& [name, text] : served)
        WriteFile(dir.logs() / name, text);
    fs::create_directories(dir.logs() / "sub");
    WriteFile(dir.logs() / "sub" / "only_in_sub.log", "in a sub-folder\r\n");
    WriteFile(dir.logs() / "sub" / "plain_org.log", "the other plain\r\n");
    const UnixSocketFile socket(dir.logs() / "sock.log");   // listed by ls, never sent

    ConsoleClient console(commandPort);
    console.Command("FILES");
    const std::string reply = console.NextInfo(30000);
    ASSERT_EQ(reply.rfind("Info,FILES:", 0), 0u) << reply;
    std::map<std::string, int> listed;
    for (const FilesRecord& r : ParseFilesRecordText(reply.substr(11)))
        ++listed[r.name];
    std::map<std::string, int> expected;
    for (const auto& [name, text] : served)
        expected[name] = 1;
    EXPECT_EQ(listed, expected) << reply;

    for (const auto& [name, count] : listed) {
        const int port = FreePort();
        console.Command("DOWNLOAD " + name + " " + std::to_string(port));
        ASSERT_EQ(console.NextInfo(30000), "Info,launched") << name;
        const fs::path copy = dir.path() / "copy.log";
        DwlUpl client("127.0.0.1", port, copy.string());
        EXPECT_TRUE(client.ReceiveFile()) << name << ": " << client.ErrorText();
        EXPECT_EQ(ReadFile(copy), served.at(name)) << name;
        fs::remove(copy);
    }
    // A file of the sub-folder, by its bare name or its path: refused in words, nothing waits.
    const std::pair<std::string, std::string> refused[] = {
        {"only_in_sub.log", "Info,Download ko - only_in_sub.log: No such file or directory"},
        {"sub/only_in_sub.log",
         "Info,Download ko - sub/only_in_sub.log: only a file of the Logs folder is sent, and the name holds a "
         "folder separator"},
        {"sock.log", "Info,Download ko - sock.log: not a regular file"},
    };
    for (const auto& [name, answer] : refused) {
        const int port = FreePort();
        console.Command("DOWNLOAD " + name + " " + std::to_string(port));
        EXPECT_EQ(console.NextInfo(30000), answer) << name;
        DwlUpl client("127.0.0.1", port, (dir.path() / "copy.log").string(), 0);
        EXPECT_TRUE(client.ErrorFlag()) << name << ": something listens on the port";
    }
    EXPECT_FALSE(fs::exists(dir.path() / "copy.log"));
    EXPECT_EQ(collector.Stop(), 0);
}

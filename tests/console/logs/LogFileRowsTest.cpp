// The rows of the reference logs view: local rows, network rows from a fake collector link,
// file times, size texts and FILES replies.
#include "console/logs/CollectorFiles.h"
#include "console/logs/LogFileRows.h"

#include "support/ScratchResultFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Sets TZ for one scope.
class ZoneScope {
public:
    // The old value is copied before setenv, which may invalidate the pointer getenv returned. TZ
    // belongs to the whole process, so no other thread may work with local times while a scope is
    // alive.
    explicit ZoneScope(const char* zone)
    {
        if (const char* old = std::getenv("TZ"))
            m_old = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ZoneScope()
    {
        ::setenv("TZ", m_old.c_str(), 1);
        ::tzset();
    }

private:
    // Also the zone set at the end of the scope when TZ was not set before.
    std::string m_old = "UTC";
};

TEST(FormatFileTime, LocalTimeWithTrailingBlank)
{
    // The same instant is 11:02:03 in UTC and 13:02:03 in Paris, two hours ahead in June; the
    // December one is only one hour ahead. The last time is above 2147483647, so it needs more
    // than 32 signed bits.
    struct Case {
        const char* zone;
        std::time_t time;
        const char* text;
    } cases[] = {
        {"UTC", 0, "1970/01/01 00:00:00 "},
        {"UTC", 1086346923, "2004/06/04 11:02:03 "},
        {"Europe/Paris", 1086346923, "2004/06/04 13:02:03 "},   // summer time
        {"Europe/Paris", 1102158123, "2004/12/04 12:02:03 "},   // winter time
        {"UTC", 4102444800, "2100/01/01 00:00:00 "},            // past 2038
    };
    for (const Case& c : cases) {
        ZoneScope zone(c.zone);
        EXPECT_EQ(FormatFileTime(c.time), c.text) << c.zone << " " << c.time;
    }
}

TEST(MinimumSizeOfText, KilobyteTextsAsLowerBounds)
{
    // The result is the smallest file size the text can stand for. "2 KB" gives 2 * 1024 = 2048,
    // but "1 KB" gives 1, since a file of a single byte is already shown as 1 KB (see inst.log in
    // LocalRows). Blanks between digit groups are skipped, and a text without a number gives 0.
    struct Case {
        const char* text;
        std::uint64_t bytes;
    } cases[] = {
        {"      0 KB", 0}, {"      1 KB", 1}, {"      2 KB", 2048}, {"   1 000 KB", 1024000},
        {" 976 562 KB", 976562ull * 1024}, {"1 234 567 KB", 1234567ull * 1024}, {"", 0}, {"garbage", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MinimumSizeOfText(c.text), c.bytes) << c.text;
}

TEST(ParseFilesReply, RecordsByNameAndShortRecordsSkipped)
{
    // Records end with ';' and hold name, size, creation and modification time, split at ','.
    // "bad,1" has only two fields and is dropped without stopping the record after it. The address
    // is not in the reply; it comes from the second argument.
    const auto files = ParseFilesReply(
        "FILES:fw_org.log,      2 KB,2026/12/13 10:00:00 ,2026/12/13 11:00:00 ;bad,1;b_filt.log,      0 KB,x,y;",
        "10.0.0.1");
    ASSERT_EQ(files.size(), 2u);
    const CollectorFileInfo& fw = files.at("fw_org.log");
    EXPECT_EQ(fw.size, "      2 KB");
    EXPECT_EQ(fw.creationTime, "2026/12/13 10:00:00 ");
    EXPECT_EQ(fw.modificationTime, "2026/12/13 11:00:00 ");
    EXPECT_EQ(fw.address, "10.0.0.1");
    EXPECT_EQ(fw.fileName, "fw_org.log");
    // Times are taken as they come, without a check of their form.
    EXPECT_EQ(files.at("b_filt.log").modificationTime, "y");
    EXPECT_TRUE(ParseFilesReply("FILES:", "1.2.3.4").empty());
}

// A collector link answering from tables.
class FakeLink : public CollectorFiles {
public:
    std::vector<std::string> ips;
    std::map<std::string, std::map<std::string, CollectorFileInfo>> files;
    std::vector<std::string> ListCollectorIPs() override { return ips; }
    std::map<std::string, CollectorFileInfo> GetCollectorFiles(const std::string& ip) override
    {
        auto it = files.find(ip);
        return it == files.end() ? std::map<std::string, CollectorFileInfo>{} : it->second;
    }
    std::string GetIPLink(const std::string&) override { return "Up"; }
    bool Download(const std::string&, const std::string&, int) override { return true; }
};

TEST(NetworkRows, TextsOfEveryColumn)
{
    FakeLink link;
    link.ips = {"10.0.0.1", "10.0.0.2", "10.0.0.3"};
    auto file = [](const char* name, const char* ip) {
        return CollectorFileInfo{"      2 KB", "2026/01/02 03:04:05 ", "2026/01/02 04:05:06 ", ip, name};
    };
    // Both maps sort by key, so fw_filt.log comes before fw_org.log in the rows, whatever the
    // order here.
    link.files["10.0.0.1"] = {{"fw_org.log", file("fw_org.log", "10.0.0.1")},
                              {"fw_filt.log", file("fw_filt.log", "10.0.0.1")},
                              {"noscore.log", file("noscore.log", "10.0.0.1")},
                              {"other_org.log", file("other_org.log", "10.0.0.1")}};
    link.files["10.0.0.2"] = {{"a_b_org.log", file("a_b_org.log", "10.0.0.2")}};
    NetworkRowNames names;
    // Two entries with the same address: the first in key order names the Path.
    names.collectors = {{"alpha", "10.0.0.1"}, {"beta", "10.0.0.1"}, {"gamma", "10.0.0.9"}};
    // Keyed by the source, the start of the file name. "a_b" shows that a source may itself
    // contain '_'; cutting a_b_org.log at the first one would give "a". "other" is left out on
    // purpose, so other_org.log has no known source.
    names.collectEquipment = {{"fw", "router1"}, {"a_b", "switch"}};

    const std::vector<LogFileRow> rows = BuildNetworkRows(link, names);
    struct Expected {
        const char* name;
        const char* source;
        const char* equipment;
        const char* path;
    } expected[] = {
        {"fw_filt.log", "fw", "router1", "Network://alpha@10.0.0.1"},
        {"fw_org.log", "fw", "router1", "Network://alpha@10.0.0.1"},
        {"noscore.log", "UNKNOWN", "(UNDEFINED)", "Network://alpha@10.0.0.1"},
        {"other_org.log", "UNKNOWN", "(UNDEFINED)", "Network://alpha@10.0.0.1"},
        {"a_b_org.log", "a_b", "switch", "network://(UNDEFINED)@10.0.0.2"},
    };
    ASSERT_EQ(rows.size(), std::size(expected));
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].name, expected[i].name);
        EXPECT_EQ(rows[i].source, expected[i].source) << rows[i].name;
        EXPECT_EQ(rows[i].equipment, expected[i].equipment) << rows[i].name;
        EXPECT_EQ(rows[i].path, expected[i].path) << rows[i].name;
        EXPECT_EQ(rows[i].kind, LogRowKind::Network);
        EXPECT_EQ(rows[i].image, 1);
        EXPECT_EQ(rows[i].size, "      2 KB");
        EXPECT_EQ(rows[i].created, "2026/01/02 03:04:05 ");
        EXPECT_EQ(rows[i].modified, "2026/01/02 04:05:06 ");
        EXPECT_EQ(rows[i].comment, "");
        // Both spellings of the Path are network rows; the IP follows the first '@'.
        EXPECT_TRUE(IsNetworkPath(rows[i].path));
        EXPECT_EQ(NetworkPathIp(rows[i].path), rows[i].ip);
    }
    EXPECT_FALSE(IsNetworkPath("/var/log"));
}

TEST(LocalRows, FolderLogsAndLogListLogs)
{
    // Fixes the zone, so that the modification time below has one expected text.
    ZoneScope zone("UTC");
    tess_test::ScratchResultFolder scratch("logrows");
    ReferenceLogPlaces places{(scratch.path() / "inst").string(), (scratch.path() / "cfg").string(),
                              (scratch.path() / "res").string()};
    fs::create_directories(places.LogFilesFolder());
    fs::create_directories(places.config);
    fs::create_directories(places.install + "/logs");
    // The temporary stream is closed at the end of its statement, before the time is set; a later
    // write would replace that time with the current one.
    auto touch = [](const std::string& path, size_t bytes, std::time_t mtime) {
        std::ofstream(path) << std::string(bytes, 'x');
        fs::last_write_time(path, fs::file_time_type::clock::from_sys(std::chrono::system_clock::from_time_t(mtime)));
    };
    touch(places.LogFilesFolder() + "/trace.log", 3000, 1086346923);
    touch(places.LogFilesFolder() + "/archive.tar.gz", 0, 1086346923);
    touch(places.LogFilesFolder() + "/named.log", 10, 1086346923);
    touch(places.LogFilesFolder() + "/logfiles.ini", 10, 1086346923);
    touch(places.install + "/logs/inst.log", 1, 1086346923);
    ASSERT_TRUE(SaveReferenceLogs(places, "Named", places.LogFilesFolder() + "/named.log", "eq1", "hello"));
    ASSERT_TRUE(SaveReferenceLogs(places, "inst", places.install + "/logs/inst.log", "eq2", "c2"));
    ASSERT_TRUE(SaveReferenceLogs(places, "bare", "x.log", "eq3", ""));
    ASSERT_TRUE(SaveReferenceLogs(places, "gone", "/nonexistent/gone.log", "eq4", ""));

    std::vector<LogFileRow> rows = BuildLocalRows(places);
    // Two folder logs (trace, archive.tar.gz) and four log list entries. named.log has no second
    // row of its own because the entry "Named" covers it, and logfiles.ini is not shown as a log.
    ASSERT_EQ(rows.size(), 6u);
    std::map<std::string, LogFileRow> byName;
    for (auto& r : rows)
        byName[r.name] = r;
    // The name drops ".log" while the source keeps the whole file name; archive.tar.gz keeps its
    // ending in the name too.
    const LogFileRow& trace = byName.at("trace");
    EXPECT_EQ(trace.kind, LogRowKind::Folder);
    EXPECT_EQ(trace.source, "trace.log");
    EXPECT_EQ(trace.equipment, "(UNDEFINED)");
    EXPECT_EQ(trace.size, "      2 KB");
    EXPECT_EQ(trace.modified, "2004/06/04 11:02:03 ");
    // touch sets only the modification time, so the creation time has no fixed text to compare
    // with.
    EXPECT_FALSE(trace.created.empty());
    EXPECT_EQ(trace.path, places.LogFilesFolder());
    EXPECT_EQ(byName.at("archive.tar.gz").size, "      0 KB");
    EXPECT_EQ(byName.at("Named").equipment, "eq1");
    EXPECT_EQ(byName.at("Named").comment, "hello");
    const LogFileRow& inst = byName.at("inst");
    // The file lies outside the log files folder, so the row comes from the log list.
    EXPECT_EQ(inst.kind, LogRowKind::ListLog);
    EXPECT_EQ(inst.source, "inst.log");
    EXPECT_EQ(inst.path, places.install + "/logs");   // the ".\" form shown absolute
    // One byte already counts as 1 KB, while the 3000 bytes of trace.log are rounded down to 2 KB.
    EXPECT_EQ(inst.size, "      1 KB");
    const LogFileRow& bare = byName.at("bare");
    EXPECT_EQ(bare.source, "x.log");
    // The entry was saved with a bare file name, so there is no folder to show.
    EXPECT_EQ(bare.path, "");
    const LogFileRow& gone = byName.at("gone");
    // A log list entry whose file does not exist keeps its row, with blank size and times; an
    // empty file would show 0 KB instead.
    EXPECT_EQ(gone.size, "");
    EXPECT_EQ(gone.created, "");
    EXPECT_EQ(gone.modified, "");
}

}  // namespace

// The steps this room serves itself: Apply Query on the query runner and
// Run Tool on the file tools, through the default step hooks.

#include "JobTestSupport.h"
#include "NginxJobData.h"

#include "common/config/GodLoad.h"
#include "console/frame/HistoryManager.h"
#include "console/jobs/JobEngine.h"
#include "console/queries/QueryDefinition.h"
#include "console/results/CaptureSet.h"
#include "console/tools/FileTool.h"
#include "console/results/DictionaryReader.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <fstream>
#include <map>

using namespace job_test;
namespace fs = std::filesystem;

namespace {

// Gives each test an emptied configuration, its own result folder and the default step hooks.
// Tests replace single hooks after SetUp, and TearDown drops the whole set so that none of them
// reaches the next test.
class DefaultServices : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetConfig();
        CaptureSet::SetDefaultResultFolder(m_results.path());
        InstallDefaultJobStepServices();
    }
    void TearDown() override
    {
        JobServices() = JobStepServices{};
        ResetConfig();
    }
    std::vector<HistoryEntry> Run(JobEngine& engine, const std::string& job, const std::string& type = "",
                                  const std::string& source = "")
    {
        // Must exist before the job starts, since it collects the history entries as they are
        // written. WaitForJob returns after the job's end, so the list handed back is complete and
        // holds this run only.
        RecordedHistory history;
        EXPECT_TRUE(engine.RunJob(job, type, source, nullptr));
        engine.WaitForJob(job);
        return history.Entries();
    }
    tess_test::ScratchResultFolder m_results{"jobservices"};
};

// Counts by client of the access log's lines with status 404, by awk.
std::map<std::string, int64_t> NotFoundByClient()
{
    std::map<std::string, int64_t> counts;
    // Counts the same lines by a second way that shares no code with the query. In this log format
    // the ninth field separated by blanks is the status and the first is the client.
    std::FILE* p = ::popen(("awk '$9 == 404 {print $1}' '" + NginxLog() + "' | sort | uniq -c").c_str(), "r");
    char address[64];
    long long n = 0;
    // uniq -c prints the count before the address, and %63s leaves room for the closing zero in
    // the 64 bytes. If the command cannot be started the map stays empty, which the test using it
    // refuses.
    while (p && std::fscanf(p, "%lld %63s", &n, address) == 2)
        counts[address] = n;
    if (p)
        ::pclose(p);
    return counts;
}

}  // namespace

TEST_F(DefaultServices, QueryOnTheRunsSourceThenItsSummary)
{
    StoreNginxFormat();
    StoreClientSummary("by client");
    QueryDefinition q;
    QueryStatement s;
    s.equiptype = "(NoType)";
    s.logs = "nginx";
    s.field = "Status";
    s.fieldtype = 1;
    s.op = QOP_EQUAL;
    s.operand1 = "404";
    q.statements.push_back(s);
    // A query without a file of its own: the run has to supply one. That is why NeedsSource is
    // true below and why the same query fails when the job is started without a source.
    q.source = "[ANY] ";
    WriteQueryDefinition(q, g_god["requester"]["not found"]);
    JobEngine engine;
    engine.CreateJob("Q", "", true, true);
    engine.AddSubJob("Q", SUBJOB_APPLY_QUERY, "not found", {});
    engine.AddSubJob("Q", SUBJOB_GENERATE_SUMMARY, "by client", {});
    EXPECT_TRUE(engine.NeedsSource("Q"));
    auto h = Run(engine, "Q", "FILE", NginxLog());
    ASSERT_EQ(h.size(), 2u) << h[1].item << " " << h[1].optional;
    EXPECT_EQ(h[0].item, "Q on file " + NginxLog());
    EXPECT_EQ(h[1].action, HIST_FINISHED_SUCCESSFULLY);
    std::vector<fs::path> folders;
    for (auto& e : fs::directory_iterator(m_results.path() / "Summaries"))
        folders.push_back(e.path());
    ASSERT_EQ(folders.size(), 1u);
    std::map<std::string, int64_t> counts;
    // The summary's records are four 32-bit numbers, 16 bytes each; the first is the client's
    // address and the second its count. A read that gets less than a whole record ends the loop.
    std::ifstream in(folders[0] / "1_0_x.bin", std::ios::binary);
    uint32_t record[4];
    while (in.read(reinterpret_cast<char*>(record), sizeof record)) {
        char text[INET_ADDRSTRLEN];
        const uint32_t net = htonl(record[0]);
        inet_ntop(AF_INET, &net, text, sizeof text);
        counts[text] += record[1];
    }
    const auto expected = NotFoundByClient();
    // Without this check two empty maps would compare as equal, and the test would pass with no
    // 404 line counted.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(counts, expected);
    // The query in the configuration keeps its own source.
    EXPECT_EQ(ReadQueryDefinition(g_god["requester"]["not found"]).source, "[ANY] ");
}

TEST_F(DefaultServices, QueryWithoutTheRunsSourceFails)
{
    QueryDefinition q;
    QueryStatement s;
    s.equiptype = "(NoType)";
    s.logs = "nginx";
    q.statements.push_back(s);
    q.source = "[ANY] ";
    WriteQueryDefinition(q, g_god["requester"]["any"]);
    JobEngine engine;
    engine.CreateJob("Q", "", true, true);
    engine.AddSubJob("Q", SUBJOB_APPLY_QUERY, "any", {});
    engine.AddSubJob("Q", SUBJOB_APPLY_QUERY, "missing", {});
    auto h = Run(engine, "Q");
    // The entries are the job's start, the failed step and its end. The second step, whose query
    // does not exist, adds none, so the job stopped at the first failure.
    ASSERT_EQ(h.size(), 3u);
    EXPECT_EQ(h[1].item, "Q at stage 1 : Apply Query any");
    EXPECT_EQ(h[1].optional, "No source for this step");
}

TEST_F(DefaultServices, RunToolMergesFiles)
{
    const fs::path a = m_results.path() / "a.log", b = m_results.path() / "b.log";
    // The temporary stream is closed at the end of the statement, so the text is in the file
    // before the merge reads it.
    std::ofstream(a) << "one\n";
    std::ofstream(b) << "two\n";
    MergeToolParams p;
    p.inputFiles = {a.string(), b.string()};
    p.outputFile = (m_results.path() / "merged.log").string();
    FileTool tool;
    ASSERT_TRUE(tool.SetMergeParams("merge two", p));
    // The job step knows the tool only by its name, so the tool has to be saved under "merge two"
    // before the job runs.
    ASSERT_TRUE(tool.Save());
    JobEngine engine;
    engine.CreateJob("T", "", false, true);
    engine.AddSubJob("T", SUBJOB_RUN_TOOL, "merge two", {});
    engine.AddSubJob("T", SUBJOB_RUN_TOOL, "no such tool", {});
    auto h = Run(engine, "T");
    // The merge that worked has no entry of its own: between the job's start and its end stands
    // only the failed second step.
    ASSERT_EQ(h.size(), 3u);
    EXPECT_EQ(h[1].item, "T at stage 2 : Run Tool no such tool");
    std::ifstream merged(m_results.path() / "merged.log");
    // The extra brackets around the first iterator keep this from being read as the declaration of
    // a function.
    std::string text((std::istreambuf_iterator<char>(merged)), {});
    EXPECT_EQ(text, "one\ntwo\n");
}

// A job whose Tool step (a merge) writes the source its Filter step read, by its name, by a hard
// link or by a symbolic link to it: the step fails, its history entry names the output and why,
// and the source keeps every byte. The same merge onto a file no step reads is written.
TEST_F(DefaultServices, AToolStepNeverWritesOverASourceOfItsJob)
{
    StoreNginxFormat();
    const fs::path source = m_results.path() / "src.log";
    fs::copy_file(NginxLog(), source);
    // Read once before any case runs; after each case the source is compared with these bytes, so
    // damage by one case cannot become the measure for the next.
    const std::string sourceBytes = [&] {
        std::ifstream in(source, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }();
    const fs::path other = m_results.path() / "other.log";
    std::ofstream(other) << "other\n";
    const fs::path hard = m_results.path() / "hard.log", soft = m_results.path() / "soft.log";
    struct Case {
        fs::path output;
        std::string reason;   // what the failed step's entry holds; empty: the merge is written
    } const cases[] = {
        {source, source.string() + " (a source of the running job J, which is never written over)"},
        {hard, "hard.log ("},
        {soft, "soft.log (a link, which is never followed)"},
        {m_results.path() / "merged.log", ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output.string());
        // Each link is made only for its own case and removed after it, so the other cases run
        // with a source that has no second name.
        if (c.output == hard)
            ASSERT_EQ(::link(source.c_str(), hard.c_str()), 0);
        if (c.output == soft)
            fs::create_symlink(source, soft);
        // Gives every case its own tool, "merge 1" to "merge 4", so no case can run the settings
        // saved by an earlier one.
        const std::string tool = "merge " + std::to_string(++n);
        MergeToolParams p;
        // The merge reads another file than the filter does, so the output path is the one thing
        // that ties it to the job's source.
        p.inputFiles = {other.string()};
        p.outputFile = c.output.string();
        FileTool merge;
        ASSERT_TRUE(merge.SetMergeParams(tool, p));
        ASSERT_TRUE(merge.Save());
        JobEngine engine;
        engine.CreateJob("J", "", true, false);
        // This step comes first and makes the file a source of the job; the tool step after it is
        // then refused if its output is that file under any of its names.
        engine.AddSubJob("J", SUBJOB_APPLY_FILTER, kNginx, {"FILE", source.string()});
        engine.AddSubJob("J", SUBJOB_RUN_TOOL, tool, {});
        const auto entries = Run(engine, "J");
        std::string said;
        bool failed = false;
        // The entries are joined into one text and searched, so the check does not depend on where
        // the failed step stands in the history.
        for (const HistoryEntry& e : entries) {
            said += "[" + e.item + ": " + e.optional + "] ";
            failed = failed || e.action == HIST_FAILED;
        }
        if (c.reason.empty()) {
            EXPECT_FALSE(failed) << said;
            std::ifstream in(c.output, std::ios::binary);
            EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "other\n");
        } else {
            EXPECT_TRUE(failed) << said;
            EXPECT_NE(said.find(c.reason), std::string::npos) << said;
        }
        std::ifstream in(source, std::ios::binary);
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), sourceBytes);
        if (c.output == soft)
            EXPECT_TRUE(fs::is_symlink(soft));
        // Removing a path that does not exist is no error, so both lines can run after every case.
        // Removing a symbolic link removes the link and not the file it points to.
        fs::remove(hard);
        fs::remove(soft);
        engine.RemoveJob("J", true);
    }
}

namespace {

// The saved summary's counts by key text, read through its mapped dictionary when the key is text.
std::map<std::string, int64_t> SummaryCounts(const fs::path& folder, int32_t& keyType)
{
    GodNode sum;
    std::map<std::string, int64_t> counts;
    // If the summary cannot be loaded the result is empty and `keyType` keeps the caller's value,
    // so a caller that starts with -1 can see that no type was read.
    if (!god_load((folder / "sum.gcf").string(), sum))
        return counts;
    keyType = sum["field_param"][1]["type"].int_value();
    DictionaryReader dict;
    // Type 0 means that the first number of a record is a position in the dictionary and not a
    // value; for the addresses used here the number is the key itself.
    if (keyType == 0)
        dict.Open((folder / "1_1_x").string(), true);
    std::ifstream in(folder / "1_0_x.bin", std::ios::binary);
    uint32_t record[4];
    while (in.read(reinterpret_cast<char*>(record), sizeof record)) {
        std::string key;
        if (keyType == 0) {
            std::string_view text;
            if (dict.ReadText(static_cast<int32_t>(record[0]), text))
                key = std::string(text);
        } else {
            char text[INET_ADDRSTRLEN];
            const uint32_t net = htonl(record[0]);
            inet_ntop(AF_INET, &net, text, sizeof text);
            key = text;
        }
        // Records that end up with the same key text are added together, as when several of them
        // stand for one client.
        counts[key] += record[1];
    }
    return counts;
}

}  // namespace

TEST_F(DefaultServices, OnlyTheRulesTheJobSwitchesOnMapItsSummary)
{
    StoreNginxFormat();
    StoreClientSummary("by client");
    for (const char* name : {"net-a", "net-b"}) {
        GodNode& rule = g_god["process"]["Rule_List"][name];
        rule["header"].set_str("ANY");
        rule["source"].set_str("");
        rule["filter"].set_str(kNginx);
        rule["field"].set_str("Client");
        rule["ctgry"].set_str("(ALL TYPES)");
        rule["desc"].set_str("");
        rule["type"].set_int(3);
        rule["status"].set_int(1);  // on in the configuration: off in every job until a step switches it
        GodNode& cond = rule["conds"].push_back();
        cond["op"].set_str("IPMASK");
        cond["val1"].set_str(std::string(name) == "net-a" ? "127.0.0.3" : "127.0.0.7");
        cond["val2"].set_str("");
        cond["level 0"].set_str(std::string(name) == "net-a" ? "subnet-a" : "subnet-b");
    }
    JobEngine engine;
    // Both jobs run in one engine on the same log and differ only in the step that switches net-a
    // on, so a difference between their summaries comes from that step.
    for (bool mapped : {false, true}) {
        const std::string job = mapped ? "mapped" : "plain";
        engine.CreateJob(job, "", true, true);
        if (mapped)
            engine.AddSubJob(job, SUBJOB_RUN_DATAMAPPING, "net-a", {"Enable"});
        engine.AddSubJob(job, SUBJOB_APPLY_FILTER, kNginx, {"FILE", NginxLog()});
        engine.AddSubJob(job, SUBJOB_GENERATE_SUMMARY, "by client", {});
        auto h = Run(engine, job);
        ASSERT_EQ(h.back().action, HIST_FINISHED_SUCCESSFULLY) << (h.size() > 1 ? h[1].optional : "");
    }
    std::map<std::string, fs::path> folders;
    // Keyed by the first five letters of the folder's name, which start with the job's: "plain"
    // stays whole and "mapped" becomes "mappe".
    for (auto& e : fs::directory_iterator(m_results.path() / "Summaries"))
        folders[e.path().filename().string().substr(0, 5)] = e.path();
    ASSERT_EQ(folders.size(), 2u);
    std::map<std::string, int64_t> expected;
    {
        std::ifstream log(NginxLog());
        std::string line;
        while (std::getline(log, line))
            expected[line.substr(0, line.find(' '))] += 1;
    }
    // Starts at -1, a value neither check below accepts, so a summary that did not load cannot
    // pass as one with a known type.
    int32_t type = -1;
    EXPECT_EQ(SummaryCounts(folders["plain"], type), expected);
    EXPECT_EQ(type, 3);  // no rule on: the client stays an address
    const auto mapped = SummaryCounts(folders["mappe"], type);
    EXPECT_EQ(type, 0);  // a field with an active rule is listed as text
    // net-a (switched on by the job) maps its addresses; net-b, on in the configuration, does not.
    ASSERT_TRUE(mapped.count("subnet-a"));
    EXPECT_FALSE(mapped.count("subnet-b"));
    EXPECT_EQ(mapped.at("127.0.0.7"), expected.at("127.0.0.7"));
    // `total` adds up all keys and `merged` all but "subnet-a". Since no line may be lost by the
    // mapping, the first is the log's 1150 lines and what is left after taking off `merged` is the
    // count of "subnet-a".
    int64_t total = 0, merged = 0;
    for (const auto& [key, n] : mapped) {
        total += n;
        if (key != "subnet-a") {
            EXPECT_EQ(n, expected.at(key)) << key;
            merged += n;
        }
    }
    EXPECT_EQ(total, 1150);
    EXPECT_EQ(mapped.at("subnet-a"), 1150 - merged);
    EXPECT_FALSE(mapped.count("127.0.0.3"));
}

TEST_F(DefaultServices, ReportOfTheRunsSummaryByTheGenerator)
{
    StoreNginxFormat();
    StoreClientSummary("by client");
    GodNode& def = g_god["process"]["Report_List"]["daily"];
    def["name"].set_str("daily");
    GodNode& table = def["report_item"][0];
    table["type"].set_str("Table");
    table["tuple_num"].set_int(0);
    table["sum"].set_str("by client");
    GodNode& note = def["report_item"][1];
    note["type"].set_str("Notes");
    note["notes"].set_str("from the job");
    note["source"].set_str("User input");
    // The number of items is stored as text and has to agree with the two entries, 0 and 1, filled
    // in above.
    def["nb_item"].set_str("2");
    // Replaces one of the hooks SetUp installed; the name has to come out in the finished report,
    // as the last check shows.
    JobServices().userName = [] { return std::string("analyst"); };
    JobEngine engine;
    engine.CreateJob("R", "", true, true);
    engine.AddSubJob("R", SUBJOB_APPLY_FILTER, kNginx, {"FILE", NginxLog()});
    // The report's table asks for the summary "by client" by name, so this step has to stand
    // before the report step that uses it.
    engine.AddSubJob("R", SUBJOB_GENERATE_SUMMARY, "by client", {});
    engine.AddSubJob("R", SUBJOB_GENERATE_REPORT, "daily", {});
    auto h = Run(engine, "R");
    ASSERT_EQ(h.back().action, HIST_FINISHED_SUCCESSFULLY) << (h.size() > 1 ? h[1].item + " " + h[1].optional : "");
    std::vector<fs::path> reports;
    for (auto& e : fs::directory_iterator(m_results.path() / "Reports"))
        reports.push_back(e.path());
    ASSERT_EQ(reports.size(), 1u);
    // rfind with position 0 tests for a beginning. The folder's name starts with the job, the
    // number of the step and the report: R, step 3, daily. What follows is left open.
    EXPECT_EQ(reports[0].filename().string().rfind("R-3 daily ", 0), 0u);
    std::string pages;
    for (auto& e : fs::directory_iterator(reports[0])) {
        if (e.path().extension() != ".html")
            continue;
        std::ifstream in(e.path());
        // The pages are joined because the texts looked for may stand on different ones.
        pages += std::string((std::istreambuf_iterator<char>(in)), {});
    }
    EXPECT_NE(pages.find("127.0.0.3"), std::string::npos);  // a client of the run's summary
    // The note was entered as "from the job"; its blanks are written to the page as non-breaking
    // spaces, so the plain text would not be found.
    EXPECT_NE(pages.find("from&nbsp;the&nbsp;job"), std::string::npos);
    // The report names the user the job worked for.
    EXPECT_NE(pages.find(" by analyst</span>"), std::string::npos);
}

// A filter step on a named pipe or a folder fails at once and says what the path names; the
// job does not wait on the pipe.
TEST_F(DefaultServices, AFilterStepOnAPipeOrAFolderSaysWhatItIs)
{
    StoreNginxFormat();
    const fs::path fifo = m_results.path() / "fifo.log";
    // Opening a pipe for reading normally blocks until somebody opens it for writing. A step that
    // simply opened the path would hang here, and WaitForJob with it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);   // nobody ever writes to it
    const fs::path folder = m_results.path() / "logs";
    fs::create_directories(folder);
    const std::pair<fs::path, const char*> cases[] = {
        {fifo, "a named pipe, not a regular file"},
        {folder, "a folder, not a regular file"},
    };
    for (const auto& [path, what] : cases) {
        JobEngine engine;
        engine.CreateJob("J", "", true, false);
        engine.AddSubJob("J", SUBJOB_APPLY_FILTER, kNginx, {"FILE", path.string()});
        const auto entries = Run(engine, "J");
        // Start, failed step and end, so entry 1 is the one with the reason.
        ASSERT_EQ(entries.size(), 3u) << path;
        EXPECT_EQ(entries[1].action, HIST_FAILED);
        EXPECT_EQ(entries[1].optional, "Cannot open the file : " + path.string() + " (" + what + ")");
        engine.RemoveJob("J", true);
    }
}

// Every failed step says why in its history entry, also those whose hook reports nothing but a
// false: a missing tool or action, a query whose file is gone, a capture that cannot be started.
TEST_F(DefaultServices, EveryFailedStepRecordsWhy)
{
    StoreNginxFormat();
    QueryDefinition q;
    QueryStatement s;
    s.equiptype = "(NoType)";
    s.logs = "nginx";
    s.field = "Status";
    s.fieldtype = 1;
    s.op = QOP_EQUAL;
    s.operand1 = "404";
    q.statements.push_back(s);
    // Unlike "[ANY] " this names a file of its own, so the step gets past the lack of a run source
    // and fails on opening a path that does not exist.
    q.source = "[FLE] /no/such/access.log";
    WriteQueryDefinition(q, g_god["requester"]["gone"]);
    g_god["alert"]["actions"].make_smp();
    // A result folder whose tmp is a file: no capture file can be made there.
    const fs::path blocked = m_results.path() / "blocked";
    fs::create_directories(blocked);
    std::ofstream(blocked / "tmp") << "not a folder";
    // The path is captured by value, so the hook holds its own copy. It stands for every case
    // below, but only the filter step's expected reason is about starting a capture.
    JobServices().resultFolder = [blocked] { return blocked.string(); };

    struct Case {
        SubJob step;
        const char* reason;   // the start of the recorded reason
    } const cases[] = {
        {{SUBJOB_RUN_TOOL, "no tool", {}}, "No tool no tool"},
        {{SUBJOB_RUN_ACTION, "no action", {}}, "No action no action"},
        {{SUBJOB_APPLY_QUERY, "gone", {}}, "Cannot open source log : /no/such/access.log (No such file or directory)"},
        {{SUBJOB_APPLY_FILTER, kNginx, {"FILE", NginxLog()}}, "Cannot start the capture of the run : "},
    };
    for (const Case& c : cases) {
        JobEngine engine;
        engine.CreateJob("J", "", true, false);
        engine.AddSubJob("J", c.step.type, c.step.name, c.step.params);
        const auto entries = Run(engine, "J");
        ASSERT_EQ(entries.size(), 3u) << c.reason;
        EXPECT_EQ(entries[1].action, HIST_FAILED);
        // Only the beginning is compared, because the capture's reason goes on with a detail that
        // the table leaves open.
        EXPECT_EQ(entries[1].optional.rfind(c.reason, 0), 0u) << entries[1].optional;
        // The job list learns the same from the engine.
        EXPECT_EQ(engine.GetLastFailure("J"), "at stage 1 : " + GetSubJobKindName(c.step.type) + " " + c.step.name +
                                                  " : " + entries[1].optional);
        engine.RemoveJob("J", true);
    }
}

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

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <fstream>
#include <map>

using namespace job_test;
namespace fs = std::filesystem;

namespace {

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
    std::FILE* p = ::popen(("awk '$9 == 404 {print $1}' '" + NginxLog() + "' | sort | uniq -c").c_str(), "r");
    char address[64];
    long long n = 0;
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
    std::ifstream in(folders[0] / "1_0_x.bin", std::ios::binary);
    uint32_t record[4];
    while (in.read(reinterpret_cast<char*>(record), sizeof record)) {
        char text[INET_ADDRSTRLEN];
        const uint32_t net = htonl(record[0]);
        inet_ntop(AF_INET, &net, text, sizeof text);
        counts[text] += record[1];
    }
    const auto expected = NotFoundByClient();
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
    ASSERT_EQ(h.size(), 3u);
    EXPECT_EQ(h[1].item, "Q at stage 1 : Apply Query any");
    EXPECT_EQ(h[1].optional, "No source for this step");
}

TEST_F(DefaultServices, RunToolMergesFiles)
{
    const fs::path a = m_results.path() / "a.log", b = m_results.path() / "b.log";
    std::ofstream(a) << "one\n";
    std::ofstream(b) << "two\n";
    MergeToolParams p;
    p.inputFiles = {a.string(), b.string()};
    p.outputFile = (m_results.path() / "merged.log").string();
    FileTool tool;
    ASSERT_TRUE(tool.SetMergeParams("merge two", p));
    ASSERT_TRUE(tool.Save());
    JobEngine engine;
    engine.CreateJob("T", "", false, true);
    engine.AddSubJob("T", SUBJOB_RUN_TOOL, "merge two", {});
    engine.AddSubJob("T", SUBJOB_RUN_TOOL, "no such tool", {});
    auto h = Run(engine, "T");
    ASSERT_EQ(h.size(), 3u);
    EXPECT_EQ(h[1].item, "T at stage 2 : Run Tool no such tool");
    std::ifstream merged(m_results.path() / "merged.log");
    std::string text((std::istreambuf_iterator<char>(merged)), {});
    EXPECT_EQ(text, "one\ntwo\n");
}

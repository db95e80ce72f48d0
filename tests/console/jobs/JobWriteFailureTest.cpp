// A job step whose capture file cannot be written (the file size limit
// reached, as on a full disk) fails, and the job's history names the file:
// filters and signatures on the apply loop, queries on the query runner.

#include "JobTestSupport.h"

#include "console/frame/HistoryManager.h"
#include "console/jobs/JobEngine.h"
#include "console/queries/QueryDefinition.h"
#include "console/results/CaptureSet.h"
#include "support/FileSizeLimit.h"
#include "support/TestPaths.h"
#include "NginxJobData.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using namespace job_test;

namespace {

class JobWriteFailure : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetConfig();
        CaptureSet::SetDefaultResultFolder(results.path());
        InstallDefaultJobStepServices();
        JobServices().installFolder = [] { return std::string(TESS_SOURCE_DIR); };
    }
    void TearDown() override
    {
        JobServices() = JobStepServices{};
        ResetConfig();
    }
    tess_test::ScratchResultFolder results{"jobs"};
};

TEST_F(JobWriteFailure, StepsFailWithTheFileInTheHistory)
{
    StoreNginxFormat();
    g_god["Logs"]["Signatures"]["web"]["FilterList"].set_str(std::string(kNginx) + ";");
    QueryDefinition q;
    QueryStatement ok;
    ok.equiptype = "(NoType)";
    ok.logs = "nginx";
    ok.field = "Status";
    ok.fieldtype = 1;
    ok.op = QOP_EQUAL;
    ok.operand1 = "200";
    q.statements.push_back(ok);
    q.source = "[ANY] ";
    WriteQueryDefinition(q, g_god["requester"]["ok"]);
    // The access log twenty times over: captures of 300 KB and more.
    const auto log = results.path() / "access.log";
    {
        std::ifstream in(NginxLog(), std::ios::binary);
        const std::string once((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::ofstream out(log, std::ios::binary);
        for (int i = 0; i < 20; ++i)
            out << once;
    }
    struct Case {
        const char* job;
        int type;
        const char* name;
        const char* stage;
    } cases[] = {
        {"F", SUBJOB_APPLY_FILTER, kNginx, "Apply Filter"},
        {"S", SUBJOB_APPLY_SIGNATURE, "web", "Apply Signature"},
        {"Q", SUBJOB_APPLY_QUERY, "ok", "Apply Query"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stage);
        RecordedHistory history;
        JobEngine engine;
        engine.CreateJob(c.job, "", true, false);
        const bool query = c.type == SUBJOB_APPLY_QUERY;
        // A query reads the run's source; the other steps name their own.
        engine.AddSubJob(c.job, c.type, c.name,
                         query ? std::vector<std::string>{} : std::vector<std::string>{"FILE", log.string()});
        {
            tess_test::FileSizeLimit limit(128 * 1024);
            ASSERT_TRUE(limit.Set());
            ASSERT_TRUE(engine.RunJob(c.job, query ? "FILE" : "", query ? log.string() : "", nullptr));
            engine.WaitForJob(c.job);
        }
        const auto entries = history.Entries();
        ASSERT_GE(entries.size(), 2u);
        EXPECT_EQ(entries[1].action, HIST_FAILED);
        EXPECT_EQ(entries[1].item, std::string(c.job) + " at stage 1 : " + c.stage + " " + c.name);
        const std::string& reason = entries[1].optional;
        EXPECT_EQ(reason.rfind("Cannot write the file : " + (results.path() / "tmp").string() + "/VF", 0), 0u)
            << reason;
        EXPECT_TRUE(reason.ends_with(".bin")) << reason;
    }
}

} // namespace

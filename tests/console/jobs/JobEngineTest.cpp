// The job engine: storage, runs and their history, pause and stop, and the
// filter and summary steps end to end on a real access log.

#include "JobTestSupport.h"

#include "common/config/GodLoad.h"
#include "common/logformat/FilterStore.h"
#include "console/frame/HistoryManager.h"
#include "console/jobs/JobEngine.h"
#include "console/frame/StatusChanges.h"
#include "console/jobs/JobStatusText.h"
#include "console/jobs/JobSummary.h"
#include "console/results/CaptureSet.h"
#include "console/results/SummaryFolder.h"
#include "support/TestPaths.h"
#include "NginxJobData.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

using namespace job_test;
namespace fs = std::filesystem;

namespace {

// `awk '{print $1}' | sort | uniq -c` of a log.
std::map<std::string, int64_t> CountClientsWithAwk(const std::string& log)
{
    // Counts the lines of each client with shell tools, to have a result that owes nothing to the
    // code under test. If the command cannot be started the map is empty.
    std::map<std::string, int64_t> counts;
    // uniq counts runs of equal neighbours, so the sort before it is needed.
    const std::string command = "awk '{print $1}' '" + log + "' | sort | uniq -c";
    std::FILE* p = ::popen(command.c_str(), "r");
    if (!p)
        return counts;
    char address[64];
    long long n = 0;
    // Each line is a count and an address. %63s leaves room for the terminator in the 64 bytes,
    // and the loop ends at the end of the output or at a line that does not give both values.
    while (std::fscanf(p, "%lld %63s", &n, address) == 2)
        counts[address] = n;
    ::pclose(p);
    return counts;
}

// Gives each test a fresh configuration, a scratch folder for saved results and a recorded
// history.
class JobEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetConfig();
        // Summaries are saved below this folder, so a test that lists it sees only the results of
        // its own runs.
        CaptureSet::SetDefaultResultFolder(m_results.path());
        JobServices().installFolder = [] { return std::string(TESS_SOURCE_DIR); };
    }
    void TearDown() override
    {
        // Tests put lambdas in here that refer to their own local variables. They must not stay
        // behind for the next test.
        JobServices() = JobStepServices{};
        ResetConfig();
    }
    // The item texts of the entries with the given action, in the order they were recorded.
    std::vector<std::string> Items(int action) const
    {
        std::vector<std::string> out;
        for (const HistoryEntry& e : m_history.Entries())
            if (e.action == action)
                out.push_back(e.item);
        return out;
    }
    std::vector<int> Actions() const
    {
        std::vector<int> out;
        for (const HistoryEntry& e : m_history.Entries())
            out.push_back(e.action);
        return out;
    }
    // Runs a job to its end on the calling test's behalf, then checks that the engine shows it as
    // not running: idle, with stage -1. A failed ASSERT in here leaves this helper but not the
    // test that called it.
    void RunAndWait(JobEngine& engine, const std::string& job, const std::string& type = "",
                    const std::string& source = "")
    {
        ASSERT_TRUE(engine.RunJob(job, type, source, nullptr));
        engine.WaitForJob(job);
        EXPECT_EQ(engine.GetJobStatus(job), JOB_IDLE);
        EXPECT_EQ(engine.GetJobStage(job), -1);
    }

    tess_test::ScratchResultFolder m_results{"jobs"};
    // Collects the history entries of the whole test; a test with several runs clears it in
    // between or works with a history of its own.
    RecordedHistory m_history;
};

}  // namespace

// Stores jobs by hand with missing and wrongly typed values, then checks what the engine makes of
// them.
TEST_F(JobEngineTest, LoadingReadsTheStoredFormAsSpecified)
{
    GodNode& list = g_god["process"]["Job_List"];
    GodNode& a = list["A"];
    a["Comment"].set_str("first");
    a["StopOnFailure"].set_int(0);
    // Any value other than 0 counts as true, so 7 reads as true.
    a["DeleteResultsOnFailure"].set_int(7);
    GodNode& steps = a["Jobs"];
    GodNode& s0 = steps.push_back();
    s0["Type"].set_int(5);
    s0["Name"].set_str("alert1");
    s0["Params"].push_back().set_str("Enable");
    s0["Params"].push_back().set_int(3);  // not text: skipped
    GodNode& s1 = steps.push_back();
    // A step without a type is left out and the steps after it move up: "sum" is stored third but
    // loaded as the step at index 1.
    s1["Name"].set_str("no type");  // skipped
    GodNode& s2 = steps.push_back();
    s2["Type"].set_int(8);
    s2["Name"].set_str("sum");
    GodNode& b = list["B"];
    // A comment that is not text reads as an empty one.
    b["Comment"].set_int(4);
    // B also lacks the delete option and the step list, which load as true and as no steps.
    b["StopOnFailure"].set_str("0");  // not an int: true
    list["C"].set_int(1);             // not a job
    // Built after the configuration is filled, because the engine loads the jobs when it is
    // constructed.
    JobEngine engine;
    std::vector<std::string> names;
    engine.ListJobs(names);
    EXPECT_EQ(names, (std::vector<std::string>{"A", "B"}));
    struct Row {
        const char* job;
        const char* comment;
        bool stop, del;
        int steps;
    } const rows[] = {{"A", "first", false, true, 2}, {"B", "", true, true, 0}};
    for (const Row& r : rows) {
        bool stop = false, del = false;
        EXPECT_EQ(engine.GetJobComment(r.job), r.comment) << r.job;
        ASSERT_TRUE(engine.GetJobOptions(r.job, stop, del));
        EXPECT_EQ(stop, r.stop) << r.job;
        EXPECT_EQ(del, r.del) << r.job;
        EXPECT_EQ(engine.GetSubJobCount(r.job), r.steps) << r.job;
    }
    int32_t type = 0;
    std::string item;
    std::vector<std::string> params;
    int64_t total = 0, current = 0;
    ASSERT_TRUE(engine.GetSubJob("A", 0, type, item, params, total, current));
    EXPECT_EQ(type, 5);
    EXPECT_EQ(item, "alert1");
    EXPECT_EQ(params, std::vector<std::string>{"Enable"});
    // Three steps are stored but two were loaded, so index 2 is already past the end.
    EXPECT_FALSE(engine.GetSubJob("A", 2, type, item, params, total, current));
    // Unknown jobs are answered with a value and not with an error: -1 for the status and the step
    // count, an empty text for the comment.
    EXPECT_EQ(engine.GetJobStatus("missing"), -1);
    EXPECT_EQ(engine.GetJobComment("missing"), "");
    EXPECT_EQ(engine.GetSubJobCount("missing"), -1);
    // C is in the list as a number, not a job, so it does not exist for the engine.
    EXPECT_FALSE(engine.JobExists("C"));
}

TEST_F(JobEngineTest, CreatedJobsAreSavedAndLoadBack)
{
    {
        // This engine is gone before the checks, so what they read can come only from the
        // configuration.
        JobEngine engine;
        ASSERT_TRUE(engine.CreateJob("J", "c", false, true));
        // A name in use is refused, and the check of the comment below shows that the first job
        // was kept.
        EXPECT_FALSE(engine.CreateJob("J", "again", true, true));
        // Returns the index of the new step, counted from 0, or -1 when there is no such job.
        EXPECT_EQ(engine.AddSubJob("J", SUBJOB_APPLY_FILTER, "f", {"FILE", ".\\a.log"}), 0);
        EXPECT_EQ(engine.AddSubJob("J", SUBJOB_RUN_RULE, "r", {"Enable"}), 1);
        EXPECT_EQ(engine.AddSubJob("missing", 0, "f", {}), -1);
    }
    GodNode& saved = g_god["process"]["Job_List"]["J"];
    EXPECT_EQ(saved["Comment"].str_value(), "c");
    // The options are stored as integers, so false is saved as 0.
    EXPECT_EQ(saved["StopOnFailure"].int_value(), 0);
    EXPECT_EQ(saved["Jobs"][1]["Type"].int_value(), SUBJOB_RUN_RULE);
    JobEngine again;
    int32_t type = 0;
    std::string item;
    std::vector<std::string> params;
    int64_t total = 0, current = 0;
    ASSERT_TRUE(again.GetSubJob("J", 0, type, item, params, total, current));
    // The path comes back exactly as given. It is not turned into a full path when saved or
    // loaded.
    EXPECT_EQ(params, (std::vector<std::string>{"FILE", ".\\a.log"}));
    EXPECT_TRUE(again.RemoveJob("J", false));
    EXPECT_FALSE(g_god["process"]["Job_List"].has_key("J"));
    EXPECT_EQ(Items(HIST_DELETE), std::vector<std::string>{"J"});
    // The job is already gone, so the second removal finds nothing.
    EXPECT_FALSE(again.RemoveJob("J", false));
}

TEST_F(JobEngineTest, AJobWithoutStepsFinishesSuccessfully)
{
    JobEngine engine;
    engine.CreateJob("empty", "", true, true);
    // Subscribed before the run, so that the changes it announces are collected. The callback does
    // nothing because the test fetches them itself with TakePending.
    StatusSubscription monitor({StatusTopic::Job}, [] {});
    RunAndWait(engine, "empty");
    // The process monitor heard of the run.
    EXPECT_EQ(monitor.TakePending()[StatusTopic::Job], std::set<std::string>{"empty"});
    // With no step to fail, the run goes straight from its start to a successful end.
    EXPECT_EQ(Actions(), (std::vector<int>{HIST_RUN, HIST_FINISHED_SUCCESSFULLY}));
    EXPECT_EQ(Items(HIST_RUN), std::vector<std::string>{"empty"});
}

// A run that a scheduler task starts is recorded with the task that started it.
TEST_F(JobEngineTest, ARunStartedByATaskNamesTheTaskInTheHistory)
{
    {
        // A separate engine makes the job and saves it, so that the engine with the scheduler
        // finds it when it loads.
        JobEngine maker;
        ASSERT_TRUE(maker.CreateJob("job1", "", true, true));
    }
    const int64_t now = SchedTimeOf(2026, 12, 9, 10, 0);
    GodNode& t = g_god["process"]["Scheduler"]["task"][0];
    t["name"].set_str("nightly");
    t["item"].set_str("job1");
    t["priority"].set_str("Normal");
    t["sdate"].set_str(std::to_string(now));
    // The end date is one day after the start, so the clock's fixed time lies inside the task's
    // period.
    t["edate"].set_str(std::to_string(now + kSchedDay));
    t["Imed"].set_int(1);
    t["NoEnd"].set_int(1);
    // Declared before the engine that is given its address, so it outlives the engine. The time
    // stays at now, whatever the real date is.
    ManualClock clock(now);
    JobEngine engine(&clock);
    // The start-now task runs at the scheduler's first pass.
    for (int i = 0; i < 1000 && Items(HIST_RUN).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The run entry is written at the start, so wait for the end before looking at the history.
    engine.WaitForJob("job1");
    std::vector<HistoryEntry> runs;
    for (const HistoryEntry& e : m_history.Entries())
        if (e.action == HIST_RUN)
            runs.push_back(e);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].module, "Jobs");
    EXPECT_EQ(runs[0].item, "job1");
    EXPECT_EQ(runs[0].optional, "Started by the task nightly");
    // A run started by hand names no task.
    RunAndWait(engine, "job1");
    // Collects both runs in order: the scheduled one names its task, and the one started by hand
    // has an empty text.
    std::vector<std::string> optional;
    for (const HistoryEntry& e : m_history.Entries())
        if (e.action == HIST_RUN)
            optional.push_back(e.optional);
    EXPECT_EQ(optional, (std::vector<std::string>{"Started by the task nightly", ""}));
}

// Runs the same four steps with and without the stop option. Step 1 names an alert that does not
// exist, step 2 succeeds, step 3 is a kind that jobs do not offer and step 4 has an unknown kind.
TEST_F(JobEngineTest, FailedStepsAreRecordedAndStopTheRunByTheOption)
{
    g_god["alert"]["alerts"]["a1"]["status"].set_str("On");
    struct Row {
        const char* job;
        bool stopOnFailure;
        std::vector<int> actions;
    } const rows[] = {
        // A run that stops at its failed step ends as failed, not as a Stop nobody pressed.
        {"S", true, {HIST_RUN, HIST_FAILED, HIST_FAILED}},
        {"G", false, {HIST_RUN, HIST_FAILED, HIST_FAILED, HIST_FAILED, HIST_FINISHED}},
    };
    for (const Row& r : rows) {
        // A history for each row, so that the entries of the two runs do not mix.
        RecordedHistory history;
        JobEngine engine;
        const std::string job = r.job;
        engine.CreateJob(job, "", r.stopOnFailure, false);
        engine.AddSubJob(job, SUBJOB_RUN_RULE, "nope", {"Enable"});
        engine.AddSubJob(job, SUBJOB_RUN_RULE, "a1", {"Enable"});
        engine.AddSubJob(job, SUBJOB_GENERATE_CHART, "chart", {});
        // No step kind has the number 42, so its kind name is empty. This is why the item text
        // below has two blanks before "odd".
        engine.AddSubJob(job, 42, "odd", {});
        RunAndWait(engine, job);
        auto entries = history.Entries();
        std::vector<int> actions;
        for (auto& e : entries)
            actions.push_back(e.action);
        EXPECT_EQ(actions, r.actions) << job;
        ASSERT_GE(entries.size(), 2u);
        EXPECT_EQ(entries[1].module, "Jobs");
        // The texts count stages from 1, while GetSubJob and the observer count them from 0.
        EXPECT_EQ(entries[1].item, job + " at stage 1 : Run Rule nope");
        EXPECT_EQ(entries[1].optional, "No alert nope");
        if (r.stopOnFailure) {
            // Run, the failed step, and the end of the run, which repeats the stage and the
            // reason.
            ASSERT_EQ(entries.size(), 3u);
            EXPECT_EQ(entries[2].item, job);
            EXPECT_EQ(entries[2].optional, "Stopped at stage 1 : Run Rule nope : No alert nope");
        } else {
            // Successful steps leave no entry. Stage 2 passed, so the entry after stage 1 is that
            // of stage 3.
            ASSERT_EQ(entries.size(), 5u);
            EXPECT_EQ(entries[2].item, job + " at stage 3 : Generate Chart chart");
            EXPECT_EQ(entries[2].optional, "Generate Chart is not available in jobs");
            EXPECT_EQ(entries[3].item, job + " at stage 4 :  odd");
        }
        // Nothing is written back to the configuration.
        EXPECT_EQ(g_god["alert"]["alerts"]["a1"]["status"].str_value(), "On");
    }
}

TEST_F(JobEngineTest, RunNeedsAnIdleJobAndNamesItsSource)
{
    JobEngine engine;
    engine.CreateJob("J", "", true, true);
    // ANY means that the step reads the source given to RunJob, so the job cannot do its work
    // without one.
    engine.AddSubJob("J", SUBJOB_APPLY_FILTER, kNginx, {"ANY"});
    EXPECT_TRUE(engine.NeedsSource("J"));
    EXPECT_FALSE(engine.RunJob("missing", "", "", nullptr));
    // Started like the scheduler does: no source, so the ANY step fails.
    RunAndWait(engine, "J");
    // The source is appended even when it is empty, which leaves the blank at the end.
    EXPECT_EQ(Items(HIST_RUN), std::vector<std::string>{"J on file "});
    auto entries = m_history.Entries();
    // The start, the failed step and the failed end, as this job stops at its first failure.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[1].optional, "No source for this step");
}

TEST_F(JobEngineTest, ObserverHearsEachStageAndTheEnd)
{
    // The calls come from the run's thread. The vector needs no lock because the test reads it
    // after WaitForJob, when the last call has returned.
    struct Recorder : JobObserver {
        std::vector<std::string> calls;
        void OnJobStageStarted(const std::string& job, int stage) override
        {
            calls.push_back(job + " " + std::to_string(stage));
        }
        void OnJobEnded(const std::string& job) override { calls.push_back(job + " end"); }
    } recorder;
    g_god["process"]["Rule_List"]["r1"]["status"].set_int(1);
    JobEngine engine;
    engine.CreateJob("J", "", true, true);
    // The parameter is accepted in either case: both this step and the next succeed.
    engine.AddSubJob("J", SUBJOB_RUN_DATAMAPPING, "r1", {"enable"});
    engine.AddSubJob("J", SUBJOB_RUN_DATAMAPPING, "r1", {"Enable"});
    ASSERT_TRUE(engine.RunJob("J", "", "", &recorder));
    engine.WaitForJob("J");
    // Stages are counted from 0 here, and the end is told once, after the last stage.
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"J 0", "J 1", "J end"}));
    EXPECT_EQ(Items(HIST_FINISHED_SUCCESSFULLY), std::vector<std::string>{"J"});
}

// Filters a real access log, saves a count by client and compares it with the same count made by
// awk. In between, the saved description is checked field by field, as other readers depend on it.
TEST_F(JobEngineTest, FilterThenSummaryEqualsAwk)
{
    StoreNginxFormat();
    StoreClientSummary("by client");
    JobEngine engine;
    engine.CreateJob("nightly", "", true, true);
    engine.AddSubJob("nightly", SUBJOB_APPLY_FILTER, kNginx, {"FILE", NginxLog()});
    engine.AddSubJob("nightly", SUBJOB_GENERATE_SUMMARY, "by client", {});
    RunAndWait(engine, "nightly");
    auto entries = m_history.Entries();
    // The message looks at the size first, because a history with one entry has no second one to
    // print.
    ASSERT_EQ(entries.size(), 2u) << (entries.size() > 1 ? entries[1].item + " / " + entries[1].optional : "");
    EXPECT_EQ(entries[1].action, HIST_FINISHED_SUCCESSFULLY);

    // The saved summary, read back with the configuration reader.
    const auto folders = [&] {
        std::vector<fs::path> out;
        for (auto& e : fs::directory_iterator(m_results.path() / "Summaries"))
            out.push_back(e.path());
        return out;
    }();
    ASSERT_EQ(folders.size(), 1u);
    // The folder name starts with the job, the stage counted from 1 and the summary's name. rfind
    // from position 0 tests for that beginning.
    EXPECT_EQ(folders[0].filename().string().rfind("nightly-2 by client ", 0), 0u);
    GodNode sum;
    ASSERT_TRUE(god_load((folders[0] / "sum.gcf").string(), sum));
    EXPECT_EQ(sum["filter_name"].str_value(), kNginx);
    EXPECT_EQ(sum["comment"].str_value(), "Generated by Job \"nightly\"");
    EXPECT_EQ(sum["is_mapped"].int_value(), 1);
    EXPECT_EQ(sum["nb_field"].int_value(), 1);
    // "[Filter Event]", Client, Method, Status: Time (hh:mm:ss) is no summary field.
    ASSERT_EQ(sum["field_param"].size(), 4u);
    EXPECT_EQ(sum["field_param"][1]["field_name"].str_value(), "Client");
    // Position and ID differ after a field that is left out: Method is at position 2 of the list
    // but has ID 3, because Time comes before it in the format.
    EXPECT_EQ(sum["field_param"][2]["field_ID"].int_value(), 3);
    GodNode& tuple = sum["tuple_list"][0];
    EXPECT_EQ(tuple["function_name"].str_value(), "COUNT");
    // The summaries view reads it too.
    SummaryDescription description;
    ASSERT_TRUE(ReadSummaryDescription(folders[0] / "sum.gcf", description));
    EXPECT_TRUE(description.isMapped);
    ASSERT_EQ(description.tuples.size(), 1u);
    // Index 1 points into the field list checked above, so the tuple counts by Client.
    EXPECT_EQ(description.tuples[0].fieldsIdx, std::vector<int32_t>{1});
    const fs::path result = folders[0] / "1_0_x.bin";
    ASSERT_TRUE(fs::exists(result));
    // A record takes 16 bytes, so the file size gives the number of lines: 320 bytes would be 20.
    EXPECT_EQ(tuple["nb_line"].int_value(), static_cast<int32_t>(fs::file_size(result) / 16));

    // Independent reading of the records: client word, count, first and last time.
    std::map<std::string, int64_t> counts;
    std::ifstream in(result, std::ios::binary);
    uint32_t record[4];
    while (in.read(reinterpret_cast<char*>(record), sizeof record)) {
        char text[INET_ADDRSTRLEN];
        // Stored in host order, while inet_ntop expects network order.
        const uint32_t net = htonl(record[0]);
        inet_ntop(AF_INET, &net, text, sizeof text);
        // Added rather than assigned, so an address that had more than one record would still
        // compare correctly.
        counts[text] += record[1];
    }
    const auto expected = CountClientsWithAwk(NginxLog());
    // awk's map is empty when its command could not be started. Without this check, two empty maps
    // would pass as equal.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(counts, expected);
}

// A mapping rule on Time (a field no summary keys on) and a summary definition COUNT(Method): the
// job's saved summary lists its fields as the summary dialog's save does over the same result, so
// the tuple names Method and counts the methods (the rewritten Time stays out of the list).
TEST_F(JobEngineTest, AMappedFieldLeavesTheSummarysFieldsAsTheViewSavesThem)
{
    StoreNginxFormat();
    GodNode& d = g_god["process"]["Summary_List"]["by method"];
    d["src_type"].set_int(3);
    d["filter_name"].set_str(kNginx);
    GodNode& wanted = d["tuple_list"].push_back();
    wanted["function_name"].set_str("COUNT");
    wanted["fields_idx"].push_back().set_int(2);   // [Filter Event], Client, Method, Status
    // Reports Time as mapped without a mapping rule being stored, so the test depends on the
    // summary code alone.
    JobServices().isFieldMapped = [](const std::string&, const std::string& field, const std::string&,
                                     const GodNode*) { return field == "Time"; };
    JobEngine engine;
    engine.CreateJob("night", "", true, true);
    engine.AddSubJob("night", SUBJOB_APPLY_FILTER, kNginx, {"FILE", NginxLog()});
    engine.AddSubJob("night", SUBJOB_GENERATE_SUMMARY, "by method", {});
    RunAndWait(engine, "night");
    JobServices().isFieldMapped = nullptr;
    auto entries = m_history.Entries();
    ASSERT_EQ(entries.size(), 2u) << (entries.size() > 1 ? entries[1].item + " / " + entries[1].optional : "");
    std::vector<fs::path> folders;
    for (auto& e : fs::directory_iterator(m_results.path() / "Summaries"))
        folders.push_back(e.path());
    ASSERT_EQ(folders.size(), 1u);
    SummaryDescription description;
    ASSERT_TRUE(ReadSummaryDescription(folders[0] / "sum.gcf", description));
    std::vector<std::string> names;
    for (const SummaryFieldParam& f : description.fields)
        names.push_back(f.fieldName);
    // The order matters as much as the names, because a tuple refers to its fields by position in
    // this list.
    EXPECT_EQ(names, (std::vector<std::string>{"[Filter Event]", "Client", "Method", "Status"}));
    ASSERT_EQ(description.tuples.size(), 1u);
    // Index 2 means Method only as long as Time stays out. With Time in the list, position 2 would
    // be Time and the summary would seem to count times.
    ASSERT_EQ(description.tuples[0].fieldsIdx, std::vector<int32_t>{2});
    EXPECT_EQ(description.fields[2].fieldName, "Method");
    // The same list the summary dialog's save makes of the format's fields.
    const auto listed = SummaryFieldList("[Filter Event]",
                                         {{"Client", FF_IPV4}, {"Time", FF_TIME_HMS}, {"Method", FF_VARIABLE_STRING},
                                          {"Status", FF_DECIMAL}},
                                         [](const std::string& field) { return field == "Time"; });
    // Has to stop the test when the sizes differ, since the loop below uses one index for both
    // lists.
    ASSERT_EQ(listed.size(), description.fields.size());
    for (size_t i = 0; i < listed.size(); ++i) {
        EXPECT_EQ(listed[i].name, description.fields[i].fieldName);
        EXPECT_EQ(listed[i].id, description.fields[i].fieldId);
    }
}

// The summary reads a capture of its format made by an earlier step of the same run. With no such
// step, it fails and names the format it looked for.
TEST_F(JobEngineTest, SummaryWithoutACaptureOfItsFormatFails)
{
    StoreNginxFormat();
    StoreClientSummary("by client");
    JobEngine engine;
    engine.CreateJob("J", "", true, true);
    engine.AddSubJob("J", SUBJOB_GENERATE_SUMMARY, "by client", {});
    RunAndWait(engine, "J");
    auto entries = m_history.Entries();
    // Run, the failed step and the failed end: the job was made to stop on failure.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[1].item, "J at stage 1 : Generate Summary by client");
    EXPECT_EQ(entries[1].optional, "No capture of (NoType)->nginx in this run");
}

TEST_F(JobEngineTest, SummaryOfItsOwnFileAndResultsDeletedOnFailure)
{
    StoreNginxFormat();
    // This definition names a log of its own, so the step needs no filter step before it.
    StoreClientSummary("own", 1, NginxLog());
    for (bool del : {false, true}) {
        JobEngine engine;
        const std::string job = del ? "deleting" : "keeping";
        // Without the stop option both summaries are saved before the chart step fails, and the
        // run still goes to its end. Whether the two results are kept then depends on the last
        // flag.
        engine.CreateJob(job, "", false, del);
        engine.AddSubJob(job, SUBJOB_GENERATE_SUMMARY, "own", {});
        engine.AddSubJob(job, SUBJOB_GENERATE_SUMMARY, "own", {});
        engine.AddSubJob(job, SUBJOB_GENERATE_CHART, "c", {});
        RunAndWait(engine, job);
        // A run that went on past a failed step ends as finished, not as finished successfully.
        EXPECT_EQ(Items(HIST_FINISHED).back(), job);
    }
    std::vector<std::string> left;
    for (auto& e : fs::directory_iterator(m_results.path() / "Summaries"))
        left.push_back(e.path().filename().string());
    ASSERT_EQ(left.size(), 2u);  // only the keeping job's two summaries, stages 1 and 2
    // directory_iterator gives no particular order, so sort before comparing by position.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left[0].rfind("keeping-1 own ", 0), 0u);
    EXPECT_EQ(left[1].rfind("keeping-2 own ", 0), 0u);
}

// Nobody can answer a question during a job run, so an empty file has to pass without one.
TEST_F(JobEngineTest, AnEmptyFileIsReadAsZeroLinesWithoutAQuestion)
{
    StoreNginxFormat();
    const fs::path empty = m_results.path() / "empty.log";
    // Opening the stream creates the file with zero bytes.
    std::ofstream(empty).close();
    ScriptedPrompt prompt;
    // The previous prompt is kept and put back before the local one goes out of scope.
    Prompt* previous = installPrompt(&prompt);
    JobEngine engine;
    engine.CreateJob("J", "", true, true);
    engine.AddSubJob("J", SUBJOB_APPLY_FILTER, kNginx, {"FILE", empty.string()});
    // This format does not exist, so the step fails. Its entry for stage 2 shows that the run got
    // past the empty file, as the job stops at its first failure.
    engine.AddSubJob("J", SUBJOB_APPLY_FILTER, "no such format", {"FILE", empty.string()});
    RunAndWait(engine, "J");
    installPrompt(previous);
    EXPECT_TRUE(prompt.asked.empty());
    auto entries = m_history.Entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[1].item, "J at stage 2 : Apply Filter no such format");
    EXPECT_NE(entries[1].optional.find("Error reading filter"), std::string::npos) << entries[1].optional;
}

TEST_F(JobEngineTest, PauseHoldsTheFilterBetweenLinesUntilResumed)
{
    StoreNginxFormat();
    JobEngine engine;
    // Written on the run's thread and read by the test's, hence atomic.
    std::atomic<int64_t> highest{0};
    JobServices().beforeLine = [&](int64_t line) {
        highest = line;
        // Pauses from inside the step, on the run's own thread, so the line where the step is held
        // is known exactly.
        if (line == 5) {
            EXPECT_TRUE(engine.PauseJob("J"));
        }
    };
    engine.CreateJob("J", "", true, true);
    engine.AddSubJob("J", SUBJOB_APPLY_FILTER, kNginx, {"FILE", NginxLog()});
    ASSERT_TRUE(engine.RunJob("J", "", "", nullptr));
    while (engine.GetJobStatus("J") != JOB_PAUSED)
        std::this_thread::yield();
    EXPECT_FALSE(engine.StopJob("J"));   // a paused job is resumed first
    // A paused run still counts as running, so the job cannot be started a second time.
    EXPECT_FALSE(engine.RunJob("J", "", "", nullptr));
    // Gives a step that was not really held the time to read on, which would raise highest above
    // 5.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(highest.load(), 5);
    ASSERT_TRUE(engine.ResumeJob("J"));
    engine.WaitForJob("J");
    // The log has 1150 lines: after the resume the step read on to the last one.
    EXPECT_EQ(highest.load(), 1150);
    EXPECT_EQ(Items(HIST_FINISHED_SUCCESSFULLY), std::vector<std::string>{"J"});
}

// A filter step whose log shrank while it was read, or whose records end in
// lone carriage returns, still succeeds, and the entry that ends the run says
// so, naming the stage; a run whose logs were whole says nothing.
TEST_F(JobEngineTest, TheRunsEndEntryTellsWhatItsAppliesNoticed)
{
    StoreNginxFormat();
    std::string whole;
    {
        // Read in binary so that the line ends keep their exact bytes, which are what this test is
        // about.
        std::ifstream in(NginxLog(), std::ios::binary);
        whole.assign(std::istreambuf_iterator<char>(in), {});
    }
    const fs::path log = m_results.path() / "access.log";
    struct Case {
        const char* name;
        std::string bytes;
        bool shrink;
        std::string told;
    };
    std::string crOnly = whole.substr(0, 2000);
    // Every line feed of this piece becomes a carriage return. The case adds one line feed at the
    // end, the only one in the file.
    std::replace(crOnly.begin(), crOnly.end(), '\n', '\r');
    const Case cases[] = {
        {"whole", whole, false, ""},
        {"shrank", whole, true, "Stage 1 : Apply Filter " + std::string(kNginx) + " : The log file shrank"},
        {"lone CR", crOnly + "\n", false, "carriage returns (CR) without one"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case looks at its entries by position, so those of the case before have to go.
        m_history.Clear();
        {
            // Writes the log anew each time, since the shrinking case cuts the file down.
            std::ofstream out(log, std::ios::binary | std::ios::trunc);
            out << c.bytes;
        }
        JobEngine engine;
        JobServices().beforeLine = [&](int64_t line) {
            // Cuts the file to 100 bytes while the step is reading it, at its fifth line.
            if (c.shrink && line == 5)
                fs::resize_file(log, 100);
        };
        engine.CreateJob("J", "", true, true);
        engine.AddSubJob("J", SUBJOB_APPLY_FILTER, kNginx, {"FILE", log.string()});
        RunAndWait(engine, "J");
        const auto entries = m_history.Entries();
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[1].action, HIST_FINISHED_SUCCESSFULLY);
        // A whole log has to give an empty text. For the others it is enough that the text
        // contains the expected words.
        if (c.told.empty())
            EXPECT_EQ(entries[1].optional, "");
        else
            EXPECT_NE(entries[1].optional.find(c.told), std::string::npos) << entries[1].optional;
    }
}

TEST_F(JobEngineTest, DestroyingTheEngineEndsAPausedRun)
{
    StoreNginxFormat();
    // Held by a pointer so that the test can destroy the engine in the middle of a run.
    auto engine = std::make_unique<JobEngine>();
    JobServices().beforeLine = [&](int64_t line) {
        if (line == 3)
            engine->PauseJob("J");
    };
    engine->CreateJob("J", "", true, true);
    engine->AddSubJob("J", SUBJOB_APPLY_FILTER, kNginx, {"FILE", NginxLog()});
    engine->AddSubJob("J", SUBJOB_RUN_RULE, "never reached", {});
    ASSERT_TRUE(engine->RunJob("J", "", "", nullptr));
    // The pause is made on the run's thread, so wait until it shows before the engine is
    // destroyed.
    while (engine->GetJobStatus("J") != JOB_PAUSED)
        std::this_thread::yield();
    // A paused run counts as a running job.
    EXPECT_TRUE(engine->IsAnyJobRunning());
    engine.reset();  // returns: the run leaves its step and ends
    SUCCEED();
}

TEST_F(JobEngineTest, StopEndsTheRunBeforeItsNextStep)
{
    StoreNginxFormat();
    JobEngine engine;
    // The stop comes from inside the first step, so it is certain to arrive while that step is
    // running.
    JobServices().beforeLine = [&](int64_t line) {
        if (line == 2) {
            EXPECT_TRUE(engine.StopJob("J"));
        }
    };
    g_god["alert"]["alerts"]["a"]["status"].set_str("On");
    engine.CreateJob("J", "", true, true);
    engine.AddSubJob("J", SUBJOB_APPLY_FILTER, kNginx, {"FILE", NginxLog()});
    engine.AddSubJob("J", SUBJOB_GENERATE_CHART, "c", {});
    RunAndWait(engine, "J");
    // The filter read its file to the end; the failing chart step never ran. The run was cut
    // short: it ends as stopped at the step the stop came in, never as successful.
    EXPECT_EQ(Actions(), (std::vector<int>{HIST_RUN, HIST_STOP}));
    ASSERT_EQ(m_history.Entries().size(), 2u);
    const std::string at = "at stage 1 : Apply Filter " + std::string(kNginx);
    EXPECT_EQ(m_history.Entries()[1].item, "J");
    EXPECT_EQ(m_history.Entries()[1].optional, "Stopped " + at);
    // The same text as in the history but starting in lower case, because the status text puts it
    // after "Last run".
    EXPECT_EQ(engine.GetLastFailure("J"), "stopped " + at);
    EXPECT_EQ(JobStatusText(engine, "J"), "Idle - Last run stopped " + at);
}

// Every run the engine's end cuts short (a log off, the end of the console) and every run that
// StopAllJobs stops, a paused one too, ends as stopped at the step it reached.
TEST_F(JobEngineTest, RunsCutShortByTheEndOfTheEngineOrStopAllAreRecordedAsStopped)
{
    StoreNginxFormat();
    // Two ways to cut a paused run short: destroying the engine and StopAllJobs. Both must end it
    // as stopped, but they leave different entries.
    for (const bool byStopAll : {false, true}) {
        m_history.Clear();
        auto engine = std::make_unique<JobEngine>();
        std::atomic<bool> paused{false};
        JobServices().beforeLine = [&](int64_t line) {
            if (line == 2 && !paused.exchange(true))
                engine->PauseJob("J");
        };
        engine->CreateJob("J", "", true, true);
        engine->AddSubJob("J", SUBJOB_APPLY_FILTER, kNginx, {"FILE", NginxLog()});
        engine->AddSubJob("J", SUBJOB_RUN_RULE, "never reached", {});
        ASSERT_TRUE(engine->RunJob("J", "", "", nullptr));
        while (engine->GetJobStatus("J") != JOB_PAUSED)
            std::this_thread::yield();
        EXPECT_EQ(engine->RunningJobs(), std::vector<std::string>{"J"});
        if (byStopAll) {
            engine->StopAllJobs();
            // The run ends on its own thread, so the list of running jobs can be checked only
            // after this wait. Destroying the engine waits by itself.
            engine->WaitForJob("J");
            EXPECT_TRUE(engine->RunningJobs().empty());
        } else {
            engine.reset();
        }
        // The hook refers to variables of this pass of the loop, so it is removed before they go.
        JobServices().beforeLine = nullptr;
        const auto entries = m_history.Entries();
        ASSERT_FALSE(entries.empty());
        EXPECT_EQ(entries.front().action, HIST_RUN);
        EXPECT_EQ(entries.back().action, HIST_STOP) << byStopAll;
        // StopAllJobs lets the step end and starts no further one; the end of the engine cancels
        // the step where it is (the step says so), and the run ends as stopped there.
        const std::string at = "Stopped at stage 1 : Apply Filter " + std::string(kNginx);
        if (byStopAll) {
            EXPECT_EQ(entries.size(), 2u);
            EXPECT_EQ(entries.back().optional, at);
        } else {
            // One entry more than with StopAllJobs: the cancelled step records its own failure
            // between the start and the stop.
            ASSERT_EQ(entries.size(), 3u);
            EXPECT_EQ(entries[1].action, HIST_FAILED);
            // Compares the beginning only, as the reason given by the step follows it.
            EXPECT_EQ(entries.back().optional.rfind(at + "; it had failed at stage 1", 0), 0u)
                << entries.back().optional;
        }
        for (const auto& e : entries)
            EXPECT_NE(e.action, HIST_FINISHED_SUCCESSFULLY);
    }
}

// The entries of a run that a scheduler task started are recorded under the task, not under
// whoever is logged in; a run started by hand under the logged-in user.
TEST_F(JobEngineTest, TheEntriesOfARunAreRecordedUnderWhoOrWhatStartedIt)
{
    std::vector<std::pair<std::string, int>> logins;   // login ("" = the user), action
    // The two hooks below may be called from a run's thread as well as the test's, so they share
    // one lock.
    std::mutex lock;
    JobServices().history = [&](int action, const std::string&, const std::string&, const std::string&) {
        std::lock_guard hold(lock);
        logins.emplace_back("", action);
    };
    // Called with a login for the runs that a task started, while the plain hook above gets the
    // others. Both append to one list, which keeps the order between them.
    JobServices().historyAs = [&](const std::string& login, int action, const std::string&, const std::string&,
                                  const std::string&) {
        std::lock_guard hold(lock);
        logins.emplace_back(login, action);
    };
    JobEngine engine;
    engine.CreateJob("J", "", true, true);
    engine.AddSubJob("J", SUBJOB_RUN_RULE, "nope", {"Enable"});
    // The last argument names the task that starts the run. It becomes the login "task:hourly" on
    // each entry of that run.
    ASSERT_TRUE(engine.RunJob("J", "", "", nullptr, "hourly"));
    engine.WaitForJob("J");
    ASSERT_TRUE(engine.RunJob("J", "", "", nullptr));
    engine.WaitForJob("J");
    // Three entries for each run: the start, the failed step and the failed end, as the job stops
    // on failure.
    const std::vector<std::pair<std::string, int>> expected = {
        {"task:hourly", HIST_RUN}, {"task:hourly", HIST_FAILED}, {"task:hourly", HIST_FAILED},
        {"", HIST_RUN},            {"", HIST_FAILED},            {"", HIST_FAILED}};
    EXPECT_EQ(logins, expected);
}

TEST_F(JobEngineTest, ResultNamesNeverReuseAFolderNorLeaveIt)
{
    const fs::path folder = m_results.path() / "Summaries";
    fs::create_directories(folder / "x");
    // Both x and its first numbered variant are taken, so the search has to go on to (3).
    fs::create_directories(folder / "x (2)");
    // A name that is free is returned unchanged, without a number.
    EXPECT_EQ(FreshResultName(folder, "y"), "y");
    EXPECT_EQ(FreshResultName(folder, "x"), "x (3)");
    // Names that hold a separator or mean a folder itself would lead out of the results folder.
    // They give a result that tests as false and not a changed name.
    for (const char* bad : {"../x", "a/b", "..", "."})
        EXPECT_FALSE(FreshResultName(folder, bad)) << bad;
}

TEST_F(JobEngineTest, AFailedSaveFailsTheStepAndLeavesNoFolder)
{
    StoreNginxFormat();
    StoreClientSummary("by client");
    // A field without a format: the summary's description cannot be written.
    GodNode& data = g_god["Logs"]["Filters"][0]["Data"];
    data.push_back()["Name"].set_str("broken");
    JobEngine engine;
    // Results are not deleted on failure here, so an empty folder at the end has to come from the
    // failed save itself.
    engine.CreateJob("J", "", true, false);
    engine.AddSubJob("J", SUBJOB_APPLY_FILTER, kNginx, {"FILE", NginxLog()});
    engine.AddSubJob("J", SUBJOB_GENERATE_SUMMARY, "by client", {});
    RunAndWait(engine, "J");
    auto entries = m_history.Entries();
    ASSERT_EQ(entries.size(), 3u);
    // The filter step before it passed; the failure belongs to the summary step.
    EXPECT_EQ(entries[1].item, "J at stage 2 : Generate Summary by client");
    EXPECT_NE(entries[1].optional.find("has no name or format"), std::string::npos) << entries[1].optional;
    // Either is right: the parent folder was not made at all, or it was left empty.
    EXPECT_TRUE(!fs::exists(m_results.path() / "Summaries") || fs::is_empty(m_results.path() / "Summaries"));
}

TEST_F(JobEngineTest, SignatureStreamsAreSummarisedByTheirOwnFiles)
{
    StoreNginxFormat();
    {
        // A format that no line of the log matches, listed first in the signature.
        apply_test::OwnedFormat o;
        std::snprintf(o.format.Name, sizeof o.format.Name, "(NoType)->never");
        std::snprintf(o.format.WordSeparators, sizeof o.format.WordSeparators, " ");
        FieldDef& f = o.Add("Marker", FF_VARIABLE_STRING);
        std::strcpy(f.Prefix, "NO-SUCH-MARKER ");
        f.WordCount = 1;
        // The marker is mandatory and no line contains it, so no line can match this format.
        f.Mandatory = 1;
        ScriptedPrompt prompt;
        Prompt* previous = installPrompt(&prompt);
        // The local prompt is installed just for this save and replaced right after it, before it
        // goes out of scope.
        ASSERT_TRUE(saveFilter(&o.format));
        installPrompt(previous);
    }
    // The order gives the stream numbers: the format that matches is second, so its lines come
    // from stream 2.
    g_god["Logs"]["Signatures"]["web"]["FilterList"].set_str("(NoType)->never;(NoType)->nginx;");
    StoreClientSummary("by client");
    JobEngine engine;
    engine.CreateJob("S", "", true, true);
    engine.AddSubJob("S", SUBJOB_APPLY_SIGNATURE, "web", {"FILE", NginxLog()});
    engine.AddSubJob("S", SUBJOB_GENERATE_SUMMARY, "by client", {});
    RunAndWait(engine, "S");
    auto entries = m_history.Entries();
    ASSERT_EQ(entries.size(), 2u) << entries[1].item << " / " << entries[1].optional;
    std::vector<fs::path> folders;
    for (auto& e : fs::directory_iterator(m_results.path() / "Summaries"))
        folders.push_back(e.path());
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_TRUE(fs::exists(folders[0] / "1_0_x.bin"));  // named after stream 1 whatever stream it came from
    std::map<std::string, int64_t> counts;
    std::ifstream in(folders[0] / "1_0_x.bin", std::ios::binary);
    uint32_t record[4];
    while (in.read(reinterpret_cast<char*>(record), sizeof record)) {
        char text[INET_ADDRSTRLEN];
        const uint32_t net = htonl(record[0]);
        inet_ntop(AF_INET, &net, text, sizeof text);
        counts[text] += record[1];
    }
    // No line matches the first format, so the summary of the second stream has to cover the whole
    // log.
    EXPECT_EQ(counts, CountClientsWithAwk(NginxLog()));
}

// The engine reports a run as idle while the observer is still being told of its end. A restart at
// that moment has to wait for that call, but without holding the mutex that the call itself needs.
TEST_F(JobEngineTest, ARestartWaitsForTheLastRunsObserverWithoutHoldingTheEngine)
{
    struct Slow : JobObserver {
        JobEngine* engine = nullptr;
        std::atomic<int> ended{0};
        void OnJobStageStarted(const std::string&, int) override {}
        void OnJobEnded(const std::string& job) override
        {
            // Keeps the first run's thread inside this call long enough for the restart to meet it
            // there.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            // If the restart waited while holding the mutex, this call could not return and both
            // threads would wait for each other.
            EXPECT_EQ(engine->GetJobStage(job), -1);  // takes the engine's mutex
            ++ended;
        }
    } slow;
    JobEngine engine;
    slow.engine = &engine;
    engine.CreateJob("J", "", true, true);
    ASSERT_TRUE(engine.RunJob("J", "", "", &slow));
    // Polls the status on purpose. WaitForJob would also wait for the observer, and the restart
    // would then come too late to test anything.
    while (engine.GetJobStatus("J") != JOB_IDLE)
        std::this_thread::yield();
    ASSERT_TRUE(engine.RunJob("J", "", "", &slow));  // while the first run's thread is in OnJobEnded
    engine.WaitForJob("J");
    // Both ends have been told by the time WaitForJob returns.
    EXPECT_EQ(slow.ended.load(), 2);
}

TEST_F(JobEngineTest, LogSourcesAreReadThroughTheReferenceLogs)
{
    StoreNginxFormat();
    // Knows one log. An empty path means there is no such reference log.
    JobServices().resolveReferenceLog = [](const std::string& name) {
        return name == "web" ? NginxLog() : std::string();
    };
    JobEngine engine;
    engine.CreateJob("L", "", false, true);
    engine.AddSubJob("L", SUBJOB_APPLY_FILTER, kNginx, {"LOG", "web"});
    engine.AddSubJob("L", SUBJOB_APPLY_FILTER, kNginx, {"LOG", "unknown"});
    // Takes its source from the run, which is started below on the log web.
    engine.AddSubJob("L", SUBJOB_APPLY_FILTER, kNginx, {"ANY"});
    RunAndWait(engine, "L", "LOG", "web");
    auto entries = m_history.Entries();
    // Start, the failure of stage 2 and the end. Stages 1 and 3 add no entry, so both LOG and ANY
    // found the log.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].item, "L on file web");
    EXPECT_EQ(entries[1].item, "L at stage 2 : Apply Filter " + std::string(kNginx));
    EXPECT_EQ(entries[1].optional, "Cannot get the reference log unknown");
    int32_t type = 0;
    std::string item;
    std::vector<std::string> params;
    int64_t total = 0, current = 0;
    ASSERT_TRUE(engine.GetSubJob("L", 0, type, item, params, total, current));
    EXPECT_EQ(current, 1150);  // the last step read the whole log
}

// The result of each job's last run, read back from the history of earlier sessions.
TEST(JobHistory, LastFailuresComeFromTheLastEndedRunOfEachJob)
{
    // One name begins another to show that entries are matched by the whole job name: "web 2 at
    // stage 1" must not count for web. "never" has no entries and so gets no result.
    const std::vector<std::string> jobs = {"web", "web 2", "never"};
    struct Case {
        const char* what;
        // Action, item and text of each entry, oldest first.
        std::vector<JobHistoryRecord> records;
        std::map<std::string, std::string> expected;
    };
    // In the expected maps an empty text means that the last run succeeded, while a missing job
    // means that nothing is known. A run without an end entry leaves its job missing, and so does
    // a job that is not in the list. When several steps failed, the first one is kept.
    const Case cases[] = {
        {"a run cut short by a stop",
         {{"Run", "web", ""}, {"Stop", "web", "Stopped at stage 1 : Apply Collect c1"}},
         {{"web", "stopped at stage 1 : Apply Collect c1"}}},
        {"a failed run ended by its stop, as older histories have it",
         {{"Run", "web", ""}, {"Failed", "web at stage 2 : Run Tool t : No tool t", "No tool t"}, {"Stop", "web", ""}},
         {{"web", "at stage 2 : Run Tool t : No tool t : No tool t"}}},
        {"a run that stopped at its failed step",
         {{"Run", "web", ""},
          {"Failed", "web at stage 2 : Run Tool t", "No tool t"},
          {"Failed", "web", "Stopped at stage 2 : Run Tool t : No tool t"}},
         {{"web", "at stage 2 : Run Tool t : No tool t"}}},
        {"the end of a stopped run whose step entry was lost",
         {{"Run", "web", ""}, {"Failed", "web", "Stopped at stage 2 : Run Tool t : No tool t"}},
         {{"web", "at stage 2 : Run Tool t : No tool t"}}},
        {"the first failed step of a run that went on",
         {{"Run", "web on file a.log", ""},
          {"Failed", "web at stage 1 : Run Rule r : No alert r", "No alert r"},
          {"Failed", "web at stage 3 : Run Tool t : No tool t", "No tool t"},
          {"Finished", "web", ""}},
         {{"web", "at stage 1 : Run Rule r : No alert r : No alert r"}}},
        {"a successful run after a failed one",
         {{"Run", "web", ""}, {"Failed", "web at stage 1 : Run Rule r : No alert r", "x"}, {"Stop", "web", ""},
          {"Run", "web", ""}, {"Finished Successfully", "web", ""}},
         {{"web", ""}}},
        {"a name that begins another job's name",
         {{"Run", "web 2", ""}, {"Failed", "web 2 at stage 1 : Run Rule r : No alert r", "y"}, {"Stop", "web 2", ""},
          {"Run", "web", ""}, {"Finished Successfully", "web", ""}},
         {{"web 2", "at stage 1 : Run Rule r : No alert r : y"}, {"web", ""}}},
        {"a run without its end, and entries of jobs no longer there",
         {{"Run", "gone", ""}, {"Failed", "gone at stage 1 : Run Rule r : No alert r", "z"}, {"Stop", "gone", ""},
          {"Run", "web", ""}, {"Failed", "web at stage 1 : Run Rule r : No alert r", "z"}},
         {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LastFailuresFromHistory(c.records, jobs), c.expected) << c.what;
}


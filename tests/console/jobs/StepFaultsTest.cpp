// Each kind of job step against the command a person runs by hand, with one
// fault put in its way: the step fails with the message the command shows,
// the run ends as failed (its last history entry says so, with no Stop nobody
// pressed), and the job list learns the same reason from the engine.

#include "JobTestSupport.h"
#include "NginxJobData.h"

#include "common/platform/Prompt.h"
#include "console/collectors/LiveCollects.h"
#include "console/filters/ApplyFilterEngine.h"
#include "console/frame/HistoryManager.h"
#include "console/jobs/JobEngine.h"
#include "console/reports/ReportGeneration.h"
#include "console/results/CaptureSet.h"
#include "console/results/CaptureSetRegistry.h"
#include "console/results/ResultSetFile.h"
#include "console/results/SummaryRun.h"
#include "console/tools/FileTool.h"
#include "tests/console/reports/ReportTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <regex>
#include <stdexcept>
#include <thread>

using namespace job_test;
using namespace report_test;
namespace fs = std::filesystem;

namespace {

class StepFaults : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetConfig();
        CaptureSet::SetDefaultResultFolder(results.path());
        InstallDefaultJobStepServices();
        JobServices().resultFolder = [this] { return results.path().string(); };
        StoreTools();
        StoreNginxFormat();
        g_god["Logs"]["Signatures"]["web"]["FilterList"].set_str(std::string(kNginx) + ";");
        StoreClientSummary("by client");
    }
    void TearDown() override
    {
        JobServices() = JobStepServices{};
        ResetConfig();
    }
    fs::path Missing() const { return results.path() / "gone" / "access.log"; }
    // Stored tools whose input is gone (saved first, as a fresh configuration takes them).
    void StoreTools()
    {
        const std::string missing = Missing().string();
        MergeToolParams m;
        m.inputFiles = {NginxLog(), missing};
        m.outputFile = (results.path() / "merged.log").string();
        FileTool t;
        ASSERT_TRUE(t.SetMergeParams("merge", m));
        ASSERT_TRUE(t.Save());
        SplitToolParams s;
        s.inputFile = missing;
        s.outputDirectory = results.path().string();
        s.outputNamePrefix = "part";
        s.argument = 3;
        FileTool u;
        ASSERT_TRUE(u.SetSplitParams("split", s));
        ASSERT_TRUE(u.Save());
        UnzipToolParams z;
        z.inputFiles = {(results.path() / "gone.zip").string()};
        z.outputDirectory = (results.path() / "unzipped").string();
        FileTool v;
        ASSERT_TRUE(v.SetUnzipParams("unzip", z));
        ASSERT_TRUE(v.Save());
    }

    // What the prompt was asked while `command` ran: the message a person sees.
    static std::string Shown(const std::function<void()>& command)
    {
        ScriptedPrompt prompt;
        Prompt* previous = installPrompt(&prompt);
        command();
        installPrompt(previous);
        return prompt.asked.empty() ? std::string() : prompt.asked.front().text;
    }
    // The interactive apply of the nginx format or the "web" signature to `file`.
    static std::string InteractiveApply(ApplyRunMode mode, const std::string& file)
    {
        return Shown([&] {
            ApplyRequest req;
            req.mode = mode;
            req.itemName = kNginx;
            req.signatureName = "web";
            req.sourcePath = file;
            ApplyControl control;
            ApplyCounters counters;
            ApplyFilterEngine engine(req, control, counters);
            EXPECT_FALSE(engine.Run());
        });
    }
    // A stored file tool run as its editor runs it: the text of its end box.
    static std::string InteractiveTool(const std::string& name)
    {
        FileTool tool;
        EXPECT_TRUE(tool.Load(name));
        const bool ok = tool.Run(nullptr, nullptr);
        EXPECT_FALSE(ok);
        return tool.EndMessage(ok);
    }

    tess_test::ScratchResultFolder results{"stepfaults"};
};

struct FaultCase {
    const char* kind;
    std::vector<SubJob> steps;          // the last one meets the fault
    std::function<void()> fault;         // puts the fault in place before the run
    std::function<std::string()> interactive;   // the message of the command by hand
};

// A failure text with the name of the report it failed to make left out: a job makes its own
// result of a report definition ("<job>-<stage> <report> <date>") where Generate remakes the
// definition's own, and each names the report it was making.
std::string ReportUnnamed(const std::string& text)
{
    static const std::regex named("The report \"[^\"]*\" was not generated");
    return std::regex_replace(text, named, "The report \"...\" was not generated");
}

}  // namespace

TEST_F(StepFaults, EachStepKindFailsAsItsCommandByHand)
{
    const std::string missing = Missing().string();
    // A collect whose equipment no collector serves.
    g_god["environment"]["Equip_List"]["web1"]["Address"].set_str("10.9.9.9");
    g_god["process"]["Collect_List"]["live"]["Filter"].set_str(kNginx);
    g_god["process"]["Collect_List"]["live"]["Equipment"].set_str("web1");

    // The summary's result file cannot be made: a folder has its name.
    fs::path summaryCapture;
    auto blockSummary = [&] {
        const int32_t serial = CaptureRunSerial::Current() + 1;   // the serial of the filter step's capture
        summaryCapture = results.tmp() / ("VF" + std::to_string(serial) + "-1.bin");
        fs::create_directories(ResultSetFileName(summaryCapture.string(), 0));
    };
    auto interactiveSummary = [&] {
        SummaryRunRequest request;
        request.capturePath = summaryCapture.string();
        TupleSpec spec(1);
        spec.SetFieldName(0, "Client");
        spec.SetCaptureColumn(0, 1);
        spec.SetFieldIndex(0, 1);
        spec.SetFieldType(0, FF_IPV4);
        spec.SetFunctionName("COUNT");
        request.tuples.SetFilterName(kNginx);
        request.tuples.AddTuple(spec);
        WorkerCounters counters;
        std::stop_source stop;
        try {
            MakeSummaryRunBody(request)(stop.get_token(), counters);
        } catch (const std::runtime_error& e) {
            return std::string(e.what());
        }
        return std::string("(no failure)");
    };

    // "webreport" on saved summaries: a table over "by_status", a bar diagram over "path_result",
    // whose result file was deleted.
    GodNode& report = g_god["process"]["Report_List"]["webreport"];
    report["name"].set_str("webreport");
    report["report_type"].set_int(1);
    GodNode& table = AddItem(report, "Table");
    table["sum"].set_str("by_status");
    table["sel_type"].set_str("All");
    WriteNumberSummary(results.path(), "by_status", {{200, 40}, {404, 3}}, table["summary"]);
    GodNode& bars = AddItem(report, "Diagram - 2D Vertical Bar");
    bars["sum"].set_str("path_result");
    bars["sel_type"].set_str("All");
    WriteNumberSummary(results.path(), "path_result", {{1, 5}, {2, 7}}, bars["summary"]);
    auto interactiveReport = [&] {
        GodNode definition;
        definition.assign(g_god["process"]["Report_List"]["webreport"]);
        ReportGenerator generator;
        ReportGenerator::Options options;
        options.resultPath = results.path();
        std::string message;
        EXPECT_TRUE(generator.Start(definition, options, message)) << message;
        while (!generator.IsFinished())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::vector<std::string> messages;
        EXPECT_EQ(generator.Finish(ReportGenerator::End::Finished, messages), ReportGenerator::Outcome::Failed);
        return messages.empty() ? std::string() : messages.front();
    };

    const SubJob filterLog{SUBJOB_APPLY_FILTER, kNginx, {"FILE", NginxLog()}};
    const std::vector<FaultCase> cases = {
        {"Apply Filter", {{SUBJOB_APPLY_FILTER, kNginx, {"FILE", missing}}}, [] {},
         [&] { return InteractiveApply(APPLY_FILTER, missing); }},
        {"Apply Signature", {{SUBJOB_APPLY_SIGNATURE, "web", {"FILE", missing}}}, [] {},
         [&] { return InteractiveApply(APPLY_SIGNATURE, missing); }},
        {"Generate Summary", {filterLog, {SUBJOB_GENERATE_SUMMARY, "by client", {}}}, blockSummary,
         interactiveSummary},
        {"Generate Report", {{SUBJOB_GENERATE_REPORT, "webreport", {}}},
         [&] { fs::remove(results.path() / "path_result_0.bin"); }, interactiveReport},
        {"Apply Collect", {{SUBJOB_APPLY_COLLECT, "live", {"5"}}}, [] {},
         [] { return std::string(kCollectorNotFoundText); }},   // what the Collect view says
        {"Run Tool (split)", {{SUBJOB_RUN_TOOL, "split", {}}}, [] {}, [] { return InteractiveTool("split"); }},
        {"Run Tool (merge)", {{SUBJOB_RUN_TOOL, "merge", {}}}, [] {}, [] { return InteractiveTool("merge"); }},
        {"Run Tool (unzip)", {{SUBJOB_RUN_TOOL, "unzip", {}}}, [] {}, [] { return InteractiveTool("unzip"); }},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.kind);
        c.fault();
        RecordedHistory history;
        JobEngine engine;
        ASSERT_TRUE(engine.CreateJob("nginxjob", "", true, false));
        for (const SubJob& s : c.steps)
            engine.AddSubJob("nginxjob", s.type, s.name, s.params);
        ASSERT_TRUE(engine.RunJob("nginxjob", "", "", nullptr));
        engine.WaitForJob("nginxjob");

        std::string shown = c.interactive();
        ASSERT_FALSE(shown.empty());
        std::replace(shown.begin(), shown.end(), '\n', ' ');   // one line in the history
        const auto entries = history.Entries();
        ASSERT_EQ(entries.size(), 3u) << (entries.size() > 1 ? entries[1].optional : "");
        const SubJob& last = c.steps.back();
        const std::string stage = "at stage " + std::to_string(c.steps.size()) + " : " +
                                  GetSubJobKindName(last.type) + " " + last.name;
        EXPECT_EQ(entries[1].action, HIST_FAILED);
        EXPECT_EQ(entries[1].item, "nginxjob " + stage);
        EXPECT_EQ(ReportUnnamed(entries[1].optional), ReportUnnamed(shown));
        // The run ends as failed, saying where and why.
        EXPECT_EQ(entries[2].action, HIST_FAILED);
        EXPECT_EQ(entries[2].item, "nginxjob");
        EXPECT_EQ(ReportUnnamed(entries[2].optional), ReportUnnamed("Stopped " + stage + " : " + shown));
        EXPECT_EQ(engine.GetJobStatus("nginxjob"), JOB_IDLE);
        EXPECT_EQ(ReportUnnamed(engine.GetLastFailure("nginxjob")), ReportUnnamed(stage + " : " + shown));
        engine.RemoveJob("nginxjob", true);
    }
    // The failed report step left no report of its own behind.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(results.path() / "Reports", ec))
        EXPECT_EQ(e.path().filename().string().find("nginxjob"), std::string::npos) << e.path();
}

// The alert check of an apply: a pipelined run hands it the same lines, in
// the same order, with the same values as a split on the loop's thread, and
// keeps writing its hit lines and capture on their own threads.

#include "ApplyTestSupport.h"

#include "common/logformat/FilterStore.h"
#include "console/logs/HitLineFiles.h"
#include "console/logs/HitLineList.h"

#include <gtest/gtest.h>

using namespace apply_test;

namespace {

// Every call as one text: format, line number, result and the found values.
class RecordingCheck : public AlertCheck {
public:
    void CheckEvent(const LogFormat* format, const char* line, int length, int result,
                    const ParsedLine* parsed) override
    {
        std::string call = std::string(format ? format->Name : "-") + "|" +
                           std::to_string(parsed->event.lineNumber) + "|" + std::to_string(result) + "|" +
                           std::string(line, static_cast<size_t>(length));
        // The result is used as the count of found values, so zero or less adds no value to the
        // text.
        for (int i = 0; i < result; ++i) {
            const FieldValue& v = parsed->values[i];
            call += "|" + std::string(v.Name) + "=" + std::string(v.text ? v.text : "", static_cast<size_t>(v.length)) +
                    ":" + std::to_string(v.value);
        }
        calls->push_back(std::move(call));
    }
    // Not owned; it must be set before the first CheckEvent, which uses it without a null test.
    // Run points it at the caller's vector.
    std::vector<std::string>* calls = nullptr;
};

class ApplyAlerts : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetUpApplyConfiguration(prompt, scratch.path());
        setCurrentFilterSource(nullptr);
        SshdFormat(sshd);
        CronFormat(cron);
        saveFilter(&sshd.format);
        saveFilter(&cron.format);
        // The order matters to a signature run: a line goes to the first format that matches it,
        // so cron is tried after sshd.
        g_god["Logs"]["Signatures"]["auth"]["FilterList"].set_str("(NoType)->sshd;(NoType)->cron;");
        log = scratch.path() / "generated.log";
        WriteSyslog(log, 20000);
    }
    void TearDown() override
    {
        // The prompt is a member of the fixture, so it is uninstalled here, before the members are
        // destroyed.
        installPrompt(nullptr);
        g_god.clear();
    }

    // One run; the calls of its alert check (none when `alerts` is false) and the files it wrote.
    std::map<std::string, std::string> Run(ApplyRunMode mode, int threads, bool alerts, std::vector<std::string>& calls)
    {
        // Declared first so that it is destroyed last, after the list and capture whose files lie
        // in it.
        Scratch folder;
        CaptureSet::SetDefaultResultFolder(folder.path());
        HitLineList list;
        CaptureSet capture;
        ApplyRequest req;
        req.mode = mode;
        req.display = req.summary = req.dataMapping = req.graph = true;
        // Both names are filled in, so one request serves either mode: a filter run takes
        // itemName, a signature run signatureName.
        req.itemName = "(NoType)->sshd";
        req.signatureName = "auth";
        req.sourcePath = log.string();
        req.hitLines = &list;
        req.runId = list.CreateRun(MakeHitLineRunBase(folder.path(), "filter", nullptr));
        req.capture = &capture;
        // Zero threads means a serial run; 3 means a pipelined one with three splitters.
        req.serial = threads == 0;
        req.splitThreads = threads;
        if (alerts) {
            req.makeAlerts = [&calls] {
                auto check = std::make_unique<RecordingCheck>();
                check->calls = &calls;
                return check;
            };
        }
        ApplyControl control;
        ApplyCounters counters;
        {
            // The inner block destroys the engine before the files are flushed, closed and read
            // below.
            ApplyFilterEngine engine(req, control, counters);
            EXPECT_TRUE(engine.Run());
        }
        list.FlushRun(req.runId);
        capture.CloseFiles();
        return RunFiles(folder.path() / "tmp");
    }

    Scratch scratch;
    ScriptedPrompt prompt;
    OwnedFormat sshd, cron;
    std::filesystem::path log;
};

class ApplyAlertsByMode : public ApplyAlerts, public ::testing::WithParamInterface<ApplyRunMode> {};

TEST_P(ApplyAlertsByMode, PipelinedChecksEqualSerialChecksAndFilesStayTheSame)
{
    std::vector<std::string> serial, piped, none;
    const auto serialFiles = Run(GetParam(), 0, true, serial);
    const auto pipedFiles = Run(GetParam(), 3, true, piped);
    const auto plainFiles = Run(GetParam(), 3, false, none);
    // Guards against an empty comparison: more than 20000 calls shows that unmatched lines reach
    // the check too.
    ASSERT_GT(serial.size(), 20000u);
    ASSERT_EQ(serial.size(), piped.size());
    // Comparing index by index makes a changed order fail, even when the same calls were made.
    for (size_t i = 0; i < serial.size(); ++i)
        ASSERT_EQ(serial[i], piped[i]) << "call " << i;
    EXPECT_TRUE(none.empty());
    // Equal sizes, with each plain name found below, mean both pipelined runs left the same set of
    // files.
    ASSERT_EQ(pipedFiles.size(), plainFiles.size());
    for (const auto& [name, bytes] : plainFiles) {
        ASSERT_TRUE(pipedFiles.count(name)) << name;
        EXPECT_TRUE(pipedFiles.at(name) == bytes) << name << " differs with an alert check";
        // The serial run is checked for the file's name only, not its bytes.
        ASSERT_TRUE(serialFiles.count(name)) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(FilterAndSignature, ApplyAlertsByMode, ::testing::Values(APPLY_FILTER, APPLY_SIGNATURE));

} // namespace

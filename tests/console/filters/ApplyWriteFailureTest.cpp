// Runs whose files cannot be written (the file size limit reached, as on a
// full disk): the run stops, fails with a message naming the file, never
// reports completion, and leaves what it wrote before the failure in place.
#include "ApplyTestSupport.h"
#include "support/FileSizeLimit.h"

#include "common/config/GodGlobals.h"
#include "common/logformat/FilterStore.h"
#include "common/platform/Prompt.h"
#include "console/filters/ApplyFilterEngine.h"
#include "console/logs/HitLineFiles.h"
#include "console/logs/HitLineList.h"
#include "console/results/CaptureFile.h"
#include "console/results/CaptureSet.h"
#include "tests/console/logs/HitLineTestSupport.h"

#include <gtest/gtest.h>

using namespace apply_test;

namespace {

// Far more than the batches a pipelined run may have in flight (a few MB), so
// that a run stopping at the failure ends well before the end of the log
// however the threads are scheduled.
constexpr int kLogLines = 250000;
constexpr rlim_t kFileLimit = 128 * 1024;

class ApplyWriteFailure : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetUpApplyConfiguration(prompt, scratch.path());
        setCurrentFilterSource(nullptr);
        log = scratch.path() / "generated.log";
        WriteSyslog(log, kLogLines);
        SshdFormat(sshd);
        CronFormat(cron);
        saveFilter(&sshd.format);
        saveFilter(&cron.format);
        g_god["Logs"]["Signatures"]["auth"]["FilterList"].set_str("(NoType)->sshd;(NoType)->cron;");
    }
    void TearDown() override
    {
        installPrompt(nullptr);
        g_god.clear();
    }

    Scratch scratch;
    ScriptedPrompt prompt;
    OwnedFormat sshd, cron;
    std::filesystem::path log;
};

TEST_F(ApplyWriteFailure, RunStopsAndFailsNamingTheFile)
{
    enum class Fails { HitLines, Capture };
    struct Case {
        const char* name;
        ApplyRunMode mode;
        int threads;   // 0: split on the loop's thread
        Fails fails;
    } cases[] = {
        {"filter, serial, hit lines", APPLY_FILTER, 0, Fails::HitLines},
        {"filter, pipelined, hit lines", APPLY_FILTER, 3, Fails::HitLines},
        {"filter, serial, capture", APPLY_FILTER, 0, Fails::Capture},
        {"filter, pipelined, capture", APPLY_FILTER, 3, Fails::Capture},
        {"signature, serial, hit lines", APPLY_SIGNATURE, 0, Fails::HitLines},
        {"signature, pipelined, hit lines", APPLY_SIGNATURE, 3, Fails::HitLines},
        {"signature, pipelined, capture", APPLY_SIGNATURE, 3, Fails::Capture},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompt.asked.clear();
        Scratch folder;
        CaptureSet::SetDefaultResultFolder(folder.path());
        HitLineList list;
        CaptureSet capture;
        RecordingObserver observer;
        const bool signature = c.mode == APPLY_SIGNATURE;
        ApplyRequest req;
        req.mode = c.mode;
        // Either the hit lines or the capture records: the one that fails.
        req.display = c.fails == Fails::HitLines;
        req.summary = c.fails == Fails::Capture;
        req.itemName = "(NoType)->sshd";
        req.signatureName = "auth";
        req.sourcePath = log.string();
        req.hitLines = &list;
        const std::filesystem::path base =
            MakeHitLineRunBase(folder.path(), signature ? "signature" : "filter", nullptr);
        req.runId = list.CreateRun(base);
        ASSERT_GE(req.runId, 0);
        req.capture = &capture;
        req.serial = c.threads == 0;
        req.splitThreads = c.threads;
        ApplyControl control;
        ApplyCounters counters;
        ApplyFilterEngine engine(req, control, counters, &observer);
        const auto ok = tess_test::UnderFileSizeLimit(kFileLimit, [&] { return engine.Run(); });
        ASSERT_TRUE(ok.has_value());
        capture.CloseFiles();

        EXPECT_FALSE(*ok);
        EXPECT_FALSE(engine.Stopped());
        // No point reading on: the run ends long before the end of the log.
        EXPECT_LT(counters.lines.load(), kLogLines / 2);
        EXPECT_FALSE(observer.Has("completed"));
        EXPECT_FALSE(observer.Has("refresh"));
        EXPECT_TRUE(observer.Has("cancel"));
        EXPECT_TRUE(observer.Has("close"));

        std::filesystem::path failed;
        if (c.fails == Fails::HitLines) {
            failed = base;
            failed += "a";
        } else {
            ASSERT_GE(capture.StreamCount(), 1);
            failed = capture.Stream(0)->CapturePath();
        }
        const std::string message = "Cannot write the file : " + failed.string();
        ASSERT_EQ(prompt.asked.size(), 1u);
        EXPECT_EQ(prompt.asked[0].text, message);
        EXPECT_EQ(engine.WriteError(), message);

        // What was written before the failure stays: whole records from the
        // first line (or the first match) on, up to the limit.
        const std::string bytes = ReadAll(failed);
        EXPECT_GT(bytes.size(), kFileLimit / 2);
        EXPECT_LE(bytes.size(), kFileLimit);
        if (c.fails == Fails::HitLines) {
            const std::vector<int64_t> numbers = hitline_test::RecordLineNumbers(bytes);
            ASSERT_FALSE(numbers.empty());
            for (size_t i = 0; i < numbers.size(); ++i)
                ASSERT_EQ(numbers[i], static_cast<int64_t>(i) + 1);
        } else {
            EXPECT_GT(CaptureFileRecordCount(bytes.size(), capture_io::GetLE32(
                                                               reinterpret_cast<const unsigned char*>(bytes.data()))),
                      1000);
        }
    }
}

// A dictionary is written when the run ends: one that cannot be written fails
// the run as well, naming the dictionary's file, with the records all there.
TEST_F(ApplyWriteFailure, DictionaryThatCannotBeWrittenFailsTheRun)
{
    OwnedFormat words;
    std::snprintf(words.format.Name, sizeof words.format.Name, "(NoType)->words");
    std::snprintf(words.format.WordSeparators, sizeof words.format.WordSeparators, " ");
    FieldDef& word = words.Add("Word", FF_VARIABLE_STRING);
    std::strcpy(word.Prefix, " w=");
    word.WordCount = 1;
    saveFilter(&words.format);
    g_god["Logs"]["Signatures"]["words"]["FilterList"].set_str("(NoType)->words;");
    // 2000 lines: a capture of 24 KB, texts of some 600 KB.
    const auto wordLog = scratch.path() / "words.log";
    {
        std::ofstream out(wordLog, std::ios::binary);
        for (int i = 0; i < 2000; ++i)
            out << "x w=" << i << std::string(300, 'w') << "\n";
    }
    struct Case {
        const char* name;
        ApplyRunMode mode;
        int threads;
    } cases[] = {
        {"filter, serial", APPLY_FILTER, 0},
        {"filter, pipelined", APPLY_FILTER, 3},
        {"signature, pipelined", APPLY_SIGNATURE, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompt.asked.clear();
        Scratch folder;
        CaptureSet::SetDefaultResultFolder(folder.path());
        CaptureSet capture;
        RecordingObserver observer;
        ApplyRequest req;
        req.mode = c.mode;
        req.summary = true;
        req.itemName = "(NoType)->words";
        req.signatureName = "words";
        req.sourcePath = wordLog.string();
        req.capture = &capture;
        req.serial = c.threads == 0;
        req.splitThreads = c.threads;
        ApplyControl control;
        ApplyCounters counters;
        ApplyFilterEngine engine(req, control, counters, &observer);
        const auto ok = tess_test::UnderFileSizeLimit(kFileLimit, [&] { return engine.Run(); });
        ASSERT_TRUE(ok.has_value());
        capture.CloseFiles();
        EXPECT_FALSE(*ok);
        EXPECT_FALSE(observer.Has("completed"));
        EXPECT_TRUE(observer.Has("cancel"));
        EXPECT_EQ(counters.matched.load(), 2000);
        ASSERT_EQ(capture.StreamCount(), 1);
        const CaptureStream& stream = *capture.Stream(0);
        std::filesystem::path texts = stream.SlotBasePath(1);
        ASSERT_EQ(stream.SlotName(1), "Word");
        texts += ".str";
        ASSERT_EQ(prompt.asked.size(), 1u);
        EXPECT_EQ(prompt.asked[0].text, "Cannot write the file : " + texts.string());
        const std::string bytes = ReadAll(stream.CapturePath());
        EXPECT_EQ(CaptureFileRecordCount(bytes.size(), 1), 2000);
    }
}

// A select-result run copies the listed lines into a temporary log; when that
// log cannot be written the run fails with its name instead of ending as if
// the list had been read to its end.
TEST_F(ApplyWriteFailure, SelectRunFailsWhenItsLogCannotBeWritten)
{
    // The list to select from: a filter run over the log, every line shown.
    HitLineList list;
    {
        CaptureSet capture;
        ApplyRequest req;
        req.mode = APPLY_FILTER;
        req.display = true;
        req.itemName = "(NoType)->sshd";
        req.sourcePath = log.string();
        req.hitLines = &list;
        req.runId = list.CreateRun(MakeHitLineRunBase(scratch.path(), "filter", nullptr));
        req.capture = &capture;
        ApplyControl control;
        ApplyCounters counters;
        ApplyFilterEngine engine(req, control, counters);
        ASSERT_TRUE(engine.Run());
        list.SelectRun(req.runId);
    }
    ASSERT_GT(list.GetLineCount(-1), 10000);

    CaptureSet capture;
    RecordingObserver observer;
    ApplyRequest req;
    req.mode = APPLY_SELECT_RESULT;
    req.format = &cron.format;
    req.itemName = "(NoType)->cron";
    req.sourcePath = log.string();
    req.hitLines = &list;
    req.runId = list.CreateRun(MakeHitLineRunBase(scratch.path(), "filter", nullptr));
    req.capture = &capture;
    req.resultFolder = scratch.path();
    ApplyControl control;
    ApplyCounters counters;
    ApplyFilterEngine engine(req, control, counters, &observer);
    const auto ok = tess_test::UnderFileSizeLimit(kFileLimit, [&] { return engine.Run(); });
    ASSERT_TRUE(ok.has_value());
    capture.CloseFiles();
    EXPECT_FALSE(*ok);
    EXPECT_FALSE(observer.Has("completed"));
    EXPECT_TRUE(observer.Has("cancel"));
    EXPECT_LT(counters.lines.load(), list.GetLineCount(-1));
    ASSERT_FALSE(engine.SelectLogPath().empty());
    const std::string message = "Cannot write the file : " + engine.SelectLogPath().string();
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text, message);
    // The lines copied before the failure stay.
    EXPECT_GT(std::filesystem::file_size(engine.SelectLogPath()), kFileLimit / 2);
    EXPECT_LE(std::filesystem::file_size(engine.SelectLogPath()), kFileLimit);
}

} // namespace

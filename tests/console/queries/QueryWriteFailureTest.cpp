// A query run whose hit-line or capture files cannot be written (the file
// size limit reached, as on a full disk) stops, fails with a message naming
// the file, and leaves what it wrote before the failure in place.
#include "console/logs/HitLineFiles.h"
#include "console/logs/HitLineList.h"
#include "console/results/CaptureFileReader.h"
#include "console/results/CaptureSet.h"
#include "console/results/CaptureStream.h"
#include "support/FileSizeLimit.h"
#include "tests/console/queries/QueryTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace query_test;

namespace {

// Far more than the batches a run split ahead may have in flight (a few MB),
// so that a run stopping at the failure ends well before the end of the log
// however the threads are scheduled.
constexpr int kLogLines = 1200000;
constexpr rlim_t kFileLimit = 128 * 1024;

class QueryWriteFailure : public ::testing::Test {
protected:
    void SetUp() override
    {
        apply_test::SetUpApplyConfiguration(m_prompt, m_folder.path());
        m_log = m_folder.path() / "test.log";
        std::ofstream out(m_log, std::ios::binary);
        for (int i = 0; i < kLogLines; ++i)
            out << "x a=" << (i % 3 == 0) << " msg=m" << i << "\n";
    }
    void TearDown() override { installPrompt(nullptr); }

    ScriptedPrompt m_prompt;
    apply_test::Scratch m_folder;
    Formats m_formats;
    std::filesystem::path m_log;
};

TEST_F(QueryWriteFailure, RunStopsAndFailsNamingTheFile)
{
    struct Case {
        const char* name;
        int splitThreads;   // 1: everything on the run's thread and its writer
        bool hitLines;      // else the capture
    } cases[] = {
        {"run's thread, hit lines", 1, true},
        {"run's thread, capture", 1, false},
        {"split ahead, hit lines", 3, true},
        {"split ahead, capture", 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        apply_test::Scratch folder;
        CaptureSet capture;
        capture.SetResultFolder(folder.path());
        HitLineList list;
        const std::filesystem::path base = MakeHitLineRunBase(folder.path(), "query", nullptr);
        const int32_t run = c.hitLines ? list.CreateRun(base) : -1;
        QueryDefinition q;
        q.statements = {Stmt(0, "A", 1, QOP_EQUAL, "1")};
        q.source = "[FLE] " + m_log.string();
        QueryRunOptions options;
        options.loadFormat = m_formats.Loader();
        options.programFolder = m_folder.path().string();
        options.splitThreads = c.splitThreads;
        QueryRunner runner(q, c.hitLines ? &list : nullptr, c.hitLines ? nullptr : &capture, run, options);
        const auto result = tess_test::UnderFileSizeLimit(kFileLimit, [&] { return runner.Run(); });
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(*result, 1);
        EXPECT_EQ(runner.SplitAhead(), c.splitThreads > 1);
        // No point reading on: the run ends long before the end of the log.
        EXPECT_LT(runner.Counters().lines.load(), kLogLines / 2);

        std::filesystem::path failed = base;
        failed += "a";
        if (!c.hitLines) {
            ASSERT_EQ(capture.StreamCount(), 1);
            failed = capture.Stream(0)->CapturePath();
        }
        ASSERT_FALSE(runner.Messages().empty());
        EXPECT_EQ(runner.Messages().back(), "Cannot write the file : " + failed.string());

        // What was written before the failure stays.
        const auto size = std::filesystem::file_size(failed);
        EXPECT_GT(size, kFileLimit / 2);
        EXPECT_LE(size, kFileLimit);
        if (c.hitLines) {
            list.SelectRun(run);
            list.FillCache(0, 1);
            CachedRow row;
            ASSERT_TRUE(list.GetRow(0, row));
            EXPECT_EQ(row.text, "x a=1 msg=m0\n");
        } else {
            CaptureFileReader reader(failed.string());
            ASSERT_TRUE(reader.IsOpen());
            // Records under their lines' numbers in the log (lines 1, 4, 7, ... matched).
            EXPECT_EQ(reader.GetCell(1, 0), 1);
            EXPECT_EQ(reader.GetCell(1000, 0), 2998);
        }
    }
}

// A dictionary is written when the run ends: one that cannot be written fails
// the run as well, naming the dictionary's file.
TEST_F(QueryWriteFailure, DictionaryThatCannotBeWrittenFailsTheRun)
{
    // 2000 matched lines: a capture of 96 KB, texts of some 600 KB.
    const auto log = m_folder.path() / "words.log";
    {
        std::ofstream out(log, std::ios::binary);
        for (int i = 0; i < 2000; ++i)
            out << "x a=1 msg=" << i << std::string(300, 'w') << "\n";
    }
    for (const int threads : {1, 3}) {
        SCOPED_TRACE(threads);
        apply_test::Scratch folder;
        CaptureSet capture;
        capture.SetResultFolder(folder.path());
        QueryDefinition q;
        q.statements = {Stmt(0, "A", 1, QOP_EQUAL, "1")};
        q.source = "[FLE] " + log.string();
        QueryRunOptions options;
        options.loadFormat = m_formats.Loader();
        options.programFolder = m_folder.path().string();
        options.splitThreads = threads;
        QueryRunner runner(q, nullptr, &capture, -1, options);
        const auto result = tess_test::UnderFileSizeLimit(kFileLimit, [&] { return runner.Run(); });
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(*result, 1);
        EXPECT_EQ(runner.Counters().matched.load(), 2000);
        ASSERT_EQ(capture.StreamCount(), 1);
        const CaptureStream& stream = *capture.Stream(0);
        int32_t msg = -1;
        for (int32_t k = 0; k <= stream.FieldCount(); ++k)
            if (stream.SlotName(k) == "Msg")
                msg = k;
        ASSERT_GE(msg, 0);
        std::filesystem::path texts = stream.SlotBasePath(msg);
        texts += ".str";
        ASSERT_FALSE(runner.Messages().empty());
        EXPECT_EQ(runner.Messages().back(), "Cannot write the file : " + texts.string());
        // The records themselves are all there.
        CaptureFileReader reader(stream.CapturePath().string());
        ASSERT_TRUE(reader.IsOpen());
        EXPECT_EQ(reader.GetCell(2000, 0), 2000);
    }
}

} // namespace

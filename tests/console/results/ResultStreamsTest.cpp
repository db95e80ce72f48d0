// The stream a result tool works on and the mapped-field question, with and
// without the data-mapping hooks.

#include "support/ScratchResultFolder.h"

#include "common/logformat/LogFormat.h"
#include "console/frame/ModuleServices.h"
#include "console/results/CaptureSet.h"
#include "console/results/ResultStreams.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Two capture streams, indexes 0 and 1, that start without records. Both formats share the one
// `field` as their list head, so a change to it shows in both streams.
struct TwoStreams : ::testing::Test {
    void SetUp() override
    {
        std::strcpy(field.Name, "Host");
        for (LogFormat* f : {&a, &b}) {
            f->head = &field;
        }
        std::strcpy(a.Name, "a");
        std::strcpy(b.Name, "b");
        set.SetResultFolder(scratch.path());
        set.Start("src");
        ASSERT_NE(set.AddStream(&a, false), nullptr);
        ASSERT_NE(set.AddStream(&b, false), nullptr);
    }
    void TearDown() override
    {
        // The hooks live in a global object and outlast the fixture; left set, they would answer
        // in later tests.
        Modules().chooseResultStream = nullptr;
        Modules().isFieldMapped = nullptr;
        set.Clear();
    }
    // Writes one record of an empty parsed line to the given stream, then closes the set's files.
    void Record(int32_t stream)
    {
        ParsedLine line{};
        set.Stream(stream)->WriteRecord(1, &line, 1);
        set.CloseFiles();
    }
    tess_test::ScratchResultFolder scratch{"streams"};
    FieldDef field;
    LogFormat a, b;
    CaptureSet set;
};

TEST_F(TwoStreams, WithoutHookTheFirstStreamWithRecords)
{
    EXPECT_EQ(ChooseResultStream(set), -1);   // none has records
    EXPECT_TRUE(NoStreamHasRecords(set));
    Record(1);
    EXPECT_EQ(StreamRecordCount(*set.Stream(1)), 1);
    EXPECT_EQ(ChooseResultStream(set), 1);
    EXPECT_FALSE(NoStreamHasRecords(set));
}

TEST_F(TwoStreams, TheHookChoosesAndAnOutOfRangeAnswerIsACancel)
{
    // No stream has records here, so the hook's answer counts even for empty streams. With two
    // streams, 0 and 1 pass through, -1 is the cancel itself, and 2 is one past the end and
    // becomes -1.
    for (int32_t answer : {0, 1, -1, 2}) {
        Modules().chooseResultStream = [answer](const CaptureSet&) { return answer; };
        EXPECT_EQ(ChooseResultStream(set), answer == 2 ? -1 : answer) << answer;
    }
}

TEST(ResultStreams, FieldsAreMappedOnlyWhenTheHookSaysSo)
{
    EXPECT_FALSE(IsFieldMapped("f", "Host", "src"));
    Modules().isFieldMapped = [](const std::string& f, const std::string& field, const std::string& s) {
        return f == "f" && field == "Host" && s == "src";
    };
    EXPECT_TRUE(IsFieldMapped("f", "Host", "src"));
    EXPECT_FALSE(IsFieldMapped("f", "Port", "src"));
    // This test has no fixture to reset the hook for it.
    Modules().isFieldMapped = nullptr;
}

} // namespace

// The row writer keeps the order of what it is given whether it goes through
// its buffer or, for large puts, straight to the stream, and once a write
// fails it reports the failure to the end.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "CountTestSupport.h"
#include "console/results/count/RowWriter.h"

using namespace count_test;

namespace {

// One call on the writer: a word (bytes empty), or `bytes`.
struct Step {
    int32_t word = 0;
    std::string bytes;
};

Step Word(int32_t w) { return {w, {}}; }
Step Filled(size_t n, char fill) { return {0, std::string(n, fill)}; }

void Apply(summary_count::RowWriter& out, const std::vector<Step>& steps)
{
    for (const Step& step : steps) {
        if (step.bytes.empty())
            out.Put32(step.word);
        else
            out.Put(step.bytes.data(), step.bytes.size());
    }
}

TEST(RowWriter, BytesReachTheStreamInTheOrderGiven)
{
    constexpr size_t kBuffer = size_t{1} << 16;
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"words only", {Word(1), Word(-2), Word(0x7FFFFFFF), Word(INT32_MIN)}},
        {"words across the buffer's end", {Filled(kBuffer - 6, 'a'), Word(0x01020304), Word(-1), Filled(3, 'b')}},
        {"a put of the buffer's size between words", {Word(7), Filled(kBuffer, 'c'), Word(8)}},
        {"a put larger than the buffer after buffered rows",
         {Word(1), Filled(100, 'd'), Filled(3 * kBuffer + 5, 'e'), Word(2), Filled(7, 'f')}},
        {"large puts one after the other", {Filled(2 * kBuffer, 'g'), Filled(kBuffer + 1, 'h'), Word(3)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string expected;
        for (const Step& step : c.steps) {
            if (step.bytes.empty())
                summary_test::PutLE32(expected, step.word);
            else
                expected += step.bytes;
        }
        EXPECT_EQ(WrittenBytes([&](summary_count::RowWriter& out) { Apply(out, c.steps); }), expected);
    }
}

TEST(RowWriter, AFailedWriteIsReportedToTheEnd)
{
    struct Case {
        const char* name;
        std::vector<Step> steps;
        bool okBeforeFlush;  // the failure waits for the buffer to go out
    };
    const Case cases[] = {
        {"buffered rows, failing when flushed", {Word(1), Filled(100, 'a')}, true},
        {"a large put, failing at once", {Filled(size_t{3} << 16, 'b'), Word(2)}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> readOnly(std::fopen("/dev/null", "r"), &std::fclose);
        ASSERT_TRUE(readOnly);
        summary_count::RowWriter out(readOnly.get());
        Apply(out, c.steps);
        EXPECT_EQ(out.Ok(), c.okBeforeFlush);
        EXPECT_FALSE(out.Flush());
        EXPECT_FALSE(out.Ok());
        out.Put32(3);
        EXPECT_FALSE(out.Flush());
    }
}

}  // namespace

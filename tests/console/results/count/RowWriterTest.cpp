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

// Rows of words in signed order held back while their word's top bit is
// set and written after the others: the rows in the order of their words as
// unsigned numbers, however the rows reach the writer (a word at a time,
// rows across the buffer's end, puts larger than the buffer).
TEST(RowWriter, HeldRowsOfHighWordsGoAfterTheOthers)
{
    constexpr size_t kBuffer = size_t{1} << 16;
    auto row = [](int32_t key, int32_t count) {
        std::string r;
        summary_test::PutLE32(r, key);
        summary_test::PutLE32(r, count);
        summary_test::PutLE32(r, key);
        summary_test::PutLE32(r, key);
        return r;
    };
    // `n` rows of keys from `from` on, one apart.
    auto rows = [&](int32_t from, size_t n) {
        std::string r;
        for (size_t i = 0; i < n; ++i)
            r += row(static_cast<int32_t>(static_cast<uint32_t>(from) + i), 1);
        return r;
    };
    struct Case {
        const char* name;
        std::string high;   // rows of words from 80000000 on, in signed order
        std::string low;    // rows of words 0 to 7fffffff
        bool wordAtATime;
    };
    const Case cases[] = {
        {"none high", "", rows(0, 5), true},
        {"all high", rows(INT32_MIN, 3) + row(-1, 2), "", true},
        {"both, a word at a time", rows(INT32_MIN + 7, 2) + row(-1, 4), rows(0, 3), true},
        {"high rows across the buffer's end", rows(INT32_MIN, kBuffer / 16 + 3), rows(5, 2), true},
        {"the first low row across the buffer's end", rows(INT32_MIN, kBuffer / 16 - 1),
         rows(0, kBuffer / 16 + 9), true},
        {"puts larger than the buffer", rows(INT32_MIN, kBuffer / 8 + 1), rows(1, kBuffer / 4), false},
        {"a put ending inside a high row", rows(INT32_MIN, kBuffer / 4 + 1), rows(0, 2), false},
        {"puts of high rows only", rows(-9, 9), "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string given = c.high + c.low;
        const std::string written = WrittenBytes([&](summary_count::RowWriter& out) {
            out.Put32(99);   // bytes before the rows go out as they come
            out.HoldLeadingHighRows(16);
            if (c.wordAtATime) {
                for (size_t at = 0; at < given.size(); at += 4)
                    out.Put32(summary_test::GetLE32(given, at));
            } else {
                out.Put(given.data(), given.size() / 2);
                out.Put(given.data() + given.size() / 2, given.size() - given.size() / 2);
            }
            EXPECT_TRUE(out.WriteHeldRows());
            out.Put32(100);   // and after them
        });
        std::string expected;
        summary_test::PutLE32(expected, 99);
        expected += c.low + c.high;
        summary_test::PutLE32(expected, 100);
        EXPECT_EQ(written.size(), expected.size());
        EXPECT_TRUE(written == expected);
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

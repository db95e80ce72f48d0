// The Syslog lines the apply, job and query benchmarks generate: their dates
// stay real calendar dates however long the log runs, so that every line
// matches the apply benchmarks' format with its mandatory date at any size.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "bench/apply/SyslogBenchLog.h"
#include "bench/support/SyslogLines.h"
#include "common/logformat/FieldFormats.h"
#include "common/logformat/LineSplitter.h"

namespace {

constexpr long kDay = 86400;

TEST(SyslogBenchLog, TimesRunThroughTheRealCalendar)
{
    struct Case {
        long clock;
        const char* text;
    };
    const Case cases[] = {
        {0, "Dec  1 00:00:00"},
        {30 * kDay + 86399, "Dec 31 23:59:59"},
        {31 * kDay, "Jan  1 00:00:00"},
        {90 * kDay - 1, "Feb 28 23:59:59"},
        {90 * kDay, "Mar  1 00:00:00"},
        {116 * kDay + 3723, "Mar 27 01:02:03"},  // about where ten million lines end
        {364 * kDay + 43200, "Nov 30 12:00:00"},
        {365 * kDay, "Dec  1 00:00:00"},          // a year on, the calendar begins again
        {3 * 365 * kDay + 40 * kDay, "Jan 10 00:00:00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bench_support::SyslogTime(c.clock), c.text) << "clock " << c.clock;
}

// Lines generated from any point of more than a year all match the apply
// benchmarks' format, its date, time and host mandatory; the date of the
// line is the one the clock gives.
TEST(SyslogBenchLog, EveryLineMatchesTheFormatAtAnySize)
{
    setCompileDate(2025, 12);
    apply_bench::OwnedFormat format;
    apply_bench::SyslogFormat(format);
    const SplitPlanPtr plan = compileSplitPlan(&format.format);
    ASSERT_NE(plan, nullptr);
    std::mt19937 rng(1213);
    ParsedLine parsed;
    int lines = 0;
    for (long start = 0; start < 400 * kDay; start += 7 * 3600 + 13) {
        long clock = start;
        const std::string line = apply_bench::GenerateLine(rng, clock);
        ASSERT_EQ(line.compare(0, 15, bench_support::SyslogTime(clock)), 0) << line;
        EXPECT_GT(applySplitPlan(plan.get(), line.data(), static_cast<int>(line.size()), &parsed), 0) << line;
        ++lines;
    }
    EXPECT_GT(lines, 1300);
}

}  // namespace

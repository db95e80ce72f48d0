// A summary saved in one time zone and reopened in others shows the times it showed when
// saved: its First and Last Event and its event keys, never the same instants on another
// zone's clock. A summary saved before its zone was kept reads as it always did.

#include <gtest/gtest.h>

#include "ResultGridTestSupport.h"
#include "common/config/GodExtract.h"
#include "common/config/GodLoad.h"
#include "common/config/GodNode.h"
#include "common/platform/Prompt.h"
#include "console/results/ShownZone.h"
#include "console/results/SummaryFolder.h"
#include "tests/support/TimeZoneGuard.h"

#include <ctime>

using grid_test::GridFixture;
namespace fs = std::filesystem;

namespace {

int32_t Utc(int y, int mo, int d, int h, int mi, int s)
{
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    return static_cast<int32_t>(::timegm(&tm));
}

std::vector<std::vector<std::string>> Cells(ResultGrid& grid)
{
    std::vector<std::vector<std::string>> rows;
    for (int64_t r = 0; r < grid.RowCount(); ++r) {
        rows.emplace_back();
        for (int32_t c = 0; c < grid.ColumnCount(); ++c)
            rows.back().push_back(grid.GetCellText(r, c));
    }
    return rows;
}

}  // namespace

TEST(SummaryZone, ASummarySavedInUtcShowsItsTimesInOtherZones)
{
    ScriptedPrompt prompt;
    PromptGuard guard{prompt};
    std::unique_ptr<TimeZoneGuard> saving = std::make_unique<TimeZoneGuard>("UTC");
    GridFixture f;
    // COUNT by the event (its key an event time): First Event 14:00:35, in winter and in
    // summer, and one of 2040.
    f.Make({{"[Filter event]", 21}}, {0}, "COUNT",
           {{Utc(2024, 1, 15, 14, 0, 35), 3, Utc(2024, 1, 15, 14, 0, 35), Utc(2024, 1, 15, 23, 30, 0)},
            {Utc(2024, 7, 4, 14, 0, 35), 2, Utc(2024, 7, 4, 14, 0, 35), Utc(2024, 7, 4, 14, 0, 36)},
            {int32_t(2214000900u), 1, int32_t(2214000900u), int32_t(2214000900u)}});
    const auto shown = Cells(f.grid);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0][1], "2024/01/15 14:00:35");
    EXPECT_EQ(shown[2][4], "2040/02/28 00:15:00");
    EXPECT_EQ(shown[0][4], "2024/01/15 14:00:35");
    std::string error;
    ASSERT_TRUE(SaveAsSummary(f.grid, f.folder.path().string(), "zoned", "", &error)) << error;
    saving.reset();

    for (const char* zone : {"America/Los_Angeles", "Asia/Kolkata", "UTC"}) {
        SCOPED_TRACE(zone);
        TimeZoneGuard tz(zone);
        ResultGrid reopened(f.folder.path());
        auto source = OpenSavedSummary(f.folder.path(), "zoned");
        ASSERT_NE(source, nullptr);
        reopened.AddSource(std::move(source));
        reopened.Reload();
        EXPECT_EQ(Cells(reopened), shown);
    }
}

// Saved in Los Angeles, where a log's 14:00:35 is 22:00:35 UTC (21:00:35 in summer): reopened
// in UTC and in Kolkata, 14:00:35 still; saved again from there, it keeps Los Angeles' clock.
TEST(SummaryZone, ASummarySavedInLosAngelesKeepsItsClockWhenSavedAgainElsewhere)
{
    ScriptedPrompt prompt;
    PromptGuard guard{prompt};
    std::unique_ptr<TimeZoneGuard> saving = std::make_unique<TimeZoneGuard>("America/Los_Angeles");
    GridFixture f;
    f.Make({{"[Filter event]", 21}}, {0}, "COUNT",
           {{Utc(2024, 1, 15, 22, 0, 35), 3, Utc(2024, 1, 15, 22, 0, 35), Utc(2024, 1, 15, 22, 0, 35)},
            {Utc(2024, 7, 4, 21, 0, 35), 2, Utc(2024, 7, 4, 21, 0, 35), Utc(2024, 7, 4, 21, 0, 35)}});
    const auto shown = Cells(f.grid);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0][4], "2024/01/15 14:00:35");
    EXPECT_EQ(shown[1][1], "2024/07/04 14:00:35");
    EXPECT_EQ(shown[1][4], "2024/07/04 14:00:35");
    std::string error;
    ASSERT_TRUE(SaveAsSummary(f.grid, f.folder.path().string(), "la", "", &error)) << error;
    saving.reset();

    TimeZoneGuard kolkata("Asia/Kolkata");
    {
        ResultGrid reopened(f.folder.path());
        reopened.AddSource(OpenSavedSummary(f.folder.path(), "la"));
        reopened.Reload();
        EXPECT_EQ(Cells(reopened), shown);
        ASSERT_TRUE(SaveAsSummary(reopened, f.folder.path().string(), "again", "", &error)) << error;
    }
    TimeZoneGuard utc("UTC");
    ResultGrid again(f.folder.path());
    again.AddSource(OpenSavedSummary(f.folder.path(), "again"));
    again.Reload();
    EXPECT_EQ(Cells(again), shown);
}

// A description without "time_zone" (saved before it was kept) shows its times in the zone the
// console runs in, as it always did; a "time_zone" that does not read is passed over the same way.
TEST(SummaryZone, ASummarySavedBeforeItsZoneWasKeptReadsAsBefore)
{
    ScriptedPrompt prompt;
    PromptGuard guard{prompt};
    TimeZoneGuard utc("UTC");
    GridFixture f;
    f.Make({{"[Filter event]", 21}}, {0}, "COUNT",
           {{Utc(2024, 1, 15, 14, 0, 35), 3, Utc(2024, 1, 15, 14, 0, 35), Utc(2024, 1, 15, 14, 0, 35)}});
    int n = 0;
    for (const char* zoneText : {"", "12 x", "0 -28800 5"}) {
        SCOPED_TRACE(zoneText);
        const std::string name = "old" + std::to_string(n++);
        std::string error;
        ASSERT_TRUE(SaveAsSummary(f.grid, f.folder.path().string(), name, "", &error)) << error;
        const fs::path description = f.folder.path() / "Summaries" / name / "sum.gcf";
        SummaryDescription d;
        ASSERT_TRUE(ReadSummaryDescription(description, d));
        ASSERT_FALSE(d.timeZone.empty());
        GodNode root;
        ASSERT_TRUE(god_load(description.string(), root));
        root.erase("time_zone");
        if (*zoneText)
            root["time_zone"].set_str(zoneText);
        ASSERT_TRUE(WriteGodTreeFile(root, description));
        TimeZoneGuard la("America/Los_Angeles");
        ResultGrid reopened(f.folder.path());
        reopened.AddSource(OpenSavedSummary(f.folder.path(), name));
        reopened.Reload();
        const auto cells = Cells(reopened);
        ASSERT_EQ(cells.size(), 1u);
        EXPECT_EQ(cells[0][4], "2024/01/15 06:00:35");
    }
}

// The zone's offsets, as kept: Los Angeles' clock at both of its changes of 2024.
TEST(SummaryZone, TheKeptOffsetsAreTheZonesClock)
{
    TimeZoneGuard la("America/Los_Angeles");
    const auto zone = ShownZone::OfCurrentZone();
    for (const int64_t t : {int64_t{0}, int64_t{Utc(2024, 3, 10, 9, 59, 59)}, int64_t{Utc(2024, 3, 10, 10, 0, 0)},
                            int64_t{Utc(2024, 11, 3, 8, 59, 59)}, int64_t{Utc(2024, 11, 3, 9, 0, 0)},
                            int64_t{4118083200}, int64_t{0xFFFFFFFEll}}) {
        const time_t tt = static_cast<time_t>(t);
        std::tm local{};
        ASSERT_NE(::localtime_r(&tt, &local), nullptr);
        EXPECT_EQ(zone->OffsetAt(t), local.tm_gmtoff) << t;
    }
    const auto back = ShownZone::FromNumbers(zone->Numbers());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Numbers(), zone->Numbers());
}

// The chart window's widget-free operations: chart list, chart deletion,
// zoom, split properties, goto date and the chart defaults.
#include "common/config/GodLoad.h"
#include "common/config/GodNode.h"
#include "common/platform/SettingsStore.h"
#include "console/charts/ChartWindowModel.h"
#include "tests/console/charts/ChartTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

namespace fs = std::filesystem;
using namespace chart_test;

namespace {

// Missing parent folders are made first, so a test can name a file several levels down at once. An
// existing file is replaced, and binary mode keeps the bytes as given.
void WriteText(const fs::path& file, const std::string& text)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// A tree built by `fill`, and its configuration text.
std::unique_ptr<GodNode> Tree(const std::function<void(GodNode&)>& fill)
{
    auto tree = std::make_unique<GodNode>();
    fill(*tree);
    return tree;
}

// The text comes from the tree's own writer, so the chart files the tests read back have the form
// the program writes. Only damaged files are typed by hand.
std::string Gcf(const std::function<void(GodNode&)>& fill)
{
    GodNode tree;
    fill(tree);
    std::ostringstream out;
    tree.write_plain(out, "\"__root__\"", -1);
    tree.clear();
    return out.str();
}

// A chart file: splits of graph names, each with an optional RefFile.
std::string ChartGcf(const std::vector<std::vector<std::pair<std::string, std::string>>>& splits,
                     const std::string& comment = "", int background = -1)
{
    // An empty comment, a negative background and an empty RefFile leave their key out of the file
    // altogether, rather than writing an empty value.
    return Gcf([&](GodNode& t) {
        if (!comment.empty())
            t["Comment"].set_str(comment);
        if (background >= 0)
            t["BGColor"].set_int(background);
        GodNode& data = t["Data"];
        // Made a list even when there are no splits, so that ChartGcf({}) gives a chart with an
        // empty Data list and not one without Data.
        data.make_vec();
        for (const auto& split : splits) {
            GodNode& e = data.push_back();
            e["Axe"].set_int(0x10);
            GodNode& list = e["Graph"];
            list.make_vec();
            for (const auto& [name, ref] : split) {
                GodNode& g = list.push_back();
                g["Name"].set_str(name);
                if (!ref.empty())
                    g["RefFile"].set_str(ref);
            }
        }
    });
}

// Joins the fixture to the gtest base, so that a test calls Graph, NewChart and Add directly, each
// test on a scratch folder and chart table of its own.
struct ZoomTest : ::testing::Test, ChartFixture {};

// Sets TZ for one scope and puts it back at the end, so that a test's zone does not leak into the
// tests after it.
struct TzGuard {
    std::string old;
    // Tells an unset TZ from an empty one: the first must be unset again, as an empty TZ is a
    // setting of its own.
    bool had;
    explicit TzGuard(const char* tz)
    {
        const char* o = std::getenv("TZ");
        had = o != nullptr;
        // Copied before setenv, which may invalidate the pointer that getenv returned.
        old = o ? o : "";
        setenv("TZ", tz, 1);
        tzset();
    }
    ~TzGuard()
    {
        if (had)
            setenv("TZ", old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
};

} // namespace

// Rows come sorted by folder name: alpha, beta, broken. A folder without a Chart.gcf and one whose
// name starts with a dot give no row, so five folders make three rows.
TEST(ChartList, RowsFromEveryChartFileTheDamagedOnesSaid)
{
    tess_test::ScratchResultFolder folder("chartlist");
    const fs::path charts = folder.path() / "Charts";
    WriteText(charts / "beta" / "Chart.gcf", ChartGcf({{{"a", ""}}, {{"b", ""}, {"c", ""}}}, "two graphs", 255));
    // This file reads well, but its root is a number and not a map: the row is listed without
    // details and without damage.
    WriteText(charts / "alpha" / "Chart.gcf", Gcf([](GodNode& t) { t.set_int(12); }));
    WriteText(charts / "broken" / "Chart.gcf", "%% not a configuration");
    fs::create_directories(charts / "empty");
    fs::create_directories(charts / ".hidden");
    WriteText(charts / ".hidden" / "Chart.gcf", ChartGcf({}));

    const std::vector<ChartListRow> rows = ScanChartList(charts);
    // A chart file that does not read is listed as damaged, with its reason, and kept.
    ASSERT_EQ(rows.size(), 3u);
    const std::string broken = (charts / "broken" / "Chart.gcf").string();
    EXPECT_EQ(rows[2].name, "broken");
    EXPECT_FALSE(rows[2].detailed);
    EXPECT_TRUE(rows[2].graphs.empty());
    // rfind from position 0 finds the text only at the very start, so this is a prefix check. The
    // parser's own reason, after the last colon, is left open.
    EXPECT_EQ(rows[2].damage.rfind("The chart file \"" + broken + "\" could not be read:\n" + broken + ":", 0), 0u)
        << rows[2].damage;
    EXPECT_NE(rows[2].damage.find("The file is kept as \"" + broken + ".damaged\"."), std::string::npos)
        << rows[2].damage;
    std::ifstream kept(broken + ".damaged", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "%% not a configuration");
    EXPECT_TRUE(rows[0].damage.empty());
    EXPECT_TRUE(rows[1].damage.empty());
    EXPECT_EQ(rows[0].name, "alpha");
    EXPECT_FALSE(rows[0].detailed);
    EXPECT_EQ(rows[1].name, "beta");
    EXPECT_TRUE(rows[1].detailed);
    EXPECT_EQ(rows[1].comment, "two graphs");
    EXPECT_EQ(rows[1].background, 255u);
    // The graphs of all splits are joined in file order: {a} and {b, c} give a, b, c.
    EXPECT_EQ(rows[1].graphs, (std::vector<std::string>{"a", "b", "c"}));
}

// Of the counts 3 and 7 the larger is returned. The entry z has no G_Count: it does not disturb
// the maximum and is still among the keys. A Chart_List that is no map, or no tree at all, counts
// as 0.
TEST(ChartList, LargestGraphCountOfTheConfigList)
{
    auto tree = Tree([](GodNode& t) {
        t["Chart_List"]["x"]["G_Count"].set_int(3);
        t["Chart_List"]["y"]["G_Count"].set_int(7);
        t["Chart_List"]["z"].make_smp();
    });
    EXPECT_EQ(MaxChartGraphCount(tree.get()), 7);
    EXPECT_EQ(ChartListKeys(tree.get()), (std::vector<std::string>{"x", "y", "z"}));
    auto none = Tree([](GodNode& t) { t["Chart_List"].set_int(4); });
    EXPECT_EQ(MaxChartGraphCount(none.get()), 0);
    EXPECT_EQ(MaxChartGraphCount(nullptr), 0);
}

TEST(ChartDelete, FolderReferredToByAnotherChartStays)
{
    tess_test::ScratchResultFolder folder("chartdel");
    const fs::path charts = folder.path() / "Charts";
    WriteText(charts / "one" / "Chart.gcf", ChartGcf({}));
    WriteText(charts / "one" / "g.grf", "x");
    // Chart two refers to a file in the folder of chart one. Deleting one therefore takes its
    // Chart.gcf, which ends the chart, but leaves g.grf for two. The result is true all the same.
    WriteText(charts / "two" / "Chart.gcf", ChartGcf({{{"g", (charts / "one" / "g.ini").string()}}}));
    WriteText(charts / "three" / "Chart.gcf", ChartGcf({}));
    WriteText(charts / "three" / "sub" / "deep.grf", "x");

    EXPECT_FALSE(IsChartFolderFree(charts, "one", nullptr));
    EXPECT_TRUE(DeleteSavedChart(charts, "one", nullptr));
    EXPECT_FALSE(fs::exists(charts / "one" / "Chart.gcf"));
    EXPECT_TRUE(fs::exists(charts / "one" / "g.grf"));

    // An unreferenced folder goes with everything below it.
    EXPECT_TRUE(DeleteSavedChart(charts, "three", nullptr));
    EXPECT_FALSE(fs::exists(charts / "three"));

    // A declared graph in the folder keeps it too.
    WriteText(charts / "four" / "Chart.gcf", ChartGcf({}));
    // Here the reference comes from the configuration tree and not from another chart file, so it
    // counts only because the tree is passed to DeleteSavedChart.
    auto tree = Tree([&](GodNode& t) { t["Graph_List"]["d"]["File"].set_str((charts / "four" / "d.grf").string()); });
    EXPECT_TRUE(DeleteSavedChart(charts, "four", tree.get()));
    EXPECT_TRUE(fs::exists(charts / "four"));
}

TEST(ChartDelete, NamesOutsideTheChartsFolderDeleteNothing)
{
    tess_test::ScratchResultFolder folder("chartdel2");
    const fs::path charts = folder.path() / "Charts";
    fs::create_directories(charts);
    WriteText(folder.path() / "Chart.gcf", ChartGcf({}));
    WriteText(folder.path() / "keep.txt", "x");
    // Joined to the Charts folder, these names would lead to its parent, to the folder itself or
    // to a level below a chart. The two files put in the parent show whether ".." was followed.
    for (const char* name : {"..", ".", "", "a/b", "../Charts"})
        EXPECT_FALSE(DeleteSavedChart(charts, name, nullptr)) << name;
    EXPECT_TRUE(fs::exists(folder.path() / "Chart.gcf"));
    EXPECT_TRUE(fs::exists(folder.path() / "keep.txt"));

    // A link in the Charts folder is removed, its target is not followed.
    fs::create_directories(folder.path() / "outside");
    WriteText(folder.path() / "outside" / "precious.grf", "x");
    fs::create_directory_symlink(folder.path() / "outside", charts / "linked");
    EXPECT_TRUE(RemoveTreeInside(charts, charts / "linked"));
    // symlink_status looks at the link itself. A plain exists would follow it, and would also
    // report a link left dangling as gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(charts / "linked")));
    EXPECT_TRUE(fs::exists(folder.path() / "outside" / "precious.grf"));
    EXPECT_FALSE(RemoveTreeInside(charts, folder.path() / "outside"));
}

// In ZoomChart true goes to a finer scale and false to a coarser one. At either end it returns
// false and the index stays, so it never leaves 0 to kChartScaleCount - 1.
TEST_F(ZoomTest, ZoomStopsAtTheFirstAndLastScale)
{
    WriteGraph(Graph("z"), {{86400 * 10, 5}, {86400 * 10 + 7200, 9}});
    CViewChartDrv* c = NewChart(0x12, 0);
    Add(c, "z", GRAPH_DECIMAL);
    c->GotoTime(86400 * 10 + 3600);
    EXPECT_FALSE(ZoomChart(*c, true));   // "z+" at the first scale
    EXPECT_EQ(c->scaleIndex, 0);
    EXPECT_TRUE(ZoomChart(*c, false));
    EXPECT_EQ(c->scaleIndex, 1);
    EXPECT_EQ(c->step, kChartScales[1].step);
    c->SetScale(kChartScaleCount - 1);
    EXPECT_FALSE(ZoomChart(*c, false));  // "z--" at the last scale
    EXPECT_EQ(c->scaleIndex, kChartScaleCount - 1);
}

TEST_F(ZoomTest, ZoomInKeepsTheCursorTime)
{
    WriteGraph(Graph("k"), {{100000, 1}, {200000, 2}});
    CViewChartDrv* c = NewChart(0x12, 3);
    Add(c, "k", GRAPH_DECIMAL);
    c->GotoTime(150000 - 150000 % c->step);
    // T belongs to the column g_chartColumns, and each column to the left is one step earlier.
    // With T = 1000, a step of 10 and the cursor 4 columns before the end, the cursor stands at
    // 960. It is worked out before the call because c->step may change in it.
    const int64_t cursor = c->T - int64_t(g_chartColumns - c->cursorColumn) * c->step;
    const int64_t t = FinerScale(*c);
    EXPECT_EQ(t - int64_t(g_chartColumns - c->cursorColumn) * c->step, cursor);
}

TEST_F(ZoomTest, ZoomOutBefore1970ChangesNothing)
{
    CViewChartDrv* c = NewChart(0x12, 5);
    // With the cursor at column 0 and T only 10 seconds after 1970, the cursor's time is already
    // below zero. CoarserScale answers 0 for a refused zoom, and the scale must stay as it was.
    c->T = 10;
    c->cursorColumn = 0;
    EXPECT_EQ(CoarserScale(*c), 0);
    EXPECT_EQ(c->scaleIndex, 5);
}

TEST(SplitProperties, ShiftUnitsAndLimits)
{
    struct Case {
        uint32_t count;
        int unit;
        ShiftResult result;
        int32_t shift;
    } cases[] = {
        {2, 3, ShiftResult::Applied, 864000},      // 2 "Week (s)" of five days
        {1, 0, ShiftResult::Applied, 60},
        {1, 5, ShiftResult::Applied, 946080000},
        {2, 5, ShiftResult::Applied, 1892160000},
        {3, 5, ShiftResult::TooLarge, 0},          // 2,838,240,000 > 2^31 - 1
        {0xFFFFFFFFu, 0, ShiftResult::TooLarge, 0},
        {0, 2, ShiftResult::Unchanged, 0},
        {4, 9, ShiftResult::Applied, 0},           // unit outside the list
    };
    // Two weeks are 2 * 5 * 86,400 = 864,000 seconds. 0xFFFFFFFF minutes are 257,698,037,700
    // seconds, which cut to 32 bits would pass for -60, so the limit has to be checked on the wide
    // product. A unit outside the list is stored with its count but shifts by 0.
    for (const Case& c : cases) {
        // A new split for each case, so that the zeros expected after TooLarge and Unchanged are
        // the split's initial values and not left from the case before.
        ChartSplit s;
        EXPECT_EQ(ApplySplitShift(s, c.count, c.unit), c.result) << c.count << " " << c.unit;
        EXPECT_EQ(s.timeShift, c.shift) << c.count << " " << c.unit;
        if (c.result == ShiftResult::Applied) {
            EXPECT_EQ(s.shiftCount, int32_t(c.count));
            EXPECT_EQ(s.shiftUnit, c.unit);
        } else {
            EXPECT_EQ(s.shiftCount, 0);
        }
    }
    EXPECT_STREQ(kShiftUnitNames[3], "Week (s)");
}

TEST(SplitProperties, RangeNeedsMaxAboveMin)
{
    ChartSplit s;
    // Equal limits are refused as well, and a refusal leaves the split's range and flags
    // untouched.
    EXPECT_FALSE(ApplySplitRange(s, 10, 10));
    EXPECT_FALSE(s.fixedRange);
    EXPECT_EQ(s.flags, 0);
    ASSERT_TRUE(ApplySplitRange(s, 10, 0xFFFFFFFFu));
    // A maximum of 0xFFFFFFFF is stored one lower, while the minimum is kept as given.
    EXPECT_EQ(s.maximum, 0xFFFFFFFEu);
    EXPECT_EQ(s.minimum, 10u);
    EXPECT_EQ(s.flags, SPLIT_KEEP_MIN | SPLIT_KEEP_MAX);
    ApplySplitAutoFit(s);
    EXPECT_FALSE(s.fixedRange);
    // Auto fit leaves the limits inverted, the minimum at the top and the maximum at 0: an empty
    // range, which the first value compared with it can replace on both sides.
    EXPECT_EQ(s.minimum, 0xFFFFFFFFu);
    EXPECT_EQ(s.maximum, 0u);
}

TEST(GotoDate, YearClampedFieldsKept)
{
    for (const char* tz : {"UTC", "Europe/Paris"}) {
        TzGuard guard(tz);
        std::tm expected{};
        // tm_year counts from 1900 and tm_mon from 0, so this is 31 December 1970, 23:00. The year
        // 1969 is raised to 1970 and the other fields stay.
        expected.tm_year = 70;
        expected.tm_mon = 11;
        expected.tm_mday = 31;
        expected.tm_hour = 23;
        expected.tm_isdst = -1;
        EXPECT_EQ(GotoDateTime(1969, 12, 31, 23, 0, 0), int64_t(std::mktime(&expected))) << tz;
        // A year past 2038 is the year it is (a graph's points reach 2106); a later one is 2106.
        std::tm later = expected;
        later.tm_year = 150;
        later.tm_mon = 0;
        later.tm_mday = 2;
        later.tm_hour = 4;
        // Set to -1 again because mktime wrote the daylight saving state it found into the struct
        // this one was copied from. With -1 it works the state out anew for the zone.
        later.tm_isdst = -1;
        EXPECT_EQ(GotoDateTime(2050, 1, 2, 4, 0, 0), int64_t(std::mktime(&later))) << tz;
        std::tm latest = later;
        // 206 is the year 2106. 2 January still lies before 7 February 2106, where unsigned 32-bit
        // seconds end.
        latest.tm_year = 206;
        latest.tm_isdst = -1;
        EXPECT_EQ(GotoDateTime(2150, 1, 2, 4, 0, 0), int64_t(std::mktime(&latest))) << tz;
    }
    TzGuard utc("UTC");
    // 31 December 1970, 23:00 is one hour before the end of the 365 days of 1970: 31,536,000 -
    // 3,600 = 31,532,400.
    EXPECT_EQ(GotoDateTime(1969, 12, 31, 23, 0, 0), 365 * 86400 - 3600);
}

TEST(ChartProfile, EmptyKeyGetsItsDefaults)
{
    tess_test::ScratchResultFolder folder("profile");
    WriteText(folder.path() / "machine.ini", "");
    SettingsStore store(folder.path() / "machine.ini", folder.path() / "user.ini");
    EXPECT_EQ(ReadProfileValue(store, "ChartPosition"), 2u);
    EXPECT_EQ(ReadProfileValue(store, "BkColor"), 0xFFFFFFu);
    // Reading a value gives its default without storing it. LoadChartProfile below is what writes
    // the widths and the colour into the user's settings.
    EXPECT_FALSE(store.readDword(SettingsHive::User, kProfileKey, "EventWidth"));

    ChartProfile profile;
    ASSERT_TRUE(LoadChartProfile(store, profile));
    for (const char* name : {"EventWidth", "StringWidth", "IpWidth", "DecimalWidth"})
        EXPECT_EQ(store.readDword(SettingsHive::User, kProfileKey, name), 2u) << name;
    EXPECT_EQ(store.readDword(SettingsHive::User, kProfileKey, "BkColor"), 0xFFFFFFu);
    // The position is the exception: loading does not store it, though atEnd is set from its
    // default of 2.
    EXPECT_FALSE(store.readDword(SettingsHive::User, kProfileKey, "ChartPosition"));
    EXPECT_TRUE(profile.atEnd);

    store.writeDword(SettingsHive::User, kProfileKey, "IpWidth", 9);
    store.writeDword(SettingsHive::User, kProfileKey, "DecimalWidth", 3);
    EXPECT_EQ(ReadProfileValue(store, "IpWidth"), 2u);       // outside 1..3
    EXPECT_EQ(ReadProfileValue(store, "DecimalWidth"), 3u);
    ASSERT_TRUE(LoadChartProfile(store, profile));
    EXPECT_EQ(profile.ipWidth, 1);                            // shown as "1"

    profile.atEnd = false;
    profile.background = 0x123456;
    ASSERT_TRUE(SaveChartProfile(store, profile));
    // atEnd = false is saved as 0, so the position is now stored and no longer comes from the
    // default.
    EXPECT_EQ(ReadProfileValue(store, "ChartPosition"), 0u);
    EXPECT_EQ(ReadProfileValue(store, "BkColor"), 0x123456u);
}

// A name of up to 18 characters is kept whole, 20 with its brackets. A longer one keeps its first
// 17 and gets two dots, so the cut title has 21 characters, one more than the longest uncut one.
TEST(GraphTab, TitleCutAfterEighteenCharacters)
{
    EXPECT_EQ(GraphTabTitle("short"), "[short]");
    EXPECT_EQ(GraphTabTitle("abcdefghijklmnopqr"), "[abcdefghijklmnopqr]");   // 20 characters
    EXPECT_EQ(GraphTabTitle("abcdefghijklmnopqrs"), "[abcdefghijklmnopq..]");  // 19-character name
}

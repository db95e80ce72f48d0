/*
 * Checks the report definition model against node trees built in memory: reading appearance
 * settings, building a node and loading it back, and saving over a stored entry, with the outcome
 * of each refusal. It also covers the line that sums up a report's items, the name proposed for a
 * new report, and the functions that remove a result folder and write the process tree, which work
 * in a temporary directory. The report type lives in the global g_reportType and not in the model,
 * so the build and load test sets it by hand.
 */
#include "ReportTestSupport.h"
#include "console/reports/ReportDefinition.h"

#include <gtest/gtest.h>

using namespace report_test;

TEST(ReportDefinition, DefaultsAndEightFontListSkipsDataLabels)
{
    AppearanceSettings a;
    a.Reset();
    EXPECT_EQ(a.fonts[kPageFooter].file, "bookos.ttf");
    EXPECT_EQ(a.fonts[kXAxis].angle, 45);
    EXPECT_EQ(a.pageBackground, 0xFFFFFF);

    GodNode def;
    GodNode& fonts = def["Appearance Settings"]["Fonts"];
    fonts.make_vec();
    for (int i = 0; i < 8; ++i)
        fonts.push_back()["Size"].set_int(20 + i);
    def["Appearance Settings"]["Page Background Color"].set_int(0x123456);
    a.Read(def);
    // List entry 4 (size 24) lands on the Y axis and entry 5 (size 25) on the table header, so the
    // data labels between them get no entry.
    EXPECT_EQ(a.fonts[kYAxis].size, 24);
    EXPECT_EQ(a.fonts[kDataLabels].size, 10);   // default kept
    EXPECT_EQ(a.fonts[kTableHeader].size, 25);
    EXPECT_EQ(a.fonts[kNoteContent].size, 27);
    EXPECT_EQ(a.pageBackground, 0x123456);

    // An integer where a map is expected must bring the defaults back, not leave the values of the
    // previous Read: the size goes from 24 to 10.
    GodNode wrong;
    wrong["Appearance Settings"].set_int(3);
    a.Read(wrong);
    EXPECT_EQ(a.fonts[kYAxis].size, 10);
}

TEST(ReportDefinition, BuildWritesKeysAndLoadReadsThemBack)
{
    ReportDefinitionModel m;
    m.Clear(0);
    EXPECT_EQ(g_reportType, 0);
    m.name = "  Weekly  ";
    m.comment = "c";
    m.pdf = true;
    for (int i = 0; i < 3; ++i) {
        auto item = std::make_unique<GodNode>();
        (*item)["type"].set_str("Notes");
        (*item)["notes"].set_str("n" + std::to_string(i));
        m.items.push_back(std::move(item));
    }
    // Any value but 2 will do: the 2 checked after Load must not simply be left over from here.
    g_reportType = 1;
    ReportDefinitionModel::Outcome outcome{};
    auto node = m.Build(0, outcome);
    ASSERT_TRUE(node);
    // Build trims the model's own name as well as the one it writes to the node.
    EXPECT_EQ(m.name, "Weekly");
    EXPECT_EQ((*node)["nb_item"].str_value(), "3");
    EXPECT_EQ((*node)["name"].str_value(), "Weekly");
    EXPECT_EQ((*node)["report_item"][2]["notes"].str_value(), "n2");
    // No font was set on the model, yet the full list of nine is written.
    EXPECT_EQ((*node)["Appearance Settings"]["Fonts"].size(), 9u);

    GodNode list;
    list.make_smp();
    list["Weekly"].assign(*node);
    list["Weekly"].erase("report_type");
    ReportDefinitionModel loaded;
    EXPECT_EQ(loaded.Load(list, "Weekly", 0), ReportDefinitionModel::Outcome::Ok);
    EXPECT_EQ(g_reportType, 2);   // missing report_type
    EXPECT_TRUE(loaded.pdf);
    ASSERT_EQ(loaded.items.size(), 3u);
    // A failed Load also empties the model, so the three items of the earlier report cannot be
    // taken for the missing one's.
    EXPECT_EQ(loaded.Load(list, "Missing", 0), ReportDefinitionModel::Outcome::NotFound);
    EXPECT_TRUE(loaded.items.empty());
}

TEST(ReportDefinition, SaveChecksTheListBeforeTouchingTheStoredDefinition)
{
    GodNode list;
    list.make_smp();
    list["R"]["comment"].set_str("old");
    ReportDefinitionModel m;
    m.Clear(0);
    m.name = "R";
    bool modify = false;
    int asked = 0;
    auto yes = [&] { ++asked; return true; };
    // The empty item list is found before the user is asked, hence no call of the confirmation.
    EXPECT_EQ(m.Save(list, 0, yes, modify), ReportDefinitionModel::Outcome::EmptyList);
    EXPECT_EQ(list["R"]["comment"].str_value(), "old");
    EXPECT_EQ(asked, 0);

    m.items.push_back(std::make_unique<GodNode>());
    (*m.items[0])["type"].set_str("Notes");
    EXPECT_EQ(m.Save(list, 0, [] { return false; }, modify), ReportDefinitionModel::Outcome::Refused);
    EXPECT_EQ(list["R"]["comment"].str_value(), "old");
    m.comment = "new";
    EXPECT_EQ(m.Save(list, 0, yes, modify), ReportDefinitionModel::Outcome::Ok);
    EXPECT_TRUE(modify);
    EXPECT_EQ(list["R"]["comment"].str_value(), "new");
    // The name also serves as a folder name under Reports, so a path separator in it is refused.
    m.name = "../x";
    EXPECT_EQ(m.Save(list, 0, yes, modify), ReportDefinitionModel::Outcome::BadName);
}

TEST(ReportDefinition, ContentTextCountsKinds)
{
    GodNode def;
    // Pie and Bubble fall under one kind, and a kind takes the plural from two on.
    AddItem(def, "Diagram - Pie");
    AddItem(def, "Diagram - Bubble");
    AddItem(def, "Notes");
    AddItem(def, "Table");
    EXPECT_EQ(ReportContentText(def), "2 Diagrams, 1 Note, 1 Table");
}

TEST(ReportDefinition, ClearProposesADatedName)
{
    // The proposed name uses local time, so the zone is fixed first; tzset makes the C library
    // take it up.
    setenv("TZ", "UTC", 1);
    tzset();
    ReportDefinitionModel m;
    m.Clear(1173967500);   // 2007-03-15 14:05 UTC
    EXPECT_EQ(m.name, "Report-070315-1405");
}

TEST(ReportDefinition, RemoveReportResultRefusesBadNamesAndNeverFollowsLinks)
{
    const auto dir = MakeTempDir();
    const auto outside = dir / "outside";
    std::filesystem::create_directories(outside);
    std::ofstream(outside / "keep.txt") << "x";
    std::filesystem::create_directories(dir / "Reports" / "R" / "sub");
    std::ofstream(dir / "Reports" / "R" / "index_0.html") << "x";
    // Links are tried in both places: inside a report folder, and as the report folder itself.
    std::filesystem::create_directory_symlink(outside, dir / "Reports" / "R" / "link");
    std::filesystem::create_directory_symlink(outside, dir / "Reports" / "L");

    for (const char* bad : {"", ".", "..", "a/b", "a\nb"})
        EXPECT_FALSE(RemoveReportResult(dir, bad)) << bad;
    EXPECT_TRUE(std::filesystem::exists(dir / "Reports" / "R"));
    RemoveReportResult(dir, "L");
    EXPECT_TRUE(std::filesystem::exists(outside / "keep.txt"));
    EXPECT_TRUE(RemoveReportResult(dir, "R"));
    EXPECT_FALSE(std::filesystem::exists(dir / "Reports" / "R"));
    EXPECT_TRUE(std::filesystem::exists(outside / "keep.txt"));
    // A folder that does not exist counts as removed.
    EXPECT_TRUE(RemoveReportResult(dir, "Missing"));
    std::filesystem::remove_all(dir);
}

TEST(ReportDefinition, SaveProcessTreeWritesTheTree)
{
    const auto dir = MakeTempDir();
    GodNode process;
    process["Report_List"]["R"]["name"].set_str("R");
    EXPECT_TRUE(SaveProcessTree(process, dir / "tsr_job.gcf"));
    EXPECT_NE(ReadAll(dir / "tsr_job.gcf").find("Report_List"), std::string::npos);
    std::filesystem::remove_all(dir);
}

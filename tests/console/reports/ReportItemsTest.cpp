/*
 * Checks the nodes built for report items: diagrams, notes, pictures, logos and tables. The
 * diagram tests fill a GodNode as a saved summary, point DiagramItemFields at it and look at which
 * keys the item takes over. Some keys are present just for certain inputs, so the tests check
 * absence with has_key as well as values. The saved node must stay alive while the fields point to
 * it.
 */
#include "console/reports/ReportItems.h"
#include "console/reports/ReportSummary.h"

#include <gtest/gtest.h>

TEST(ReportItems, DiagramItemKeysAndSummaryReference)
{
    GodNode saved;
    saved["is_mapped"].set_int(1);
    saved["field_param"][0]["field_name"].set_str("srcip");
    saved["field_param"][0]["type"].set_int(3);
    saved["field_param"][1]["field_name"].set_str("user");
    saved["field_param"][1]["type"].set_int(0);
    saved["tuple_list"][0]["tuple_path"].set_str("/opt/tess/res/S_0.bin");
    // The tuple lists its fields by index into field_param, here 1 then 0. The item's content must
    // follow that order, so user comes before srcip although field_param has them the other way
    // round.
    saved["tuple_list"][0]["fields_idx"][0].set_int(1);
    saved["tuple_list"][0]["fields_idx"][1].set_int(0);
    // This second tuple has no tuple_path, which is what the later step with tupleNum 1 relies on.
    saved["tuple_list"][1]["fields_idx"][0].set_int(0);
    DiagramItemFields f;
    // A title of blanks counts as no title, so the item gets no name key.
    f.title = "   ";
    f.summaryName = "S";
    f.variable = "COUNT(user | srcip)";
    f.savedSummary = &saved;
    f.kind = "Pie";
    f.pie.colors = {1, 2};
    auto item = MakeDiagramItem(f, "/opt/tess");
    ASSERT_TRUE(item);
    EXPECT_FALSE(item->has_key("name"));
    EXPECT_EQ((*item)["type"].str_value(), "Diagram - Pie");
    EXPECT_EQ((*item)["image"].int_value(), 7);
    EXPECT_EQ((*item)["source"].str_value(), "COUNT(user | srcip) from S");
    // A path below the root passed in is stored relative to it, with a leading dot and
    // backslashes.
    EXPECT_EQ((*item)["summary"]["path"].str_value(), ".\\res\\S_0.bin");
    EXPECT_EQ((*item)["summary"]["is_mapped"].int_value(), 1);
    EXPECT_EQ((*item)["summary"]["content"][0]["field_name"].str_value(), "user");
    EXPECT_EQ((*item)["summary"]["content"][1]["field_name"].str_value(), "srcip");
    EXPECT_TRUE(item->has_key("Pie Advanced Settings"));
    EXPECT_FALSE(item->has_key("Bubble Subdiv Infos"));
    // The test sets no count, so 50 is the default.
    EXPECT_EQ((*item)["sel_count"].int_value(), 50);

    // The same fields are used again with the other tuple and kind. The item must then lack a
    // summary path, and swap the Pie settings for the Bubble ones.
    f.tupleNum = 1;
    f.kind = "Bubble";
    // 200 characters are cut to 127 in the name.
    f.title = std::string(200, 'x');
    item = MakeDiagramItem(f, "/opt/tess");
    EXPECT_FALSE((*item)["summary"].has_key("path"));
    EXPECT_EQ((*item)["name"].str_value().size(), 127u);
    EXPECT_TRUE(item->has_key("Bubble Subdiv Infos"));
    EXPECT_FALSE(item->has_key("Pie Advanced Settings"));
    // A kind that is not known gives an empty result instead of an item, so callers must test it
    // before use.
    f.kind = "Unknown";
    EXPECT_FALSE(MakeDiagramItem(f, "/opt/tess"));
}

TEST(ReportItems, NotesPictureLogoAndTable)
{
    auto notes = MakeNotesItem(" T ", "a\r\nb");
    EXPECT_EQ((*notes)["name"].str_value(), "T");
    EXPECT_EQ((*notes)["source"].str_value(), "User input");
    auto pic = MakePictureItem("", "/opt/tess/img/a.png", "center", false, "/opt/tess");
    EXPECT_EQ((*pic)["type"].str_value(), "Picture");
    EXPECT_EQ((*pic)["source"].str_value(), ".\\img\\a.png");
    EXPECT_FALSE(pic->has_key("logo"));
    auto logo = MakePictureItem("", "/elsewhere/a.png", "left", true, "/opt/tess");
    EXPECT_EQ((*logo)["type"].str_value(), "Logo");
    EXPECT_EQ((*logo)["logo"].int_value(), 1);
    // The file lies outside the root, so its path is kept as given, forward slashes included.
    EXPECT_EQ((*logo)["source"].str_value(), "/elsewhere/a.png");
    SummaryItemFields t;
    t.selType = "Top";
    auto table = MakeTableItem(t, "/opt/tess");
    EXPECT_EQ((*table)["type"].str_value(), "Table");
    EXPECT_EQ((*table)["image"].int_value(), 3);
    EXPECT_FALSE(table->has_key("color"));
}

// A report item of a summary of a log that gives dates alone keeps that, so
// its charts and tables write the dates alone; an item of an older summary
// (no "event_times") or of a log with both carries no key, as before.
TEST(ReportItems, ItemsKeepWhatTheEventTimesOfTheirSummaryHold)
{
    GodNode saved;
    saved["field_param"][0]["field_name"].set_str("Event");
    saved["field_param"][0]["type"].set_int(21);
    saved["tuple_list"][0]["fields_idx"][0].set_int(0);
    DiagramItemFields f;
    f.summaryName = "S";
    f.variable = "COUNT(Event)";
    f.savedSummary = &saved;
    f.kind = "Pie";
    auto item = MakeDiagramItem(f, "/opt/tess");
    ASSERT_TRUE(item);
    EXPECT_FALSE((*item)["summary"].has_key("event_times"));
    EXPECT_EQ(SummaryEventTimes(&(*item)["summary"]), EventTimeHolds::DateAndTime);
    // Changing the saved summary does not alter the item made before; a new one has to be made to
    // pick up the key.
    saved["event_times"].set_int(1);
    item = MakeDiagramItem(f, "/opt/tess");
    ASSERT_TRUE(item);
    EXPECT_EQ(SummaryEventTimes(&(*item)["summary"]), EventTimeHolds::DateOnly);
}

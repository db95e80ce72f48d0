// The collector dialog's checks and writes, the assigned-collector refusal and the delete.
#include <gtest/gtest.h>

#include "console/Environment/EnvTestSupport.h"
#include "console/collectors/CollectorDialogModel.h"
#include "console/frame/HistoryManager.h"

#include <filesystem>

using namespace envtest;

namespace {

// The starting tree has two collectors and one equipment entry. Only c1 is the target of a link,
// from e1, so tests on c1 also show what happens to links, while c2 supplies the name and address
// that clash. SetUp fills the tree before a test calls Login.
struct CollectorDlg : ::testing::Test {
    EnvFixture env;
    void SetUp() override
    {
        env.Set("Collector_List", "c1", "IPAddr", "10.0.0.1");
        env.Set("Collector_List", "c1", "Comment", "first");
        env.Set("Collector_List", "c1", "Location", "room 1");
        env.Set("Collector_List", "c2", "IPAddr", "10.0.0.2");
        env.Set("Equip_List", "e1", "IPAddr", "10.1.0.1");
        env.Link("Equip_List", "e1", "Collector", "Collector_List", "c1");
    }
};

TEST_F(CollectorDlg, ChecksInOrder)
{
    auto& context = env.Login();
    struct Case {
        CollectorForm form;
        const char* message;
        // The field that the refusal names as the one to correct.
        env::FormField focus;
    } cases[] = {
        {{"", "10.0.0.9", "", ""}, "Please enter a Collector name", env::FormField::Name},
        {{"c9", "", "", ""}, "Please enter an IP Address", env::FormField::Address},
        {{"c9", "0.0.0.0", "", ""}, "Please enter an IP Address", env::FormField::Address},
        {{" c9", "10.0.0.9", "", ""}, "First character in Collector name should not be a blank", env::FormField::Name},
        {{"c,9", "10.0.0.9", "", ""}, "Character ',' or ';' in Collector name should not be used", env::FormField::Name},
        {{"c;9", "10.0.0.9", "", ""}, "Character ',' or ';' in Collector name should not be used", env::FormField::Name},
        {{"c2", "10.0.0.9", "", ""}, "Collector \"c2\" already exists, please choose another name", env::FormField::Name},
        {{"c9", "10.0.0.2", "", ""}, "Collector with IP \"10.0.0.2\" already exists, please choose another address",
         env::FormField::Address},
    };
    for (const auto& c : cases) {
        // A new model for each row, built without an entry name, so it adds a collector and
        // carries nothing over from the refusal before.
        CollectorDialogModel model(context);
        const auto outcome = model.Ok(c.form);
        EXPECT_FALSE(outcome.close) << c.message;
        EXPECT_EQ(outcome.focus, c.focus) << c.message;
        EXPECT_EQ(env.LastText(), c.message);
    }
    // Six of the rows would have produced an entry other than c9, or c9 itself, had they passed;
    // c9 stands for a refusal that writes nothing. The test asks with has_key because indexing a
    // GodNode with an unknown key creates it.
    EXPECT_FALSE(env.Env()["Collector_List"].has_key("c9"));
}

TEST_F(CollectorDlg, NewCollectorIsWrittenWithItsNameTwice)
{
    auto& context = env.Login();
    CollectorDialogModel model(context);
    // The form's fields are name, address, comment and location, in that order.
    ASSERT_TRUE(model.Ok({"c3", "10.0.0.3", "third", "hall"}).close);
    // Indexing would create c3 if the dialog had not, so the value checks below are what prove
    // that it was written.
    GodNode& e = env.Env()["Collector_List"]["c3"];
    EXPECT_EQ(e["IPAddr"].str_value(), "10.0.0.3");
    EXPECT_EQ(e["Comment"].str_value(), "third");
    EXPECT_EQ(e["Location"].str_value(), "hall");
    // The name is the entry's key and also a value inside the entry.
    EXPECT_EQ(e["name"].str_value(), "c3");
    // The tree in memory could be right without a save, so the name is also looked for in the
    // saved text.
    EXPECT_NE(env.FileText().find("\"c3\""), std::string::npos);
    // back() on an empty history is undefined, so the test stops here if nothing was recorded.
    ASSERT_FALSE(env.history.empty());
    EXPECT_EQ(env.history.back(), (HistoryEntry{HIST_CREATE, "Collector_List", "c3", ""}));
}

TEST_F(CollectorDlg, EditKeepsItsOwnAddressAndReplacesTheEntry)
{
    auto& context = env.Login();
    // With a name as second argument the model edits that entry, and Initial() holds its present
    // values.
    CollectorDialogModel model(context, "c1");
    EXPECT_EQ(model.Initial().address, "10.0.0.1");
    EXPECT_EQ(model.Initial().location, "room 1");
    // Same address, another letter case of the name: accepted as a new name.
    ASSERT_TRUE(model.Ok({"C1", "10.0.0.1", "changed", "room 2"}).close) << env.LastText();
    // Keys differ by case, so c1 to C1 is a real rename: the old key has to go, or the list would
    // hold the collector twice.
    EXPECT_FALSE(env.Env()["Collector_List"].has_key("c1"));
    EXPECT_EQ(env.Env()["Collector_List"]["C1"]["Comment"].str_value(), "changed");
    // The link that pointed to the old entry names it under its new name; the history says both
    // names, then the equipment whose link changed with it, and its keys keep their rights.
    ASSERT_TRUE(env.Env()["Equip_List"]["e1"].has_key("Collector"));
    EXPECT_EQ(env.Env()["Equip_List"]["e1"]["Collector"].link_name(), "C1");
    // size() is unsigned: with fewer than two entries, size() - 2 would wrap round to a huge
    // index.
    ASSERT_GE(env.history.size(), 2u);
    EXPECT_EQ(env.history[env.history.size() - 2], (HistoryEntry{HIST_MODIFY, "Collector_List", "c1", "C1"}));
    EXPECT_EQ(env.history.back(), (HistoryEntry{HIST_MODIFY, "Equip_List", "e1", ""}));
    for (const char* key : {"IPAddr", "Comment", "Location", "name"})
        EXPECT_EQ(env.Env()["Collector_List"]["C1"][key].rights().count("superusers"), 1u) << key;
}

TEST_F(CollectorDlg, RenameOntoAnotherCollectorIsRefused)
{
    auto& context = env.Login();
    CollectorDialogModel model(context, "c1");
    // The address is c1's own and so is accepted; the name c2, held by another entry, is the only
    // cause for refusal.
    EXPECT_FALSE(model.Ok({"c2", "10.0.0.1", "", ""}).close);
    EXPECT_TRUE(env.Env()["Collector_List"].has_key("c1"));
}

TEST_F(CollectorDlg, EditWithoutRightsRemovesNothing)
{
    auto& context = env.Login();
    // Lowering the level on c1 after Login takes away the right to edit this one entry.
    env.SetLevel(env.Env()["Collector_List"]["c1"], 1);
    CollectorDialogModel model(context, "c1");
    // The dialog closes although nothing is written, so close does not mean saved; the tree and
    // the history tell the two apart.
    EXPECT_TRUE(model.Ok({"c1", "10.0.0.7", "", ""}).close);
    EXPECT_EQ(env.Env()["Collector_List"]["c1"]["IPAddr"].str_value(), "10.0.0.1");
    // An edit replaces the entry and deals with the links to it, so a rights check made too late
    // would show up as a lost link.
    EXPECT_TRUE(env.Env()["Equip_List"]["e1"]["Collector"].is_link());
    EXPECT_EQ(env.history.back().action, HIST_MODIFY_ATTEMPT);
}

TEST_F(CollectorDlg, FailedSaveRestoresTheOldEntryWithItsLinks)
{
    auto& context = env.Login();
    // A folder where the tree file goes: the save fails.
    context.file = env.Folder() / "blocked";
    // Making x also makes its parent, so the path of the tree file is a folder that is not empty
    // and no file can take its place.
    std::filesystem::create_directories(context.file / "x");
    CollectorDialogModel model(context, "c1");
    // After a failed save the dialog stays open, unlike after a lack of rights.
    EXPECT_FALSE(model.Ok({"c1", "10.0.0.7", "new", ""}).close);
    GodNode& list = env.Env()["Collector_List"];
    ASSERT_TRUE(list.has_key("c1"));
    EXPECT_EQ(list["c1"]["IPAddr"].str_value(), "10.0.0.1");
    EXPECT_EQ(list["c1"]["Comment"].str_value(), "first");
    GodNode& link = env.Env()["Equip_List"]["e1"]["Collector"];
    ASSERT_TRUE(link.is_link());
    // The addresses are compared, not the names: a link left on the removed node could still carry
    // the name c1.
    EXPECT_EQ(link.target(), &list["c1"]);
    EXPECT_EQ(env.history.back().action, HIST_MODIFY_ATTEMPT);
}

TEST_F(CollectorDlg, AssignedCollectorIsNotEditedAndDeleteRemovesLinks)
{
    auto& context = env.Login();
    // A Collector link inside c2 is what makes it an assigned collector.
    env.Link("Collector_List", "c2", "Collector", "Collector_List", "c1");
    EXPECT_TRUE(RefuseAssignedCollectorEdit(context, "c2"));
    EXPECT_EQ(env.LastText(), "You can not edit an assigned Collector.");
    // Being the target of links, as c1 is from both e1 and c2, does not count as assigned.
    EXPECT_FALSE(RefuseAssignedCollectorEdit(context, "c1"));
    EXPECT_EQ(CollectorAddressOf(context, "c1"), "10.0.0.1");
    EXPECT_TRUE(DeleteCollectorEntry(context, "c1"));
    EXPECT_FALSE(env.Env()["Collector_List"].has_key("c1"));
    // The whole Collector key goes from e1, not just its target, so no link to a deleted entry
    // remains.
    EXPECT_FALSE(env.Env()["Equip_List"]["e1"].has_key("Collector"));
}

}  // namespace

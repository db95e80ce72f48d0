/*
 * Checks how a profile's rights are listed, written to the nodes of g_god and saved in the tree
 * files. BuildRightsRows gives the list for a profile, RowsOf turns its levels into View and
 * Modify boxes, a test ticks some of them, and WriteProfileRights stores the levels: 0 for none, 1
 * for view, 2 for modify. The results are then read from g_god, from the file on disk or through a
 * second BuildRightsRows. AdminFixture supplies the tree, the folder and the recorded messages
 * that these steps share.
 */
#include "AdminTestSupport.h"

#include "common/config/ConfCascade.h"
#include "console/admin/ProfileRights.h"
#include "common/platform/FileOps.h"

using namespace admintest;

namespace {

// Splits a level into two boxes: 0 gives 0 and 0, 1 gives view only, 2 gives both, so Modify never
// comes without View.
std::vector<RightsRow> RowsOf(const std::vector<RightsListRow>& list)
{
    std::vector<RightsRow> rows;
    for (const auto& r : list)
        rows.push_back({r.path, r.level >= 1 ? 1 : 0, r.level == 2 ? 1 : 0});
    return rows;
}

// Compares only the part before the first ';', because an equipment type's path goes on with the
// addresses of its equipment. Without a ';', find returns npos and substr keeps the whole path.
// The pointer refers into the vector, so it must not be used after the vector grows. A null means
// no row has that address.
RightsRow* Find(std::vector<RightsRow>& rows, const std::string& address)
{
    for (auto& r : rows)
        if (r.path.substr(0, r.path.find(';')) == address)
            return &r;
    return nullptr;
}

} // namespace

TEST_F(AdminFixture, RowsOfANewProfileListEveryGroupWithItsAllRowAndClearBoxes)
{
    // The empty name stands for a profile that does not exist yet.
    const auto rows = BuildRightsRows("");
    std::vector<std::string> texts;
    for (const auto& r : rows) {
        texts.push_back(r.text);
        EXPECT_EQ(r.level, 0) << r.text;
    }
    // The order of the groups, the "(all)" row after each title and the seven blanks before each
    // child are all part of what is compared.
    const std::vector<std::string> expected = {
        "Collector List", "       (all)", "       col1", "       col2",
        "Gateway List",   "       (all)", "       gw1",
        "Equipment List", "       (all)", "       fw1",  "       fw2",
        "Equipment Type List", "       (all)", "       Firewall"};
    EXPECT_EQ(texts, expected);
    EXPECT_EQ(rows[0].path, "environment:Collector_List");
    EXPECT_EQ(rows[1].path, "(all)");
    EXPECT_EQ(rows[2].path, "environment:Collector_List:col1");
    // The equipment type names the equipment that refer to it.
    const std::string typePath = rows.back().path;
    // The type's own address has to come first; the equipment are only searched for, so their
    // order stays open.
    EXPECT_TRUE(typePath.starts_with("environment:Admin_List:Firewall;")) << typePath;
    EXPECT_NE(typePath.find("environment:Equip_List:fw1"), std::string::npos) << typePath;
    EXPECT_NE(typePath.find("environment:Equip_List:fw2"), std::string::npos) << typePath;
}

TEST_F(AdminFixture, UncheckedProfileGetsLevelZeroEverywhereAndTheQueries)
{
    auto rows = RowsOf(BuildRightsRows("auditors"));
    // "(all)" rows are never written, whatever their boxes say.
    for (auto& r : rows)
        if (r.path == kAllRowPath)
            r.view = r.modify = 1;
    ASSERT_TRUE(WriteProfileRights("auditors", rows)) << Texts();
    // The queries have no row in the list, yet the profile gets level 2 on them with no box
    // ticked.
    EXPECT_EQ(g_god["requester"].rights().at("auditors"), 2);
    for (const char* list : {"Collector_List", "Gateway_List", "Equip_List", "Admin_List"}) {
        EXPECT_EQ(getPrivatePerm("auditors", "environment", list), 0) << list;
        // Looks for the entry itself as well, so the zero is shown to be stored on the node.
        EXPECT_TRUE(g_god["environment"][list].rights().contains("auditors")) << list;
    }
    EXPECT_TRUE(g_god["environment"]["Equip_List"]["fw1"].rights().contains("auditors"));
    EXPECT_EQ(getPrivatePerm("auditors", "environment", "Equip_List", "fw1"), 0);
}

TEST_F(AdminFixture, RightsReadBackFromTheTreesAndFromTheEquipmentFile)
{
    auto rows = RowsOf(BuildRightsRows("auditors"));
    // As the dialog leaves them after Modify on the equipment type: the type, its
    // equipment and both title rows.
    for (const char* address : {"environment:Admin_List", "environment:Admin_List:Firewall", "environment:Equip_List",
                                "environment:Equip_List:fw1", "environment:Equip_List:fw2"}) {
        RightsRow* r = Find(rows, address);
        ASSERT_NE(r, nullptr) << address;
        r->view = r->modify = 1;
    }
    // Ticks the title row alone. The checks below expect 1 on the list and still 0 on "col1": a
    // title's level is not passed down to its children.
    Find(rows, "environment:Collector_List")->view = 1;
    // Appending may move the rows, so pointers that Find gave earlier end their use here.
    rows.push_back({"environment:Equip_List:gone", 1, 1});  // no such node: skipped
    ASSERT_TRUE(WriteProfileRights("auditors", rows)) << Texts();
    EXPECT_EQ(getPrivatePerm("auditors", "environment", "Admin_List", "Firewall"), 2);
    EXPECT_EQ(getPrivatePerm("auditors", "environment", "Equip_List", "fw2"), 2);
    EXPECT_EQ(getPrivatePerm("auditors", "environment", "Collector_List"), 1);
    EXPECT_EQ(getPrivatePerm("auditors", "environment", "Collector_List", "col1"), 0);
    EXPECT_FALSE(g_god["environment"]["Equip_List"].has_key("gone"));

    GodNode file;
    std::error_code ec;
    // The tree file's links name nodes of the whole database: only the rights count here.
    god_load_report(dir / "cfg/tsr_equip.gcf", file);
    ASSERT_TRUE(file.is_smp()) << ReadFileBytes(dir / "cfg/tsr_equip.gcf", ec).value_or("(unreadable)");
    // The root of this file is the environment node itself, so the lists are looked up without an
    // "environment" step.
    GodNode& env = file;
    EXPECT_EQ(env["Equip_List"]["fw1"].rights().at("auditors"), 2);
    EXPECT_EQ(env["Collector_List"].rights().at("auditors"), 1);
    // A level of 0 is written to the file too, not just the levels that were granted.
    EXPECT_EQ(env["Collector_List"]["col2"].rights().at("auditors"), 0);

    // A second look at the profile shows what was written.
    const auto again = BuildRightsRows("auditors");
    for (const auto& r : again) {
        if (r.path.starts_with("environment:Equip_List:fw1")) {
            EXPECT_EQ(r.level, 2);
        }
    }
}

TEST_F(AdminFixture, DeleteProfileTakesItsNameOffEveryNode)
{
    AdminSession s = Session("alice");
    // Creates the profile in the users tree, and the next line puts its name on the nodes.
    // DeleteProfile has to undo both.
    ASSERT_EQ(SaveProfile(s, true, "auditors", ""), 0);
    ASSERT_TRUE(WriteProfileRights("auditors", RowsOf(BuildRightsRows("auditors"))));
    // Makes sure the name is there beforehand, so that its absence later really shows a removal.
    ASSERT_TRUE(g_god["environment"]["Gateway_List"]["gw1"].rights().contains("auditors"));
    EXPECT_TRUE(DeleteProfile(s, "auditors")) << Texts();
    EXPECT_FALSE(app.m_usersTree["groups"].has_key("auditors"));
    EXPECT_FALSE(g_god["environment"]["Gateway_List"]["gw1"].rights().contains("auditors"));
    // This node is outside the rights list, so deletion has to reach further than the listed rows.
    EXPECT_FALSE(g_god["requester"].rights().contains("auditors"));
    // Refusals come as the view shows them.
    EXPECT_FALSE(DeleteProfile(s, "operators"));
    EXPECT_EQ(prompt.asked.back().icon, PromptIcon::None);
    EXPECT_FALSE(DeleteProfile(s, "superusers"));
    EXPECT_EQ(LastText(), "The special superuser profile can not be deleted.");
}

TEST_F(AdminFixture, AFailedWriteOfTheTreesIsReported)
{
    // A directory stands where the file should go, and a regular file cannot replace it, so the
    // save fails whatever permissions the test runs with.
    fs::create_directory(dir / "cfg/tsr_equip.gcf");
    EXPECT_FALSE(WriteProfileRights("auditors", RowsOf(BuildRightsRows("auditors"))));
    EXPECT_EQ(LastText(), "Couldn't save the configuration files.");
}

// A profile given View on every list may write nowhere: outside the lists of the environment
// it keeps passage only (an earlier grant of level 2 on the lists and options of the other
// trees let any profile move the collector ports and define commands).
TEST_F(AdminFixture, AViewOnlyProfileMayWriteNowhere)
{
    g_god["environment"]["Alias_List"]["Firewall"].set_link(g_god["environment"]["Admin_List"]["Firewall"]);
    // Comes after the alias is added, so that the grant covers the new nodes as well.
    GrantAll(g_god, "superusers");
    auto rows = RowsOf(BuildRightsRows("operators"));
    for (auto& r : rows) {
        r.view = 1;
        r.modify = 0;
    }
    ASSERT_TRUE(WriteProfileRights("operators", rows)) << Texts();
    // The nodes range from options and lists with no row of their own to an item that has one;
    // each must end at exactly 1.
    for (GodNode* node : {&g_god["admin"], &g_god["admin"]["MailServer"], &g_god["admin"]["CollectorPort"],
                          &g_god["process"], &g_god["process"]["Job_List"], &g_god["environment"],
                          &g_god["environment"]["Alias_List"], &g_god["environment"]["Collector_List"],
                          &g_god["environment"]["Equip_List"]["fw1"]})
        EXPECT_EQ(node->rights().at("operators"), 1) << node->key_text();
    // The queries keep level 2 even for a profile that may only view.
    EXPECT_EQ(g_god["requester"].rights().at("operators"), 2);

    // From here on get and put answer for this profile. A refused put returns a text that starts
    // with '#' and leaves the value alone.
    g_god.set_user("operators");
    EXPECT_EQ(g_god.get("admin").get("MailServer").put("10.9.9.9"), "#Cannot write in MailServer");
    EXPECT_EQ(g_god.get("admin").get("CollectorPort").put(1), "#Cannot write in CollectorPort read only");
    GodNode& process = g_god.get("process");
    // Asking for a missing job with level 1 must not create it: get hands back the list node
    // itself, which is why addresses are compared.
    EXPECT_EQ(&process.get("Job_List").get("job1"), &g_god["process"]["Job_List"]);
    EXPECT_FALSE(g_god["process"]["Job_List"].has_key("job1"));
    // The current profile is kept in the shared tree, so it is switched back before the last
    // check.
    g_god.set_user("superusers");
    EXPECT_EQ(g_god["admin"]["MailServer"].str_value(), "mail.example");
}

// Modify on the equipment types reaches the list of their aliases, which the type dialog
// writes with each type.
TEST_F(AdminFixture, TheAliasListFollowsTheEquipmentTypes)
{
    // Makes an empty list, so that there is a node to carry the right; no row of the rights list
    // names it.
    g_god["environment"]["Alias_List"].make_smp();
    GrantAll(g_god, "superusers");
    auto rows = RowsOf(BuildRightsRows("typers"));
    Find(rows, "environment:Admin_List")->view = 1;
    Find(rows, "environment:Admin_List")->modify = 1;
    ASSERT_TRUE(WriteProfileRights("typers", rows)) << Texts();
    EXPECT_EQ(getPrivatePerm("typers", "environment", "Alias_List"), 2);
    // The level spreads to the aliases only: the equipment, whose boxes were left clear, stay at
    // 0.
    EXPECT_EQ(getPrivatePerm("typers", "environment", "Equip_List"), 0);
}

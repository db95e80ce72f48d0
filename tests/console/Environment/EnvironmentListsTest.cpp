/*
 * Runs the list operations of the environment (reading rows, checking levels, deleting, renaming)
 * against a small tree and checks what each one leaves behind. SetUp builds types, an alias and
 * three pieces of equipment; a test may add more, then logs in, scripts the prompt's answer and
 * calls the function. Effects are read from four places: the tree, the saved file, the prompt's
 * texts and the recorded host and history calls. Refused or cancelled operations are checked as
 * closely as successful ones, since they must leave the entry in place.
 */
#include "console/Environment/EnvironmentDialogModels.h"
#include "console/Environment/EnvironmentLists.h"

#include "EnvTestSupport.h"

#include <gtest/gtest.h>

using namespace envtest;

namespace {

// The equipment is added out of order on purpose of the row checks: rows come back by name, so
// index 0 is a-fw, 1 is b-router and 2 is c-host. The three differ in how they hold a type: a
// link, a plain text and nothing.
class EnvironmentListsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        f.Set("Admin_List", "Firewall", "AliasName", "fw");
        // The alias entry is itself a link to its type, so reading it with an empty key gives the
        // type's name.
        f.Link("Alias_List", "fw", "", "Admin_List", "Firewall");
        f.Set("Equip_List", "b-router", "IPAddr", "10.0.0.2");
        f.Set("Equip_List", "b-router", "EquipType", "Firewall");  // a plain text, not a link
        f.Set("Equip_List", "a-fw", "IPAddr", "10.0.0.1");
        f.Set("Equip_List", "a-fw", "PortNumber", "514");
        f.Set("Equip_List", "a-fw", "IconFile", ".\\Icones\\fw.ico");
        f.Link("Equip_List", "a-fw", "EquipType", "Admin_List", "Firewall");
        f.Set("Equip_List", "c-host", "Location", "Paris");
    }
    EnvFixture f;
};

TEST_F(EnvironmentListsTest, EquipmentRowsShowTypeLinkTextOrNoType)
{
    EnvironmentContext& ctx = f.Login();
    const auto rows = env::ReadEquipmentRows(ctx);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].name, "a-fw");
    EXPECT_EQ(rows[0].type, "Firewall");
    EXPECT_EQ(rows[0].port, "514");
    // The stored ".\Icones\fw.ico" is relative with backslashes; reading puts the install path
    // "/opt/tess" in its place and turns the slashes. The last expectation of this test goes the
    // other way.
    EXPECT_EQ(rows[0].iconPath, "/opt/tess/Icones/fw.ico");
    EXPECT_EQ(rows[1].type, "");            // EquipType held as text
    EXPECT_EQ(rows[2].type, "(NO TYPE)");   // no EquipType
    EXPECT_EQ(rows[2].location, "Paris");
    EXPECT_EQ(rows[2].iconPath, "");
    EXPECT_EQ(env::IconPathToStore(ctx, "/opt/tess/Icones/a.ico"), ".\\Icones\\a.ico");
}

// Covers levels 2, 1 and 0 on three entries and -1 for a missing one. Only 1 counts as view only:
// 2 may change the entry, and 0 does not see it, which is why c-host is also absent from the
// visible names.
TEST_F(EnvironmentListsTest, ViewOnlyIsLevelOneExactly)
{
    EnvironmentContext& ctx = f.Login();
    f.SetLevel(f.Entry("Equip_List", "b-router"), 1);
    f.SetLevel(f.Entry("Equip_List", "c-host"), 0);
    EXPECT_FALSE(env::IsViewOnly(ctx, "Equip_List", "a-fw"));
    EXPECT_TRUE(env::IsViewOnly(ctx, "Equip_List", "b-router"));
    EXPECT_FALSE(env::IsViewOnly(ctx, "Equip_List", "c-host"));
    EXPECT_EQ(env::EntryLevel(ctx, "Equip_List", "missing"), -1);
    EXPECT_FALSE(env::HasEntry(ctx, "Equip_List", "missing"));  // asking created nothing
    EXPECT_EQ(env::VisibleNames(ctx, "Equip_List"), (std::vector<std::string>{"a-fw", "b-router"}));
}

TEST_F(EnvironmentListsTest, DeletedEquipmentLeavesCacheAndReferences)
{
    // The references are added before Login so that its walk also grants rights on them.
    GodNode& logs = g_god["process"]["LogFile_List"];
    logs["daily"]["Equipment"].set_str("a-fw");
    g_god["process"]["Collect_List"]["live"]["Equipment"].set_str("a-fw");
    g_god["process"]["Collect_List"]["other"]["Equipment"].set_str("b-router");
    EnvironmentContext& ctx = f.Login();

    f.prompt.answers = {PROMPT_NO};
    EXPECT_FALSE(env::DeleteEquipment(ctx, "a-fw"));
    EXPECT_TRUE(env::HasEntry(ctx, "Equip_List", "a-fw"));
    // A declined question must not touch the host cache either.
    EXPECT_TRUE(f.hosts.empty());

    f.prompt.answers = {PROMPT_YES};
    EXPECT_TRUE(env::DeleteEquipment(ctx, "a-fw"));
    EXPECT_EQ(f.prompt.asked.back().caption, "Confirm Equipment Delete");
    // The question names just what refers to a-fw: "live" is a collect and goes with it, "daily"
    // is a log and stays with a placeholder. The collect "other" refers to b-router and is not
    // mentioned.
    EXPECT_EQ(f.prompt.asked.back().text,
              "Are you sure you want to delete the equipment \"a-fw\" ?\nThe collect \"live\" would be deleted with "
              "it.\nThe reference log \"daily\" would name the equipment \"(UNDEFINED)\".");
    EXPECT_FALSE(env::HasEntry(ctx, "Equip_List", "a-fw"));
    // The cache is told the address of the equipment, not its name.
    EXPECT_EQ(f.hosts, std::vector<std::string>{"-10.0.0.1"});
    EXPECT_EQ(logs["daily"]["Equipment"].str_value(), "(UNDEFINED)");
    EXPECT_FALSE(g_god["process"]["Collect_List"].has_key("live"));
    EXPECT_TRUE(g_god["process"]["Collect_List"].has_key("other"));
    EXPECT_EQ(f.FileText().find("a-fw"), std::string::npos);
    // Shows that the file was really written; an empty text would satisfy the check above as well.
    EXPECT_NE(f.FileText().find("b-router"), std::string::npos);
}

TEST_F(EnvironmentListsTest, RefusedDeleteKeepsEntryAndCacheEntry)
{
    EnvironmentContext& ctx = f.Login();
    f.SetLevel(f.Entry("Equip_List", "a-fw"), 1);
    // A yes is scripted although no question is expected: if one were asked, the delete would go
    // ahead and the checks below would fail.
    f.prompt.answers = {PROMPT_YES};
    EXPECT_FALSE(env::DeleteEquipment(ctx, "a-fw"));
    // Refused before the question is asked.
    for (const PromptRequest& r : f.prompt.asked)
        EXPECT_EQ(r.text.find("Are you sure"), std::string::npos) << r.text;
    EXPECT_EQ(f.LastText(), "Your profile \"admins\" does not allow changes to the equipment \"a-fw\".");
    EXPECT_TRUE(env::HasEntry(ctx, "Equip_List", "a-fw"));
    EXPECT_TRUE(f.hosts.empty());
}

TEST_F(EnvironmentListsTest, DeletedTypeGivesNoTypeAndFreesItsAlias)
{
    // A filter name starts with the alias of its type, here "fw" before "->". Once the type is
    // gone that part becomes "(NoType)" and the rest of the name stays.
    g_god["Logs"]["Filters"].push_back()["Name"].set_str("fw->drop");
    EnvironmentContext& ctx = f.Login();
    f.prompt.answers = {PROMPT_YES};
    EXPECT_TRUE(env::DeleteEquipmentType(ctx, "Firewall"));
    EXPECT_EQ(f.prompt.asked.back().caption, "Confirm Equipment Type Delete");
    EXPECT_FALSE(env::HasEntry(ctx, "Alias_List", "fw"));
    // Row 0 is a-fw, whose type was a link to the deleted entry; it now reads like equipment that
    // never had a type.
    EXPECT_EQ(env::ReadEquipmentRows(ctx)[0].type, "(NO TYPE)");
    EXPECT_EQ(g_god["Logs"]["Filters"][0]["Name"].str_value(), "(NoType)->drop");
    EXPECT_TRUE(env::CheckAliasFree(ctx, "Router", "fw"));  // the alias is free again
}

TEST_F(EnvironmentListsTest, GatewayDeleteTakesItsLinksAlong)
{
    f.Set("Gateway_List", "gw", "IPAddr", "10.1.1.1");
    // The link sits in c-host, so deleting the gateway has to change an entry of another list: the
    // "Gateway" key goes.
    f.Link("Equip_List", "c-host", "Gateway", "Gateway_List", "gw");
    EnvironmentContext& ctx = f.Login();
    f.prompt.answers = {PROMPT_CANCEL};
    EXPECT_FALSE(env::DeleteGatewayAskOkCancel(ctx, "gw"));
    // The confirmation says what the delete takes along.
    EXPECT_EQ(f.LastText(), "Are you sure you want to delete the Gateway \"gw\" ?\n"
                            "The equipment \"c-host\" would be changed with it.");
    f.prompt.answers = {PROMPT_YES};
    EXPECT_TRUE(env::DeleteGateway(ctx, "gw"));
    EXPECT_FALSE(f.Entry("Equip_List", "c-host").has_key("Gateway"));
}

TEST_F(EnvironmentListsTest, RenameMovesEntryRightsAndIncomingLinks)
{
    EnvironmentContext& ctx = f.Login();
    // A right for a second profile shows that the rename carries over the entry's own rights, not
    // just those of the logged-in profile.
    f.Entry("Admin_List", "Firewall").set_right("viewers", 1);
    ASSERT_TRUE(env::RenameEntry(ctx, "Admin_List", "Firewall", "Firewalls"));
    EXPECT_FALSE(env::HasEntry(ctx, "Admin_List", "Firewall"));
    EXPECT_EQ(env::ReadValue(ctx, "Admin_List", "Firewalls", "AliasName"), "fw");
    // Both links to the type, from the alias and from a-fw, follow it to the new name without
    // being set again.
    EXPECT_EQ(env::ReadValue(ctx, "Alias_List", "fw", ""), "Firewalls");
    EXPECT_EQ(env::ReadEquipmentRows(ctx)[0].type, "Firewalls");
    EXPECT_EQ(f.Entry("Admin_List", "Firewalls").rights().at("viewers"), 1);
    // The history record holds the old name as the item and the new one as the text.
    EXPECT_EQ(f.history.back(), (HistoryEntry{2, "Admin_List", "Firewall", "Firewalls"}));
    // Onto an existing name: refused.
    EXPECT_FALSE(env::RenameEntry(ctx, "Equip_List", "a-fw", "b-router"));
    EXPECT_TRUE(env::HasEntry(ctx, "Equip_List", "a-fw"));
}

TEST_F(EnvironmentListsTest, BusyConfigurationWritesNothing)
{
    EnvironmentContext& ctx = f.Login();
    // With a starting count of 0 nobody can take the semaphore, so the delete gives up after the
    // short wait. The yes scripted below shows that the lock, not the answer, stops it.
    ctx.lock = NamedSemaphore::create("envtest-busy", 0, 1);
    ctx.lockWait = std::chrono::milliseconds(20);
    f.prompt.answers = {PROMPT_YES};
    EXPECT_FALSE(env::DeleteEquipment(ctx, "a-fw"));
    EXPECT_EQ(f.LastText(), "The configuration is busy, try again.");
    EXPECT_TRUE(env::HasEntry(ctx, "Equip_List", "a-fw"));
}

TEST(EnvironmentNames, CaseInsensitiveMembership)
{
    const std::vector<std::string> names = {"Router", "fw"};
    EXPECT_TRUE(env::ContainsNoCase(names, "router"));
    EXPECT_TRUE(env::ContainsNoCase(names, "FW"));
    // Whole names are compared: "fw2" is not found through its beginning "fw".
    EXPECT_FALSE(env::ContainsNoCase(names, "fw2"));
}

} // namespace

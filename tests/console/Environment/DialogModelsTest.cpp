/*
 * Exercises the models behind the equipment, equipment type and gateway dialogs without any
 * window. A test seeds lists, logs in to obtain a context, takes a form from Initial or builds
 * one, and passes it to Ok, which validates, asks or warns through a recorded prompt, and writes
 * the entry. The outcome tells whether the dialog closes, and the effects are then read back from
 * the lists, the history, the host cache calls and the global tree. In the history records, the
 * first number is 0 for a creation, 1 for a refused creation and 2 for a change.
 */
#include "console/Environment/EnvironmentDialogModels.h"
#include "console/Environment/EnvironmentLists.h"

#include "EnvTestSupport.h"

#include <gtest/gtest.h>

using namespace envtest;
using env::DialogOutcome;
using env::FormField;

namespace {

// Gives each test one type, Firewall with alias fw, and one equipment, fw1, of that type. Tests
// that need more add it before logging in, and many expectations depend on these exact names and
// addresses.
class DialogModelsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        f.Set("Admin_List", "Firewall", "AliasName", "fw");
        f.Set("Admin_List", "Firewall", "Function", "filters");
        // The empty key puts the link on the alias entry itself, not on a field below it. That is
        // why tests read the alias target with an empty field name.
        f.Link("Alias_List", "fw", "", "Admin_List", "Firewall");
        f.Set("Equip_List", "fw1", "IPAddr", "10.0.0.1");
        f.Set("Equip_List", "fw1", "PortNumber", "514");
        // A location of 100 characters lets the edit test show that long values come back whole.
        f.Set("Equip_List", "fw1", "Location", std::string(100, 'L'));
        f.Link("Equip_List", "fw1", "EquipType", "Admin_List", "Firewall");
    }
    // Returns a form that passes the checks as long as the name is new, so a test can spoil a
    // single field and know which check answered. The type must exist in the seeded list, since it
    // is stored as a link.
    env::EquipmentForm NewForm(const std::string& name)
    {
        env::EquipmentForm form;
        form.name = name;
        form.type = "Firewall";
        form.address = "10.0.0.7";
        form.port = "514";
        return form;
    }
    EnvFixture f;
};

TEST_F(DialogModelsTest, AddressFieldForms)
{
    struct Case {
        const char* typed;
        bool empty, valid;
        const char* text;
    };
    const Case cases[] = {
        {"", true, true, "0.0.0.0"},       {"010.000.0.1", false, true, "10.0.0.1"},
        {"10..0.1", false, true, "10.0.0.1"}, {"10.0.0.256", false, false, "10.0.0.0"},
        {"a.b.c.d", false, false, "0.0.0.0"}, {"1.2.3.4.5", false, false, "1.2.3.4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const env::AddressField field = env::ParseAddressField(c.typed);
        EXPECT_EQ(field.empty, c.empty);
        EXPECT_EQ(field.valid, c.valid);
        EXPECT_EQ(field.Text(), c.text);
    }
}

TEST_F(DialogModelsTest, NewEquipmentChecksInOrder)
{
    EnvironmentContext& ctx = f.Login();
    env::EquipmentDialogModel model(ctx);
    EXPECT_EQ(model.TypeChoices(), (std::vector<std::string>{"(NO TYPE)", "Firewall"}));
    EXPECT_EQ(model.Initial().type, "(NO TYPE)");
    struct Case {
        std::string name, address, port;
        const char* message;
        FormField focus;
    };
    const Case cases[] = {
        {"", "10.0.0.7", "514", "Please enter an equipment name", FormField::Name},
        {" lead", "10.0.0.7", "514", "First character in Equipment name should not be a blank", FormField::Name},
        {"FW1", "10.0.0.7", "514", "Equipment \"FW1\" already exists, please choose another name", FormField::Name},
        {"new", "", "514", "Please enter an IP address", FormField::Address},
        {"new", "0.0.0.0", "514", "Please enter a valid IP Address", FormField::Address},
        {"new", "10.0.0.7", "", "Please enter a Syslog destination port", FormField::Port},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        env::EquipmentForm form = NewForm(c.name);
        form.address = c.address;
        form.port = c.port;
        const DialogOutcome out = model.Ok(form);
        // A failed check keeps the dialog open and names the field to return to, so the user can
        // correct it without retyping the rest.
        EXPECT_FALSE(out.close);
        EXPECT_EQ(out.focus, c.focus);
        EXPECT_EQ(f.LastText(), c.message);
    }
    EXPECT_FALSE(env::HasEntry(ctx, "Equip_List", "new"));
}

// Follows one accepted creation through its effects: the address loses its leading zeros before it
// is stored, the type becomes a link and not a copied string, and the cache is told of the same
// normalised address. A mismatch between stored and cached address would make later lookups miss.
TEST_F(DialogModelsTest, NewEquipmentStoredWithTypeLinkAndCache)
{
    EnvironmentContext& ctx = f.Login();
    env::EquipmentDialogModel model(ctx);
    env::EquipmentForm form = NewForm("web");
    form.address = "192.168.001.010";
    form.location = std::string(127, 'x');
    ASSERT_TRUE(model.Ok(form).close);
    EXPECT_EQ(env::ReadValue(ctx, "Equip_List", "web", "IPAddr"), "192.168.1.10");
    EXPECT_EQ(env::ReadValue(ctx, "Equip_List", "web", "EquipType"), "Firewall");
    EXPECT_TRUE(f.Entry("Equip_List", "web")["EquipType"].is_link());
    EXPECT_EQ(env::ReadValue(ctx, "Equip_List", "web", "Location").size(), 127u);
    EXPECT_EQ(f.hosts, std::vector<std::string>{"+192.168.1.10"});
    EXPECT_EQ(f.history.back(), (HistoryEntry{0, "Equip_List", "web", ""}));
    EXPECT_NE(f.FileText().find("web"), std::string::npos);
}

// Puts 300 names of over 100 characters, some 30,790 in all, ahead of the one that clashes. The
// duplicate check must therefore look at the whole list, however long its names are together.
TEST_F(DialogModelsTest, DuplicateFoundAfterManyLongNames)
{
    for (int i = 0; i < 300; ++i)
        f.Set("Equip_List", std::string(100, 'a') + std::to_string(i), "IPAddr", "10.9.9.9");
    f.Set("Equip_List", "zzz-last", "IPAddr", "10.9.9.8");
    EnvironmentContext& ctx = f.Login();
    env::EquipmentDialogModel model(ctx);
    EXPECT_FALSE(model.Ok(NewForm("ZZZ-LAST")).close);
    EXPECT_EQ(f.LastText(), "Equipment \"ZZZ-LAST\" already exists, please choose another name");
}

// The level on the list forbids the write only after the form has passed validation. The dialog
// then closes as if done, but the record says 1, nothing is stored and the cache hears nothing.
TEST_F(DialogModelsTest, RefusedCreateRecordsAttemptOnly)
{
    EnvironmentContext& ctx = f.Login();
    f.SetLevel(f.Env()["Equip_List"], 1);
    env::EquipmentDialogModel model(ctx);
    const DialogOutcome out = model.Ok(NewForm("web"));
    EXPECT_TRUE(out.close);
    EXPECT_EQ(f.history.back(), (HistoryEntry{1, "Equip_List", "web", ""}));
    EXPECT_TRUE(f.hosts.empty());
    EXPECT_FALSE(env::HasEntry(ctx, "Equip_List", "web"));
}

// Choosing "(NO TYPE)" deletes the EquipType key instead of storing that text. The cache drops the
// old address and then adds the new one, and does so only once the write has succeeded.
TEST_F(DialogModelsTest, EditKeepsWholeLocationAndMovesCacheAfterWrite)
{
    EnvironmentContext& ctx = f.Login();
    env::EquipmentDialogModel model(ctx, "fw1");
    env::EquipmentForm form = model.Initial();
    EXPECT_EQ(form.location.size(), 100u);
    EXPECT_EQ(form.type, "Firewall");
    form.address = "10.0.0.9";
    form.location = std::string(127, 'y');
    form.type = "(NO TYPE)";
    ASSERT_TRUE(model.Ok(form).close);
    EXPECT_EQ(env::ReadValue(ctx, "Equip_List", "fw1", "Location").size(), 127u);
    EXPECT_FALSE(f.Entry("Equip_List", "fw1").has_key("EquipType"));
    EXPECT_EQ(f.hosts, (std::vector<std::string>{"-10.0.0.1", "+10.0.0.9"}));

    // A refused write leaves the cache alone.
    f.hosts.clear();
    f.SetLevel(f.Entry("Equip_List", "fw1"), 1);
    // A new model is needed so that its initial form holds the values just written. The level is
    // now set on the entry itself, so the changed address must reach neither the list nor the
    // cache.
    env::EquipmentDialogModel refused(ctx, "fw1");
    form = refused.Initial();
    form.address = "10.0.0.10";
    EXPECT_TRUE(refused.Ok(form).close);
    EXPECT_TRUE(f.hosts.empty());
    EXPECT_EQ(env::ReadValue(ctx, "Equip_List", "fw1", "IPAddr"), "10.0.0.9");
}

// When editing, a missing port refuses the form without a message, unlike for new equipment, which
// is why the number of prompts is compared. Saving the form unchanged must also pass: fw1 already
// exists, but it is the entry being edited.
TEST_F(DialogModelsTest, EditSilentRefusalsAndUnchangedNameNoUniquenessTest)
{
    EnvironmentContext& ctx = f.Login();
    env::EquipmentDialogModel model(ctx, "fw1");
    env::EquipmentForm form = model.Initial();
    form.port.clear();
    const size_t asked = f.prompt.asked.size();
    EXPECT_FALSE(model.Ok(form).close);
    EXPECT_EQ(f.prompt.asked.size(), asked);  // no message
    form = model.Initial();
    EXPECT_TRUE(model.Ok(form).close);
    EXPECT_EQ(f.prompt.asked.size(), asked);
}

// A rename has two kinds of reference to carry along. The log file and collection entries hold the
// name as plain text and have to be rewritten, while the entry's own links to its type and gateway
// must survive the move to the new key.
TEST_F(DialogModelsTest, EquipmentRenameMovesEntryAndReferences)
{
    g_god["process"]["LogFile_List"]["daily"]["Equipment"].set_str("fw1");
    g_god["process"]["Collect_List"]["live"]["Equipment"].set_str("fw1");
    f.Set("Gateway_List", "gw", "IPAddr", "10.1.1.1");
    f.Link("Equip_List", "fw1", "Gateway", "Gateway_List", "gw");
    EnvironmentContext& ctx = f.Login();
    env::EquipmentDialogModel model(ctx, "fw1");
    env::EquipmentForm form = model.Initial();
    form.name = "edge-fw";
    ASSERT_TRUE(model.Ok(form).close);
    EXPECT_EQ(model.Name(), "edge-fw");
    EXPECT_FALSE(env::HasEntry(ctx, "Equip_List", "fw1"));
    EXPECT_EQ(env::ReadValue(ctx, "Equip_List", "edge-fw", "Gateway"), "gw");
    EXPECT_EQ(env::ReadValue(ctx, "Equip_List", "edge-fw", "EquipType"), "Firewall");
    EXPECT_EQ(g_god["process"]["LogFile_List"]["daily"]["Equipment"].str_value(), "edge-fw");
    EXPECT_EQ(g_god["process"]["Collect_List"]["live"]["Equipment"].str_value(), "edge-fw");
    // The cache is keyed by address, so a change of name alone must not remove and add the host.
    EXPECT_TRUE(f.hosts.empty());  // same address
    // Deleting the gateway still removes the moved entry's link.
    f.prompt.answers = {PROMPT_YES};
    // Deleting the gateway has to find the equipment under its new name. If the link had been
    // registered under fw1 only, edge-fw would keep pointing at a deleted gateway.
    ASSERT_TRUE(env::DeleteGateway(ctx, "gw"));
    EXPECT_FALSE(f.Entry("Equip_List", "edge-fw").has_key("Gateway"));
}

TEST_F(DialogModelsTest, TestButtonChecks)
{
    EnvironmentContext& ctx = f.Login();
    env::EquipmentDialogModel added(ctx);
    EXPECT_FALSE(added.CheckTest("10.0.0.1", ""));
    EXPECT_EQ(f.LastText(), "Please enter an IP address and a Syslog destination port");
    env::EquipmentDialogModel edited(ctx, "fw1");
    EXPECT_FALSE(edited.CheckTest("", "514"));
    EXPECT_EQ(f.prompt.asked.back().caption, "Error");
    EXPECT_FALSE(edited.CheckTest("0.0.0.0", "514"));
    EXPECT_EQ(f.LastText(), "Please enter a valid IP Address");
    EXPECT_TRUE(edited.CheckTest("10.0.0.1", "514"));
    env::ShowPingResult(0);
    EXPECT_EQ(f.LastText(), "The equipment is not reachable");
    env::ShowPingResult(2);
    EXPECT_EQ(f.LastText(), "The equipment is reachable");
    EXPECT_EQ(f.prompt.asked.back().caption, "Equipment Ping Result");
}

// The test started from the list consults the remembered state and sends no ping, as the final
// expectation confirms. An address with no remembered state is shown as offline, the same as one
// known to be down.
TEST_F(DialogModelsTest, ListTestReadsCacheOnly)
{
    EnvironmentContext& ctx = f.Login();
    f.states["10.0.0.1"] = 1;
    env::TestEquipmentReachability(ctx, "10.0.0.1", "514");
    EXPECT_EQ(f.LastText(), "The equipment is online");
    env::TestEquipmentReachability(ctx, "10.0.0.2", "514");  // not yet tested
    EXPECT_EQ(f.LastText(), "The equipment is offline");
    env::TestEquipmentReachability(ctx, "10.0.0.2", "");
    EXPECT_EQ(f.LastText(), "Please Enter an Ip Address and a Port number first");
    EXPECT_TRUE(f.pinged.empty());
}

// ---- types --------------------------------------------------------------------------------

TEST_F(DialogModelsTest, NewTypeRules)
{
    EnvironmentContext& ctx = f.Login();
    struct Case {
        std::string name, alias;
        const char* message;
    };
    // The rows again isolate one check each. The alias of 13 characters is one over the limit, and
    // the last row uses the free alias fw2 so that the alias check cannot answer in place of the
    // name check. FIREWALL shows that type names are compared without regard to case.
    const Case cases[] = {
        {"", "rt", "Please enter an equipment type name"},
        {"Router", "", "Please enter an alias name"},
        {"Router", " rt", "First character in Alias name should not be a blank"},
        {"Router", "fw", "Alias name already defined for another equipment type"},
        {"Router", "r t", "Please no blank in alias name"},
        {"Router", "abcdefghijklm", "Alias name is limited to 12 characters"},
        {"FIREWALL", "fw2", "Equipment Type \"FIREWALL\" already exists, please choose another name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        env::EquipmentTypeDialogModel model(ctx);
        EXPECT_FALSE(model.Ok({c.name, c.alias, "", ""}).close);
        EXPECT_EQ(f.LastText(), c.message);
    }
    env::EquipmentTypeDialogModel model(ctx);
    // The alias here has exactly 12 characters, the longest accepted. The icon path is reduced to
    // a form relative to the Icones folder, with backslashes.
    ASSERT_TRUE(model.Ok({"Router", "abcdefghijkl", "routes", "/opt/tess/Icones/r.ico"}).close);
    EXPECT_EQ(env::ReadValue(ctx, "Alias_List", "abcdefghijkl", ""), "Router");
    EXPECT_EQ(env::ReadValue(ctx, "Admin_List", "Router", "IconFile"), ".\\Icones\\r.ico");
    // A newly created type has no name field, whereas editing an existing one writes it, as the
    // alias and rename tests show.
    EXPECT_FALSE(f.Entry("Admin_List", "Router").has_key("name"));
    EXPECT_EQ(f.history.back(), (HistoryEntry{0, "Admin_List", "Router", ""}));
}

// Log format names start with the alias followed by "->", so changing the alias must rename them:
// fw->drop becomes pix->drop. A name with another prefix stays untouched. The old alias entry is
// removed, so only pix leads to the type afterwards.
TEST_F(DialogModelsTest, AliasChangeRenamesLogFormats)
{
    g_god["Logs"]["Filters"].push_back()["Name"].set_str("fw->drop");
    g_god["Logs"]["Filters"].push_back()["Name"].set_str("other->drop");
    EnvironmentContext& ctx = f.Login();
    env::EquipmentTypeDialogModel model(ctx, "Firewall");
    EXPECT_TRUE(f.history.empty()) << "opening the dialog changes nothing";
    env::TypeForm form = model.Initial();
    form.alias = "pix";
    const DialogOutcome out = model.Ok(form);
    ASSERT_TRUE(out.close);
    // The result of 1 tells the caller that the change went through; the refused change in the
    // view-only test gives 0.
    EXPECT_EQ(out.result, 1);
    EXPECT_EQ(f.history.back(), (HistoryEntry{2, "Admin_List", "Firewall", ""}));
    EXPECT_FALSE(env::HasEntry(ctx, "Alias_List", "fw"));
    EXPECT_EQ(env::ReadValue(ctx, "Alias_List", "pix", ""), "Firewall");
    EXPECT_EQ(g_god["Logs"]["Filters"][0]["Name"].str_value(), "pix->drop");
    EXPECT_EQ(g_god["Logs"]["Filters"][1]["Name"].str_value(), "other->drop");
    EXPECT_EQ(env::ReadValue(ctx, "Admin_List", "Firewall", "name"), "Firewall");
}

// The type is reached through links from the alias and from equipment, so a rename must leave both
// reading the new name. The alias itself does not change.
TEST_F(DialogModelsTest, TypeRenameKeepsAliasAndEquipmentLinks)
{
    EnvironmentContext& ctx = f.Login();
    env::EquipmentTypeDialogModel model(ctx, "Firewall");
    env::TypeForm form = model.Initial();
    form.name = "Firewalls";
    ASSERT_TRUE(model.Ok(form).close);
    EXPECT_FALSE(env::HasEntry(ctx, "Admin_List", "Firewall"));
    EXPECT_EQ(env::ReadValue(ctx, "Alias_List", "fw", ""), "Firewalls");
    EXPECT_EQ(env::ReadValue(ctx, "Equip_List", "fw1", "EquipType"), "Firewalls");
    EXPECT_EQ(env::ReadValue(ctx, "Admin_List", "Firewalls", "name"), "Firewalls");
}

// The refusal has to be known before the alias is touched. Otherwise fw would be replaced by pix
// in the alias list while the type entry still said fw, and the two would no longer agree.
TEST_F(DialogModelsTest, ViewOnlyProfileKeepsAliasLink)
{
    EnvironmentContext& ctx = f.Login();
    f.SetLevel(f.Entry("Admin_List", "Firewall"), 1);
    env::EquipmentTypeDialogModel model(ctx, "Firewall");
    env::TypeForm form = model.Initial();
    form.alias = "pix";
    const DialogOutcome out = model.Ok(form);
    EXPECT_TRUE(out.close);
    EXPECT_EQ(out.result, 0);
    EXPECT_EQ(env::ReadValue(ctx, "Alias_List", "fw", ""), "Firewall");
    EXPECT_FALSE(env::HasEntry(ctx, "Alias_List", "pix"));
    EXPECT_EQ(env::ReadValue(ctx, "Admin_List", "Firewall", "AliasName"), "fw");
}

// Only a changed alias may start the renaming of log formats. The seeded filter gives such a
// renaming something to act on, so a stray one would leave a Filters record in the history.
TEST_F(DialogModelsTest, UnchangedAliasRunsNoCascade)
{
    g_god["Logs"]["Filters"].push_back()["Name"].set_str("fw->drop");
    EnvironmentContext& ctx = f.Login();
    env::EquipmentTypeDialogModel model(ctx, "Firewall");
    env::TypeForm form = model.Initial();
    form.function = "new text";
    ASSERT_TRUE(model.Ok(form).close);
    EXPECT_EQ(env::ReadValue(ctx, "Alias_List", "fw", ""), "Firewall");
    EXPECT_EQ(env::ReadValue(ctx, "Admin_List", "Firewall", "Function"), "new text");
    for (const HistoryEntry& h : f.confHistory)
        EXPECT_NE(h.module, "Filters");
}

// ---- gateways -----------------------------------------------------------------------------

TEST_F(DialogModelsTest, GatewayRules)
{
    f.Set("Gateway_List", "gw", "IPAddr", "10.1.1.1");
    EnvironmentContext& ctx = f.Login();
    struct Case {
        std::string name, address, port;
        const char* message;
    };
    // A port made up only of zeros counts as missing, yet 0514 further down is accepted and stored
    // as typed. The duplicate row uses the exact spelling, because gateway names, unlike those of
    // equipment and types, are compared with regard to case.
    const Case cases[] = {
        {"", "10.1.1.2", "514", "Please enter a Gateway name"},
        {"g2", "", "514", "Please enter an IP Address"},
        {"g2", "10.1.1.2", "000", "Please enter a Syslog Destination Port"},
        {"g2", "10.1.1.2", "", "Please enter a Syslog Destination Port"},
        {"g 2;", "10.1.1.2", "514", "Character ',' or ';' in Gateway name should not be used"},
        {"gw", "10.1.1.2", "514", "Gateway \"gw\" already exists, please choose another name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        env::GatewayDialogModel model(ctx);
        EXPECT_FALSE(model.Ok({c.name, c.address, c.port, "", ""}).close);
        EXPECT_EQ(f.LastText(), c.message);
    }
    env::GatewayDialogModel upper(ctx);
    ASSERT_TRUE(upper.Ok({"GW", "10.1.1.3", "0514", "c", "Lyon"}).close);  // case differs: accepted
    EXPECT_EQ(env::ReadValue(ctx, "Gateway_List", "GW", "Port"), "0514");
    EXPECT_EQ(f.history.back(), (HistoryEntry{0, "Gateway_List", "GW", ""}));

    env::GatewayDialogModel edit(ctx, "gw");
    env::GatewayForm form = edit.Initial();
    form.port = "515";
    ASSERT_TRUE(edit.Ok(form).close);  // its own name is no duplicate
    EXPECT_EQ(f.history.back(), (HistoryEntry{2, "Gateway_List", "gw", ""}));
}

// The equipment's link must follow the gateway to its new name. The history record keeps both
// names, the old one as the entry and the new one as the detail, so the change can be traced from
// either.
TEST_F(DialogModelsTest, GatewayRenameKeepsEquipmentLinks)
{
    f.Set("Gateway_List", "gw", "IPAddr", "10.1.1.1");
    f.Set("Gateway_List", "gw", "Port", "514");
    f.Link("Equip_List", "fw1", "Gateway", "Gateway_List", "gw");
    EnvironmentContext& ctx = f.Login();
    env::GatewayDialogModel edit(ctx, "gw");
    env::GatewayForm form = edit.Initial();
    form.name = "gw-paris";
    ASSERT_TRUE(edit.Ok(form).close);
    EXPECT_FALSE(env::HasEntry(ctx, "Gateway_List", "gw"));
    EXPECT_EQ(env::ReadValue(ctx, "Equip_List", "fw1", "Gateway"), "gw-paris");
    EXPECT_EQ(f.history.back(), (HistoryEntry{2, "Gateway_List", "gw", "gw-paris"}));
}

} // namespace

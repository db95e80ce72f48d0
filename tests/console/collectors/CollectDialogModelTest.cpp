// The collect dialog's lists, opening, check-box rules and OK.
#include <gtest/gtest.h>

#include "console/Environment/EnvTestSupport.h"
#include "console/collectors/CollectDialogModel.h"
#include "console/frame/HistoryManager.h"

using namespace envtest;

namespace {

// Builds a small environment in the global tree and runs the collect dialog's model against it
// without a window. The fixture seeds collectors, a gateway, equipment, filters and one saved
// collect; each test then makes a model through Model(), opens or submits a form, and checks the
// form, the tree or the last message shown. Models work on the same g_god, so what one writes is
// seen by the next one in that test. Changes reported by a model are gathered in the history list.
struct CollectDlg : ::testing::Test {
    EnvFixture env;
    std::vector<std::pair<int, std::string>> history;

    void SetUp() override
    {
        env.Set("Collector_List", "c1", "IPAddr", "10.0.0.1");
        env.Set("Gateway_List", "g1", "IPAddr", "10.0.1.1");
        env.Link("Gateway_List", "g1", "Collector", "Collector_List", "c1");
        env.Set("Admin_List", "Firewall", "AliasName", "fw");
        env.Set("Admin_List", "Router", "Function", "x");   // no alias
        env.Set("Equip_List", "web", "IPAddr", "10.1.0.1");
        env.Link("Equip_List", "web", "Collector", "Collector_List", "c1");
        env.Link("Equip_List", "web", "EquipType", "Admin_List", "Firewall");
        env.Set("Equip_List", "Edge", "IPAddr", "10.1.0.2");
        env.Link("Equip_List", "Edge", "Gateway", "Gateway_List", "g1");
        env.Set("Equip_List", "lone", "IPAddr", "10.1.0.3");
        // The part before "->" ties a filter to a type's alias: "fw" belongs to Firewall, whose
        // AliasName is set above. The order matters, since the access level below is set by index
        // and 3 must stay "other->x".
        for (const char* name : {"fw->ssh", "fw->web", "(NoType)->raw", "other->x"})
            g_god["Logs"]["Filters"].push_back()["Name"].set_str(name);
        // This collect has no EquipType and names a filter that is not in the list above; the edit
        // test relies on both gaps.
        g_god["process"]["Collect_List"]["old"]["Equipment"].set_str("web");
        g_god["process"]["Collect_List"]["old"]["Filter"].set_str("fw->gone");
        g_god["process"]["Collect_List"]["old"]["DisplayOriginal"].set_str("true");
        env.Login();
        GrantAll(g_god["Logs"], "admins", 2);
        env.SetLevel(g_god["Logs"]["Filters"][3], 0);   // other->x: not visible
    }
    // An empty name gives a model for a new collect, any other name one that edits that entry. The
    // callback holds this fixture's pointer, so a model must not outlive the test.
    CollectDialogModel Model(const std::string& collect = {})
    {
        return CollectDialogModel(g_god, "admins", collect,
                                  [this](int a, const std::string& item) { history.emplace_back(a, item); });
    }
};

TEST_F(CollectDlg, Lists)
{
    auto m = Model();
    // "lone" is left out because it has neither a Collector nor a Gateway link; either one is
    // enough.
    EXPECT_EQ(m.AssignedEquipment(), (std::vector<std::string>{"Edge", "web"}));
    EXPECT_EQ(m.Types(), (std::vector<std::string>{"(ALL TYPES)", "(NO TYPE)", "Firewall", "Router"}));
    EXPECT_EQ(m.AssignedTo("Edge"), "[gateway] : g1");
    EXPECT_EQ(m.AssignedTo("web"), "[collector] : c1");
    EXPECT_EQ(m.AssignedTo("lone"), "");
    EXPECT_EQ(m.Filters("(ALL TYPES)"), (std::vector<std::string>{"(NO FILTER)", "(NoType)->raw", "fw->ssh", "fw->web"}));
    EXPECT_EQ(m.Filters("Firewall"), (std::vector<std::string>{"(NO FILTER)", "fw->ssh", "fw->web"}));
    // Router has no AliasName, so it gets the "(NoType)" filters, the same list as "(NO TYPE)".
    EXPECT_EQ(m.Filters("Router"), (std::vector<std::string>{"(NO FILTER)", "(NoType)->raw"}));
    EXPECT_EQ(m.Filters("(NO TYPE)"), (std::vector<std::string>{"(NO FILTER)", "(NoType)->raw"}));
    // The default passes over the leading "(NO FILTER)" when a real filter follows it.
    EXPECT_EQ(CollectDialogModel::DefaultFilter(m.Filters("Firewall")), "fw->ssh");
    EXPECT_EQ(FilterAlias("fw->ssh"), "fw");
    EXPECT_EQ(FilterAlias("plain"), "plain");
}

TEST_F(CollectDlg, OpenNewAndEdit)
{
    CollectForm form;
    std::vector<std::string> filters;
    auto m = Model();
    ASSERT_TRUE(m.Open(form, filters));
    // A new form starts on the first assigned equipment. Edge has no EquipType link, hence "(NO
    // TYPE)", and the filter is that type's default.
    EXPECT_EQ(form.equipment, "Edge");
    EXPECT_EQ(form.type, "(NO TYPE)");
    EXPECT_EQ(form.filter, "(NoType)->raw");

    auto e = Model("old");
    ASSERT_TRUE(e.Open(form, filters));
    EXPECT_EQ(form.name, "old");
    EXPECT_EQ(form.equipment, "web");
    EXPECT_EQ(form.type, "Firewall");
    EXPECT_EQ(g_god["process"]["Collect_List"]["old"]["EquipType"].str_value(), "Firewall");   // in memory
    EXPECT_EQ(form.filter, "fw->gone");   // a missing saved filter stays offered and selected
    EXPECT_EQ(filters.back(), "fw->gone");
    EXPECT_TRUE(form.displayOriginal);

    // Without its link "web" is no longer assigned. Opening the edit still succeeds, but it tells
    // the user and falls back to the first assigned equipment.
    g_god["environment"]["Equip_List"]["web"].erase("Collector");
    ASSERT_TRUE(Model("old").Open(form, filters));
    EXPECT_EQ(env.LastText(), "The Equipment assignment has been removed.");
    EXPECT_EQ(form.equipment, "Edge");
}

TEST_F(CollectDlg, NoAssignedEquipmentClosesTheNewDialog)
{
    // With both links gone no equipment is assigned, as "lone" never was, so Open returns false.
    g_god["environment"]["Equip_List"]["web"].erase("Collector");
    g_god["environment"]["Equip_List"]["Edge"].erase("Gateway");
    CollectForm form;
    std::vector<std::string> filters;
    EXPECT_FALSE(Model().Open(form, filters));
    EXPECT_EQ(env.LastText(), "You must have at least one assigned Equipment so as to create a collect");
}

TEST_F(CollectDlg, CheckBoxRules)
{
    CollectForm f;
    // The two display boxes exclude each other, yet both may be off: a second click on the
    // filtered one clears it without turning the original back on.
    CollectDialogModel::ClickDisplayOriginal(f);
    EXPECT_TRUE(f.displayOriginal);
    CollectDialogModel::ClickDisplayFiltered(f);
    EXPECT_TRUE(f.displayFiltered);
    EXPECT_FALSE(f.displayOriginal);
    CollectDialogModel::ClickDisplayFiltered(f);
    EXPECT_FALSE(f.displayFiltered || f.displayOriginal);
    f.filter = "(NO FILTER)";
    f.saveFiltered = f.displayFiltered = true;
    CollectDialogModel::ApplyFilterRule(f);
    EXPECT_FALSE(f.saveFiltered || f.displayFiltered);
}

TEST_F(CollectDlg, OkChecksAndWrites)
{
    struct Case {
        const char* name;
        const char* message;
    } refused[] = {
        {"", "Please enter a Collect name"},
        {"a,b", "Character ',' or ';' in Collect name should not be used"},
        {"a;b", "Character ',' or ';' in Collect name should not be used"},
        {"..", "Invalid character in Collect name"},
        {"old", "Collect \"old\" already exists, please choose another name"},
    };
    // The name is checked on a form with nothing else filled in. "old" is refused only because
    // this model creates; it would be its own name in an edit.
    for (const auto& c : refused) {
        CollectForm f;
        f.name = c.name;
        EXPECT_FALSE(Model().Ok(f)) << c.name;
        EXPECT_EQ(env.LastText(), c.message);
    }
    // Filled by position: name, equipment, type, filter, then the four flags. A new field placed
    // among them in CollectForm would shift these values.
    CollectForm f{"new1", "web", "Firewall", "(NO FILTER)", true, true, false, true};
    ASSERT_TRUE(Model().Ok(f));
    // A reference into the tree, not a copy, so the check after the refused rename below reads the
    // entry as it then stands.
    GodNode& c = g_god["process"]["Collect_List"]["new1"];
    EXPECT_EQ(c["SaveOriginal"].str_value(), "true");
    EXPECT_EQ(c["SaveFiltered"].str_value(), "false");   // no filter: no filtered lines
    EXPECT_EQ(c["DisplayFiltered"].str_value(), "false");
    EXPECT_EQ(c["Equipment"].str_value(), "web");
    EXPECT_EQ(c["EquipType"].str_value(), "Firewall");
    EXPECT_EQ(history.back(), (std::pair<int, std::string>{HIST_CREATE, "new1"}));
    // An edit renamed onto another collect is refused; the old entry stays.
    CollectForm r{"new1", "web", "Firewall", "fw->ssh"};
    EXPECT_FALSE(Model("old").Ok(r));
    EXPECT_EQ(c["Filter"].str_value(), "(NO FILTER)");
    // Renamed to a free name: written under it, the old entry kept.
    r.name = "renamed";
    ASSERT_TRUE(Model("old").Ok(r));
    EXPECT_TRUE(g_god["process"]["Collect_List"].has_key("old"));
    EXPECT_EQ(g_god["process"]["Collect_List"]["renamed"]["Filter"].str_value(), "fw->ssh");
    // A rename is logged as a modification under the new name, because the model was opened on an
    // existing collect.
    EXPECT_EQ(history.back(), (std::pair<int, std::string>{HIST_MODIFY, "renamed"}));
}

}  // namespace

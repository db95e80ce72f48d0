// The first configuration of an installation: every tree, list and option the
// modules need, which the administrators may write and a view-only profile
// may not.

#include "console/frame/FirstConfiguration.h"

#include "common/config/ConfCascade.h"
#include "common/config/GodGlobals.h"
#include "common/config/GodLoad.h"
#include "common/config/GodNode.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// One tree below the root and one list in it. Both tests that use the table walk the same pairs,
// so a list granted to the administrators in one is also tried by a view-only profile in the
// other.
struct ListCase {
    const char* tree;
    const char* list;
};

// A list added to the first configuration needs a row here to be covered. The requester and
// refilter trees have no list in the table, so the first test checks them by name.
const std::vector<ListCase> kLists = {
    {"environment", "Equip_List"}, {"environment", "Gateway_List"}, {"environment", "Collector_List"},
    {"environment", "Admin_List"}, {"environment", "Alias_List"},   {"process", "Collect_List"},
    {"process", "LogFile_List"},   {"process", "Job_List"},         {"process", "Report_List"},
    {"process", "Rule_List"},      {"process", "Summary_List"},     {"process", "Tools"},
    {"process", "Scheduler"},      {"Logs", "Signatures"},          {"graph", "Graph_List"},
    {"graph", "Chart_List"},       {"alert", "alerts"},             {"alert", "actions"},
    {"alert", "functions"},
};

// The first configuration as pilotdesk-setup writes it, read back from its text.
void LoadFirst(GodTree& god)
{
    // Goes through text so that the tests judge what survives the file format, rights included,
    // and not the tree in memory. The result comes back through the reference because the ASSERT
    // macros need a function that returns void.
    GodTree made("superusers");
    MakeFirstConfiguration(made);
    std::ostringstream text;
    ASSERT_TRUE(made.write(text));
    ASSERT_TRUE(god_load_text(text.str(), god).clean());
}

}  // namespace

// Looks at rights in two ways: the rights map is compared whole, so an extra profile fails as well
// as a missing one, and then a real guarded call (get or put) has to succeed.
TEST(FirstConfiguration, EveryListAndOptionExistsForTheAdministrators)
{
    GodTree god("superusers");
    LoadFirst(god);
    for (const ListCase& c : kLists) {
        SCOPED_TRACE(std::string(c.tree) + "/" + c.list);
        GodNode& list = god.get(c.tree).get(c.list);
        // A get that fails returns the node it was called on, so two failed steps would end at the
        // root itself.
        ASSERT_NE(&list, &god);
        EXPECT_TRUE(list.is_smp());
        EXPECT_EQ(list.rights(), (GodNode::Rights{{"superusers", 2}}));
        // An entry can be made in it by the guarded access.
        GodNode& entry = list.get("e1");
        EXPECT_NE(&entry, &list) << list.status();
    }
    EXPECT_TRUE(god["Logs"]["Filters"].is_vec());
    EXPECT_TRUE(god["process"]["Scheduler"]["task"].is_imp());
    EXPECT_EQ(god["process"]["Scheduler"]["task"].rights(), (GodNode::Rights{{"superusers", 2}}));
    for (const char* tree : {"requester", "refilter"})
        EXPECT_TRUE(god[tree].is_smp()) << tree;

    struct OptionCase {
        const char* name;
        int number;
        const char* text;  // null: an integer option
    };
    const std::vector<OptionCase> options = {
        {"monitor_port", 4242, nullptr}, {"files_transfert_port", 4243, nullptr}, {"smtp_host", 0, ""},
        {"smtp_port", 25, nullptr},      {"smtp_sender", 0, "Tessaron"},           {"alerter_notify", 1, nullptr},
    };
    // The text pointer chooses the kind of check. For smtp_sender the number 0 is never read,
    // because its text is not null.
    for (const OptionCase& o : options) {
        SCOPED_TRACE(o.name);
        GodNode& option = god.get("admin").get(o.name);
        // A failed get on the option would return the admin node, hence the comparison with it.
        ASSERT_NE(&option, &god["admin"]);
        EXPECT_EQ(option.rights(), (GodNode::Rights{{"superusers", 2}}));
        // The value is compared before put, since put replaces it.
        if (o.text) {
            EXPECT_EQ(option.str_value(), o.text);
            EXPECT_TRUE(GodNode::is_ok_status(option.put("x")));
        } else {
            EXPECT_EQ(option.int_value(), o.number);
            EXPECT_TRUE(GodNode::is_ok_status(option.put(1)));
        }
    }
    // Equal sizes mean that admin holds no option beyond the six in the table.
    EXPECT_EQ(god["admin"].size(), options.size());
}

// A profile made afterwards with passage only may write none of it.
TEST(FirstConfiguration, AViewOnlyProfileMayWriteNoneOfIt)
{
    // Works on the global g_god because the grant is given a profile name and no tree. The load
    // comes first, so that the nodes exist when the grant is made.
    g_god.clear();
    LoadFirst(g_god);
    conf_GrantRequesterAccess("operators");
    g_god.set_user("operators");
    for (const ListCase& c : kLists) {
        SCOPED_TRACE(std::string(c.tree) + "/" + c.list);
        GodNode& list = g_god.get(c.tree).get(c.list);
        EXPECT_EQ(&list.get("e1"), &list);
        // The refused get must also leave no half-made entry behind.
        EXPECT_FALSE(list.has_key("e1"));
    }
    for (const DefaultOption& o : DefaultGlobalOptions()) {
        SCOPED_TRACE(o.name);
        GodNode& option = g_god.get("admin").get(o.name);
        EXPECT_FALSE(GodNode::is_ok_status(o.isInt ? option.put(1) : option.put("10.9.9.9")));
    }
    // g_god is shared by the whole test program, so both the tree and the user are put back for
    // the tests that follow.
    g_god.clear();
    g_god.set_user("superusers");
}

// Starts from an installation in use, with its own port 27401 in place of the default 4242 and one
// equipment, and runs both functions over it.
TEST(FirstConfiguration, ExistingNodesAreKeptAndMissingOptionsAdded)
{
    GodTree god("superusers");
    god["admin"]["monitor_port"].set_int(27401);
    god["admin"]["monitor_port"].rights() = {{"superusers", 2}, {"operators", 1}};
    god["environment"]["Equip_List"]["fw1"]["IPAddr"].set_str("10.0.0.1");
    god["admin"].rights() = {{"superusers", 2}, {"operators", 1}};
    // The names come back in the order they were added, and monitor_port is not among them because
    // it was there already.
    const std::vector<std::string> added = AddMissingGlobalOptions(god);
    EXPECT_EQ(added, (std::vector<std::string>{"files_transfert_port", "smtp_host", "smtp_port", "smtp_sender",
                                               "alerter_notify"}));
    EXPECT_EQ(god["admin"]["monitor_port"].int_value(), 27401);
    // An added option takes the rights of the existing admin node, so operators get level 1 on it
    // too.
    EXPECT_EQ(god["admin"]["smtp_host"].rights(), (GodNode::Rights{{"operators", 1}, {"superusers", 2}}));
    EXPECT_TRUE(AddMissingGlobalOptions(god).empty());

    MakeFirstConfiguration(god);
    EXPECT_EQ(god["environment"]["Equip_List"]["fw1"]["IPAddr"].str_value(), "10.0.0.1");
    EXPECT_TRUE(god["environment"]["Collector_List"].is_smp());
}

// The root names every profile that logged in with level 2: a tree made when missing does not
// take that over, it is the administrators'.
TEST(FirstConfiguration, AMissingTreeIsMadeForTheAdministratorsAlone)
{
    // Sets operators to 2 on the root and to 1 on environment, so the result shows where a new
    // node got its rights: a new tree shows neither level, while a new list in the existing
    // environment shows 1.
    GodTree god("superusers");
    god.rights()["operators"] = 2;
    god["environment"].make_smp();
    god["environment"].rights() = {{"superusers", 2}, {"operators", 1}};
    AddMissingGlobalOptions(god);
    EXPECT_EQ(god["admin"].rights(), (GodNode::Rights{{"superusers", 2}}));
    EXPECT_EQ(god["admin"]["smtp_host"].rights(), (GodNode::Rights{{"superusers", 2}}));
    MakeFirstConfiguration(god);
    EXPECT_EQ(god["process"].rights(), (GodNode::Rights{{"superusers", 2}}));
    EXPECT_EQ(god["environment"]["Collector_List"].rights(), (GodNode::Rights{{"operators", 1}, {"superusers", 2}}));
}

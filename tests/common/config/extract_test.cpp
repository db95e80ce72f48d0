// Copies of trees and the extraction of one collector's environment.

#include "common/config/GodExtract.h"

#include "conf_test_util.h"
#include "god_test_util.h"

#include <set>

using namespace conftest;
namespace fs = std::filesystem;

namespace {

// Checks how items are copied out of one configuration tree into a fresh destination tree:
// whatever refers to a collector, directly or through another item, plus detached copies and their
// release. Tests fill a destination and then inspect it through two helpers: items_of reduces it
// to a set of list/item paths, and count_links counts the links left inside, which must be zero
// for extracted items so that they stand without the source. The fixture tests share the source
// tree g_god and must leave it unchanged, while the loop test builds a source of its own.
class Extract : public DbTest {};

// Paths (joined by '/') of the items under destination/environment/<list>/<item>.
std::set<std::string> items_of(GodNode& destination)
{
    std::set<std::string> out;
    // Indexing with operator[] creates a missing key, so this test comes first. Without it,
    // inspecting an empty destination would add "environment" and upset the later check that its
    // size is 0.
    if (!destination.has_key("environment"))
        return out;
    // Both levels are dereferenced without a check, so "environment" and each list under it must
    // be smp nodes.
    for (auto& [list, node] : *destination["environment"].smp_map())
        for (auto& [item, child] : *node->smp_map())
            out.insert(list + "/" + item);
    return out;
}

// Walks the tree with an explicit stack, so depth costs heap memory and not call stack.
size_t count_links(const GodNode& root)
{
    size_t links = 0;
    std::vector<const GodNode*> work{&root};
    while (!work.empty()) {
        const GodNode* n = work.back();
        work.pop_back();
        // A link shows its target's kind and children as its own. Following it would count nodes
        // outside the subtree and never end on a link to an ancestor, so it is counted and left.
        if (n->is_link()) {
            ++links;
            continue;
        }
        if (auto* m = n->smp_map())
            for (auto& [k, c] : *m)
                work.push_back(c.get());
        if (auto* v = n->vec_list())
            for (auto& c : *v)
                work.push_back(c.get());
        if (auto* i = n->imp_map())
            for (auto& [k, c] : *i)
                work.push_back(c.get());
    }
    return links;
}

}  // namespace

TEST_F(Extract, CollectorEnvironment)
{
    // Text taken before any extraction, compared again after all four cases have run against the
    // same source.
    const std::string source = godtest::text_of(g_god);
    struct Case {
        const char* collector;
        bool result;
        std::set<std::string> items;
    };
    const std::vector<Case> cases = {
        // fw1 and rt1 (its link lies deeper, in Links) refer to c1; gw1 refers to fw1 and lands
        // beside them, not inside fw1.
        {"c1", true, {"Equip_List/fw1", "Equip_List/rt1", "Gateway_List/gw1"}},
        {"c2", true, {"Equip_List/sw1"}},
        {"c3", false, {}},   // nothing refers to it
        {"c9", false, {}},   // not a collector
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.collector);
        GodTree destination("superusers");
        EXPECT_EQ(ExtractCollectorEnvironment(destination, c.collector, g_god), c.result);
        EXPECT_EQ(items_of(destination), c.items);
        EXPECT_EQ(count_links(destination), 0u);
        if (!c.result) {
            // A failed extraction must not even leave an empty "environment" behind.
            EXPECT_EQ(destination.size(), 0u);
        }
    }
    EXPECT_EQ(godtest::text_of(g_god), source);  // the source is only read
}

TEST_F(Extract, LinksLeavingAnItemBecomeTheirTargetsValues)
{
    GodTree destination("superusers");
    ASSERT_TRUE(ExtractCollectorEnvironment(destination, "c1", g_god));
    GodNode& fw1 = destination["environment"]["Equip_List"]["fw1"];
    EXPECT_EQ(fw1["IPAddr"].str_value(), "192.168.1.1");
    EXPECT_EQ(fw1["Collector"]["IPAddr"].str_value(), "10.0.0.1");
    EXPECT_EQ(fw1["EquipType"]["AliasName"].str_value(), "Fw");
    GodNode& rt1 = destination["environment"]["Equip_List"]["rt1"];
    EXPECT_EQ(rt1["Links"]["Up"]["IPAddr"].str_value(), "10.0.0.1");
    GodNode& gw1 = destination["environment"]["Gateway_List"]["gw1"];
    EXPECT_EQ(gw1["Equipment"]["IPAddr"].str_value(), "192.168.1.1");
    // Two links in a row are resolved here: gw1 to fw1, then fw1 to c1, each replaced by a nested
    // copy of the values.
    EXPECT_EQ(gw1["Equipment"]["Collector"]["IPAddr"].str_value(), "10.0.0.1");

    // Written as a plain file that reads back as the same tree.
    const fs::path file = dir / "c1_godconf.gcf";
    ASSERT_TRUE(WriteGodTreeFile(destination, file));
    EXPECT_EQ(read_file(file), godtest::plain_text_of(destination));
    GodTree reread("superusers");
    ASSERT_TRUE(god_load_report(file.string(), reread).clean());
    godtest::expect_same_tree(reread, destination, false);

    // The writer does not create missing parent folders; it reports failure.
    EXPECT_FALSE(WriteGodTreeFile(destination, dir / "no" / "folder" / "x.gcf"));
}

TEST_F(Extract, ReferringPaths)
{
    struct Case {
        const char* path;
        bool placed;
        std::set<std::string> items;
    };
    const std::vector<Case> cases = {
        {"", false, {}},
        {"environment", false, {}},
        {"environment:Equip_List", false, {}},   // too short to name an item
        {"environment:Equip_List:nosuch", false, {}},
        {"environment:Gateway_List:gw1", true, {"Gateway_List/gw1"}},
        {"environment:Equip_List:fw1", true, {"Equip_List/fw1", "Gateway_List/gw1"}},
        {"environment:Equip_List:rt1:Links", true, {"Equip_List/rt1"}},  // the item that holds the link
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        GodTree destination("superusers");
        // Placing an item also brings in what refers to it, which is why fw1 arrives with gw1.
        EXPECT_EQ(CopyItemAtPath(destination, g_god, c.path), c.placed);
        EXPECT_EQ(items_of(destination), c.items);
    }
    GodTree destination("superusers");
    // Only the referrers are copied, not the named item: gw1 arrives and fw1 does not.
    EXPECT_TRUE(CopyReferringItems("Equip_List", "fw1", destination, g_god));
    EXPECT_EQ(items_of(destination), (std::set<std::string>{"Gateway_List/gw1"}));
    // The result is false both for an existing item without referrers and for an unknown list.
    EXPECT_FALSE(CopyReferringItems("Equip_List", "sw1", destination, g_god));
    EXPECT_FALSE(CopyReferringItems("No_List", "x", destination, g_god));
}

TEST(ExtractLoops, ItemsThatReferToEachOtherAreCopiedOnce)
{
    GodTree source("superusers");
    GodNode& env = source["environment"];
    env["Collector_List"]["c"]["IPAddr"].set_str("10.0.0.9");
    GodNode& a = env["A_List"]["a"];
    GodNode& b = env["B_List"]["b"];
    a["Collector"].set_link(env["Collector_List"]["c"]);
    // Only a refers to the collector; b is reached because it refers to a. Since a refers back to
    // b, a walk that forgot which items it had placed would go round forever.
    a["Peer"].set_link(b);
    b["Peer"].set_link(a);

    GodTree destination("superusers");
    ASSERT_TRUE(ExtractCollectorEnvironment(destination, "c", source));
    EXPECT_EQ(items_of(destination), (std::set<std::string>{"A_List/a", "B_List/b"}));
    EXPECT_EQ(count_links(destination), 0u);
}

TEST_F(Extract, CopyAndRelease)
{
    std::unique_ptr<GodNode> copy = CopyGodNode(g_god);
    godtest::expect_same_tree(*copy, g_god, true);
    // Links inside the copy point into the copy.
    GodNode& link = (*copy)["environment"]["Equip_List"]["fw1"]["Collector"];
    ASSERT_TRUE(link.is_link());
    EXPECT_EQ(link.target(), &(*copy)["environment"]["Collector_List"]["c1"]);

    // A copy of one item: links that leave it become values.
    std::unique_ptr<GodNode> item = CopyGodNode(g_god["environment"]["Equip_List"]["fw1"]);
    EXPECT_EQ(count_links(*item), 0u);
    EXPECT_EQ((*item)["Collector"]["IPAddr"].str_value(), "10.0.0.1");

    // Counted while both copies are alive. A copied link still registered with the source's c1
    // would be included here and disappear on release, so equal counts show that the copies were
    // detached.
    const size_t referrers = g_god["environment"]["Collector_List"]["c1"].referrers().size();
    ReleaseGodNode(std::move(copy));
    ReleaseGodNode(std::move(item));
    EXPECT_EQ(g_god["environment"]["Collector_List"]["c1"].referrers().size(), referrers);
}

// Configuration nodes: kinds, identity of children, links, dependencies and
// the cascades that remove what depends on a removed node.

#include "god_test_util.h"

#include <cmath>
#include <limits>

using godtest::path_of;

namespace {

// root { list: vec [item0, item1, item2, item3] (strs), holders: smp }.
struct ListTree {
    GodTree root{"superusers"};
    // Refers into root, so root must be declared first, and a copied ListTree would still point at
    // the list of the original.
    GodNode& list = root["list"];
    // The first push_back turns the nil list into a vec.
    ListTree()
    {
        for (int i = 0; i < 4; ++i)
            list.push_back().set_str("item" + std::to_string(i));
    }
    // Looks the position up on each call, so after an erase the same index can name another node.
    // Keep a pointer to follow one particular element.
    GodNode& item(int i) { return list[i]; }
};

}  // namespace

TEST(GodNodeKinds, ScalarsHaveNoChildrenAndComparisonsTestTheKind)
{
    GodNode str;
    str.set_str("5");
    GodNode nil;
    EXPECT_EQ(str.size(), 0u);
    EXPECT_EQ(nil.size(), 0u);
    EXPECT_FALSE(str.has_key("5"));
    EXPECT_FALSE(str.has_key(0));
    EXPECT_FALSE(str != 5);  // not an int: false, whatever the value
    EXPECT_TRUE(str == "5");
    EXPECT_FALSE(str != "5");
    EXPECT_TRUE(str != "6");

    GodNode num;
    num.set_int(4);
    EXPECT_TRUE(num != 5);
    EXPECT_FALSE(num != 4);
    // With an operand of another kind, == and != are both false, so one cannot be replaced by the
    // negation of the other.
    EXPECT_FALSE(num == "4");
}

TEST(GodNodeKinds, FirstAccessGivesTheKind)
{
    struct Case {
        const char* name;
        void (*use)(GodNode&);
        int32_t kind;
    };
    const Case cases[] = {
        {"text key", [](GodNode& n) { n["a"]; }, GOD_SMP},
        {"integer key", [](GodNode& n) { n[3]; }, GOD_IMP},
        {"push_back", [](GodNode& n) { n.push_back(); }, GOD_VEC},
        {"set_int", [](GodNode& n) { n.set_int(1); }, GOD_INT},
        {"set_flt", [](GodNode& n) { n.set_flt(1.5); }, GOD_FLT},
        {"set_str", [](GodNode& n) { n.set_str("x"); }, GOD_STR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GodNode n;
        // Each case needs a fresh node, because the first access fixes the kind and later accesses
        // of another kind have no effect on it.
        c.use(n);
        EXPECT_EQ(n.kind(), c.kind);
        // Clearing takes the kind away as well as the value.
        n.clear();
        EXPECT_TRUE(n.is_nil());
    }
}

TEST(GodNodeKinds, NonFiniteFltIsRefused)
{
    GodNode n;
    EXPECT_FALSE(n.set_flt(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_FALSE(n.set_flt(std::numeric_limits<double>::infinity()));
    // A refused value must not turn a nil node into a flt, and further down a refused value must
    // leave the earlier 2.5 in place.
    EXPECT_TRUE(n.is_nil());
    ASSERT_TRUE(n.set_flt(2.5));
    EXPECT_FALSE(n.set_flt(-std::numeric_limits<double>::infinity()));
    EXPECT_EQ(n.flt_value(), 2.5);
}

TEST(GodNodeKinds, WrongKindAccessLeavesTheNodeAlone)
{
    GodNode n;
    n.set_str("keep");
    // The access yields a scratch node, so the write succeeds but lands outside n, which keeps its
    // text.
    n["child"].set_int(1);  // a str has no children
    n[2].set_int(1);
    n.push_back().set_int(1);
    EXPECT_EQ(n.str_value(), "keep");
    GodNode v;
    v.push_back().set_int(1);
    // Indexing never grows a vec, unlike smp and imp nodes, where a missing key is created. The 9
    // goes to a scratch node and the size stays 1.
    v[5].set_int(9);  // index out of range
    EXPECT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].int_value(), 1);
}

TEST(GodNodeTree, GodTreeGrantsItsUserAndSuperusers)
{
    GodTree super("superusers");
    // When the user is "superusers" itself, the two grants fall together into one entry.
    EXPECT_EQ(super.rights(), (GodNode::Rights{{"superusers", 2}}));
    GodTree admin("admin");
    EXPECT_EQ(admin.rights(), (GodNode::Rights{{"admin", 2}, {"superusers", 2}}));
    EXPECT_EQ(admin.user(), "admin");
    EXPECT_TRUE(admin.is_root());
}

TEST(GodNodeTree, KeyInParent)
{
    GodTree root("superusers");
    GodNode& s = root["smp"]["k"];
    GodNode& i = root["imp"][-4];
    root["vec"].push_back();
    GodNode& v = root["vec"].push_back();
    EXPECT_EQ(s.key_in_parent(), (GodNode::KeyInParent{GOD_STR, "k"}));
    EXPECT_EQ(i.key_in_parent(), (GodNode::KeyInParent{GOD_INT, "-4"}));
    // A vec element has no stored name: its key is its current position, here 1 for the second
    // element, reported as an integer key in text form.
    EXPECT_EQ(v.key_in_parent(), (GodNode::KeyInParent{GOD_INT, "1"}));
    EXPECT_EQ(root.key_in_parent(), (GodNode::KeyInParent{GOD_NIL, ""}));
    EXPECT_EQ(root.key_text(), "__root__");
    EXPECT_EQ(v.key_text(), "1");
}

TEST(GodNodeTree, VecEraseKeepsIdentityOfLaterElements)
{
    ListTree t;
    // Address of the node that holds item3. It must stay the same while the element's index
    // changes.
    GodNode* third = &t.item(3);
    GodNode& link = t.root["holders"]["l"];
    link.set_link(t.item(3));
    GodNode& dep = t.root["holders"]["d"];
    dep.set_int(0);
    dep.set_dependency(t.item(2));

    // Leaves item0, item2, item3: the node at index 3 moves to index 2 and the one at index 2 to
    // index 1. Links and dependencies hold nodes and not positions, so they follow without being
    // remade.
    t.list.erase(1);
    ASSERT_EQ(t.list.size(), 3u);
    EXPECT_EQ(&t.item(2), third);
    EXPECT_EQ(t.item(2).key_in_parent().second, "2");
    EXPECT_EQ(link.target(), third);
    EXPECT_EQ(link.str_value(), "item3");
    // The name comes from the target's position now, not from the 3 it had when the link was made.
    EXPECT_EQ(link.link_name(), "2");
    EXPECT_EQ(dep.target(), &t.item(1));
    EXPECT_EQ(t.item(0).str_value(), "item0");
    EXPECT_EQ(t.item(1).str_value(), "item2");
}

TEST(GodNodeLinks, LinkSharesTheTargetValueAndCopiesItsRights)
{
    GodTree root("superusers");
    GodNode& target = root["t"];
    target.set_str("v");
    target.rights() = {{"admin", 2}};
    GodNode& link = root["l"];
    link.set_link(target);
    EXPECT_TRUE(link.is_link());
    EXPECT_FALSE(link.is_dependency());
    EXPECT_EQ(link.kind(), GOD_STR);
    EXPECT_EQ(link.rights(), target.rights());
    // Writing through a link changes the target and leaves the link in place; it does not turn the
    // link into a str of its own.
    link.set_str("w");
    EXPECT_EQ(target.str_value(), "w");
    EXPECT_EQ(target.referrers(), (std::vector<GodNode*>{&link}));

    GodNode& list = root["list"];
    list["a"].set_int(1);
    GodNode& alias = root["alias"];
    alias.set_link(list);
    alias["b"].set_int(2);  // children go into the target's container
    EXPECT_EQ(list.size(), 2u);
    // The new child belongs to the real container, so walking up from it leads to list and not to
    // alias.
    EXPECT_EQ(list["b"].parent(), &list);
}

TEST(GodNodeLinks, LoopsAndLinksIntoTheOwnSubtreeAreRefused)
{
    GodTree root("superusers");
    GodNode& a = root["a"];
    GodNode& b = root["b"];
    root["c"].set_int(1);
    a.set_link(root["c"]);
    b.set_link(a);
    EXPECT_FALSE(a.can_link_to(b));  // b -> a -> b
    EXPECT_FALSE(a.can_link_to(a));
    GodNode& holder = root["h"];
    holder["inner"].set_int(3);
    EXPECT_FALSE(holder.can_link_to(holder["inner"]));
    // A refused set_link leaves the node as it was, children included, so callers can tell by
    // is_link() afterwards or ask can_link_to() before.
    holder.set_link(holder["inner"]);
    EXPECT_FALSE(holder.is_link());
    EXPECT_EQ(holder["inner"].int_value(), 3);
    EXPECT_TRUE(root["up"]["down"].can_link_to(root));  // a link to an ancestor is fine

    // Chains are bounded.
    GodNode& chain = root["chain"];
    GodNode* prev = &root["c"];
    int made = 0;
    // Five attempts more than the limit allows, so the loop ends by refusal. The first link points
    // straight at the int in "c" and each later one at the link before it.
    for (int i = 0; i < GodNode::kMaxLinkChain + 5; ++i) {
        GodNode& next = chain.push_back();
        next.set_link(*prev);
        // The refused element stays in the vec as a plain node, and prev keeps the last good link,
        // so the final check reads 1 through a chain of full length.
        if (!next.is_link())
            break;
        ++made;
        prev = &next;
    }
    EXPECT_EQ(made, GodNode::kMaxLinkChain);
    EXPECT_EQ(prev->int_value(), 1);
}

TEST(GodNodeCascade, ClearRemovesLinksAndDependenciesTransitively)
{
    GodTree root("superusers");
    GodNode& target = root["target"];
    target.set_str("x");
    GodNode& holders = root["holders"];
    holders["l1"].set_link(target);
    holders["l2"].set_link(target);
    holders["d"].set_int(5);
    holders["d"].set_dependency(target);
    root["second"]["onLink"].set_link(holders["l1"]);  // a link on a link
    root["second"]["depOnDep"].set_dependency(holders["d"]);
    root["second"]["keep"].set_int(1);

    // The cascade takes l1, l2 and d, which refer to target, and then onLink and depOnDep, which
    // refer only to nodes removed in the first step.
    target.clear();
    EXPECT_TRUE(target.is_nil());
    EXPECT_TRUE(target.referrers().empty());
    EXPECT_TRUE(root.has_key("target"));  // cleared, not erased
    // The containers of removed nodes stay, even when nothing is left in them.
    EXPECT_EQ(holders.size(), 0u);
    EXPECT_FALSE(root["second"].has_key("onLink"));
    EXPECT_FALSE(root["second"].has_key("depOnDep"));
    EXPECT_TRUE(root["second"].has_key("keep"));
}

TEST(GodNodeCascade, EraseAllOnVecRemovesTheLinksToItsElements)
{
    ListTree t;
    GodNode& holders = t.root["holders"];
    holders["a"].set_link(t.item(0));
    holders["b"].set_link(t.item(3));
    holders["c"].set_str("stays");
    // Unlike clear(), this keeps the node a vec. The links to item0 and item3 go with their
    // elements, and the str in holders has no tie to the list and remains.
    t.list.erase_all();
    EXPECT_TRUE(t.list.is_vec());
    EXPECT_EQ(t.list.size(), 0u);
    EXPECT_EQ(holders.size(), 1u);
    EXPECT_TRUE(holders.has_key("c"));
}

TEST(GodNodeCascade, EraseRemovesTheChildAndWhatDependsOnIt)
{
    struct Case {
        const char* name;
        void (*erase)(GodNode& root);
    };
    const Case cases[] = {
        {"smp key", [](GodNode& r) { r["m"].erase("x"); }},
        {"del_key", [](GodNode& r) { r["m"].del_key("x"); }},
        {"parent cleared", [](GodNode& r) { r["m"].clear(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GodTree root("superusers");
        root["m"]["x"]["deep"].set_int(1);
        // The link aims below the removed node and the dependency at the node itself, so a removal
        // has to look at the referrers of the whole subtree.
        root["l"].set_link(root["m"]["x"]["deep"]);
        root["d"].set_str("s");
        root["d"].set_dependency(root["m"]["x"]);
        root["other"].set_int(2);
        c.erase(root);
        EXPECT_FALSE(root["m"].has_key("x"));
        EXPECT_FALSE(root.has_key("l"));
        EXPECT_FALSE(root.has_key("d"));
        EXPECT_TRUE(root.has_key("other"));
    }
}

TEST(GodNodeCascade, ContainerDependingOnItsOwnChildGoesWithIt)
{
    GodTree root("superusers");
    GodNode& a = root["a"];
    a["x"].set_int(1);
    a["y"].set_int(2);
    a.set_dependency(a["x"]);
    // The reference a must not be used after this call, so the check goes through root.
    a.erase("x");  // a depends on x: a goes as well
    EXPECT_FALSE(root.has_key("a"));

    GodNode& b = root["b"];
    b["x"].set_int(1);
    b.set_dependency(b["x"]);
    b.clear();  // b drops its own dependency first, so it survives
    EXPECT_TRUE(root.has_key("b"));
    EXPECT_TRUE(root["b"].is_nil());
}

TEST(GodNodeCascade, EraseReferrersRemovesHoldersOfLinksFirst)
{
    GodTree root("superusers");
    GodNode& equip = root["environment"]["Equip"]["e1"];
    equip["ip"].set_str("10.0.0.1");
    GodNode& list = root["environment"]["Collectors"]["c1"]["Equip_List"];
    list.push_back().set_link(equip);
    // Something that refers to the list holding the link.
    root["environment"]["Watch"].set_link(list);
    root["environment"]["Dep"].set_int(1);
    root["environment"]["Dep"].set_dependency(equip);

    // Reaches further than the direct referrers: Watch has no tie to equip, only to the list that
    // holds a link to it, and is removed too. The list itself stays, emptied.
    equip.erase_referrers();
    EXPECT_TRUE(equip.referrers().empty());
    EXPECT_EQ(list.size(), 0u);
    EXPECT_FALSE(root["environment"].has_key("Watch"));
    EXPECT_FALSE(root["environment"].has_key("Dep"));
    EXPECT_EQ(equip["ip"].str_value(), "10.0.0.1");  // the item itself stays
}

TEST(GodNodeCascade, StandaloneReferrerOnlyLosesItsTarget)
{
    GodTree root("superusers");
    root["t"].set_int(1);
    GodNode outside;
    outside.set_link(root["t"]);
    EXPECT_EQ(outside.int_value(), 1);
    // A node without a parent cannot be erased from a container, and this one is owned by the
    // test's stack. It drops the link and becomes nil.
    root.erase("t");
    EXPECT_FALSE(outside.is_link());
    EXPECT_TRUE(outside.is_nil());
}

TEST(GodNodeCascade, DeepTreesAndLongChainsUseNoRecursion)
{
    // Deep enough that one call frame per level would be likely to overflow a usual stack.
    constexpr int kDepth = 200000;
    {
        auto root = std::make_unique<GodTree>("superusers");
        GodNode* n = root.get();
        for (int i = 0; i < kDepth; ++i)
            n = &(*n)["n"];
        n->set_int(1);
        root->clear();
        EXPECT_TRUE(root->is_nil());
        // The tree is built a second time because clear() has emptied the first one; this one is
        // left for the destructor to take down.
        n = root.get();
        for (int i = 0; i < kDepth; ++i)
            n = &(*n)["n"];
    }  // destroyed while deep
    GodTree root("superusers");
    GodNode& list = root["list"];
    GodNode* prev = &root["first"];
    prev->set_int(0);
    for (int i = 0; i < kDepth; ++i) {
        GodNode& d = list.push_back();
        d.set_int(i);
        // Each element depends on the one before it, so a single clear sets off a cascade of
        // 200000 steps, one leading to the next.
        d.set_dependency(*prev);
        prev = &d;
    }
    root["first"].clear();
    EXPECT_EQ(list.size(), 0u);
}

TEST(GodNodeCopy, AssignRemakesLinksByPathOrCopiesTheValue)
{
    GodTree src("superusers");
    src["sib"]["ip"].set_str("1.2.3.4");
    GodNode& item = src["items"]["a"];
    item["name"].set_str("A");
    item["name"].rights() = {{"bob", 1}};
    item["ip"].set_link(src["sib"]["ip"]);
    item["d"].set_int(3);
    item["d"].set_dependency(src["sib"]);

    // Same tree: the link designates the same node.
    GodNode& copy = src["items"]["b"];
    // The target sib/ip lies outside the copied item, so the new link points at the original node
    // and not at a duplicate.
    copy.assign(item);
    EXPECT_EQ(copy["name"].str_value(), "A");
    EXPECT_EQ(copy["name"].rights(), (GodNode::Rights{{"bob", 1}}));
    ASSERT_TRUE(copy["ip"].is_link());
    EXPECT_EQ(copy["ip"].target(), &src["sib"]["ip"]);
    EXPECT_EQ(copy["d"].target(), &src["sib"]);  // the same node, not found by path

    // A tree of the same shape: the link goes to that tree's node.
    GodTree other("superusers");
    other["sib"]["ip"].set_str("5.6.7.8");
    GodNode& there = other["items"]["a"];
    there.assign(item);
    ASSERT_TRUE(there["ip"].is_link());
    EXPECT_EQ(there["ip"].target(), &other["sib"]["ip"]);
    EXPECT_EQ(there["ip"].str_value(), "5.6.7.8");

    // An empty tree: a plain copy of the target's value.
    GodTree empty("superusers");
    GodNode& lone = empty["x"];
    // Nothing lies at sib/ip here, so a link would have no target and the value is copied instead.
    lone.assign(item);
    EXPECT_FALSE(lone["ip"].is_link());
    EXPECT_EQ(lone["ip"].str_value(), "1.2.3.4");
}

TEST(GodNodeCopy, AssignOfALinkToAnAncestorStopsAtTheLoop)
{
    GodTree src("superusers");
    GodNode& box = src["box"];
    box["v"].set_int(1);
    box["self"].set_link(box);
    GodTree empty("superusers");
    GodNode& copy = empty["c"];
    // The receiving tree has no "box", so the link self is replaced by a copy of its target. That
    // copy holds v and again a self, which leads back to the node being expanded and is left nil.
    // The result is c with v = 1 and self, where self has v = 1 and an empty self.
    copy.assign(box);
    EXPECT_EQ(copy["v"].int_value(), 1);
    ASSERT_TRUE(copy["self"].is_smp());
    EXPECT_EQ(copy["self"]["v"].int_value(), 1);
    EXPECT_TRUE(copy["self"]["self"].is_nil());  // the loop is cut
}

TEST(GodNodeMove, MoveCarriesEveryReferenceToTheReceivingNode)
{
    GodTree root("superusers");
    GodNode& source = root["src"];
    source["child"].set_int(1);
    source.set_default_right(7);
    source.rights() = {{"admin", 2}};
    root["dep"].set_dependency(source);
    root["link"].set_link(source["child"]);
    root["other"].set_str("o");
    source.set_dependency(root["other"]);

    GodNode& dest = root["dst"];
    // The contents move while both nodes keep their places in the tree: src stays as a nil child
    // of root, and whatever pointed at it is redirected to dst.
    dest = std::move(source);
    EXPECT_TRUE(source.is_nil());
    EXPECT_EQ(source.target(), nullptr);
    EXPECT_TRUE(source.referrers().empty());
    EXPECT_EQ(dest["child"].parent(), &dest);
    EXPECT_EQ(path_of(root["link"].target()), "/dst/child");
    EXPECT_EQ(root["dep"].target(), &dest);
    EXPECT_EQ(dest.target(), &root["other"]);
    // The dependency is registered under dst alone. An entry left for src would let a later
    // cascade act on the wrong node.
    EXPECT_EQ(root["other"].referrers(), (std::vector<GodNode*>{&dest}));
    EXPECT_EQ(dest.default_right(), 7);
    EXPECT_EQ(dest.rights(), source.rights());
}

TEST(GodNodeMove, SwapKeepsReferencesConsistent)
{
    GodTree root("superusers");
    GodNode& a = root["a"];
    GodNode& b = root["b"];
    a["x"].set_int(1);
    b.set_str("B");
    b.set_dependency(root["t"]);
    // Giving t a value after b came to depend on it keeps the referrer; only removing or clearing
    // a target sets off the cascade.
    root["t"].set_int(0);
    root["la"].set_link(a["x"]);
    root["lb"].set_link(b);
    a.rights() = {{"ra", 2}};

    // Contents and their references change places while the nodes stay put. Hence lb, made as a
    // link to b, now aims at a, where "B" went, and la follows x to its new parent b.
    a.swap(b);
    EXPECT_EQ(a.str_value(), "B");
    EXPECT_EQ(b["x"].int_value(), 1);
    EXPECT_EQ(b["x"].parent(), &b);
    EXPECT_EQ(a.target(), &root["t"]);
    EXPECT_EQ(root["t"].referrers(), (std::vector<GodNode*>{&a}));
    EXPECT_EQ(root["lb"].target(), &a);
    EXPECT_EQ(root["lb"].str_value(), "B");
    EXPECT_EQ(path_of(root["la"].target()), "/b/x");
    EXPECT_EQ(a.rights(), (GodNode::Rights{{"ra", 2}}));  // rights stay

    // A link and its target exchanged: the link now points at its old target's new place.
    GodNode& l = root["l"];
    GodNode& t = root["tt"];
    t.set_int(9);
    l.set_link(t);
    l.swap(t);
    EXPECT_TRUE(t.is_link());
    // Before the swap l pointed at tt, which held 9. Afterwards l holds the 9 and tt is the link.
    // Exchanging the targets blindly would have left tt linking to itself.
    EXPECT_EQ(t.target(), &l);
    EXPECT_EQ(t.int_value(), 9);
}

TEST(GodNodeKinds, ScratchNodesOfWrongAccessesStayValid)
{
    GodNode str;
    str.set_str("keep");
    GodNode& a = str["x"]["k"];
    // A second wrong access must not reuse or destroy the scratch node behind a. Writing b first
    // and a afterwards, then reading both, shows that they are separate and still alive.
    GodNode& b = str["y"];
    b.set_int(2);
    a.set_str("a");
    EXPECT_EQ(a.str_value(), "a");
    EXPECT_EQ(b.int_value(), 2);
    EXPECT_EQ(str.str_value(), "keep");
}

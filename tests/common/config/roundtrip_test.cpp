// Seeded random trees with links and dependencies survive write, read, write.

#include "god_test_util.h"

#include <random>

namespace {

// Grows a tree depth first from a seed, then ties random nodes together with links and
// dependencies. One generator feeds all the draws, so adding, removing or reordering a draw
// changes the trees that the seeds stand for. The distributions are implementation-defined in C++,
// so another standard library may grow other trees from the same seeds.
class RandomTree {
public:
    explicit RandomTree(uint32_t seed) : m_rng(seed) {}

    void build(GodTree& root, bool withNils)
    {
        m_withNils = withNils;
        root.make_smp();
        // Pointers left from an earlier build would point into another tree.
        m_nodes.clear();
        fill(root, 0);
        // Links and dependencies between random nodes, never on the root
        // (a path to the root is empty and reads back as nothing).
        std::vector<GodNode*> containers;
        for (GodNode* n : m_nodes)
            if (n->is_container() && !n->is_link())
                containers.push_back(n);
        // The root may hold links though it is never a target. It also keeps the list non-empty,
        // so the draw of a holder below has a valid range.
        containers.push_back(&root);
        // The root may have drawn no children, or nil ones alone. pick(0, -1) would then break the
        // distribution's rule that lo <= hi.
        if (m_nodes.empty())
            return;
        const int links = pick(0, 12);
        for (int i = 0; i < links; ++i) {
            GodNode* target = m_nodes[static_cast<size_t>(pick(0, static_cast<int>(m_nodes.size()) - 1))];
            GodNode& holder = new_child(*containers[static_cast<size_t>(pick(0, static_cast<int>(containers.size()) - 1))]);
            holder.set_link(*target);
            // A holder that became a link joins the pool, so later rounds can link to a link or
            // make a node depend on one.
            if (holder.is_link())
                m_nodes.push_back(&holder);
        }
        const int deps = pick(0, 10);
        for (int i = 0; i < deps; ++i) {
            GodNode* node = m_nodes[static_cast<size_t>(pick(0, static_cast<int>(m_nodes.size()) - 1))];
            GodNode* target = m_nodes[static_cast<size_t>(pick(0, static_cast<int>(m_nodes.size()) - 1))];
            // Both nodes come from the same pool, so a node can be drawn as its own target, or
            // drawn again and given a second target.
            if (!node->is_link())
                node->set_dependency(*target);
        }
    }

private:
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_rng); }

    std::string random_text(int maxLen)
    {
        // Holds what the text format must quote or escape, plus two bytes that are not valid
        // UTF-8. sizeof counts the closing NUL, so the last usable index is sizeof - 2.
        static const char alphabet[] = "abcXYZ_09 .:,\"\\\t\r\n{}()=#\xe9\xff";
        std::string s;
        const int n = pick(0, maxLen);
        for (int i = 0; i < n; ++i)
            s.push_back(alphabet[pick(0, static_cast<int>(sizeof alphabet) - 2)]);
        return s;
    }

    // Draws keys until one is free, because operator[] on a taken key would hand back a node
    // already filled. The two reserved names are what the writer uses for the root and for a
    // container's own dependency.
    GodNode& new_child(GodNode& container)
    {
        switch (container.kind()) {
        case GOD_IMP: {
            int32_t key;
            do
                key = pick(-1000, 1000);
            while (container.has_key(key));
            return container[key];
        }
        case GOD_VEC: return container.push_back();
        default: {
            std::string key;
            do
                key = random_text(8);
            while (container.has_key(key) || key == "__root__" || key == "__dep__");
            return container[key];
        }
        }
    }

    void decorate(GodNode& n)
    {
        n.rights().clear();
        static const char* names[] = {"superusers", "admin", "john.doe", "ops team", "smp", "", "a:b", "x\"y"};
        // The same name can be drawn twice; the later value then replaces the earlier one, so a
        // count of 3 may leave fewer rights.
        const int count = pick(0, 3);
        for (int i = 0; i < count; ++i)
            n.rights()[names[pick(0, 7)]] = pick(-3, 5);
        n.set_default_right(pick(0, 4) == 0 ? pick(-100000, 100000) : 0);
    }

    void fill(GodNode& container, int depth)
    {
        decorate(container);
        const int children = pick(0, depth == 0 ? 8 : 5);
        for (int i = 0; i < children; ++i) {
            GodNode& child = new_child(container);
            // From depth 4 on the draw starts at 3, which rules out the container kinds and ends
            // the recursion.
            const int kind = pick(depth < 4 ? 0 : 3, 8);
            switch (kind) {
            case 0: child.make_smp(); fill(child, depth + 1); break;
            case 1: child.make_imp(); fill(child, depth + 1); break;
            case 2: child.make_vec(); fill(child, depth + 1); break;
            case 3:
            case 4: child.set_int(pick(-2000000000, 2000000000)); decorate(child); break;
            case 5: {
                // The exponent runs from -30.0 to 30.0 in tenths, so values spread over many
                // magnitudes and reach both the fixed and the exponent notation.
                const double v = std::uniform_real_distribution<double>(-1e6, 1e6)(m_rng) *
                                 std::pow(10.0, pick(-300, 300) / 10.0);
                child.set_flt(v);
                decorate(child);
                break;
            }
            case 6:
            case 7: child.set_str(random_text(20)); decorate(child); break;
            default:
                if (!m_withNils)
                    child.set_str("");
                break;  // nil
            }
            // Nil nodes are not written, and neither are links to them, so they stay out of the
            // pool of targets.
            if (!child.is_nil())
                m_nodes.push_back(&child);
        }
    }

    std::mt19937 m_rng;
    bool m_withNils = false;
    std::vector<GodNode*> m_nodes;
};

}  // namespace

TEST(GodRoundTrip, RandomTreesSurviveWriteReadWrite)
{
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const bool withNils = seed % 3 == 0;
        GodTree tree("superusers");
        RandomTree(seed).build(tree, withNils);

        for (bool withRights : {true, false}) {
            const std::string first = withRights ? godtest::text_of(tree) : godtest::plain_text_of(tree);
            GodTree back("superusers");
            // Starts from a root without rights, so rights seen in the second text can only have
            // come from the first.
            back.rights().clear();
            const GodLoadResult r = god_load_text(first, back, "random.gcf");
            ASSERT_TRUE(r.clean()) << (r.messages.empty() ? "" : r.messages[0]) << "\n" << first;
            const std::string second = withRights ? godtest::text_of(back) : godtest::plain_text_of(back);
            ASSERT_EQ(first, second);
            // Nils are dropped on writing and the vec entries after them move up, so such a tree
            // differs from its copy; there only the texts can be compared.
            if (!withNils && withRights)
                godtest::expect_same_tree(tree, back, true);
        }
    }
}

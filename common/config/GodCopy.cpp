// Deep copy of a subtree with its links re-made by path in the destination tree.

#include "common/config/GodNode.h"

#include "common/config/GodCascade.h"

#include <vector>

class GodCopier {
public:
    struct Deferred {
        const GodNode* src;  // a link of the source
        GodNode* dst;        // its copy, still nil
    };

    // Copies the values, rights and dependencies of `src` into the empty
    // node `dst`, without recursion. Links are either left for
    // `relink` (deferred) or, when `flatten`, replaced by a copy of their
    // target's value; a link that would copy a node into itself (a loop of
    // links, or a target holding the destination) stays nil.
    static void copy_values(const GodNode& src, GodNode& dst, bool flatten, std::vector<Deferred>* deferred);
    // Makes each deferred copy a link to the node at its source target's path
    // in the destination tree, or a copy of the target's value when that path
    // does not exist there.
    static void relink(const std::vector<Deferred>& deferred);
};

void GodCopier::copy_values(const GodNode& src, GodNode& dst, bool flatten, std::vector<Deferred>* deferred)
{
    struct Frame {
        const GodNode* src;
        GodNode* dst;
        int parent;              // index of the enclosing frame, -1 for the first
        const GodNode* origin;   // the node whose content this frame copies
    };
    std::vector<Frame> frames{{&src, &dst, -1, nullptr}};
    std::vector<int> stack{0};

    while (!stack.empty()) {
        const int fi = stack.back();
        stack.pop_back();
        const GodNode* s = frames[fi].src;
        GodNode* d = frames[fi].dst;
        d->m_rights = s->m_rights;

        const GodNode* origin = s;
        if (s->m_isLink && s->m_target) {
            if (!flatten) {
                if (deferred)
                    deferred->push_back({s, d});
                continue;
            }
            origin = s->resolved();
            bool loop = origin == &dst || origin->is_ancestor_of(dst) || (origin->m_isLink && origin->m_target);
            for (int a = frames[fi].parent; !loop && a >= 0; a = frames[a].parent)
                loop = frames[a].origin == origin;
            if (loop)
                continue;
        } else if (s->m_target) {
            d->set_dependency(*s->m_target);
        }
        frames[fi].origin = origin;

        const size_t firstChild = frames.size();
        switch (origin->own_kind()) {
        case GOD_INT:
            d->m_payload = std::get<int32_t>(origin->m_payload);
            break;
        case GOD_FLT:
            d->m_payload = std::get<double>(origin->m_payload);
            break;
        case GOD_STR:
            d->m_payload.emplace<std::string>(std::get<std::string>(origin->m_payload));
            break;
        case GOD_SMP:
            d->m_payload.emplace<GodNode::SmpMap>();
            for (const auto& [key, child] : std::get<GodNode::SmpMap>(origin->m_payload))
                frames.push_back({child.get(), &d->own_smp_child(key), fi, nullptr});
            break;
        case GOD_IMP:
            d->m_payload.emplace<GodNode::ImpMap>();
            for (const auto& [key, child] : std::get<GodNode::ImpMap>(origin->m_payload))
                frames.push_back({child.get(), &d->own_imp_child(key), fi, nullptr});
            break;
        case GOD_VEC:
            d->m_payload.emplace<GodNode::VecList>();
            for (const auto& child : std::get<GodNode::VecList>(origin->m_payload))
                frames.push_back({child.get(), &d->own_vec_append(), fi, nullptr});
            break;
        default:
            break;
        }
        // Children in order: the first child is taken next.
        for (size_t i = frames.size(); i > firstChild; --i)
            stack.push_back(static_cast<int>(i - 1));
    }
}

void GodCopier::relink(const std::vector<Deferred>& deferred)
{
    std::vector<const GodNode*> path;
    for (const Deferred& item : deferred) {
        path.clear();
        for (const GodNode* n = item.src->m_target; n->m_parent; n = n->m_parent)
            path.push_back(n);

        GodNode* node = item.dst;
        while (node->m_parent)
            node = node->m_parent;
        for (auto it = path.rbegin(); node && it != path.rend(); ++it) {
            const GodNode* key = *it;
            node = key->m_parent->own_kind() == GOD_SMP ? node->child_of_resolved(*key->m_keyStr)
                                                    : node->child_of_resolved(key->m_keyInt);
        }
        if (node && item.dst->link_checked(*node) != 1)
            continue;
        copy_values(*item.src, *item.dst, true, nullptr);
    }
}

void GodNode::assign(const GodNode& source)
{
    if (&source == this || source.is_ancestor_of(*this) || is_ancestor_of(source))
        return;  // a node is never copied into its own subtree or out of it
    if (m_target || m_referrers || own_kind() != GOD_NIL) {
        const int32_t defaultRight = m_defaultRight;
        bool alive[2] = {false, false};
        GodCascade::run({}, this, {this, &source}, alive);
        if (!alive[0] || !alive[1])
            return;
        m_defaultRight = defaultRight;
    }
    std::vector<GodCopier::Deferred> deferred;
    GodCopier::copy_values(source, *this, false, &deferred);
    GodCopier::relink(deferred);
}

// The cascade that removes configuration nodes: a node goes with its
// subtree and with everything that links to or depends on any of them,
// transitively, and the surviving targets forget their removed referrers.
// Walks explicit work lists, so deep trees and long dependency chains never
// use the call stack. Internal to the configuration store (see GodCascade.h).

#include "common/config/GodCascade.h"

#include <algorithm>
#include <utility>
#include <variant>

void GodCascade::take_own_children(GodNode& node, std::vector<std::unique_ptr<GodNode>>& out)
{
    switch (node.own_kind()) {
    case GOD_SMP:
        if (auto* m = std::get_if<GodNode::SmpMap>(&node.m_payload)) {
            for (auto& [key, child] : *m)
                out.push_back(std::move(child));
            m->clear();
        }
        break;
    case GOD_IMP:
        if (auto* m = std::get_if<GodNode::ImpMap>(&node.m_payload)) {
            for (auto& [key, child] : *m)
                out.push_back(std::move(child));
            m->clear();
        }
        break;
    case GOD_VEC:
        if (auto* v = std::get_if<GodNode::VecList>(&node.m_payload)) {
            for (auto& child : *v)
                out.push_back(std::move(child));
            v->clear();
        }
        break;
    default:
        break;
    }
}

void GodCascade::destroy(std::vector<std::unique_ptr<GodNode>>& graveyard)
{
    while (!graveyard.empty()) {
        std::unique_ptr<GodNode> node = std::move(graveyard.back());
        graveyard.pop_back();
        if (!node)
            continue;
        take_own_children(*node, graveyard);
        // The node has no children left: its destructor frees only itself.
    }
}

void GodCascade::run(std::vector<GodNode*> work, GodNode* inPlace,
                     std::initializer_list<const GodNode*> watch, bool* survived)
{
    if (inPlace) {
        inPlace->detach_from_target();
        inPlace->collect_own_children(work);
        if (inPlace->m_referrers)
            work.insert(work.end(), inPlace->m_referrers->begin(), inPlace->m_referrers->end());
    }

    // 1. Everything that goes: the nodes, their subtrees, whatever refers to
    //    any of them. A referrer without a parent cannot be erased: it only
    //    loses its target (a link becomes nil).
    std::vector<GodNode*> doomed;
    while (!work.empty()) {
        GodNode* x = work.back();
        work.pop_back();
        if (x->m_marked)
            continue;
        if (x->m_parent == nullptr) {
            if (x != inPlace && x->m_target) {
                x->m_target = nullptr;
                x->m_isLink = false;
            }
            continue;
        }
        x->m_marked = true;
        doomed.push_back(x);
        x->collect_own_children(work);
        if (x->m_referrers)
            work.insert(work.end(), x->m_referrers->begin(), x->m_referrers->end());
    }

    // 2. Surviving targets forget their removed referrers.
    std::vector<GodNode*> touched;
    for (GodNode* x : doomed) {
        GodNode* t = x->m_target;
        if (t && !t->m_marked && !t->m_touched) {
            t->m_touched = true;
            touched.push_back(t);
        }
    }
    for (GodNode* t : touched) {
        t->m_touched = false;
        if (t->m_referrers) {
            auto& refs = *t->m_referrers;
            refs.erase(std::remove_if(refs.begin(), refs.end(), [](GodNode* r) { return r->m_marked; }),
                       refs.end());
            if (refs.empty())
                t->m_referrers.reset();
        }
    }

    if (survived) {
        size_t i = 0;
        for (const GodNode* w : watch)
            survived[i++] = w && !w->m_marked;
    }

    // 3. Take the topmost removed nodes out of their surviving parents.
    std::vector<std::unique_ptr<GodNode>> graveyard;
    std::vector<GodNode*> vecParents;
    for (GodNode* x : doomed) {
        GodNode* p = x->m_parent;
        if (p->m_marked)
            continue;
        switch (p->own_kind()) {
        case GOD_SMP: {
            auto& m = std::get<GodNode::SmpMap>(p->m_payload);
            auto it = m.find(*x->m_keyStr);
            if (it != m.end() && it->second.get() == x) {
                graveyard.push_back(std::move(it->second));
                m.erase(it);
            }
            break;
        }
        case GOD_IMP: {
            auto& m = std::get<GodNode::ImpMap>(p->m_payload);
            auto it = m.find(x->m_keyInt);
            if (it != m.end() && it->second.get() == x) {
                graveyard.push_back(std::move(it->second));
                m.erase(it);
            }
            break;
        }
        case GOD_VEC:
            if (!p->m_touched) {
                p->m_touched = true;
                vecParents.push_back(p);
            }
            break;
        default:
            break;
        }
    }
    for (GodNode* p : vecParents) {
        p->m_touched = false;
        auto& v = std::get<GodNode::VecList>(p->m_payload);
        size_t w = 0;
        for (size_t i = 0; i < v.size(); ++i) {
            if (v[i]->m_marked) {
                graveyard.push_back(std::move(v[i]));
            } else {
                if (w != i)
                    v[w] = std::move(v[i]);
                v[w]->m_keyInt = static_cast<int32_t>(w);
                ++w;
            }
        }
        v.resize(w);
    }

    // 4. The node cleared in place becomes an empty nil node.
    if (inPlace && !inPlace->m_marked) {
        GodCascade::take_own_children(*inPlace, graveyard);  // empty by now
        inPlace->m_payload = std::monostate{};
        inPlace->m_target = nullptr;
        inPlace->m_isLink = false;
        inPlace->m_referrers.reset();
        inPlace->m_defaultRight = 0;
    }

    destroy(graveyard);
}

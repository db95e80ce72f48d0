// Configuration nodes: values, children, links and dependencies. Removing a
// node hands it to the cascade (GodCascade.cpp), which takes whatever depends
// on it along.

#include "common/config/GodNode.h"

#include "common/config/GodCascade.h"
#include "common/config/GodTreeBuilder.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_set>

namespace {

// Accessors that return references fall back to these two objects when there is nothing to refer
// to, so both need static lifetime.
const std::string kEmpty;
const std::vector<GodNode*> kNoReferrers;

std::string int_text(int32_t value)
{
    // The longest value, -2147483648, takes 11 characters. to_chars writes no terminator, so the
    // string is built from the range up to r.ptr.
    char buf[16];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction and destruction
// ---------------------------------------------------------------------------

GodNode::GodNode() = default;

// Releases a root through clear(), so that links and dependencies on it or its descendants go too.
// A node that still has a parent skips that step.
GodNode::~GodNode()
{
    if (m_parent == nullptr && (m_target || m_referrers || has_own_children()))
        clear();
    if (m_watched)
        GodTreeBuilder::node_destroyed(this);
    // Children still held are moved into a local list and destroyed from there, before the
    // payload's own destructor runs.
    std::vector<std::unique_ptr<GodNode>> rest;
    GodCascade::take_own_children(*this, rest);
    GodCascade::destroy(rest);
}

// The user goes into the rights under their own name. A user called "superusers" yields one entry,
// since both assignments then hit the same key.
GodTree::GodTree(const std::string& user)
{
    GodNode::set_user(user);
    rights()[user] = 2;
    rights()["superusers"] = 2;
}

GodTree::~GodTree() = default;

GodNode& GodNode::sink()
{
    // A fresh nil node each time, taken in turn from a ring: what a caller
    // reached through one stays valid over the next kSlots - 1 such accesses.
    constexpr size_t kSlots = 256;
    // One ring per thread, so accesses in one thread never recycle a node that another thread
    // still uses.
    thread_local std::unique_ptr<GodNode> ring[kSlots];
    thread_local size_t next = 0;
    std::unique_ptr<GodNode>& slot = ring[next];
    // The index moves on before the slot is replaced, because destroying the old node can run a
    // whole clear().
    next = (next + 1) % kSlots;
    // Frees the node handed out 256 calls earlier, with whatever was written to it. References to
    // that node end here.
    slot = std::make_unique<GodNode>();
    return *slot;
}

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

GodNode* GodNode::resolved()
{
    // Follows links, not dependencies, to the node that holds the value. The step bound ends the
    // walk even on a loop. If the result still has m_isLink set, no value node was reached; the
    // writing methods test for this and give up.
    GodNode* n = this;
    for (int i = 0; i <= 4 * kMaxLinkChain && n->m_isLink && n->m_target; ++i)
        n = n->m_target;
    return n;
}

const GodNode* GodNode::resolved() const
{
    return const_cast<GodNode*>(this)->resolved();
}

// Appends, so the list stays in creation order. It is allocated with the first referrer, as many
// nodes may have none.
void GodNode::add_referrer(GodNode* node)
{
    if (!m_referrers)
        m_referrers = std::make_unique<std::vector<GodNode*>>();
    m_referrers->push_back(node);
}

// Removes one entry and keeps the order of the others. An emptied list is freed, because the
// destructor, init() and the move assignment read a non-null m_referrers as "something refers to
// this node".
void GodNode::remove_referrer(GodNode* node)
{
    if (!m_referrers)
        return;
    auto& refs = *m_referrers;
    auto it = std::find(refs.begin(), refs.end(), node);
    if (it != refs.end())
        refs.erase(it);
    if (refs.empty())
        m_referrers.reset();
}

// The target's list is updated while m_target still names the target. The payload and this node's
// own referrers stay as they are.
void GodNode::detach_from_target()
{
    if (m_target) {
        m_target->remove_referrer(this);
        m_target = nullptr;
    }
    m_isLink = false;
}

// Does not tell the target, so the caller has to run detach_from_target() first; otherwise the
// target's list would keep an entry for this node.
void GodNode::init_keep_referrers()
{
    m_payload = std::monostate{};
    m_target = nullptr;
    m_isLink = false;
    m_defaultRight = 0;
}

// Looks at the own payload without following a link, so a link to a full container answers false
// and its target's children are not released by mistake.
bool GodNode::has_own_children() const
{
    switch (own_kind()) {
    case GOD_SMP: return !std::get<SmpMap>(m_payload).empty();
    case GOD_IMP: return !std::get<ImpMap>(m_payload).empty();
    case GOD_VEC: return !std::get<VecList>(m_payload).empty();
    default: return false;
    }
}

// Appends to `out` without clearing it; drop_own_payload_softly() relies on that to use one vector
// as its work stack. Children come in key or index order.
void GodNode::collect_own_children(std::vector<GodNode*>& out) const
{
    switch (own_kind()) {
    case GOD_SMP:
        for (const auto& [key, child] : std::get<SmpMap>(m_payload))
            out.push_back(child.get());
        break;
    case GOD_IMP:
        for (const auto& [key, child] : std::get<ImpMap>(m_payload))
            out.push_back(child.get());
        break;
    case GOD_VEC:
        for (const auto& child : std::get<VecList>(m_payload))
            out.push_back(child.get());
        break;
    default:
        break;
    }
}

// Needed whenever a container payload has moved to another node: the children still name the old
// parent. Deeper descendants are unaffected, since their parents did not move.
void GodNode::adopt_children()
{
    switch (own_kind()) {
    case GOD_SMP:
        for (auto& [key, child] : std::get<SmpMap>(m_payload)) {
            child->m_parent = this;
            // A std::map element keeps its address while others come and go, so the pointer holds
            // until this child's entry is erased.
            child->m_keyStr = &key;
        }
        break;
    case GOD_IMP:
        for (auto& [key, child] : std::get<ImpMap>(m_payload)) {
            child->m_parent = this;
            child->m_keyInt = key;
        }
        break;
    case GOD_VEC: {
        int32_t i = 0;
        for (auto& child : std::get<VecList>(m_payload)) {
            child->m_parent = this;
            child->m_keyInt = i++;
        }
        break;
    }
    default:
        break;
    }
}

// Finds or creates with a single search: lower_bound gives either the child or the insertion hint.
// The own payload must already be an smp, or std::get throws.
GodNode& GodNode::own_smp_child(std::string_view key)
{
    auto& m = std::get<SmpMap>(m_payload);
    auto it = m.lower_bound(key);
    if (it == m.end() || it->first != key) {
        it = m.emplace_hint(it, std::string(key), std::make_unique<GodNode>());
        it->second->m_parent = this;
        // Points at the key stored in the map, not at the argument, whose text may be gone after
        // the call.
        it->second->m_keyStr = &it->first;
    }
    return *it->second;
}

GodNode& GodNode::own_imp_child(int32_t key)
{
    auto& m = std::get<ImpMap>(m_payload);
    auto it = m.lower_bound(key);
    if (it == m.end() || it->first != key) {
        it = m.emplace_hint(it, key, std::make_unique<GodNode>());
        it->second->m_parent = this;
        it->second->m_keyInt = key;
    }
    return *it->second;
}

GodNode& GodNode::own_vec_append()
{
    auto& v = std::get<VecList>(m_payload);
    v.push_back(std::make_unique<GodNode>());
    GodNode& child = *v.back();
    child.m_parent = this;
    // Taken after the push, so the third element gets index 2.
    child.m_keyInt = static_cast<int32_t>(v.size() - 1);
    return child;
}

// Only containers need the cascade, as scalars hold no nodes that others could refer to. Other
// nodes may depend on the children, and the cascade can reach this node that way. After a false
// result no member of this node may be touched.
bool GodNode::release_own_payload()
{
    if (has_own_children()) {
        std::vector<GodNode*> children;
        collect_own_children(children);
        bool alive = false;
        GodCascade::run(std::move(children), nullptr, {this}, &alive);
        if (!alive)
            return false;
    }
    m_payload = std::monostate{};
    return true;
}

// Starts at the parent, so a node does not count as its own ancestor. Callers that must exclude
// the node itself compare addresses separately.
bool GodNode::is_ancestor_of(const GodNode& node) const
{
    for (const GodNode* p = node.m_parent; p; p = p->m_parent)
        if (p == this)
            return true;
    return false;
}

// Lookup without side effects: a missing key or another kind gives null, where operator[] would
// create a child or return a scratch node.
GodNode* GodNode::child_of_resolved(std::string_view key)
{
    GodNode* n = resolved();
    if (n->own_kind() != GOD_SMP)
        return nullptr;
    auto& m = std::get<SmpMap>(n->m_payload);
    auto it = m.find(key);
    return it == m.end() ? nullptr : it->second.get();
}

GodNode* GodNode::child_of_resolved(int32_t key)
{
    GodNode* n = resolved();
    if (n->own_kind() == GOD_IMP) {
        auto& m = std::get<ImpMap>(n->m_payload);
        auto it = m.find(key);
        return it == m.end() ? nullptr : it->second.get();
    }
    if (n->own_kind() == GOD_VEC) {
        auto& v = std::get<VecList>(n->m_payload);
        // The sign is tested before the cast, since -1 as size_t would become a huge index.
        if (key >= 0 && static_cast<size_t>(key) < v.size())
            return v[static_cast<size_t>(key)].get();
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Values and kinds
// ---------------------------------------------------------------------------

int32_t GodNode::kind() const
{
    return resolved()->own_kind();
}

GodNode::Payload* GodNode::data()
{
    return &resolved()->m_payload;
}

const GodNode::Payload* GodNode::data() const
{
    return &resolved()->m_payload;
}

bool GodNode::is_container() const
{
    const int32_t k = kind();
    return k == GOD_SMP || k == GOD_IMP || k == GOD_VEC;
}

void GodNode::set_int(int32_t value)
{
    GodNode* n = resolved();
    // Still a link after resolving means there is no value node to write to. Storing a value here
    // would break the rule that a link's own payload is nil.
    if (n->m_isLink)
        return;
    // An int replaced by an int has no children to release, so the cascade is skipped. On a false
    // result `n` no longer exists, hence the immediate return.
    if (n->own_kind() != GOD_INT) {
        if (!n->release_own_payload())
            return;
    }
    n->m_payload = value;
}

bool GodNode::set_flt(double value)
{
    // Tested before anything is released, so a refused value leaves the earlier content in place.
    if (!std::isfinite(value))
        return false;
    GodNode* n = resolved();
    if (n->m_isLink)
        return false;
    if (n->own_kind() != GOD_FLT) {
        if (!n->release_own_payload())
            return false;
    }
    n->m_payload = value;
    return true;
}

void GodNode::set_str(std::string_view value)
{
    GodNode* n = resolved();
    if (n->m_isLink)
        return;
    if (n->own_kind() != GOD_STR) {
        if (!n->release_own_payload())
            return;
        n->m_payload.emplace<std::string>(value);
        return;
    }
    // Text over text reuses the existing string object, so a reference from str_value() then shows
    // the new text.
    std::get<std::string>(n->m_payload).assign(value.data(), value.size());
}

void GodNode::get_int(int32_t& out) const
{
    // Overwrites `out` in any case: a node that is not an int gives 0, not the caller's earlier
    // value.
    out = int_value();
}

void GodNode::get_str(std::string& out) const
{
    out = str_value();
}

// No conversion between kinds: a flt node holding 2.5 reads as 0 here.
int32_t GodNode::int_value() const
{
    const GodNode* n = resolved();
    return n->own_kind() == GOD_INT ? std::get<int32_t>(n->m_payload) : 0;
}

double GodNode::flt_value() const
{
    const GodNode* n = resolved();
    return n->own_kind() == GOD_FLT ? std::get<double>(n->m_payload) : 0.0;
}

// The reference points into the node that holds the text and ends when that node changes kind or
// is destroyed. c_str() depends on the same lifetime.
const std::string& GodNode::str_value() const
{
    const GodNode* n = resolved();
    return n->own_kind() == GOD_STR ? std::get<std::string>(n->m_payload) : kEmpty;
}

const char* GodNode::c_str() const
{
    return str_value().c_str();
}

// A fresh payload of the kind; earlier content is released as by the cascade.
#define GOD_MAKE(fn, type)                                \
    void GodNode::fn()                                    \
    {                                                     \
        GodNode* n = resolved();                          \
        if (n->m_isLink || !n->release_own_payload())     \
            return;                                       \
        n->m_payload.emplace<type>();                     \
    }

// Unlike the setters, these also reset a node that already has the kind: make_int() on 7 gives 0,
// and make_smp() on a filled smp removes its children.
GOD_MAKE(make_int, int32_t)
GOD_MAKE(make_flt, double)
GOD_MAKE(make_str, std::string)
GOD_MAKE(make_smp, SmpMap)
GOD_MAKE(make_imp, ImpMap)
GOD_MAKE(make_vec, VecList)
#undef GOD_MAKE

bool GodNode::operator==(std::string_view text) const
{
    return is_str() && str_value() == text;
}

bool GodNode::operator!=(int32_t value) const
{
    // Not the negation of equality: a node that is not an int gives false here whatever the value.
    // The text version below works alike, so on an int node both == "x" and != "x" are false.
    return is_int() && int_value() != value;
}

bool GodNode::operator!=(std::string_view text) const
{
    return is_str() && str_value() != text;
}

// ---------------------------------------------------------------------------
// Children
// ---------------------------------------------------------------------------

GodNode& GodNode::operator[](std::string_view key)
{
    GodNode* n = resolved();
    if (n->m_isLink)
        return sink();
    // Only nil turns into a container. An int or str keeps its value, and the caller gets a
    // scratch node, so a mistaken path cannot wipe a setting.
    if (n->own_kind() == GOD_NIL) {
        n->m_payload.emplace<SmpMap>();
    }
    if (n->own_kind() != GOD_SMP)
        return sink();
    return n->own_smp_child(key);
}

GodNode& GodNode::operator[](int32_t key)
{
    GodNode* n = resolved();
    if (n->m_isLink)
        return sink();
    // A nil node becomes an imp even for key 0; only make_vec() or push_back() starts a vec.
    if (n->own_kind() == GOD_NIL) {
        n->m_payload.emplace<ImpMap>();
    }
    if (n->own_kind() == GOD_IMP)
        return n->own_imp_child(key);
    // A vec never grows here: with 3 elements, index 3 yields a scratch node.
    if (n->own_kind() == GOD_VEC) {
        auto& v = std::get<VecList>(n->m_payload);
        if (key >= 0 && static_cast<size_t>(key) < v.size())
            return *v[static_cast<size_t>(key)];
    }
    return sink();
}

bool GodNode::has_key(std::string_view key) const
{
    // The cast only reaches the shared lookup, which changes nothing.
    return const_cast<GodNode*>(this)->child_of_resolved(key) != nullptr;
}

bool GodNode::has_key(int32_t key) const
{
    return const_cast<GodNode*>(this)->child_of_resolved(key) != nullptr;
}

size_t GodNode::size() const
{
    const GodNode* n = resolved();
    switch (n->own_kind()) {
    case GOD_SMP: return std::get<SmpMap>(n->m_payload).size();
    case GOD_IMP: return std::get<ImpMap>(n->m_payload).size();
    case GOD_VEC: return std::get<VecList>(n->m_payload).size();
    default: return 0;
    }
}

GodNode& GodNode::push_back()
{
    GodNode* n = resolved();
    if (n->m_isLink)
        return sink();
    if (n->own_kind() == GOD_NIL) {
        n->m_payload.emplace<VecList>();
    }
    if (n->own_kind() != GOD_VEC)
        return sink();
    return n->own_vec_append();
}

// The container is not touched here. The cascade takes the child out of it, together with whatever
// depends on the child.
void GodNode::erase(std::string_view key)
{
    if (GodNode* child = child_of_resolved(key))
        GodCascade::run({child}, nullptr);
}

void GodNode::erase(int32_t key)
{
    if (GodNode* child = child_of_resolved(key))
        GodCascade::run({child}, nullptr);
}

void GodNode::erase_all()
{
    // The children are listed first because the cascade changes the container while it runs. The
    // container itself is kept, so the kind survives with size 0.
    std::vector<GodNode*> children;
    resolved()->collect_own_children(children);
    if (!children.empty())
        GodCascade::run(std::move(children), nullptr);
}

GodNode::KeyInParent GodNode::key_in_parent() const
{
    if (!m_parent)
        return {GOD_NIL, std::string()};
    // The parent's kind decides which key field counts. Element 7 of a vec gives (GOD_INT, "7").
    switch (m_parent->own_kind()) {
    case GOD_SMP: return {GOD_STR, m_keyStr ? *m_keyStr : std::string()};
    case GOD_IMP:
    case GOD_VEC: return {GOD_INT, int_text(m_keyInt)};
    default: return {GOD_NIL, std::string()};
    }
}

GodNode::SmpMap* GodNode::smp_map()
{
    GodNode* n = resolved();
    return n->own_kind() == GOD_SMP ? &std::get<SmpMap>(n->m_payload) : nullptr;
}

const GodNode::SmpMap* GodNode::smp_map() const
{
    return const_cast<GodNode*>(this)->smp_map();
}

GodNode::ImpMap* GodNode::imp_map()
{
    GodNode* n = resolved();
    return n->own_kind() == GOD_IMP ? &std::get<ImpMap>(n->m_payload) : nullptr;
}

const GodNode::ImpMap* GodNode::imp_map() const
{
    return const_cast<GodNode*>(this)->imp_map();
}

GodNode::VecList* GodNode::vec_list()
{
    GodNode* n = resolved();
    return n->own_kind() == GOD_VEC ? &std::get<VecList>(n->m_payload) : nullptr;
}

const GodNode::VecList* GodNode::vec_list() const
{
    return const_cast<GodNode*>(this)->vec_list();
}

// ---------------------------------------------------------------------------
// Links and dependencies
// ---------------------------------------------------------------------------

bool GodNode::can_link_to(const GodNode& target) const
{
    // Forward: the chain of links from the target must not come back here,
    // nor run into this node's own subtree (released when it becomes a link).
    int forward = 0;
    // `forward` counts the links from the target on: 0 for a plain node. Reaching kMaxLinkChain
    // refuses, because the new link would be one more; the same count ends the walk if the
    // target's links form a loop.
    const GodNode* n = &target;
    for (;;) {
        if (n == this || is_ancestor_of(*n))
            return false;
        if (!(n->m_isLink && n->m_target))
            break;
        if (++forward >= kMaxLinkChain)
            return false;
        n = n->m_target;
    }
    // Backward: links that already lead here get longer chains.
    std::vector<std::pair<const GodNode*, int>> stack{{this, 0}};
    // Walks the links that end at this node, with their distance from it. If one link leads here
    // and the target is itself a link to a plain node, the chain is 1 + 1 + 1 = 3. The depth test
    // also bounds the walk.
    while (!stack.empty()) {
        auto [x, depth] = stack.back();
        stack.pop_back();
        if (depth + 1 + forward > kMaxLinkChain)
            return false;
        // Dependencies are skipped, since they do not pass a value on and so lengthen no chain.
        if (x->m_referrers)
            for (const GodNode* r : *x->m_referrers)
                if (r->m_isLink && r != this)
                    stack.emplace_back(r, depth + 1);
    }
    return true;
}

// The check comes before any change, so a refusal at this point leaves the node as it was. Only
// afterwards are the old target and old children given up.
int GodNode::link_checked(GodNode& target)
{
    if (!can_link_to(target))
        return 1;
    detach_from_target();
    if (has_own_children()) {
        std::vector<GodNode*> children;
        collect_own_children(children);
        // Releasing the children can remove this node or the target, so the cascade reports on
        // both, in the order passed in.
        bool alive[2] = {false, false};
        GodCascade::run(std::move(children), nullptr, {this, &target}, alive);
        if (!alive[0])
            return 2;
        // The target went along with the children. This node ends up nil and unlinked instead of
        // pointing at a destroyed node; its own referrers stay.
        if (!alive[1]) {
            init_keep_referrers();
            return 1;
        }
    }
    m_payload = std::monostate{};
    m_target = &target;
    m_isLink = true;
    target.add_referrer(this);
    // The rights are copied once, at linking. Later changes to the target's rights do not reach
    // this node, unlike changes to its value.
    m_rights = target.m_rights;
    return 0;
}

void GodNode::set_link(GodNode& target)
{
    link_checked(target);
}

void GodNode::set_dependency(GodNode& target)
{
    // Repeating the same dependency returns early, which keeps its place in the target's creation
    // order. A link to the same target is not covered: it is dropped and recorded anew as a
    // dependency.
    if (m_target == &target && !m_isLink)
        return;
    detach_from_target();
    m_target = &target;
    m_isLink = false;
    target.add_referrer(this);
}

// Just the last key, not a path. A target that is a root gives an empty string.
std::string GodNode::link_name() const
{
    return m_target ? m_target->key_in_parent().second : std::string();
}

// The reference is to the live list, so it must not be held across a call that adds or removes
// referrers.
const std::vector<GodNode*>& GodNode::referrers() const
{
    return m_referrers ? *m_referrers : kNoReferrers;
}

void GodNode::clear()
{
    GodCascade::run({}, this);
}

void GodNode::init()
{
    // A nil node without target or referrers has nothing for the cascade to do, so only the
    // default right is reset.
    if (m_target || m_referrers || own_kind() != GOD_NIL)
        GodCascade::run({}, this);
    else
        m_defaultRight = 0;
}

void GodNode::erase_referrers()
{
    // Every referrer goes; for a referring link, whatever refers to the
    // container that holds it goes as well.
    std::vector<GodNode*> seeds;
    // Seeds are gathered completely before the cascade runs, since it alters the lists read here.
    // If link L sits in container C and node D depends on C, erasing the referrers of L's target
    // seeds both L and D.
    std::vector<const GodNode*> visit{this};
    std::unordered_set<const GodNode*> seen{this};
    while (!visit.empty()) {
        const GodNode* n = visit.back();
        visit.pop_back();
        if (!n->m_referrers)
            continue;
        for (GodNode* r : *n->m_referrers) {
            seeds.push_back(r);
            // The `seen` set visits a container once even if it holds several links, and ends the
            // walk when containers refer to each other in a circle.
            if (r->m_isLink && r->m_parent && seen.insert(r->m_parent).second)
                visit.push_back(r->m_parent);
        }
    }
    if (!seeds.empty())
        GodCascade::run(std::move(seeds), nullptr);
}

// ---------------------------------------------------------------------------
// Moving and exchanging content
// ---------------------------------------------------------------------------

void GodNode::take_content_from(GodNode& source)
{
    m_payload = std::move(source.m_payload);
    // A moved-from variant keeps its alternative, so without this line the source would still
    // report its old kind.
    source.m_payload = std::monostate{};

    m_isLink = source.m_isLink;
    m_target = source.m_target;
    source.m_isLink = false;
    source.m_target = nullptr;
    if (m_target == &source) {
        m_target = this;  // a dependency on itself stays one
    } else if (m_target && m_target->m_referrers) {
        // The entry is replaced in place, not removed and appended, so the target's creation order
        // is kept.
        for (GodNode*& r : *m_target->m_referrers)
            if (r == &source)
                r = this;
    }

    m_referrers = std::move(source.m_referrers);
    if (m_referrers)
        for (GodNode*& r : *m_referrers) {
            // A node that depends on itself is in its own list. The entry has to be renamed before
            // the next line, or that line would set the target on the emptied source.
            if (r == &source)
                r = this;
            r->m_target = this;
        }
    source.m_defaultRight = 0;
    adopt_children();
}

GodNode& GodNode::operator=(GodNode&& source)
{
    if (&source == this || source.is_ancestor_of(*this) || is_ancestor_of(source))
        return *this;  // content cannot move into its own subtree or out of it

    // Copied first for two reasons: take_content_from() sets the source's default right to 0, and
    // the cascade below may remove the source, which is not touched again after the content is
    // taken.
    const Rights rights = source.m_rights;
    const std::string user = source.m_user;
    const std::string status = source.m_status;
    const int32_t defaultRight = source.m_defaultRight;
    // The content waits in a local node outside both trees, so this node can be emptied before it
    // takes anything over.
    GodNode holder;
    holder.take_content_from(source);

    // This node's earlier content goes as clear() would remove it.
    if (m_target || m_referrers || own_kind() != GOD_NIL) {
        bool alive = false;
        GodCascade::run({}, this, {this}, &alive);
        if (!alive)
            return *this;
    }
    take_content_from(holder);
    m_rights = rights;
    m_user = user;
    m_status = status;
    m_defaultRight = defaultRight;
    return *this;
}

void GodNode::swap(GodNode& other)
{
    if (&other == this || is_ancestor_of(other) || other.is_ancestor_of(*this))
        return;  // a node cannot exchange content with its own subtree

    // Kind, value, link state and referrers change places. Rights, user, status, default right and
    // the place in the tree stay with each node.
    std::swap(m_payload, other.m_payload);
    std::swap(m_isLink, other.m_isLink);
    std::swap(m_target, other.m_target);
    std::swap(m_referrers, other.m_referrers);

    GodNode* a = this;
    GodNode* b = &other;
    // Corrects pointers that name one of the pair. If a was a link to b, b now holds that link and
    // still names b as its target; relabelling turns this into a link from b to a.
    auto relabel = [a, b](GodNode*& p) {
        if (p == a)
            p = b;
        else if (p == b)
            p = a;
    };
    relabel(a->m_target);
    relabel(b->m_target);
    for (GodNode* n : {a, b})
        if (n->m_referrers)
            for (GodNode*& r : *n->m_referrers)
                relabel(r);
    // Runs after the lists are relabelled, because a or b may itself be a referrer and must be
    // reached under its new name.
    for (GodNode* n : {a, b})
        if (n->m_referrers)
            for (GodNode* r : *n->m_referrers)
                r->m_target = n;
    // Targets outside the pair name the node that now refers to them.
    GodNode* outside[2] = {a->m_target, b->m_target};
    // With a common target the list would be relabelled twice, and the second pass would undo the
    // first.
    if (outside[1] == outside[0])
        outside[1] = nullptr;
    // Lists belonging to a or b were already corrected above, so a second relabelling is avoided
    // here as well.
    for (GodNode* t : outside)
        if (t && t != a && t != b && t->m_referrers)
            for (GodNode*& r : *t->m_referrers)
                relabel(r);
    a->adopt_children();
    b->adopt_children();
}

void GodNode::drop_own_payload_softly()
{
    if (has_own_children()) {
        // An explicit work list replaces recursion, so a deep tree does not use up the call stack.
        std::vector<GodNode*> work;
        collect_own_children(work);
        std::vector<GodNode*> all;
        while (!work.empty()) {
            GodNode* x = work.back();
            work.pop_back();
            // All descendants are marked before any reference is examined. The second pass can
            // then tell references inside the dropped subtree, which vanish with it, from those
            // that cross its border.
            x->m_marked = true;
            all.push_back(x);
            x->collect_own_children(work);
        }
        for (GodNode* x : all) {
            // A surviving target must forget the dropped node, or its list would keep a pointer to
            // freed memory. This node counts as surviving, since it is not marked.
            if (x->m_target && !x->m_target->m_marked)
                x->m_target->remove_referrer(x);
            if (x->m_referrers)
                for (GodNode* r : *x->m_referrers)
                    if (!r->m_marked) {
                        // A surviving referrer stays in its tree but loses its target. A former
                        // link is then an ordinary nil node, as a link holds no payload of its
                        // own.
                        r->m_target = nullptr;
                        r->m_isLink = false;
                    }
        }
        // Destruction comes last, after the references across the border are cut. The marks need
        // no reset, because the marked nodes are the ones destroyed.
        std::vector<std::unique_ptr<GodNode>> graveyard;
        GodCascade::take_own_children(*this, graveyard);
        GodCascade::destroy(graveyard);
    }
    m_payload = std::monostate{};
}

// Actions of the .gcf parser: they build the tree while the text is read.

#include "common/config/GodTreeBuilder.h"

#include <charconv>
#include <cmath>
#include <iostream>
#include <system_error>

namespace {

thread_local GodTreeBuilder* t_active = nullptr;

// The value of a decimal text with an optional '-', modulo 2^32, as the
// readers of these files have always converted it.
int32_t wrapped(const std::string& text)
{
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && text[i] == '-') {
        negative = true;
        ++i;
    }
    uint32_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10u + static_cast<uint32_t>(text[i] - '0');
    if (negative)
        value = 0u - value;
    return static_cast<int32_t>(value);
}

// The exact value of a non-negative decimal index; false when it is
// negative or too large to be one.
bool exact_index(const std::string& text, size_t& out)
{
    uint64_t value = 0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size())
        return false;
    out = static_cast<size_t>(value);
    return true;
}

}  // namespace

void GodTreeBuilder::tooDeep() const
{
    throw GodLoadError{m_origin + ":" + std::to_string(m_containerLine) + ":" + std::to_string(m_containerColumn) +
                       ": god_load: containers nested deeper than " + std::to_string(kMaxDepth) + " levels"};
}

GodTreeBuilder::DepthGuard::DepthGuard(GodTreeBuilder& b, int line, int column) : m_builder(b)
{
    m_builder.m_containerLine = line;
    m_builder.m_containerColumn = column;
    if (m_builder.m_depth >= kMaxDepth)
        m_builder.tooDeep();
    ++m_builder.m_depth;
}

std::string GodTreeBuilder::quoted(std::string_view word)
{
    if (word.size() <= kMaxQuoted)
        return std::string(word);
    return std::string(word.substr(0, kMaxQuoted)) + "... (" + std::to_string(word.size()) + " bytes)";
}

GodTreeBuilder::GodTreeBuilder(GodNode& root, GodLoadResult& result, std::string origin, const std::atomic<bool>* stop)
    : m_root(&root), m_current(&root), m_result(result), m_origin(std::move(origin)), m_outer(t_active), m_stop(stop)
{
    t_active = this;
    // The reader never follows links: a root that is one starts as plain nil.
    if (root.m_isLink)
        root.detach_from_target();
    m_root->m_watched = true;
}

GodTreeBuilder::~GodTreeBuilder()
{
    for (auto* list : {&m_links, &m_deps})
        for (const Pending& p : *list)
            if (p.node)
                p.node->m_watched = false;
    if (!m_rootGone)
        m_root->m_watched = false;
    t_active = m_outer;
}

void GodTreeBuilder::node_destroyed(GodNode* node)
{
    for (GodTreeBuilder* b = t_active; b; b = b->m_outer)
        b->forget(node);
}

void GodTreeBuilder::forget(GodNode* node)
{
    if (node == m_root)
        m_rootGone = true;
    for (auto [list, index] : {std::pair{&m_links, &m_linkIndex}, std::pair{&m_deps, &m_depIndex}}) {
        auto it = index->find(node);
        if (it != index->end()) {
            (*list)[it->second].node = nullptr;
            index->erase(it);
        }
    }
}

void GodTreeBuilder::message(const std::string& text)
{
    if (m_result.messages.size() < kMaxMessages) {
        std::cerr << text << '\n';
        m_result.messages.push_back(text);
    } else if (m_result.messages.size() == kMaxMessages) {
        const std::string more = "god_load: further messages left out";
        std::cerr << more << '\n';
        m_result.messages.push_back(more);
    }
}

void GodTreeBuilder::syntaxError(const std::string& text)
{
    ++m_result.syntaxErrors;
    message(text);
}

void GodTreeBuilder::ascend()
{
    if (m_current != m_root && m_current->m_parent) {
        m_current = m_current->m_parent;
        --m_treeDepth;
    }
}

void GodTreeBuilder::repeated(const std::string& text, int atLine) const
{
    m_result.repeated.push_back(text);
    throw GodLoadError{m_origin + ":" + std::to_string(atLine) + ": god_load: the key '" + quoted(text) +
                       "' is given twice in one container"};
}

void GodTreeBuilder::applyKey(const std::string& text, bool isInt, Line line, int atLine)
{
    if (m_stop && m_stop->load(std::memory_order_relaxed))
        throw GodLoadStopped{};
    if (text == "__root__")
        return;
    if (text == "__dep__") {
        m_depFlag = true;
        return;
    }
    GodNode* c = m_current;
    switch (c->own_kind()) {
    case GOD_SMP:
        if (isInt)
            throw GodLoadError{"god_add: expecting a string as key, instead got: " + quoted(text)};
        // A key read twice in a container begun by this read is damage (an entry copied or a
        // line lost): taking either copy would pass for the file. A dependency line names the
        // entry just read again, as the writer puts it.
        if (line != LineDep && (c != m_root || m_rootBegun)) {
            const auto& map = std::get<GodNode::SmpMap>(c->m_payload);
            if (map.find(text) != map.end())
                repeated(text, atLine);
        }
        m_current = &c->own_smp_child(text);
        ++m_treeDepth;
        break;
    case GOD_IMP:
        if (!isInt)
            throw GodLoadError{"god_add: expecting an int as key, instead got: " + quoted(text)};
        if (line != LineDep && (c != m_root || m_rootBegun)) {
            const auto& map = std::get<GodNode::ImpMap>(c->m_payload);
            if (map.find(wrapped(text)) != map.end())
                repeated(text, atLine);
        }
        m_current = &c->own_imp_child(wrapped(text));
        ++m_treeDepth;
        break;
    case GOD_VEC: {
        if (!isInt)
            throw GodLoadError{"god_add: expecting an int as key, instead got: " + quoted(text)};
        auto& v = std::get<GodNode::VecList>(c->m_payload);
        size_t index = 0;
        const bool exact = exact_index(text, index);
        if (exact && line == LineDep && !v.empty() && index == v.size() - 1) {
            // The dependency line of the element just read.
            m_current = v.back().get();
        } else if (!exact || index != v.size()) {
            throw GodLoadError{"god_add: invalid index for vector, got: " + quoted(text)};
        } else {
            m_current = &c->own_vec_append();
        }
        ++m_treeDepth;
        break;
    }
    default:
        break;  // the line applies to the current node itself
    }
}

void GodTreeBuilder::setDefaultRight(const std::string& digits)
{
    m_current->m_defaultRight = wrapped(digits);
}

void GodTreeBuilder::setRight(const std::string& name, const std::string& level)
{
    m_current->set_right(name, wrapped(level));
}

void GodTreeBuilder::beginContainer(int32_t kind)
{
    // A container at tree depth d is nesting level d + 1.
    if (m_treeDepth >= kMaxDepth)
        tooDeep();
    GodNode* n = m_current;
    if (n == m_root)
        m_rootBegun = true;
    if (n->m_isLink)
        n->detach_from_target();
    n->drop_own_payload_softly();
    switch (kind) {
    case GOD_SMP: n->m_payload.emplace<GodNode::SmpMap>(); break;
    case GOD_IMP: n->m_payload.emplace<GodNode::ImpMap>(); break;
    default: n->m_payload.emplace<GodNode::VecList>(); break;
    }
}

GodNode& GodTreeBuilder::scalar_node(int32_t kind)
{
    GodNode* n = m_current;
    if (n->m_isLink)
        n->detach_from_target();
    if (n->own_kind() != kind)
        n->drop_own_payload_softly();
    return *n;
}

void GodTreeBuilder::setStr(const std::string& value)
{
    GodNode& n = scalar_node(GOD_STR);
    if (auto* s = std::get_if<std::string>(&n.m_payload))
        *s = value;
    else
        n.m_payload.emplace<std::string>(value);
}

void GodTreeBuilder::setInt(const std::string& digits)
{
    scalar_node(GOD_INT).m_payload = wrapped(digits);
}

void GodTreeBuilder::setFlt(const std::string& number, int line, int column)
{
    auto where = [&] { return m_origin + ":" + std::to_string(line) + ":" + std::to_string(column) + ": "; };
    double value = 0.0;
    auto r = std::from_chars(number.data(), number.data() + number.size(), value);
    if (r.ec == std::errc::result_out_of_range) {
        // Too small to be told from zero reads as zero; too large is refused.
        const size_t e = number.find_first_of("eE");
        const bool tiny = (e != std::string::npos && e + 1 < number.size() && number[e + 1] == '-') ||
                          (e == std::string::npos && number.find_first_not_of("-0.") != std::string::npos &&
                           number.find_first_not_of("-0") == number.find('.'));
        if (!tiny) {
            syntaxError(where() + "flt value out of range: " + quoted(number));
            return;
        }
        value = number[0] == '-' ? -0.0 : 0.0;
    } else if (r.ec != std::errc() || !std::isfinite(value)) {
        syntaxError(where() + "flt value out of range: " + quoted(number));
        return;
    }
    scalar_node(GOD_FLT).m_payload = value;
}

void GodTreeBuilder::addPath(bool link, bool isInt, const std::string& text)
{
    auto& list = link ? m_links : m_deps;
    auto& index = link ? m_linkIndex : m_depIndex;
    auto [it, inserted] = index.try_emplace(m_current, list.size());
    if (inserted) {
        list.push_back({m_current, {}});
        m_current->m_watched = true;
    }
    list[it->second].path.emplace_back(isInt, text);
}

void GodTreeBuilder::textAfterTree(int atLine, const std::string& token)
{
    syntaxError(m_origin + ":" + std::to_string(atLine) + ": god_load: '" + quoted(token) +
                "' after the end of the tree: a container of the text does not close where it should");
}

void GodTreeBuilder::endScalar()
{
    ascend();
}

void GodTreeBuilder::endDependency()
{
    if (m_depFlag)
        m_depFlag = false;
    else
        ascend();
}

void GodTreeBuilder::resolve()
{
    resolve_pass(m_links, true);
    // A link takes its target's rights. A target that is a link itself may
    // be resolved after it, so the rights are taken once all links are made,
    // from the node at the end of each chain: the outcome does not depend on
    // the order of the lines.
    for (const Pending& p : m_links)
        if (p.node && p.node->is_link())
            p.node->m_rights = p.node->resolved()->m_rights;
    resolve_pass(m_deps, false);
}

void GodTreeBuilder::resolve_pass(std::vector<Pending>& list, bool links)
{
    // Paths are absolute: they start at the node being loaded, whatever node
    // a damaged text left the parse at.
    for (size_t i = 0; i < list.size(); ++i) {
        if (!list[i].node)
            continue;
        if (m_rootGone)
            throw GodLoadError{"god_refs: the node being loaded was removed"};
        const auto& path = list[i].path;
        GodNode* n = m_root;
        for (auto it = path.rbegin(); it != path.rend(); ++it) {
            GodNode* next = it->first ? n->child_of_resolved(wrapped(it->second)) : n->child_of_resolved(it->second);
            if (!next)
                throw GodLoadError{"god_refs: key '" + quoted(it->second) + "' doesn't exist"};
            n = next;
        }
        GodNode* node = list[i].node;
        if (links) {
            if (node->link_checked(*n) == 1)
                throw GodLoadError{"god_refs: link to '" + quoted(path.front().second) +
                                   "' would make a loop or a chain of more than " +
                                   std::to_string(GodNode::kMaxLinkChain) + " links"};
        } else {
            node->set_dependency(*n);
        }
    }
}

// Writers of the .gcf text form: one node a line, TAB-indented by depth,
// CR LF line ends, with or without the rights lists.

#include "common/config/GodNode.h"

#include <charconv>
#include <cmath>
#include <ostream>
#include <unordered_map>
#include <vector>

namespace {

// Turns a GodNode tree into .gcf text without recursion. node_lines writes one node's line and,
// for a container, pushes a Frame; the loop in write takes the next child from the top Frame,
// builds its key and calls node_lines again, closing the brace when a Frame runs out. Text gathers
// in m_buf and goes to the stream in large pieces. Nil nodes are left out, so links and
// dependencies, written as paths, count vec elements as the file holds them and not as memory
// does.
bool is_identifier(std::string_view name)
{
    if (name.empty())
        return false;
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
    if (!letter(name[0]))
        return false;
    for (char c : name)
        if (!letter(c) && !(c >= '0' && c <= '9'))
            return false;
    return true;
}

// Formats a flt value so that the reader reads it back: six significant
// digits as %g would give them, a point always before an exponent, never
// locale dependent. Non-finite values (refused by set_flt) are written as 0.
std::string format_flt(double value)
{
    if (!std::isfinite(value))
        value = 0.0;
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 6);
    std::string text(buf, r.ptr);
    const size_t e = text.find('e');
    // The value 1000000 comes out of to_chars as "1e+06" and becomes "1.0e+06"; 1234567 is already
    // "1.23457e+06", and 3, having no exponent, stays "3".
    if (e != std::string::npos && text.find('.') == std::string::npos)
        text.insert(e, ".0");
    return text;
}

}  // namespace

// Serves one pass over one tree: the stack holds iterators into the node maps and m_fileIndex
// caches vec positions by node address, so the tree must not change while the writer lives. The
// stream is held by reference and must outlive it.
class GodWriter {
public:
    GodWriter(std::ostream& out, bool withRights) : m_out(out), m_withRights(withRights)
    {
        // The buffer is flushed only at a line end, so it can pass kFlushSize by the last line;
        // the extra room lets a usual line fit without growing the buffer.
        m_buf.reserve(kFlushSize + 4096);
    }

    bool write(const GodNode& node, std::string_view key, int depth);

private:
    static constexpr size_t kFlushSize = 1 << 18;

    // The place reached in one open container. Only the iterator pair matching the container's
    // kind is set; a vec uses index and written instead, which drift apart once a nil element is
    // skipped.
    struct Frame {
        const GodNode* container;  // the node whose children are written
        int depth;                 // depth of the children
        GodNode::SmpMap::const_iterator smpIt, smpEnd;
        GodNode::ImpMap::const_iterator impIt, impEnd;
        size_t index = 0;
        int32_t written = 0;  // vec elements written so far
    };

    // Asks kind() where the switches ask own_kind(), so that a link to a nil node counts as nil
    // too.
    static bool written(const GodNode& node) { return node.kind() != GOD_NIL; }

    void flush()
    {
        m_out.write(m_buf.data(), static_cast<std::streamsize>(m_buf.size()));
        m_buf.clear();
    }
    void tabs(int depth) { m_buf.append(static_cast<size_t>(depth > 0 ? depth : 0), '\t'); }
    void number(int64_t value)
    {
        // The longest int64_t, the minimum with its sign, takes 20 characters, so to_chars can't
        // run out of room.
        char buf[24];
        auto r = std::to_chars(buf, buf + sizeof buf, value);
        m_buf.append(buf, r.ptr);
    }
    // Copies the text in runs between characters that need a backslash. For a"b the run "a" goes
    // out, then the backslash, and start stays on the quote so that it opens the next run. Line
    // breaks are copied as they are, so a value may span several lines of the file.
    void quoted(std::string_view text)
    {
        m_buf.push_back('"');
        size_t start = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            if (c == '"' || c == '\\') {
                m_buf.append(text.data() + start, i - start);
                m_buf.push_back('\\');
                start = i;
            }
        }
        m_buf.append(text.data() + start, text.size() - start);
        m_buf.push_back('"');
    }
    void line_end()
    {
        m_buf.append("\r\n", 2);
        if (m_buf.size() >= kFlushSize)
            flush();
    }

    // "word( key, default[, rights] )"
    void head(const char* word, const GodNode& node, std::string_view key, int depth, bool rights)
    {
        tabs(depth);
        m_buf.append(word);
        m_buf.append("( ", 2);
        m_buf.append(key);
        m_buf.append(", ", 2);
        number(node.m_defaultRight);
        // Both must agree: dependency lines pass false for `rights`, and write_plain turns the
        // lists off for the whole text.
        if (rights && m_withRights) {
            // A link is read back with its target's rights: they are what it is written with,
            // so that a tree read and written again is the same text (a link's own copy goes
            // stale when the target's rights change).
            const GodNode& holder = node.is_link() ? *node.resolved() : node;
            for (const auto& [name, level] : holder.m_rights) {
                m_buf.append(", ", 2);
                if (is_identifier(name))
                    m_buf.append(name);
                else
                    quoted(name);
                m_buf.push_back(':');
                number(level);
            }
        }
        m_buf.append(" )", 2);
    }

    void path(const GodNode* target);
    int32_t written_index(const GodNode* vec, int32_t index);
    void dep_line(const GodNode& node, std::string_view key, int depth)
    {
        // A node that is no link uses m_target for its dependency. One on a nil target is dropped,
        // since its path would name a node the file doesn't hold.
        if (!node.m_isLink && node.m_target && written(*node.m_target)) {
            head("dep", node, key, depth, false);
            m_buf.append(" = ", 3);
            path(node.m_target);
            line_end();
        }
    }
    // Writes one node; a container is opened and pushed on the stack.
    void node_lines(const GodNode& node, std::string_view key, int depth);

    std::ostream& m_out;
    bool m_withRights;
    std::string m_buf;
    std::string m_key;
    std::vector<Frame> m_stack;
    // For vecs holding nil elements (which are not written): the index each
    // element has in the file.
    std::unordered_map<const GodNode*, std::vector<int32_t>> m_fileIndex;
};

// Gives the index a vec element has in the file. For elements x, nil, y the map is 0, 1, 1, so y
// moves from 2 to 1. The map is built once per vec, since many paths may run through the same one.
// `vec` must hold a VecList, or std::get throws.
int32_t GodWriter::written_index(const GodNode* vec, int32_t index)
{
    auto it = m_fileIndex.find(vec);
    if (it == m_fileIndex.end()) {
        std::vector<int32_t> map;
        const auto& list = std::get<GodNode::VecList>(vec->m_payload);
        bool gaps = false;
        for (const auto& el : list)
            if (!written(*el)) {
                gaps = true;
                break;
            }
        if (gaps) {
            map.reserve(list.size());
            int32_t n = 0;
            for (const auto& el : list) {
                map.push_back(n);
                if (written(*el))
                    ++n;
            }
        }
        it = m_fileIndex.emplace(vec, std::move(map)).first;
    }
    // An empty map marks a vec without nil elements, where both indices are the same.
    if (it->second.empty() || index < 0 || static_cast<size_t>(index) >= it->second.size())
        return index;
    return it->second[static_cast<size_t>(index)];
}

// Writes the keys from the target up to the root, innermost first: the third element of a vec
// under the root's key "a" becomes 2, "a". The root has no parent and adds nothing, so a path to
// the root itself is empty.
void GodWriter::path(const GodNode* target)
{
    bool first = true;
    for (const GodNode* n = target; n->m_parent; n = n->m_parent) {
        if (!first)
            m_buf.append(", ", 2);
        first = false;
        const GodNode* p = n->m_parent;
        switch (p->own_kind()) {
        case GOD_SMP: quoted(n->m_keyStr ? std::string_view(*n->m_keyStr) : std::string_view()); break;
        case GOD_VEC: number(written_index(p, n->m_keyInt)); break;
        default: number(n->m_keyInt); break;
        }
    }
}

void GodWriter::node_lines(const GodNode& node, std::string_view key, int depth)
{
    // Links are handled before the switch, which would look at the node's own payload. The path
    // names m_target itself, while head takes the rights from resolved().
    if (node.is_link()) {
        if (!written(node))
            return;  // a link to a nil node is nil itself
        head("lnk", node, key, depth, true);
        m_buf.append(" = ", 3);
        path(node.m_target);
        line_end();
        return;
    }
    switch (node.own_kind()) {
    case GOD_INT:
        head("int", node, key, depth, true);
        m_buf.append(" = ", 3);
        number(std::get<int32_t>(node.m_payload));
        line_end();
        // The dependency of a value follows it as a second line with the same key and depth.
        dep_line(node, key, depth);
        break;
    case GOD_FLT:
        head("flt", node, key, depth, true);
        m_buf.append(" = ", 3);
        m_buf.append(format_flt(std::get<double>(node.m_payload)));
        line_end();
        dep_line(node, key, depth);
        break;
    case GOD_STR:
        head("str", node, key, depth, true);
        m_buf.append(" = ", 3);
        quoted(std::get<std::string>(node.m_payload));
        line_end();
        dep_line(node, key, depth);
        break;
    case GOD_SMP:
    case GOD_IMP:
    case GOD_VEC: {
        head(node.own_kind() == GOD_SMP ? "smp" : node.own_kind() == GOD_IMP ? "imp" : "vec", node, key, depth, true);
        m_buf.append(" {", 2);
        line_end();
        // A container's dependency goes inside its braces, before the children, under a reserved
        // key that is passed already quoted, because head writes keys as given.
        dep_line(node, "\"__dep__\"", depth + 1);
        Frame f{&node, depth + 1, {}, {}, {}, {}};
        if (node.own_kind() == GOD_SMP) {
            const auto& m = std::get<GodNode::SmpMap>(node.m_payload);
            f.smpIt = m.begin();
            f.smpEnd = m.end();
        } else if (node.own_kind() == GOD_IMP) {
            const auto& m = std::get<GodNode::ImpMap>(node.m_payload);
            f.impIt = m.begin();
            f.impEnd = m.end();
        }
        m_stack.push_back(f);
        break;
    }
    default:
        break;  // nil: nothing, not even its dependency
    }
}

// Writes `node` and all below it. A plain value or a link pushes no Frame, so the loop is skipped;
// a nil node gives no text and still counts as success.
bool GodWriter::write(const GodNode& node, std::string_view key, int depth)
{
    node_lines(node, key, depth);
    while (!m_stack.empty()) {
        Frame& f = m_stack.back();
        const GodNode* child = nullptr;
        m_key.clear();
        switch (f.container->own_kind()) {
        case GOD_SMP:
            if (f.smpIt != f.smpEnd) {
                child = f.smpIt->second.get();
                const std::string& k = f.smpIt->first;
                // Moved on before the child is written, because a push in node_lines may
                // reallocate m_stack and leave `f` dangling.
                ++f.smpIt;
                // quoted key into m_key
                m_key.push_back('"');
                // The same escaping as in quoted, but into m_key, which head appends unchanged.
                for (char c : k) {
                    if (c == '"' || c == '\\')
                        m_key.push_back('\\');
                    m_key.push_back(c);
                }
                m_key.push_back('"');
            }
            break;
        case GOD_IMP:
            if (f.impIt != f.impEnd) {
                child = f.impIt->second.get();
                char buf[16];
                auto r = std::to_chars(buf, buf + sizeof buf, f.impIt->first);
                m_key.assign(buf, r.ptr);
                ++f.impIt;
            }
            break;
        case GOD_VEC: {
            const auto& v = std::get<GodNode::VecList>(f.container->m_payload);
            // Skipping here, before the brace is decided on, lets a vec that ends in nil elements
            // close normally.
            while (f.index < v.size() && !written(*v[f.index]))
                ++f.index;
            if (f.index < v.size()) {
                child = v[f.index++].get();
                char buf[16];
                // Numbers the elements without gaps, matching what written_index gives for paths.
                // An int32_t takes at most 11 characters.
                auto r = std::to_chars(buf, buf + sizeof buf, f.written++);
                m_key.assign(buf, r.ptr);
            }
            break;
        }
        default:
            break;
        }
        if (!child) {
            // The Frame holds the children's depth; the brace lines up with the container's own
            // line, one less.
            const int closeDepth = f.depth - 1;
            m_stack.pop_back();
            tabs(closeDepth);
            m_buf.push_back('}');
            line_end();
            continue;
        }
        // node_lines may push a frame: `f` is not used afterwards.
        node_lines(*child, m_key, f.depth);
    }
    flush();
    m_out.flush();
    // The stream's error state stays set once a write fails, so this one check also covers the
    // earlier flushes.
    return !m_out.fail();
}

bool GodNode::write(std::ostream& out) const
{
    GodWriter writer(out, true);
    return writer.write(*this, "\"__root__\"", 0);
}

bool GodNode::write_plain(std::ostream& out, const std::string& key, int depth) const
{
    // The key goes out as given, so the caller passes it already quoted or as a number. With depth
    // 0 the first line gets one tab; -1 gives none.
    GodWriter writer(out, false);
    return writer.write(*this, key, depth + 1);
}

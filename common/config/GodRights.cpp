// Access rights of configuration nodes and the guarded operations that check
// them. Every outcome is a text; nothing is thrown.

#include "common/config/ConfInternal.h"
#include "common/config/GodCascade.h"
#include "common/config/GodNode.h"

#include <charconv>

namespace {

const std::string kSuperusers = "superusers";

std::string decimal(int32_t value)
{
    char buf[16];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

}  // namespace

bool GodNode::is_ok_status(std::string_view status)
{
    return status.empty() || status.substr(0, 3) == "#Ok";
}

// A node that does not name a profile holds the level of the nearest node above it that
// does: the level a profile is given on a list or an entry so reaches every node the entry's
// dialogs write, also where those nodes carry rights lists of their own for other names (as
// every node carries "superusers"). The root's level is its own: the level 2 that a login
// gives the profile there to reach the trees reaches nothing below.
int32_t confdetail::level_of(const GodNode& node, std::string_view name)
{
    for (const GodNode* n = &node; n && (n == &node || n->parent()); n = n->parent()) {
        const auto it = n->rights().find(name);
        if (it != n->rights().end())
            return it->second;
    }
    return 0;
}

int32_t GodNode::level_for_user()
{
    return confdetail::level_of(*this, m_user);
}

std::string GodNode::key_text() const
{
    if (!m_parent)
        return "__root__";
    switch (m_parent->own_kind()) {
    case GOD_SMP: return m_keyStr ? *m_keyStr : std::string("not found");
    case GOD_IMP:
    case GOD_VEC: return decimal(m_keyInt);
    default: return "not found";
    }
}

// ---- virtual accessors ----------------------------------------------------

void GodNode::set_right(const std::string& name, int32_t level)
{
    if (!status_ok())
        return;
    m_status.clear();
    m_rights[name] = level;
}

int32_t GodNode::get_right(const std::string& name)
{
    if (!status_ok())
        return 0;
    m_status.clear();
    return confdetail::level_of(*this, name);
}

const std::string& GodNode::status() const
{
    return m_status;
}

void GodNode::set_user(const std::string& user)
{
    m_user = user;
}

const std::string& GodNode::user() const
{
    return m_user;
}

void GodNode::set_default_right(int32_t value)
{
    m_defaultRight = value;
}

int32_t GodNode::default_right() const
{
    return m_defaultRight;
}

// ---- guarded child access ---------------------------------------------------
// A failed access returns this node. An earlier error on it is kept, so the
// first failure of a chain is the one reported; an earlier success message is
// not restored, so a failure is never hidden behind it.

GodNode& GodNode::hand_over(GodNode& child, bool created, int32_t level, const std::string& keyText)
{
    child.m_user = m_user;
    child.m_status.clear();
    if (created) {
        child.m_rights[m_user] = level;
        child.m_rights[kSuperusers] = 2;
    }
    m_status = "#Ok " + keyText;
    return child;
}

GodNode& GodNode::get(std::string_view key)
{
    const std::string previous = m_status;
    const int32_t level = level_for_user();
    GodNode* child = nullptr;
    if (level <= 0) {
        m_status = "#Key " + key_text() + " access denied";
    } else {
        GodNode* n = resolved();
        if (!n->m_isLink && n->own_kind() == GOD_NIL) {
            n->m_payload.emplace<SmpMap>();
        }
        if (n->m_isLink || n->own_kind() != GOD_SMP) {
            m_status = "#Key " + std::string(key) + " type error";
        } else {
            child = n->child_of_resolved(key);
            bool created = false;
            if (!child) {
                if (level_for_user() < 2) {
                    m_status = "#Cannot write in " + key_text();
                } else {
                    child = &n->own_smp_child(key);
                    created = true;
                }
            }
            if (child)
                return hand_over(*child, created, level, std::string(key));
        }
    }
    if (!is_ok_status(previous))
        m_status = previous;
    return *this;
}

GodNode& GodNode::get(int32_t key)
{
    const std::string previous = m_status;
    const int32_t level = level_for_user();
    const std::string keyText = decimal(key);
    if (level <= 0) {
        m_status = "#Key " + key_text() + " access denied";
    } else {
        GodNode* n = resolved();
        if (!n->m_isLink && n->own_kind() == GOD_NIL) {
            n->m_payload.emplace<ImpMap>();
        }
        if (n->m_isLink || (n->own_kind() != GOD_IMP && n->own_kind() != GOD_VEC)) {
            m_status = "#Key " + keyText + " type error";
        } else {
            GodNode* child = n->child_of_resolved(key);
            bool created = false;
            if (!child) {
                // A vec element is never created at an index of the caller's choosing.
                if (n->own_kind() == GOD_VEC || level_for_user() < 2) {
                    m_status = "#Cannot write in " + key_text();
                } else {
                    child = &n->own_imp_child(key);
                    created = true;
                }
            }
            if (child)
                return hand_over(*child, created, level, keyText);
        }
    }
    if (!is_ok_status(previous))
        m_status = previous;
    return *this;
}

// ---- guarded writes and reads -------------------------------------------------

std::string GodNode::put(std::string_view value)
{
    if (!status_ok())
        return m_status;
    m_status.clear();
    if (is_nil())
        set_str("");
    if (!is_str())
        return "#Key " + key_text() + " is not string";
    if (level_for_user() < 2)
        return "#Cannot write in " + key_text();
    set_str(value);
    return "#Ok Key " + key_text() + " was set to " + std::string(value);
}

std::string GodNode::put(int32_t value)
{
    if (!status_ok())
        return m_status;
    m_status.clear();
    if (is_nil())
        set_int(0);
    if (!is_int())
        return "#Key " + key_text() + " is not int";
    if (level_for_user() < 2)
        return "#Cannot write in " + key_text() + " read only";
    set_int(value);
    return "#Ok Key " + key_text() + " was set to " + decimal(value);
}

std::string GodNode::fetch(std::string& out)
{
    if (!status_ok())
        return m_status;
    m_status.clear();
    if (!is_str()) {
        m_status = "#Key " + key_text() + " type error";
        return m_status;
    }
    if (level_for_user() >= 2) {
        out = str_value();
        return out;
    }
    m_status = "#Key " + key_text() + " access denied";
    return m_status;
}

// ---- guarded deletes -------------------------------------------------------

GodNode& GodNode::delete_child(GodNode& child, const std::string& keyText)
{
    bool alive = false;
    GodCascade::run({&child}, nullptr, {this}, &alive);
    if (alive)
        m_status = "#Ok key " + keyText + " deleted";
    return *this;
}

GodNode& GodNode::del_key(std::string_view key)
{
    if (is_nil())
        m_status = "Cannot delete empty key " + std::string(key);
    if (!status_ok())
        return *this;
    m_status.clear();
    GodNode* child = child_of_resolved(key);
    if (!child) {
        m_status = "Cannot find " + std::string(key);
        return *this;
    }
    return delete_child(*child, std::string(key));
}

GodNode& GodNode::del_key(int32_t key)
{
    const std::string keyText = decimal(key);
    if (is_nil())
        m_status = "Cannot delete empty key " + keyText;
    if (!status_ok())
        return *this;
    m_status.clear();
    GodNode* child = child_of_resolved(key);
    if (!child) {
        if (kind() != GOD_VEC)
            m_status = "Cannot find " + keyText;
        return *this;  // a vec index out of range deletes nothing, silently
    }
    return delete_child(*child, keyText);
}

GodNode& GodNode::push_back_user()
{
    GodNode& element = push_back();
    if (element.m_parent == nullptr)
        return element;  // not a vec: push_back gave the scratch node
    element.m_user = m_user;
    element.m_status.clear();
    element.m_rights.clear();
    element.m_rights[m_user] = 2;
    element.m_rights[kSuperusers] = 2;
    return element;
}

// ---- rights maintenance -------------------------------------------------------

std::string GodNode::owner() const
{
    for (const auto& [name, level] : m_rights)
        if (level == 2 && name != kSuperusers)
            return name;
    return kSuperusers;
}

std::string GodNode::alias_list() const
{
    std::string result;
    if (!m_referrers)
        return result;
    for (const GodNode* r : *m_referrers) {
        if (!r->is_link())
            continue;
        if (!result.empty())
            result.insert(0, ";");
        const GodNode* holder = r->m_parent;
        if (holder && holder->key_in_parent().second == "Alias_List")
            continue;
        for (const GodNode* a = holder; a && a->m_parent; a = a->m_parent) {
            const std::string key = a->key_in_parent().second;
            if (key.empty())
                continue;
            if (!result.empty() && result[0] != ';')
                result.insert(0, key + ":");
            else
                result.insert(0, key);
        }
    }
    return result;
}

void GodNode::remove_right(const std::string& name)
{
    m_rights.erase(name);
}

void GodNode::remove_right_recursive(const std::string& name)
{
    std::vector<GodNode*> work{this};
    while (!work.empty()) {
        GodNode* n = work.back();
        work.pop_back();
        n->m_rights.erase(name);
        if (!n->is_link())
            n->collect_own_children(work);
    }
}

void GodNode::grant_right_recursive(const std::string& name)
{
    std::vector<std::pair<GodNode*, int>> work{{this, 0}};
    while (!work.empty()) {
        auto [n, depth] = work.back();
        work.pop_back();
        n->m_rights[name] = 2;
        if (depth >= 2 || n->is_link())
            continue;
        std::vector<GodNode*> children;
        n->collect_own_children(children);
        for (GodNode* c : children)
            work.emplace_back(c, depth + 1);
    }
}

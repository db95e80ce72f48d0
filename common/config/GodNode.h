#pragma once
// A node of a configuration tree: a typed value or container, its access
// rights, and the links and dependencies that tie it to other nodes.
// Not thread-safe: the shared configuration database is guarded as a whole by
// the "godlock" semaphore; trees private to one thread need no lock.

#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

// Kind of a node. A link and a dependency are states of a node, not kinds.
enum GodKind : int32_t {
    GOD_NIL = 0,
    GOD_INT = 1,
    GOD_FLT = 2,
    GOD_STR = 3,
    GOD_SMP = 4,  // text key -> child, byte-wise key order
    GOD_IMP = 5,  // 32-bit key -> child, key order
    GOD_VEC = 6,  // children by index 0..size-1
};

class GodNode {
public:
    using SmpMap = std::map<std::string, std::unique_ptr<GodNode>, std::less<>>;
    using ImpMap = std::map<int32_t, std::unique_ptr<GodNode>>;
    using VecList = std::vector<std::unique_ptr<GodNode>>;
    using Payload = std::variant<std::monostate, int32_t, double, std::string, SmpMap, ImpMap, VecList>;
    using Rights = std::map<std::string, int32_t, std::less<>>;
    // Key of a node in its parent: (GOD_STR, text) under an smp, (GOD_INT, decimal)
    // under an imp or a vec, (GOD_NIL, "") for a root.
    using KeyInParent = std::pair<int32_t, std::string>;

    GodNode();
    virtual ~GodNode();  // a root clears itself (links and dependencies on it go too)
    GodNode(const GodNode&) = delete;
    GodNode& operator=(const GodNode&) = delete;

    // Moves the content of `source` into this node: kind, payload, link state,
    // target and referrers (references to the source follow to this node),
    // a copy of its rights, its user, status and default right. This node keeps
    // its parent; its earlier content goes as clear() removes it. The source is
    // left initialised (nil, no target, no referrers). Nothing happens when one
    // node lies in the other's subtree.
    GodNode& operator=(GodNode&& source);

    // ---- values and kinds (unchecked) -------------------------------------
    // A link reads and writes its target's value. A setter or make_* on a node
    // of another kind replaces its content (children go as by erase()).
    void set_int(int32_t value);          // nil becomes int
    bool set_flt(double value);           // nil becomes flt; refuses non-finite values (returns false, node unchanged)
    void set_str(std::string_view value); // nil becomes str
    void get_int(int32_t& out) const;
    void get_str(std::string& out) const;
    int32_t int_value() const;            // 0 unless int
    double flt_value() const;             // 0 unless flt
    const std::string& str_value() const; // empty unless str
    const char* c_str() const;
    Payload* data();                      // the payload (a link's is its target's)
    const Payload* data() const;
    int32_t kind() const;                 // GodKind code; a link reports its target's kind

    void make_int();
    void make_flt();
    void make_str();
    void make_smp();
    void make_imp();
    void make_vec();

    bool operator==(std::string_view text) const;  // str with that text
    bool operator!=(int32_t value) const;          // int with another value; false for other kinds
    bool operator!=(std::string_view text) const;  // str with another text; false for other kinds

    bool is_nil() const { return kind() == GOD_NIL; }
    bool is_int() const { return kind() == GOD_INT; }
    bool is_str() const { return kind() == GOD_STR; }
    bool is_smp() const { return kind() == GOD_SMP; }
    bool is_imp() const { return kind() == GOD_IMP; }
    bool is_vec() const { return kind() == GOD_VEC; }
    bool is_container() const;
    bool is_root() const { return m_parent == nullptr; }
    bool is_link() const { return m_isLink && m_target != nullptr; }
    bool is_dependency() const { return !m_isLink && m_target != nullptr; }

    // ---- children (unchecked) ---------------------------------------------
    // A child access that breaks its precondition (wrong kind, vec index out
    // of range) leaves this node alone and returns a fresh scratch node of
    // the calling thread, valid over the next 255 such accesses at least.
    // Children keep their identity while they exist.
    GodNode& operator[](std::string_view key);  // nil becomes smp; creates a missing child
    GodNode& operator[](int32_t key);           // nil becomes imp; imp: creates; vec: existing index
    bool has_key(std::string_view key) const;
    bool has_key(int32_t key) const;
    // The child under `key` of an smp (a link: of its target), or null; creates nothing.
    GodNode* find_child(std::string_view key) { return child_of_resolved(key); }
    const GodNode* find_child(std::string_view key) const
    {
        return const_cast<GodNode*>(this)->child_of_resolved(key);
    }
    size_t size() const;                        // children of a container, else 0
    GodNode& push_back();                       // nil becomes vec; appends a nil element
    void erase(std::string_view key);           // clears and removes the child; missing key: nothing
    void erase(int32_t key);                    // imp by key, vec by index (later elements move down)
    void erase_all();                           // keeps the kind with size 0
    KeyInParent key_in_parent() const;
    GodNode* parent() const { return m_parent; }

    // Container access for iteration (a link gives its target's container).
    // Null when the node is not of that kind.
    SmpMap* smp_map();
    const SmpMap* smp_map() const;
    ImpMap* imp_map();
    const ImpMap* imp_map() const;
    VecList* vec_list();
    const VecList* vec_list() const;

    // ---- links, dependencies, copies --------------------------------------
    // Shares the target's value and copies its rights. Refused (nothing
    // changes) when can_link_to(target) is false. Earlier content of this
    // node is released first (as clear() would, its own referrers kept).
    void set_link(GodNode& target);
    // False when linking to `target` would make a loop of links, point into
    // this node's own subtree, or make a chain of more than kMaxLinkChain links.
    bool can_link_to(const GodNode& target) const;
    static constexpr int kMaxLinkChain = 64;
    void set_dependency(GodNode& target);  // records the target only
    std::string link_name() const;         // key text of the target in its parent
    GodNode* target() const { return m_target; }
    const std::vector<GodNode*>& referrers() const;  // links and dependencies on this node, in creation order
    // Empties the node (nil, default right 0; rights, user, status and parent
    // stay) and erases, transitively, every link and dependency on it or on
    // its descendants. Needs no call stack in proportion to depth or chains.
    void clear();
    // Resets kind, payload, target, referrers, link flag and default right;
    // a node that still holds any of them is cleared as by clear().
    void init();
    void erase_referrers();  // deletes every node that refers to this one (holders of links first)
    // Deep copy: values, rights, dependencies (to the same targets); links are
    // re-made by path in this node's tree, or become a copy of their target's
    // value where the path does not exist (a link loop is cut). Nothing
    // happens when one node lies in the other's subtree.
    void assign(const GodNode& source);
    // Exchanges content, keeps all references consistent. Nothing happens
    // when one node lies in the other's subtree.
    void swap(GodNode& other);

    // ---- rights and guarded operations ------------------------------------
    virtual void set_right(const std::string& name, int32_t level);
    virtual int32_t get_right(const std::string& name);
    virtual const std::string& status() const;
    virtual void set_user(const std::string& user);
    virtual const std::string& user() const;
    virtual void set_default_right(int32_t value);
    virtual int32_t default_right() const;

    const Rights& rights() const { return m_rights; }
    Rights& rights() { return m_rights; }
    // Success is an empty status or one beginning "#Ok".
    static bool is_ok_status(std::string_view status);
    bool status_ok() const { return is_ok_status(m_status); }
    // "__root__", the smp key, the imp key or vec index in decimal, or "not found".
    std::string key_text() const;

    // Guarded child access; this node on failure. An earlier error status of
    // this node is kept over a new failure (the first failure of a chain
    // stays); an earlier "#Ok" status is not.
    GodNode& get(std::string_view key);
    GodNode& get(int32_t key);
    std::string put(std::string_view value);  // returns the message
    std::string put(int32_t value);
    std::string fetch(std::string& out);      // the value, or the message on failure
    GodNode& del_key(std::string_view key);   // outcome in this node's status
    GodNode& del_key(int32_t key);
    GodNode& push_back_user();                // new vec element bound to this node's user
    std::string owner() const;
    std::string alias_list() const;
    void remove_right(const std::string& name);
    void remove_right_recursive(const std::string& name);
    void grant_right_recursive(const std::string& name);

    // ---- text form (.gcf) -------------------------------------------------
    // Writes the node as the root ("__root__", depth 0) with rights lists.
    // Lines end with CR LF. Returns false when the stream failed. Every text
    // written reads back: rights names that are no identifiers are quoted,
    // flt values keep a point before an exponent, nil nodes (also links to
    // nil) are left out and vec elements numbered as written, dependency
    // lines on nodes that are not written are left out.
    bool write(std::ostream& out) const;
    // Writes the node one level deeper than `depth` under `key` (already
    // quoted), without rights lists. Callers pass "\"__root__\"" and -1.
    bool write_plain(std::ostream& out, const std::string& key, int depth) const;

protected:
    void set_status(std::string status) { m_status = std::move(status); }

private:
    friend class GodTreeBuilder;  // the .gcf reader
    friend class GodWriter;       // the .gcf writers
    friend class GodCascade;      // removal of nodes and of what depends on them
    friend class GodCopier;       // assign()

    int32_t own_kind() const { return static_cast<int32_t>(m_payload.index()); }
    GodNode* resolved();
    const GodNode* resolved() const;
    void add_referrer(GodNode* node);
    void remove_referrer(GodNode* node);
    void init_keep_referrers();
    void adopt_children();  // sets the parent (and key) of every child to this node
    int32_t level_for_user();  // insert-or-find of the acting user's level

    // Children held by this node's own payload (a link holds none).
    bool has_own_children() const;
    void collect_own_children(std::vector<GodNode*>& out) const;
    // Child creation in this node's own container (no kind change).
    GodNode& own_smp_child(std::string_view key);
    GodNode& own_imp_child(int32_t key);
    GodNode& own_vec_append();
    // Drops the link or dependency state without touching referrers.
    void detach_from_target();
    // Releases the own payload through the cascade; false when this node
    // did not survive it.
    bool release_own_payload();
    // Drops the own payload without the cascade: links and dependencies on
    // the dropped nodes only lose their target (used by the reader).
    void drop_own_payload_softly();
    // set_link with its outcome: 0 linked, 1 refused, 2 this node was removed
    // by the release of its earlier content.
    int link_checked(GodNode& target);
    // Moves kind, payload, link state, target and referrers of `source`
    // into this empty node and re-points every reference; `source` is left init'd.
    void take_content_from(GodNode& source);
    bool is_ancestor_of(const GodNode& node) const;
    GodNode* child_of_resolved(std::string_view key);
    GodNode* child_of_resolved(int32_t key);
    // The end of a granted get(): the child takes the acting user (and, when
    // just created, its rights) and this node's status says "#Ok <key>".
    GodNode& hand_over(GodNode& child, bool created, int32_t level, const std::string& keyText);
    // The end of a del_key(): the child goes through the cascade.
    GodNode& delete_child(GodNode& child, const std::string& keyText);
    static GodNode& sink();  // absorbs accesses that break a precondition

    // The own payload; its alternative index is the GodKind code (a link's
    // own payload is nil).
    Payload m_payload;
    GodNode* m_parent = nullptr;
    bool m_isLink = false;
    bool m_marked = false;       // scratch flag of the cascade
    bool m_touched = false;      // scratch flag of the cascade
    bool m_watched = false;      // a reader holds this node (told on destruction)
    GodNode* m_target = nullptr;
    std::unique_ptr<std::vector<GodNode*>> m_referrers;
    // Key in the parent: the smp key (points at the map's own key) or the
    // imp key / vec index.
    const std::string* m_keyStr = nullptr;
    int32_t m_keyInt = 0;
    Rights m_rights;
    std::string m_user;
    std::string m_status;
    int32_t m_defaultRight = 0;
};

// The root of a tree bound to a user: that user and "superusers" get level 2.
class GodTree : public GodNode {
public:
    explicit GodTree(const std::string& user);
    ~GodTree() override;
};

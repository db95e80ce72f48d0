#pragma once
// Builds a configuration tree from the actions of the .gcf parser, then
// resolves the paths of links and dependencies. Internal to the reader.
// One builder per read; not thread-safe.

#include "common/config/GodLoad.h"
#include "common/config/GodNode.h"

#include <atomic>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

// Thrown by the reader's actions: ends the read with this text.
struct GodLoadError {
    std::string text;
};
// Thrown when the caller's stop flag is set: ends the read.
struct GodLoadStopped {};

class GodTreeBuilder {
public:
    // The rule whose key is being applied.
    enum Line { LineContainer, LineStr, LineInt, LineFlt, LineLnk, LineDep };

    // Containers nested deeper than this end the read.
    static constexpr int kMaxDepth = 512;
    // Messages kept and written to the standard error stream per read.
    static constexpr size_t kMaxMessages = 1000;
    // Bytes of a word (a key, a number, a token) that a message quotes.
    static constexpr size_t kMaxQuoted = 40;

    // The word as a message quotes it: whole when short, else its first kMaxQuoted bytes,
    // "..." and its length.
    static std::string quoted(std::string_view word);

    // `stop`, when given, ends the read (GodLoadStopped) at the next key once it is set.
    GodTreeBuilder(GodNode& root, GodLoadResult& result, std::string origin, const std::atomic<bool>* stop = nullptr);
    ~GodTreeBuilder();
    GodTreeBuilder(const GodTreeBuilder&) = delete;
    GodTreeBuilder& operator=(const GodTreeBuilder&) = delete;

    // ---- parser actions ----
    // `atLine` is the line of the key, for the message of a key given twice in one container,
    // which ends the read (its text is added to the result's `repeated`).
    void applyKey(const std::string& text, bool isInt, Line line, int atLine = 0);
    void setDefaultRight(const std::string& digits);
    void setRight(const std::string& name, const std::string& level);
    void beginContainer(int32_t kind);
    void setStr(const std::string& value);
    void setInt(const std::string& digits);
    void setFlt(const std::string& number, int line, int column);
    void addPath(bool link, bool isInt, const std::string& text);
    void endScalar();     // after str, int, flt, lnk and a container's block
    void endDependency(); // after dep
    // A token after the last container closed (a line that opened a container is lost): a
    // syntax error naming the line; what follows is not read.
    void textAfterTree(int atLine, const std::string& token);

    // Counts the nesting of containers; too deep a nesting ends the read, naming the text and
    // the line and column of the container that went too deep.
    class DepthGuard {
    public:
        DepthGuard(GodTreeBuilder& b, int line, int column);
        ~DepthGuard() { --m_builder.m_depth; }
        DepthGuard(const DepthGuard&) = delete;
        DepthGuard& operator=(const DepthGuard&) = delete;

    private:
        GodTreeBuilder& m_builder;
    };

    // ---- after the text ----
    void resolve();  // links first, then dependencies, each in reading order

    void message(const std::string& text);
    void syntaxError(const std::string& text);

    // Called by a watched node's destructor.
    static void node_destroyed(GodNode* node);

private:
    struct Pending {
        GodNode* node;  // null once the node went away
        std::vector<std::pair<bool, std::string>> path;  // (integer key, text), as read
    };

    void ascend();
    // Ends the read: "<origin>:<line>:<column>: god_load: containers nested deeper than 512 levels"
    // with the place of the last container begun.
    [[noreturn]] void tooDeep() const;
    [[noreturn]] void repeated(const std::string& text, int atLine) const;
    GodNode& scalar_node(int32_t kind);  // the current node made ready for a scalar
    void resolve_pass(std::vector<Pending>& list, bool links);
    void forget(GodNode* node);

    GodNode* m_root;
    GodNode* m_current;
    // Levels of m_current below the root. Error recovery may leave a container without its
    // closing brace, so the tree can be deeper than the rules being read: containers are
    // counted here too.
    int m_treeDepth = 0;
    GodLoadResult& m_result;
    std::string m_origin;
    bool m_depFlag = false;
    bool m_rootGone = false;
    bool m_rootBegun = false;  // the root was made a container by this read (so holds only what it read)
    int m_depth = 0;
    int m_containerLine = 0;    // where the last container begun starts
    int m_containerColumn = 0;
    std::vector<Pending> m_links;
    std::vector<Pending> m_deps;
    std::unordered_map<GodNode*, size_t> m_linkIndex;
    std::unordered_map<GodNode*, size_t> m_depIndex;
    GodTreeBuilder* m_outer;
    const std::atomic<bool>* m_stop = nullptr;
};

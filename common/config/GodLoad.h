#pragma once
// Reader of the .gcf text form: fills a node from a file or a text.

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

class GodNode;

// Outcome of one read. `ok` is the result the callers of god_load have always
// seen: false after a lexer error, a key error, an unresolved path or an
// unreadable file. Syntax errors inside a rule are skipped and counted: the
// load stays ok, but the tree may be incomplete, so callers that must not
// overwrite a good file with a damaged tree test clean().
struct GodLoadResult {
    bool ok = false;
    int syntaxErrors = 0;
    // Every message, also written to stderr (after 1000 of them, one line
    // says that further ones are left out).
    std::vector<std::string> messages;
    // The read was ended by its caller (the `stop` flag) before the end of the text.
    bool stopped = false;
    // Keys found twice in one container (the read ended at the second one).
    std::vector<std::string> repeated;
    bool clean() const { return ok && syntaxErrors == 0; }
};

// Reads the file at `path` into `node` (a cleared root). Messages go to stderr.
// Paths of links and dependencies are resolved from `node`, after the whole
// text, in reading order (links first); a link takes the rights of the node
// at the end of its chain. Containers nested deeper than 512 levels, a link
// that would make a loop or a chain of more than 64 links, end the read.
// Any bytes end in a result and a tree that is safe to use or to clear.
bool god_load(const std::string& path, GodNode& node);
GodLoadResult god_load_report(const std::string& path, GodNode& node);
// The same, ended early (not ok, `stopped`, the tree partly read) once `stop` is set from another
// thread: a large file's read never holds up its caller's end.
GodLoadResult god_load_report(const std::string& path, GodNode& node, const std::atomic<bool>& stop);
// Same for a text in memory (`origin` names it in messages).
GodLoadResult god_load_text(std::string_view text, GodNode& node, const std::string& origin = "<text>",
                            const std::atomic<bool>* stop = nullptr);

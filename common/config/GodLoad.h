#pragma once
// Reader of the .gcf text form: fills a node from a file or a text.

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
    std::vector<std::string> messages;  // every message also written to stderr
    bool clean() const { return ok && syntaxErrors == 0; }
};

// Reads the file at `path` into `node` (a cleared root). Messages go to stderr.
bool god_load(const std::string& path, GodNode& node);
GodLoadResult god_load_report(const std::string& path, GodNode& node);
// Same for a text in memory (`origin` names it in messages).
GodLoadResult god_load_text(std::string_view text, GodNode& node, const std::string& origin = "<text>");

#include "console/charts/GraphSideFiles.h"

#include "common/platform/AsciiLowered.h"
#include "common/platform/FileOps.h"
#include "common/platform/RegularFile.h"
#include "console/charts/BookmarkStore.h"
#include "console/charts/GraphDefinition.h"

#include <cstdint>
#include <cstring>
#include <set>
#include <sstream>
#include <string_view>

namespace fs = std::filesystem;

namespace {

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

bool Under(const fs::path& file, const fs::path& folder)
{
    if (folder.empty())
        return false;
    std::error_code ec;
    const fs::path f = fs::weakly_canonical(fs::absolute(file, ec), ec).lexically_normal();
    const fs::path d = fs::weakly_canonical(fs::absolute(folder, ec), ec).lexically_normal();
    auto fi = f.begin();
    for (auto di = d.begin(); di != d.end(); ++di, ++fi) {
        if (di->empty())
            continue;
        if (fi == f.end() || *fi != *di)
            return false;
    }
    return fi != f.end();
}

// True when `named` is one of the graph's names (`graphName`, `alsoName`), compared as graph
// names are (case aside); any name is when the graph's name is not known.
bool NamesGraph(const std::string& named, const std::string& graphName, const std::string& alsoName)
{
    return graphName.empty() || EqualNoCase(named, graphName) || (!alsoName.empty() && EqualNoCase(named, alsoName));
}

// Why the text of an existing ".ini" is no definition of the graph of `dataFile`; empty when it
// is one: only the section "Profile" and the keys the console writes there, a "File" (when given)
// that names that data file and a "Graph" (when given) that names that graph. A definition that
// names neither is that graph's own only under the charts folder (`unnamedOwn`), where the
// console keeps its chart copies at their graphs' names.
std::string DefinitionKindRefusal(const std::string& text, const std::string& dataFile, const std::string& alsoOwn,
                                  const std::string& graphName, const std::string& alsoName, bool unnamedOwn)
{
    static const std::set<std::string> keys = {"comment",  "type",  "mints",  "maxts",  "minvalue", "maxvalue",
                                               "eventtimes", "unsigned", "file", "min_ts", "max_ts",  "graph"};
    std::istringstream in(text);
    std::string line;
    bool inProfile = false, named = false, anyKey = false;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        const std::string_view t = Trim(line);
        if (t.empty())
            continue;
        if (t.front() == '[') {
            const size_t close = t.find(']');
            const std::string section = AsciiLowered(Trim(t.substr(1, close == std::string_view::npos ? t.npos : close - 1)));
            if (section != "profile")
                return "a file of another kind (its section [" + std::string(Trim(t.substr(1, close - 1))) +
                       "] is none of a graph definition)";
            inProfile = true;
            continue;
        }
        const size_t eq = t.find('=');
        const std::string key = AsciiLowered(Trim(t.substr(0, eq)));
        // The line itself is not quoted: the file may be anybody's, and its bytes are its own.
        if (!inProfile || eq == std::string_view::npos || !keys.count(key))
            return "a file of another kind (its line " + std::to_string(number) + " is none of a graph definition)";
        anyKey = true;
        if (key == "file") {
            const std::string file(Trim(t.substr(eq + 1)));
            if (!file.empty() && file != dataFile && file != alsoOwn)
                return "the definition of another graph file, \"" + file + "\"";
            named = named || !file.empty();
        } else if (key == "graph") {
            const std::string graph(Trim(t.substr(eq + 1)));
            if (!graph.empty() && !NamesGraph(graph, graphName, alsoName))
                return "the definition of another graph, \"" + graph + "\"";
            named = named || !graph.empty();
        }
    }
    if (anyKey && !named && !unnamedOwn)
        return "a graph definition that names no graph (no \"File\" nor \"Graph\"), so it may be another graph's";
    return {};
}

// Why the bytes of an existing ".bkm" are no bookmark file of the graph; empty when they are one
// (its header: a graph name ended by a NUL in its 48 bytes, that of the graph when it is known, a
// class count of 0 or more, an item id of 1 or more).
std::string BookmarksKindRefusal(const std::string& bytes, const std::string& graphName, const std::string& alsoName)
{
    if (bytes.size() < BookmarkStore::kHeaderSize)
        return "a file of another kind (shorter than a bookmark file's header)";
    const size_t nul = bytes.find('\0');
    bool text = nul != std::string::npos && nul < kBookmarkNameSize;
    for (size_t i = 0; text && i < nul; ++i)
        text = static_cast<unsigned char>(bytes[i]) >= 0x20;
    int32_t classes = 0, nextId = 0;
    std::memcpy(&classes, bytes.data() + 48, 4);
    std::memcpy(&nextId, bytes.data() + 52, 4);
    if (!text || classes < 0 || nextId < 1)
        return "a file of another kind (its first bytes are not a bookmark file's header)";
    // The header holds a graph name as the store writes it: cut to fit its field.
    const auto stored = [](const std::string& name) {
        char field[kBookmarkNameSize];
        SetBookmarkName(field, name);
        return std::string(field);
    };
    const std::string named = bytes.substr(0, nul);
    if (!graphName.empty() && !EqualNoCase(named, stored(graphName)) &&
        (alsoName.empty() || !EqualNoCase(named, stored(alsoName))))
        return "the bookmarks of another graph, \"" + named + "\"";
    return {};
}

} // namespace

std::string GraphSideFileRefusal(const fs::path& file, GraphSideFile kind, const std::string& dataFile,
                                 const fs::path& chartsFolder, const std::string& alsoOwn, bool keptAside,
                                 const std::string& graphName, const std::string& alsoName)
{
    const std::string head =
        "\"" + file.string() + "\" (" +
        (kind == GraphSideFile::Definition ? "the graph's definition file" : "the graph's bookmark file") + ") is ";
    if (!Under(file, chartsFolder)) {
        if (std::string refusal = ProtectedFiles::Refusal(file); !refusal.empty())
            return head + refusal;
    }
    if (std::string refusal = OutputNameRefusal(file, true); !refusal.empty())
        return head + refusal;
    std::error_code ec;
    if (keptAside || fs::symlink_status(file, ec).type() == fs::file_type::not_found)
        return {};
    const std::optional<std::string> bytes = ReadFileBytes(file, ec);
    if (!bytes)
        return head + "a file that cannot be read (" + ec.message() + ")";
    if (bytes->empty())
        return {};
    const std::string refusal =
        kind == GraphSideFile::Definition
            ? DefinitionKindRefusal(*bytes, dataFile, alsoOwn, graphName, alsoName, Under(file, chartsFolder))
            : BookmarksKindRefusal(*bytes, graphName, alsoName);
    return refusal.empty() ? std::string() : head + refusal;
}

std::string GraphFileRefusal(const std::string& dataFile, const fs::path& chartsFolder, const std::string& graphName,
                             const std::string& alsoName)
{
    if (dataFile.empty())
        return {};
    if (std::string refusal = GraphSideFileRefusal(DeclaredDefinitionPath(dataFile), GraphSideFile::Definition,
                                                   dataFile, chartsFolder, {}, false, graphName, alsoName);
        !refusal.empty())
        return refusal;
    return GraphSideFileRefusal(ReplaceTail(dataFile, 3, "bkm"), GraphSideFile::Bookmarks, dataFile, chartsFolder, {},
                                false, graphName, alsoName);
}

std::string GraphSideFileRefusalText(const std::string& graphName, const std::string& refusal)
{
    return "The graph \"" + graphName + "\" is not saved: " + refusal +
           ". That file is kept as it is; choose another graph file, or move that file away.";
}

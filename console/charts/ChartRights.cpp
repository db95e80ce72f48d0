// The rights over saved charts, declared graphs and bookmark files.
#include "console/charts/ChartRights.h"

#include "common/config/ConfRights.h"
#include "common/config/GodGlobals.h"
#include "common/config/GodNode.h"
#include "console/charts/GraphDefinition.h"

#include <algorithm>

namespace fs = std::filesystem;

namespace {

// The graph tree to check on: the one given, else g_god's.
const GodNode* TreeOf(const GodNode* graphTree)
{
    return graphTree ? graphTree : g_god.find_child("graph");
}

// The refusal of a change to the entry `name` of `list` (the list itself for an empty name).
std::string ChangeRefusal(const GodNode* graphTree, const char* list, const std::string& name, const char* listWords)
{
    // An empty result means the change is allowed, here and in the functions built on this one, so
    // callers test the text for emptiness.
    const std::string profile = ChartsActingProfile(graphTree);
    // With no acting profile, or with the superusers' one, nothing is looked up, so even a missing
    // graph tree refuses nothing.
    if (profile.empty() || profile == kConfSuperusers)
        return {};
    const std::string what = name.empty() ? std::string(listWords) : conf_EntryText(list, name);
    const GodNode* tree = TreeOf(graphTree);
    // Without a tree there are no rights to read, so any other profile is refused rather than let
    // through.
    if (!tree)
        return conf_RefusalText(profile, what);
    const bool refused = name.empty() ? conf_WriteRefusedAt(*tree, {list}, profile).has_value()
                                      : conf_WriteRefusedAt(*tree, {list, name}, profile).has_value();
    return refused ? conf_RefusalText(profile, what) : std::string();
}

// A path as stored (either separator), made comparable.
fs::path Comparable(std::string path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
    std::error_code ec;
    // The file need not exist: the part of the path that does is resolved through its links, the
    // rest only normalized. An error falls back to normalizing the text alone.
    fs::path p = fs::weakly_canonical(fs::path(path), ec);
    return ec ? fs::path(path).lexically_normal() : p;
}

}  // namespace

// Climbs from the given node to its root and takes the user held there, so any node of one tree
// gives the same profile.
std::string ChartsActingProfile(const GodNode* graphTree)
{
    const GodNode* node = graphTree ? graphTree : &g_god;
    while (node->parent())
        node = node->parent();
    return node->user();
}

std::string ChartChangeRefusal(const GodNode* graphTree, const std::string& chart)
{
    return ChangeRefusal(graphTree, "Chart_List", chart, "the charts");
}

std::string GraphChangeRefusal(const GodNode* graphTree, const std::string& graph)
{
    return ChangeRefusal(graphTree, "Graph_List", graph, "the graphs");
}

// The data's place decides first: with charts in "charts", "charts/Pump/a.grf" belongs to chart
// "Pump", whatever `chartName` says. Only then are the declared graphs searched, and `chartName`
// is the last resort.
BookmarkOwner BookmarkOwnerOf(const fs::path& chartsFolder, const GodNode* graphTree, const std::string& chartName,
                              const std::string& dataPath)
{
    const fs::path data = Comparable(dataPath);
    const fs::path folder = data.parent_path();
    // Only a file exactly one folder below the charts folder matches; one directly in it, or
    // deeper, goes on to the graphs.
    if (!folder.empty() && folder.parent_path() == Comparable(chartsFolder.string()))
        return {"Chart_List", folder.filename().string()};
    const GodNode* tree = TreeOf(graphTree);
    const GodNode* list = tree ? tree->find_child("Graph_List") : nullptr;
    // The first entry whose file matches wins; entries without a non-empty "File" text are passed
    // over.
    if (list && list->is_smp())
        for (const auto& [key, entry] : *list->smp_map())
            if (const GodNode* file = entry->find_child("File"); file && file->is_str() && !file->str_value().empty())
                if (Comparable(ReplaceTail(file->str_value(), 4, ".grf")) == data)
                    return {"Graph_List", key};
    return {"Chart_List", chartName};
}

std::string BookmarkOwnerText(const BookmarkOwner& owner)
{
    return "the bookmarks of " + conf_EntryText(owner.list, owner.name);
}

std::string BookmarkChangeRefusal(const fs::path& chartsFolder, const GodNode* graphTree, const std::string& chartName,
                                  const std::string& dataPath)
{
    const BookmarkOwner owner = BookmarkOwnerOf(chartsFolder, graphTree, chartName, dataPath);
    // The right is the owner's own. An empty owner name, possible when `chartName` is empty,
    // checks the whole chart list.
    const std::string refusal = owner.list == "Graph_List" ? GraphChangeRefusal(graphTree, owner.name)
                                                           : ChartChangeRefusal(graphTree, owner.name);
    if (refusal.empty())
        return {};
    // The owner's refusal names the chart or graph, so the text is made anew to name its
    // bookmarks.
    return conf_RefusalText(ChartsActingProfile(graphTree), BookmarkOwnerText(owner));
}

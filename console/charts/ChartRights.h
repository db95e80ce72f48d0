#pragma once
// Who may change what the chart window and the graph list keep on disk: a saved chart (its
// folder under ResultPath/Charts, "Chart.gcf" and the graph copies in it) belongs to its entry
// graph/Chart_List/<chart>, a declared graph (its entry and its definition file) to
// graph/Graph_List/<graph>; a chart or graph without an entry belongs to its list. The bookmark
// file of a chart graph belongs to what its data file belongs to (see BookmarkOwner).
// The acting profile is the user of the configuration database that holds the graph tree
// (g_god's when no tree is given); "superusers" and an empty profile (no login) may do all.
// Free functions that read the tree and change nothing; UI thread (the tree is the console's).

#include <filesystem>
#include <string>

class GodNode;

// The acting profile over `graphTree` (null: the configuration database g_god).
std::string ChartsActingProfile(const GodNode* graphTree);

// `Your profile "<p>" does not allow changes to the chart "<chart>".` when the acting profile
// may not write or delete the saved chart `chart` (an empty name: "the charts", a new chart);
// empty when it may.
std::string ChartChangeRefusal(const GodNode* graphTree, const std::string& chart);
// The same for the declared graph `graph` (an empty name: "the graphs", a new graph).
std::string GraphChangeRefusal(const GodNode* graphTree, const std::string& graph);

// The object a bookmark file belongs to: the list ("Chart_List" or "Graph_List") and the entry.
struct BookmarkOwner {
    std::string list;
    std::string name;
};
// The owner of the bookmarks of a graph reading `dataPath` in the chart `chartName`: the saved
// chart whose folder (directly under `chartsFolder`) holds the data file, else the declared
// graph whose "File" is the data file, else the chart that shows it.
BookmarkOwner BookmarkOwnerOf(const std::filesystem::path& chartsFolder, const GodNode* graphTree,
                              const std::string& chartName, const std::string& dataPath);
// How the bookmarks are named to a user: `the bookmarks of the chart "c"`.
std::string BookmarkOwnerText(const BookmarkOwner& owner);
// `Your profile "<p>" does not allow changes to the bookmarks of ...` when the acting profile
// may not change the owner; empty when it may.
std::string BookmarkChangeRefusal(const std::filesystem::path& chartsFolder, const GodNode* graphTree,
                                  const std::string& chartName, const std::string& dataPath);

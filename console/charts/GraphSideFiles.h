#pragma once
// The files a graph keeps beside its data file: its definition ("<base>.ini", written by Graph
// Edit) and its bookmarks ("<base>.bkm", written by the bookmark store). The console writes them
// only where they are that graph's own: nothing at the name yet, or a file of that kind the
// console wrote for that graph. A file of another kind (a person's settings, another program's
// file, the definition of another graph file) and the installation's own files are refused
// before anything is saved. Plain functions, thread-safe.

#include <filesystem>
#include <string>

enum class GraphSideFile { Definition, Bookmarks };

// Why `file` may not be written as the `kind` file of the graph whose data file is `dataFile`:
// "\"<file>\" (the graph's definition file) is <reason>". Empty when it may. A file under
// `chartsFolder` (the console's own chart copies) is judged by its kind only. A definition whose
// "File" names `alsoOwn` (the file an edit of the graph writes there) is the graph's own too.
// `keptAside`: the file's writer keeps its bytes aside before it replaces it, and said so when it
// read it (a bookmark file not read whole): its kind is not asked.
// A side file is the graph's own only when it names that graph: a bookmark file whose header
// names another graph than `graphName` (or `alsoName`, the graph's name before an edit renames
// it) is refused, and so is a definition whose "Graph" names another graph, or one that names no
// graph at all ("File" nor "Graph") outside `chartsFolder`. An empty `graphName` leaves the names
// unasked.
std::string GraphSideFileRefusal(const std::filesystem::path& file, GraphSideFile kind, const std::string& dataFile,
                                 const std::filesystem::path& chartsFolder, const std::string& alsoOwn = {},
                                 bool keptAside = false, const std::string& graphName = {},
                                 const std::string& alsoName = {});

// The refusal of the first of the two side files of the data file `dataFile` (its definition,
// then its bookmarks) that may not be written for the graph `graphName` (or `alsoName`); empty
// when both may.
std::string GraphFileRefusal(const std::string& dataFile, const std::filesystem::path& chartsFolder,
                             const std::string& graphName = {}, const std::string& alsoName = {});

// What a refused save says: "The graph \"<name>\" is not saved: <refusal>. That file is kept as
// it is; choose another graph file, or move that file away."
std::string GraphSideFileRefusalText(const std::string& graphName, const std::string& refusal);

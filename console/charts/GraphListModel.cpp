// Graph list rows, delete checks and the deletion of graph copies.
#include "console/charts/GraphListModel.h"

#include "common/config/ConfVisible.h"
#include "common/config/ConfigHooks.h"

#include "common/config/GodLoad.h"
#include "common/config/GodNode.h"
#include "common/config/ConfigSet.h"
#include "common/platform/FileOps.h"
#include "common/platform/NamedSync.h"
#include "common/platform/PathName.h"
#include "common/platform/ProfileIni.h"
#include "common/platform/AsciiLowered.h"
#include "console/charts/ChartRights.h"
#include "console/charts/ChartWindowModel.h"
#include "console/charts/GraphDefinition.h"
#include "console/charts/GraphSideFiles.h"
#include "console/frame/SharedHelpers.h"
#include "common/config/GodValues.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Paths compared as the configuration stores them: either separator, any case.
bool SamePathNoCase(std::string a, std::string b)
{
    // The parameters are copies, so the callers' strings keep their separators. Spelling alone is
    // compared: "C:\A\g.ini" equals "c:/a/G.INI", but "a/../g.ini" does not equal "g.ini".
    std::replace(a.begin(), a.end(), '\\', '/');
    std::replace(b.begin(), b.end(), '\\', '/');
    return EqualNoCase(a, b);
}

bool Exists(const fs::path& p)
{
    std::error_code ec;
    return fs::exists(p, ec);
}

// Modification date, size and path columns of a data file.
void FileColumns(GraphListRow& row, const fs::path& dataFile, const std::string& shownFolder)
{
    std::error_code ec;
    // A row whose data file is missing is still listed: the message goes into the path column and
    // sizeBytes stays at -1.
    if (!fs::is_regular_file(dataFile, ec)) {
        row.modified = "Unknow";
        row.size = "Unknow";
        row.path = "Error: can't find graph";
        return;
    }
    const auto written = fs::last_write_time(dataFile, ec);
    const auto sys = std::chrono::file_clock::to_sys(written);
    const std::time_t t = std::chrono::system_clock::to_time_t(sys);
    std::tm tm{};
    char text[64] = {};
    if (localtime_r(&t, &tm))
        std::strftime(text, sizeof text, "%a %b %d %H:%M:%S %Y", &tm);
    row.modified = text;
    row.sizeBytes = static_cast<int64_t>(fs::file_size(dataFile, ec));
    row.size = FormatKbytes(static_cast<uint32_t>(row.sizeBytes));
    row.path = shownFolder;
}

// Graph copies of one chart folder, by file name.
void ScanChartFolder(const fs::path& folder, const std::string& chart, std::vector<GraphListRow>& rows)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string file = it->path().filename().string();
        // The length test keeps size() - 4 from wrapping and passes over a file called just
        // ".grf". The compare is case-sensitive, so "a.GRF" gets no row.
        if (it->is_directory(ec) || file.size() <= 4 || file.compare(file.size() - 4, 4, ".grf") != 0)
            continue;
        names.push_back(file.substr(0, file.size() - 4));
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const GraphDefinition def = GraphDefinition::Read(folder / (name + ".ini"));
        // A data file whose ini is missing or has no "Type" reads as -1 and gets no row.
        if (def.type < 0)
            continue;
        GraphListRow row;
        row.name = name;
        row.chart = chart;
        row.folder = folder;
        switch (def.type) {
        case GRAPH_EVENT: row.type = "Event"; break;
        case GRAPH_DECIMAL: row.type = "Decimal"; break;
        // The side files are looked for as well: an IP graph without its ".idx", or a string graph
        // without both ".str" and ".idx", shows "Error" in place of its type.
        case GRAPH_IP: row.type = Exists(folder / (name + ".idx")) ? "IP Addr" : "Error"; break;
        case GRAPH_STRING:
            row.type = Exists(folder / (name + ".str")) && Exists(folder / (name + ".idx")) ? "String" : "Error";
            break;
        default: row.type = "Unknown"; break;
        }
        FileColumns(row, folder / (name + ".grf"), folder.string());
        row.comment = def.comment.substr(0, 255);
        rows.push_back(std::move(row));
    }
}

// Calls `visit(chart folder name, graph entry)` for every Graph entry of every loadable chart file.
template <typename Visit>
bool WalkChartGraphs(const fs::path& chartsFolder, Visit visit)
{
    for (const std::string& chart : ListSubfolderNames(chartsFolder)) {
        GodNode tree;
        fs::path file = chartsFolder / chart / "Chart.gcf";
        // On a file system that tells letter case apart these are two names; "Chart.gcf" wins when
        // both exist.
        if (!Exists(file) && Exists(chartsFolder / chart / "chart.gcf"))
            file = chartsFolder / chart / "chart.gcf";
        if (!god_load(file.string(), tree) || !tree.is_smp()) {
            tree.clear();
            continue;
        }
        // The flag takes the place of a return inside the loops, so that the tree is cleared
        // before leaving. Once it is set, the remaining entries are passed over without calling
        // visit.
        bool stop = false;
        if (const GodNode* data = tree.find_child("Data"); data && data->vec_list())
            for (const auto& split : *data->vec_list())
                if (const GodNode* list = split->find_child("Graph"); list && list->vec_list())
                    for (const auto& g : *list->vec_list())
                        if (!stop && visit(chart, *g))
                            stop = true;
        tree.clear();
        if (stop)
            return true;
    }
    return false;
}

} // namespace

bool g_graphListStale = false;

std::string FormatKbytes(uint32_t size)
{
    return std::to_string(size / 1024) + " Kbytes";
}

std::vector<GraphListRow> ScanGraphList(const fs::path& chartsFolder, const GodNode* graphTree)
{
    std::vector<GraphListRow> rows;
    for (const std::string& chart : ListSubfolderNames(chartsFolder))
        ScanChartFolder(chartsFolder / chart, chart, rows);
    const GodNode* list = graphTree ? graphTree->find_child("Graph_List") : nullptr;
    if (list && list->is_smp())
        for (const std::string& key : conf_VisibleKeys(*list, confCurrentProfile())) {
            const GodNode* entry = list->find_child(key);
            if (!entry)
                continue;
            GraphListRow row;
            row.name = key;
            // A missing or non-integer "Type" leaves the column empty. A number without a case of
            // its own, such as 7, shows as "Decimal" here, while ScanChartFolder shows it as
            // "Unknown".
            if (const GodNode* t = entry->find_child("Type"); t && t->is_int()) {
                switch (t->int_value()) {
                case GRAPH_EVENT: row.type = "Event"; break;
                case GRAPH_IP: row.type = "IP Addr"; break;
                case GRAPH_STRING: row.type = "String"; break;
                default: row.type = "Decimal"; break;
                }
            }
            if (const GodNode* f = entry->find_child("File"); f && f->is_str()) {
                const std::string file = f->str_value();
                // Either separator ends the folder: "g/a\b.grf" gives "g/a", and a bare "b.grf"
                // gives an empty folder.
                const size_t cut = file.find_last_of("\\/");
                const std::string folder = cut == std::string::npos ? std::string() : file.substr(0, cut);
                row.folder = folder;
                FileColumns(row, fs::path(file), folder);
            }
            row.comment = StrOf(entry, "Comment");
            rows.push_back(std::move(row));
        }
    return rows;
}

std::string GraphDeleteRefusal(const fs::path& chartsFolder, const GodNode* graphTree, const GraphListRow& row)
{
    std::string message;
    // A declared graph is tied to a chart by name: an entry counts when it holds "RefGraph" and
    // its "Name" equals the row's, case aside. The visitor returns true at the first match, which
    // ends the walk with the message filled in.
    if (!row.IsChartCopy()) {
        WalkChartGraphs(chartsFolder, [&](const std::string& chart, const GodNode& g) {
            if (!g.find_child("RefGraph") || !EqualNoCase(StrOf(&g, "Name"), row.name))
                return false;
            message = "Cannot delete  \"" + row.name + "\"\nGraph \"" + StrOf(&g, "Name") + "\" is part of Chart \"" +
                      chart + "\"";
            return true;
        });
        return message;
    }
    // The path without its extension serves both checks: declared graphs are matched on the ".grf"
    // data file, chart entries on the ".ini" definition.
    const std::string base = (row.folder / row.name).string();
    const GodNode* list = graphTree ? graphTree->find_child("Graph_List") : nullptr;
    if (list && list->is_smp())
        for (const auto& [key, entry] : *list->smp_map())
            if (const GodNode* f = entry->find_child("File"); f && SamePathNoCase(f->str_value(), base + ".grf"))
                return "Cannot delete  \"" + row.name + "\"\nit is used by the graph \"" + key + "\"";
    WalkChartGraphs(chartsFolder, [&](const std::string& chart, const GodNode& g) {
        // An entry with "RefFile" uses the definition at that path, wherever it lies. Without one,
        // the definition is taken to be in the entry's own chart folder under its "Name": graph
        // "g" of chart "A" compares as "A/g.ini" below the charts folder.
        if (const GodNode* ref = g.find_child("RefFile")) {
            if (SamePathNoCase(ref->str_value(), base + ".ini")) {
                message = "Cannot delete  \"" + row.name + "\"\nGraph \"" + StrOf(&g, "Name") +
                          "\" is part of Chart \"" + chart + "\"";
                return true;
            }
        } else if (g.find_child("Name") &&
                   SamePathNoCase((chartsFolder / chart / (StrOf(&g, "Name") + ".ini")).string(), base + ".ini")) {
            message = "Cannot delete  \"" + row.name + "\"\nit is part of Chart \"" + chart + "\"";
            return true;
        }
        return false;
    });
    return message;
}

std::string GraphRowChangeRefusal(const GodNode* graphTree, const GraphListRow& row)
{
    return row.IsChartCopy() ? ChartChangeRefusal(graphTree, row.chart) : GraphChangeRefusal(graphTree, row.name);
}

GraphDeleteResult DeleteGraphCopy(const fs::path& chartsFolder, const GodNode* graphTree, const GraphListRow& row,
                                  std::string* refusal)
{
    // The right to change the chart is settled before the first removal, so a refused caller has
    // lost no file.
    if (std::string refused = GraphRowChangeRefusal(graphTree, row); !refused.empty()) {
        if (refusal)
            *refusal = std::move(refused);
        return GraphDeleteResult::NotAllowed;
    }
    // The row's own folder must be a chart folder of the Charts folder, and the name a file name.
    std::optional<fs::path> folder = ChildPathInFolder(chartsFolder, row.chart);
    if (!folder || CheckPathComponent(row.name + ".grf") != PathNameProblem::None)
        return GraphDeleteResult::Refused;
    std::error_code ec;
    const fs::path data = *folder / (row.name + ".grf");
    // symlink_status looks at the link itself, so a link whose target is gone still counts as
    // present and is removed. A data file that is already missing is no failure: the side files
    // are then still cleared.
    if (fs::exists(fs::symlink_status(data, ec)) && !fs::remove(data, ec))
        return GraphDeleteResult::InUse;
    // Removing a name that does not exist is no error, so graphs without ".str" or ".idx" need no
    // case of their own. A failure here does not change the result.
    for (const char* ext : {".str", ".idx", ".grf", ".ini"})
        fs::remove(*folder / (row.name + ext), ec);
    // The folder is looked through after the removals, so that the deleted graph's own ".grf" does
    // not count. Another ".grf" file keeps the folder; without one it goes with what it still
    // holds, the chart file included.
    bool otherGraph = false;
    for (fs::directory_iterator it(*folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string file = it->path().filename().string();
        if (!it->is_directory(ec) && file.size() > 4 && file.compare(file.size() - 4, 4, ".grf") == 0)
            otherGraph = true;
    }
    if (!otherGraph)
        RemoveTreeInside(chartsFolder, *folder);
    return GraphDeleteResult::Deleted;
}

int32_t GraphRowType(const GodNode* graphTree, const GraphListRow& row, std::string& definitionPath)
{
    // Cleared first, so that a chart copy and a missing entry come back with an empty path; a path
    // is filled in for a declared graph alone.
    definitionPath.clear();
    if (row.IsChartCopy())
        return GraphDefinition::Read(row.folder / (row.name + ".ini")).type;
    const GodNode* list = graphTree ? graphTree->find_child("Graph_List") : nullptr;
    const GodNode* entry = list && list->is_smp() ? list->find_child(row.name) : nullptr;
    if (!entry)
        return -1;
    const GodNode* t = entry->find_child("Type");
    definitionPath = DeclaredDefinitionPath(StrOf(entry, "File"));
    // An entry whose "Type" is missing or no integer answers 0, which is GRAPH_EVENT; the -1 above
    // is for a row with no entry.
    return t && t->is_int() ? t->int_value() : 0;
}

GraphDeleteResult DeleteDeclaredGraph(GodNode* graphTree, const std::string& name, std::string* refusal)
{
    GodNode* list = graphTree ? graphTree->find_child("Graph_List") : nullptr;
    if (!list || !list->has_key(name))
        return GraphDeleteResult::Refused;
    if (std::string refused = GraphChangeRefusal(graphTree, name); !refused.empty()) {
        if (refusal)
            *refusal = std::move(refused);
        return GraphDeleteResult::NotAllowed;
    }
    // This takes the entry out of the tree in memory; SaveGraphTree is the call that writes the
    // tree out.
    list->del_key(name);
    return GraphDeleteResult::Deleted;
}

DeclareResult DeclareGraph(GodNode& graphTree, const std::string& name, int32_t type, const std::string& comment,
                           const std::string& file, std::string* refusal)
{
    if (std::string refused = GraphChangeRefusal(&graphTree, name); !refused.empty()) {
        if (refusal)
            *refusal = std::move(refused);
        return DeclareResult::Refused;
    }
    // A refused access answers with the node itself.
    GodNode& list = graphTree.get("Graph_List");
    if (&list == &graphTree)
        return DeclareResult::Refused;
    if (list.has_key(name))
        return DeclareResult::Exists;
    // A graph's name is taken whatever its letter case: another case of it would list two graphs
    // a person cannot tell apart.
    if (const GodNode::SmpMap* graphs = list.smp_map())
        for (const auto& stored : *graphs)
            if (EqualNoCase(stored.first, name))
                return DeclareResult::Exists;
    GodNode& entry = list.get(name);
    // The same test as for the list: without it, the puts below would write the graph's keys into
    // Graph_List itself.
    if (&entry == &list)
        return DeclareResult::Refused;
    // rfind with position 0 tests the start of the answer alone, so "#Ok" followed by more text
    // passes. The && skips the puts after the first one that is refused.
    const bool written = entry.get("Type").put(type).rfind("#Ok", 0) == 0 &&
                         entry.get("Comment").put(comment).rfind("#Ok", 0) == 0 &&
                         entry.get("File").put(file).rfind("#Ok", 0) == 0;
    return written ? DeclareResult::Declared : DeclareResult::Refused;
}

bool SaveGraphTree(const GodNode& graphTree, const fs::path& file)
{
    // The hold lasts until the return, so the lock covers the whole write.
    SyncHold lock(GodLock());
    return conf_WriteTreeFile(graphTree, file);
}

fs::path RowDefinitionPath(const GodNode* graphTree, const GraphListRow& row)
{
    if (row.IsChartCopy())
        return row.folder / (row.name + ".ini");
    const GodNode* list = graphTree ? graphTree->find_child("Graph_List") : nullptr;
    const GodNode* entry = list && list->is_smp() ? list->find_child(row.name) : nullptr;
    const std::string file = StrOf(entry, "File");
    // An empty "File" would come out of DeclaredDefinitionPath as the bare name ".ini", hence the
    // test. WriteRowDefinition takes the empty path as a sign to write nothing.
    return file.empty() ? fs::path() : fs::path(DeclaredDefinitionPath(file));
}

bool WriteRowDefinition(const GodNode* graphTree, const GraphListRow& row, const std::string& comment,
                        const std::string& file, int32_t type, std::string* refusal, const fs::path& chartsFolder,
                        std::string* fileRefusal)
{
    if (std::string refused = GraphRowChangeRefusal(graphTree, row); !refused.empty()) {
        if (refusal)
            *refusal = std::move(refused);
        return false;
    }
    const fs::path iniPath = RowDefinitionPath(graphTree, row);
    if (iniPath.empty())
        return false;
    // Only the graph's own definition is written: a file of another kind at that name, or one of
    // the installation's, is kept as it is.
    const std::string dataFile = row.IsChartCopy() ? (row.folder / (row.name + ".grf")).string()
                                                   : ReplaceTail(iniPath.string(), 4, ".grf");
    // Left empty for a chart copy, so that the check uses dataFile. For a declared graph the
    // stored "File" goes in, because the check compares it letter for letter with the "File" in
    // the definition, and dataFile is rebuilt with ".grf" whatever the stored ending.
    const std::string declared = row.IsChartCopy() ? std::string() : StrOf(
        graphTree && graphTree->find_child("Graph_List") ? graphTree->find_child("Graph_List")->find_child(row.name)
                                                          : nullptr, "File");
    // `file` goes in as a second accepted name, so a definition that already holds the new data
    // file still counts as this graph's own.
    if (std::string refused = GraphSideFileRefusal(iniPath, GraphSideFile::Definition,
                                                   declared.empty() ? dataFile : declared, chartsFolder, file, false,
                                                   row.name);
        !refused.empty()) {
        if (fileRefusal)
            *fileRefusal = std::move(refused);
        return false;
    }
    bool ok = WritePrivateProfileString("Profile", "Comment", comment.c_str(), iniPath);
    if (!row.IsChartCopy())
        ok = WritePrivateProfileString("Profile", "File", file.c_str(), iniPath) && ok;
    // The call stands before && ok, so "Type" is written even when an earlier key failed, while
    // the result still tells of that failure.
    return WritePrivateProfileString("Profile", "Type", std::to_string(type).c_str(), iniPath) && ok;
}

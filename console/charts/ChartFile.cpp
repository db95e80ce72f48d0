// Chart folders: saving a chart, reading it back, and the chart window's table.
#include "console/charts/ChartTable.h"

#include "common/config/ConfigSet.h"
#include "common/config/DamagedCopies.h"
#include "common/config/GodExtract.h"
#include "common/config/GodLoad.h"
#include "common/config/GodNode.h"
#include "common/platform/FileOps.h"
#include "common/platform/PathName.h"
#include "common/platform/ProfileIni.h"
#include "common/platform/Prompt.h"
#include "console/charts/ChartRights.h"
#include "console/frame/HistoryManager.h"
#include "console/frame/SaveLeftovers.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Copies a file unless the target exists; false when nothing was copied.
bool CopyNoOverwrite(const std::string& from, const fs::path& to)
{
    std::error_code ec;
    if (fs::exists(to, ec))
        return false;
    return fs::copy_file(from, to, fs::copy_options::none, ec);
}

// The reader's first messages about a file, one a line, for the user.
std::string FirstMessages(const GodLoadResult& read)
{
    constexpr size_t kShown = 3;
    std::string text;
    for (size_t i = 0; i < read.messages.size() && i < kShown; ++i)
        text += "\n" + read.messages[i];
    if (read.messages.size() > kShown)
        text += "\n(" + std::to_string(read.messages.size() - kShown) + " more errors)";
    return text;
}

int IntOf(const GodNode& node, const char* key, int def)
{
    const GodNode* c = node.find_child(key);
    return c && c->is_int() ? c->int_value() : def;
}

} // namespace

bool CViewChartDrv::SaveChart(std::string* refusal)
{
    // A profile that may not change the chart writes nothing, not even its folder.
    if (std::string refused = ChartChangeRefusal(m_env.graphTree, name); !refused.empty()) {
        if (refusal)
            *refusal = std::move(refused);
        return false;
    }
    const fs::path charts = m_env.ChartsFolder();
    if (!CreateFolderPath(charts))
        return false;
    CreateFolderPath(m_env.resultPath / "Graphs");
    // The chart's name becomes a folder name: it must stay inside the Charts folder.
    std::optional<fs::path> folder = ChildPathInFolder(charts, name);
    if (!folder)
        return false;
    // A chart folder made by this save holds a marker until its chart file is written: a save
    // cut short leaves a folder the next start removes, and a failed one removes it at once,
    // so that no half-made folder holds the name.
    std::error_code folderError;
    const bool madeHere = !fs::exists(*folder, folderError);
    if (!CreateFolderPath(*folder))
        return false;
    const fs::path marker = *folder / kChartSavingMarker;
    if (madeHere) {
        std::ofstream(marker, std::ios::binary | std::ios::trunc);
    }
    auto dropNewFolder = [&] {
        std::error_code ec;
        if (madeHere)
            fs::remove_all(*folder, ec);
    };
    GodNode tree;
    tree["Scale"].set_int(scaleIndex);
    tree["BGColor"].set_int(static_cast<int32_t>(background));
    if (!comment.empty())
        tree["Comment"].set_str(comment);
    GodNode& data = tree["Data"];
    data.make_vec();
    for (int i = 1; i <= splitCount; ++i) {
        const ChartSplit& s = *splits[size_t(i)];
        GodNode& e = data.push_back();
        e["Axe"].set_int(s.flags);
        e["Dtime"].set_int(s.timeShift);
        e["Pos"].set_int(s.pos);
        // Written as the words the split's values are stored as.
        e["Ymax"].set_int(ChartWordOfKey(SplitOrder(i), s.maximum));
        e["Ymin"].set_int(ChartWordOfKey(SplitOrder(i), s.minimum));
    }
    int counter = 0;
    for (int i = 0; i < graphCount; ++i) {
        ChartGraph& g = *graphs[size_t(i)];
        ++counter;
        GodNode* element = nullptr;
        if (g.split >= 1 && size_t(g.split) <= data.size()) {
            GodNode& split = data[g.split - 1];
            GodNode& list = split["Graph"];
            if (!list.is_vec())
                list.make_vec();
            element = &list.push_back();
            (*element)["Name"].set_str(g.name);
            (*element)["Color"].set_int(static_cast<int32_t>(g.colour));
            (*element)["Width"].set_int(g.width);
        }
        if (g.origin == ORIGIN_CAPTURE) {
            CopyGraphFiles(g);
        } else if (element) {
            std::string base = g.dataPath;
            size_t dot = base.rfind('.');
            if (dot != std::string::npos)
                base.resize(dot);
            (*element)["RefFile"].set_str(base + ".ini");
            if (g.origin == ORIGIN_LIST)
                (*element)["RefGraph"].set_int(1);
        }
    }
    tree["G_Count"].set_int(counter);
    // A chart file that does not read whole is kept aside before the new one replaces it.
    const fs::path file = *folder / "Chart.gcf";
    std::error_code ec;
    if (fs::exists(file, ec)) {
        GodNode old;
        const bool clean = god_load_report(file.string(), old).clean();
        old.clear();
        if (!clean && !KeepDamagedCopy(file, ec)) {
            promptMessage("Tessaron",
                          "Error: \"" + file.string() + "\" does not read and could not be kept as \"" +
                              DamagedCopyPath(file).string() + "\" (" + ec.message() + "); the chart was not saved.",
                          PromptIcon::Error);
            tree.clear();
            return false;
        }
    }
    bool ok = WriteGodTreeFile(tree, file);
    tree.clear();
    if (ok) {
        std::error_code markerError;
        fs::remove(marker, markerError);
    } else {
        dropNewFolder();
    }
    m_host.ReloadGotoBar(running != 0);
    return ok;
}

bool CViewChartDrv::CopyGraphFiles(ChartGraph& g)
{
    if (!ChartChangeRefusal(m_env.graphTree, name).empty())
        return false;
    std::optional<fs::path> folder = ChildPathInFolder(m_env.ChartsFolder(), name);
    if (!folder)
        return false;
    // A graph name holding "/" or ".." must not lead the copy out of the chart folder.
    std::optional<fs::path> target = ChildPathInFolder(*folder, g.name + ".grf");
    if (!target)
        return false;
    const std::string oldPath = g.dataPath;
    const std::string source = ReplaceTail(oldPath, 4, ".grf");
    const std::string targetPath = target->string();
    CopyNoOverwrite(source, targetPath);
    if (g.type == GRAPH_STRING)
        CopyNoOverwrite(ReplaceTail(source, 4, ".str"), ReplaceTail(targetPath, 4, ".str"));
    if (g.type == GRAPH_IP || g.type == GRAPH_STRING)
        CopyNoOverwrite(ReplaceTail(source, 3, "idx"), ReplaceTail(targetPath, 3, "idx"));
    for (int i = 0; i < graphCount; ++i) {
        ChartGraph& other = *graphs[size_t(i)];
        if (&other == &g || (other.id > g.id && other.dataPath == oldPath)) {
            other.dataPath = targetPath;
            other.origin = ORIGIN_CHART;
        }
    }
    GraphDefinition def;
    def.type = g.type;
    def.minTS = g.defMinTS;
    def.maxTS = g.defMaxTS;
    def.minValue = GraphBoundWord(g.order, g.defMinValue, true);
    def.maxValue = GraphBoundWord(g.order, g.defMaxValue, false);
    def.eventTimes = g.eventTimes;
    def.unsignedValues = g.type == GRAPH_DECIMAL && g.order == WordOrder::Unsigned;
    const std::string iniPath = ReplaceTail(targetPath, 4, ".ini");
    // The copy's definition names the graph it belongs to, so that it is never taken for another
    // graph's.
    if (def.Write(iniPath))
        WritePrivateProfileString("Profile", "Graph", g.name.c_str(), iniPath);
    m_host.MarkGraphListStale();
    return true;
}

int32_t CViewChartDrv::ReadChartBound(int command, const ChartGraph& g) const
{
    const char* key = command == CMD_GOTO_MIN ? "Min_TS" : command == CMD_GOTO_MAX ? "Max_TS" : nullptr;
    if (!key)
        return 0;
    std::optional<fs::path> folder = ChildPathInFolder(m_env.ChartsFolder(), name);
    if (!folder)
        return 0;
    std::optional<fs::path> ini = ChildPathInFolder(*folder, g.name + ".ini");
    if (!ini)
        return 0;
    int v = GetPrivateProfileInt("Profile", key, -1, *ini);
    return v > 0 ? v : 0;
}

// ---- the chart table ---------------------------------------------------------------

ChartTable::ChartTable(ChartHost& host, ChartEnvironment environment) : m_host(host), m_env(std::move(environment))
{
}

ChartTable::~ChartTable() = default;

CViewChartDrv* ChartTable::Chart(int index) const
{
    return index >= 0 && index < Count() ? m_charts[size_t(index)].get() : nullptr;
}

int ChartTable::FindChart(const std::string& name) const
{
    for (int i = 0; i < Count(); ++i)
        if (m_charts[size_t(i)]->name == name)
            return i;
    return -1;
}

void ChartTable::Select(int index)
{
    if (index >= 0 && index < Count())
        m_current = index;
}

void ChartTable::SetPlotSize(int right, int bottom)
{
    m_plotRight = right;
    m_plotBottom = bottom;
    for (auto& c : m_charts) {
        c->plotRight = right;
        c->plotBottom = bottom;
    }
}

CViewChartDrv* ChartTable::AddChart(const std::string& name)
{
    if (Count() >= kMaxCharts) {
        promptMessage("Tessaron", "Too many charts opened", PromptIcon::Warning);
        return nullptr;
    }
    auto chart = std::make_unique<CViewChartDrv>(m_host, m_env);
    chart->name = name.empty() ? "[Chart" + std::to_string(++m_unnamed) + "]" : name.substr(0, 127);
    chart->graphMode = GRAPH_MODE_DEFAULT;
    chart->plotRight = m_plotRight;
    chart->plotBottom = m_plotBottom;
    m_charts.push_back(std::move(chart));
    m_current = Count() - 1;
    return m_charts.back().get();
}

void ChartTable::CloseChart(int index)
{
    if (index < 0 || index >= Count())
        return;
    m_charts[size_t(index)]->CloseSliderValues();
    m_charts.erase(m_charts.begin() + index);
    if (m_current >= Count())
        m_current = Count() - 1;
}

CViewChartDrv* ChartTable::OpenChartFile(const std::string& name, bool paintFollows)
{
    int open = FindChart(name);
    if (open >= 0) {
        Select(open);
        CViewChartDrv* c = Current();
        c->holdPaint = paintFollows;
        c->Rewind();
        c->holdPaint = false;
        return c;
    }
    std::optional<fs::path> folder = ChildPathInFolder(m_env.ChartsFolder(), name);
    if (!folder)
        return nullptr;
    fs::path file = *folder / "Chart.gcf";
    std::error_code ec;
    if (!fs::exists(file, ec) && fs::exists(*folder / "chart.gcf", ec))
        file = *folder / "chart.gcf";
    GodNode tree;
    const GodLoadResult read = god_load_report(file.string(), tree);
    if (!read.clean()) {
        // A chart read in part would show as the whole chart: it is said, never shown.
        tree.clear();
        if (fs::exists(file, ec)) {
            // What could not be read is kept now, before anything writes a chart of that name.
            std::string kept;
            fs::path copy;
            if (KeepDamagedCopy(file, ec, &copy))
                kept = copy.empty() ? std::string() : "\nThe file is kept as \"" + copy.string() + "\".";
            else
                kept = "\nThe file could not be kept as \"" + DamagedCopyPath(file).string() + "\": " + ec.message();
            promptMessage("Tessaron",
                          "The chart file \"" + file.string() + "\" cannot be read, the chart is not opened:" +
                              FirstMessages(read) + kept,
                          PromptIcon::Warning);
        }
        return nullptr;
    }
    int scale = ClampScaleIndex(IntOf(tree, "Scale", 1));
    COLORREF bg = static_cast<COLORREF>(IntOf(tree, "BGColor", 0xFFFFFF)) & 0xFFFFFF;
    CViewChartDrv* c = AddChart(name);
    if (!c) {
        tree.clear();
        return nullptr;
    }
    c->InitChart(bg, scale);
    const GodNode* data = tree.find_child("Data");
    size_t n = data && data->is_vec() ? data->size() : 0;
    n = std::min<size_t>(n, kMaxSplits);
    size_t made = 0;
    // Each split added lays out and paints; only the last paint is seen, so
    // the paints lay out and draw only what outlives them, and the last one
    // is drawn whole when the splits are in (a split refused changes nothing)
    // unless the caller paints after the open anyway.
    c->holdPaint = !paintEverySplit;
    for (size_t i = 0; i < n; ++i, ++made)
        if (c->AddSplit() < 0)
            break;
    if (c->holdPaint && !paintFollows && made > 0)
        c->FinishHeldPaint();
    // Moving to the last data paints at the ranges the graphs had before it;
    // a caller that paints next draws at the ranges computed after it.
    c->holdPaint = paintFollows;
    GodNode* dataNode = tree.find_child("Data");
    for (size_t i = 0; i < made; ++i) {
        GodNode& e = (*dataNode)[static_cast<int32_t>(i)];
        ChartSplit& s = *c->splits[i + 1];
        int pos = IntOf(e, "Pos", 0);
        s.pos = pos == 0 ? 200 : std::clamp(pos, 0, 10000);
        s.flags = IntOf(e, "Axe", 0);
        s.timeShift = IntOf(e, "Dtime", 0);
        s.minimum = static_cast<uint32_t>(IntOf(e, "Ymin", 0));
        s.maximum = static_cast<uint32_t>(IntOf(e, "Ymax", 0));
    }
    for (size_t i = 0; i < made; ++i) {
        GodNode& e = (*dataNode)[static_cast<int32_t>(i)];
        GodNode* list = e.find_child("Graph");
        if (!list || !list->is_vec())
            continue;
        for (size_t j = 0; j < list->size(); ++j) {
            GodNode& ge = (*list)[static_cast<int32_t>(j)];
            const GodNode* nameNode = ge.find_child("Name");
            if (!nameNode || !nameNode->is_str())
                continue;
            int colour = IntOf(ge, "Color", 0);
            const GodNode* ref = ge.find_child("RefFile");
            std::string refFile = ref && ref->is_str() ? ref->str_value() : std::string();
            ChartGraph* g = c->OpenGraph(name, nameNode->str_value(), ref && ref->is_str() ? refFile.c_str() : nullptr);
            if (!g || g->dataFd < 0)
                continue;
            if (g->type == GRAPH_STRING) {
                c->selectedSplit = int(i) + 1;
                c->splits[i + 1]->flags = SPLIT_STRING;
            }
            c->SetGraphStyle(g, int(i) + 1, colour & 0xFFFFFF, 2);
            g->width = std::clamp(IntOf(ge, "Width", 2), 1, 3);
        }
    }
    // A chart of dates alone saved at a finer scale opens at days.
    c->FitScaleToEventTimes();
    // The ranges were read as stored words: keys of the order of each split's graphs.
    for (size_t i = 0; i < made; ++i) {
        ChartSplit& s = *c->splits[i + 1];
        const WordOrder order = c->SplitOrder(int(i) + 1);
        s.minimum = ChartKeyOfWord(order, static_cast<int32_t>(s.minimum));
        s.maximum = ChartKeyOfWord(order, static_cast<int32_t>(s.maximum));
    }
    tree.clear();
    // Opened to be worked on: recorded as an open (nothing changed yet) for a profile that may
    // change the chart (a profile that may only view it changes nothing).
    if (m_env.history && ChartChangeRefusal(m_env.graphTree, name).empty())
        m_env.history->AddEntry(HIST_OPEN, "Chart_List", name.c_str());
    Select(FindChart(name));
    c->OpenOnData(true);
    for (int i = 1; i <= c->splitCount; ++i)
        c->ComputeSplitRange(i);
    if (const ChartSplit* s = c->Split(c->selectedSplit); s && (s->flags & SPLIT_STRING))
        c->SelectSplit(c->selectedSplit);
    c->holdPaint = false;
    return c;
}

CViewChartDrv* ChartTable::OpenChartFromConfig(const std::string& name)
{
    int scale = 1;
    COLORREF bg = 0xFFFFFF;
    if (m_env.graphTree) {
        if (const GodNode* list = m_env.graphTree->find_child("Chart_List"))
            if (const GodNode* entry = list->find_child(name)) {
                scale = IntOf(*entry, "Scale", 1);
                bg = static_cast<COLORREF>(IntOf(*entry, "BGColor", 0xFFFFFF)) & 0xFFFFFF;
            }
    }
    int open = FindChart(name);
    if (open >= 0) {
        Select(open);
        Current()->Rewind();
        return Current();
    }
    CViewChartDrv* c = AddChart(name);
    if (!c)
        return nullptr;
    c->InitChart(bg, scale);
    return c;
}

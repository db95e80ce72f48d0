/*
 * Previews a diagram kind by running its real page writer on invented data. It fills a report item
 * with settings for the various kinds, adds a summary and a five-row result table, points a fresh
 * context at the given folder and calls the writer. It then searches that folder for the image, so
 * PNG files already there take part in the choice.
 */
#include "console/reports/DiagramPreview.h"

#include "console/reports/ReportCharts.h"
#include "console/reports/ReportGeneration.h"
#include "console/reports/ReportSummary.h"

#include <algorithm>
#include <system_error>
#include <vector>

bool DrawDiagramPreview(const std::string& kindName, int32_t colour, const std::filesystem::path& folder,
                        std::filesystem::path& png)
{
    const DiagramKind* kind = FindDiagramKind(kindName);
    if (!kind || !kind->writer)
        return false;
    GodNode item;
    item["type"].set_str("Diagram - " + kindName);
    item["typ"].set_str(kindName);
    item["color"].set_int(colour);
    item["sel_type"].set_str("All");
    item["source"].set_str("COUNT(sample) from preview");
    item["Buble_Global"].set_int(1);
    item["Buble_Details"].set_int(0);
    item["Use Frame"].set_int(0);
    // The three ranges come out as 1 to 10, 11 to 40 and 41 upwards, the last with -1 as its
    // maximum.
    std::vector<SubdivInterval> intervals(3);
    const int32_t edges[] = {0x00CD00, 0xFFCD00, 0xFF0000};
    const int32_t symbols[] = {6, 0, 2};
    for (int i = 0; i < 3; ++i) {
        intervals[static_cast<size_t>(i)].minimum = i == 0 ? 1 : 10 * i * i + 1;
        intervals[static_cast<size_t>(i)].maximum = i == 2 ? -1 : 10 * (i + 1) * (i + 1);
        intervals[static_cast<size_t>(i)].symbol = symbols[i];
        intervals[static_cast<size_t>(i)].symbolSize = 10;
        intervals[static_cast<size_t>(i)].fillColor = edges[i];
        intervals[static_cast<size_t>(i)].edgeColor = edges[i];
    }
    WriteSubdivIntervals(item, kindName == "Bubble" ? "Bubble Subdiv Infos" : "Multi Symbol Subdiv Infos", intervals);
    PieAdvancedSettings pie;
    pie.colors = {0xFF0000, 0x00FF00, 0x0000FF, 0x7F7F7F, 0xFFFF00};
    pie.labelPercent = true;
    pie.Write(item);

    // The table below keeps a pointer to this node, so the item must outlive the table's use.
    GodNode& summary = item["summary"];
    summary["is_mapped"].set_int(0);
    for (int c = 0; c < kind->fields; ++c) {
        summary["content"][c]["field_name"].set_str(c == 0 ? "x" : "y");
        summary["content"][c]["type"].set_int(1);
        summary["content"][c]["path"].set_str("");
    }
    ReportSummaryTable table;
    table.keyCount = kind->fields;
    table.summary = &summary;
    const uint32_t results[] = {42, 35, 27, 18, 9};
    table.keys.resize(static_cast<size_t>(kind->fields));
    // The first key counts 1 to 5; a kind with two fields gets a second key running 5 to 1.
    for (size_t r = 0; r < 5; ++r) {
        table.results.push_back(results[r]);
        table.keys[0].push_back(static_cast<int64_t>(r + 1));
        if (kind->fields > 1)
            table.keys[1].push_back(static_cast<int64_t>(5 - r));
    }
    table.fileRows = table.selectedRows = table.results.size();

    ReportGenContext ctx{std::string()};
    ctx.appearance.Reset();
    ctx.folder = folder;
    if (!kind->writer(ctx, item, table, 1, kind->dimension))
        return false;
    std::error_code ec;
    std::vector<std::filesystem::path> images;
    // The error code makes an unreadable folder end the loop instead of throwing.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".png")
            images.push_back(it->path());
    if (images.empty())
        return false;
    // Directory order is unspecified, so sorting makes the choice repeatable. The output path is
    // set only here, on success.
    std::sort(images.begin(), images.end());
    png = images.front();
    return true;
}

#pragma once
// The small pieces every chart page of a report shares: reading an item's
// values, the title and text styles, the scale step, the rows of a summary
// table, an ellipse outline, and the texts of an empty page. Inline, as the
// pages call them while they draw. Used by the chart pages of this folder only.

#include "common/config/GodNode.h"
#include "console/charts/ChartCanvas.h"
#include "console/reports/ReportColour.h"
#include "console/reports/ReportGeneration.h"
#include "console/reports/ReportSummary.h"
#include "common/config/GodValues.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace report_charts {

inline const GodNode* Child(const GodNode& node, std::string_view key)
{
    return node.is_smp() ? node.find_child(key) : nullptr;
}

inline int32_t IntOf(const GodNode& node, std::string_view key, int32_t def = 0)
{
    const GodNode* c = Child(node, key);
    return c && c->is_int() ? c->int_value() : def;
}

inline ChartTextStyle StyleOf(const FontSetting& f)
{
    ChartTextStyle s;
    s.file = f.file;
    s.bold = f.bold;
    s.italic = f.italic;
    s.points = std::clamp<int>(f.size, 1, 99);
    return s;
}

inline int TitleSize(const ReportGenContext& ctx)
{
    return std::clamp<int>(ctx.appearance.fonts[kTitle].size, 1, 99);
}

// A step of 1, 2 or 5 times a power of ten giving about five ticks up to `max`.
inline double NiceStep(double max)
{
    if (max <= 0)
        return 1;
    const double raw = max / 5;
    const double p = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * p >= raw)
            return std::max(1.0, m * p);
    return std::max(1.0, 10 * p);
}

inline std::string NumberText(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f", v);
    return buf;
}

struct Rows {
    std::vector<double> values;
    std::vector<std::string> labels;
};

inline Rows RowsOf(ReportGenContext& ctx, const GodNode& item, const ReportSummaryTable& table)
{
    Rows rows;
    const GodNode* summary = Child(item, "summary");
    const GodNode* content = summary ? Child(*summary, "content") : nullptr;
    const GodNode* entry0 = nullptr;
    if (content && content->is_imp()) {
        auto it = content->imp_map()->find(0);
        entry0 = it == content->imp_map()->end() ? nullptr : it->second.get();
    } else if (content && content->is_vec() && !content->vec_list()->empty()) {
        entry0 = content->vec_list()->front().get();
    }
    const bool mapped = summary && IntOf(*summary, "is_mapped") != 0;
    for (size_t r = 0; r < table.Rows(); ++r) {
        const auto v = static_cast<int32_t>(table.results[r]);
        rows.values.push_back(v < 0 ? 0.0 : double(v));
        rows.labels.push_back(table.keyCount > 0 ? ctx.formatter.FormatKey(entry0, mapped, table, 0, r, SummaryEventTimes(summary)) : " ");
    }
    return rows;
}

inline void DrawTitle(ChartCanvas& canvas, const GodNode& item, const ReportGenContext& ctx, int& h)
{
    const FontSetting& f = ctx.appearance.fonts[kTitle];
    canvas.SetTextStyle(StyleOf(f));
    canvas.SetTextColour(ReportColour(f.color));
    canvas.Text(35, 15, StrOf(item, "source"), std::clamp<int>(f.angle, 0, 180) * 10);
    h = canvas.TextHeight();
}

inline std::vector<ChartPoint> Ellipse(int cx, int cy, int rx, int ry)
{
    std::vector<ChartPoint> pts;
    for (int i = 0; i < 32; ++i) {
        const double a = i * 2 * M_PI / 32;
        pts.push_back({cx + int(std::lround(rx * std::cos(a))), cy + int(std::lround(ry * std::sin(a)))});
    }
    return pts;
}

inline const char* const kNoResult = "<br><br><b>There is no result to display</b><br>";
inline const char* const kNoResultToShow = "<br><br><b>There is no result to show</b><br>";

} // namespace report_charts

/*
 * Builds the HTML for clickable chart areas: for each one it forms the alert text and the
 * coordinate list, and appends one area element.
 */
#include "console/reports/ChartAreas.h"

#include "console/reports/ReportChartHelpers.h"
#include "console/reports/ReportHtml.h"

#include <cmath>
#include <cstdio>

using namespace report_charts;

std::string MakeAreaHtml(const std::vector<ChartArea>& areas, const std::string& functionText)
{
    std::string out;
    for (const ChartArea& a : areas) {
        const std::string value = NumberText(std::trunc(a.value));
        const std::string alert = functionText + " for" + a.label + " = " + value + ".";
        std::string coords;
        if (a.poly.empty()) {
            char buf[80];
            // An HTML rect takes its left, top, right and bottom edges, so the size is added to
            // the origin.
            std::snprintf(buf, sizeof buf, "%d,%d,%d,%d", a.rect.x, a.rect.y, a.rect.x + a.rect.width,
                          a.rect.y + a.rect.height);
            coords = buf;
        } else {
            for (const ChartPoint& p : a.poly)
                coords += (coords.empty() ? "" : ",") + std::to_string(p.x) + "," + std::to_string(p.y);
        }
        // The alert text is escaped for the script string first and for the attribute second,
        // because a browser undoes them in the opposite order.
        out += std::string("<area shape='") + (a.poly.empty() ? "rect" : "poly") + "' coords='" + coords
               + "' href='#' alt='"
               + EscapeHtmlAttribute(a.label + " \n " + functionText + " = " + value) + "' onclick='"
               + EscapeHtmlAttribute("window.alert(\"" + EscapeScriptString(alert) + "\"); return false;") + "'>\n";
    }
    return out;
}

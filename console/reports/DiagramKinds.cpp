/*
 * Ties each diagram name to the function that writes its page, so that a kind is chosen by lookup.
 */
#include "console/reports/DiagramKinds.h"

#include "console/reports/ReportBubble.h"
#include "console/reports/ReportCharts.h"

const std::vector<DiagramKind>& DiagramKindTable()
{
    // The two vertical bar kinds share a writer and differ in the dimension handed to it, 1 or 2.
    static const std::vector<DiagramKind> table = {
        {"2D Horizontal Bar", WriteHorizontalBarItem, 1, 1, 6},
        {"2D Vertical Bar", WriteVerticalBarItem, 1, 1, 5},
        {"3D Vertical Bar", WriteVerticalBarItem, 2, 1, 5},
        {"Pie", WritePieItem, 1, 1, 7},
        {"Horizontal Multi Pointer", WriteLinearMeterItem, 1, 1, 5},
        {"Semi Circle Multi Pointer", WriteSemiCircleMeterItem, 1, 1, 5},
        {"Multi Symbol Line", WriteMultiSymbolLineItem, 1, 1, 5},
        {"Bubble", WriteBubbleItem, 1, 2, 8},
    };
    return table;
}

// The comparison is case-sensitive; the pointer stays valid because the table is static.
const DiagramKind* FindDiagramKind(const std::string& name)
{
    for (const DiagramKind& k : DiagramKindTable())
        if (name == k.name)
            return &k;
    return nullptr;
}

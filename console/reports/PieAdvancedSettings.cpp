/*
 * Converts the pie settings between their node in the report definition and a plain struct. Read
 * starts from the struct's defaults and overwrites only what it finds, while Write replaces the
 * whole node. The key names are spelled out in both, so a new setting has to be added to each
 * under the same key.
 */
#include "console/reports/PieAdvancedSettings.h"

#include "console/reports/ReportChartHelpers.h"

using namespace report_charts;

PieAdvancedSettings PieAdvancedSettings::Read(const GodNode& item)
{
    PieAdvancedSettings s;
    const GodNode* node = Child(item, "Pie Advanced Settings");
    if (!node || !node->is_smp())
        return s;
    // A list may be stored as a vector or as a map, whose values are taken in the map's own order.
    // Null elements become 0 so that later entries keep their position. A node of another kind
    // gives an empty list.
    auto list = [&](const char* key, std::vector<int32_t>& out) {
        const GodNode* l = node->find_child(key);
        if (!l)
            return;
        out.clear();
        if (l->is_vec())
            for (const auto& e : *l->vec_list())
                out.push_back(e ? e->int_value() : 0);
        else if (l->is_imp())
            for (const auto& [k, e] : *l->imp_map())
                out.push_back(e ? e->int_value() : 0);
    };
    // Any nonzero integer is true; a node that isn't an integer leaves the default.
    auto flag = [&](const char* key, bool& out) {
        if (const GodNode* f = node->find_child(key); f && f->is_int())
            out = f->int_value() != 0;
    };
    list("Colors", s.colors);
    flag("Donut", s.donut);
    flag("Label Background", s.labelBackground);
    flag("Label Percent", s.labelPercent);
    flag("Label Result", s.labelResult);
    flag("Label Value", s.labelValue);
    flag("Proportional", s.proportional);
    list("Sectors To Detach", s.sectorsToDetach);
    flag("Small Pie", s.smallPie);
    flag("Three Dim", s.threeDim);
    flag("Transparent", s.transparent);
    return s;
}

void PieAdvancedSettings::Write(GodNode& item) const
{
    // Erasing first drops old keys and list entries that would otherwise survive beside the new
    // ones.
    item.erase("Pie Advanced Settings");
    GodNode& n = item["Pie Advanced Settings"];
    GodNode& c = n["Colors"];
    c.make_vec();
    for (int32_t v : colors)
        c.push_back().set_int(v);
    n["Donut"].set_int(donut);
    n["Label Background"].set_int(labelBackground);
    n["Label Percent"].set_int(labelPercent);
    n["Label Result"].set_int(labelResult);
    n["Label Value"].set_int(labelValue);
    n["Proportional"].set_int(proportional);
    GodNode& d = n["Sectors To Detach"];
    d.make_vec();
    for (int32_t v : sectorsToDetach)
        d.push_back().set_int(v);
    n["Small Pie"].set_int(smallPie);
    n["Three Dim"].set_int(threeDim);
    n["Transparent"].set_int(transparent);
}

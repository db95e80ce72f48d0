#pragma once
// Test support for the data-mapping suites: rule records built by hand in a
// configuration tree, and result files of a summary written from their layout.

#include "common/config/GodNode.h"
#include "console/results/SummaryTestFiles.h"

#include <cstdint>
#include <string>
#include <vector>

namespace mapping_test {

using namespace summary_test;

struct Cond {
    std::string op, val1, val2, output;
};

// Adds rule `name` to `list` (process/Rule_List) with unchecked writes.
inline GodNode& AddRule(GodNode& list, const std::string& name, const std::string& filter, const std::string& field,
                        int32_t type, const std::vector<Cond>& conds, const std::string& header = "ANY",
                        const std::string& source = "", int32_t status = 1)
{
    GodNode& rule = list[name];
    rule["header"].set_str(header);
    rule["source"].set_str(source);
    rule["filter"].set_str(filter);
    rule["field"].set_str(field);
    rule["ctgry"].set_str("(ALL TYPES)");
    rule["desc"].set_str("");
    rule["type"].set_int(type);
    rule["status"].set_int(status);
    GodNode& list2 = rule["conds"];
    list2.make_vec();
    for (const Cond& c : conds) {
        GodNode& e = list2.push_back();
        e["op"].set_str(c.op);
        e["val1"].set_str(c.val1);
        e["val2"].set_str(c.val2);
        if (!c.output.empty())
            e["level 0"].set_str(c.output);
    }
    return rule;
}

// The bytes of result records: key words, result, first, last.
inline std::string ResultBytes(const std::vector<std::vector<int32_t>>& rows)
{
    std::string out;
    for (const auto& row : rows)
        for (int32_t w : row)
            PutLE32(out, w);
    return out;
}

} // namespace mapping_test

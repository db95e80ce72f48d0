/*
 * Supplies the chain of choices that leads to a chart: a source, a summary from that source, a
 * variable of the summary, then the kinds and sort fields that suit the variable. Summaries come
 * either from the definition list or from saved result folders, and both end up as a GodNode of
 * the same general shape. The label built for a variable also carries data: the later steps parse
 * its parentheses and bars to learn how many fields it has, so its format must not change on one
 * side only.
 */
#include "console/reports/SummaryChoice.h"

#include "common/config/ConfVisible.h"
#include "common/config/ConfigHooks.h"
#include "common/config/GodLoad.h"
#include "common/platform/AsciiLowered.h"
#include "common/platform/PathName.h"
#include "console/reports/ReportCharts.h"
#include "console/results/SummaryFunction.h"
#include "console/results/TypedValue.h"
#include "common/config/GodValues.h"

#include <algorithm>
#include <system_error>

namespace fs = std::filesystem;

namespace {

bool IsList(const GodNode* node)
{
    return node && (node->is_vec() || node->is_imp());
}

// The elements of a list with their indexes (an imp by key, a vec by position).
std::vector<std::pair<int32_t, const GodNode*>> Elements(const GodNode* list)
{
    // Null and nodes of another kind give an empty result, so callers can loop over a lookup
    // without testing it first. The pointers lead into the list and are good only while it stays
    // unchanged.
    std::vector<std::pair<int32_t, const GodNode*>> out;
    if (!list)
        return out;
    if (list->is_imp())
        for (const auto& [key, node] : *list->imp_map())
            out.emplace_back(key, node.get());
    else if (list->is_vec())
        for (size_t i = 0; i < list->vec_list()->size(); ++i)
            out.emplace_back(static_cast<int32_t>(i), (*list->vec_list())[i].get());
    return out;
}

const GodNode* ElementAt(const GodNode* list, int32_t index)
{
    // Matches the key, not the place in the list: in an imp with keys 2 and 5, index 5 finds the
    // second entry.
    for (const auto& [i, node] : Elements(list))
        if (i == index)
            return node;
    return nullptr;
}

std::string FieldName(const GodNode* param)
{
    const GodNode* name = ChildOf(param, "field_name");
    return name && name->is_str() ? name->str_value() : std::string();
}

} // namespace

SourceRadios SourceRadiosFor(int reportType)
{
    // The struct's defaults are already the answer for type 0, so only the other types change
    // anything.
    SourceRadios r;
    if (reportType == 1) {
        r.definitionEnabled = false;
    } else if (reportType >= 2) {
        r.resultChecked = false;
        r.resultEnabled = false;
        r.definitionChecked = true;
    }
    return r;
}

std::vector<std::string> ListItemSummaries(const GodNode* summaryList, const fs::path& resultPath,
                                           SummarySource source, bool needList)
{
    std::vector<std::string> names;
    // Without a list, definitions give nothing, but saved results are still offered, unfiltered,
    // unless needList is set.
    const bool hasList = summaryList && summaryList->is_smp();
    if (needList && !hasList)
        return names;
    // What the profile may view, as the summaries' list shows it (the one level-filtered reading):
    // the definitions it may view, and the saved results but those of a definition it may not.
    const std::string profile = confCurrentProfile();
    if (source == SummarySource::Definition) {
        if (hasList)
            for (const std::string& name : conf_VisibleKeys(*summaryList, profile))
                if (IsList(ChildOf(summaryList->find_child(name), "field_param")))
                    names.push_back(name);
    } else if (!resultPath.empty()) {
        // The error code keeps a missing or unreadable Summaries folder from throwing. An error
        // ends the walk, and the names found so far are kept.
        std::error_code ec;
        for (fs::directory_iterator it(resultPath / "Summaries", ec), end; !ec && it != end; it.increment(ec)) {
            // A separate code for each entry, so that a failed folder test skips that entry
            // without ending the walk.
            std::error_code sec;
            const std::string name = it->path().filename().string();
            if (name.empty() || name.front() == '.' || !it->is_directory(sec))
                continue;
            // A saved result with no definition of its name stays in the list, since there is no
            // entry to judge it by.
            if (hasList && summaryList->find_child(name) && !conf_IsVisibleEntry(*summaryList, name, profile))
                continue;
            GodNode loaded;
            if (god_load((it->path() / "sum.gcf").string(), loaded))
                names.push_back(name);
        }
    }
    // Ignores ASCII case. The unsigned cast puts bytes above 127 after ASCII even where char is
    // signed.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            return static_cast<unsigned char>(AsciiLower(x)) < static_cast<unsigned char>(AsciiLower(y));
        });
    });
    return names;
}

std::unique_ptr<GodNode> LoadItemSummary(const GodNode* summaryList, const fs::path& resultPath,
                                         SummarySource source, const std::string& name)
{
    if (name.empty())
        return nullptr;
    auto node = std::make_unique<GodNode>();
    if (source == SummarySource::Definition) {
        const GodNode* entry = ChildOf(summaryList, name);
        if (!entry)
            return nullptr;
        node->assign(*entry);
        return node;
    }
    if (resultPath.empty())
        return nullptr;
    const auto folder = ChildPathInFolder(resultPath / "Summaries", name);
    if (!folder || !god_load((*folder / "sum.gcf").string(), *node))
        return nullptr;
    return node;
}

namespace {

// The parameters of a tuple as its label shows them: a saved summary keeps
// them as "Function Params" (typed values, as the result grid shows them), a
// summary definition as the number "function_param"; 10 when neither is there.
std::string FunctionParametersText(const GodNode* tuple)
{
    // Joins the readable values, so 10 and 20 become "10, 20"; a value that cannot be read is left
    // out.
    std::string text;
    for (const auto& [i, node] : Elements(ChildOf(tuple, "Function Params"))) {
        (void)i;
        TypedValue value;
        if (node && value.ReadFromNode(*node))
            text += (text.empty() ? "" : ", ") + value.ToString();
    }
    // Empty text means no saved value was usable, so the definition's number is tried next.
    if (!text.empty())
        return text;
    const GodNode* p = ChildOf(tuple, "function_param");
    return std::to_string(p && p->is_int() ? p->int_value() : 10);
}

} // namespace

std::vector<VariableRow> VariableRows(const GodNode& summary)
{
    std::vector<VariableRow> rows;
    const GodNode* params = ChildOf(&summary, "field_param");
    for (const auto& [k, tuple] : Elements(ChildOf(&summary, "tuple_list"))) {
        const GodNode* fn = ChildOf(tuple, "function_name");
        std::string function = fn && fn->is_str() ? fn->str_value() : "COUNT";
        if (SummaryFunctionHasParameters(function))
            function += "(" + FunctionParametersText(tuple) + ")";
        // Compared after any parameters were appended, so these names match only when they stand
        // bare.
        if (function == "SUM" || function == "SQUARE" || function == "ROOT" || function == "AVERAGE")
            continue;
        std::string label = function + "(";
        bool first = true;
        for (const auto& [i, idx] : Elements(ChildOf(tuple, "fields_idx"))) {
            (void)i;
            if (!first)
                label += " | ";
            first = false;
            // An index that is not an integer looks up -1. A field that is not found leaves an
            // empty name but keeps its separator, so the label still shows the true number of
            // fields.
            label += FieldName(ElementAt(params, idx && idx->is_int() ? idx->int_value() : -1));
        }
        // The tuple's own key is kept because skipped tuples shift the rows: with COUNT, SUM and
        // COUNT at 0, 1 and 2, the two rows hold tuples 0 and 2.
        rows.push_back({label + ")", k});
    }
    return rows;
}

KindChoice KindsForVariable(const std::string& label)
{
    KindChoice choice;
    // One bar stands between two fields, so "COUNT(srcip | dstip)" counts 1 and a single field
    // counts 0.
    const auto bars = std::count(label.begin(), label.end(), '|');
    const auto& table = DiagramKindTable();
    if (bars == 0) {
        // The one-field kinds are the first seven of the table, so its order matters here; the
        // size test covers a shorter table.
        for (size_t i = 0; i < table.size() && i < 7; ++i)
            choice.kinds.push_back(table[i].name);
        choice.defaultRow = 1;
    } else if (bars == 1) {
        choice.kinds.push_back("Bubble");
        choice.defaultRow = 0;
    }
    return choice;
}

std::vector<std::string> BubbleSortNames(const std::string& label)
{
    // Searches from the end because parameters bring their own parentheses: in "TOPMAX(10)(srcip |
    // dstip)" the last pair holds the fields.
    const size_t close = label.rfind(')');
    const size_t open = close == std::string::npos ? std::string::npos : label.rfind('(', close);
    if (open == std::string::npos)
        return {};
    const std::string inner = label.substr(open + 1, close - open - 1);
    // For "srcip | dstip" the separator is at 5, so the names are the first 5 characters and those
    // from 8 on. A second separator means three or more fields, which give no sort names.
    const size_t bar = inner.find(" | ");
    if (bar == std::string::npos || inner.find(" | ", bar + 3) != std::string::npos)
        return {};
    std::vector<std::string> names = {inner.substr(0, bar), inner.substr(bar + 3)};
    std::sort(names.begin(), names.end());
    return names;
}

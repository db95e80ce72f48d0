/*
 * Finds the reports that show a summary and words the question asked before it is deleted.
 * ReportsUsingSummary walks the report definitions and tests their items with ItemShows;
 * DeleteSummaryQuestion turns such a list of names into a sentence, singular or plural.
 */
#include "console/results/SummaryUsers.h"

#include "common/config/GodNode.h"
#include "common/config/GodValues.h"

namespace {

bool ItemShows(const GodNode& item, const std::string& name)
{
    const std::string type = StrOf(&item, "type");
    if (type.rfind("Diagram - ", 0) != 0 && type.rfind("Table", 0) != 0)
        return false;
    return StrOf(&item, "sum") == name;
}

} // namespace

std::vector<std::string> ReportsUsingSummary(const GodNode* reportList, const std::string& name, bool savedSummary)
{
    std::vector<std::string> reports;
    if (!reportList || !reportList->is_smp() || name.empty())
        return reports;
    for (const auto& [report, definition] : *reportList->smp_map()) {
        const GodNode* type = ChildOf(definition.get(), "report_type");
        const bool onResults = type && type->is_int() && type->int_value() == 1;
        // The name alone does not tell a saved summary from a definition, so the report's type
        // decides; a missing or non-integer report_type counts as a report on a definition.
        if (onResults != savedSummary)
            continue;
        const GodNode* items = ChildOf(definition.get(), "report_item");
        bool uses = false;
        if (items && items->is_imp())
            for (const auto& [key, item] : *items->imp_map())
                uses = uses || ItemShows(*item, name);
        else if (items && items->is_smp())
            for (const auto& [key, item] : *items->smp_map())
                uses = uses || ItemShows(*item, name);
        if (uses)
            reports.push_back(report);
    }
    return reports;
}

std::string DeleteSummaryQuestion(const std::string& name, const std::vector<std::string>& reports)
{
    const std::string question = "Are you sure you want to delete Summary \"" + name + "\" ?";
    if (reports.empty())
        return question;
    std::string names;
    // Three reports A, B and C give "A", "B" and "C"; two give "A" and "B", since the test for the
    // last name comes before the comma.
    for (size_t i = 0; i < reports.size(); ++i)
        names += (i == 0 ? "\"" : i + 1 == reports.size() ? " and \"" : ", \"") + reports[i] + "\"";
    const bool one = reports.size() == 1;
    return std::string(one ? "The report " : "The reports ") + names + (one ? " uses" : " use") +
           " this summary: without it " + (one ? "it" : "they") + " can no longer be generated.\n" + question;
}

/*
 * Builds, splits and compares filter names of the form "alias->name", for the sorted list and for
 * the checks before a save. The functions keep no state between calls.
 */
#include "console/logs/FilterList.h"

#include <algorithm>

std::vector<FilterListRow> BuildFilterListRows(const std::vector<std::string>& fullNames,
                                               const std::function<std::string(const std::string& alias)>& aliasType)
{
    std::vector<FilterListRow> rows;
    for (const auto& full : fullNames) {
        const size_t arrow = full.find("->");
        // A name without an arrow gets no row.
        if (arrow == std::string::npos) continue;
        FilterListRow row;
        row.alias = full.substr(0, arrow);
        row.name = full.substr(arrow + 2);
        row.type = aliasType ? aliasType(row.alias) : std::string();
        if (row.type.size() > 127) row.type.resize(127);
        if (row.type.empty()) row.type = "(NO TYPE)";
        rows.push_back(std::move(row));
    }
    // Plain byte order, so case counts and "(NO TYPE)" comes before types that start with a
    // letter.
    std::stable_sort(rows.begin(), rows.end(), [](const FilterListRow& a, const FilterListRow& b) {
        if (a.type != b.type) return a.type < b.type;
        return a.name < b.name;
    });
    return rows;
}

std::string FilterFullName(std::string_view alias, std::string_view name)
{
    // Cut to 32 and 128 bytes; an empty part makes the whole name empty.
    alias = alias.substr(0, std::min<size_t>(alias.size(), 32));
    name = name.substr(0, std::min<size_t>(name.size(), 128));
    if (alias.empty() || name.empty()) return {};
    return std::string(alias) + "->" + std::string(name);
}

// With 3 rows, 5 gives 2 and -4 gives 0; with none, -1.
int ClampFilterRow(int r, int count)
{
    if (count <= 0) return -1;
    return std::clamp(r, 0, count - 1);
}

std::string FilterOwnName(std::string_view fullName)
{
    // The first '>' counts here: "A->B>C" gives "B>C".
    const size_t gt = fullName.find('>');
    return std::string(gt == std::string_view::npos ? fullName : fullName.substr(gt + 1));
}

std::string FilterHistoryItem(std::string_view fullName)
{
    // The last '>' counts here: "A->B>C" gives "C".
    const size_t gt = fullName.rfind('>');
    return std::string(gt == std::string_view::npos ? fullName : fullName.substr(gt + 1));
}

// "A->x" against "B->x" is true; identical full names are not a change.
bool IsFilterAliasChange(std::string_view newFullName, std::string_view currentFullName)
{
    if (currentFullName.empty()) return false;
    return FilterOwnName(newFullName) == FilterOwnName(currentFullName) && newFullName != currentFullName;
}

// Typing another filter's exact name sets both flags. Keeping the given filter's own name,
// whatever its case, sets only modify, so saving it again asks nothing.
FilterSaveCheck CheckFilterSave(const std::string& givenFullName, const std::vector<std::string>& filterNames,
                                const std::string& typedName)
{
    FilterSaveCheck check;
    const std::string givenOwn = givenFullName.empty() ? std::string() : FilterOwnName(givenFullName);
    for (const auto& full : filterNames) {
        const size_t gt = full.find('>');
        if (gt == std::string::npos) continue;
        if (full.substr(gt + 1) != typedName) continue;
        if (givenFullName.empty() || !EqualNoCase(givenOwn, typedName)) {
            check.askOverwrite = true;
            check.modify = true;
            break;
        }
    }
    if (!givenFullName.empty() && EqualNoCase(givenOwn, typedName)) check.modify = true;
    return check;
}

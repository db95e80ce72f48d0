#pragma once
// The filter list of the filter-definition view: stored log formats ("filters")
// named <alias>-><name>, listed by equipment type and name, and the rules of
// the Filter Save dialog and of the view's save (overwrite question, history
// action, no change of alias). Pure functions; thread-safe.

#include "common/platform/AsciiLowered.h"  // EqualNoCase, as the filter names are compared

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// One row of the list: the own name, the equipment type of the alias ("(NO
// TYPE)" when the alias has none) and the alias.
struct FilterListRow {
    std::string name;
    std::string type;
    std::string alias;
    std::string FullName() const { return alias + "->" + name; }
};

// The rows for the stored full names: names without "->" are left out; sorted
// by type, then name, comparing bytes (so "(NO TYPE)" comes before letters).
std::vector<FilterListRow> BuildFilterListRows(const std::vector<std::string>& fullNames,
                                               const std::function<std::string(const std::string& alias)>& aliasType);

// "%s->%s" of a row's alias (at most 32 bytes) and name (at most 128 bytes);
// empty when either is empty.
std::string FilterFullName(std::string_view alias, std::string_view name);
// The row to select after a refill: r, cut to the last row (-1 for no row).
int ClampFilterRow(int r, int count);
// The own name of a full name: the text after its first '>' (the whole text without one).
std::string FilterOwnName(std::string_view fullName);
// The history item of a deleted filter: the text after its last '>'.
std::string FilterHistoryItem(std::string_view fullName);
// The view refuses a save that keeps the own name but changes the alias.
bool IsFilterAliasChange(std::string_view newFullName, std::string_view currentFullName);

// The Filter Save dialog's OK, after the name was accepted and the alias is known.
struct FilterSaveCheck {
    bool askOverwrite = false;  // ""%s" already exists. Do you want to overwrite it ?"
    bool modify = false;        // history action Modify (else Create), once the question is answered Yes
};
FilterSaveCheck CheckFilterSave(const std::string& givenFullName, const std::vector<std::string>& filterNames,
                                const std::string& typedName);

#pragma once
// Which stored log formats a filter type lists: the one rule of every view that
// offers the formats by type (alert conditions, queries, summaries, data
// mapping rules). Thread-safe: reads the tree only.

#include "common/config/GodNode.h"

#include <string>
#include <string_view>
#include <vector>

// The filter types every view offers before the equipment types.
inline constexpr std::string_view kAllFilterTypes = "(ALL TYPES)";
inline constexpr std::string_view kNoFilterType = "(NO TYPE)";

// The names of the log formats (Logs/Filters of `root`, in their order) that the filter type
// `filterType` lists to `user`: for "(ALL TYPES)" every one; for "(NO TYPE)" those whose name
// begins with "(NoType)->"; for an equipment type (an entry of environment/Admin_List) those
// whose name begins with the type's alias followed by "->", so that a type "FW" never lists
// the formats of a type "FWX". Only what `user` may view (conf_MayView): a type it may not
// view, or that does not exist, lists nothing, and a format it may not view is not listed.
std::vector<std::string> LogFormatsOfType(const GodNode& root, std::string_view filterType, const std::string& user);

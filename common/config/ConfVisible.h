#pragma once
// What a profile may see of a list of the configuration (implemented in ConfRights.cpp).

#include "common/config/GodNode.h"

#include <string>
#include <string_view>
#include <vector>

// ---- what a profile may see -------------------------------------------------------------
// The one reading every list of entries goes through: a profile sees an entry of a list when it
// holds level 1 or more on the entry and on every node above it below the root (the list
// included). Level 0 set on an entry or on its list hides the entry everywhere: in the lists,
// on the map, in the monitors and their history pages and in the edit forms.

// Whether `user` holds level 1 or more on `node` and on every node above it below the root.
bool conf_MayView(const GodNode& node, const std::string& user);
// The keys of the children of `list` (a map, an integer-keyed map or a vector, whose keys are
// given as decimals) that `user` may view, in key order; none when it may not view `list`.
std::vector<std::string> conf_VisibleKeys(const GodNode& list, const std::string& user);
// Whether `user` may view the child `key` of `list` (false when there is no such child).
bool conf_IsVisibleEntry(const GodNode& list, std::string_view key, const std::string& user);

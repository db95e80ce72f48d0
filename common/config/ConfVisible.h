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
// A collect or a reference log (an entry of process/Collect_List or process/LogFile_List, and
// what lies in it) is seen only with the equipment it names (conf_MayViewEquipment), when that
// equipment exists.
bool conf_MayView(const GodNode& node, const std::string& user);
// Whether `user` may view the equipment entry `equipment` (of environment/Equip_List) and the
// entries it hangs under: the collector and the gateway its links point to, and the gateway's
// collector. What names an equipment shows it only when this holds.
bool conf_MayViewEquipment(const GodNode& equipment, const std::string& user);
// Whether what names the equipment `name` may be shown to `user`: true when the configuration
// `root` (g_god) has no such equipment (a name such as "(UNDEFINED)"), else conf_MayViewEquipment.
bool conf_MayViewNamedEquipment(const GodNode& root, std::string_view name, const std::string& user);
// The keys of the children of `list` (a map, an integer-keyed map or a vector, whose keys are
// given as decimals) that `user` may view, in key order; none when it may not view `list`.
std::vector<std::string> conf_VisibleKeys(const GodNode& list, const std::string& user);
// Whether `user` may view the child `key` of `list` (false when there is no such child).
bool conf_IsVisibleEntry(const GodNode& list, std::string_view key, const std::string& user);

#pragma once
// Test trees of the configuration database as a loaded configuration has
// them: every node gives the user level 2.

#include "common/config/GodNode.h"

#include <string>

namespace logtest {

inline void GrantAll(GodNode& node, const std::string& user, int level = 2)
{
    node.set_right(user, level);
    if (GodNode::SmpMap* map = node.smp_map())
        for (auto& [key, child] : *map) GrantAll(*child, user, level);
    if (GodNode::VecList* list = node.vec_list())
        for (auto& child : *list) GrantAll(*child, user, level);
}

}  // namespace logtest

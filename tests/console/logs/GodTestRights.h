#pragma once
// Test trees of the configuration database as a loaded configuration has
// them: every node gives the user level 2.

#include "common/config/GodNode.h"

#include <string>

namespace logtest {

inline void GrantAll(GodNode& node, const std::string& user)
{
    node.set_right(user, 2);
    if (GodNode::SmpMap* map = node.smp_map())
        for (auto& [key, child] : *map) GrantAll(*child, user);
    if (GodNode::VecList* list = node.vec_list())
        for (auto& child : *list) GrantAll(*child, user);
}

}  // namespace logtest

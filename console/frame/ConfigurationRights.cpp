/*
 * Decides whether a profile holds level 2 or higher on at least one node below the configuration
 * root, by walking the trees with an explicit stack and stopping at the first match.
 */
#include "console/frame/ConfigurationRights.h"

#include "common/config/ConfRights.h"

#include <vector>

bool ProfileMayChangeConfiguration(const GodNode& god, const std::string& profile)
{
    if (profile == kConfSuperusers)
        return true;
    std::vector<const GodNode*> work;
    // The root is left out: every profile acts on it with level 2 to reach the trees.
    const auto push_children = [&work](const GodNode& n) {
        // A link's own rights are still tested when it is popped; only what hangs below it is
        // skipped.
        if (n.is_link())
            return;
        if (auto* map = n.smp_map())
            for (auto& [key, c] : *map)
                work.push_back(c.get());
        if (auto* imp = n.imp_map())
            for (auto& [key, c] : *imp)
                work.push_back(c.get());
        if (auto* vec = n.vec_list())
            for (auto& c : *vec)
                work.push_back(c.get());
    };
    if (auto* map = god.smp_map())
        for (auto& [key, tree] : *map)
            if (key != "requester")
                work.push_back(tree.get());
    while (!work.empty()) {
        const GodNode* n = work.back();
        work.pop_back();
        const auto it = n->rights().find(profile);
        // Level 1 on a tree does not end the search, since an entry deeper down may still grant 2.
        if (it != n->rights().end() && it->second >= 2)
            return true;
        push_children(*n);
    }
    return false;
}

#pragma once
// Removal of configuration nodes together with their subtrees and with every
// link and dependency on them, transitively. Internal to the configuration
// store. Uses explicit work lists: neither deep trees nor long chains of
// dependencies use the call stack.

#include "common/config/GodNode.h"

#include <initializer_list>
#include <memory>
#include <vector>

class GodCascade {
public:
    // Erases `work` (nodes held in containers) from their parents and, when
    // `inPlace` is given, empties that node (it stays where it is, nil). A
    // referrer without a parent cannot be erased: it only loses its target.
    // For each node of `watch`, `survived` tells whether it still exists.
    static void run(std::vector<GodNode*> work, GodNode* inPlace,
                    std::initializer_list<const GodNode*> watch = {}, bool* survived = nullptr);
    // Destroys detached subtrees without recursion.
    static void destroy(std::vector<std::unique_ptr<GodNode>>& graveyard);
    // Moves every child out of the node's own container (left empty).
    static void take_own_children(GodNode& node, std::vector<std::unique_ptr<GodNode>>& out);
};

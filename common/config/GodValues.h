#pragma once
// The one reading of an entry's child and of its text that every module uses: nothing is created,
// a link reads its target, and a text comes back as its stored bytes (no conversion; widgets show
// them through the console's one text rule). No lock is taken: the caller holds what it reads.

#include "common/config/GodNode.h"

#include <string>
#include <string_view>

// The child under `key` of a map node (of a link's target); null when `node` is null, is not a
// map, or has no such child.
inline const GodNode* ChildOf(const GodNode* node, std::string_view key)
{
    return node ? node->find_child(key) : nullptr;
}

inline GodNode* ChildOf(GodNode* node, std::string_view key)
{
    return node ? node->find_child(key) : nullptr;
}

// The text under `key`, byte for byte; empty when there is no such child or it is not a text.
inline std::string StrOf(const GodNode* node, std::string_view key)
{
    const GodNode* child = ChildOf(node, key);
    return child && child->is_str() ? child->str_value() : std::string();
}

inline std::string StrOf(const GodNode& node, std::string_view key)
{
    return StrOf(&node, key);
}

#pragma once
// Helpers shared by the INI-style layer, the rights functions and the
// cascades. Internal to the configuration store.

#include "common/config/GodNode.h"

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace confdetail {

// While true on the calling thread the stores put nothing in the main file: the open change
// (ConfChange.h) puts every tree there in one write. Returns the previous setting.
bool defer_main_file(bool deferred);

// The level of `name` on `node`: its own rights entry, else that of the nearest node above it
// that has one (the root not counted, but for itself), else 0. Adds no entry (GodRights.cpp).
int32_t level_of(const GodNode& node, std::string_view name);

// The child of `node` under `key`, or null; creates nothing (a link looks into its target).
inline GodNode* child(GodNode& node, std::string_view key)
{
    return node.find_child(key);
}

inline const GodNode* child(const GodNode& node, std::string_view key)
{
    return node.find_child(key);
}

// Follows `keys` from `start` by unchecked look-ups; null as soon as one is missing.
inline GodNode* lookup(GodNode& start, std::initializer_list<std::string_view> keys)
{
    GodNode* node = &start;
    for (std::string_view key : keys) {
        node = child(*node, key);
        if (!node)
            return nullptr;
    }
    return node;
}

// Follows `keys` from `start` by guarded access (GodNode::get, which creates a missing
// child when the acting user may). Null when an access fails; `message` then receives
// the failure text.
inline GodNode* guarded(GodNode& start, std::initializer_list<std::string_view> keys, std::string* message = nullptr)
{
    GodNode* node = &start;
    for (std::string_view key : keys) {
        GodNode& next = node->get(key);
        if (&next == node) {
            if (message)
                *message = node->status();
            return nullptr;
        }
        node = &next;
    }
    return node;
}

// Guarded access to an existing child only: null when `key` is missing or refused.
inline GodNode* guarded_existing(GodNode& node, std::string_view key)
{
    if (!node.has_key(key))
        return nullptr;
    GodNode& next = node.get(key);
    return &next == &node ? nullptr : &next;
}

// Calls `f(index, nameNode, name)` for each element of a format list ("Logs" /
// "Filters") whose "Name" can be read by guarded access; elements that are
// refused, have no name or cannot be read are passed over.
template <class F>
void for_each_filter_name(GodNode& filters, F&& f)
{
    const std::size_t count = filters.size();
    for (std::size_t i = 0; i < count; ++i) {
        GodNode& element = filters.get(static_cast<int32_t>(i));
        if (&element == &filters)
            continue;
        GodNode* name = guarded_existing(element, "Name");
        if (!name)
            continue;
        std::string value;
        const std::string read = name->fetch(value);
        if (!read.empty() && read[0] == '#')
            continue;
        f(i, *name, read);
    }
}

// Copies `text` into a caller's buffer of `size` bytes, NUL-terminated, cut to size - 1
// bytes. Returns the length copied.
int copy_cut(std::string_view text, char* buffer, std::size_t size);

}  // namespace confdetail

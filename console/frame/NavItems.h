#pragma once
// The fixed table of the navigation tree: one slot per item, in insertion
// order. Immutable; thread-safe.

#include <span>
#include <string_view>

struct NavItem {
    int slot;
    int parentSlot;          // -1: root level
    const char* text;        // item text ("Tessaron", "Filters", ...)
    int image;               // index into the tree's image list
    const char* viewClass;   // class created on first selection
    bool ownToolbar;         // true: the view loads its own toolbar into slot 2
    int toolbarId;           // loaded by the tree into slot 2 when ownToolbar is false
    const char* buttonTexts; // double-NUL list or null
    const char* introPage;   // page under InstallPath/html shown until the module's view exists
};

inline constexpr int kNavSlotCount = 39;  // table size; slot 38 stays empty
inline constexpr int kNavItemCount = 38;

// Items 0..37 in slot order.
std::span<const NavItem> NavItems();
const NavItem* NavItemAt(int slot);  // null outside 0..37

// The view kinds (subclasses included) that the tree destroys as soon as
// another item is shown. CDashBoard is not one of them.
std::span<const std::string_view> TransientViewClasses();

#pragma once
// The console's toolbar "resources" (command ids of the buttons of each
// toolbar, 0 for a separator), the tooltip table of the main frame and the
// button-text lists. Immutable tables; thread-safe.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct ToolbarResource {
    int id;
    std::span<const int> buttons;  // command ids in button order, 0 = separator
};

// The toolbar resource with that id, or null when there is none.
const ToolbarResource* FindToolbarResource(int toolbarId);
// Every known toolbar resource (for tests and the icon generator).
std::span<const ToolbarResource> AllToolbarResources();

// Tooltip of a toolbar command; nullopt for an id without an entry.
std::optional<std::string_view> GetTooltipText(int commandId);
// Number of entries of the tooltip table.
size_t TooltipCount();

// Splits a double-NUL list ("New\0Edit\0Delete\0", the literal's own NUL ending
// it) into its strings; null gives an empty list.
std::vector<std::string> SplitButtonTexts(const char* buttonTexts);

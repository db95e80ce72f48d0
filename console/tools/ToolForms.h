#pragma once
// What the tool editors show and check, without widgets: folder texts, the
// equipment choices, the rows of the input-file list, folder listings and the
// number fields. Thread-safety: the equipment lookup reads g_god on the GUI
// thread (like the configuration store's INI-style layer); the rest keeps no state.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The texts of the equipment-type filter.
inline constexpr const char* kAllEquipTypes = "(ALL TYPES)";
inline constexpr const char* kNoEquipType = "(NO TYPE)";
inline constexpr const char* kUndefinedEquipment = "(UNDEFINED)";

// A folder text with its trailing separators replaced by exactly one; empty stays empty (a
// text of separators only becomes empty).
std::string NormaliseFolderText(const std::string& text);

// The equipment names (keys of environment/Equip_List, in key order) that the type filter
// admits: every one for "(ALL TYPES)", those whose EquipType links to the type of that name,
// those without EquipType for "(NO TYPE)". nullopt when Equip_List is not a map.
std::optional<std::vector<std::string>> EquipmentsOfType(const std::string& typeText);

// One row of the input-file list: the file name, "<size> bytes" (`missingSize` when the file
// cannot be opened) and the modification time as the file system keeps it (UTC),
// "%04d/%02d/%02d %02d:%02d:%02d", or "(file not found)".
struct InputFileRow {
    std::string name;
    std::string size;
    std::string time;
};
InputFileRow DescribeInputFile(const std::string& path, int64_t missingSize);

// The paths ordered by modification time, oldest first, equal times keeping their order; a file
// that cannot be read counts as time 0.
std::vector<std::string> SortByModificationTime(std::vector<std::string> paths);

// The entries of `folder` that are not folders, as folder + name, in name order. False when the
// folder cannot be read or holds no entry at all.
bool ListFolderFiles(const std::string& folder, std::vector<std::string>& files);

// The decimal number at the start of `text` (after blanks, with an optional sign), 0 when there
// is none; values beyond the int range are clamped.
int LeadingNumber(const std::string& text);

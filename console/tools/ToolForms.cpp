/*
 * Supplies the tool editors with display texts and lists, drawn from the equipment configuration
 * and the file system. The functions keep no state between calls, and only ListFolderFiles builds
 * on another one here, NormaliseFolderText. File facts are read by stat at the moment of the call,
 * so a row or an order may be outdated soon after it is returned.
 */
#include "console/tools/ToolForms.h"

#include "common/config/ConfVisible.h"
#include "common/config/ConfigHooks.h"

#include "common/config/GodGlobals.h"
#include "console/tools/BlockCopy.h"
#include "console/tools/FileTool.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <climits>
#include <sys/stat.h>
#include <ctime>

std::string NormaliseFolderText(const std::string& text)
{
    std::string out = text;
    while (!out.empty() && out.back() == '/')
        out.pop_back();
    // Without this test an empty text would become "/", the root folder.
    if (!out.empty())
        out += '/';
    return out;
}

std::optional<std::vector<std::string>> EquipmentsOfType(const std::string& typeText)
{
    GodNode& environment = g_god.get("environment");
    // A lookup that hands back the node it was asked on counts as a miss, hence the address
    // comparisons here and below.
    if (&environment == &g_god)
        return std::nullopt;
    GodNode& list = environment.get("Equip_List");
    if (&list == &environment || !list.is_smp())
        return std::nullopt;
    std::vector<std::string> names;
    for (const std::string& name : conf_VisibleKeys(list, confCurrentProfile())) {
        const GodNode* node = list.find_child(name);
        if (!node)
            continue;
        bool take = typeText == kAllEquipTypes;
        if (!take) {
            // An EquipType that is present but not a link matches no type name and not "(NO TYPE)"
            // either; such equipment shows only under "(ALL TYPES)".
            const GodNode* type = node->find_child("EquipType");
            if (type)
                take = type->is_link() && type->link_name() == typeText;
            else
                take = typeText == kNoEquipType;
        }
        if (take)
            names.push_back(name);
    }
    return names;
}

InputFileRow DescribeInputFile(const std::string& path, int64_t missingSize)
{
    InputFileRow row;
    row.name = ToolFileNamePart(path);
    struct stat st {};
    // A folder at this path counts as not found.
    const bool found = ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
    row.size = std::to_string(found ? static_cast<int64_t>(st.st_size) : missingSize) + " bytes";
    if (!found) {
        row.time = "(file not found)";
        return row;
    }
    std::tm utc{};
    const std::time_t t = st.st_mtime;
    gmtime_r(&t, &utc);
    char text[64];
    std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                  utc.tm_hour, utc.tm_min, utc.tm_sec);
    row.time = text;
    return row;
}

std::vector<std::string> SortByModificationTime(std::vector<std::string> paths)
{
    std::vector<std::pair<int64_t, std::string>> keyed;
    for (std::string& path : paths) {
        struct stat st {};
        // Nanoseconds keep files written within the same second apart: 5 s and 20 ns give
        // 5000000020.
        const int64_t t = ::stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 +
                                                                st.st_mtim.tv_nsec
                                                          : 0;
        keyed.emplace_back(t, std::move(path));
    }
    // Only the times are compared; comparing whole pairs would order equal times by path.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> out;
    for (auto& [t, path] : keyed)
        out.push_back(std::move(path));
    return out;
}

bool ListFolderFiles(const std::string& folder, std::vector<std::string>& files)
{
    files.clear();
    std::vector<std::string> names;
    std::size_t entries = 0;
    if (!tools_detail::ListFileNames(folder, {}, names, &entries))
        return false;
    const std::string prefix = NormaliseFolderText(folder);
    for (const std::string& name : names)
        files.push_back(prefix + name);
    // A folder holding only subfolders gives true with an empty list.
    return entries > 0;
}

int LeadingNumber(const std::string& text)
{
    errno = 0;
    // strtoll saturates at its own limits, so the clamps below also cover longer numbers: "12abc"
    // gives 12, "99999999999" gives INT_MAX.
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

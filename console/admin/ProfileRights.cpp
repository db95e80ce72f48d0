/*
 * Turns the levels a profile has on the environment lists into rows for a dialog, and turns the
 * rows handed back into levels on g_god's nodes. The two directions meet in the path text:
 * BuildRightsRows composes an address with optional aliases after a ';', and WriteProfileRights
 * cuts the aliases off and splits the address into the parts setPrivatePerm takes. Writing and
 * removing both change g_god and store the trees under GodLock, and report a failed store once the
 * lock is released.
 */
#include "console/admin/ProfileRights.h"

#include "common/config/ConfAccess.h"
#include "common/config/ConfCascade.h"
#include "common/config/ConfigMainFile.h"
#include "common/config/ConfigSet.h"
#include "common/config/GodGlobals.h"
#include "common/platform/NamedSync.h"
#include "common/platform/Prompt.h"
#include "console/frame/RightsModel.h"

#include <array>

namespace {

constexpr const char* kWriteFailed = "Couldn't save the configuration files.";

// The address before the first ';' cut at each ':' into at most five parts.
std::array<std::string, 5> AddressParts(const std::string& path)
{
    // For "environment:Equip_List:e1;x" the parts are "environment", "Equip_List", "e1" and two
    // empty texts. What follows a fifth ':' is dropped.
    std::array<std::string, 5> parts;
    const std::string address = path.substr(0, path.find(';'));
    size_t start = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
        const size_t colon = address.find(':', start);
        parts[i] = address.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }
    return parts;
}

const char* OrNull(const std::string& part)
{
    // The pointer belongs to the text passed in, so that text must outlive its use;
    // WriteProfileRights keeps the parts in a local until setPrivatePerm has returned.
    return part.empty() ? nullptr : part.c_str();
}

} // namespace

bool WriteProfileRights(const std::string& profile, const std::vector<RightsRow>& rows)
{
    bool written = false;
    {
        // The inner block ends the lock before the message below, so the configuration is not held
        // while a person reads it.
        SyncHold lock(GodLock());
        conf_GrantRequesterAccess(profile);
        for (const RightsRow& row : rows) {
            const std::string address = row.path.substr(0, row.path.find(';'));
            if (address == kAllRowPath)
                continue;
            const auto parts = AddressParts(address);
            if (parts[0].empty() || parts[1].empty())
                continue;
            // Modify wins over view: modify 1 gives 2 even with view 0, view 1 alone gives 1,
            // neither gives 0. Level 0 is written like the others, so a right taken away in the
            // dialog reaches its node too.
            const int level = row.modify == 1 ? 2 : (row.view == 1 ? 1 : 0);
            // A missing part ends the address (later parts would name another node).
            const char* key = OrNull(parts[2]);
            const char* subkey = key ? OrNull(parts[3]) : nullptr;
            const char* further = subkey ? OrNull(parts[4]) : nullptr;
            setPrivatePerm(profile.c_str(), level, parts[0].c_str(), parts[1].c_str(), key, subkey, further);
        }
        // The aliases of the equipment types are written with the types: the list of aliases
        // follows the level the profile has on the list of types.
        const int typesLevel = getPrivatePerm(profile.c_str(), "environment", "Admin_List");
        if (typesLevel >= 0)
            setPrivatePerm(profile.c_str(), typesLevel, "environment", "Alias_List");
        // The levels reach the root and every tree, admin and its options included.
        written = conf_StoreEveryTree();
    }
    if (!written)
        promptMessage("Tessaron", kWriteFailed, PromptIcon::Error);
    return written;
}

bool RemoveProfileRights(const std::string& profile)
{
    bool written = false;
    {
        SyncHold lock(GodLock());
        written = conf_RemoveUserRights(profile);
    }
    if (!written)
        promptMessage("Tessaron", kWriteFailed, PromptIcon::Error);
    return written;
}

const std::vector<RightsGroup>& RightsGroups()
{
    static const std::vector<RightsGroup> groups = {
        {"Collector_List", "Collector List"},
        {"Gateway_List", "Gateway List"},
        {"Equip_List", "Equipment List"},
        {"Admin_List", "Equipment Type List"},
    };
    return groups;
}

std::vector<RightsListRow> BuildRightsRows(const std::string& profile)
{
    std::vector<RightsListRow> rows;
    GodNode* environment = g_god.find_child("environment");
    auto levelOf = [&](const char* list, const char* key) {
        if (profile.empty())
            return 0;
        // A negative answer becomes 0, so a row never carries a level below the one an empty
        // profile gets.
        const int level = getPrivatePerm(profile.c_str(), "environment", list, key);
        return level < 0 ? 0 : level;
    };
    auto pathOf = [](const char* list, const char* key) {
        // A list gives "environment:Equip_List"; an entry e1 with the alias text a gives
        // "environment:Equip_List:e1;a".
        std::string path = std::string("environment:") + list;
        if (key)
            path += std::string(":") + key;
        std::string aliases = getPrivateAliases("environment", list, key);
        if (aliases == "Alias_List")
            aliases.clear();
        if (!aliases.empty())
            path += ";" + aliases;
        return path;
    };
    for (const RightsGroup& group : RightsGroups()) {
        // The title row carries the address of the list itself, with no third part, so its level
        // is written on the list and not on an entry.
        rows.push_back({RightsListRow::Title, group.title, pathOf(group.listKey, nullptr),
                        levelOf(group.listKey, nullptr)});
        rows.push_back({RightsListRow::All, std::string(RightsModel::kAllRowText), kAllRowPath, 0});
        // Without an environment tree each group still has its title and "(all)" rows, but no
        // entries.
        if (!environment)
            continue;
        // Every entry the logged-in profile may see (no fixed buffer: a long list
        // keeps all its entries).
        for (const std::string& key : conf_GetPrivateProfileSection(group.listKey, *environment)) {
            rows.push_back({RightsListRow::Entry, std::string(RightsModel::kItemIndent) + key,
                            pathOf(group.listKey, key.c_str()), levelOf(group.listKey, key.c_str())});
        }
    }
    return rows;
}

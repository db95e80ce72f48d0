#pragma once
// The rights of a profile on the configuration trees: the rows of the profile
// dialog's rights list (the four lists of the environment tree and their
// entries) and their write into the trees. Works on g_god; holds "godlock"
// while it changes rights. UI thread only.

#include <string>
#include <vector>

// One row of the rights list as the dialog hands it back: the node's address
// ("environment:Equip_List[:entry]"), optionally followed by ";" and the
// addresses of the entries that refer to it, or "(all)".
struct RightsRow {
    std::string path;
    int view = 0;
    int modify = 0;
};

inline constexpr const char* kAllRowPath = "(all)";

// Passage through the database with level 2 on the queries (conf_GrantRequesterAccess),
// then each row's level on its node (rows without a node and "(all)" rows skipped), the
// list of aliases at the level of the list of equipment types, then every tree and the root's
// levels written to the main file and the trees' own files (conf_StoreEveryTree). False, after
// "Couldn't save the configuration files.", when a file could not be written.
bool WriteProfileRights(const std::string& profile, const std::vector<RightsRow>& rows);
// Removes the profile's name from every node and writes the trees; false after the
// same message when a file could not be written.
bool RemoveProfileRights(const std::string& profile);

// One row of the rights list as the dialog shows it.
struct RightsListRow {
    enum Kind { Title, All, Entry };
    Kind kind = Entry;
    std::string text;        // "Collector List", "       (all)", "       <key>"
    std::string path;        // the RightsRow path
    int level = 0;           // the profile's level on the node (0 for "(all)")
};

struct RightsGroup {
    const char* listKey;
    const char* title;
};
// Collector_List, Gateway_List, Equip_List, Admin_List with their titles.
const std::vector<RightsGroup>& RightsGroups();

// The rows of the four groups for `profile` (empty: every level 0). Entries are the
// keys the logged-in profile may see, in key order.
std::vector<RightsListRow> BuildRightsRows(const std::string& profile);

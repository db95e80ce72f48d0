#pragma once
// Configuration import and export: copies entries of one list from a source
// configuration file into a destination configuration file and saves the
// result to a file. Works on two trees of its own, never on the running
// configuration. Neither side may be a file of accounts. Questions and
// messages go through the installed Prompt. Not thread-safe: UI thread only.

#include "common/config/GodNode.h"
#include "common/platform/FileOps.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct AdminSession;

inline constexpr const char* kImportExportRefusal =
    "Cannot import or export because you do not belong to the \"superusers\" profile.";
// The refusal of a file of accounts, naming it: "\"<file>\" holds accounts (a users file such as
// tsr_users.gcf) and cannot be used here."
std::string AccountsFileRefusal(const std::filesystem::path& file);

// False, after the refusal, when the current login is not a member of "superusers".
bool CheckImportExportAccess(const AdminSession& session);

// Why `name` cannot be an entry of the list `list` (a key of a map list, the "Name" of a
// vector list) where that list's editor would refuse it, "" when it can: the character rule
// of its editor (NameCheck: the names CheckNameField checks; alerts, actions and functions
// their own sets; a log format is "<alias>-><name>", both parts checked) and the length it
// takes (the editor's field; 255 bytes where it gives none). A list without an editor of its
// own takes any name of 1 to 255 bytes without a control byte.
std::string ImportedNameProblem(const std::string& list, std::string_view name);

// A name as the dialog's lists show it, on one line: control bytes written as "#ooo", and a
// name longer than 80 bytes cut there with "…" and its length in bytes.
std::string ShownItemName(std::string_view name);

class ImportExportModel {
public:
    enum Side { Source = 0, Destination = 1 };

    // `usersFile`: the accounts file that neither side may use; `mainFile`: the
    // console's main configuration file (its previous copy is kept when a save replaces it).
    ImportExportModel(std::filesystem::path usersFile, std::filesystem::path mainFile);
    ImportExportModel(const ImportExportModel&) = delete;
    ImportExportModel& operator=(const ImportExportModel&) = delete;

    // Loads a side (through the loader's recovery questions). The file is read whole into a
    // tree of its own and taken only when it is a whole configuration; false, the side kept as
    // it was, after a message, for a file of accounts, a root that is not a map or a file that
    // is not a main configuration (NotMainConfigurationReason, named with its path); false
    // without a message when nothing was loaded.
    bool Load(Side side, const std::filesystem::path& file);
    const std::filesystem::path& path(Side side) const { return m_path[side]; }
    bool loaded(Side side) const;
    GodNode& tree(Side side) { return side == Source ? m_source : m_destination; }

    // The lists of a side: for each top-level map in key order, the keys of its map
    // and vector children in key order (a name two trees share comes twice).
    std::vector<std::string> ListNames(Side side) const;
    // The items of a side's list: the keys of a map list, the "Name" texts of a
    // vector list (elements without one are left out). Empty when no top-level
    // tree has the list.
    std::vector<std::string> Items(Side side, const std::string& list) const;

    // Copies `names` of the source list into the destination list (Add, Add All), in
    // order. Names the destination list's editor would refuse (ImportedNameProblem) are
    // not copied: one message lists them with the reason. An existing entry is replaced
    // only after "Yes" or "Yes to All" (asked once per call), the question naming the
    // entry and the other chosen entries that exist too; "Cancel" stops, entries copied
    // before it stay. A copied entry carries no rights of the source: it gets those of a
    // new child of the destination list. False when stopped or when the configurations do
    // not match.
    bool CopyItems(const std::vector<std::string>& names, const std::string& sourceList,
                   const std::string& destinationList);
    // Removes one entry of the destination list; false when there is none.
    bool RemoveItem(const std::string& name, const std::string& destinationList);

    // Writes the destination tree with its rights lists to `file` atomically. Refuses a
    // file of accounts, the From file and every other protected file (ProtectedFiles: the
    // loaded From and To are ones for every other command), but for the To file itself and
    // the main file. A save over the main file keeps its previous copy first and says
    // when the change takes effect. False, after a message naming the path and the
    // reason, when it could not be written; nothing then counts as saved.
    bool Save(const std::filesystem::path& file);
    bool saved() const { return m_saved; }

    // Recent files: file name -> the path last loaded under it.
    void RememberFile(const std::filesystem::path& file);
    const std::map<std::string, std::filesystem::path>& recentFiles() const { return m_recent; }

    // True when `file` is the accounts file (whatever its spelling or links).
    bool IsUsersFile(const std::filesystem::path& file) const;

private:
    GodNode* TopLevelWith(GodNode& root, const std::string& list) const;
    bool CopyInto(const std::string& name, GodNode& destinationList, GodNode& sourceList);
    // The overwrite question for `name`, naming it and the other chosen entries that exist.
    int AskOverwrite(const char* text, const std::string& name, const GodNode& destinationList) const;

    std::filesystem::path m_usersFile, m_mainFile;
    GodTree m_source{"superusers"};
    GodTree m_destination{"superusers"};
    std::filesystem::path m_path[2];
    ProtectedFiles::Hold m_held[2];   // the loaded From and To, while they are loaded
    // The signatures of the bytes each side was read as (conf_BytesSignature), when read whole.
    std::optional<std::pair<std::size_t, std::size_t>> m_readAs[2];
    std::map<std::string, std::filesystem::path> m_recent;
    bool m_saved = true;
    bool m_yesToAll = false;
    std::vector<std::string> m_copying;   // the names of the Add or Add All under way
};

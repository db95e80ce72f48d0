#pragma once
// The administrators and profiles of the users tree ("users": login -> account,
// "groups": profile -> description), the rules that decide who may manage
// them, and the saves and deletions that the administration view and its
// dialogs make. Works on a users tree handed in (the application's
// m_usersTree) and writes it through a callback; messages go through the
// installed Prompt. Not thread-safe: UI thread only.

#include "console/frame/PasswordHash.h"

#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class GodNode;
struct RightsRow;

inline constexpr std::string_view kSuperusersProfile = "superusers";
// The collector's account: never listed, never edited, never logs in.
inline constexpr std::string_view kCollectorAccount = "gatherlyn";

inline constexpr const char* kLastSuperuserText =
    "At least one enabled member of the \"superusers\" profile must remain.";

// What the administration code needs from the console: the users tree, the
// current login and the writer of the users file.
struct AdminSession {
    GodNode& usersTree;
    std::string login;                    // the logged-in administrator
    std::function<bool()> saveUsers;      // writes the users file; false after its own message
    int passwordIterations = kDefaultPasswordIterations;
    std::function<std::time_t()> now;     // std::time when empty

    std::time_t Now() const { return now ? now() : std::time(nullptr); }
};

// True when the entry of `login` has "group" equal to "superusers" (exact).
bool IsSuperuser(const GodNode& usersTree, std::string_view login);
bool IsSuperuser(const AdminSession& session);
bool IsCurrentLogin(const AdminSession& session, std::string_view login);
// True when any account (hidden one included, enabled or not) names the profile.
bool ProfileHasMembers(const GodNode& usersTree, std::string_view profile);
// True when some account of "superusers" has "enabled" not 0.
bool HasEnabledSuperuser(const GodNode& usersTree);

// ---- who may do what ----------------------------------------------------------

enum class AdminOperation {
    CreateAdministrator,
    EditAdministrator,
    DeleteAdministrator,
    CreateProfile,
    EditProfile,
    DeleteProfile,
};

struct AccessRefusal {
    std::string text;     // empty: allowed
    bool warning = true;  // false: a plain box with OK
    explicit operator bool() const { return !text.empty(); }
};

// The refusal of an operation by the current login on `target` (a login or a
// profile name; ignored for the creations), or an empty refusal.
AccessRefusal CheckAdminAccess(const AdminSession& session, AdminOperation operation,
                               std::string_view target = {});

// ---- lists of the view ----------------------------------------------------------

// "(undefined)" for 0, else the ctime text in local time without its line feed.
std::string FormatTimeStamp(std::time_t value);

struct AdministratorRow {
    std::string login, fullname, profile, enabled, created, modified, lastLogin;
};
struct ProfileRow {
    std::string name, description;
};
// Every account in key order but the collector's; a missing key leaves its text empty.
std::vector<AdministratorRow> AdministratorRows(const GodNode& usersTree);
std::vector<ProfileRow> ProfileRows(const GodNode& usersTree);

// ---- saves --------------------------------------------------------------------

// Every change of an administrator or a profile is recorded in the history under "Configuration"
// with the login or the profile's name: Create, Modify or Delete once written, the attempt when
// it is refused for want of rights or by the superusers rule, or its file cannot be written
// (input refused in words records nothing).

struct AdministratorForm {
    bool isNew = true;
    bool nameChanged = false;
    std::string editedLogin;  // the login the dialog was opened for (empty when new)
    std::string name, fullname, oldPassword, newPassword, confirmation, profile;
    int enabled = 0;
};

// Stores the administrator dialog's values: 0 on success, -1 after a message with
// the users tree as it was. A non-superuser may change only the full name and the
// password of their own account. A users file that cannot be written undoes the
// change in memory (-1).
int SaveAdministrator(AdminSession& session, const AdministratorForm& form);

// Removes an account (after the view's confirmation): refused as CheckAdminAccess
// refuses it, or when it would leave "superusers" without an enabled member. False
// with the tree unchanged on any refusal or when the file cannot be written.
bool DeleteAdministrator(AdminSession& session, const std::string& login);

// Stores a profile (new, or the description of an existing one): 0 on success, -1
// after a message with the tree unchanged.
int SaveProfile(AdminSession& session, bool isNew, const std::string& name, const std::string& description);

// The profile dialog's OK: the profile as SaveProfile stores it, then its levels
// (WriteProfileRights). One line when all is written: Create (new) or Modify; a new profile
// whose levels could not be written is made (Create) and its levels recorded as a Modify Attempt.
// 0 on success, -1 after a message.
int SaveProfileWithRights(AdminSession& session, bool isNew, const std::string& name, const std::string& description,
                          const std::vector<RightsRow>& rows);

// Removes a profile without members, then its rights from every configuration tree.
// False with the users tree unchanged on a refusal or a failed users-file write; a
// failed write of the configuration files is reported but the profile stays removed.
bool DeleteProfile(AdminSession& session, const std::string& name);

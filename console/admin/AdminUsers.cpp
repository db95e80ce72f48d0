/*
 * Decides who may manage administrators and profiles, lists both, and carries out the changes to
 * them. A change runs in a fixed order: rights, input checks, an Undo copy of the whole tree, the
 * edit in place, Commit, then the history line. Commit either leaves tree and users file in step
 * or puts the copy back, so callers see no half-made change. The rights levels of a profile lie
 * outside the users tree: they are written or removed after Commit, and a failure there does not
 * bring the old tree back.
 */
#include "console/admin/AdminUsers.h"

#include "common/config/ConfigHooks.h"
#include "common/config/GodNode.h"
#include "common/platform/Prompt.h"
#include "console/admin/ProfileRights.h"
#include "console/frame/HistoryManager.h"
#include "console/frame/SharedHelpers.h"
#include "console/frame/SuperuserLogin.h"
#include "common/config/GodValues.h"

#include <cstdio>

namespace {

constexpr const char* kCaption = "Tessaron";

void Warn(const std::string& text)
{
    promptMessage(kCaption, text, PromptIcon::Warning);
}

void Error(const std::string& text)
{
    promptMessage(kCaption, text, PromptIcon::Error);
}

// Replaces each "%s" with `value`, which is appended whole and not scanned again: a login "a%s"
// comes out as "a%s". A lone "%" at the end is copied, since p[1] then reads the terminator.
std::string Format(const char* pattern, const std::string& value)
{
    std::string out;
    for (const char* p = pattern; *p; ++p) {
        if (p[0] == '%' && p[1] == 's') {
            out += value;
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

// Null for a missing key and also for a node that is not a map, so a damaged tree reads as an
// empty one.
const GodNode* Child(const GodNode& node, std::string_view key)
{
    return node.is_smp() ? node.find_child(key) : nullptr;
}

const GodNode* Account(const GodNode& usersTree, std::string_view login)
{
    const GodNode* users = Child(usersTree, "users");
    return users ? Child(*users, login) : nullptr;
}

GodNode* Account(GodNode& usersTree, std::string_view login)
{
    // Casting const away is sound here because the caller handed in a tree it may modify.
    return const_cast<GodNode*>(Account(static_cast<const GodNode&>(usersTree), login));
}

// A copy of the users tree to put back when a change must not stay.
class Undo {
public:
    // Copies the whole tree, so construct it before the first edit; even tree["users"][name]
    // counts as one. Letting it go out of scope without Restore keeps the change.
    explicit Undo(GodNode& tree) : m_tree(tree) { m_copy.assign(tree); }
    // A swap, not a copy: afterwards m_copy holds the rejected change, and a second call would
    // bring that back.
    void Restore() { m_tree.swap(m_copy); }

private:
    GodNode& m_tree;
    GodNode m_copy;
};

// The end of every change: the superusers rule, then the write of the file.
// False (tree restored) when either fails.
bool Commit(AdminSession& session, Undo& undo, bool hadEnabledSuperuser)
{
    // The flag must be taken before the edit. The rule refuses only a change that removes the last
    // enabled superuser; a tree that had none beforehand can still be changed.
    if (hadEnabledSuperuser && !HasEnabledSuperuser(session.usersTree)) {
        undo.Restore();
        Warn(kLastSuperuserText);
        return false;
    }
    // With no writer set, the change counts as done and lives in memory only. A failing writer has
    // already shown its message, so none is added here.
    if (session.saveUsers && !session.saveUsers()) {
        undo.Restore();
        return false;
    }
    return true;
}

bool NewPasswordChecks(const AdministratorForm& form)
{
    // Tested before the comparison, because two empty entries would match each other.
    if (form.newPassword.empty()) {
        Warn("Please enter a password.");
        return false;
    }
    if (form.newPassword != form.confirmation) {
        Warn("New password entries do not match, please verify them and try again.");
        return false;
    }
    return true;
}

// One history line of the administration: module "Configuration", the login or profile as the
// view lists it (as its refusals are recorded).
void Record(int action, const std::string& item)
{
    confAddHistory(action, "Configuration", item);
}

// An empty result means failure, already reported. Callers stop on it before they touch the tree.
std::string HashOrReport(const AdminSession& session, const std::string& password)
{
    std::string value = MakePasswordHash(password, session.passwordIterations);
    if (value.empty())
        Error("Couldn't compute the password digest.");
    return value;
}

} // namespace

bool IsSuperuser(const GodNode& usersTree, std::string_view login)
{
    return IsSuperuserLogin(usersTree, login);
}

bool IsSuperuser(const AdminSession& session)
{
    return IsSuperuser(session.usersTree, session.login);
}

bool IsCurrentLogin(const AdminSession& session, std::string_view login)
{
    return login == session.login;
}

// A profile entry keeps no list of members; membership is the "group" text of each account, hence
// the search through the accounts.
bool ProfileHasMembers(const GodNode& usersTree, std::string_view profile)
{
    const GodNode* users = Child(usersTree, "users");
    if (!users || !users->is_smp())
        return false;
    for (const auto& [login, entry] : *users->smp_map()) {
        const GodNode* group = Child(*entry, "group");
        if (group && group->is_str() && group->str_value() == profile)
            return true;
    }
    return false;
}

bool HasEnabledSuperuser(const GodNode& usersTree)
{
    const GodNode* users = Child(usersTree, "users");
    if (!users || !users->is_smp())
        return false;
    for (const auto& [login, entry] : *users->smp_map()) {
        const GodNode* group = Child(*entry, "group");
        const GodNode* enabled = Child(*entry, "enabled");
        // An account whose "enabled" is missing or not an integer counts as disabled.
        if (group && group->is_str() && group->str_value() == kSuperusersProfile && enabled &&
            enabled->is_int() && enabled->int_value() != 0)
            return true;
    }
    return false;
}

// Only decides: showing the text and recording the attempt are left to the caller. Rights are
// tested before anything about the target, so a login without them learns nothing more about it.
AccessRefusal CheckAdminAccess(const AdminSession& session, AdminOperation operation, std::string_view target)
{
    const bool super = IsSuperuser(session);
    switch (operation) {
    case AdminOperation::CreateAdministrator:
        if (!super)
            return {"Cannot create an administrator because you do not belong to the \"superusers\" profile."};
        break;
    case AdminOperation::EditAdministrator:
        // Lets people open their own account; SaveAdministrator then limits what they can change
        // in it.
        if (!super && !IsCurrentLogin(session, target))
            return {"Cannot edit the administrator because you do not belong to the \"superusers\" profile."};
        break;
    case AdminOperation::DeleteAdministrator:
        if (!super)
            return {"Cannot delete the administrator because you do not belong to the \"superusers\" profile."};
        if (IsCurrentLogin(session, target))
            return {"Cannot delete yourself."};
        break;
    case AdminOperation::CreateProfile:
        if (!super)
            return {"Cannot create a profile because you do not belong to the \"superusers\" profile."};
        break;
    case AdminOperation::EditProfile:
        if (!super)
            return {"Cannot edit the profile because you do not belong to the \"superusers\" profile."};
        break;
    case AdminOperation::DeleteProfile:
        if (!super)
            return {"Cannot delete the profile because you do not belong to the \"superusers\" profile."};
        if (target == kSuperusersProfile)
            return {"The special superuser profile can not be deleted."};
        // The one refusal with `warning` false, which makes DeleteProfile show it without the
        // warning icon.
        if (ProfileHasMembers(session.usersTree, target))
            return {"Cannot delete this profile because it is not empty", false};
        break;
    }
    return {};
}

std::string FormatTimeStamp(std::time_t value)
{
    // A new account is stored with "login" 0, so this is what the list shows until a login has
    // been stamped.
    if (value == 0)
        return "(undefined)";
    std::tm local{};
    // The weekday and month index the name tables below, so values out of range must stop here.
    if (!localtime_r(&value, &local) || local.tm_wday < 0 || local.tm_wday > 6 || local.tm_mon < 0 ||
        local.tm_mon > 11)
        return "(undefined)";
    // The ctime layout ("Wed Jun 30 21:49:08 1993"), English whatever the locale.
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char text[64];
    // The day is padded with a space, not a zero: the 5th gives "Jun  5". tm_year counts from
    // 1900, so 93 prints as 1993.
    std::snprintf(text, sizeof text, "%s %s %2d %02d:%02d:%02d %d", days[local.tm_wday], months[local.tm_mon],
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, local.tm_year + 1900);
    return text;
}

std::vector<AdministratorRow> AdministratorRows(const GodNode& usersTree)
{
    std::vector<AdministratorRow> rows;
    const GodNode* users = Child(usersTree, "users");
    if (!users || !users->is_smp())
        return rows;
    auto stamp = [](const GodNode& entry, std::string_view key) {
        const GodNode* v = Child(entry, key);
        // A missing key gives an empty text, while a stored 0 gives "(undefined)".
        return v ? FormatTimeStamp(static_cast<std::time_t>(v->int_value())) : std::string();
    };
    for (const auto& [login, entry] : *users->smp_map()) {
        if (login == kCollectorAccount)
            continue;
        AdministratorRow row;
        row.login = login;
        row.fullname = StrOf(*entry, "fullname");
        row.profile = StrOf(*entry, "group");
        // Three outcomes: "Yes", "No", or empty when the account has no such key.
        if (const GodNode* enabled = Child(*entry, "enabled"))
            row.enabled = enabled->int_value() != 0 ? "Yes" : "No";
        row.created = stamp(*entry, "created");
        row.modified = stamp(*entry, "modified");
        // Inside an account "login" is the time of the last login; the login name is the map key.
        row.lastLogin = stamp(*entry, "login");
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<ProfileRow> ProfileRows(const GodNode& usersTree)
{
    std::vector<ProfileRow> rows;
    const GodNode* groups = Child(usersTree, "groups");
    if (!groups || !groups->is_smp())
        return rows;
    // The description of a profile is stored under "fullname", as StoreProfileEntry writes it.
    for (const auto& [name, entry] : *groups->smp_map())
        rows.push_back({name, StrOf(*entry, "fullname")});
    return rows;
}

// Whether the name is already in the tree, not `isNew`, chooses between creating and changing. A
// superuser who edits "ann" and enters the unused name "bob" therefore gets a second account, and
// "ann" stays as it was.
int SaveAdministrator(AdminSession& session, const AdministratorForm& form)
{
    const bool super = IsSuperuser(session);
    if (!super) {
        // Only one's own account, and only its full name and password.
        if (form.isNew) {
            Record(HIST_CREATE_ATTEMPT, form.name);
            Warn(CheckAdminAccess(session, AdminOperation::CreateAdministrator).text);
            return -1;
        }
        // Both names must be the current login: the first stops editing someone else's account,
        // the second stops saving one's own under another name.
        if (form.editedLogin != session.login || form.name != session.login) {
            Record(HIST_MODIFY_ATTEMPT, form.editedLogin);
            Warn("Cannot edit the administrator because you do not belong to the \"superusers\" profile.");
            return -1;
        }
    }
    GodNode& tree = session.usersTree;
    // Must be read before any edit, since Commit compares it with the tree after the change.
    const bool hadEnabledSuperuser = HasEnabledSuperuser(tree);
    // The list hides this account, so the name is refused as taken whether or not the tree holds
    // it. Otherwise the code below could overwrite it.
    if (form.name == kCollectorAccount) {
        Error(Format("User \"%s\" already exists, please choose another name.", form.name));
        return -1;
    }
    GodNode* account = Account(tree, form.name);
    if (!account) {
        if (form.name.empty()) {
            Warn("Please enter an Administrator name.");
            return -1;
        }
        if (!CheckNameField(form.name, "administrator name"))
            return -1;
        if (form.newPassword.empty()) {
            Warn("Please enter a password.");
            return -1;
        }
        if (form.profile.empty()) {
            Warn("Please select a profile.");
            return -1;
        }
        if (!NewPasswordChecks(form))
            return -1;
        // Computed ahead of the Undo copy, so a failed digest leaves nothing to restore.
        const std::string hash = HashOrReport(session, form.newPassword);
        if (hash.empty())
            return -1;
        Undo undo(tree);
        // Read once so that "created" and "modified" are equal in a new account. Times are stored
        // as 32-bit integers.
        const auto now = static_cast<int32_t>(session.Now());
        // This reference points into the tree and must not be used after Commit, which may have
        // swapped the old tree back.
        GodNode& entry = tree["users"][form.name];
        entry["fullname"].set_str(form.fullname);
        entry["password"].set_str(hash);
        entry["group"].set_str(form.profile);
        entry["enabled"].set_int(form.enabled);
        entry["created"].set_int(now);
        entry["modified"].set_int(now);
        entry["login"].set_int(0);
        const bool created = Commit(session, undo, hadEnabledSuperuser);
        Record(created ? HIST_CREATE : HIST_CREATE_ATTEMPT, form.name);
        return created ? 0 : -1;
    }

    // From here on the account exists, so a form meant to create one is refused.
    if (form.isNew) {
        Error(Format("User \"%s\" already exists, please choose another name.", form.name));
        return -1;
    }
    // Asked only when the name was changed in the dialog to one that is taken. Any answer but Yes
    // leaves without a history line.
    if (form.nameChanged &&
        promptQuestion(kCaption, Format("User \"%s\" already exists, do you want to overwrite it ?", form.name),
                       PromptButtons::YesNo, PROMPT_NO) != PROMPT_YES)
        return -1;
    std::string hash;
    // An empty old password means the password stays: the new entries are not looked at, and
    // `hash` stays empty so that the stored value is not replaced below. Superusers have to give
    // the old password too.
    if (!form.oldPassword.empty()) {
        const GodNode* stored = Child(*account, "password");
        const std::string storedValue = stored && stored->is_str() ? stored->str_value() : std::string();
        if (VerifyPassword(storedValue, form.oldPassword) == PasswordMatch::No) {
            Warn("\"Old Password\" is invalid");
            return -1;
        }
        if (!NewPasswordChecks(form))
            return -1;
        hash = HashOrReport(session, form.newPassword);
        if (hash.empty())
            return -1;
    }
    std::string profile = form.profile;
    int enabled = form.enabled;
    // The form's profile and enabled state are ignored here, so nobody can raise their own rights
    // by saving. A missing "enabled" is read as 0 and written back as 0.
    if (!super) {  // identity stays as stored
        profile = StrOf(*account, "group");
        const GodNode* e = Child(*account, "enabled");
        enabled = e ? e->int_value() : 0;
    }
    // Tested after the substitution above, so an account stored without a profile is stopped here
    // as well.
    if (profile.empty()) {
        Warn("Please select a profile.");
        return -1;
    }
    Undo undo(tree);
    account = Account(tree, form.name);
    (*account)["fullname"].set_str(form.fullname);
    if (!hash.empty())
        (*account)["password"].set_str(hash);
    (*account)["group"].set_str(profile);
    (*account)["enabled"].set_int(enabled);
    (*account)["modified"].set_int(static_cast<int32_t>(session.Now()));
    // Example: "ann" is the only enabled superuser and is saved with enabled 0. The flag was true,
    // the check on the new tree is false, so Commit restores the tree, an attempt is recorded and
    // -1 is returned.
    const bool modified = Commit(session, undo, hadEnabledSuperuser);
    Record(modified ? HIST_MODIFY : HIST_MODIFY_ATTEMPT, form.name);
    return modified ? 0 : -1;
}

bool DeleteAdministrator(AdminSession& session, const std::string& login)
{
    if (AccessRefusal refusal = CheckAdminAccess(session, AdminOperation::DeleteAdministrator, login)) {
        Record(HIST_DELETE_ATTEMPT, login);
        Warn(refusal.text);
        return false;
    }
    GodNode& tree = session.usersTree;
    // An unknown login ends quietly, with no message and no history line.
    if (!Account(tree, login))
        return false;
    const bool hadEnabledSuperuser = HasEnabledSuperuser(tree);
    Undo undo(tree);
    tree["users"].erase(login);
    const bool deleted = Commit(session, undo, hadEnabledSuperuser);
    Record(deleted ? HIST_DELETE : HIST_DELETE_ATTEMPT, login);
    return deleted;
}

namespace {

// SaveProfile without its history line; `*attempted` is set when the change was refused for want
// of rights or could not be written (an attempt), not when the input was refused.
int StoreProfileEntry(AdminSession& session, bool isNew, const std::string& name, const std::string& description,
                      bool* attempted)
{
    *attempted = false;
    // `isNew` picks the operation and with it the wording; the right needed is the same for both.
    if (AccessRefusal refusal = CheckAdminAccess(
            session, isNew ? AdminOperation::CreateProfile : AdminOperation::EditProfile, name)) {
        *attempted = true;
        Warn(refusal.text);
        return -1;
    }
    GodNode& tree = session.usersTree;
    const GodNode* groups = Child(tree, "groups");
    const bool exists = groups && Child(*groups, name);
    if (exists && isNew) {
        Error(Format("Profile \"%s\" already exists, please choose another name.", name));
        return -1;
    }
    // Applies only while the entry exists. If the tree lacks this profile, it can be created like
    // any other.
    if (exists && name == kSuperusersProfile) {
        Warn("Note: this is the special superuser profile, it can *not* be modified.");
        return -1;
    }
    // Also reached with `isNew` false when the profile is not in the tree; the name is then
    // checked as a new one and the entry is made.
    if (!exists) {
        if (name.empty()) {
            Warn("Please enter a Profile name.");
            return -1;
        }
        if (!CheckNameField(name, "profile name"))
            return -1;
    }
    Undo undo(tree);
    tree["groups"][name]["fullname"].set_str(description);
    // No account is touched, so the superusers rule cannot be broken and false skips its check.
    if (!Commit(session, undo, false)) {
        *attempted = true;
        return -1;
    }
    return 0;
}

} // namespace

int SaveProfile(AdminSession& session, bool isNew, const std::string& name, const std::string& description)
{
    bool attempted = false;
    // Three outcomes: 0 records the change, -1 with `attempted` records the attempt, and -1
    // without it means refused input, which leaves no line.
    const int result = StoreProfileEntry(session, isNew, name, description, &attempted);
    if (result == 0)
        Record(isNew ? HIST_CREATE : HIST_MODIFY, name);
    else if (attempted)
        Record(isNew ? HIST_CREATE_ATTEMPT : HIST_MODIFY_ATTEMPT, name);
    return result;
}

int SaveProfileWithRights(AdminSession& session, bool isNew, const std::string& name, const std::string& description,
                          const std::vector<RightsRow>& rows)
{
    bool attempted = false;
    if (StoreProfileEntry(session, isNew, name, description, &attempted) != 0) {
        if (attempted)
            Record(isNew ? HIST_CREATE_ATTEMPT : HIST_MODIFY_ATTEMPT, name);
        return -1;
    }
    // The profile is in the users file: a new one is made, whatever becomes of its levels.
    if (isNew)
        Record(HIST_CREATE, name);
    // The description is already saved and stays so if this fails. A new profile then has two
    // lines, Create and the Modify attempt; an existing one has just the attempt.
    if (!WriteProfileRights(name, rows)) {
        Record(HIST_MODIFY_ATTEMPT, name);
        return -1;
    }
    if (!isNew)
        Record(HIST_MODIFY, name);
    return 0;
}

bool DeleteProfile(AdminSession& session, const std::string& name)
{
    if (AccessRefusal refusal = CheckAdminAccess(session, AdminOperation::DeleteProfile, name)) {
        Record(HIST_DELETE_ATTEMPT, name);
        promptMessage(kCaption, refusal.text, refusal.warning ? PromptIcon::Warning : PromptIcon::None);
        return false;
    }
    GodNode& tree = session.usersTree;
    const GodNode* groups = Child(tree, "groups");
    // As with accounts, an unknown name returns false without a message or a history line.
    if (!groups || !Child(*groups, name))
        return false;
    Undo undo(tree);
    tree["groups"].erase(name);
    if (!Commit(session, undo, false)) {
        Record(HIST_DELETE_ATTEMPT, name);
        return false;
    }
    // Gone from the users file: deleted, even where its levels stay on some tree's file (said).
    Record(HIST_DELETE, name);
    // Runs only once the users file is written, so a failed Commit leaves the profile with its
    // rights intact. The outcome does not alter the result.
    RemoveProfileRights(name);
    return true;
}

/*
 * Checks the rules for creating, editing, deleting and listing administrators and profiles, from
 * the access decision through the change in the users tree to the users file on disk. The fixture
 * gives a test its own folder, tree and scripted prompt, with alice as the one superuser, bob as
 * an ordinary login and gatherlyn as the hidden collector account. A test opens a session for one
 * login, calls the operation, then compares the return value, the last prompt text, the tree and
 * sometimes the file read again. Sessions work on the application's own tree, so accounts a test
 * adds later are seen by a session already open. Their clock stands at 5000, which is how new time
 * stamps are told from the fixture's 1000 and 2000.
 */
#include "AdminTestSupport.h"

#include "console/admin/AdminUsers.h"

#include <sys/stat.h>

using namespace admintest;

namespace {

// One row of the access table: who asks, for what, on which login or profile. The target is empty
// for the create operations, which have nothing to point at yet.
struct AccessCase {
    const char* login;
    AdminOperation operation;
    const char* target;
    const char* refusal;  // "" when allowed
};

} // namespace

// Rows depend on the fixture's members. "superusers" also has a member, alice, yet the answer is
// the special-profile text, so that rule wins over the "not empty" one. "Superusers" differs only
// in case, has no members and can be deleted, which shows that names are compared exactly.
TEST_F(AdminFixture, AccessTableForASuperuserAndAnOrdinaryLogin)
{
    using Op = AdminOperation;
    const AccessCase cases[] = {
        {"alice", Op::CreateAdministrator, "", ""},
        {"alice", Op::EditAdministrator, "bob", ""},
        {"alice", Op::DeleteAdministrator, "bob", ""},
        {"alice", Op::DeleteAdministrator, "alice", "Cannot delete yourself."},
        {"alice", Op::CreateProfile, "", ""},
        {"alice", Op::EditProfile, "superusers", ""},
        {"alice", Op::DeleteProfile, "superusers", "The special superuser profile can not be deleted."},
        {"alice", Op::DeleteProfile, "operators", "Cannot delete this profile because it is not empty"},
        // only the hidden account uses it: still not empty
        {"alice", Op::DeleteProfile, "collectors", "Cannot delete this profile because it is not empty"},
        {"alice", Op::DeleteProfile, "Superusers", ""},
        {"bob", Op::CreateAdministrator, "",
         "Cannot create an administrator because you do not belong to the \"superusers\" profile."},
        {"bob", Op::EditAdministrator, "bob", ""},
        {"bob", Op::EditAdministrator, "alice",
         "Cannot edit the administrator because you do not belong to the \"superusers\" profile."},
        {"bob", Op::DeleteAdministrator, "alice",
         "Cannot delete the administrator because you do not belong to the \"superusers\" profile."},
        {"bob", Op::CreateProfile, "", "Cannot create a profile because you do not belong to the \"superusers\" profile."},
        {"bob", Op::EditProfile, "operators", "Cannot edit the profile because you do not belong to the \"superusers\" profile."},
        {"bob", Op::DeleteProfile, "Superusers",
         "Cannot delete the profile because you do not belong to the \"superusers\" profile."},
    };
    // The check only answers and changes nothing: deleting bob is allowed in an early row, yet
    // "operators" is still refused as not empty later, and bob is its only member.
    for (const AccessCase& c : cases) {
        AdminSession s = Session(c.login);
        EXPECT_EQ(CheckAdminAccess(s, c.operation, c.target).text, c.refusal)
            << c.login << " operation " << static_cast<int>(c.operation) << " on " << c.target;
    }
}

// Membership is looked up by login in the tree; a login without an account, such as "nobody", is
// simply not a superuser.
TEST_F(AdminFixture, IsSuperuserFollowsTheTreeAndComparesExactly)
{
    AdminSession alice = Session("alice");
    EXPECT_TRUE(IsSuperuser(alice));
    EXPECT_FALSE(IsSuperuser(Session("bob")));
    EXPECT_FALSE(IsSuperuser(Session("nobody")));
    Account("bob")["group"].set_str("Superusers");
    EXPECT_FALSE(IsSuperuser(Session("bob")));
    // Giving oneself another profile takes effect at once (while another superuser remains).
    AddAccount(app.m_usersTree, "carol", MakePasswordHash("c", kIterations), "superusers", 1);
    // Alice gives up her own membership here. Without carol, added just above as an enabled
    // superuser, this save would be refused with the last-superuser text.
    AdministratorForm f;
    f.isNew = false;
    f.editedLogin = f.name = "alice";
    f.profile = "operators";
    f.enabled = 1;
    ASSERT_EQ(SaveAdministrator(alice, f), 0) << Texts();
    // The session object is the one opened before the save, so the answer has to come from the
    // tree at the time of the call and not from a value kept at login.
    EXPECT_FALSE(IsSuperuser(alice));
    // The result of the access check converts to true when there is a refusal, so this expects
    // alice to be refused.
    EXPECT_TRUE(CheckAdminAccess(alice, AdminOperation::CreateAdministrator));
}

// A missing field and a zero time are shown differently: the erased "created" gives an empty cell,
// while the stored login time 0 gives "(undefined)".
TEST_F(AdminFixture, ListsLeaveOutTheCollectorAccountAndShowMissingValuesEmpty)
{
    Account("bob").erase("fullname");
    Account("bob").erase("created");
    const auto rows = AdministratorRows(app.m_usersTree);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].login, "alice");
    EXPECT_EQ(rows[0].enabled, "Yes");
    EXPECT_EQ(rows[0].lastLogin, "(undefined)");
    // The fixture's creation time 1000 is 16 minutes 40 seconds after the epoch. The expected text
    // is in UTC, and since the formatter follows the local zone, the test process has to run in
    // that zone.
    EXPECT_EQ(rows[0].created, "Thu Jan  1 00:16:40 1970");
    EXPECT_EQ(rows[1].login, "bob");
    EXPECT_EQ(rows[1].fullname, "");
    EXPECT_EQ(rows[1].profile, "operators");
    EXPECT_EQ(rows[1].created, "");
    const auto profiles = ProfileRows(app.m_usersTree);
    // The collector account is hidden but its profile is not, so all four groups of the fixture
    // are listed. In byte order capitals come first: Superusers, collectors, operators,
    // superusers.
    ASSERT_EQ(profiles.size(), 4u);
    EXPECT_EQ(profiles[0].name, "Superusers");  // byte order
    EXPECT_EQ(profiles[3].description, "Administrators");
}

TEST(FormatTimeStamp, UndefinedAndTheCtimeLayout)
{
    EXPECT_EQ(FormatTimeStamp(0), "(undefined)");
    // 31536000 is 365 days of 86400 seconds, and 1970 was not a leap year, so this is exactly the
    // start of 1971.
    EXPECT_EQ(FormatTimeStamp(31536000), "Fri Jan  1 00:00:00 1971");
    EXPECT_EQ(FormatTimeStamp(1700000000), "Tue Nov 14 22:13:20 2023");
    // The ctime layout has 24 visible characters; the newline that ctime itself appends must not
    // be there.
    EXPECT_EQ(FormatTimeStamp(1700000000).size(), 24u);
}

namespace {

// One refused save: the login that asks, the form as filled in, and the text expected. The `what`
// field only labels a failure.
struct SaveCase {
    const char* what;
    const char* login;
    bool isNew;
    const char* editedLogin;
    const char* name;
    const char* oldPassword;
    const char* newPassword;
    const char* confirmation;
    const char* profile;
    const char* message;  // the last message, "" for success
};

} // namespace

// A refused save must return -1, say why, and leave no trace in the tree, whichever check stops
// it.
TEST_F(AdminFixture, SaveAdministratorRefusalsLeaveTheTreeAsItWas)
{
    // Several rows fix the order of the checks. The first has no password or profile either, yet
    // the taken name is what is reported. In an edit, blank password fields mean no change, so the
    // row without a profile gets the profile text; once the old password is typed, an empty new
    // one is refused.
    const SaveCase cases[] = {
        {"existing name in new mode first", "alice", true, "", "bob", "", "", "", "",
         "User \"bob\" already exists, please choose another name."},
        {"empty name", "alice", true, "", "", "", "p", "p", "operators", "Please enter an Administrator name."},
        {"bad character", "alice", true, "", "a/b", "", "p", "p", "operators", "Invalid character in administrator name"},
        {"no password", "alice", true, "", "dave", "", "", "", "operators", "Please enter a password."},
        {"no profile", "alice", true, "", "dave", "", "p", "p", "", "Please select a profile."},
        {"mismatch", "alice", true, "", "dave", "", "p", "q", "operators",
         "New password entries do not match, please verify them and try again."},
        {"hidden account", "alice", true, "", "gatherlyn", "", "p", "p", "operators",
         "User \"gatherlyn\" already exists, please choose another name."},
        {"wrong old password", "alice", false, "bob", "bob", "nope", "n", "n", "operators", "\"Old Password\" is invalid"},
        {"right old, empty new", "alice", false, "bob", "bob", "bobpw", "", "", "operators", "Please enter a password."},
        {"empty profile in edit", "alice", false, "bob", "bob", "", "", "", "", "Please select a profile."},
        {"ordinary login, other account", "bob", false, "alice", "alice", "", "", "", "superusers",
         "Cannot edit the administrator because you do not belong to the \"superusers\" profile."},
        {"ordinary login, new", "bob", true, "", "eve", "", "p", "p", "superusers",
         "Cannot create an administrator because you do not belong to the \"superusers\" profile."},
        {"last superuser leaves", "alice", false, "alice", "alice", "", "", "", "operators", kLastSuperuserText},
    };
    for (const SaveCase& c : cases) {
        // Texts of earlier rows are dropped, so that LastText() can only return what this row's
        // save said.
        prompt.asked.clear();
        std::ostringstream before;
        // The whole tree is written out as text before and after the save, so a change in any
        // account or group written there shows up, not just one in the account being edited.
        app.m_usersTree.write_plain(before, "r", -1);
        AdminSession s = Session(c.login);
        // The second field marks an edit whose name differs from the login being edited, that is,
        // a rename. No row of this table renames, so it is false throughout.
        AdministratorForm f{c.isNew, !c.isNew && std::string(c.editedLogin) != c.name, c.editedLogin, c.name, "",
                            c.oldPassword, c.newPassword, c.confirmation, c.profile, 1};
        EXPECT_EQ(SaveAdministrator(s, f), -1) << c.what;
        EXPECT_EQ(LastText(), c.message) << c.what;
        std::ostringstream after;
        app.m_usersTree.write_plain(after, "r", -1);
        EXPECT_EQ(before.str(), after.str()) << c.what;
    }
}

// Follows a new account from the form to the disk. Both time stamps come from the session's clock,
// and the login time starts at 0, which the list shows as "(undefined)".
TEST_F(AdminFixture, NewAdministratorIsStoredWithAHashAndTheFileStaysPrivate)
{
    AdminSession s = Session("alice");
    AdministratorForm f{true, false, "", "dave", "Dave D", "", "pw d", "pw d", "operators", 0};
    ASSERT_EQ(SaveAdministrator(s, f), 0) << Texts();
    GodNode& d = Account("dave");
    EXPECT_EQ(d["fullname"].str_value(), "Dave D");
    EXPECT_TRUE(d["password"].str_value().starts_with(kPasswordHashPrefix));
    EXPECT_EQ(VerifyPassword(d["password"].str_value(), "pw d"), PasswordMatch::Yes);
    EXPECT_EQ(d["group"].str_value(), "operators");
    EXPECT_EQ(d["enabled"].int_value(), 0);
    EXPECT_EQ(d["created"].int_value(), 5000);
    EXPECT_EQ(d["modified"].int_value(), 5000);
    EXPECT_EQ(d["login"].int_value(), 0);
    // Loading the file into a separate tree proves that the save reached the disk and did not stop
    // at the tree in memory.
    GodNode reread;
    ASSERT_TRUE(god_load(UsersFile(), reread));
    EXPECT_EQ(reread["users"]["dave"]["group"].str_value(), "operators");
    struct stat st {};
    ASSERT_EQ(::stat(UsersFile().c_str(), &st), 0);
    // The mask drops the file type bits and keeps the permissions; 0600 lets only the owner read
    // and write the password hashes.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// With all three password fields blank the stored hash must stay the same string. The profile and
// the enabled flag do follow the form, because a superuser is saving, and the creation time keeps
// the fixture's 1000.
TEST_F(AdminFixture, EditWithoutPasswordsChangesOnlyTheIdentityAndTheTime)
{
    AdminSession s = Session("alice");
    const std::string stored = Account("bob")["password"].str_value();
    AdministratorForm f{false, false, "bob", "bob", "Robert", "", "", "", "superusers", 0};
    ASSERT_EQ(SaveAdministrator(s, f), 0) << Texts();
    GodNode& b = Account("bob");
    EXPECT_EQ(b["fullname"].str_value(), "Robert");
    EXPECT_EQ(b["password"].str_value(), stored);
    EXPECT_EQ(b["group"].str_value(), "superusers");
    EXPECT_EQ(b["enabled"].int_value(), 0);
    EXPECT_EQ(b["modified"].int_value(), 5000);
    EXPECT_EQ(b["created"].int_value(), 1000);
}

// Alice's stored password is a bare SHA-1 without the hash prefix. "abc" must be accepted against
// that old form before the new password is stored in the current one.
TEST_F(AdminFixture, LegacyAccountChangingItsPasswordGetsThePbkdf2Form)
{
    AdminSession s = Session("alice");
    AdministratorForm f{false, false, "alice", "alice", "Alice", "abc", "new one", "new one", "superusers", 1};
    ASSERT_EQ(SaveAdministrator(s, f), 0) << Texts();
    const std::string stored = Account("alice")["password"].str_value();
    EXPECT_TRUE(stored.starts_with(kPasswordHashPrefix));
    EXPECT_EQ(VerifyPassword(stored, "new one"), PasswordMatch::Yes);
    EXPECT_EQ(VerifyPassword(stored, "abc"), PasswordMatch::No);
}

// Bob's form asks for the superusers profile and for a disabled account. The save succeeds, but
// both fields are ignored and keep their stored values, so an ordinary login cannot raise its own
// profile this way.
TEST_F(AdminFixture, OrdinaryLoginChangesOnlyItsNameAndPassword)
{
    AdminSession s = Session("bob");
    AdministratorForm f{false, false, "bob", "bob", "Bobby", "bobpw", "fresh", "fresh", "superusers", 0};
    ASSERT_EQ(SaveAdministrator(s, f), 0) << Texts();
    GodNode& b = Account("bob");
    EXPECT_EQ(b["fullname"].str_value(), "Bobby");
    EXPECT_EQ(b["group"].str_value(), "operators");
    EXPECT_EQ(b["enabled"].int_value(), 1);
    EXPECT_EQ(VerifyPassword(b["password"].str_value(), "fresh"), PasswordMatch::Yes);
}

// Renaming onto an existing login needs a Yes. The target then takes the form's name and profile
// but keeps its own password, and the entry renamed from stays in the tree.
TEST_F(AdminFixture, RenameOntoALoginAsksAndKeepsThatPassword)
{
    AdminSession s = Session("alice");
    const std::string stored = Account("bob")["password"].str_value();
    AdministratorForm f{false, true, "alice", "bob", "Merged", "", "", "", "operators", 1};
    // With No the save counts as failed and bob's entry is untouched; the same form is then sent
    // again with Yes.
    prompt.answers = {PROMPT_NO};
    EXPECT_EQ(SaveAdministrator(s, f), -1);
    EXPECT_EQ(Account("bob")["fullname"].str_value(), "Bob");
    prompt.answers = {PROMPT_YES};
    ASSERT_EQ(SaveAdministrator(s, f), 0) << Texts();
    EXPECT_EQ(prompt.asked.back().text, "User \"bob\" already exists, do you want to overwrite it ?");
    EXPECT_EQ(Account("bob")["fullname"].str_value(), "Merged");
    EXPECT_EQ(Account("bob")["password"].str_value(), stored);
    EXPECT_TRUE(HasAccount("alice"));
}

// What counts for the last-superuser rule is enabled members of the profile, not members as such.
// Deleting oneself is refused earlier, by a rule of its own.
TEST_F(AdminFixture, DeleteKeepsAnEnabledSuperuserAndRemovesOthers)
{
    AdminSession s = Session("alice");
    EXPECT_FALSE(DeleteAdministrator(s, "alice"));
    EXPECT_EQ(LastText(), "Cannot delete yourself.");
    EXPECT_TRUE(DeleteAdministrator(s, "bob"));
    EXPECT_FALSE(HasAccount("bob"));
    AddAccount(app.m_usersTree, "carol", MakePasswordHash("c", kIterations), "superusers", 0);
    EXPECT_TRUE(DeleteAdministrator(s, "carol"));  // disabled: alice still remains
    // dan is the only enabled superuser left: alice (disabled, still a member) may not delete him.
    AddAccount(app.m_usersTree, "dan", MakePasswordHash("d", kIterations), "superusers", 1);
    Account("alice")["enabled"].set_int(0);
    EXPECT_FALSE(DeleteAdministrator(s, "dan"));
    EXPECT_EQ(LastText(), kLastSuperuserText);
    EXPECT_TRUE(HasAccount("dan"));
}

TEST_F(AdminFixture, UsersFileThatCannotBeWrittenUndoesTheChange)
{
    // The file has to go first, since a folder cannot be created over it. A folder in its place
    // makes the write fail whatever rights the test runs with, which changed permissions would not
    // do for root.
    fs::remove(UsersFile());
    fs::create_directory(UsersFile());  // a folder takes the file's place
    AdminSession s = Session("alice");
    // The form itself is valid, so the only reason left for the save to fail is the write.
    AdministratorForm f{true, false, "", "dave", "", "", "p", "p", "operators", 1};
    EXPECT_EQ(SaveAdministrator(s, f), -1);
    EXPECT_EQ(LastText(), "Couldn't save users file");
    // After a failed write the tree must be back as it was, for a created account, a deleted one
    // and a new profile alike; otherwise memory and disk would disagree.
    EXPECT_FALSE(HasAccount("dave"));
    EXPECT_FALSE(DeleteAdministrator(s, "bob"));
    EXPECT_TRUE(HasAccount("bob"));
    EXPECT_EQ(SaveProfile(s, true, "auditors", "Audit"), -1);
    EXPECT_FALSE(app.m_usersTree["groups"].has_key("auditors"));
}

// The second argument of SaveProfile is true for a new profile and false for an edit, which is why
// "auditors" can be saved twice in a row.
TEST_F(AdminFixture, SaveProfileRules)
{
    AdminSession s = Session("alice");
    EXPECT_EQ(SaveProfile(s, true, "operators", "x"), -1);
    EXPECT_EQ(LastText(), "Profile \"operators\" already exists, please choose another name.");
    EXPECT_EQ(SaveProfile(s, true, "", "x"), -1);
    EXPECT_EQ(LastText(), "Please enter a Profile name.");
    EXPECT_EQ(SaveProfile(s, true, " lead", "x"), -1);
    EXPECT_EQ(LastText(), "First character in profile name should not be a blank");
    // The access table allows a superuser to open "superusers" for editing; the refusal comes only
    // when it is saved.
    EXPECT_EQ(SaveProfile(s, false, "superusers", "x"), -1);
    EXPECT_EQ(SaveProfile(s, true, "auditors", "Audit"), 0);
    EXPECT_EQ(app.m_usersTree["groups"]["auditors"]["fullname"].str_value(), "Audit");
    EXPECT_EQ(SaveProfile(s, false, "auditors", "Auditing"), 0);
    EXPECT_EQ(app.m_usersTree["groups"]["auditors"]["fullname"].str_value(), "Auditing");
    AdminSession bob = Session("bob");
    EXPECT_EQ(SaveProfile(bob, true, "mine", ""), -1);
    GodNode reread;
    ASSERT_TRUE(god_load(UsersFile(), reread));
    EXPECT_TRUE(reread["groups"].has_key("auditors"));
}

// The password given is the right one, so the refusal can only come from the account itself. Bob's
// login shows that the same check does accept a matching password.
TEST_F(AdminFixture, CheckLoginRefusesTheCollectorAccount)
{
    app.m_usersTree["users"]["gatherlyn"]["password"].set_str(MakePasswordHash("x", kIterations));
    EXPECT_FALSE(app.CheckLogin("gatherlyn", "x"));
    EXPECT_TRUE(app.CheckLogin("bob", "bobpw"));
}

TEST(FormatTimeStamp, FollowsTheLocalZoneButNotTheLocaleNames)
{
    const char* oldTz = std::getenv("TZ");
    // The value is copied because setenv may invalidate the pointer from getenv. After that the
    // pointer serves only to tell an unset variable from an empty one, as the two can mean
    // different zones.
    const std::string saved = oldTz ? oldTz : "";
    ::setenv("TZ", "Europe/Paris", 1);
    ::tzset();
    // Paris is one hour ahead of UTC in November, so 22:13:20 becomes 23:13:20; in July it is two
    // hours ahead, and 04:26:40 becomes 06:26:40.
    EXPECT_EQ(FormatTimeStamp(1700000000), "Tue Nov 14 23:13:20 2023");
    EXPECT_EQ(FormatTimeStamp(1690000000), "Sat Jul 22 06:26:40 2023");  // summer time
    // The zone belongs to the whole process, and other tests here expect UTC texts, so it has to
    // be put back. The checks above are EXPECTs, which let the test run on to this point even when
    // they fail.
    if (oldTz)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

// The rule also covers the account being overwritten: saving bob's form onto alice would move the
// only enabled superuser to "operators". A Yes to the overwrite question does not lift it, and the
// file must still hold the old profile.
TEST_F(AdminFixture, RenameOntoTheLastEnabledSuperuserIsRefused)
{
    AdminSession s = Session("alice");
    AdministratorForm f{false, true, "bob", "alice", "Taken over", "", "", "", "operators", 1};
    prompt.answers = {PROMPT_YES};
    EXPECT_EQ(SaveAdministrator(s, f), -1);
    EXPECT_EQ(LastText(), kLastSuperuserText);
    EXPECT_EQ(Account("alice")["group"].str_value(), "superusers");
    EXPECT_EQ(Account("alice")["fullname"].str_value(), "Alice Admin");
    GodNode reread;
    ASSERT_TRUE(god_load(UsersFile(), reread));
    EXPECT_EQ(reread["users"]["alice"]["group"].str_value(), "superusers");
}

// Every change of an administrator or a profile is in the history once it is written (module
// "Configuration", the login or the profile); one refused or not written is recorded as its
// attempt; input refused in words records nothing.
TEST_F(AdminFixture, EveryChangeIsRecordedOnceWrittenOrAsItsAttempt)
{
    // Declared before the hooks guard, so the list outlives the hook that writes to it by
    // reference.
    std::vector<std::string> lines;
    // Starts from the hooks in force and replaces only the history one, so the others go on
    // working as before.
    ConfigHooks hooks = configHooks();
    hooks.addHistory = [&lines](int action, const std::string& module, const std::string& item, const std::string&) {
        lines.push_back(std::to_string(action) + " " + module + " " + item);
    };
    // This local hides the fixture's member of the same name; that member still keeps the scripted
    // prompt in place.
    ConfigHooksGuard guard(hooks);
    AdminSession s = Session("alice");
    AdministratorForm f{true, false, "", "dave", "", "", "p", "p", "operators", 1};
    ASSERT_EQ(SaveAdministrator(s, f), 0) << Texts();
    f = AdministratorForm{false, false, "dave", "dave", "Dave", "", "", "", "operators", 1};
    ASSERT_EQ(SaveAdministrator(s, f), 0) << Texts();
    ASSERT_TRUE(DeleteAdministrator(s, "dave")) << Texts();
    ASSERT_EQ(SaveProfile(s, true, "auditors", "Audit"), 0) << Texts();
    ASSERT_TRUE(DeleteProfile(s, "auditors")) << Texts();
    EXPECT_FALSE(DeleteAdministrator(s, "alice"));  // refused: oneself
    EXPECT_EQ(SaveProfile(s, true, "", "x"), -1);     // no name: said, nothing recorded
    fs::remove(UsersFile());
    fs::create_directory(UsersFile());  // a folder takes the file's place
    EXPECT_EQ(SaveProfile(s, true, "auditors", "Audit"), -1);
    EXPECT_FALSE(DeleteAdministrator(s, "bob"));
    // Nine calls give eight lines, because the profile without a name records nothing. Traced
    // against the calls, 0, 2 and 4 are a written create, edit and delete; 1 is the create that
    // could not be written, and 5 is a delete either refused (alice) or not written (bob).
    EXPECT_EQ(lines, (std::vector<std::string>{"0 Configuration dave", "2 Configuration dave", "4 Configuration dave",
                                               "0 Configuration auditors", "4 Configuration auditors",
                                               "5 Configuration alice", "1 Configuration auditors",
                                               "5 Configuration bob"}));
}

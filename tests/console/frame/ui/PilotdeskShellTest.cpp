// Start-up, login, single instance, close, log-off and the configuration
// commands of the console, driven offscreen with scripted dialogs.

#include "support/TestPaths.h"
#include "ShellTestSupport.h"

#include "common/config/ConfAccess.h"
#include "common/config/ConfigHooks.h"
#include "common/config/GodLoad.h"
#include "common/platform/SettingsStore.h"
#include "common/platform/SingleInstance.h"
#include "console/frame/CommandIds.h"
#include "console/frame/RememberedLogin.h"
#include "console/frame/ui/CAboutDlg.h"
#include "console/frame/ui/CChoiceMsgBox.h"
#include "console/frame/ui/CLeftView.h"
#include "console/frame/SharedHelpers.h"
#include "console/frame/ui/CMainFrame.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QProcess>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>

#include <sys/stat.h>

#include <algorithm>
#include <thread>

using namespace shelltest;

namespace {

// A main file with a syntax error in the middle.
const char* const kDamagedMain = "smp( \"__root__\", 0, superusers:2 ) {\r\n"
                                 "\tsmp( \"process\", 0, superusers:2 ) {\r\n"
                                 "\t\tint( \"answer\" 0 superusers:2 = 1\r\n"
                                 "\t}\r\n"
                                 "}\r\n";

// Keeps the texts in the order the boxes were asked, so a test can compare a whole sequence of
// message boxes with one vector. Captions, button labels and icons are dropped and need their own
// checks on prompt.asked.
std::vector<std::string> Texts(const ScriptedPrompt& prompt)
{
    std::vector<std::string> texts;
    for (const auto& r : prompt.asked)
        texts.push_back(r.text);
    return texts;
}

// Whether `text` is the loader's text about the damaged main file `main`: the reader's reason
// (the file, its line, what it expected), where the file is kept, then `tail`.
::testing::AssertionResult IsDamagedMainText(const std::string& asked, const std::string& main, const std::string& tail)
{
    // The line that dates the backup, before the question, is left out of the comparison.
    std::string text = asked;
    // rfind takes the last sentence that starts this way. It is cut only if " was saved on "
    // stands between its start and its end; a search that finds nothing returns npos, which is
    // never below end, so other wording stays in the text and is compared.
    if (const size_t at = text.rfind("The backup configuration \""); at != std::string::npos) {
        // The stop must be followed directly by a line break, so the dots inside a file name such
        // as "TessaronConfiguration.pgcf" do not end the sentence early. The erase length end + 2
        // - at takes these two characters along, which leaves the kept-file line directly in front
        // of the tail.
        const size_t end = text.find(".\n", at);
        if (end != std::string::npos && text.find(" was saved on ", at) < end)
            text.erase(at, end + 2 - at);
    }
    // The head ends with the colon after the path. The line number and the rest of the reader's
    // reason may vary; only the word "expecting" has to turn up somewhere.
    const std::string head = "Error loading configuration.\n" + main + ":";
    const std::string kept = "The file is kept as \"" + main + ".damaged\".\n";
    // The size is tested before the two compares because the sizes are unsigned: for a shorter
    // text the subtraction would wrap to a huge position and compare would throw. With an empty
    // tail the first compare matches trivially, and the text must then end with the kept-file line
    // itself.
    if (text.rfind(head, 0) != 0 || text.find("expecting") == std::string::npos ||
        text.size() < kept.size() + tail.size() || text.compare(text.size() - tail.size(), tail.size(), tail) != 0 ||
        text.compare(text.size() - tail.size() - kept.size(), kept.size(), kept) != 0)
        return ::testing::AssertionFailure() << "not the damaged main file's text: " << text;
    return ::testing::AssertionSuccess();
}

// Counts the top-level items and their direct children only; a third level would not be counted.
// Two top-level items with 3 and 0 children give (1 + 3) + (1 + 0) = 5.
int TopLevelAndChildCount(QTreeWidget* tree)
{
    int n = 0;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        n += 1 + tree->topLevelItem(i)->childCount();
    return n;
}

} // namespace

TEST_F(ShellFixture, StartUpLogsInLoadsTheConfigurationAndSelectsFilters)
{
    // Written before the start, so that its absence further down shows that the start-up itself
    // empties res/tmp.
    WriteAll(install + "/res/tmp/leftover.bin", "x");
    StartLoggedIn();
    CMainFrame* frame = shell->MainFrame();

    EXPECT_TRUE(frame->isMaximized() || frame->windowState() & Qt::WindowMaximized);
    EXPECT_EQ(TopLevelAndChildCount(frame->LeftView()), kNavItemCount);
    // An ASSERT, because the next line dereferences the pointer: without a current item the test
    // has to end here instead of crashing.
    ASSERT_NE(frame->LeftView()->currentItem(), nullptr);
    EXPECT_EQ(frame->LeftView()->currentItem()->text(0), QStringLiteral("Filters"));
    EXPECT_EQ(frame->LeftView()->CurrentSlot(), 15);
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Tessaron - Filters"));
    EXPECT_EQ(frame->StatusText(0), QStringLiteral("Filters"));
    EXPECT_FALSE(frame->StatusText(2).isEmpty());
    EXPECT_FALSE(frame->StatusText(3).isEmpty());
    EXPECT_EQ(app->m_currentView, "Filters");

    // The configuration was loaded under "godlock" and the profile acts on it.
    EXPECT_EQ(g_god["process"]["answer"].int_value(), 42);
    // Two identities are kept apart: the configuration acts under the profile "superusers", while
    // the application remembers the login name "admin".
    EXPECT_EQ(g_god.user(), "superusers");
    EXPECT_EQ(app->m_login, "admin");
    for (const char* file : {"tsr_job.gcf", "tsr_equip.gcf", "tsr_graph.gcf", "tsr_requester.gcf", "tsr_alert.gcf",
                             "tsr_admin.gcf", "tsr_logs.gcf"})
        EXPECT_TRUE(fs::exists(Cfg(file))) << file;
    for (const char* folder : {"LogFiles", "Charts", "Graphs", "Reports", "Alerts"})
        EXPECT_TRUE(fs::is_directory(install + "/res/" + folder)) << folder;
    EXPECT_FALSE(fs::exists(install + "/res/tmp/leftover.bin"));
    // The machine key got its defaulted folder values written back.
    const std::string machine = ReadAll(Root() + "/machine.ini");
    EXPECT_NE(machine.find("ConfigPath=" + install + "/cfg"), std::string::npos);
    // The remembered login keeps the name only.
    SettingsStore store;
    auto lli = store.readBinary(SettingsHive::User, kProgramKeyPath, "LLI");
    // Stops the test if nothing was remembered, since the optional is dereferenced on the next
    // line.
    ASSERT_TRUE(lli);
    EXPECT_EQ(DecodeRememberedLogin(*lli), "admin");
    // The login dialog is answered through the dialog scripts and does not appear here. An empty
    // list therefore means that the whole start needed no message box.
    EXPECT_TRUE(prompt.asked.empty());
}

TEST_F(ShellFixture, AFolderPreparedBySetupStartsWithoutAnyQuestion)
{
    // The preparation of ./run.sh: its files load cleanly through the real loader.
    const std::string prepared = Root() + "/prepared";
    // The setup program runs as a real process with its own copy of the environment. The variables
    // inserted here reach only that child; this process is pointed at the prepared settings file
    // separately, by the setenv further down.
    QProcess setup;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TESSARON_MACHINE_CONFIG"), QString::fromStdString(Root() + "/prepared.ini"));
    env.insert(QStringLiteral("TESSARON_ADMIN_PASSWORD"), QStringLiteral("first-pw"));
    setup.setProcessEnvironment(env);
    setup.start(QString::fromUtf8(TESS_BINARY_DIR) + QStringLiteral("/console/pilotdesk-setup"), {QString::fromStdString(prepared)});
    // waitForFinished also returns false when the program could not be started at all, so a
    // missing binary stops the test here and not at a misleading exit code.
    ASSERT_TRUE(setup.waitForFinished(60000));
    ASSERT_EQ(setup.exitCode(), 0) << setup.readAllStandardError().toStdString();
    ::setenv("TESSARON_MACHINE_CONFIG", (Root() + "/prepared.ini").c_str(), 1);
    // Has to come after the setenv above: the start reads the machine settings through that
    // variable and would otherwise use the fixture's own installation.
    StartLoggedIn(QStringLiteral("admin"), QStringLiteral("first-pw"));
    EXPECT_TRUE(prompt.asked.empty());
    // Shows that the console really started from prepared.ini; with the fixture's machine.ini the
    // path would lie under another folder.
    EXPECT_EQ(app->ConfigPath, prepared + "/cfg");
    EXPECT_TRUE(g_fieldsGod.has_key("Field_List"));
    EXPECT_TRUE(g_god.has_key("environment"));
    for (const char* file : kConfigTreeFiles)
        EXPECT_TRUE(fs::exists(prepared + "/cfg/" + file)) << file;
}

// Two scripted answers stand for two rounds of the same login: the first is refused, the second
// inspects the reopened dialog, corrects the password and goes on. The start must then succeed as
// if the first attempt had not happened.
TEST_F(ShellFixture, WrongPasswordReopensTheDialogWithTheInvalidStatus)
{
    shell = std::make_unique<PilotdeskShell>(*app, Options());
    answers.push_back(Login("admin", "nope"));
    answers.push_back([](QDialog& d) {
        // The cast to a reference throws std::bad_cast if another kind of dialog turns up, so a
        // changed order of dialogs fails the test at this point.
        auto& dlg = dynamic_cast<CLoginDlg&>(d);
        // The script plays both the dialog's opening and the person: it runs OnInitDialog before
        // it reads or sets a field, ends the dialog with OnOK, and hands back result() as the
        // outcome.
        dlg.OnInitDialog();
        EXPECT_EQ(dlg.StatusLabel()->text(), QStringLiteral("Invalid login or password."));
        // Only the login name is remembered, never the password.
        EXPECT_EQ(dlg.RememberBox()->text(), QStringLiteral("Remember authentication information (login)"));
        EXPECT_EQ(dlg.LoginEdit()->text(), QStringLiteral("admin"));
        EXPECT_EQ(dlg.PasswordEdit()->text(), QStringLiteral("nope"));
        // isVisibleTo asks whether the button would show if the dialog were shown, so the check
        // does not depend on the dialog being on the screen.
        EXPECT_FALSE(dlg.NoButton()->isVisibleTo(&dlg));
        EXPECT_EQ(dlg.FirstButton()->text(), QStringLiteral("OK"));
        dlg.PasswordEdit()->setText(QStringLiteral("s3cret"));
        dlg.OnOK();
        return dlg.result();
    });
    ASSERT_EQ(shell->InitInstance(), PilotdeskShell::Start::Run);
    // One dialog for the refused attempt and one for the accepted attempt; a third would mean that
    // the corrected password was refused too.
    EXPECT_EQ(dialogsShown, 2);
    EXPECT_TRUE(prompt.asked.empty());  // a wrong password shows no message box
}

// Unlike a wrong password, which only changes the status line of the dialog, a disabled account is
// refused with a message box. The login then comes up again, and the second script cancels it.
TEST_F(ShellFixture, DisabledAccountIsRefusedAndCancelEndsTheProgram)
{
    shell = std::make_unique<PilotdeskShell>(*app, Options());
    answers.push_back(Login("off", "pw"));
    answers.push_back(Press(CLoginDlg::ResultCancel));
    EXPECT_EQ(shell->InitInstance(), PilotdeskShell::Start::Exit);
    // Cancelling the login is an ordinary end and gives 0; a start that fails on its settings
    // gives 1, as in MissingResultFolderStopsTheStart.
    EXPECT_EQ(shell->ExitCode(), 0);
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text, "This account is disabled");
    EXPECT_EQ(prompt.asked[0].caption, "Tessaron");
    // The refused name must not stay behind as the logged-in user.
    EXPECT_TRUE(app->m_login.empty());
}

TEST_F(ShellFixture, LegacyDigestLogsInAndIsUpgraded)
{
    StartLoggedIn(QStringLiteral("old"), QStringLiteral("abc"));
    const std::string users = ReadAll(Cfg("tsr_users.gcf"));
    // The digest the account had before must be gone from the file after one successful login, and
    // an entry in the pbkdf2-sha256 form must be there. The person logging in does nothing extra
    // for the change.
    EXPECT_EQ(users.find("a9993e364706816aba3e25717850c26c9cd0d89d"), std::string::npos);
    EXPECT_NE(users.find("pbkdf2-sha256$"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(::stat(Cfg("tsr_users.gcf").c_str(), &st), 0);
    // The mask drops the file type bits of st_mode and leaves the permissions. The rewritten user
    // file must be readable and writable by its owner only, so a save that creates the file anew
    // has to set the mode again.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ShellFixture, RememberedNameIsOfferedAndForgottenWhenUnticked)
{
    StartLoggedIn();
    // A full restart within one process: the exit runs first, then the shell is destroyed, and
    // only then is the application object replaced. The shell was built on a reference to *app, so
    // replacing app earlier would leave it with a dangling reference.
    shell->ExitInstance(0);
    shell.reset();
    app = std::make_unique<CPilotdeskGUIApp>();
    shell = std::make_unique<PilotdeskShell>(*app, Options());
    answers.push_back([](QDialog& d) {
        auto& dlg = dynamic_cast<CLoginDlg&>(d);
        dlg.OnInitDialog();
        EXPECT_EQ(dlg.LoginEdit()->text(), QStringLiteral("admin"));
        // Only the name comes back from the earlier session; the password has to be typed again.
        EXPECT_TRUE(dlg.PasswordEdit()->text().isEmpty());
        dlg.PasswordEdit()->setText(QStringLiteral("s3cret"));
        // Unticking alone does not forget the name. It takes effect with the accepted login, after
        // which the stored value is missing altogether and not merely empty.
        dlg.RememberBox()->setChecked(false);
        dlg.OnOK();
        return dlg.result();
    });
    ASSERT_EQ(shell->InitInstance(), PilotdeskShell::Start::Run);
    SettingsStore store;
    EXPECT_FALSE(store.readBinary(SettingsHive::User, kProgramKeyPath, "LLI"));
}

TEST_F(ShellFixture, MissingResultFolderStopsTheStart)
{
    // Replaces the fixture's machine settings before the shell is built. ResultPath and
    // RealConfigPath point below a "gone" folder that the test does not create, while InstallPath
    // stays valid, so the result folder is what makes the start fail.
    WriteAll(Root() + "/machine.ini", "[SOFTWARE\\Tessaron\\Pilotdesk]\r\nInstallPath=" + install +
                                          "\r\nResultPath=" + install + "/gone\r\nRealConfigPath=" + install +
                                          "/gone/Tmp\r\n");
    shell = std::make_unique<PilotdeskShell>(*app, Options());
    EXPECT_EQ(shell->InitInstance(), PilotdeskShell::Start::Exit);
    EXPECT_EQ(shell->ExitCode(), 1);
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text, "Error: config initialization failed (incorrect registry keys)");
    // The folders are checked before the login, so nobody is asked for a password by a console
    // that cannot start.
    EXPECT_EQ(dialogsShown, 0);
}

// With -Embedding the start returns Exit with code 0, although nothing failed and nobody
// cancelled. No main window is made on this path, so MainFrame() is null and code that runs after
// such a start must not use it.
TEST_F(ShellFixture, AutomationSwitchShowsNoWindowAndNoLogin)
{
    auto options = Options();
    options.arguments = {QStringLiteral("pilotdesk"), QStringLiteral("-Embedding")};
    shell = std::make_unique<PilotdeskShell>(*app, options);
    EXPECT_EQ(shell->InitInstance(), PilotdeskShell::Start::Exit);
    EXPECT_EQ(shell->ExitCode(), 0);
    EXPECT_EQ(shell->MainFrame(), nullptr);
    EXPECT_EQ(dialogsShown, 0);
}

TEST_F(ShellFixture, SecondStartRaisesTheFirstWindowAndEndsWithZero)
{
    // The first console lives in this test process and the second is the real program. The lock
    // and the request to raise the window thus cross a process border, as they do in use.
    StartLoggedIn();
    const QString program = QString::fromUtf8(TESS_BINARY_DIR) + QStringLiteral("/console/pilotdesk");
    ASSERT_TRUE(QFileInfo::exists(program));
    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child opens its own connection to the window system; the offscreen platform lets it run
    // on a machine without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The same installation: its machine settings and its lock.
    env.insert(QStringLiteral("TESSARON_MACHINE_CONFIG"), QString::fromStdString(Root() + "/machine.ini"));
    second.setProcessEnvironment(env);
    second.start(program, {});
    ASSERT_TRUE(second.waitForStarted(10000));
    // qWaitFor keeps the event loop of this process turning while the second console runs, so the
    // first one can react to it. A blocking waitForFinished would stop the first console's event
    // handling for that time.
    EXPECT_TRUE(QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(second.readAllStandardOutput().toStdString(),
              "The console is already running; its window was brought to the front.\n");
    // The request is handled by the first console's event loop and may arrive after the second
    // process has ended, so it is waited for and not read at once. Exactly one request is
    // expected.
    EXPECT_TRUE(QTest::qWaitFor([&] { return shell->RaiseRequests() == 1; }, 5000));
}

// Two installations of one user (two machine settings files, as TESSARON_INSTALL_DIR makes them):
// each has its own console lock and its own remembered login; the first keeps working as before.
TEST_F(ShellFixture, EachInstallationHasItsOwnConsoleAndRememberedLogin)
{
    const std::string first = Root() + "/machine.ini";
    const std::string second = Root() + "/second.ini";
    // Both settings files name the same install folder. The differing lock names checked below
    // therefore come from the settings file in use, not from the folder.
    WriteAll(second, "[SOFTWARE\\Tessaron\\Pilotdesk]\r\nInstallPath=" + install + "\r\n");
    StartLoggedIn();   // the first installation; "admin" remembered
    // The name is worked out while the variable still points to the first settings file; after the
    // switch the same call gives the second installation's name.
    const std::string firstLock = PilotdeskShell::InstallationInstanceName("Tessaron_event");
    {
        // While the first console runs, the second installation's console may start...
        ::setenv("TESSARON_MACHINE_CONFIG", second.c_str(), 1);
        const std::string secondLock = PilotdeskShell::InstallationInstanceName("Tessaron_event");
        EXPECT_NE(secondLock, firstLock);
        // Both trial locks live only inside this block, so they are gone before a console is
        // started for the second installation further down.
        SingleInstanceLock other(secondLock);
        EXPECT_EQ(other.tryAcquire(), SingleInstanceLock::State::Acquired);
        // ...and a second console of the first one may not.
        SingleInstanceLock same(firstLock);
        EXPECT_EQ(same.tryAcquire(), SingleInstanceLock::State::AlreadyRunning);
        ::setenv("TESSARON_MACHINE_CONFIG", first.c_str(), 1);
    }
    shell->ExitInstance(0);
    shell.reset();

    // The second installation offers no login of the first; it remembers its own.
    ::setenv("TESSARON_MACHINE_CONFIG", second.c_str(), 1);
    app = std::make_unique<CPilotdeskGUIApp>();
    // The value belongs to the application object, so it has to be set again on each new one
    // before its login.
    app->m_passwordIterations = 1000;
    shell = std::make_unique<PilotdeskShell>(*app, Options());
    answers.push_back([](QDialog& d) {
        auto& dlg = dynamic_cast<CLoginDlg&>(d);
        dlg.OnInitDialog();
        EXPECT_TRUE(dlg.LoginEdit()->text().isEmpty());
        dlg.LoginEdit()->setText(QStringLiteral("ops"));
        dlg.PasswordEdit()->setText(QStringLiteral("ops-pw"));
        // Ticked explicitly, so that the second installation certainly stores a name of its own.
        // The last part then shows that this did not overwrite the "admin" kept for the first one.
        dlg.RememberBox()->setChecked(true);
        dlg.OnOK();
        return dlg.result();
    });
    ASSERT_EQ(shell->InitInstance(), PilotdeskShell::Start::Run);
    shell->ExitInstance(0);
    shell.reset();

    // The first installation still offers its own.
    ::setenv("TESSARON_MACHINE_CONFIG", first.c_str(), 1);
    app = std::make_unique<CPilotdeskGUIApp>();
    app->m_passwordIterations = 1000;
    shell = std::make_unique<PilotdeskShell>(*app, Options());
    answers.push_back([](QDialog& d) {
        auto& dlg = dynamic_cast<CLoginDlg&>(d);
        dlg.OnInitDialog();
        EXPECT_EQ(dlg.LoginEdit()->text(), QStringLiteral("admin"));
        dlg.PasswordEdit()->setText(QStringLiteral("s3cret"));
        dlg.OnOK();
        return dlg.result();
    });
    ASSERT_EQ(shell->InitInstance(), PilotdeskShell::Start::Run);
}

// The shared user file of an older release goes to the first installation that starts, once.
TEST_F(ShellFixture, TheSharedUserFileOfAnOlderReleaseGoesToOneInstallation)
{
    if (fs::exists("/etc/tessaron/machine.ini"))
        GTEST_SKIP() << "this machine has the default installation, whose file user.ini is";
    const fs::path shared = Root() + "/xdg/tessaron/user.ini";
    // A store opened on explicit paths writes the remembered login where an older release kept it.
    // This has to happen before the console starts, because the start is what takes the file over.
    SettingsStore old(Root() + "/machine.ini", shared);
    ASSERT_TRUE(old.writeBinary(SettingsHive::User, kProgramKeyPath, "LLI", EncodeRememberedLogin("admin")));
    answers.push_back([](QDialog& d) {
        auto& dlg = dynamic_cast<CLoginDlg&>(d);
        dlg.OnInitDialog();
        EXPECT_EQ(dlg.LoginEdit()->text(), QStringLiteral("admin"));
        dlg.PasswordEdit()->setText(QStringLiteral("s3cret"));
        dlg.OnOK();
        return dlg.result();
    });
    shell = std::make_unique<PilotdeskShell>(*app, Options());
    ASSERT_EQ(shell->InitInstance(), PilotdeskShell::Start::Run);
    // The file is moved, not copied: the shared one is gone, the installation's own exists, and a
    // further call finds nothing left to adopt and returns false. A second installation can
    // therefore not take over the same login.
    EXPECT_FALSE(fs::exists(shared));
    EXPECT_TRUE(fs::exists(SettingsStore::defaultUserFile()));
    EXPECT_FALSE(SettingsStore::adoptSharedUserFile());
}

TEST_F(ShellFixture, SaveQuestionAtCloseYesSavesAndKeepsThePreviousFile)
{
    StartLoggedIn();
    // Read before the change and the save, because after the save this content is expected only
    // under the .pgcf name.
    const std::string before = ReadAll(Cfg("TessaronConfiguration.gcf"));
    // Changes the configuration in memory only. The difference from the file is what gives the
    // save question something to ask about.
    g_god["process"]["answer"].set_int(43);
    answers.push_back([](QDialog& d) {
        auto& dlg = dynamic_cast<CLoginDlg&>(d);
        dlg.OnInitDialog();
        // The question reuses the login dialog class in another mode: the status line holds the
        // question, the name is shown but locked, and the first button reads Yes where a login has
        // OK.
        EXPECT_EQ(dlg.StatusLabel()->text(), QStringLiteral("Do you want to save your configuration ?"));
        EXPECT_FALSE(dlg.LoginEdit()->isEnabled());
        EXPECT_EQ(dlg.LoginEdit()->text(), QStringLiteral("admin"));
        EXPECT_EQ(dlg.FirstButton()->text(), QStringLiteral("Yes"));
        dlg.OnOK();
        return dlg.result();
    });
    EXPECT_TRUE(shell->MainFrame()->close());
    EXPECT_EQ(ReadAll(Cfg("TessaronConfiguration.pgcf")), before);
    // The file is loaded into a separate node, so the 43 is proved to be on disk; g_god would show
    // it even if nothing had been written.
    GodNode saved;
    ASSERT_TRUE(god_load(Cfg("TessaronConfiguration.gcf"), saved));
    EXPECT_EQ(saved["process"]["answer"].int_value(), 43);
    // The tree was reset to its root item.
    EXPECT_EQ(shell->MainFrame()->LeftView()->SlotCount(), 1);
}

// Runs the two answers that do not save, one after the other on the same window. Cancel must
// refuse the close and leave the window, the tree and the host cache alone; No must close and
// clean up, still without writing. The .pgcf file appears only with a save, so its absence shows
// both times that none took place.
TEST_F(ShellFixture, SaveQuestionAtCloseCancelKeepsEverything)
{
    StartLoggedIn();
    bool cacheDeleted = false;
    Modules().deleteHostStatusCache = [&] { cacheDeleted = true; };
    g_god["process"]["answer"].set_int(43);  // a change not saved: the question is asked
    answers.push_back(Press(CLoginDlg::ResultCancel));
    // close() returning false is how the refusal reaches the caller. The clean-up, seen here
    // through deleteHostStatusCache, must therefore wait until the answer is known.
    EXPECT_FALSE(shell->MainFrame()->close());
    EXPECT_TRUE(shell->MainFrame()->isVisible());
    EXPECT_EQ(shell->MainFrame()->LeftView()->SlotCount(), kNavItemCount);
    EXPECT_FALSE(cacheDeleted);
    EXPECT_FALSE(fs::exists(Cfg("TessaronConfiguration.pgcf")));

    answers.push_back(Press(CLoginDlg::ResultNo));
    EXPECT_TRUE(shell->MainFrame()->close());
    EXPECT_TRUE(cacheDeleted);
    EXPECT_FALSE(fs::exists(Cfg("TessaronConfiguration.pgcf")));
}

// A profile that may change nothing in the configuration has nothing to save: its log off goes
// straight to the login and its close asks nothing; neither writes the main file. An
// administrator who logs in after it is asked again.
TEST_F(ShellFixture, AProfileThatMayChangeNothingIsNotAskedToSave)
{
    // Builds a main file in which the root and all six trees grant rights to "superusers" only.
    // The "operators" profile of the user "ops" is named nowhere, so it may change nothing.
    std::string main = "smp( \"__root__\", 0, superusers:2 ) {\r\n";
    for (const char* tree : {"Logs", "alert", "environment", "graph", "process", "requester"})
        main += std::string("\tsmp( \"") + tree + "\", 0, superusers:2 ) {\r\n\t}\r\n";
    main += "}\r\n";
    WriteAll(Cfg("TessaronConfiguration.gcf"), main);
    StartLoggedIn(QStringLiteral("ops"), QStringLiteral("ops-pw"));
    ASSERT_EQ(app->m_profile, "operators");

    answers.push_back([](QDialog& d) {
        auto& dlg = dynamic_cast<CLoginDlg&>(d);
        EXPECT_EQ(dlg.Mode(), CLoginDlg::LoginMode) << "a save question came first";
        // Login() returns a script, not a result; it is run at once on the dialog at hand, after
        // the mode has been checked.
        return Login("ops", "ops-pw")(d);
    });
    shell->MainFrame()->OnCommand(cmd::ID_CONF_LOGOFF);
    // The one queued script was used up, so the log-off did lead to a login. Together with the
    // count of two dialogs this leaves no room for a save question in between.
    EXPECT_TRUE(answers.empty());
    EXPECT_EQ(app->m_profile, "operators");
    EXPECT_EQ(dialogsShown, 2);  // the two logins

    EXPECT_TRUE(shell->MainFrame()->close());
    EXPECT_EQ(dialogsShown, 2);
    EXPECT_TRUE(prompt.asked.empty());
    // Compared byte for byte with the text written above, so even a save that rewrites the same
    // content in another layout would be noticed.
    EXPECT_EQ(ReadAll(Cfg("TessaronConfiguration.gcf")), main);
    EXPECT_FALSE(fs::exists(Cfg("TessaronConfiguration.pgcf")));
}

// Exit and Log off while a job runs ask first: Cancel stays (nothing stopped, still logged in);
// Stop asks the runs to stop and goes on once none runs.
TEST_F(ShellFixture, ExitAndLogOffWhileJobsRunAskToWaitStopOrStay)
{
    StartLoggedIn();
    bool running = true;
    int stops = 0;
    // The hooks read local variables by reference, so the test can switch the jobs on and off
    // while the console asks. They are taken out again at the end of the test, before these
    // variables go out of scope.
    Modules().isAnyJobRunning = [&] { return running; };
    Modules().runningJobs = [&] { return running ? std::vector<std::string>{"nightly"} : std::vector<std::string>{}; };
    Modules().stopAllJobs = [&] {
        ++stops;
        // The stop takes effect at once here, so the console's wait for the last run to end is
        // over straight away.
        running = false;
    };
    const std::string question =
        "These jobs are running:\nnightly\nExit once they have ended (Wait), stop them now (Stop: each run is "
        "recorded as stopped at the step it reached), or stay (Cancel) ?";
    // Answers to a box with its own labels are indexes into those labels: 0 is Wait, 1 is Stop and
    // 2 is Cancel.
    prompt.answers = {2};   // Cancel
    EXPECT_FALSE(shell->MainFrame()->close());
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text, question);
    EXPECT_EQ(prompt.asked[0].labels, (std::vector<std::string>{"Wait", "Stop", "Cancel"}));
    EXPECT_EQ(prompt.asked[0].icon, PromptIcon::Warning);
    EXPECT_EQ(stops, 0);
    // Log off, Cancel: still logged in, no login dialog.
    const int dialogs = dialogsShown;
    prompt.answers = {2};
    shell->MainFrame()->OnCommand(cmd::ID_CONF_LOGOFF);
    ASSERT_EQ(prompt.asked.size(), 2u);
    // rfind with position 0 can match only at the very start, so this is a starts-with test. The
    // log-off has its own wording after the shared list of jobs.
    EXPECT_EQ(prompt.asked[1].text.rfind("These jobs are running:\nnightly\nLog off once they have ended", 0), 0u);
    EXPECT_EQ(dialogsShown, dialogs);
    EXPECT_EQ(stops, 0);
    // Exit, Stop: the runs are stopped, and the console goes on closing once none runs (to the
    // question to save, answered No).
    prompt.answers = {1};
    answers.push_back(Press(CLoginDlg::ResultNo));
    EXPECT_TRUE(shell->MainFrame()->close());
    EXPECT_EQ(stops, 1);
    // One question for each of the three commands; after Stop the question about running jobs must
    // not come back.
    EXPECT_EQ(prompt.asked.size(), 3u);
    // Drops the No if it was not used, so the queue is empty whatever the close asked.
    answers.clear();
    Modules().isAnyJobRunning = {};
    Modules().runningJobs = {};
    Modules().stopAllJobs = {};
}

TEST_F(ShellFixture, ExitEmptiesTmpDeletesTemporaryTreeFilesAndSavesHistory)
{
    StartLoggedIn();
    // Written after the start, because the start empties this folder too and would have removed
    // the file before the exit could.
    WriteAll(install + "/res/tmp/run.bin", "x");
    fs::create_directories(install + "/res/tmp/keep");
    shell->ExitInstance(0);
    EXPECT_FALSE(fs::exists(Cfg("tsr_job.gcf")));
    EXPECT_FALSE(fs::exists(install + "/res/tmp/run.bin"));
    // The exit deletes the files in tmp but leaves its subfolders standing.
    EXPECT_TRUE(fs::is_directory(install + "/res/tmp/keep"));
    EXPECT_TRUE(fs::exists(install + "/res/history.gcf"));
}

TEST_F(ShellFixture, ReloadAfterSavingLoadsTheFileJustSaved)
{
    StartLoggedIn();
    // The job engine is built anew once "godlock" is free: it reads its jobs under the lock.
    std::vector<long> godlockAtJobEngine;
    // The count of the lock is recorded at each call. A count of 1 means that nobody holds it, and
    // comparing with the one-element vector {1} also proves that the engine was built exactly once
    // in this reload.
    Modules().createJobEngine = [&] { godlockAtJobEngine.push_back(app->m_godlock->count()); };
    g_god["process"]["answer"].set_int(7);
    // "Are you sure you want to reload the configuration?", then "Save the current configuration?".
    prompt.answers = {PROMPT_YES, PROMPT_YES};
    shell->MainFrame()->OnCommand(cmd::ID_CONF_RELOAD);
    EXPECT_EQ(godlockAtJobEngine, (std::vector<long>{1}));
    // Only the first two boxes and the last are fixed; what the save reports between them is left
    // open, hence at least three.
    ASSERT_GE(prompt.asked.size(), 3u);
    EXPECT_EQ(prompt.asked[0].text, "Are you sure you want to reload the configuration?");
    EXPECT_EQ(prompt.asked[1].text, "Save the current configuration?");
    EXPECT_EQ(prompt.asked.back().text, "Configuration has been reloaded ");
    // If the reload had read the file as it was before the save, the value would be 42 again.
    // Getting 7 shows that the save was finished before the load began.
    EXPECT_EQ(g_god["process"]["answer"].int_value(), 7);
    EXPECT_EQ(shell->MainFrame()->LeftView()->currentItem()->text(0), QStringLiteral("Filters"));
    EXPECT_EQ(g_god.user(), "superusers");

    // Without saving, the file on disk comes back.
    g_god["process"]["answer"].set_int(8);
    prompt.asked.clear();
    prompt.answers = {PROMPT_YES, PROMPT_NO};
    shell->MainFrame()->OnCommand(cmd::ID_CONF_RELOAD);
    // The 8 existed only in memory and is lost with the answer No. The 7 comes from the file that
    // the first reload had saved.
    EXPECT_EQ(g_god["process"]["answer"].int_value(), 7);
}

TEST_F(ShellFixture, ReloadRefusedWhileJobsRunAndInvalidFileKeepsTheConfiguration)
{
    StartLoggedIn();
    Modules().isAnyJobRunning = [] { return true; };
    shell->MainFrame()->OnCommand(cmd::ID_CONF_RELOAD);
    // The refusal comes in place of the usual question: one box, with no answer queued for it.
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text, "Please wait for the running jobs to finish before reloading the configuration");
    Modules().isAnyJobRunning = {};

    fs::remove(Cfg("TessaronConfiguration.gcf"));  // a file that cannot be read
    prompt.asked.clear();
    // Yes to the reload, No to the save. Saving here would write the removed file anew, and the
    // load would no longer fail.
    prompt.answers = {PROMPT_YES, PROMPT_NO};
    shell->MainFrame()->OnCommand(cmd::ID_CONF_RELOAD);
    EXPECT_EQ(prompt.asked.back().text, "Error: Invalid configuration");
    // A failed load must not leave a half-replaced configuration: the old value is still there and
    // the tree still has its full set of slots.
    EXPECT_EQ(g_god["process"]["answer"].int_value(), 42);
    EXPECT_EQ(shell->MainFrame()->LeftView()->SlotCount(), kNavItemCount);
}

TEST_F(ShellFixture, LogOffThenCancelEndsWithZero)
{
    StartLoggedIn();
    bool pollerDeleted = false;
    Modules().deletePoller = [&] { pollerDeleted = true; };
    // The scripts are used in the order they were queued. A log-off first asks about saving and
    // then shows the login, so the two must not be swapped.
    answers.push_back(Press(CLoginDlg::ResultNo));      // the save question
    answers.push_back(Press(CLoginDlg::ResultCancel));  // the login
    shell->MainFrame()->OnCommand(cmd::ID_CONF_LOGOFF);
    EXPECT_TRUE(pollerDeleted);
    // Comparing with a one-element vector checks both the code and that the program was told to
    // quit only once.
    EXPECT_EQ(quitCodes, std::vector<int>{0});
    EXPECT_EQ(shell->MainFrame()->LeftView()->SlotCount(), 1);
}

TEST_F(ShellFixture, LogOffAndLogInAsAnotherUser)
{
    // Written before the start, so that the configuration certainly holds the gateway "gw-paris"
    // that is deleted below.
    WriteAll(Cfg("TessaronConfiguration.gcf"), MainConfigText(42));
    StartLoggedIn();
    // The first user's last action shows in the status bar...
    ASSERT_TRUE(conf_DeleteListItem("gw-paris", "Gateway_List", g_god.get("environment")));
    // The pane is filled through the event loop, not during the delete call itself, so the text is
    // waited for.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return shell->MainFrame()->StatusText(1) == QStringLiteral("Delete - gw-paris [Gateway]"); }, 5000));
    answers.push_back(Press(CLoginDlg::ResultNo));
    answers.push_back(Login("ops", "ops-pw"));
    shell->MainFrame()->OnCommand(cmd::ID_CONF_LOGOFF);
    EXPECT_TRUE(quitCodes.empty());
    EXPECT_EQ(app->m_profile, "operators");
    EXPECT_EQ(g_god.user(), "operators");
    EXPECT_EQ(shell->MainFrame()->LeftView()->SlotCount(), kNavItemCount);
    // ...and not in the next user's.
    QApplication::processEvents();
    // The pending events were run just before, so an update still queued from the first user's
    // session would have arrived by now and would show here.
    EXPECT_EQ(shell->MainFrame()->StatusText(1), QString());

    // Cancel in the save question (asked for a change not saved) keeps the user logged in.
    g_god["process"]["answer"].set_int(43);
    answers.push_back(Press(CLoginDlg::ResultCancel));
    shell->MainFrame()->OnCommand(cmd::ID_CONF_LOGOFF);
    EXPECT_EQ(shell->MainFrame()->LeftView()->SlotCount(), kNavItemCount);
}

TEST_F(ShellFixture, HelpOpensThePageOfTheSelectedItem)
{
    StartLoggedIn();
    CLeftView* tree = shell->MainFrame()->LeftView();
    tree->setCurrentItem(tree->ItemOfSlot(13));  // "Collectors"
    shell->MainFrame()->OnCommand(cmd::ID_CONTEXT_HELP);
    shell->MainFrame()->OnCommand(cmd::ID_HELP_CONTENTS);
    ASSERT_EQ(openedUrls.size(), 2u);
    // The page and its section are checked apart: the path names the one help file, the fragment
    // the section. Context help takes the section from the selected tree item, while the contents
    // command uses "Tessaron" whatever is selected.
    EXPECT_EQ(openedUrls[0].toLocalFile(), QString::fromStdString(install + "/html/help/Tessaron.htm"));
    EXPECT_EQ(openedUrls[0].fragment(), QStringLiteral("Collectors"));
    EXPECT_EQ(openedUrls[1].fragment(), QStringLiteral("Tessaron"));
    // The help calls are only captured, so nothing would notice if the page did not exist. This
    // looks for it in the source tree.
    EXPECT_TRUE(fs::exists(std::string(TESS_SOURCE_DIR) + "/console/res/html/help/Tessaron.htm"));
}

TEST(MainWindowGeometry, StartGeometryAndIgnoredMaximising)
{
    const QRect screen(0, 0, 1920, 1050);
    // One kept text in the order x, y, width, height, and the rectangle the window should start
    // with. When the text cannot be used, the whole available screen is expected.
    struct Case {
        const char* kept;
        QRect start;
    };
    // A text is used only if it is exactly four numbers and gives a usable window: "40,30,900" has
    // three and "700x" has a character too many. A window partly off the screen is still accepted:
    // with "-20,-10,900,700" an area of 880 by 690 stays visible. At 5000,4000 nothing would be
    // visible on a 1920 by 1050 screen.
    const Case cases[] = {
        {"40,30,900,700", QRect(40, 30, 900, 700)},
        {"", screen},                        // nothing kept yet
        {"40,30,900", screen},               // damaged
        {"40,30,900,700x", screen},
        {"40,30,100,700", screen},           // too small to use
        {"5000,4000,900,700", screen},       // off the screen
        {"-20,-10,900,700", QRect(-20, -10, 900, 700)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kept);
        EXPECT_EQ(CMainFrame::StartGeometry(c.kept, screen), c.start);
    }
    // Decides from sizes whether a request to maximise had no effect. 640 by 480 on a 1920 by 1050
    // screen plainly did not grow. 1920 by 1000 counts as maximised although it is 50 lower than
    // the screen, so a window frame or title bar must not be taken for a failure.
    EXPECT_TRUE(CMainFrame::MaximiseIgnored(QRect(0, 0, 640, 480), screen));
    EXPECT_FALSE(CMainFrame::MaximiseIgnored(QRect(0, 24, 1920, 1000), screen));   // maximised inside a frame
    EXPECT_FALSE(CMainFrame::MaximiseIgnored(screen, screen));
}

TEST_F(ShellFixture, MainWindowStartsMaximisedOverItsKeptNormalGeometry)
{
    // Stored before the window is made, because the geometry is read during the start.
    ASSERT_TRUE(WriteProgramRegString("MainWindowGeometry", "40,30,900,700"));
    {
        CMainFrame frame;
        frame.ShowAtStart();
        EXPECT_TRUE(frame.isMaximized());
        // While the window is maximised, normalGeometry is the size it returns to afterwards, so
        // the kept value has to survive the maximised start.
        EXPECT_EQ(frame.normalGeometry(), QRect(40, 30, 900, 700));
        // Maximised by the window system, or (offscreen, no window manager)
        // set to the available area by the start itself.
        const QRect area = frame.screen()->availableGeometry();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !CMainFrame::MaximiseIgnored(frame.geometry(), area); }, 3000))
            << frame.geometry().width() << "x" << frame.geometry().height() << " in " << area.width() << "x"
            << area.height();
        // The window leaves the maximised state before it is moved, so the geometry set next is
        // its normal one. That is the one the save has to write.
        frame.showNormal();
        frame.setGeometry(60, 50, 1000, 720);
        frame.SaveWindowGeometry();
    }
    EXPECT_EQ(ReadProgramRegString("MainWindowGeometry"), "60,50,1000,720");
}

TEST_F(ShellFixture, HelpWithoutABrowserNamesTheHelpFile)
{
    StartLoggedIn();
    // An empty hook takes out the fixture's capture of opened pages, so the request goes on to the
    // browser start replaced below. The call returns the hook that was there, which is put back
    // afterwards.
    const UrlHook capture = InstallUrlHook({});
    std::vector<QUrl> tried;
    const BrowserStart previous = InstallBrowserStart([&](const QUrl& url) {
        tried.push_back(url);
        // False stands for a browser that could not be started.
        return false;
    });
    prompt.asked.clear();
    shell->MainFrame()->OnCommand(cmd::ID_HELP_CONTENTS);
    // Both hooks are put back before the first ASSERT. A failing ASSERT leaves the function at
    // once, and the replaced browser start would then still refer to the local vector.
    InstallBrowserStart(previous);
    InstallUrlHook(capture);
    ASSERT_EQ(tried.size(), 1u);
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].caption, "Tessaron");
    EXPECT_EQ(prompt.asked[0].text, "No browser could be started to show the page. Open this file by hand:\n" +
                                        install + "/html/help/Tessaron.htm\nand go to its section (#Tessaron)");
}

TEST_F(ShellFixture, SaveCommandAsksAndSaves)
{
    StartLoggedIn();
    const std::string before = ReadAll(Cfg("TessaronConfiguration.gcf"));
    // The files of the single trees are removed first, so that finding them afterwards proves that
    // the save wrote each one and did not merely leave the old ones in place.
    for (const char* file : kConfigTreeFiles)
        fs::remove(Cfg(file));
    g_god["process"]["answer"].set_int(44);
    prompt.answers = {PROMPT_YES};
    shell->MainFrame()->OnCommand(cmd::ID_CONF_SAVE);
    // The question and one further box after the save, which needs no queued answer.
    ASSERT_EQ(prompt.asked.size(), 2u);
    EXPECT_EQ(prompt.asked[0].text, "Are you sure you want to save the configuration?");
    EXPECT_EQ(prompt.asked[1].caption, "Tessaron");
    EXPECT_EQ(ReadAll(Cfg("TessaronConfiguration.pgcf")), before);
    GodNode saved;
    ASSERT_TRUE(god_load_report(Cfg("TessaronConfiguration.gcf"), saved).clean());
    EXPECT_EQ(saved["process"]["answer"].int_value(), 44);
    for (const char* file : kConfigTreeFiles)
        EXPECT_TRUE(fs::exists(Cfg(file))) << file;
    GodNode job;
    ASSERT_TRUE(god_load(Cfg("tsr_job.gcf"), job));
    // A tree's own file holds the content of that tree directly: "answer" stands at the top of
    // tsr_job.gcf and not below "process" as in the main file.
    EXPECT_EQ(job["answer"].int_value(), 44);
    // The lock is free again after the save; a count left at 0 would block the next one who needs
    // it.
    EXPECT_EQ(app->m_godlock->count(), 1);
}

TEST_F(ShellFixture, DamagedMainFileYesLoadsThePreviousCopy)
{
    WriteAll(Cfg("TessaronConfiguration.gcf"), kDamagedMain);
    // The previous copy carries 41 and not the usual 42, so the value read later tells which file
    // was loaded.
    WriteAll(Cfg("TessaronConfiguration.pgcf"), MainConfigText(41));
    prompt.answers = {PROMPT_YES};
    StartLoggedIn();
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_TRUE(IsDamagedMainText(prompt.asked[0].text, Cfg("TessaronConfiguration.gcf"), "\nLoad backup configuration?"));
    EXPECT_EQ(g_god["process"]["answer"].int_value(), 41);
    EXPECT_EQ(g_god.user(), "superusers");
    // The good copy took the main file's place; the damaged file is kept aside.
    EXPECT_EQ(ReadAll(Cfg("TessaronConfiguration.gcf")), MainConfigText(41));
    EXPECT_EQ(ReadAll(Cfg("TessaronConfiguration.gcf.damaged")), kDamagedMain);
    for (const char* file : kConfigTreeFiles)
        EXPECT_TRUE(fs::exists(Cfg(file))) << file;
}

TEST_F(ShellFixture, DamagedMainFileNoThenBlankGoesOnEmptyAndKeepsTheGoodPreviousCopy)
{
    WriteAll(Cfg("TessaronConfiguration.gcf"), kDamagedMain);
    WriteAll(Cfg("TessaronConfiguration.pgcf"), MainConfigText(41));
    // No declines the backup, and 0 is the index of "Blank" in the choice that follows. The third
    // box only informs, so no answer is queued for it.
    prompt.answers = {PROMPT_NO, 0};  // no backup; Blank
    StartLoggedIn();
    ASSERT_EQ(prompt.asked.size(), 3u);
    EXPECT_TRUE(IsDamagedMainText(prompt.asked[0].text, Cfg("TessaronConfiguration.gcf"), "\nLoad backup configuration?"));
    // The choice still names the file and says why it did not load.
    EXPECT_TRUE(IsDamagedMainText(prompt.asked[1].text, Cfg("TessaronConfiguration.gcf"), "\nLoad other configuration."));
    EXPECT_EQ(prompt.asked[1].labels, (std::vector<std::string>{"Blank", "Browse", "Cancel"}));
    // What is in use is said once Blank is chosen.
    EXPECT_EQ(prompt.asked[2].text, "An empty configuration is in use: \"" + Cfg("TessaronConfiguration.gcf") +
                                        "\" did not load and nothing of it is shown.\nThe last whole copy \"" +
                                        Cfg("TessaronConfiguration.pgcf") +
                                        "\" is not replaced by a save without a question naming it, in this "
                                        "session or a later one.\nThe damaged file is kept as \"" +
                                        Cfg("TessaronConfiguration.gcf.damaged") + "\".");
    // Asked with has_key because indexing is also used to make new entries, as the set_int a few
    // lines on does. Reading the value by index would not prove that it is missing.
    EXPECT_FALSE(g_god["process"].has_key("answer"));
    EXPECT_EQ(shell->MainFrame()->LeftView()->SlotCount(), kNavItemCount);

    // The save writes the empty configuration but leaves the good copy alone.
    g_god["process"]["answer"].set_int(5);
    prompt.asked.clear();
    prompt.answers = {PROMPT_YES};
    shell->MainFrame()->OnCommand(cmd::ID_CONF_SAVE);
    // A normal save puts the old main file into the .pgcf, as SaveCommandAsksAndSaves shows. Doing
    // so here would replace the last whole copy with the damaged file.
    EXPECT_EQ(ReadAll(Cfg("TessaronConfiguration.pgcf")), MainConfigText(41));
    GodNode saved;
    ASSERT_TRUE(god_load_report(Cfg("TessaronConfiguration.gcf"), saved).clean());
    EXPECT_EQ(saved["process"]["answer"].int_value(), 5);
    // The damaged file it replaced is kept, byte for byte.
    EXPECT_EQ(ReadAll(Cfg("TessaronConfiguration.gcf.damaged")), kDamagedMain);
}

TEST_F(ShellFixture, DamagedMainFileCancelReturnsToTheLoginSayingTheLoadWasCancelled)
{
    WriteAll(Cfg("TessaronConfiguration.gcf"), kDamagedMain);
    bool alerter = false;
    // Runs only once a load has gone through, so the flag staying false shows that nothing was
    // built on a configuration that was never loaded.
    Modules().rebuildAlerter = [&] { alerter = true; };
    shell = std::make_unique<PilotdeskShell>(*app, Options());
    // No .pgcf is written in this test, so there is no backup to offer. The first box is already
    // the choice between Blank, Browse and Cancel, and 2 picks Cancel.
    prompt.answers = {2};  // Cancel
    answers.push_back(Login("admin", "s3cret"));
    answers.push_back([this](QDialog& d) {
        auto& dlg = dynamic_cast<CLoginDlg&>(d);
        dlg.OnInitDialog();
        EXPECT_EQ(dlg.StatusLabel()->text().toStdString(),
                  "Loading the configuration was cancelled: \"" + Cfg("TessaronConfiguration.gcf") +
                      "\" was not loaded. Log in again to load it.");
        return static_cast<int>(CLoginDlg::ResultCancel);
    });
    EXPECT_EQ(shell->InitInstance(), PilotdeskShell::Start::Exit);
    EXPECT_EQ(shell->ExitCode(), 0);
    ASSERT_EQ(prompt.asked.size(), 1u);
    // With the empty tail the text has to end with the line that says where the damaged file is
    // kept.
    EXPECT_TRUE(IsDamagedMainText(prompt.asked[0].text, Cfg("TessaronConfiguration.gcf"), ""));
    EXPECT_FALSE(alerter);
    // The files of the single trees are written after a successful load, so a cancelled one must
    // leave none behind.
    EXPECT_FALSE(fs::exists(Cfg("tsr_job.gcf")));
    EXPECT_EQ(ReadAll(Cfg("TessaronConfiguration.gcf")), kDamagedMain);
}

TEST_F(ShellFixture, MissingFieldsListIsReportedAndTheStartGoesOn)
{
    fs::remove(Cfg("Fields.gcf"));
    prompt.answers = {2};  // Cancel in the loader's choice
    StartLoggedIn();
    // The refusal names the file that was not read.
    const std::string kFieldsNotLoaded = "Error loading fields list.\n\"" + Cfg("Fields.gcf") +
                                         "\" was not loaded: the fields list is empty until it is repaired and the "
                                         "console is started again.";
    // The whole sequence is fixed. Here the Cancel is followed by a report and the start goes on,
    // whereas a cancelled main file leads back to the login.
    EXPECT_EQ(Texts(prompt), (std::vector<std::string>{"Error loading configuration.\n", kFieldsNotLoaded}));
    EXPECT_EQ(prompt.asked[1].caption, "Tessaron");
    EXPECT_TRUE(fs::is_directory(install + "/res/Reports"));
    EXPECT_TRUE(shell->MainFrame()->isVisible());
}

TEST_F(ShellFixture, TheGuiPromptShowsTheChoiceAndEscapeOrTheCloseBoxGiveUp)
{
    WriteAll(Cfg("TessaronConfiguration.gcf"), kDamagedMain);
    // Giving up must never count as choosing Browse. The hook fails the test if a file dialog is
    // asked for and returns no file, so the run can still end.
    InstallFileDialogHook([](const FileDialogRequest&) -> std::optional<QString> {
        ADD_FAILURE() << "Browse was chosen";
        return std::nullopt;
    });
    // Runs the whole start twice, once closing the choice with Escape and once with the close box,
    // because the two reach the dialog by different events but must give the same result.
    for (bool escape : {true, false}) {
        auto options = Options();
        // With the real prompt installed, questions come up as dialogs. They are therefore
        // answered by the scripts in the answers queue and not by prompt.answers.
        options.installGuiPrompt = true;
        shell = std::make_unique<PilotdeskShell>(*app, options);
        answers.push_back(Login("admin", "s3cret"));
        const std::string main = Cfg("TessaronConfiguration.gcf");
        answers.push_back([escape, main](QDialog& d) {
            auto* box = dynamic_cast<CChoiceMsgBox*>(&d);
            EXPECT_NE(box, nullptr);
            // The failed check above does not end the script, so the null pointer is caught here.
            // 3 lies past the three buttons 0 to 2 and chooses none of them.
            if (!box)
                return 3;
            EXPECT_EQ(box->windowTitle(), QStringLiteral("Tessaron"));
            EXPECT_TRUE(IsDamagedMainText(box->MessageLabel()->text().toStdString(), main, ""));
            EXPECT_EQ(box->Button(0)->text(), QStringLiteral("Blank"));
            EXPECT_EQ(box->Button(1)->text(), QStringLiteral("Browse"));
            EXPECT_EQ(box->Button(2)->text(), QStringLiteral("Cancel"));
            // The question comes with the arrow, not the busy cursor.
            EXPECT_EQ(QApplication::overrideCursor(), nullptr);
            // Shown by the script itself, because the key press or the close must act on an open
            // window.
            box->show();
            if (escape)
                QTest::keyClick(box, Qt::Key_Escape);
            else
                box->close();
            return box->result();
        });
        answers.push_back(Press(CLoginDlg::ResultCancel));
        EXPECT_EQ(shell->InitInstance(), PilotdeskShell::Start::Exit) << escape;
        // All three scripts were used: the login, the choice, and the login that came back after
        // giving up.
        EXPECT_TRUE(answers.empty());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        shell->ExitInstance(0);
        shell.reset();
        app = std::make_unique<CPilotdeskGUIApp>();
        app->m_passwordIterations = 1000;
    }
    // The exit has put the fixture's prompt back. The addresses are compared, so it must be the
    // same object and not just one of the same kind.
    EXPECT_EQ(&currentPrompt(), &prompt);
}

TEST_F(ShellFixture, BusyCursorFollowsTheHookAlsoFromAnotherThread)
{
    Qt::CursorShape duringLoad = Qt::ArrowCursor;
    // Called during the start, so it can look at the cursor while the load is still going on. The
    // variable begins as the arrow; if the hook never ran or no busy cursor was set, the check
    // below fails.
    Modules().rebuildAlerter = [&] {
        if (const QCursor* c = QApplication::overrideCursor())
            duringLoad = c->shape();
    };
    StartLoggedIn();
    EXPECT_EQ(duringLoad, Qt::WaitCursor);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    {
        // The thread is joined at the closing brace, so the request has been made by then. Cursors
        // belong to the GUI thread, which takes the request up later in its event loop; hence the
        // wait that follows.
        std::jthread worker([] { confSetWaitCursor(true); });
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return shell->WaitCursorShown(); }, 5000));
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    confSetWaitCursor(true);  // once shown, once ended
    // Qt keeps override cursors on a stack, so two plain calls to set one would need two calls to
    // restore. One end must be enough here, and a further end without a start must do nothing.
    confSetWaitCursor(false);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    confSetWaitCursor(false);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(ShellFixture, DeletingAListItemReachesTheHistoryLogThroughTheHook)
{
    WriteAll(Cfg("TessaronConfiguration.gcf"), MainConfigText(42));
    StartLoggedIn();
    ASSERT_TRUE(conf_DeleteListItem("gw-paris", "Gateway_List", g_god.get("environment")));
    const std::string log = ReadAll(install + "/res/history.log");
    // The fields are separated by tabs: profile and login, action, item, kind of list, and an
    // empty last field before the line end. What comes before the first tab is not compared.
    EXPECT_NE(log.find("\tsuperusers:admin\tDelete\tgw-paris\tGateway\t\r\n"), std::string::npos) << log;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return shell->MainFrame()->StatusText(1) == QStringLiteral("Delete - gw-paris [Gateway]"); }, 5000));
    // The environment's own file was written without the gateway.
    const std::string equip = ReadAll(Cfg("tsr_equip.gcf"));
    // The list itself must still be in the file. Otherwise the missing gateway could simply mean
    // that the file was empty or the whole list was lost.
    EXPECT_NE(equip.find("Gateway_List"), std::string::npos);
    EXPECT_EQ(equip.find("gw-paris"), std::string::npos);

    // After the exit the store records nothing more.
    shell->ExitInstance(0);
    // The hook is empty again, so a later change to the configuration does not call into a history
    // that has been shut down.
    EXPECT_FALSE(configHooks().addHistory);
}

// A damaged archive chosen for a restore: refused with its reason before anything is asked or
// touched (no question to save, no choice that would empty the configuration), nothing kept aside.
TEST_F(ShellFixture, RestoringADamagedArchiveIsRefusedAndTouchesNothing)
{
    StartLoggedIn();
    fs::create_directories(Cfg("arc"));
    WriteAll(Cfg("arc/bad.gcf"), kDamagedMain);
    ASSERT_EQ(ReadAll(Cfg("arc/bad.gcf")), kDamagedMain);
    InstallFileDialogHook([&](const FileDialogRequest&) -> std::optional<QString> {
        return QString::fromStdString(Cfg("arc/bad.gcf"));
    });
    const std::string before = ReadAll(Cfg("TessaronConfiguration.gcf"));
    // Tried twice, because a refusal must leave no trace that changes the next attempt: the lock
    // is free, the configuration is the same, and the same single box comes up.
    for (int attempt = 0; attempt < 2; ++attempt) {
        prompt.asked.clear();
        // If one of the questions did come up, these answers would do the damage: a save, and the
        // choice of Blank. The checks below would then notice it.
        prompt.answers = {PROMPT_YES, 0};  // never asked
        shell->MainFrame()->OnCommand(cmd::ID_RESTORE_CONFIGURATION);
        ASSERT_EQ(prompt.asked.size(), 1u);
        // The archive is not the main file: its reason is said, and nothing is kept aside.
        EXPECT_EQ(prompt.asked[0].text.rfind("Error loading configuration.\n" + Cfg("arc/bad.gcf") + ":", 0), 0u)
            << prompt.asked[0].text;
        EXPECT_TRUE(prompt.asked[0].text.ends_with("Nothing was restored: the configuration in use is kept as it is."))
            << prompt.asked[0].text;
        EXPECT_FALSE(fs::exists(Cfg("arc/bad.gcf.damaged")));
        EXPECT_TRUE(g_god["process"].has_key("answer"));
        EXPECT_EQ(g_god.user(), "superusers");
        EXPECT_EQ(shell->MainFrame()->LeftView()->SlotCount(), kNavItemCount);
        EXPECT_EQ(app->m_godlock->count(), 1);
        EXPECT_EQ(ReadAll(Cfg("TessaronConfiguration.gcf")), before);
    }
}

// Refused before anything is made: no archive folder. The archive of the configuration says so
// in the words of every refusal of a change; each archive records its attempt once.
TEST_F(ShellFixture, ArchiveAndRestoreNeedASuperuser)
{
    StartLoggedIn(QStringLiteral("ops"), QStringLiteral("ops-pw"));
    // New lines are added at the end of the log, so cutting off the earlier length leaves exactly
    // what the two commands wrote.
    const std::string historyBefore = ReadAll(install + "/res/history.log");
    shell->MainFrame()->OnCommand(cmd::ID_ARCHIVE_HISTORY);
    shell->MainFrame()->OnCommand(cmd::ID_ARCHIVE_CONFIGURATION);
    ASSERT_EQ(prompt.asked.size(), 2u);
    EXPECT_EQ(prompt.asked[0].text, "Your profile \"operators\" does not allow archiving the history.");
    EXPECT_EQ(prompt.asked[1].text, "Your profile \"operators\" does not allow archiving the configuration.");
    EXPECT_FALSE(fs::exists(Cfg("arc")));
    const std::string added = ReadAll(install + "/res/history.log").substr(historyBefore.size());
    // One attempt each: the history's archive under "History", the configuration's under "Archive".
    EXPECT_EQ(std::count(added.begin(), added.end(), '\n'), 2) << added;
    EXPECT_NE(added.find("\toperators:ops\tModify Attempt\tHistory\tConfiguration"), std::string::npos) << added;
    EXPECT_NE(added.find("\toperators:ops\tModify Attempt\tArchive"), std::string::npos) << added;
}

TEST_F(ShellFixture, ArchiveConfigurationAndRestoreIt)
{
    StartLoggedIn();
    // One hook serves both commands: the archive writes the file it names and the restore reads
    // the same one. In both cases the dialog has to open in the arc folder.
    InstallFileDialogHook([&](const FileDialogRequest& r) -> std::optional<QString> {
        EXPECT_EQ(r.folder, QString::fromStdString(Cfg("arc/")));
        return QString::fromStdString(Cfg("arc/copy.gcf"));
    });
    shell->MainFrame()->OnCommand(cmd::ID_ARCHIVE_CONFIGURATION);
    ASSERT_TRUE(fs::exists(Cfg("arc/copy.gcf")));
    // Changed in memory after the archive was made. With No to saving, the 42 found later can only
    // come from a file and not from what was in use.
    g_god["process"]["answer"].set_int(99);
    std::vector<long> godlockAtJobEngine;
    Modules().createJobEngine = [&] { godlockAtJobEngine.push_back(app->m_godlock->count()); };
    prompt.answers = {PROMPT_NO};  // "Save the current configuration?"
    shell->MainFrame()->OnCommand(cmd::ID_RESTORE_CONFIGURATION);
    EXPECT_EQ(godlockAtJobEngine, (std::vector<long>{1}));
    EXPECT_EQ(g_god["process"]["answer"].int_value(), 42);
    EXPECT_EQ(shell->MainFrame()->LeftView()->currentItem()->text(0), QStringLiteral("Filters"));
}

TEST_F(ShellFixture, ArchiveConfigurationThatCannotBeWrittenIsReported)
{
    StartLoggedIn();
    // The parent folder does not exist, so the file cannot be created there, whatever rights the
    // user running the tests has.
    const std::string target = Root() + "/no-such-folder/copy.gcf";
    InstallFileDialogHook([&](const FileDialogRequest&) -> std::optional<QString> {
        return QString::fromStdString(target);
    });
    shell->MainFrame()->OnCommand(cmd::ID_ARCHIVE_CONFIGURATION);
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text.rfind("Error: ", 0), 0u) << prompt.asked[0].text;
    // Some reason has to follow the prefix; its wording is left open because it depends on how the
    // write failed.
    EXPECT_GT(prompt.asked[0].text.size(), std::string("Error: ").size());
    EXPECT_FALSE(fs::exists(target));
}

// The configuration archived onto a link to a victim, and the history onto a dangling link: each
// is refused with the name and what it holds; the victim is as it was and the dangling link's
// target is not made.
TEST_F(ShellFixture, ArchivesOntoALinkAreRefusedAndNamed)
{
    StartLoggedIn();
    WriteAll(Root() + "/victim.txt", "keep me\n");
    fs::create_symlink(Root() + "/victim.txt", Root() + "/link.gcf");
    fs::create_symlink(Root() + "/nowhere.log", Root() + "/dangling.log");
    const std::pair<int, std::string> cases[] = {
        {cmd::ID_ARCHIVE_CONFIGURATION, Root() + "/link.gcf"},
        {cmd::ID_ARCHIVE_HISTORY, Root() + "/dangling.log"},
    };
    for (const auto& [command, target] : cases) {
        SCOPED_TRACE(target);
        InstallFileDialogHook([&](const FileDialogRequest&) -> std::optional<QString> {
            return QString::fromStdString(target);
        });
        prompt.asked.clear();
        shell->MainFrame()->OnCommand(command);
        ASSERT_FALSE(prompt.asked.empty());
        EXPECT_EQ(prompt.asked.back().text, "Error: " + target + " (a link, which is never followed)");
        // is_symlink looks at the name itself and does not follow it, so this also shows that the
        // link was not replaced by an ordinary file.
        EXPECT_TRUE(fs::is_symlink(target));
    }
    EXPECT_EQ(ReadAll(Root() + "/victim.txt"), "keep me\n");
    EXPECT_FALSE(fs::exists(Root() + "/nowhere.log"));
}

// The history archived onto a file the person agreed to replace (the Save dialog asked) replaces
// it whole, leaving no temporary file; onto a new name it makes the copy.
TEST_F(ShellFixture, ArchiveHistoryReplacesAFileThePersonChose)
{
    StartLoggedIn();
    // Makes sure that the history log has content, so the comparison below is not one of two empty
    // files.
    app->m_history->AddEntry(HIST_CREATE, "Jobs", "j");
    WriteAll(Root() + "/exists.log", "mine");
    InstallFileDialogHook([&](const FileDialogRequest&) -> std::optional<QString> {
        return QString::fromStdString(Root() + "/exists.log");
    });
    prompt.asked.clear();
    shell->MainFrame()->OnCommand(cmd::ID_ARCHIVE_HISTORY);
    // The text after << is built only when the check fails, and then the list is not empty, so
    // back() is valid there.
    EXPECT_TRUE(prompt.asked.empty()) << prompt.asked.back().text;
    EXPECT_EQ(ReadAll(Root() + "/exists.log"), ReadAll(install + "/res/history.log"));
    // A replacement that goes through a temporary file must leave none behind. The loop looks at
    // the names directly in this folder and not at those in its subfolders.
    for (const auto& entry : fs::directory_iterator(Root()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
    InstallFileDialogHook([&](const FileDialogRequest&) -> std::optional<QString> {
        return QString::fromStdString(Root() + "/new.log");
    });
    shell->MainFrame()->OnCommand(cmd::ID_ARCHIVE_HISTORY);
    EXPECT_EQ(ReadAll(Root() + "/new.log"), ReadAll(install + "/res/history.log"));
}

TEST_F(ShellFixture, AboutBoxShowsTheVersionOfTheBuildDate)
{
    // The build date is handed in, so the version does not change with the day the test is built:
    // "Dec 15 2005" has to give 5L15.
    CAboutDlg about(nullptr, "Dec 15 2005");
    EXPECT_EQ(about.VersionLabel()->text(), QStringLiteral("Tessaron version 5L15"));
    EXPECT_EQ(about.windowTitle(), QStringLiteral("About Tessaron"));
    StartLoggedIn();
    answers.push_back([](QDialog& d) {
        EXPECT_NE(dynamic_cast<CAboutDlg*>(&d), nullptr);
        return 1;
    });
    shell->MainFrame()->OnCommand(cmd::ID_APP_ABOUT);
    // The login and the box opened by the command. The one built directly above was never run as a
    // dialog and does not count.
    EXPECT_EQ(dialogsShown, 2);
}

TEST_F(ShellFixture, HistoryEntriesFromAJobThreadReachPaneOneWithoutDeadlock)
{
    StartLoggedIn();
    {
        // The GUI thread waits for the job thread while it writes history.
        std::jthread job([&] {
            // The GUI thread stands still at the closing brace until this thread is joined. If
            // AddEntry waited for the GUI thread to fill the status pane, both would wait forever,
            // so the text has to be left for the event loop to show later.
            for (int i = 0; i < 20; ++i)
                app->m_history->AddEntry(HIST_RUN, "Jobs", ("job" + std::to_string(i)).c_str());
        });
    }
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return shell->MainFrame()->StatusText(1) == QStringLiteral("Run - job19 [Jobs]"); }, 5000));
    const std::string log = ReadAll(install + "/res/history.log");
    // One line for each of the 20 entries; the start and the login add none of their own.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 20);
    EXPECT_NE(log.find("\tsuperusers:admin\tRun\tjob0\tJobs\t\r\n"), std::string::npos);
}

TEST_F(ShellFixture, ScreenshotOfTheMainWindowAfterLogin)
{
    // The installation's real pages, for a person to look at the picture.
    for (const auto& entry : fs::recursive_directory_iterator(std::string(TESS_SOURCE_DIR) + "/console/res/html")) {
        // Keeps each entry's path relative to the source folder. The iterator visits a folder
        // before its contents, so the target folder exists by the time its files are copied.
        const fs::path target = install + "/html/" +
                                fs::relative(entry.path(), std::string(TESS_SOURCE_DIR) + "/console/res/html").string();
        if (entry.is_directory())
            fs::create_directories(target);
        else
            fs::copy_file(entry.path(), target, fs::copy_options::overwrite_existing);
    }
    StartLoggedIn();
    CMainFrame* frame = shell->MainFrame();
    // Leaves the maximised state first, so that the fixed size set next is the one drawn in the
    // picture.
    frame->showNormal();
    frame->setGeometry(0, 0, 1280, 800);
    QCoreApplication::processEvents();
    app->m_history->AddEntry(HIST_MODIFY, "Gateway_List", "gw-paris");
    QCoreApplication::processEvents();
    EXPECT_EQ(frame->LeftView()->currentItem()->text(0), QStringLiteral("Filters"));
    const QString dir = QString::fromUtf8(TESS_BINARY_DIR) + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    const QImage shot = frame->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(dir + QStringLiteral("/main_window.png")));
    // Holds for a device pixel ratio of 1; on a scaled screen the grabbed picture would have more
    // pixels than the window is wide.
    EXPECT_EQ(shot.width(), 1280);

    CLoginDlg login(CLoginDlg::LoginMode, frame);
    // Shown without being run as a modal dialog, so no script is used and the test goes on at once
    // to take the picture.
    login.show();
    login.OnInitDialog();
    QCoreApplication::processEvents();
    EXPECT_TRUE(login.grab().toImage().save(dir + QStringLiteral("/login_dialog.png")));
}

TEST_F(ShellFixture, ClearHistoryEmptiesTheShownListAfterTheQuestion)
{
    StartLoggedIn();
    // A minimal list that only counts its rows, so the test sees what the history manager shows
    // without a real list widget.
    struct Rows : CHistoryManager::ListSink {
        int rows = 0;
        void AppendRow(const std::array<std::string, 6>&) override { ++rows; }
        void DeleteAllRows() override { rows = 0; }
    } list;
    app->m_history->AddEntry(HIST_RUN, "Jobs", "j1");
    app->m_history->AddEntry(HIST_STOP, "Jobs", "j1");
    app->m_history->RegisterList("Jobs", &list);
    app->m_history->FillList("Jobs");
    ASSERT_EQ(list.rows, 2);
    prompt.answers = {PROMPT_NO};
    shell->MainFrame()->OnCommand(cmd::ID_CLEAR_HISTORY);
    EXPECT_EQ(prompt.asked.back().text, "Are you sure you want to clear window display?");
    EXPECT_EQ(prompt.asked.back().caption, "Warning");
    // The answer No must leave the shown rows as they are.
    EXPECT_EQ(list.rows, 2);
    prompt.answers = {PROMPT_YES};
    shell->MainFrame()->OnCommand(cmd::ID_CLEAR_HISTORY);
    EXPECT_EQ(list.rows, 0);
    app->m_history->FillList("Jobs");
    EXPECT_EQ(list.rows, 0);  // the stored entries went too; history.log keeps them
    const std::string log = ReadAll(install + "/res/history.log");
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2);
    // The manager was given a pointer to a local object, so it has to forget the list before the
    // function ends.
    app->m_history->UnregisterList(&list);
}

/*
 * Runs the console shell on files written for each test and lets queued functions close its
 * dialogs. SetUp writes the files and the environment, then hooks the modal runner so that a
 * dialog takes the next entry of `answers`; Login and Press build such entries. A test queues its
 * answers first and then starts the shell, directly or through StartLoggedIn, which queues the
 * login itself. Dialog count, opened addresses and quit codes are recorded for the test to check.
 * TearDown ends the shell while the hooks still stand, then resets the global state.
 */
#pragma once
// A ready installation folder in a temporary directory, the environment that
// points the console at it, and a console shell whose dialogs are answered by
// a script instead of a person.

#include "common/config/GodGlobals.h"
#include "common/config/GodNode.h"
#include "common/platform/Prompt.h"
#include "console/frame/MainStatus.h"
#include "console/frame/ModuleServices.h"
#include "console/frame/PasswordHash.h"
#include "console/frame/PilotdeskGUIApp.h"
#include "console/frame/ui/CLoginDlg.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/frame/ui/PilotdeskShell.h"
#include "tests/console/frame/ConsoleTestFiles.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace shelltest {

namespace fs = std::filesystem;

using ::ReadAll;
using ::WriteAll;

// One answer to a modal dialog: the test looks at the dialog and closes it.
using DialogAnswer = std::function<int(QDialog&)>;

// Answers the login dialog with a login and password (login mode) or with a
// button (save mode: 1 Yes, 7 No, 2 Cancel).
inline DialogAnswer Login(const QString& login, const QString& password, bool remember = true)
{
    return [=](QDialog& d) {
        auto* dlg = dynamic_cast<CLoginDlg*>(&d);
        EXPECT_NE(dlg, nullptr);
        if (!dlg)
            return 2;
        EXPECT_EQ(dlg->Mode(), CLoginDlg::LoginMode);
        // No event loop runs the dialog here, so its start and its OK are called by hand. The
        // fields are filled after OnInitDialog so that nothing it puts there replaces the test's
        // values.
        dlg->OnInitDialog();
        dlg->LoginEdit()->setText(login);
        dlg->PasswordEdit()->setText(password);
        dlg->RememberBox()->setChecked(remember);
        dlg->OnOK();
        return dlg->result();
    };
}

inline DialogAnswer Press(int button)
{
    return [=](QDialog& d) {
        auto* dlg = dynamic_cast<CLoginDlg*>(&d);
        if (dlg)
            dlg->OnInitDialog();
        // OK on the login dialog goes through its own OnOK; any other button just ends the dialog
        // with done(), so Press(7) gives the result 7.
        if (dlg && button == CLoginDlg::ResultOk)
            dlg->OnOK();
        else
            d.done(button);
        return d.result();
    };
}

class ShellFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X in place, so the name has to be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/tess-ui-XXXXXX";
        m_root = mkdtemp(tmpl);
        install = m_root + "/install";
        fs::create_directories(install + "/cfg");
        fs::create_directories(install + "/res/tmp");
        fs::create_directories(install + "/html/help");
        fs::create_directories(m_root + "/run");
        fs::permissions(m_root + "/run", fs::perms::owner_all);
        ::setenv("XDG_RUNTIME_DIR", (m_root + "/run").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (m_root + "/xdg").c_str(), 1);
        ::setenv("TESSARON_MACHINE_CONFIG", (m_root + "/machine.ini").c_str(), 1);
        WriteAll(m_root + "/machine.ini", "[SOFTWARE\\Tessaron\\Pilotdesk]\r\nInstallPath=" + install + "\r\n");
        for (const char* page : {"main.htm", "logs.htm", "filters.htm", "environment.htm", "process.htm"})
            WriteAll(install + "/html/" + page, std::string("<html><body><h1>") + page + "</h1></body></html>");

        WriteAll(install + "/cfg/tsr_users.gcf",
                 UsersFileText({{"admin", MakePasswordHash("s3cret", 1000), 1, "superusers"},
                                {"ops", MakePasswordHash("ops-pw", 1000), 1, "operators"},
                                {"off", MakePasswordHash("pw", 1000), 0, "operators"},
                                // SHA-1 of "abc"
                                {"old", "a9993e364706816aba3e25717850c26c9cd0d89d", 1, "superusers"}}));
        WriteAll(install + "/cfg/TessaronConfiguration.gcf",
                 "smp( \"__root__\", 0, superusers:2 ) {\r\n"
                 "\tsmp( \"process\", 0, superusers:2 ) {\r\n"
                 "\t\tint( \"answer\", 0, superusers:2 ) = 42\r\n"
                 "\t}\r\n"
                 "}\r\n");
        WriteAll(install + "/cfg/Fields.gcf", "smp( \"__root__\", 0, superusers:2 ) {\r\n}\r\n");

        m_previousModal = InstallModalHook([this](QDialog& d) {
            ++dialogsShown;
            // A dialog the test did not expect fails the test and is answered with 2 instead of
            // waiting for a person.
            if (answers.empty()) {
                ADD_FAILURE() << "unexpected dialog " << d.metaObject()->className();
                return 2;
            }
            // The answer is copied and taken off the queue before it runs, so if it opens another
            // dialog, that one gets the next entry.
            DialogAnswer next = answers.front();
            answers.pop_front();
            return next(d);
        });
        m_previousUrl = InstallUrlHook([this](const QUrl& url) { openedUrls.push_back(url); });
        app = std::make_unique<CPilotdeskGUIApp>();
        app->m_passwordIterations = 1000;
    }

    void TearDown() override
    {
        // The shell goes before the app it was given by reference, and both go before the hooks
        // are put back, so a dialog opened on exit still finds its answer. The hooks hold `this`
        // and must not outlive the fixture.
        if (shell)
            shell->ExitInstance(0);
        shell.reset();
        app.reset();
        InstallModalHook(m_previousModal);
        InstallUrlHook(m_previousUrl);
        InstallFileDialogHook({});
        Modules() = ModuleServices();
        g_god.clear();
        g_god.set_user("superusers");
        g_fieldsGod.clear();
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }

    PilotdeskShell::Options Options()
    {
        PilotdeskShell::Options o;
        o.installGuiPrompt = false;
        o.showWindow = true;
        o.quit = [this](int code) { quitCodes.push_back(code); };
        return o;
    }

    // Starts the console and logs in as admin.
    void StartLoggedIn(const QString& login = QStringLiteral("admin"), const QString& password = QStringLiteral("s3cret"))
    {
        shell = std::make_unique<PilotdeskShell>(*app, Options());
        // Queued before InitInstance because the login dialog opens inside that call, and an empty
        // queue would fail the test. A failed ASSERT leaves only this function, so the calling
        // test goes on.
        answers.push_back(Login(login, password));
        ASSERT_EQ(shell->InitInstance(), PilotdeskShell::Start::Run);
        ASSERT_NE(shell->MainFrame(), nullptr);
    }

    std::string Cfg(const std::string& name) const { return install + "/cfg/" + name; }
    const std::string& Root() const { return m_root; }

    std::string install;
    std::unique_ptr<CPilotdeskGUIApp> app;
    std::unique_ptr<PilotdeskShell> shell;
    ScriptedPrompt prompt;
    // Declared after `prompt`, so it is built on a live prompt and destroyed before it.
    PromptGuard promptGuard{prompt};
    std::deque<DialogAnswer> answers;
    int dialogsShown = 0;
    std::vector<QUrl> openedUrls;
    std::vector<int> quitCodes;

private:
    std::string m_root;
    ModalHook m_previousModal;
    UrlHook m_previousUrl;
};

} // namespace shelltest

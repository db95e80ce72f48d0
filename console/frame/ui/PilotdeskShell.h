#pragma once
// PilotdeskShell: the GUI half of the console's application object. It runs
// the start-up (single instance per user, folders, history, tmp folder, main
// window, login loop, fields list, result folders), the close request, the
// exit, the application's commands (About, Help, Exit) and the configuration,
// log-off and file commands of the main frame. UI thread only.

#include "console/frame/PilotdeskGUIApp.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CMainFrame;
class DialogHelpKey;
class Prompt;
class QLocalServer;
class SingleInstanceLock;

class PilotdeskShell : public QObject {
    Q_OBJECT
public:
    struct Options {
        QStringList arguments;
        std::string programDir;             // default InstallPath; the program's folder when empty
        bool installGuiPrompt = true;       // install the message-box prompt (tests keep their own)
        bool singleInstance = true;         // one console per user and installation
        bool showWindow = true;             // show the main window maximised
        // The lock's name; an installation other than the default one adds its tag
        // (SettingsStore::installationTag), so that each installation has its own console.
        std::string instanceName = "Tessaron_event";
        // Keys of the settings store; the platform's store when empty.
        std::function<std::unique_ptr<ProgramKey>()> machineKey;
        std::function<std::unique_ptr<ProgramKey>()> userKey;
        // Ends the event loop with a code (log-off cancelled); QCoreApplication::exit by default.
        std::function<void(int)> quit;
    };

    enum class Start {
        Run,   // the main window is up and a user is logged in
        Exit,  // the program ends with ExitCode()
    };

    PilotdeskShell(CPilotdeskGUIApp& app, Options options);
    ~PilotdeskShell() override;

    Start InitInstance();
    int ExitCode() const { return m_exitCode; }
    // The clean-up at the end; returns `code`.
    int ExitInstance(int code);

    // The login dialog until a valid login (then the navigation tree is built) or Cancel.
    bool LoginLoop();
    // The close request (mode 2): 2 keeps the window open.
    int OnClose(int mode);
    // The question "Do you want to save your configuration ?" of the close and the log-off, and
    // the save on Yes: the login dialog's result. A logged-in profile that may change nothing
    // in the configuration is not asked: 7 (No) at once.
    int AskSaveConfiguration();
    // After the save of a log-off or a close failed: Retry (until it is saved: 1), Leave without
    // saving (7) or Cancel (2, the session stays), asked with the words that it is not saved.
    int AskAfterFailedSave();
    // Before a log-off or a close: the results shown that were never saved
    // (Modules().unsavedResults) and the queries never saved as they stand
    // (Modules().unsavedQueries) are named, with every other unsaved work
    // (Modules().unsavedWork), and the user says whether they may go. True
    // when there are none or Yes.
    bool MayDiscardUnsavedResults();
    // The lines of every reader of Modules().unsavedWork, in the readers' order.
    static std::vector<std::string> UnsavedWorkLines();
    // Before a log-off or a close (`what`: "Log off", "Exit"): when jobs run, the user chooses to
    // wait for their end, to stop them (each run recorded as stopped at the step it reached) or to
    // stay. True when none runs any more; false to stay (also when the wait is given up).
    bool MayEndWhileJobsRun(const std::string& what);

    CMainFrame* MainFrame() const { return m_frame.get(); }
    CPilotdeskGUIApp& App() const { return m_app; }

    // The commands this object carries out for the frame; false for any other.
    bool OnShellCommand(int commandId);

    // Configuration, log-off and file commands.
    void OnReload();
    void OnSave();
    void OnLogOff();
    void OnRestoreConfiguration();
    void OnArchiveConfiguration();
    void OnArchiveHistory();
    void OnRestoreHistory();
    void OnClearHistory();
    void OnContextHelp();
    // Application commands.
    void OnHelpContents();
    void OnAbout();

    // Name of the local socket through which a second start raises this window.
    static QString InstanceSocketName(const std::string& instanceName);
    // The instance name of the installation the environment names: `instanceName`, followed by
    // "-" and the installation's tag unless it is the default installation.
    static std::string InstallationInstanceName(const std::string& instanceName);
    // Number of raise requests received from second starts.
    int RaiseRequests() const { return m_raiseRequests; }

    // The busy cursor of the configuration hooks: shown (true) or ended
    // (false); from another thread it is handed to the GUI thread.
    void SetWaitCursor(bool busy);
    bool WaitCursorShown() const { return m_waitCursorShown; }

private:
    bool CheckSingleInstance();
    void ListenForSecondStarts();
    void ApplyWaitCursor(bool busy);

    CPilotdeskGUIApp& m_app;
    Options m_options;
    std::unique_ptr<CMainFrame> m_frame;
    std::unique_ptr<DialogHelpKey> m_helpKey;
    std::unique_ptr<SingleInstanceLock> m_lock;
    QLocalServer* m_server = nullptr;
    std::unique_ptr<ProgramKey> m_machineKey;
    std::unique_ptr<Prompt> m_prompt;
    Prompt* m_previousPrompt = nullptr;
    int m_exitCode = 0;
    int m_raiseRequests = 0;
    bool m_exited = false;
    bool m_waitCursorShown = false;
};

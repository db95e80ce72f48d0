// The whole console, walked as a user would: an installation folder prepared
// by pilotdesk-setup, every module registered as the program does, a login,
// then every navigation item in turn and every enabled button of the shown
// view's toolbar. Each item must show its own view (never a module's
// placeholder intro page) and each button must do something a user can see:
// a dialog, a message, a file chooser, a page, a new window, or a change in
// the view, the status bar or the toolbar.

#include "console/PilotdeskModules.h"

#include "common/config/GodGlobals.h"
#include "common/platform/Prompt.h"
#include "console/filters/ui/CApplyFilterDlg.h"
#include "console/filters/ui/CApplyFilterOptionsDlg.h"
#include "console/filters/ui/CPredefinedFieldsDlg.h"
#include "console/frame/ModuleServices.h"
#include "console/frame/NavItems.h"
#include "console/frame/PilotdeskGUIApp.h"
#include "console/frame/ui/CHtmlPageView.h"
#include "console/frame/ui/CLeftView.h"
#include "console/frame/ui/CLoginDlg.h"
#include "console/frame/ui/CMainFrame.h"
#include "console/frame/ui/CModuleIntroView.h"
#include "console/frame/ui/CNavView.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/frame/ui/NavViewRegistry.h"
#include "console/frame/ui/PilotdeskShell.h"
#include "console/logs/ui/CFilterSaveDlg.h"
#include "console/logs/ui/CLogView.h"
#include "console/logs/ui/LogBlockModel.h"
#include "support/TestPaths.h"
#include "tests/console/WalkSupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTableView>
#include <QTreeWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The view class of each navigation item as the console's design lays it
// out (slots 0 to 37).
const char* const kExpectedViews[kNavItemCount] = {
    "CIntroView",          "CSysView",          "CNetView",          "CLogIntroView",
    "CProcessView",        "CAlert",            "CDashBoard",        "CViewview",
    "CNetMonitor",         "CWinconsoleView",   "CSysConfigView",    "CEquipListView",
    "CCollectorGateway",   "CCollectorView",    "CCollcetorAssignment", "CLogView",
    "CFilterGroup",        "CLogFiles",         "CLogCollect",       "CMainToolsView",
    "CJobLog",             "CQueryView",        "SchedulerView",     "CGraphLV",
    "CViewChart",          "CMonitorEnvironment", "CMonitorLog",     "CMonitorProcess",
    "CMonitorAlert",       "CMonitorDashboard", "CMonitorView",      "CRules",
    "CSummary",            "CMainReportView",   "CAlertAction",      "CAlertRule",
    "CServices",           "CAlertFunction",
};

// Known gaps of modules that are still being built, by item view class or
// "<view class>/<command id>". The walk reports them without failing; a gap
// that is closed is reported too, so that its line here can go.
// None at present.
const std::set<std::string> kKnownGaps = {};

// Commands that rightly show nothing in a fresh installation: there is nothing
// for them to act on yet. A command with nothing to act on is offered disabled
// (the walk passes it by), so none at present.
const std::set<std::string> kQuietWhenEmpty = {};

// Records every message and question and dismisses it (Cancel, No, or the
// only button); file choosers are cancelled.
class RecordingPrompt : public Prompt {
public:
    int ask(const PromptRequest& request) override
    {
        Record(request.caption + ": " + request.text);
        switch (request.buttons) {
        case PromptButtons::Ok: return PROMPT_OK;
        case PromptButtons::OkCancel:
        case PromptButtons::YesNoCancel: return PROMPT_CANCEL;
        case PromptButtons::YesNo: return PROMPT_NO;
        case PromptButtons::Custom: return request.defaultAnswer;
        }
        return request.defaultAnswer;
    }
    void notice(const PromptRequest& request) override { Record(request.caption + ": " + request.text); }
    std::optional<std::string> chooseFile(const std::string& caption, const std::string&, const std::string&) override
    {
        Record("choose file: " + caption);
        return std::nullopt;
    }
    std::optional<std::string> chooseFolder(const std::string& caption, const std::string&) override
    {
        Record("choose folder: " + caption);
        return std::nullopt;
    }
    std::optional<std::string> chooseSaveFile(const std::string& caption, const std::string&, const std::string&,
                                              const std::string&) override
    {
        Record("choose save file: " + caption);
        return std::nullopt;
    }
    std::vector<std::string> chooseFiles(const std::string& caption, const std::string&, const std::string&) override
    {
        Record("choose files: " + caption);
        return {};
    }

    size_t Count()
    {
        std::lock_guard lock(m_mutex);
        return m_seen.size();
    }
    std::string Last()
    {
        std::lock_guard lock(m_mutex);
        return m_seen.empty() ? std::string() : m_seen.back();
    }

private:
    void Record(const std::string& what)
    {
        std::lock_guard lock(m_mutex);
        m_seen.push_back(what);
    }
    std::mutex m_mutex;
    std::vector<std::string> m_seen;
};

// What a user could see at one moment.
struct Sight {
    size_t prompts = 0;
    size_t dialogs = 0;
    int slot = 0;
    QPointer<CNavView> view;
    QImage viewImage;
    QImage toolbarImage;
    QString status;
    QString title;
    QString clipboard;
    QPointer<QWidget> focus;
    std::set<QWidget*> windows;
};

class ConsoleWalk : public ::testing::Test {
protected:
    void SetUp() override
    {
        static const bool registered = [] {
            RegisterModuleViews();
            return true;
        }();
        (void)registered;

        char tmpl[] = "/tmp/tess-walk-XXXXXX";
        m_root = mkdtemp(tmpl);
        m_install = m_root + "/install";
        fs::create_directories(m_root + "/run");
        fs::permissions(m_root + "/run", fs::perms::owner_all);
        ::setenv("XDG_RUNTIME_DIR", (m_root + "/run").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (m_root + "/xdg").c_str(), 1);
        ::setenv("TESSARON_MACHINE_CONFIG", (m_root + "/machine.ini").c_str(), 1);
        ::setenv("HOME", m_root.c_str(), 1);

        // As the start script does: pilotdesk-setup, then the HTML pages.
        QProcess setup;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TESSARON_ADMIN_PASSWORD"), QStringLiteral("walk-pw"));
        setup.setProcessEnvironment(env);
        setup.start(QString::fromUtf8(TESS_BINARY_DIR) + QStringLiteral("/console/pilotdesk-setup"),
                    {QString::fromStdString(m_install)});
        ASSERT_TRUE(setup.waitForFinished(60000));
        ASSERT_EQ(setup.exitCode(), 0) << setup.readAllStandardError().toStdString();
        fs::copy(fs::path(TESS_SOURCE_DIR) / "console/res/html", m_install + "/html",
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);

        m_previousModal = InstallModalHook([this](QDialog& d) { return Answer(d); });
        m_previousFile = InstallFileDialogHook([this](const FileDialogRequest& r) -> std::optional<QString> {
            m_shownDialogs.push_back("file dialog: " + r.caption.toStdString());
            if (!m_nextFile.empty())
                return QString::fromStdString(std::exchange(m_nextFile, std::string()));
            return std::nullopt;
        });
        m_previousUrl = InstallUrlHook([this](const QUrl& url) { m_shownDialogs.push_back("page " + url.toString().toStdString()); });
        m_previousPrompt = installPrompt(&m_prompt);

        // Dialogs and menus that a module runs itself rather than through the
        // modal hook are closed too (a user sees them all the same).
        m_watchdog.setInterval(20);
        QObject::connect(&m_watchdog, &QTimer::timeout, [this] {
            walk::CloseStrayWindows(m_shownDialogs, "own modal",
                                    [this](QWidget* modal) { return modal == m_loginDialog || modal == m_answering; });
        });
        m_watchdog.start();

        m_app = std::make_unique<CPilotdeskGUIApp>();
        PilotdeskShell::Options options;
        options.installGuiPrompt = false;
        options.showWindow = true;
        options.quit = [this](int code) { m_quitCodes.push_back(code); };
        m_shell = std::make_unique<PilotdeskShell>(*m_app, options);
        m_loggingIn = true;
        ASSERT_EQ(m_shell->InitInstance(), PilotdeskShell::Start::Run);
        m_loggingIn = false;
        m_frame = m_shell->MainFrame();
        ASSERT_NE(m_frame, nullptr);
        m_tree = m_frame->LeftView();
    }

    void TearDown() override
    {
        m_watchdog.stop();
        if (m_shell)
            m_shell->ExitInstance(0);
        m_shell.reset();
        m_app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        InstallModalHook(m_previousModal);
        InstallFileDialogHook(m_previousFile);
        InstallUrlHook(m_previousUrl);
        installPrompt(m_previousPrompt);
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }

    int Answer(QDialog& d)
    {
        if (m_loggingIn) {
            auto* login = dynamic_cast<CLoginDlg*>(&d);
            EXPECT_NE(login, nullptr) << d.metaObject()->className();
            if (!login)
                return QDialog::Rejected;
            m_loginDialog = login;
            login->OnInitDialog();
            login->LoginEdit()->setText(QStringLiteral("admin"));
            login->PasswordEdit()->setText(QStringLiteral("walk-pw"));
            login->OnOK();
            return login->result();
        }
        m_shownDialogs.push_back(std::string("dialog ") + d.metaObject()->className());
        if (!m_script.empty()) {
            const std::function<int(QDialog&)> next = std::move(m_script.front());
            m_script.pop_front();
            const QPointer<QDialog> outer = std::exchange(m_answering, &d);  // the watchdog leaves it alone
            const int result = next(d);
            m_answering = outer;
            return result;
        }
        d.reject();  // as Escape does
        return d.result();
    }

    void Select(int slot)
    {
        m_tree->setCurrentItem(m_tree->ItemOfSlot(slot));
        Settle();
    }

    static void Settle()
    {
        QCoreApplication::processEvents();
        QTest::qWait(40);
        QCoreApplication::processEvents();
    }

    static std::set<QWidget*> VisibleWindows()
    {
        std::set<QWidget*> shown;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible())
                shown.insert(w);
        return shown;
    }

    Sight Look()
    {
        Sight s;
        s.prompts = m_prompt.Count();
        s.dialogs = m_shownDialogs.size();
        s.slot = m_tree->CurrentSlot();
        s.view = m_frame->RightView();
        if (s.view)
            s.viewImage = s.view->grab().toImage();
        if (QToolBar* bar = m_frame->ToolBarSlot(2))
            s.toolbarImage = bar->grab().toImage();
        s.status = m_frame->StatusText(0);
        s.title = m_frame->windowTitle();
        s.clipboard = QApplication::clipboard()->text();
        s.focus = QApplication::focusWidget();
        s.windows = VisibleWindows();
        return s;
    }

    // What changed between two sights, empty when nothing did.
    std::string Difference(const Sight& before, const Sight& after)
    {
        if (after.prompts != before.prompts)
            return "message";
        if (after.dialogs != before.dialogs)
            return m_shownDialogs.back();
        for (QWidget* w : after.windows)
            if (!before.windows.count(w))
                return std::string("window ") + w->metaObject()->className();
        if (after.slot != before.slot || after.view != before.view)
            return "another view";
        if (after.viewImage != before.viewImage)
            return "view changed";
        if (after.toolbarImage != before.toolbarImage)
            return "toolbar changed";
        if (after.status != before.status || after.title != before.title)
            return "status";
        if (after.clipboard != before.clipboard)
            return "clipboard";
        if (after.focus != before.focus)
            return "focus moved";
        return {};
    }

    // What changed since `before`, given half a second for a result that a worker
    // posts later; empty when nothing did.
    std::string WaitForDifference(const Sight& before)
    {
        std::string seen = Difference(before, Look());
        for (int i = 0; seen.empty() && i < 10; ++i) {
            QTest::qWait(50);
            seen = Difference(before, Look());
        }
        return seen;
    }

    // Closes the windows a command opened.
    static void CloseNewWindows(const Sight& before)
    {
        for (QWidget* w : VisibleWindows())
            if (!before.windows.count(w))
                w->close();
        Settle();
    }

    struct Finding {
        std::string key;
        std::string text;
    };
    void Fail(const std::string& key, const std::string& text)
    {
        m_findings.push_back({key, text});
    }

    // Runs `act` (a button press, a command) and looks for what a user would see: a finding under
    // `key` when nothing, else a line of the walk's log. Closes the windows it opened.
    void ExpectAnswer(const std::string& key, const std::string& what, const std::function<void()>& act)
    {
        const Sight before = Look();
        act();
        Settle();
        const std::string seen = WaitForDifference(before);
        if (seen.empty())
            Fail(key, what + ": nothing visible happened");
        else
            std::printf("%s: %s\n", what.c_str(), seen.c_str());
        CloseNewWindows(before);
    }

    // The filter view (item 15) on its tab `tab`.
    void ShowLogTab(CLogView* view, int tab)
    {
        if (m_tree->CurrentSlot() != 15)
            Select(15);
        if (view->TabBar()->currentIndex() != tab) {
            view->TabBar()->setCurrentIndex(tab);
            Settle();
        }
    }

    // Triggers every enabled button of the shown view's toolbar; `restore` brings the
    // view back to where the walk was (its item, its tab) before each button.
    int WalkToolbar(const NavItem& item, const std::string& where, const std::function<void()>& restore)
    {
        // By command: a button may reload the toolbar (a tab change), so each is
        // looked up again once the view is back where the walk was.
        std::vector<int> ids;
        if (QToolBar* bar = m_frame->ToolBarSlot(2))
            for (QAction* a : bar->actions())
                if (!a->isSeparator() && a->property("tessCommand").toInt() != 0)
                    ids.push_back(a->property("tessCommand").toInt());
        int tried = 0;
        for (int id : ids) {
            if (m_tree->CurrentSlot() != item.slot)
                Select(item.slot);
            restore();
            QAction* button = m_frame->ToolbarAction(2, id);
            if (!button || !button->isVisible() || !button->isEnabled())
                continue;  // not on this toolbar any more, or disabled (needs a selection)
            const std::string what = where + " button " + std::to_string(id) + " \"" +
                                     button->text().toStdString() + "\"";
            ExpectAnswer(std::string(item.viewClass) + "/" + std::to_string(id), what, [button] { button->trigger(); });
            ++tried;
        }
        return tried;
    }

    // Reports the findings: unknown ones fail the test, known ones are listed.
    void Report(bool listClosedGaps = false)
    {
        std::set<std::string> seen;
        for (const Finding& f : m_findings) {
            seen.insert(f.key);
            if (kQuietWhenEmpty.count(f.key)) {
                std::printf("quiet with nothing to act on: %s\n", f.text.c_str());
            } else if (kKnownGaps.count(f.key)) {
                std::printf("known gap: %s\n", f.text.c_str());
            } else {
                ADD_FAILURE() << f.text;
            }
        }
        for (const std::string& gap : kKnownGaps)
            if (listClosedGaps && !seen.count(gap))
                std::printf("known gap now closed: %s\n", gap.c_str());
    }

    std::string m_root;
    std::string m_install;
    RecordingPrompt m_prompt;
    std::vector<std::string> m_shownDialogs;
    std::deque<std::function<int(QDialog&)>> m_script;  // answers to the next dialogs, then Escape
    std::string m_nextFile;                              // the next file dialog's choice
    std::vector<int> m_quitCodes;
    std::vector<Finding> m_findings;
    QTimer m_watchdog;
    QPointer<QDialog> m_loginDialog;
    QPointer<QDialog> m_answering;  // the dialog a scripted answer is driving
    bool m_loggingIn = false;
    std::unique_ptr<CPilotdeskGUIApp> m_app;
    std::unique_ptr<PilotdeskShell> m_shell;
    CMainFrame* m_frame = nullptr;
    CLeftView* m_tree = nullptr;

private:
    ModalHook m_previousModal;
    FileDialogHook m_previousFile;
    UrlHook m_previousUrl;
    Prompt* m_previousPrompt = nullptr;
};

} // namespace

TEST_F(ConsoleWalk, TableOfItemsMatchesTheRegisteredViews)
{
    for (const NavItem& item : NavItems()) {
        const std::string expected = kExpectedViews[item.slot];
        EXPECT_EQ(item.viewClass, expected) << "slot " << item.slot;
        if (!IsNavViewRegistered(item.viewClass))
            Fail(item.viewClass, std::string(item.viewClass) + " (item \"" + item.text + "\") is not registered");
    }
    Report();
}

TEST_F(ConsoleWalk, EveryItemShowsItsViewAndEveryButtonAnswers)
{
    ASSERT_EQ(m_tree->SlotCount(), kNavItemCount);
    int commands = 0;
    for (const NavItem& item : NavItems()) {
        const std::string where = std::string("\"") + item.text + "\" (slot " + std::to_string(item.slot) + ")";
        Select(item.slot);
        CNavView* view = m_frame->RightView();
        if (m_tree->CurrentSlot() != item.slot || !view) {
            Fail(item.viewClass, where + ": shows no view");
            continue;
        }
        if (qobject_cast<CModuleIntroView*>(view)) {
            Fail(item.viewClass, where + ": shows its module's intro page instead of " + item.viewClass);
            continue;
        }
        if (!view->IsKindOf(item.viewClass)) {
            Fail(item.viewClass, where + ": shows " + view->metaObject()->className() + ", not " + item.viewClass);
            continue;
        }
        if (auto* page = qobject_cast<CHtmlPageView*>(view))
            if (!QFileInfo::exists(page->PagePath()))
                Fail(std::string(item.viewClass) + "/page", where + ": its page is missing: " + page->PagePath().toStdString());

        commands += WalkToolbar(item, where, [] {});
        // Views with tabs load another toolbar on some of them (the filter list, the
        // monitors' history): each tab's toolbar is walked too.
        QPointer<QTabBar> tabs = view->findChild<QTabBar*>();
        for (int tab = 0; tabs && tab < tabs->count(); ++tab) {
            if (tab == tabs->currentIndex() || !tabs->isTabEnabled(tab) || !tabs->isVisible())
                continue;
            const auto showTab = [&, tab] {
                if (m_tree->CurrentSlot() != item.slot)
                    Select(item.slot);
                if (tabs && tabs->currentIndex() != tab) {
                    tabs->setCurrentIndex(tab);
                    Settle();
                }
            };
            showTab();
            const std::string tabWhere = where + " tab \"" + (tabs ? tabs->tabText(tab).toStdString() : "") + "\"";
            commands += WalkToolbar(item, tabWhere, showTab);
            if (!tabs)
                break;
        }
    }
    std::printf("%d commands tried\n", commands);
    EXPECT_GT(commands, 50);
    EXPECT_TRUE(m_quitCodes.empty());
    Report(true);
}

TEST_F(ConsoleWalk, EveryButtonOfEveryViewAnswers)
{
    int pressed = 0;
    for (const NavItem& item : NavItems()) {
        const std::string where = std::string("\"") + item.text + "\" (slot " + std::to_string(item.slot) + ")";
        Select(item.slot);
        CNavView* view = m_frame->RightView();
        if (!view || m_tree->CurrentSlot() != item.slot)
            continue;
        std::vector<QPointer<QAbstractButton>> buttons;
        for (QAbstractButton* b : view->findChildren<QAbstractButton*>())
            if (qobject_cast<QPushButton*>(b) && b->window() == m_frame)
                buttons.emplace_back(b);
        for (const QPointer<QAbstractButton>& button : buttons) {
            if (m_tree->CurrentSlot() != item.slot)
                Select(item.slot);
            if (!button || !button->isVisible() || !button->isEnabled())
                continue;
            const std::string what = where + " push button \"" + button->text().toStdString() + "\"";
            ExpectAnswer(std::string(item.viewClass) + "/" + button->text().toStdString(), what,
                         [&button] { button->click(); });
            ++pressed;
        }
    }
    std::printf("%d buttons pressed\n", pressed);
    EXPECT_GT(pressed, 0);
    EXPECT_TRUE(m_quitCodes.empty());
    Report();
}

TEST_F(ConsoleWalk, FrameButtonsAndMenuCommandsAnswer)
{
    Select(12);
    Select(13);  // "Collectors", after "Gateways": Back and Forward have somewhere to go
    std::vector<QPointer<QAction>> commands;
    for (int slot : {0, 1})
        for (QAction* a : m_frame->ToolBarSlot(slot)->actions())
            if (!a->isSeparator() && a->property("tessCommand").toInt() != 0)
                commands.emplace_back(a);
    std::vector<QMenu*> menus;
    for (QAction* top : m_frame->menuBar()->actions())
        if (top->menu())
            menus.push_back(top->menu());
    for (size_t i = 0; i < menus.size(); ++i)
        for (QAction* a : menus[i]->actions()) {
            if (a->menu())
                menus.push_back(a->menu());
            else if (!a->isSeparator() && a->property("tessCommand").toInt() != 0)
                commands.emplace_back(a);
        }
    for (QMenu* menu : menus)
        emit menu->aboutToShow();  // as when the user opens it
    int tried = 0;
    for (const QPointer<QAction>& action : commands) {
        if (!action || !action->isEnabled())
            continue;
        const int id = action->property("tessCommand").toInt();
        // Exit, and Log off of a session that changed nothing, end the session the walk needs
        // (Log off asks nothing then); the tests that change users press Log off.
        if (id == 57665 || id == 10193)
            continue;
        const std::string what = "command " + std::to_string(id) + " \"" + action->text().toStdString() + "\"";
        ExpectAnswer("frame/" + std::to_string(id), what, [&action] { action->trigger(); });
        ++tried;
        if (id != 10196 && m_tree->CurrentSlot() != 13 && m_tree->SlotCount() == kNavItemCount)
            Select(13);
    }
    EXPECT_GE(tried, 10);
    EXPECT_TRUE(m_quitCodes.empty());
    Report();
}

// Opens `log` in the filter view (its Define tab) through the Open button.
static void OpenInFilterView(CMainFrame* frame, std::string& nextFile, const std::string& log)
{
    nextFile = log;
    if (QAction* open = frame->ToolbarAction(2, 10201))
        open->trigger();
    QCoreApplication::processEvents();
}

// The filter view from a log to its results, as a user goes: open a log, pick a
// line, predefined fields, save, Apply with every objective, then every button
// of the result tab and of the filter list must answer, with all the modules of
// the console behind them.
TEST_F(ConsoleWalk, FilterViewFromALogToItsResults)
{
    const std::string log = m_root + "/auth.log";
    {
        std::ofstream out(log, std::ios::binary);
        for (int i = 0; i < 60; ++i)
            out << "Dec 13 10:00:" << (10 + i % 50) << " gate sshd[" << (400 + i)
                << "]: Failed password for root from 10.0.0." << (i % 7 + 1) << " port " << (50000 + i) << " ssh2\n";
    }
    Select(15);
    auto* view = qobject_cast<CLogView*>(m_frame->RightView());
    ASSERT_NE(view, nullptr);
    m_nextFile = log;
    QAction* open = m_frame->ToolbarAction(2, 10201);
    ASSERT_NE(open, nullptr);
    open->trigger();
    Settle();
    ASSERT_GT(view->LogModel()->rowCount(), 0) << m_prompt.Last();

    view->LogList()->selectRow(0);
    view->Button(CLogView::IDC_PICK_LINE)->click();
    Settle();
    ASSERT_TRUE(view->Editor().IsPicked());
    m_script.push_back([](QDialog& d) {
        auto* dlg = dynamic_cast<CPredefinedFieldsDlg*>(&d);
        EXPECT_NE(dlg, nullptr);
        if (!dlg)
            return 0;
        dlg->OnOK();
        return dlg->result();
    });
    view->Button(CLogView::IDC_PREDEF)->click();
    Settle();
    ASSERT_GE(view->Editor().FieldCount(), 2);

    // Saved under a name of its own, it is listed on the List tab.
    m_script.push_back([](QDialog& d) {
        auto* dlg = dynamic_cast<CFilterSaveDlg*>(&d);
        EXPECT_NE(dlg, nullptr);
        if (!dlg)
            return 0;
        dlg->NameEdit()->setText(QStringLiteral("walk"));
        dlg->OnOK();
        return dlg->result();
    });
    view->Button(CLogView::IDC_SAVE_FILTER)->click();
    Settle();
    ASSERT_TRUE(m_script.empty());
    EXPECT_NE(view->Editor().Name().find("walk"), std::string::npos) << m_prompt.Last();

    m_script.push_back([log](QDialog& d) {
        auto* o = dynamic_cast<CApplyFilterOptionsDlg*>(&d);
        EXPECT_NE(o, nullptr);
        if (!o)
            return 0;
        o->LogFileEdit()->setText(QString::fromStdString(log));
        for (QCheckBox* box : {o->DisplayBox(), o->SummaryBox(), o->MappingBox(), o->GraphBox()})
            box->setChecked(true);
        static_cast<QDialog*>(o)->accept();
        return o->result();
    });
    m_script.push_back([](QDialog& d) {
        auto* p = dynamic_cast<CApplyFilterDlg*>(&d);
        EXPECT_NE(p, nullptr);
        if (!p)
            return 0;
        p->show();
        for (int i = 0; i < 600 && !p->Completed(); ++i)
            QTest::qWait(50);
        EXPECT_TRUE(p->Completed());
        p->OkButton()->click();
        return p->result();
    });
    const int tabsBefore = view->TabCount();
    view->Button(CLogView::IDC_APPLY)->click();
    Settle();
    ASSERT_TRUE(m_script.empty());
    ASSERT_EQ(view->TabCount(), tabsBefore + 1) << m_prompt.Last();
    const int resultTab = view->TabBar()->currentIndex();
    ASSERT_EQ(resultTab, tabsBefore);

    const NavItem& item = *NavItemAt(15);
    const auto showResult = [&] { ShowLogTab(view, resultTab); };
    int pressed = 0;
    for (int id : {CLogView::IDC_MATCHED, CLogView::IDC_UNMATCHED, CLogView::IDC_ALL_LINES, CLogView::IDC_DATA_MAPPING,
                   CLogView::IDC_SUMMARY, CLogView::IDC_VIEW_GRAPH}) {
        showResult();
        QPushButton* button = view->Button(id);
        if (!button || !button->isVisible() || !button->isEnabled())
            continue;
        const std::string what = "\"Filters\" result tab push button \"" + button->text().toStdString() + "\"";
        ExpectAnswer(std::string("CLogView/result/") + button->text().toStdString(), what, [button] { button->click(); });
        ++pressed;
    }
    // The toolbar last: its Close ends the result tab.
    const int commands = WalkToolbar(item, "\"Filters\" result tab", showResult);
    std::printf("%d result commands, %d result buttons\n", commands, pressed);
    EXPECT_GE(commands, 2);
    EXPECT_EQ(pressed, 6);

    // The List tab with the saved filter selected: New, Edit, Delete, Apply and Info.
    const auto showList = [&] {
        ShowLogTab(view, 0);
        QTreeWidget* list = view->FilterListCtrl();
        if (list->topLevelItemCount() > 0 && list->selectedItems().isEmpty()) {
            list->setCurrentItem(list->topLevelItem(0));
            Settle();
        }
    };
    showList();
    ASSERT_GT(view->FilterListCtrl()->topLevelItemCount(), 0);
    EXPECT_EQ(WalkToolbar(item, "\"Filters\" list tab with a filter", showList), 5);
    EXPECT_TRUE(m_quitCodes.empty());
    Report();
}

// The accelerators of the main frame over the filter view with a log open and a
// line selected: each one offered must show something (F6 moves the focus, F3
// asks for the search it would repeat); Copy, Cut, Paste and Undo act on an
// edit box and are not offered while the log list has the focus.
TEST_F(ConsoleWalk, AcceleratorsAnswerOverTheFilterView)
{
    const std::string log = m_root + "/auth.log";
    {
        std::ofstream out(log, std::ios::binary);
        for (int i = 0; i < 30; ++i)
            out << "Dec 13 10:01:" << (10 + i) << " gate sshd[" << (500 + i) << "]: Accepted key for ops from 10.0.1." << i << "\n";
    }
    Select(15);
    auto* view = qobject_cast<CLogView*>(m_frame->RightView());
    ASSERT_NE(view, nullptr);
    OpenInFilterView(m_frame, m_nextFile, log);
    Settle();
    ASSERT_GT(view->LogModel()->rowCount(), 0);
    const auto ready = [&] {
        ShowLogTab(view, 1);
        QApplication::setActiveWindow(m_frame);
        view->LogList()->setFocus();
        view->LogList()->selectRow(3);
        Settle();
    };
    int tried = 0;
    std::set<int> disabled;
    for (QAction* a : m_frame->actions()) {
        const int id = a->property("tessCommand").toInt();
        if (id == 0 || a->shortcuts().isEmpty())
            continue;
        ready();
        const std::string what = "accelerator " + a->shortcut().toString().toStdString() + " (" + std::to_string(id) + ")";
        if (!a->isEnabled()) {
            std::printf("%s: disabled\n", what.c_str());  // nothing to act on: the key does nothing
            disabled.insert(id);
            continue;
        }
        QApplication::clipboard()->clear();
        ExpectAnswer("accelerator/" + std::to_string(id), what, [a] { a->trigger(); });
        ++tried;
    }
    // Copy, Cut, Paste and Undo act on an edit box only: the log list has the focus.
    EXPECT_EQ(disabled, (std::set<int>{57634, 57635, 57637, 57643}));
    EXPECT_GE(tried, 7);
    EXPECT_TRUE(m_quitCodes.empty());
    Report();
}

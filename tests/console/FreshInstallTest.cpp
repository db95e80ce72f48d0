// A fresh installation as a new administrator finds it: the folder that
// pilotdesk-setup prepares, every module registered as the program does, a
// login as "admin". Everything is made through the views as a user makes it
// (navigation items and toolbar buttons clicked, dialogs typed into and closed
// with their buttons): an equipment, a collector and its assignment, a live
// collect, an action, a log format, an alert, a job, a task, a report and the
// options monitor_port, files_transfert_port and smtp_host. Each is saved and
// found again after the configuration is reloaded. Then a profile that may only
// view, made in the administration view, is refused each of these changes in
// words, and no configuration file changes by a byte.

#include "console/PilotdeskModules.h"

#include "common/config/GodGlobals.h"
#include "common/config/GodLoad.h"
#include "common/platform/Prompt.h"
#include "console/Environment/AssignmentTree.h"
#include "console/Environment/ui/CCollcetorAssignment.h"
#include "console/Environment/ui/CEquipListView.h"
#include "console/Environment/ui/CEquipmentDlg.h"
#include "console/admin/ui/CAdminDlg.h"
#include "console/admin/ui/CProfileDlg.h"
#include "console/admin/ui/CServices.h"
#include "console/admin/ui/CSysConfigView.h"
#include "console/admin/ui/CWinconsoleView.h"
#include "console/alerts/AlertDefinition.h"
#include "console/alerts/ui/CAddActionDlg.h"
#include "console/alerts/ui/CAddConditionDlg.h"
#include "console/alerts/ui/CAlertAction.h"
#include "console/alerts/ui/CAlertFunction.h"
#include "console/alerts/ui/CAlertRule.h"
#include "console/collectors/ui/CCollectorDlg.h"
#include "console/collectors/ui/CCollectorView.h"
#include "console/collectors/ui/CLogCollect.h"
#include "console/collectors/ui/CLogCollectDlg.h"
#include "console/charts/ui/CBookmarkItemDlg.h"
#include "console/charts/ui/CBookmarksDlg.h"
#include "console/charts/ui/CChartEditDlg.h"
#include "console/charts/ui/CDefaultProfileDlg.h"
#include "console/charts/ui/CGraphEditDlg.h"
#include "console/charts/ui/CGraphLV.h"
#include "console/charts/ui/CViewChart.h"
#include "console/filters/ui/CApplyFilterDlg.h"
#include "console/filters/ui/CApplyFilterOptionsDlg.h"
#include "console/filters/ui/CPredefinedFieldsDlg.h"
#include "console/frame/ui/CLeftView.h"
#include "console/frame/ui/CLoginDlg.h"
#include "console/frame/ui/CMainFrame.h"
#include "console/frame/ui/CXListCtrl.h"
#include "console/frame/ui/CXXListCtrl.h"
#include "console/frame/ui/XListView.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/frame/ui/PilotdeskShell.h"
#include "console/frame/ui/ReadOnlyForm.h"
#include "console/frame/PilotdeskGUIApp.h"
#include "console/frame/CommandIds.h"
#include "console/jobs/ui/CJobItemDlg.h"
#include "console/jobs/ui/CJobLog.h"
#include "console/jobs/ui/CTaskDlg.h"
#include "console/jobs/ui/JobDefine.h"
#include "console/jobs/ui/SchedulerView.h"
#include "console/logs/ui/CFilterSaveDlg.h"
#include "console/logs/ui/CLogFiles.h"
#include "console/logs/ui/CLogNewDlg.h"
#include "console/logs/ui/CLogView.h"
#include "console/logs/ui/LogBlockModel.h"
#include "console/reports/ui/CMainReportView.h"
#include "console/reports/ui/CNoteItemDlg.h"
#include "console/reports/ui/CReportDefineView.h"
#include "console/reports/ui/CReportsList.h"
#include "console/results/ui/CViewGraphDlg.h"
#include "console/tools/FileTool.h"
#include "console/tools/ui/CListToolsView.h"
#include "console/tools/ui/CMainToolsView.h"
#include "console/tools/ui/CSplitToolsView.h"
#include "console/tools/ui/ToolFormParts.h"
#include "support/TestPaths.h"
#include "tests/console/WalkSupport.h"
#include "tests/console/collectors/HeadlessCollector.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDropEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Navigation slots of the items used here.
enum Slot : int {
    kAdministrators = 9, kConfig = 10, kEquipment = 11, kCollectors = 13, kAssignment = 14, kFilters = 15,
    kCollects = 18, kJobs = 20, kScheduler = 22, kReports = 33, kActions = 34, kAlerts = 35, kFunctions = 37,
};

const char* const kPassword = "fresh-pw";
const char* const kOperatorPassword = "oper-pw-1";

// Records every message and question; questions are answered Yes (OK), as the
// administrator confirms what they asked for.
class AnsweringPrompt : public Prompt {
public:
    int ask(const PromptRequest& request) override
    {
        texts.push_back(request.text);
        if (request.buttons != PromptButtons::Ok)
            questions.push_back(request.text);
        switch (request.buttons) {
        case PromptButtons::Ok:
        case PromptButtons::OkCancel: return PROMPT_OK;
        case PromptButtons::YesNo:
        case PromptButtons::YesNoCancel: return PROMPT_YES;
        case PromptButtons::Custom: return request.defaultAnswer;
        }
        return request.defaultAnswer;
    }
    void notice(const PromptRequest& request) override { texts.push_back(request.text); }
    std::optional<std::string> chooseFile(const std::string&, const std::string&, const std::string&) override
    {
        return std::nullopt;
    }
    std::optional<std::string> chooseFolder(const std::string&, const std::string&) override { return std::nullopt; }
    std::optional<std::string> chooseSaveFile(const std::string&, const std::string&, const std::string&,
                                              const std::string&) override
    {
        return std::nullopt;
    }
    std::vector<std::string> chooseFiles(const std::string&, const std::string&, const std::string&) override
    {
        return {};
    }
    std::vector<std::string> texts;
    std::vector<std::string> questions;  // the texts that asked for an answer
};

// ---- the user's hands --------------------------------------------------------------------

void Settle()
{
    QCoreApplication::processEvents();
    QTest::qWait(20);
    QCoreApplication::processEvents();
}

void Show(QWidget& w)
{
    w.show();
    (void)QTest::qWaitForWindowExposed(&w);
}

// Replaces the text of an edit (a line edit, a text edit, an editable combo box) by `text`,
// typed on the keyboard.
void Type(QWidget* w, const QString& text)
{
    ASSERT_NE(w, nullptr);
    if (auto* combo = qobject_cast<QComboBox*>(w); combo && combo->lineEdit())
        w = combo->lineEdit();
    w->setFocus();
    QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(w, Qt::Key_Delete);
    QTest::keyClicks(w, text);
}

void Click(QWidget* w)
{
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->isEnabled()) << w->metaObject()->className();
    QTest::mouseClick(w, Qt::LeftButton);
}

// The button of `root` that reads `text` (an "&" ignored); the OK of a button box too.
QAbstractButton* ButtonOf(QWidget& root, const QString& text)
{
    for (QAbstractButton* b : root.findChildren<QAbstractButton*>())
        if (b->isVisibleTo(&root) && b->text().remove('&') == text)
            return b;
    if (text == QStringLiteral("OK"))
        for (QDialogButtonBox* box : root.findChildren<QDialogButtonBox*>())
            if (QAbstractButton* ok = box->button(QDialogButtonBox::Ok))
                return ok;
    return nullptr;
}

void Press(QWidget& root, const QString& text)
{
    QAbstractButton* b = ButtonOf(root, text);
    ASSERT_NE(b, nullptr) << "no button \"" << text.toStdString() << "\" in " << root.metaObject()->className();
    Click(b);
}

// Chooses an entry of a drop-down list by typing its first letters, as the keyboard does.
void Choose(QComboBox* box, const QString& text)
{
    ASSERT_NE(box, nullptr);
    box->setFocus();
    QTest::keyClicks(box, text);
    ASSERT_EQ(box->currentText(), text);
}

// The field that the form label `label` names.
QWidget* FieldOf(QWidget& root, const QString& label)
{
    for (QLabel* l : root.findChildren<QLabel*>())
        if (l->text() == label && l->buddy())
            return l->buddy();
    return nullptr;
}

void ClickItem(QListWidget* list, const QString& text)
{
    ASSERT_NE(list, nullptr);
    const auto items = list->findItems(text, Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1) << text.toStdString();
    list->scrollToItem(items[0]);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(items[0]).center());
}

// The whole configuration folder, file by file, as bytes.
std::map<std::string, std::string> FolderBytes(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(folder)) {
        if (!e.is_regular_file())
            continue;
        std::ifstream in(e.path(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        files[e.path().filename().string()] = text.str();
    }
    return files;
}

// The values of the configuration database, without the rights.
std::string ValuesOf(const GodNode& node)
{
    std::ostringstream out;
    node.write_plain(out, "\"__root__\"", -1);
    return out.str();
}

// Every file of the installation, by its path inside it, as bytes.
std::map<std::string, std::string> InstallBytes(const fs::path& root)
{
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (!e.is_regular_file())
            continue;
        std::ifstream in(e.path(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        files[fs::relative(e.path(), root).string()] = text.str();
    }
    return files;
}

// The lines of a text file.
std::vector<std::string> Lines(const fs::path& file)
{
    std::vector<std::string> lines;
    std::ifstream in(file, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The row of `view` with a cell that reads `text`, -1 when none.
int RowOf(QAbstractItemView* view, const QString& text)
{
    QAbstractItemModel* model = view ? view->model() : nullptr;
    for (int r = 0; model && r < model->rowCount(); ++r)
        for (int c = 0; c < model->columnCount(); ++c)
            if (model->data(model->index(r, c)).toString().trimmed() == text)
                return r;
    return -1;
}

// Clicks the row of `view` whose first column reads `text`.
void ClickRow(QAbstractItemView* view, const QString& text)
{
    ASSERT_NE(view, nullptr);
    const int row = RowOf(view, text);
    ASSERT_GE(row, 0) << text.toStdString() << " is not listed";
    const QModelIndex at = view->model()->index(row, 0);
    view->scrollTo(at);
    view->activateWindow();
    view->setFocus();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(at).center());
    Settle();
    EXPECT_TRUE(view->hasFocus()) << "the list lost the focus after the click on " << text.toStdString();
}

// The files of the installation that differ between two InstallBytes, by their paths (a file
// that went is named with " (removed)").
std::vector<std::string> ChangedFiles(const std::map<std::string, std::string>& before,
                                      const std::map<std::string, std::string>& after)
{
    std::vector<std::string> changed;
    for (const auto& [name, bytes] : after)
        if (!before.count(name) || before.at(name) != bytes)
            changed.push_back(name);
    for (const auto& [name, bytes] : before)
        if (!after.count(name))
            changed.push_back(name + " (removed)");
    return changed;
}

class FreshInstall : public ::testing::Test {
protected:
    void SetUp() override
    {
        static const bool registered = [] {
            RegisterModuleViews();
            return true;
        }();
        (void)registered;

        char tmpl[] = "/tmp/tess-fresh-XXXXXX";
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
        env.insert(QStringLiteral("TESSARON_ADMIN_PASSWORD"), QString::fromLatin1(kPassword));
        setup.setProcessEnvironment(env);
        setup.start(QString::fromUtf8(TESS_BINARY_DIR) + QStringLiteral("/console/pilotdesk-setup"),
                    {QString::fromStdString(m_install)});
        ASSERT_TRUE(setup.waitForFinished(60000));
        ASSERT_EQ(setup.exitCode(), 0) << setup.readAllStandardError().toStdString();
        fs::copy(fs::path(TESS_SOURCE_DIR) / "console/res/html", m_install + "/html",
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);

        m_previousModal = InstallModalHook([this](QDialog& d) { return Answer(d); });
        m_previousFile = InstallFileDialogHook([this](const FileDialogRequest&) -> std::optional<QString> {
            if (m_nextFile.empty())
                return std::nullopt;
            return QString::fromStdString(std::exchange(m_nextFile, std::string()));
        });
        m_previousUrl = InstallUrlHook([](const QUrl&) {});
        m_previousPrompt = installPrompt(&m_prompt);
        // The alert view runs its two dialogs itself: they are driven the same way.
        CAlertRule::SetConditionRunner([this](CAddConditionDlg& d) { return Drive(d) == QDialog::Accepted; });
        CAlertRule::SetActionRunner([this](CAddActionDlg& d) { Drive(d); });
        // Menus and windows a command opens with an event loop of its own are closed.
        m_watchdog.setInterval(50);
        QObject::connect(&m_watchdog, &QTimer::timeout, [this] {
            walk::CloseStrayWindows(m_stray, "own modal", [this](QWidget* modal) { return m_driving.count(modal) > 0; });
        });
        m_watchdog.start();

        m_app = std::make_unique<CPilotdeskGUIApp>();
        PilotdeskShell::Options options;
        options.installGuiPrompt = false;
        options.showWindow = true;
        options.quit = [](int) {};
        m_shell = std::make_unique<PilotdeskShell>(*m_app, options);
        m_login = {"admin", kPassword};
        ASSERT_EQ(m_shell->InitInstance(), PilotdeskShell::Start::Run) << Texts();
        m_frame = m_shell->MainFrame();
        ASSERT_NE(m_frame, nullptr);
        m_frame->resize(1280, 900);
        Settle();
    }

    void TearDown() override
    {
        m_watchdog.stop();
        if (m_shell)
            m_shell->ExitInstance(0);
        m_shell.reset();
        m_app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        CAlertRule::SetConditionRunner([](CAddConditionDlg& d) { return d.exec() == QDialog::Accepted; });
        CAlertRule::SetActionRunner([](CAddActionDlg& d) { d.exec(); });
        InstallModalHook(m_previousModal);
        InstallFileDialogHook(m_previousFile);
        InstallUrlHook(m_previousUrl);
        installPrompt(m_previousPrompt);
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }

    // ---- dialogs ----------------------------------------------------------------------------

    // A modal dialog: the login dialog is answered with m_login; any other is driven by the
    // next step of the script (none left: closed as Escape closes it).
    int Answer(QDialog& d)
    {
        if (auto* login = dynamic_cast<CLoginDlg*>(&d))
            return AnswerLogin(*login);
        return Drive(d);
    }

    int Drive(QDialog& d)
    {
        m_seen.push_back(d.metaObject()->className());
        if (m_script.empty()) {
            d.reject();
            return d.result();
        }
        const std::function<void(QDialog&)> step = std::move(m_script.front());
        m_script.pop_front();
        m_driving.insert(&d);
        d.setResult(QDialog::Rejected);
        Show(d);
        step(d);
        Settle();
        m_driving.erase(&d);
        const int result = d.result();
        d.hide();
        return result;
    }

    int AnswerLogin(CLoginDlg& login)
    {
        m_driving.insert(&login);
        Show(login);
        if (login.Mode() == CLoginDlg::SaveMode) {
            ++m_saveQuestions;
            Click(login.FirstButton());  // "Yes": save the configuration
        } else if (++m_loginAttempts > 3) {
            ADD_FAILURE() << "the login of " << m_login.first << " fails: " << Texts();
            Click(login.CancelButton());
        } else {
            if (m_beforeLogin)
                m_beforeLogin();
            Type(login.LoginEdit(), QString::fromStdString(m_login.first));
            Type(login.PasswordEdit(), QString::fromStdString(m_login.second));
            Click(login.FirstButton());
        }
        Settle();
        m_driving.erase(&login);
        const int result = login.result();
        login.hide();
        return result;
    }

    template <class D>
    void Then(std::function<void(D&)> step)
    {
        m_script.push_back([step](QDialog& d) {
            auto* dialog = dynamic_cast<D*>(&d);
            ASSERT_NE(dialog, nullptr) << "expected another dialog than " << d.metaObject()->className();
            step(*dialog);
        });
    }

    // ---- the main window --------------------------------------------------------------------

    // Clicks the navigation item of `slot`; its view is then shown.
    CNavView* Select(int slot)
    {
        CLeftView* tree = m_frame->LeftView();
        QTreeWidgetItem* item = tree->ItemOfSlot(slot);
        EXPECT_NE(item, nullptr) << slot;
        if (!item)
            return nullptr;
        tree->scrollToItem(item);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
        Settle();
        EXPECT_EQ(tree->CurrentSlot(), slot);
        return m_frame->RightView();
    }

    // Clicks the button of the view's toolbar that reads `text`.
    void Toolbar(const QString& text, int slot = 2)
    {
        QToolBar* bar = m_frame->ToolBarSlot(slot);
        ASSERT_NE(bar, nullptr);
        QStringList offered;
        for (QAction* a : bar->actions()) {
            offered << a->text();
            if (a->isSeparator() || a->text().remove('&').trimmed() != text)
                continue;
            QWidget* button = bar->widgetForAction(a);
            ASSERT_NE(button, nullptr);
            ASSERT_TRUE(a->isEnabled()) << text.toStdString();
            QTest::mouseClick(button, Qt::LeftButton);
            Settle();
            return;
        }
        FAIL() << "no toolbar button \"" << text.toStdString() << "\" among: " << offered.join(", ").toStdString();
    }

    // The frame's configuration command `id` (Reload, Save, Log off), by its toolbar button.
    void FrameCommand(int id)
    {
        for (int slot : {0, 1}) {
            QToolBar* bar = m_frame->ToolBarSlot(slot);
            for (QAction* a : bar ? bar->actions() : QList<QAction*>()) {
                if (a->property("tessCommand").toInt() != id)
                    continue;
                QTest::mouseClick(bar->widgetForAction(a), Qt::LeftButton);
                Settle();
                return;
            }
        }
        // Not on a toolbar: the menu entry, in a submenu too (File > Restore > Configuration).
        std::function<QAction*(QMenu*)> find = [&](QMenu* menu) -> QAction* {
            emit menu->aboutToShow();
            for (QAction* a : menu->actions()) {
                if (a->property("tessCommand").toInt() == id)
                    return a;
                if (a->menu())
                    if (QAction* inner = find(a->menu()))
                        return inner;
            }
            return nullptr;
        };
        for (QAction* top : m_frame->menuBar()->actions()) {
            if (!top->menu())
                continue;
            if (QAction* a = find(top->menu())) {
                a->trigger();
                Settle();
                return;
            }
        }
        FAIL() << "no frame command " << id;
    }

    std::string Texts() const
    {
        std::string all;
        for (const std::string& t : m_prompt.texts)
            all += "[" + t + "] ";
        return all;
    }
    std::string LastText() const { return m_prompt.texts.empty() ? std::string() : m_prompt.texts.back(); }
    fs::path ConfigFolder() const { return fs::path(m_install) / "cfg"; }

    // ---- what the administrator makes --------------------------------------------------------

    void NewEquipment(const QString& name, const QString& port = QStringLiteral("514"))
    {
        Select(kEquipment);
        Then<CEquipmentDlg>([name, port](CEquipmentDlg& d) {
            Type(d.NameEdit(), name);
            Type(d.AddressEdit(), QStringLiteral("127.0.0.1"));
            Type(d.PortEdit(), port);
            Press(d, QStringLiteral("OK"));
        });
        Toolbar(QStringLiteral("New"));
    }

    void NewCollector(const QString& name, const QString& address)
    {
        Select(kCollectors);
        Then<CCollectorDlg>([name, address](CCollectorDlg& d) {
            Type(d.NameEdit(), name);
            Type(d.AddressEdit(), address);
            Press(d, QStringLiteral("OK"));
        });
        Toolbar(QStringLiteral("New"));
    }

    // Drags the collector onto the root of the tree, then the equipment onto the collector.
    void Assign(const std::string& collector, const std::string& equipment)
    {
        auto* view = qobject_cast<CCollcetorAssignment*>(Select(kAssignment));
        ASSERT_NE(view, nullptr);
        const auto rowOf = [](QTableWidget* list, const std::string& name) {
            for (int r = 0; r < list->rowCount(); ++r)
                if (list->item(r, 0)->text().toStdString() == name)
                    return r;
            return -1;
        };
        const auto drop = [view](QAbstractItemView* target, QMimeData* mime, QTreeWidgetItem* at) {
            ASSERT_NE(mime, nullptr);
            ASSERT_NE(at, nullptr);
            view->Tree()->scrollToItem(at);
            const QPoint pos = view->Tree()->visualItemRect(at).center();
            QDragEnterEvent enter(pos, Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target->viewport(), &enter);
            QDragMoveEvent move(pos, Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target->viewport(), &move);
            QDropEvent dropped(QPointF(pos), Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target->viewport(), &dropped);
            delete mime;
            Settle();
        };
        const int c = rowOf(view->CollectorList(), collector);
        ASSERT_GE(c, 0);
        drop(view->Tree(), view->DragFromList(view->CollectorList(), c), view->FindItem(kKindRoot, "Tessaron"));
        const int e = rowOf(view->EquipmentList(), equipment);
        ASSERT_GE(e, 0);
        drop(view->Tree(), view->DragFromList(view->EquipmentList(), e), view->FindItem(kKindCollector, collector));
        ASSERT_NE(view->FindItem(kKindEquipment, equipment), nullptr) << Texts();
    }

    void NewCollect(const QString& name)
    {
        Select(kCollects);
        Then<CLogCollectDlg>([name](CLogCollectDlg& d) {
            Type(d.NameEdit(), name);
            Click(d.SaveOriginal());
            Press(d, QStringLiteral("OK"));
        });
        Toolbar(QStringLiteral("New"));
    }

    void NewMailAction(const QString& name)
    {
        auto* view = qobject_cast<CAlertAction*>(Select(kActions));
        ASSERT_NE(view, nullptr);
        Toolbar(QStringLiteral("New"));
        Type(view->NameEdit(), name);
        Click(view->TypeRadio(AT_EMAIL));
        Type(FieldOf(*view, QStringLiteral(" Address")), QStringLiteral("ops@example.org"));
        Type(FieldOf(*view, QStringLiteral(" Subject")), QStringLiteral("alert"));
        Toolbar(QStringLiteral("Save"));
    }

    void NewCommandAction(const QString& name)
    {
        auto* view = qobject_cast<CAlertAction*>(Select(kActions));
        ASSERT_NE(view, nullptr);
        Toolbar(QStringLiteral("New"));
        Type(view->NameEdit(), name);
        Click(view->TypeRadio(AT_COMMAND));
        QLineEdit* path = nullptr;
        for (QGroupBox* box : view->findChildren<QGroupBox*>())
            if (box->title() == QStringLiteral("Command") && !box->findChildren<QLineEdit*>().isEmpty())
                path = box->findChildren<QLineEdit*>().front();
        Type(path, QStringLiteral("/bin/sh"));
        Toolbar(QStringLiteral("Save"));
    }

    // A log format made from a log in the filter view: a line picked, the predefined
    // fields, saved under `name`.
    void NewLogFormat(const QString& name)
    {
        const std::string log = m_root + "/auth.log";
        {
            std::ofstream out(log, std::ios::binary);
            for (int i = 0; i < 20; ++i)
                out << "Dec 13 10:00:" << (10 + i) << " gate sshd[" << (400 + i)
                    << "]: Failed password for root from 10.0.0." << (i % 7 + 1) << " port " << (50000 + i)
                    << " ssh2\n";
        }
        auto* view = qobject_cast<CLogView*>(Select(kFilters));
        ASSERT_NE(view, nullptr);
        m_nextFile = log;
        Toolbar(QStringLiteral("Open"));
        ASSERT_GT(view->LogModel()->rowCount(), 0) << Texts();
        view->LogList()->selectRow(0);
        Click(view->Button(CLogView::IDC_PICK_LINE));
        Then<CPredefinedFieldsDlg>([](CPredefinedFieldsDlg& d) { Press(d, QStringLiteral("OK")); });
        Click(view->Button(CLogView::IDC_PREDEF));
        ASSERT_GE(view->Editor().FieldCount(), 2);
        Then<CFilterSaveDlg>([name](CFilterSaveDlg& d) {
            Type(d.NameEdit(), name);
            Press(d, QStringLiteral("OK"));
        });
        Click(view->Button(CLogView::IDC_SAVE_FILTER));
        ASSERT_NE(view->Editor().Name().find(name.toStdString()), std::string::npos) << Texts();
    }

    // An alert on the first field of the log format `format` (none when empty), taking the
    // stored action `action` or, when it is empty, an e-mail action typed in the dialog.
    void NewAlert(const QString& name, const QString& format, const QString& action)
    {
        auto* view = qobject_cast<CAlertRule*>(Select(kAlerts));
        ASSERT_NE(view, nullptr);
        Toolbar(QStringLiteral("New"));
        if (!format.isEmpty()) {
            ClickItem(view->Filters(), format);
            ASSERT_GT(view->Fields()->count(), 0);
            Then<CAddConditionDlg>([](CAddConditionDlg& d) {
                Type(d.TextEdit(0), QStringLiteral("x"));
                Press(d, QStringLiteral("OK"));
            });
            ClickItem(view->Fields(), view->Fields()->item(0)->text());
            ASSERT_EQ(view->Statements()->rowCount(), 1) << Texts();
        }
        Then<CAddActionDlg>([action](CAddActionDlg& d) {
            if (!action.isEmpty()) {
                Choose(d.SavedActions(), action);
            } else {
                Type(d.NameEdit(), QStringLiteral("mailout"));
                Choose(d.Type(), QStringLiteral("Email"));
                Type(d.FirstField(), QStringLiteral("ops@example.org"));
            }
            Press(d, QStringLiteral("Add"));
            Press(d, QStringLiteral("Close"));
        });
        Press(*view, QStringLiteral("Add Action"));
        ASSERT_EQ(view->Actions()->rowCount(), 1) << Texts();
        Type(view->NameEdit(), name);
        Toolbar(QStringLiteral("Save"));
    }

    // A job of one step that runs the stored action `action` (no step when empty).
    void NewJob(const QString& name, const QString& action)
    {
        auto* view = qobject_cast<CJobLog*>(Select(kJobs));
        ASSERT_NE(view, nullptr);
        Toolbar(QStringLiteral("New"));
        JobDefine* define = view->findChild<JobDefine*>();
        ASSERT_NE(define, nullptr);
        Type(define->NameField(), name);
        if (!action.isEmpty()) {
            Then<CJobItemDlg>([action](CJobItemDlg& d) {
                Choose(d.ItemList(), action);
                Press(d, QStringLiteral("OK"));
            });
            Click(define->AddButton(7));  // Run Action
            ASSERT_EQ(define->Definition().steps.size(), 1u) << Texts();
        }
        Toolbar(QStringLiteral("Save"));
    }

    // A one-time task of the job, dated a year back so that it never runs during the test.
    void NewTask(const QString& name, const QString& job)
    {
        Select(kScheduler);
        Then<CTaskDlg>([name, job](CTaskDlg& d) {
            Type(d.NameField(), name);
            Choose(d.ItemList(), job);
            QDateEdit* start = d.StartDate();
            start->setFocus();
            QTest::keyClick(start, Qt::Key_End);
            QTest::keyClick(start, Qt::Key_Down);
            EXPECT_LT(start->date(), QDate::currentDate());
            Press(d, QStringLiteral("OK"));
        });
        Toolbar(QStringLiteral("New"));
    }

    void NewReport(const QString& name)
    {
        auto* view = qobject_cast<CMainReportView*>(Select(kReports));
        ASSERT_NE(view, nullptr);
        Toolbar(QStringLiteral("New"));
        CReportDefineView* define = view->findChild<CReportDefineView*>();
        ASSERT_NE(define, nullptr);
        ASSERT_TRUE(define->isVisible());
        Type(define->NameBox(), name);
        Then<CNoteItemDlg>([](CNoteItemDlg& d) {
            Type(d.TitleEdit(), QStringLiteral("Note"));
            Type(d.NoteEdit(), QStringLiteral("first report"));
            Press(d, QStringLiteral("OK"));
        });
        Press(*define, QStringLiteral("Add Note"));
        ASSERT_EQ(define->ItemList()->rowCount(), 1) << Texts();
        Toolbar(QStringLiteral("Save"));
    }

    // Double-clicks the option's row in the Config view and types the value.
    void SetOption(const QString& name, const QString& value)
    {
        auto* view = qobject_cast<CSysConfigView*>(Select(kConfig));
        ASSERT_NE(view, nullptr);
        QTableWidget* list = view->List();
        int row = -1;
        for (int r = 0; r < list->rowCount(); ++r)
            if (list->item(r, 0)->text() == name)
                row = r;
        ASSERT_GE(row, 0) << name.toStdString() << " is not listed";
        Then<COptionValueDlg>([value](COptionValueDlg& d) {
            Type(d.ValueEdit(), value);
            Press(d, QStringLiteral("OK"));
        });
        list->scrollToItem(list->item(row, 0));
        const QPoint at = list->visualItemRect(list->item(row, 0)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        Settle();
    }

    // A profile made in the administration view, box by box: View on every title row, Modify on
    // the title rows named in `modify` and on the "(all)" rows named "<title> (all)" there.
    void MakeProfile(const QString& name, const std::set<QString>& modify)
    {
        auto* admins = qobject_cast<CWinconsoleView*>(Select(kAdministrators));
        ASSERT_NE(admins, nullptr);
        QTabBar* tabs = admins->Tabs();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
        Settle();
        Then<CProfileDlg>([name, modify](CProfileDlg& d) {
            Type(d.NameEdit(), name);
            CXXListCtrl* list = d.RightsList();
            QString group;
            for (int r = 0; r < list->GetItemCount(); ++r) {
                const QString object = list->GetItemText(r, 0).trimmed();
                const bool title = list->GetItemText(r, 0) == object;  // a title row is not indented
                if (title)
                    group = object;
                int column = 0;
                if (title)
                    column = modify.count(group) ? 2 : 1;
                else if (object == QStringLiteral("(all)") && modify.count(group + QStringLiteral(" (all)")))
                    column = 2;
                if (column == 0 || list->GetCheckbox(r, column) == 1)
                    continue;
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->GetCellRect(r, column).center());
                EXPECT_EQ(list->GetCheckbox(r, column), 1) << object.toStdString();
            }
            Click(d.OkButton());
        });
        Toolbar(QStringLiteral("New"));
    }

    // An administrator of the profile `group`, made in the administration view.
    void MakeMember(const QString& login, const QString& group)
    {
        auto* admins = qobject_cast<CWinconsoleView*>(Select(kAdministrators));
        ASSERT_NE(admins, nullptr);
        QTabBar* tabs = admins->Tabs();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
        Settle();
        Then<CAdminDlg>([login, group](CAdminDlg& d) {
            Type(d.NameEdit(), login);
            Type(d.NewPasswordEdit(), QString::fromLatin1(kOperatorPassword));
            Type(d.ConfirmationEdit(), QString::fromLatin1(kOperatorPassword));
            Choose(d.ProfileBox(), group);
            if (!d.EnabledBox()->isChecked())
                Click(d.EnabledBox());
            Press(d, QStringLiteral("OK"));
        });
        Toolbar(QStringLiteral("New"));
    }

    // A command given from a list's menu: a click on the cell that reads `row` (a first column
    // may hold a check box), a right click there, the item chosen with the keyboard.
    void ChooseFromMenu(QAbstractItemView* list, const QString& row, const QString& item)
    {
        ASSERT_NE(list, nullptr);
        QModelIndex cell;
        for (int r = 0; r < list->model()->rowCount() && !cell.isValid(); ++r)
            for (int c = 0; c < list->model()->columnCount() && !cell.isValid(); ++c)
                if (list->model()->data(list->model()->index(r, c)).toString().trimmed() == row)
                    cell = list->model()->index(r, c);
        ASSERT_TRUE(cell.isValid()) << row.toStdString() << " is not listed";
        list->scrollTo(cell);
        list->activateWindow();
        list->setFocus();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(cell).center());
        Settle();
        m_watchdog.stop();
        bool chosen = false;
        QTimer chooser;
        QObject::connect(&chooser, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            chooser.stop();
            for (QAction* a : menu->actions())
                if (a->text() == item) {
                    menu->setActiveAction(a);
                    chosen = true;
                }
            QTest::keyClick(menu, chosen ? Qt::Key_Return : Qt::Key_Escape);
        });
        chooser.start(10);
        const QRect at = list->visualRect(cell);
        QContextMenuEvent click(QContextMenuEvent::Mouse, at.center(), list->viewport()->mapToGlobal(at.center()));
        QApplication::sendEvent(list->viewport(), &click);
        Settle();
        m_watchdog.start();
        EXPECT_TRUE(chosen) << "no menu item " << item.toStdString();
    }

    // What every later step needs: an equipment assigned to a collector, an e-mail action
    // and a log format.
    void MakeTheBasics()
    {
        NewEquipment(QStringLiteral("fw1"));
        NewCollector(QStringLiteral("col1"), QStringLiteral("127.0.0.1"));
        Assign("col1", "fw1");
        NewMailAction(QStringLiteral("mail"));
        NewLogFormat(QStringLiteral("ssh"));
        NewJob(QStringLiteral("job1"), QStringLiteral("mail"));
    }

    std::string m_root;
    std::string m_install;
    std::pair<std::string, std::string> m_login;
    int m_loginAttempts = 0;
    int m_saveQuestions = 0;  // "Do you want to save your configuration ?" asked
    AnsweringPrompt m_prompt;
    std::deque<std::function<void(QDialog&)>> m_script;
    std::vector<std::string> m_seen;     // the dialogs shown, by class
    std::vector<std::string> m_stray;    // windows closed by the watchdog
    std::set<QWidget*> m_driving;
    std::string m_nextFile;
    std::function<void()> m_beforeLogin;  // run as the login dialog shows, before it is typed into
    QTimer m_watchdog;
    std::unique_ptr<CPilotdeskGUIApp> m_app;
    std::unique_ptr<PilotdeskShell> m_shell;
    CMainFrame* m_frame = nullptr;

private:
    ModalHook m_previousModal;
    FileDialogHook m_previousFile;
    UrlHook m_previousUrl;
    Prompt* m_previousPrompt = nullptr;
};

const GodNode* Path(const GodNode& root, std::initializer_list<const char*> keys)
{
    const GodNode* node = &root;
    for (const char* k : keys) {
        node = node->find_child(k);
        if (!node)
            return nullptr;
    }
    return node;
}

std::string TextAt(const GodNode& root, std::initializer_list<const char*> keys)
{
    const GodNode* node = Path(root, keys);
    return node && node->is_str() ? node->str_value() : std::string("<none>");
}

int IntAt(const GodNode& root, std::initializer_list<const char*> keys)
{
    const GodNode* node = Path(root, keys);
    return node && node->is_int() ? node->int_value() : -1;
}

}  // namespace

TEST_F(FreshInstall, TheAdministratorMakesEverythingThroughTheViews)
{
    MakeTheBasics();
    NewCollect(QStringLiteral("live1"));
    NewAlert(QStringLiteral("alert1"), QStringLiteral("(NoType)->ssh"), QStringLiteral("mail"));
    NewTask(QStringLiteral("task1"), QStringLiteral("job1"));
    NewReport(QStringLiteral("report1"));
    SetOption(QStringLiteral("monitor_port"), QStringLiteral("27401"));
    SetOption(QStringLiteral("files_transfert_port"), QStringLiteral("27402"));
    SetOption(QStringLiteral("smtp_host"), QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(m_script.empty()) << m_script.size() << " dialogs did not show";
    for (const std::string& text : m_prompt.texts) {
        EXPECT_EQ(text.find("does not allow"), std::string::npos) << text;
        EXPECT_EQ(text.find("ccess denied"), std::string::npos) << text;
        EXPECT_EQ(text.find("#"), std::string::npos) << text;
    }

    // Saved, then reloaded from the main file.
    FrameCommand(10192);
    EXPECT_EQ(LastText(), "Configuration has been saved") << Texts();
    FrameCommand(10191);
    EXPECT_EQ(LastText(), "Configuration has been reloaded ") << Texts();

    GodTree file("superusers");
    ASSERT_TRUE(god_load((ConfigFolder() / "TessaronConfiguration.gcf").string(), file));
    for (const GodNode* god : {static_cast<const GodNode*>(&g_god), static_cast<const GodNode*>(&file)}) {
        SCOPED_TRACE(god == &file ? "the main file" : "the reloaded configuration");
        const GodNode& g = *god;
        EXPECT_EQ(TextAt(g, {"environment", "Equip_List", "fw1", "IPAddr"}), "127.0.0.1");
        EXPECT_EQ(TextAt(g, {"environment", "Collector_List", "col1", "IPAddr"}), "127.0.0.1");
        EXPECT_NE(Path(g, {"environment", "Equip_List", "fw1", "Collector"}), nullptr);
        EXPECT_EQ(TextAt(g, {"process", "Collect_List", "live1", "Equipment"}), "fw1");
        EXPECT_EQ(TextAt(g, {"process", "Collect_List", "live1", "SaveOriginal"}), "true");
        EXPECT_EQ(TextAt(g, {"alert", "actions", "mail", "email"}), "ops@example.org");
        EXPECT_NE(Path(g, {"alert", "alerts", "alert1", "rules"}), nullptr);
        EXPECT_NE(Path(g, {"process", "Job_List", "job1", "Jobs"}), nullptr);
        const GodNode* tasks = Path(g, {"process", "Scheduler", "task"});
        ASSERT_NE(tasks, nullptr);
        ASSERT_TRUE(tasks->is_imp());
        ASSERT_EQ(tasks->size(), 1u);
        EXPECT_EQ(TextAt(*tasks->imp_map()->begin()->second, {"name"}), "task1");
        EXPECT_EQ(TextAt(*tasks->imp_map()->begin()->second, {"item"}), "job1");
        EXPECT_NE(Path(g, {"process", "Report_List", "report1"}), nullptr);
        EXPECT_EQ(IntAt(g, {"admin", "monitor_port"}), 27401);
        EXPECT_EQ(IntAt(g, {"admin", "files_transfert_port"}), 27402);
        EXPECT_EQ(TextAt(g, {"admin", "smtp_host"}), "127.0.0.1");
    }
    // Nothing the administrator made refuses them afterwards.
    std::vector<const GodNode*> work{&g_god};
    while (!work.empty()) {
        const GodNode* n = work.back();
        work.pop_back();
        auto it = n->rights().find("superusers");
        EXPECT_TRUE(it != n->rights().end() && it->second == 2);
        if (n->is_link())
            continue;
        if (auto* m = n->smp_map())
            for (auto& [k, c] : *m)
                work.push_back(c.get());
        if (auto* i = n->imp_map())
            for (auto& [k, c] : *i)
                work.push_back(c.get());
        if (auto* v = n->vec_list())
            for (auto& c : *v)
                work.push_back(c.get());
    }
}

TEST_F(FreshInstall, AProfileThatMayOnlyViewIsRefusedEveryChange)
{
    MakeTheBasics();
    std::printf("basics made\n");
    std::fflush(stdout);

    // The profile "operators", View on every list, and its member "oper1".
    auto* admins = qobject_cast<CWinconsoleView*>(Select(kAdministrators));
    ASSERT_NE(admins, nullptr);
    QTabBar* tabs = admins->Tabs();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    Settle();
    Then<CProfileDlg>([](CProfileDlg& d) {
        Type(d.NameEdit(), QStringLiteral("operators"));
        Type(d.DescriptionEdit(), QStringLiteral("View only"));
        // View on every list and every entry shown, box by box.
        CXXListCtrl* list = d.RightsList();
        for (int r = 0; r < list->GetItemCount(); ++r) {
            if (list->GetItemText(r, 0).trimmed() == QStringLiteral("(all)") || list->GetCheckbox(r, 1) == 1)
                continue;
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->GetCellRect(r, 1).center());
            EXPECT_EQ(list->GetCheckbox(r, 1), 1) << list->GetItemText(r, 0).toStdString();
        }
        for (int r = 0; r < list->GetItemCount(); ++r)
            EXPECT_EQ(list->GetCheckbox(r, 2), 0) << list->GetItemText(r, 0).toStdString();
        Click(d.OkButton());
    });
    Toolbar(QStringLiteral("New"));
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
    Settle();
    Then<CAdminDlg>([](CAdminDlg& d) {
        Type(d.NameEdit(), QStringLiteral("oper1"));
        Type(d.FullnameEdit(), QStringLiteral("Operator"));
        Type(d.NewPasswordEdit(), QString::fromLatin1(kOperatorPassword));
        Type(d.ConfirmationEdit(), QString::fromLatin1(kOperatorPassword));
        Choose(d.ProfileBox(), QStringLiteral("operators"));
        if (!d.EnabledBox()->isChecked())
            Click(d.EnabledBox());
        Press(d, QStringLiteral("OK"));
    });
    Toolbar(QStringLiteral("New"));
    ASSERT_TRUE(m_app->m_usersTree["users"].has_key("oper1")) << Texts();
    std::printf("profile and administrator made\n");
    std::fflush(stdout);
    ASSERT_TRUE(m_script.empty());

    // Log off (the configuration saved), log in as oper1.
    m_login = {"oper1", kOperatorPassword};
    m_loginAttempts = 0;
    FrameCommand(10193);
    ASSERT_EQ(m_app->m_profile, "operators") << Texts();

    struct Attempt {
        const char* what;
        std::function<void()> act;
        std::string refusal;
    };
    const auto words = [](const std::string& what) {
        return "Your profile \"operators\" does not allow changes to " + what + ".";
    };
    // A new entry of a list the profile may not change is refused before its dialog or its page
    // opens, in words that name the list.
    const auto pressNew = [&](int slot) {
        return [this, slot] {
            Select(slot);
            Toolbar(QStringLiteral("New"));
        };
    };
    const std::vector<Attempt> attempts = {
        {"equipment", pressNew(kEquipment), words("the equipment")},
        {"collector", pressNew(kCollectors), words("the collectors")},
        {"live collect", pressNew(kCollects), words("the collects")},
        {"command action", pressNew(kActions), words("the actions")},
        {"alert", pressNew(kAlerts), words("the alerts")},
        {"function", pressNew(kFunctions), words("the functions")},
        {"job", pressNew(kJobs), words("the jobs")},
        {"task", [&] { Select(kScheduler); Toolbar(QStringLiteral("New")); }, words("the tasks of the scheduler")},
        {"report", pressNew(kReports), words("the reports")},
    };
    for (const Attempt& a : attempts) {
        SCOPED_TRACE(a.what);
        std::printf("attempt: %s\n", a.what);
        std::fflush(stdout);
        const auto filesBefore = FolderBytes(ConfigFolder());
        const std::string valuesBefore = ValuesOf(g_god);
        m_prompt.texts.clear();
        const size_t dialogs = m_seen.size();
        a.act();
        EXPECT_EQ(m_seen.size(), dialogs) << "a dialog opened";
        m_script.clear();
        EXPECT_NE(std::find(m_prompt.texts.begin(), m_prompt.texts.end(), a.refusal), m_prompt.texts.end())
            << "shown: " << Texts();
        for (const std::string& text : m_prompt.texts)
            EXPECT_EQ(text.find('#'), std::string::npos) << text;
        const auto filesAfter = FolderBytes(ConfigFolder());
        std::vector<std::string> changed;
        for (const auto& [name, bytes] : filesAfter)
            if (!filesBefore.count(name) || filesBefore.at(name) != bytes)
                changed.push_back(name);
        for (const auto& [name, bytes] : filesBefore)
            if (!filesAfter.count(name))
                changed.push_back(name + " (removed)");
        EXPECT_TRUE(changed.empty()) << "files changed: " << ::testing::PrintToString(changed);
        EXPECT_TRUE(ValuesOf(g_god) == valuesBefore) << "the configuration in memory changed";
    }

    // The options open read-only: nothing can be typed, OK is not offered, a line says why.
    for (const char* option : {"monitor_port", "files_transfert_port", "smtp_host"}) {
        SCOPED_TRACE(option);
        const auto filesBefore = FolderBytes(ConfigFolder());
        const std::string valuesBefore = ValuesOf(g_god);
        m_prompt.texts.clear();
        bool shown = false;
        Then<COptionValueDlg>([&](COptionValueDlg& d) {
            shown = true;
            const QString before = d.ValueEdit()->text();
            EXPECT_FALSE(d.ValueEdit()->isEnabled());
            QTest::keyClicks(d.ValueEdit(), QStringLiteral("10.9.9.9"));
            EXPECT_EQ(d.ValueEdit()->text(), before);
            ASSERT_NE(ButtonOf(d, QStringLiteral("OK")), nullptr);
            EXPECT_FALSE(ButtonOf(d, QStringLiteral("OK"))->isEnabled());
            ASSERT_NE(ReadOnlyLine(d), nullptr);
            EXPECT_TRUE(ReadOnlyLine(d)->isVisible());
            EXPECT_EQ(ReadOnlyLine(d)->text().toStdString(),
                      "Your profile \"operators\" does not allow changing the option \"" + std::string(option) + "\".");
            Press(d, QStringLiteral("Cancel"));
        });
        auto* view = qobject_cast<CSysConfigView*>(Select(kConfig));
        ASSERT_NE(view, nullptr);
        QTableWidget* list = view->List();
        int row = -1;
        for (int r = 0; r < list->rowCount(); ++r)
            if (list->item(r, 0)->text() == QString::fromLatin1(option))
                row = r;
        ASSERT_GE(row, 0);
        list->scrollToItem(list->item(row, 0));
        const QPoint at = list->visualItemRect(list->item(row, 0)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        Settle();
        m_script.clear();
        EXPECT_TRUE(shown) << "the option dialog did not show";
        EXPECT_TRUE(m_prompt.texts.empty()) << Texts();
        EXPECT_TRUE(FolderBytes(ConfigFolder()) == filesBefore) << "a configuration file changed";
        EXPECT_TRUE(ValuesOf(g_god) == valuesBefore) << "the configuration in memory changed";
    }
}

// An administrator makes the entries first, then two profiles: "viewers" with View on every
// list, "envops" with Modify on the equipment list and on the equipment already made. Each
// profile then gets exactly what was ticked: envops edits the existing equipment and is refused
// the collector and the job; viewers sees every list and is refused every write, the save, the
// restore and the run of a job, and its session leaves every file of the installation as it
// was but the history, which holds one attempt for each refusal and no change.
TEST_F(FreshInstall, RestrictedProfilesGetWhatTheAdministratorTicked)
{
    NewEquipment(QStringLiteral("eqhost"));
    NewCollector(QStringLiteral("lab"), QStringLiteral("127.0.0.1"));
    Assign("lab", "eqhost");  // a collect needs an assigned equipment
    NewMailAction(QStringLiteral("mail"));
    NewLogFormat(QStringLiteral("ssh"));
    NewCollect(QStringLiteral("live1"));
    NewJob(QStringLiteral("job1"), QStringLiteral("mail"));
    NewAlert(QStringLiteral("alert1"), QStringLiteral("(NoType)->ssh"), QStringLiteral("mail"));
    ASSERT_TRUE(m_script.empty());

    // The two profiles, box by box in the rights list, and one member each.
    auto* admins = qobject_cast<CWinconsoleView*>(Select(kAdministrators));
    ASSERT_NE(admins, nullptr);
    QTabBar* tabs = admins->Tabs();
    const auto profile = [&](const QString& name, const std::set<QString>& modify) {
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
        Settle();
        Then<CProfileDlg>([name, modify](CProfileDlg& d) {
            Type(d.NameEdit(), name);
            CXXListCtrl* list = d.RightsList();
            QString group;
            for (int r = 0; r < list->GetItemCount(); ++r) {
                const QString object = list->GetItemText(r, 0).trimmed();
                if (list->GetItemText(r, 0) == object)
                    group = object;  // a title row is not indented
                if (object == QStringLiteral("(all)") && !modify.count(group + QStringLiteral(" (all)")))
                    continue;
                const bool write = modify.count(object) || (object == QStringLiteral("(all)"));
                const int column = write ? 2 : 1;
                if (list->GetCheckbox(r, column) != 1)
                    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->GetCellRect(r, column).center());
                EXPECT_EQ(list->GetCheckbox(r, column), 1) << object.toStdString();
            }
            Click(d.OkButton());
        });
        Toolbar(QStringLiteral("New"));
    };
    const auto member = [&](const QString& login, const QString& group) {
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
        Settle();
        Then<CAdminDlg>([login, group](CAdminDlg& d) {
            Type(d.NameEdit(), login);
            Type(d.NewPasswordEdit(), QString::fromLatin1(kOperatorPassword));
            Type(d.ConfirmationEdit(), QString::fromLatin1(kOperatorPassword));
            Choose(d.ProfileBox(), group);
            if (!d.EnabledBox()->isChecked())
                Click(d.EnabledBox());
            Press(d, QStringLiteral("OK"));
        });
        Toolbar(QStringLiteral("New"));
    };
    profile(QStringLiteral("viewers"), {});
    profile(QStringLiteral("envops"),
            {QStringLiteral("Equipment List"), QStringLiteral("Equipment List (all)"), QStringLiteral("eqhost")});
    member(QStringLiteral("oper1"), QStringLiteral("viewers"));
    member(QStringLiteral("oper2"), QStringLiteral("envops"));
    ASSERT_TRUE(m_script.empty());
    ASSERT_TRUE(m_app->m_usersTree["users"].has_key("oper2")) << Texts();
    const fs::path history = fs::path(m_app->ResultPath) / "history.log";

    // ---- oper2 (envops) -------------------------------------------------------------------
    m_login = {"oper2", kOperatorPassword};
    m_loginAttempts = 0;
    FrameCommand(10193);
    ASSERT_EQ(m_app->m_profile, "envops") << Texts();
    m_prompt.texts.clear();
    {
        auto* view = qobject_cast<CEquipListView*>(Select(kEquipment));
        ASSERT_NE(view, nullptr);
        ClickRow(view->EquipmentList(), QStringLiteral("eqhost"));
        Then<CEquipmentDlg>([](CEquipmentDlg& d) {
            EXPECT_EQ(d.NameEdit()->text(), QStringLiteral("eqhost"));
            Type(d.CommentEdit(), QStringLiteral("rack 4"));
            Type(d.AddressEdit(), QStringLiteral("127.0.0.9"));
            Press(d, QStringLiteral("OK"));
        });
        Toolbar(QStringLiteral("Edit"));
        EXPECT_TRUE(m_script.empty()) << "the equipment dialog did not show";
        EXPECT_EQ(TextAt(g_god, {"environment", "Equip_List", "eqhost", "Comment"}), "rack 4") << Texts();
        EXPECT_EQ(TextAt(g_god, {"environment", "Equip_List", "eqhost", "IPAddr"}), "127.0.0.9") << Texts();
        // Both written to the environment's file at once (its links name other trees, so it is
        // read as text).
        std::ifstream in(ConfigFolder() / "tsr_equip.gcf", std::ios::binary);
        std::ostringstream saved;
        saved << in.rdbuf();
        EXPECT_NE(saved.str().find("str( \"Comment\", 0, superusers:2 ) = \"rack 4\""), std::string::npos);
        EXPECT_NE(saved.str().find("str( \"IPAddr\", 0, superusers:2 ) = \"127.0.0.9\""), std::string::npos);
    }
    const auto envopsWords = [](const std::string& what) {
        return "Your profile \"envops\" does not allow changes to " + what + ".";
    };
    {
        auto* view = qobject_cast<CCollectorView*>(Select(kCollectors));
        ASSERT_NE(view, nullptr);
        ClickRow(view->List(), QStringLiteral("lab"));
        Toolbar(QStringLiteral("Edit"));
        EXPECT_EQ(LastText(), envopsWords("the collector \"lab\""));
    }
    {
        // The job opens on its Define page read-only: nothing to type, no Save, a line says why.
        auto* view = qobject_cast<CJobLog*>(Select(kJobs));
        ASSERT_NE(view, nullptr);
        ClickRow(view->List(), QStringLiteral("job1"));
        m_prompt.texts.clear();
        Toolbar(QStringLiteral("Edit"));
        JobDefine* define = view->findChild<JobDefine*>();
        ASSERT_NE(define, nullptr);
        EXPECT_EQ(define->NameField()->currentText(), QStringLiteral("job1"));
        EXPECT_FALSE(define->NameField()->isEnabled());
        EXPECT_FALSE(define->CommentField()->isEnabled());
        ASSERT_NE(ReadOnlyLine(*define), nullptr);
        EXPECT_EQ(ReadOnlyLine(*define)->text().toStdString(),
                  "Your profile \"envops\" does not allow changing the job \"job1\".");
        bool saveOffered = true;
        for (QAction* a : m_frame->ToolBarSlot(2)->actions())
            if (a->text().remove('&').trimmed() == QStringLiteral("Save"))
                saveOffered = a->isEnabled();
        EXPECT_FALSE(saveOffered);
        EXPECT_TRUE(m_prompt.texts.empty()) << Texts();
    }

    // ---- oper1 (viewers) ------------------------------------------------------------------
    // The installation as it is when oper1 types the login: every file but the history must
    // stay so through the whole session.
    std::map<std::string, std::string> installBefore;
    size_t historyBefore = 0;
    m_beforeLogin = [&] {
        installBefore = InstallBytes(m_install);
        historyBefore = Lines(history).size();
    };
    m_login = {"oper1", kOperatorPassword};
    m_loginAttempts = 0;
    FrameCommand(10193);  // oper2's log off saves: its profile may change the equipment
    m_beforeLogin = nullptr;
    ASSERT_EQ(m_app->m_profile, "viewers") << Texts();
    ASSERT_FALSE(installBefore.empty());
    m_prompt.texts.clear();

    // Every list is shown.
    const auto listed = [&](int slot, auto view, const QString& name) {
        ASSERT_NE(view, nullptr) << slot;
        EXPECT_GE(RowOf(view, name), 0) << name.toStdString() << " is not listed in slot " << slot;
    };
    auto* equipment = qobject_cast<CEquipListView*>(Select(kEquipment));
    listed(kEquipment, equipment ? equipment->EquipmentList() : nullptr, QStringLiteral("eqhost"));
    auto* collectors = qobject_cast<CCollectorView*>(Select(kCollectors));
    listed(kCollectors, collectors ? collectors->List() : nullptr, QStringLiteral("lab"));
    auto* collects = qobject_cast<CLogCollect*>(Select(kCollects));
    listed(kCollects, collects ? collects->CollectList() : nullptr, QStringLiteral("live1"));
    auto* jobs = qobject_cast<CJobLog*>(Select(kJobs));
    listed(kJobs, jobs ? static_cast<QAbstractItemView*>(jobs->List()) : nullptr, QStringLiteral("job1"));
    auto* actions = qobject_cast<CAlertAction*>(Select(kActions));
    listed(kActions, actions ? static_cast<QAbstractItemView*>(actions->List()) : nullptr, QStringLiteral("mail"));
    auto* rules = qobject_cast<CAlertRule*>(Select(kAlerts));
    listed(kAlerts, rules ? static_cast<QAbstractItemView*>(rules->AlertList()) : nullptr, QStringLiteral("alert1"));

    // Each write is refused, in words, before anything is touched.
    const auto words = [](const std::string& what) {
        return "Your profile \"viewers\" does not allow changes to " + what + ".";
    };
    struct Attempt {
        const char* what;
        std::function<void()> act;
        std::string refusal;
    };
    // The equipment opens read-only: nothing is typed only to be refused.
    {
        const std::string valuesBefore = ValuesOf(g_god);
        m_prompt.texts.clear();
        auto* view = qobject_cast<CEquipListView*>(Select(kEquipment));
        ASSERT_NE(view, nullptr);
        ClickRow(view->EquipmentList(), QStringLiteral("eqhost"));
        Then<CEquipmentDlg>([](CEquipmentDlg& d) {
            EXPECT_EQ(d.CommentEdit()->text(), QStringLiteral("rack 4"));
            for (QLineEdit* e : {d.NameEdit(), d.AddressEdit(), d.PortEdit(), d.CommentEdit(), d.LocationEdit()})
                EXPECT_FALSE(e->isEnabled());
            EXPECT_FALSE(d.TypeCombo()->isEnabled());
            EXPECT_FALSE(ButtonOf(d, QStringLiteral("OK"))->isEnabled());
            ASSERT_NE(ReadOnlyLine(d), nullptr);
            EXPECT_EQ(ReadOnlyLine(d)->text().toStdString(),
                      "Your profile \"viewers\" does not allow changing the equipment \"eqhost\".");
            Press(d, QStringLiteral("Cancel"));
        });
        Toolbar(QStringLiteral("Edit"));
        EXPECT_TRUE(m_script.empty()) << "the equipment dialog did not show";
        m_script.clear();
        EXPECT_TRUE(m_prompt.texts.empty()) << Texts();
        EXPECT_TRUE(ValuesOf(g_god) == valuesBefore) << "the configuration in memory changed";
    }

    const std::vector<Attempt> attempts = {
        {"equipment new", [&] { NewEquipment(QStringLiteral("eq2")); }, words("the equipment")},
        {"collector edit", [&] {
             auto* view = qobject_cast<CCollectorView*>(Select(kCollectors));
             ASSERT_NE(view, nullptr);
             ClickRow(view->List(), QStringLiteral("lab"));
             Toolbar(QStringLiteral("Edit"));
         },
         words("the collector \"lab\"")},
        {"collector delete", [&] {
             auto* view = qobject_cast<CCollectorView*>(Select(kCollectors));
             ASSERT_NE(view, nullptr);
             ClickRow(view->List(), QStringLiteral("lab"));
             Toolbar(QStringLiteral("Delete"));
         },
         words("the collector \"lab\"")},
        {"collect", [&] { NewCollect(QStringLiteral("live2")); }, words("the collects")},
        {"command action", [&] {
             Select(kActions);
             Toolbar(QStringLiteral("New"));
         },
         words("the actions")},
        {"alert rule", [&] {
             auto* view = qobject_cast<CAlertRule*>(Select(kAlerts));
             ASSERT_NE(view, nullptr);
             Toolbar(QStringLiteral("New"));
             // The log formats of the alert's Define page are listed all the same.
             EXPECT_FALSE(view->Filters()->findItems(QStringLiteral("(NoType)->ssh"), Qt::MatchExactly).isEmpty());
         },
         words("the alerts")},
        {"job run", [&] {
             auto* view = qobject_cast<CJobLog*>(Select(kJobs));
             ASSERT_NE(view, nullptr);
             ClickRow(view->List(), QStringLiteral("job1"));
             Toolbar(QStringLiteral("Run"));
         },
         "Your profile \"viewers\" does not allow running the job \"job1\"."},
        {"save", [&] { FrameCommand(10192); }, words("the configuration")},
        {"restore", [&] { FrameCommand(32830); }, words("the configuration")},
    };
    size_t refusals = 0;
    for (const Attempt& a : attempts) {
        SCOPED_TRACE(a.what);
        const std::string valuesBefore = ValuesOf(g_god);
        m_prompt.texts.clear();
        a.act();
        m_script.clear();
        ASSERT_FALSE(m_prompt.texts.empty()) << "nothing was said";
        // The refusal is the first thing said: nothing was asked or confirmed before it.
        EXPECT_EQ(m_prompt.texts.front(), a.refusal) << "shown: " << Texts();
        EXPECT_EQ(std::count(m_prompt.texts.begin(), m_prompt.texts.end(), a.refusal), 1) << Texts();
        EXPECT_TRUE(ValuesOf(g_god) == valuesBefore) << "the configuration in memory changed";
        ++refusals;
    }

    // The log off asks no save question (the profile may change nothing), and the next login
    // is the administrator's.
    m_beforeLogin = [&] {
        const auto installAfter = InstallBytes(m_install);
        std::vector<std::string> changed;
        for (const auto& [name, bytes] : installAfter)
            if (!installBefore.count(name) || installBefore.at(name) != bytes)
                changed.push_back(name);
        for (const auto& [name, bytes] : installBefore)
            if (!installAfter.count(name))
                changed.push_back(name + " (removed)");
        // The history (its log and its tree) is the only trace of the session.
        const std::vector<std::string> expected = {"res/history.gcf", "res/history.log"};
        EXPECT_EQ(changed, expected);
    };
    m_prompt.texts.clear();
    m_saveQuestions = 0;
    m_login = {"admin", kPassword};
    m_loginAttempts = 0;
    FrameCommand(10193);
    m_beforeLogin = nullptr;
    EXPECT_EQ(m_saveQuestions, 0);
    EXPECT_TRUE(m_prompt.texts.empty()) << Texts();
    EXPECT_EQ(m_app->m_profile, "superusers");

    // One attempt line per refusal, and no line of a change, in the history of oper1.
    const std::vector<std::string> lines = Lines(history);
    ASSERT_GE(lines.size(), historyBefore);
    std::vector<std::string> oper1;
    for (size_t i = historyBefore; i < lines.size(); ++i)
        if (lines[i].find("\tviewers:oper1\t") != std::string::npos)
            oper1.push_back(lines[i]);
    size_t attemptLines = 0;
    for (const std::string& line : oper1) {
        if (line.find(" Attempt\t") != std::string::npos)
            ++attemptLines;
        else
            ADD_FAILURE() << "not an attempt: " << line;
    }
    EXPECT_EQ(attemptLines, refusals) << ::testing::PrintToString(oper1);
}

namespace {

// Waits, the events going on, until `done` holds; false after `ms`.
bool PumpUntil(const std::function<bool()>& done, int ms = 20000)
{
    for (int waited = 0; waited < ms; waited += 20) {
        if (done())
            return true;
        QTest::qWait(20);
    }
    return done();
}

// Sends the numbered datagrams first .. last (one Syslog line each) to the collector's port.
void SendNumbered(int port, int first, int last)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int n = first; n <= last; ++n) {
        const std::string line = "<13>Dec 13 10:00:00 gate probe: seq=" + std::to_string(n) + " end";
        ASSERT_EQ(::sendto(fd, line.data(), line.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to),
                  static_cast<ssize_t>(line.size()));
    }
    ::close(fd);
}

// The numbers of the datagrams found in the collect's files under the collector's Logs/, with
// each number as often as it was written.
std::multiset<int> NumbersIn(const fs::path& logs, const std::string& collect)
{
    std::multiset<int> numbers;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(logs, ec)) {
        if (e.path().filename().string().rfind(collect + "_org", 0) != 0)
            continue;
        for (const std::string& line : Lines(e.path())) {
            const auto at = line.find("seq=");
            const auto end = line.find(" end", at);
            if (at != std::string::npos && end != std::string::npos)
                numbers.insert(std::stoi(line.substr(at + 4, end - at - 4)));
        }
    }
    return numbers;
}

std::multiset<int> Range(int first, int last)
{
    std::multiset<int> numbers;
    for (int n = first; n <= last; ++n)
        numbers.insert(n);
    return numbers;
}

// The commands the collector executed for a console that change what it runs.
std::vector<std::string> ChangingCommands(const std::string& log)
{
    std::vector<std::string> found;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        for (const char* command : {"Server: [RUN", "Server: [STOP", "Server: [UPLCONF", "Server: [COLLECT"})
            if (line.find(command) != std::string::npos)
                found.push_back(line);
    return found;
}

}  // namespace

// Reference logs, file tools, services and the archive of the configuration as a profile that
// may only view finds them. The administrator makes a split tool that adds its parts to the
// reference logs and runs it, and makes a service; then "viewers" (View on every list) and its
// member oper1, box by box. Every change oper1 tries with the mouse (a tool's run, save, new and
// delete, a reference log's new and delete, a service's new and delete, the archive of the
// configuration) is refused in words before any menu, dialog or question, an entry's Edit opens
// read-only, the installation stays as it was but the history, which holds one attempt per
// refusal and nothing else of oper1. The administrator then does each of these changes.
TEST_F(FreshInstall, AViewerChangesNoReferenceLogToolOrServiceAndArchivesNothing)
{
    enum : int { kFilesSlot = 17, kToolsSlot = 19, kServicesSlot = 36 };
    const std::string big = m_root + "/big.log";
    {
        std::ofstream out(big, std::ios::binary);
        for (int i = 0; i < 40; ++i)
            out << "Dec 13 10:00:" << (10 + i) << " gate sshd[" << (400 + i) << "]: session opened for root\n";
    }
    const fs::path logFiles = fs::path(m_app->ResultPath) / "LogFiles";
    const fs::path archiveFolder = ConfigFolder() / "arc";
    const auto page = [&](CMainToolsView* tools, int index) {
        QTabBar* bar = tools->TabControl()->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
        Settle();
        EXPECT_EQ(tools->GetCurPage(), index);
    };
    const auto said = [&](const std::string& text) {
        return std::find(m_prompt.texts.begin(), m_prompt.texts.end(), text) != m_prompt.texts.end();
    };
    const auto runSplitFromTheList = [&] {
        auto* tools = qobject_cast<CMainToolsView*>(Select(kToolsSlot));
        ASSERT_NE(tools, nullptr);
        page(tools, CMainToolsView::PageList);
        ClickRow(tools->ListView()->List(), QStringLiteral("splitop"));
        Toolbar(QStringLiteral("Run"));
    };

    // ---- the administrator ------------------------------------------------------------------
    {
        auto* tools = qobject_cast<CMainToolsView*>(Select(kToolsSlot));
        ASSERT_NE(tools, nullptr);
        page(tools, CMainToolsView::PageSplit);
        CSplitToolsView* split = tools->SplitView();
        Type(split->NameField(), QStringLiteral("splitop"));
        Type(split->SourceField(), QString::fromStdString(big));
        Type(split->OutputDirectoryField(), QString::fromStdString(logFiles.string()));
        Type(split->OutputNameField(), QStringLiteral("partop"));
        ASSERT_TRUE(split->NumberOfButton()->isChecked());
        Type(split->NumberField(), QStringLiteral("2"));
        // On its box (the row is as wide as the form; only the box and its text take a click).
        QCheckBox* add = split->Equipment()->AddBox();
        QTest::mouseClick(add, Qt::LeftButton, {}, QPoint(add->height() / 2, add->height() / 2));
        ASSERT_TRUE(add->isChecked());
        Toolbar(QStringLiteral("Save"));
        ASSERT_EQ(GetToolType("splitop"), TOOL_SPLIT) << Texts();
        FileTool stored;
        ASSERT_TRUE(stored.Load("splitop"));
        std::string name, date;
        SplitToolParams params;
        ASSERT_TRUE(stored.GetSplitParams(name, date, params));
        ASSERT_TRUE(params.addToFiles);
        ASSERT_EQ(params.argument, 2);
    }
    m_prompt.texts.clear();
    runSplitFromTheList();
    ASSERT_TRUE(PumpUntil([&] { return said("Split completed successfully"); })) << Texts();
    ASSERT_TRUE(fs::exists(logFiles / "partop_000.log"));
    ASSERT_TRUE(fs::exists(logFiles / "partop_001.log"));
    {
        GodNode list;
        ASSERT_TRUE(god_load((ConfigFolder() / "tsr_LogFiles.gcf").string(), list));
        EXPECT_EQ(TextAt(list, {"File_list", "partop_000.log", "Name"}), "partop_000");
        EXPECT_EQ(TextAt(list, {"File_list", "partop_001.log", "Name"}), "partop_001");
    }
    auto* services = qobject_cast<CServices*>(Select(kServicesSlot));
    ASSERT_NE(services, nullptr);
    Then<CServiceDlg>([](CServiceDlg& d) {
        Type(d.NameEdit(), QStringLiteral("svcadm"));
        Type(d.PortEdit(), QStringLiteral("22700"));
        Press(d, QStringLiteral("OK"));
    });
    Toolbar(QStringLiteral("New"));
    ASSERT_GE(RowOf(services->List(), QStringLiteral("svcadm")), 0) << Texts();

    // "viewers": View on each list's title row and on its "(all)" row; oper1 its member.
    auto* admins = qobject_cast<CWinconsoleView*>(Select(kAdministrators));
    ASSERT_NE(admins, nullptr);
    QTabBar* tabs = admins->Tabs();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    Settle();
    Then<CProfileDlg>([](CProfileDlg& d) {
        Type(d.NameEdit(), QStringLiteral("viewers"));
        CXXListCtrl* list = d.RightsList();
        for (int r = 0; r < list->GetItemCount(); ++r) {
            const QString text = list->GetItemText(r, 0);
            if (text != text.trimmed() && text.trimmed() != QStringLiteral("(all)"))
                continue;
            if (list->GetCheckbox(r, 1) != 1)
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->GetCellRect(r, 1).center());
        }
        Click(d.OkButton());
    });
    Toolbar(QStringLiteral("New"));
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
    Settle();
    Then<CAdminDlg>([](CAdminDlg& d) {
        Type(d.NameEdit(), QStringLiteral("oper1"));
        Type(d.NewPasswordEdit(), QString::fromLatin1(kOperatorPassword));
        Type(d.ConfirmationEdit(), QString::fromLatin1(kOperatorPassword));
        Choose(d.ProfileBox(), QStringLiteral("viewers"));
        if (!d.EnabledBox()->isChecked())
            Click(d.EnabledBox());
        Press(d, QStringLiteral("OK"));
    });
    Toolbar(QStringLiteral("New"));
    ASSERT_TRUE(m_script.empty());
    ASSERT_TRUE(m_app->m_usersTree["users"].has_key("oper1")) << Texts();

    // ---- oper1 (viewers) --------------------------------------------------------------------
    m_login = {"oper1", kOperatorPassword};
    m_loginAttempts = 0;
    FrameCommand(10193);
    ASSERT_EQ(m_app->m_profile, "viewers") << Texts();
    const fs::path history = fs::path(m_app->ResultPath) / "history.log";
    const size_t historyBefore = Lines(history).size();
    const std::map<std::string, std::string> installBefore = InstallBytes(m_install);
    ASSERT_FALSE(fs::exists(archiveFolder));

    const auto words = [](const std::string& what) {
        return "Your profile \"viewers\" does not allow changes to " + what + ".";
    };
    const auto readOnly = [](QWidget& form, const std::string& what) {
        ASSERT_NE(ReadOnlyLine(form), nullptr) << what;
        EXPECT_TRUE(ReadOnlyLine(form)->isVisibleTo(&form)) << what;
        EXPECT_EQ(ReadOnlyLine(form)->text().toStdString(),
                  "Your profile \"viewers\" does not allow changing " + what + ".");
    };
    struct Attempt {
        const char* what;
        std::function<void()> act;
        std::string refusal;
    };
    const std::vector<Attempt> attempts = {
        {"tool run from the list", runSplitFromTheList, "Your profile \"viewers\" does not allow running the tool \"splitop\"."},
        {"tool delete", [&] {
             auto* tools = qobject_cast<CMainToolsView*>(Select(kToolsSlot));
             ASSERT_NE(tools, nullptr);
             page(tools, CMainToolsView::PageList);
             ClickRow(tools->ListView()->List(), QStringLiteral("splitop"));
             Toolbar(QStringLiteral("Delete"));
         },
         words("the tool \"splitop\"")},
        {"tool new", [&] {
             Select(kToolsSlot);
             Toolbar(QStringLiteral("New"));
         },
         words("the tools")},
        {"tool save", [&] {
             auto* tools = qobject_cast<CMainToolsView*>(Select(kToolsSlot));
             ASSERT_NE(tools, nullptr);
             page(tools, CMainToolsView::PageList);
             ClickRow(tools->ListView()->List(), QStringLiteral("splitop"));
             Toolbar(QStringLiteral("Edit"));
             ASSERT_EQ(tools->GetCurPage(), CMainToolsView::PageSplit);
             CSplitToolsView* split = tools->SplitView();
             readOnly(*split, "the tool \"splitop\"");
             EXPECT_EQ(split->NameField()->text(), QStringLiteral("splitop"));
             EXPECT_FALSE(split->NameField()->isEnabled());
             EXPECT_FALSE(split->Equipment()->AddBox()->isEnabled());
             Toolbar(QStringLiteral("Save"));
         },
         words("the tool \"splitop\"")},
        {"tool run from the editor", [&] {
             auto* tools = qobject_cast<CMainToolsView*>(Select(kToolsSlot));
             ASSERT_NE(tools, nullptr);
             ASSERT_EQ(tools->GetCurPage(), CMainToolsView::PageSplit);
             Toolbar(QStringLiteral("Run"));
         },
         "Your profile \"viewers\" does not allow running the tool \"splitop\"."},
        {"reference log delete", [&] {
             auto* files = qobject_cast<CLogFiles*>(Select(kFilesSlot));
             ASSERT_NE(files, nullptr);
             ClickRow(files->List(), QStringLiteral("partop_000"));
             Toolbar(QStringLiteral("Delete"));
         },
         words("the reference log \"partop_000\"")},
        {"reference log new", [&] {
             Select(kFilesSlot);
             Toolbar(QStringLiteral("New"));
         },
         words("the reference logs")},
        {"service new", [&] {
             Select(kServicesSlot);
             Toolbar(QStringLiteral("New"));
         },
         words("the services")},
        {"service delete", [&] {
             auto* view = qobject_cast<CServices*>(Select(kServicesSlot));
             ASSERT_NE(view, nullptr);
             ClickRow(view->List(), QStringLiteral("svcadm"));
             Toolbar(QStringLiteral("Delete"));
         },
         words("the service \"svcadm\"")},
        {"archive", [&] { FrameCommand(cmd::ID_ARCHIVE_CONFIGURATION); },
         "Your profile \"viewers\" does not allow archiving the configuration."},
    };
    size_t refusals = 0;
    for (const Attempt& a : attempts) {
        SCOPED_TRACE(a.what);
        std::printf("attempt: %s\n", a.what);
        std::fflush(stdout);
        const std::string valuesBefore = ValuesOf(g_god);
        const size_t dialogsBefore = m_seen.size();
        m_prompt.texts.clear();
        m_prompt.questions.clear();
        a.act();
        m_script.clear();
        // The refusal is the first thing said, once: nothing was asked, opened or run before it.
        EXPECT_EQ(m_prompt.texts.empty() ? std::string("<nothing>") : m_prompt.texts.front(), a.refusal)
            << "shown: " << Texts();
        EXPECT_EQ(std::count(m_prompt.texts.begin(), m_prompt.texts.end(), a.refusal), 1) << Texts();
        EXPECT_TRUE(m_prompt.questions.empty()) << Texts();
        EXPECT_EQ(m_seen.size(), dialogsBefore) << "a dialog opened: " << m_seen.back();
        EXPECT_TRUE(ValuesOf(g_god) == valuesBefore) << "the configuration in memory changed";
        ++refusals;
    }

    // Edit opens the reference log and the service read-only; nothing is said or recorded.
    m_prompt.texts.clear();
    {
        auto* files = qobject_cast<CLogFiles*>(Select(kFilesSlot));
        ASSERT_NE(files, nullptr);
        ClickRow(files->List(), QStringLiteral("partop_000"));
        bool shown = false;
        Then<CLogNewDlg>([&](CLogNewDlg& d) {
            shown = true;
            readOnly(d, "the reference log \"partop_000\"");
            EXPECT_EQ(d.NameEdit()->text(), QStringLiteral("partop_000"));
            EXPECT_FALSE(d.CommentEdit()->isEnabled());
            EXPECT_FALSE(ButtonOf(d, QStringLiteral("OK"))->isEnabled());
            Press(d, QStringLiteral("Cancel"));
        });
        Toolbar(QStringLiteral("Edit"));
        EXPECT_TRUE(shown) << "the reference log dialog did not show";
    }
    {
        auto* view = qobject_cast<CServices*>(Select(kServicesSlot));
        ASSERT_NE(view, nullptr);
        ClickRow(view->List(), QStringLiteral("svcadm"));
        bool shown = false;
        Then<CServiceDlg>([&](CServiceDlg& d) {
            shown = true;
            readOnly(d, "the service \"svcadm\"");
            EXPECT_EQ(d.PortEdit()->text(), QStringLiteral("22700"));
            EXPECT_FALSE(d.PortEdit()->isEnabled());
            EXPECT_FALSE(ButtonOf(d, QStringLiteral("OK"))->isEnabled());
            Press(d, QStringLiteral("Cancel"));
        });
        Toolbar(QStringLiteral("Edit"));
        EXPECT_TRUE(shown) << "the service dialog did not show";
    }
    EXPECT_TRUE(m_script.empty());
    EXPECT_TRUE(m_prompt.texts.empty()) << Texts();

    // Every file of the installation as it was but the history; no archive folder.
    std::vector<std::string> changed;
    m_beforeLogin = [&] {
        const auto installAfter = InstallBytes(m_install);
        for (const auto& [name, bytes] : installAfter)
            if (!installBefore.count(name) || installBefore.at(name) != bytes)
                changed.push_back(name);
        for (const auto& [name, bytes] : installBefore)
            if (!installAfter.count(name))
                changed.push_back(name + " (removed)");
    };
    m_login = {"admin", kPassword};
    m_loginAttempts = 0;
    FrameCommand(10193);
    m_beforeLogin = nullptr;
    ASSERT_EQ(m_app->m_profile, "superusers") << Texts();
    EXPECT_EQ(changed, (std::vector<std::string>{"res/history.gcf", "res/history.log"}));
    EXPECT_FALSE(fs::exists(archiveFolder));
    const std::vector<std::string> lines = Lines(history);
    ASSERT_GE(lines.size(), historyBefore);
    std::vector<std::string> oper1;
    for (size_t i = historyBefore; i < lines.size(); ++i)
        if (lines[i].find("\tviewers:oper1\t") != std::string::npos)
            oper1.push_back(lines[i]);
    size_t attemptLines = 0;
    for (const std::string& line : oper1) {
        if (line.find(" Attempt\t") != std::string::npos)
            ++attemptLines;
        else
            ADD_FAILURE() << "not an attempt: " << line;
    }
    EXPECT_EQ(attemptLines, refusals) << ::testing::PrintToString(oper1);

    // ---- the administrator again: each change goes through ------------------------------------
    m_prompt.texts.clear();
    {
        auto* files = qobject_cast<CLogFiles*>(Select(kFilesSlot));
        ASSERT_NE(files, nullptr);
        ClickRow(files->List(), QStringLiteral("partop_000"));
        Then<CLogNewDlg>([](CLogNewDlg& d) {
            Type(d.CommentEdit(), QStringLiteral("first part"));
            Press(d, QStringLiteral("OK"));
        });
        Toolbar(QStringLiteral("Edit"));
        ClickRow(files->List(), QStringLiteral("partop_001"));
        Toolbar(QStringLiteral("Delete"));
        EXPECT_FALSE(fs::exists(logFiles / "partop_001.log")) << Texts();
        GodNode list;
        ASSERT_TRUE(god_load((ConfigFolder() / "tsr_LogFiles.gcf").string(), list));
        EXPECT_EQ(TextAt(list, {"File_list", "partop_000.log", "Comment"}), "first part") << Texts();
        EXPECT_EQ(TextAt(list, {"File_list", "partop_001.log", "Name"}), "<none>");
    }
    {
        auto* view = qobject_cast<CServices*>(Select(kServicesSlot));
        ASSERT_NE(view, nullptr);
        Then<CServiceDlg>([](CServiceDlg& d) {
            Type(d.NameEdit(), QStringLiteral("svcop1"));
            Type(d.PortEdit(), QStringLiteral("22777"));
            Press(d, QStringLiteral("OK"));
        });
        Toolbar(QStringLiteral("New"));
        EXPECT_GE(RowOf(view->List(), QStringLiteral("svcop1")), 0) << Texts();
        std::ifstream in(ConfigFolder() / "services.gcf", std::ios::binary);
        std::ostringstream saved;
        saved << in.rdbuf();
        EXPECT_NE(saved.str().find("svcop1"), std::string::npos);
    }
    runSplitFromTheList();
    ASSERT_TRUE(PumpUntil([&] { return said("Split completed successfully"); })) << Texts();
    EXPECT_TRUE(fs::exists(logFiles / "partop_001.log"));
    m_nextFile = (archiveFolder / "all.gcf").string();
    FrameCommand(cmd::ID_ARCHIVE_CONFIGURATION);
    EXPECT_TRUE(fs::exists(archiveFolder / "all.gcf")) << Texts();
    EXPECT_TRUE(m_script.empty());
}

// A fresh installation with a real collector on a loopback port: the administrator makes the
// entries, runs the collector and a live collect, then makes the profiles box by box ("viewers":
// View on the title rows; "envops": Modify on the equipment list's title and its "(all)" row).
// As oper1 (viewers) every command that changes what runs, or deletes, is given once from the
// toolbars, the lists' menus and the keyboard: each is refused in words before any question,
// recorded once as its attempt, and the collector receives no command, keeps collecting (every
// numbered datagram arrives once) and the installation's files stay as they were but the
// history. As oper2 (envops) the equipment is edited and saved.
TEST_F(FreshInstall, AViewerIsRefusedEveryRunTimeCommandAndTheCollectorKeepsCollecting)
{
    const int commandPort = collector_test::FreePort();
    const int transferPort = collector_test::FreePort();
    const int syslogPort = collector_test::FreePort(SOCK_DGRAM);
    // A collector that served the equipment before: its configuration is an older one.
    collectors_test::HeadlessCollector collector(
        "127.0.0.1", commandPort,
        collector_test::ConfigText("127.0.0.1", {{"eqhost", "127.0.0.1", std::to_string(syslogPort)}}, {}));
    ASSERT_TRUE(collector.ready()) << collector.Log();
    const fs::path logs = collector.dir().path() / "Logs";

    SetOption(QStringLiteral("monitor_port"), QString::number(commandPort));
    SetOption(QStringLiteral("files_transfert_port"), QString::number(transferPort));
    NewEquipment(QStringLiteral("eqhost"), QString::number(syslogPort));
    NewCollector(QStringLiteral("lab"), QStringLiteral("127.0.0.1"));
    Assign("lab", "eqhost");
    NewMailAction(QStringLiteral("mail"));
    NewLogFormat(QStringLiteral("ssh"));
    NewCollect(QStringLiteral("live1"));
    NewJob(QStringLiteral("job1"), QStringLiteral("mail"));
    NewAlert(QStringLiteral("alert1"), QStringLiteral("(NoType)->ssh"), QStringLiteral("mail"));
    NewTask(QStringLiteral("task1"), QStringLiteral("job1"));
    NewReport(QStringLiteral("report1"));
    ASSERT_TRUE(m_script.empty());
    // The ports are taken at the next login, as an administrator finds after changing them.
    m_loginAttempts = 0;
    FrameCommand(10193);
    ASSERT_EQ(m_app->m_profile, "superusers") << Texts();

    // The collector is up: run it, then the collect (its configuration uploaded when asked).
    auto* collectors = qobject_cast<CCollectorView*>(Select(kCollectors));
    ASSERT_NE(collectors, nullptr);
    ASSERT_TRUE(PumpUntil([&] {
        Toolbar(QStringLiteral("Refresh"));
        const int row = RowOf(collectors->List(), QStringLiteral("lab"));
        return row >= 0 && collectors->List()->item(row, 4) && collectors->List()->item(row, 4)->text() == "Up";
    })) << collector.Log();
    ClickRow(collectors->List(), QStringLiteral("lab"));
    Toolbar(QStringLiteral("Run"));
    ASSERT_TRUE(collector.WaitForLog("Server: [RUN]")) << Texts() << collector.Log();
    auto* collects = qobject_cast<CLogCollect*>(Select(kCollects));
    ASSERT_NE(collects, nullptr);
    ClickRow(collects->CollectList(), QStringLiteral("live1"));
    Toolbar(QStringLiteral("Run"));
    ASSERT_TRUE(collector.WaitForLog("Server: [COLLECT 1 live1]")) << Texts() << collector.Log();
    SendNumbered(syslogPort, 1, 10);
    ASSERT_TRUE(PumpUntil([&] { return NumbersIn(logs, "live1") == Range(1, 10); })) << collector.Log();

    // The profiles, box by box, and their members.
    MakeProfile(QStringLiteral("viewers"), {});
    MakeProfile(QStringLiteral("envops"), {QStringLiteral("Equipment List"), QStringLiteral("Equipment List (all)")});
    MakeMember(QStringLiteral("oper1"), QStringLiteral("viewers"));
    MakeMember(QStringLiteral("oper2"), QStringLiteral("envops"));
    ASSERT_TRUE(m_script.empty());
    const fs::path history = fs::path(m_app->ResultPath) / "history.log";

    // ---- oper1 (viewers) ----------------------------------------------------------------
    m_login = {"oper1", kOperatorPassword};
    m_loginAttempts = 0;
    FrameCommand(10193);
    ASSERT_EQ(m_app->m_profile, "viewers") << Texts();
    // The installation as oper1 finds it once logged in (the login writes the working copies
    // of the trees): every file but the history must stay so through the session.
    const std::map<std::string, std::string> installBefore = InstallBytes(m_install);
    const std::string runState = collector_test::ReadFile(collector.dir().path() / "Cfg" / "RunningCollects.txt");
    const size_t collectorLogBefore = collector.Log().size();

    const auto collectorList = [&] {
        auto* view = qobject_cast<CCollectorView*>(Select(kCollectors));
        return view ? view->List() : nullptr;
    };
    const auto collectList = [&] {
        auto* view = qobject_cast<CLogCollect*>(Select(kCollects));
        return view ? view->CollectList() : nullptr;
    };
    // Selects the row by a click on the cell that reads `row` (a check box column is left
    // alone), then clicks the toolbar button.
    const auto onToolbar = [&](QAbstractItemView* list, const QString& row, const QString& button) {
        ASSERT_NE(list, nullptr);
        QModelIndex at;
        for (int r = 0; r < list->model()->rowCount() && !at.isValid(); ++r)
            for (int c = 0; c < list->model()->columnCount() && !at.isValid(); ++c)
                if (list->model()->data(list->model()->index(r, c)).toString().trimmed() == row)
                    at = list->model()->index(r, c);
        ASSERT_TRUE(at.isValid()) << row.toStdString() << " is not listed";
        list->scrollTo(at);
        list->setFocus();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(at).center());
        Settle();
        Toolbar(button);
    };
    const auto words = [](const std::string& rest) { return "Your profile \"viewers\" does not allow " + rest + "."; };
    struct Command {
        const char* what;
        std::function<void()> give;
        std::string refusal;
        const char* attempt;
        const char* item;
    };
    const std::vector<Command> commands = {
        {"collector Run (toolbar)", [&] { onToolbar(collectorList(), "lab", "Run"); },
         words("running the collector \"lab\""), "Run Attempt", "lab"},
        {"collector Stop (toolbar)", [&] { onToolbar(collectorList(), "lab", "Stop"); },
         words("stopping the collector \"lab\""), "Stop Attempt", "lab"},
        {"collector Control (toolbar)", [&] { onToolbar(collectorList(), "lab", "Control"); },
         words("controlling the collector \"lab\""), "Control Attempt", "lab"},
        {"collector Delete (toolbar)", [&] { onToolbar(collectorList(), "lab", "Delete"); },
         words("changes to the collector \"lab\""), "Delete Attempt", "lab"},
        {"collector Run (menu)", [&] { ChooseFromMenu(collectorList(), "lab", "Run"); },
         words("running the collector \"lab\""), "Run Attempt", "lab"},
        {"collector Stop (menu)", [&] { ChooseFromMenu(collectorList(), "lab", "Stop"); },
         words("stopping the collector \"lab\""), "Stop Attempt", "lab"},
        {"collector Control (menu)", [&] { ChooseFromMenu(collectorList(), "lab", "Control"); },
         words("controlling the collector \"lab\""), "Control Attempt", "lab"},
        {"collector Delete (menu)", [&] { ChooseFromMenu(collectorList(), "lab", "Delete"); },
         words("changes to the collector \"lab\""), "Delete Attempt", "lab"},
        {"collect Stop (toolbar)", [&] { onToolbar(collectList(), "live1", "Stop"); },
         words("stopping the collect \"live1\""), "Stop Attempt", "live1"},
        {"collect Run (toolbar)", [&] { onToolbar(collectList(), "live1", "Run"); },
         words("running the collect \"live1\""), "Run Attempt", "live1"},
        {"collect Delete (toolbar)", [&] { onToolbar(collectList(), "live1", "Delete"); },
         words("changes to the collect \"live1\""), "Delete Attempt", "live1"},
        {"collect Stop (menu)", [&] { ChooseFromMenu(collectList(), "live1", "Stop..."); },
         words("stopping the collect \"live1\""), "Stop Attempt", "live1"},
        {"collect Run (menu)", [&] { ChooseFromMenu(collectList(), "live1", "Run..."); },
         words("running the collect \"live1\""), "Run Attempt", "live1"},
        {"collect Delete (menu)", [&] { ChooseFromMenu(collectList(), "live1", "Delete"); },
         words("changes to the collect \"live1\""), "Delete Attempt", "live1"},
        {"collect Delete (key)", [&] {
             QAbstractItemView* list = collectList();
             ClickRow(list, "live1");
             QTest::keyClick(list, Qt::Key_Delete);
             Settle();
         },
         words("changes to the collect \"live1\""), "Delete Attempt", "live1"},
        {"job Run", [&] { onToolbar(qobject_cast<CJobLog*>(Select(kJobs))->List(), "job1", "Run"); },
         words("running the job \"job1\""), "Run Attempt", "job1"},
        {"job Stop", [&] { onToolbar(qobject_cast<CJobLog*>(Select(kJobs))->List(), "job1", "Stop"); },
         words("stopping the job \"job1\""), "Stop Attempt", "job1"},
        {"job Pause", [&] { onToolbar(qobject_cast<CJobLog*>(Select(kJobs))->List(), "job1", "Pause"); },
         words("pausing the job \"job1\""), "Pause Attempt", "job1"},
        {"equipment Delete (toolbar)",
         [&] { onToolbar(qobject_cast<CEquipListView*>(Select(kEquipment))->EquipmentList(), "eqhost", "Delete"); },
         words("changes to the equipment \"eqhost\""), "Delete Attempt", "eqhost"},
        {"job Delete", [&] { onToolbar(qobject_cast<CJobLog*>(Select(kJobs))->List(), "job1", "Delete"); },
         words("changes to the job \"job1\""), "Delete Attempt", "job1"},
        {"task Delete", [&] { onToolbar(qobject_cast<SchedulerView*>(Select(kScheduler))->List(), "task1", "Delete"); },
         words("changes to the task \"task1\""), "Delete Attempt", "task1"},
        {"action Delete", [&] { onToolbar(qobject_cast<CAlertAction*>(Select(kActions))->List(), "mail", "Delete"); },
         words("changes to the action \"mail\""), "Delete Attempt", "mail"},
        {"alert Delete", [&] { onToolbar(qobject_cast<CAlertRule*>(Select(kAlerts))->AlertList(), "alert1", "Delete"); },
         words("changes to the alert \"alert1\""), "Delete Attempt", "alert1"},
        {"report Generate", [&] { onToolbar(qobject_cast<CMainReportView*>(Select(kReports))->List()->List(), "report1", "Generate"); },
         words("generating the report \"report1\""), "Run Attempt", "report1"},
        {"report Delete", [&] { onToolbar(qobject_cast<CMainReportView*>(Select(kReports))->List()->List(), "report1", "Delete"); },
         words("changes to the report \"report1\""), "Delete Attempt", "report1"},
        {"alert on/off (toolbar)",
         [&] { onToolbar(qobject_cast<CAlertRule*>(Select(kAlerts))->AlertList(), "alert1", "Toggle"); },
         words("changes to the alert \"alert1\""), "Modify Attempt", "alert1"},
        {"alert on/off (check box)", [&] {
             CXListCtrl* list = qobject_cast<CAlertRule*>(Select(kAlerts))->AlertList();
             const int row = RowOf(list, QStringLiteral("alert1"));
             ASSERT_GE(row, 0);
             QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->GetCellRect(row, 0).center());
             Settle();
         },
         words("changes to the alert \"alert1\""), "Modify Attempt", "alert1"},
    };
    for (const Command& c : commands) {
        SCOPED_TRACE(c.what);
        m_prompt.texts.clear();
        m_prompt.questions.clear();
        const size_t historyBefore = Lines(history).size();
        c.give();
        m_script.clear();
        EXPECT_TRUE(m_prompt.questions.empty()) << "asked: " << ::testing::PrintToString(m_prompt.questions);
        ASSERT_FALSE(m_prompt.texts.empty()) << "nothing was said";
        EXPECT_EQ(m_prompt.texts.front(), c.refusal) << "shown: " << Texts();
        EXPECT_EQ(m_prompt.texts.size(), 1u) << "shown: " << Texts();
        const std::vector<std::string> lines = Lines(history);
        std::vector<std::string> added;
        for (size_t i = historyBefore; i < lines.size(); ++i)
            if (lines[i].find("\tviewers:oper1\t") != std::string::npos)
                added.push_back(lines[i]);
        ASSERT_EQ(added.size(), 1u) << ::testing::PrintToString(added);
        EXPECT_NE(added[0].find(std::string("\t") + c.attempt + "\t" + c.item + "\t"), std::string::npos) << added[0];
        EXPECT_TRUE(ChangingCommands(collector.Log().substr(collectorLogBefore)).empty()) << collector.Log();
    }

    // The collect still runs: what the equipment sends now arrives, each line once.
    SendNumbered(syslogPort, 11, 20);
    EXPECT_TRUE(PumpUntil([&] { return NumbersIn(logs, "live1") == Range(1, 20); }))
        << ::testing::PrintToString(NumbersIn(logs, "live1"));
    EXPECT_EQ(collector_test::ReadFile(collector.dir().path() / "Cfg" / "RunningCollects.txt"), runState);
    EXPECT_TRUE(ChangingCommands(collector.Log().substr(collectorLogBefore)).empty()) << collector.Log();
    std::vector<std::string> changed;
    const auto installAfter = InstallBytes(m_install);
    for (const auto& [name, bytes] : installAfter)
        if (!installBefore.count(name) || installBefore.at(name) != bytes)
            changed.push_back(name);
    for (const auto& [name, bytes] : installBefore)
        if (!installAfter.count(name))
            changed.push_back(name + " (removed)");
    const std::vector<std::string> onlyHistory = {"res/history.gcf", "res/history.log"};
    EXPECT_EQ(changed, onlyHistory);

    // ---- oper2 (envops) -----------------------------------------------------------------
    m_login = {"oper2", kOperatorPassword};
    m_loginAttempts = 0;
    FrameCommand(10193);
    ASSERT_EQ(m_app->m_profile, "envops") << Texts();
    m_prompt.texts.clear();
    auto* equipment = qobject_cast<CEquipListView*>(Select(kEquipment));
    ASSERT_NE(equipment, nullptr);
    ClickRow(equipment->EquipmentList(), QStringLiteral("eqhost"));
    Then<CEquipmentDlg>([](CEquipmentDlg& d) {
        Type(d.CommentEdit(), QStringLiteral("rack 4"));
        Press(d, QStringLiteral("OK"));
    });
    Toolbar(QStringLiteral("Edit"));
    EXPECT_TRUE(m_script.empty()) << "the equipment dialog did not show";
    std::ifstream in(ConfigFolder() / "tsr_equip.gcf", std::ios::binary);
    std::ostringstream saved;
    saved << in.rdbuf();
    EXPECT_NE(saved.str().find("str( \"Comment\", 0, superusers:2 ) = \"rack 4\""), std::string::npos) << Texts();
}

// A new administrator's order: the entries first (an equipment on a collector, a mail and a
// command action, a log format, a collect, a job, an alert on the format), then the profile
// "viewers" with View ticked on every list, box by box, and its member, then one more log
// format. The member finds both formats in the Filters list and in the Current Filter choice,
// opens the option, the equipment, the collect, the job, the command action and the alert each
// read-only (nothing can be typed, OK or Save is not offered, a line says why, nothing is said),
// and logs off without being asked to save: the history is all the session changed.
TEST_F(FreshInstall, AViewerOpensEveryEntryReadOnlyAndSeesEveryLogFormat)
{
    NewEquipment(QStringLiteral("eqhost"));
    NewCollector(QStringLiteral("lab"), QStringLiteral("127.0.0.1"));
    Assign("lab", "eqhost");
    NewMailAction(QStringLiteral("mail"));
    NewCommandAction(QStringLiteral("shact"));
    NewLogFormat(QStringLiteral("sshdlogin"));
    NewCollect(QStringLiteral("live1"));
    NewJob(QStringLiteral("job1"), QStringLiteral("mail"));
    NewAlert(QStringLiteral("alert1"), QStringLiteral("(NoType)->sshdlogin"), QStringLiteral("mail"));
    NewReport(QStringLiteral("report1"));
    ASSERT_TRUE(m_script.empty());

    // "viewers": View on each list's title row and on its "(all)" row, as a person ticks them.
    auto* admins = qobject_cast<CWinconsoleView*>(Select(kAdministrators));
    ASSERT_NE(admins, nullptr);
    QTabBar* tabs = admins->Tabs();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    Settle();
    Then<CProfileDlg>([](CProfileDlg& d) {
        Type(d.NameEdit(), QStringLiteral("viewers"));
        CXXListCtrl* list = d.RightsList();
        for (int r = 0; r < list->GetItemCount(); ++r) {
            const QString text = list->GetItemText(r, 0);
            const bool title = text == text.trimmed();
            if (!title && text.trimmed() != QStringLiteral("(all)"))
                continue;
            if (list->GetCheckbox(r, 1) != 1)
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->GetCellRect(r, 1).center());
        }
        // Every list and entry has View (an "(all)" row of a list without entries stays clear).
        for (int r = 0; r < list->GetItemCount(); ++r) {
            if (list->GetItemText(r, 0).trimmed() != QStringLiteral("(all)")) {
                EXPECT_EQ(list->GetCheckbox(r, 1), 1) << list->GetItemText(r, 0).toStdString();
            }
            EXPECT_EQ(list->GetCheckbox(r, 2), 0) << list->GetItemText(r, 0).toStdString();
        }
        Click(d.OkButton());
    });
    Toolbar(QStringLiteral("New"));
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
    Settle();
    Then<CAdminDlg>([](CAdminDlg& d) {
        Type(d.NameEdit(), QStringLiteral("oper1"));
        Type(d.NewPasswordEdit(), QString::fromLatin1(kOperatorPassword));
        Type(d.ConfirmationEdit(), QString::fromLatin1(kOperatorPassword));
        Choose(d.ProfileBox(), QStringLiteral("viewers"));
        if (!d.EnabledBox()->isChecked())
            Click(d.EnabledBox());
        Press(d, QStringLiteral("OK"));
    });
    Toolbar(QStringLiteral("New"));
    ASSERT_TRUE(m_script.empty());
    ASSERT_TRUE(m_app->m_usersTree["users"].has_key("oper1")) << Texts();
    // A log format made after the profile.
    NewLogFormat(QStringLiteral("sshdlater"));

    m_login = {"oper1", kOperatorPassword};
    m_loginAttempts = 0;
    FrameCommand(10193);
    ASSERT_EQ(m_app->m_profile, "viewers") << Texts();
    ASSERT_EQ(TextAt(g_god, {"process", "Collect_List", "live1", "Filter"}), "(NoType)->sshdlogin");
    m_prompt.texts.clear();
    // The installation as the login left it: the session must leave it so, but for the history.
    const std::map<std::string, std::string> installBefore = InstallBytes(m_install);

    const std::string valuesBefore = ValuesOf(g_god);
    const auto readOnly = [](QWidget& form, const std::string& what) {
        ASSERT_NE(ReadOnlyLine(form), nullptr) << what;
        EXPECT_TRUE(ReadOnlyLine(form)->isVisibleTo(&form)) << what;
        EXPECT_EQ(ReadOnlyLine(form)->text().toStdString(),
                  "Your profile \"viewers\" does not allow changing " + what + ".");
    };
    const auto offered = [&](const QString& text) {
        for (QAction* a : m_frame->ToolBarSlot(2)->actions())
            if (a->text().remove('&').trimmed() == text)
                return a->isEnabled();
        ADD_FAILURE() << "no toolbar button " << text.toStdString();
        return false;
    };

    // The log formats, made before and after the profile, in the list and the Current Filter choice.
    {
        auto* view = qobject_cast<CLogView*>(Select(kFilters));
        ASSERT_NE(view, nullptr);
        QStringList listed;
        for (int i = 0; i < view->FilterListCtrl()->topLevelItemCount(); ++i)
            listed << view->FilterListCtrl()->topLevelItem(i)->text(0);
        EXPECT_TRUE(listed.contains(QStringLiteral("sshdlogin"))) << listed.join(", ").toStdString();
        EXPECT_TRUE(listed.contains(QStringLiteral("sshdlater"))) << listed.join(", ").toStdString();
        for (const QString& name : {QStringLiteral("(NoType)->sshdlogin"), QStringLiteral("(NoType)->sshdlater")})
            EXPECT_GE(view->FilterCombo()->findText(name), 0) << name.toStdString();

        // Seen, but neither deleted (before any question, so the collect keeps its format) nor
        // saved again.
        auto* tabs = view->findChild<QTabBar*>(QStringLiteral("tab1098"));
        ASSERT_NE(tabs, nullptr);
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
        Settle();
        ClickRow(view->FilterListCtrl(), QStringLiteral("sshdlogin"));
        Toolbar(QStringLiteral("Delete"));
        EXPECT_EQ(Texts(), "[Your profile \"viewers\" does not allow changes to the log format "
                           "\"(NoType)->sshdlogin\".] ");
        EXPECT_EQ(TextAt(g_god, {"process", "Collect_List", "live1", "Filter"}), "(NoType)->sshdlogin");
        EXPECT_EQ(view->FilterListCtrl()->topLevelItemCount(), 2);
        m_prompt.texts.clear();
        ClickRow(view->FilterListCtrl(), QStringLiteral("sshdlogin"));
        Toolbar(QStringLiteral("Edit"));
        ASSERT_GT(view->Editor().FieldCount(), 0);
        // Its Define page is read-only: Save Filter is not offered, a line says why.
        EXPECT_FALSE(view->Button(CLogView::IDC_SAVE_FILTER)->isEnabled());
        auto* line = view->findChild<QLabel*>(QStringLiteral("readOnlyReason"));
        ASSERT_NE(line, nullptr);
        EXPECT_TRUE(line->isVisible());
        EXPECT_EQ(line->text().toStdString(),
                  "Your profile \"viewers\" does not allow changing the log format \"(NoType)->sshdlogin\".");
        EXPECT_TRUE(m_script.empty());
        EXPECT_EQ(Texts(), "");
        m_prompt.texts.clear();
    }

    // The option.
    {
        bool shown = false;
        Then<COptionValueDlg>([&](COptionValueDlg& d) {
            shown = true;
            readOnly(d, "the option \"smtp_host\"");
            const QString before = d.ValueEdit()->text();
            EXPECT_FALSE(d.ValueEdit()->isEnabled());
            d.ValueEdit()->setFocus();
            QTest::keyClicks(d.ValueEdit(), QStringLiteral("10.9.9.9"));
            EXPECT_EQ(d.ValueEdit()->text(), before);
            EXPECT_FALSE(ButtonOf(d, QStringLiteral("OK"))->isEnabled());
            Press(d, QStringLiteral("Cancel"));
        });
        auto* view = qobject_cast<CSysConfigView*>(Select(kConfig));
        ASSERT_NE(view, nullptr);
        QTableWidget* list = view->List();
        int row = -1;
        for (int r = 0; r < list->rowCount(); ++r)
            if (list->item(r, 0)->text() == QStringLiteral("smtp_host"))
                row = r;
        ASSERT_GE(row, 0);
        const QPoint at = list->visualItemRect(list->item(row, 0)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        Settle();
        EXPECT_TRUE(shown) << "the option dialog did not show";
    }

    // The equipment.
    {
        auto* view = qobject_cast<CEquipListView*>(Select(kEquipment));
        ASSERT_NE(view, nullptr);
        ClickRow(view->EquipmentList(), QStringLiteral("eqhost"));
        bool shown = false;
        Then<CEquipmentDlg>([&](CEquipmentDlg& d) {
            shown = true;
            readOnly(d, "the equipment \"eqhost\"");
            EXPECT_EQ(d.AddressEdit()->text(), QStringLiteral("127.0.0.1"));
            for (QLineEdit* e : {d.NameEdit(), d.AddressEdit(), d.PortEdit(), d.CommentEdit(), d.LocationEdit()})
                EXPECT_FALSE(e->isEnabled());
            EXPECT_FALSE(ButtonOf(d, QStringLiteral("OK"))->isEnabled());
            // Enter does not accept it either: it closes it as Cancel does.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            EXPECT_EQ(d.result(), QDialog::Rejected);
        });
        Toolbar(QStringLiteral("Edit"));
        EXPECT_TRUE(shown) << "the equipment dialog did not show";
    }

    // The collect.
    {
        auto* view = qobject_cast<CLogCollect*>(Select(kCollects));
        ASSERT_NE(view, nullptr);
        ClickRow(view->CollectList(), QStringLiteral("live1"));
        bool shown = false;
        Then<CLogCollectDlg>([&](CLogCollectDlg& d) {
            shown = true;
            readOnly(d, "the collect \"live1\"");
            EXPECT_EQ(d.NameEdit()->text(), QStringLiteral("live1"));
            EXPECT_FALSE(d.NameEdit()->isEnabled());
            EXPECT_FALSE(d.SaveOriginal()->isEnabled());
            EXPECT_FALSE(ButtonOf(d, QStringLiteral("OK"))->isEnabled());
            Press(d, QStringLiteral("Cancel"));
        });
        Toolbar(QStringLiteral("Edit"));
        EXPECT_TRUE(shown) << "the collect dialog did not show";
    }

    // The job's Define page.
    {
        auto* view = qobject_cast<CJobLog*>(Select(kJobs));
        ASSERT_NE(view, nullptr);
        ClickRow(view->List(), QStringLiteral("job1"));
        Toolbar(QStringLiteral("Edit"));
        JobDefine* define = view->findChild<JobDefine*>();
        ASSERT_NE(define, nullptr);
        ASSERT_TRUE(define->isVisible());
        readOnly(*define, "the job \"job1\"");
        EXPECT_FALSE(define->NameField()->isEnabled());
        EXPECT_FALSE(define->AddButton(7)->isEnabled());
        EXPECT_EQ(define->Definition().steps.size(), 1u);
        EXPECT_FALSE(offered(QStringLiteral("Save")));
    }

    // The command action.
    {
        auto* view = qobject_cast<CAlertAction*>(Select(kActions));
        ASSERT_NE(view, nullptr);
        ClickRow(view->List(), QStringLiteral("shact"));
        Toolbar(QStringLiteral("Edit"));
        ASSERT_TRUE(view->DefinePage()->isVisible());
        readOnly(*view->DefinePage(), "the action \"shact\"");
        QLineEdit* path = nullptr;
        for (QGroupBox* box : view->findChildren<QGroupBox*>())
            if (box->title() == QStringLiteral("Command") && !box->findChildren<QLineEdit*>().isEmpty())
                path = box->findChildren<QLineEdit*>().front();
        ASSERT_NE(path, nullptr);
        EXPECT_EQ(path->text(), QStringLiteral("/bin/sh"));
        EXPECT_FALSE(path->isEnabled());
        EXPECT_FALSE(view->NameEdit()->isEnabled());
        EXPECT_FALSE(view->TypeRadio(AT_EMAIL)->isEnabled());
        EXPECT_FALSE(offered(QStringLiteral("Save")));
    }

    // The alert, whose log format is listed on its Define page.
    {
        auto* view = qobject_cast<CAlertRule*>(Select(kAlerts));
        ASSERT_NE(view, nullptr);
        // On the alert's name: the first column holds its on/off box.
        CXListCtrl* alerts = view->AlertList();
        const int row = RowOf(alerts, QStringLiteral("alert1"));
        ASSERT_GE(row, 0);
        alerts->setFocus();
        QTest::mouseClick(alerts->viewport(), Qt::LeftButton, {},
                          alerts->visualRect(alerts->model()->index(row, 1)).center());
        Settle();
        Toolbar(QStringLiteral("Edit"));
        ASSERT_TRUE(view->DefinePage()->isVisible());
        readOnly(*view->DefinePage(), "the alert \"alert1\"");
        EXPECT_EQ(view->NameEdit()->text(), QStringLiteral("alert1"));
        EXPECT_FALSE(view->NameEdit()->isEnabled());
        EXPECT_FALSE(view->Fields()->isEnabled());
        EXPECT_FALSE(view->Filters()->findItems(QStringLiteral("(NoType)->sshdlogin"), Qt::MatchExactly).isEmpty());
        EXPECT_FALSE(offered(QStringLiteral("Save")));
    }
    // The report's Define page.
    {
        auto* view = qobject_cast<CMainReportView*>(Select(kReports));
        ASSERT_NE(view, nullptr);
        QAbstractItemView* list = nullptr;
        for (QAbstractItemView* v : view->findChildren<QAbstractItemView*>())
            if (v->isVisible() && RowOf(v, QStringLiteral("report1")) >= 0)
                list = v;
        ASSERT_NE(list, nullptr) << "report1 is not listed";
        ClickRow(list, QStringLiteral("report1"));
        Toolbar(QStringLiteral("Edit"));
        CReportDefineView* define = view->findChild<CReportDefineView*>();
        ASSERT_NE(define, nullptr);
        ASSERT_TRUE(define->isVisible());
        readOnly(*define, "the report \"report1\"");
        EXPECT_EQ(define->NameBox()->currentText(), QStringLiteral("report1"));
        EXPECT_FALSE(define->NameBox()->isEnabled());
        EXPECT_EQ(define->ItemList()->rowCount(), 1);
        EXPECT_FALSE(ButtonOf(*define, QStringLiteral("Add Note"))->isEnabled());
        EXPECT_FALSE(offered(QStringLiteral("Save")));
    }
    EXPECT_TRUE(m_script.empty()) << m_script.size() << " dialogs did not show";
    EXPECT_TRUE(m_prompt.texts.empty()) << "said: " << Texts();
    EXPECT_TRUE(ValuesOf(g_god) == valuesBefore) << "the configuration in memory changed";

    // The log off asks nothing; every file but the history is as it was.
    m_saveQuestions = 0;
    std::vector<std::string> changed;
    m_beforeLogin = [&] {
        const auto installAfter = InstallBytes(m_install);
        for (const auto& [name, bytes] : installAfter)
            if (!installBefore.count(name) || installBefore.at(name) != bytes)
                changed.push_back(name);
        for (const auto& [name, bytes] : installBefore)
            if (!installAfter.count(name))
                changed.push_back(name + " (removed)");
    };
    m_login = {"admin", kPassword};
    m_loginAttempts = 0;
    FrameCommand(10193);
    m_beforeLogin = nullptr;
    EXPECT_EQ(m_saveQuestions, 0);
    EXPECT_TRUE(m_prompt.texts.empty()) << "said: " << Texts();
    for (const std::string& name : changed)
        EXPECT_TRUE(name.rfind("res/history.", 0) == 0) << name << " changed";
    EXPECT_EQ(m_app->m_profile, "superusers");
}

// The person of the report on charts: the administrator applies a log format with its graphs,
// saves the chart "fwchart" from the View Graph dialog, declares the graph "fwgraph" on one of
// its files, adds it to the chart in Chart Edit, saves the chart and a bookmark of its first
// graph; then the profile "viewers" (View on every list, box by box) and its member oper1. As
// oper1: View > Chart > fwchart > Edit shows the chart read-only ("<< Remove" on
// "[Filter Event]:1" and the Delete key do nothing), Close, then the chart menu's Save, Split >
// Add and Chart > Delete, the bookmarks, the default profile, the list's New and Delete, the
// graph list's New, Edit and Delete. Each change is refused before any dialog or question and
// recorded once as its attempt; the chart file, the graph files and the bookmark file stay as
// they were, and the history holds nothing else of oper1.
TEST_F(FreshInstall, AViewerChangesNoChartGraphOrBookmark)
{
    constexpr int kGraphs = 23;
    constexpr int kCharts = 24;
    NewLogFormat(QStringLiteral("ssh"));
    auto* logView = qobject_cast<CLogView*>(m_frame->RightView());
    ASSERT_NE(logView, nullptr);
    const QString log = QString::fromStdString(m_root + "/auth.log");
    Then<CApplyFilterOptionsDlg>([log](CApplyFilterOptionsDlg& o) {
        Type(o.LogFileEdit(), log);
        for (QCheckBox* box : {o.DisplayBox(), o.GraphBox()})
            if (!box->isChecked())
                Click(box);
        Press(o, QStringLiteral("OK"));
    });
    Then<CApplyFilterDlg>([](CApplyFilterDlg& p) {
        for (int i = 0; i < 600 && !p.Completed(); ++i)
            QTest::qWait(50);
        ASSERT_TRUE(p.Completed());
        Click(p.OkButton());
    });
    Click(logView->Button(CLogView::IDC_APPLY));
    ASSERT_TRUE(m_script.empty()) << Texts();
    Then<CViewGraphDlg>([](CViewGraphDlg& d) {
        Click(d.findChild<QPushButton*>(QStringLiteral("button1289")));  // Add All >>>
        Type(d.NameBox(), QStringLiteral("fwchart"));
        Press(d, QStringLiteral("Save"));
    });
    Click(logView->Button(CLogView::IDC_VIEW_GRAPH));
    ASSERT_TRUE(m_script.empty()) << Texts();
    const fs::path charts = fs::path(m_app->ResultPath) / "Charts";
    const fs::path chartFile = charts / "fwchart" / "Chart.gcf";
    ASSERT_TRUE(fs::exists(chartFile)) << Texts();
    ASSERT_TRUE(fs::exists(charts / "fwchart" / "[Filter Event].grf")) << Texts();

    // The declared graph, on the chart's copy of the events.
    ASSERT_NE(qobject_cast<CGraphLV*>(Select(kGraphs)), nullptr);
    m_nextFile = (charts / "fwchart" / "[Filter Event].grf").string();
    Then<CGraphEditDlg>([](CGraphEditDlg& d) {
        Type(d.NameEdit(), QStringLiteral("fwgraph"));
        Press(d, QStringLiteral("Browse"));
        Choose(d.TypeBox(), QStringLiteral("Event graph"));
        Press(d, QStringLiteral("OK"));
    });
    Toolbar(QStringLiteral("New"));
    ASSERT_TRUE(m_script.empty()) << Texts();

    // Chooses `item` of the menu that `open` shows.
    const auto choose = [&](const std::function<void()>& open, const QString& item) {
        m_watchdog.stop();
        bool chosen = false;
        QTimer chooser;
        QObject::connect(&chooser, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            chooser.stop();
            for (QAction* a : menu->actions())
                if (a->text() == item) {
                    menu->setActiveAction(a);
                    chosen = true;
                }
            QTest::keyClick(menu, chosen ? Qt::Key_Return : Qt::Key_Escape);
        });
        chooser.start(10);
        open();
        Settle();
        m_watchdog.start();
        EXPECT_TRUE(chosen) << "no menu item " << item.toStdString();
    };
    const auto chartWindow = [&] { return qobject_cast<CViewChart*>(Select(kCharts)); };
    // The chart window with its list shown (tab 0 clicked).
    const auto chartList = [&]() -> CViewChart* {
        CViewChart* w = chartWindow();
        QTabBar* chartTabs = w ? w->findChild<QTabBar*>() : nullptr;
        if (!chartTabs)
            return nullptr;
        QTest::mouseClick(chartTabs, Qt::LeftButton, {}, chartTabs->tabRect(0).center());
        Settle();
        return w;
    };

    // Chart > fwchart > Edit: the declared graph added, the chart saved; a bookmark saved.
    CViewChart* window = chartList();
    ASSERT_NE(window, nullptr);
    ClickRow(window->ChartList(), QStringLiteral("fwchart"));
    Then<CChartEditDlg>([](CChartEditDlg& d) {
        EXPECT_FALSE(IsFormReadOnly(d));
        ClickItem(d.GraphList(), QStringLiteral("fwgraph"));
        Press(d, QStringLiteral("Add >>"));
        Press(d, QStringLiteral("Close"));
    });
    Toolbar(QStringLiteral("Edit"));
    ASSERT_TRUE(m_script.empty()) << Texts();
    choose([&] { Toolbar(QStringLiteral("Chart")); }, QStringLiteral("Save"));
    {
        GodNode saved;
        ASSERT_TRUE(god_load(chartFile.string(), saved));
        EXPECT_GE(IntAt(saved, {"G_Count"}), 2) << Texts();
        saved.clear();
    }
    Then<CBookmarksDlg>([](CBookmarksDlg& d) {
        EXPECT_FALSE(IsFormReadOnly(d));
        Press(d, QStringLiteral("Add"));
        Press(d, QStringLiteral("Save"));
        Press(d, QStringLiteral("Close"));
    });
    Then<CBookmarkItemDlg>([](CBookmarkItemDlg& d) {
        Type(d.ItemEdit(), QStringLiteral("mark1"));
        Press(d, QStringLiteral("OK"));
    });
    Toolbar(QStringLiteral("Bookmarks"));
    ASSERT_TRUE(m_script.empty()) << Texts();
    std::vector<fs::path> bookmarks;
    for (const auto& e : fs::recursive_directory_iterator(fs::path(m_app->ResultPath)))
        if (e.path().extension() == ".bkm")
            bookmarks.push_back(e.path());
    ASSERT_EQ(bookmarks.size(), 1u) << Texts();
    for (const std::string& text : m_prompt.texts)
        EXPECT_EQ(text.find("does not allow"), std::string::npos) << text;

    // The profile "viewers", View on every list, box by box, and its member oper1.
    auto* admins = qobject_cast<CWinconsoleView*>(Select(kAdministrators));
    ASSERT_NE(admins, nullptr);
    QTabBar* tabs = admins->Tabs();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    Settle();
    Then<CProfileDlg>([](CProfileDlg& d) {
        Type(d.NameEdit(), QStringLiteral("viewers"));
        CXXListCtrl* list = d.RightsList();
        for (int r = 0; r < list->GetItemCount(); ++r) {
            if (list->GetItemText(r, 0).trimmed() == QStringLiteral("(all)") || list->GetCheckbox(r, 1) == 1)
                continue;
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->GetCellRect(r, 1).center());
            EXPECT_EQ(list->GetCheckbox(r, 1), 1) << list->GetItemText(r, 0).toStdString();
        }
        Click(d.OkButton());
    });
    Toolbar(QStringLiteral("New"));
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
    Settle();
    Then<CAdminDlg>([](CAdminDlg& d) {
        Type(d.NameEdit(), QStringLiteral("oper1"));
        Type(d.NewPasswordEdit(), QString::fromLatin1(kOperatorPassword));
        Type(d.ConfirmationEdit(), QString::fromLatin1(kOperatorPassword));
        Choose(d.ProfileBox(), QStringLiteral("viewers"));
        if (!d.EnabledBox()->isChecked())
            Click(d.EnabledBox());
        Press(d, QStringLiteral("OK"));
    });
    Toolbar(QStringLiteral("New"));
    ASSERT_TRUE(m_script.empty()) << Texts();

    // ---- oper1 ------------------------------------------------------------------------------
    // The installation as oper1 finds it once logged in (the login writes the working copies of
    // the trees): every file but the history must stay so through the session.
    const fs::path history = fs::path(m_app->ResultPath) / "history.log";
    size_t historyBefore = 0;
    m_beforeLogin = [&] { historyBefore = Lines(history).size(); };
    m_login = {"oper1", kOperatorPassword};
    m_loginAttempts = 0;
    FrameCommand(10193);
    m_beforeLogin = nullptr;
    ASSERT_EQ(m_app->m_profile, "viewers") << Texts();
    const std::map<std::string, std::string> installBefore = InstallBytes(m_install);
    ASSERT_TRUE(installBefore.count("res/Charts/fwchart/Chart.gcf"));
    ASSERT_TRUE(installBefore.count("res/Charts/fwchart/[Filter Event].grf"));
    ASSERT_TRUE(installBefore.count(fs::relative(bookmarks.front(), m_install).string()));

    const auto words = [](const std::string& what) {
        return "Your profile \"viewers\" does not allow changes to " + what + ".";
    };
    // The history lines of oper1 from `from` on.
    const auto oper1Lines = [&](size_t from) {
        std::vector<std::string> added;
        const std::vector<std::string> lines = Lines(history);
        for (size_t i = from; i < lines.size(); ++i)
            if (lines[i].find("\tviewers:oper1\t") != std::string::npos)
                added.push_back(lines[i]);
        return added;
    };
    struct Command {
        const char* what;
        std::function<void()> give;
        std::string refusal;  // empty: opens read-only, says nothing
        const char* attempt;
        const char* item;
    };
    const std::string chartWords = words("the chart \"fwchart\"");
    const std::vector<Command> commands = {
        {"Chart Edit, << Remove and the Delete key on [Filter Event]:1, Close",
         [&] {
             CViewChart* w = chartList();
             ASSERT_NE(w, nullptr);
             ClickRow(w->ChartList(), QStringLiteral("fwchart"));
             bool shown = false;
             Then<CChartEditDlg>([&shown](CChartEditDlg& d) {
                 shown = true;
                 ASSERT_NE(ReadOnlyLine(d), nullptr) << "Chart Edit opens editable";
                 EXPECT_TRUE(ReadOnlyLine(d)->isVisible());
                 EXPECT_EQ(ReadOnlyLine(d)->text().toStdString(),
                           "Your profile \"viewers\" does not allow changing the chart \"fwchart\".");
                 QTableWidget* contents = d.Contents();
                 const int row = RowOf(contents, QStringLiteral("[Filter Event]:1"));
                 ASSERT_GE(row, 0);
                 const QPoint at = contents->visualRect(contents->model()->index(row, 0)).center();
                 QTest::mouseClick(contents->viewport(), Qt::LeftButton, {}, at);
                 QAbstractButton* remove = ButtonOf(d, QStringLiteral("<< Remove"));
                 ASSERT_NE(remove, nullptr);
                 EXPECT_FALSE(remove->isEnabled());
                 if (remove->isEnabled())
                     Click(remove);  // what the person did
                 contents->setFocus();
                 QTest::keyClick(contents, Qt::Key_Delete);
                 EXPECT_GE(RowOf(contents, QStringLiteral("[Filter Event]:1")), 0);
                 EXPECT_FALSE(ButtonOf(d, QStringLiteral("Add >>"))->isEnabled());
                 EXPECT_FALSE(ButtonOf(d, QStringLiteral("Apply"))->isEnabled());
                 Press(d, QStringLiteral("Close"));
             });
             Toolbar(QStringLiteral("Edit"));
             EXPECT_TRUE(shown) << "Chart Edit did not show";
         },
         "", "", ""},
        {"chart menu Save", [&] { choose([&] { Toolbar(QStringLiteral("Chart")); }, QStringLiteral("Save")); },
         chartWords, "Modify Attempt", "fwchart"},
        {"Split > Add", [&] { choose([&] { Toolbar(QStringLiteral("Split")); }, QStringLiteral("Add")); },
         chartWords, "Modify Attempt", "fwchart"},
        {"Split > Delete", [&] { choose([&] { Toolbar(QStringLiteral("Split")); }, QStringLiteral("Delete")); },
         chartWords, "Modify Attempt", "fwchart"},
        {"Split > Properties",
         [&] {
             bool shown = false;
             Then<QDialog>([&shown](QDialog& d) {
                 shown = true;
                 EXPECT_TRUE(IsFormReadOnly(d)) << d.metaObject()->className();
                 EXPECT_FALSE(ButtonOf(d, QStringLiteral("Apply to Split"))->isEnabled());
                 Press(d, QStringLiteral("Close"));
             });
             choose([&] { Toolbar(QStringLiteral("Split")); }, QStringLiteral("Properties"));
             EXPECT_TRUE(shown);
         },
         "", "", ""},
        {"Bookmarks",
         [&] {
             bool shown = false;
             Then<CBookmarksDlg>([&shown](CBookmarksDlg& d) {
                 shown = true;
                 ASSERT_NE(ReadOnlyLine(d), nullptr) << "the bookmarks open editable";
                 EXPECT_EQ(ReadOnlyLine(d)->text().toStdString(),
                           "Your profile \"viewers\" does not allow changing the bookmarks of the chart \"fwchart\".");
                 for (const char* button : {"Add", "Remove", "Rename", "Save"})
                     EXPECT_FALSE(ButtonOf(d, QString::fromLatin1(button))->isEnabled()) << button;
                 for (const char* button : {"Goto", "Prev", "Next", "Export"})
                     EXPECT_TRUE(ButtonOf(d, QString::fromLatin1(button))->isEnabled()) << button;
                 Press(d, QStringLiteral("Close"));
             });
             Toolbar(QStringLiteral("Bookmarks"));
             EXPECT_TRUE(shown) << "the bookmarks did not show";
         },
         "", "", ""},
        {"chart menu Profile...",
         [&] {
             bool shown = false;
             Then<CDefaultProfileDlg>([&shown](CDefaultProfileDlg& d) {
                 shown = true;
                 EXPECT_TRUE(IsFormReadOnly(d));
                 EXPECT_FALSE(ButtonOf(d, QStringLiteral("Set Default"))->isEnabled());
                 Press(d, QStringLiteral("Cancel"));
             });
             choose([&] { Toolbar(QStringLiteral("Chart")); }, QStringLiteral("Profile..."));
             EXPECT_TRUE(shown);
         },
         "", "", ""},
        {"chart menu Delete", [&] { choose([&] { Toolbar(QStringLiteral("Chart")); }, QStringLiteral("Delete")); },
         chartWords, "Delete Attempt", "fwchart"},
        {"chart list New",
         [&] {
             ASSERT_NE(chartList(), nullptr);
             Toolbar(QStringLiteral("New"));
         },
         words("the charts"), "Create Attempt", ""},
        {"chart list Delete",
         [&] {
             CViewChart* w = chartList();
             ASSERT_NE(w, nullptr);
             ClickRow(w->ChartList(), QStringLiteral("fwchart"));
             Toolbar(QStringLiteral("Delete"));
         },
         chartWords, "Delete Attempt", "fwchart"},
        {"graph list New", [&] { Select(kGraphs); Toolbar(QStringLiteral("New")); }, words("the graphs"),
         "Create Attempt", ""},
        {"graph list Edit",
         [&] {
             auto* graphs = qobject_cast<CGraphLV*>(Select(kGraphs));
             ASSERT_NE(graphs, nullptr);
             ClickRow(graphs->List(), QStringLiteral("fwgraph"));
             bool shown = false;
             Then<CGraphEditDlg>([&shown](CGraphEditDlg& d) {
                 shown = true;
                 ASSERT_NE(ReadOnlyLine(d), nullptr) << "the graph opens editable";
                 EXPECT_EQ(ReadOnlyLine(d)->text().toStdString(),
                           "Your profile \"viewers\" does not allow changing the graph \"fwgraph\".");
                 EXPECT_FALSE(d.CommentEdit()->isEnabled());
                 EXPECT_FALSE(ButtonOf(d, QStringLiteral("OK"))->isEnabled());
                 Press(d, QStringLiteral("Cancel"));
             });
             Toolbar(QStringLiteral("Edit"));
             EXPECT_TRUE(shown);
         },
         "", "", ""},
        {"graph list Delete of fwgraph",
         [&] {
             auto* graphs = qobject_cast<CGraphLV*>(Select(kGraphs));
             ASSERT_NE(graphs, nullptr);
             ClickRow(graphs->List(), QStringLiteral("fwgraph"));
             Toolbar(QStringLiteral("Delete"));
         },
         words("the graph \"fwgraph\""), "Delete Attempt", "fwgraph"},
        {"graph list Delete of a copy in fwchart",
         [&] {
             auto* graphs = qobject_cast<CGraphLV*>(Select(kGraphs));
             ASSERT_NE(graphs, nullptr);
             ClickRow(graphs->List(), QStringLiteral("[Filter Event]"));
             Toolbar(QStringLiteral("Delete"));
         },
         chartWords, "Delete Attempt", "[Filter Event]"},
    };
    size_t refusals = 0;
    for (const Command& c : commands) {
        SCOPED_TRACE(c.what);
        std::printf("oper1: %s\n", c.what);
        std::fflush(stdout);
        m_prompt.texts.clear();
        m_prompt.questions.clear();
        m_seen.clear();
        const size_t linesBefore = Lines(history).size();
        c.give();
        EXPECT_TRUE(m_script.empty()) << "a dialog did not show";
        m_script.clear();
        EXPECT_TRUE(m_prompt.questions.empty()) << "asked: " << ::testing::PrintToString(m_prompt.questions);
        EXPECT_TRUE(std::find(m_seen.begin(), m_seen.end(), "CSplitTypeDlg") == m_seen.end()) << "Split Type shown";
        const std::vector<std::string> added = oper1Lines(linesBefore);
        if (c.refusal.empty()) {
            EXPECT_TRUE(m_prompt.texts.empty()) << "said: " << Texts();
            EXPECT_TRUE(added.empty()) << ::testing::PrintToString(added);
            continue;
        }
        ++refusals;
        EXPECT_EQ(m_prompt.texts, std::vector<std::string>{c.refusal}) << "said: " << Texts();
        ASSERT_EQ(added.size(), 1u) << ::testing::PrintToString(added);
        EXPECT_NE(added[0].find(std::string("\t") + c.attempt + "\t" + c.item + "\t"), std::string::npos) << added[0];
    }

    // The log off asks nothing; every file but the history is as it was, the chart file, the
    // graph files and the bookmark file among them.
    m_saveQuestions = 0;
    std::vector<std::string> changed;
    m_beforeLogin = [&] {
        const auto installAfter = InstallBytes(m_install);
        for (const auto& [name, bytes] : installAfter)
            if (!installBefore.count(name) || installBefore.at(name) != bytes)
                changed.push_back(name);
        for (const auto& [name, bytes] : installBefore)
            if (!installAfter.count(name))
                changed.push_back(name + " (removed)");
    };
    m_login = {"admin", kPassword};
    m_loginAttempts = 0;
    FrameCommand(10193);
    m_beforeLogin = nullptr;
    EXPECT_EQ(m_saveQuestions, 0);
    const std::vector<std::string> onlyHistory = {"res/history.gcf", "res/history.log"};
    EXPECT_EQ(changed, onlyHistory);
    const std::vector<std::string> session = oper1Lines(historyBefore);
    size_t attempts = 0;
    for (const std::string& line : session) {
        if (line.find(" Attempt\t") != std::string::npos)
            ++attempts;
        else
            ADD_FAILURE() << "not an attempt: " << line;
    }
    EXPECT_EQ(attempts, refusals) << ::testing::PrintToString(session);
}

// "What was seen" 4, by the person's own clicks: an administrator makes the entries (an equipment
// on a collector, two actions, a log format, a collect, a job, an alert), then the profiles box
// by box ("viewers": View on the title rows; "envops": Modify on the equipment list's title and
// its "(all)" row). As oper1 (viewers) New on the equipment, the equipment types, the gateways,
// the collectors, the collects, the jobs and the summaries, and Delete All on the alerts and the
// actions, are each refused before any dialog, page or question, in words that name the list,
// and recorded once as their attempt; the log format opens on a Define page that is read-only
// (Remove Field, Clear All, Pick Line and Save Filter offered to nobody, the line says why) while
// the log is still browsed. Every file of the installation stays as it was but the history.
// oper2 (envops) still edits and saves the existing equipment.
TEST_F(FreshInstall, AViewerIsRefusedNewAndDeleteAllBeforeAnyDialogAndSeesTheFilterReadOnly)
{
    NewEquipment(QStringLiteral("eqhost"));
    NewCollector(QStringLiteral("lab"), QStringLiteral("127.0.0.1"));
    Assign("lab", "eqhost");
    NewMailAction(QStringLiteral("mailact"));
    NewCommandAction(QStringLiteral("cmdact"));
    NewLogFormat(QStringLiteral("ssh"));
    NewCollect(QStringLiteral("live1"));
    NewJob(QStringLiteral("job1"), QStringLiteral("mailact"));
    NewAlert(QStringLiteral("alert1"), QStringLiteral("(NoType)->ssh"), QStringLiteral("mailact"));
    ASSERT_TRUE(m_script.empty());

    // The profiles, box by box, and their members.
    MakeProfile(QStringLiteral("viewers"), {});
    MakeProfile(QStringLiteral("envops"), {QStringLiteral("Equipment List"), QStringLiteral("Equipment List (all)")});
    MakeMember(QStringLiteral("oper1"), QStringLiteral("viewers"));
    MakeMember(QStringLiteral("oper2"), QStringLiteral("envops"));
    ASSERT_TRUE(m_script.empty());
    const fs::path history = fs::path(m_app->ResultPath) / "history.log";

    // ---- oper1 (viewers) ----------------------------------------------------------------
    m_login = {"oper1", kOperatorPassword};
    m_loginAttempts = 0;
    FrameCommand(10193);
    ASSERT_EQ(m_app->m_profile, "viewers") << Texts();
    // The installation as oper1 finds it once logged in (the login writes the working copies of
    // the trees as the configuration loads them): every file but the history must stay so
    // through the session.
    const std::map<std::string, std::string> installBefore = InstallBytes(m_install);

    const auto words = [](const std::string& what) {
        return "Your profile \"viewers\" does not allow changes to " + what + ".";
    };
    struct Command {
        const char* what;
        std::function<void()> give;
        std::string refusal;
        const char* attempt;
        const char* item;
    };
    const std::vector<Command> commands = {
        {"equipment New", [&] { Select(kEquipment); Toolbar(QStringLiteral("New")); }, words("the equipment"),
         "Create Attempt", ""},
        {"equipment type New", [&] {
             auto* view = qobject_cast<CEquipListView*>(Select(kEquipment));
             ASSERT_NE(view, nullptr);
             QTest::mouseClick(view->Tabs(), Qt::LeftButton, {}, view->Tabs()->tabRect(1).center());
             Settle();
             Toolbar(QStringLiteral("New"));
         },
         words("the equipment types"), "Create Attempt", ""},
        {"gateway New", [&] { Select(12); Toolbar(QStringLiteral("New")); }, words("the gateways"), "Create Attempt", ""},
        {"collector New", [&] { Select(kCollectors); Toolbar(QStringLiteral("New")); }, words("the collectors"),
         "Create Attempt", ""},
        {"collect New", [&] { Select(kCollects); Toolbar(QStringLiteral("New")); }, words("the collects"),
         "Create Attempt", ""},
        {"job New", [&] {
             auto* view = qobject_cast<CJobLog*>(Select(kJobs));
             ASSERT_NE(view, nullptr);
             Toolbar(QStringLiteral("New"));
             EXPECT_FALSE(view->findChild<JobDefine*>()->isVisible()) << "the job's form is shown";
         },
         words("the jobs"), "Create Attempt", ""},
        {"summary New", [&] { Select(32); Toolbar(QStringLiteral("New")); }, words("the summaries"), "Create Attempt",
         ""},
        {"alerts Delete All", [&] {
             auto* view = qobject_cast<CAlertRule*>(Select(kAlerts));
             ASSERT_NE(view, nullptr);
             ChooseFromMenu(view->AlertList(), QStringLiteral("alert1"), QStringLiteral("Delete All"));
         },
         words("the alerts"), "Delete Attempt", "(all)"},
        {"actions Delete All", [&] {
             auto* view = qobject_cast<CAlertAction*>(Select(kActions));
             ASSERT_NE(view, nullptr);
             ChooseFromMenu(view->List(), QStringLiteral("mailact"), QStringLiteral("Delete All"));
         },
         words("the actions"), "Delete Attempt", "(all)"},
    };
    size_t refusals = 0;
    for (const Command& c : commands) {
        SCOPED_TRACE(c.what);
        m_prompt.texts.clear();
        m_prompt.questions.clear();
        const size_t dialogsBefore = m_seen.size();
        const size_t historyBefore = Lines(history).size();
        const std::string valuesBefore = ValuesOf(g_god);
        c.give();
        m_script.clear();
        EXPECT_EQ(m_seen.size(), dialogsBefore) << "a dialog opened: " << m_seen.back();
        EXPECT_TRUE(m_prompt.questions.empty()) << "asked: " << ::testing::PrintToString(m_prompt.questions);
        // The refusal is the first and only thing said.
        EXPECT_EQ(Texts(), "[" + c.refusal + "] ");
        const std::vector<std::string> lines = Lines(history);
        std::vector<std::string> added;
        for (size_t i = historyBefore; i < lines.size(); ++i)
            if (lines[i].find("\tviewers:oper1\t") != std::string::npos)
                added.push_back(lines[i]);
        EXPECT_EQ(added.size(), 1u) << ::testing::PrintToString(added);
        if (!added.empty()) {
            EXPECT_NE(added[0].find(std::string("\t") + c.attempt + "\t"), std::string::npos) << added[0];
            EXPECT_NE(added[0].find(std::string("\t") + c.item + "\t"), std::string::npos) << added[0];
        }
        EXPECT_TRUE(ValuesOf(g_god) == valuesBefore) << "the configuration in memory changed";
        ++refusals;
    }

    // The log format: its Define page is read-only, the log still browsed.
    {
        SCOPED_TRACE("log format Define page");
        const std::string log = m_root + "/auth.log";  // the log the administrator picked a line of
        auto* view = qobject_cast<CLogView*>(Select(kFilters));
        ASSERT_NE(view, nullptr);
        auto* listTabs = view->findChild<QTabBar*>(QStringLiteral("tab1098"));
        ASSERT_NE(listTabs, nullptr);
        QTest::mouseClick(listTabs, Qt::LeftButton, {}, listTabs->tabRect(0).center());
        Settle();
        m_prompt.texts.clear();
        m_prompt.questions.clear();
        const size_t historyBefore = Lines(history).size();
        ClickRow(view->FilterListCtrl(), QStringLiteral("ssh"));
        Toolbar(QStringLiteral("Edit"));
        const int fields = view->Editor().FieldCount();
        ASSERT_GT(fields, 0);
        auto* line = view->findChild<QLabel*>(QStringLiteral("readOnlyReason"));
        ASSERT_NE(line, nullptr) << "no line says why the page is read-only";
        EXPECT_TRUE(line->isVisible());
        EXPECT_EQ(line->text().toStdString(),
                  "Your profile \"viewers\" does not allow changing the log format \"(NoType)->ssh\".");
        for (int id : {CLogView::IDC_REMOVE_FIELD, CLogView::IDC_CLEAR_ALL, CLogView::IDC_PICK_LINE,
                       CLogView::IDC_PREDEF, CLogView::IDC_ADD_FIELD, CLogView::IDC_MODIFY_FIELD,
                       CLogView::IDC_SAVE_FILTER}) {
            QPushButton* button = view->Button(id);
            ASSERT_NE(button, nullptr);
            EXPECT_FALSE(button->isEnabled()) << button->text().toStdString() << " is offered";
            QTest::mouseClick(button, Qt::LeftButton);
            Settle();
        }
        // The field list's Delete key and a double click on a field change nothing either.
        view->FieldList()->selectRow(0);
        view->FieldList()->setFocus();
        QTest::keyClick(view->FieldList(), Qt::Key_Delete);
        Settle();
        EXPECT_EQ(view->Editor().FieldCount(), fields);
        // The log is opened and browsed: its lines are listed (the format's picked line cleared
        // when the question is answered Yes), the page stays read-only, and a double click on a
        // line picks nothing.
        m_nextFile = log;
        Toolbar(QStringLiteral("Open"));
        ASSERT_GT(view->LogModel()->rowCount(), 0) << Texts();
        EXPECT_TRUE(line->isVisible());
        EXPECT_EQ(line->text().toStdString(), "Your profile \"viewers\" does not allow changing the log formats.");
        const int picked = view->Editor().IsPicked();
        const int kept = view->Editor().FieldCount();
        const QModelIndex first = view->LogModel()->index(1, 1);
        view->LogList()->scrollTo(first);
        QTest::mouseDClick(view->LogList()->viewport(), Qt::LeftButton, {},
                           view->LogList()->visualRect(first).center());
        Settle();
        EXPECT_EQ(view->Editor().IsPicked(), picked);
        EXPECT_EQ(view->Editor().FieldCount(), kept);
        EXPECT_FALSE(view->Button(CLogView::IDC_PICK_LINE)->isEnabled());
        EXPECT_TRUE(m_prompt.questions.empty() ||
                    m_prompt.questions == std::vector<std::string>{"Do you want to clear the selected line ?"})
            << ::testing::PrintToString(m_prompt.questions);
        std::vector<std::string> added;
        const std::vector<std::string> lines = Lines(history);
        for (size_t i = historyBefore; i < lines.size(); ++i)
            if (lines[i].find("\tviewers:oper1\t") != std::string::npos && lines[i].find(" Attempt\t") == std::string::npos)
                added.push_back(lines[i]);
        EXPECT_TRUE(added.empty()) << ::testing::PrintToString(added);
        EXPECT_EQ(m_prompt.texts, m_prompt.questions) << "said: " << Texts();
    }

    // The log off asks nothing; every file but the history is as it was, and the history holds one
    // attempt for each refusal and no change of oper1.
    std::vector<std::string> changed;
    m_beforeLogin = [&] { changed = ChangedFiles(installBefore, InstallBytes(m_install)); };
    m_saveQuestions = 0;
    m_login = {"oper2", kOperatorPassword};
    m_loginAttempts = 0;
    FrameCommand(10193);
    m_beforeLogin = nullptr;
    EXPECT_EQ(m_saveQuestions, 0);
    const std::vector<std::string> onlyHistory = {"res/history.gcf", "res/history.log"};
    EXPECT_EQ(changed, onlyHistory);
    std::vector<std::string> oper1;
    for (const std::string& l : Lines(history))
        if (l.find("\tviewers:oper1\t") != std::string::npos)
            oper1.push_back(l);
    size_t attempts = 0;
    for (const std::string& l : oper1) {
        if (l.find(" Attempt\t") != std::string::npos)
            ++attempts;
        else if (l.find("\tOpen\t") == std::string::npos && l.find("\tView\t") == std::string::npos)
            ADD_FAILURE() << "not an attempt: " << l;
    }
    EXPECT_EQ(attempts, refusals) << ::testing::PrintToString(oper1);

    // ---- oper2 (envops) -----------------------------------------------------------------
    ASSERT_EQ(m_app->m_profile, "envops") << Texts();
    auto* equipment = qobject_cast<CEquipListView*>(Select(kEquipment));
    ASSERT_NE(equipment, nullptr);
    ClickRow(equipment->EquipmentList(), QStringLiteral("eqhost"));
    Then<CEquipmentDlg>([](CEquipmentDlg& d) {
        EXPECT_TRUE(d.CommentEdit()->isEnabled());
        Type(d.CommentEdit(), QStringLiteral("rack 4"));
        Press(d, QStringLiteral("OK"));
    });
    Toolbar(QStringLiteral("Edit"));
    EXPECT_TRUE(m_script.empty()) << "the equipment dialog did not show";
    EXPECT_EQ(TextAt(g_god, {"environment", "Equip_List", "eqhost", "Comment"}), "rack 4") << Texts();
    std::ifstream in(ConfigFolder() / "tsr_equip.gcf", std::ios::binary);
    std::ostringstream saved;
    saved << in.rdbuf();
    EXPECT_NE(saved.str().find("str( \"Comment\", 0, superusers:2 ) = \"rack 4\""), std::string::npos) << Texts();
}

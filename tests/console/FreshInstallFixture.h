#pragma once
// The fresh installation the workflow tests start from: the folder that pilotdesk-setup
// prepares, every module registered as the program does, a login as "admin", and the hands
// of the administrator who makes the entries through the views (navigation items and toolbar
// buttons clicked, dialogs typed into and closed with their buttons), then the profiles box by
// box. Dialogs run through the console's modal runner are driven by a script of steps; those
// a command runs with its own loop are closed by the timer.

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
#include "console/logs/ui/PickedLineStrip.h"
#include "console/queries/ui/CQueryRunDlg.h"
#include "console/queries/ui/CQueryView.h"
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
#include "console/queries/values/ui/CStatementDlg.h"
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

namespace fresh_install {

namespace fs = std::filesystem;


// Navigation slots of the items used here.
enum Slot : int {
    kAdministrators = 9, kConfig = 10, kEquipment = 11, kCollectors = 13, kAssignment = 14, kFilters = 15,
    kCollects = 18, kJobs = 20, kRequester = 21, kScheduler = 22, kChart = 24, kSummary = 32, kReports = 33, kActions = 34,
    kAlerts = 35, kFunctions = 37,
};

const char* const kPassword = "fresh-pw";
const char* const kOperatorPassword = "oper-pw-1";

// Records every message and question; questions are answered Yes (OK), as the
// administrator confirms what they asked for, unless `answers` holds the next answer.
class AnsweringPrompt : public Prompt {
public:
    int ask(const PromptRequest& request) override
    {
        texts.push_back(request.text);
        if (request.buttons != PromptButtons::Ok)
            questions.push_back(request.text);
        if (request.buttons != PromptButtons::Ok && !answers.empty()) {
            const int answer = answers.front();
            answers.erase(answers.begin());
            return answer;
        }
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
        if (chosen.empty())
            return std::nullopt;
        std::string path = std::move(chosen.front());
        chosen.erase(chosen.begin());
        return path;
    }
    std::optional<std::string> chooseFolder(const std::string&, const std::string&) override { return std::nullopt; }
    std::optional<std::string> chooseSaveFile(const std::string&, const std::string&, const std::string&,
                                              const std::string&) override
    {
        return std::nullopt;
    }
    std::vector<std::string> chooseFiles(const std::string&, const std::string&, const std::string&) override
    {
        return std::exchange(files, {});
    }
    std::vector<std::string> files;  // the files the next chooser of several files picks
    std::vector<std::string> chosen; // the files the next choosers of one file pick, in turn
    std::vector<std::string> texts;
    std::vector<std::string> questions;  // the texts that asked for an answer
    std::vector<int> answers;            // the answers of the next questions, in turn
};

// ---- the user's hands --------------------------------------------------------------------

inline void Settle()
{
    QCoreApplication::processEvents();
    QTest::qWait(20);
    QCoreApplication::processEvents();
}

inline void Show(QWidget& w)
{
    w.show();
    (void)QTest::qWaitForWindowExposed(&w);
}

// Replaces the text of an edit (a line edit, a text edit, an editable combo box) by `text`,
// typed on the keyboard.
inline void Type(QWidget* w, const QString& text)
{
    ASSERT_NE(w, nullptr);
    if (auto* combo = qobject_cast<QComboBox*>(w); combo && combo->lineEdit())
        w = combo->lineEdit();
    w->setFocus();
    QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(w, Qt::Key_Delete);
    QTest::keyClicks(w, text);
}

// A statement's first operand as a person types it for the field the dialog shows: a date in its
// notation when the format line names one (the first field of a Syslog format is its date), else
// a word.
inline void TypeSampleOperand(CStatementDlg& d)
{
    const bool date = d.FormatLine()->text().contains(QStringLiteral("mm/dd/yyyy"));
    Type(d.Text1(), date ? QStringLiteral("12/13/2024") : QStringLiteral("root"));
}

inline void Click(QWidget* w)
{
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->isEnabled()) << w->metaObject()->className();
    QTest::mouseClick(w, Qt::LeftButton);
}

// The button of `root` that reads `text` (an "&" ignored); the OK of a button box too.
inline QAbstractButton* ButtonOf(QWidget& root, const QString& text)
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

inline void Press(QWidget& root, const QString& text)
{
    QAbstractButton* b = ButtonOf(root, text);
    ASSERT_NE(b, nullptr) << "no button \"" << text.toStdString() << "\" in " << root.metaObject()->className();
    Click(b);
}

// Chooses an entry of a drop-down list by typing its first letters, as the keyboard does.
inline void Choose(QComboBox* box, const QString& text)
{
    ASSERT_NE(box, nullptr);
    box->setFocus();
    QTest::keyClicks(box, text);
    ASSERT_EQ(box->currentText(), text);
}

// The field that the form label `label` names.
inline QWidget* FieldOf(QWidget& root, const QString& label)
{
    for (QLabel* l : root.findChildren<QLabel*>())
        if (l->text() == label && l->buddy())
            return l->buddy();
    return nullptr;
}

inline void ClickItem(QListWidget* list, const QString& text)
{
    ASSERT_NE(list, nullptr);
    const auto items = list->findItems(text, Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1) << text.toStdString();
    list->scrollToItem(items[0]);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(items[0]).center());
}

// The whole configuration folder, file by file, as bytes.
inline std::map<std::string, std::string> FolderBytes(const fs::path& folder)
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
inline std::string ValuesOf(const GodNode& node)
{
    std::ostringstream out;
    node.write_plain(out, "\"__root__\"", -1);
    return out.str();
}

inline const GodNode* Path(const GodNode& root, std::initializer_list<const char*> keys)
{
    const GodNode* node = &root;
    for (const char* k : keys) {
        node = node->find_child(k);
        if (!node)
            return nullptr;
    }
    return node;
}

inline std::string TextAt(const GodNode& root, std::initializer_list<const char*> keys)
{
    const GodNode* node = Path(root, keys);
    return node && node->is_str() ? node->str_value() : std::string("<none>");
}

inline int IntAt(const GodNode& root, std::initializer_list<const char*> keys)
{
    const GodNode* node = Path(root, keys);
    return node && node->is_int() ? node->int_value() : -1;
}



// Every file of the installation, by its path inside it, as bytes.
inline std::map<std::string, std::string> InstallBytes(const fs::path& root)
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
inline std::vector<std::string> Lines(const fs::path& file)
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

// The lines of the history `history` from line `from` on that `who` ("profile:user") made.
inline std::vector<std::string> HistoryLinesOf(const fs::path& history, const std::string& who, size_t from = 0)
{
    std::vector<std::string> made;
    const std::vector<std::string> lines = Lines(history);
    for (size_t i = from; i < lines.size(); ++i)
        if (lines[i].find("\t" + who + "\t") != std::string::npos)
            made.push_back(lines[i]);
    return made;
}

// Expects `lines` to record `refusals` attempts and nothing else of a change (an entry opened or
// viewed is allowed where `viewsToo`).
inline void ExpectOnlyAttempts(const std::vector<std::string>& lines, size_t refusals, bool viewsToo = false)
{
    size_t attempts = 0;
    for (const std::string& line : lines) {
        if (line.find(" Attempt\t") != std::string::npos)
            ++attempts;
        else if (!viewsToo || (line.find("\tOpen\t") == std::string::npos && line.find("\tView\t") == std::string::npos))
            ADD_FAILURE() << "not an attempt: " << line;
    }
    EXPECT_EQ(attempts, refusals) << ::testing::PrintToString(lines);
}

// The row of `view` with a cell that reads `text`, -1 when none.
inline int RowOf(QAbstractItemView* view, const QString& text)
{
    QAbstractItemModel* model = view ? view->model() : nullptr;
    for (int r = 0; model && r < model->rowCount(); ++r)
        for (int c = 0; c < model->columnCount(); ++c)
            if (model->data(model->index(r, c)).toString().trimmed() == text)
                return r;
    return -1;
}

// Clicks the row of `view` whose first column reads `text`.
inline void ClickRow(QAbstractItemView* view, const QString& text)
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
inline std::vector<std::string> ChangedFiles(const std::map<std::string, std::string>& before,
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

// Waits, the events going on, until `done` holds; false after `ms`.
inline bool PumpUntil(const std::function<bool()>& done, int ms = 20000)
{
    for (int waited = 0; waited < ms; waited += 20) {
        if (done())
            return true;
        QTest::qWait(20);
    }
    return done();
}

// Sends the numbered datagrams first .. last (one Syslog line each) to the collector's port.
inline void SendNumbered(int port, int first, int last)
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
inline std::multiset<int> NumbersIn(const fs::path& logs, const std::string& collect)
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

inline std::multiset<int> Range(int first, int last)
{
    std::multiset<int> numbers;
    for (int n = first; n <= last; ++n)
        numbers.insert(n);
    return numbers;
}

// The commands the collector executed for a console that change what it runs.
inline std::vector<std::string> ChangingCommands(const std::string& log)
{
    std::vector<std::string> found;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        for (const char* command : {"Server: [RUN", "Server: [STOP", "Server: [UPLCONF", "Server: [COLLECT"})
            if (line.find(command) != std::string::npos)
                found.push_back(line);
    return found;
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
    // next step of the script (none left: by m_unscripted, or closed as Escape closes it).
    int Answer(QDialog& d)
    {
        if (auto* login = dynamic_cast<CLoginDlg*>(&d))
            return AnswerLogin(*login);
        return Drive(d);
    }

    int Drive(QDialog& d)
    {
        m_seen.push_back(d.metaObject()->className());
        if (m_script.empty() && m_unscripted)
            return m_unscripted(d);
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

    // View Graph of the result tab: the field's row clicked, Add >>, View; the chart window.
    CViewChart* ViewGraphOf(CLogView& view, const QString& field)
    {
        Then<CViewGraphDlg>([field](CViewGraphDlg& d) {
            QTreeWidget* fields = d.FieldList();
            QTreeWidgetItem* row = nullptr;
            for (int r = 0; r < fields->topLevelItemCount(); ++r)
                if (fields->topLevelItem(r)->text(0) == field)
                    row = fields->topLevelItem(r);
            ASSERT_NE(row, nullptr) << field.toStdString();
            fields->scrollToItem(row);
            QTest::mouseClick(fields->viewport(), Qt::LeftButton, {}, fields->visualItemRect(row).center());
            Press(d, QStringLiteral("Add >>"));
            Press(d, QStringLiteral("View"));
        });
        Click(view.Button(CLogView::IDC_VIEW_GRAPH));
        EXPECT_TRUE(m_script.empty()) << Texts();
        Settle();
        return qobject_cast<CViewChart*>(m_frame->RightView());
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

    // Clicks the button of the view's toolbar that carries command `id`.
    void ToolbarCommand(int id)
    {
        QAction* action = m_frame->ToolbarAction(2, id);
        ASSERT_NE(action, nullptr) << "no toolbar button of command " << id;
        ASSERT_TRUE(action->isEnabled()) << id;
        QTest::mouseClick(m_frame->ToolBarSlot(2)->widgetForAction(action), Qt::LeftButton);
        Settle();
    }

    // Runs `act`, driving the modal dialog that runs its own event loop with `step` once it
    // shows; false when none showed.
    bool WithOwnModal(const std::function<void()>& act, const std::function<void(QDialog&)>& step)
    {
        m_watchdog.stop();
        bool shown = false;
        QTimer driver;
        QObject::connect(&driver, &QTimer::timeout, [&] {
            auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!d || shown)
                return;
            shown = true;
            driver.stop();
            step(*d);
        });
        driver.start(10);
        act();
        Settle();
        driver.stop();
        m_watchdog.start();
        return shown;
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

    // Drags the collector onto the root of the tree (unless it is there), then the equipment onto
    // the collector.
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
        // A collector in the tree already is no longer in its list.
        if (!view->FindItem(kKindCollector, collector)) {
            const int c = rowOf(view->CollectorList(), collector);
            ASSERT_GE(c, 0);
            drop(view->Tree(), view->DragFromList(view->CollectorList(), c), view->FindItem(kKindRoot, "Tessaron"));
        }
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
    // fields, saved under `name` (the editor then holds it, unless `saved` is false).
    // A type given is chosen in the save dialog (the format's name then begins with its alias).
    void NewLogFormat(const QString& name, bool saved = true, const QString& type = {})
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
        Then<CFilterSaveDlg>([name, type](CFilterSaveDlg& d) {
            if (!type.isEmpty())
                Choose(d.TypeCombo(), type);
            Type(d.NameEdit(), name);
            Press(d, QStringLiteral("OK"));
        });
        Click(view->Button(CLogView::IDC_SAVE_FILTER));
        if (saved) {
            ASSERT_NE(view->Editor().Name().find(name.toStdString()), std::string::npos) << Texts();
        }
    }

    // ---- the Define page of log formats ----------------------------------------------------

    // The Define page of log formats (its view in `view`), the log `log` opened with Open and
    // its line `row` picked with Pick Line; the page lists `lines` lines (when not negative).
    void OpenAndPickLine(CLogView** view, const std::string& log, int row = 0, int lines = -1)
    {
        *view = qobject_cast<CLogView*>(Select(kFilters));
        ASSERT_NE(*view, nullptr);
        m_nextFile = log;
        Toolbar(QStringLiteral("Open"));
        if (lines >= 0) {
            ASSERT_EQ((*view)->LogModel()->rowCount(), lines) << Texts();
        }
        ASSERT_GT((*view)->LogModel()->rowCount(), row) << Texts();
        (*view)->LogList()->selectRow(row);
        Click((*view)->Button(CLogView::IDC_PICK_LINE));
    }

    // Drags over the characters [from, to] of the picked line.
    static void DragOverPicked(PickedLineStrip* strip, int from, int to)
    {
        auto at = [strip](int i) { return QPoint(PickedLineStrip::CharX(i - strip->FirstVisible()) + 3, 12); };
        QTest::mousePress(strip, Qt::LeftButton, {}, at(from));
        QMouseEvent move(QEvent::MouseMove, at(to), strip->mapToGlobal(at(to)), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(strip, &move);
        QTest::mouseRelease(strip, Qt::LeftButton, {}, at(to));
    }

    // The format being defined saved with Save Filter, its dialog given the name `name`.
    void SaveDefinedFormat(CLogView& view, const QString& name)
    {
        Then<CFilterSaveDlg>([name](CFilterSaveDlg& d) {
            Type(d.NameEdit(), name);
            Press(d, QStringLiteral("OK"));
        });
        Click(view.Button(CLogView::IDC_SAVE_FILTER));
        ASSERT_TRUE(m_script.empty()) << Texts();
    }

    // The next dialog is the progress of an apply or a select: waited for to its end and
    // closed with OK.
    void ThenTheRunToItsEnd()
    {
        Then<CApplyFilterDlg>([](CApplyFilterDlg& p) {
            ASSERT_TRUE(PumpUntil([&] { return p.Completed(); }, 60000));
            Click(p.OkButton());
        });
    }

    // The format of the Define tab applied with its Apply (the tab clicked, Apply on the
    // toolbar): `options` (when given) fills the options dialog before its OK; the run is
    // waited for and its dialog closed with OK. The result tabs are then added and the
    // console's window is the active one again, as on a desktop once the dialogs close.
    void ApplyFromDefineTab(CLogView& view, const std::function<void(CApplyFilterOptionsDlg&)>& options = {})
    {
        QTabBar* tabs = view.TabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
        Settle();
        ASSERT_EQ(tabs->tabText(tabs->currentIndex()).trimmed(), QStringLiteral("Define"));
        Then<CApplyFilterOptionsDlg>([options](CApplyFilterOptionsDlg& o) {
            if (options)
                options(o);
            Press(o, QStringLiteral("OK"));
        });
        ThenTheRunToItsEnd();
        ToolbarCommand(cmd::ID_LOG_APPLY);
        ASSERT_TRUE(m_script.empty()) << Texts();
        ASSERT_GT(view.TabCount(), 2) << Texts();
        m_frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_frame));
    }

    // The Filter Result tab of the log view clicked; false when there is none.
    bool ShowFilterResultTab(CLogView& view)
    {
        QTabBar* tabs = view.TabBar();
        int resultTab = -1;
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->tabText(i).startsWith(QStringLiteral("Filter Result")))
                resultTab = i;
        if (resultTab < 0)
            return false;
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(resultTab).center());
        Settle();
        return true;
    }

    // A query on the format "ssh" with one statement, made on its Define page and saved: over any
    // source, or over the log `file` of the source type FILE, chosen with Browse.
    void NewQuery(const QString& name, const std::string& file = {})
    {
        ASSERT_NO_FATAL_FAILURE(DefineQuery(name, file));
        auto* view = qobject_cast<CQueryView*>(Select(kRequester));
        Toolbar(QStringLiteral("Save"));
        EXPECT_GE(RowOf(view->QueryList(), name), 0) << Texts();
    }

    // The same query made on the Define page with its statement, not saved.
    void DefineQuery(const QString& name, const std::string& file = {})
    {
        auto* view = qobject_cast<CQueryView*>(Select(kRequester));
        ASSERT_NE(view, nullptr);
        // New is offered on the list's tab: after a save the view still shows the Define page.
        if (view->CurrentTab() != 0) {
            QTabBar* tabs = view->findChild<QTabBar*>(QString(), Qt::FindDirectChildrenOnly);
            ASSERT_NE(tabs, nullptr);
            QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
            Settle();
        }
        Toolbar(QStringLiteral("New"));
        Type(view->NameEdit(), name);
        QTest::qWait(QApplication::keyboardInputInterval() + 100);  // a new search by keys
        Choose(view->SourceTypeCombo(), file.empty() ? QStringLiteral("ANY") : QStringLiteral("FILE"));
        if (!file.empty()) {
            m_nextFile = file;
            Press(*view, QStringLiteral("Browse"));
        }
        QListWidget* formats = view->FilterList();
        const auto ssh = formats->findItems(QStringLiteral("ssh"), Qt::MatchEndsWith);
        ASSERT_EQ(ssh.size(), 1);
        ClickItem(formats, ssh.front()->text());
        QListWidget* fields = nullptr;
        for (QListWidget* l : view->findChildren<QListWidget*>())
            if (l != formats && l->isVisible() && l->count() > 0)
                fields = l;
        ASSERT_NE(fields, nullptr);
        // The statement dialog runs its own event loop: it is typed into as it shows.
        EXPECT_TRUE(WithOwnModal([&] { ClickItem(fields, fields->item(0)->text()); },
                                 [](QDialog& d) {
                                     TypeSampleOperand(dynamic_cast<CStatementDlg&>(d));
                                     Press(d, QStringLiteral("Add"));
                                 }))
            << "the statement dialog did not show";
        ASSERT_EQ(view->StatementList()->rowCount(), 1) << Texts();
    }

    // The query selected in the list applied from the toolbar, the Apply Query dialog confirmed
    // with OK; returns the run window once its button reads OK (nullptr when no run started).
    CQueryRunDlg* RunQueryToItsEnd(CQueryView& view)
    {
        EXPECT_TRUE(WithOwnModal([&] { ToolbarCommand(CQueryView::ID_QUERY_APPLY); },
                                 [](QDialog& d) { Press(d, QStringLiteral("OK")); }))
            << "the Apply Query dialog did not show";
        EXPECT_EQ(view.Runs().Count(), 1u) << Texts();
        if (view.Runs().Count() != 1u)
            return nullptr;
        CQueryRunDlg* run = view.Runs().At(0);
        QPushButton* ok = run->findChild<QPushButton*>("2");
        EXPECT_NE(ok, nullptr);
        EXPECT_TRUE(ok && QTest::qWaitFor([ok] { return ok->text() == QStringLiteral("OK"); }, 60000)) << Texts();
        return run;
    }

    // On the alert's Define page: the log format `format` clicked, then its first field with the
    // condition "x".
    void AddAlertCondition(CAlertRule& view, const QString& format)
    {
        ClickItem(view.Filters(), format);
        ASSERT_GT(view.Fields()->count(), 0);
        Then<CAddConditionDlg>([](CAddConditionDlg& d) {
            // The argument in the notation its edit shows (the first field may be a date).
            const QString notation = d.TextEdit(0)->placeholderText();
            Type(d.TextEdit(0), notation == QStringLiteral("mm/dd/yyyy")            ? QStringLiteral("12/13/2024")
                                : notation == QStringLiteral("mm/dd/yyyy hh:mm:ss") ? QStringLiteral("12/13/2024 10:00:00")
                                : notation == QStringLiteral("hh:mm:ss")            ? QStringLiteral("10:00:00")
                                : notation == QStringLiteral("a.b.c.d")             ? QStringLiteral("10.0.0.1")
                                                                                    : QStringLiteral("x"));
            Press(d, QStringLiteral("OK"));
        });
        ClickItem(view.Fields(), view.Fields()->item(0)->text());
        ASSERT_EQ(view.Statements()->rowCount(), 1) << Texts();
    }

    // An alert on the first field of the log format `format` (none when empty), taking the
    // stored action `action` (and `secondAction` when given) or, when it is empty, an e-mail
    // action typed in the dialog.
    void NewAlert(const QString& name, const QString& format, const QString& action,
                  const QString& secondAction = QString())
    {
        auto* view = qobject_cast<CAlertRule*>(Select(kAlerts));
        ASSERT_NE(view, nullptr);
        Toolbar(QStringLiteral("New"));
        if (!format.isEmpty())
            AddAlertCondition(*view, format);
        Then<CAddActionDlg>([action, secondAction](CAddActionDlg& d) {
            if (!action.isEmpty()) {
                Choose(d.SavedActions(), action);
            } else {
                Type(d.NameEdit(), QStringLiteral("mailout"));
                Choose(d.Type(), QStringLiteral("Email"));
                Type(d.FirstField(), QStringLiteral("ops@example.org"));
            }
            Press(d, QStringLiteral("Add"));
            if (!secondAction.isEmpty()) {
                QTest::qWait(QApplication::keyboardInputInterval() + 100);  // a new search by keys
                Choose(d.SavedActions(), secondAction);
                Press(d, QStringLiteral("Add"));
            }
            Press(d, QStringLiteral("Close"));
        });
        Press(*view, QStringLiteral("Add Action"));
        ASSERT_EQ(view->Actions()->rowCount(), secondAction.isEmpty() ? 1 : 2) << Texts();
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

    // The collector `name` shown "Up" in the collectors view (Refresh clicked until it is), then
    // run from the toolbar, then the live collect `collect` run on it: each command carried out
    // by the real collector.
    void RunCollectorAndCollect(const collectors_test::HeadlessCollector& collector, const QString& name,
                                const QString& collect)
    {
        auto* collectors = qobject_cast<CCollectorView*>(Select(kCollectors));
        ASSERT_NE(collectors, nullptr);
        ASSERT_TRUE(PumpUntil([&] {
            Toolbar(QStringLiteral("Refresh"));
            const int row = RowOf(collectors->List(), name);
            return row >= 0 && collectors->List()->item(row, 4) && collectors->List()->item(row, 4)->text() == "Up";
        })) << collector.Log();
        ClickRow(collectors->List(), name);
        Toolbar(QStringLiteral("Run"));
        ASSERT_TRUE(collector.WaitForLog("Server: [RUN]")) << Texts() << collector.Log();
        auto* collects = qobject_cast<CLogCollect*>(Select(kCollects));
        ASSERT_NE(collects, nullptr);
        ClickRow(collects->CollectList(), collect);
        Toolbar(QStringLiteral("Run"));
        ASSERT_TRUE(collector.WaitForLog("Server: [COLLECT 1 " + collect.toStdString() + "]")) << Texts() << collector.Log();
    }

    // The profile `name` in the administration view, ticked box by box in its rights list: View
    // on every list's title row, or Modify where `modify` names the title; Modify on a list's
    // "(all)" row where `modify` names "<list> (all)", else View there when `viewEntries` is set.
    void MakeProfile(const QString& name, const std::set<QString>& modify, bool viewEntries = false)
    {
        auto* admins = qobject_cast<CWinconsoleView*>(Select(kAdministrators));
        ASSERT_NE(admins, nullptr);
        QTabBar* tabs = admins->Tabs();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
        Settle();
        Then<CProfileDlg>([name, modify, viewEntries](CProfileDlg& d) {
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
                else if (object == QStringLiteral("(all)") && viewEntries)
                    column = 1;
                if (column == 0 || list->GetCheckbox(r, column) == 1)
                    continue;
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->GetCellRect(r, column).center());
                // (An "(all)" row of a list without entries stays clear.)
                if (object != QStringLiteral("(all)") || column == 2) {
                    EXPECT_EQ(list->GetCheckbox(r, column), 1) << object.toStdString();
                }
            }
            Click(d.OkButton());
        });
        Toolbar(QStringLiteral("New"));
    }

    // An administrator `login` (password kOperatorPassword) of the profile `group`, made in the
    // administration view.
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

    // A login writes the stamp of its account to the users file at once (the file replaced kept
    // as its backup). Expects `before`, the installation as the login dialog showed, and the
    // installation now to differ in the users file by the line of that stamp alone, and brings
    // `before` up to the users file and its backup as they are now.
    void TakeTheLoginStamp(std::map<std::string, std::string>& before)
    {
        const std::string users = "cfg/tsr_users.gcf";
        const std::string backup = "cfg/tsr_users.pgcf";
        const auto now = InstallBytes(m_install);
        std::vector<std::string> changed = ChangedFiles(before, now);
        changed.erase(std::remove_if(changed.begin(), changed.end(),
                                     [](const std::string& f) { return f.rfind("res/history.", 0) == 0; }),
                      changed.end());
        // (The backup may hold those bytes already.)
        changed.erase(std::remove(changed.begin(), changed.end(), backup), changed.end());
        if (changed.empty()) {
            // The account logged in before within the same second: its stamp reads the same and
            // the users file holds the same bytes.
            before[backup] = now.count(backup) ? now.at(backup) : std::string();
            return;
        }
        EXPECT_EQ(changed, std::vector<std::string>{users}) << "the login wrote more than its stamp";
        ASSERT_TRUE(before.count(users) && now.count(users));
        EXPECT_EQ(now.count(backup) ? now.at(backup) : std::string(), before.at(users));
        const auto lines = [](const std::string& text) {
            std::vector<std::string> out;
            std::istringstream in(text);
            for (std::string line; std::getline(in, line);)
                out.push_back(line);
            return out;
        };
        const std::vector<std::string> old = lines(before.at(users)), fresh = lines(now.at(users));
        ASSERT_EQ(old.size(), fresh.size());
        size_t stamps = 0;
        for (size_t i = 0; i < old.size(); ++i) {
            if (old[i] == fresh[i])
                continue;
            ++stamps;
            EXPECT_NE(fresh[i].find("\"login\""), std::string::npos) << "changed by the login: " << fresh[i];
        }
        EXPECT_EQ(stamps, 1u);
        before[users] = now.at(users);
        before[backup] = now.at(backup);
    }

    // Chooses `item` with the keyboard in the menu that `open` shows (a toolbar button's menu,
    // a right click).
    void ChooseInMenu(const std::function<void()>& open, const QString& item)
    {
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
        ChooseInMenu(
            [&] {
                const QRect at = list->visualRect(cell);
                QContextMenuEvent click(QContextMenuEvent::Mouse, at.center(),
                                        list->viewport()->mapToGlobal(at.center()));
                QApplication::sendEvent(list->viewport(), &click);
            },
            item);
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
    std::function<int(QDialog&)> m_unscripted;  // a dialog once the script is done (none: Escape)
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

}  // namespace fresh_install

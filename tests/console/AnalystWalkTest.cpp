// What an analyst met on a fresh installation, walked again by the same clicks: an archive with
// entries named by dots or control bytes unzipped from the Tools view, and a folder of numbered
// parts merged there; filter results saved to a name that is a link; an apply to a missing file;
// a query whose log file went, applied from the query list, and a run that completes, as the
// Process monitor's history shows them; an alert rule on a reference log checked while the log's
// file is there and once it is gone; a line number gone to kept out of the Find history; all
// lines of NUL and UTF-16 logs; a saved summary's parameters in a report item; a viewer's colour
// dialog and tool Reset; the status bar after Log off.

#include "tests/console/FreshInstallFixture.h"

#include "console/admin/ui/MonitorFrame.h"
#include "console/frame/ui/CFindDlg.h"
#include "console/frame/ui/ProgressDlgBase.h"
#include "console/logs/ui/HitLineListCtrl.h"
#include "console/queries/ui/CQueryRunDlg.h"
#include "console/frame/ui/AnalysisProgressDlg.h"
#include "console/reports/ui/CDiagramItemDlg.h"
#include "console/results/ui/CSummaryDlg.h"
#include "console/tools/ui/CMergeToolsView.h"
#include "console/tools/ui/UnzipToolsView.h"
#include "tests/console/tools/ToolTestSupport.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QWindow>
#include <QSignalSpy>

using namespace fresh_install;

namespace {

enum MoreSlots : int { kMap = 2, kFiles = 17, kTools = 19, kProcessMonitor = 27 };

class AnalystWalk : public FreshInstall {
protected:
    // The format "ssh" made from the log auth.log, then applied to `applied` (auth.log when
    // empty) with the Define tab's Apply (the format being edited, from the bar over the log),
    // the results displayed; the Filter Result tab is shown.
    CLogView* ApplyTheFormatToItsLog(const std::string& applied = {}, bool fields = false)
    {
        if (!m_formatMade) {
            NewLogFormat(QStringLiteral("ssh"));
            m_formatMade = true;
        }
        auto* logView = qobject_cast<CLogView*>(Select(kFilters));
        EXPECT_NE(logView, nullptr);
        if (!logView)
            return nullptr;
        const QString log = QString::fromStdString(applied.empty() ? m_root + "/auth.log" : applied);
        ApplyFromDefineTab(*logView, [log, fields](CApplyFilterOptionsDlg& o) {
            Type(o.LogFileEdit(), log);
            if (!o.DisplayBox()->isChecked())
                Click(o.DisplayBox());
            if (fields && !o.GraphBox()->isChecked())   // the field values kept, for a summary
                Click(o.GraphBox());
        });
        return logView;
    }
    bool m_formatMade = false;

    // The Tools view on the page `index`, its tab clicked.
    CMainToolsView* ToolsPage(int index)
    {
        auto* tools = qobject_cast<CMainToolsView*>(Select(kTools));
        EXPECT_NE(tools, nullptr);
        if (!tools)
            return nullptr;
        QTabBar* tabs = tools->TabControl()->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(index).center());
        Settle();
        EXPECT_EQ(tools->GetCurPage(), index);
        return tools;
    }

    // Run on the toolbar of the tool's page; returns once the run has ended.
    void RunToItsEnd(ToolView* tool)
    {
        QSignalSpy ended(tool, &ToolView::RunEnded);
        ToolbarCommand(30039);   // Run
        if (tool->IsToolRunning()) {
            ASSERT_TRUE(ended.wait(20000));
        }
        Settle();
    }

    // The actions of the Process monitor's history rows that name `item`, oldest first.
    std::vector<std::string> ProcessHistoryOf(const QString& item)
    {
        auto* monitor = qobject_cast<MonitorFrame*>(Select(kProcessMonitor));
        EXPECT_NE(monitor, nullptr);
        if (!monitor)
            return {};
        QTabBar* tabs = monitor->findChild<QTabWidget*>()->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
        Settle();
        QTableWidget* history = monitor->HistoryList();
        std::vector<std::string> actions;
        for (int r = 0; r < history->rowCount(); ++r)
            for (int c = 0; c < history->columnCount(); ++c)
                if (history->item(r, c) && history->item(r, c)->text() == item) {
                    actions.push_back(history->item(r, 2)->text().toStdString());
                    break;
                }
        return actions;
    }
};

// The archive of the sighting: a plain entry, one whose name holds an ESC byte, "a/.." with 90
// bytes, "b/.", a root ".." and ".", then a plain entry again, unzipped from the Tools view's
// Unzip page. Every entry is on disk under a name a file can take, the run went past the odd
// ones, and the end box lists each.
TEST_F(AnalystWalk, AnUnzipFromTheToolsViewKeepsEveryEntryAndListsTheRenamedOnes)
{
    const fs::path zip = fs::path(m_root) / "hostile.zip";
    ASSERT_TRUE(tooltest::WriteZip(zip, {{"early.log", "early\n"},
                                         {"ctl\x1bname.log", "escape\n"},
                                         {"a/..", std::string(90, 'd')},
                                         {"b/.", "dot of b\n"},
                                         {"..", "root dot-dot\n"},
                                         {".", "root dot\n"},
                                         {"later.log", "later\n"}}));
    const fs::path out = fs::path(m_root) / "unzipped";
    fs::create_directories(out);

    CMainToolsView* tools = ToolsPage(CMainToolsView::PageUnzip);
    ASSERT_NE(tools, nullptr);
    UnzipToolsView* unzip = tools->UnzipView();
    Type(unzip->NameField(), QStringLiteral("u"));
    Type(unzip->OutputField(), QString::fromStdString(out.string()));
    m_prompt.files = {zip.string()};
    Click(unzip->Inputs()->AddButton());
    m_prompt.texts.clear();
    RunToItsEnd(unzip);
    EXPECT_EQ(LastText(), "Unzip completed successfully\n7 entries were written.\n5 entries had names no file can "
                          "take (\".\", \"..\", a '/' at their end, '\\' or control bytes) and were kept under other "
                          "names:\n"
                          "ctl#033name.log as ctl#033name.log\n"
                          "a/.. as #056#056\n"
                          "b/. as #056\n"
                          ".. as #056#056 (2)\n"
                          ". as #056 (2)")
        << Texts();
    const std::map<std::string, std::string> expected = {
        {"early.log", "early\n"},    {"ctl#033name.log", "escape\n"},   {"#056#056", std::string(90, 'd')},
        {"#056", "dot of b\n"},      {"#056#056 (2)", "root dot-dot\n"}, {"#056 (2)", "root dot\n"},
        {"later.log", "later\n"}};
    EXPECT_EQ(InstallBytes(out), expected);
}

// Filter results saved to a name that is a link, from the Filter Result tab's toolbar: the
// refusal is said, the "Save Results" dialog ends by itself, and nothing offers the link as a
// reference log; the file it points to is as it was. Saved to a plain name, the same results are
// written and offered.
TEST_F(AnalystWalk, FilterResultsSavedToALinkAreRefusedAndNothingIsOffered)
{
    CLogView* logView = ApplyTheFormatToItsLog();
    ASSERT_NE(logView, nullptr);
    ASSERT_TRUE(m_script.empty());

    const fs::path victim = fs::path(m_root) / "victim.log";
    tooltest::WriteAll(victim, "keep me\n");
    const fs::path link = fs::path(m_root) / "link.log";
    fs::create_symlink(victim, link);
    struct Case {
        fs::path target;
        bool written;
    };
    for (const Case& c : {Case{link, false}, Case{fs::path(m_root) / "saved.log", true}}) {
        SCOPED_TRACE(c.target.string());
        bool endedByItself = false;
        Then<ProgressDlgBase>([&endedByItself](ProgressDlgBase& p) {
            EXPECT_EQ(p.windowTitle(), QStringLiteral("Save Results"));
            endedByItself = PumpUntil([&] { return !p.isVisible() || p.result() != QDialog::Rejected ||
                                                   p.CancelButton()->text() == QStringLiteral("OK"); },
                                      5000) &&
                            !p.isVisible();
            if (p.isVisible())
                Click(p.CancelButton());   // as the person had to
        });
        bool offered = false;
        Then<CLogNewDlg>([&offered](CLogNewDlg& d) {
            offered = true;
            Press(d, QStringLiteral("Cancel"));
        });
        m_prompt.texts.clear();
        m_seen.clear();
        m_nextFile = c.target.string();
        ToolbarCommand(32851);   // Save matched results
        EXPECT_TRUE(endedByItself) << ::testing::PrintToString(m_seen);
        EXPECT_EQ(offered, c.written) << ::testing::PrintToString(m_seen) << Texts();
        m_script.clear();
        if (!c.written) {
            ASSERT_EQ(m_prompt.texts.size(), 1u) << Texts();
            EXPECT_EQ(m_prompt.texts[0],
                      "Cannot save results in file " + link.string() + " (a link, which is never followed)");
        } else {
            EXPECT_EQ(Lines(c.target).size(), 20u) << Texts();
        }
    }
    EXPECT_EQ(tooltest::ReadAll(victim), "keep me\n");
    EXPECT_TRUE(fs::is_symlink(link));
}

// The sighting, by the same clicks: the format applied to work.log, the Filter Result tab's Save,
// the log's own path typed in the file dialog and "replace?" answered Yes. The save is refused
// with the path and why, the log keeps every byte, nothing is said saved or offered as a
// reference log, and the tab still shows the log's lines.
TEST_F(AnalystWalk, SavingTheFilterResultOntoTheLogShownKeepsTheLog)
{
    const fs::path log = fs::path(m_root) / "work.log";
    {
        std::ofstream out(log, std::ios::binary);
        for (int i = 0; i < 2800; ++i)
            out << "Dec 13 10:" << (10 + i / 60) << ":" << (10 + i % 50) << " gate sshd[" << (400 + i)
                << "]: Failed password for root from 10.0.0." << (i % 7 + 1) << " port " << (50000 + i) << " ssh2\n";
    }
    const std::string logBytes = tooltest::ReadAll(log);
    CLogView* logView = ApplyTheFormatToItsLog(log.string());
    ASSERT_NE(logView, nullptr);
    ASSERT_TRUE(m_script.empty());
    ASSERT_TRUE(ShowFilterResultTab(*logView));
    const QString shownBefore = logView->HitLines()->model()->index(0, 1).data().toString();
    ASSERT_FALSE(shownBefore.isEmpty());

    bool endedByItself = false;
    Then<ProgressDlgBase>([&endedByItself](ProgressDlgBase& p) {
        endedByItself = PumpUntil([&] { return !p.isVisible() || p.result() != QDialog::Rejected ||
                                               p.CancelButton()->text() == QStringLiteral("OK"); },
                                  5000) &&
                        !p.isVisible();
        if (p.isVisible())
            Click(p.CancelButton());
    });
    bool offered = false;
    Then<CLogNewDlg>([&offered](CLogNewDlg& d) {
        offered = true;
        Press(d, QStringLiteral("Cancel"));
    });
    m_prompt.texts.clear();
    // The console's own file dialog, typed into as a person does.
    const FileDialogHook hook = InstallFileDialogHook({});
    QString startedIn, question;
    const bool shown = WithOwnModal([this] { ToolbarCommand(32851); },   // Save matched results
                                    [&](QDialog& d) {
        auto* files = qobject_cast<QFileDialog*>(&d);
        ASSERT_NE(files, nullptr) << d.metaObject()->className();
        EXPECT_EQ(files->windowTitle(), QStringLiteral("Save log file to"));
        startedIn = files->directory().absolutePath();
        auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        // The dialog is the active window with its name field in focus, as on a desktop.
        QApplication::setActiveWindow(files);
        EXPECT_TRUE(QTest::qWaitForWindowActive(files));
        name->setFocus();
        name->selectAll();
        // Typed key by key; the list of names the dialog proposes meanwhile is put away with Escape.
        QTest::keyClicks(name, QString::fromStdString(log.string()));
        if (QWidget* proposals = QApplication::activePopupWidget())
            QTest::keyClick(proposals, Qt::Key_Escape);
        Settle();
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        EXPECT_EQ(name->text().toStdString(), log.string());
        auto* buttons = files->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        ASSERT_NE(buttons, nullptr);
        QPushButton* save = buttons->button(QDialogButtonBox::Save);
        ASSERT_NE(save, nullptr);
        // "already exists... replace?" answered Yes.
        QTimer yes;
        QObject::connect(&yes, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            yes.stop();
            question = box->text();
            QAbstractButton* button = box->button(QMessageBox::Yes);
            ASSERT_NE(button, nullptr);
            QTest::mouseClick(button, Qt::LeftButton);
        });
        yes.start(10);
        QTest::mouseClick(save, Qt::LeftButton);
        yes.stop();
        if (files->isVisible()) {
            ADD_FAILURE() << "the file dialog did not take the name " << name->text().toStdString();
            files->reject();
        }
    });
    InstallFileDialogHook(hook);
    ASSERT_TRUE(shown);
    EXPECT_NE(startedIn, QFileInfo(QCoreApplication::applicationDirPath()).absoluteFilePath());
    EXPECT_NE(question.indexOf(QStringLiteral("already exists")), -1) << question.toStdString();
    EXPECT_TRUE(endedByItself) << ::testing::PrintToString(m_seen);
    EXPECT_FALSE(offered) << Texts();
    m_script.clear();
    ASSERT_EQ(m_prompt.texts.size(), 1u) << Texts();
    EXPECT_EQ(m_prompt.texts[0], "Cannot save results in file " + log.string() +
                                     " (the same file as the log being shown, an input of this run, which is never "
                                     "written over)");
    EXPECT_EQ(tooltest::ReadAll(log), logBytes);
    for (QLabel* pane : m_frame->statusBar()->findChildren<QLabel*>())
        EXPECT_EQ(pane->text().indexOf(QStringLiteral("saved")), -1) << pane->text().toStdString();
    EXPECT_EQ(logView->HitLines()->model()->index(0, 1).data().toString(), shownBefore);
}

// A query over a log file, saved from its Define page, applied from the list once the file is
// gone: the message says the source file is missing and names it (no "Syntax Error"), no run
// starts. With the file back the run completes. Every "Run" of the query in the Process
// monitor's history has its end.
TEST_F(AnalystWalk, AQueryWhoseFileWentSaysSoAndEveryRunInTheHistoryHasItsEnd)
{
    NewLogFormat(QStringLiteral("ssh"));
    const fs::path source = fs::path(m_root) / "q.log";
    fs::copy_file(fs::path(m_root) / "auth.log", source);

    NewQuery(QStringLiteral("q1"), source.string());
    auto* view = qobject_cast<CQueryView*>(m_frame->RightView());
    ASSERT_NE(view, nullptr);
    QTabBar* tabs = view->findChild<QTabBar*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(tabs, nullptr);
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
    Settle();
    ASSERT_GE(RowOf(view->QueryList(), QStringLiteral("q1")), 0) << Texts();

    // The file goes; the query is applied from the list.
    fs::remove(source);
    ClickRow(view->QueryList(), QStringLiteral("q1"));
    m_prompt.texts.clear();
    m_seen.clear();
    ToolbarCommand(CQueryView::ID_QUERY_APPLY);
    EXPECT_TRUE(m_seen.empty()) << ::testing::PrintToString(m_seen);
    ASSERT_EQ(m_prompt.texts.size(), 1u) << Texts();
    EXPECT_EQ(m_prompt.texts[0], "The source file of the query \"q1\" is missing\nThe file \"" + source.string() +
                                     "\" is not found on disk");
    EXPECT_EQ(view->Runs().Count(), 0u);

    // The file is back: the run completes.
    fs::copy_file(fs::path(m_root) / "auth.log", source);
    Select(kRequester);
    ClickRow(view->QueryList(), QStringLiteral("q1"));
    CQueryRunDlg* run = RunQueryToItsEnd(*view);
    ASSERT_NE(run, nullptr);
    Click(run->findChild<QPushButton*>("2"));
    Settle();

    const std::vector<std::string> rows = ProcessHistoryOf(QStringLiteral("q1"));
    size_t runs = 0, ends = 0;
    for (const std::string& action : rows) {
        if (action == "Run")
            ++runs;
        else if (action == "Finished" || action == "Failed" || action == "Stop")
            ++ends;
    }
    EXPECT_EQ(runs, 1u) << ::testing::PrintToString(rows);
    EXPECT_EQ(ends, runs) << ::testing::PrintToString(rows);
}

// An alert rule on the reference log "access" (declared in the Files view, its file typed in
// the Source File box), composed in the Alerts view and checked with its Check button: with no
// action the check says so; with an action it says "Syntax OK"; once the log's file is gone it
// names the reference log and the path.
TEST_F(AnalystWalk, AnAlertCheckOnAReferenceLogSaysWhatItFound)
{
    NewLogFormat(QStringLiteral("ssh"));
    NewMailAction(QStringLiteral("mail"));
    const fs::path file = fs::path(m_root) / "access.log";
    fs::copy_file(fs::path(m_root) / "auth.log", file);
    Select(kFiles);
    Then<CLogNewDlg>([&file](CLogNewDlg& d) {
        Type(d.NameEdit(), QStringLiteral("access"));
        Type(d.FileEdit(), QString::fromStdString(file.string()));
        Press(d, QStringLiteral("OK"));
    });
    Toolbar(QStringLiteral("New"));
    ASSERT_TRUE(m_script.empty()) << Texts();

    auto* view = qobject_cast<CAlertRule*>(Select(kAlerts));
    ASSERT_NE(view, nullptr);
    Toolbar(QStringLiteral("New"));
    view->SourceType()->setFocus();
    QTest::keyClick(view->SourceType(), Qt::Key_Home);
    ASSERT_EQ(view->SourceType()->currentText(), QStringLiteral("LOG"));
    ASSERT_TRUE(view->Source()->isEnabled());
    ASSERT_EQ(view->Source()->currentText(), QStringLiteral("access")) << Texts();
    const auto ssh = view->Filters()->findItems(QStringLiteral("ssh"), Qt::MatchEndsWith);
    ASSERT_EQ(ssh.size(), 1);
    AddAlertCondition(*view, ssh.front()->text());
    Type(view->NameEdit(), QStringLiteral("access errors"));
    auto* check = view->findChild<QPushButton*>(QStringLiteral("checkButton"));
    ASSERT_NE(check, nullptr);

    m_prompt.texts.clear();
    Click(check);
    EXPECT_EQ(LastText(),
              "The source and the rules are correct, but the alert has no action: please add at least one Action");
    Then<CAddActionDlg>([](CAddActionDlg& d) {
        Choose(d.SavedActions(), QStringLiteral("mail"));
        Press(d, QStringLiteral("Add"));
        Press(d, QStringLiteral("Close"));
    });
    Press(*view, QStringLiteral("Add Action"));
    ASSERT_EQ(view->Actions()->rowCount(), 1) << Texts();
    m_prompt.texts.clear();
    Click(check);
    EXPECT_EQ(LastText(), "Syntax OK") << Texts();

    fs::remove(file);
    m_prompt.texts.clear();
    Click(check);
    EXPECT_EQ(LastText(), "The source file does not exist\nThe file \"" + file.string() +
                              "\" of the reference log \"access\" is not found on disk")
        << Texts();
}

// On the Filter Result tab: a text searched from the Find dialog, then Ctrl+G with the line
// number typed at once and Enter. The Find dialog opened again shows the text searched, and its
// list of searched texts holds no line number.
TEST_F(AnalystWalk, LineNumbersGoneToStayOutOfTheFindHistory)
{
    CLogView* logView = ApplyTheFormatToItsLog();
    ASSERT_NE(logView, nullptr);
    HitLineListCtrl* lines = logView->HitLines();
    ASSERT_TRUE(lines->isVisible());
    const auto clickRow = [&](int row) {
        m_frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_frame));
        const QRect rect = lines->visualRect(lines->model()->index(row, 1));
        QTest::mouseClick(lines->viewport(), Qt::LeftButton, {}, rect.center());
        Settle();
        ASSERT_EQ(QApplication::focusWidget(), lines);
    };
    const auto toItsEnd = [](QDialog& p) { EXPECT_TRUE(PumpUntil([&] { return !p.isVisible() || p.result() != 0; })); };
    const auto listed = [](CFindDlg& f) {
        QStringList texts;
        for (int i = 0; i < f.TextBox()->count(); ++i)
            texts << f.TextBox()->itemText(i);
        return texts;
    };

    // Find: "Text", "port 50003" typed, Next.
    clickRow(0);
    Then<CFindDlg>([&](CFindDlg& f) {
        Click(f.TextRadio());
        Type(f.TextBox(), QStringLiteral("port 50003"));
        Then<QDialog>(toItsEnd);
        Click(f.NextButton());
        if (f.isVisible())
            Click(f.CancelButton());
    });
    ToolbarCommand(32855);   // Find
    ASSERT_TRUE(m_script.empty()) << Texts();
    EXPECT_EQ(lines->List().SelectedRow(), 3) << Texts();

    // Ctrl+G, "12" typed at once, Enter.
    clickRow(1);
    Then<CFindDlg>([&](CFindDlg& f) {
        f.activateWindow();
        EXPECT_TRUE(QTest::qWaitFor([&f] { return QApplication::activeWindow() == &f; }, 20000));
        EXPECT_TRUE(f.LineRadio()->isChecked());
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("12"));
        Then<QDialog>(toItsEnd);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        if (f.isVisible())
            Click(f.CancelButton());
    });
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_G, Qt::ControlModifier);
    ASSERT_TRUE(m_script.empty()) << Texts();
    EXPECT_EQ(lines->List().SelectedRow(), 11) << Texts();

    // Find again: the box shows the text searched; its list holds no "12".
    clickRow(0);
    bool shown = false;
    Then<CFindDlg>([&](CFindDlg& f) {
        shown = true;
        Click(f.TextRadio());
        EXPECT_EQ(f.TextBox()->currentText(), QStringLiteral("port 50003"));
        EXPECT_EQ(listed(f), QStringList{QStringLiteral("port 50003")});
        Click(f.CancelButton());
    });
    ToolbarCommand(32855);
    EXPECT_TRUE(shown);
}

// The format applied to a log whose lines start with a NUL byte and to a UTF-16 log, then
// "All Lines" clicked on the Filter Result tab: every line shows its bytes, NUL and control bytes
// written "#000", none as a line cut to nothing.
TEST_F(AnalystWalk, AllLinesOfLogsWithNulBytesShowTheirBytes)
{
    std::string nulFirst, utf16 = "\xFF\xFE";
    for (int i = 0; i < 3; ++i)
        nulFirst += std::string("\0\x1b[1mline ", 10) + std::to_string(i) + "\n";
    for (char c : std::string("Dec 1 ok\nDec 2 ok\n")) {
        utf16 += c;
        utf16 += '\0';
    }
    struct Case {
        std::string name, bytes;
        std::vector<std::string> shown;   // the lines as the result list shows them
    };
    const Case cases[] = {
        {"nul.log", nulFirst, {"#000#033[1mline 0", "#000#033[1mline 1", "#000#033[1mline 2"}},
        {"utf16.log", utf16,
         {"\xC3\xBF\xC3\xBE" "D#000e#000c#000 #0001#000 #000o#000k#000",
          "#000D#000e#000c#000 #0002#000 #000o#000k#000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = m_root + "/" + c.name;
        tooltest::WriteAll(path, c.bytes);
        CLogView* logView = ApplyTheFormatToItsLog(path);
        ASSERT_NE(logView, nullptr);
        // (A result without a matched line opens on all lines, its button pressed.)
        QPushButton* allLines = logView->Button(CLogView::IDC_ALL_LINES);
        if (!allLines->isChecked())
            Click(allLines);
        ASSERT_TRUE(allLines->isChecked());
        Settle();
        QAbstractItemModel* model = logView->HitLines()->model();
        ASSERT_EQ(model->rowCount(), static_cast<int>(c.shown.size())) << Texts();
        int textColumn = -1;
        for (int col = 0; col < model->columnCount(); ++col)
            if (model->index(0, col).data().toString().contains(QStringLiteral("#000")) ||
                model->index(0, col).data().toString().contains(QStringLiteral("line cut")))
                textColumn = col;
        ASSERT_GE(textColumn, 0) << model->index(0, 0).data().toString().toStdString() << " | "
                                 << model->index(0, 1).data().toString().toStdString();
        for (int r = 0; r < model->rowCount(); ++r)
            EXPECT_EQ(model->index(r, textColumn).data().toString().toStdString(), c.shown[static_cast<size_t>(r)]) << r;
    }
}

// A viewer opens the map's Background color from its toolbar: the dialog is read-only, and a
// click on every part of it (swatches, pickers, boxes, at their corner and middle) leaves the
// colour shown as it was; nothing of the installation changes.
TEST_F(AnalystWalk, AViewersColourDialogChangesNoColour)
{
    MakeProfile(QStringLiteral("viewers"), {}, true);
    MakeMember(QStringLiteral("oper1"), QStringLiteral("viewers"));
    m_login = {"oper1", kOperatorPassword};
    m_loginAttempts = 0;
    FrameCommand(cmd::ID_CONF_LOGOFF);
    ASSERT_EQ(m_app->m_profile, "viewers") << Texts();
    m_frame = m_shell->MainFrame();
    ASSERT_NE(Select(kMap), nullptr);
    const auto before = InstallBytes(ConfigFolder());
    bool shown = false;
    Then<QColorDialog>([&shown](QColorDialog& d) {
        shown = true;
        EXPECT_NE(ReadOnlyLine(d), nullptr);
        const QColor colour = d.currentColor();
        int clicked = 0;
        for (QWidget* w : d.findChildren<QWidget*>()) {
            if (!w->isVisible() || qobject_cast<QAbstractButton*>(w))
                continue;
            for (const QPoint at : {QPoint(4, 4), QPoint(w->width() / 2, w->height() / 2)})
                QTest::mouseClick(w, Qt::LeftButton, {}, at);
            ++clicked;
            EXPECT_EQ(d.currentColor(), colour) << w->metaObject()->className();
        }
        EXPECT_GE(clicked, 3);
        d.reject();
    });
    ToolbarCommand(18301);   // Background color
    EXPECT_TRUE(shown) << ::testing::PrintToString(m_seen);
    m_script.clear();
    EXPECT_EQ(ChangedFiles(before, InstallBytes(ConfigFolder())), std::vector<std::string>{});
}

// A split tool the administrator saved, opened by a viewer from the Tools list with Edit, then
// Reset on the toolbar: refused in words before any "clear all?" question, and the form still
// shows the tool read-only, never a blank one.
TEST_F(AnalystWalk, AViewersToolResetIsRefusedBeforeItsQuestion)
{
    const fs::path source = fs::path(m_root) / "big.log";
    tooltest::WriteAll(source, "1\n2\n3\n4\n");
    const fs::path parts = fs::path(m_root) / "parts";
    fs::create_directories(parts);
    CMainToolsView* tools = ToolsPage(CMainToolsView::PageSplit);
    ASSERT_NE(tools, nullptr);
    CSplitToolsView* split = tools->SplitView();
    Type(split->NameField(), QStringLiteral("splitop"));
    Type(split->SourceField(), QString::fromStdString(source.string()));
    Type(split->OutputDirectoryField(), QString::fromStdString(parts.string()));
    Type(split->OutputNameField(), QStringLiteral("part"));
    Type(split->NumberField(), QStringLiteral("2"));
    Toolbar(QStringLiteral("Save"));
    ASSERT_EQ(GetToolType("splitop"), TOOL_SPLIT) << Texts();

    MakeProfile(QStringLiteral("viewers"), {}, true);
    MakeMember(QStringLiteral("oper1"), QStringLiteral("viewers"));
    m_login = {"oper1", kOperatorPassword};
    m_loginAttempts = 0;
    FrameCommand(cmd::ID_CONF_LOGOFF);
    ASSERT_EQ(m_app->m_profile, "viewers") << Texts();
    m_frame = m_shell->MainFrame();

    tools = ToolsPage(CMainToolsView::PageList);
    ASSERT_NE(tools, nullptr);
    ClickRow(tools->ListView()->List(), QStringLiteral("splitop"));
    Toolbar(QStringLiteral("Edit"));
    ASSERT_EQ(tools->GetCurPage(), CMainToolsView::PageSplit);
    split = tools->SplitView();
    ASSERT_EQ(split->NameField()->text(), QStringLiteral("splitop"));
    ASSERT_TRUE(IsFormReadOnly(*split));
    m_prompt.texts.clear();
    m_prompt.questions.clear();
    Toolbar(QStringLiteral("Reset"));
    EXPECT_TRUE(m_prompt.questions.empty()) << Texts();
    EXPECT_EQ(m_prompt.texts, std::vector<std::string>{"Your profile \"viewers\" does not allow changes to the tools."});
    EXPECT_EQ(split->NameField()->text(), QStringLiteral("splitop"));
    EXPECT_EQ(split->SourceField()->text().toStdString(), source.string());
    EXPECT_TRUE(IsFormReadOnly(*split));
}

// A folder of the parts g_1, g_2 and g_10 merged from the Tools view's Merge page with ANY
// ticked: the parts come in the order of their numbers, and the end box says only that the merge
// completed (the person saw no list whose order could be in question).
TEST_F(AnalystWalk, AMergeOfAFolderTakesNumberedPartsInTheOrderOfTheirNumbers)
{
    const fs::path parts = fs::path(m_root) / "numbered";
    fs::create_directories(parts);
    for (int n : {1, 2, 10})
        tooltest::WriteAll(parts / ("g_" + std::to_string(n) + ".log"), "part " + std::to_string(n) + "\n");
    const fs::path merged = fs::path(m_root) / "merged.log";
    CMainToolsView* tools = ToolsPage(CMainToolsView::PageMerge);
    ASSERT_NE(tools, nullptr);
    CMergeToolsView* merge = tools->MergeView();
    Type(merge->NameField(), QStringLiteral("whole"));
    Type(merge->OutputField(), QString::fromStdString(merged.string()));
    QCheckBox* any = merge->AnyBox();
    QTest::mouseClick(any, Qt::LeftButton, {}, QPoint(any->height() / 2, any->height() / 2));   // on its box
    ASSERT_TRUE(any->isChecked());
    Type(merge->SourceField(), QString::fromStdString(parts.string()));
    m_prompt.texts.clear();
    RunToItsEnd(merge);
    EXPECT_EQ(m_prompt.texts, std::vector<std::string>{"Merge completed successfully"});
    EXPECT_EQ(tooltest::ReadAll(merged), "part 1\npart 2\npart 10\n");
}

// The format applied from the Define tab to a log file that is not there: the words say which
// file and why, as a job's filter step on the same file says them.
TEST_F(AnalystWalk, AnApplyToAMissingFileSaysWhichFileAndWhy)
{
    NewLogFormat(QStringLiteral("ssh"));
    m_formatMade = true;
    const std::string missing = m_root + "/gone.log";
    m_unscripted = [](QDialog& d) {
        if (auto* p = dynamic_cast<CApplyFilterDlg*>(&d)) {
            Show(*p);
            PumpUntil([&] { return p->Completed() || !p->isVisible(); }, 20000);
            if (p->isVisible() && p->OkButton()->isEnabled())
                Click(p->OkButton());
            return p->result();
        }
        d.reject();
        return d.result();
    };
    auto* logView = qobject_cast<CLogView*>(Select(kFilters));
    ASSERT_NE(logView, nullptr);
    QTabBar* tabs = logView->TabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    Settle();
    Then<CApplyFilterOptionsDlg>([&missing](CApplyFilterOptionsDlg& o) {
        Type(o.LogFileEdit(), QString::fromStdString(missing));
        if (!o.DisplayBox()->isChecked())
            Click(o.DisplayBox());
        Press(o, QStringLiteral("OK"));
    });
    m_prompt.texts.clear();
    ToolbarCommand(cmd::ID_LOG_APPLY);
    m_unscripted = nullptr;
    const std::string cannot = "Cannot open the file : " + missing + " (No such file or directory)";
    EXPECT_EQ(std::count(m_prompt.texts.begin(), m_prompt.texts.end(), cannot), 1) << Texts();
}

// A summary made from the Filter Result tab's Summary button with FIRST and the parameter 3
// typed for every field, saved; then in the Reports view, New and Add Diagram on that summary:
// the Variable list shows the function with its own parameter, never "(10)".
TEST_F(AnalystWalk, ASavedSummarysFunctionsShowTheirOwnParametersInAReportItem)
{
    CLogView* logView = ApplyTheFormatToItsLog({}, true);
    ASSERT_NE(logView, nullptr);
    Then<CSummaryDlg>([this](CSummaryDlg& d) {
        Type(d.NameBox(), QStringLiteral("sum3"));
        QTest::qWait(QApplication::keyboardInputInterval() + 100);   // a new search by keys
        Choose(d.FunctionBox(), QStringLiteral("FIRST"));
        auto* parameter = d.findChild<QLineEdit*>(QStringLiteral("edit2054"));
        ASSERT_NE(parameter, nullptr);
        ASSERT_TRUE(parameter->isVisible());
        Type(parameter, QStringLiteral("3"));
        Press(d, QStringLiteral("Add All"));
        QStringList functions;
        for (int i = 0; i < d.FunctionBox()->count(); ++i)
            functions << d.FunctionBox()->itemText(i);
        ASSERT_GT(d.TupleListCtrl()->topLevelItemCount(), 0) << Texts() << functions.join(",").toStdString();
        Press(d, QStringLiteral("Save"));
        if (d.isVisible())
            d.reject();
    });
    Then<AnalysisProgressDlg>([](AnalysisProgressDlg& p) {
        EXPECT_TRUE(PumpUntil([&] { return !p.isVisible(); }, 60000));
    });
    Click(logView->Button(CLogView::IDC_SUMMARY));
    ASSERT_TRUE(m_script.empty()) << Texts();
    ASSERT_TRUE(fs::exists(fs::path(m_app->ResultPath) / "Summaries" / "sum3" / "sum.gcf")) << Texts();

    auto* reports = qobject_cast<CMainReportView*>(Select(kReports));
    ASSERT_NE(reports, nullptr);
    Toolbar(QStringLiteral("New"));
    CReportDefineView* define = reports->findChild<CReportDefineView*>();
    ASSERT_NE(define, nullptr);
    QStringList shown;
    Then<QDialog>([&shown](QDialog& d) {
        auto* item = dynamic_cast<CDiagramItemDlg*>(&d);
        ASSERT_NE(item, nullptr) << d.metaObject()->className();
        Choose(item->SummaryBox(), QStringLiteral("sum3"));
        for (int i = 0; i < item->VariableBox()->count(); ++i)
            shown << item->VariableBox()->itemText(i);
        Press(d, QStringLiteral("Cancel"));
    });
    Press(*define, QStringLiteral("Add Diagram"));
    ASSERT_FALSE(shown.isEmpty()) << Texts();
    for (const QString& variable : shown)
        EXPECT_TRUE(variable.startsWith(QStringLiteral("FIRST(3)("))) << variable.toStdString();
}

// Something done as admin shows in the status bar; after Log off (its toolbar button) and the
// login of another user, the status bar holds nothing of the previous user's.
TEST_F(AnalystWalk, AfterLogOffTheNextUserSeesNothingOfThePreviousUsersActions)
{
    MakeProfile(QStringLiteral("viewers"), {}, true);
    MakeMember(QStringLiteral("oper1"), QStringLiteral("viewers"));
    NewEquipment(QStringLiteral("fw9"));
    const QString before = m_frame->StatusText(1);
    ASSERT_TRUE(before.contains(QStringLiteral("fw9"))) << before.toStdString();
    m_login = {"oper1", kOperatorPassword};
    m_loginAttempts = 0;
    FrameCommand(cmd::ID_CONF_LOGOFF);
    ASSERT_EQ(m_app->m_profile, "viewers") << Texts();
    m_frame = m_shell->MainFrame();
    for (int pane = 0; pane < 4; ++pane)
        EXPECT_FALSE(m_frame->StatusText(pane).contains(QStringLiteral("fw9")))
            << pane << ": " << m_frame->StatusText(pane).toStdString();
}

}  // namespace

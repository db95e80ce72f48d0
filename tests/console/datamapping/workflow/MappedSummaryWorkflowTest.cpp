// Data mapping as an analyst uses it: an installation prepared by
// pilotdesk-setup, every module registered as the program registers them, a
// login, the nginx log format, and mapping rules saved as the rule definition
// page saves them, for the log file the filter is then applied to. In the
// Filters view the result's "Data Mapping" button shows the mapped field
// values; "Summary" there, COUNT of a mapped field and Generate must count
// what that view shows, and so must Save Fields to File from the same view.

#include "console/PilotdeskModules.h"

#include "common/config/GodGlobals.h"
#include "common/logformat/EventTimeFormat.h"
#include "common/platform/Prompt.h"
#include "console/datamapping/DataMappingJob.h"
#include "console/datamapping/MappingRules.h"
#include "console/filters/ApplyFilterEngine.h"
#include "console/filters/ui/CApplyFilterDlg.h"
#include "console/filters/ui/CApplyFilterOptionsDlg.h"
#include "console/frame/PilotdeskGUIApp.h"
#include "console/frame/ui/CLeftView.h"
#include "console/frame/ui/CLoginDlg.h"
#include "console/frame/ui/CMainFrame.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/frame/ui/PilotdeskShell.h"
#include "console/logs/ui/CLogNewDlg.h"
#include "console/logs/ui/CLogView.h"
#include "console/logs/ui/LogResultTabs.h"
#include "console/results/SummaryFolder.h"
#include "console/results/ui/CSaveFieldsDlg.h"
#include "console/results/ui/CSummary.h"
#include "console/results/ui/CSummaryDlg.h"
#include "console/results/ui/CViewGraphDlg.h"
#include "console/charts/ui/CBookmarkItemDlg.h"
#include "console/charts/ui/CBookmarksDlg.h"
#include "console/charts/ui/CViewChart.h"
#include "console/charts/ui/ChartPane.h"
#include "console/results/ui/FieldResultListCtrl.h"
#include "console/results/ui/ResultGridCtrl.h"
#include "console/results/ui/ResultGridModel.h"
#include "support/TestPaths.h"
#include "tests/console/filters/ui/ApplyUiTestSupport.h"
#include "tests/console/jobs/NginxJobData.h"
#include "tests/console/WalkSupport.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QAbstractItemView>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <QTabBar>
#include <QTableView>
#include <QTableWidget>
#include <QToolTip>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <regex>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr int kFiltersSlot = 15;

// The items of `path` chosen with the keyboard in the menu a right click at `at` on the chart
// opens (a submenu opened with the Right key): false when one is not offered.
bool ChooseInChartMenu(CViewChart& window, QPoint at, const QStringList& path)
{
    return walk::ChooseInContextMenu(window.findChild<ChartPane*>(), at, path);
}

// Goto > End of the chart's menu, as a person moves a chart to its last data.
bool GotoEndOfChart(CViewChart& window)
{
    auto* pane = window.findChild<ChartPane*>();
    return pane != nullptr && ChooseInChartMenu(window, QPoint(pane->width() / 2, pane->height() / 3),
                                                {QStringLiteral("Goto"), QStringLiteral("End")});
}

using Counts = std::map<std::string, int64_t>;

class MappedSummaryWorkflow : public ::testing::Test {
protected:
    void SetUp() override
    {
        static const bool registered = [] {
            RegisterModuleViews();
            return true;
        }();
        (void)registered;
        char tmpl[] = "/tmp/tess-mapflow-XXXXXX";
        m_root = mkdtemp(tmpl);
        install = m_root + "/install";
        fs::create_directories(m_root + "/run");
        fs::permissions(m_root + "/run", fs::perms::owner_all);
        ::setenv("XDG_RUNTIME_DIR", (m_root + "/run").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (m_root + "/xdg").c_str(), 1);
        ::setenv("TESSARON_MACHINE_CONFIG", (m_root + "/machine.ini").c_str(), 1);
        ::setenv("HOME", m_root.c_str(), 1);

        QProcess setup;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TESSARON_ADMIN_PASSWORD"), QStringLiteral("map-pw"));
        setup.setProcessEnvironment(env);
        setup.start(QString::fromUtf8(TESS_BINARY_DIR) + QStringLiteral("/console/pilotdesk-setup"),
                    {QString::fromStdString(install)});
        ASSERT_TRUE(setup.waitForFinished(60000));
        ASSERT_EQ(setup.exitCode(), 0) << setup.readAllStandardError().toStdString();

        m_previousModal = InstallModalHook([this](QDialog& d) { return Answer(d); });
        m_previousPrompt = installPrompt(&prompt);
        app = std::make_unique<CPilotdeskGUIApp>();
        PilotdeskShell::Options options;
        options.installGuiPrompt = false;
        options.showWindow = true;
        options.quit = [](int) {};
        shell = std::make_unique<PilotdeskShell>(*app, options);
        m_loggingIn = true;
        ASSERT_EQ(shell->InitInstance(), PilotdeskShell::Start::Run);
        m_loggingIn = false;
        frame = shell->MainFrame();
        ASSERT_NE(frame, nullptr);
        // As the program's main does once the installation folder is known.
        SetMappingProgramFolder(app->InstallPath);
        frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame));

        log = m_root + "/access.log";
        fs::copy_file(job_test::NginxLog(), log);
    }

    void TearDown() override
    {
        InstallFileDialogHook({});
        if (shell)
            shell->ExitInstance(0);
        shell.reset();
        app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        InstallModalHook(m_previousModal);
        installPrompt(m_previousPrompt);
        SetMappingProgramFolder({});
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
            login->OnInitDialog();
            login->LoginEdit()->setText(QStringLiteral("admin"));
            login->PasswordEdit()->setText(QStringLiteral("map-pw"));
            login->OnOK();
            return login->result();
        }
        if (script.empty()) {
            ADD_FAILURE() << "unexpected dialog " << d.metaObject()->className();
            d.reject();
            return d.result();
        }
        auto next = std::move(script.front());
        script.pop_front();
        return next(d);
    }

    QWidget* Show(int slot)
    {
        frame->LeftView()->setCurrentItem(frame->LeftView()->ItemOfSlot(slot));
        QApplication::processEvents();
        return frame->RightView();
    }

    void ClickToolButton(const QString& text)
    {
        QToolBar* bar = frame->ToolBarSlot(2);
        ASSERT_NE(bar, nullptr);
        for (QAction* a : bar->actions())
            if (a->text() == text) {
                QWidget* button = bar->widgetForAction(a);
                ASSERT_NE(button, nullptr) << text.toStdString();
                QTest::mouseClick(button, Qt::LeftButton);
                return;
            }
        FAIL() << "no tool button " << text.toStdString();
    }

    // A rule as the rule definition page saves it, for the log file the filter is applied to.
    void SaveRule(const std::string& name, const std::string& field, int32_t type,
                  const std::vector<MappingConditionRow>& conditions)
    {
        MappingRuleDefinition rule;
        rule.name = name;
        rule.header = "FILE";
        rule.source = log;
        rule.filter = job_test::kNginx;
        rule.field = field;
        rule.type = type;
        rule.conditions = conditions;
        MappingRuleContext context;
        context.root = &g_god;
        context.programFolder = app->InstallPath;
        std::string loaded;
        const MappingSaveResult saved = SaveMappingRule(context, rule, false, loaded);
        ASSERT_TRUE(saved.saved) << saved.message;
    }

    // The progress dialog of an analysis runs to its end.
    static std::function<int(QDialog&)> RunsToItsEnd()
    {
        return [](QDialog& p) {
            p.show();
            EXPECT_TRUE(apply_test::WaitFor([&p] { return !p.isVisible(); }));
            return p.result();
        };
    }

    // Apply of the nginx format to the log: the options (display, summary and data mapping)
    // and the progress dialog, closed with OK once complete.
    void ApplyToTheLog(CLogView& view, const char* format = job_test::kNginx, std::string logFile = {},
                       bool graphs = false)
    {
        if (logFile.empty())
            logFile = log;
        script.push_back([logFile, graphs](QDialog& d) {
            auto* o = dynamic_cast<CApplyFilterOptionsDlg*>(&d);
            EXPECT_NE(o, nullptr) << d.metaObject()->className();
            if (!o)
                return int(QDialog::Rejected);
            o->LogFileEdit()->setText(QString::fromStdString(logFile));
            o->DisplayBox()->setChecked(true);
            o->SummaryBox()->setChecked(true);
            o->MappingBox()->setChecked(true);
            if (graphs)
                o->GraphBox()->setChecked(true);
            static_cast<QDialog*>(o)->accept();
            return o->result();
        });
        script.push_back([](QDialog& d) {
            auto* p = dynamic_cast<CApplyFilterDlg*>(&d);
            EXPECT_NE(p, nullptr) << d.metaObject()->className();
            if (!p)
                return int(QDialog::Rejected);
            p->show();
            EXPECT_TRUE(apply_test::WaitFor([p] { return p->Completed(); }));
            QTest::mouseClick(p->OkButton(), Qt::LeftButton);
            return p->result();
        });
        view.ApplyFilter(format);
        ASSERT_TRUE(script.empty());
    }

    // The values of column `field` of the field-value list (its header the
    // field's name, marked "(mapped)" where a rule rewrites it), counted.
    static Counts ShownCounts(FieldResultListCtrl& list, const QString& field)
    {
        int column = -1;
        for (int c = 0; c < list.model()->columnCount(); ++c)
            if (const QString header = list.model()->headerData(c, Qt::Horizontal).toString();
                header == field || header == field + QStringLiteral(" (mapped)"))
                column = c;
        EXPECT_GE(column, 0) << field.toStdString();
        Counts counts;
        for (int r = 0; column >= 0 && r < list.model()->rowCount(); ++r)
            ++counts[list.model()->index(r, column).data().toString().trimmed().toStdString()];
        return counts;
    }

    // The Summary dialog `d` shown, `field` ticked and Add clicked (COUNT is chosen at
    // first); null when `d` is another dialog.
    static CSummaryDlg* CountOf(QDialog& d, const QString& field)
    {
        auto* dlg = dynamic_cast<CSummaryDlg*>(&d);
        EXPECT_NE(dlg, nullptr) << d.metaObject()->className();
        if (!dlg)
            return nullptr;
        dlg->show();
        QTreeWidget* list = dlg->FieldList();
        for (int r = 0; r < list->topLevelItemCount(); ++r)
            if (list->topLevelItem(r)->text(1) == field)
                list->topLevelItem(r)->setCheckState(0, Qt::Checked);
        QTest::mouseClick(dlg->findChild<QPushButton*>(QStringLiteral("button2040")), Qt::LeftButton);   // Add
        return dlg;
    }

    // The Save Fields dialog `d` shown, `field` added (Add >>) and Count ticked; null when
    // `d` is another dialog. `listed`: how the field's row must read (empty: its name).
    static CSaveFieldsDlg* SaveFieldsOf(QDialog& d, const QString& field, const QString& listed = QString())
    {
        auto* dlg = dynamic_cast<CSaveFieldsDlg*>(&d);
        EXPECT_NE(dlg, nullptr) << d.metaObject()->className();
        if (!dlg)
            return nullptr;
        dlg->show();
        QTreeWidget* list = dlg->FieldList();
        const QString text = listed.isEmpty() ? field : listed;
        for (int r = 0; r < list->topLevelItemCount(); ++r)
            if (list->topLevelItem(r)->text(0) == text)
                list->setCurrentItem(list->topLevelItem(r));
        EXPECT_NE(list->currentItem(), nullptr) << "no row reads " << text.toStdString();
        QTest::mouseClick(dlg->findChild<QPushButton*>(QStringLiteral("button1288")), Qt::LeftButton);   // Add >>
        EXPECT_EQ(dlg->SelectedList()->topLevelItemCount(), 1);
        QTest::mouseClick(dlg->Option(2), Qt::LeftButton);   // Count
        return dlg;
    }

    // Summary (the result tab's button) > COUNT of `field` > Generate, run to its end.
    void GenerateSummary(CLogView& view, const QString& field, const char* title)
    {
        script.push_back([field](QDialog& d) {
            CSummaryDlg* dlg = CountOf(d, field);
            if (!dlg)
                return int(QDialog::Rejected);
            QTest::mouseClick(dlg->findChild<QPushButton*>(QStringLiteral("button2048")), Qt::LeftButton);   // Generate
            return dlg->result();
        });
        script.push_back(RunsToItsEnd());
        QTest::mouseClick(view.Button(CLogView::IDC_SUMMARY), Qt::LeftButton);
        ASSERT_TRUE(script.empty()) << title;
    }

    // The log format "(NoType)->dated" (a "dd MMM yyyy" date, no time of day,
    // and the host as the fourth word) saved, and a log of three lines of two
    // days in it; its path.
    std::string DatedLog()
    {
        apply_test::OwnedFormat o;
        std::snprintf(o.format.Name, sizeof o.format.Name, "(NoType)->dated");
        std::snprintf(o.format.WordSeparators, sizeof o.format.WordSeparators, " ");
        o.Add("Date", FF_DATE_DMONY);
        FieldDef& host = o.Add("Host", FF_VARIABLE_STRING);
        host.WordNumber = 4;
        host.BaseWordNum = 'b';
        host.WordCount = 1;
        ScriptedPrompt quiet;
        Prompt* previous = installPrompt(&quiet);
        EXPECT_TRUE(saveFilter(&o.format));
        installPrompt(previous);
        const std::string dated = m_root + "/dated.log";
        std::ofstream out(dated, std::ios::binary);
        out << "13 Dec 2026 web01 GET /a\n13 Dec 2026 web02 GET /b\n14 Dec 2026 web01 GET /c\n";
        return dated;
    }

    // The navigation tree's "Summary" item clicked: the summaries view.
    // View Graph pressed on the log view's result: Add All >>>, the chart named `name`, Save;
    // `more` checks the dialog before the save. The chart opens on the right.
    void SaveChartFromViewGraph(CLogView& view, const QString& name, std::function<void(CViewGraphDlg&)> more = {})
    {
        script.push_back([name, more](QDialog& d) {
            auto* dlg = dynamic_cast<CViewGraphDlg*>(&d);
            EXPECT_NE(dlg, nullptr) << d.metaObject()->className();
            if (!dlg)
                return int(QDialog::Rejected);
            dlg->show();
            QTest::mouseClick(dlg->findChild<QPushButton*>(QStringLiteral("button1289")), Qt::LeftButton);   // Add All >>>
            if (more)
                more(*dlg);
            dlg->NameBox()->setEditText(name);
            for (QPushButton* b : dlg->findChildren<QPushButton*>())
                if (b->text() == QStringLiteral("Save")) {
                    QTest::mouseClick(b, Qt::LeftButton);
                    break;
                }
            return dlg->result();
        });
        QTest::mouseClick(view.Button(CLogView::IDC_VIEW_GRAPH), Qt::LeftButton);
    }

    // The chart on the right closed by its Close button and opened again by a double click on
    // its row of the chart list.
    void CloseAndReopenChart(CViewChart& window, const QString& name)
    {
        QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("CloseChart")), Qt::LeftButton);
        QApplication::processEvents();
        ASSERT_EQ(window.CurrentChart(), nullptr);
        QTableWidget* list = window.ChartList();
        int row = -1;
        for (int r = 0; r < list->rowCount(); ++r)
            if (list->item(r, 0) != nullptr && list->item(r, 0)->text() == name)
                row = r;
        ASSERT_GE(row, 0);
        const QRect cell = list->visualItemRect(list->item(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cell.center());
        QApplication::processEvents();
    }

    CSummary* ShowSummaries()
    {
        frame->LeftView()->setCurrentItem(frame->LeftView()->SummaryItem());
        QApplication::processEvents();
        return qobject_cast<CSummary*>(frame->RightView());
    }

    // The frame's tool button of command `id` (slots 0 and 1), clicked.
    void ClickFrameCommand(int id)
    {
        for (int slot : {0, 1}) {
            QToolBar* bar = frame->ToolBarSlot(slot);
            for (QAction* a : bar ? bar->actions() : QList<QAction*>())
                if (a->property("tessCommand").toInt() == id) {
                    QTest::mouseClick(bar->widgetForAction(a), Qt::LeftButton);
                    QApplication::processEvents();
                    return;
                }
        }
        FAIL() << "no frame command " << id;
    }

    std::string m_root;
    std::string install;
    std::string log;
    ScriptedPrompt prompt;
    ModalHook m_previousModal;
    Prompt* m_previousPrompt = nullptr;
    std::unique_ptr<CPilotdeskGUIApp> app;
    std::unique_ptr<PilotdeskShell> shell;
    CMainFrame* frame = nullptr;
    bool m_loggingIn = false;
    std::deque<std::function<int(QDialog&)>> script;
};

TEST_F(MappedSummaryWorkflow, SummaryAndSavedFieldsFromDataMappingCountWhatTheViewShows)
{
    job_test::StoreNginxFormat();
    // A BETWEEN rule on a number and "=" rules on a text, both of the applied file.
    SaveRule("statusclass", "Status", FF_DECIMAL,
             {{"BETWEEN", "200", "299", {"Success"}}, {"BETWEEN", "400", "499", {"ClientError"}}});
    SaveRule("methods", "Method", FF_VARIABLE_STRING, {{"=", "GET", "", {"Read"}}, {"=", "HEAD", "", {"Read"}}});

    auto* view = qobject_cast<CLogView*>(Show(kFiltersSlot));
    ASSERT_NE(view, nullptr);
    ApplyToTheLog(*view);
    QTest::mouseClick(view->Button(CLogView::IDC_DATA_MAPPING), Qt::LeftButton);
    FieldResultListCtrl* fields = LogResultTabs::Of(*view).FieldResults();
    ASSERT_NE(fields, nullptr);
    ASSERT_TRUE(fields->isVisible());

    struct Case {
        QString field;
        std::vector<std::string> mapped;   // outputs the view shows
    } cases[] = {
        {QStringLiteral("Status"), {"Success", "ClientError"}},
        {QStringLiteral("Method"), {"Read"}},
    };
    for (const Case& c : cases) {
        const Counts shown = ShownCounts(*fields, c.field);
        for (const std::string& output : c.mapped)
            ASSERT_GT(shown.count(output), 0u) << c.field.toStdString() << " shows " << output;

        // Summary > COUNT(field) > Generate, from the Data Mapping view.
        script.push_back([&](QDialog& d) {
            auto* dlg = dynamic_cast<CSummaryDlg*>(&d);
            EXPECT_NE(dlg, nullptr) << d.metaObject()->className();
            if (!dlg)
                return int(QDialog::Rejected);
            dlg->show();
            EXPECT_EQ(dlg->FunctionBox()->currentText(), "COUNT");
            QTreeWidget* list = dlg->FieldList();
            for (int r = 0; r < list->topLevelItemCount(); ++r)
                if (list->topLevelItem(r)->text(1) == c.field) {
                    EXPECT_EQ(list->topLevelItem(r)->text(2), "String") << "a mapped field is text";
                    list->topLevelItem(r)->setCheckState(0, Qt::Checked);
                }
            QTest::mouseClick(dlg->findChild<QPushButton*>(QStringLiteral("button2040")), Qt::LeftButton);   // Add
            EXPECT_EQ(dlg->TupleListCtrl()->topLevelItemCount(), 1);
            QTest::mouseClick(dlg->findChild<QPushButton*>(QStringLiteral("button2048")), Qt::LeftButton);   // Generate
            return dlg->result();
        });
        script.push_back(RunsToItsEnd());
        // After the first field: its summary, not saved, is still shown (saving the field values
        // left it as it was); Yes, the new one replaces it.
        prompt.answers = {PROMPT_YES};
        QTest::mouseClick(view->Button(CLogView::IDC_SUMMARY), Qt::LeftButton);
        ASSERT_TRUE(script.empty());
        auto* summaries = qobject_cast<CSummary*>(frame->RightView());
        ASSERT_NE(summaries, nullptr);
        const int tab = summaries->TabBar()->currentIndex();
        EXPECT_EQ(summaries->TabBar()->tabToolTip(tab).toStdString(),
                  "Counted the mapped values of \"" + c.field.toStdString() + "\"");
        ResultGridModel* grid = summaries->Grid()->Model();
        Counts counted;
        for (int r = 0; r < grid->rowCount(); ++r)
            counted[grid->index(r, 1).data().toString().trimmed().toStdString()] +=
                grid->index(r, 2).data().toString().toLongLong();
        EXPECT_EQ(counted, shown) << c.field.toStdString();

        // Save Fields to File from the same view: the field with its count, one line per value.
        Show(kFiltersSlot);
        ASSERT_EQ(frame->RightView(), view);
        ASSERT_TRUE(fields->isVisible());
        const std::string out = m_root + "/" + c.field.toStdString() + ".txt";
        InstallFileDialogHook([&](const FileDialogRequest&) { return std::optional<QString>(QString::fromStdString(out)); });
        script.push_back([&](QDialog& d) {
            // A mapped field is listed as the result's column names it.
            CSaveFieldsDlg* dlg = SaveFieldsOf(d, c.field, c.field + QStringLiteral(" (mapped)"));
            if (!dlg)
                return int(QDialog::Rejected);
            script.push_back([](QDialog& logNew) {   // offered as a reference log: not now
                EXPECT_NE(dynamic_cast<CLogNewDlg*>(&logNew), nullptr) << logNew.metaObject()->className();
                logNew.reject();
                return logNew.result();
            });
            QTest::mouseClick(dlg->findChild<QPushButton*>(QStringLiteral("button1")), Qt::LeftButton);   // Save
            return dlg->result();
        });
        // The file is written from the values shown: the summary just shown, not saved, stays
        // without a question.
        prompt.asked.clear();
        ClickToolButton(QStringLiteral("Save"));
        InstallFileDialogHook({});
        ASSERT_TRUE(script.empty());
        EXPECT_TRUE(prompt.asked.empty());
        std::ifstream in(out, std::ios::binary);
        Counts saved;
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            const size_t tab = line.find('\t');
            ASSERT_NE(tab, std::string::npos) << line;
            saved[line.substr(0, tab)] += std::stoll(line.substr(tab + 1));
        }
        EXPECT_EQ(saved, shown) << c.field.toStdString();
    }
}

// A summary of mapped values and one of the same values as captured, side by
// side: each says which it is where the person looks (its tab's title and its
// column's header), not only in a status message that goes. Save Fields from
// the Data Mapping view writes the mapped values one per line as before (the
// file is read back as a reference log), proposes a name that says they are
// mapped, and offers the file as a reference log with a comment that says so.
TEST_F(MappedSummaryWorkflow, MappedOrCapturedIsSaidWhereTheResultIsLookedAt)
{
    job_test::StoreNginxFormat();
    SaveRule("statusclass", "Status", FF_DECIMAL,
             {{"BETWEEN", "200", "299", {"ok"}}, {"BETWEEN", "400", "499", {"client error"}}});
    auto* view = qobject_cast<CLogView*>(Show(kFiltersSlot));
    ASSERT_NE(view, nullptr);
    ApplyToTheLog(*view);

    // From the Data Mapping view: the mapped values, under a header that says so
    // (and only that field's).
    QTest::mouseClick(view->Button(CLogView::IDC_DATA_MAPPING), Qt::LeftButton);
    {
        FieldResultListCtrl* fields = LogResultTabs::Of(*view).FieldResults();
        ASSERT_NE(fields, nullptr);
        ASSERT_TRUE(fields->isVisible());
        QStringList headers;
        for (int c = 0; c < fields->model()->columnCount(); ++c)
            headers << fields->model()->headerData(c, Qt::Horizontal).toString();
        EXPECT_TRUE(headers.contains(QStringLiteral("Status (mapped)"))) << headers.join(", ").toStdString();
        EXPECT_EQ(headers.filter(QStringLiteral("(mapped)")).size(), 1) << headers.join(", ").toStdString();
        EXPECT_FALSE(headers.contains(QStringLiteral("Status")));
    }
    GenerateSummary(*view, QStringLiteral("Status"), "mapped");
    auto* summaries = qobject_cast<CSummary*>(frame->RightView());
    ASSERT_NE(summaries, nullptr);
    int tab = summaries->TabBar()->currentIndex();
    EXPECT_EQ(summaries->TabBar()->tabText(tab), QStringLiteral("[New Summary] (mapped)"));
    ResultGridModel* grid = summaries->Grid()->Model();
    EXPECT_EQ(grid->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Status Values (mapped)"));
    EXPECT_EQ(grid->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("COUNT Results"));

    // From All Lines: the values as captured. The unsaved mapped result of the same
    // capture is asked about first, and Yes lets the new one replace it.
    Show(kFiltersSlot);
    QTest::mouseClick(view->Button(CLogView::IDC_ALL_LINES), Qt::LeftButton);
    prompt.asked.clear();
    prompt.answers = {PROMPT_YES};
    GenerateSummary(*view, QStringLiteral("Status"), "as captured");
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text, "The summary tab \"[New Summary] (mapped)\" shows a result of this capture that "
                                    "is not saved: this summary replaces it.\nReplace it ?");
    summaries = qobject_cast<CSummary*>(frame->RightView());
    ASSERT_NE(summaries, nullptr);
    tab = summaries->TabBar()->currentIndex();
    EXPECT_EQ(summaries->TabBar()->tabText(tab), QStringLiteral("[New Summary] (as captured)"));
    EXPECT_EQ(summaries->Grid()->Model()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(),
              QStringLiteral("Status Values (as captured)"));

    // Save Fields from the Data Mapping view.
    Show(kFiltersSlot);
    QTest::mouseClick(view->Button(CLogView::IDC_DATA_MAPPING), Qt::LeftButton);
    const std::string out = m_root + "/status.log";
    QString proposed;
    InstallFileDialogHook([&](const FileDialogRequest& request) {
        proposed = request.fileName;
        return std::optional<QString>(QString::fromStdString(out));
    });
    std::string comment;
    script.push_back([&](QDialog& d) {
        // Listed as the Data Mapping view's column names it.
        CSaveFieldsDlg* dlg = SaveFieldsOf(d, QStringLiteral("Status"), QStringLiteral("Status (mapped)"));
        if (!dlg)
            return int(QDialog::Rejected);
        script.push_back([&](QDialog& logNew) {
            auto* offered = dynamic_cast<CLogNewDlg*>(&logNew);
            EXPECT_NE(offered, nullptr) << logNew.metaObject()->className();
            if (offered)
                comment = offered->CommentEdit()->text().toStdString();
            logNew.reject();
            return logNew.result();
        });
        QTest::mouseClick(dlg->findChild<QPushButton*>(QStringLiteral("button1")), Qt::LeftButton);   // Save
        return dlg->result();
    });
    prompt.asked.clear();
    ClickToolButton(QStringLiteral("Save"));
    InstallFileDialogHook({});
    ASSERT_TRUE(script.empty());
    // Written from the values shown: the unsaved "as captured" summary of this capture stays,
    // and nothing asks about it.
    EXPECT_TRUE(prompt.asked.empty()) << prompt.asked.front().text;
    EXPECT_EQ(proposed, QStringLiteral("Status_mapped.log"));
    EXPECT_EQ(comment, "Mapped values of \"Status\"");
    // The file: one mapped value and its count a line, nothing else.
    std::ifstream in(out, std::ios::binary);
    std::map<std::string, int64_t> saved;
    for (std::string line; std::getline(in, line);) {
        ASSERT_FALSE(line.empty());
        ASSERT_EQ(line.back(), '\r');
        line.pop_back();
        const size_t cut = line.find('\t');
        ASSERT_NE(cut, std::string::npos) << line;
        saved[line.substr(0, cut)] = std::stoll(line.substr(cut + 1));
    }
    EXPECT_GT(saved["ok"], 0);
    EXPECT_GT(saved["client error"], 0);
}

// A summary saved under a name from the Summary dialog, then chosen again in
// the dialog's Name list on another apply: its tuples come with it, and
// Generate computes them. A saved summary whose field this result has not is
// said, and brings nothing.
TEST_F(MappedSummaryWorkflow, ASavedSummaryChosenInTheNameListBringsItsTuples)
{
    job_test::StoreNginxFormat();
    auto* view = qobject_cast<CLogView*>(Show(kFiltersSlot));
    ASSERT_NE(view, nullptr);
    ApplyToTheLog(*view);
    // Summary > COUNT(Status) > Name "by_status" > Save.
    script.push_back([this](QDialog& d) {
        CSummaryDlg* dlg = CountOf(d, QStringLiteral("Status"));
        if (!dlg)
            return int(QDialog::Rejected);
        QTest::mouseClick(dlg->NameBox()->lineEdit(), Qt::LeftButton);
        QTest::keyClicks(dlg->NameBox()->lineEdit(), QStringLiteral("by_status"));
        dlg->CommentEdit()->setText(QStringLiteral("requests by status"));
        script.push_front(RunsToItsEnd());
        QTest::mouseClick(dlg->findChild<QPushButton*>(QStringLiteral("button2047")), Qt::LeftButton);   // Save
        return dlg->result();
    });
    QTest::mouseClick(view->Button(CLogView::IDC_SUMMARY), Qt::LeftButton);
    ASSERT_TRUE(script.empty());
    ASSERT_TRUE(fs::exists(fs::path(app->ResultPath) / "Summaries" / "by_status" / "sum.gcf"));

    // Another apply of the same log; Summary; "by_status" chosen in the Name list; Generate.
    Show(kFiltersSlot);
    ApplyToTheLog(*view);
    prompt.asked.clear();
    QStringList tuples;
    QString comment;
    script.push_back([&](QDialog& d) {
        auto* dlg = dynamic_cast<CSummaryDlg*>(&d);
        EXPECT_NE(dlg, nullptr) << d.metaObject()->className();
        if (!dlg)
            return int(QDialog::Rejected);
        dlg->show();
        QComboBox* names = dlg->NameBox();
        const int index = names->findText(QStringLiteral("by_status"));
        EXPECT_GE(index, 0);
        // The list opened and its entry clicked, as a person chooses it.
        names->showPopup();
        QAbstractItemView* popup = names->view();
        const QRect item = popup->visualRect(popup->model()->index(index, 0));
        QTest::mouseClick(popup->viewport(), Qt::LeftButton, {}, item.center());
        QApplication::processEvents();
        for (int r = 0; r < dlg->TupleListCtrl()->topLevelItemCount(); ++r)
            tuples << dlg->TupleListCtrl()->topLevelItem(r)->text(0);
        comment = dlg->CommentEdit()->text();
        QTest::mouseClick(dlg->findChild<QPushButton*>(QStringLiteral("button2048")), Qt::LeftButton);   // Generate
        return dlg->result();
    });
    script.push_back(RunsToItsEnd());
    QTest::mouseClick(view->Button(CLogView::IDC_SUMMARY), Qt::LeftButton);
    ASSERT_TRUE(script.empty());
    EXPECT_EQ(tuples, QStringList{QStringLiteral("COUNT(Status)")});
    EXPECT_EQ(comment, QStringLiteral("requests by status"));
    for (const PromptRequest& asked : prompt.asked)
        EXPECT_EQ(asked.text.find("No tuples defined"), std::string::npos);
    auto* summaries = qobject_cast<CSummary*>(frame->RightView());
    ASSERT_NE(summaries, nullptr);
    EXPECT_EQ(summaries->TabBar()->tabText(summaries->TabBar()->currentIndex()), QStringLiteral("[New Summary]"));
    EXPECT_EQ(summaries->Grid()->Model()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Status Values"));
    EXPECT_GT(summaries->Grid()->Model()->rowCount(), 1);

    // A saved summary over a field this result has not: said, nothing taken.
    SummaryDescription foreign;
    ASSERT_TRUE(ReadSummaryDescription(fs::path(app->ResultPath) / "Summaries" / "by_status" / "sum.gcf", foreign));
    for (SummaryFieldParam& f : foreign.fields)
        if (f.fieldName == "Status")
            f.fieldName = "Verdict";
    fs::create_directories(fs::path(app->ResultPath) / "Summaries" / "by_verdict");
    ASSERT_TRUE(WriteSummaryDescription(fs::path(app->ResultPath) / "Summaries" / "by_verdict" / "sum.gcf", foreign));
    Show(kFiltersSlot);
    prompt.asked.clear();
    int taken = -1;
    script.push_back([&](QDialog& d) {
        auto* dlg = dynamic_cast<CSummaryDlg*>(&d);
        EXPECT_NE(dlg, nullptr) << d.metaObject()->className();
        if (!dlg)
            return int(QDialog::Rejected);
        dlg->show();
        QComboBox* names = dlg->NameBox();
        // A new name typed and Enter pressed: a name given, no saved summary chosen
        // (Enter is Save, the default button, which has no tuple to save yet).
        const int listed = names->count();
        QTest::mouseClick(names->lineEdit(), Qt::LeftButton);
        QTest::keyClicks(names->lineEdit(), QStringLiteral("fresh_name"));
        QTest::keyClick(names->lineEdit(), Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_EQ(prompt.asked.size(), 1u);
        for (const PromptRequest& asked : prompt.asked)
            EXPECT_EQ(asked.text, "No tuples defined");
        prompt.asked.clear();
        EXPECT_TRUE(dlg->isVisible());
        EXPECT_EQ(names->count(), listed);
        EXPECT_EQ(names->currentText(), QStringLiteral("fresh_name"));
        names->showPopup();
        QAbstractItemView* popup = names->view();
        const QRect item = popup->visualRect(popup->model()->index(names->findText(QStringLiteral("by_verdict")), 0));
        QTest::mouseClick(popup->viewport(), Qt::LeftButton, {}, item.center());
        QApplication::processEvents();
        taken = dlg->TupleListCtrl()->topLevelItemCount();
        QTest::mouseClick(dlg->findChild<QPushButton*>(QStringLiteral("button2")), Qt::LeftButton);   // Cancel
        return dlg->result();
    });
    QTest::mouseClick(view->Button(CLogView::IDC_SUMMARY), Qt::LeftButton);
    ASSERT_TRUE(script.empty());
    EXPECT_EQ(taken, 0);
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text, "These tuples of the summary \"by_verdict\" are not taken:\n"
                                    "COUNT(Verdict): this result has no field \"Verdict\"");
}

// Unsaved summary results are not lost without a word: the log-off asks
// first, and No keeps the console as it was (logged in, the tab there); a
// Generate over the same capture asks too, and No keeps the dialog and the
// result shown; Yes at the log-off goes on to the configuration's question.
TEST_F(MappedSummaryWorkflow, UnsavedSummaryResultsAreAskedAboutBeforeTheyGo)
{
    job_test::StoreNginxFormat();
    auto* view = qobject_cast<CLogView*>(Show(kFiltersSlot));
    ASSERT_NE(view, nullptr);
    ApplyToTheLog(*view);
    GenerateSummary(*view, QStringLiteral("Status"), "first");
    auto* summaries = qobject_cast<CSummary*>(frame->RightView());
    ASSERT_NE(summaries, nullptr);
    ASSERT_EQ(summaries->TabBar()->count(), 3);
    const QString shownFirst = summaries->Grid()->Model()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString();
    EXPECT_EQ(shownFirst, QStringLiteral("Status Values"));

    // Log off: asked, No.
    const std::string profile = app->m_profile;
    prompt.asked.clear();
    prompt.answers = {PROMPT_NO};
    ClickFrameCommand(10193);
    ASSERT_EQ(prompt.asked.size(), 1u);
    // The unsaved summary named with its source and its tab, then the Filter Result tab never saved.
    const std::string& asked = prompt.asked[0].text;
    const std::string head = "These summary results are not saved (Save As keeps one) and will be lost:\n"
                             "[New Summary] of ";
    EXPECT_EQ(asked.rfind(head, 0), 0u) << asked;
    EXPECT_NE(asked.find("access.log (tab 3)\n", head.size()), std::string::npos) << asked;
    EXPECT_NE(asked.find("This work is not saved and will be lost:\nthe result tab \"Filter Result - "),
              std::string::npos)
        << asked;
    EXPECT_EQ(asked.substr(asked.size() - 15), "\nDiscard them ?") << asked;
    EXPECT_TRUE(script.empty());   // no configuration question, no login
    EXPECT_EQ(app->m_profile, profile);
    ASSERT_EQ(summaries->TabBar()->count(), 3);

    // The window's close: the same question; No keeps it open.
    prompt.asked.clear();
    prompt.answers = {PROMPT_NO};
    EXPECT_FALSE(frame->close());
    EXPECT_TRUE(frame->isVisible());
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_NE(prompt.asked[0].text.find("[New Summary]"), std::string::npos);

    // Generate over the same capture: asked; No keeps the dialog open, then Cancel.
    Show(kFiltersSlot);
    prompt.asked.clear();
    prompt.answers = {PROMPT_NO};
    bool stayed = false;
    script.push_back([&](QDialog& d) {
        CSummaryDlg* dlg = CountOf(d, QStringLiteral("Method"));
        if (!dlg)
            return int(QDialog::Rejected);
        QTest::mouseClick(dlg->findChild<QPushButton*>(QStringLiteral("button2048")), Qt::LeftButton);   // Generate
        stayed = dlg->isVisible();
        QTest::mouseClick(dlg->findChild<QPushButton*>(QStringLiteral("button2")), Qt::LeftButton);   // Cancel
        return dlg->result();
    });
    QTest::mouseClick(view->Button(CLogView::IDC_SUMMARY), Qt::LeftButton);
    ASSERT_TRUE(script.empty());
    EXPECT_TRUE(stayed);
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text, "The summary tab \"[New Summary]\" shows a result of this capture that is not "
                                    "saved: this summary replaces it.\nReplace it ?");
    summaries = ShowSummaries();
    ASSERT_NE(summaries, nullptr);
    ASSERT_EQ(summaries->TabBar()->count(), 3);
    summaries->SelectTab(2);
    EXPECT_EQ(summaries->Grid()->Model()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), shownFirst);

    // Log off again: Yes lets the results go; the configuration's question follows (Cancel there).
    prompt.asked.clear();
    prompt.answers = {PROMPT_YES};
    bool configurationAsked = false;
    script.push_back([&](QDialog& d) {
        auto* question = dynamic_cast<CLoginDlg*>(&d);
        EXPECT_NE(question, nullptr) << d.metaObject()->className();
        configurationAsked = question != nullptr;
        d.done(CLoginDlg::ResultCancel);
        return int(CLoginDlg::ResultCancel);
    });
    ClickFrameCommand(10193);
    EXPECT_EQ(prompt.asked.size(), 1u);
    EXPECT_TRUE(configurationAsked);
    EXPECT_TRUE(script.empty());
}

} // namespace

// A log whose lines give a date without a time of day ("dd MMM yyyy"):
// Apply, then Summary > COUNT(Host) > Generate. First Event and Last Event
// show the dates the lines hold, never a time of day the log does not give
// (the time of the apply); so does Save Fields' export of them.
TEST_F(MappedSummaryWorkflow, EventTimesOfADateOnlyLogShowTheDateAlone)
{
    const std::string dated = DatedLog();
    auto* view = qobject_cast<CLogView*>(Show(kFiltersSlot));
    ASSERT_NE(view, nullptr);
    ApplyToTheLog(*view, "(NoType)->dated", dated);
    GenerateSummary(*view, QStringLiteral("Host"), "dated");
    auto* summaries = qobject_cast<CSummary*>(frame->RightView());
    ASSERT_NE(summaries, nullptr);
    ResultGridModel* grid = summaries->Grid()->Model();
    int first = -1, last = -1, host = -1;
    for (int c = 0; c < grid->columnCount(); ++c) {
        const QString header = grid->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        if (header == QStringLiteral("First Event"))
            first = c;
        else if (header == QStringLiteral("Last Event"))
            last = c;
        else if (header.startsWith(QStringLiteral("Host")))
            host = c;
    }
    ASSERT_GE(first, 0);
    ASSERT_GE(last, 0);
    ASSERT_GE(host, 0);
    std::map<std::string, std::pair<std::string, std::string>> shown;
    for (int r = 0; r < grid->rowCount(); ++r)
        shown[grid->index(r, host).data().toString().trimmed().toStdString()] = {
            grid->index(r, first).data().toString().toStdString(), grid->index(r, last).data().toString().toStdString()};
    const std::map<std::string, std::pair<std::string, std::string>> expected = {
        {"web01", {"2026/12/13", "2026/12/14"}}, {"web02", {"2026/12/13", "2026/12/13"}}};
    EXPECT_EQ(shown, expected);
}

// The same date-only log applied with its graphs: View Graph > Add All >
// Save as "datedchart" shows the chart. Its time axis, its cursor labels and
// the tool tip of a column holding the events write the days the lines hold
// and never a time of day (the apply's); the chart's graph files say so, so
// the chart closed and opened again from its list shows the same.
TEST_F(MappedSummaryWorkflow, ChartsOfADateOnlyLogShowTheDateAlone)
{
    const std::string dated = DatedLog();
    auto* view = qobject_cast<CLogView*>(Show(kFiltersSlot));
    ASSERT_NE(view, nullptr);
    ApplyToTheLog(*view, "(NoType)->dated", dated, true);
    SaveChartFromViewGraph(*view, QStringLiteral("datedchart"), [](CViewGraphDlg& dlg) {
        EXPECT_GE(dlg.SelectedList()->topLevelItemCount(), 2);
    });
    ASSERT_TRUE(script.empty());
    EXPECT_TRUE(prompt.asked.empty()) << prompt.asked[0].text;

    const std::regex timeOfDay("[0-9]h[0-9]|[0-9]:[0-9]|[0-9]h$");
    const std::regex day("(^| )1[34] Dec( 2026)?$|^1[34]/12/2026");
    // The chart shown, moved to its last events (Goto > End); what it writes.
    auto readChart = [&](const char* when) {
        auto* window = qobject_cast<CViewChart*>(frame->RightView());
        ASSERT_NE(window, nullptr) << when;
        CViewChartDrv* chart = window->CurrentChart();
        ASSERT_NE(chart, nullptr) << when;
        EXPECT_EQ(chart->name, "datedchart") << when;
        ASSERT_TRUE(GotoEndOfChart(*window)) << when;
        const std::vector<std::string> texts = window->ShownTexts();
        ASSERT_FALSE(texts.empty()) << when;
        int days = 0;
        for (const std::string& t : texts) {
            EXPECT_FALSE(std::regex_search(t, timeOfDay)) << when << ": the chart writes \"" << t << "\"";
            days += std::regex_search(t, day) ? 1 : 0;
        }
        EXPECT_GT(days, 0) << when << ": no day of the log written";

        // The tool tip of the column that holds the last events, in the first split.
        ChartGraph* events = chart->FirstGraphOfSplit(1);
        ASSERT_NE(events, nullptr) << when;
        int column = -1;
        for (int k = g_chartColumns - 1; k >= 0 && column < 0; --k)
            if (events->columns[size_t(k)].count > 0)
                column = k;
        ASSERT_GE(column, 0) << when;
        const ChartSplit* split = chart->Split(1);
        ASSERT_NE(split, nullptr) << when;
        auto* pane = window->findChild<ChartPane*>();
        ASSERT_NE(pane, nullptr) << when;
        QTest::mouseMove(pane, QPoint(92 + 3 * column, (split->top + split->bottom) / 2));
        QApplication::processEvents();
        const std::string tip = QToolTip::text().toStdString();
        ASSERT_FALSE(tip.empty()) << when;
        const std::string head = tip.substr(0, tip.find('\n'));
        EXPECT_FALSE(std::regex_search(head, timeOfDay)) << when << ": the tip says \"" << head << "\"";
        EXPECT_NE(head.find("14 Dec 2026"), std::string::npos) << when << ": the tip says \"" << head << "\"";
        QToolTip::hideText();
    };
    readChart("as saved");

    // Its graph files say what their times hold; closed and opened again, the same.
    const fs::path folder = fs::path(app->ResultPath) / "Charts" / "datedchart";
    int definitions = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".ini") {
            ++definitions;
            std::ifstream in(entry.path());
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_NE(text.find("EventTimes=1"), std::string::npos) << entry.path() << ":\n" << text;
        }
    EXPECT_GE(definitions, 2);
    auto* window = qobject_cast<CViewChart*>(frame->RightView());
    ASSERT_NE(window, nullptr);
    ASSERT_NO_FATAL_FAILURE(CloseAndReopenChart(*window, QStringLiteral("datedchart")));
    readChart("opened again");
}

// A log of dates alone, 10 to 16 December (one line on the 10th, two on the 11th ... seven
// on the 16th), applied with its graphs in a zone that keeps summer time (Paris): View Graph >
// Add All > Save opens the chart at the finest scale its week fills, finer than a day but not at
// seconds, and after Goto > End each of the seven days has one column, on that local day, that
// counts exactly its lines; after Goto > Beginning and zoomed out and back, the same. Zoom in at
// that scale says why it cannot go finer.
TEST_F(MappedSummaryWorkflow, ADateOnlyChartOpensOnItsWeekWithEachDaysEventsOnItsDay)
{
    const char* zone = std::getenv("TZ");
    const std::string previousZone = zone ? zone : "";
    ::setenv("TZ", "Europe/Paris", 1);
    ::tzset();
    struct RestoreZone {
        std::string zone;
        bool had;
        ~RestoreZone()
        {
            if (had)
                ::setenv("TZ", zone.c_str(), 1);
            else
                ::unsetenv("TZ");
            ::tzset();
        }
    } restore{previousZone, zone != nullptr};

    DatedLog();   // the format "(NoType)->dated"
    const std::string dated = m_root + "/week.log";
    {
        std::ofstream out(dated, std::ios::binary);
        for (int day = 10; day <= 16; ++day)
            for (int i = 0; i < day - 9; ++i)
                out << day << " Dec 2026 web0" << i % 3 << " GET /p" << i << "\n";
    }
    auto* view = qobject_cast<CLogView*>(Show(kFiltersSlot));
    ASSERT_NE(view, nullptr);
    ApplyToTheLog(*view, "(NoType)->dated", dated, true);
    SaveChartFromViewGraph(*view, QStringLiteral("weekchart"));
    ASSERT_TRUE(script.empty());
    auto* window = qobject_cast<CViewChart*>(frame->RightView());
    ASSERT_NE(window, nullptr);
    CViewChartDrv* chart = window->CurrentChart();
    ASSERT_NE(chart, nullptr);
    const int opened = chart->scaleIndex;
    EXPECT_LT(opened, kDayScale);
    EXPECT_GT(opened, 0);
    EXPECT_LT(int64_t(6) * 86400, chart->Span());   // the whole week in the window
    const std::vector<std::string> texts = window->ShownTexts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), kChartScales[opened].name), texts.end());

    // After Goto > End (or `place`), the columns that hold events: the local date of each and the
    // events it counts ("10 Dec: 1").
    auto daysShown = [&](const char* when, const char* place = "End") {
        std::vector<std::string> days;
        auto* pane = window->findChild<ChartPane*>();
        EXPECT_NE(pane, nullptr);
        if (!pane)
            return days;
        EXPECT_TRUE(ChooseInChartMenu(*window, QPoint(pane->width() / 2, pane->height() / 3),
                                      {QStringLiteral("Goto"), QString::fromLatin1(place)}))
            << when;
        ChartGraph* events = chart->FirstGraphOfSplit(1);
        EXPECT_NE(events, nullptr) << when;
        if (!events)
            return days;
        for (int k = 0; k < g_chartColumns; ++k) {
            const GraphColumn& column = events->columns[size_t(k)];
            if (column.count == 0)
                continue;
            const time_t start = static_cast<time_t>(chart->T - int64_t(g_chartColumns - k) * chart->step);
            struct tm local {};
            localtime_r(&start, &local);
            char text[32];
            std::strftime(text, sizeof text, "%d %b", &local);
            uint64_t counted = 0;
            for (int32_t v = 0; v < column.count; ++v)
                counted += events->values[size_t(column.first + v)];
            days.push_back(std::string(text) + ": " + std::to_string(counted));
        }
        return days;
    };
    // Each day of the log in one column of that local day (a point of a log of dates alone stands
    // at the apply's time of day, as its event time does), with its own lines.
    const std::vector<std::string> week = {"10 Dec: 1", "11 Dec: 2", "12 Dec: 3", "13 Dec: 4",
                                           "14 Dec: 5", "15 Dec: 6", "16 Dec: 7"};
    EXPECT_EQ(daysShown("opened"), week);
    EXPECT_EQ(daysShown("at the beginning", "Beginning"), week);

    auto* zoomIn = window->findChild<QPushButton*>(QStringLiteral("ZoomIn"));
    auto* zoomOut = window->findChild<QPushButton*>(QStringLiteral("ZoomOut"));
    ASSERT_NE(zoomIn, nullptr);
    ASSERT_NE(zoomOut, nullptr);
    prompt.asked.clear();
    QTest::mouseClick(zoomIn, Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text, "The logs of the chart give dates alone: at this scale its days fill the chart, "
                                    "it cannot zoom in further");
    EXPECT_EQ(chart->scaleIndex, opened);
    QTest::mouseClick(zoomOut, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(chart->scaleIndex, opened + 1);
    QTest::mouseClick(zoomIn, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(chart->scaleIndex, opened);
    EXPECT_EQ(daysShown("zoomed out and in"), week);
}

// A log whose format gives no event time, applied with its graphs: View Graph > Add All > Save,
// the cursor moved onto the column of the Bytes graph's values with the slider's keys, then the
// chart's menu over that graph > Bookmarks > Add, a name, OK. The bookmark's row says that the
// log holds no time, as the chart's axis does, and gives the value charted at the cursor (the
// number the log holds); saved and read again, the same.
TEST_F(MappedSummaryWorkflow, ABookmarkOnAChartOfALogWithoutTimesShowsNoTimeAndItsValue)
{
    {
        apply_test::OwnedFormat o;
        std::snprintf(o.format.Name, sizeof o.format.Name, "(NoType)->plain");
        std::snprintf(o.format.WordSeparators, sizeof o.format.WordSeparators, " ");
        FieldDef& host = o.Add("Host", FF_VARIABLE_STRING);
        host.WordNumber = 1;
        host.BaseWordNum = 'b';
        host.WordCount = 1;
        FieldDef& bytes = o.Add("Bytes", FF_DECIMAL);
        bytes.WordNumber = 4;
        bytes.BaseWordNum = 'b';
        ScriptedPrompt quiet;
        Prompt* previous = installPrompt(&quiet);
        EXPECT_TRUE(saveFilter(&o.format));
        installPrompt(previous);
    }
    const std::string plain = m_root + "/plain.log";
    {
        std::ofstream out(plain, std::ios::binary);
        out << "web01 GET /a 200\nweb02 GET /b 512\nweb01 GET /c 7\n";
    }
    auto* view = qobject_cast<CLogView*>(Show(kFiltersSlot));
    ASSERT_NE(view, nullptr);
    ApplyToTheLog(*view, "(NoType)->plain", plain, true);
    SaveChartFromViewGraph(*view, QStringLiteral("plainchart"));
    ASSERT_TRUE(script.empty());
    auto* window = qobject_cast<CViewChart*>(frame->RightView());
    ASSERT_NE(window, nullptr);
    CViewChartDrv* chart = window->CurrentChart();
    ASSERT_NE(chart, nullptr);
    ASSERT_EQ(chart->EventTimes(), EventTimeHolds::Nothing);

    // The Bytes graph, its split and the column that holds its values.
    const int index = chart->FindGraph("Bytes");
    ASSERT_GE(index, 0);
    const ChartGraph& bytes = *chart->graphs[size_t(index)];
    int column = -1;
    for (int k = 0; k < g_chartColumns; ++k)
        if (bytes.columns[size_t(k)].count > 0)
            column = k;
    ASSERT_GE(column, 0);
    const ChartSplit* split = chart->Split(bytes.split);
    ASSERT_NE(split, nullptr);
    auto* slider = window->findChild<QSlider*>(QStringLiteral("CursorSlider"));
    ASSERT_NE(slider, nullptr);
    slider->setFocus();
    for (int i = 0; i < 2 * g_chartColumns && chart->cursorColumn != column; ++i)
        QTest::keyClick(slider, chart->cursorColumn < column ? Qt::Key_Right : Qt::Key_Left);
    ASSERT_EQ(chart->cursorColumn, column);
    const QPoint overBytes(92 + 3 * column, (split->top + split->bottom) / 2);

    // The rows of class "default" as the Bookmarks dialog lists them, columns Name to Rule Date.
    auto rowsOf = [](CBookmarksDlg& b) {
        std::vector<std::vector<std::string>> rows;
        QAbstractItemModel* model = b.Items()->model();
        for (int r = 0; r < model->rowCount(); ++r) {
            std::vector<std::string> row;
            for (int c = 1; c < model->columnCount(); ++c)
                row.push_back(model->data(model->index(r, c)).toString().toStdString());
            rows.push_back(row);
        }
        return rows;
    };
    const std::vector<std::vector<std::string>> expected = {
        {"peak", kNoEventTimeText, "200", "", "no range value"}};

    std::vector<std::vector<std::string>> added;
    script.push_back([&](QDialog& d) {
        auto* b = dynamic_cast<CBookmarksDlg*>(&d);
        EXPECT_NE(b, nullptr) << d.metaObject()->className();
        if (!b)
            return int(QDialog::Rejected);
        b->show();
        script.push_back([](QDialog& d) {
            auto* item = dynamic_cast<CBookmarkItemDlg*>(&d);
            EXPECT_NE(item, nullptr) << d.metaObject()->className();
            if (!item)
                return int(QDialog::Rejected);
            item->show();
            item->ItemEdit()->setFocus();
            QTest::keyClicks(item->ItemEdit(), QStringLiteral("peak"));
            QTest::mouseClick(item->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
            return item->result();
        });
        for (QPushButton* p : b->findChildren<QPushButton*>())
            if (p->text() == QStringLiteral("Add"))
                QTest::mouseClick(p, Qt::LeftButton);
        added = rowsOf(*b);
        for (QPushButton* p : b->findChildren<QPushButton*>())
            if (p->text() == QStringLiteral("Save"))
                QTest::mouseClick(p, Qt::LeftButton);
        for (QPushButton* p : b->findChildren<QPushButton*>())
            if (p->text() == QStringLiteral("Close"))
                QTest::mouseClick(p, Qt::LeftButton);
        return b->result();
    });
    ASSERT_TRUE(ChooseInChartMenu(*window, overBytes, {QStringLiteral("Bookmarks")}));
    ASSERT_TRUE(script.empty());
    EXPECT_EQ(added, expected);

    // The chart closed and opened again: the saved bookmark, read from its file, the same.
    ASSERT_NO_FATAL_FAILURE(CloseAndReopenChart(*window, QStringLiteral("plainchart")));
    chart = window->CurrentChart();
    ASSERT_NE(chart, nullptr);
    const ChartSplit* again = chart->Split(chart->graphs[size_t(chart->FindGraph("Bytes"))]->split);
    ASSERT_NE(again, nullptr);
    std::vector<std::vector<std::string>> reread;
    script.push_back([&](QDialog& d) {
        auto* b = dynamic_cast<CBookmarksDlg*>(&d);
        EXPECT_NE(b, nullptr) << d.metaObject()->className();
        if (!b)
            return int(QDialog::Rejected);
        b->show();
        QListWidgetItem* item = b->Classes()->count() > 0 ? b->Classes()->item(0) : nullptr;
        EXPECT_NE(item, nullptr);
        if (item)
            QTest::mouseClick(b->Classes()->viewport(), Qt::LeftButton, {},
                              b->Classes()->visualItemRect(item).center());
        reread = rowsOf(*b);
        for (QPushButton* p : b->findChildren<QPushButton*>())
            if (p->text() == QStringLiteral("Close"))
                QTest::mouseClick(p, Qt::LeftButton);
        return b->result();
    });
    ASSERT_TRUE(ChooseInChartMenu(*window, QPoint(overBytes.x(), (again->top + again->bottom) / 2),
                                  {QStringLiteral("Bookmarks")}));
    ASSERT_TRUE(script.empty());
    EXPECT_EQ(reread, expected);
}

// File > Restore > Configuration with a Filter Result tab and an unsaved "[New Summary]" open:
// the file dialog cancelled, a damaged file chosen, then a whole file with No to the question on
// the unsaved result; each time every tab is there as it was and the configuration in use too.
TEST_F(MappedSummaryWorkflow, RestoreTouchesNothingUntilAConfigurationIsReadWholeAndTheResultsMayGo)
{
    job_test::StoreNginxFormat();
    auto* view = qobject_cast<CLogView*>(Show(kFiltersSlot));
    ASSERT_NE(view, nullptr);
    ApplyToTheLog(*view);
    const int logTabs = view->TabCount();
    ASSERT_GT(logTabs, 2);
    GenerateSummary(*view, QStringLiteral("Status"), "first");
    ASSERT_NE(ShowSummaries(), nullptr);
    ASSERT_EQ(ShowSummaries()->TabBar()->count(), 3);

    const fs::path main = fs::path(install) / "cfg" / "TessaronConfiguration.gcf";
    std::ifstream in(main, std::ios::binary);
    const std::string good((std::istreambuf_iterator<char>(in)), {});
    const size_t report = good.find("smp( \"Report_List\"");
    ASSERT_NE(report, std::string::npos);
    const size_t lineStart = good.rfind('\n', report) + 1;
    const std::string damaged = good.substr(0, lineStart) + good.substr(good.find('\n', report) + 1);
    const fs::path arc = fs::path(install) / "cfg" / "arc";
    fs::create_directories(arc);
    std::ofstream(arc / "damaged.gcf", std::ios::binary) << damaged;
    std::ofstream(arc / "whole.gcf", std::ios::binary) << good;
    std::ostringstream before;
    g_god.write(before);

    // The Restore entry of the File menu, as clicked.
    auto restore = [&] {
        std::function<QAction*(QMenu*)> find = [&](QMenu* menu) -> QAction* {
            emit menu->aboutToShow();
            for (QAction* a : menu->actions()) {
                if (a->property("tessCommand").toInt() == 32830)
                    return a;
                if (a->menu())
                    if (QAction* inner = find(a->menu()))
                        return inner;
            }
            return nullptr;
        };
        for (QAction* top : frame->menuBar()->actions())
            if (top->menu())
                if (QAction* a = find(top->menu())) {
                    a->trigger();
                    QApplication::processEvents();
                    return;
                }
        FAIL() << "no Restore command";
    };
    struct Case {
        const char* what;
        std::optional<fs::path> chosen;
        std::vector<int> answers;
        std::string said;  // the start of the only message; none when empty
    };
    const Case cases[] = {
        {"the file dialog cancelled", std::nullopt, {}, ""},
        {"a damaged file", arc / "damaged.gcf", {},
         "Error loading configuration.\n" + (arc / "damaged.gcf").string() + ":"},
        {"No to losing the unsaved result", arc / "whole.gcf", {PROMPT_NO},
         "These summary results are not saved (Save As keeps one) and will be lost:\n[New Summary] of "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InstallFileDialogHook([&](const FileDialogRequest&) -> std::optional<QString> {
            if (!c.chosen)
                return std::nullopt;
            return QString::fromStdString(c.chosen->string());
        });
        prompt.asked.clear();
        prompt.answers = c.answers;
        restore();
        EXPECT_TRUE(script.empty());
        if (c.said.empty()) {
            EXPECT_TRUE(prompt.asked.empty());
        } else {
            ASSERT_EQ(prompt.asked.size(), 1u);
            EXPECT_EQ(prompt.asked[0].text.rfind(c.said, 0), 0u) << prompt.asked[0].text;
        }
        CSummary* summaries = ShowSummaries();
        ASSERT_NE(summaries, nullptr);
        ASSERT_EQ(summaries->TabBar()->count(), 3);
        EXPECT_EQ(summaries->TabBar()->tabText(2), QStringLiteral("[New Summary]"));
        EXPECT_GT(summaries->Grid()->Model()->rowCount(), 1);
        auto* shown = qobject_cast<CLogView*>(Show(kFiltersSlot));
        ASSERT_EQ(shown, view);
        EXPECT_EQ(view->TabCount(), logTabs);
        std::ostringstream now;
        g_god.write(now);
        EXPECT_EQ(now.str(), before.str());
    }
    std::ifstream after(main, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after)), {}), good);
}

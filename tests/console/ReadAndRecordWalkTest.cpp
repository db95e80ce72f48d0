// What a profile may view it reads whole, and the history says what happened, walked with the
// mouse from a fresh installation. The administrator applies a log format with its graphs, saves
// the chart "statuschart" from the View Graph dialog and a bookmark "mark404" of its graph; opening
// the chart and its bookmarks and closing its tab changes no file and records no change. The
// profile "viewers" (View on every list, box by box) and its member oper1: oper1 opens the chart
// and its bookmarks and reads "mark404" under the class "default", as the administrator does; each
// refusal oper1 meets (a chart save, a summary save under a stored and a new name, a Data Mapping
// Reset, Tools > Reset, the monitor history's Clear, a Restore) is said before any question and
// recorded once, as the attempt it is and with the name of its entry; a New refused before its
// form names the list it would have added to. The administration view shows the last login the
// users file holds.

#include "tests/console/FreshInstallFixture.h"

#include "console/admin/ui/CMonitorEnvironment.h"
#include "console/admin/ui/CServices.h"
#include "console/datamapping/ui/CDataMapConditionDlg.h"
#include "console/datamapping/ui/CRules.h"
#include "console/datamapping/ui/CRulesDefine.h"
#include "console/admin/AdminUsers.h"
#include "console/frame/CommandIds.h"
#include "console/frame/NavItems.h"
#include "console/frame/ui/ReadOnlyForm.h"
#include "console/jobs/ui/CTaskDlg.h"
#include "console/jobs/ui/SchedulerView.h"

using namespace fresh_install;

namespace {

constexpr int kTools = 19;
constexpr int kCharts = 24;
constexpr int kEnvironmentMonitor = 25;
constexpr int kMapping = 31;
constexpr int kServices = 36;

// A line of the history: its action, item and module columns ("<date>\t<who>\t<action>\t<item>\t<module>").
struct Line {
    std::string action, item, module;
};

Line Columns(const std::string& line)
{
    std::vector<std::string> cells;
    size_t start = 0;
    while (true) {
        const size_t tab = line.find('\t', start);
        cells.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos)
            break;
        start = tab + 1;
    }
    cells.resize(5);
    return {cells[2], cells[3], cells[4]};
}

}  // namespace

class ReadAndRecordWalk : public FreshInstall {
protected:
    fs::path History() const { return fs::path(m_app->ResultPath) / "history.log"; }

    void LogInAs(const std::string& login, const char* password = kOperatorPassword)
    {
        m_login = {login, password};
        m_loginAttempts = 0;
        FrameCommand(cmd::ID_CONF_LOGOFF);
    }

    // The chart "statuschart" saved from the View Graph dialog over a log the format "ssh" was
    // applied to with its graphs; the chart is left open.
    void SaveAChart()
    {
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
            Type(d.NameBox(), QStringLiteral("statuschart"));
            Press(d, QStringLiteral("Save"));
        });
        Click(logView->Button(CLogView::IDC_VIEW_GRAPH));
        ASSERT_TRUE(m_script.empty()) << Texts();
        ASSERT_TRUE(fs::exists(fs::path(m_app->ResultPath) / "Charts" / "statuschart" / "Chart.gcf")) << Texts();
    }

    // The chart window with its list shown (its first tab clicked).
    CViewChart* ChartList()
    {
        auto* w = qobject_cast<CViewChart*>(Select(kCharts));
        QTabBar* tabs = w ? w->findChild<QTabBar*>() : nullptr;
        if (!tabs)
            return nullptr;
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
        Settle();
        return w;
    }

    // The chart opened from the list (its row clicked, Open).
    CViewChart* OpenChart(const QString& name)
    {
        CViewChart* w = ChartList();
        EXPECT_NE(w, nullptr);
        if (!w)
            return nullptr;
        ClickRow(w->ChartList(), name);
        Toolbar(QStringLiteral("Open"));
        EXPECT_GT(w->CurrentTab(), 0) << "the chart did not open: " << Texts();
        return w;
    }

    // The items the Bookmarks dialog lists under `className` once its class is clicked.
    std::vector<std::string> BookmarksUnder(const QString& className)
    {
        std::vector<std::string> items;
        bool shown = false;
        Then<CBookmarksDlg>([&](CBookmarksDlg& d) {
            shown = true;
            QListWidget* classes = nullptr;
            QAbstractItemView* list = nullptr;
            for (QListWidget* l : d.findChildren<QListWidget*>())
                classes = l;
            for (QAbstractItemView* v : d.findChildren<QAbstractItemView*>())
                if (!qobject_cast<QListWidget*>(v))
                    list = v;
            ASSERT_NE(classes, nullptr);
            ASSERT_NE(list, nullptr);
            ClickItem(classes, className);
            Settle();
            for (int r = 0; r < list->model()->rowCount(); ++r)
                items.push_back(list->model()->data(list->model()->index(r, 1)).toString().toStdString());
            Press(d, QStringLiteral("Close"));
        });
        Toolbar(QStringLiteral("Bookmarks"));
        EXPECT_TRUE(shown) << "the bookmarks did not show: " << Texts();
        m_script.clear();
        return items;
    }

    // A data-mapping rule on the format's first field, one condition.
    void NewMappingRule(const QString& name)
    {
        auto* view = qobject_cast<CRules*>(Select(kMapping));
        ASSERT_NE(view, nullptr);
        Toolbar(QStringLiteral("New"));
        CRulesDefine* page = view->Define();
        ASSERT_NE(page, nullptr);
        page->runConditionDialog = [this](CDataMapConditionDlg& d) { return Drive(d) == QDialog::Accepted; };
        Choose(page->FromCombo(), QStringLiteral("ANY"));
        Choose(page->FilterCombo(), QStringLiteral("(NoType)->ssh"));
        Then<CDataMapConditionDlg>([](CDataMapConditionDlg& d) {
            TypeSampleOperand(d);
            Type(d.OutputEdit(), QStringLiteral("admin"));
            Press(d, QStringLiteral("Add"));
            Press(d, QStringLiteral("OK"));
        });
        Press(*page, QStringLiteral("Add Data Condition"));
        page->runConditionDialog = nullptr;
        Type(page->NameEdit(), name);
        Toolbar(QStringLiteral("Save"));
        ASSERT_GE(RowOf(view->List(), name), 0) << Texts();
    }

    // A split tool of the format's log.
    void NewSplitTool(const QString& name)
    {
        auto* view = qobject_cast<CMainToolsView*>(Select(kTools));
        ASSERT_NE(view, nullptr);
        QTabBar* tabs = view->TabControl()->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(CMainToolsView::PageSplit).center());
        Settle();
        CSplitToolsView* split = view->SplitView();
        fs::create_directories(m_root + "/parts");
        Type(split->NameField(), name);
        Type(split->SourceField(), QString::fromStdString(m_root + "/auth.log"));
        Type(split->OutputDirectoryField(), QString::fromStdString(m_root + "/parts/"));
        Type(split->OutputNameField(), QStringLiteral("part"));
        Type(split->NumberField(), QStringLiteral("2"));
        Toolbar(QStringLiteral("Save"));
        ASSERT_GE(RowOf(view->ListView()->List(), name), 0) << Texts();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(CMainToolsView::PageList).center());
        Settle();
    }

    // The profile "viewers" (View on every list and entry, box by box) and its member oper1.
    void MakeViewer()
    {
        MakeProfile(QStringLiteral("viewers"), {}, true);
        MakeMember(QStringLiteral("oper1"), QStringLiteral("viewers"));
        ASSERT_TRUE(m_script.empty()) << Texts();
    }

    // The history lines `who` wrote from line `from` on, as their columns.
    std::vector<Line> LinesOf(const std::string& who, size_t from)
    {
        std::vector<Line> lines;
        for (const std::string& line : HistoryLinesOf(History(), who, from))
            lines.push_back(Columns(line));
        return lines;
    }
};

// The administrator's bookmark, saved, is read by a viewer under the same class; opening the
// chart and its bookmarks and closing its tab records no change and changes no file.
TEST_F(ReadAndRecordWalk, AViewerReadsTheBookmarksAndOpeningRecordsNoChange)
{
    SaveAChart();
    ASSERT_NE(OpenChart(QStringLiteral("statuschart")), nullptr);
    Then<CBookmarksDlg>([](CBookmarksDlg& d) {
        Press(d, QStringLiteral("Add"));
        Press(d, QStringLiteral("Save"));
        Press(d, QStringLiteral("Close"));
    });
    Then<CBookmarkItemDlg>([](CBookmarkItemDlg& d) {
        Type(d.ItemEdit(), QStringLiteral("mark404"));
        Press(d, QStringLiteral("OK"));
    });
    Toolbar(QStringLiteral("Bookmarks"));
    ASSERT_TRUE(m_script.empty()) << Texts();
    EXPECT_EQ(BookmarksUnder(QStringLiteral("default")), std::vector<std::string>{"mark404"});

    // Closed, then opened again with its bookmarks, then its tab closed: nothing written, no change
    // recorded.
    CViewChart* window = qobject_cast<CViewChart*>(m_frame->RightView());
    ASSERT_NE(window, nullptr);
    while (window->CurrentTab() > 0) {
        Click(window->findChild<QPushButton*>(QStringLiteral("CloseChart")));
        Settle();
    }
    const auto before = InstallBytes(m_install);
    const size_t historyBefore = Lines(History()).size();
    window = OpenChart(QStringLiteral("statuschart"));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(BookmarksUnder(QStringLiteral("default")), std::vector<std::string>{"mark404"});
    Click(window->findChild<QPushButton*>(QStringLiteral("CloseChart")));
    Settle();
    std::vector<std::string> changed;
    for (const std::string& file : ChangedFiles(before, InstallBytes(m_install)))
        if (file.rfind("res/history.", 0) != 0)
            changed.push_back(file);
    EXPECT_EQ(changed, std::vector<std::string>{});
    for (const Line& line : LinesOf("superusers:admin", historyBefore))
        EXPECT_TRUE(line.action == "Open" && line.item == "statuschart")
            << "recorded: " << line.action << " " << line.item << " " << line.module;

    MakeViewer();
    LogInAs("oper1");
    ASSERT_EQ(m_app->m_profile, "viewers") << Texts();
    const size_t viewerFrom = Lines(History()).size();
    ASSERT_NE(OpenChart(QStringLiteral("statuschart")), nullptr);
    EXPECT_EQ(BookmarksUnder(QStringLiteral("default")), std::vector<std::string>{"mark404"});
    EXPECT_TRUE(LinesOf("viewers:oper1", viewerFrom).empty());
}

// Each refusal a viewer meets is said before any question and recorded once, naming its entry as
// the list names it and the operation it was.
TEST_F(ReadAndRecordWalk, EachRefusalIsRecordedOnceWithItsEntry)
{
    SaveAChart();
    NewMappingRule(QStringLiteral("rule1"));
    NewSplitTool(QStringLiteral("split1"));
    Select(kServices);
    Then<CServiceDlg>([](CServiceDlg& d) {
        Type(d.NameEdit(), QStringLiteral("svc1"));
        Type(d.PortEdit(), QStringLiteral("4999"));
        Press(d, QStringLiteral("OK"));
    });
    Toolbar(QStringLiteral("New"));
    ASSERT_TRUE(m_script.empty()) << Texts();
    MakeViewer();
    LogInAs("oper1");
    ASSERT_EQ(m_app->m_profile, "viewers") << Texts();

    struct Case {
        const char* what;
        std::function<void()> give;
        std::string action, item, module;
    };
    const std::vector<Case> cases = {
        {"the monitor history's Clear",
         [&] {
             auto* monitor = qobject_cast<CMonitorEnvironment*>(Select(kEnvironmentMonitor));
             ASSERT_NE(monitor, nullptr);
             monitor->SelectTab(1);
             Settle();
             ToolbarCommand(cmd::ID_CLEAR_HISTORY);
         },
         "Modify Attempt", "History", "Configuration"},
        {"File > Restore > Configuration", [&] { FrameCommand(cmd::ID_RESTORE_CONFIGURATION); }, "Modify Attempt",
         "Restore", "Configuration"},
        {"the Delete key on the user oper1",
         [&] {
             auto* admins = qobject_cast<CWinconsoleView*>(Select(kAdministrators));
             ASSERT_NE(admins, nullptr);
             QTest::mouseClick(admins->Tabs(), Qt::LeftButton, {}, admins->Tabs()->tabRect(0).center());
             Settle();
             ClickRow(admins->AdministratorsList(), QStringLiteral("oper1"));
             QTest::keyClick(admins->AdministratorsList(), Qt::Key_Delete);
         },
         "Delete Attempt", "oper1", "Configuration"},
        {"Edit of the profile viewers",
         [&] {
             auto* admins = qobject_cast<CWinconsoleView*>(Select(kAdministrators));
             ASSERT_NE(admins, nullptr);
             QTest::mouseClick(admins->Tabs(), Qt::LeftButton, {}, admins->Tabs()->tabRect(1).center());
             Settle();
             ClickRow(admins->ProfilesList(), QStringLiteral("viewers"));
             Toolbar(QStringLiteral("Edit"));
         },
         "Modify Attempt", "viewers", "Configuration"},
        {"Delete of the service svc1",
         [&] {
             auto* services = qobject_cast<CServices*>(Select(kServices));
             ASSERT_NE(services, nullptr);
             ClickRow(services->List(), QStringLiteral("svc1"));
             Toolbar(QStringLiteral("Delete"));
         },
         "Delete Attempt", "svc1", "Configuration"},
        {"Data Mapping: rule1 edited, then Reset",
         [&] {
             auto* view = qobject_cast<CRules*>(Select(kMapping));
             ASSERT_NE(view, nullptr);
             // The rule's name clicked (its first column is the On/Off box).
             QAbstractItemView* list = view->List();
             QModelIndex cell;
             for (int r = 0; r < list->model()->rowCount() && !cell.isValid(); ++r)
                 for (int col = 0; col < list->model()->columnCount(); ++col)
                     if (list->model()->data(list->model()->index(r, col)).toString() == QStringLiteral("rule1"))
                         cell = list->model()->index(r, col);
             ASSERT_TRUE(cell.isValid());
             list->setFocus();
             QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(cell).center());
             Settle();
             Toolbar(QStringLiteral("Edit"));
             Toolbar(QStringLiteral("Reset"));
         },
         "Modify Attempt", "rule1", "Data Mapping"},
        {"Tools: split1 edited, then Reset",
         [&] {
             auto* view = qobject_cast<CMainToolsView*>(Select(kTools));
             ASSERT_NE(view, nullptr);
             QTabBar* tabs = view->TabControl()->tabBar();
             QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(CMainToolsView::PageList).center());
             Settle();
             ClickRow(view->ListView()->List(), QStringLiteral("split1"));
             Toolbar(QStringLiteral("Edit"));
             Toolbar(QStringLiteral("Reset"));
         },
         "Modify Attempt", "split1", "Tools"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_prompt.texts.clear();
        m_prompt.questions.clear();
        const auto before = InstallBytes(m_install);
        const size_t from = Lines(History()).size();
        c.give();
        Settle();
        EXPECT_TRUE(m_prompt.questions.empty()) << "asked: " << ::testing::PrintToString(m_prompt.questions);
        EXPECT_EQ(m_prompt.texts.size(), 1u) << Texts();
        const std::vector<Line> lines = LinesOf("viewers:oper1", from);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].action, c.action);
        EXPECT_EQ(lines[0].item, c.item);
        EXPECT_EQ(lines[0].module, c.module);
        std::vector<std::string> changed;
        for (const std::string& file : ChangedFiles(before, InstallBytes(m_install)))
            if (file.rfind("res/history.", 0) != 0)
                changed.push_back(file);
        EXPECT_EQ(changed, std::vector<std::string>{});
    }
}

// Apply of the format the editor holds (the button under it) is recorded under that format's
// name, from its Run to its end.
TEST_F(ReadAndRecordWalk, AnApplyOfTheEditorsFormatIsRecordedUnderItsName)
{
    const size_t from = Lines(History()).size();
    SaveAChart();
    std::vector<std::string> applies;
    for (const Line& line : LinesOf("superusers:admin", from))
        if (line.module == "Filters" && (line.action == "Run" || line.action == "Finished"))
            applies.push_back(line.action + " " + line.item);
    EXPECT_EQ(applies, (std::vector<std::string>{"Run ssh", "Finished ssh"}));
}

// A profile that may change some entries but may not restore: File > Restore > Configuration is
// refused before the navigation tree is touched, in its words, and recorded once.
TEST_F(ReadAndRecordWalk, ARestoreIsRefusedBeforeTheTreeIsTouched)
{
    NewEquipment(QStringLiteral("fw1"));
    MakeProfile(QStringLiteral("envops"), {QStringLiteral("Equipment List"), QStringLiteral("Equipment List (all)")});
    MakeMember(QStringLiteral("oper2"), QStringLiteral("envops"));
    ASSERT_TRUE(m_script.empty()) << Texts();
    LogInAs("oper2");
    ASSERT_EQ(m_app->m_profile, "envops") << Texts();
    Select(kEquipment);
    CNavView* shown = m_frame->RightView();
    QTreeWidgetItem* current = m_frame->LeftView()->currentItem();
    m_prompt.texts.clear();
    m_prompt.questions.clear();
    const size_t from = Lines(History()).size();
    FrameCommand(cmd::ID_RESTORE_CONFIGURATION);
    EXPECT_TRUE(m_prompt.questions.empty()) << ::testing::PrintToString(m_prompt.questions);
    EXPECT_EQ(m_prompt.texts, std::vector<std::string>{"Only a superuser is allowed to Restore the file!"});
    EXPECT_EQ(m_frame->RightView(), shown);
    EXPECT_EQ(m_frame->LeftView()->currentItem(), current);
    EXPECT_EQ(m_frame->LeftView()->CurrentSlot(), int(kEquipment));
    const std::vector<Line> lines = LinesOf("envops:oper2", from);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].action, "Modify Attempt");
    EXPECT_EQ(lines[0].item, "Restore");
    EXPECT_EQ(lines[0].module, "Configuration");
}

// A viewer presses New on every view of the navigation tree that offers one (and on the second
// list of the views that hold two): each New the profile may not give is refused before its form
// or dialog, said once and recorded once as a Create Attempt that names the list as the console
// captions it, in the module of that list; nothing but the history is written.
TEST_F(ReadAndRecordWalk, ANewRefusedBeforeItsFormNamesItsList)
{
    MakeViewer();
    LogInAs("oper1");
    ASSERT_EQ(m_app->m_profile, "viewers") << Texts();

    // What each New records, by the view's caption (a tab after " > "): item and module; an empty
    // item where the profile may give New (its queries, as every profile's).
    const std::map<std::string, std::pair<std::string, std::string>> expected = {
        {"Admin", {"Admin > Administrators", "Configuration"}},
        {"Admin > Profiles", {"Admin > Profiles", "Configuration"}},
        {"Equipments", {"Equipments", "Equipment"}},
        {"Equipments > Type", {"Equipments > Type", "Equipment Type"}},
        {"Gateways", {"Gateways", "Gateway"}},
        {"Collectors", {"Collectors", "Collector"}},
        {"Filters", {"Filters", "Filters"}},
        {"Signatures", {"Signatures", "Signatures"}},
        {"Files", {"Files", "File"}},
        {"Collect", {"Collect", "Collect"}},
        {"Tools", {"Tools", "Tools"}},
        {"Jobs", {"Jobs", "Jobs"}},
        {"Requester", {"", ""}},
        {"Scheduler", {"Scheduler", "Scheduler"}},
        {"Graph", {"Graph", "Graph"}},
        {"Chart", {"Chart", "Chart"}},
        {"Data Mapping", {"Data Mapping", "Data Mapping"}},
        {"Summary", {"Summary", "Summary"}},
        {"Reports", {"Reports", "Reports"}},
        {"Actions", {"Actions", "Actions"}},
        {"Rules", {"Rules", "Rules"}},
        {"Services", {"Services", "Configuration"}},
        {"Functions", {"Functions", "Functions"}},
    };
    const auto newAction = [this]() -> QAction* {
        for (QAction* a : m_frame->ToolBarSlot(2)->actions())
            if (!a->isSeparator() && a->text().remove('&').trimmed() == QStringLiteral("New"))
                return a;
        return nullptr;
    };
    const auto clickTab = [](QTabBar* tabs, int index) {
        ASSERT_NE(tabs, nullptr);
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(index).center());
        Settle();
    };
    std::set<std::string> pressed;
    const auto press = [&](const std::string& caption) {
        SCOPED_TRACE(caption);
        QAction* action = newAction();
        if (!action)
            return;
        pressed.insert(caption);
        ASSERT_TRUE(action->isEnabled());
        m_prompt.texts.clear();
        m_prompt.questions.clear();
        const size_t dialogs = m_seen.size();
        const auto before = InstallBytes(m_install);
        const size_t from = Lines(History()).size();
        QTest::mouseClick(m_frame->ToolBarSlot(2)->widgetForAction(action), Qt::LeftButton);
        Settle();
        m_script.clear();
        const auto it = expected.find(caption);
        ASSERT_NE(it, expected.end()) << "a New not looked for";
        const std::vector<Line> lines = LinesOf("viewers:oper1", from);
        if (it->second.first.empty()) {
            EXPECT_TRUE(lines.empty());
            return;
        }
        EXPECT_EQ(m_seen.size(), dialogs) << "a dialog opened: " << m_seen.back();
        EXPECT_TRUE(m_prompt.questions.empty()) << ::testing::PrintToString(m_prompt.questions);
        EXPECT_EQ(m_prompt.texts.size(), 1u) << Texts();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].action, "Create Attempt");
        EXPECT_EQ(lines[0].item, it->second.first);
        EXPECT_EQ(lines[0].module, it->second.second);
        std::vector<std::string> changed;
        for (const std::string& file : ChangedFiles(before, InstallBytes(m_install)))
            if (file.rfind("res/history.", 0) != 0)
                changed.push_back(file);
        EXPECT_EQ(changed, std::vector<std::string>{});
    };
    for (const NavItem& item : NavItems()) {
        if (!m_frame->LeftView()->ItemOfSlot(item.slot))
            continue;
        CNavView* view = Select(item.slot);
        if (!view)
            continue;
        if (auto* chart = qobject_cast<CViewChart*>(view)) {
            clickTab(chart->findChild<QTabBar*>(), 0);  // the list of charts
        } else if (auto* tools = qobject_cast<CMainToolsView*>(view)) {
            clickTab(tools->TabControl()->tabBar(), CMainToolsView::PageList);
        } else if (auto* formats = qobject_cast<CLogView*>(view)) {
            clickTab(formats->findChild<QTabBar*>(QStringLiteral("tab1098")), 0);  // the list of formats
        }
        press(item.text);
        if (auto* equipment = qobject_cast<CEquipListView*>(view)) {
            clickTab(equipment->Tabs(), 1);
            press(std::string(item.text) + " > Type");
        } else if (auto* admins = qobject_cast<CWinconsoleView*>(view)) {
            clickTab(admins->Tabs(), 1);
            press(std::string(item.text) + " > Profiles");
        }
    }
    std::set<std::string> every;
    for (const auto& [caption, line] : expected)
        every.insert(caption);
    EXPECT_EQ(pressed, every);
}

// The last login the administration view shows is the one the users file holds: oper1 logs in,
// then the administrator; each one's "Last Login Date" is the stamp read from the file.
TEST_F(ReadAndRecordWalk, TheAdminViewShowsTheLastLoginTheUsersFileHolds)
{
    MakeViewer();
    LogInAs("oper1");
    ASSERT_EQ(m_app->m_profile, "viewers") << Texts();
    LogInAs("admin", kPassword);
    ASSERT_EQ(m_app->m_profile, "superusers") << Texts();
    auto* admins = qobject_cast<CWinconsoleView*>(Select(kAdministrators));
    ASSERT_NE(admins, nullptr);
    QTest::mouseClick(admins->Tabs(), Qt::LeftButton, {}, admins->Tabs()->tabRect(0).center());
    Settle();
    GodNode file;
    ASSERT_TRUE(god_load((ConfigFolder() / "tsr_users.gcf").string(), file));
    QTableWidget* list = admins->AdministratorsList();
    for (const char* login : {"admin", "oper1"}) {
        SCOPED_TRACE(login);
        const GodNode* stamp = Path(file, {"users", login, "login"});
        ASSERT_NE(stamp, nullptr);
        EXPECT_GT(stamp->int_value(), 0) << "the login is not in the users file";
        const int row = RowOf(list, QString::fromLatin1(login));
        ASSERT_GE(row, 0);
        ASSERT_NE(list->item(row, 6), nullptr);
        EXPECT_EQ(list->horizontalHeaderItem(6)->text(), QStringLiteral("Last Login Date"));
        EXPECT_EQ(list->item(row, 6)->text().toStdString(), FormatTimeStamp(std::time_t(stamp->int_value())));
    }
}

// A viewer meets two commands by the mouse and the keys: File > Archive > History is refused
// before any file chooser, said, recorded once as a Modify Attempt under "History", and writes
// nothing; the Scheduler's Edit on a task of a job with a step opens the task read-only, and
// closing it changes nothing and records nothing.
TEST_F(ReadAndRecordWalk, AViewerIsRefusedTheHistoryArchiveAndReadsATaskReadOnly)
{
    NewMailAction(QStringLiteral("mail"));
    NewJob(QStringLiteral("job1"), QStringLiteral("mail"));
    NewTask(QStringLiteral("task1"), QStringLiteral("job1"));
    MakeViewer();
    LogInAs("oper1");
    ASSERT_EQ(m_app->m_profile, "viewers") << Texts();

    // File > Archive > History: the menu bar's File clicked, then A and H typed.
    {
        m_prompt.texts.clear();
        m_prompt.questions.clear();
        const auto before = InstallBytes(m_install);
        const size_t from = Lines(History()).size();
        m_watchdog.stop();
        QMenuBar* bar = m_frame->menuBar();
        QAction* fileMenu = nullptr;
        for (QAction* a : bar->actions())
            if (a->text().remove('&') == QStringLiteral("File"))
                fileMenu = a;
        ASSERT_NE(fileMenu, nullptr);
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(fileMenu).center());
        ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 2000));
        QWidget* file = QApplication::activePopupWidget();
        QTest::keyClick(file, Qt::Key_A);
        ASSERT_TRUE(QTest::qWaitFor([file] {
            return QApplication::activePopupWidget() && QApplication::activePopupWidget() != file;
        }, 2000));
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_H);
        Settle();
        m_watchdog.start();
        EXPECT_TRUE(m_prompt.questions.empty()) << ::testing::PrintToString(m_prompt.questions);
        EXPECT_EQ(m_prompt.texts, std::vector<std::string>{"Your profile \"viewers\" does not allow archiving the history."});
        const std::vector<Line> lines = LinesOf("viewers:oper1", from);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].action, "Modify Attempt");
        EXPECT_EQ(lines[0].item, "History");
        std::vector<std::string> changed;
        for (const std::string& f : ChangedFiles(before, InstallBytes(m_install)))
            if (f.rfind("res/history.", 0) != 0)
                changed.push_back(f);
        EXPECT_EQ(changed, std::vector<std::string>{});
    }

    // Scheduler > task1 > Edit: read-only with the line that says why, closed with Cancel.
    {
        m_prompt.texts.clear();
        const auto before = InstallBytes(m_install);
        const size_t from = Lines(History()).size();
        auto* scheduler = qobject_cast<SchedulerView*>(Select(kScheduler));
        ASSERT_NE(scheduler, nullptr);
        ClickRow(scheduler->List(), QStringLiteral("task1"));
        bool opened = false;
        Then<CTaskDlg>([&opened](CTaskDlg& d) {
            opened = true;
            EXPECT_TRUE(IsFormReadOnly(d));
            EXPECT_EQ(d.NameField()->text(), QStringLiteral("task1"));
            EXPECT_EQ(d.ItemList()->currentText(), QStringLiteral("job1"));
            QLabel* line = ReadOnlyLine(d);
            ASSERT_NE(line, nullptr);
            EXPECT_NE(line->text().indexOf(QStringLiteral("viewers")), -1) << line->text().toStdString();
            Press(d, QStringLiteral("Cancel"));
        });
        Toolbar(QStringLiteral("Edit"));
        EXPECT_TRUE(opened) << Texts();
        m_script.clear();
        EXPECT_TRUE(LinesOf("viewers:oper1", from).empty());
        std::vector<std::string> changed;
        for (const std::string& f : ChangedFiles(before, InstallBytes(m_install)))
            if (f.rfind("res/history.", 0) != 0)
                changed.push_back(f);
        EXPECT_EQ(changed, std::vector<std::string>{});
    }
}

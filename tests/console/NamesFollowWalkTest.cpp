// What names an entry follows it: from a fresh installation the administrator makes an
// equipment type, a log format of it, collects, a job that applies the format and an alert on
// its field, all by clicks; then changes the type's alias, tries to delete the format, deletes the
// type and renames the equipment. After each, no tree file, the main configuration nor any view
// names what no longer exists, and what names the entry shows its new name.

#include "tests/console/EntryMakers.h"

#include "console/Environment/ui/CEquipmentTypeDlg.h"
#include "console/admin/ui/MonitorFrame.h"
#include "console/alerts/ui/CAlertAction.h"
#include "console/alerts/ui/CAlertRule.h"
#include "console/queries/ui/CQueryView.h"
#include "console/reports/ui/CMainReportView.h"
#include "console/reports/ui/CReportsList.h"
#include "console/jobs/ui/CJobItemDlg.h"
#include "console/jobs/ui/CJobLog.h"
#include "console/jobs/ui/JobDefine.h"
#include "console/collectors/ui/CCollectorView.h"

using namespace fresh_install;

namespace {

// The files of the configuration a next start reads: the tree files and the main file.
const char* const kReadFiles[] = {"TessaronConfiguration.gcf", "tsr_job.gcf", "tsr_equip.gcf", "tsr_graph.gcf",
                                  "tsr_requester.gcf", "tsr_alert.gcf", "tsr_admin.gcf", "tsr_logs.gcf"};

// The field the first rule of the alert `alert` names ("<none>" when it has none).
std::string FirstRuleOf(const char* alert)
{
    const GodNode* rules = Path(g_god, {"alert", "alerts", alert, "rules"});
    if (!rules || !rules->vec_list() || rules->vec_list()->empty())
        return "<none>";
    const GodNode* name = (*rules->vec_list())[0]->find_child("name");
    return name && name->is_str() ? name->str_value() : "<none>";
}

}  // namespace

class NamesFollowWalk : public EntryMakers {
protected:
    fs::path History() const { return fs::path(m_app->ResultPath) / "history.log"; }

    // The files of kReadFiles that hold `text`.
    std::vector<std::string> FilesNaming(const std::string& text)
    {
        std::vector<std::string> naming;
        const auto files = FolderBytes(ConfigFolder());
        for (const char* file : kReadFiles)
            if (files.count(file) && files.at(file).find(text) != std::string::npos)
                naming.push_back(file);
        return naming;
    }

    // The views of the navigation tree (by class) that show `text` anywhere, with the texts. The
    // monitors' history pages record what was done under the names of the time: they are not
    // looked at.
    std::vector<std::string> ViewsNaming(const std::string& text)
    {
        std::vector<std::string> naming;
        for (const NavItem& item : NavItems()) {
            if (!m_frame->LeftView()->ItemOfSlot(item.slot))
                continue;
            CNavView* view = Select(item.slot);
            if (!view)
                continue;
            Settle();
            std::vector<QWidget*> roots{view};
            if (QWidget* right = m_frame->RightView(); right && right != view)
                roots.push_back(right);
            std::set<std::string> texts;
            for (QWidget* root : roots) {
                std::set<std::string> all = TextsOf(*root);
                QList<MonitorFrame*> monitors = root->findChildren<MonitorFrame*>();
                if (auto* monitor = qobject_cast<MonitorFrame*>(root))
                    monitors.push_back(monitor);
                for (MonitorFrame* monitor : monitors) {
                    std::set<std::string> history, status;
                    AddModelTexts(*monitor->HistoryList()->model(), QModelIndex(), history);
                    AddModelTexts(*monitor->StatusList()->model(), QModelIndex(), status);
                    for (const std::string& h : history)
                        if (!status.count(h))
                            all.erase(h);
                }
                texts.merge(all);
            }
            for (const std::string& t : Naming(texts, text))
                naming.push_back(std::string(item.viewClass) + ": " + t);
        }
        return naming;
    }

    void TypesTab(int tab)
    {
        auto* view = qobject_cast<CEquipListView*>(Select(kEquipment));
        ASSERT_NE(view, nullptr);
        QTabBar* tabs = view->findChild<QTabBar*>();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(tab).center());
        Settle();
    }

    // A job of one Apply Filter step of `format` on any source.
    void NewFilterJob(const QString& name, const QString& format)
    {
        auto* view = qobject_cast<CJobLog*>(Select(kJobs));
        ASSERT_NE(view, nullptr);
        Toolbar(QStringLiteral("New"));
        JobDefine* define = view->findChild<JobDefine*>();
        ASSERT_NE(define, nullptr);
        Type(define->NameField(), name);
        Then<CJobItemDlg>([format](CJobItemDlg& d) {
            Choose(d.ItemList(), format);
            Choose(d.TypeList(), QStringLiteral("ANY"));
            Press(d, QStringLiteral("OK"));
        });
        Click(define->AddButton(0));  // Apply Filter
        ASSERT_EQ(define->Definition().steps.size(), 1u) << Texts();
        Toolbar(QStringLiteral("Save"));
        ASSERT_TRUE(m_script.empty()) << Texts();
    }

    // A job of one Apply Collect step of `collect`, 3 seconds.
    void NewCollectJob(const QString& name, const QString& collect)
    {
        auto* view = qobject_cast<CJobLog*>(Select(kJobs));
        ASSERT_NE(view, nullptr);
        Toolbar(QStringLiteral("New"));
        JobDefine* define = view->findChild<JobDefine*>();
        ASSERT_NE(define, nullptr);
        Type(define->NameField(), name);
        Then<CJobItemDlg>([collect](CJobItemDlg& d) {
            Choose(d.ItemList(), collect);
            Type(d.SecondsField(), QStringLiteral("3"));
            Press(d, QStringLiteral("OK"));
        });
        Click(define->AddButton(3));  // Apply Collect
        ASSERT_EQ(define->Definition().steps.size(), 1u) << Texts();
        Toolbar(QStringLiteral("Save"));
        ASSERT_TRUE(m_script.empty()) << Texts();
        ASSERT_NE(Path(g_god, {"process", "Job_List", name.toUtf8().constData()}), nullptr) << Texts();
    }

    // Clicks the log format `name` (its name column) in Logs > Filters' list.
    void ClickFormat(const QString& name)
    {
        auto* view = qobject_cast<CLogView*>(Select(kFilters));
        ASSERT_NE(view, nullptr);
        QTabBar* tabs = view->findChild<QTabBar*>();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
        Settle();
        QTreeWidget* list = view->FilterListCtrl();
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = list->topLevelItem(i);
            if (item->text(0) != name)
                continue;
            list->setFocus();
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
            Settle();
            return;
        }
        ADD_FAILURE() << "no log format " << name.toStdString();
    }

    // The type `type` edited in its dialog: its name and alias.
    void EditType(const QString& type, const QString& name, const QString& alias)
    {
        TypesTab(1);
        ClickRow(qobject_cast<CEquipListView*>(Select(kEquipment))->TypeList(), type);
        Then<CEquipmentTypeDlg>([name, alias](CEquipmentTypeDlg& d) {
            Type(d.NameEdit(), name);
            Type(d.AliasEdit(), alias);
            Press(d, QStringLiteral("OK"));
        });
        Toolbar(QStringLiteral("Edit"));
        TypesTab(0);
    }

    // The history lines of the administrator since line `from`, each "<action>\t<item>\t<module>".
    std::vector<std::string> Said(size_t from) const
    {
        std::vector<std::string> said;
        for (const std::string& line : HistoryLinesOf(History(), "superusers:admin", from)) {
            size_t at = line.find('\t');
            at = at == std::string::npos ? at : line.find('\t', at + 1);
            std::string what = at == std::string::npos ? line : line.substr(at + 1);
            while (!what.empty() && what.back() == '\t')
                what.pop_back();
            said.push_back(what);
        }
        return said;
    }

    // The steps of `job` as its definition shows them, opened from the job list.
    std::vector<std::string> JobSteps(const QString& job)
    {
        auto* view = qobject_cast<CJobLog*>(Select(kJobs));
        if (!view)
            return {"<no view>"};
        QTabBar* tabs = view->findChild<QTabBar*>();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
        Settle();
        ClickRow(view->List(), job);
        Toolbar(QStringLiteral("Edit"));
        JobDefine* define = view->findChild<JobDefine*>();
        std::vector<std::string> steps;
        if (define)
            for (const auto& step : define->Definition().steps)
                steps.push_back(step.name);
        return steps;
    }
};

TEST_F(NamesFollowWalk, AJobStepAndAnAlertFollowTheFormatThroughItsTypesAliasAndDelete)
{
    NewEquipment(QStringLiteral("fw1"));
    NewCollector(QStringLiteral("col1"), QStringLiteral("127.0.0.1"));
    Assign("col1", "fw1");
    NewMailAction(QStringLiteral("mail"));
    NewEquipmentType(QStringLiteral("Fw"));  // alias "fw"
    NewLogFormat(QStringLiteral("drops"), true, QStringLiteral("Fw"));
    NewCollectOf(QStringLiteral("c1"), QStringLiteral("fw1"), QStringLiteral("Fw"), QStringLiteral("fw->drops"));
    NewCollectOf(QStringLiteral("c2"), QStringLiteral("fw1"), QStringLiteral("Fw"), QStringLiteral("fw->drops"));
    NewFilterJob(QStringLiteral("job1"), QStringLiteral("fw->drops"));
    NewAlert(QStringLiteral("al1"), QStringLiteral("fw->drops"), QStringLiteral("mail"));
    ASSERT_TRUE(m_script.empty()) << Texts();
    ASSERT_EQ(FirstRuleOf("al1").rfind("fw->drops->", 0), 0u)
        << ValuesOf(*Path(g_god, {"alert"}));
    ASSERT_FALSE(FilesNaming("fw->drops").empty());

    // The alias fw becomes fx.
    TypesTab(1);
    ClickRow(qobject_cast<CEquipListView*>(Select(kEquipment))->TypeList(), QStringLiteral("Fw"));
    Then<CEquipmentTypeDlg>([](CEquipmentTypeDlg& d) {
        Type(d.AliasEdit(), QStringLiteral("fx"));
        Press(d, QStringLiteral("OK"));
    });
    Toolbar(QStringLiteral("Edit"));
    TypesTab(0);
    ASSERT_TRUE(m_script.empty()) << Texts();
    EXPECT_EQ(FilesNaming("fw->drops"), std::vector<std::string>{});
    EXPECT_EQ(ViewsNaming("fw->drops"), std::vector<std::string>{});
    EXPECT_EQ(JobSteps(QStringLiteral("job1")), std::vector<std::string>{"fx->drops"});
    EXPECT_EQ(FirstRuleOf("al1").rfind("fx->drops->", 0), 0u);

    // The format is named by the job and the alert: its delete is refused naming them, and
    // nothing changes.
    {
        const auto before = FolderBytes(ConfigFolder());
        const size_t textsBefore = m_prompt.texts.size();
        auto* view = qobject_cast<CLogView*>(Select(kFilters));
        ASSERT_NE(view, nullptr);
        QTabBar* tabs = view->findChild<QTabBar*>();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
        Settle();
        ClickRow(view->FilterListCtrl(), QStringLiteral("drops"));
        Toolbar(QStringLiteral("Delete"));
        ASSERT_GT(m_prompt.texts.size(), textsBefore) << Texts();
        EXPECT_EQ(m_prompt.texts.back(),
                  "The log format \"fx->drops\" is not deleted: the job \"job1\", the alert \"al1\" name it.");
        EXPECT_EQ(FolderBytes(ConfigFolder()), before);
    }

    // The type deleted: its confirmation says what goes along; the names take "(NoType)".
    const size_t textsBefore = m_prompt.texts.size();
    TypesTab(1);
    ClickRow(qobject_cast<CEquipListView*>(Select(kEquipment))->TypeList(), QStringLiteral("Fw"));
    Toolbar(QStringLiteral("Delete"));
    TypesTab(0);
    ASSERT_TRUE(m_script.empty()) << Texts();
    bool confirmed = false;
    for (size_t t = textsBefore; t < m_prompt.texts.size(); ++t) {
        const std::string& text = m_prompt.texts[t];
        if (text.find("Are you sure you want to delete the equipment type \"Fw\" ?") != 0)
            continue;
        confirmed = true;
        for (const char* part : {"The log format \"fx->drops\" would be changed with it.",
                                 "The collects \"c1\", \"c2\" would be changed with it.",
                                 "The job \"job1\" would be changed with it.",
                                 "The alert \"al1\" would be changed with it."})
            EXPECT_NE(text.find(part), std::string::npos) << text;
    }
    EXPECT_TRUE(confirmed) << Texts();
    EXPECT_EQ(FilesNaming("fx->drops"), std::vector<std::string>{});
    EXPECT_EQ(ViewsNaming("fx->drops"), std::vector<std::string>{});
    EXPECT_EQ(JobSteps(QStringLiteral("job1")), std::vector<std::string>{"(NoType)->drops"});
    EXPECT_EQ(FirstRuleOf("al1").rfind("(NoType)->drops->", 0), 0u);
    EXPECT_EQ(TextAt(g_god, {"process", "Collect_List", "c1", "Filter"}), "(NoType)->drops");

    // The equipment renamed: its collects name it under its new name.
    ClickRow(qobject_cast<CEquipListView*>(Select(kEquipment))->EquipmentList(), QStringLiteral("fw1"));
    Then<CEquipmentDlg>([](CEquipmentDlg& d) {
        Type(d.NameEdit(), QStringLiteral("fw2"));
        Press(d, QStringLiteral("OK"));
    });
    Toolbar(QStringLiteral("Edit"));
    ASSERT_TRUE(m_script.empty()) << Texts();
    EXPECT_EQ(TextAt(g_god, {"process", "Collect_List", "c1", "Equipment"}), "fw2");
    EXPECT_EQ(TextAt(g_god, {"process", "Collect_List", "c2", "Equipment"}), "fw2");
    EXPECT_EQ(FilesNaming("\"fw1\""), std::vector<std::string>{});
    EXPECT_EQ(ViewsNaming("fw1"), std::vector<std::string>{});

    // A job the scheduler still runs is not deleted: the task is said, and nothing changes.
    NewTask(QStringLiteral("t1"), QStringLiteral("job1"));
    ASSERT_TRUE(m_script.empty()) << Texts();
    {
        const auto before = FolderBytes(ConfigFolder());
        auto* view = qobject_cast<CJobLog*>(Select(kJobs));
        ASSERT_NE(view, nullptr);
        QTabBar* tabs = view->findChild<QTabBar*>();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
        Settle();
        ClickRow(view->List(), QStringLiteral("job1"));
        const size_t textsBefore = m_prompt.texts.size();
        Toolbar(QStringLiteral("Delete"));
        ASSERT_GT(m_prompt.texts.size(), textsBefore) << Texts();
        EXPECT_EQ(m_prompt.texts.back(), "The job \"job1\" is not deleted: the task \"t1\" names it.");
        EXPECT_EQ(FolderBytes(ConfigFolder()), before);
        EXPECT_NE(Path(g_god, {"process", "Job_List", "job1"}), nullptr);
    }
}

// Every entry a job step runs (a query, a mapping rule, an alert, a tool, an action, a summary,
// a report) and an action an alert takes: its delete, by clicks in its own view, is refused
// before the question naming what still uses it, records one attempt, and no file changes.
TEST_F(NamesFollowWalk, AnEntryAJobOrAnAlertNamesIsNotDeletedAndItsUsersAreSaid)
{
    MakeTheBasics();  // action "mail", format "(NoType)->ssh", job1 running "mail"
    const QString ssh = QStringLiteral("(NoType)->ssh");
    NewQuery(QStringLiteral("q1"));
    NewMappingRule(QStringLiteral("map1"));
    NewAlert(QStringLiteral("al1"), ssh, QStringLiteral("mail"));
    NewSplitTool(QStringLiteral("split1"));
    NewSummary(QStringLiteral("sum1"));
    NewReport(QStringLiteral("rep1"));
    ASSERT_TRUE(m_script.empty()) << Texts();

    // job2 runs one step of each kind.
    {
        auto* view = qobject_cast<CJobLog*>(Select(kJobs));
        ASSERT_NE(view, nullptr);
        Toolbar(QStringLiteral("New"));
        JobDefine* define = view->findChild<JobDefine*>();
        ASSERT_NE(define, nullptr);
        Type(define->NameField(), QStringLiteral("job2"));
        const std::pair<int, QString> steps[] = {
            {2, QStringLiteral("q1")},     {4, QStringLiteral("map1")}, {5, QStringLiteral("al1")},
            {6, QStringLiteral("split1")}, {8, QStringLiteral("sum1")}, {9, QStringLiteral("rep1")},
        };
        for (const auto& [kind, item] : steps) {
            const QString chosen = item;
            Then<CJobItemDlg>([chosen](CJobItemDlg& d) {
                Choose(d.ItemList(), chosen);
                Press(d, QStringLiteral("OK"));
            });
            Click(define->AddButton(kind));
        }
        ASSERT_EQ(define->Definition().steps.size(), std::size(steps)) << Texts();
        Toolbar(QStringLiteral("Save"));
        ASSERT_TRUE(m_script.empty()) << Texts();
        ASSERT_NE(Path(g_god, {"process", "Job_List", "job2"}), nullptr) << Texts();
    }

    struct Case {
        const char* kind;
        std::function<void()> select;  // selects the entry in its view
        std::function<void()> remove;  // the delete, by the toolbar or the list's menu
        const char* said;
        std::vector<std::string> path;  // the entry, kept
        const char* attempt;            // the history line of the attempt
    };
    const auto inToolbarView = [this](int slot, auto list, const QString& name) {
        return [this, slot, list, name] {
            QWidget* view = Select(slot);
            ASSERT_NE(view, nullptr);
            ClickRow(list(view), name);
        };
    };
    const auto toolbar = [this] { Toolbar(QStringLiteral("Delete")); };
    // "Delete All" of the context menu of the list the case selected its entry in.
    const auto deleteAll = [this] {
        auto* list = qobject_cast<QAbstractItemView*>(QApplication::focusWidget());
        for (QAbstractItemView* shown : m_frame->RightView()->findChildren<QAbstractItemView*>())
            if (!list && shown->isVisible() && shown->selectionModel() && shown->selectionModel()->hasSelection())
                list = shown;
        ASSERT_NE(list, nullptr);
        const QRect at = list->visualRect(list->currentIndex());
        ChooseInMenu(
            [&] {
                QContextMenuEvent click(QContextMenuEvent::Mouse, at.center(), list->viewport()->mapToGlobal(at.center()));
                QApplication::sendEvent(list->viewport(), &click);
            },
            QStringLiteral("Delete All"));
    };
    const std::vector<Case> cases = {
        {"query", inToolbarView(kRequester, [](QWidget* v) { return qobject_cast<CQueryView*>(v)->QueryList(); },
                                QStringLiteral("q1")),
         toolbar, "The query \"q1\" is not deleted: the job \"job2\" names it.", {"requester", "q1"}, "q1"},
        {"mapping rule", inToolbarView(kMapping, [](QWidget* v) { return qobject_cast<CRules*>(v)->List(); },
                                       QStringLiteral("map1")),
         toolbar, "The data mapping rule \"map1\" is not deleted: the job \"job2\" names it.",
         {"process", "Rule_List", "map1"}, "map1"},
        {"alert", inToolbarView(kAlerts, [](QWidget* v) { return qobject_cast<CAlertRule*>(v)->AlertList(); },
                                QStringLiteral("al1")),
         toolbar, "The alert \"al1\" is not deleted: the job \"job2\" names it.", {"alert", "alerts", "al1"}, "al1"},
        {"tool",
         inToolbarView(kTools, [](QWidget* v) { return qobject_cast<CMainToolsView*>(v)->ListView()->List(); },
                       QStringLiteral("split1")),
         toolbar, "The tool \"split1\" is not deleted: the job \"job2\" names it.", {"process", "Tools", "Split tool", "split1"}, "split1"},
        {"action", inToolbarView(kActions, [](QWidget* v) { return qobject_cast<CAlertAction*>(v)->List(); },
                                 QStringLiteral("mail")),
         toolbar, "The action \"mail\" is not deleted: the job \"job1\", the alert \"al1\" name it.",
         {"alert", "actions", "mail"}, "mail"},
        {"summary", inToolbarView(kSummary, [](QWidget* v) { return qobject_cast<CSummary*>(v)->SummaryList(); },
                                  QStringLiteral("sum1")),
         toolbar, "The summary \"sum1\" is not deleted: the job \"job2\" names it.", {"process", "Summary_List", "sum1"},
         "sum1"},
        {"report",
         inToolbarView(kReports, [](QWidget* v) { return qobject_cast<CMainReportView*>(v)->List()->List(); },
                       QStringLiteral("rep1")),
         toolbar, "The report \"rep1\" is not deleted: the job \"job2\" names it.", {"process", "Report_List", "rep1"},
         "rep1"},
        // Delete All keeps every entry while one of them is named.
        {"queries Delete All",
         inToolbarView(kRequester, [](QWidget* v) { return qobject_cast<CQueryView*>(v)->QueryList(); },
                       QStringLiteral("q1")),
         deleteAll, "The query \"q1\" is not deleted: the job \"job2\" names it.", {"requester", "q1"}, "(all)"},
        {"alerts Delete All",
         inToolbarView(kAlerts, [](QWidget* v) { return qobject_cast<CAlertRule*>(v)->AlertList(); },
                       QStringLiteral("al1")),
         deleteAll, "The alert \"al1\" is not deleted: the job \"job2\" names it.", {"alert", "alerts", "al1"},
         "(all)"},
        {"actions Delete All",
         inToolbarView(kActions, [](QWidget* v) { return qobject_cast<CAlertAction*>(v)->List(); },
                       QStringLiteral("mail")),
         deleteAll, "The action \"mail\" is not deleted: the job \"job1\", the alert \"al1\" name it.",
         {"alert", "actions", "mail"}, "(all)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        c.select();
        const auto before = FolderBytes(ConfigFolder());
        const size_t historyBefore = Lines(History()).size();
        const size_t textsBefore = m_prompt.texts.size();
        c.remove();
        ASSERT_TRUE(m_script.empty()) << Texts();
        ASSERT_GT(m_prompt.texts.size(), textsBefore) << Texts();
        EXPECT_EQ(m_prompt.texts.back(), c.said) << Texts();
        // Refused before the question.
        for (size_t t = textsBefore; t < m_prompt.texts.size(); ++t)
            EXPECT_EQ(m_prompt.texts[t].find("Are you sure"), std::string::npos) << m_prompt.texts[t];
        EXPECT_EQ(FolderBytes(ConfigFolder()), before);
        const GodNode* kept = &g_god;
        for (const std::string& key : c.path)
            kept = kept ? kept->find_child(key) : nullptr;
        EXPECT_NE(kept, nullptr);
        const std::vector<std::string> lines = Lines(History());
        size_t attempts = 0;
        for (size_t l = historyBefore; l < lines.size(); ++l)
            if (lines[l].find("Delete Attempt") != std::string::npos && lines[l].find(c.attempt) != std::string::npos)
                ++attempts;
        EXPECT_EQ(attempts, 1u) << Texts();
    }
}

// Every cascade that can reach an entry a job step names, by clicks from a fresh installation: a
// delete that would take along a collect a job runs, or leave it without its log format, is
// refused before its question, naming the collect and the job, and nothing changes; a rename, an
// alias change and a type delete carry the names along, and the jobs still name what they ran.
TEST_F(NamesFollowWalk, ACascadeNeverDeletesOrEmptiesWhatAJobNamesAndRenamesCarryItAlong)
{
    NewCollector(QStringLiteral("col1"), QStringLiteral("127.0.0.1"));
    NewEquipment(QStringLiteral("rt1"));
    NewEquipment(QStringLiteral("rt2"));
    Assign("col1", "rt1");
    Assign("col1", "rt2");
    NewEquipmentType(QStringLiteral("Router"));  // alias "router"
    NewLogFormat(QStringLiteral("rlog"), true, QStringLiteral("Router"));
    NewLogFormat(QStringLiteral("r2"), true, QStringLiteral("Router"));
    NewCollectOf(QStringLiteral("crt1"), QStringLiteral("rt1"), QStringLiteral("Router"), QStringLiteral("router->rlog"));
    NewCollectOf(QStringLiteral("crt2"), QStringLiteral("rt2"), QStringLiteral("Router"), QStringLiteral("router->r2"));
    // eq3 lies behind the gateway gw1 of col1.
    NewGateway(QStringLiteral("gw1"));
    DropOn([](CCollcetorAssignment& v) -> QAbstractItemView* { return v.GatewayList(); }, "gw1", kKindCollector,
           "col1");
    NewEquipment(QStringLiteral("eq3"));
    DropOn([](CCollcetorAssignment& v) -> QAbstractItemView* { return v.EquipmentList(); }, "eq3", kKindGateway,
           "gw1");
    // A job's Apply Collect step reads its collect with the collect's log format: c3 has one.
    NewCollectOf(QStringLiteral("c3"), QStringLiteral("eq3"), QStringLiteral("Router"), QStringLiteral("router->rlog"));
    NewCollectJob(QStringLiteral("job1"), QStringLiteral("crt1"));
    NewCollectJob(QStringLiteral("job2"), QStringLiteral("crt2"));
    NewCollectJob(QStringLiteral("job3"), QStringLiteral("c3"));
    NewTask(QStringLiteral("t1"), QStringLiteral("job1"));
    ASSERT_TRUE(m_script.empty()) << Texts();
    ASSERT_EQ(TextAt(g_god, {"process", "Collect_List", "crt2", "Filter"}), "router->r2") << Texts();
    ASSERT_EQ(TextAt(g_god, {"process", "Collect_List", "c3", "Filter"}), "router->rlog") << Texts();
    ASSERT_NE(Path(g_god, {"environment", "Equip_List", "eq3", "Gateway"}), nullptr) << Texts();

    const auto deleteEquipment = [this](const QString& name) {
        return [this, name] {
            ClickRow(qobject_cast<CEquipListView*>(Select(kEquipment))->EquipmentList(), name);
            Toolbar(QStringLiteral("Delete"));
        };
    };
    struct Refused {
        const char* what;
        std::function<void()> act;
        std::string said;
        std::string attempt;
        bool asksFirst = false;  // the collector's and gateway's toolbar Delete asks before it looks
    };
    const auto refuse = [this](const Refused& r) {
        SCOPED_TRACE(r.what);
        const auto before = FolderBytes(ConfigFolder());
        const std::string session = ValuesOf(g_god);
        const size_t historyBefore = Lines(History()).size();
        const size_t textsBefore = m_prompt.texts.size();
        r.act();
        ASSERT_TRUE(m_script.empty()) << Texts();
        std::vector<std::string> said(m_prompt.texts.begin() + static_cast<long>(textsBefore), m_prompt.texts.end());
        if (r.asksFirst && said.size() == 2 && said[0].rfind("Are you sure", 0) == 0)
            said.erase(said.begin());
        EXPECT_EQ(said, std::vector<std::string>{r.said}) << Texts();
        EXPECT_EQ(FolderBytes(ConfigFolder()), before);
        EXPECT_EQ(ValuesOf(g_god), session) << "the session changed";
        EXPECT_EQ(Said(historyBefore), std::vector<std::string>{r.attempt});
    };
    const Refused equipmentDelete{
        "the equipment whose collect a job runs", deleteEquipment(QStringLiteral("rt1")),
        "The equipment \"rt1\" is not deleted.\n"
        "The collect \"crt1\" would be deleted with it.\n"
        "The collect \"crt1\" is not deleted: the job \"job1\" names it.",
        "Delete Attempt\trt1\tEquipment"};
    refuse(equipmentDelete);
    refuse({"the log format a collect a job runs reads",
            [this] {
                ClickFormat(QStringLiteral("r2"));
                Toolbar(QStringLiteral("Delete"));
            },
            "The log format \"router->r2\" is not deleted.\n"
            "The collect \"crt2\" would be changed with it.\n"
            "The collect \"crt2\" is not changed: the job \"job2\" names it.",
            "Delete Attempt\trouter->r2\tFilters"});
    refuse({"the gateway an equipment whose collect a job runs lies behind",
            [this] {
                auto* gateways = qobject_cast<CCollectorGateway*>(Select(kGateways));
                ASSERT_NE(gateways, nullptr);
                ClickRow(gateways->List(), QStringLiteral("gw1"));
                Toolbar(QStringLiteral("Delete"));
            },
            "The gateway \"gw1\" is not deleted.\n"
            "The equipment \"eq3\" would be changed with it.\n"
            "The collect \"c3\" would be left without its collector: the job \"job3\" names it.",
            "Delete Attempt\tgw1\tGateway", true});
    refuse({"the collector of the collects the jobs run",
            [this] {
                auto* collectors = qobject_cast<CCollectorView*>(Select(kCollectors));
                ASSERT_NE(collectors, nullptr);
                ClickRow(collectors->List(), QStringLiteral("col1"));
                Toolbar(QStringLiteral("Delete"));
            },
            "The collector \"col1\" is not deleted.\n"
            "The equipment \"rt1\", \"rt2\" would be changed with it.\n"
            "The gateway \"gw1\" would be changed with it.\n"
            "The collect \"c3\" would be left without its collector: the job \"job3\" names it.\n"
            "The collect \"crt1\" would be left without its collector: the job \"job1\" names it.\n"
            "The collect \"crt2\" would be left without its collector: the job \"job2\" names it.",
            "Delete Attempt\tcol1\tCollector", true});

    // The renames and the type delete are made, and what the jobs run follows.
    struct Done {
        const char* what;
        std::function<void()> act;
        std::vector<std::pair<std::string, std::string>> collectValues;  // crt1's key and value
    };
    const std::vector<Done> done = {
        {"the equipment renamed",
         [this] {
             ClickRow(qobject_cast<CEquipListView*>(Select(kEquipment))->EquipmentList(), QStringLiteral("rt1"));
             Then<CEquipmentDlg>([](CEquipmentDlg& d) {
                 Type(d.NameEdit(), QStringLiteral("rt1b"));
                 Press(d, QStringLiteral("OK"));
             });
             Toolbar(QStringLiteral("Edit"));
         },
         {{"Equipment", "rt1b"}}},
        {"the gateway renamed",
         [this] {
             auto* gateways = qobject_cast<CCollectorGateway*>(Select(kGateways));
             ASSERT_NE(gateways, nullptr);
             ClickRow(gateways->List(), QStringLiteral("gw1"));
             Then<CGatewayDlg>([](CGatewayDlg& d) {
                 Type(d.findChildren<QLineEdit*>()[0], QStringLiteral("gw2"));
                 Press(d, QStringLiteral("OK"));
             });
             Toolbar(QStringLiteral("Edit"));
         },
         {{"Equipment", "rt1b"}}},
        {"the type renamed", [this] { EditType(QStringLiteral("Router"), QStringLiteral("Router2"), QStringLiteral("router")); },
         {{"EquipType", "Router2"}}},
        {"the alias changed", [this] { EditType(QStringLiteral("Router2"), QStringLiteral("Router2"), QStringLiteral("rtr")); },
         {{"Filter", "rtr->rlog"}}},
        {"the type deleted",
         [this] {
             TypesTab(1);
             ClickRow(qobject_cast<CEquipListView*>(Select(kEquipment))->TypeList(), QStringLiteral("Router2"));
             Toolbar(QStringLiteral("Delete"));
             TypesTab(0);
         },
         {{"Filter", "(NoType)->rlog"}, {"EquipType", "(NO TYPE)"}}},
    };
    for (const Done& d : done) {
        SCOPED_TRACE(d.what);
        const std::string session = ValuesOf(g_god);
        const size_t textsBefore = m_prompt.texts.size();
        d.act();
        ASSERT_TRUE(m_script.empty()) << Texts();
        for (size_t t = textsBefore; t < m_prompt.texts.size(); ++t)
            EXPECT_EQ(m_prompt.texts[t].find(" is not "), std::string::npos) << m_prompt.texts[t];
        EXPECT_NE(ValuesOf(g_god), session) << "nothing changed";
        for (const auto& [key, value] : d.collectValues)
            EXPECT_EQ(TextAt(g_god, {"process", "Collect_List", "crt1", key.c_str()}), value);
        EXPECT_EQ(JobSteps(QStringLiteral("job1")), std::vector<std::string>{"crt1"});
        EXPECT_EQ(JobSteps(QStringLiteral("job2")), std::vector<std::string>{"crt2"});
        EXPECT_EQ(JobSteps(QStringLiteral("job3")), std::vector<std::string>{"c3"});
    }
    EXPECT_NE(Path(g_god, {"environment", "Gateway_List", "gw2"}), nullptr);
    // Under its new name the equipment is still refused.
    refuse({"the renamed equipment", deleteEquipment(QStringLiteral("rt1b")),
            "The equipment \"rt1b\" is not deleted.\n"
            "The collect \"crt1\" would be deleted with it.\n"
            "The collect \"crt1\" is not deleted: the job \"job1\" names it.",
            "Delete Attempt\trt1b\tEquipment"});
}

// An alert's Define page left open follows its format through an alias change and a type delete:
// the Filter Type, the format and its fields show what the alert names now, and Save writes the
// same alert.
TEST_F(NamesFollowWalk, AnOpenAlertPageFollowsItsFormatThroughTheAliasAndTheTypeDelete)
{
    NewMailAction(QStringLiteral("mail"));
    NewEquipmentType(QStringLiteral("Router"));  // alias "router"
    // Saved once from its dialog, the type names itself: the page shows it as the alert's Filter Type.
    EditType(QStringLiteral("Router"), QStringLiteral("Router"), QStringLiteral("router"));
    NewLogFormat(QStringLiteral("rlog"), true, QStringLiteral("Router"));
    NewAlert(QStringLiteral("al1"), QStringLiteral("router->rlog"), QStringLiteral("mail"));
    ASSERT_TRUE(m_script.empty()) << Texts();
    ASSERT_NE(Path(g_god, {"alert", "alerts", "al1"}), nullptr) << Texts();

    auto* view = qobject_cast<CAlertRule*>(Select(kAlerts));
    ASSERT_NE(view, nullptr);
    ClickRow(view->AlertList(), QStringLiteral("al1"));
    Toolbar(QStringLiteral("Edit"));
    ASSERT_NE(view->Filters()->currentItem(), nullptr) << Texts();
    ASSERT_EQ(view->Filters()->currentItem()->text(), QStringLiteral("router->rlog"));
    ASSERT_EQ(view->FilterType()->currentText(), QStringLiteral("Router"));
    const int fields = view->Fields()->count();
    ASSERT_GT(fields, 0);

    const auto pickers = [view] {
        return view->FilterType()->currentText().toStdString() + " | " +
               (view->Filters()->currentItem() ? view->Filters()->currentItem()->text().toStdString() : "<none>") +
               " | " + std::to_string(view->Fields()->count());
    };
    EditType(QStringLiteral("Router"), QStringLiteral("Router"), QStringLiteral("rtr"));
    ASSERT_TRUE(m_script.empty()) << Texts();
    ASSERT_EQ(Select(kAlerts), view);
    EXPECT_EQ(pickers(), "Router | rtr->rlog | " + std::to_string(fields));

    TypesTab(1);
    ClickRow(qobject_cast<CEquipListView*>(Select(kEquipment))->TypeList(), QStringLiteral("Router"));
    Toolbar(QStringLiteral("Delete"));
    TypesTab(0);
    ASSERT_TRUE(m_script.empty()) << Texts();
    ASSERT_EQ(Select(kAlerts), view);
    EXPECT_EQ(pickers(), "(NO TYPE) | (NoType)->rlog | " + std::to_string(fields));

    // Save writes the rules as the store holds them.
    const std::string stored = ValuesOf(*Path(g_god, {"alert", "alerts", "al1", "rules"}));
    Toolbar(QStringLiteral("Save"));
    ASSERT_TRUE(m_script.empty()) << Texts();
    EXPECT_EQ(ValuesOf(*Path(g_god, {"alert", "alerts", "al1", "rules"})), stored);
}

// A change and everything its cascade takes along pass one rights check before anything is
// touched. From a fresh installation the administrator makes the entries, then the profiles box
// by box in the profile dialog (after the entries, as an administrator delegating work does);
// each profile's member makes, by clicks, every change that has a cascade (conf_Cascades()) on an
// entry it may change whose cascade reaches an entry it may not change: the change is refused as
// a whole, naming that entry and the profile, recorded once as an attempt, and every file of the
// installation but the history holds the same bytes as before.

#include "tests/console/EntryMakers.h"

#include "common/config/ConfChange.h"
#include "console/Environment/ui/CEquipmentTypeDlg.h"
#include "console/collectors/ui/CCollectorDlg.h"
#include "console/collectors/ui/CCollectorView.h"

#include <QMimeData>

#include <set>

using namespace fresh_install;

namespace {

// The installation's files but the history's, by path.
std::map<std::string, std::string> FilesButHistory(const std::string& install)
{
    std::map<std::string, std::string> files = InstallBytes(install);
    for (auto it = files.begin(); it != files.end();)
        it = it->first.find("history") != std::string::npos ? files.erase(it) : std::next(it);
    return files;
}

// The paths whose bytes differ between `a` and `b` (added or removed ones too).
std::vector<std::string> Differ(const std::map<std::string, std::string>& a, const std::map<std::string, std::string>& b)
{
    std::vector<std::string> differ;
    for (const auto& [path, bytes] : a)
        if (!b.count(path) || b.at(path) != bytes)
            differ.push_back(path);
    for (const auto& [path, bytes] : b)
        if (!a.count(path))
            differ.push_back(path);
    return differ;
}

}  // namespace

class CascadeRights : public EntryMakers {
protected:
    fs::path History() const { return fs::path(m_app->ResultPath) / "history.log"; }

    // The history lines of `login` since line `from`, each as "<action>\t<item>\t<module>".
    std::vector<std::string> Said(const std::string& login, size_t from) const
    {
        std::vector<std::string> said;
        for (const std::string& line : HistoryLinesOf(History(), login, from)) {
            size_t at = line.find('\t');
            at = at == std::string::npos ? at : line.find('\t', at + 1);
            std::string what = at == std::string::npos ? line : line.substr(at + 1);
            while (!what.empty() && what.back() == '\t')
                what.pop_back();
            said.push_back(what);
        }
        return said;
    }

    void TypesTab(int tab)
    {
        auto* view = qobject_cast<CEquipListView*>(Select(kEquipment));
        ASSERT_NE(view, nullptr);
        QTabBar* tabs = view->findChild<QTabBar*>();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(tab).center());
        Settle();
    }

    CEquipListView* Equipment() { return qobject_cast<CEquipListView*>(Select(kEquipment)); }
};

// The person's path: "movers" is made after the entries with Modify on the equipment list and on
// the collector colA and View on the collector colB (and passage, level 1, on the collects); its
// member renames rt1, which colB collects with crt1. Refused: nothing of it is changed.
TEST_F(CascadeRights, ARenameWhoseCollectTheProfileMayNotChangeIsRefusedWhole)
{
    NewCollector(QStringLiteral("colA"), QStringLiteral("127.0.0.1"));
    NewCollector(QStringLiteral("colB"), QStringLiteral("127.0.0.2"));
    NewEquipment(QStringLiteral("rt1"));
    Assign("colB", "rt1");
    NewCollectOn(QStringLiteral("crt1"), QStringLiteral("rt1"));
    MakeProfileBy(QStringLiteral("movers"), [](const QString& group, const QString& object) {
        if (group == QStringLiteral("Equipment List"))
            return 2;
        if (group == QStringLiteral("Collector List"))
            return object == QStringLiteral("colA") ? 2 : 1;
        return 1;
    });
    MakeMember(QStringLiteral("mov1"), QStringLiteral("movers"));
    ASSERT_TRUE(m_script.empty()) << Texts();
    LogInAs("mov1");
    ASSERT_EQ(m_app->m_profile, "movers") << Texts();

    const auto before = FilesButHistory(m_install);
    const std::string session = ValuesOf(g_god);
    const size_t historyBefore = Lines(History()).size();
    const size_t textsBefore = m_prompt.texts.size();
    ClickRow(Equipment()->EquipmentList(), QStringLiteral("rt1"));
    Then<CEquipmentDlg>([](CEquipmentDlg& d) {
        Type(d.NameEdit(), QStringLiteral("rtM"));
        Press(d, QStringLiteral("OK"));
    });
    Toolbar(QStringLiteral("Edit"));
    EXPECT_TRUE(m_script.empty()) << Texts();

    const std::vector<std::string> said(m_prompt.texts.begin() + static_cast<long>(textsBefore), m_prompt.texts.end());
    ASSERT_EQ(said.size(), 1u) << Texts();
    EXPECT_EQ(said[0], "The equipment \"rt1\" is not saved.\n"
                       "The collect \"crt1\" would be changed with it.\n"
                       "Your profile \"movers\" does not allow changes to the collect \"crt1\".");
    EXPECT_EQ(Said("movers:mov1", historyBefore), std::vector<std::string>{"Modify Attempt\trt1\tEquipment"});
    EXPECT_EQ(ValuesOf(g_god), session);
    EXPECT_EQ(Differ(before, FilesButHistory(m_install)), std::vector<std::string>{});
    EXPECT_EQ(TextAt(g_god, {"process", "Collect_List", "crt1", "Equipment"}), "rt1");
}

// Every cascade of the console, each by the clicks of a profile that may change the entry but
// not all that the cascade takes along: (profile, change, cascade, the entry that refuses). (A
// collector that anything is assigned to is not edited at all: its rename takes nothing along.)
TEST_F(CascadeRights, EveryCascadeIsRefusedWholeWhenItReachesAnEntryTheProfileMayNotChange)
{
    MakeTheBasics();  // fw1 on col1, "mail", "(NoType)->ssh", job1
    NewEquipmentType(QStringLiteral("Router"));                           // alias "router"
    NewLogFormat(QStringLiteral("sshr"), true, QStringLiteral("Router"));  // "router->sshr"
    NewEquipment(QStringLiteral("eq2"));
    Assign("col1", "eq2");
    NewCollectOf(QStringLiteral("c2"), QStringLiteral("eq2"), QStringLiteral("Router"), QStringLiteral("router->sshr"));
    NewCollectOf(QStringLiteral("c3"), QStringLiteral("fw1"), QStringLiteral("(NO TYPE)"),
                 QStringLiteral("(NoType)->ssh"));
    NewGateway(QStringLiteral("gw1"));
    DropOn([](CCollcetorAssignment& v) -> QAbstractItemView* { return v.GatewayList(); }, "gw1", kKindCollector,
           "col1");
    NewEquipment(QStringLiteral("eq3"));
    DropOn([](CCollcetorAssignment& v) -> QAbstractItemView* { return v.EquipmentList(); }, "eq3", kKindGateway,
           "gw1");
    ASSERT_TRUE(m_script.empty()) << Texts();
    ASSERT_NE(Path(g_god, {"environment", "Equip_List", "eq3", "Gateway"}), nullptr) << Texts();
    // The Collect list names the collector that collects an equipment behind a gateway: the
    // gateway's.
    NewCollectOn(QStringLiteral("c4"), QStringLiteral("eq3"));
    {
        auto* view = qobject_cast<CLogCollect*>(Select(kCollects));
        ASSERT_NE(view, nullptr);
        const int row = RowOf(view->CollectList(), QStringLiteral("c4"));
        ASSERT_GE(row, 0);
        EXPECT_EQ(view->CollectList()->item(row, 1)->text(), QStringLiteral("col1"));
        EXPECT_EQ(view->CollectList()->item(row, 2)->text(), QStringLiteral("gw1"));
    }

    // "typists" changes the equipment and its types, "linkers" the collectors and gateways; each
    // may only view the rest.
    MakeProfileBy(QStringLiteral("typists"), [](const QString& group, const QString&) {
        return group == QStringLiteral("Equipment List") || group == QStringLiteral("Equipment Type List") ? 2 : 1;
    });
    MakeProfileBy(QStringLiteral("linkers"), [](const QString& group, const QString&) {
        return group == QStringLiteral("Collector List") || group == QStringLiteral("Gateway List") ? 2 : 1;
    });
    MakeMember(QStringLiteral("typ1"), QStringLiteral("typists"));
    MakeMember(QStringLiteral("lnk1"), QStringLiteral("linkers"));
    ASSERT_TRUE(m_script.empty()) << Texts();

    struct Case {
        ConfCascade kind;
        const char* login;
        std::function<void()> act;
        std::string attempt;  // the one history line
        std::string refused;  // the words of the refusal that name what refuses
    };
    const auto renameEquipment = [this] {
        ClickRow(Equipment()->EquipmentList(), QStringLiteral("eq2"));
        Then<CEquipmentDlg>([](CEquipmentDlg& d) {
            Type(d.NameEdit(), QStringLiteral("eq2b"));
            Press(d, QStringLiteral("OK"));
        });
        Toolbar(QStringLiteral("Edit"));
    };
    const auto editType = [this](const QString& name, const QString& alias) {
        return [this, name, alias] {
            TypesTab(1);
            ClickRow(Equipment()->TypeList(), QStringLiteral("Router"));
            Then<CEquipmentTypeDlg>([name, alias](CEquipmentTypeDlg& d) {
                Type(d.NameEdit(), name);
                Type(d.AliasEdit(), alias);
                Press(d, QStringLiteral("OK"));
            });
            Toolbar(QStringLiteral("Edit"));
            TypesTab(0);
        };
    };
    const auto collectors = [this] { return qobject_cast<CCollectorView*>(Select(kCollectors)); };
    const auto gateways = [this] { return qobject_cast<CCollectorGateway*>(Select(kGateways)); };
    const std::vector<Case> cases = {
        {ConfCascade::EquipmentEdited, "typ1", renameEquipment, "Modify Attempt\teq2\tEquipment", "typists\" does not allow changes to the collect \"c2\""},
        {ConfCascade::EquipmentDeleted, "typ1",
         [&] {
             ClickRow(Equipment()->EquipmentList(), QStringLiteral("eq2"));
             Toolbar(QStringLiteral("Delete"));
         },
         "Delete Attempt\teq2\tEquipment", "typists\" does not allow changes to the collect \"c2\""},
        {ConfCascade::TypeEdited, "typ1", editType(QStringLiteral("Router2"), QStringLiteral("router")),
         "Modify Attempt\tRouter\tEquipment Type", "typists\" does not allow changes to the collect \"c2\""},
        {ConfCascade::AliasChanged, "typ1", editType(QStringLiteral("Router"), QStringLiteral("rtr")),
         "Modify Attempt\tRouter\tEquipment Type",
         "typists\" does not allow changes to the log format \"router->sshr\" and the collect \"c2\""},
        {ConfCascade::TypeDeleted, "typ1",
         [&] {
             TypesTab(1);
             ClickRow(Equipment()->TypeList(), QStringLiteral("Router"));
             Toolbar(QStringLiteral("Delete"));
             TypesTab(0);
         },
         "Delete Attempt\tRouter\tEquipment Type",
         "typists\" does not allow changes to the log format \"router->sshr\" and the collect \"c2\""},
        {ConfCascade::FormatDeleted, "typ1",
         [&] {
             auto* view = qobject_cast<CLogView*>(Select(kFilters));
             ASSERT_NE(view, nullptr);
             QTabBar* tabs = view->findChild<QTabBar*>();
             QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
             Settle();
             QTreeWidget* list = view->FilterListCtrl();
             for (int i = 0; i < list->topLevelItemCount(); ++i) {
                 QTreeWidgetItem* item = list->topLevelItem(i);
                 if (item->text(0) != QStringLiteral("sshr"))
                     continue;
                 list->setFocus();
                 QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
                 Settle();
             }
             Toolbar(QStringLiteral("Delete"));
         },
         "Delete Attempt\trouter->sshr\tFilters", "typists\" does not allow changes to the log format \"router->sshr\""},
        {ConfCascade::CollectorEdited, "lnk1",
         [&] {
             ClickRow(collectors()->List(), QStringLiteral("col1"));
             Then<CCollectorDlg>([](CCollectorDlg& d) {
                 Type(d.NameEdit(), QStringLiteral("col9"));
                 Press(d, QStringLiteral("OK"));
             });
             Toolbar(QStringLiteral("Edit"));
         },
         "Modify Attempt\tcol1\tCollector", "You can not edit an assigned Collector."},
        {ConfCascade::CollectorDeleted, "lnk1",
         [&] {
             ClickRow(collectors()->List(), QStringLiteral("col1"));
             Toolbar(QStringLiteral("Delete"));
         },
         "Delete Attempt\tcol1\tCollector", "linkers\" does not allow changes to the equipment"},
        {ConfCascade::GatewayEdited, "lnk1",
         [&] {
             ClickRow(gateways()->List(), QStringLiteral("gw1"));
             Then<CGatewayDlg>([](CGatewayDlg& d) {
                 Type(d.findChildren<QLineEdit*>()[0], QStringLiteral("gw9"));
                 Press(d, QStringLiteral("OK"));
             });
             Toolbar(QStringLiteral("Edit"));
         },
         "Modify Attempt\tgw1\tGateway", "linkers\" does not allow changes to the equipment \"eq3\""},
        {ConfCascade::GatewayDeleted, "lnk1",
         [&] {
             ClickRow(gateways()->List(), QStringLiteral("gw1"));
             Toolbar(QStringLiteral("Delete"));
         },
         "Delete Attempt\tgw1\tGateway", "linkers\" does not allow changes to the equipment \"eq3\""},
    };

    // Every cascade of the console is in the table.
    std::set<ConfCascade> listed;
    for (const Case& c : cases)
        listed.insert(c.kind);
    for (const ConfCascadeInfo& info : conf_Cascades())
        EXPECT_TRUE(listed.count(info.kind)) << info.what << " is not in the table";

    std::string loggedIn;
    for (const Case& c : cases) {
        SCOPED_TRACE(conf_CascadeInfo(c.kind).what);
        if (loggedIn != c.login) {
            LogInAs(c.login);
            loggedIn = c.login;
            ASSERT_EQ(m_app->m_login, c.login) << Texts();
        }
        const std::string profile = m_app->m_profile;
        const auto before = FilesButHistory(m_install);
        const std::string session = ValuesOf(g_god);
        const size_t historyBefore = Lines(History()).size();
        const size_t textsBefore = m_prompt.texts.size();
        c.act();
        m_script.clear();
        const std::vector<std::string> said(m_prompt.texts.begin() + static_cast<long>(textsBefore),
                                            m_prompt.texts.end());
        ASSERT_FALSE(said.empty()) << Texts();
        const std::string refusal = said.back();
        EXPECT_NE(refusal.find(c.refused), std::string::npos) << refusal;
        EXPECT_EQ(Said(profile + ":" + c.login, historyBefore), std::vector<std::string>{c.attempt});
        EXPECT_EQ(ValuesOf(g_god), session) << "the session changed";
        EXPECT_EQ(Differ(before, FilesButHistory(m_install)), std::vector<std::string>{});
    }
}

// A viewer's drag in the Assignment view, as the same move on the map: the profile "viewers" is made
// after the entries, with View on every list; its member drags an equipment from the list onto a
// collector, one from a collector onto another, and one from the tree back to the list. Each drop
// is refused in words naming the equipment and the profile, recorded once as its attempt, and no
// file changes.
TEST_F(CascadeRights, AViewersDragInTheAssignmentViewIsRefusedInWordsAndRecorded)
{
    NewCollector(QStringLiteral("col1"), QStringLiteral("127.0.0.1"));
    NewCollector(QStringLiteral("col2"), QStringLiteral("127.0.0.2"));
    NewEquipment(QStringLiteral("eq1"));
    NewEquipment(QStringLiteral("eq2"));
    NewEquipment(QStringLiteral("eq3"));
    Assign("col1", "eq1");
    Assign("col2", "eq2");
    MakeProfileBy(QStringLiteral("viewers"), [](const QString&, const QString&) { return 1; });
    MakeMember(QStringLiteral("vw1"), QStringLiteral("viewers"));
    ASSERT_TRUE(m_script.empty()) << Texts();
    LogInAs("vw1");
    ASSERT_EQ(m_app->m_profile, "viewers") << Texts();

    // Drags `mime` onto `target` at `pos` as the mouse does.
    const auto drop = [](QAbstractItemView* target, QMimeData* mime, QPoint pos) {
        QDragEnterEvent enter(pos, Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target->viewport(), &enter);
        QDragMoveEvent move(pos, Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target->viewport(), &move);
        QDropEvent dropped(QPointF(pos), Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target->viewport(), &dropped);
        delete mime;
        Settle();
    };
    const auto view = [this] { return qobject_cast<CCollcetorAssignment*>(Select(kAssignment)); };
    struct Case {
        const char* what;
        std::function<void()> drag;
        const char* equipment;
        const char* attempt;
    };
    const std::vector<Case> cases = {
        {"a row of the list onto a collector",
         [&] {
             CCollcetorAssignment* v = view();
             ASSERT_NE(v, nullptr);
             const int row = RowOf(v->EquipmentList(), QStringLiteral("eq3"));
             ASSERT_GE(row, 0);
             QMimeData* mime = v->DragFromList(v->EquipmentList(), row);
             ASSERT_NE(mime, nullptr) << "the drag does not start";
             QTreeWidgetItem* at = v->FindItem(kKindCollector, "col1");
             ASSERT_NE(at, nullptr);
             drop(v->Tree(), mime, v->Tree()->visualItemRect(at).center());
         },
         "eq3", "Reassign Attempt"},
        {"an item of the tree onto another collector",
         [&] {
             CCollcetorAssignment* v = view();
             ASSERT_NE(v, nullptr);
             QMimeData* mime = v->DragFromTree(v->FindItem(kKindEquipment, "eq1"));
             ASSERT_NE(mime, nullptr) << "the drag does not start";
             QTreeWidgetItem* at = v->FindItem(kKindCollector, "col2");
             ASSERT_NE(at, nullptr);
             drop(v->Tree(), mime, v->Tree()->visualItemRect(at).center());
         },
         "eq1", "Reassign Attempt"},
        {"an item of the tree back to its list",
         [&] {
             CCollcetorAssignment* v = view();
             ASSERT_NE(v, nullptr);
             QMimeData* mime = v->DragFromTree(v->FindItem(kKindEquipment, "eq2"));
             ASSERT_NE(mime, nullptr) << "the drag does not start";
             drop(v->EquipmentList(), mime, v->EquipmentList()->viewport()->rect().center());
         },
         "eq2", "Unassign Attempt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto before = FilesButHistory(m_install);
        const std::string session = ValuesOf(g_god);
        const size_t historyBefore = Lines(History()).size();
        const size_t textsBefore = m_prompt.texts.size();
        c.drag();
        const std::vector<std::string> said(m_prompt.texts.begin() + static_cast<long>(textsBefore),
                                            m_prompt.texts.end());
        EXPECT_EQ(said, std::vector<std::string>{"Your profile \"viewers\" does not allow changes to the equipment \"" +
                                                 std::string(c.equipment) + "\"."});
        EXPECT_EQ(Said("viewers:vw1", historyBefore),
                  std::vector<std::string>{std::string(c.attempt) + "\t" + c.equipment + "\tEquipment"});
        EXPECT_EQ(ValuesOf(g_god), session) << "the session changed";
        EXPECT_EQ(Differ(before, FilesButHistory(m_install)), std::vector<std::string>{});
    }
}

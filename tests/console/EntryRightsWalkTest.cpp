// What a profile is shown of the entries it holds no right on, walked with the mouse from a fresh
// installation. The administrator makes equipment, gateways and collectors through the views,
// assigns an equipment to each collector, then the profiles box by box in the profile dialog:
// "nobody" (nothing ticked), "half" (View on the lists and their entries, then level 0 on one
// equipment, one gateway and one collector) and "onefilter" (View on every list but the
// equipment list). Each profile's member logs in and every view of the navigation tree is shown
// in turn; everything the view holds (its lists, trees, fields, the map's nodes) is read. An
// entry of level 0 is in none of them, nor in the monitors' history pages, and its edit form
// does not open; the entries of level 1 are listed, as the administrator's walk lists every one.
// The collects the administrator made are named after what they are on ("live_hidfw" on hidfw,
// "via_hidcol" on an equipment that hangs under hidcol): a collect on an entry of level 0 is shown
// nowhere either.

#include "tests/console/EntryMakers.h"

#include "common/config/ConfRights.h"
#include "console/Environment/ui/BoardView.h"
#include "console/Environment/ui/CCollectorGateway.h"
#include "console/Environment/ui/CMapPane.h"
#include "console/Environment/ui/CNetView.h"
#include "console/admin/ui/MonitorFrame.h"
#include "console/collectors/ui/CLogCollect.h"
#include "console/collectors/ui/CLogCollectDlg.h"
#include "console/frame/NavItems.h"

#include <QAbstractItemView>
#include <QMimeData>
#include <QTextEdit>

#include <fstream>

using namespace fresh_install;

namespace {


// The entries the administrator makes: those "half" keeps (level 1) and those it loses (level 0).
const std::vector<std::string> kShownToHalf = {"openfw", "opengw", "opencol"};
const std::vector<std::string> kHiddenFromHalf = {"hidfw", "hidgw", "hidcol"};

}  // namespace

class EntryRightsWalk : public EntryMakers {
protected:
    void NewGateway(const QString& name, const QString& address)
    {
        Select(kGateways);
        Then<CGatewayDlg>([name, address](CGatewayDlg& d) {
            Type(d.NameEdit(), name);
            Type(d.AddressEdit(), address);
            Type(d.PortEdit(), QStringLiteral("514"));
            Press(d, QStringLiteral("OK"));
        });
        Toolbar(QStringLiteral("New"));
        ASSERT_NE(Path(g_god, {"environment", "Gateway_List", name.toUtf8().constData()}), nullptr) << Texts();
    }

    // A reference log of a small file, from `equipment`, made in Logs > Files.
    void NewReferenceLog(const QString& name, const QString& equipment)
    {
        const std::string file = m_root + "/" + name.toStdString() + ".log";
        std::ofstream(file) << "Dec 13 10:00:00 gate sshd[1]: Accepted password\n";
        Select(kFiles);
        Then<CLogNewDlg>([name, equipment, file](CLogNewDlg& d) {
            Type(d.NameEdit(), name);
            Type(d.FileEdit(), QString::fromStdString(file));
            Choose(d.EquipmentCombo(), equipment);
            Press(d, QStringLiteral("OK"));
        });
        Toolbar(QStringLiteral("New"));
    }

    // The entries, made through the views, each equipment assigned to its collector ("midfw",
    // which "half" may view, under hidcol) and a collect on three of them.
    void MakeEntries()
    {
        NewEquipment(QStringLiteral("openfw"));
        NewEquipment(QStringLiteral("hidfw"), QStringLiteral("515"));
        NewEquipment(QStringLiteral("midfw"), QStringLiteral("516"));
        NewGateway(QStringLiteral("opengw"), QStringLiteral("127.0.0.3"));
        NewGateway(QStringLiteral("hidgw"), QStringLiteral("127.0.0.4"));
        NewCollector(QStringLiteral("opencol"), QStringLiteral("127.0.0.1"));
        NewCollector(QStringLiteral("hidcol"), QStringLiteral("127.0.0.2"));
        Assign("opencol", "openfw");
        Assign("hidcol", "hidfw");
        AssignTo("hidcol", "midfw");
        NewCollectOn(QStringLiteral("live_openfw"), QStringLiteral("openfw"));
        NewCollectOn(QStringLiteral("live_hidfw"), QStringLiteral("hidfw"));
        NewCollectOn(QStringLiteral("via_hidcol"), QStringLiteral("midfw"));
        ASSERT_TRUE(m_script.empty()) << Texts();
    }

    // The texts of the collect's edit dialog, opened by a double click on its row.
    std::set<std::string> CollectDialogTexts(const QString& collect)
    {
        std::set<std::string> texts;
        auto* view = qobject_cast<CLogCollect*>(Select(kCollects));
        if (!view)
            return texts;
        const int row = RowOf(view->CollectList(), collect);
        if (row < 0)
            return texts;
        Then<CLogCollectDlg>([&texts](CLogCollectDlg& d) {
            texts = TextsOf(d);
            Press(d, QStringLiteral("Cancel"));
        });
        QTableWidget* list = view->CollectList();
        const QPoint at = list->visualItemRect(list->item(row, 0)).center();
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        Settle();
        return texts;
    }

    int LevelOn(const std::string& profile, std::initializer_list<const char*> path)
    {
        const GodNode* node = Path(g_god, path);
        return node ? conf_LevelOf(*node, profile) : -1;
    }

    // Expects none of the views to name any of `hidden`.
    void ExpectNowhere(const std::map<std::string, std::set<std::string>>& shown, const std::vector<std::string>& hidden)
    {
        for (const auto& [view, texts] : shown)
            for (const std::string& name : hidden)
                EXPECT_EQ(Naming(texts, name), std::vector<std::string>{}) << name << " is shown in " << view;
    }

    // The views of the environment that list `name` (by view class).
    std::set<std::string> ViewsListing(const std::map<std::string, std::set<std::string>>& shown,
                                       const std::string& name)
    {
        std::set<std::string> views;
        for (const auto& [view, texts] : shown)
            if (texts.count(name))
                views.insert(view.substr(0, view.find(' ')));
        return views;
    }

    // Expects the views of the classes `views` to list `name` (others may as well: pickers).
    void ExpectListedIn(const std::map<std::string, std::set<std::string>>& shown, const std::string& name,
                        const std::set<std::string>& views)
    {
        const std::set<std::string> listing = ViewsListing(shown, name);
        for (const std::string& view : views)
            EXPECT_TRUE(listing.count(view)) << name << " is not listed in " << view << "; listed in "
                                             << ::testing::PrintToString(listing);
    }

    // The edit forms asked for `name` by the commands that carry the entry's name (as the map and
    // the menus give it): none opens, each says the entry does not exist.
    void ExpectNoEditForm(const std::string& gateway, const std::string& collector)
    {
        const size_t dialogs = m_seen.size();
        m_prompt.texts.clear();
        Select(kGateways);
        m_frame->RightView()->OnRoutedCommand(10232, gateway);
        Settle();
        Select(kCollectors);
        m_frame->RightView()->OnRoutedCommand(10227, collector);
        Settle();
        EXPECT_EQ(std::vector<std::string>(m_seen.begin() + long(dialogs), m_seen.end()), std::vector<std::string>{});
        EXPECT_EQ(m_prompt.texts,
                  (std::vector<std::string>{gateway + ": does not exist", collector + ": does not exist"}));
    }
};

// The administrator's walk lists every entry in the views of the environment and the monitor;
// "nobody" (nothing ticked) is shown none of them anywhere.
TEST_F(EntryRightsWalk, AProfileWithNothingTickedSeesNoEntry)
{
    MakeEntries();
    MakeProfileBy(QStringLiteral("nobody"), [](const QString&, const QString&) { return 0; });
    MakeMember(QStringLiteral("nob1"), QStringLiteral("nobody"));
    ASSERT_TRUE(m_script.empty()) << Texts();

    const auto admin = WhatEveryViewShows();
    std::vector<std::string> every = kShownToHalf;
    every.insert(every.end(), kHiddenFromHalf.begin(), kHiddenFromHalf.end());
    const std::set<std::string> maps = {"CNetView", "CNetMonitor", "CCollcetorAssignment", "CMonitorEnvironment"};
    const auto with = [&maps](const char* view) {
        std::set<std::string> views = maps;
        views.insert(view);
        return views;
    };
    for (const char* name : {"openfw", "hidfw"})
        ExpectListedIn(admin, name, with("CEquipListView"));
    for (const char* name : {"opengw", "hidgw"})
        ExpectListedIn(admin, name, with("CCollectorGateway"));
    for (const char* name : {"opencol", "hidcol"})
        ExpectListedIn(admin, name, with("CCollectorView"));

    EXPECT_EQ(LevelOn("nobody", {"environment", "Equip_List"}), 0);
    EXPECT_EQ(LevelOn("nobody", {"environment", "Gateway_List"}), 0);
    EXPECT_EQ(LevelOn("nobody", {"environment", "Collector_List"}), 0);
    LogInAs("nob1");
    ASSERT_EQ(m_app->m_profile, "nobody") << Texts();
    ExpectNowhere(WhatEveryViewShows(), every);
    ExpectNoEditForm("hidgw", "hidcol");
}

// "half": View on the lists and every entry, then the View box of one equipment, one gateway and
// one collector cleared. Those three are in no view (nor in the history of the environment
// monitor, which records their making); the three others are listed where the administrator
// sees them.
TEST_F(EntryRightsWalk, LevelZeroOnSingleEntriesHidesThemEverywhere)
{
    MakeEntries();
    MakeProfileBy(QStringLiteral("half"), [](const QString&, const QString& object) {
        const std::string name = object.toStdString();
        return std::find(kHiddenFromHalf.begin(), kHiddenFromHalf.end(), name) != kHiddenFromHalf.end() ? 0 : 1;
    });
    MakeMember(QStringLiteral("half1"), QStringLiteral("half"));
    ASSERT_TRUE(m_script.empty()) << Texts();
    EXPECT_EQ(LevelOn("half", {"environment", "Equip_List"}), 1);
    EXPECT_EQ(LevelOn("half", {"environment", "Equip_List", "hidfw"}), 0);
    EXPECT_EQ(LevelOn("half", {"environment", "Gateway_List", "hidgw"}), 0);
    EXPECT_EQ(LevelOn("half", {"environment", "Collector_List", "hidcol"}), 0);
    EXPECT_EQ(LevelOn("half", {"environment", "Equip_List", "openfw"}), 1);
    EXPECT_EQ(LevelOn("half", {"environment", "Gateway_List", "opengw"}), 1);
    EXPECT_EQ(LevelOn("half", {"environment", "Collector_List", "opencol"}), 1);

    LogInAs("half1");
    ASSERT_EQ(m_app->m_profile, "half") << Texts();
    const auto shown = WhatEveryViewShows();
    ExpectNowhere(shown, kHiddenFromHalf);
    ExpectListedIn(shown, "openfw", {"CEquipListView", "CNetView", "CNetMonitor", "CCollcetorAssignment",
                                     "CMonitorEnvironment"});
    ExpectListedIn(shown, "opengw", {"CCollectorGateway", "CNetView", "CNetMonitor", "CCollcetorAssignment",
                                     "CMonitorEnvironment"});
    // The monitor's history page reads the rows about the entries it may view.
    auto* monitor = qobject_cast<MonitorFrame*>(Select(25));
    ASSERT_NE(monitor, nullptr);
    EXPECT_GE(RowOf(monitor->HistoryList(), QStringLiteral("openfw")), 0);
    EXPECT_LT(RowOf(monitor->HistoryList(), QStringLiteral("hidfw")), 0);
    ExpectNoEditForm("hidgw", "hidcol");
    // The collect on an equipment it may view, under a collector it may view, is listed.
    ExpectListedIn(shown, "live_openfw", {"CLogCollect"});
}

// "onefilter": View on every list but the equipment list: none of its entries is shown, the
// gateways and collectors are.
TEST_F(EntryRightsWalk, LevelZeroOnTheEquipmentListHidesEveryEquipment)
{
    MakeEntries();
    MakeProfileBy(QStringLiteral("onefilter"), [](const QString& group, const QString&) {
        return group == QStringLiteral("Equipment List") ? 0 : 1;
    });
    MakeMember(QStringLiteral("one1"), QStringLiteral("onefilter"));
    ASSERT_TRUE(m_script.empty()) << Texts();
    EXPECT_EQ(LevelOn("onefilter", {"environment", "Equip_List"}), 0);

    LogInAs("one1");
    ASSERT_EQ(m_app->m_profile, "onefilter") << Texts();
    const auto shown = WhatEveryViewShows();
    ExpectNowhere(shown, {"openfw", "hidfw"});
    ExpectListedIn(shown, "hidgw", {"CCollectorGateway", "CNetView", "CNetMonitor", "CCollcetorAssignment",
                                     "CMonitorEnvironment"});
}

// The queries the administrator made before a profile are listed to its members as those made
// after it: the rights list has no box for queries, and every profile may see and run them.
// The member of a profile made before the queries and the member of one made after them read the
// same queries in Requester, in Monitor > Process and in the history of the process monitor.
TEST_F(EntryRightsWalk, QueriesMadeBeforeAProfileAreListedToItsMembers)
{
    NewLogFormat(QStringLiteral("ssh"));
    MakeProfileBy(QStringLiteral("early"), [](const QString&, const QString&) { return 1; });
    MakeMember(QStringLiteral("early1"), QStringLiteral("early"));
    NewQuery(QStringLiteral("adminq1"));
    NewQuery(QStringLiteral("adminq2"));
    MakeProfileBy(QStringLiteral("late"), [](const QString&, const QString&) { return 1; });
    MakeMember(QStringLiteral("late1"), QStringLiteral("late"));
    ASSERT_TRUE(m_script.empty()) << Texts();

    for (const char* login : {"early1", "late1"}) {
        SCOPED_TRACE(login);
        LogInAs(login);
        ASSERT_EQ(m_app->m_login, login) << Texts();
        auto* requester = qobject_cast<CQueryView*>(Select(kRequester));
        ASSERT_NE(requester, nullptr);
        auto* monitor = qobject_cast<MonitorFrame*>(Select(27));
        ASSERT_NE(monitor, nullptr);
        monitor->SelectTab(1);
        Settle();
        for (const QString& name : {QStringLiteral("adminq1"), QStringLiteral("adminq2")}) {
            EXPECT_GE(RowOf(requester->QueryList(), name), 0) << name.toStdString() << " is not in Requester";
            EXPECT_GE(RowOf(monitor->StatusList(), name), 0) << name.toStdString() << " is not in Monitor > Process";
            EXPECT_GE(RowOf(monitor->HistoryList(), name), 0) << name.toStdString() << " is not in its history";
        }
    }
}

namespace {

// The lines of the history that record `action` on `item`.
size_t Recorded(const fs::path& history, const std::string& action, const std::string& item)
{
    size_t n = 0;
    for (const std::string& line : Lines(history))
        if (line.find("\t" + action + "\t" + item + "\t") != std::string::npos)
            ++n;
    return n;
}

std::string FileText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

// The administrator has a collect and a reference log on web1. "envops" (Modify on the equipment,
// View on the rest) deletes web1 from the equipment list: the delete would take the collect and
// rewrite the reference log, which it may not change, so it is refused before any question, in
// words naming them, and recorded once as an attempt on web1; nothing is changed. The
// administrator's delete asks a question that names both, and what it says is in the files at
// once: the collect gone from tsr_job.gcf, the reference log naming "(UNDEFINED)".
TEST_F(EntryRightsWalk, ADeleteTakesOnlyWhatTheProfileMayChangeAndSaysIt)
{
    NewEquipment(QStringLiteral("web1"));
    NewCollector(QStringLiteral("lab"), QStringLiteral("127.0.0.1"));
    Assign("lab", "web1");
    NewCollectOn(QStringLiteral("live_web1"), QStringLiteral("web1"));
    NewReferenceLog(QStringLiteral("reflog_admin"), QStringLiteral("web1"));
    MakeProfileBy(QStringLiteral("envops"), [](const QString& group, const QString&) {
        return group == QStringLiteral("Equipment List") ? 2 : 1;
    });
    MakeMember(QStringLiteral("env1"), QStringLiteral("envops"));
    ASSERT_TRUE(m_script.empty()) << Texts();
    const fs::path history = fs::path(m_app->ResultPath) / "history.log";
    const fs::path jobs = ConfigFolder() / "tsr_job.gcf";
    const auto deleteWeb1 = [this] {
        auto* view = qobject_cast<CEquipListView*>(Select(kEquipment));
        ASSERT_NE(view, nullptr);
        ClickRow(view->EquipmentList(), QStringLiteral("web1"));
        Toolbar(QStringLiteral("Delete"));
    };

    LogInAs("env1");
    ASSERT_EQ(m_app->m_profile, "envops") << Texts();
    m_prompt.texts.clear();
    m_prompt.questions.clear();
    const std::string configuration = ValuesOf(g_god);
    const std::string jobsBefore = FileText(jobs);
    deleteWeb1();
    EXPECT_EQ(m_prompt.questions, std::vector<std::string>{});
    ASSERT_EQ(m_prompt.texts.size(), 1u) << Texts();
    const std::string refusal = m_prompt.texts.front();
    for (const char* named : {"web1", "live_web1", "reflog_admin", "envops"})
        EXPECT_NE(refusal.find(named), std::string::npos) << named << " not in: " << refusal;
    EXPECT_EQ(ValuesOf(g_god), configuration);
    EXPECT_EQ(FileText(jobs), jobsBefore);
    EXPECT_EQ(Recorded(history, "Delete Attempt", "web1"), 1u);
    EXPECT_EQ(Recorded(history, "Delete", "live_web1"), 0u);
    EXPECT_EQ(Recorded(history, "Delete", "web1"), 0u);

    m_login = {"admin", kPassword};
    m_loginAttempts = 0;
    FrameCommand(cmd::ID_CONF_LOGOFF);
    ASSERT_EQ(m_app->m_login, "admin") << Texts();
    m_prompt.questions.clear();
    deleteWeb1();
    ASSERT_EQ(m_prompt.questions.size(), 1u) << Texts();
    for (const char* named : {"web1", "live_web1", "reflog_admin", "(UNDEFINED)"})
        EXPECT_NE(m_prompt.questions.front().find(named), std::string::npos) << named << " not in: "
                                                                               << m_prompt.questions.front();
    EXPECT_EQ(Path(g_god, {"environment", "Equip_List", "web1"}), nullptr);
    EXPECT_EQ(Path(g_god, {"process", "Collect_List", "live_web1"}), nullptr);
    EXPECT_EQ(FileText(jobs).find("live_web1"), std::string::npos) << "the collect is still in tsr_job.gcf";
    EXPECT_EQ(Recorded(history, "Delete", "live_web1"), 1u);
    EXPECT_EQ(Recorded(history, "Modify", "reflog_admin"), 1u);
    // The reference log names no equipment any more, in Logs > Files as in its list.
    auto* files = qobject_cast<CLogFiles*>(Select(kFiles));
    ASSERT_NE(files, nullptr);
    const int row = RowOf(files->List(), QStringLiteral("reflog_admin"));
    ASSERT_GE(row, 0);
    std::set<std::string> cells;
    for (int c = 0; c < files->List()->model()->columnCount(); ++c)
        cells.insert(files->List()->model()->index(row, c).data().toString().toStdString());
    EXPECT_TRUE(cells.count("(UNDEFINED)")) << ::testing::PrintToString(cells);
    EXPECT_FALSE(cells.count("web1")) << ::testing::PrintToString(cells);
}

// "envops" may change its equipment but only view the collector lab: dragging the equipment onto
// lab in Assignment is refused, said, recorded once as an attempt, and changes nothing.
TEST_F(EntryRightsWalk, AssignmentFollowsTheCollectorsLevel)
{
    NewEquipment(QStringLiteral("web1"));
    NewCollector(QStringLiteral("lab"), QStringLiteral("127.0.0.1"));
    Assign("lab", "web1");
    NewEquipment(QStringLiteral("web2"), QStringLiteral("515"));
    MakeProfileBy(QStringLiteral("envops"), [](const QString& group, const QString&) {
        return group == QStringLiteral("Equipment List") ? 2 : 1;
    });
    MakeMember(QStringLiteral("env1"), QStringLiteral("envops"));
    ASSERT_TRUE(m_script.empty()) << Texts();
    const fs::path history = fs::path(m_app->ResultPath) / "history.log";
    const std::string equipBefore = FileText(ConfigFolder() / "tsr_equip.gcf");

    LogInAs("env1");
    ASSERT_EQ(m_app->m_profile, "envops") << Texts();
    m_prompt.texts.clear();
    AssignTo("lab", "web2");
    ASSERT_EQ(m_prompt.texts.size(), 1u) << Texts();
    EXPECT_NE(m_prompt.texts.front().find("the collector \"lab\""), std::string::npos) << Texts();
    EXPECT_EQ(Path(g_god, {"environment", "Equip_List", "web2", "Collector"}), nullptr);
    EXPECT_EQ(Recorded(history, "Reassign Attempt", "web2"), 1u);
    EXPECT_EQ(Recorded(history, "Reassign", "web2"), 0u);
    EXPECT_EQ(FileText(ConfigFolder() / "tsr_equip.gcf"), equipBefore);
    auto* view = qobject_cast<CCollcetorAssignment*>(Select(kAssignment));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->FindItem(kKindEquipment, "web2"), nullptr);
}

// Opening the network map as a profile that may change the equipment writes nothing.
TEST_F(EntryRightsWalk, OpeningTheMapWritesNothing)
{
    NewEquipment(QStringLiteral("web1"));
    NewCollector(QStringLiteral("lab"), QStringLiteral("127.0.0.1"));
    Assign("lab", "web1");
    MakeProfileBy(QStringLiteral("envops"), [](const QString& group, const QString&) {
        return group == QStringLiteral("Equipment List") ? 2 : 1;
    });
    MakeMember(QStringLiteral("env1"), QStringLiteral("envops"));
    ASSERT_TRUE(m_script.empty()) << Texts();
    LogInAs("env1");
    ASSERT_EQ(m_app->m_profile, "envops") << Texts();
    const auto before = InstallBytes(ConfigFolder());
    auto* net = qobject_cast<CNetView*>(Select(2));
    ASSERT_NE(net, nullptr);
    EXPECT_TRUE(PumpUntil([net] { return !net->Map()->Board().Nodes().empty(); }, 5000));
    Settle();
    EXPECT_EQ(InstallBytes(ConfigFolder()), before);
}

namespace {

// The level each row of the rights list shows (0, 1, 2), and whether a row is an "(all)" row.
std::vector<int> Levels(CXXListCtrl& list)
{
    std::vector<int> levels;
    for (int r = 0; r < list.GetItemCount(); ++r)
        levels.push_back(list.GetRowLevel(r));
    return levels;
}

bool IsAllRow(CXXListCtrl& list, int row)
{
    return list.GetItemText(row, 0).trimmed() == QStringLiteral("(all)");
}

int RowNamed(CXXListCtrl& list, const QString& text)
{
    for (int r = 0; r < list.GetItemCount(); ++r)
        if (list.GetItemText(r, 0).trimmed() == text)
            return r;
    return -1;
}

// The "(all)" row of the group whose title is `title`.
int AllRowOf(CXXListCtrl& list, const QString& title)
{
    const int at = RowNamed(list, title);
    return at < 0 ? -1 : at + 1;
}

}  // namespace

// The profile dialog, by clicks on its boxes: after each click the note names exactly the rows,
// other than the one clicked, whose level the click changed (the "(all)" rows show their
// groups), each with the level it now has. Modify on Equipment (all), then View on Collector
// (all): the equipment assigned to a collector drop to View and the note says so. The "(all)" row
// of a list without entries is ticked like any other and gives the list its level.
TEST_F(EntryRightsWalk, TheRightsDialogShowsTheRowsAClickCarriesTo)
{
    NewEquipment(QStringLiteral("web1"));
    NewEquipment(QStringLiteral("web2"), QStringLiteral("515"));
    NewCollector(QStringLiteral("lab"), QStringLiteral("127.0.0.1"));
    Assign("lab", "web1");
    ASSERT_TRUE(m_script.empty()) << Texts();
    ASSERT_EQ(Path(g_god, {"environment", "Gateway_List"}) ? Path(g_god, {"environment", "Gateway_List"})->size() : 0u,
              0u);

    auto* admins = qobject_cast<CWinconsoleView*>(Select(kAdministrators));
    ASSERT_NE(admins, nullptr);
    QTabBar* tabs = admins->Tabs();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    Settle();
    std::vector<std::string> notes;
    Then<CProfileDlg>([&notes](CProfileDlg& d) {
        Type(d.NameEdit(), QStringLiteral("envops"));
        CXXListCtrl& list = *d.RightsList();
        const auto click = [&](int row, int column) {
            const std::vector<int> before = Levels(list);
            QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.GetCellRect(row, column).center());
            const std::vector<int> after = Levels(list);
            const std::string note = d.Note()->text().toStdString();
            notes.push_back(note);
            static const char* const kLevel[] = {"no right", "View", "Modify"};
            QString group;
            for (int r = 0; r < list.GetItemCount(); ++r) {
                const QString object = list.GetItemText(r, 0).trimmed();
                const bool title = list.GetItemText(r, 0) == object;
                if (title)
                    group = object;
                if (r == row || IsAllRow(list, r))
                    continue;
                const std::string named = (title ? object : group + QStringLiteral(": ") + object).toStdString() +
                                          " (" + kLevel[after[size_t(r)]] + ")";
                if (before[size_t(r)] != after[size_t(r)])
                    EXPECT_NE(note.find(named), std::string::npos) << named << " is not in the note: " << note;
                else
                    EXPECT_EQ(note.find((title ? object : group + QStringLiteral(": ") + object).toStdString() + " ("),
                              std::string::npos)
                        << object.toStdString() << " is named though unchanged: " << note;
            }
        };
        const int equipmentAll = AllRowOf(list, QStringLiteral("Equipment List"));
        const int collectorAll = AllRowOf(list, QStringLiteral("Collector List"));
        const int gatewayAll = AllRowOf(list, QStringLiteral("Gateway List"));
        ASSERT_GE(equipmentAll, 1);
        ASSERT_GE(collectorAll, 1);
        ASSERT_GE(gatewayAll, 1);
        click(equipmentAll, 2);
        EXPECT_EQ(list.GetRowLevel(RowNamed(list, QStringLiteral("web1"))), 2);
        click(collectorAll, 1);
        EXPECT_EQ(list.GetRowLevel(RowNamed(list, QStringLiteral("web1"))), 1);
        EXPECT_EQ(list.GetRowLevel(RowNamed(list, QStringLiteral("web2"))), 2);
        EXPECT_NE(notes.back().find("Equipment List: web1 (View)"), std::string::npos) << notes.back();
        // A single entry set to no right, then its list's "(all)": the note names it raised again.
        click(RowNamed(list, QStringLiteral("web2")), 1);
        EXPECT_EQ(list.GetRowLevel(RowNamed(list, QStringLiteral("web2"))), 0);
        click(equipmentAll, 1);
        EXPECT_NE(notes.back().find("Equipment List: web2 (View)"), std::string::npos) << notes.back();
        // The gateway list has no entries: its "(all)" row takes the tick and gives it to the list.
        click(gatewayAll, 1);
        EXPECT_EQ(list.GetRowLevel(gatewayAll), 1);
        EXPECT_EQ(list.GetRowLevel(RowNamed(list, QStringLiteral("Gateway List"))), 1);
        EXPECT_NE(notes.back().find("Gateway List (View)"), std::string::npos) << notes.back();
        Click(d.OkButton());
    });
    Toolbar(QStringLiteral("New"));
    ASSERT_TRUE(m_script.empty()) << Texts();
    EXPECT_EQ(LevelOn("envops", {"environment", "Gateway_List"}), 1);
    EXPECT_EQ(LevelOn("envops", {"environment", "Equip_List", "web1"}), 1);
    EXPECT_EQ(LevelOn("envops", {"environment", "Equip_List", "web2"}), 1);
}

// Every change of a profile made by clicks in Admin > Profiles goes to the history, as the rest of
// the console records its changes (module "Configuration", the profile's name): its making, an
// edit with OK, its delete; each once, after its file is written.
TEST_F(EntryRightsWalk, TheProfileDialogRecordsEveryChangeOfAProfile)
{
    NewEquipment(QStringLiteral("web1"));
    const fs::path history = fs::path(m_app->ResultPath) / "history.log";
    MakeProfileBy(QStringLiteral("envops"), [](const QString&, const QString&) { return 1; });
    ASSERT_TRUE(m_script.empty()) << Texts();
    EXPECT_EQ(Recorded(history, "Create", "envops"), 1u);
    EXPECT_NE(FileText(ConfigFolder() / "tsr_users.gcf").find("\"envops\""), std::string::npos);

    auto* admins = qobject_cast<CWinconsoleView*>(Select(kAdministrators));
    ASSERT_NE(admins, nullptr);
    QTest::mouseClick(admins->Tabs(), Qt::LeftButton, {}, admins->Tabs()->tabRect(1).center());
    Settle();
    ClickRow(admins->ProfilesList(), QStringLiteral("envops"));
    Then<CProfileDlg>([](CProfileDlg& d) {
        CXXListCtrl* list = d.RightsList();
        const int row = RowNamed(*list, QStringLiteral("web1"));
        ASSERT_GE(row, 0);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->GetCellRect(row, 2).center());
        Click(d.OkButton());
    });
    Toolbar(QStringLiteral("Edit"));
    ASSERT_TRUE(m_script.empty()) << Texts();
    EXPECT_EQ(LevelOn("envops", {"environment", "Equip_List", "web1"}), 2);
    EXPECT_EQ(Recorded(history, "Modify", "envops"), 1u);

    ClickRow(admins->ProfilesList(), QStringLiteral("envops"));
    m_prompt.questions.clear();
    Toolbar(QStringLiteral("Delete"));
    ASSERT_EQ(m_prompt.questions.size(), 1u) << Texts();
    EXPECT_EQ(FileText(ConfigFolder() / "tsr_users.gcf").find("\"envops\""), std::string::npos);
    EXPECT_EQ(Recorded(history, "Delete", "envops"), 1u);
    EXPECT_EQ(Recorded(history, "Create", "envops"), 1u);
    EXPECT_EQ(Recorded(history, "Modify", "envops"), 1u);
}

// A node the administrator drags elsewhere on the map is written with its new place and recorded
// as a change of its entry, once; opening the map again writes nothing and records nothing.
TEST_F(EntryRightsWalk, AMapMoveIsWrittenAndRecorded)
{
    NewEquipment(QStringLiteral("web1"));
    NewCollector(QStringLiteral("lab"), QStringLiteral("127.0.0.1"));
    Assign("lab", "web1");
    ASSERT_TRUE(m_script.empty()) << Texts();
    const fs::path history = fs::path(m_app->ResultPath) / "history.log";
    const auto before = InstallBytes(ConfigFolder());
    const size_t linesBefore = Lines(history).size();
    auto* net = qobject_cast<CNetView*>(Select(2));
    ASSERT_NE(net, nullptr);
    BoardModel& board = net->Map()->Board();
    const auto nodeOf = [&board](const std::string& name) -> const BoardModel::Node* {
        for (const auto& n : board.Nodes())
            if (n->Name() == name)
                return n.get();
        return nullptr;
    };
    ASSERT_TRUE(PumpUntil([&] { return nodeOf("web1") != nullptr; }, 5000)) << "the map shows no web1";
    Settle();
    EXPECT_EQ(InstallBytes(ConfigFolder()), before);
    EXPECT_EQ(Lines(history).size(), linesBefore);

    const BoardModel::Node* web1 = nodeOf("web1");
    const double x = web1->x, y = web1->y;
    BoardView* view = net->Map()->View();
    net->Map()->ensureVisible(static_cast<int>(x), static_cast<int>(y));
    const double scale = board.Scale() / 100;
    const QPoint from =
        QPointF((x + BoardModel::kNodeSize / 2) * scale, (y + BoardModel::kNodeSize / 2) * scale).toPoint();
    const QPoint to = from + QPoint(90, 70);
    QTest::mousePress(view, Qt::LeftButton, {}, from);
    QTest::mouseMove(view, from + QPoint(30, 20));
    QTest::mouseMove(view, to);
    QTest::mouseRelease(view, Qt::LeftButton, {}, to);
    EXPECT_TRUE(PumpUntil([&] { return Recorded(history, "Modify", "web1") > 0; }, 5000)) << Texts();
    Settle();
    EXPECT_EQ(Recorded(history, "Modify", "web1"), 1u);
    const GodNode* posx = Path(g_god, {"environment", "Equip_List", "web1", "_posx"});
    ASSERT_NE(posx, nullptr);
    const std::string equip = FileText(ConfigFolder() / "tsr_equip.gcf");
    const size_t key = equip.find("\"_posx\"");
    ASSERT_NE(key, std::string::npos) << "the place is not in tsr_equip.gcf";
    const std::string line = equip.substr(key, equip.find('\n', key) - key);
    EXPECT_NE(line.find("= \"" + posx->str_value() + "\""), std::string::npos) << line;

    // Shown again: nothing written, nothing recorded.
    Select(kEquipment);
    const auto written = InstallBytes(ConfigFolder());
    const size_t linesNow = Lines(history).size();
    Select(2);
    Settle();
    Settle();
    EXPECT_EQ(InstallBytes(ConfigFolder()), written);
    EXPECT_EQ(Lines(history).size(), linesNow);
}

// The history page of Monitor > Logs reads the reference logs as Logs > Files does: a profile
// holding level 0 on an equipment is shown no line about the reference log from it, and the
// lines about the one from an equipment it may view.
TEST_F(EntryRightsWalk, TheLogsMonitorHistoryShowsNoReferenceLogOfAHiddenEquipment)
{
    NewEquipment(QStringLiteral("openfw"));
    NewEquipment(QStringLiteral("hidfw"), QStringLiteral("515"));
    NewReferenceLog(QStringLiteral("reflog_open"), QStringLiteral("openfw"));
    NewReferenceLog(QStringLiteral("reflog_hid"), QStringLiteral("hidfw"));
    MakeProfileBy(QStringLiteral("half"), [](const QString&, const QString& object) {
        return object == QStringLiteral("hidfw") ? 0 : 1;
    });
    MakeMember(QStringLiteral("half1"), QStringLiteral("half"));
    ASSERT_TRUE(m_script.empty()) << Texts();
    ASSERT_EQ(Path(g_god, {"process", "LogFile_List", "reflog_hid"}), nullptr) << "the log is in the list file only";
    EXPECT_EQ(LevelOn("half", {"environment", "Equip_List", "hidfw"}), 0);

    // The administrator's page lists both.
    auto* monitor = qobject_cast<MonitorFrame*>(Select(26));
    ASSERT_NE(monitor, nullptr);
    monitor->SelectTab(1);
    Settle();
    EXPECT_GE(RowOf(monitor->HistoryList(), QStringLiteral("reflog_open")), 0);
    EXPECT_GE(RowOf(monitor->HistoryList(), QStringLiteral("reflog_hid")), 0);

    LogInAs("half1");
    ASSERT_EQ(m_app->m_profile, "half") << Texts();
    monitor = qobject_cast<MonitorFrame*>(Select(26));
    ASSERT_NE(monitor, nullptr);
    monitor->SelectTab(1);
    Settle();
    EXPECT_GE(RowOf(monitor->HistoryList(), QStringLiteral("reflog_open")), 0);
    EXPECT_LT(RowOf(monitor->HistoryList(), QStringLiteral("reflog_hid")), 0);
    EXPECT_EQ(Naming(TextsOf(*monitor), "hidfw"), std::vector<std::string>{});
}

// "half" may view opengw: its double click and the toolbar's Edit open it read-only, with the line
// that says why; closing it records nothing and writes nothing (as equipment, types and
// collectors). hidgw, of level 0, still opens nothing.
TEST_F(EntryRightsWalk, AViewersGatewayOpensReadOnlyAndRecordsNothing)
{
    MakeEntries();
    MakeProfileBy(QStringLiteral("half"), [](const QString&, const QString& object) {
        const std::string name = object.toStdString();
        return std::find(kHiddenFromHalf.begin(), kHiddenFromHalf.end(), name) != kHiddenFromHalf.end() ? 0 : 1;
    });
    MakeMember(QStringLiteral("half1"), QStringLiteral("half"));
    LogInAs("half1");
    ASSERT_EQ(m_app->m_profile, "half") << Texts();
    const fs::path history = fs::path(m_app->ResultPath) / "history.log";
    const size_t from = Lines(history).size();
    const auto before = InstallBytes(m_install);
    m_prompt.texts.clear();

    auto* view = qobject_cast<CCollectorGateway*>(Select(kGateways));
    ASSERT_NE(view, nullptr);
    int opened = 0;
    const auto readOnly = [&opened](CGatewayDlg& d) {
        ++opened;
        EXPECT_TRUE(IsFormReadOnly(d));
        EXPECT_EQ(d.NameEdit()->text(), QStringLiteral("opengw"));
        QLabel* line = ReadOnlyLine(d);
        ASSERT_NE(line, nullptr);
        EXPECT_NE(line->text().indexOf(QStringLiteral("half")), -1) << line->text().toStdString();
        Press(d, QStringLiteral("Cancel"));
    };
    // The double click on its row.
    QTableWidget* list = view->List();
    ClickRow(list, QStringLiteral("opengw"));
    const int row = RowOf(list, QStringLiteral("opengw"));
    ASSERT_GE(row, 0);
    Then<CGatewayDlg>(readOnly);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row, 0)).center());
    Settle();
    EXPECT_EQ(opened, 1) << "the double click opened nothing: " << Texts();
    m_script.clear();
    // The row clicked, then the toolbar's Edit.
    Then<CGatewayDlg>(readOnly);
    ClickRow(list, QStringLiteral("opengw"));
    Toolbar(QStringLiteral("Edit"));
    m_script.clear();
    EXPECT_EQ(opened, 2) << Texts();
    EXPECT_EQ(m_prompt.texts, std::vector<std::string>{});
    EXPECT_EQ(HistoryLinesOf(history, "half:half1", from), std::vector<std::string>{});
    std::vector<std::string> changed;
    for (const std::string& f : ChangedFiles(before, InstallBytes(m_install)))
        if (f.rfind("res/history.", 0) != 0)
            changed.push_back(f);
    EXPECT_EQ(changed, std::vector<std::string>{});
    ExpectNoEditForm("hidgw", "hidcol");
}

// A profile that may add equipment but is shown no "hidfw": a new equipment of that name is
// refused in words that do not say such an equipment exists, and nothing is written; a name it is
// shown is refused as existing.
TEST_F(EntryRightsWalk, ANewEquipmentNamedLikeAHiddenOneNeverConfirmsIt)
{
    MakeEntries();
    MakeProfileBy(QStringLiteral("makers"), [](const QString& group, const QString& object) {
        if (object == QStringLiteral("hidfw"))
            return 0;
        return group == QStringLiteral("Equipment List") ? 2 : 1;
    });
    MakeMember(QStringLiteral("mk1"), QStringLiteral("makers"));
    ASSERT_EQ(LevelOn("makers", {"environment", "Equip_List", "hidfw"}), 0);
    LogInAs("mk1");
    ASSERT_EQ(m_app->m_profile, "makers") << Texts();
    const std::string hiddenBefore = ValuesOf(*Path(g_god, {"environment", "Equip_List", "hidfw"}));
    const fs::path history = fs::path(m_app->ResultPath) / "history.log";
    struct Case {
        QString name;
        std::string said;
    } const cases[] = {
        {QStringLiteral("hidfw"), "The name \"hidfw\" cannot be given to this equipment, please choose another name"},
        {QStringLiteral("openfw"), "Equipment \"openfw\" already exists, please choose another name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const size_t from = Lines(history).size();
        m_prompt.texts.clear();
        Select(kEquipment);
        Then<CEquipmentDlg>([&c](CEquipmentDlg& d) {
            Type(d.NameEdit(), c.name);
            Type(d.AddressEdit(), QStringLiteral("127.0.0.9"));
            Type(d.PortEdit(), QStringLiteral("519"));
            Press(d, QStringLiteral("OK"));
            Press(d, QStringLiteral("Cancel"));
        });
        Toolbar(QStringLiteral("New"));
        m_script.clear();
        EXPECT_EQ(m_prompt.texts, std::vector<std::string>{c.said});
        EXPECT_EQ(HistoryLinesOf(history, "makers:mk1", from), std::vector<std::string>{});
    }
    EXPECT_EQ(ValuesOf(*Path(g_god, {"environment", "Equip_List", "hidfw"})), hiddenBefore);
}

// View on the equipment and level 0 on the collectors: Logs > Files lists no reference log of an
// equipment on a collector, and says so above its list.
TEST_F(EntryRightsWalk, FilesSaysWhyReferenceLogsAreNotListed)
{
    MakeEntries();
    NewReferenceLog(QStringLiteral("openlog"), QStringLiteral("openfw"));
    ASSERT_TRUE(m_script.empty()) << Texts();
    MakeProfileBy(QStringLiteral("nocols"), [](const QString& group, const QString&) {
        return group == QStringLiteral("Collector List") ? 0 : 1;
    });
    MakeMember(QStringLiteral("nc1"), QStringLiteral("nocols"));
    LogInAs("nc1");
    ASSERT_EQ(m_app->m_profile, "nocols") << Texts();
    EXPECT_EQ(LevelOn("nocols", {"environment", "Equip_List", "openfw"}), 1);
    EXPECT_EQ(LevelOn("nocols", {"environment", "Collector_List", "opencol"}), 0);
    auto* files = qobject_cast<CLogFiles*>(Select(kFiles));
    ASSERT_NE(files, nullptr);
    EXPECT_LT(RowOf(files->List(), QStringLiteral("openlog")), 0);
    ASSERT_TRUE(files->HiddenNote()->isVisible());
    EXPECT_EQ(files->HiddenNote()->text().toStdString(),
              "1 reference log is not listed: your profile \"nocols\" may not view it, or the equipment, or the "
              "collector or gateway that equipment is on.");

    // The administrator is shown it, and no note.
    LogInAs("admin", kPassword);
    files = qobject_cast<CLogFiles*>(Select(kFiles));
    ASSERT_NE(files, nullptr);
    EXPECT_GE(RowOf(files->List(), QStringLiteral("openlog")), 0);
    EXPECT_FALSE(files->HiddenNote()->isVisible());
}

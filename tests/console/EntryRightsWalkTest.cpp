// What a profile is shown of the entries it holds no right on, walked with the mouse from a fresh
// installation. The administrator makes equipment, gateways and collectors through the views,
// assigns an equipment to each collector, then the profiles box by box in the profile dialog:
// "nobody" (nothing ticked), "half" (View on the lists and their entries, then level 0 on one
// equipment, one gateway and one collector) and "onefilter" (View on every list but the
// equipment list). Each profile's member logs in and every view of the navigation tree is shown
// in turn; everything the view holds (its lists, trees, fields, the map's nodes) is read. An
// entry of level 0 is in none of them, nor in the monitors' history pages, and its edit form
// does not open; the entries of level 1 are listed, as the administrator's walk lists every one.

#include "tests/console/FreshInstallFixture.h"

#include "common/config/ConfRights.h"
#include "console/Environment/ui/CCollectorGateway.h"
#include "console/Environment/ui/CMapPane.h"
#include "console/Environment/ui/CNetView.h"
#include "console/admin/ui/MonitorFrame.h"
#include "console/frame/NavItems.h"

#include <QAbstractItemView>
#include <QTextEdit>

using namespace fresh_install;

namespace {

constexpr int kGateways = 12;

// The entries the administrator makes: those "half" keeps (level 1) and those it loses (level 0).
const std::vector<std::string> kShownToHalf = {"openfw", "opengw", "opencol"};
const std::vector<std::string> kHiddenFromHalf = {"hidfw", "hidgw", "hidcol"};

void AddModelTexts(const QAbstractItemModel& model, const QModelIndex& parent, std::set<std::string>& out)
{
    for (int r = 0; r < model.rowCount(parent); ++r) {
        for (int c = 0; c < model.columnCount(parent); ++c) {
            const QModelIndex at = model.index(r, c, parent);
            out.insert(model.data(at).toString().toStdString());
            out.insert(model.data(at, Qt::ToolTipRole).toString().toStdString());
        }
        const QModelIndex first = model.index(r, 0, parent);
        if (model.hasChildren(first))
            AddModelTexts(model, first, out);
    }
}

// Every text `root` holds: the cells of its lists, tables and trees (hidden pages too), its
// fields, labels and drop-down lists, and the nodes of a map.
std::set<std::string> TextsOf(QWidget& root)
{
    std::set<std::string> texts;
    for (QAbstractItemView* view : root.findChildren<QAbstractItemView*>())
        if (view->model())
            AddModelTexts(*view->model(), QModelIndex(), texts);
    for (QComboBox* box : root.findChildren<QComboBox*>())
        for (int i = 0; i < box->count(); ++i)
            texts.insert(box->itemText(i).toStdString());
    for (QLineEdit* edit : root.findChildren<QLineEdit*>())
        texts.insert(edit->text().toStdString());
    for (QLabel* label : root.findChildren<QLabel*>())
        texts.insert(label->text().toStdString());
    for (QPlainTextEdit* edit : root.findChildren<QPlainTextEdit*>())
        texts.insert(edit->toPlainText().toStdString());
    for (QTextEdit* edit : root.findChildren<QTextEdit*>())
        texts.insert(edit->toPlainText().toStdString());
    if (auto* net = qobject_cast<CNetView*>(&root)) {
        for (const auto& node : net->Map()->Board().Nodes())
            texts.insert(node->Name());
        NetworkDocument& document = net->Map()->Document();
        for (int id = 0; id < int(document.NodeCount()); ++id)
            if (const TiXmlElement* e = document.NodeElement(id); e && e->Attribute("name"))
                texts.insert(e->Attribute("name"));
    }
    return texts;
}

// The texts of `texts` that name `name` (as a whole or within a longer text).
std::vector<std::string> Naming(const std::set<std::string>& texts, const std::string& name)
{
    std::vector<std::string> found;
    for (const std::string& t : texts)
        if (t.find(name) != std::string::npos)
            found.push_back(t);
    return found;
}

}  // namespace

class EntryRightsWalk : public FreshInstall {
protected:
    void LogInAs(const std::string& login, const char* password = kOperatorPassword)
    {
        m_login = {login, password};
        m_loginAttempts = 0;
        FrameCommand(cmd::ID_CONF_LOGOFF);
    }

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

    // The entries, made through the views, each equipment assigned to its collector.
    void MakeEntries()
    {
        NewEquipment(QStringLiteral("openfw"));
        NewEquipment(QStringLiteral("hidfw"), QStringLiteral("515"));
        NewGateway(QStringLiteral("opengw"), QStringLiteral("127.0.0.3"));
        NewGateway(QStringLiteral("hidgw"), QStringLiteral("127.0.0.4"));
        NewCollector(QStringLiteral("opencol"), QStringLiteral("127.0.0.1"));
        NewCollector(QStringLiteral("hidcol"), QStringLiteral("127.0.0.2"));
        Assign("opencol", "openfw");
        Assign("hidcol", "hidfw");
        ASSERT_TRUE(m_script.empty()) << Texts();
    }

    // A profile made in the administration view box by box: `level(group, object)` is the level
    // wanted on a row (the object is empty on a list's title row; -1: the row is left alone). The
    // title and "(all)" rows are clicked first, then the boxes of the entries whose level differs
    // from the one wanted (a click carries a level on to the rows it names, so each row is looked
    // at as it is when its turn comes).
    void MakeProfileBy(const QString& name, const std::function<int(const QString& group, const QString& object)>& level)
    {
        auto* admins = qobject_cast<CWinconsoleView*>(Select(kAdministrators));
        ASSERT_NE(admins, nullptr);
        QTabBar* tabs = admins->Tabs();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
        Settle();
        Then<CProfileDlg>([name, level](CProfileDlg& d) {
            Type(d.NameEdit(), name);
            CXXListCtrl* list = d.RightsList();
            const auto click = [list](int row, int column) {
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->GetCellRect(row, column).center());
            };
            for (int pass = 0; pass < 2; ++pass) {
                QString group;
                for (int r = 0; r < list->GetItemCount(); ++r) {
                    const QString object = list->GetItemText(r, 0).trimmed();
                    const bool title = list->GetItemText(r, 0) == object;
                    if (title)
                        group = object;
                    const bool entry = !title && object != QStringLiteral("(all)");
                    const int wanted = level(group, title ? QString() : object);
                    if (entry != (pass == 1) || wanted < 0)
                        continue;
                    const int now = list->GetCheckbox(r, 2) == 1 ? 2 : list->GetCheckbox(r, 1) == 1 ? 1 : 0;
                    if (now == wanted)
                        continue;
                    if (wanted == 0)
                        click(r, now == 2 ? 2 : 1);
                    else
                        click(r, wanted);
                    // (An "(all)" row of a list without entries stays clear.)
                    if (object != QStringLiteral("(all)")) {
                        EXPECT_EQ(list->GetCheckbox(r, 2) == 1 ? 2 : list->GetCheckbox(r, 1) == 1 ? 1 : 0, wanted)
                            << object.toStdString();
                    }
                }
            }
            Click(d.OkButton());
        });
        Toolbar(QStringLiteral("New"));
        ASSERT_TRUE(m_script.empty()) << Texts();
    }

    int LevelOn(const std::string& profile, std::initializer_list<const char*> path)
    {
        const GodNode* node = Path(g_god, path);
        return node ? conf_LevelOf(*node, profile) : -1;
    }

    // Every view of the navigation tree shown in turn, by a click on its item, and what it holds,
    // by the view's class.
    std::map<std::string, std::set<std::string>> WhatEveryViewShows()
    {
        std::map<std::string, std::set<std::string>> shown;
        for (const NavItem& item : NavItems()) {
            if (!m_frame->LeftView()->ItemOfSlot(item.slot))
                continue;
            CNavView* view = Select(item.slot);
            if (!view)
                continue;
            // The map is drawn from its document on a timer: given time to show its nodes.
            if (auto* net = qobject_cast<CNetView*>(view))
                PumpUntil([net] { return !net->Map()->Board().Nodes().empty(); }, 5000);
            Settle();
            std::set<std::string>& texts = shown[std::string(item.viewClass) + " (" + item.text + ")"];
            texts = TextsOf(*view);
            if (QWidget* right = m_frame->RightView(); right && right != view)
                texts.merge(TextsOf(*right));
        }
        return shown;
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

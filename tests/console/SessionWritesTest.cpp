// What a session writes, tried with the mouse on a fresh installation: a reload by a profile
// that may not save reads and writes nothing; opening every view as a viewer writes nothing; a
// map node a viewer drags is put back in words and recorded once as an attempt; a profile whose
// Modify the administrator takes back no longer changes what its users made; a save writes only
// the trees that changed; and the assignment tree shows a viewer the collectors and the entries
// assigned to them, read-only.

#include "tests/console/FreshInstallFixture.h"

#include "common/config/ConfRights.h"
#include "console/Environment/ui/BoardView.h"
#include "console/Environment/ui/CMapPane.h"
#include "console/Environment/ui/CNetView.h"
#include "console/Environment/ui/EnvironmentUi.h"

using namespace fresh_install;

namespace {

// The write times of the configuration's files.
std::map<std::string, fs::file_time_type> WriteTimes(const fs::path& folder)
{
    std::map<std::string, fs::file_time_type> times;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.is_regular_file())
            times[e.path().filename().string()] = e.last_write_time();
    return times;
}

// The installation's files that changed, the history left out (views record what is looked at).
std::vector<std::string> ChangedBesidesHistory(const std::map<std::string, std::string>& before,
                                               const std::map<std::string, std::string>& after)
{
    std::vector<std::string> changed;
    for (const std::string& name : ChangedFiles(before, after))
        if (name.rfind("res/history.", 0) != 0)
            changed.push_back(name);
    return changed;
}

}  // namespace

class SessionWrites : public FreshInstall {
protected:
    fs::path History() const { return fs::path(m_app->ResultPath) / "history.log"; }

    // Logs off (the administrator's session saved when asked) and logs `login` in.
    void LogInAs(const std::string& login, const char* password = kOperatorPassword)
    {
        m_login = {login, password};
        m_loginAttempts = 0;
        FrameCommand(10193);
    }

    // The basics, then the profile "viewers" (View on every list and on every entry, "(all)")
    // and its member oper1, logged in.
    void AsViewer()
    {
        MakeTheBasics();
        MakeProfile(QStringLiteral("viewers"), {}, true);
        MakeMember(QStringLiteral("oper1"), QStringLiteral("viewers"));
        ASSERT_TRUE(m_script.empty()) << Texts();
        LogInAs("oper1");
        ASSERT_EQ(m_app->m_profile, "viewers") << Texts();
        m_prompt.texts.clear();
    }
};

// Toolbar Reload as a profile that may not save: the reload question, then the reload, read
// from the main file; no question to save, no refusal, nothing written.
TEST_F(SessionWrites, AReloadByAProfileThatMayNotSaveReadsAndWritesNothing)
{
    AsViewer();
    const size_t historyBefore = Lines(History()).size();
    const auto before = InstallBytes(m_install);
    m_prompt.questions.clear();
    FrameCommand(10191);
    EXPECT_EQ(m_prompt.questions, std::vector<std::string>{"Are you sure you want to reload the configuration?"})
        << Texts();
    EXPECT_EQ(LastText(), "Configuration has been reloaded ") << Texts();
    for (const std::string& text : m_prompt.texts)
        EXPECT_EQ(text.find("does not allow"), std::string::npos) << text;
    EXPECT_EQ(ChangedFiles(before, InstallBytes(m_install)), std::vector<std::string>{});
    ExpectOnlyAttempts(HistoryLinesOf(History(), "viewers:oper1", historyBefore), 0);
    // The lists are there as before.
    auto* equipment = qobject_cast<CEquipListView*>(Select(kEquipment));
    ASSERT_NE(equipment, nullptr);
    EXPECT_GE(RowOf(equipment->EquipmentList(), QStringLiteral("fw1")), 0);

    // The administrator's session that changed nothing is not asked to save before its reload.
    LogInAs("admin", kPassword);
    ASSERT_EQ(m_app->m_profile, "superusers");
    m_prompt.questions.clear();
    FrameCommand(10191);
    EXPECT_EQ(m_prompt.questions, std::vector<std::string>{"Are you sure you want to reload the configuration?"})
        << Texts();
}

// Every item of the navigation tree clicked by a viewer: no file of the installation changes
// (the history may say what was looked at, and holds nothing else of the viewer).
TEST_F(SessionWrites, OpeningEveryViewAsAViewerWritesNothing)
{
    AsViewer();
    const size_t historyBefore = Lines(History()).size();
    const auto before = InstallBytes(m_install);
    const auto timesBefore = WriteTimes(ConfigFolder());
    int opened = 0;
    for (int slot = 0; slot < m_frame->LeftView()->SlotCount(); ++slot) {
        if (!m_frame->LeftView()->ItemOfSlot(slot))
            continue;
        SCOPED_TRACE(slot);
        Select(slot);
        ++opened;
        const auto changed = ChangedBesidesHistory(before, InstallBytes(m_install));
        EXPECT_TRUE(changed.empty()) << "opening slot " << slot << " wrote " << ::testing::PrintToString(changed);
        // Not even the same bytes again.
        EXPECT_TRUE(WriteTimes(ConfigFolder()) == timesBefore) << "opening slot " << slot << " rewrote a file";
    }
    EXPECT_GT(opened, 30);
    EXPECT_EQ(m_stray, std::vector<std::string>{});
    for (const std::string& text : m_prompt.texts)
        EXPECT_EQ(text.find("does not allow"), std::string::npos) << text;
    ExpectOnlyAttempts(HistoryLinesOf(History(), "viewers:oper1", historyBefore), 0, true);
}

// The viewer drags an equipment node of the map elsewhere: the move is refused in the gate's
// words, the node goes back where it was, one attempt is recorded, nothing is written.
TEST_F(SessionWrites, AMapNodeAViewerDragsIsPutBackInWordsAndRecordedOnce)
{
    AsViewer();
    auto* net = qobject_cast<CNetView*>(Select(2));
    ASSERT_NE(net, nullptr);
    BoardModel& board = net->Map()->Board();
    const auto nodeOf = [&board](const std::string& name) -> const BoardModel::Node* {
        for (const auto& n : board.Nodes())
            if (n->Name() == name)
                return n.get();
        return nullptr;
    };
    ASSERT_TRUE(PumpUntil([&] { return nodeOf("fw1") != nullptr; })) << "the map shows no fw1";
    Settle();
    const BoardModel::Node* fw1 = nodeOf("fw1");
    const double x = fw1->x, y = fw1->y;
    const size_t historyBefore = Lines(History()).size();
    const auto before = InstallBytes(m_install);
    m_prompt.texts.clear();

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
    const std::string words = "Your profile \"viewers\" does not allow changes to the equipment \"fw1\".";
    EXPECT_TRUE(PumpUntil([&] { return !m_prompt.texts.empty(); }, 5000)) << "nothing was said";
    Settle();
    Settle();
    EXPECT_EQ(m_prompt.texts, std::vector<std::string>{words});
    fw1 = nodeOf("fw1");
    ASSERT_NE(fw1, nullptr);
    EXPECT_EQ(fw1->x, x);
    EXPECT_EQ(fw1->y, y);
    const auto lines = HistoryLinesOf(History(), "viewers:oper1", historyBefore);
    ExpectOnlyAttempts(lines, 1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Modify Attempt"), std::string::npos) << lines[0];
    EXPECT_EQ(ChangedBesidesHistory(before, InstallBytes(m_install)), std::vector<std::string>{});
}

// The administrator gives envops Modify on the equipment, oper2 (envops) makes eqC, the
// administrator takes Modify off the list again: oper2 can neither change eqC's fields nor add
// an equipment, and its log off asks nothing and writes nothing.
TEST_F(SessionWrites, AProfileLoweredOnAListIsLoweredOnWhatItsUsersMadeThere)
{
    MakeTheBasics();
    MakeProfile(QStringLiteral("envops"), {QStringLiteral("Equipment List"), QStringLiteral("Equipment List (all)")});
    MakeMember(QStringLiteral("oper2"), QStringLiteral("envops"));
    ASSERT_TRUE(m_script.empty()) << Texts();

    LogInAs("oper2");
    ASSERT_EQ(m_app->m_profile, "envops") << Texts();
    NewEquipment(QStringLiteral("eqC"), QStringLiteral("515"));
    ASSERT_TRUE(m_script.empty()) << Texts();
    ASSERT_EQ(TextAt(g_god, {"environment", "Equip_List", "eqC", "PortNumber"}), "515") << Texts();

    // The administrator unticks Modify on the list's title, on its "(all)" row and on every
    // entry that still shows it.
    LogInAs("admin", kPassword);
    ASSERT_EQ(m_app->m_profile, "superusers") << Texts();
    {
        auto* admins = qobject_cast<CWinconsoleView*>(Select(kAdministrators));
        ASSERT_NE(admins, nullptr);
        QTest::mouseClick(admins->Tabs(), Qt::LeftButton, {}, admins->Tabs()->tabRect(1).center());
        Settle();
        ClickRow(admins->ProfilesList(), QStringLiteral("envops"));
        bool shown = false;
        Then<CProfileDlg>([&shown](CProfileDlg& d) {
            shown = true;
            CXXListCtrl* list = d.RightsList();
            QString group;
            for (int r = 0; r < list->GetItemCount(); ++r) {
                const QString object = list->GetItemText(r, 0).trimmed();
                if (list->GetItemText(r, 0) == object)
                    group = object;
                if (group != QStringLiteral("Equipment List") || list->GetCheckbox(r, 2) != 1)
                    continue;
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->GetCellRect(r, 2).center());
            }
            for (int r = 0; r < list->GetItemCount(); ++r) {
                const QString object = list->GetItemText(r, 0).trimmed();
                if (list->GetItemText(r, 0) == object)
                    group = object;
                if (group == QStringLiteral("Equipment List"))
                    EXPECT_NE(list->GetCheckbox(r, 2), 1) << object.toStdString();
            }
            Click(d.OkButton());
        });
        Toolbar(QStringLiteral("Edit"));
        ASSERT_TRUE(shown) << "the profile dialog did not show";
    }
    const GodNode* eqC = Path(g_god, {"environment", "Equip_List", "eqC"});
    ASSERT_NE(eqC, nullptr);
    EXPECT_LT(conf_LevelOf(*eqC, "envops"), 2);
    for (const char* field : {"IPAddr", "PortNumber", "Comment"})
        if (const GodNode* f = eqC->find_child(field))
            EXPECT_LT(conf_LevelOf(*f, "envops"), 2) << field;

    // oper2 again; the installation as it is when it types its login.
    std::map<std::string, std::string> before;
    size_t historyBefore = 0;
    m_beforeLogin = [&] {
        before = InstallBytes(m_install);
        historyBefore = Lines(History()).size();
    };
    LogInAs("oper2");
    m_beforeLogin = nullptr;
    ASSERT_EQ(m_app->m_profile, "envops") << Texts();
    TakeTheLoginStamp(before);
    m_prompt.texts.clear();
    {
        // eqC opens read-only, its fields refused by the store as well.
        auto* view = qobject_cast<CEquipListView*>(Select(kEquipment));
        ASSERT_NE(view, nullptr);
        ClickRow(view->EquipmentList(), QStringLiteral("eqC"));
        bool shown = false;
        Then<CEquipmentDlg>([&shown](CEquipmentDlg& d) {
            shown = true;
            EXPECT_FALSE(d.AddressEdit()->isEnabled());
            EXPECT_FALSE(d.PortEdit()->isEnabled());
            EXPECT_FALSE(ButtonOf(d, QStringLiteral("OK"))->isEnabled());
            ASSERT_NE(ReadOnlyLine(d), nullptr);
            EXPECT_EQ(ReadOnlyLine(d)->text().toStdString(),
                      "Your profile \"envops\" does not allow changing the equipment \"eqC\".");
            Press(d, QStringLiteral("Cancel"));
        });
        Toolbar(QStringLiteral("Edit"));
        EXPECT_TRUE(shown) << "the equipment dialog did not show";
        const GodNode* port = Path(g_god, {"environment", "Equip_List", "eqC", "PortNumber"});
        ASSERT_NE(port, nullptr);
        EXPECT_TRUE(conf_ChangeRefusedAt(*Path(g_god, {"environment"}), *port, "envops").has_value());
    }
    m_prompt.texts.clear();
    Select(kEquipment);
    Toolbar(QStringLiteral("New"));
    m_script.clear();
    ASSERT_FALSE(m_prompt.texts.empty()) << "nothing was said";
    EXPECT_EQ(m_prompt.texts.front(), "Your profile \"envops\" does not allow changes to the equipment.") << Texts();

    // The log off asks nothing; nothing but the history changed.
    std::vector<std::string> changed;
    m_beforeLogin = [&] { changed = ChangedFiles(before, InstallBytes(m_install)); };
    m_saveQuestions = 0;
    m_prompt.texts.clear();
    LogInAs("admin", kPassword);
    m_beforeLogin = nullptr;
    EXPECT_EQ(m_saveQuestions, 0);
    EXPECT_TRUE(m_prompt.texts.empty()) << Texts();
    EXPECT_EQ(changed, (std::vector<std::string>{"res/history.gcf", "res/history.log"}));
    ExpectOnlyAttempts(HistoryLinesOf(History(), "envops:oper2", historyBefore), 1, true);
}

// oper2 (Modify on the equipment) changes an equipment's comment: the edit puts the environment
// in the main file and its own file as it is reported done, no other tree; the log off then has
// nothing to ask.
TEST_F(SessionWrites, ASaveWritesOnlyTheTreesThatChanged)
{
    MakeTheBasics();
    NewQuery(QStringLiteral("q1"));
    MakeProfile(QStringLiteral("envops"), {QStringLiteral("Equipment List"), QStringLiteral("Equipment List (all)")});
    MakeMember(QStringLiteral("oper2"), QStringLiteral("envops"));
    ASSERT_TRUE(m_script.empty()) << Texts();

    std::map<std::string, std::string> before;
    m_beforeLogin = [&] { before = InstallBytes(m_install); };
    LogInAs("oper2");
    m_beforeLogin = nullptr;
    ASSERT_EQ(m_app->m_profile, "envops") << Texts();
    // The login itself wrote its stamp to the users file, nothing else.
    TakeTheLoginStamp(before);
    EXPECT_EQ(ChangedBesidesHistory(before, InstallBytes(m_install)), std::vector<std::string>{});
    auto* view = qobject_cast<CEquipListView*>(Select(kEquipment));
    ASSERT_NE(view, nullptr);
    ClickRow(view->EquipmentList(), QStringLiteral("fw1"));
    Then<CEquipmentDlg>([](CEquipmentDlg& d) {
        Type(d.CommentEdit(), QStringLiteral("rack 7"));
        Press(d, QStringLiteral("OK"));
    });
    Toolbar(QStringLiteral("Edit"));
    ASSERT_EQ(TextAt(g_god, {"environment", "Equip_List", "fw1", "Comment"}), "rack 7") << Texts();

    std::vector<std::string> changed;
    m_beforeLogin = [&] { changed = ChangedBesidesHistory(before, InstallBytes(m_install)); };
    m_saveQuestions = 0;
    LogInAs("admin", kPassword);
    m_beforeLogin = nullptr;
    EXPECT_EQ(m_saveQuestions, 0);
    EXPECT_EQ(changed, (std::vector<std::string>{"cfg/TessaronConfiguration.gcf", "cfg/tsr_equip.gcf"}));
    EXPECT_EQ(TextAt(g_god, {"environment", "Equip_List", "fw1", "Comment"}), "rack 7");
}

// oper1 (View on the four lists of the environment, "(all)" too) finds in Assignment the
// collector under the root and the equipment assigned to it, shown, in the colour of what it
// may only view. It may drag them: where they are dropped the move is refused in words and recorded
// (as CascadeRights checks), as on the map.
TEST_F(SessionWrites, AViewerSeesTheCollectorsAndTheirEntriesInTheAssignmentTree)
{
    AsViewer();
    auto* view = qobject_cast<CCollcetorAssignment*>(Select(kAssignment));
    ASSERT_NE(view, nullptr);
    QTreeWidgetItem* collector = view->FindItem(kKindCollector, "col1");
    ASSERT_NE(collector, nullptr) << "the tree holds only " << view->Tree()->topLevelItemCount() << " items";
    QTreeWidgetItem* equipment = view->FindItem(kKindEquipment, "fw1");
    ASSERT_NE(equipment, nullptr);
    EXPECT_EQ(equipment->parent(), collector);
    EXPECT_EQ(collector->parent(), view->FindItem(kKindRoot, "Tessaron"));
    for (QTreeWidgetItem* item : {collector, equipment}) {
        SCOPED_TRACE(item->text(0).toStdString());
        EXPECT_FALSE(view->Tree()->visualItemRect(item).isEmpty()) << "not shown: a branch above it is collapsed";
        EXPECT_EQ(item->foreground(0).color(), ViewOnlyColour());
        const std::unique_ptr<QMimeData> drag(view->DragFromTree(item));
        EXPECT_NE(drag, nullptr);
    }
    EXPECT_EQ(view->CollectorList()->rowCount(), 0);
    EXPECT_EQ(view->EquipmentList()->rowCount(), 0);
}

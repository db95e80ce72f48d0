// The assignment view offscreen: its lists and tree, and drops simulated with
// QDropEvents carrying the view's mime data (list to tree, tree to list, tree
// to tree, and data from elsewhere).

#include "console/Environment/EnvironmentLists.h"
#include "console/Environment/ui/CCollcetorAssignment.h"
#include "console/Environment/ui/EnvironmentUi.h"

#include "../EnvTestSupport.h"
#include "support/TestPaths.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QMimeData>

#include <gtest/gtest.h>

#include <memory>

using namespace envtest;

namespace {

// Builds a small environment and one view over it for each test. Tessaron holds the collectors
// Paris-c and Lyon-c, gateway gw hangs under Paris-c and equipment ro under gw, while spare and fw
// have no parent and so start in the lists. Lyon-c is set to level 1, at which the profile may
// view but not change it.
class AssignmentViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        f.Set("Collector_List", "Paris-c", "Location", "Paris");
        f.Set("Collector_List", "Paris-c", "IPAddr", "10.0.0.1");
        f.Set("Collector_List", "Paris-c", "Comment", "<b>not bold</b>");
        f.Set("Collector_List", "Paris-c", "Collector", "Tessaron");
        f.Set("Collector_List", "Lyon-c", "Location", "Lyon");
        f.Set("Collector_List", "Lyon-c", "Collector", "Tessaron");
        f.Set("Collector_List", "spare", "Location", "Paris");
        f.Set("Gateway_List", "gw", "Location", "Paris");
        f.Link("Gateway_List", "gw", "Collector", "Collector_List", "Paris-c");
        f.Set("Equip_List", "fw", "Location", "Paris");
        f.Set("Equip_List", "ro", "Location", "Paris");
        f.Link("Equip_List", "ro", "Gateway", "Gateway_List", "gw");
        f.Login();
        f.SetLevel(f.Entry("Collector_List", "Lyon-c"), 1);
        // The override has to stand before the view is built and filled, as the view is handed no
        // context of its own.
        SetEnvironmentContextOverride(&f.context);
        view = std::make_unique<CCollcetorAssignment>();
        view->resize(900, 500);
        view->OnInitialUpdate();
        view->show();
    }
    void TearDown() override
    {
        // The view is destroyed while the override still stands, the reverse of the order in
        // SetUp.
        view.reset();
        SetEnvironmentContextOverride(nullptr);
    }
    // Drags `mime` into the widget's viewport and releases it at `pos` (the drop reaches the
    // widget that accepted the drag's entry, as in a real drag).
    static void Drop(QAbstractItemView* target, QMimeData* mime, QPoint pos)
    {
        QDragEnterEvent enter(pos, Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target->viewport(), &enter);
        QDragMoveEvent move(pos, Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target->viewport(), &move);
        QDropEvent drop(QPointF(pos), Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target->viewport(), &drop);
        // The events were delivered synchronously and do not own their data, so it is freed here.
        // Drop takes ownership of what it is given: a caller must not touch mime afterwards.
        delete mime;
    }
    // Gives the centre of a tree item in viewport coordinates, the ones Drop expects. The item is
    // scrolled into view first, since one outside the visible area would give a point no drop
    // could reach. A missing item fails the test but returns a null point, because a function with
    // a return value cannot use ASSERT.
    QPoint At(int kind, const std::string& name)
    {
        QTreeWidgetItem* item = view->FindItem(kind, name);
        EXPECT_NE(item, nullptr) << name;
        if (!item)
            return QPoint();
        view->Tree()->scrollToItem(item);
        return view->Tree()->visualItemRect(item).center();
    }
    // Reads the first column from top to bottom, so comparisons check the order of the rows as
    // well as their content.
    static QStringList Names(QTableWidget* list)
    {
        QStringList out;
        for (int r = 0; r < list->rowCount(); ++r)
            out << list->item(r, 0)->text();
        return out;
    }
    // Writes a branch as text by recursion, children in brackets and separated by spaces: gw with
    // the child ro gives gw(ro), and an item without children is its bare name.
    static std::string Shape(QTreeWidgetItem* item)
    {
        std::string out = item->text(0).toStdString();
        if (item->childCount()) {
            out += "(";
            for (int i = 0; i < item->childCount(); ++i)
                out += (i ? " " : "") + Shape(item->child(i));
            out += ")";
        }
        return out;
    }
    std::string TreeShape() { return Shape(view->Tree()->topLevelItem(0)); }

    EnvFixture f;
    std::unique_ptr<CCollcetorAssignment> view;
};

TEST_F(AssignmentViewTest, ShowsTreeListsColoursAndPlainTooltips)
{
    EXPECT_EQ(TreeShape(), "Tessaron(Lyon-c Paris-c(gw(ro)))");
    EXPECT_EQ(Names(view->CollectorList()), QStringList{"spare"});
    EXPECT_EQ(Names(view->GatewayList()), QStringList{});
    EXPECT_EQ(Names(view->EquipmentList()), QStringList{"fw"});
    EXPECT_EQ(view->EquipmentList()->item(0, 1)->text(), "(NO TYPE)");
    EXPECT_EQ(view->FindItem(kKindCollector, "Lyon-c")->foreground(0).color(), QColor(251, 109, 74));
    const QString tip = view->FindItem(kKindCollector, "Paris-c")->toolTip(0);
    // The tooltip is built as markup, so a stored comment has to be escaped, or its own tags would
    // format the text instead of being shown.
    EXPECT_TRUE(tip.contains("&lt;b&gt;not bold&lt;/b&gt;"));
    EXPECT_TRUE(tip.contains("Location:Paris<br/>Ip:10.0.0.1<br/>"));
    EXPECT_TRUE(view->Tree()->topLevelItem(0)->toolTip(0).isEmpty());
    view->show();
    EXPECT_TRUE(view->grab().save(QDir(TESS_BINARY_DIR).filePath("environment_assignment.png")));
}

TEST_F(AssignmentViewTest, ListRowDroppedOnGatewayAssignsAndSaves)
{
    QMimeData* mime = view->DragFromList(view->EquipmentList(), 0);
    ASSERT_NE(mime, nullptr);
    Drop(view->Tree(), mime, At(kKindGateway, "gw"));
    EXPECT_EQ(TreeShape(), "Tessaron(Lyon-c Paris-c(gw(fw ro)))");
    EXPECT_TRUE(Names(view->EquipmentList()).isEmpty());
    EXPECT_TRUE(f.Entry("Equip_List", "fw")["Gateway"].is_link());
    EXPECT_EQ(f.history.back(), (HistoryEntry{6, "Equip_List", "fw", ""}));
}

TEST_F(AssignmentViewTest, LocationRuleAndViewOnlyDrag)
{
    // A collector the profile may only view takes nothing: refused by its level, one attempt.
    Drop(view->Tree(), view->DragFromList(view->CollectorList(), 0), At(kKindCollector, "Lyon-c"));
    EXPECT_EQ(f.LastText(), "Your profile \"admins\" does not allow changes to the collector \"Lyon-c\".");
    EXPECT_EQ(f.history.size(), 1u);
    // Where the profile may change it, the location rule holds.
    f.SetLevel(f.Entry("Collector_List", "Lyon-c"), 2);
    Drop(view->Tree(), view->DragFromList(view->CollectorList(), 0), At(kKindCollector, "Lyon-c"));
    // spare is in Paris and Lyon-c in Lyon. This refusal adds no history entry: the count is 1
    // before it and reaches 2 only with the next refusal by level.
    EXPECT_EQ(f.LastText(), "Collector 'spare' and Collector 'Lyon-c' are not at the same location");
    f.SetLevel(f.Entry("Collector_List", "Lyon-c"), 1);
    EXPECT_EQ(Names(view->CollectorList()), QStringList{"spare"});
    // An item the profile may only view is dragged too: its drop is refused in words, one attempt,
    // before the location rule.
    Drop(view->Tree(), view->DragFromTree(view->FindItem(kKindCollector, "Lyon-c")), At(kKindCollector, "Paris-c"));
    EXPECT_EQ(f.LastText(), "Your profile \"admins\" does not allow changes to the collector \"Lyon-c\".");
    EXPECT_EQ(f.history.size(), 2u);
    // Released over empty space of the tree: nothing.
    Drop(view->Tree(), view->DragFromList(view->CollectorList(), 0), QPoint(5, 480));
    EXPECT_EQ(f.history.size(), 2u);
}

TEST_F(AssignmentViewTest, TreeItemDroppedOnItsListUnassignsBranch)
{
    QMimeData* wrongList = view->DragFromTree(view->FindItem(kKindGateway, "gw"));
    // A gateway released over the equipment list stays assigned, as that list does not hold its
    // kind.
    Drop(view->EquipmentList(), wrongList, QPoint(5, 5));
    EXPECT_EQ(TreeShape(), "Tessaron(Lyon-c Paris-c(gw(ro)))");
    Drop(view->CollectorList(), view->DragFromTree(view->FindItem(kKindCollector, "Paris-c")), QPoint(5, 5));
    EXPECT_EQ(TreeShape(), "Tessaron(Lyon-c)");
    EXPECT_EQ(Names(view->CollectorList()), (QStringList{"Paris-c", "spare"}));
    // Taking Paris-c out dissolves its whole branch: gw and ro leave the tree too, each for its
    // own list. The history still gets a single entry, for the dragged item.
    EXPECT_EQ(Names(view->GatewayList()), QStringList{"gw"});
    EXPECT_EQ(Names(view->EquipmentList()), (QStringList{"fw", "ro"}));
    EXPECT_EQ(f.history, (std::vector<HistoryEntry>{{8, "Collector_List", "Paris-c", ""}}));
}

// A move inside the tree is a reassignment as any other: recorded once written.
TEST_F(AssignmentViewTest, TreeToTreeMovesBranchAndRecordsIt)
{
    // Puts spare into the tree first, as a second collector in Paris, where gw is too, so the
    // location rule lets gw move to it.
    Drop(view->Tree(), view->DragFromList(view->CollectorList(), 0), At(kKindRoot, "Tessaron"));
    ASSERT_EQ(TreeShape(), "Tessaron(Lyon-c Paris-c(gw(ro)) spare)");
    // Forgets the entry of the preparing move, so the exact comparison below sees just the move
    // under test.
    f.history.clear();
    Drop(view->Tree(), view->DragFromTree(view->FindItem(kKindGateway, "gw")), At(kKindCollector, "spare"));
    EXPECT_EQ(TreeShape(), "Tessaron(Lyon-c Paris-c spare(gw(ro)))");
    EXPECT_EQ(env::ReadValue(f.context, "Gateway_List", "gw", "Collector"), "spare");
    EXPECT_EQ(f.history, (std::vector<HistoryEntry>{{6, "Gateway_List", "gw", ""}}));
    // Onto its own branch: nothing.
    Drop(view->Tree(), view->DragFromTree(view->FindItem(kKindCollector, "spare")), At(kKindEquipment, "ro"));
    // ro now sits below spare, so this move would have hung spare under its own descendant.
    EXPECT_EQ(TreeShape(), "Tessaron(Lyon-c Paris-c spare(gw(ro)))");
}

TEST_F(AssignmentViewTest, ForeignDragDataIsRefused)
{
    auto* forged = new QMimeData;
    // The payload carries the view's own format name, the real name fw and 1440, the source that a
    // true drag from the equipment list has below. It is still refused, so the format name alone
    // does not make a drag acceptable.
    forged->setData(QString::fromLatin1(kAssignmentMime), QByteArray("1\nabc\n1440\n3\nfw"));
    AssignmentDrag drag;
    // Read before Drop, which deletes the data.
    EXPECT_FALSE(ReadAssignmentMime(forged, &drag));
    Drop(view->Tree(), forged, At(kKindCollector, "Paris-c"));
    auto* text = new QMimeData;
    text->setText("fw");
    Drop(view->Tree(), text, At(kKindCollector, "Paris-c"));
    EXPECT_EQ(Names(view->EquipmentList()), QStringList{"fw"});
    EXPECT_TRUE(f.history.empty());

    // Held by a smart pointer because this data never passes through Drop.
    std::unique_ptr<QMimeData> ours(view->DragFromList(view->EquipmentList(), 0));
    ASSERT_TRUE(ReadAssignmentMime(ours.get(), &drag));
    EXPECT_EQ(drag.source, 1440);
    EXPECT_EQ(drag.name, "fw");
    EXPECT_TRUE(view->AcceptsDrag(drag, view->Tree()));
    // The list a row came from does not accept it back.
    EXPECT_FALSE(view->AcceptsDrag(drag, view->EquipmentList()));
}

TEST_F(AssignmentViewTest, ColumnClickSortsAscendingThenDescending)
{
    f.Set("Equip_List", "Alpha", "Location", "x");
    // The entry is added after the login in SetUp, so it is given its level here; OnUpdate then
    // brings it into the list.
    f.SetLevel(f.Entry("Equip_List", "Alpha"), 2);
    view->OnUpdate();
    view->OnColumnClick(view->EquipmentList(), 0);
    EXPECT_EQ(Names(view->EquipmentList()), (QStringList{"Alpha", "fw"}));
    view->OnColumnClick(view->EquipmentList(), 0);
    EXPECT_EQ(Names(view->EquipmentList()), (QStringList{"fw", "Alpha"}));
}

} // namespace

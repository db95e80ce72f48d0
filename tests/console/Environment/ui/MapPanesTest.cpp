// The equipment tree and the two-pane splitter of the network map, offscreen.

#include "console/Environment/MapXml.h"
#include "console/Environment/ui/CBiSplitterWnd.h"
#include "console/Environment/ui/CEquipView.h"

#include <QMimeData>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

QStringList Children(QTreeWidgetItem* group)
{
    QStringList out;
    for (int i = 0; i < group->childCount(); ++i)
        out << group->child(i)->text(0);
    return out;
}

// A null name leaves the attribute off entirely, which is how the nameless node of the test is
// made. LinkEndChild gives the element to the parent, so the returned pointer is only borrowed, to
// set more attributes on.
TiXmlElement* Node(TiXmlElement& parent, const char* kind, const char* name, int id)
{
    auto* e = new TiXmlElement(kind);
    if (name)
        e->SetAttribute("name", name);
    e->SetAttribute("_id", id);
    parent.LinkEndChild(e);
    return e;
}

TEST(EquipView, GroupsSortedItemsTipsAndDrags)
{
    TiXmlElement unassigned("unassigned");
    // Document order and letter case are mixed on purpose: a plain byte order would give B, C, a,
    // while the view is expected to list a, B, C.
    Node(unassigned, "equipment", "B", 1);
    Node(unassigned, "equipment", "a", 2)->SetAttribute("IPAddr", "10.0.0.5");
    Node(unassigned, "equipment", "C", 3);
    Node(unassigned, "gateway", "gw", 4);
    std::vector<std::string> asserts;
    AssertSink previous = SetAssertSink([&](const std::string& t) { asserts.push_back(t); });
    Node(unassigned, "router", "odd", 5);    // an unknown kind: reported and skipped
    Node(unassigned, "equipment", nullptr, 6);  // no name: reported and skipped

    CEquipView view;
    view.Fill(&unassigned, true, 7);
    // The gateway was added after the equipment, yet its group is expected first, so the order of
    // the groups does not follow the document.
    ASSERT_EQ(view.topLevelItemCount(), 2);
    EXPECT_EQ(view.topLevelItem(0)->text(0), "Gateways");
    EXPECT_EQ(view.topLevelItem(1)->text(0), "Equipments");
    EXPECT_TRUE(view.topLevelItem(1)->font(0).bold());
    EXPECT_TRUE(view.topLevelItem(1)->isExpanded());
    EXPECT_EQ(Children(view.topLevelItem(1)), (QStringList{"a", "B", "C"}));
    // One report for the router and one for the nameless equipment; the four good nodes must add
    // none.
    EXPECT_EQ(asserts.size(), 2u);
    SetAssertSink(previous);

    // After sorting, row 0 is "a", the node with id 2 and the only one given an address, so the
    // tip and the drag below are checked against that node.
    QTreeWidgetItem* a = view.topLevelItem(1)->child(0);
    EXPECT_EQ(view.InfoTip(a), "a\nIPAddr: 10.0.0.5");
    EXPECT_EQ(view.InfoTip(view.topLevelItem(1)), "");
    EXPECT_EQ(view.DragData(view.topLevelItem(1)), nullptr);
    std::unique_ptr<QMimeData> mime(view.DragData(a));
    EquipTreeDrag drag;
    ASSERT_TRUE(ReadEquipTreeDrag(mime.get(), &drag));
    // The id comes from the node's "_id"; the build is the 7 handed to Fill, carried along with
    // the drag.
    EXPECT_EQ(drag.nodeId, 2);
    EXPECT_EQ(drag.build, 7);
    EXPECT_EQ(drag.image, 3);
    QMimeData forged;
    forged.setData(QString::fromLatin1(kEquipTreeMime), "1\nxyz\n7\n2\n3");
    EXPECT_FALSE(ReadEquipTreeDrag(&forged, &drag));

    TiXmlElement onlyEquipment("unassigned");
    Node(onlyEquipment, "equipment", "x", 9);
    // Filling the same view again must replace the old tree, and a kind with no nodes gets no
    // group: two groups become one.
    view.Fill(&onlyEquipment, true);
    ASSERT_EQ(view.topLevelItemCount(), 1);
    EXPECT_EQ(view.topLevelItem(0)->text(0), "Equipments");
}

class SplitterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host.resize(800, 600);
        splitter = new CBiSplitterWnd(&host, 0x25);
        splitter->resize(800, 600);
        tree = new QWidget;
        map = new QWidget;
        splitter->SetPane(0, 0x119, "Available equipment", tree);
        splitter->SetPane(1, 0x119, "Graphical chart", map);
        splitter->SetBarWidth(10);
        host.show();
        // Each test starts from this layout: 800 wide, with the bar's left edge at 200 and 10
        // pixels of bar.
        splitter->SetSplitterPos(200);
    }
    QWidget host;
    CBiSplitterWnd* splitter;
    QWidget* tree;
    QWidget* map;
};

TEST_F(SplitterTest, HideAndShowTreePane)
{
    EXPECT_TRUE(splitter->IsPaneVisible(0));
    // QRect::right() is inclusive: with the bar starting at 200, a right edge of 198 leaves one
    // free pixel, 199, between pane and bar.
    EXPECT_EQ(tree->geometry().right(), 198);
    splitter->HidePane(0);
    EXPECT_FALSE(splitter->IsPaneVisible(0));
    EXPECT_TRUE(tree->isHidden());
    EXPECT_EQ(map->geometry().left(), 1);
    // A pane left alone keeps a one-pixel margin on both sides: 800 - 2 = 798.
    EXPECT_EQ(map->geometry().width(), 798);
    splitter->ShowPane(0);
    EXPECT_EQ(splitter->Geometry().Bar().left, 200);
    EXPECT_FALSE(tree->isHidden());
    // Hiding the last pane hides the splitter; showing a pane shows it with that pane alone.
    splitter->HidePane(0);
    splitter->HidePane(1);
    EXPECT_FALSE(splitter->IsSplitterVisible());
    splitter->ShowPane(0);
    EXPECT_TRUE(splitter->IsSplitterVisible());
    EXPECT_TRUE(splitter->IsPaneVisible(0));
    EXPECT_FALSE(splitter->IsPaneVisible(1));
}

TEST_F(SplitterTest, DragTheBarAndCollapseButton)
{
    // 205 lies inside the bar, which covers 200 to 209, so the press starts tracking.
    QTest::mousePress(splitter, Qt::LeftButton, {}, QPoint(205, 300));
    EXPECT_EQ(splitter->TrackMode(), 1);
    QTest::mouseMove(splitter, QPoint(405, 300));
    QTest::mouseRelease(splitter, Qt::LeftButton, {}, QPoint(405, 300));
    // The bar's left edge goes to the pointer itself: the 5 pixels between the grab point and the
    // old edge are not kept, or this would be 400.
    EXPECT_EQ(splitter->Geometry().SplitPosition(), 405);
    // 405 plus 10 of bar is 415, plus the one-pixel margin gives 416.
    EXPECT_EQ(map->geometry().left(), 416);

    splitter->ModifyPaneStyle(1, 0, PNS_BAR_BUTTON);
    const SplitRect button = splitter->Geometry().BarButton(1);
    ASSERT_FALSE(button.Empty());
    const QPoint on(button.left + 2, button.top + 2);
    QTest::mousePress(splitter, Qt::LeftButton, {}, on);
    QTest::mouseRelease(splitter, Qt::LeftButton, {}, QPoint(5, 5));  // released elsewhere: nothing
    EXPECT_FALSE(splitter->IsPaneCollapsed(1));
    QTest::mousePress(splitter, Qt::LeftButton, {}, on);
    QTest::mouseRelease(splitter, Qt::LeftButton, {}, on);
    EXPECT_TRUE(splitter->IsPaneCollapsed(1));
    EXPECT_TRUE(map->isHidden());
    // Collapsing the right pane pushes the bar to the far edge, 800 - 10 = 790; toggling back must
    // return it to the dragged position, 405.
    EXPECT_EQ(splitter->Geometry().Bar().left, 790);
    splitter->ToggleCollapse(1);
    EXPECT_EQ(splitter->Geometry().Bar().left, 405);
    EXPECT_FALSE(splitter->grab().isNull());
}

} // namespace

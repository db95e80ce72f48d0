// The map pane: the channel between the document and the board, the drop of the equipment
// tree's drags with mapped coordinates, refused board messages, rebuild on a new file, offscreen.

#include "console/Environment/ui/CMapPane.h"

#include "common/platform/Prompt.h"

#include "console/Environment/ui/BoardView.h"
#include "console/Environment/ui/CEquipView.h"
#include "EnvUiTestSupport.h"
#include "support/TestPaths.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QTest>
#include <QDir>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <thread>

namespace {

using envtest::EnvFixture;
using envtest::Settle;

// c1 placed at (40, 40), gateway g1 under it at (200, 120), e1 and e2 not placed.
void Fill(EnvFixture& f)
{
    f.Set("Collector_List", "c1", "Collector", "Tessaron");
    f.Place("Collector_List", "c1", 40, 40);
    f.Link("Gateway_List", "g1", "Collector", "Collector_List", "c1");
    f.Place("Gateway_List", "g1", 200, 120);
    f.StyleLine("Gateway_List", "g1", "dash", 3, "255");
    f.Set("Equip_List", "e1", "IPAddr", "10.0.0.1");
    f.Set("Equip_List", "e2", "IPAddr", "10.0.0.2");
}

int IdOf(CMapPane& pane, const char* name)
{
    for (const TiXmlElement* e = pane.Document().Unassigned()->FirstChildElement(); e; e = e->NextSiblingElement())
        if (std::string(e->Attribute("name")) == name) {
            int id = -1;
            e->QueryIntAttribute("_id", &id);
            return id;
        }
    return -1;
}

TEST(MapPane, NothingIsSentBeforeTheFirstBuildThenTheBoardShowsTheDocument)
{
    EnvFixture f;
    Fill(f);
    CMapPane pane(f.Login());
    int changed = 0;
    pane.SetChangedHook([&] { ++changed; });
    TiXmlElement zoom("zoom");
    zoom.SetAttribute("value", 200);
    pane.SendToBoard(zoom);
    Settle();
    EXPECT_EQ(pane.Board().Scale(), 100);
    EXPECT_TRUE(pane.RebuildIfChanged());
    EXPECT_EQ(changed, 1);
    Settle();
    ASSERT_EQ(pane.Board().Nodes().size(), 2u);
    EXPECT_FALSE(pane.RebuildIfChanged()); // the file did not change since
    // The scene follows the board's size.
    const auto [w, h] = pane.Board().BoardSize();
    EXPECT_EQ(pane.View()->size(), QSize(w + 60, h + 60)); // with room for the labels
    pane.resize(400, 300);
    pane.show();
    Settle();
    EXPECT_TRUE(pane.grab().save(QDir(TESS_BINARY_DIR).filePath("environment_map_pane.png")));
}

TEST(MapPane, DropIsMappedToBoardCoordinatesUnderZoomAndStored)
{
    EnvFixture f;
    Fill(f);
    CMapPane pane(f.Login());
    pane.Rebuild();
    TiXmlElement zoom("zoom");
    zoom.SetAttribute("value", 200);
    pane.SendToBoard(zoom);
    Settle();
    const int e1 = IdOf(pane, "e1");
    ASSERT_GE(e1, 0);
    // The gateway's symbol at board (200, 120) is at view (400, 240) at 200 %.
    EquipTreeDrag drag{pane.BuildNumber(), e1, 3};
    ASSERT_TRUE(pane.DragOver(drag, QPointF(410, 250)));
    Settle();
    ASSERT_TRUE(pane.Board().DragTarget().has_value());
    EXPECT_TRUE(pane.Board().DragTargetAllowed());
    ASSERT_TRUE(pane.Drop(drag, QPointF(410, 250)));
    Settle();
    const BoardModel::Node* node = pane.Board().Find(e1);
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->parent, nullptr);
    EXPECT_EQ(node->parent->Name(), "g1");
    EXPECT_EQ(IdOf(pane, "e1"), -1); // no longer offered by the tree
    EXPECT_NE(f.FileText().find("e1"), std::string::npos);
    EXPECT_TRUE(f.Env()["Equip_List"]["e1"]["Gateway"].is_link());
    // A drag of an older build is refused.
    EquipTreeDrag stale{pane.BuildNumber() - 1, IdOf(pane, "e2"), 3};
    EXPECT_FALSE(pane.DragOver(stale, QPointF(10, 10)));
    EXPECT_FALSE(pane.Drop(stale, QPointF(10, 10)));
}

// The board widget is only as large as what it shows: an equipment dropped on the empty map
// beside it is refused with the board's message, and nothing is placed.
TEST(MapPane, EquipmentDroppedOnTheEmptyMapBesideTheBoardIsRefusedWithAMessage)
{
    EnvFixture f;
    Fill(f);
    CMapPane pane(f.Login());
    pane.resize(900, 700);
    pane.show();
    pane.Rebuild();
    Settle();
    const int e1 = IdOf(pane, "e1");
    ASSERT_GE(e1, 0);
    ASSERT_LT(pane.View()->width() + 40, pane.viewport()->width());
    std::unique_ptr<QMimeData> mime(MakeEquipTreeMime({pane.BuildNumber(), e1, 3}));
    const QPoint at(pane.viewport()->width() - 20, pane.viewport()->height() - 20);
    QDragEnterEvent enter(at, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pane.viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDragMoveEvent move(at, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pane.viewport(), &move);
    QDropEvent drop(QPointF(at), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pane.viewport(), &drop);
    Settle();
    EXPECT_EQ(f.LastText(), "You can't put an equipment here.");
    EXPECT_EQ(pane.Board().Find(e1), nullptr);
    EXPECT_EQ(IdOf(pane, "e1"), e1);   // still offered by the tree
}

TEST(MapPane, RefusedBoardMessageChangesNothingAndRebuilds)
{
    EnvFixture f;
    Fill(f);
    CMapPane pane(f.Login());
    pane.Rebuild();
    Settle();
    const std::string before = f.FileText();
    const int build = pane.BuildNumber();
    // Messages the board might send that the document refuses: each leaves the file as it was
    // and rebuilds the board from the document.
    const char* refused[] = {
        "<assigned><equipment _id=\"999\" /></assigned>",
        "<assigned><equipment _id=\"x\" /></assigned>",
        "<assigned _target=\"0\" />",
        "<unassigned><collector /></unassigned>",
    };
    int builds = pane.BuildNumber();
    for (const char* text : refused) {
        pane.WriteFromBoard(std::string(text) + std::string(1, '\0'));
        Settle();
        EXPECT_EQ(f.FileText(), before) << text;
        EXPECT_EQ(pane.BuildNumber(), ++builds) << text;
        EXPECT_EQ(pane.Board().Nodes().size(), 2u) << text;
    }
    (void)build;
}

TEST(MapPane, ANewEnvironmentFileRebuilds)
{
    EnvFixture f;
    Fill(f);
    EnvironmentContext& context = f.Login();
    CMapPane pane(context);
    pane.Rebuild();
    Settle();
    const int build = pane.BuildNumber();
    f.Set("Equip_List", "e3", "IPAddr", "10.0.0.3");
    {
        std::ofstream touch(context.file, std::ios::app);
        touch << "\n";
    }
    std::filesystem::last_write_time(context.file,
                                     std::filesystem::last_write_time(context.file) + std::chrono::seconds(1));
    EXPECT_TRUE(pane.RebuildIfChanged());
    EXPECT_EQ(pane.BuildNumber(), build + 1);
    EXPECT_GE(IdOf(pane, "e3"), 0);
}

TEST(MapChannel, DeliversLaterInChunksSplitAtTheNul)
{
    std::vector<std::string> got;
    MapChannel channel([&](const TiXmlElement& e) { got.push_back(e.Value()); });
    TiXmlElement a("reset"), b("unselect");
    channel.Send(a);
    channel.Send(b);
    EXPECT_TRUE(got.empty()); // never inside the sender's call
    channel.Write(std::string(1, '\0'));
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(got, (std::vector<std::string>{"reset", "unselect"}));
    const std::string big = "<update>" + std::string(MapChannel::kChunk * 2, ' ') + "</update>";
    channel.Write(big + std::string(1, '\0'));
    QCoreApplication::processEvents();
    EXPECT_EQ(got.size(), 2u); // the first chunk holds no whole frame yet
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(got.size(), 3u);
}

} // namespace

// A profile that may only view the map: the places the board gives the nodes the document has
// none for are refused and kept on the board, rather than rebuilt and sent again without end;
// a node the user moves is refused in words, recorded once as an attempt and put back where it
// was shown, without a rebuild.
TEST(MapPane, AViewersBoardKeepsItsOwnPlacesAndPutsBackWhatTheUserMoves)
{
    EnvFixture f;
    Fill(f);
    f.Link("Equip_List", "e1", "Collector", "Collector_List", "c1");  // on the map, without a place
    CMapPane pane(f.Login(1));
    pane.resize(600, 400);
    pane.show();
    pane.Rebuild();
    for (int i = 0; i < 20; ++i)
        Settle();
    EXPECT_EQ(pane.BuildNumber(), 1);
    const std::string before = f.FileText();
    ASSERT_EQ(pane.Board().Nodes().size(), 3u);
    const BoardModel::Node* e1 = nullptr;
    for (const auto& node : pane.Board().Nodes())
        if (node->Name() == "e1")
            e1 = node.get();
    ASSERT_NE(e1, nullptr);
    const double x = e1->x, y = e1->y;
    f.history.clear();
    f.prompt.asked.clear();

    QTest::mouseClick(pane.View(), Qt::LeftButton, {}, QPoint(2, 2));
    ASSERT_TRUE(pane.Board().MoveNode(e1->id, 500, 350));  // where no other node is
    EXPECT_NE(e1->x, x);
    for (int i = 0; i < 20; ++i)
        Settle();
    EXPECT_EQ(pane.BuildNumber(), 1);
    EXPECT_EQ(f.FileText(), before);
    EXPECT_EQ(pane.Board().Nodes().size(), 3u);
    EXPECT_EQ(e1->x, x);
    EXPECT_EQ(e1->y, y);
    EXPECT_EQ(f.Texts(), std::vector<std::string>{"Your profile \"admins\" does not allow changes to the equipment \"e1\"."});
    EXPECT_EQ(f.history, (std::vector<envtest::HistoryEntry>{{3, "Equip_List", "e1", ""}}));
}

namespace {

// The board's nodes by name, with their places.
std::map<std::string, std::pair<double, double>> Places(CMapPane& pane)
{
    std::map<std::string, std::pair<double, double>> places;
    for (const auto& node : pane.Board().Nodes())
        places[node->Name()] = {node->x, node->y};
    return places;
}

// Shows its words as a message box does: the event loop runs while it is up.
class ModalLikePrompt : public Prompt {
public:
    int ask(const PromptRequest& request) override
    {
        texts.push_back(request.text);
        for (int i = 0; i < 50; ++i)
            QCoreApplication::processEvents();
        return request.defaultAnswer;
    }
    std::vector<std::string> texts;
};

void ShowBuilt(CMapPane& pane)
{
    pane.resize(600, 400);
    pane.show();
    pane.Rebuild();
    for (int i = 0; i < 20; ++i)
        Settle();
}

} // namespace

// A viewer draws a band round every node and presses Delete: refused in words, recorded once,
// and the board shows every node where it was, without leaving the view.
TEST(MapPane, ARefusedDeleteOfABandLeavesTheMapAsItWas)
{
    EnvFixture f;
    Fill(f);
    f.Link("Equip_List", "e1", "Collector", "Collector_List", "c1");
    CMapPane pane(f.Login(1));
    ShowBuilt(pane);
    const auto before = Places(pane);
    ASSERT_EQ(before.size(), 3u);
    const std::string file = f.FileText();
    f.history.clear();
    f.prompt.asked.clear();

    BoardView* view = pane.View();
    const QSize size = view->size();
    const QPoint from(2, 2), to(view->width() - 2, view->height() - 2);
    QTest::mousePress(view, Qt::LeftButton, {}, from);
    QTest::mouseMove(view, to);
    QTest::mouseRelease(view, Qt::LeftButton, {}, to);
    ASSERT_EQ(pane.Board().Selection().size(), 3u);
    view->setFocus();
    ModalLikePrompt prompt;
    Prompt* previous = installPrompt(&prompt);
    QTest::keyClick(view, Qt::Key_Delete);
    for (int i = 0; i < 20; ++i)
        Settle();
    installPrompt(previous);
    EXPECT_EQ(Places(pane), before);
    EXPECT_EQ(view->size(), size);  // drawn as large as before, not left as the emptied board was
    EXPECT_EQ(f.FileText(), file);
    ASSERT_EQ(prompt.texts.size(), 1u) << ::testing::PrintToString(prompt.texts);
    EXPECT_NE(prompt.texts[0].find("does not allow changes to the "), std::string::npos) << prompt.texts[0];
    EXPECT_EQ(f.history.size(), 1u);
}

// A node moved while the environment's file cannot be written: said with the file, recorded once
// as the attempt, and the node is back where it was.
TEST(MapPane, AMoveThatCannotBeWrittenIsSaidWithItsFileAndPutBack)
{
    EnvFixture f;
    Fill(f);
    CMapPane pane(f.Login());
    ShowBuilt(pane);
    const auto before = Places(pane);
    const BoardModel::Node* c1 = nullptr;
    for (const auto& node : pane.Board().Nodes())
        if (node->Name() == "c1")
            c1 = node.get();
    ASSERT_NE(c1, nullptr);
    const std::string file = f.FileText();
    // The file's place taken by a folder: no write can replace it.
    const std::filesystem::path path = f.Folder() / "tsr_equip.gcf";
    std::filesystem::remove(path);
    std::filesystem::create_directories(path / "blocked");
    f.history.clear();
    f.prompt.asked.clear();

    const QPoint grab(static_cast<int>(c1->x) + 5, static_cast<int>(c1->y) + 5);
    ModalLikePrompt prompt;
    Prompt* previous = installPrompt(&prompt);
    QTest::mousePress(pane.View(), Qt::LeftButton, {}, grab);
    QTest::mouseMove(pane.View(), grab + QPoint(60, 150));
    QTest::mouseRelease(pane.View(), Qt::LeftButton, {}, grab + QPoint(60, 150));
    for (int i = 0; i < 20; ++i)
        Settle();
    installPrompt(previous);
    ASSERT_EQ(prompt.texts.size(), 1u) << ::testing::PrintToString(prompt.texts);
    EXPECT_NE(prompt.texts[0].find(path.string()), std::string::npos) << prompt.texts[0];
    EXPECT_NE(prompt.texts[0].find("\"c1\""), std::string::npos) << prompt.texts[0];
    EXPECT_EQ(f.history, (std::vector<envtest::HistoryEntry>{{3, "Collector_List", "c1", ""}}));
    EXPECT_EQ(Places(pane), before);
}

// Nodes without a stored place are drawn at the same place at every opening of the map, by a
// board of its own each time.
TEST(MapPane, UnplacedNodesKeepTheirPlaceBetweenOpenings)
{
    EnvFixture f;
    Fill(f);
    f.Link("Equip_List", "e1", "Collector", "Collector_List", "c1");
    f.Set("Collector_List", "c2", "Collector", "Tessaron");  // at the top level, never placed
    std::map<std::string, std::pair<double, double>> first;
    for (int opening = 0; opening < 3; ++opening) {
        CMapPane pane(f.Login(1));
        ShowBuilt(pane);
        const auto places = Places(pane);
        ASSERT_EQ(places.size(), 4u);
        if (opening == 0)
            first = places;
        else
            EXPECT_EQ(places, first) << "opening " << opening;
    }
}

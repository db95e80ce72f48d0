// Drawing and printing of the map board, offscreen.

#include "console/Environment/BoardModel.h"
#include "console/Environment/ui/BoardView.h"
#include "support/TestPaths.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QImage>
#include <QMouseEvent>
#include <QKeyEvent>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

// Puts two nodes and their line on the board: collector 0 at (20, 20) and, as its child, equipment
// 1 at (200, 120). Positions are the top left corners of the symbols; the tests take the centres
// 16 further in, at (36, 36) and (216, 136). Color 255 comes out as blue.
void Fill(BoardModel& model)
{
    TiXmlDocument doc;
    doc.Parse("<assigned><collector name=\"alphacoll\" _id=\"0\" status=\"Down\" _posx=\"20\" _posy=\"20\" _lposx=\"0\" _lposy=\"33\">"
              "<equipment name=\"betaequip\" _id=\"1\" status=\"Up\" _style=\"dash\" _thick=\"3\" _color=\"255\" _posx=\"200\" "
              "_posy=\"120\" _lposx=\"0\" _lposy=\"33\"/></collector></assigned>");
    model.Receive(*doc.RootElement());
}

TEST(BoardView, DrawsStatusColoursAndLines)
{
    BoardModel model([](const TiXmlElement&) {}, [](const std::string&) {}, 1);
    Fill(model);
    BoardView view(model);
    view.resize(view.sizeHint());
    QImage image(view.size(), QImage::Format_RGB32);
    view.render(&image);
    EXPECT_EQ(image.pixelColor(36, 36), QColor(225, 40, 40));  // the collector, down
    EXPECT_EQ(image.pixelColor(216, 136), QColor(40, 155, 40)); // the equipment, up
    int blue = 0; // the dashed blue line between them
    // Pixels are counted over the area between the two symbols rather than checked one by one,
    // since a dashed line has gaps whose places depend on the dash pattern.
    for (int x = 60; x < 200; ++x)
        for (int y = 30; y < 140; ++y)
            if (image.pixelColor(x, y).blue() > 200 && image.pixelColor(x, y).red() < 80)
                ++blue;
    EXPECT_GT(blue, 50);
    // A picture of the board for a look by eye, in the build tree.
    EXPECT_TRUE(image.save(QString::fromUtf8(TESS_BINARY_DIR) + "/board_view.png"));
}

TEST(BoardView, PrintsTheLabelsToPdf)
{
    BoardModel model([](const TiXmlElement&) {}, [](const std::string&) {}, 1);
    Fill(model);
    BoardView view(model);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pdf = dir.filePath("board.pdf");
    {
        // The inner scope destroys the writer, which completes the PDF on disk before another
        // program reads it.
        QPdfWriter writer(pdf);
        ASSERT_TRUE(view.PrintTo(writer));
    }
    QProcess tool;
    // The dash makes pdftotext write to its standard output. Finding the names there shows that
    // the labels were printed as text, not as a picture. The program must be on the search path,
    // or the wait fails.
    tool.start("pdftotext", {pdf, "-"});
    ASSERT_TRUE(tool.waitForFinished(30000));
    const QString text = QString::fromUtf8(tool.readAllStandardOutput());
    EXPECT_TRUE(text.contains("alphacoll")) << text.toStdString();
    EXPECT_TRUE(text.contains("betaequip")) << text.toStdString();
}

// Sends one left-button event straight to the widget, handled before the call returns. A release
// reports no button as held, as Qt does for real input, because the button is already up by then.
void Mouse(QWidget& w, QEvent::Type type, QPointF at)
{
    QMouseEvent event(type, at, w.mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &event);
}

void DragFromTo(QWidget& w, QPointF from, QPointF to)
{
    Mouse(w, QEvent::MouseButtonPress, from);
    Mouse(w, QEvent::MouseMove, to);
    Mouse(w, QEvent::MouseButtonRelease, to);
}

TEST(BoardView, MouseDragsNodesSelectsAndDeletes)
{
    std::vector<std::string> sent;
    BoardModel model([&](const TiXmlElement& e) { sent.push_back(e.ValueStr()); }, [](const std::string&) {}, 1);
    Fill(model);
    BoardView view(model);
    view.resize(400, 300);
    // Starts the record afresh, so the list compared below holds the drag's messages alone.
    sent.clear();
    DragFromTo(view, {210, 130}, {260, 230}); // the equipment, grabbed off its corner
    // The grab point was 10 pixels in from the corner on both axes, and that offset is kept: 260 -
    // 10 = 250 and 230 - 10 = 220.
    EXPECT_EQ(model.Find(1)->x, 250);
    EXPECT_EQ(model.Find(1)->y, 220);
    EXPECT_EQ(sent, (std::vector<std::string>{"selected", "update", "size"}));
    sent.clear();
    DragFromTo(view, {150, 200}, {300, 290}); // rubber band around it
    EXPECT_EQ(model.Selection(), std::vector<int>{1});
    DragFromTo(view, {260, 230}, {270, 235}); // the selection moves
    EXPECT_EQ(model.Find(1)->x, 260);
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    // Delete acts on the selection, which the move before it left in place.
    QApplication::sendEvent(&view, &del);
    EXPECT_EQ(model.Find(1), nullptr);
    EXPECT_EQ(sent.back(), "size");
}

TEST(BoardView, ContextMenusAndDoubleClickOnALine)
{
    std::vector<std::string> sent;
    BoardModel model([&](const TiXmlElement& e) { sent.push_back(e.ValueStr()); }, [](const std::string&) {}, 1);
    Fill(model);
    BoardView view(model);
    view.resize(400, 300);
    // ContextItems returns the entries with their texts and actions, so the test can read and run
    // them without opening a menu.
    auto texts = [&](QPointF at) {
        QStringList out;
        for (const auto& item : view.ContextItems(at))
            out << item.text;
        return out;
    };
    EXPECT_EQ(texts({380, 280}), QStringList{});  // no print hook: nothing on the empty board
    bool printed = false;
    view.SetPrintHook([&] { printed = true; });
    EXPECT_EQ(texts({380, 280}), QStringList{"Print"});
    view.ContextItems({380, 280}).front().run();
    EXPECT_TRUE(printed);
    EXPECT_EQ(texts({36, 36}), (QStringList{"Remove", "Auto Placement"}));
    EXPECT_EQ(texts({216, 136}), QStringList{"Remove"}); // an equipment is never placed so
    // (126, 86) is the midpoint between the two centres: (36 + 216) / 2 and (36 + 136) / 2.
    EXPECT_EQ(texts({126, 86}), (QStringList{"Customize", "Remove link"})); // on the line
    sent.clear();
    Mouse(view, QEvent::MouseButtonDblClick, {126, 86});
    EXPECT_EQ(sent, std::vector<std::string>{"link"});
    // The same point gives another menu once the node is selected; its last entry removes the
    // selection.
    model.SelectRect({190, 110, 240, 160});
    EXPECT_EQ(texts({216, 136}), (QStringList{"Unselect", "Remove selected"}));
    view.ContextItems({216, 136}).back().run();
    EXPECT_EQ(model.Find(1), nullptr);
}

// Sends a move with no button held, which is a pointer passing over rather than a drag.
void Hover(QWidget& w, QPointF at)
{
    QMouseEvent event(QEvent::MouseMove, at, w.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &event);
}

TEST(BoardView, AutoPlacementTakesTwoClicksAndShowsTheWedge)
{
    std::vector<std::string> sent;
    BoardModel model([&](const TiXmlElement& e) { sent.push_back(e.ValueStr()); }, [](const std::string&) {}, 1);
    Fill(model);
    BoardView view(model);
    view.resize(400, 300);
    const auto items = view.ContextItems({36, 36});
    ASSERT_EQ(items.size(), 2u);
    items[1].run();
    ASSERT_EQ(view.AutoPlacementNode(), 0);
    sent.clear();
    // Start straight below the collector's centre (36, 36): -90 degrees.
    Mouse(view, QEvent::MouseButtonPress, {36, 136});
    Mouse(view, QEvent::MouseButtonRelease, {36, 136});
    // The first click fixes the start angle and sends nothing; the second, further down, ends the
    // choice and moves the child.
    EXPECT_TRUE(view.AutoPlacementStarted());
    EXPECT_TRUE(sent.empty());
    // The pointer at 0 degrees, 100 pixels away: the quarter wedge below and right shows.
    Hover(view, {136, 36});
    QImage image(view.size(), QImage::Format_RGB32);
    view.render(&image);
    // This point is 20 right of and 60 below the centre, about 63 pixels away at -72 degrees, so
    // it lies within the sweep from -90 to 0 degrees and the radius of 100.
    const QColor inside = image.pixelColor(36 + 20, 36 + 60);
    EXPECT_NE(inside, QColor(Qt::white));
    EXPECT_GT(inside.blue(), inside.red());
    EXPECT_EQ(image.pixelColor(36 + 50, 36 - 30), QColor(Qt::white)); // outside the sweep
    EXPECT_TRUE(image.save(QString::fromUtf8(TESS_BINARY_DIR) + "/board_auto_placement.png"));
    // The second click: the one child goes half-way along the arc, at -45 degrees.
    Mouse(view, QEvent::MouseButtonPress, {136, 36});
    Mouse(view, QEvent::MouseButtonRelease, {136, 36});
    EXPECT_FALSE(view.AutoPlacementNode().has_value());
    EXPECT_EQ(sent, (std::vector<std::string>{"update", "size"}));
    const BoardModel::Node* child = model.Find(1);
    // 100 * cos 45 is 70.7, so both coordinates become 20 + 70.7, rounded to 91. The offset is
    // added to the collector's corner because positions are corners, and y increases because -45
    // degrees points down the screen.
    EXPECT_EQ(child->x, std::round(20 + 100 * std::cos(std::numbers::pi / 4)));
    EXPECT_EQ(child->y, std::round(20 + 100 * std::sin(std::numbers::pi / 4)));
    // Escape gives a choice up; nothing moves.
    ASSERT_TRUE(view.StartAutoPlacement(0));
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&view, &escape);
    EXPECT_FALSE(view.AutoPlacementNode().has_value());
    EXPECT_FALSE(view.StartAutoPlacement(1)); // an equipment
}

TEST(BoardView, TooltipAppearsAfterADelayAndFadesIn)
{
    BoardModel model([](const TiXmlElement&) {}, [](const std::string&) {}, 1);
    Fill(model);
    BoardView view(model);
    view.resize(400, 300);
    view.show();
    Hover(view, {36, 36});
    EXPECT_FALSE(view.Tip()->isVisible()); // not before the delay
    // qWaitFor keeps the event loop running, so the delay and the fade can advance while the test
    // waits.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.Tip()->isVisible(); }, 2000));
    // Read as soon as the tip appears, this catches the fade near its start; full opacity is
    // awaited below.
    EXPECT_LT(view.TipOpacity(), 0.6);
    EXPECT_TRUE(view.Tip()->text().startsWith(" alphacoll")) << view.Tip()->text().toStdString();
    EXPECT_TRUE(view.Tip()->text().contains("  status: Down  "));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.TipOpacity() >= 1.0; }, 2000));
    // Off the node, the tip goes; a press hides it too.
    Hover(view, {380, 280});
    // Leaving the node hides the tip within the event itself, so no wait is needed.
    EXPECT_FALSE(view.Tip()->isVisible());
    Hover(view, {216, 136});
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.Tip()->isVisible(); }, 2000));
    Mouse(view, QEvent::MouseButtonPress, {216, 136});
    EXPECT_FALSE(view.Tip()->isVisible());
    Mouse(view, QEvent::MouseButtonRelease, {216, 136});
}

} // namespace

// Drawing and printing of the map board, offscreen.

#include "console/Environment/BoardModel.h"
#include "console/Environment/ui/BoardView.h"
#include "support/TestPaths.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QKeyEvent>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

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
        QPdfWriter writer(pdf);
        ASSERT_TRUE(view.PrintTo(writer));
    }
    QProcess tool;
    tool.start("pdftotext", {pdf, "-"});
    ASSERT_TRUE(tool.waitForFinished(30000));
    const QString text = QString::fromUtf8(tool.readAllStandardOutput());
    EXPECT_TRUE(text.contains("alphacoll")) << text.toStdString();
    EXPECT_TRUE(text.contains("betaequip")) << text.toStdString();
}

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
    sent.clear();
    DragFromTo(view, {210, 130}, {260, 230}); // the equipment, grabbed off its corner
    EXPECT_EQ(model.Find(1)->x, 250);
    EXPECT_EQ(model.Find(1)->y, 220);
    EXPECT_EQ(sent, (std::vector<std::string>{"selected", "update", "size"}));
    sent.clear();
    DragFromTo(view, {150, 200}, {300, 290}); // rubber band around it
    EXPECT_EQ(model.Selection(), std::vector<int>{1});
    DragFromTo(view, {260, 230}, {270, 235}); // the selection moves
    EXPECT_EQ(model.Find(1)->x, 260);
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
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
    EXPECT_EQ(texts({36, 36}), QStringList{"Remove"});
    EXPECT_EQ(texts({126, 86}), (QStringList{"Customize", "Remove link"})); // on the line
    sent.clear();
    Mouse(view, QEvent::MouseButtonDblClick, {126, 86});
    EXPECT_EQ(sent, std::vector<std::string>{"link"});
    model.SelectRect({190, 110, 240, 160});
    EXPECT_EQ(texts({216, 136}), (QStringList{"Unselect", "Remove selected"}));
    view.ContextItems({216, 136}).back().run();
    EXPECT_EQ(model.Find(1), nullptr);
}

} // namespace

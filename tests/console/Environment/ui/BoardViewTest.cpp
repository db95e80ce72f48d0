// Drawing and printing of the map board, offscreen.

#include "console/Environment/BoardModel.h"
#include "console/Environment/ui/BoardView.h"
#include "support/TestPaths.h"

#include <QImage>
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

} // namespace

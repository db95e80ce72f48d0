// The network map view: the splitter with the tree and the map, its toolbar commands, the
// rebuild when the environment file changed, printing behind the dialog hook, offscreen.

#include "console/Environment/ui/CNetView.h"

#include "console/Environment/ui/BoardView.h"
#include "console/Environment/ui/CBiSplitterWnd.h"
#include "console/Environment/ui/CEquipView.h"
#include "console/Environment/ui/CMapPane.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/frame/ui/ReadOnlyForm.h"
#include "EnvUiTestSupport.h"
#include "support/TestPaths.h"

#include "console/frame/ui/CMyColorDialog.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>

#include <QColorDialog>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using envtest::EnvFixture;
using envtest::Settle;

// Runs the map view against a small configuration and checks what reaches its board, its tree, the
// printer and the stored file. Fill supplies two placed nodes in Paris joined by a styled link,
// plus one equipment in Lyon without a position, and the expected counts and names in the tests
// rest on exactly that. Commands go in by number through OnRoutedCommand, and a modal hook answers
// the dialogs they open. Each test puts the previous hook back, because its lambda refers to the
// test's local variables.
void Fill(EnvFixture& f)
{
    f.Set("Collector_List", "alphacoll", "Collector", "Tessaron");
    f.Set("Collector_List", "alphacoll", "Location", "Paris");
    f.Place("Collector_List", "alphacoll", 40, 40);
    f.Link("Gateway_List", "betagate", "Collector", "Collector_List", "alphacoll");
    f.Set("Gateway_List", "betagate", "Location", "Paris");
    f.Place("Gateway_List", "betagate", 220, 140);
    f.StyleLine("Gateway_List", "betagate", "dot", 4, "16711680");
    f.Set("Equip_List", "loose", "Location", "Lyon");
}

TEST(NetView, BuildsOnUpdateTogglesAssetsLockAndZoom)
{
    EnvFixture f;
    Fill(f);
    CNetView view(f.Login(), nullptr);
    view.resize(700, 400);
    view.OnInitialUpdate();
    view.OnUpdate();
    view.show();
    Settle();
    EXPECT_EQ(view.Map()->BuildNumber(), 1);
    EXPECT_EQ(view.Map()->Board().Nodes().size(), 2u);
    // Paris is set on two entries but listed once, and Lyon is listed although its equipment has
    // no place on the map.
    EXPECT_EQ(view.Locations(), (QStringList{"Lyon", "Paris"}));
    // The tree starts hidden; Assets shows it with the node not placed.
    EXPECT_FALSE(view.Splitter()->IsPaneVisible(0));
    EXPECT_TRUE(view.OnRoutedCommand(18303, ""));
    EXPECT_TRUE(view.Splitter()->IsPaneVisible(0));
    // A single top-level item is expected, since the two placed entries must not be offered in the
    // tree again.
    ASSERT_EQ(view.Tree()->topLevelItemCount(), 1);
    EXPECT_EQ(view.Tree()->topLevelItem(0)->child(0)->text(0), "loose");
    EXPECT_TRUE(view.grab().save(QDir(TESS_BINARY_DIR).filePath("environment_net_view.png")));
    // A second showing without a new file does not rebuild.
    view.OnUpdate();
    EXPECT_EQ(view.Map()->BuildNumber(), 1);
    // Zoom and filter reach the board.
    view.SetZoom(150);
    // Both nodes on the board are in Paris, so this filter has to hide every one of them; the Lyon
    // equipment is not on the board.
    view.SetLocation("Lyon");
    Settle();
    EXPECT_EQ(view.Map()->Board().Scale(), 150);
    for (const auto& node : view.Map()->Board().Nodes())
        EXPECT_FALSE(node->visible) << node->Name();
    view.SetLocation("- All -");
    Settle();
    for (const auto& node : view.Map()->Board().Nodes())
        EXPECT_TRUE(node->visible) << node->Name();
    // Lock disables the board; unlock enables it again.
    view.OnRoutedCommand(18302, "");
    EXPECT_TRUE(view.Locked());
    // The same command number locks and unlocks, so a second call must bring back the first state.
    view.OnRoutedCommand(18302, "");
    EXPECT_FALSE(view.Locked());
    // The style commands open their dialogs (cancelled here).
    std::vector<QString> titles;
    // The hook stands in for running the dialog: it notes the title and returns the result the
    // view will act on. Rejected means that neither command may change a style.
    ModalHook previous = InstallModalHook([&](QDialog& dialog) {
        titles.push_back(dialog.windowTitle());
        return int(QDialog::Rejected);
    });
    view.OnRoutedCommand(18307, "");
    view.OnRoutedCommand(18308, "");
    InstallModalHook(previous);
    EXPECT_EQ(titles, (std::vector<QString>{"Font", "Link configuration"}));
    EXPECT_TRUE(f.Texts().empty());
}

TEST(NetView, PrintGoesThroughTheDialogToThePrinter)
{
    EnvFixture f;
    Fill(f);
    CNetView view(f.Login(), nullptr);
    view.OnUpdate();
    Settle();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pdf = dir.filePath("map.pdf");
    int asked = 0;
    ModalHook previous = InstallModalHook([&](QDialog& dialog) {
        ++asked;
        // Another kind of dialog makes the cast null and is rejected, so the print would not go
        // ahead and the text checks below would fail.
        auto* print = qobject_cast<QPrintDialog*>(&dialog);
        if (!print)
            return int(QDialog::Rejected);
        // The printer belongs to the dialog and has to be redirected before Accepted is returned,
        // as the view prints after that.
        print->printer()->setOutputFormat(QPrinter::PdfFormat);
        print->printer()->setOutputFileName(pdf);
        return int(QDialog::Accepted);
    });
    EXPECT_TRUE(view.OnRoutedCommand(18306, ""));
    Settle();
    InstallModalHook(previous);
    EXPECT_EQ(asked, 1);
    QProcess tool;
    tool.start("pdftotext", {pdf, "-"});
    // This needs the pdftotext program on the machine. If it cannot start, the wait returns false
    // and the test stops here. The "-" argument sends the text to standard output, where it is
    // read below.
    ASSERT_TRUE(tool.waitForFinished(30000));
    const QString text = QString::fromUtf8(tool.readAllStandardOutput());
    EXPECT_TRUE(text.contains("alphacoll")) << text.toStdString();
    EXPECT_TRUE(text.contains("betagate")) << text.toStdString();
}

TEST(NetView, BackgroundIsChosenStoredAndSentToTheBoard)
{
    EnvFixture f;
    Fill(f);
    CNetView view(f.Login(), nullptr);
    view.OnUpdate();
    Settle();
    QString caption;
    ModalHook previous = InstallModalHook([&](QDialog& dialog) {
        caption = dialog.windowTitle();
        auto* colour = qobject_cast<QColorDialog*>(&dialog);
        if (!colour)
            return int(QDialog::Rejected);
        EXPECT_EQ(colour->currentColor(), QColor(255, 255, 255)); // the default
        colour->setCurrentColor(QColor(0x12, 0x34, 0x56));
        return int(QDialog::Accepted);
    });
    EXPECT_TRUE(view.OnRoutedCommand(18301, ""));
    Settle();
    InstallModalHook(previous);
    EXPECT_EQ(caption, "Background color");
    ASSERT_TRUE(view.Map()->Board().Background().has_value());
    // Red is the high byte: the chosen colour (0x12, 0x34, 0x56) becomes 0x123456.
    EXPECT_EQ(*view.Map()->Board().Background(), 0x123456u);
    // The file holds the colour as decimal text, so 0x123456 is looked for as "1193046".
    EXPECT_NE(f.FileText().find(std::to_string(0x123456)), std::string::npos);
    EXPECT_EQ(f.Env()["backgroundColor"].str_value(), std::to_string(0x123456));
}

} // namespace

namespace {

// A profile that may only view the map finds its style dialogs read-only: nothing can be typed
// only to be refused at OK, a line says why, and nothing is stored or said.
TEST(NetView, AViewerSeesTheStyleDialogsReadOnly)
{
    EnvFixture f;
    Fill(f);
    CNetView view(f.Login(1), nullptr);
    view.OnUpdate();
    Settle();
    const std::string before = f.FileText();
    std::vector<std::string> shown;
    // The hook shows the dialog itself, because isVisible is false for the reason line and the
    // colour choosers until their window is shown.
    ModalHook previous = InstallModalHook([&](QDialog& dialog) {
        dialog.show();
        const QLabel* line = ReadOnlyLine(dialog);
        shown.push_back(dialog.windowTitle().toStdString() + ": " +
                        (line && line->isVisible() ? line->text().toStdString() : std::string("editable")));
        // The button text can carry an ampersand for its keyboard shortcut, so it is removed from
        // a copy before the comparison.
        for (QAbstractButton* b : dialog.findChildren<QAbstractButton*>())
            if (b->text().remove('&') == QStringLiteral("OK")) {
                EXPECT_FALSE(b->isEnabled()) << dialog.windowTitle().toStdString();
            }
        // The colour dialog's swatches and pickers change nothing either.
        if (auto* colours = qobject_cast<QColorDialog*>(&dialog)) {
            const QColor before = colours->currentColor();
            int clicked = 0;
            for (QWidget* w : colours->findChildren<QWidget*>())
                if (w->isVisible() && CMyColorDialog::IsColourChooser(*w)) {
                    // Two points are clicked in each chooser, near the corner and in the middle,
                    // so that a chooser reacting in just one area is still caught.
                    for (const QPoint at : {QPoint(5, 5), QPoint(w->width() / 2, w->height() / 2)})
                        QTest::mouseClick(w, Qt::LeftButton, {}, at);
                    ++clicked;
                }
            // Without this minimum the colour check below would also pass if no chooser had been
            // found and clicked.
            EXPECT_GE(clicked, 3);   // the basic colours, the custom colours, the pickers
            EXPECT_EQ(colours->currentColor(), before);
        }
        return int(QDialog::Rejected);
    });
    view.OnRoutedCommand(18301, "");
    view.OnRoutedCommand(18307, "");
    view.OnRoutedCommand(18308, "");
    InstallModalHook(previous);
    // The link style belongs to the gateway entry, so the third reason names "betagate" while the
    // other two speak of the map as a whole.
    const std::vector<std::string> expected = {
        "Background color: Your profile \"admins\" does not allow changing the network map.",
        "Font: Your profile \"admins\" does not allow changing the network map.",
        "Link configuration: Your profile \"admins\" does not allow changing the gateway \"betagate\".",
    };
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(f.FileText(), before);
    EXPECT_TRUE(f.Texts().empty());
}

} // namespace

// The map style dialogs, offscreen: the font dialog, the one-line and the several-lines link
// dialogs with their previews; reached from the map view's toolbar and from a line's
// Customize on the board; values read, changed and stored on OK, nothing changed on Cancel.

#include "console/Environment/ui/CDialogFontCfg.h"
#include "console/Environment/ui/DialogLinkCfg.h"
#include "console/Environment/ui/DialogMultiLinkCfg.h"

#include "console/Environment/ui/BoardView.h"
#include "console/Environment/ui/CBiSplitterWnd.h"
#include "console/Environment/ui/CMapPane.h"
#include "console/Environment/ui/CNetView.h"
#include "console/Environment/ui/MapStyleWidgets.h"
#include "console/frame/ui/CColourPickerXP.h"
#include "console/frame/ui/ColourPalettePopup.h"
#include "console/frame/ui/CMainFrame.h"
#include "console/frame/ui/CPilotdeskGUIDoc.h"
#include "console/frame/ui/ModalRunner.h"
#include "EnvUiTestSupport.h"
#include "support/TestPaths.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QSpinBox>
#include <QToolBar>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

using envtest::EnvFixture;
using envtest::Parse;
using envtest::Settle;

// alpha (collector) holds beta (gateway) and e2; beta holds e1. Ids: alpha 0, beta 1, e1 2, e2 3.
void Fill(EnvFixture& f)
{
    f.Set("Collector_List", "alpha", "Collector", "Tessaron");
    f.Place("Collector_List", "alpha", 40, 40);
    f.Link("Gateway_List", "beta", "Collector", "Collector_List", "alpha");
    f.Place("Gateway_List", "beta", 220, 140);
    // Beta's line to alpha is the one line with a full style of its own, and later tests check
    // against these values. 16711680 is 0xFF0000, read back as red.
    f.StyleLine("Gateway_List", "beta", "dot", 3, "16711680");
    f.Link("Equip_List", "e1", "Gateway", "Gateway_List", "beta");
    f.Place("Equip_List", "e1", 300, 60);
    f.Link("Equip_List", "e2", "Collector", "Collector_List", "alpha");
    f.Place("Equip_List", "e2", 60, 200);
    // A colour without a thickness, so the line to e2 shows what is drawn when no thickness is
    // stored.
    f.Set("Equip_List", "e2", "_color", "255");
}

// Runs `act` with every modal dialog handed to `answer`; returns how many were shown.
template <class Answer, class Act>
int WithDialogs(Answer answer, Act act)
{
    int shown = 0;
    // The hook refers to this call's locals by reference, so it must be taken out again before the
    // function returns. Settle runs while it is still installed, so a dialog that opens only then
    // is counted and answered too.
    ModalHook previous = InstallModalHook([&](QDialog& dialog) {
        ++shown;
        return answer(dialog);
    });
    act();
    Settle();
    InstallModalHook(previous);
    return shown;
}

TEST(MapStyleDialogs, FontDialogReadsChangesAndPreviews)
{
    // "size" and "italic" are left out to check the defaults, and the face is a shortened
    // lower-case name that the dialog has to match to an installed one.
    const TiXmlElement config = Parse("<config backgroundColor=\"16777215\" font=\"dejavu s\" color=\"255\" "
                                      "bold=\"true\"/>");
    FontStyleEdit edit(config);
    CDialogFontCfg dialog(edit);
    EXPECT_EQ(dialog.windowTitle(), "Font");
    EXPECT_EQ(dialog.SizeSpin()->value(), 10); // no "size": 10 points
    EXPECT_EQ(dialog.SizeSpin()->minimum(), 5);
    EXPECT_EQ(dialog.SizeSpin()->maximum(), 40);
    EXPECT_TRUE(dialog.BoldBox()->isChecked());
    EXPECT_FALSE(dialog.ItalicBox()->isChecked());
    // The stored number has blue in its low byte: 255 is 0x0000FF, so red 0, green 0, blue 255.
    EXPECT_EQ(dialog.ColourButton()->GetColour(), MakeColourRef(0, 0, 255));
    ASSERT_GT(dialog.FontBox()->count(), 0);
    // The first face beginning with the stored one is taken over at once.
    EXPECT_TRUE(dialog.FontBox()->currentText().startsWith("DejaVu S", Qt::CaseInsensitive))
        << dialog.FontBox()->currentText().toStdString();
    EXPECT_EQ(edit.Font(), dialog.FontBox()->currentText().toStdString());
    // The preview shows the label in the edited format.
    PreviewBoard& preview = dialog.Preview()->Model();
    ASSERT_EQ(preview.Board().Nodes().size(), 1u);
    EXPECT_EQ(preview.Board().Nodes()[0]->Name(), "Equipment label");
    EXPECT_EQ(preview.Board().Scale(), 200);
    EXPECT_EQ(preview.Board().LabelFormat().at("bold"), "true");
    dialog.ItalicBox()->setChecked(true);
    dialog.BoldBox()->setChecked(false);
    dialog.SizeSpin()->setValue(22);
    // Emitting the button's signal stands for a choice in the palette, so no popup has to be
    // opened.
    emit dialog.ColourButton()->selectionChanged(MakeColourRef(0, 128, 0));
    EXPECT_EQ(preview.Board().LabelFormat().at("italic"), "true");
    EXPECT_EQ(preview.Board().LabelFormat().at("bold"), "false");
    EXPECT_EQ(preview.Board().LabelFormat().at("size"), "22");
    // Green 128 is 0x80 in the middle byte: 0x008000, stored as the decimal text "32768".
    EXPECT_EQ(preview.Board().LabelFormat().at("color"), std::to_string(0x008000));
    // The edit object follows the widgets at once, with no OK pressed, so whoever runs the dialog
    // must itself decide whether to store the result.
    EXPECT_STREQ(edit.Edited().Attribute("size"), "22");
    EXPECT_TRUE(dialog.grab().save(QDir(TESS_BINARY_DIR).filePath("environment_font_dialog.png")));
}

TEST(MapStyleDialogs, LinkDialogReadsChangesAndPreviews)
{
    const TiXmlElement parent = Parse("<collector name=\"p\" _id=\"0\"/>");
    // The line's style is kept on the child node, not on the parent. "dot" is entry 2 of the style
    // box, after solid at 0 and dashed at 1.
    const TiXmlElement child = Parse("<gateway name=\"c\" _id=\"1\" _style=\"dot\" _thick=\"3\" _color=\"16711680\"/>");
    LinkStyleEdit edit(parent, child, Parse("<config size=\"14\"/>"));
    CDialogLinkCfg dialog(edit);
    EXPECT_EQ(dialog.windowTitle(), "Link configuration");
    EXPECT_EQ(dialog.StyleBox()->currentIndex(), 2);
    EXPECT_EQ(dialog.StyleBox()->itemText(1), "Dashed");
    EXPECT_EQ(dialog.ThicknessSpin()->value(), 3);
    EXPECT_EQ(dialog.ThicknessSpin()->maximum(), 10);
    EXPECT_EQ(dialog.ColourButton()->GetColour(), MakeColourRef(255, 0, 0));
    PreviewBoard& preview = dialog.Preview()->Model();
    // A line needs both its ends, so the preview holds the parent and the child; id 1 below is the
    // child, which carries the style.
    ASSERT_EQ(preview.Board().Nodes().size(), 2u);
    dialog.StyleBox()->setCurrentIndex(1);
    dialog.ThicknessSpin()->setValue(7);
    // The font test sends selectionChanged; here selectionConfirmed is sent, and it must reach the
    // preview and the edited child just the same.
    emit dialog.ColourButton()->selectionConfirmed(MakeColourRef(0, 0, 255));
    const LineStyle style = GetLineStyle(*preview.Board().Find(1)->xml);
    EXPECT_EQ(style.kind, LineStyle::Kind::Dash);
    EXPECT_EQ(style.thickness, 7);
    EXPECT_EQ(style.colour, 0x0000FFu);
    EXPECT_STREQ(edit.Child().Attribute("_style"), "dash");
    EXPECT_TRUE(dialog.grab().save(QDir(TESS_BINARY_DIR).filePath("environment_link_dialog.png")));
}

TEST(MapStyleDialogs, FontFromTheToolbarIsStoredOnOkOnly)
{
    EnvFixture f;
    Fill(f);
    CNetView view(f.Login(), nullptr);
    view.OnUpdate();
    Settle();
    // Taken after the first OnUpdate, so that anything written while the map is built does not
    // count as a change made by the dialog.
    const std::string before = f.FileText();
    // Cancel: nothing changes, though the dialog's values were changed.
    EXPECT_EQ(WithDialogs(
                  [](QDialog& d) {
                      auto* font = dynamic_cast<CDialogFontCfg*>(&d);
                      EXPECT_NE(font, nullptr);
                      // The ASSERT macros return without a value and so cannot be used in a lambda
                      // that returns int; a failed cast is reported by EXPECT and then stepped
                      // around.
                      if (font)
                          font->ItalicBox()->setChecked(true);
                      return int(QDialog::Rejected);
                  },
                  [&] { view.OnRoutedCommand(18307, ""); }),
              1);
    EXPECT_EQ(f.FileText(), before);
    // The fixture's format has no "italic" key at all, so after Cancel the key must be absent, not
    // merely "false".
    EXPECT_EQ(view.Map()->Board().LabelFormat().count("italic"), 0u);
    // OK: the root's keys, the file and the board's labels take the new format.
    WithDialogs(
        [](QDialog& d) {
            auto* font = dynamic_cast<CDialogFontCfg*>(&d);
            if (!font)
                return int(QDialog::Rejected);
            font->ItalicBox()->setChecked(true);
            font->SizeSpin()->setValue(18);
            return int(QDialog::Accepted);
        },
        [&] { view.OnRoutedCommand(18307, ""); });
    // The new format is checked in three places, the environment's root, the file and the live
    // board, since OK has to update them all together.
    EXPECT_EQ(f.Env()["italic"].str_value(), "true");
    EXPECT_EQ(f.Env()["size"].str_value(), "18");
    EXPECT_NE(f.FileText(), before);
    EXPECT_EQ(view.Map()->Board().LabelFormat().at("italic"), "true");
    EXPECT_EQ(view.Map()->Board().LabelFormat().at("size"), "18");
    // Its own write does not rebuild the map at the next showing.
    view.OnUpdate();
    // Still 1, the build made by the first OnUpdate: a rebuild after the dialog's own write would
    // raise the number.
    EXPECT_EQ(view.Map()->BuildNumber(), 1);
}

TEST(MapStyleDialogs, CustomizeOnTheBoardEditsThatLine)
{
    EnvFixture f;
    Fill(f);
    CNetView view(f.Login(), nullptr);
    view.OnUpdate();
    Settle();
    const std::string before = f.FileText();
    auto cancel = [](QDialog& d) {
        EXPECT_NE(dynamic_cast<CDialogLinkCfg*>(&d), nullptr);
        if (auto* link = dynamic_cast<CDialogLinkCfg*>(&d))
            link->ThicknessSpin()->setValue(9);
        return int(QDialog::Rejected);
    };
    // Id 1 is beta, so this is its line to alpha. The count of 1 also proves that the dialog
    // really opened; without it the unchanged file would prove nothing.
    EXPECT_EQ(WithDialogs(cancel, [&] { view.Map()->Board().CustomizeLink(1); }), 1);
    EXPECT_EQ(f.FileText(), before);
    // The board's own node must keep 3 even though the dialog was showing 9 when it was cancelled.
    EXPECT_STREQ(view.Map()->Board().Find(1)->xml->Attribute("_thick"), "3");
    auto restyle = [](QDialog& d) {
        auto* link = dynamic_cast<CDialogLinkCfg*>(&d);
        if (!link)
            return int(QDialog::Rejected);
        // The dialog opens on the line's own style.
        EXPECT_EQ(link->StyleBox()->currentIndex(), 2);
        // 3 and not 9: nothing from the cancelled dialog is carried into the next one.
        EXPECT_EQ(link->ThicknessSpin()->value(), 3);
        link->ThicknessSpin()->setValue(6);
        link->StyleBox()->setCurrentIndex(0);
        emit link->ColourButton()->selectionChanged(MakeColourRef(0, 0, 255));
        return int(QDialog::Accepted);
    };
    EXPECT_EQ(WithDialogs(restyle, [&] { view.Map()->Board().CustomizeLink(1); }), 1);
    GodNode& beta = f.Entry("Gateway_List", "beta");
    EXPECT_EQ(beta["_thick"].str_value(), "6");
    EXPECT_EQ(beta["_style"].str_value(), "solid");
    EXPECT_EQ(beta["_color"].str_value(), std::to_string(0x0000FF));
    EXPECT_EQ(beta["_posx"].str_value(), "220"); // the preview's positions never reach it
    const LineStyle drawn = GetLineStyle(*view.Map()->Board().Find(1)->xml);
    EXPECT_EQ(drawn.thickness, 6);
    EXPECT_EQ(drawn.colour, 0x0000FFu);
    // The board's copy keeps its place as well, so restyling a line never moves the node that
    // carries it.
    EXPECT_EQ(view.Map()->Board().Find(1)->x, 220);
}

TEST(MapStyleDialogs, LinkCommandChoosesBetweenNoLineOneLineAndSeveral)
{
    EnvFixture f;
    Fill(f);
    CNetView view(f.Login(), nullptr);
    view.OnUpdate();
    Settle();
    BoardModel& board = view.Map()->Board();
    // Two nodes without a line between them.
    ASSERT_TRUE(board.SelectRect({35, 195, 100, 240})); // e2
    Settle();
    EXPECT_EQ(view.Selection(), (std::set<int>{3}));
    // The count of 0 shows that no dialog opened; the command answers with the message checked
    // below.
    EXPECT_EQ(WithDialogs([](QDialog&) { return int(QDialog::Rejected); }, [&] { view.OnRoutedCommand(18308, ""); }),
              0);
    EXPECT_EQ(f.LastText(), "No link to customize !!!");
    // One line between the selected nodes: the one-line dialog at once.
    ASSERT_TRUE(board.SelectRect({210, 40, 340, 180})); // beta and e1
    Settle();
    EXPECT_EQ(view.Selection(), (std::set<int>{1, 2}));
    QString kind;
    WithDialogs(
        [&](QDialog& d) {
            // The class name is copied into a QString here because the dialog should not be
            // touched once the command has returned.
            kind = d.metaObject()->className();
            return int(QDialog::Rejected);
        },
        [&] { view.OnRoutedCommand(18308, ""); });
    EXPECT_EQ(kind, "CDialogLinkCfg");
    // Nothing selected: every line; the thickness alone set on two ticked lines.
    board.ClearSelection();
    Settle();
    EXPECT_TRUE(view.Selection().empty());
    const std::string before = f.FileText();
    QStringList rows;
    auto thickness = [&](QDialog& d) {
        auto* multi = dynamic_cast<CDialogMultiLinkCfg*>(&d);
        if (!multi)
            return int(QDialog::Rejected);
        QTreeWidget* list = multi->List();
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            rows << list->topLevelItem(i)->text(1) + ">" + list->topLevelItem(i)->text(2);
        // Nothing ticked: OK says so and the dialog stays open.
        multi->OnOK();
        // A QDialog's result starts as Rejected, so this shows that the first OnOK did not accept.
        EXPECT_EQ(multi->result(), int(QDialog::Rejected));
        multi->SelectAll(true);
        list->topLevelItem(1)->setCheckState(0, Qt::Unchecked); // alpha > e2 stays as it is
        // Row 2 is unticked first so that the click sent next has something to turn on. Rows 0 and
        // 2 end up ticked: beta's line and e1's.
        list->topLevelItem(2)->setCheckState(0, Qt::Unchecked);
        emit list->itemClicked(list->topLevelItem(2), 1); // a click on a name ticks too
        // Only the thickness is chosen; style and colour stay without a choice, and the checks on
        // beta further down show that such values are not written.
        multi->ThicknessSpin()->setValue(4);
        multi->OnOK();
        // The answer is the dialog's own result, so the command goes on only if the second OnOK
        // accepted.
        return multi->result();
    };
    EXPECT_EQ(WithDialogs(thickness, [&] { view.OnRoutedCommand(18308, ""); }), 1);
    EXPECT_EQ(rows, (QStringList{"alpha>beta", "alpha>e2", "beta>e1"}));
    // The message of the first OnOK is still the last one, so the second OnOK went through without
    // a complaint.
    EXPECT_EQ(f.Texts().back(), "No link selected !!!");
    EXPECT_EQ(f.Entry("Gateway_List", "beta")["_thick"].str_value(), "4");
    EXPECT_EQ(f.Entry("Gateway_List", "beta")["_style"].str_value(), "dot"); // left as it was
    EXPECT_EQ(f.Entry("Gateway_List", "beta")["_color"].str_value(), "16711680");
    EXPECT_EQ(f.Entry("Equip_List", "e1")["_thick"].str_value(), "4");
    // The unticked line must not gain the key at all; the board then draws it with a thickness of
    // 1.
    EXPECT_EQ(f.Entry("Equip_List", "e2").find_child("_thick"), nullptr);
    EXPECT_EQ(GetLineStyle(*board.Find(2)->xml).thickness, 4);
    EXPECT_EQ(GetLineStyle(*board.Find(3)->xml).thickness, 1);
    // Reset clears every choice; Cancel stores nothing.
    const std::string after = f.FileText();
    EXPECT_NE(after, before);
    WithDialogs(
        [](QDialog& d) {
            auto* multi = dynamic_cast<CDialogMultiLinkCfg*>(&d);
            if (!multi)
                return int(QDialog::Rejected);
            multi->SelectAll(true);
            multi->ThicknessSpin()->setValue(8);
            multi->StyleBox()->setCurrentIndex(1);
            multi->Reset();
            // These are the values for no choice: thickness 0, style index -1 and the automatic
            // colour.
            EXPECT_EQ(multi->ThicknessSpin()->value(), 0);
            EXPECT_EQ(multi->StyleBox()->currentIndex(), -1);
            EXPECT_EQ(multi->ColourButton()->GetColour(), kAutomaticColour);
            EXPECT_EQ(multi->List()->topLevelItem(0)->checkState(0), Qt::Unchecked);
            // Reset has just cleared everything, so lines are ticked and a thickness is set once
            // more; otherwise Cancel would have nothing to throw away.
            multi->SelectAll(true);
            multi->ThicknessSpin()->setValue(8);
            return int(QDialog::Rejected);
        },
        [&] { view.OnRoutedCommand(18308, ""); });
    EXPECT_EQ(f.FileText(), after);
}

TEST(MapStyleDialogs, ToolbarBoxesSitInTheirSlotsAndTogglesShowPressed)
{
    EnvFixture f;
    Fill(f);
    f.Set("Collector_List", "alpha", "Location", "Paris");
    CMainFrame frame;
    auto* view = new CNetView(f.Login(), frame.RightPane());
    // The order matters for what follows: the view is set up, then swapped into the frame's
    // document, and only then updated, so that the toolbar of the frame is there to be filled.
    view->OnInitialUpdate();
    frame.Document().SwapView(view);
    frame.resize(1000, 600);
    view->OnUpdate();
    Settle();
    QToolBar* bar = frame.ToolBarSlot(2);
    ASSERT_NE(bar, nullptr);
    // Assets, Location, Zoom, Font, Background, Lock, Print, Link.
    const QList<QAction*> actions = bar->actions();
    // An ASSERT, because the fixed positions used below would read past the end of a shorter list.
    ASSERT_EQ(actions.size(), 8);
    EXPECT_EQ(actions[0], frame.ToolbarAction(2, 18303));
    // The toolbar holds a widget for the slot and the combo box sits inside it, hence the search
    // among that widget's children.
    EXPECT_EQ(bar->widgetForAction(actions[1])->findChild<QComboBox*>(), view->LocationBox());
    EXPECT_EQ(bar->widgetForAction(actions[2])->findChild<QComboBox*>(), view->ZoomBox());
    EXPECT_EQ(actions[3], frame.ToolbarAction(2, 18307));
    // These two commands must have no plain button, as the Location and Zoom slots hold the boxes
    // instead.
    EXPECT_EQ(frame.ToolbarAction(2, 18304), nullptr);
    EXPECT_EQ(frame.ToolbarAction(2, 18305), nullptr);
    EXPECT_EQ(view->LocationBox()->itemText(0), "- All -");
    EXPECT_EQ(view->ZoomBox()->currentText(), "100%");
    EXPECT_TRUE(bar->grab().save(QDir(TESS_BINARY_DIR).filePath("environment_map_toolbar.png")));
    QAction* assets = frame.ToolbarAction(2, 18303);
    QAction* lock = frame.ToolbarAction(2, 18302);
    ASSERT_TRUE(assets && lock);
    EXPECT_TRUE(assets->isCheckable());
    EXPECT_FALSE(assets->isChecked());
    assets->trigger(); // through the frame's routing to the view
    // Pane and button are checked as a pair, because the pressed look has to follow the view's
    // state and not merely the click.
    EXPECT_TRUE(view->Splitter()->IsPaneVisible(0));
    EXPECT_TRUE(assets->isChecked());
    assets->trigger();
    EXPECT_FALSE(assets->isChecked());
    lock->trigger();
    // The same holds for the lock: the view's flag and the button must agree after each trigger.
    EXPECT_TRUE(view->Locked());
    EXPECT_TRUE(lock->isChecked());
    lock->trigger();
    EXPECT_FALSE(lock->isChecked());
    // A second showing lays the boxes out again in the same places.
    view->OnUpdate();
    Settle();
    // Still 8: the second update must reuse the slots and not add a second set of boxes.
    EXPECT_EQ(bar->actions().size(), 8);
    EXPECT_EQ(bar->widgetForAction(bar->actions()[2])->findChild<QComboBox*>(), view->ZoomBox());
}

} // namespace

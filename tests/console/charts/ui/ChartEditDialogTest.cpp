// "Chart Edit" driven with the mouse and the keyboard: the Delete key in the contents removes
// the graph of the selected row, the focus on the contents offers "<< Remove", the group box of
// the colour and width follows the list last chosen in, a header click sorts the rows with the
// case ignored; for a profile that may not change the chart the dialog shows it read-only and
// neither the buttons nor the keys change it.
#include "common/config/GodNode.h"
#include "common/platform/Prompt.h"
#include "console/charts/ui/CChartEditDlg.h"
#include "console/charts/ui/QPainterCanvas.h"
#include "console/frame/ui/CColourPickerXP.h"
#include "console/frame/ui/ColourPalettePopup.h"
#include "console/frame/ui/ReadOnlyForm.h"
#include "tests/console/charts/ChartTestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace chart_test;

namespace {

class ChartEditDialog : public ::testing::Test {
protected:
    tess_test::ScratchResultFolder folder{"chartedit"};
    ScriptedPrompt prompt;
    PromptGuard guard{prompt};
    GodTree god{"superusers"};
    GodNode* graph = &god["graph"];
    ImageChartHost host{1200, 700};
    std::unique_ptr<ChartTable> table;
    CViewChartDrv* chart = nullptr;
    std::unique_ptr<CChartEditDlg> dialog;

    void SetUp() override
    {
        fs::create_directories(folder.path() / "Charts");
        // Declared graphs whose names differ in case.
        for (const char* name : {"c", "B", "a"}) {
            WriteGraph(folder.path() / (std::string(name) + ".grf"), {{1700000000, 1}, {1700000060, 2}});
            WriteDefinition(folder.path() / (std::string(name) + ".ini"), GRAPH_DECIMAL);
            GodNode& entry = (*graph)["Graph_List"][name];
            entry["File"].set_str((folder.path() / (std::string(name) + ".grf")).string());
            entry["Type"].set_int(GRAPH_DECIMAL);
        }
        (*graph)["Chart_List"].make_smp();
        god.set_right("viewers", 2);
        for (GodNode* n : {graph, &(*graph)["Chart_List"], &(*graph)["Graph_List"]})
            n->set_right("viewers", 1);
        table = std::make_unique<ChartTable>(host, ChartEnvironment{folder.path(), graph, nullptr});
        SetChartColumns((1110 - 90) / 3 - 1);
        table->SetPlotSize(1110, 650);
        chart = table->AddChart("fwchart");
        chart->InitChart(0xFFFFFF, 0);
    }
    void TearDown() override
    {
        dialog.reset();
        table.reset();
        god.clear();
    }

    void Open()
    {
        dialog = std::make_unique<CChartEditDlg>(*chart, table->Environment(), std::function<void()>{});
        dialog->show();
        dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    }
    QPushButton* Button(const QString& text) const
    {
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            if (b->text() == text)
                return b;
        return nullptr;
    }
    QGroupBox* Group(const QString& title) const
    {
        for (QGroupBox* g : dialog->findChildren<QGroupBox*>())
            if (g->title() == title)
                return g;
        return nullptr;
    }
    void ClickGraph(const QString& name)
    {
        QListWidget* list = dialog->GraphList();
        const auto items = list->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1) << name.toStdString();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(items[0]).center());
    }
    void ClickRow(int row)
    {
        QTableWidget* contents = dialog->Contents();
        QTest::mouseClick(contents->viewport(), Qt::LeftButton, {},
                          contents->visualRect(contents->model()->index(row, 0)).center());
    }
    QStringList Labels() const
    {
        QStringList out;
        for (int r = 0; r < dialog->Contents()->rowCount(); ++r)
            out << dialog->Contents()->item(r, 0)->text();
        return out;
    }
    // The three graphs added with "Add >>", in the order c, B, a.
    void AddAll()
    {
        for (const char* name : {"c", "B", "a"}) {
            ClickGraph(QString::fromLatin1(name));
            QTest::mouseClick(Button(QStringLiteral("Add >>")), Qt::LeftButton);
        }
        ASSERT_EQ(Labels(), (QStringList{"c:1", "B:1", "a:1"}));
    }
    // Whether the colour and width are shown inside `group`, and it alone is shown.
    static bool HoldsTheProperties(QGroupBox* shown, QGroupBox* hidden, const CChartEditDlg& d)
    {
        return shown->isVisible() && !hidden->isVisible() && shown->isAncestorOf(d.GraphColour()) &&
               shown->isAncestorOf(d.WidthBox()) && d.GraphColour()->isVisible();
    }
};

}  // namespace

TEST_F(ChartEditDialog, TheDeleteKeyInTheContentsRemovesTheGraphOfTheSelectedRow)
{
    Open();
    AddAll();
    ASSERT_EQ(chart->graphCount, 3);
    ClickRow(1);
    ASSERT_TRUE(dialog->Contents()->hasFocus());
    QTest::keyClick(dialog->Contents(), Qt::Key_Delete);
    EXPECT_EQ(Labels(), (QStringList{"c:1", "a:1"}));
    ASSERT_EQ(chart->graphCount, 2);
    EXPECT_EQ(chart->graphs[0]->name, "c");
    EXPECT_EQ(chart->graphs[1]->name, "a");
    // The row now at the place of the removed one is selected: Delete again removes it.
    EXPECT_EQ(dialog->Contents()->currentRow(), 1);
    QTest::keyClick(dialog->Contents(), Qt::Key_Delete);
    EXPECT_EQ(Labels(), (QStringList{"c:1"}));
    EXPECT_EQ(chart->graphCount, 1);
}

TEST_F(ChartEditDialog, ThePropertiesGroupFollowsTheListChosenIn)
{
    Open();
    QGroupBox* listGroup = Group(QStringLiteral("Graph List Properties"));
    QGroupBox* chartGroup = Group(QStringLiteral("Chart Graph Properties"));
    ASSERT_NE(listGroup, nullptr);
    ASSERT_NE(chartGroup, nullptr);
    EXPECT_TRUE(HoldsTheProperties(listGroup, chartGroup, *dialog));
    AddAll();
    EXPECT_TRUE(HoldsTheProperties(listGroup, chartGroup, *dialog));

    // A graph of the chart: its own colour and width in "Chart Graph Properties".
    chart->graphs[2]->colour = 0x00AA00;
    chart->graphs[2]->width = 3;
    ClickRow(2);
    EXPECT_TRUE(HoldsTheProperties(chartGroup, listGroup, *dialog));
    QApplication::processEvents();
    EXPECT_EQ(listGroup->geometry(), chartGroup->geometry()) << "the two groups share their place";
    EXPECT_EQ(dialog->GraphColour()->GetColour(), 0x00AA00u);
    EXPECT_EQ(dialog->WidthBox()->currentText(), "3");
    EXPECT_TRUE(Button(QStringLiteral("<< Remove"))->isEnabled());
    EXPECT_FALSE(Button(QStringLiteral("Add >>"))->isEnabled());

    // Back to the list: "Graph List Properties", no row of the chart selected.
    ClickGraph(QStringLiteral("B"));
    EXPECT_TRUE(HoldsTheProperties(listGroup, chartGroup, *dialog));
    EXPECT_TRUE(dialog->Contents()->selectedItems().isEmpty());
    EXPECT_FALSE(Button(QStringLiteral("<< Remove"))->isEnabled());
    EXPECT_TRUE(Button(QStringLiteral("Add >>"))->isEnabled());
}

TEST_F(ChartEditDialog, TheFocusOnTheContentsOffersRemove)
{
    Open();
    AddAll();
    ClickGraph(QStringLiteral("a"));
    ASSERT_FALSE(Button(QStringLiteral("<< Remove"))->isEnabled());
    // A click below the last row: the contents get the focus, no row is chosen.
    QTableWidget* contents = dialog->Contents();
    QTest::mouseClick(contents->viewport(), Qt::LeftButton, {}, QPoint(10, contents->viewport()->height() - 5));
    ASSERT_TRUE(contents->hasFocus());
    EXPECT_TRUE(Button(QStringLiteral("<< Remove"))->isEnabled());
    EXPECT_FALSE(Button(QStringLiteral("Add >>"))->isEnabled());
    // Without a selected row Remove removes nothing.
    QTest::mouseClick(Button(QStringLiteral("<< Remove")), Qt::LeftButton);
    EXPECT_EQ(chart->graphCount, 3);
    EXPECT_EQ(Labels().size(), 3);
}

TEST_F(ChartEditDialog, AHeaderClickSortsTheRowsIgnoringCaseAlwaysAscending)
{
    Open();
    AddAll();
    QHeaderView* header = dialog->Contents()->horizontalHeader();
    for (int click = 0; click < 2; ++click) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(0) + 5, header->height() / 2));
        EXPECT_EQ(Labels(), (QStringList{"a:1", "B:1", "c:1"})) << "click " << click;
    }
    // The rows still name their graphs: Delete on "B:1" removes B.
    ClickRow(1);
    QTest::keyClick(dialog->Contents(), Qt::Key_Delete);
    ASSERT_EQ(chart->graphCount, 2);
    EXPECT_EQ(chart->FindGraph("B"), -1);
    EXPECT_EQ(Labels(), (QStringList{"a:1", "c:1"}));
}

// A profile that may only view the chart: the dialog says why, and neither "<< Remove", the
// Delete key, "Add >>", a double click on a graph nor "Apply" changes the chart.
TEST_F(ChartEditDialog, AViewerSeesTheChartReadOnly)
{
    Open();
    AddAll();
    chart->background = 0xFFFFFF;
    dialog.reset();
    god.set_user("viewers");
    Open();
    QLabel* line = ReadOnlyLine(*dialog);
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(line->text(), "Your profile \"viewers\" does not allow changing the chart \"fwchart\".");
    EXPECT_TRUE(dialog->SourceBox()->isEnabled()) << "the graphs of each source may still be looked at";

    ClickRow(0);
    EXPECT_FALSE(Button(QStringLiteral("<< Remove"))->isEnabled());
    EXPECT_FALSE(Button(QStringLiteral("Apply"))->isEnabled());
    QTest::mouseClick(Button(QStringLiteral("<< Remove")), Qt::LeftButton);
    dialog->Contents()->setFocus();
    QTest::keyClick(dialog->Contents(), Qt::Key_Delete);
    EXPECT_FALSE(Button(QStringLiteral("<< Remove"))->isEnabled()) << "the focus offers nothing";
    ClickGraph(QStringLiteral("a"));
    EXPECT_FALSE(Button(QStringLiteral("Add >>"))->isEnabled());
    QListWidget* list = dialog->GraphList();
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {},
                       list->visualItemRect(list->findItems(QStringLiteral("a"), Qt::MatchExactly)[0]).center());
    // Called as a handler forgetting the state would: nothing changes either.
    dialog->Remove();
    dialog->Add();
    dialog->BackgroundColour()->SetColour(0x00FFFF);
    dialog->Apply();
    EXPECT_EQ(chart->graphCount, 3);
    EXPECT_EQ(chart->splitCount, 3);
    EXPECT_EQ(Labels(), (QStringList{"c:1", "B:1", "a:1"}));
    EXPECT_EQ(chart->background, 0xFFFFFFu);
    EXPECT_TRUE(prompt.asked.empty());
    EXPECT_TRUE(Button(QStringLiteral("Close"))->isEnabled());
}

// The chart window offscreen: chart tabs (64 and no more, closing tabs), the
// run timer, Save As, the chart list, Slider Values, the chart dialogs, the
// graph list, and a screenshot of a four-split chart for a person to look at.
#include "common/config/GodNode.h"
#include "common/platform/Prompt.h"
#include "common/platform/SettingsStore.h"
#include "console/charts/ChartWindowModel.h"
#include "console/charts/GraphListModel.h"
#include "console/frame/ui/CHtmlPageView.h"
#include "console/charts/ui/CChartEditDlg.h"
#include "console/charts/ui/CChartSaveAsDlg.h"
#include "console/charts/ui/CDefaultProfileDlg.h"
#include "console/charts/ui/CDeleteSplitDlg.h"
#include "console/charts/ui/CGotoDateDlg.h"
#include "console/charts/ui/CGotoValueDlg.h"
#include "console/charts/ui/CGraphEditDlg.h"
#include "console/charts/ui/CGraphLV.h"
#include "console/charts/ui/CSliderValuesDlg.h"
#include "console/charts/ui/CSplitPropertiesDlg.h"
#include "console/charts/ui/CSplitTypeDlg.h"
#include "console/charts/ui/CViewChart.h"
#include "console/charts/ui/ChartsModule.h"
#include "console/frame/ui/NavViewRegistry.h"
#include "console/charts/ui/QPainterCanvas.h"
#include "console/frame/ui/CColourPickerXP.h"
#include "console/frame/ui/ColourPalettePopup.h"
#include "console/frame/CommandIds.h"
#include "console/frame/ui/CMainFrame.h"
#include "console/frame/ui/CPilotdeskGUIDoc.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/results/CaptureSet.h"
#include "console/results/CaptureStream.h"
#include "support/TestPaths.h"
#include "tests/console/charts/ChartTestSupport.h"
#include "tests/console/results/CaptureTestSupport.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QTabBar>
#include <QTableWidget>
#include <QTimeEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using namespace chart_test;

namespace {

// Written in binary mode so that the CR LF pairs in the texts reach the disk unchanged on every
// platform. Parent folders are made as needed and an existing file is replaced.
void WriteText(const fs::path& file, const std::string& text)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// Each test gets a shown chart window over a scratch folder. Message boxes go to the scripted
// prompt and modal dialogs to onModal, so nothing waits for a person. The environment source and
// the modal hook are process-wide, which is why SetUp installs them before the view exists and
// TearDown takes them back.
class ChartWindow : public ::testing::Test {
protected:
    tess_test::ScratchResultFolder folder{"chartwin"};
    ScriptedPrompt prompt;
    std::unique_ptr<PromptGuard> guard;
    // Declared before the view, because the environment handed to the view points at this tree.
    GodNode graphTree;
    std::unique_ptr<CViewChart> view;
    // Plays the user for each modal dialog; its return value becomes the dialog's result. While it
    // is empty, dialogs are rejected.
    std::function<int(QDialog&)> onModal;
    ModalHook previousHook;

    void SetUp() override
    {
        ::setenv("XDG_CONFIG_HOME", (folder.path() / "xdg").c_str(), 1);
        ::setenv("TESSARON_MACHINE_CONFIG", (folder.path() / "machine.ini").c_str(), 1);
        // The settings variables above point into the scratch folder, so a test neither reads nor
        // changes the settings of the person running it.
        WriteText(folder.path() / "machine.ini", "[SOFTWARE\\Tessaron\\Pilotdesk]\r\n");
        guard = std::make_unique<PromptGuard>(prompt);
        fs::create_directories(folder.path() / "Charts");
        CViewChart::SetEnvironmentSource([this] { return ChartEnvironment{folder.path(), &graphTree, nullptr}; });
        previousHook = InstallModalHook([this](QDialog& d) { return onModal ? onModal(d) : int(QDialog::Rejected); });
        view = std::make_unique<CViewChart>();
        view->resize(1000, 700);
        view->OnInitialUpdate();
        view->show();
    }
    void TearDown() override
    {
        // The view goes first, while the hook, the environment and the tree that it may still use
        // are in place.
        view.reset();
        InstallModalHook(previousHook);
        CViewChart::SetEnvironmentSource({});
        graphTree.clear();
    }
    // Gives the text of the last prompt since the test began, or an empty string if there was
    // none. After a step that asks nothing it still returns the older text, so tests that expect
    // silence compare the size of prompt.asked instead.
    std::string LastMessage() const { return prompt.asked.empty() ? std::string() : prompt.asked.back().text; }
    fs::path Graph(const std::string& name) const { return folder.path() / (name + ".grf"); }
    // The chart window in the frame's right pane, the frame shown at `size`.
    CViewChart* ShowInFrame(CMainFrame& frame, QSize size)
    {
        // The fixture lets go of the view for the swap and then takes the pointer back, so for a
        // while both the frame and the fixture refer to it. Tests that call this end with
        // SwapView(nullptr) and view.reset() while their frame still exists, so that the view is
        // deleted once.
        view->setParent(nullptr);
        CViewChart* shown = view.release();
        frame.Document().SwapView(shown);
        view.reset(shown);
        frame.resize(size);
        frame.show();
        shown->OnUpdate();
        return shown;
    }

    // A chart tab with one Decimal split and the graph file `name`.
    CViewChartDrv* DecimalChart(const std::string& name, const std::vector<Point>& points, int scale = 0)
    {
        // The graph file has to exist before AddGraph is given its path, and the split before its
        // flags and the graph's style can name it. UpdateLayout comes last and lays the chart out
        // in the window. With the default scale 0, one column is one second.
        WriteGraph(Graph(name), points);
        CViewChartDrv* c = view->AddChart("");
        c->InitChart(0xFFFFFF, scale);
        c->AddSplit();
        c->splits[1]->flags = 0x12;
        ChartGraph* g = c->AddGraph(name, ORIGIN_LIST, Graph(name).string(), GRAPH_DECIMAL);
        c->SetGraphStyle(g, 1, 0x0000FF, 2);
        view->UpdateLayout();
        return c;
    }
};

} // namespace

// The tab bar holds the chart list as tab 0 besides the charts, so 64 charts make 65 tabs and the
// last chart is tab 64. The refused 65th chart returns null, leaves a message and changes neither
// the count nor the current tab.
TEST_F(ChartWindow, SixtyFourChartsThenNoMore)
{
    for (int i = 0; i < kMaxCharts; ++i)
        ASSERT_NE(view->AddChart(""), nullptr) << i;
    EXPECT_EQ(view->AddChart("one more"), nullptr);
    EXPECT_EQ(LastMessage(), "Too many charts opened");
    EXPECT_EQ(view->Charts().Count(), kMaxCharts);
    EXPECT_EQ(view->findChild<QTabBar*>()->count(), kMaxCharts + 1);
    EXPECT_EQ(view->CurrentTab(), kMaxCharts);
}

TEST_F(ChartWindow, ClosingTabsKeepsTheRightChartCurrent)
{
    CViewChartDrv* first = view->AddChart("a");
    CViewChartDrv* second = view->AddChart("b");
    CViewChartDrv* third = view->AddChart("c");
    (void)first;
    ASSERT_EQ(view->CurrentTab(), 3);
    // CloseChart counts charts from 0, tabs count from 1 because the chart list is tab 0: chart 2
    // is tab 3.
    view->CloseChart(2);    // tab 3 of 3, current
    EXPECT_EQ(view->CurrentTab(), 2);
    EXPECT_EQ(view->CurrentChart(), second);
    // The old pointer belonged to the chart just closed, so it is replaced before it is compared
    // again.
    third = view->AddChart("c");
    ASSERT_EQ(view->CurrentTab(), 3);
    view->CloseChart(0);    // tab 1 while tab 3 is current
    // The current chart stays the same, but its tab number drops from 3 to 2 because a tab to its
    // left is gone.
    EXPECT_EQ(view->CurrentTab(), 2);
    EXPECT_EQ(view->CurrentChart(), third);
    auto* tabs = view->findChild<QTabBar*>();
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->tabText(1), "b");
    EXPECT_EQ(tabs->tabText(2), "c");
    // Closed from the right, so that chart 0 is still chart 0 when its turn comes. With no chart
    // left, the window falls back to the list.
    view->CloseChart(1);
    view->CloseChart(0);
    EXPECT_EQ(view->CurrentTab(), 0);
    EXPECT_TRUE(view->ChartList()->isVisible());

    // Delete of a chart never saved closes its tab without a question; nothing is deleted.
    view->AddChart("");
    view->UpdateLayout();
    // Remembered because LastMessage could not tell a new question from an old one.
    const size_t asked = prompt.asked.size();
    view->RunMenuCommand(453, 33869);
    EXPECT_EQ(view->Charts().Count(), 0);
    EXPECT_EQ(prompt.asked.size(), asked);
}

TEST_F(ChartWindow, RunZoomsToSecondsAndAdvancesOneColumnPerTick)
{
    std::vector<Point> points;
    for (int i = 0; i < 200; ++i)
        points.push_back({1700000000 + i * 30, i});
    // The scale is looked up by its name, so the test does not depend on its place in the table.
    int hour = -1;
    for (int i = 0; i < kChartScaleCount; ++i)
        if (std::string(kChartScales[i].name) == "Scale:1 hr")
            hour = i;
    // Index 0 is the scale Run switches to. Starting there would prove nothing about the zoom.
    ASSERT_GE(hour, 1);
    CViewChartDrv* c = DecimalChart("run", points, hour);
    c->GotoLast(-1);
    view->OnChartCommand(32889, -1);
    EXPECT_EQ(c->scaleIndex, 0);
    EXPECT_EQ(c->step, 1);
    EXPECT_EQ(c->running, 1);
    QTimer* timer = view->RunTimer(*c);
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->interval(), 1000);
    EXPECT_TRUE(timer->isActive());
    const int64_t t0 = c->T;
    // The tick is called directly rather than waited for. At scale 0 a step is one second, so each
    // tick moves T by exactly 1.
    view->TimerTick(c);
    EXPECT_EQ(c->T, t0 + 1);
    view->TimerTick(c);
    EXPECT_EQ(c->T, t0 + 2);
    // Navigation stops it; Run again, then closing the chart ends its timer.
    view->OnChartCommand(32900, -1);
    EXPECT_EQ(c->running, 0);
    EXPECT_EQ(view->RunTimer(*c), nullptr);
    view->OnChartCommand(32889, -1);
    ASSERT_NE(view->RunTimer(*c), nullptr);
    view->CloseChart(0);
    // Timers deleted through deleteLater go away only when their deferred delete event is handled.
    // No event loop runs in the test, so those events are sent by hand before the timers are
    // counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(view->findChildren<QTimer*>(QStringLiteral("RunTimer")).size(), size_t(0));
}

TEST_F(ChartWindow, SaveAsRefusesPathNamesAndSavedCharts)
{
    WriteText(folder.path() / "Charts" / "taken" / "Chart.gcf", "smp( \"__root__\", 0 ) {\r\n}\r\n");
    // The second folder holds a file with a stray line in it. Its name must count as taken all the
    // same, or saving would overwrite a chart that merely fails to read.
    WriteText(folder.path() / "Charts" / "damaged" / "Chart.gcf", "smp( \"__root__\", 0 ) {\r\n#\r\n}\r\n");
    struct Case {
        const char* name;
        const char* message;
    } cases[] = {
        {"..", "Invalid character in Chart name"},
        {".", "Invalid character in Chart name"},
        {"a/b", "Invalid character in Chart name"},
        {"taken", "Chart \"taken\" already exists, please choose another name"},
        {"damaged", "Chart \"damaged\" already exists, please choose another name"},  // a file that does not read
        {"", "Please enter a Chart name"},
    };
    for (const Case& c : cases) {
        // Each case gets a new dialog, so an earlier result cannot leak into the check that this
        // one was not accepted.
        CChartSaveAsDlg dialog({"listed"}, folder.path() / "Charts");
        dialog.NameEdit()->setText(QString::fromUtf8(c.name));
        dialog.accept();
        EXPECT_NE(dialog.result(), QDialog::Accepted) << c.name;
        EXPECT_EQ(LastMessage(), c.message) << c.name;
    }
    // A name only in graph/Chart_List is accepted.
    CChartSaveAsDlg dialog({"listed"}, folder.path() / "Charts");
    dialog.NameEdit()->setText("listed");
    dialog.CommentEdit()->setText("my comment");
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Name(), "listed");
    EXPECT_EQ(dialog.Comment(), "my comment");
}

TEST_F(ChartWindow, SaveAsNamesTheTabAndListsTheChart)
{
    CViewChartDrv* c = DecimalChart("saved", {{1700000000, 5}, {1700000060, 7}});
    // The hook sees every modal dialog the command opens, so it acts on the Save As dialog alone
    // and rejects others.
    onModal = [](QDialog& d) {
        auto* save = dynamic_cast<CChartSaveAsDlg*>(&d);
        if (!save)
            return int(QDialog::Rejected);
        save->NameEdit()->setText("mine");
        save->CommentEdit()->setText("first");
        save->accept();
        return save->result();
    };
    view->OnChartCommand(32868, -1);   // "Save" of an unnamed chart goes to Save As
    EXPECT_EQ(c->name, "mine");
    EXPECT_EQ(view->findChild<QTabBar*>()->tabText(1), "mine");
    EXPECT_TRUE(fs::exists(folder.path() / "Charts" / "mine" / "Chart.gcf"));
    // Saving a chart marks the graph list as out of date.
    EXPECT_TRUE(g_graphListStale);
    QTableWidget* list = view->ChartList();
    ASSERT_EQ(list->rowCount(), 1);
    EXPECT_EQ(list->item(0, 0)->text(), "mine");
    EXPECT_EQ(list->item(0, 2)->text(), "first");
    EXPECT_EQ(list->item(0, 3)->text(), "saved");
    // Three fixed columns and one for each of up to 64 graphs make 67; the first graph's name is
    // therefore in column 3.
    EXPECT_EQ(list->columnCount(), 3 + 64);
}

TEST_F(ChartWindow, OpeningASavedChartWhileShownShowsWhatOpeningItHiddenShows)
{
    // A saved chart of an Event and a Decimal split whose saved ranges are not
    // those of its last data (the labels beside the value axis change).
    std::vector<Point> events, numbers;
    // 3000 points 7 seconds apart. The events run from 1 to 9 and the numbers from 100 to 9099,
    // well inside the range of 5 to 123456 that is saved with the chart further down.
    for (int i = 0; i < 3000; ++i) {
        events.push_back({1700000000 + 7 * i, 1 + i % 9});
        numbers.push_back({1700000000 + 7 * i, 100 + (i * 37) % 9000});
    }
    WriteGraph(Graph("ev"), events);
    WriteGraph(Graph("num"), numbers);
    CViewChartDrv* c = view->AddChart("opened");
    c->InitChart(0xFFFFFF, 2);
    c->AddSplit();
    c->AddSplit();
    c->splits[1]->flags = 0x80;
    c->splits[2]->flags = 0x10;
    c->SetGraphStyle(c->AddGraph("ev", ORIGIN_LIST, Graph("ev").string(), GRAPH_EVENT), 1, 0x0000FF, 2);
    c->SetGraphStyle(c->AddGraph("num", ORIGIN_LIST, Graph("num").string(), GRAPH_DECIMAL), 2, 0x008000, 1);
    WriteDefinition(folder.path() / "ev.ini", GRAPH_EVENT);
    WriteDefinition(folder.path() / "num.ini", GRAPH_DECIMAL);
    view->UpdateLayout();   // the window's column count from here on
    // A range that the data does not have. If the open painted with it and left those labels
    // standing, the pictures below would differ.
    c->splits[2]->minimum = 5;
    c->splits[2]->maximum = 123456;
    ASSERT_TRUE(c->SaveChart());
    // Closed so that the opens below read the chart from its file instead of finding it already
    // open.
    view->CloseChart(0);

    // Refills the list, picks the one saved chart and runs the list's open command, the way a user
    // would.
    auto openFromList = [&] {
        view->FillChartList(0);
        view->ChartList()->selectRow(0);
        view->OnChartListCommand(33890);
    };
    openFromList();
    CViewChartDrv* shown = view->CurrentChart();
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(shown->graphCount, 2);
    EXPECT_FALSE(shown->holdPaint);
    const QImage whileShown = view->WindowPicture();
    // Painting once more over a complete picture must change nothing. Any pixel that does change
    // was left out or left stale by the open.
    shown->Paint();
    EXPECT_TRUE(view->WindowPicture() == whileShown) << "the picture is a whole one";
    view->CloseChart(0);

    // Hidden, the open paints the chart itself; shown, the window paints it again.
    view->hide();
    openFromList();
    ASSERT_NE(view->CurrentChart(), nullptr);
    view->show();
    EXPECT_TRUE(view->WindowPicture() == whileShown);
}

TEST_F(ChartWindow, TheFirstChartOpenedFillsTheColumnsTheWindowShows)
{
    // A chart saved at 10 columns a second apart, its data up to its last second.
    std::vector<Point> points;
    // One value a second for 5000 seconds, more than the window has columns, so at one second a
    // column no column needs to stay empty.
    for (int i = 0; i < 5000; ++i)
        points.push_back({1700000000 + i, 1 + i % 7});
    WriteGraph(Graph("dense"), points);
    WriteDefinition(folder.path() / "dense.ini", GRAPH_EVENT);
    {
        // The chart is saved through a table of its own, which is gone at the end of this block.
        // The view later knows the chart only from its file.
        TestHost host;
        ChartTable table(host, ChartEnvironment{folder.path(), nullptr, nullptr});
        CViewChartDrv* c = table.AddChart("first");
        c->InitChart(0xFFFFFF, 0);
        c->AddSplit();
        c->splits[1]->flags = 0x80;
        c->SetGraphStyle(c->AddGraph("dense", ORIGIN_LIST, Graph("dense").string(), GRAPH_EVENT), 1, 0xFF, 2);
        ASSERT_TRUE(c->SaveChart());
    }
    // As in a new session: the column count of no window yet.
    SetChartColumns(10);
    view->hide();
    view->show();
    view->FillChartList(0);
    view->ChartList()->selectRow(0);
    view->OnChartListCommand(33890);
    CViewChartDrv* c = view->CurrentChart();
    ASSERT_NE(c, nullptr);
    // The count was 10 before the window was shown, so a number above 100 shows that the layout
    // took the window's width before the checks below use it.
    ASSERT_GT(g_chartColumns, 100);
    // The cursor belongs in the middle of the new width. Had it been placed for 10 columns, it
    // would stand at 5.
    EXPECT_EQ(c->cursorColumn, g_chartColumns / 2);
    // One value a second at one second a column: every column up to the last data has one.
    for (int k = 0; k < g_chartColumns - 1; ++k)
        EXPECT_EQ(c->graphs[0]->columns[size_t(k)].count, 1) << "column " << k << " of " << g_chartColumns;
}

TEST_F(ChartWindow, ChartListColoursSurviveSortsAndDeleteAsks)
{
    // An ASSERT inside a lambda leaves the lambda only, so a failed save is reported but the test
    // goes on.
    auto save = [&](const std::string& name, COLORREF bg) {
        CViewChartDrv* c = view->AddChart(name);
        c->InitChart(bg, 1);
        ASSERT_TRUE(c->SaveChart());
    };
    // COLORREF keeps red in its lowest byte, so 0x0000FF is red and is expected as QColor(255, 0,
    // 0) below.
    save("b-chart", 0x0000FF);
    save("a-chart", 0x00FF00);
    // The root of this file is a number and not a structure, so the chart is listed but its
    // background can only be given as "Unknown".
    WriteText(folder.path() / "Charts" / "odd" / "Chart.gcf", "int( \"__root__\", 0 ) = 4\r\n");
    // Chart 1 before chart 0, as closing chart 0 first would renumber the other.
    view->CloseChart(1);
    view->CloseChart(0);
    view->FillChartList(0);
    QTableWidget* list = view->ChartList();
    ASSERT_EQ(list->rowCount(), 3);
    // Rows move when the list is sorted, so a cell is looked up by the chart's name. A name that
    // is missing gives an invalid colour, which matches none of the expected ones.
    auto colourOf = [&](const QString& name) {
        for (int r = 0; r < list->rowCount(); ++r)
            if (list->item(r, 0)->text() == name)
                return list->item(r, 1)->background().color();
        return QColor();
    };
    auto textOf = [&](const QString& name) {
        for (int r = 0; r < list->rowCount(); ++r)
            if (list->item(r, 0)->text() == name)
                return list->item(r, 1)->text();
        return QString("?");
    };
    // Checks the order as filled and the orders after the first and second header click. A colour
    // tied to a row number instead of its row would end up beside the wrong name.
    for (int sort = 0; sort < 3; ++sort) {
        EXPECT_EQ(colourOf("b-chart"), QColor(255, 0, 0)) << sort;
        EXPECT_EQ(colourOf("a-chart"), QColor(0, 255, 0)) << sort;
        EXPECT_EQ(textOf("odd"), "Unknown") << sort;
        view->findChild<QHeaderView*>()->sectionClicked(0);
    }

    // Delete asks first; No keeps the chart.
    list->selectRow(0);
    // The name is read from the table, since after three header clicks the test takes no view on
    // which chart comes first.
    const QString first = list->item(0, 0)->text();
    // The same command is run twice with different answers: after No the three rows remain, after
    // Yes the row and the chart's folder are gone.
    prompt.answers = {PROMPT_NO};
    view->OnChartListCommand(32873);
    EXPECT_EQ(prompt.asked.back().caption, "Confirm Chart Delete");
    EXPECT_EQ(prompt.asked.back().text, "Are you sure you want to delete the chart \"" + first.toStdString() + "\" ?");
    EXPECT_EQ(list->rowCount(), 3);
    prompt.answers = {PROMPT_YES};
    view->OnChartListCommand(32873);
    EXPECT_EQ(list->rowCount(), 2);
    EXPECT_FALSE(fs::exists(folder.path() / "Charts" / first.toStdString()));

    // No selection: the warning.
    list->clearSelection();
    view->OnChartListCommand(33890);
    EXPECT_EQ(LastMessage(), "No selected item");

    // New without the View Graph dialog says so; with it, the dialog is shown.
    view->OnChartListCommand(32871);
    EXPECT_NE(LastMessage().find("View Graph"), std::string::npos);
    int shown = 0;
    CViewChart::SetNewChartHandler([&] { ++shown; });
    const size_t asked = prompt.asked.size();
    view->OnChartListCommand(32871);
    // The handler is shared by all chart windows and refers to a local counter, so it has to be
    // removed before the test returns.
    CViewChart::SetNewChartHandler({});
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(prompt.asked.size(), asked);
}

TEST_F(ChartWindow, SliderValuesListsTheCursorColumn)
{
    CViewChartDrv* c = DecimalChart("vals", {{1700000000, 5}, {1700000000, 40}, {1700000000, 300}, {1700000060, 2}});
    // The cursor column lies g_chartColumns - cursorColumn steps before T, and a step is one
    // second here. With 600 columns and the cursor at 300, T must be 300 seconds after the value
    // that should come under the cursor.
    c->GotoTime(1700000000 + int64_t(g_chartColumns - c->cursorColumn));   // the three values under the cursor
    ASSERT_EQ(Column(*c->graphs[0], c->cursorColumn).size(), 3u);
    view->OnChartCommand(33867, -1);
    std::vector<CSliderValuesDlg*> windows = view->SliderWindows(*c);
    ASSERT_EQ(windows.size(), 1u);
    CSliderValuesDlg* w = windows[0];
    QListWidget* values = w->Values();
    ASSERT_EQ(values->count(), 3);
    // The values are listed from largest to smallest, not in the order they were written.
    EXPECT_EQ(values->item(0)->text(), "300");
    EXPECT_EQ(values->item(1)->text(), "40");
    EXPECT_EQ(values->item(2)->text(), "5");
    EXPECT_EQ(w->Field(4)->text(), "3");
    EXPECT_EQ(w->GraphBox()->currentText(), "vals:1");
    values->item(1)->setSelected(true);
    // Copy returns the selected values and puts the same text on the clipboard. Several values are
    // joined by CR LF with none after the last.
    EXPECT_EQ(w->Copy(), "40");
    values->selectAll();
    EXPECT_EQ(w->Copy(), "300\r\n40\r\n5");
    EXPECT_EQ(QApplication::clipboard()->text(), "300\r\n40\r\n5");

    // Five windows at most.
    for (int i = 0; i < 6; ++i)
        view->OnChartCommand(33867, -1);
    // Seven windows were asked for, the first one above and six in the loop, and five exist.
    EXPECT_EQ(view->SliderWindows(*c).size(), 5u);
    // Closing one frees its slot; closing the chart closes the others.
    QPointer<CSliderValuesDlg> closed = view->SliderWindows(*c)[0];
    closed->close();
    // Lets the closed window finish its deletion, so that the count below no longer includes it.
    QApplication::processEvents();
    EXPECT_EQ(view->SliderWindows(*c).size(), 4u);
    // A QPointer turns null when its object is deleted, so it can be checked afterwards where a
    // plain pointer would dangle. It is checked straight after CloseChart, with no events handled
    // between, so the deletion has to be immediate.
    QPointer<CSliderValuesDlg> other = view->SliderWindows(*c)[0];
    view->CloseChart(0);
    EXPECT_TRUE(other.isNull());
}

TEST_F(ChartWindow, ChartEditAddsTheSameGraphTwice)
{
    WriteGraph(Graph("decl"), {{1700000000, 3}, {1700000060, 4}});
    WriteDefinition(folder.path() / "decl.ini", GRAPH_DECIMAL);
    // The declaration in the tree gives the dialog the graph's name and file. Its type 1 goes with
    // the decimal definition written beside the data.
    graphTree["Graph_List"]["decl"]["File"].set_str(Graph("decl").string());
    graphTree["Graph_List"]["decl"]["Type"].set_int(1);
    CViewChartDrv* c = view->AddChart("");
    c->InitChart(0xFFFFFF, 0);
    view->UpdateLayout();
    // Counts the dialog's calls back to its owner: one for each graph added, so 2 after both.
    int reloads = 0;
    CChartEditDlg dialog(*c, ChartEnvironment{folder.path(), &graphTree, nullptr}, [&] { ++reloads; });
    ASSERT_EQ(dialog.GraphList()->count(), 1);
    EXPECT_EQ(dialog.GraphColour()->GetColour(), 0x0000FFu);
    // Each Add makes a split of its own and numbers the repeated graph, which gives "decl:1" on
    // split 1 and "decl:2" on split 2.
    dialog.Add();
    dialog.Add();
    ASSERT_EQ(dialog.Contents()->rowCount(), 2);
    EXPECT_EQ(dialog.Contents()->item(0, 0)->text(), "decl:1");
    EXPECT_EQ(dialog.Contents()->item(1, 0)->text(), "decl:2");
    EXPECT_EQ(dialog.Contents()->item(1, 1)->text(), "2");
    ASSERT_EQ(c->graphCount, 2);
    EXPECT_EQ(c->splitCount, 2);
    EXPECT_EQ(c->splits[1]->flags, 0x12);
    EXPECT_EQ(reloads, 2);
    dialog.SelectRow(1);
    dialog.Remove();
    ASSERT_EQ(c->graphCount, 1);
    // Removing the second row must take the second occurrence out of the chart, not the first
    // graph that has the same name.
    EXPECT_EQ(c->graphs[0]->occurrence, 1);
    EXPECT_EQ(dialog.Contents()->rowCount(), 1);

    // Apply without a row and with the same background: the warning.
    dialog.Contents()->clearSelection();
    // Clearing the selection leaves the current cell where it was, so both are reset to leave the
    // dialog without any row.
    dialog.Contents()->setCurrentCell(-1, -1);
    dialog.Apply();
    EXPECT_EQ(LastMessage(), "Please select a chart graph first or change the background color for application.");
    dialog.BackgroundColour()->SetColour(0x00FFFF);
    // There is still no row, yet Apply goes through now because the background differs from the
    // chart's.
    dialog.Apply();
    EXPECT_EQ(c->background, 0x00FFFFu);

    // A source without graph files leaves the list empty; Add does nothing.
    fs::create_directories(folder.path() / "Charts" / "empty");
    CChartEditDlg second(*c, ChartEnvironment{folder.path(), &graphTree, nullptr}, {});
    second.SelectSource(1);
    EXPECT_EQ(second.GraphList()->count(), 0);
    second.Add();
    EXPECT_EQ(c->graphCount, 1);
}

// The blocks share one chart: the shift set on split 2 in the first is read back in the third, so
// their order matters. A refused Apply must leave the split as it was, which is checked both on
// the chart and through a newly built dialog.
TEST_F(ChartWindow, SplitDialogs)
{
    CViewChartDrv* c = DecimalChart("sp", {{1700000000, 3}, {1700000060, 9}});
    c->AddSplit();
    c->splits[2]->flags = 0x12;
    {
        CSplitPropertiesDlg dialog(*c);
        EXPECT_FALSE(dialog.ShiftBox()->isEnabled());          // split 1
        dialog.SelectSplit(2);
        ASSERT_TRUE(dialog.ShiftBox()->isEnabled());
        dialog.ShiftBox()->setChecked(true);
        dialog.ValueEdit()->setText("2");
        dialog.UnitBox()->setCurrentIndex(3);                   // "Week (s)"
        ASSERT_TRUE(dialog.Apply());
        // Two units give 864000 seconds, so the dialog takes one unit of this entry as 432000
        // seconds.
        EXPECT_EQ(c->splits[2]->timeShift, 864000);
        dialog.ValueEdit()->setText("3");
        dialog.UnitBox()->setCurrentIndex(5);                   // 3 "Year (s)"
        EXPECT_FALSE(dialog.Apply());
        EXPECT_EQ(LastMessage(), "Shift value too large");
        EXPECT_EQ(c->splits[2]->timeShift, 864000);
        dialog.Range()->click();
        dialog.MinEdit()->setText("10");
        // Equal borders are refused as well: the upper one has to be strictly greater.
        dialog.MaxEdit()->setText("10");
        EXPECT_FALSE(dialog.Apply());
        EXPECT_EQ(LastMessage(), "Max border should be more than the Min border");
    }
    {
        // A Decimal split's borders are signed numbers: shown and taken with their sign.
        CSplitPropertiesDlg dialog(*c);
        dialog.SelectSplit(1);
        dialog.Range()->click();
        dialog.MinEdit()->setText("-10");
        dialog.MaxEdit()->setText("-2");
        ASSERT_TRUE(dialog.Apply());
        // The split stores its borders as keys for ordering, not as the typed numbers. They are
        // turned back with the split's own order before they are compared with -10 and -2.
        EXPECT_EQ(ChartNumberOfKey(c->SplitOrder(1), c->splits[1]->minimum), -10);
        EXPECT_EQ(ChartNumberOfKey(c->SplitOrder(1), c->splits[1]->maximum), -2);
        dialog.MinEdit()->setText("5");
        dialog.MaxEdit()->setText("-2");
        EXPECT_FALSE(dialog.Apply());
        EXPECT_EQ(LastMessage(), "Max border should be more than the Min border");
        // 3000000000 is above 2147483647, so it must be refused as a number rather than wrap
        // around to a negative border.
        dialog.MaxEdit()->setText("3000000000");
        EXPECT_FALSE(dialog.Apply());
        EXPECT_EQ(LastMessage(), "The borders must be whole numbers from -2147483648 to 2147483647");
        // Built after the two refusals, so finding -10 and -2 in its fields shows that neither the
        // 5 nor the 3000000000 was stored.
        CSplitPropertiesDlg again(*c);
        again.SelectSplit(1);
        EXPECT_EQ(again.MinEdit()->text(), "-10");
        EXPECT_EQ(again.MaxEdit()->text(), "-2");
    }
    {
        CSplitPropertiesDlg dialog(*c);
        dialog.SelectSplit(2);
        EXPECT_TRUE(dialog.ShiftBox()->isChecked());
        // The split keeps only 864000 seconds. The dialog has to turn that back into the number
        // and the unit that were entered.
        EXPECT_EQ(dialog.ValueEdit()->text(), "2");
        EXPECT_EQ(dialog.UnitBox()->currentText(), "Week (s)");
    }
    // Split Type without a choice gives -1; Delete Split takes a typed number as typed.
    CSplitTypeDlg type;
    EXPECT_EQ(type.ChosenType(), -1);
    type.Button(3)->click();
    // The chosen type is a split flag: 64 is 0x40, the flag that goes with string graphs in the
    // screenshot chart below.
    EXPECT_EQ(type.ChosenType(), 64);
    CDeleteSplitDlg del(2);
    // The buttons stay between 1 and the number of splits passed in: two steps up end at 2 and two
    // steps down at 1.
    del.StepUp();
    del.StepUp();
    EXPECT_EQ(del.Edit()->text(), "2");
    del.StepDown();
    del.StepDown();
    EXPECT_EQ(del.Edit()->text(), "1");
    onModal = [](QDialog& d) {
        if (auto* dd = dynamic_cast<CDeleteSplitDlg*>(&d)) {
            // A typed number is not held to that range, so the dialog accepts 7. The chart has no
            // split 7 and must keep its two.
            dd->Edit()->setText("7");
            dd->accept();
            EXPECT_EQ(dd->Number(), 7);
            return dd->result();
        }
        return int(QDialog::Rejected);
    };
    view->RunMenuCommand(456, 33878);
    EXPECT_EQ(c->splitCount, 2);
}

TEST_F(ChartWindow, GotoDialogs)
{
    CGotoDateDlg date;
    date.SetInitialTime(1700000000);
    date.Calendar()->setSelectedDate(QDate(1969, 12, 31));
    date.TimeEdit()->setTime(QTime(23, 0, 0));
    date.accept();
    // A year before 1970 is raised to 1970 while month, day and time stay, so the last evening of
    // 1969 becomes the last evening of 1970.
    EXPECT_EQ(date.ChosenTime(), GotoDateTime(1970, 12, 31, 23, 0, 0));

    CViewChartDrv* c = DecimalChart("find", {{1700000000, 5}, {1700003600, 77}, {1700007200, 5}});
    c->GotoLast(-1);
    CGotoValueDlg value(*c, 0, true);
    value.DecimalEdit()->setText("77");
    ASSERT_TRUE(value.Goto());
    // The search puts the found value under the cursor and not at the right edge, so T lies
    // g_chartColumns - cursorColumn steps after the time of the value 77.
    EXPECT_EQ(c->T, 1700003600 + int64_t(g_chartColumns - c->cursorColumn) * c->step);
    value.DecimalEdit()->setText("12345");
    // Goto also returns true when nothing is found. The outcome is told by the message and by
    // searchRestart on the graph.
    ASSERT_TRUE(value.Goto());
    EXPECT_EQ(LastMessage(), "No value found");
    EXPECT_TRUE(c->graphs[0]->searchRestart);

    view->OnChartCommand(404, -1);
    EXPECT_EQ(prompt.asked.back().caption, "Find Result");
    EXPECT_EQ(LastMessage(), "Please Select a Graph");
}

TEST_F(ChartWindow, DefaultProfileWritesItsDefaults)
{
    SettingsStore store;
    // Building the dialog on an empty store is enough to write the defaults; the values are read
    // back before accept is called.
    CDefaultProfileDlg dialog(store);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(dialog.WidthBox(i)->currentText(), "2") << i;
    EXPECT_TRUE(dialog.AtEnd()->isChecked());
    EXPECT_EQ(store.readDword(SettingsHive::User, kProfileKey, "EventWidth"), 2u);
    EXPECT_EQ(store.readDword(SettingsHive::User, kProfileKey, "BkColor"), 0xFFFFFFu);
    // The widths start at 1, so list index 2 stands for a width of 3, the number read back below.
    dialog.WidthBox(3)->setCurrentIndex(2);
    dialog.accept();
    // Reads through the static function instead of the store object above, so the value must have
    // got past the dialog to be seen.
    EXPECT_EQ(CDefaultProfileDlg::ReadProfileValue("DecimalWidth"), 3u);
    EXPECT_EQ(CDefaultProfileDlg::ReadProfileValue("ChartPosition"), 1u);
}

TEST_F(ChartWindow, GraphListOpensAGraphAndRefusesDeletes)
{
    fs::create_directories(folder.path() / "Charts" / "c1");
    WriteGraph(folder.path() / "Charts" / "c1" / "copy.grf", {{1700000000, 1}, {1700000060, 2}});
    WriteDefinition(folder.path() / "Charts" / "c1" / "copy.ini", GRAPH_DECIMAL);
    WriteGraph(Graph("declared"), {{1700000000, 1}});
    graphTree["Graph_List"]["declared"]["File"].set_str(Graph("declared").string());
    graphTree["Graph_List"]["declared"]["Type"].set_int(1);
    // Declares a second graph over the data file of "copy". This is what makes the delete below
    // impossible.
    graphTree["Graph_List"]["usesCopy"]["File"].set_str((folder.path() / "Charts" / "c1" / "copy.grf").string());
    CGraphLV::SetChartWindowSource([this] { return view.get(); });
    g_chartView = view.get();
    CGraphLV list;
    list.OnInitialUpdate();
    // One graph found in the chart folder and two declared in the tree make three rows, with
    // "copy" first.
    ASSERT_EQ(list.List()->rowCount(), 3);
    EXPECT_EQ(list.List()->item(0, 0)->text(), "copy");
    EXPECT_EQ(list.List()->item(0, 1)->text(), "c1");

    list.List()->selectRow(0);
    list.OnGraphCommand(32955);
    ASSERT_EQ(view->Charts().Count(), 1);
    CViewChartDrv* c = view->CurrentChart();
    // A chart opened from a single graph is named after it in brackets, which tells it from a
    // chart saved under that name.
    EXPECT_EQ(c->name, "[copy]");
    EXPECT_EQ(c->graphCount, 1);
    EXPECT_EQ(c->graphs[0]->colour, 0x800000u);
    EXPECT_EQ(c->splits[1]->flags, 0x12);

    // Yes is ready as an answer, so the file can only survive because the command refuses the
    // delete.
    prompt.answers = {PROMPT_YES};
    list.OnGraphCommand(32877);
    EXPECT_EQ(LastMessage(), "Cannot delete  \"copy\"\nit is used by the graph \"usesCopy\"");
    EXPECT_TRUE(fs::exists(folder.path() / "Charts" / "c1" / "copy.grf"));

    list.List()->clearSelection();
    list.OnGraphCommand(32876);
    EXPECT_EQ(LastMessage(), "No selected item");
    // The source refers to this fixture and outlives it, so it is cleared before the test ends.
    CGraphLV::SetChartWindowSource({});
}

// A short graph opened from the graph list: the cursor stands on its data, not in the empty
// columns before its first event; z+ at one second a step says why it does nothing.
TEST_F(ChartWindow, AnOpenedGraphHasItsCursorOnDataAndZoomInAtSecondsSaysWhy)
{
    // Three events within four seconds, far fewer than the window has columns. A cursor placed by
    // the window's width alone would usually stand where there is no data.
    WriteGraph(Graph("short"), {{1700000000, 3}, {1700000002, 5}, {1700000004, 7}});
    WriteDefinition(folder.path() / "short.ini", GRAPH_DECIMAL);
    graphTree["Graph_List"]["short"]["File"].set_str(Graph("short").string());
    graphTree["Graph_List"]["short"]["Type"].set_int(1);
    CGraphLV::SetChartWindowSource([this] { return view.get(); });
    g_chartView = view.get();
    CGraphLV list;
    list.OnInitialUpdate();
    ASSERT_EQ(list.List()->rowCount(), 1);
    list.List()->selectRow(0);
    list.OnGraphCommand(32955);
    CViewChartDrv* c = view->CurrentChart();
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->graphCount, 1);
    ASSERT_EQ(c->scaleIndex, 0);
    EXPECT_GE(c->cursorTime, 1700000000);
    EXPECT_LE(c->cursorTime, 1700000004);
    EXPECT_FALSE(Column(*c->graphs[0], c->cursorColumn).empty());
    auto* slider = view->findChild<QSlider*>();
    ASSERT_NE(slider, nullptr);
    // The slider and the chart each hold the cursor's column, and moving the cursor onto the data
    // has to move both.
    EXPECT_EQ(slider->value(), c->cursorColumn);

    auto* zoomIn = view->findChild<QPushButton*>(QStringLiteral("ZoomIn"));
    ASSERT_NE(zoomIn, nullptr);
    const int64_t before = c->T;
    QTest::mouseClick(zoomIn, Qt::LeftButton);
    EXPECT_EQ(c->scaleIndex, 0);
    // The refused zoom must not move the chart in time either.
    EXPECT_EQ(c->T, before);
    EXPECT_EQ(LastMessage(), "The chart already shows one second per step: it cannot zoom in further");
    CGraphLV::SetChartWindowSource({});
}

TEST_F(ChartWindow, GraphListOpensAGraphWhileShownAsWhileHidden)
{
    std::vector<Point> points;
    for (int i = 0; i < 2000; ++i)
        points.push_back({1700000000 + 9 * i, 50 + (i * 53) % 7000});
    fs::create_directories(folder.path() / "Charts" / "c1");
    WriteGraph(folder.path() / "Charts" / "c1" / "copy.grf", points);
    WriteDefinition(folder.path() / "Charts" / "c1" / "copy.ini", GRAPH_DECIMAL);
    CGraphLV::SetChartWindowSource([this] { return view.get(); });
    g_chartView = view.get();
    CGraphLV list;
    list.OnInitialUpdate();
    ASSERT_EQ(list.List()->rowCount(), 1);
    // Selects and opens the list's only graph, and returns the chart that is current afterwards.
    auto open = [&] {
        list.List()->selectRow(0);
        list.OnGraphCommand(32955);
        return view->CurrentChart();
    };
    // This first open is there for the layout alone. The picture is taken from the second one, so
    // that the open while shown and the open while hidden work with the same number of columns.
    ASSERT_NE(open(), nullptr);   // the window's column count from here on
    view->CloseChart(0);
    CViewChartDrv* c = open();
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->graphCount, 1);
    EXPECT_FALSE(c->holdPaint);
    // Taken before anything else can paint the chart, so it is the picture the open itself left in
    // the window.
    const QImage whileShown = view->WindowPicture();
    view->CloseChart(0);

    // Hidden, the chart paints as it opens; shown, the window paints it again.
    view->hide();
    ASSERT_NE(open(), nullptr);
    view->show();
    EXPECT_TRUE(view->WindowPicture() == whileShown);
    CGraphLV::SetChartWindowSource({});
}

TEST_F(ChartWindow, GraphDialogDeclaresAndEdits)
{
    graphTree.set_user("superusers");
    graphTree.set_right("superusers", 2);
    const fs::path treeFile = folder.path() / "tsr_graph.gcf";
    // Accepting a new graph writes the tree to a file. The path is sent into the scratch folder,
    // and the source is cleared at the end because it refers to a local variable.
    CGraphEditDlg::SetGraphTreeFile([&] { return treeFile; });
    {
        CGraphEditDlg dialog(CGraphEditDlg::Mode::New, nullptr, &graphTree);
        // The same dialog is accepted three times. The first two are refused for one missing field
        // each, the name before the file, and what has been typed so far is kept.
        dialog.accept();
        EXPECT_EQ(LastMessage(), "Please enter a Graph name");
        dialog.NameEdit()->setText("fresh");
        dialog.accept();
        EXPECT_EQ(LastMessage(), "Please enter a Graph file");
        dialog.FileEdit()->setText(QString::fromStdString(Graph("fresh").string()));
        dialog.TypeBox()->setCurrentIndex(3);   // "String graph"
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        // The type stored is not the position in the box: the entry at index 3 is stored as 5.
        EXPECT_EQ(graphTree["Graph_List"]["fresh"]["Type"].int_value(), 5);
        EXPECT_TRUE(fs::exists(treeFile));
    }
    {
        CGraphEditDlg dialog(CGraphEditDlg::Mode::New, nullptr, &graphTree);
        dialog.NameEdit()->setText("fresh");
        dialog.FileEdit()->setText("/x.grf");
        dialog.accept();
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(LastMessage(), "Graph \"fresh\" already exists, please choose an other name");
    }
    // Edit under the same name writes the definition beside the data file.
    GraphListRow row;
    // Only the name is filled in. The dialog finds the type in the tree, as the "String graph"
    // shown below proves.
    row.name = "fresh";
    CGraphEditDlg edit(CGraphEditDlg::Mode::Edit, &row, &graphTree);
    EXPECT_EQ(edit.TypeBox()->currentText(), "String graph");
    edit.CommentEdit()->setText("edited");
    edit.accept();
    EXPECT_EQ(edit.result(), QDialog::Accepted);
    // The definition carries the name of the data file with another extension, so fresh.grf gets
    // fresh.ini beside it.
    EXPECT_EQ(GraphDefinition::Read(folder.path() / "fresh.ini").comment, "edited");
    CGraphEditDlg::SetGraphTreeFile({});
}

// Four splits over the graph files of a capture run on a real Syslog log.
TEST_F(ChartWindow, ScreenshotOfAFourSplitChart)
{
    std::ifstream in(fs::path(TESS_SOURCE_DIR) / "tests" / "console" / "charts" / "data" / "auth.log");
    // Declared before the capture set that writes into it, so the set is destroyed while the
    // folder still exists.
    capture_test::ScratchFolder run;
    CaptureSet set;
    set.SetResultFolder(run.path());
    ASSERT_TRUE(set.Start("Filter Result - 1"));
    capture_test::TestFormat format({{"user", FF_VARIABLE_STRING}, {"ip", FF_IPV4}, {"port", FF_DECIMAL}});
    CaptureStream* s = set.AddStream(format.get(), true);
    ASSERT_NE(s, nullptr);
    std::string line;
    int32_t n = 0;
    int64_t last = 0;
    while (std::getline(in, line)) {
        int day, h, m, sec;
        char month[4];
        const size_t from = line.find(" from "), port = line.find(" port ");
        size_t f = line.find(" for ");
        // Lines that do not start with a time or lack one of the three markers are left out. The
        // width in %3s keeps the month within its four characters, the closing zero included.
        if (std::sscanf(line.c_str(), "%3s %d %d:%d:%d", month, &day, &h, &m, &sec) != 5 || from == std::string::npos ||
            port == std::string::npos || f == std::string::npos)
            continue;
        // The name is taken from f + 5, since " for " has five characters. "invalid user " has
        // thirteen, so adding 8 here makes the same f + 5 land on the name behind it.
        if (line.find("invalid user ") != std::string::npos)
            f = line.find("invalid user ") + 8;
        std::tm tm{};
        // The log gives no year, so one is set here. The month is fixed to December, which counts
        // as 11 from 0, and the month read from the line is not used.
        tm.tm_year = 2026 - 1900;
        tm.tm_mon = 11;
        tm.tm_mday = day;
        tm.tm_hour = h;
        tm.tm_min = m;
        tm.tm_sec = sec;
        const int32_t t = static_cast<int32_t>(timegm(&tm));
        in_addr a{};
        inet_pton(AF_INET, line.substr(from + 6, port - from - 6).c_str(), &a);
        // The address starts six characters after " from " was found. It arrives in network byte
        // order and is turned to host order before it is stored as a number.
        capture_test::TestLine l(t);
        l.text(0, line.substr(f + 5, from - f - 5))
            .number(1, static_cast<int32_t>(ntohl(a.s_addr)))
            .number(2, std::atoi(line.c_str() + port + 6), 5);
        s->AddEvent(l.get(), 3);
        s->WriteRecord(++n, l.get(), 3);
        last = t;
    }
    // Makes sure the log was found and understood; an unopened file would end the loop with n at
    // 0.
    ASSERT_GT(n, 100);
    // Comes before the chart is built, because the chart reads the graph files that the capture
    // stream has been writing.
    ASSERT_TRUE(s->SyncFiles());

    view->resize(1600, 900);
    CViewChartDrv* c = view->AddChart("auth.log sshd");
    c->InitChart(0xFFFFFF, 4);
    // These four arrays go together by index, and the index is also the stream's graph slot: slot
    // 0 holds the events and slots 1 to 3 the variables user, ip and port.
    const int flags[] = {0x82, 0x40, 0x22, 0x12};
    const int types[] = {GRAPH_EVENT, GRAPH_STRING, GRAPH_IP, GRAPH_DECIMAL};
    const char* names[] = {"logins", "user", "address", "port"};
    const COLORREF colours[] = {0x0000C0, 0x800000, 0x008000, 0x800080};
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(c->AddSplit(), i + 1);
        c->splits[size_t(i + 1)]->flags = flags[i];
        ChartGraph* g = c->AddGraph(names[i], ORIGIN_CAPTURE, s->SlotGraphPath(i).string(), types[i]);
        c->SetGraphStyle(g, i + 1, colours[i], 2);
    }
    view->UpdateLayout();
    // Rounds the last time down to a whole step and moves the right edge a third of the width
    // beyond it. With 600 columns, the last data stands 200 columns from the edge.
    c->GotoTime(last - last % c->step + int64_t(c->step) * (g_chartColumns / 3));
    for (int i = 1; i <= 4; ++i)
        c->ComputeSplitRange(i);
    // The ranges were computed after the move in time, so this paint draws the data in view with
    // ranges that belong to it.
    c->Paint();
    EXPECT_LE(g_chartColumns, kMaxChartColumns);
    EXPECT_TRUE(view->Control(CTRL_CURSOR_SLIDER)->isVisible());
    EXPECT_TRUE(view->Control(CTRL_SCALE_BUTTON)->isVisible());
    EXPECT_FALSE(view->ChartList()->isVisible());
    const QImage picture = view->WindowPicture();
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), QSize(1600, 900));
    // The picture goes into the build folder for a person to look at. The test checks that it
    // could be saved, not what it shows.
    QDir().mkpath(QString::fromUtf8(TESS_BINARY_DIR) + "/screenshots");
    EXPECT_TRUE(view->grab().save(QString::fromUtf8(TESS_BINARY_DIR) + "/screenshots/chart_window.png"));
}

// In the frame's right pane: the list's toolbar 10340, the chart goto bar with
// "Play" / "Pause", the goto bar's commands and the Delete key on the list.
TEST_F(ChartWindow, FrameToolbarsAndGotoBar)
{
    CMainFrame frame;
    CViewChart* shown = ShowInFrame(frame, QSize(1200, 800));
    ASSERT_NE(frame.ToolbarAction(2, 10344), nullptr);
    EXPECT_EQ(frame.ToolbarAction(2, 10344)->text(), "Profile");

    CViewChartDrv* c = DecimalChart("bar", {{1700000000, 5}, {1700003600, 9}, {1700007200, 7}});
    ASSERT_NE(frame.ToolbarAction(2, 10418), nullptr);
    EXPECT_EQ(frame.ToolbarAction(2, 10418)->text(), "Play");
    ASSERT_NE(frame.ChartModeBox(), nullptr);
    // One command toggles both ways, and the button's text names what the next press will do.
    frame.OnCommand(10418);   // Play
    EXPECT_EQ(c->running, 1);
    EXPECT_EQ(frame.ToolbarAction(2, 10418)->text(), "Pause");
    frame.OnCommand(10418);   // Pause
    EXPECT_EQ(c->running, 0);
    EXPECT_EQ(frame.ToolbarAction(2, 10418)->text(), "Play");

    // Goto bar: "End" of the graph named in the second box.
    frame.ChartModeBox()->setCurrentIndex(6);
    // Changing the box from code does not count as a choice by the user here, so the command that
    // goes with it is sent by hand.
    frame.OnCommand(cmd::ID_CHART_MODE_BOX);
    frame.ChartGraphBox()->setCurrentText("bar");
    // The chart is taken back to its start first, so that the jump to the end has a distance to
    // show.
    c->Rewind();
    const int64_t rewound = c->T;
    frame.OnCommand(33845);
    EXPECT_GT(c->T, rewound);
    EXPECT_EQ(shown->RememberedModeIndex(), 6);

    // Back on the list, the Delete key deletes the selected chart after the question.
    ASSERT_TRUE(c->SaveChart());
    shown->CloseChart(0);
    shown->FillChartList(0);
    ASSERT_EQ(shown->ChartList()->rowCount(), 1);
    prompt.answers = {PROMPT_YES};
    QTest::keyClick(shown->ChartList(), Qt::Key_Delete);
    EXPECT_EQ(prompt.asked.back().caption, "Confirm Chart Delete");
    EXPECT_EQ(shown->ChartList()->rowCount(), 0);
    // The frame gives the view up before the fixture deletes it; the frame itself goes last, at
    // the end of the test.
    frame.Document().SwapView(nullptr);
    view.reset();
}

// Picks the item `text` of the drop-down menu that the next command opens, with the keyboard.
static void ChooseInNextMenu(const QString& text)
{
    // Has to be called before the command. The menu runs its own event loop, so the code after the
    // command would not be reached while it is open, whereas this queued call runs inside that
    // loop.
    QTimer::singleShot(0, [text] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction* action : menu->actions())
            if (action->text() == text) {
                menu->setActiveAction(action);
                QTest::keyClick(menu, Qt::Key_Return);
                return;
            }
        // Without a matching item the menu is closed, so that the command returns and the test
        // fails on its checks instead of hanging.
        menu->close();
    });
}

// The chart window's arrow menu (10413) and the current chart's commands that no button carries:
// Properties (10361), Add Split (10354) and Tile (10356), as the frame routes them.
TEST_F(ChartWindow, ArrowMenuRunsTheCurrentChartsCommands)
{
    CMainFrame frame;
    CViewChart* shown = ShowInFrame(frame, QSize(1200, 800));

    // On the chart list there is no current chart: the commands say so.
    frame.OnCommand(10354);
    EXPECT_EQ(LastMessage(), "No chart is open");

    CViewChartDrv* c = DecimalChart("arrow", {{1700000000, 5}, {1700003600, 9}});
    ASSERT_EQ(c->splitCount, 1);
    std::vector<std::string> shownDialogs;
    // Notes the class of each dialog and rejects it, so opening one is proved without changing the
    // chart.
    onModal = [&](QDialog& d) {
        shownDialogs.push_back(d.metaObject()->className());
        return int(QDialog::Rejected);
    };

    ChooseInNextMenu(QStringLiteral("Add Split"));
    frame.OnCommand(10413);
    EXPECT_EQ(c->splitCount, 2);
    frame.OnCommand(10354);
    EXPECT_EQ(c->splitCount, 3);

    // Moved away from its even place, so that tiling has something to put right: three splits put
    // the first at 10000 / 3, which is 3333. It is moved again before the frame's own command is
    // tried.
    c->splits[1]->pos = 9000;
    ChooseInNextMenu(QStringLiteral("Tile Splits"));
    frame.OnCommand(10413);
    EXPECT_EQ(c->splits[1]->pos, 10000 / 3);
    c->splits[1]->pos = 9000;
    frame.OnCommand(10356);
    EXPECT_EQ(c->splits[1]->pos, 10000 / 3);

    ChooseInNextMenu(QStringLiteral("Properties..."));
    frame.OnCommand(10413);
    frame.OnCommand(10361);
    // The same dialog twice: once through the menu and once through the frame's command.
    EXPECT_EQ(shownDialogs, (std::vector<std::string>{"CSplitPropertiesDlg", "CSplitPropertiesDlg"}));

    // Once the chart has no room for another split, the command says why instead of doing nothing.
    const size_t asked = prompt.asked.size();
    // Stops at the first refusal. The bound of 40 is above the limit of 30 splits, so the loop
    // ends even if no refusal comes, and the next line then fails.
    for (int i = 0; i < 40 && prompt.asked.size() == asked; ++i)
        frame.OnCommand(10354);
    ASSERT_GT(prompt.asked.size(), asked);
    const int full = c->splitCount;
    frame.OnCommand(10354);
    EXPECT_EQ(c->splitCount, full);
    // Which limit is met first depends on the height the window has, so either message will do.
    EXPECT_TRUE(LastMessage() == "There is no room for another split in this chart" ||
                LastMessage() == "You cannot have more than 30 splits in a chart")
        << LastMessage();
    frame.Document().SwapView(nullptr);
    view.reset();
}

// The Chart, Split and Graph buttons of the chart toolbar open their menus under the button
// clicked, not at a corner of the screen.
TEST_F(ChartWindow, ToolbarMenusOpenUnderTheirButtons)
{
    CMainFrame frame;
    // Ten and twenty pixels are beyond the tolerance of 8 used below, so a menu opened at the
    // corner of the screen is not mistaken for one at a button.
    frame.move(10, 20);
    CViewChart* shown = ShowInFrame(frame, QSize(1200, 800));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    DecimalChart("menus", {{1700000000, 5}, {1700003600, 9}});
    shown->OnUpdate();
    QTest::qWait(50);   // the chart's toolbar laid out
    for (const int command : {10415, 10417, 10416}) {
        SCOPED_TRACE(command);
        QAction* action = frame.ToolbarAction(2, command);
        ASSERT_NE(action, nullptr);
        QWidget* button = frame.ToolBarSlot(2)->widgetForAction(action);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isVisible());
        QRect menuAt;
        // Queued before the click, because the click does not return while the menu is open. It
        // notes where the menu is and closes it, which lets the click finish.
        QTimer::singleShot(0, [&] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                menuAt = menu->geometry();
                menu->close();
            }
        });
        QTest::mouseClick(button, Qt::LeftButton);
        // A rectangle that was never set is invalid, so this catches the case where no menu came
        // up.
        ASSERT_TRUE(menuAt.isValid()) << "no menu opened";
        const QRect at(button->mapToGlobal(QPoint(0, 0)), button->size());
        EXPECT_LE(std::abs(menuAt.left() - at.left()), 8) << "menu at x " << menuAt.left() << ", button at " << at.left();
        // The menu may open below the button or above it. QRect::bottom() is the last row inside
        // the rectangle: a button at 30 with a height of 24 ends at 53, and a menu right below
        // starts at 54, which gives 0.
        EXPECT_TRUE(std::abs(menuAt.top() - at.bottom() - 1) <= 8 || std::abs(menuAt.bottom() - at.top() + 1) <= 8)
            << "menu at y " << menuAt.top() << ", button from " << at.top() << " to " << at.bottom();
    }
    frame.Document().SwapView(nullptr);
    view.reset();
}

TEST(ChartsModule, RegistersItsViews)
{
    ChartsModule::Install();
    for (const char* name : {"CGraphLV", "CViewChart", "CViewview"}) {
        ASSERT_TRUE(IsNavViewRegistered(name)) << name;
        // Creating the view by its registered name checks the factory too, not just that the name
        // is known.
        std::unique_ptr<CNavView> v(CreateNavView(name, nullptr));
        ASSERT_NE(v, nullptr) << name;
        EXPECT_TRUE(v->IsKindOf(name)) << name;
        if (auto* page = qobject_cast<CHtmlPageView*>(v.get())) {   // the charts' intro page
            v->OnInitialUpdate();
            EXPECT_TRUE(page->PagePath().endsWith(QStringLiteral("/html/viewintro.htm"))) << name;
        }
    }
    // The registry is shared by the whole process, so the names are taken out again for the tests
    // that follow.
    for (const char* name : {"CGraphLV", "CViewChart", "CViewview"})
        UnregisterNavView(name);
}

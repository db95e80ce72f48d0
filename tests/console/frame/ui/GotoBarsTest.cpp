// The goto and find bars that the main frame builds in toolbar slot 2 for the
// filter view and the chart window.

#include "GotoBarViews.h"

#include "common/platform/Prompt.h"
#include "console/frame/CommandIds.h"
#include "console/frame/ui/CMainFrame.h"
#include "console/frame/ui/CPilotdeskGUIDoc.h"

#include <QComboBox>
#include <QLabel>
#include <QStackedWidget>
#include <QToolBar>

#include <gtest/gtest.h>

namespace {

// Drives a real main frame with the fake views and checks what a combo choice or a command makes
// the shown view record. A test shows one view, sets up its bar, picks items and then reads the
// record. The bar takes its state from the view, so a view's fields must be set before the step
// that reads them. The prompt is scripted for the whole life of the fixture, so a question ends up
// in its list instead of opening a dialog.
class BarFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        frame = std::make_unique<CMainFrame>();
        log = new FakeLogView(frame->RightPane());
        chart = new FakeChartView(frame->RightPane());
    }
    void Show(CNavView* view) { frame->Document().SwapView(view); }
    void Pick(QComboBox* box, const QString& text)
    {
        const int index = box->findText(text);
        // A failed ASSERT leaves only this helper, not the test that called it, but the test is
        // still marked as failed.
        ASSERT_GE(index, 0) << text.toStdString();
        box->setCurrentIndex(index);
        // Qt emits activated only for a choice by the user, so setCurrentIndex alone would not run
        // the bar's handler. Emitting it here also runs the handler when the item picked is
        // already the current one.
        emit box->activated(index);
    }

    std::unique_ptr<CMainFrame> frame;
    FakeLogView* log = nullptr;
    FakeChartView* chart = nullptr;
    ScriptedPrompt prompt;
    PromptGuard guard{prompt};
};

QStringList Items(QComboBox* box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

} // namespace

TEST_F(BarFixture, LogGotoBarBoxesAndCommands)
{
    Show(log);
    // The button texts lie end to end, each closed by \0. The literal's own terminator adds an
    // empty string after the last one.
    ASSERT_TRUE(frame->SetupLogGotoBar(10391, "Open \0Goto \0Combo1\0Find \0Combo2\0Apply\0", 10392, 10407));
    QComboBox* go = frame->LogGotoBox();
    QComboBox* find = frame->LogFindBox();
    ASSERT_TRUE(go && find);
    EXPECT_EQ(Items(go), (QStringList{"Beginning", "End", "Line", "Next Block", "Previous Block"}));
    EXPECT_EQ(go->currentText(), QStringLiteral("Next Block"));
    EXPECT_EQ(Items(find), (QStringList{"Value", "Next", "Previous"}));
    EXPECT_EQ(frame->ToolbarAction(2, 10204)->text(), QStringLiteral("Goto "));

    Pick(go, QStringLiteral("Line"));  // choosing runs it at once
    frame->OnCommand(cmd::ID_LOG_GOTO);  // the button runs the shown item again
    frame->OnCommand(cmd::ID_GOTO_LINE);  // and so does Ctrl+G
    EXPECT_EQ(log->calls, (std::vector<std::string>{"line", "line", "line"}));
    Pick(go, QStringLiteral("Next Block"));
    EXPECT_EQ(log->calls.back(), "next1");

    log->calls.clear();
    // Must be set before the pick, since choosing "Next" searches at once and the box reacts to
    // this answer.
    log->findResult = false;
    Pick(find, QStringLiteral("Next"));
    EXPECT_EQ(log->calls, (std::vector<std::string>{"focus", "findNext"}));
    EXPECT_EQ(find->currentText(), QStringLiteral("Value"));  // back to "Value" after a failed search
    log->tab = 2;
    frame->OnCommand(cmd::ID_LOG_FIND);
    EXPECT_EQ(log->calls.size(), 2u);  // "Value" finds only on tabs 1 and 4
    log->tab = 4;
    frame->OnCommand(cmd::ID_LOG_FIND);
    EXPECT_EQ(log->calls.back(), "find");

    // Any toolbar load removes the boxes; their commands then do nothing.
    frame->LoadToolBar(128, nullptr, 2);
    EXPECT_EQ(frame->LogGotoBox(), nullptr);
    EXPECT_EQ(frame->LogFindBox(), nullptr);
    // Emptied so that a call still reaching the view after the boxes are gone would be seen.
    log->calls.clear();
    frame->OnCommand(cmd::ID_LOG_GOTO);
    EXPECT_TRUE(log->calls.empty());
}

TEST_F(BarFixture, ChartBarModesAndGoto)
{
    chart->graphs = {"cpu", "mem"};
    // Set before the bar is built, which starts its mode box at the index the view remembers.
    chart->mode = 2;  // "Week"
    Show(chart);
    ASSERT_TRUE(frame->SetupChartGotoBar(10350, "Chart\0Split\0Graph\0Play\0Bookmarks\0Goto\0Goto\0Value\0Value\0"));
    QComboBox* mode = frame->ChartModeBox();
    QComboBox* graph = frame->ChartGraphBox();
    ASSERT_TRUE(mode && graph && frame->ValueLabel());
    EXPECT_EQ(frame->ValueLabel()->text(), QStringLiteral("Value"));
    EXPECT_EQ(mode->count(), 11);
    EXPECT_EQ(mode->currentText(), QStringLiteral("Week"));

    // Beyond the two items that "Week" offers, so the box falls back to its first, "Next". The
    // mode is picked again although it is already shown, because the pick is what refills the
    // graph box.
    chart->graphBox = 5;
    Pick(mode, QStringLiteral("Week"));
    EXPECT_EQ(Items(graph), (QStringList{"Next", "Previous"}));
    EXPECT_EQ(graph->currentText(), QStringLiteral("Next"));
    frame->OnCommand(cmd::ID_CHART_GOTO);
    EXPECT_EQ(chart->commands.back(), std::make_pair(32880, -1));
    Pick(graph, QStringLiteral("Previous"));
    // The choice is written back to the view: "Previous" is index 1.
    EXPECT_EQ(chart->graphBox, 1);
    frame->OnCommand(cmd::ID_CHART_GOTO);
    EXPECT_EQ(chart->commands.back(), std::make_pair(32884, -1));

    Pick(mode, QStringLiteral("Beginning"));
    EXPECT_EQ(Items(graph), (QStringList{"cpu", "mem", "Chart"}));
    // Set before the next pick, which refills the graph box and selects by this index: 1 is "mem",
    // and the command then carries column 1.
    chart->graphBox = 1;
    Pick(mode, QStringLiteral("Max"));
    EXPECT_EQ(graph->currentText(), QStringLiteral("mem"));
    frame->OnCommand(cmd::ID_CHART_GOTO);
    EXPECT_EQ(chart->commands.back(), std::make_pair(32917, 1));
    Pick(mode, QStringLiteral("Bookmark"));
    frame->OnCommand(cmd::ID_CHART_GOTO);
    EXPECT_EQ(chart->commands.back(), std::make_pair(33849, 1));
    Pick(mode, QStringLiteral("Date"));
    frame->OnCommand(cmd::ID_CHART_GOTO);
    // A date belongs to no graph, so the column is -1, while "Bookmark" just before still sent 1.
    EXPECT_EQ(chart->commands.back(), std::make_pair(403, -1));

    // Find value of the named graph.
    Pick(mode, QStringLiteral("Value"));
    frame->OnCommand(cmd::ID_CHART_VALUE);
    // The search gets the position of "mem" in the view's list, not its name.
    EXPECT_EQ(chart->valueSearches, std::vector<int>{1});
}

TEST_F(BarFixture, ChartWithoutGraphs)
{
    Show(chart);
    ASSERT_TRUE(frame->SetupChartGotoBar(10350, nullptr));
    Pick(frame->ChartModeBox(), QStringLiteral("Min"));
    // With no graphs to list, the goto command goes out with column -1, and a value search asks
    // the user for a graph.
    EXPECT_EQ(frame->ChartGraphBox()->count(), 0);
    frame->OnCommand(cmd::ID_CHART_GOTO);
    EXPECT_EQ(chart->commands.back(), std::make_pair(32900, -1));
    frame->OnCommand(cmd::ID_CHART_VALUE);
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].caption, "Find Result");
    EXPECT_EQ(prompt.asked[0].text, "Please Select a Graph");
    // Without the boxes the chart window still gets command 0.
    frame->LoadToolBar(128, nullptr, 2);
    frame->OnCommand(cmd::ID_CHART_GOTO);
    EXPECT_EQ(chart->commands.back(), std::make_pair(0, -1));
}

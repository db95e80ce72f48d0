// The chart window's menus: the Chart, Split and Graph menus of the chart
// toolbar and the chart's context menu, with the graph and split under the
// mouse that the context menu's commands act on.
#include "console/charts/ui/CViewChart.h"

#include "common/platform/Prompt.h"
#include "common/platform/SettingsStore.h"
#include "console/charts/ui/CDefaultProfileDlg.h"
#include "console/charts/ui/CDeleteSplitDlg.h"
#include "console/charts/ui/CSplitTypeDlg.h"
#include "console/charts/ui/ChartPane.h"
#include "console/charts/ui/ChartWindowText.h"
#include "console/frame/ui/CMainFrame.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/frame/ui/NameText.h"

#include <QComboBox>
#include <QCursor>
#include <QMenu>
#include <QToolBar>


namespace {

// Ids from this base up stand for graphs of the open chart. With n graphs, base + i is Beginning
// Graph, base + n + i is Min and base + 2n + i is Max. OnChartContextMenu hands them out and
// RunContextCommand decodes them, so a change to the layout must be made in both.
constexpr int kContextBase = 424242;

struct MenuEntry {
    int id;
    const char* text;
};

// Runs the menu modally and returns the id stored in the chosen action, or 0 when the menu is
// dismissed. An id of 0 in the entries makes a separator, so no command may use it.
int ExecMenu(QWidget* owner, std::initializer_list<MenuEntry> entries, const QPoint& at)
{
    QMenu menu(owner);
    for (const MenuEntry& e : entries) {
        if (e.id == 0)
            menu.addSeparator();
        else
            menu.addAction(QString::fromLatin1(e.text))->setData(e.id);
    }
    QAction* chosen = menu.exec(at);
    return chosen ? chosen->data().toInt() : 0;
}

// A toolbar menu opens under the button of its command, as a drop-down does; given from
// elsewhere (a key, the frame's routing), at the mouse.
QPoint MenuPoint(int command)
{
    // Asks each of the three toolbar slots for the command's button and takes the first one that
    // is visible. A button that exists but is hidden is passed over, as its position would mean
    // nothing to the user.
    if (CMainFrame* frame = CMainFrame::Instance())
        for (int slot = 0; slot < 3; ++slot)
            if (QAction* action = frame->ToolbarAction(slot, command))
                if (QWidget* button = frame->ToolBarSlot(slot)->widgetForAction(action); button && button->isVisible())
                    return button->mapToGlobal(QPoint(0, button->height()));
    return QCursor::pos();
}

} // namespace

void CViewChart::OnChartMenu()
{
    const int id = ExecMenu(this,
                            {{33868, "New"}, {33884, "Edit"}, {33869, "Delete"}, {0, ""}, {33870, "Save"},
                             {33871, "Save As..."}, {0, ""}, {33883, "Slider Values"}, {33882, "Profile..."}},
                            MenuPoint(10415));
    // A dismissed menu passes 0, which matches no case in RunMenuCommand and so does nothing.
    RunMenuCommand(453, id);
}

void CViewChart::OnSplitMenu()
{
    const int id = ExecMenu(this,
                            {{33876, "Add"}, {33885, "Insert"}, {33878, "Delete"}, {0, ""}, {33877, "Properties"},
                             {33879, "Tile"}},
                            MenuPoint(10417));
    RunMenuCommand(456, id);
}

void CViewChart::OnGraphMenu()
{
    const int id = ExecMenu(this,
                            {{33872, "Default"}, {33873, "Average"}, {33874, "Min Value"}, {33875, "Max Value"},
                             {0, ""}, {33880, "Bookmarks"}},
                            MenuPoint(10416));
    RunMenuCommand(457, id);
}

void CViewChart::OnArrowMenu()
{
    const int id = ExecMenu(this,
                            {{10361, "Properties..."}, {10354, "Add Split"}, {10356, "Tile Splits"}, {0, ""},
                             {10357, "Save"}, {10358, "Save As..."}},
                            QCursor::pos());
    if (id == 0)
        return;
    // As the frame's right view, the window sends the command through the frame, like any other
    // frame command; elsewhere it handles the command itself.
    if (CMainFrame* frame = CMainFrame::Instance(); frame && frame->RightView() == this)
        frame->OnCommand(id);
    else
        OnRoutedCommand(id, std::string());
}

void CViewChart::RunCurrentChartCommand(int command)
{
    CViewChartDrv* chart = CurrentChart();
    if (!chart) {
        promptMessage("Tessaron", "No chart is open", PromptIcon::Warning);
        return;
    }
    switch (command) {
    case 10361:
        chart->ShowParameters();
        break;
    case 10354:
        if (RefuseChartChange(*chart))
            return;
        // A negative result means no split was added. The split count then tells which limit was
        // met: the maximum number of splits, or the room left in the chart.
        if (chart->AddSplit() < 0) {
            if (chart->splitCount >= kMaxSplits)
                promptMessage("Tessaron", "You cannot have more than 30 splits in a chart", PromptIcon::Error);
            else
                promptMessage("Tessaron", "There is no room for another split in this chart", PromptIcon::Warning);
            return;
        }
        break;
    case 10356:
        chart->LayoutSplits();
        break;
    default:
        return;
    }
    // Paint renews the chart's picture and update makes the pane show it; both are needed for the
    // change to be seen.
    chart->Paint();
    m_pane->update();
}

// Turns the ids of the three toolbar menus into the commands used elsewhere in the window. The
// split menu (456) needs an open chart, while the other two are entered without one, so cases
// there that use the chart directly test it first.
void CViewChart::RunMenuCommand(int menu, int command)
{
    CViewChartDrv* chart = CurrentChart();
    if (menu == 453) {
        switch (command) {
        case 33868: OnChartListCommand(32871); break;
        case 33884: if (chart) chart->EditChart(); break;
        // The empty name makes DeleteChart take the current chart, and row 0 is what the list
        // selects after its refill. Without a chart, the list's own delete command handles it.
        case 33869: if (chart) DeleteChart(std::string(), 0); else OnChartListCommand(32873); break;
        case 33870: SaveCurrentChart(); break;
        case 33871: SaveChartAs(); break;
        case 33883: OnChartCommand(33867, -1); break;
        case 33882: {
            CDefaultProfileDlg dialog(SettingsStore(), this);
            RunModal(dialog);
            break;
        }
        default: break;
        }
    } else if (menu == 456 && chart) {
        // Adding, inserting and deleting splits change the chart: refused before their dialogs.
        if ((command == 33876 || command == 33885 || command == 33878) && RefuseChartChange(*chart))
            return;
        switch (command) {
        case 33876:
        case 33885: {
            CSplitTypeDlg dialog(this);
            // Splits count from 1, so Add passes the number after the last (5 in a chart of 4),
            // while Insert passes the selected split. A cancelled dialog or a type of 0 or less
            // inserts nothing.
            if (RunModal(dialog) == QDialog::Accepted && dialog.ChosenType() > 0)
                chart->InsertSplit(command == 33876 ? chart->splitCount + 1 : chart->selectedSplit,
                                   dialog.ChosenType());
            break;
        }
        case 33878: {
            CDeleteSplitDlg dialog(chart->splitCount, this);
            // The number is checked again here, so DeleteSplit gets only a split from 1 to
            // splitCount.
            if (RunModal(dialog) == QDialog::Accepted && dialog.Number() >= 1 && dialog.Number() <= chart->splitCount)
                chart->DeleteSplit(dialog.Number());
            break;
        }
        case 33877: chart->ShowParameters(); break;
        case 33879: chart->LayoutSplits(); break;
        default: return;
        }
        chart->Paint();
        m_pane->update();
    } else if (menu == 457) {
        switch (command) {
        case 33872: OnChartCommand(32899, -1); break;
        case 33873: OnChartCommand(32895, -1); break;
        case 33874: OnChartCommand(32896, -1); break;
        case 33875: OnChartCommand(32897, -1); break;
        case 33880: {
            CMainFrame* frame = CMainFrame::Instance();
            const QComboBox* box = frame ? frame->ChartGraphBox() : nullptr;
            // Bookmarks takes its graph from the name shown in the frame's graph box; with no
            // frame or no box it passes -1, as the other graph commands do.
            OnChartCommand(33850, box ? FindGraph(box->currentText().toStdString()) : -1);
            break;
        }
        default: break;
        }
    }
}

// Finds the graph whose legend entry lies at the point, or -1. Only x from 91 to 139 counts, and
// an entry covers 12 rows: a legendY of 100 matches y from 98 to 109.
int CViewChart::GraphUnderCursor(int x, int y) const
{
    CViewChartDrv* chart = CurrentChart();
    if (!chart || x <= 90 || x >= 140)
        return -1;
    for (int i = 0; i < chart->graphCount; ++i) {
        const int ly = chart->graphs[size_t(i)]->legendY;
        if (ly - 2 <= y && y <= ly + 9)
            return i;
    }
    return -1;
}

// Returns the split from 1 up, 0 without a chart, or splitCount + 1 when no split holds the point.
// The top and bottom rows themselves belong to no split. In a chart of 3, a point outside them all
// gives 4, so Insert there passes the same position as Add.
int CViewChart::SplitUnderCursor(int y) const
{
    CViewChartDrv* chart = CurrentChart();
    if (!chart)
        return 0;
    for (int s = 1; s <= chart->splitCount; ++s)
        if (chart->splits[size_t(s)]->top < y && y < chart->splits[size_t(s)]->bottom)
            return s;
    return chart->splitCount + 1;
}

void CViewChart::OnChartContextMenu(int x, int y)
{
    CViewChartDrv* chart = CurrentChart();
    if (!chart)
        return;
    QMenu menu(this);
    auto add = [](QMenu* m, int id, const char* text) { m->addAction(QString::fromLatin1(text))->setData(id); };
    QMenu* chartMenu = menu.addMenu(QStringLiteral("Chart"));
    add(chartMenu, 32868, "Save");
    add(chartMenu, 32869, "Save As");
    add(chartMenu, 32872, "Edit");
    add(chartMenu, 32889, "Run");
    add(chartMenu, 32890, "Stop");
    QMenu* graphMenu = menu.addMenu(QStringLiteral("Graph"));
    add(graphMenu, 32899, "Default");
    add(graphMenu, 32895, "Average");
    add(graphMenu, 32897, "Max Value");
    add(graphMenu, 32896, "Min Value");
    QMenu* splitMenu = menu.addMenu(QStringLiteral("Split"));
    add(splitMenu, 32865, "Add");
    add(splitMenu, 32959, "Insert");
    add(splitMenu, 32958, "Delete");
    add(splitMenu, 32886, "Properties");
    add(splitMenu, 32867, "Tile");
    QMenu* gotoMenu = menu.addMenu(QStringLiteral("Goto"));
    const int n = chart->graphCount;
    // Lists the chart's graphs with one id each, starting at the given offset from kContextBase;
    // the offsets 0, n and 2n keep the three popups' ids apart.
    auto graphPopup = [&](const char* title, int base) {
        QMenu* popup = gotoMenu->addMenu(QString::fromLatin1(title));
        for (int i = 0; i < n; ++i)
            popup->addAction(BytesToQString(chart->graphs[size_t(i)]->name))->setData(kContextBase + base + i);
        popup->setEnabled(n > 0);
    };
    graphPopup("Beginning Graph", 0);
    add(gotoMenu, 32900, "Beginning");
    add(gotoMenu, 32901, "End");
    // Each period's id is the first one plus its place in the menu, so Week under Previous is
    // 32882 + 2 = 32884.
    for (auto [title, first] : {std::pair{"Next", 32878}, {"Previous", 32882}}) {
        QMenu* period = gotoMenu->addMenu(QString::fromLatin1(title));
        add(period, first, "Hour");
        add(period, first + 1, "Day");
        add(period, first + 2, "Week");
        add(period, first + 3, "Month");
    }
    gotoMenu->addSeparator();
    graphPopup("Min", n);
    graphPopup("Max", 2 * n);
    add(&menu, 32967, "Bookmarks");
    add(&menu, 33867, "Slider Values");
    QAction* chosen = menu.exec(m_pane->mapToGlobal(QPoint(x, y)));
    if (chosen)
        RunContextCommand(chosen->data().toInt(), x, y);
}

// Carries out a context menu choice for the point where the menu was opened. Split and graph are
// found from that point before any dialog, so moving the mouse afterwards does not change the
// target.
void CViewChart::RunContextCommand(int command, int x, int y)
{
    CViewChartDrv* chart = CurrentChart();
    if (!chart || command == 0)
        return;
    const int n = chart->graphCount;
    const int split = SplitUnderCursor(y);
    int graph = GraphUnderCursor(x, y);
    int splitType = -1;
    if ((command == 32865 || command == 32959 || command == 32958) && RefuseChartChange(*chart))
        return;
    // The type is asked before anything runs, so cancelling leaves the chart untouched.
    if (command == 32865 || command == 32959) {
        CSplitTypeDlg dialog(this);
        if (RunModal(dialog) != QDialog::Accepted)
            return;
        splitType = dialog.ChosenType();
    }
    int run = command;
    // Decodes a Min or Max id. With 3 graphs, base + 4 gives graph 4 % 3 = 1 and, being below base
    // + 6, means Min. Without graphs the range is empty, so the remainder is never taken by zero.
    if (command >= kContextBase + n && command < kContextBase + 3 * n) {
        const int i = (command - kContextBase) % n;
        run = command < kContextBase + 2 * n ? CMD_GOTO_MIN : CMD_GOTO_MAX;
        graph = chart->FindGraph(chart->graphs[size_t(i)]->name);
    }
    // Every command passes through here first; the branches below add the work that needs the
    // split or the graph's first time.
    OnChartCommand(run, graph);
    if (command == 32865 && splitType > 0)
        chart->InsertSplit(chart->splitCount + 1, splitType);
    else if (command == 32959 && splitType > 0)
        chart->InsertSplit(split, splitType);
    else if (command == 32958)
        chart->DeleteSplit(split);
    else if (command >= kContextBase && command < kContextBase + n) {
        const int i = chart->FindGraph(chart->graphs[size_t(command - kContextBase)]->name);
        // The target is the graph's first time plus one chart width of time: a step of 60 and 500
        // columns add 30000. The step is widened first so that the product is formed in 64 bits.
        chart->GotoTime(int64_t(chart->step) * g_chartColumns + chart->graphs[size_t(i)]->firstTime);
    } else if (command == 32967) {
        // Outside the splits the number is splitCount + 1, which has no first graph to ask for. An
        // empty split shows no bookmarks either.
        if (split >= 1 && split <= chart->splitCount)
            if (ChartGraph* first = chart->FirstGraphOfSplit(split))
                ShowBookmarks(chart->FindGraph(first->name));
    } else {
        // Other commands are finished by OnChartCommand and need no repaint from here.
        return;
    }
    chart->Paint();
    m_pane->update();
}

// The main frame's goto and find bars: the boxes set into the toolbar of a
// log view (Goto, Find) and of a chart view (mode, graph, value), and what
// their entries do in the shown view.

#include "console/frame/ui/CMainFrame.h"

#include "common/platform/Prompt.h"
#include "console/frame/CommandIds.h"
#include "console/frame/ToolbarCatalog.h"
#include "console/frame/ui/ActionCommand.h"
#include "console/frame/ui/CNavView.h"
#include "console/frame/ui/GotoBarTargets.h"
#include "console/frame/ui/NameText.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QToolBar>

using namespace main_frame;

// Puts a combo box where the toolbar has the button of commandId, so the position of that button
// in the filled toolbar decides where the box appears. Callers therefore run FillToolbar first.
// Without such a button the box goes to the end of the bar. The bar is the parent and owns the
// box; callers keep it in a QPointer.
QComboBox* CMainFrame::MakeBarBox(QToolBar* bar, int commandId, int width, int boxId)
{
    QAction* placeholder = nullptr;
    for (QAction* a : bar->actions())
        if (CommandOf(a) == commandId)
            placeholder = a;
    auto* box = new QComboBox(bar);
    box->setObjectName(QStringLiteral("barBox%1").arg(boxId));
    box->setFixedWidth(width);
    box->setMaxVisibleItems(8);
    box->setProperty(kCommandProperty, boxId);
    if (placeholder) {
        // The insertion has to come before the removal, because insertWidget uses the placeholder
        // as its position mark. The placeholder is deleted afterwards, since removeAction merely
        // detaches it.
        bar->insertWidget(placeholder, box);
        bar->removeAction(placeholder);
        delete placeholder;
    } else {
        bar->addWidget(box);
    }
    return box;
}

// Rebuilds slot 2 for a log view: old boxes out, buttons in, then the two boxes over their
// placeholder buttons. The result tells whether the toolbar resource exists; the boxes are made
// either way.
bool CMainFrame::SetupLogGotoBar(int toolbarId, const char* buttonTexts, int gotoBoxId, int findBoxId)
{
    QToolBar* bar = m_slots[2];
    // Deleting a box sets its QPointer to null, and deleting null does nothing, so this works on
    // the first call as well as on a repeated one.
    delete m_chartModeBox.data();
    delete m_chartGraphBox.data();
    delete m_valueLabel.data();
    delete m_logGotoBox.data();
    delete m_logFindBox.data();
    const bool exists = FindToolbarResource(toolbarId) != nullptr;
    FillToolbar(bar, toolbarId, buttonTexts, 12);
    // Kept in members because the activated handlers below read the ids when the user picks an
    // item, long after this call has returned.
    m_logGotoBoxId = gotoBoxId;
    m_logFindBoxId = findBoxId;
    m_logGotoBox = MakeBarBox(bar, gotoBoxId, 105, gotoBoxId);
    m_logGotoBox->addItems({QStringLiteral("Beginning"), QStringLiteral("End"), QStringLiteral("Line"),
                            QStringLiteral("Next Block"), QStringLiteral("Previous Block")});
    // Preselects "Next Block". The activated signal comes from user choices, not from
    // setCurrentIndex, so no jump runs here.
    m_logGotoBox->setCurrentIndex(3);
    m_logFindBox = MakeBarBox(bar, findBoxId, 95, findBoxId);
    m_logFindBox->addItems({QStringLiteral("Value"), QStringLiteral("Next"), QStringLiteral("Previous")});
    m_logFindBox->setCurrentIndex(0);
    // Choosing an item runs it at once.
    connect(m_logGotoBox, QOverload<int>::of(&QComboBox::activated), this, [this] { OnCommand(m_logGotoBoxId); });
    connect(m_logFindBox, QOverload<int>::of(&QComboBox::activated), this, [this] { OnCommand(m_logFindBoxId); });
    UpdateCommandUI();
    return exists;
}

// Rebuilds slot 2 for a chart view and restores the mode the view remembers. Returns whether the
// toolbar resource exists. Both boxes must exist before OnChartModeChange is called, since it
// returns at once when either is missing.
bool CMainFrame::SetupChartGotoBar(int toolbarId, const char* buttonTexts)
{
    QToolBar* bar = m_slots[2];
    DestroyGotoBoxes();
    const bool exists = FindToolbarResource(toolbarId) != nullptr;
    FillToolbar(bar, toolbarId, buttonTexts, 12);
    m_chartModeBox = MakeBarBox(bar, cmd::ID_CHART_MODE_BOX, 95, cmd::ID_CHART_MODE_BOX);
    // The "Value" label sits where the button 33847 was; the button stays usable beside it.
    m_valueLabel = new QLabel(QStringLiteral("Value"), bar);
    m_valueLabel->setAlignment(Qt::AlignCenter);
    m_valueLabel->setFixedWidth(95);
    for (QAction* a : bar->actions())
        if (CommandOf(a) == cmd::ID_CHART_VALUE) {
            bar->insertWidget(a, m_valueLabel);
            break;
        }
    m_chartGraphBox = MakeBarBox(bar, cmd::ID_CHART_GRAPH_BOX, 135, cmd::ID_CHART_GRAPH_BOX);
    m_chartModeBox->addItems({QStringLiteral("Hour"), QStringLiteral("Day"), QStringLiteral("Week"),
                              QStringLiteral("Month"), QStringLiteral("Date"), QStringLiteral("Beginning"),
                              QStringLiteral("End"), QStringLiteral("Min"), QStringLiteral("Max"),
                              QStringLiteral("Value"), QStringLiteral("Bookmark")});
    // The cast gives null when no view is shown or the view is not a chart target; the bar is then
    // built with its default mode and an empty graph box.
    auto* chart = dynamic_cast<IChartGotoTarget*>(RightView());
    if (chart) {
        m_chartModeBox->setCurrentIndex(chart->RememberedModeIndex());
        if (chart->CurrentChartOrTabNonZero())
            OnChartModeChange();
    }
    m_chartGraphBox->setCurrentIndex(m_chartGraphBox->count() > 0 ? 0 : -1);
    connect(m_chartModeBox, QOverload<int>::of(&QComboBox::activated), this,
            [this] { OnCommand(cmd::ID_CHART_MODE_BOX); });
    connect(m_chartGraphBox, QOverload<int>::of(&QComboBox::activated), this,
            [this] { OnCommand(cmd::ID_CHART_GRAPH_BOX); });
    return exists;
}

// Chooses the jump by the item's text, not its index, so these strings must stay equal to the ones
// added in SetupLogGotoBar. Does nothing when the box is gone or the shown view is not a log
// target.
void CMainFrame::OnLogGoto()
{
    auto* log = dynamic_cast<ILogGotoTarget*>(RightView());
    if (!m_logGotoBox || !log)
        return;
    const QString text = m_logGotoBox->currentText();
    if (text == QLatin1String("Beginning"))
        log->GotoFirstBlock();
    else if (text == QLatin1String("End"))
        log->GotoLastBlock();
    else if (text == QLatin1String("Line"))
        log->OnGotoLine();
    else if (text == QLatin1String("Previous Block"))
        log->GotoPreviousBlock();
    else if (text == QLatin1String("Next Block"))
        log->GotoNextBlock(1);
}

void CMainFrame::OnLogFind()
{
    auto* log = dynamic_cast<ILogGotoTarget*>(RightView());
    if (!m_logFindBox || !log)
        return;
    const QString text = m_logFindBox->currentText();
    if (text == QLatin1String("Value")) {
        // A value search starts on tabs 1 and 4; on other tabs the choice has no effect.
        if (log->CurrentTab() == 1 || log->CurrentTab() == 4)
            log->OnFindInFile();
    } else if (text == QLatin1String("Next") || text == QLatin1String("Previous")) {
        log->FocusLogList();
        const bool found = text == QLatin1String("Next") ? log->FindNextInFile() : log->FindPreviousInFile();
        // The box is tested again because a QPointer becomes null if the box is deleted during the
        // search. A failed search puts the box back to "Value" without starting a value search, as
        // setCurrentIndex does not emit activated.
        if (!found && m_logFindBox)
            m_logFindBox->setCurrentIndex(0);
    }
}

// Stores the chosen mode in the view and refills the graph box to suit it: directions for the
// period modes, graph names for the others.
void CMainFrame::OnChartModeChange()
{
    auto* chart = dynamic_cast<IChartGotoTarget*>(RightView());
    if (!chart || !m_chartModeBox || !m_chartGraphBox)
        return;
    chart->SetRememberedModeIndex(m_chartModeBox->currentIndex());
    const QString mode = m_chartModeBox->currentText();
    m_chartGraphBox->clear();
    if (mode == QLatin1String("Hour") || mode == QLatin1String("Day") || mode == QLatin1String("Week") ||
        mode == QLatin1String("Month")) {
        m_chartGraphBox->addItems({QStringLiteral("Next"), QStringLiteral("Previous")});
        // The remembered index is read but not written back in this branch. With graph 4
        // remembered, "Hour" shows "Next" while the view still holds 4, so changing to "Min" can
        // select graph 4 again.
        const int remembered = chart->RememberedGraphBoxIndex();
        m_chartGraphBox->setCurrentIndex(remembered == 0 || remembered == 1 ? remembered : 0);
        return;
    }
    for (const auto& name : chart->SelectedTabGraphNames())
        m_chartGraphBox->addItem(BytesToQString(name));
    // "Chart" is added after the names so that the graphs keep their indexes.
    if (mode == QLatin1String("Beginning") || mode == QLatin1String("End"))
        m_chartGraphBox->addItem(QStringLiteral("Chart"));
    const int remembered = chart->RememberedGraphBoxIndex();
    // An index beyond the new list selects nothing, and that -1 is then stored in the view. With
    // three graphs, "Chart" under "End" is index 3; changing to "Min" leaves three items, so 3 is
    // rejected.
    m_chartGraphBox->setCurrentIndex(remembered >= 0 && remembered < m_chartGraphBox->count() ? remembered : -1);
    chart->SetRememberedGraphBoxIndex(m_chartGraphBox->currentIndex());
}

void CMainFrame::OnChartGraphChange()
{
    if (auto* chart = dynamic_cast<IChartGotoTarget*>(RightView()); chart && m_chartGraphBox)
        chart->SetRememberedGraphBoxIndex(m_chartGraphBox->currentIndex());
}

// Translates the texts of the mode and graph boxes into a command number and a graph column for
// the view. When nothing matches, or a box is missing, the view still receives command 0 with
// column -1.
void CMainFrame::OnChartGoto()
{
    auto* chart = dynamic_cast<IChartGotoTarget*>(RightView());
    if (!chart)
        return;
    int command = 0;
    int column = -1;
    if (m_chartModeBox && m_chartGraphBox) {
        const QString mode = m_chartModeBox->currentText();
        const QString graph = m_chartGraphBox->currentText();
        const bool next = graph == QLatin1String("Next");
        const bool previous = graph == QLatin1String("Previous");
        struct Step {
            const char* mode;
            int next;
            int previous;
        };
        static const Step steps[] = {
            {"Hour", 32878, 32882}, {"Day", 32879, 32883}, {"Week", 32880, 32884}, {"Month", 32881, 32885}};
        // A period mode needs a direction as well: "Week" with "Previous" gives 32884, while
        // "Week" with any other text leaves the command at 0.
        for (const auto& s : steps)
            if (mode == QLatin1String(s.mode) && (next || previous))
                command = next ? s.next : s.previous;
        if (mode == QLatin1String("Beginning")) {
            command = 32900;
        } else if (mode == QLatin1String("End")) {
            command = 32901;
        } else if (mode == QLatin1String("Min") || mode == QLatin1String("Max")) {
            const int index = chart->FindGraph(graph.toStdString());
            // Without a matching graph, Min and Max fall back to 32900, the command of
            // "Beginning", with column -1. For a graph at index 2, "Max" sends 32917 with column
            // 2.
            command = index < 0 ? 32900 : (mode == QLatin1String("Min") ? 32914 : 32917);
            column = index;
        } else if (mode == QLatin1String("Date")) {
            command = 403;
        } else if (mode == QLatin1String("Value")) {
            command = 404;
        } else if (mode == QLatin1String("Bookmark")) {
            const int index = chart->FindGraph(graph.toStdString());
            // Unlike Min and Max, a bookmark jump has no fallback: without a matching graph the
            // command stays 0.
            if (index >= 0) {
                command = 33849;
                column = index;
            }
        }
    }
    chart->OnChartCommand(command, column);
}

void CMainFrame::OnChartFindValue()
{
    auto* chart = dynamic_cast<IChartGotoTarget*>(RightView());
    if (!chart)
        return;
    // A missing graph box counts as no graph, so the user gets the same message as for a text that
    // matches none.
    const int index = m_chartGraphBox ? chart->FindGraph(m_chartGraphBox->currentText().toStdString()) : -1;
    if (index < 0) {
        promptMessage("Find Result", "Please Select a Graph", PromptIcon::None);
        return;
    }
    chart->FindGraphValue(index);
}

// Hands the command straight to the shown view, whatever its kind, without passing through
// OnCommand. Does nothing when there is no view.
void CMainFrame::ChartListNew()
{
    if (CNavView* v = RightView())
        v->OnRoutedCommand(32871, {});
}

void CMainFrame::ChartListDelete()
{
    if (CNavView* v = RightView())
        v->OnRoutedCommand(32873, {});
}

// Saving is limited to a view of kind CViewChart; with another view shown the call is ignored,
// unlike ChartListNew and ChartListDelete, which pass their command to any view.
void CMainFrame::ChartSave()
{
    if (CNavView* v = RightView(); v && v->IsKindOf("CViewChart"))
        v->OnRoutedCommand(10357, {});
}

void CMainFrame::ChartSaveAs()
{
    if (CNavView* v = RightView(); v && v->IsKindOf("CViewChart"))
        v->OnRoutedCommand(10358, {});
}

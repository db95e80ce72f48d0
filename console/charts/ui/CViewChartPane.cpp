// The input of the chart pane: the mouse on the chart (moves with their tool
// tips, drags, double clicks, the context menu) and the split scroll bar.
#include "console/charts/ui/CViewChart.h"

#include "console/charts/ui/ChartPane.h"
#include "console/charts/ui/ChartWindowText.h"
#include "console/frame/ui/NameText.h"

#include <QScrollBar>
#include <QSignalBlocker>
#include <QToolTip>

#include <algorithm>


// Takes one mouse event from ChartPane: kind 0 is a move, 1 and 2 are the left button down and up,
// 3 is a double click and 4 opens the context menu. A cursor of -1 leaves the pane's cursor shape
// as it is.
void CViewChart::PaneMouse(int kind, int flags, int x, int y)
{
    CViewChartDrv* chart = CurrentChart();
    if (!chart)
        return;
    int cursor = -1;
    switch (kind) {
    case 0: {
        cursor = chart->MouseMove(flags, x, y);
        std::string tip;
        const int split = chart->SplitAt(y);
        // The tip text is asked for last, only when the point is inside the plot, over a split and
        // nothing is being dragged. Left of x 90 the tip comes from the axis, otherwise from the
        // values.
        const bool show = y >= 51 && x < m_plotRight && y < m_plotBottom && !chart->splitDrag && !chart->graphDrag &&
                          split > 0 &&
                          (x < 90 ? chart->AxisTipText(split, y, tip) : chart->ValueTipText(split, x, y, tip));
        if (show)
            QToolTip::showText(m_pane->mapToGlobal(QPoint(x, y)), BytesToQString(tip), m_pane);
        else
            QToolTip::hideText();
        break;
    }
    case 1: cursor = chart->MouseDown(flags, x, y); break;
    case 2: cursor = chart->MouseUp(flags, x, y); break;
    case 3:
        // Right of x 90 a double click switches the marks between 0 and 1; elsewhere it steps the
        // legend through modes 0 to 3 and back to 0.
        if (x > 90)
            chart->showMarks = chart->showMarks > 0 ? 0 : chart->showMarks + 1;
        else
            chart->legendMode = (chart->legendMode + 1) % 4;
        chart->Refresh();
        break;
    case 4: OnChartContextMenu(x, y); break;
    default: break;
    }
    if (cursor >= 0) {
        Qt::CursorShape shape = Qt::ArrowCursor;
        switch (cursor) {
        case CURSOR_GRAPH_DRAG: shape = Qt::ClosedHandCursor; break;
        case CURSOR_SPLIT_DRAG: shape = Qt::SplitVCursor; break;
        case CURSOR_HOT: shape = Qt::PointingHandCursor; break;
        case CURSOR_GRAPH_OUT: shape = Qt::ForbiddenCursor; break;
        case CURSOR_GRAPH_COPY: shape = Qt::DragCopyCursor; break;
        default: break;
        }
        m_pane->setCursor(shape);
    }
    m_pane->update();
}

void CViewChart::OnScroll(int action)
{
    CViewChartDrv* chart = CurrentChart();
    ChartSplit* s = chart ? chart->Split(chart->selectedSplit) : nullptr;
    if (!s)
        return;
    const int last = s->lastScroll;
    // A page is a tenth of the split's height less 2, at least 1 and otherwise at most the scroll
    // range: a height of 120 gives 10, or 6 if last is 6.
    int page = (s->bottom - s->top) / 10 - 2;
    page = page < 1 ? 1 : std::min(page, last);
    // The bar runs opposite to firstVisible. With last 20 and firstVisible 15 the bar stands at 5;
    // one step down makes it 6 and firstVisible 14.
    int p = last - s->firstVisible;
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub: p -= 1; break;
    case QAbstractSlider::SliderSingleStepAdd: p += 1; break;
    case QAbstractSlider::SliderPageStepSub: p -= page; break;
    case QAbstractSlider::SliderPageStepAdd: p += page; break;
    case QAbstractSlider::SliderToMinimum: p = 0; break;
    case QAbstractSlider::SliderToMaximum: p = last; break;
    case QAbstractSlider::SliderMove: p = m_scroll->sliderPosition(); break;
    default: break;
    }
    p = std::clamp(p, 0, std::max(0, last));
    s->firstVisible = last - p;
    if (action != QAbstractSlider::SliderMove) {
        // Signals are blocked so that moving the bar from code does not call back into the window.
        // During a drag the bar already stands where the user holds it.
        QSignalBlocker block(m_scroll);
        m_scroll->setSliderPosition(p);
    }
    chart->Paint();
    m_pane->update();
}

/*
 * Works in two modes, chosen by whether m_grid is set: with a grid, both the search and its
 * counters belong to the grid; without one there is no operation, and the dialog watches its own
 * counters until SetDone writes 1 there.
 */
#include "console/frame/ui/WaitProgressDlg.h"

#include <QLabel>
#include <QPushButton>

WaitProgressDlg::WaitProgressDlg(int direction, ResultGridOperations* grid, QWidget* parent)
    : ProgressDlgBase(parent)
    , m_grid(grid)
    , m_direction(direction)
{
}

WaitProgressDlg::WaitProgressDlg(QWidget* parent)
    : ProgressDlgBase(parent)
{
    setWindowTitle(QStringLiteral("Tessaron"));
    CounterLabel()->setText(QStringLiteral("Wait:"));
    WaitText()->setText(QStringLiteral("Closing Tessaron..."));
    CancelButton()->setEnabled(false);
}

void WaitProgressDlg::SetDone()
{
    OwnCounters().done = 1;
}

bool WaitProgressDlg::ObtainCounters(ProgressCounterRefs& out)
{
    if (m_grid)
        return m_grid->GetSearchCounters(out);
    out = OwnCounters().Refs();
    return true;
}

std::function<void(std::stop_token)> WaitProgressDlg::Operation()
{
    if (!m_grid)
        return {};
    return [grid = m_grid, direction = m_direction](std::stop_token stop) { grid->SearchText(direction, stop); };
}

void WaitProgressDlg::OnDoneFlag(int done, QString& counter)
{
    if (!m_grid)
        counter = QStringLiteral("Closing Running Threads ...");
    // Any value other than 1 leaves the dialog open, so closing mode keeps waiting until SetDone.
    if (done != 1)
        return;
    StopTimer();
    if (m_grid)
        m_grid->RepaintAfterSearch();  // on the GUI thread, once the search has ended
    // The parameter hides the dialog's method of the same name, hence this->.
    this->done(1);
}

void WaitProgressDlg::OnUserEnd()
{
    if (m_grid)
        m_grid->CancelSearch();
}

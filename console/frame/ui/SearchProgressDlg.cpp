/*
 * Goes to a line number in one of two modes fixed by the constructor. With a HitLineOperations
 * list, Operation supplies the seek and the list's counters report on it; in direct mode there is
 * no operation, OnOpened shows the row and the dialog's own counters already say finished.
 * OnDoneFlag ends both.
 */
#include "console/frame/ui/SearchProgressDlg.h"

#include <QLabel>
#include <QProgressBar>

SearchProgressDlg::SearchProgressDlg(int64_t line, HitLineOperations* list, QWidget* parent)
    : ProgressDlgBase(parent)
    , m_line(line)
    , m_list(list)
    , m_direct(false)
{
}

SearchProgressDlg::SearchProgressDlg(int64_t line, std::function<void(int row)> showRow, QWidget* parent)
    : ProgressDlgBase(parent)
    , m_line(line)
    , m_showRow(std::move(showRow))
    , m_direct(true)
{
}

bool SearchProgressDlg::ObtainCounters(ProgressCounterRefs& out)
{
    if (m_direct) {
        // Finished at once: the dialog fills its bar and closes at its first tick.
        OwnCounters().done = 1;
        OwnCounters().current = 2;
        OwnCounters().total = 1;
        out = OwnCounters().Refs();
        return true;
    }
    return m_list && m_list->GetProgressCounters(out);
}

void SearchProgressDlg::OnOpened()
{
    if (m_direct && m_showRow)
        m_showRow(static_cast<int>(m_line - 1));  // a plain list is a widget: shown on the GUI thread
}

std::function<void(std::stop_token)> SearchProgressDlg::Operation()
{
    if (m_direct)
        return {};
    // Captures the list and line by value, not the dialog; the list must outlive the seek.
    return [list = m_list, line = m_line](std::stop_token stop) { list->SeekLine(line, stop); };
}

void SearchProgressDlg::OnDoneFlag(int done, QString& counter)
{
    if (done <= 0)
        return;
    StopTimer();
    if (done == 1) {
        this->done(1);
        return;
    }
    Bar()->setValue(100);
    WaitText()->setText(QStringLiteral("Line not found"));
    const long long total = Counters().total->load();
    // With a total of 250 the text becomes "250 / 250".
    counter = QStringLiteral("%1 / %2").arg(total).arg(total);
}

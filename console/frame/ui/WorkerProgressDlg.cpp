/*
 * Passes a text search to the list, forward or backward, takes progress from the list's counters
 * and turns the final done value into the dialog's result.
 */
#include "console/frame/ui/WorkerProgressDlg.h"

WorkerProgressDlg::WorkerProgressDlg(std::string text, int mode, HitLineOperations* list, QWidget* parent)
    : ProgressDlgBase(parent)
    , m_text(std::move(text))
    , m_mode(mode)
    , m_list(list)
{
}

bool WorkerProgressDlg::ObtainCounters(ProgressCounterRefs& out)
{
    return m_list && m_list->GetProgressCounters(out);
}

std::function<void(std::stop_token)> WorkerProgressDlg::Operation()
{
    // The thread gets its own copy of the search settings.
    return [list = m_list, text = m_text, mode = m_mode, edge = m_edge, backward = m_backward](std::stop_token stop) {
        if (backward)
            list->FindTextBackward(text, mode, edge, stop);
        else
            list->FindTextForward(text, mode, edge, stop);
    };
}

void WorkerProgressDlg::OnDoneFlag(int done, QString&)
{
    // Zero or below means no result yet; 1 closes with 1, and a higher value such as 2 closes with
    // -1.
    if (done <= 0)
        return;
    StopTimer();
    this->done(done == 1 ? 1 : -1);
}

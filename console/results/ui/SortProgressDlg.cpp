/*
 * Runs one long job over a ResultGrid on a worker thread, either computing a sorted row order or
 * writing the rows to a copy, and commits the outcome on the GUI thread. OnOpened starts the
 * worker; OnTick shows its progress and, once it has finished, commits and closes the dialog. Both
 * threads share m_progress, while m_order belongs to the worker until it ends. The grid, column
 * and mode must be set before the dialog opens, as the worker reads them without a lock.
 */
#include "console/results/ui/SortProgressDlg.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <stdexcept>

SortProgressDlg::SortProgressDlg(QWidget* parent) : TimedProgressDlg(parent)
{
    setWindowTitle(QStringLiteral("Sorting data..."));
    m_text = new QLabel(QStringLiteral("Analyzing File : 0.0%"), this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addWidget(m_bar);
    layout->addWidget(m_cancel, 0, Qt::AlignHCenter);
    setMinimumWidth(280);
}

SortProgressDlg::~SortProgressDlg()
{
    // The flag goes up before the join so that the wait can be short. The worker uses members of
    // this object, so it must have ended before they are destroyed.
    m_progress.finished = 1;
    m_worker.reset();   // joins
    // A copy written but never put in place goes.
    if (m_keep && m_grid != nullptr && m_outcome != WorkerState::Done)
        m_grid->DiscardKeptOrder();
}

QString SortProgressDlg::StatusText() const
{
    return m_text->text();
}

void SortProgressDlg::OnOpened()
{
    m_order.clear();
    m_error.clear();
    m_progress.finished = 0;
    m_worker = std::make_unique<ThreadWorker>([this](std::stop_token stop, WorkerCounters&) {
        // The grid's work receives m_progress but no stop token, so a stop request is passed on
        // through the finished flag.
        std::stop_callback onStop(stop, [this] { m_progress.finished = 1; });
        if (m_keep) {
            std::string error;
            // A false return after a stop request is a cancel and throws nothing; otherwise the
            // exception carries the text that OnTick fetches through ErrorText.
            if ((m_grid == nullptr || !m_grid->WriteKeptOrder(&m_progress, &error)) && !stop.stop_requested())
                throw std::runtime_error(m_grid == nullptr ? "No result is shown" : error);
            return;
        }
        if (m_grid == nullptr ||
            !m_grid->ComputeSortedOrder(m_column, m_kind, &m_progress, m_budget, m_order, m_descending)) {
            if (!stop.stop_requested())
                throw std::runtime_error("The result file cannot be read");
        }
    });
    m_worker->Start();
}

void SortProgressDlg::OnTick()
{
    const WorkerState state = m_worker ? m_worker->State() : WorkerState::Failed;
    if (IsFinished(state)) {
        m_timer->stop();
        m_outcome = state;
        if (state == WorkerState::Failed)
            m_error = m_worker->ErrorText();
        const bool applied = state == WorkerState::Done && m_grid != nullptr &&
                             (m_keep ? m_grid->ReplaceByKeptOrder(&m_error) : m_grid->ApplySortedOrder(m_order));
        // A commit that fails turns Done into Failed, which also makes the destructor discard the
        // copy of a Keep Sort.
        if (state == WorkerState::Done && !applied)
            m_outcome = WorkerState::Failed;
        if (applied) {
            m_text->setText(QStringLiteral("Analyzing File : 100.0%"));
            m_bar->setValue(100);
            done(QDialog::Accepted);
        } else {
            done(QDialog::Rejected);
        }
        m_order.clear();
        m_order.shrink_to_fit();
        return;
    }
    const double total = static_cast<double>(m_progress.total.load());
    // A total of 0 shows 0.0% instead of dividing by zero. With 1 of 8 done the text reads 12.5%
    // and the bar stands at 12.
    const double percent = total > 0 ? static_cast<double>(m_progress.current.load()) / total * 100.0 : 0.0;
    m_text->setText(QStringLiteral("Analyzing File : %1%").arg(QString::number(percent, 'f', 1)));
    m_bar->setValue(std::clamp(static_cast<int>(percent), 0, 100));
}

void SortProgressDlg::reject()
{
    if (m_worker && !IsFinished(m_worker->State())) {
        m_cancel->setEnabled(false);
        m_worker->RequestStop();   // the next tick ends the dialog; the order stays
        return;
    }
    QDialog::reject();
}

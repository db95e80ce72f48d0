/*
 * Shows the progress of a worker that runs apart from the dialog: opening the dialog starts it,
 * and each tick reads its state first and then its counters. A tick closes the dialog once the
 * worker has finished, so a cancel is a request that a later tick completes.
 */
#include "console/frame/ui/AnalysisProgressDlg.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

AnalysisProgressDlg::AnalysisProgressDlg(ProgressWorker& worker, QWidget* parent)
    : TimedProgressDlg(parent), m_worker(worker)
{
    setWindowTitle(QStringLiteral("Summary"));
    m_text = new QLabel(QStringLiteral("Analyzing File :                    "), this);
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_bar->setValue(0);
    m_cancel->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addWidget(m_bar);
    layout->addWidget(m_cancel, 0, Qt::AlignHCenter);
    setMinimumWidth(280);
}

QString AnalysisProgressDlg::StatusText() const
{
    return m_text->text();
}

void AnalysisProgressDlg::OnOpened()
{
    m_worker.Start();
}

void AnalysisProgressDlg::OnTick()
{
    const WorkerState state = m_worker.State();
    if (IsFinished(state)) {
        m_timer->stop();
        m_outcome = state;
        // A run that reaches Done after a cancel still ends as Rejected, while m_outcome keeps the
        // worker's own state. QDialog::done is called directly because reject() here only asks for
        // a stop.
        if (state == WorkerState::Done && !m_cancelling) {
            m_text->setText(QStringLiteral("Done"));
            m_bar->setValue(100);
            QDialog::done(QDialog::Accepted);
        } else {
            QDialog::done(QDialog::Rejected);
        }
        return;
    }
    const WorkerCounters& counters = m_worker.Counters();
    const int phase = counters.phase.load();
    const double total = static_cast<double>(counters.total.load());
    // A total of 0 counts as 0 percent, which avoids the division. With 2 of 3 done the text
    // rounds to 67 while the bar truncates to 66.
    const double percent = total != 0.0 ? static_cast<double>(counters.current.load()) / total * 100.0 : 0.0;
    const QString shown = QString::number(percent, 'f', 0);
    switch (phase) {
    case kNotStarted:
        m_text->setText(QStringLiteral("Analysis begins..."));
        break;
    case kAnalysing:
        m_text->setText(QStringLiteral("Analyzing File : %1%").arg(shown));
        break;
    case kMapping:
        m_text->setText(QStringLiteral("Mapping Data : %1%").arg(shown));
        break;
    default:
        m_text->setText(QStringLiteral("Done"));
        break;
    }
    m_bar->setValue(std::clamp(static_cast<int>(percent), 0, 100));
}

void AnalysisProgressDlg::reject()
{
    if (m_cancelling)
        return;
    if (!IsFinished(m_worker.State()) && m_worker.Counters().phase.load() == kNotStarted)
        return; // nothing to stop yet: the analysis has not begun
    m_cancelling = true;
    m_cancel->setEnabled(false);
    m_worker.RequestStop();
    // The tick has to run, or the dialog would not notice that the worker has ended.
    if (!m_timer->isActive())
        m_timer->start();
}

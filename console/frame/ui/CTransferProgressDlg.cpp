/*
 * Runs a transfer on a ThreadWorker behind a modal dialog and reports how it ended. OnOpened
 * creates the meter and starts the worker, OnTick copies the worker's counters to the labels and
 * moves the bar, and End closes the dialog after a tick that sees the end or a confirmed cancel.
 * SetMode and SetFileInfo belong before opening, because OnOpened hands their values to the meter.
 */
#include "console/frame/ui/CTransferProgressDlg.h"

#include "console/frame/ui/ModalRunner.h"
#include "console/frame/ui/QuestionBox.h"

#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

WorkerState RunTransferWithProgress(QWidget* parent, const QString& heading, bool download, const QString& file,
                                    ThreadWorker::Body transfer)
{
    ThreadWorker worker(std::move(transfer));
    {
        // The inner scope destroys the dialog, which points to the worker, before the worker is
        // joined.
        CTransferProgressDlg progress(&worker, parent);
        progress.SetMode(heading, download);
        progress.SetFileInfo(file, QStringLiteral("0"));
        RunModal(progress);
    }
    worker.Start();   // nothing when the dialog started it
    worker.Join();    // a cancel has ended the transfer already
    return worker.State();
}

CTransferProgressDlg::CTransferProgressDlg(ProgressWorker* transfer, QWidget* parent)
    : TimedProgressDlg(parent, Qt::Dialog | Qt::CustomizeWindowHint), m_transfer(transfer)
{
    m_heading = new QLabel(this);
    m_heading->setAlignment(Qt::AlignCenter);
    m_rate = new QLabel(this);
    m_rate->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_counter = new QLabel(this);
    m_counter->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Without auto-default, having the focus does not make Cancel the button that Enter presses.
    m_cancel->setAutoDefault(false);

    auto* layout = new QGridLayout(this);
    layout->addWidget(m_heading, 0, 0, 1, 2);
    layout->addWidget(m_bar, 1, 0, 1, 2);
    layout->addWidget(m_rate, 2, 0);
    layout->addWidget(m_counter, 2, 1);
    layout->addWidget(m_cancel, 3, 0, 1, 2, Qt::AlignHCenter);
    setMinimumWidth(280);
}

void CTransferProgressDlg::SetMode(const QString& heading, bool download)
{
    m_heading->setText(heading);
    m_download = download;
}

void CTransferProgressDlg::SetFileInfo(const QString& fileName, const QString& totalSizeText)
{
    m_fileName = fileName;
    m_totalText = totalSizeText;
}

QString CTransferProgressDlg::HeadingText() const
{
    return m_heading->text();
}

QString CTransferProgressDlg::RateText() const
{
    return m_rate->text();
}

QString CTransferProgressDlg::CounterText() const
{
    return m_counter->text();
}

void CTransferProgressDlg::OnOpened()
{
    // Each opening gets a new meter; OnTick dereferences it, so this must run before the first
    // tick.
    m_meter.emplace(m_download, m_totalText.toStdString());
    m_rate->clear();
    m_counter->clear();
    // Without a transfer it could stop, the dialog waits for Finish() and offers no cancel.
    m_cancel->setVisible(m_transfer != nullptr);
    if (m_transfer)
        m_transfer->Start(); // false when the caller started it already
}

void CTransferProgressDlg::OnTick()
{
    if (m_ended)
        return;
    // Without a transfer the state counts as Running, so only Finish() can end the wait.
    const WorkerState state = m_transfer ? m_transfer->State() : WorkerState::Running;
    const bool finished = m_finished.load(std::memory_order_acquire) || IsFinished(state);
    if (m_transfer) {
        const WorkerCounters& counters = m_transfer->Counters();
        m_meter->Tick(counters.current.load(), counters.total.load());
        m_rate->setText(QString::fromStdString(m_meter->RateText()));
        m_counter->setText(QString::fromStdString(m_meter->CounterText()));
    } else {
        m_rate->clear();
        m_counter->clear();
    }
    m_bar->setValue(m_meter->NextBarPosition());
    if (finished)
        End(IsFinished(state) ? state : WorkerState::Done);
}

void CTransferProgressDlg::End(WorkerState outcome)
{
    m_ended = true;
    m_timer->stop();
    m_outcome = outcome;
    // Goes straight to the base class, since reject() is the path that asks and returns at once
    // when m_ended is set.
    QDialog::done(outcome == WorkerState::Done ? QDialog::Accepted : QDialog::Rejected);
}

void CTransferProgressDlg::reject()
{
    if (m_ended || !m_transfer)
        return;
    // No ticks while the question is open; after No the timer resumes, and the next tick picks up
    // an end reached meanwhile.
    m_timer->stop();
    const QString question = m_download ? QStringLiteral("Cancel Download ?") : QStringLiteral("Cancel Upload ?");
    const auto answer = QuestionBox::Ask(this, QuestionBox::kAppCaption, question,
                                         QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    if (m_ended)
        return;
    if (answer == QMessageBox::Yes) {
        // This only requests the stop: the dialog closes without waiting, and
        // RunTransferWithProgress waits in Join().
        m_transfer->RequestStop();
        End(WorkerState::Stopped);
        return;
    }
    m_timer->start();
}

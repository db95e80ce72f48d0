/*
 * Follows a long operation by polling. Open binds a set of shared counters and may start a worker
 * thread, and from then on a timer reads those counters and refreshes the bar and text. The worker
 * never touches the widgets: data flows back only through the counters, and the done flag is
 * passed to the derived class, which decides what it means. A button, Escape or accept() goes
 * through EndByUser, which asks the worker to stop but does not wait for it. The waiting is left
 * to the destructor.
 */
#include "console/frame/ui/ProgressDlgBase.h"

#include "console/frame/ui/ModalRunner.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QThread>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

ProgressDlgBase::ProgressDlgBase(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Find in Results"));
    setModal(true);
    m_waitText = new QLabel(QStringLiteral("Please Wait..."), this);
    m_waitText->setAlignment(Qt::AlignCenter);
    m_bar = new QProgressBar(this);
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    m_bar->setTextVisible(false);
    m_counterLabel = new QLabel(QStringLiteral("Line #"), this);
    m_counterLabel->setAlignment(Qt::AlignCenter);
    m_counterText = new QLabel(QStringLiteral("1 / 1"), this);
    m_counterText->setAlignment(Qt::AlignCenter);
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->hide();  // reached only by the keyboard
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    // The codes handed to EndByUser become the dialog's result: 1 (Accepted) for OK and 2 for
    // Cancel, as DoModal promises its callers.
    connect(m_ok, &QPushButton::clicked, this, [this] { EndByUser(QDialog::Accepted); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { EndByUser(2); });

    auto* counter = new QHBoxLayout;
    counter->addWidget(m_counterLabel);
    counter->addWidget(m_counterText, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_waitText);
    layout->addWidget(m_bar);
    layout->addLayout(counter);
    layout->addLayout(buttons);
    setMinimumWidth(280);

    m_timer = new QTimer(this);
    m_timer->setInterval(100);
    connect(m_timer, &QTimer::timeout, this, &ProgressDlgBase::Tick);
}

ProgressDlgBase::~ProgressDlgBase()
{
    // No thread exists when the dialog was never shown, had no counters or had no operation, so
    // there is nothing to wait for.
    if (!m_worker.joinable())
        return;
    m_worker.request_stop();
    // While the operation ends, the GUI thread keeps serving what the worker
    // may hand it (a message of the list through the prompt), so the join
    // cannot wait for a question that waits for the GUI thread.
    while (!m_workerEnded.load()) {
        // User input stays excluded so that no click or key reaches a half-destroyed dialog, while
        // calls queued by the worker are still delivered.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
        QThread::msleep(2);
    }
    m_worker.join();
}

int ProgressDlgBase::DoModal()
{
    return RunModal(*this);
}

void ProgressDlgBase::showEvent(QShowEvent* event)
{
    // Showing the dialog again arrives here too; the m_opened flag makes Open act on the first
    // show only.
    QDialog::showEvent(event);
    Open();
}

void ProgressDlgBase::Open()
{
    if (m_opened)
        return;
    m_opened = true;
    m_bar->setRange(0, 100);
    if (!ObtainCounters(m_counters) || !m_counters.valid()) {
        // Nothing to follow: finished at once, nothing found.
        m_own.done = 2;
        m_own.current = 0;
        m_own.total = 0;
        // The dialog's own counters take over so that Tick runs its normal path: it shows "0 / 0"
        // and hands done = 2 to OnDoneFlag.
        m_counters = m_own.Refs();
    } else if (auto operation = Operation()) {
        // Cleared before the thread starts. Cleared afterwards, it could overwrite the true of a
        // quick operation, and the destructor would loop forever.
        m_workerEnded = false;
        m_worker = std::jthread([operation = std::move(operation), ended = &m_workerEnded](std::stop_token stop) {
            operation(stop);
            ended->store(true);
        });
    }
    OnOpened();
    m_timer->start();
}

void ProgressDlgBase::StopTimer()
{
    m_timer->stop();
}

void ProgressDlgBase::Tick()
{
    if (!m_counters.valid())
        return;
    const long long current = m_counters.current->load();
    const long long total = m_counters.total->load();
    QString counter;
    if (total == 0) {
        m_bar->setValue(0);
        counter = QStringLiteral("0 / 0");
    } else {
        // Multiplied before dividing, since current / total alone would give 0. 50 of 200 gives
        // 5000 / 200 = 25, and 199 of 200 gives 99, so 100 appears only once the total is reached.
        const unsigned percent =
            current < total ? static_cast<unsigned>(static_cast<unsigned long long>(current) * 100u /
                                                    static_cast<unsigned long long>(total))
                            : 100u;
        m_bar->setValue(static_cast<int>(percent));
        // With current 205 and total 200 this shows "200 / 200" when TotalTwiceAtEnd holds, and
        // "205 / 200" otherwise.
        if (TotalTwiceAtEnd() && current >= total)
            counter = QStringLiteral("%1 / %2").arg(total).arg(total);
        else
            counter = QStringLiteral("%1 / %2").arg(current).arg(total);
    }
    // Called before the label is set because OnDoneFlag receives the text by reference and may
    // replace it.
    OnDoneFlag(m_counters.done->load(), counter);
    m_counterText->setText(counter);
}

void ProgressDlgBase::EndByUser(int code)
{
    // The end is signalled twice: through the shared done flag for whoever reads the counters, and
    // through the stop token given to the operation. Without a worker the stop request has no
    // effect.
    if (m_counters.valid())
        m_counters.done->store(1);
    m_worker.request_stop();
    OnUserEnd();
    StopTimer();
    done(code);
}

void ProgressDlgBase::reject()
{
    // Escape and the close box end up here, so disabling Cancel also blocks these two ways out.
    if (m_cancel->isEnabled())
        EndByUser(2);
}

void ProgressDlgBase::accept()
{
    // Any accept() counts as an end by the user: it stops the worker and calls OnUserEnd.
    EndByUser(QDialog::Accepted);
}

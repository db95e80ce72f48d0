/*
 * Runs a long read on a worker thread while the GUI thread polls it, shows the block number the
 * worker publishes through an atomic, and keeps handling events so that Cancel can be pressed.
 * Cancel only asks for a stop; the wait ends when the work itself returns.
 */
#include "console/logs/ui/LogWaitDlg.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <thread>

LogWaitDlg::LogWaitDlg(const QString& title, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(title);
    setObjectName(QStringLiteral("logWaitDlg"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Reading file..."), this));
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Current Block :"), this));
    m_block = new QLabel(QStringLiteral("0"), this);
    m_block->setObjectName(QStringLiteral("block1423"));
    row->addWidget(m_block);
    row->addStretch();
    layout->addLayout(row);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    connect(cancel, &QPushButton::clicked, this, &LogWaitDlg::reject);
    layout->addWidget(cancel, 0, Qt::AlignRight);
    setModal(true);
}

void LogWaitDlg::reject()
{
    // The base class is not called, so the dialog stays until the worker has returned.
    m_cancelled = true;
    m_stop.request_stop();
}

bool LogWaitDlg::Run(const Work& work)
{
    std::atomic<int> block{0};
    std::atomic<bool> done{false};
    m_cancelled = false;
    QElapsedTimer shown;
    shown.start();
    bool visible = false;
    {
        // The closing brace of this scope joins the thread, so `work`, `block` and `done`,
        // captured by reference, outlive it, and the dialog hides only after the join.
        std::jthread worker([&, token = m_stop.get_token()] {
            work(token, block);
            done = true;
        });
        while (!done) {
            // Short reads end before the dialog would flash up.
            if (!visible && shown.elapsed() > 150) {
                show();
                visible = true;
            }
            m_block->setText(QString::number(block.load()));
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    hide();
    return m_cancelled;
}

/*
 * Builds the bar, the Cancel button and a timer that is created stopped; the first showEvent calls
 * OnOpened and then starts it, so no tick precedes OnOpened.
 */
#include "console/frame/ui/TimedProgressDlg.h"

#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

TimedProgressDlg::TimedProgressDlg(QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags)
{
    m_bar = new QProgressBar(this);
    m_bar->setRange(0, 100);
    m_bar->setTextVisible(false);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    m_timer = new QTimer(this);
    m_timer->setInterval(100);
    connect(m_timer, &QTimer::timeout, this, &TimedProgressDlg::OnTick);
}

int TimedProgressDlg::BarPosition() const
{
    return m_bar->value();
}

void TimedProgressDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A dialog hidden and shown again must not open its work twice.
    if (m_started)
        return;
    m_started = true;
    OnOpened();
    m_timer->start();
}

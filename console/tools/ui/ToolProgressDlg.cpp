/*
 * Polls a progress source on a timer and turns its figures into a text line and two bars. Show
 * stores the source and starts the timer, each Tick reads the source and passes the figures to
 * OnProgress, and Hide stops the timer before it drops the source. The Cancel button and the close
 * box both end in reject, which calls the cancel callback and leaves the dialog open until Hide.
 */
#include "console/tools/ui/ToolProgressDlg.h"

#include "console/tools/FileTool.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

ToolProgressDlg::ToolProgressDlg(QWidget* parent, std::function<void()> cancel)
    : QDialog(parent), m_cancelRun(std::move(cancel))
{
    setWindowTitle(QStringLiteral("Please wait..."));
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    m_status = new QLabel(QStringLiteral("status"), this);
    m_status->setObjectName(QStringLiteral("status"));
    layout->addWidget(m_status);
    layout->addWidget(new QLabel(QStringLiteral("Current file :"), this));
    m_current = new QProgressBar(this);
    m_current->setRange(0, 100);
    m_current->setValue(0);
    layout->addWidget(m_current);
    layout->addWidget(new QLabel(QStringLiteral("Total :"), this));
    m_total = new QProgressBar(this);
    m_total->setRange(0, 100);
    m_total->setValue(0);
    layout->addWidget(m_total);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    layout->addWidget(m_cancel, 0, Qt::AlignHCenter);
    connect(m_cancel, &QPushButton::clicked, this, [this] { reject(); });
    m_timer = new QTimer(this);
    m_timer->setInterval(100);
    connect(m_timer, &QTimer::timeout, this, &ToolProgressDlg::Tick);
    resize(320, 170);
    setEnabled(false);
    hide();
}

ToolProgressDlg::~ToolProgressDlg() = default;

void ToolProgressDlg::Show(std::function<ToolProgress()> source)
{
    m_source = std::move(source);
    // Tick passes on items above 0 only, so -1 cannot match and the first figures of a new run
    // rewrite the label.
    m_shownItem = m_shownCount = -1;
    m_status->setText(QStringLiteral("status"));
    m_current->setValue(0);
    m_total->setValue(0);
    setEnabled(true);
    show();
    raise();
    activateWindow();
    m_timer->start();
}

void ToolProgressDlg::Hide()
{
    m_timer->stop();
    // ToolView::FinishRun calls Hide before it destroys the tool the source points to, so no later
    // tick can read it.
    m_source = nullptr;
    setEnabled(false);
    hide();
}

void ToolProgressDlg::OnProgress(int item, int itemCount, float itemPercent, float totalPercent)
{
    if (item != m_shownItem || itemCount != m_shownCount) {
        m_shownItem = item;
        m_shownCount = itemCount;
        m_status->setText(QString::asprintf("File %d on %d", item, itemCount));
    }
    // The cast drops the fraction, so 99.9 shows as 99; QProgressBar ignores values outside its
    // range, hence the bounds.
    m_current->setValue(qBound(0, static_cast<int>(itemPercent), 100));
    m_total->setValue(qBound(0, static_cast<int>(totalPercent), 100));
}

void ToolProgressDlg::Tick()
{
    if (!m_source)
        return;
    const ToolProgress p = m_source();
    // With no item begun, the label and the bars stay as Show reset them.
    if (p.item > 0)
        OnProgress(p.item, p.itemCount, p.itemPercent, p.totalPercent);
}

// Does not call QDialog::reject, which would hide the dialog.
void ToolProgressDlg::reject()
{
    // The dialog stays until the run has ended.
    if (m_cancelRun)
        m_cancelRun();
}

void ToolProgressDlg::closeEvent(QCloseEvent* event)
{
    event->ignore();
    reject();
}

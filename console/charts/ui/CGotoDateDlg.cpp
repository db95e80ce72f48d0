#include "console/charts/ui/CGotoDateDlg.h"

#include "console/charts/ChartWindowModel.h"

#include <QCalendarWidget>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <algorithm>

CGotoDateDlg::CGotoDateDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Goto Specific Date"));
    auto* group = new QGroupBox(QStringLiteral("Date&&Time"), this);
    m_calendar = new QCalendarWidget(group);
    m_time = new QTimeEdit(group);
    m_time->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    // A year typed in the calendar's header, or a month chosen there, moves the chosen day to
    // that page (the same day of the month, or the month's last): OK goes where the person
    // typed, never back to the day chosen before.
    connect(m_calendar, &QCalendarWidget::currentPageChanged, this, [this](int year, int month) {
        const QDate chosen = m_calendar->selectedDate();
        if (chosen.year() == year && chosen.month() == month)
            return;
        const QDate first(year, month, 1);
        if (!first.isValid())
            return;
        m_calendar->setSelectedDate(QDate(year, month, std::min(chosen.isValid() ? chosen.day() : 1, first.daysInMonth())));
    });
    auto* inner = new QVBoxLayout(group);
    inner->addWidget(m_calendar);
    inner->addWidget(m_time);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(buttons);
}

void CGotoDateDlg::SetInitialTime(int64_t t)
{
    const QDateTime when = QDateTime::fromSecsSinceEpoch(t);
    m_calendar->setSelectedDate(when.date());
    m_time->setTime(when.time());
}

void CGotoDateDlg::accept()
{
    const QDate d = m_calendar->selectedDate();
    const QTime t = m_time->time();
    m_chosen = GotoDateTime(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second());
    QDialog::accept();
}

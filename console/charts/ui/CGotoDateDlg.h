#pragma once
// "Goto Specific Date": a day of the calendar (a year typed or a month chosen in its header
// moves the day to that page) and a time of day. UI thread only.

#include <QDialog>

#include <cstdint>

class QCalendarWidget;
class QTimeEdit;

class CGotoDateDlg : public QDialog {
    Q_OBJECT
public:
    explicit CGotoDateDlg(QWidget* parent = nullptr);
    void SetInitialTime(int64_t t);
    // The chosen local time after OK (the year clamped to 1970..2106); 0 before.
    int64_t ChosenTime() const { return m_chosen; }
    QCalendarWidget* Calendar() const { return m_calendar; }
    QTimeEdit* TimeEdit() const { return m_time; }
    void accept() override;

private:
    QCalendarWidget* m_calendar;
    QTimeEdit* m_time;
    int64_t m_chosen = 0;
};

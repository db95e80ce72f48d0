#pragma once
// CRecurrenceDlg: "Set Recurrence", the recurrence block of a scheduler
// task: the kind with one page of controls per kind, the time frame of the
// runs and the range. OK checks that the block can run (the warning names
// the field) and writes it; the caller copies its working block back
// however the dialog ends. GUI thread.

#include "console/jobs/SchedulerTask.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QRadioButton;
class QStackedWidget;
class QTimeEdit;

class CRecurrenceDlg : public QDialog {
    Q_OBJECT
public:
    explicit CRecurrenceDlg(SchedulerTask& block, QWidget* parent = nullptr);

    void FillFromBlock();
    void ShowPage(int kind);
    void accept() override;

    QComboBox* TypeList() const { return m_type; }
    QStackedWidget* Pages() const { return m_pages; }
    QTimeEdit* StartTime() const { return m_start; }
    QTimeEdit* EndTime() const { return m_end; }
    QDateEdit* StartDate() const { return m_dateStart; }
    QRadioButton* NoEndButton() const { return m_noEnd; }
    QRadioButton* EndAfterButton() const { return m_endAfter; }
    QRadioButton* EndButton() const { return m_endDate; }
    QLineEdit* EndCount() const { return m_count; }
    QDateEdit* EndDate() const { return m_lastDay; }
    // Minute, Hour and Day pages share the step; Day adds "Every WeekDay".
    QLineEdit* Every() const { return m_every; }
    QRadioButton* EveryButton() const { return m_everyRadio; }
    QRadioButton* EveryWeekDay() const { return m_weekDay; }
    QLineEdit* Weeks() const { return m_weeks; }
    // Monday first, Sunday last (mask bits 0x01 to 0x40).
    QCheckBox* WeekDayBox(int i) const { return m_days[i]; }
    QRadioButton* MonthDayButton() const { return m_monthDayRadio; }
    QLineEdit* MonthDay() const { return m_monthDay; }
    QLineEdit* MonthEvery() const { return m_monthEvery; }
    QRadioButton* MonthTheButton() const { return m_monthTheRadio; }
    QComboBox* MonthNth() const { return m_monthNth; }
    QComboBox* MonthWeekDay() const { return m_monthWeekDay; }
    QLineEdit* MonthTheEvery() const { return m_monthTheEvery; }
    QRadioButton* YearEveryButton() const { return m_yearEveryRadio; }
    QComboBox* YearMonth() const { return m_yearMonth; }
    QLineEdit* YearDay() const { return m_yearDay; }
    QRadioButton* YearTheButton() const { return m_yearTheRadio; }
    QComboBox* YearNth() const { return m_yearNth; }
    QComboBox* YearWeekDay() const { return m_yearWeekDay; }
    QComboBox* YearTheMonth() const { return m_yearTheMonth; }

private:
    SchedulerTask& m_block;
    QComboBox* m_type = nullptr;
    QStackedWidget* m_pages = nullptr;
    QTimeEdit* m_start = nullptr;
    QTimeEdit* m_end = nullptr;
    QDateEdit* m_dateStart = nullptr;
    QRadioButton* m_noEnd = nullptr;
    QRadioButton* m_endAfter = nullptr;
    QRadioButton* m_endDate = nullptr;
    QLineEdit* m_count = nullptr;
    QDateEdit* m_lastDay = nullptr;
    QLineEdit* m_every = nullptr;
    QRadioButton* m_everyRadio = nullptr;
    QRadioButton* m_weekDay = nullptr;
    QLineEdit* m_weeks = nullptr;
    QCheckBox* m_days[7] = {};
    QRadioButton* m_monthDayRadio = nullptr;
    QLineEdit* m_monthDay = nullptr;
    QLineEdit* m_monthEvery = nullptr;
    QRadioButton* m_monthTheRadio = nullptr;
    QComboBox* m_monthNth = nullptr;
    QComboBox* m_monthWeekDay = nullptr;
    QLineEdit* m_monthTheEvery = nullptr;
    QRadioButton* m_yearEveryRadio = nullptr;
    QComboBox* m_yearMonth = nullptr;
    QLineEdit* m_yearDay = nullptr;
    QRadioButton* m_yearTheRadio = nullptr;
    QComboBox* m_yearNth = nullptr;
    QComboBox* m_yearWeekDay = nullptr;
    QComboBox* m_yearTheMonth = nullptr;
    QLabel* m_everyUnit = nullptr;
};

// Scheduler times and the pickers' values (local wall clock).
class QDate;
class QTime;
QDate SchedDateOf(int64_t time);
QTime SchedTimeOfDay(int64_t time);
int64_t SchedTimeFrom(const QDate& date, const QTime& time);

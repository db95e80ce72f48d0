#pragma once
// CTaskDlg: "Task New" / "Task Edit", one scheduler task: its name, the job
// it starts, start and end, priority, "Start Now", "No End" and whether it
// recurs (the recurrence through CRecurrenceDlg). OK checks the name (its
// form and that no other task has it), warns about a one-time start in the
// past and writes the task; the view saves it. GUI thread.

#include "console/jobs/SchedulerTask.h"

#include <QDialog>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QTimeEdit;

class CTaskDlg : public QDialog {
    Q_OBJECT
public:
    // `task` is written on OK only (the recurrence block also after the recurrence dialog).
    explicit CTaskDlg(SchedulerTask& task, QWidget* parent = nullptr);

    // The scheduler time of "now" for the start-date warning (the local clock by default).
    void SetClock(std::function<int64_t()> now) { m_now = std::move(now); }
    // False when the dialog could not open (no job to start); the message has been shown.
    bool Usable() const { return m_usable; }

    void FillFromTask();
    void OnStartNow();
    void OnNoEnd();
    void OnRecurrence();
    void OnSetRecurrence();
    bool CheckUniqueName(const std::string& name);
    void accept() override;

    QLineEdit* NameField() const { return m_name; }
    QComboBox* ItemList() const { return m_item; }
    QComboBox* PriorityList() const { return m_priority; }
    QDateEdit* StartDate() const { return m_startDate; }
    QTimeEdit* StartTime() const { return m_startTime; }
    QDateEdit* EndDate() const { return m_endDate; }
    QTimeEdit* EndTime() const { return m_endTime; }
    QCheckBox* StartNowBox() const { return m_startNow; }
    QCheckBox* NoEndBox() const { return m_noEnd; }
    QCheckBox* RecurrenceBox() const { return m_recurrence; }
    QPushButton* SetRecurrenceButton() const { return m_setRecurrence; }

private:
    SchedulerTask& m_task;
    std::string m_oldName;
    std::vector<std::string> m_jobNames;  // the stored job names the item list shows
    bool m_usable = true;
    std::function<int64_t()> m_now;
    QLineEdit* m_name = nullptr;
    QComboBox* m_item = nullptr;
    QComboBox* m_priority = nullptr;
    QDateEdit* m_startDate = nullptr;
    QTimeEdit* m_startTime = nullptr;
    QDateEdit* m_endDate = nullptr;
    QTimeEdit* m_endTime = nullptr;
    QCheckBox* m_startNow = nullptr;
    QCheckBox* m_noEnd = nullptr;
    QCheckBox* m_recurrence = nullptr;
    QPushButton* m_setRecurrence = nullptr;
};

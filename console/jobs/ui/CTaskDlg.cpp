/*
 * Edits one scheduler task through a reference to the caller's object, which must outlive the
 * dialog. The constructor builds the controls and fills the job list from the shared configuration
 * tree, then either leaves the defaults for a new task or lets FillFromTask show a stored one.
 * Recurrence settings are edited in a nested dialog on a copy of the task and copied back field by
 * field. OK runs its refusals first, then warnings that do not stop it, and then writes the fields
 * and closes. The configuration tree is read only while its lock is held.
 */
#include "console/jobs/ui/CTaskDlg.h"

#include "common/config/ConfVisible.h"
#include "common/config/ConfigHooks.h"
#include "common/config/GodGlobals.h"

#include "common/config/ConfigSet.h"
#include "common/config/GodGlobals.h"
#include "common/platform/NamedSync.h"
#include "common/platform/Prompt.h"
#include "console/frame/SharedHelpers.h"
#include "console/frame/ui/HelpTopic.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/jobs/ui/CRecurrenceDlg.h"
#include "console/frame/ui/NameText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <chrono>
#include <ctime>

namespace {

constexpr auto kGodLockWait = std::chrono::seconds(10);

// The keys of process/Job_List in key order; false when there is no such list.
bool JobListKeys(std::vector<std::string>& keys)
{
    SyncHold hold(GodLock(), kGodLockWait);
    if (!hold.owns())
        return false;
    const GodNode* process = g_god.find_child("process");
    const GodNode* list = process ? process->find_child("Job_List") : nullptr;
    if (!list)
        return false;
    // A Job_List that is not a map leaves keys empty but still counts as found, so the constructor
    // goes on to its message about needing a job.
    if (list->smp_map())
        keys = conf_VisibleKeys(*list, confCurrentProfile());
    return true;
}

} // namespace

// The task's name decides the mode: an empty one means a new task, any other an edit. The caller
// has to ask Usable() before running the dialog, because a constructor cannot report that there is
// no job to choose.
CTaskDlg::CTaskDlg(SchedulerTask& task, QWidget* parent)
    : QDialog(parent), m_task(task), m_now([] { return SchedLocalTimeOf(std::time(nullptr)); })
{
    m_name = new QLineEdit(this);
    m_name->setMaxLength(255);
    m_item = new QComboBox(this);
    m_priority = new QComboBox(this);
    m_priority->addItems({"Low", "Normal", "High"});
    m_priority->setCurrentIndex(1);
    const QDateTime now = QDateTime::currentDateTime();
    m_startDate = new QDateEdit(now.date(), this);
    m_startTime = new QTimeEdit(now.time(), this);
    m_endDate = new QDateEdit(now.date(), this);
    m_endTime = new QTimeEdit(now.time(), this);
    for (QDateEdit* d : {m_startDate, m_endDate})
        d->setCalendarPopup(true);
    for (QTimeEdit* t : {m_startTime, m_endTime})
        t->setDisplayFormat("HH:mm:ss");
    m_startNow = new QCheckBox("Start Now", this);
    m_noEnd = new QCheckBox("No End", this);
    m_recurrence = new QCheckBox("Recurrence", this);
    m_setRecurrence = new QPushButton("Set Recurrence", this);
    m_setRecurrence->setEnabled(false);

    auto* form = new QFormLayout;
    form->addRow("Task Name :", m_name);
    form->addRow("Item :", m_item);
    auto* startRow = new QHBoxLayout;
    startRow->addWidget(m_startDate);
    startRow->addWidget(m_startTime);
    startRow->addWidget(m_startNow);
    form->addRow("Start Date : ", startRow);
    auto* endRow = new QHBoxLayout;
    endRow->addWidget(m_endDate);
    endRow->addWidget(m_endTime);
    endRow->addWidget(m_noEnd);
    form->addRow("End Date :", endRow);
    form->addRow("Priority :", m_priority);
    auto* recurrenceRow = new QHBoxLayout;
    recurrenceRow->addWidget(m_recurrence);
    recurrenceRow->addWidget(m_setRecurrence);
    recurrenceRow->addStretch();
    form->addRow(recurrenceRow);
    auto* buttons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CTaskDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // m_oldName is read when Help is clicked, not when the connection is made, so the topic
    // follows the mode set further down.
    connect(buttons, &QDialogButtonBox::helpRequested, this,
            [this] { OpenHelpTopic(m_oldName.empty() ? "scheduler1.htm" : "scheduler2.htm"); });
    // These boxes are connected to clicked, which setChecked does not emit. FillFromTask can
    // therefore tick Recurrence without opening the recurrence dialog, but has to call OnStartNow
    // and OnNoEnd itself.
    connect(m_startNow, &QCheckBox::clicked, this, [this] { OnStartNow(); });
    connect(m_noEnd, &QCheckBox::clicked, this, [this] { OnNoEnd(); });
    connect(m_recurrence, &QCheckBox::clicked, this, [this] { OnRecurrence(); });
    connect(m_setRecurrence, &QPushButton::clicked, this, [this] { OnSetRecurrence(); });

    std::vector<std::string> jobs;
    if (!JobListKeys(jobs))
        return;
    for (const std::string& job : jobs)
        m_item->addItem(BytesToQString(job));
    // Kept in the order of the item list, so that accept() can get from the shown text back to the
    // stored job name.
    m_jobNames = jobs;
    if (m_item->count() == 0) {
        promptMessage("Tessaron", "You need at least one job so as to create a task", PromptIcon::Information);
        m_usable = false;
        return;
    }
    m_item->setCurrentIndex(0);
    if (m_task.name.empty()) {
        setWindowTitle("Task New");
    } else {
        // Marks the dialog as an edit: CheckUniqueName lets the task keep this name. For a new
        // task it stays empty.
        m_oldName = m_task.name;
        FillFromTask();
    }
}

void CTaskDlg::FillFromTask()
{
    setWindowTitle("Task Edit");
    m_name->setText(BytesToQString(m_task.name));
    // A stored priority that is not in the list leaves the constructor's choice, Normal.
    if (const int p = m_priority->findText(BytesToQString(m_task.priority)); p >= 0)
        m_priority->setCurrentIndex(p);
    if (const int i = m_item->findText(BytesToQString(m_task.item)); i >= 0)
        m_item->setCurrentIndex(i);
    m_startDate->setDate(SchedDateOf(static_cast<int64_t>(m_task.sdate)));
    m_startTime->setTime(SchedTimeOfDay(static_cast<int64_t>(m_task.sdate)));
    m_endDate->setDate(SchedDateOf(static_cast<int64_t>(m_task.edate)));
    m_endTime->setTime(SchedTimeOfDay(static_cast<int64_t>(m_task.edate)));
    m_startNow->setChecked(m_task.imed);
    OnStartNow();
    m_noEnd->setChecked(m_task.noEnd);
    OnNoEnd();
    if (m_task.type != REC_NONE) {
        m_recurrence->setChecked(true);
        m_setRecurrence->setEnabled(true);
    }
}

// Only disables the pickers: their values stay, come back into use when the box is cleared, and
// are stored by accept() either way.
void CTaskDlg::OnStartNow()
{
    const bool on = m_startNow->isChecked();
    m_startDate->setEnabled(!on);
    m_startTime->setEnabled(!on);
    m_task.imed = on;
}

void CTaskDlg::OnNoEnd()
{
    const bool on = m_noEnd->isChecked();
    m_endDate->setEnabled(!on);
    m_endTime->setEnabled(!on);
    m_task.noEnd = on;
}

// Ticking the box opens the recurrence dialog at once. Clearing it resets only the kind; the other
// recurrence fields keep their values, so ticking it again starts from them.
void CTaskDlg::OnRecurrence()
{
    if (m_recurrence->isChecked()) {
        m_setRecurrence->setEnabled(true);
        OnSetRecurrence();
    } else {
        m_task.type = REC_NONE;
        m_setRecurrence->setEnabled(false);
    }
}

void CTaskDlg::OnSetRecurrence()
{
    // The dialog works on a copy of the whole task, but only the recurrence fields listed below
    // come back. A new recurrence field has to be added to that list too, or its edits are lost.
    SchedulerTask block = m_task;
    if (m_task.type == REC_NONE)
        block.type = REC_NONE;
    CRecurrenceDlg dlg(block, this);
    RunModal(dlg);
    // Copied back however the dialog ended (Cancel leaves the block as it was).
    m_task.start = block.start;
    m_task.end = block.end;
    m_task.type = block.type;
    m_task.minuteEvery = block.minuteEvery;
    m_task.hourEvery = block.hourEvery;
    m_task.dayEvery = block.dayEvery;
    m_task.weekEvery = block.weekEvery;
    m_task.weekMask = block.weekMask;
    m_task.monthDay = block.monthDay;
    m_task.monthEvery = block.monthEvery;
    m_task.monthWichDay = block.monthWichDay;
    m_task.monthSpecificDay = block.monthSpecificDay;
    m_task.yearMonth = block.yearMonth;
    m_task.yearDay = block.yearDay;
    m_task.yearWichDay = block.yearWichDay;
    m_task.yearSpecificDay = block.yearSpecificDay;
    m_task.dateStart = block.dateStart;
    m_task.endType = block.endType;
    m_task.endInfo = block.endInfo;
    // A task still without a kind shows that it is saved without recurrence.
    if (m_task.type == REC_NONE) {
        // This does not emit clicked, so OnRecurrence does not run again.
        m_recurrence->setChecked(false);
        m_setRecurrence->setEnabled(false);
    }
}

// Compares the name with the "name" value inside each stored task, not with the map key. The
// comparison is exact, so "Nightly" and "nightly" count as two names. Entries that are not maps or
// have no string name are skipped.
bool CTaskDlg::CheckUniqueName(const std::string& name)
{
    if (name == m_oldName)
        return true;
    // The result is carried out of the locked block so that the message below appears after the
    // lock is released; otherwise the configuration would stay locked until the user answered.
    bool taken = false;
    {
        SyncHold hold(GodLock(), kGodLockWait);
        const GodNode* process = hold.owns() ? g_god.find_child("process") : nullptr;
        const GodNode* sched = process ? process->find_child("Scheduler") : nullptr;
        const GodNode* tasks = sched ? sched->find_child("task") : nullptr;
        if (const GodNode::ImpMap* entries = tasks ? tasks->imp_map() : nullptr)
            for (const auto& [key, entry] : *entries) {
                const GodNode* n = entry->is_smp() ? entry->find_child("name") : nullptr;
                if (n && n->is_str() && n->str_value() == name)
                    taken = true;
            }
    }
    if (!taken)
        return true;
    promptMessage("Tessaron", "Task \"" + name + "\" already exists, please choose another name", PromptIcon::Error);
    return false;
}

void CTaskDlg::accept()
{
    const std::string name = QStringToBytes(m_name->text().left(255), m_oldName);
    // The prompt text "Enter a task name" is refused like an empty field.
    if (name.empty() || name == "Enter a task name") {
        promptMessage("Tessaron", "Please enter a Task name", PromptIcon::Information);
        return;
    }
    if (!CheckNameField(name, "Task name")) {
        m_name->setFocus();
        return;
    }
    if (!CheckUniqueName(name))
        return;
    // Both values are local wall-clock times, as is m_now(), so the three can be compared
    // directly.
    const int64_t start = SchedTimeFrom(m_startDate->date(), m_startTime->time());
    const int64_t end = SchedTimeFrom(m_endDate->date(), m_endTime->time());
    const bool startNow = m_startNow->isChecked();
    const bool noEnd = m_noEnd->isChecked();
    // An end before the start leaves the task nothing to run in: refused, the dates kept for
    // the user to put right.
    if (!noEnd && !startNow && end < start) {
        promptMessage("Tessaron",
                      "The End Date is before the Start Date: the task would never start.\nPlease change one of them "
                      "or check \"No End\".",
                      PromptIcon::Warning);
        m_endDate->setFocus();
        return;
    }
    const std::string item = PickedName(m_item->currentText(), m_jobNames);
    if (item.empty()) {
        promptMessage("Tessaron", "Please choose an item", PromptIcon::Information);
        return;
    }
    // The scheduler runs a one-time task only at a start still to come, and no task once its
    // end is past: to the second, as it compares them.
    const int64_t now = m_now();
    // Neither warning returns, so the task is still written after the message, and at most one of
    // them is shown. If now is 1000, a one-time start at 1000 already warns, while an end at 1000
    // does not and one at 999 does. A recurring task may have a past start, but its end is still
    // checked.
    if (!startNow && !m_recurrence->isChecked() && start <= now)
        promptMessage("Tessaron",
                      "Warning : the start date is passed and there\nis no recurrence, this task will never start.",
                      PromptIcon::Warning);
    else if (!startNow && !noEnd && end < now)
        promptMessage("Tessaron", "Warning : the end date is passed, this task will never start.",
                      PromptIcon::Warning);
    // Nothing below refuses any more; a new check belongs above this line, so that a refused OK
    // leaves these fields unwritten.
    m_task.name = name;
    m_task.priority = QStringToBytes(m_priority->currentText());
    m_task.item = item;
    m_task.imed = m_startNow->isChecked();
    m_task.noEnd = m_noEnd->isChecked();
    m_task.sdate = static_cast<uint64_t>(start);
    m_task.edate = static_cast<uint64_t>(SchedTimeFrom(m_endDate->date(), m_endTime->time()));
    // Cleared on every OK, for an edited task as for a new one, so a mark set before the edit does
    // not survive it.
    m_task.imedDone = false;
    QDialog::accept();
}

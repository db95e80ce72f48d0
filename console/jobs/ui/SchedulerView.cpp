/*
 * Shows the stored scheduler tasks as a sorted list and lets the user create, edit and delete
 * them. FillList reads the store afresh each time and fills the rows and m_taskNames in the same
 * order, which is how a picked row leads back to a stored name. A change passes the refusal check,
 * then a dialog or question, then the store and the history, after which the list is refilled and
 * the scheduler reloads. The columns are made by OnInitialUpdate, and OnUpdate does nothing before
 * it has run.
 */
#include "console/jobs/ui/SchedulerView.h"
#include "common/config/ConfRights.h"
#include "console/frame/ui/ReadOnlyForm.h"

#include "common/config/ConfVisible.h"
#include "common/config/ConfigHooks.h"
#include "common/config/GodGlobals.h"

#include "common/platform/AsciiLowered.h"
#include "common/platform/Prompt.h"
#include "console/frame/HistoryManager.h"
#include "console/frame/ui/XListView.h"
#include "console/jobs/JobEngine.h"
#include "console/jobs/JobModule.h"
#include "console/jobs/JobScheduler.h"
#include "console/jobs/JobStepServices.h"
#include "console/jobs/SchedulerStore.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/jobs/ui/CTaskDlg.h"
#include "console/frame/ui/NameText.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QVBoxLayout>

#include <algorithm>
#include <set>
#include <array>
#include <vector>

namespace {

} // namespace

// m_engine is a function, asked again after each change, so the view keeps no engine pointer that
// could go stale. SetEngineSource replaces the default, CurrentJobEngine.
SchedulerView::SchedulerView(QWidget* parent) : CXFormView(parent), m_engine(CurrentJobEngine)
{
    m_list = new XListView(this);
    m_list->setObjectName("taskList");
    m_list->SetFullRowSelect(true);
    m_list->setShowGrid(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    // The list has the keyboard focus, so its key presses reach this view only through
    // eventFilter.
    m_list->installEventFilter(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 0);
    layout->addWidget(m_list);
    connect(m_list->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) { OnColumnClick(c); });
    connect(m_list, &QAbstractItemView::doubleClicked, this, [this] { OnEditTask(); });
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu;
        menu.addAction("New...", this, [this] { OnNewTask(); });
        menu.addAction("Edit...", this, [this] { OnEditTask(); });
        menu.addAction("Delete", this, [this] { OnDeleteTask(); });
        // The position comes in viewport coordinates, so it is mapped through the viewport and not
        // the list, whose header would shift the menu.
        menu.exec(m_list->viewport()->mapToGlobal(at));
    });
}

SchedulerView::~SchedulerView() = default;

void SchedulerView::OnInitialUpdate()
{
    // InsertColumn below would add six more columns on a second call.
    if (m_initialised)
        return;
    m_initialised = true;
    const char* titles[] = {"Task Name", "Item", "Priority", "Recurrence", "Start", "End"};
    const int widths[] = {200, 100, 100, 100, 150, 150};
    for (int c = 0; c < 6; ++c)
        m_list->InsertColumn(c, titles[c], Qt::AlignLeft, widths[c]);
    FillList(0);
}

void SchedulerView::OnUpdate()
{
    if (m_initialised)
        FillList(m_selected);
}

// `select` is a row number, not a task: after a new sort or a change of the store the same number
// may stand for another task. A number past the end falls back to the last row.
void SchedulerView::FillList(int select)
{
    m_list->DeleteAllItems();
    std::vector<SchedulerTask> tasks;
    LoadSchedulerTasks(tasks);
    // The tasks the profile may view (each task's element of the list, read as every list is).
    std::set<std::string> hidden;
    // Each node on the way is tested before the next step: process, Scheduler, task, then its map.
    // What is collected are the names of the elements the profile may not view, and the loaded
    // tasks are then held back by name.
    if (const GodNode* process = g_god.find_child("process"); process != nullptr)
        if (const GodNode* scheduler = process->find_child("Scheduler"); scheduler != nullptr)
            if (const GodNode* list = scheduler->find_child("task"); list != nullptr && list->imp_map() != nullptr) {
                const std::string profile = confCurrentProfile();
                for (const auto& [key, element] : *list->imp_map())
                    if (const GodNode* name = element->find_child("name");
                        name != nullptr && name->is_str() && !conf_MayView(*element, profile))
                        hidden.insert(name->str_value());
            }
    std::vector<std::array<std::string, 6>> rows;
    for (const SchedulerTask& t : tasks)
        if (!hidden.count(t.name))
            rows.push_back(SchedulerRowTexts(t));
    // Header order: the texts of the sort column without regard to case; equal rows keep their order.
    const size_t column = static_cast<size_t>(std::clamp(m_sortColumn, 0, 5));
    // Descending order swaps the operands instead of negating the result, since !(x < y) would be
    // true for equal texts and break the strict ordering the sort needs. The comparison is of
    // texts in every column, so "10" comes before "9".
    std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
        const std::string x = AsciiLowered(a[column]), y = AsciiLowered(b[column]);
        return m_ascending ? x < y : y < x;
    });
    // Filled after the sort and in the same loop as the rows, so entry i belongs to row i.
    m_taskNames.clear();
    for (const auto& texts : rows) {
        m_taskNames.push_back(texts[0]);
        const int row = m_list->InsertItem(m_list->GetItemCount(), BytesToQString(texts[0]));
        for (int c = 1; c < 6; ++c)
            m_list->SetItemText(row, c, BytesToQString(texts[static_cast<size_t>(c)]));
    }
    for (int c = 0; c < 6; ++c)
        m_list->resizeColumnToContents(c);
    // With three rows and the last one (2) deleted, 2 >= 2 gives row 1. With no rows left, 0 >= 0
    // gives -1, and nothing is selected.
    if (select >= m_list->GetItemCount())
        select = m_list->GetItemCount() - 1;
    m_selected = select;
    m_list->clearSelection();
    if (select >= 0) {
        const QModelIndex index = m_list->model()->index(select, 0);
        m_list->setCurrentIndex(index);
        m_list->selectRow(select);
        m_list->scrollTo(index);
    }
}

// A second click on the same header turns the order round; another header starts ascending. The
// selection stays on its row number and does not follow the task.
void SchedulerView::OnColumnClick(int column)
{
    if (column == m_sortColumn) {
        m_ascending = !m_ascending;
    } else {
        m_sortColumn = column;
        m_ascending = true;
    }
    FillList(m_selected);
}

// A dialog that is not usable counts as cancelled, so the caller saves nothing.
bool SchedulerView::RunTaskDialog(SchedulerTask& task)
{
    CTaskDlg dlg(task, this);
    if (!dlg.Usable())
        return false;
    return RunModal(dlg) == QDialog::Accepted;
}

// Three outcomes: saved records `action`; a refusal records the matching attempt (HIST_MODIFY
// becomes HIST_MODIFY_ATTEMPT) and warns; a failure without a refusal text shows an error and
// records nothing. The list and the scheduler are refreshed in all three.
void SchedulerView::SavedTask(int action, const SchedulerTask& task, int32_t position)
{
    // The change is recorded once it is made; a refusal of the store once as its attempt.
    std::string refusal;
    const bool saved = SaveSchedulerTask(task, position, &refusal);
    const int attempt = action == HIST_CREATE ? HIST_CREATE_ATTEMPT : HIST_MODIFY_ATTEMPT;
    if (JobServices().history && (saved || !refusal.empty()))
        JobServices().history(saved ? action : attempt, "Scheduler", task.name, std::string());
    if (!refusal.empty())
        promptMessage("Tessaron", refusal, PromptIcon::Warning);
    else if (!saved)
        promptMessage("Tessaron", "Cannot save the task \"" + task.name + "\"", PromptIcon::Error);
    FillList(m_selected);
    // The source may be unset, and the engine or its scheduler may be null; the reload is then
    // skipped.
    if (JobEngine* engine = m_engine ? m_engine() : nullptr)
        if (JobScheduler* scheduler = engine->Scheduler())
            scheduler->Reload();
}

bool SchedulerView::Refused(int attempt, const std::string& name)
{
    const std::string refusal = SchedulerTaskRefusal(name);
    if (refusal.empty())
        return false;
    if (JobServices().history)
        JobServices().history(attempt, "Scheduler", name, std::string());
    promptMessage("Tessaron", refusal, PromptIcon::Warning);
    return true;
}

void SchedulerView::OnNewTask()
{
    // Refused before the dialog: nothing is asked that cannot be saved.
    if (Refused(HIST_CREATE_ATTEMPT, std::string()))
        return;
    SchedulerTask task;
    if (!RunTaskDialog(task))
        return;
    // Position -1 goes with a new task; an edit passes the key it looked up.
    SavedTask(HIST_CREATE, task, -1);
}

void SchedulerView::OnEditTask()
{
    const int row = m_list->GetCurSel();
    if (!m_list->hasFocus() || row < 0) {
        promptMessage("Tessaron", "No selected item", PromptIcon::Warning);
        return;
    }
    // Kept so that the refill after the dialog selects the row that was acted on.
    m_selected = row;
    const std::string name = PickedName(m_list->GetItemText(row, 0).left(255), m_taskNames);
    // The list may be older than the store, so the task is read again and the dialog starts from
    // its present values.
    std::vector<SchedulerTask> tasks;
    LoadSchedulerTasks(tasks);
    auto it = std::find_if(tasks.begin(), tasks.end(), [&](const SchedulerTask& t) { return t.name == name; });
    if (it == tasks.end()) {   // gone from the configuration, or "godlock" not taken
        promptMessage("Tessaron", "Cannot load the task \"" + name + "\"", PromptIcon::Error);
        FillList(m_selected);
        return;
    }
    // A profile that may not change the task sees it read-only, as every edit page opens: only
    // Cancel closes it, and nothing is saved or recorded.
    const bool mayChange = SchedulerTaskRefusal(name).empty();
    // Looked up before the dialog and by the name as stored, so a change to task.name cannot
    // affect which entry is meant.
    const int32_t position = SchedulerTaskKey(name);
    SchedulerTask task = *it;
    CTaskDlg dlg(task, this);
    if (!dlg.Usable())
        return;
    ShowReadOnlyUnless(dlg, mayChange, g_god.user(), conf_EntryText("task", name));
    // Both tests are needed: even an accepted dialog saves nothing when the profile may not change
    // the task.
    if (RunModal(dlg) != QDialog::Accepted || !mayChange)
        return;
    SavedTask(HIST_MODIFY, task, position);
}

void SchedulerView::OnDeleteTask()
{
    const int row = m_list->GetCurSel();
    if (!m_list->hasFocus() || row < 0) {
        promptMessage("Tessaron", "No selected item", PromptIcon::Warning);
        return;
    }
    m_selected = row;
    const std::string name = PickedName(m_list->GetItemText(row, 0), m_taskNames);
    // Refused before the question, so the user is not asked to confirm a delete that would be
    // turned down.
    if (Refused(HIST_DELETE_ATTEMPT, name))
        return;
    PromptRequest request;
    request.caption = "Confirm Task Delete";
    request.text = "Are you sure you want to delete the task \"" + name + "\" ?";
    request.icon = PromptIcon::Question;
    request.buttons = PromptButtons::YesNo;
    request.defaultAnswer = PROMPT_NO;
    if (currentPrompt().ask(request) != PROMPT_YES)
        return;
    std::string refusal;
    // The store can still refuse after the check above, and that is recorded as an attempt. On
    // failure the list is refilled, but the scheduler is not reloaded, as no task was removed.
    if (!DeleteSchedulerTask(name, &refusal)) {
        if (!refusal.empty()) {
            if (JobServices().history)
                JobServices().history(HIST_DELETE_ATTEMPT, "Scheduler", name, std::string());
            promptMessage("Tessaron", refusal, PromptIcon::Warning);
        } else {
            promptMessage("Tessaron", "Cannot delete the task \"" + name + "\"", PromptIcon::Error);
        }
        FillList(m_selected);
        return;
    }
    if (JobServices().history)
        JobServices().history(HIST_DELETE, "Scheduler", name, std::string());
    // The row number is kept, so the task after the deleted one moves into the selection.
    FillList(m_selected);
    if (JobEngine* engine = m_engine ? m_engine() : nullptr)
        if (JobScheduler* scheduler = engine->Scheduler())
            scheduler->Reload();
}

// True means the command was handled here; other ids go on to the base class.
bool SchedulerView::OnRoutedCommand(int op, const std::string& arg)
{
    switch (op) {
    case ID_TASK_NEW: OnNewTask(); return true;
    case ID_TASK_EDIT: OnEditTask(); return true;
    case ID_TASK_DELETE: OnDeleteTask(); return true;
    default: return CXFormView::OnRoutedCommand(op, arg);
    }
}

int SchedulerView::SelectedRow() const
{
    return m_list->GetCurSel();
}

bool SchedulerView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        OnDeleteTask();
        // Returning true consumes the key, so the list itself does not see it.
        return true;
    }
    return CXFormView::eventFilter(watched, event);
}

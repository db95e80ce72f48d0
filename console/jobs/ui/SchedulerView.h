#pragma once
// SchedulerView: the view of the navigation item "Scheduler": one row per
// scheduler task (name, item, priority, recurrence, start, end), sorted by
// a clicked header, and Delete of the selected task, after which the
// scheduler reloads; New and Edit through the task dialog, after which the
// task is saved and the scheduler reloads. GUI thread only.

#include "console/frame/ui/CXFormView.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class JobEngine;
struct SchedulerTask;
class XListView;

class SchedulerView : public CXFormView {
    Q_OBJECT
public:
    enum : int { ID_TASK_NEW = 32781, ID_TASK_EDIT = 33836, ID_TASK_DELETE = 32782 };

    explicit SchedulerView(QWidget* parent = nullptr);
    ~SchedulerView() override;

    void SetEngineSource(std::function<JobEngine*()> source) { m_engine = std::move(source); }

    void OnInitialUpdate() override;
    void OnUpdate() override;
    bool OnRoutedCommand(int op, const std::string& arg) override;
    // The selected row, which the frame's Edit and Delete look for first; -1 when none.
    int SelectedRow() const override;

    void FillList(int select);
    void OnNewTask();
    void OnEditTask();
    void OnDeleteTask();
    void OnColumnClick(int column);

    XListView* List() const { return m_list; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool RunTaskDialog(SchedulerTask& task);
    void SavedTask(int action, const SchedulerTask& task, int32_t position);
    // True, after the refusal in words and an attempt in the history, when the acting
    // profile may not make the change (`name` empty: a new task).
    bool Refused(int attempt, const std::string& name);

    XListView* m_list = nullptr;
    std::vector<std::string> m_taskNames;  // the stored names the list shows
    int m_selected = 0;
    int m_sortColumn = 0;
    bool m_ascending = true;
    bool m_initialised = false;
    std::function<JobEngine*()> m_engine;
};

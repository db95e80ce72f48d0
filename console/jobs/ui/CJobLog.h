#pragma once
// CJobLog: the view of the navigation item "Jobs": every defined job with its
// step count, live status and comment (tab "List "), the definition form
// (tab "Define ", JobDefine), and the commands that create, edit, delete,
// run, stop, pause and resume jobs. The status column follows the runs: a 1 s
// timer while "Jobs" is the shown item, and the job threads' notifications,
// which are queued to the GUI thread. GUI thread only (the JobObserver calls
// come from job threads and only post).

#include "console/frame/ui/CXFormView.h"
#include "console/jobs/JobEngine.h"

#include <functional>
#include <string>
#include <vector>

class JobDefine;
class QStackedWidget;
class QTabBar;
class QTimer;
class XListView;

class CJobLog : public CXFormView, public JobObserver {
    Q_OBJECT
public:
    enum : int {
        ID_JOB_NEW = 10266, ID_JOB_EDIT = 10267, ID_JOB_DELETE = 10268, ID_JOB_RUN = 10269,
        ID_JOB_STOP = 10380, ID_JOB_PAUSE = 10381, ID_JOB_SAVE = 10385,
    };
    enum : int { ID_JOB_RESET = 10384 };
    enum : int { IDR_LIST_TOOLBAR = 10265, IDR_DEFINE_TOOLBAR = 10383 };

    explicit CJobLog(QWidget* parent = nullptr);
    ~CJobLog() override;

    // Where the view finds the engine (CurrentJobEngine by default).
    void SetEngineSource(std::function<JobEngine*()> source);

    void OnInitialUpdate() override;
    void OnUpdate() override;
    bool OnRoutedCommand(int op, const std::string& arg) override;
    // Save is not offered while the Define page shows a job the profile may only view.
    bool IsCommandEnabled(int commandId) const override;

    void FillJobList();
    void UpdateJobStatus(int row, const std::string& job);
    void RefreshAllStatuses();
    void OnTimer();
    void OnTabChanged();
    void SelectTab(int index) override;
    void OnNewJob();
    void OnEditJob();
    void OnSaveJob();
    void OnDeleteJob();
    void OnRunJob();
    void OnStopJob();
    void OnPauseJob();

    // JobObserver (job threads): both only post to the GUI thread.
    void OnJobStageStarted(const std::string& job, int stage) override;
    void OnJobEnded(const std::string& job) override;

    XListView* List() const { return m_list; }
    JobDefine* Define() const { return m_define; }
    int CurrentTab() const;
    int RememberedRow() const { return m_row; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    JobEngine* Engine() const;
    // The selected-job rule: the list has the focus and a selected row; else "No selected item".
    bool SelectedJob(std::string& job);
    void SelectRow(int row);
    void AutoSize();
    void StageStarted(const std::string& job);
    void Ended(const std::string& job);

    QTabBar* m_tabs = nullptr;
    QStackedWidget* m_pages = nullptr;
    XListView* m_list = nullptr;
    std::vector<std::string> m_jobNames;  // the stored names the list shows
    JobDefine* m_define = nullptr;
    QTimer* m_timer = nullptr;
    int m_row = 0;
    bool m_initialised = false;
    std::function<JobEngine*()> m_engine;
};

#pragma once
// CLogCollect: the view of the navigation item "Collect": the collects of
// process/Collect_List with their collector, gateway, equipment, filter and
// options; new, edit, delete, run and stop; one tab per started collect that
// shows its lines live (all, matched, unmatched), freezes, saves the matched
// lines and opens the graph of its captured fields.
// The lines come through a LiveCollectSession (listener threads); they reach
// the widgets only through queued calls on the GUI thread. A timer lets the
// session follow the collectors (a link lost and back, a restart after an
// upload) and the shown tab's label and notice follow it. GUI thread only.

#include "console/frame/ui/CNavView.h"

#include <atomic>
#include <filesystem>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class StatusSubscription;
class CaptureSet;
class HitLineListCtrl;
class LiveCollectSession;
class QLabel;
class QPushButton;
class QTabBar;
class QTableWidget;
class QStackedWidget;

class CLogCollect : public CNavView {
    Q_OBJECT
public:
    explicit CLogCollect(QWidget* parent = nullptr);
    ~CLogCollect() override;

    // Hooks filled by the modules that own them: the graph dialog of a capture set, and the
    // log dialog opened after a save with the saved file.
    static void SetViewGraphHook(std::function<void(CaptureSet&, QWidget*, int runMode)> hook);
    static void SetLogNewHook(std::function<void(const std::string& path, QWidget*)> hook);
    // The folder whose tmp/ receives the collects' files (the console's ResultPath when empty).
    static void SetResultFolder(const std::filesystem::path& folder);

    void OnInitialUpdate() override;
    void OnUpdate() override;
    bool OnRoutedCommand(int op, const std::string& arg) override;
    std::string SelectedName() const override;
    // The collect of the tab shown, else the selected one (none for New).
    std::string CommandObject(int command) const override;
    int SelectedRow() const override;

    void OnCollectCommand(int command);
    void RefreshList(int row);
    void StartCollect(const std::string& name);
    void StopCollect(const std::string& name, bool send, bool confirm, bool warnStopped);
    bool CreateCollectTab(const std::string& name);
    void ShowTab(const std::string& name);
    void CloseCollectTab();
    void SaveResults();
    void ViewGraph();
    // Upload of the generated configuration, then the wait for the collector's reload (60 s at
    // most, behind a wait dialog). True when the collector reloaded.
    bool UploadCollectorConfig(const std::string& address);
    // The tip of a collect tab.
    std::string TabTip(const std::string& name) const;

    QTableWidget* CollectList() const { return m_list; }
    // The list's columns; the last one is the collect's state.
    static constexpr int kListColumns = 9;
    static constexpr int kStatusColumn = 8;
    QTabBar* Tabs() const { return m_tabs; }
    HitLineListCtrl* Lines() const { return m_lines; }
    QLabel* StatusLabel() const { return m_status; }
    // "Dropped lines: N" for the shown collect when the console could not take all its lines;
    // hidden while none was dropped.
    QLabel* DroppedLabel() const { return m_dropped; }
    // What the shown collect's tab says of its last lost link (hidden when there was none).
    QLabel* NoticeLabel() const { return m_notice; }
    QPushButton* FreezeButton() const { return m_freeze; }
    QPushButton* GraphButton() const { return m_graph; }
    LiveCollectSession* Session() const { return m_session.get(); }
    const std::vector<std::string>& TabNames() const { return m_tabNames; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::string ChosenCollect();
    std::string CurrentTabName() const;
    void ShowLineSet(int set);
    void SetButtonsFromList();
    void UpdateLabel();
    void LinesChanged();
    void CollectsWriteFailed();
    void SetStatus(bool running);
    // "Running" (green), "Idle" (blue) or another state in words (red).
    void SetStatusText(const std::string& text);
    // The list's Status column: each collect's state as its collector reports it.
    void ShowListStates();
    void UpdateDropped();
    void UpdateNotice();
    // The Stop entry of the history, with the collect's dropped lines when there are new ones
    // since its last entry; `always` writes it even without them.
    void HistoryStop(const std::string& name, bool always);
    void LoadToolbar();
    // Once a second: the shown collect's label and tip, when the poller's state of it changed.
    void FollowCollectState();

    QTabBar* m_tabs;
    QStackedWidget* m_pages;
    QTableWidget* m_list;
    QWidget* m_linePage;
    QPushButton* m_matched;
    QPushButton* m_unmatched;
    QPushButton* m_all;
    QPushButton* m_graph;
    QPushButton* m_freeze;
    QLabel* m_status;
    QLabel* m_dropped;
    QLabel* m_notice;
    HitLineListCtrl* m_lines;
    std::unique_ptr<LiveCollectSession> m_session;
    // The trees written elsewhere (a rename or delete that takes collects along): the list is
    // filled again from what was written.
    std::unique_ptr<StatusSubscription> m_treeNotices;
    std::vector<std::string> m_tabNames;
    std::map<std::string, std::uint64_t> m_droppedRecorded;   // per collect, in the history
    std::atomic<bool> m_redrawPending{false};
    bool m_started = false;
    int m_selectedRow = 0;
    int m_sortColumn = 0;
    bool m_ascending = true;
};

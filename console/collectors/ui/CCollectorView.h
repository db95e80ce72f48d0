#pragma once
// CCollectorView: the view of the navigation item "Collectors": one row per
// Collector_List entry with its address, location, comment and the poller's
// link, status and configuration states in colour; new, edit, delete, run,
// stop and control from the toolbar, the popup, a double click and the
// Delete key. The list is rebuilt every 5 s while the view is shown, when the
// poller publishes a collector's link or run state, and after each change,
// never while painting. A collector added, edited or deleted here wakes the
// poller, so that its link shows at once. GUI thread only.

#include "console/frame/ui/CNavView.h"

#include <memory>
#include <string>

class QTableWidget;
class StatusSubscription;
class QTimer;
class StatusSubscription;

class CCollectorView : public CNavView {
    Q_OBJECT
public:
    explicit CCollectorView(QWidget* parent = nullptr);
    ~CCollectorView() override;

    void OnInitialUpdate() override;
    void OnUpdate() override;
    bool OnRoutedCommand(int op, const std::string& arg) override;
    // Refresh (10421) is offered while the list holds a collector.
    bool IsCommandEnabled(int commandId) const override;
    std::string SelectedName() const override;
    int SelectedRow() const override;

    // Rebuilds the rows (kept as they are when the configuration stays busy 2 s).
    void FillCollectorList();
    // The timer's work: a rebuild keeping the selection, only while "Collectors" is shown.
    void Refresh();
    void OpenCollectorControl(const std::string& name);
    void RunCollector(const std::string& name);
    void StopCollector(const std::string& name);
    void RefreshCollector(const std::string& address);
    void DeleteCollector(const std::string& name);
    void EditCollector(const std::string& name);
    // Popup commands 32827 New, 32828 Edit, 32829 Delete, 33891 Run, 33892 Stop, 32927 Control;
    // 0 when the menu closed without a choice.
    void OnPopupCommand(int command);
    void OnDoubleClick();
    void OnDeleteKey();
    void OnColumnClick(int column);

    QTableWidget* List() const { return m_list; }
    QTimer* Timer() const { return m_timer; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::string Name(int row) const;
    std::string AddressOf(const std::string& name) const;
    // Rebuilds the rows keeping the selection.
    void Rebuild();
    // The poller published link or run states: rebuilt while shown (the timer catches up otherwise).
    void OnStatusNotice();
    // A collector was added, edited or deleted: the poller scans the list now.
    static void WakePoller();
    void History(int action, const std::string& name) const;
    bool ConfirmDelete(const std::string& name) const;

    QTableWidget* m_list;
    QTimer* m_timer;
    std::unique_ptr<StatusSubscription> m_subscription;
    int m_sortColumn = -1;
    bool m_ascending = true;
};

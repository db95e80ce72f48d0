#pragma once
// MonitorFrame: the common frame of the six monitor views under "Monitor": a
// "Status" tab with the area's objects and a coloured status cell, and a
// "History" tab with the audit history of the area's module keys (a
// CHistoryManager list sink). Each page keeps its own sort state; a click on
// the state's column reverses it, a click on another column sorts ascending.
// Status changes published for the monitor's topics (StatusChanges.h) are
// gathered and applied at most once per 200 ms; a hidden monitor only marks
// itself stale and catches up when it is shown again. UI thread only.

#include "console/admin/MonitorStatus.h"
#include "console/frame/StatusChanges.h"
#include "console/frame/ui/CNavView.h"

#include <QTimer>

#include <memory>
#include <set>
#include <utility>
#include <vector>

class QIcon;
class QTabWidget;
class QTableWidget;
class QTableWidgetItem;

// The icon of a row kind (the program icon resources of monitor_icon).
QIcon MonitorIcon(int icon);

class MonitorFrame : public CNavView {
    Q_OBJECT
public:
    struct Spec {
        const char* navText;
        std::vector<std::pair<const char*, int>> statusColumns;  // text, width
        int statusColumn;                       // the coloured column
        char colourRule;                        // 'A' to 'D'
        std::vector<const char*> registerKeys;  // module keys, registration order
        std::vector<const char*> fillKeys;      // module keys, history fill order
        bool refreshWhenShown;
        const char* optionalColumn;             // header of a sixth history column showing the
                                                // entries' optional text (null: five columns)
        std::set<StatusTopic> topics;           // change notices that concern the status page
    };
    static constexpr int kCoalesceMs = 200;

    MonitorFrame(Spec spec, QWidget* parent);
    ~MonitorFrame() override;

    void OnInitialUpdate() override;
    // The view became the shown view: the page's toolbar, and a refresh when
    // the monitor refreshes when shown or went stale while hidden.
    void OnUpdate() override;
    void SelectTab(int index) override;

    // Rebuilds (or updates) the status page from the configuration and the hooks.
    virtual void RefreshStatusList() = 0;
    // Refills the history page from the history manager.
    void RefreshHistoryList();

    QTabWidget* Tab() const { return m_tab; }
    QTableWidget* StatusList() const { return m_statusList; }
    QTableWidget* HistoryList() const { return m_historyList; }
    const Spec& MonitorSpec() const { return m_spec; }
    // Status refreshes run so far (full ones and pushed ones).
    int StatusRefreshCount() const { return m_statusRefreshes; }
    bool IsStale() const { return m_stale; }
    // Sorts a list as a click on `column` does (the sort state of the selected page).
    void ClickColumn(QTableWidget* list, int column);

    // The brush of a status text under this monitor's rule.
    static QColor TintColour(StatusTint tint);

protected:
    // Applies gathered change notices; the default rebuilds the status page.
    virtual void ApplyStatusChanges(const StatusKeys& keys);
    // Replaces the rows of the status page (rebuilding monitors), sizes
    // columns 0 and 1 and sorts by the status sort state.
    void FillStatusRows(const std::vector<MonitorRow>& rows);
    // Sets a status cell's text and colour.
    void SetStatusCell(QTableWidgetItem* item, const std::string& text) const;
    void SortStatusList();
    void CountStatusRefresh() { ++m_statusRefreshes; }
    void showEvent(QShowEvent* event) override;

private:
    class HistorySink;
    void ShowStatusPage();
    void ShowHistoryPage();
    void LoadPageToolBar(const char* name);
    void OnNotified();
    void OnCoalesced();

    Spec m_spec;
    QTabWidget* m_tab;
    QTableWidget* m_statusList;
    QTableWidget* m_historyList;
    std::unique_ptr<HistorySink> m_sink;
    std::unique_ptr<StatusSubscription> m_subscription;
    QTimer m_coalesce;
    bool m_initializing = true;
    bool m_stale = false;
    int m_statusRefreshes = 0;
    int m_statusSortColumn = 0, m_historySortColumn = 0;
    bool m_statusSortAscending = true, m_historySortAscending = true;
};

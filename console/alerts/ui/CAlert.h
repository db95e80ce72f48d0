#pragma once
// CAlert: the alert log view. A list with one row per entry of the shared
// AlertLog and a scroll bar of its own beside it that pages through the file:
// only the entries that fit in the list are read. Toolbar 485 offers Clear
// (33889) and Export (33888). The view rereads the entry count every second
// while shown. GUI thread only.

#include "console/alerts/AlertLog.h"
#include "console/frame/ui/CXFormView.h"

#include <QAbstractSlider>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

class QScrollBar;
class QTableWidget;
class QTimer;

class CAlert : public CXFormView {
    Q_OBJECT
public:
    enum : int { ID_ALERT_CLEAR = 33889, ID_ALERT_EXPORT = 33888, IDR_ALERT_TOOLBAR = 485 };

    // The log under the console's ResultPath ("Alerts/Alerts.log").
    explicit CAlert(QWidget* parent = nullptr);
    // The log at `logPath` (tests).
    CAlert(const std::filesystem::path& logPath, QWidget* parent);
    ~CAlert() override;

    // The Log New dialog opened with an exported copy; filled by the logs module.
    static void SetLogNewHook(std::function<void(const std::string& path, QWidget*)> hook);

    void OnInitialUpdate() override;
    void OnUpdate() override;
    bool OnRoutedCommand(int op, const std::string& arg) override;
    // Clear is offered while the log has entries.
    bool IsCommandEnabled(int commandId) const override;

    void OnClearLog();
    void OnExportLog();
    // Moves the page as the scroll bar's request asks and shows it.
    void Scroll(QAbstractSlider::SliderAction action);
    // Shows the page that starts at entry index `first`.
    void ShowPage(int64_t first);

    QTableWidget* List() const { return m_list; }
    QScrollBar* ScrollBar() const { return m_scroll; }
    int RowsPerPage() const;
    int64_t Position() const { return m_position; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void ResetRange();
    void RefreshCount();

    std::shared_ptr<AlertLog> m_log;
    QTableWidget* m_list = nullptr;
    QScrollBar* m_scroll = nullptr;
    QTimer* m_countTimer = nullptr;
    int64_t m_position = 0;
    int64_t m_count = 0;
};

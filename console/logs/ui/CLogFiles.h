#pragma once
// CLogFiles: the view of "Files", every reference log with its size and
// dates (the files of LogFiles and the Log_list logs) followed by the files
// the collectors report. New, Edit, Delete and Open (toolbar 10245, popup
// 208, double click, Delete key), sorting by a column title, and a refill
// every 5 seconds while "Files" is shown; the rows of a timed refill are
// built on a thread of their own (file status calls), the GUI thread only
// swaps them in. Open of a collector file downloads it into LogFiles behind
// the transfer progress dialog. GUI thread only.

#include "console/frame/ui/CNavView.h"
#include "console/logs/LogFileRows.h"

#include <QAbstractTableModel>
#include <QPointer>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

class QTableView;
class QTimer;
class NetworkDownload;
class CTransferProgressDlg;

// The rows of the list, one text per cell (owner data).
class LogFilesModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit LogFilesModel(QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // Shows `rows`; returns the rows it showed before.
    std::vector<LogFileRow> SetRows(std::vector<LogFileRow> rows);
    const std::vector<LogFileRow>& Rows() const { return m_rows; }

private:
    std::vector<LogFileRow> m_rows;
};

class QLabel;

class CLogFiles : public CNavView {
    Q_OBJECT
public:
    // Actions of OpenReferenceLog (LogRowAction).
    enum LogRowAction { Edit = 0, Delete = 1, Open = 2 };
    enum : int { ID_NEW = 10246, ID_EDIT = 10247, ID_DELETE = 10248, ID_OPEN = 10406,
                 ID_MENU_NEW = 32793, ID_MENU_EDIT = 32794, ID_MENU_DELETE = 32795 };

    explicit CLogFiles(QWidget* parent = nullptr);
    ~CLogFiles() override;

    void OnInitialUpdate() override;
    void OnUpdate() override;
    bool OnRoutedCommand(int op, const std::string& arg) override;
    std::string SelectedName() const override;
    int SelectedRow() const override;

    // Rebuilds every row now (on this thread), sorted by the last sort, and selects `row`
    // (the last row when past the end, row 0 when -1).
    void RefreshList(int row);
    // The 5-second tick: a refill on a thread of its own while "Files" is shown.
    void OnRefreshTimer();
    void OnColumnClickList(int column);
    void OpenReferenceLog(int action);
    void OnPopupCommand(int command);
    // Downloads one collector file into LogFiles behind the transfer progress dialog.
    bool DownloadNetworkFile(const std::string& name, const std::string& sizeText, const std::string& ip);

    QTableView* List() const { return m_list; }
    // The line above the list that says why reference logs are not listed (hidden when every
    // one is).
    QLabel* HiddenNote() const { return m_hiddenNote; }
    LogFilesModel* Model() const { return m_model; }
    int SortColumn() const { return m_sortColumn; }
    bool SortAscending() const { return m_sortAscending; }
    // True while a timed refill runs on its thread.
    bool RefillRunning() const { return m_refillRunning.load(); }
    // Waits for a running timed refill and applies it (tests).
    void FinishRefill();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Shows the rows (sorted here unless `sorted`) and selects `row`; `timed` for a timed refill.
    void ApplyRows(std::vector<LogFileRow> rows, int row, bool sorted = false, bool timed = false);
    void SelectRowIndex(int row);
    void ShowPopup(const QPoint& at);
    void JoinRefill();
    // The note (when shown) above the list, the list below it.
    void LayOut();

    bool m_sortAscending = true;
    int m_sortColumn = 0;
    bool m_initialised = false;
    int m_selectedRow = -1;
    QTableView* m_list;
    QLabel* m_hiddenNote;
    LogFilesModel* m_model;
    QTimer* m_timer;
    std::vector<LogFileRow> m_retired;   // rows a timed refill replaced, freed off this thread
    std::jthread m_refill;
    std::atomic<bool> m_refillRunning{false};
    std::uint64_t m_refillSerial = 0;
};

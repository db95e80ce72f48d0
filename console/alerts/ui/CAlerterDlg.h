#pragma once
// CAlerterDlg: the console's live view of alerts, a modeless window with one
// tab per alert that fired, listing its firings newest first, and a small
// always-on-top status window that shows how many actions still wait.
// There is one Alerter at a time (TheAlerter), made anew at each
// configuration load. Engines reach it through AlertersPoster (below), which
// hands their calls to the GUI thread without waiting: rows are gathered,
// show/hide and the pending count take the latest value.
// GUI thread only, except AlertersPoster's AlerterSink calls.

#include "console/alerts/AlerterRows.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <mutex>
#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;
class QTabBar;
class QTableView;
class QToolButton;

// The rows of the selected alert, newest first, as list rows.
class AlerterTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit AlerterTableModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}
    void Show(const AlerterRows::Tab* tab);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    const AlerterRows::Tab* m_tab = nullptr;
    int m_rows = 0;
};

// "Tessaron - Alert status window": 200 x 50 at the top right of the screen,
// on top of other windows, dragged with the left button anywhere in it.
class AlerterStatusWindow : public QWidget {
    Q_OBJECT
public:
    AlerterStatusWindow();
    // "%d alerts pending" from 2 on, else "%d alert pending"; shown (without
    // taking the focus) when n is not 0, hidden otherwise.
    void SetPending(int64_t n);
    QLabel* Text() const { return m_text; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QLabel* m_text;
    bool m_dragging = false;
    QPoint m_grab;
};

class CAlerterDlg : public QDialog {
    Q_OBJECT
public:
    enum { IDD = 468, IDC_TAB = 1954, IDC_LIST = 1520, IDC_NOTIFY = 1660, IDC_X = 1972 };
    explicit CAlerterDlg(QWidget* parent = nullptr);
    ~CAlerterDlg() override;

    // Records firings (newer than every row held).
    void AddRows(AlerterRows&& rows);
    void AddRow(AlerterRow row);
    // Shows the window when it holds at least one alert's rows.
    void Popup();
    void Hide();
    void NotifyPending(int64_t count);

    const AlerterRows& Rows() const { return m_rows; }
    int Notify() const { return m_notify; }
    QTabBar* Tabs() const { return m_tabs; }
    QTableView* List() const { return m_list; }
    QPushButton* CloseButton() const { return m_close; }
    QCheckBox* NotifyBox() const { return m_notifyBox; }
    QToolButton* XButton() const { return m_x; }
    AlerterStatusWindow* StatusWindow() const { return m_status; }
    // Texts of a list cell of the shown tab.
    QString CellText(int row, int column) const;

protected:
    void accept() override;   // Close
    void reject() override;   // Escape

private:
    void OnTabChanged(int index);
    void OnX();
    void OnNotify(bool checked);
    void FillList();
    void ClearAll();
    QString SelectedAlert() const;
    int TabOf(const std::string& alert) const;

    AlerterRows m_rows;
    int m_notify = 1;
    bool m_xGone = false;
    QTabBar* m_tabs;
    QToolButton* m_x;
    QTableView* m_list;
    AlerterTableModel* m_model;
    QPushButton* m_close;
    QCheckBox* m_notifyBox;
    AlerterStatusWindow* m_status;
};

// The console's Alerter: built anew (hidden) at every configuration load.
CAlerterDlg* TheAlerter();
void RebuildAlerter(QWidget* parent);
void DestroyAlerter();

// The AlerterSink the engines call: gathers their calls and hands them to
// TheAlerter on the GUI thread, never waiting for it. Thread-safe.
class AlertersPoster : public AlerterSink {
public:
    static AlertersPoster& Instance();
    void AddRow(AlerterRow row) override;
    void Popup() override;
    void Hide() override;
    void NotifyPending(int64_t count) override;
    // Applies what was gathered (GUI thread; also called by the posted event).
    void Drain();

private:
    void Post();   // lock held
    std::mutex m_lock;
    AlerterRows m_rows;
    std::optional<bool> m_show;
    std::optional<int64_t> m_pending;
    bool m_posted = false;
};

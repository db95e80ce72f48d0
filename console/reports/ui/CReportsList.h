#pragma once
// CReportsList: the "List " tab of the reports view: one row per stored
// definition and per generated report folder (Name, Type, Date/Time, # Items,
// Content, Comment), refilled whenever it is shown and sorted by Date/Time,
// newest first. Double click opens or edits the row, Delete removes it
// (through the owning CMainReportView). UI thread only, except
// RefillReportsList(), which any thread may call.

#include <QWidget>

#include <string>

class CMainReportView;
class QTableWidget;

class CReportsList : public QWidget {
    Q_OBJECT
public:
    explicit CReportsList(QWidget* parent = nullptr);
    ~CReportsList() override;

    // The tab view whose commands the list calls; null until that view sets it.
    CMainReportView* m_owner = nullptr;
    // The row selected and scrolled into view after each refill.
    int m_selectedRow = 0;
    // When set, the next refill selects the definition of that name instead (a save just made
    // it), then forgets the name.
    std::string m_selectDefinition;

    // When shown: FillList, then the rows sorted by Date/Time, newest first.
    void OnShowWindow(bool shown);
    // Rebuilds the rows from process/Report_List and <ResultPath>/Reports; nothing when the
    // configuration has no Report_List.
    void FillList();
    // A header click: the same column again sorts it descending and forgets it; another column
    // sorts ascending and is remembered.
    void OnColumnClick(int column);
    void OnDblClk(int row);

    QTableWidget* List() const { return m_list; }
    // The selected row, -1 when none.
    int SelectedRow() const;
    // Column text of a row (bytes of the stored name for column 0).
    std::string RowText(int row, int column) const;

    static constexpr int kColumnCount = 6;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SortBy(int column, bool ascending);
    QTableWidget* m_list;
};

// The list once it is initialised, null otherwise (UI thread).
extern CReportsList* g_reportsList;

// Asks the reports list for a refill; from another thread the refill is posted to the UI thread.
void RefillReportsList();

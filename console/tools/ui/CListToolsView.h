#pragma once
// CListToolsView: the "List " page of the Tools view: one row a stored tool
// (name, kind, input, output, date), sorted by the text of a column. New
// opens the popup of the three kinds, Edit and Run hand the tool to its
// editor, Delete removes it after a question. UI thread only.

#include "console/frame/ui/CNavView.h"

class CMainToolsView;
class QMenu;
class QTableWidget;

class CListToolsView : public CNavView {
    Q_OBJECT
public:
    explicit CListToolsView(QWidget* parent = nullptr);

    CMainToolsView* m_mainView = nullptr;

    void FillList();
    // -1 sorts again by the current column and direction.
    void SortByColumn(int column);
    void OnNew();
    // The New popup's choice: 32000 split, 32001 merge, 32002 unzip.
    void OnNewChoice(int command);
    void OnEdit();
    void OnDelete();
    void OnRun();

    bool OnRoutedCommand(int op, const std::string& arg) override;
    std::string SelectedName() const override;
    int SelectedRow() const override;

    QTableWidget* List() const { return m_list; }
    QMenu* NewMenu() const { return m_newMenu; }
    int SortColumn() const { return m_sortColumn; }
    bool SortAscending() const { return m_ascending; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SelectListRow(int row);

    QTableWidget* m_list;
    QMenu* m_newMenu;
    int m_sortColumn = 0;
    bool m_ascending = true;
};

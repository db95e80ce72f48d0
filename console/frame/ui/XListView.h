#pragma once
// The common body of the custom lists CXListCtrl and CXXListCtrl: a report
// view (QTableView) over an XListModel whose cells carry their own colours,
// bold flag, tool tip and kind (text, check box, progress bar, combo). Rows
// are selected whole; a row whose first cell is not enabled is drawn grey and
// ignores clicks. Cells are drawn by XListDelegate; there are no per-row
// widgets, so lists of 100,000 rows stay fast.
// Operations use the list's own row and column numbers and return 0 (or -1
// where said) for a cell out of range. GUI thread only.

#include "console/frame/ui/CXComboList.h"
#include "console/frame/ui/ListCell.h"

#include <QPointer>
#include <QTableView>

class XListDelegate;
class XListModel;

class XListView : public QTableView {
    Q_OBJECT
public:
    // The system colours the cells are drawn with, read from the palette.
    struct Colours {
        COLORREF buttonFace = 0, buttonHighlight = 0, buttonShadow = 0, buttonText = 0, grayText = 0;
        COLORREF highlight = 0, highlightText = 0, window = 0, windowText = 0;
    };

    explicit XListView(QWidget* parent = nullptr);
    ~XListView() override;

    // Columns are all inserted before the first row. Returns the column's
    // index, -1 once rows exist.
    int InsertColumn(int column, const QString& heading, Qt::Alignment alignment = Qt::AlignLeft, int width = 100);
    int GetColumnCount() const;
    int GetItemCount() const;

    // Inserts a row (in the window-text and window colours, or the given ones
    // for its first cell); -1 for a negative row, else the new row's index.
    int InsertItem(int row, const QString& text);
    int InsertItem(int row, const QString& text, COLORREF textColor, COLORREF backColor);
    int SetItemText(int row, int column, const QString& text);
    QString GetItemText(int row, int column) const;
    int DeleteItem(int row);
    int DeleteAllItems();

    // Check boxes: -1 none, 0 unchecked, 1 checked, 2 checked and grey.
    int SetCheckbox(int row, int column, int state);
    // The cell's check state; -1 when out of range.
    int GetCheckbox(int row, int column) const;
    // Index of the first selected row, -1 when none.
    int GetCurSel() const;

    int SetRowEnabled(int row, bool enabled);
    bool GetRowEnabled(int row) const;
    int SetItemBold(int row, int column, bool bold);
    int SetItemColors(int row, int column, COLORREF textColor, COLORREF backColor);
    int SetItemToolTip(int row, int column, const QString& toolTip);
    // Makes the cell a progress bar at percent (0 or less draws the empty
    // frame); format holds one "%d", empty means "%d%%".
    int SetItemProgress(int row, int column, int percent, bool showText = true, const QString& format = QString());
    // Makes the cell a drop-down choice among items.
    int SetItemCombo(int row, int column, const QStringList& items, int lines = 10, int defaultChoice = 0);
    // The cell's record, null when out of range.
    const ListCell* GetCell(int row, int column) const;

    // Repaints one cell.
    void RedrawCell(int row, int column);
    // The cell's rectangle in viewport coordinates; empty when out of range.
    QRect GetCellRect(int row, int column) const;

    // Selection colours on every cell of a selected row (true, the default)
    // or on its first cell only.
    void SetFullRowSelect(bool on);
    bool FullRowSelect() const { return m_fullRowSelect; }
    // Keep showing the selection while the list has no focus (default true).
    void SetShowSelectionAlways(bool on);
    bool ShowSelectionAlways() const { return m_showSelectionAlways; }

    const Colours& SystemColours() const { return m_colours; }
    // Pixels between a text cell's left edge and its text.
    virtual int TextIndent() const { return 6; }
    XListModel* ListModel() const { return m_model; }
    // The open drop-down list of a combo cell, null when none.
    CXComboList* DropList() const { return m_dropList; }

signals:
    // A click toggled the check box of the cell.
    void checkboxClicked(int row, int column);
    // A choice of the cell's drop-down list was committed.
    void comboSelection(int row, int column);

protected:
    // Hooks of the rights list.
    virtual bool ClicksAllowed() const { return true; }
    virtual void AfterCheckboxToggled(int row, int column);
    virtual void BeforeDefaultClick() {}
    virtual CXComboList* CreateDropList(QWidget* parent);

    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;

private:
    friend class XListDelegate;
    void ReadSystemColours();
    bool HandleLeftClick(QMouseEvent* event, bool doubleClick);
    void ToggleCheckbox(int row, int column);
    void FillEmptyCombos(int row);

    // Drop-down list of a combo cell.
    void OpenDropList(int row, int column);
    CXComboList* MakeDropList(QWidget* parent, int row, int column);
    QRect DropListRect(const QRect& cellRect, int lines) const;
    void CommitDropList();
    void CancelDropList();
    void PreviewDropList();
    void CloseDropList();
    void ReleaseComboButton();

    XListModel* m_model;
    XListDelegate* m_delegate;
    Colours m_colours;
    bool m_fullRowSelect = true;
    bool m_showSelectionAlways = true;
    QPointer<CXComboList> m_dropList;
    int m_comboRow = -1;
    int m_comboColumn = -1;
    QString m_savedText;
};

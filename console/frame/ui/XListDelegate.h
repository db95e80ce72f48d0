#pragma once
// Draws the cells of the custom lists from their ListCell records (text,
// check box, progress bar, combo cell) and makes the drop-down list of a
// combo cell as its editor. GUI thread only.

#include "console/frame/ui/ListCell.h"

#include <QStyledItemDelegate>

class XListView;

class XListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit XListDelegate(XListView* view);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CellColours(int row, int column, bool selected, COLORREF& text, COLORREF& back) const;
    void DrawText(QPainter* p, const QRect& r, const ListCell& cell, int column, COLORREF text, COLORREF back) const;
    void DrawCheckbox(QPainter* p, const QRect& r, const ListCell& cell, COLORREF text, COLORREF back) const;
    void DrawProgress(QPainter* p, const QRect& r, const ListCell& cell, COLORREF text, COLORREF back) const;
    void DrawCombo(QPainter* p, const QRect& r, const ListCell& cell, bool rowEnabled) const;

    XListView* m_view;
};

#pragma once
// Shared helpers of the list tests: showing a list and clicking its cells.

#include "console/frame/ui/XListView.h"

#include <QTest>

inline void ShowList(XListView& list)
{
    list.resize(640, 360);
    list.show();
    (void)QTest::qWaitForWindowExposed(&list);
}

// Left click at a point of the cell, given from the cell's left edge (x < 0:
// the cell's centre).
inline void ClickCell(XListView& list, int row, int column, int x = -1)
{
    const QRect r = list.GetCellRect(row, column);
    const QPoint at = x < 0 ? r.center() : QPoint(r.left() + x, r.center().y());
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

// Click on the drop button at the right end of a combo cell.
inline void ClickComboButton(XListView& list, int row, int column)
{
    const QRect r = list.GetCellRect(row, column);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(r.right() - 3, r.center().y()));
}

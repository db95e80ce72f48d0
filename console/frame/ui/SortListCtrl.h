#pragma once
// SortListCtrl: sorts the rows of a list by the texts of one column (see
// CompareListTexts for the order) and numbers the rows again: afterwards each
// row's item data (Qt::UserRole of its first cell) is its new index. Equal
// rows keep their order. UI thread only.

class QTableWidget;
class QTreeWidget;

bool SortListCtrl(int column, int direction, QTableWidget* list, bool numeric);
// Sorts the top-level items of a tree used as a report list.
bool SortListCtrl(int column, int direction, QTreeWidget* list, bool numeric);

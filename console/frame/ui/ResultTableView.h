#pragma once
// A table over rows read on demand (a result, a log): typing in it searches nothing.
// QAbstractItemView's type-ahead asks the model for the text of every row from the current one
// on the window's thread, which reads a whole result or log file for each key; Find searches
// such rows in the background instead. Not thread-safe (a widget).

#include <QTableView>

class ResultTableView : public QTableView {
public:
    using QTableView::QTableView;
    // Keys that would start a type-ahead search do nothing.
    void keyboardSearch(const QString&) override {}
};

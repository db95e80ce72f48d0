#pragma once
// Controls built the same way by the result dialogs (Save Fields, Summary, View Graph):
// each carries an object name from its resource id. UI thread only.

#include <QStringList>

#include <vector>

class QComboBox;
class QPushButton;
class QTreeWidget;
class QWidget;

namespace dialog_parts {

// "button<id>", not an auto-default button.
QPushButton* Button(QWidget* parent, const char* text, int id);
// "list<id>": a flat tree with `headers`, section i of width widths[i].
QTreeWidget* List(QWidget* parent, int id, const QStringList& headers, const std::vector<int>& widths);
// "combo<id>".
QComboBox* Combo(QWidget* parent, int id, bool editable);

} // namespace dialog_parts

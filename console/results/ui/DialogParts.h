#pragma once
// Controls built the same way by the result dialogs (Save Fields, Summary, View Graph):
// each carries an object name from its resource id. UI thread only.

#include <QStringList>

#include <functional>
#include <vector>

class QComboBox;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace dialog_parts {

// "button<id>", not an auto-default button.
QPushButton* Button(QWidget* parent, const char* text, int id);
// "list<id>": a flat tree with `headers`, section i of width widths[i].
QTreeWidget* List(QWidget* parent, int id, const QStringList& headers, const std::vector<int>& widths);
// "combo<id>".
QComboBox* Combo(QWidget* parent, int id, bool editable);

// The index of the first selected top-level item of `list`, -1 when none is.
int SelectedRow(const QTreeWidget* list);
// Makes row `row` current, or the last row when fewer remain (nothing when the list is empty).
void SelectNear(QTreeWidget* list, int row);
// The field row `field` of a field list (name and format) when it is one and `selected` holds
// fewer than `maxFields` rows; else null, after the error "You can't have more than N fields in
// a graph" when the list is full.
QTreeWidgetItem* FieldToAdd(QTreeWidget* fields, int row, const QTreeWidget* selected, int maxFields);
// "Add >>": `addRow` with the selected row of `fields`; when it added, the next row becomes current.
void AddSelected(QTreeWidget* fields, const std::function<bool(int)>& addRow);

} // namespace dialog_parts

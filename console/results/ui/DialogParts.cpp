/*
 * Builds the buttons, flat lists and combo boxes that several result dialogs share, and supports
 * moving fields from one list to another. AddSelected finds the chosen row through SelectedRow and
 * hands it to the caller's addRow; FieldToAdd is the check to make before a field is copied.
 * Nothing is kept between calls: the lists themselves hold the state, and the Qt parents own the
 * widgets.
 */
#include "console/results/ui/DialogParts.h"

#include "common/platform/Prompt.h"

#include <QComboBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>

#include <algorithm>
#include <string>

namespace dialog_parts {

QPushButton* Button(QWidget* parent, const char* text, int id)
{
    auto* b = new QPushButton(QString::fromLatin1(text), parent);
    b->setObjectName(QStringLiteral("button%1").arg(id));
    b->setAutoDefault(false);
    return b;
}

QTreeWidget* List(QWidget* parent, int id, const QStringList& headers, const std::vector<int>& widths)
{
    auto* list = new QTreeWidget(parent);
    list->setObjectName(QStringLiteral("list%1").arg(id));
    list->setRootIsDecorated(false);
    list->setHeaderLabels(headers);
    for (size_t i = 0; i < widths.size(); ++i)
        list->header()->resizeSection(static_cast<int>(i), widths[i]);
    return list;
}

QComboBox* Combo(QWidget* parent, int id, bool editable)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QStringLiteral("combo%1").arg(id));
    box->setEditable(editable);
    return box;
}

int SelectedRow(const QTreeWidget* list)
{
    const auto selected = list->selectedItems();
    return selected.isEmpty() ? -1 : list->indexOfTopLevelItem(selected.first());
}

void SelectNear(QTreeWidget* list, int row)
{
    const int count = list->topLevelItemCount();
    // After a removal the old row number may lie past the end: row 5 with 3 rows left selects row
    // 2.
    if (count > 0)
        list->setCurrentItem(list->topLevelItem(std::min(row, count - 1)));
}

QTreeWidgetItem* FieldToAdd(QTreeWidget* fields, int row, const QTreeWidget* selected, int maxFields)
{
    QTreeWidgetItem* field = fields->topLevelItem(row);
    // A missing row, or one without both texts, is passed over silently. This test comes before
    // the limit, so such a row never raises the full-list error.
    if (field == nullptr || field->text(0).isEmpty() || field->text(1).isEmpty())
        return nullptr;
    if (selected->topLevelItemCount() >= maxFields) {
        promptMessage("Tessaron", "You can't have more than " + std::to_string(maxFields) + " fields in a graph",
                      PromptIcon::Error);
        return nullptr;
    }
    return field;
}

void AddSelected(QTreeWidget* fields, const std::function<bool(int)>& addRow)
{
    const int row = SelectedRow(fields);
    if (row < 0)
        return;
    // Moves on only after a successful add, so repeated clicks walk down the list; on the last row
    // the selection stays.
    if (addRow(row) && row + 1 < fields->topLevelItemCount())
        fields->setCurrentItem(fields->topLevelItem(row + 1));
}

} // namespace dialog_parts

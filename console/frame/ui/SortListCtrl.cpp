/*
 * Sorts a table or a tree in two stages: SortedOrder works out a permutation from the texts of one
 * column, then the items are taken out of the widget and put back in that order. Items are moved,
 * not copied, so their data, and a tree item's children, go with them.
 */
#include "console/frame/ui/SortListCtrl.h"

#include "console/frame/ListSort.h"

#include <QTableWidget>
#include <QTreeWidget>

#include <algorithm>
#include <numeric>
#include <vector>

namespace {

// Returns old row indexes in their new order: if the second of two texts compares lower, the
// result is {1, 0}. The stable sort keeps equal rows in place for either direction.
std::vector<int> SortedOrder(const std::vector<std::string>& texts, int direction, bool numeric)
{
    std::vector<int> order(texts.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return CompareListTexts(texts[static_cast<size_t>(a)], texts[static_cast<size_t>(b)], direction, numeric) < 0;
    });
    return order;
}

} // namespace

bool SortListCtrl(int column, int direction, QTableWidget* list, bool numeric)
{
    if (!list || column < 0 || column >= list->columnCount())
        return false;
    const int rows = list->rowCount();
    const int columns = list->columnCount();
    std::vector<std::string> texts;
    texts.reserve(static_cast<size_t>(rows));
    for (int r = 0; r < rows; ++r) {
        const QTableWidgetItem* item = list->item(r, column);
        // A cell without an item sorts as an empty text.
        texts.push_back(item ? item->text().toStdString() : std::string());
    }
    const std::vector<int> order = SortedOrder(texts, direction, numeric);
    const bool sorting = list->isSortingEnabled();
    // With sorting on, setItem could move rows while they are being filled.
    list->setSortingEnabled(false);
    // takeItem hands over ownership, and setItem gives it back below.
    std::vector<std::vector<QTableWidgetItem*>> taken(static_cast<size_t>(rows));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            taken[static_cast<size_t>(r)].push_back(list->takeItem(r, c));
    for (int r = 0; r < rows; ++r) {
        auto& cells = taken[static_cast<size_t>(order[static_cast<size_t>(r)])];
        for (int c = 0; c < columns; ++c)
            list->setItem(r, c, cells[static_cast<size_t>(c)]);
        if (QTableWidgetItem* first = list->item(r, 0))
            first->setData(Qt::UserRole, r);
    }
    list->setSortingEnabled(sorting);
    return true;
}

bool SortListCtrl(int column, int direction, QTreeWidget* list, bool numeric)
{
    if (!list || column < 0 || column >= list->columnCount())
        return false;
    std::vector<std::string> texts;
    QList<QTreeWidgetItem*> items;
    // Taking the first item until none is left keeps the items in their old order, which the
    // indexes refer to.
    while (list->topLevelItemCount() > 0)
        items.append(list->takeTopLevelItem(0));
    for (QTreeWidgetItem* item : items)
        texts.push_back(item->text(column).toStdString());
    const std::vector<int> order = SortedOrder(texts, direction, numeric);
    QList<QTreeWidgetItem*> sorted;
    for (int index : order)
        sorted.append(items[index]);
    list->addTopLevelItems(sorted);
    for (int r = 0; r < sorted.size(); ++r)
        sorted[r]->setData(0, Qt::UserRole, r);
    return true;
}

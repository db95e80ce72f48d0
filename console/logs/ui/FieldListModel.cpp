/*
 * Presents the editor's field rows as a flat, read-only text table. SetRows replaces the whole
 * content at once, and the views then ask for cells and headings one by one. The cell and heading
 * methods split the columns in the same way, three leading ones, the rules, then three trailing
 * ones, so a change to the layout must be made in both and in the column count.
 */
#include "console/logs/ui/FieldListModel.h"

#include "console/logs/ui/LogText.h"

namespace {
// With ten stored rules this makes 16 columns: 0 to 2, rules in 3 to 12, and 13 to 15 at the end.
constexpr int kColumns = 3 + kStoredRules + 3;
}

FieldListModel::FieldListModel(QObject* parent) : QAbstractTableModel(parent) {}

void FieldListModel::SetRows(std::vector<FieldListRow> rows)
{
    // The reset brackets the swap so that attached views drop their old indexes and read the new
    // row count.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int FieldListModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent means a cell, and cells in a table have no children.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int FieldListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

QVariant FieldListModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= static_cast<int>(m_rows.size())) return {};
    const FieldListRow& row = m_rows[static_cast<size_t>(index.row())];
    const int c = index.column();
    if (c == 0) return BytesToQString(row.name);
    if (c == 1) return BytesToQString(row.value);
    if (c == 2) return BytesToQString(row.format);
    if (c < 3 + kStoredRules) {
        const int r = c - 3;
        // A field with two rules fills columns 3 and 4; the remaining rule columns stay blank.
        return r < row.ruleCount ? BytesToQString(row.rules[static_cast<size_t>(r)]) : QString();
    }
    if (c == 3 + kStoredRules) return BytesToQString(row.mappedTo);
    if (c == 4 + kStoredRules) return BytesToQString(row.description);
    return BytesToQString(row.comment);
}

QVariant FieldListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    if (section == 0) return QStringLiteral("Field");
    if (section == 1) return QStringLiteral("Value");
    if (section == 2) return QStringLiteral("Format");
    // Rule headings count from 1, so section 3 reads "Rule 1" while the cells below it use rule
    // index 0.
    if (section < 3 + kStoredRules) return QStringLiteral("Rule %1").arg(section - 2);
    if (section == 3 + kStoredRules) return QStringLiteral("Mapped to");
    if (section == 4 + kStoredRules) return QStringLiteral("Description");
    return QStringLiteral("Comment");
}

/*
 * Shows a copied block of log lines as a two-column table and paints its rows. The model makes the
 * display text from the stored bytes each time a view asks, and leaves the bytes in m_rows as they
 * are. The delegate draws that text itself instead of leaving it to the style, for two lists whose
 * first columns differ by Kind. It takes the current row from its parent, which has to be the item
 * view for the focus colour to appear.
 */
#include "console/logs/ui/LogBlockModel.h"

#include "common/platform/ControlBytes.h"

#include "console/logs/HitLineDisplay.h"
#include "console/logs/SpanSelection.h"
#include "console/logs/ui/LogText.h"

#include <QAbstractItemView>
#include <QPainter>

LogBlockModel::LogBlockModel(QObject* parent) : QAbstractTableModel(parent) {}

void LogBlockModel::SetRows(const std::vector<LogBlockLine>& rows)
{
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

void LogBlockModel::SetFileHeader(const QString& text)
{
    m_header = text;
    emit headerDataChanged(Qt::Horizontal, 1, 1);
}

int LogBlockModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int LogBlockModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

QVariant LogBlockModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= static_cast<int>(m_rows.size())) return {};
    const LogBlockLine& row = m_rows[static_cast<size_t>(index.row())];
    if (role == Qt::DisplayRole) {
        if (index.column() == 0) return QString::number(row.lineNumber);
        // The line without its end; NUL and other control bytes written "#000" and so on.
        std::string_view bytes = row.text;
        while (!bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r')) bytes.remove_suffix(1);
        // Only line ends at the tail are gone by now: "abc\r\n" has become "abc", while a carriage
        // return inside the line is left for the escaping to show.
        QString text = BytesToQString(control_bytes::ShownEscaped(bytes));
        // A line shown in part says so, with its length.
        if (row.Cut()) text += QString::fromStdString(CutLineNote(row.length, row.fileLength));
        return text;
    }
    if (role == Qt::TextAlignmentRole && index.column() == 0)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant LogBlockModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    return section == 0 ? QStringLiteral("Line #") : m_header;
}

LogRowDelegate::LogRowDelegate(Kind kind, QObject* parent) : QStyledItemDelegate(parent), m_kind(kind) {}

void LogRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* view = qobject_cast<const QAbstractItemView*>(parent());
    // A row is painted as focused only when it is both current and selected across its columns; a
    // current row whose selection was cleared keeps its plain background.
    const bool focused = view != nullptr && view->currentIndex().isValid() && view->currentIndex().row() == index.row() &&
                         view->selectionModel() != nullptr && view->selectionModel()->isRowSelected(index.row(), {});
    QColor background = index.row() % 2 == 0 ? QColor(255, 255, 255) : QColor(242, 242, 242);
    if (focused) background = QColor(kFocusColour.r, kFocusColour.g, kFocusColour.b);
    painter->save();
    painter->fillRect(option.rect, background);
    QRect r = option.rect.adjusted(4, 0, -4, 0);
    QString text = index.data(Qt::DisplayRole).toString();
    // Each tab becomes eight spaces wherever it stands, so the text after it is not aligned to tab
    // stops.
    text.replace(QLatin1Char('\t'), QStringLiteral("        "));
    painter->setFont(option.font);
    if (m_kind == Kind::LogLines && index.column() == 0) {
        painter->setPen(QColor(0, 128, 0));
        painter->drawText(r, Qt::AlignRight | Qt::AlignVCenter, text);
    } else if (m_kind == Kind::Fields && index.column() == 0) {
        // Field numbers start at 1 and are padded to two digits: row 0 shows 01 and row 11 shows
        // 12.
        const QString number = QStringLiteral("%1").arg(index.row() + 1, 2, 10, QLatin1Char('0'));
        painter->setPen(Qt::black);
        const int w = option.fontMetrics.horizontalAdvance(number) + 4;
        painter->drawText(r, Qt::AlignLeft | Qt::AlignVCenter, number);
        const Rgb& c = FieldColour(index.row());
        // The swatch starts w pixels in and is 18 wide; the name starts at w + 22, which leaves a
        // gap of 4.
        const QRect swatch(r.left() + w, r.top() + 2, 18, r.height() - 4);
        painter->fillRect(swatch, QColor(c.r, c.g, c.b));
        painter->drawText(r.adjusted(w + 22, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
    } else {
        painter->setPen(Qt::black);
        painter->drawText(r, Qt::AlignLeft | Qt::AlignVCenter, text);
    }
    painter->restore();
}

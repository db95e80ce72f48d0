/*
 * Feeds a Qt table view from the hit-line engine, fetching rows only when a view asks for them.
 * Reads go from data through Display or LineNumberText to EnsureCached, which loads a window of
 * rows into the engine's cache before the row is taken from it. In the other direction the engine
 * reports row counts, header text and jumps through the observer methods, which hand them to the
 * model's thread. Only there does m_rows change, so it agrees with what the views were told.
 */
#include "console/logs/ui/HitLineModel.h"

#include <QMetaObject>
#include <QThread>

#include <algorithm>
#include <climits>

namespace {

// Rows read around a row that is not cached: a page above, more below.
constexpr int kRowsBefore = 200;
constexpr int kRowsAfter = 800;

bool OnGuiThread(const QObject* o)
{
    return QThread::currentThread() == o->thread();
}

} // namespace

HitLineModel::HitLineModel(HitLineList& list, QObject* parent)
    : QAbstractTableModel(parent), m_list(list), m_header(QString::fromUtf8(HitLineList::kInitialHeader))
{
    m_list.SetObserver(this);
}

HitLineModel::~HitLineModel()
{
    // The engine was given a plain pointer to this object, so it is cleared before the model goes;
    // the engine therefore has to outlive the model.
    m_list.SetObserver(nullptr);
}

int HitLineModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int HitLineModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 2;
}

bool HitLineModel::EnsureCached(int row) const
{
    if (row < 0 || row >= m_rows)
        return false;
    if (!m_list.IsRowCached(row)) {
        const int first = std::max(0, row - kRowsBefore);
        // The window is 1001 rows unless the end of the list cuts it. Row 5000 loads 4800 to 5800;
        // row 50 loads 0 to 1000, as room not used above goes below.
        const int last = std::min(m_rows - 1, first + kRowsBefore + kRowsAfter);
        m_list.FillCache(first, last);
    }
    return true;
}

HitLineDisplay HitLineModel::Display(int row) const
{
    CachedRow r;
    if (!EnsureCached(row) || !m_list.GetRow(row, r))
        return {};
    if (r.missing) {
        HitLineDisplay gone;
        gone.text = MissingLineNote();
        return gone;
    }
    return LayoutHitLine(r.text, r.record, r.length);
}

QString HitLineModel::LineNumberText(int row) const
{
    if (!EnsureCached(row))
        return {};
    const auto text = m_list.GetCellText(row, 0);
    return text ? QString::fromStdString(*text) : QString();
}

QVariant HitLineModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const int row = index.row();
    switch (role) {
    case Qt::DisplayRole:
        if (index.column() == 0)
            return LineNumberText(row);
        return QString::fromStdString(Display(row).text);
    case DisplayLineRole:
        return QVariant::fromValue(Display(row));
    case Qt::ToolTipRole:
    case Qt::StatusTipRole: {
        // The field that failed an unmatched line, named.
        if (index.column() != 1)
            return {};
        const HitLineDisplay line = Display(row);
        if (line.failedField < 0)
            return {};
        return QString::fromStdString(FailedFieldText(line.failedField, m_list.ShownRunField(line.failedField)));
    }
    case Qt::TextAlignmentRole:
        return index.column() == 0 ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter))
                                   : QVariant(int(Qt::AlignLeft | Qt::AlignVCenter));
    case Qt::BackgroundRole:
        return QColor(row % 2 ? QColor(kOddRowColour.r, kOddRowColour.g, kOddRowColour.b)
                              : QColor(kEvenRowColour.r, kEvenRowColour.g, kEvenRowColour.b));
    default:
        return {};
    }
}

QVariant HitLineModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole)
        return section == 0 ? QStringLiteral("Line #") : m_header;
    if (role == Qt::TextAlignmentRole)
        return section == 0 ? int(Qt::AlignRight | Qt::AlignVCenter) : int(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

void HitLineModel::ApplyRows(int64_t rows64, bool reset)
{
    // Qt counts rows in int, so a larger engine count is cut to INT_MAX - 1 and a negative one
    // becomes 0.
    const int rows = static_cast<int>(std::clamp<int64_t>(rows64, 0, INT_MAX - 1));
    if (!reset && rows == m_rows)
        return;
    // Growth is announced as an insertion at the end, so views keep their selection: from 100 to
    // 150 rows it reports 100 to 149. A smaller count or a requested reset goes through the model
    // reset below, which invalidates every index.
    if (!reset && rows > m_rows) {
        beginInsertRows(QModelIndex(), m_rows, rows - 1);
        m_rows = rows;
        endInsertRows();
        return;
    }
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

void HitLineModel::OnRowsChanged(int64_t rows, bool reset)
{
    // The model is the context object of the queued call, so Qt drops a call still pending when
    // the model is destroyed. The values are captured by copy, as the caller may have returned by
    // then.
    if (OnGuiThread(this))
        ApplyRows(rows, reset);
    else
        QMetaObject::invokeMethod(this, [this, rows, reset] { ApplyRows(rows, reset); }, Qt::QueuedConnection);
}

void HitLineModel::OnHeaderChanged(const std::string& text)
{
    const QString header = QString::fromStdString(text);
    auto apply = [this, header] {
        m_header = header;
        emit headerDataChanged(Qt::Horizontal, 1, 1);
    };
    if (OnGuiThread(this))
        apply();
    else
        QMetaObject::invokeMethod(this, apply, Qt::QueuedConnection);
}

void HitLineModel::OnGotoRow(int64_t row)
{
    const int r = static_cast<int>(std::clamp<int64_t>(row, 0, INT_MAX - 1));
    if (OnGuiThread(this))
        emit gotoRowRequested(r);
    else
        QMetaObject::invokeMethod(this, [this, r] { emit gotoRowRequested(r); }, Qt::QueuedConnection);
}

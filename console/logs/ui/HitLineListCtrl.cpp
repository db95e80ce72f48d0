#include "console/logs/ui/HitLineListCtrl.h"

#include "console/logs/ui/HitLineModel.h"

#include <QFocusEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <QPainter>
#include <QPalette>

namespace {

QColor ToColor(const HitLineRgb& c)
{
    return QColor(c.r, c.g, c.b);
}

} // namespace

// ---- HitLineDelegate ---------------------------------------------------------

HitLineDelegate::HitLineDelegate(const std::array<QColor, 13>& colours, QTableView* view)
    : QStyledItemDelegate(view), m_colours(colours), m_view(view)
{
}

void HitLineDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = static_cast<const HitLineModel*>(index.model());
    const int row = index.row();
    const bool focused = m_view->currentIndex().isValid() && m_view->currentIndex().row() == row;
    QRect rect = option.rect.adjusted(0, 0, 0, -1);
    if (index.column() == 0)
        rect.setLeft(rect.left() - 4);

    painter->save();
    painter->setFont(option.font);
    const QColor background = focused ? m_colours[HitLineListCtrl::FocusBackground]
                                      : m_colours[row % 2 ? HitLineListCtrl::OddRow : HitLineListCtrl::EvenRow];
    painter->fillRect(rect, background);
    QColor text = focused ? m_colours[HitLineListCtrl::FocusText] : m_colours[HitLineListCtrl::NormalText];

    if (index.column() == 0) {
        if (!focused)
            text = ToColor(kLineNumberColour);
        painter->setPen(text);
        painter->drawText(rect.adjusted(0, 0, -4, 0), Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                          model->LineNumberText(row));
    } else {
        const HitLineDisplay line = model->Display(row);
        // A character cell of a fixed-pitch font is rarely a whole number of
        // pixels wide: marks are placed with the fractional advance, so that
        // they stay under their characters to the end of a long line.
        const QFontMetricsF metrics(option.font);
        const qreal w = metrics.horizontalAdvance(QLatin1Char('0'));
        QRect textRect = rect;
        if (!line.marks.empty() || !line.text.empty())
            textRect.setLeft(rect.left() + 4);
        for (const HitLineMarkSpan& mark : line.marks) {
            const QRectF markRect(textRect.left() + w * mark.column, rect.top(), w * mark.width, rect.height());
            painter->fillRect(markRect.intersected(QRectF(rect)),
                              m_colours[static_cast<size_t>(HitLineListCtrl::FirstMark + mark.colour)]);
        }
        painter->setPen(text);
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          QString::fromStdString(line.text));
    }
    painter->restore();
}

// ---- HitLineListCtrl ------------------------------------------------------------

HitLineListCtrl::HitLineListCtrl(QWidget* parent) : QTableView(parent), m_list(std::make_unique<HitLineList>())
{
    m_colours[EvenRow] = ToColor(kEvenRowColour);
    m_colours[OddRow] = ToColor(kOddRowColour);
    for (int i = 0; i < 8; ++i)
        m_colours[static_cast<size_t>(FirstMark + i)] = ToColor(kFieldMarkColours[i]);
    ReloadSystemColours();

    QFont font(QStringLiteral("Courier New"));
    font.setPixelSize(14);
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setWeight(QFont::Normal);
    setFont(font);

    m_model = new HitLineModel(*m_list, this);
    setModel(m_model);
    setItemDelegate(new HitLineDelegate(m_colours, this));
    connect(m_model, &HitLineModel::gotoRowRequested, this, &HitLineListCtrl::ShowRow);

    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(true);
    setWordWrap(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);

    QHeaderView* rows = verticalHeader();
    rows->hide();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(QFontMetrics(font).height() + 2);
    rows->setMinimumSectionSize(1);

    QHeaderView* columns = horizontalHeader();
    columns->setSectionsMovable(true);       // header drag and drop
    columns->setSectionsClickable(false);    // a click on a header does nothing
    columns->setHighlightSections(false);
    columns->setStretchLastSection(false);
    columns->setSectionResizeMode(QHeaderView::Interactive);
    columns->resizeSection(0, 68);
    columns->resizeSection(1, 16384);
}

HitLineListCtrl::~HitLineListCtrl()
{
    // The model stops observing before the engine goes.
    setModel(nullptr);
    delete m_model;
    m_model = nullptr;
}

void HitLineListCtrl::ReloadSystemColours()
{
    const QPalette p = palette();
    m_colours[FocusBackground] = p.color(QPalette::Active, QPalette::Highlight);
    m_colours[FocusText] = p.color(QPalette::Active, QPalette::HighlightedText);
    m_colours[NormalText] = p.color(QPalette::Active, QPalette::WindowText);
}

void HitLineListCtrl::UpdateStatus(bool applyShownCount)
{
    ReloadSystemColours();
    m_list->UpdateStatus(applyShownCount);
    viewport()->update();
}

void HitLineListCtrl::focusInEvent(QFocusEvent* event)
{
    QTableView::focusInEvent(event);
    UpdateStatus(false);
}

void HitLineListCtrl::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    const int h = verticalHeader()->defaultSectionSize();
    m_list->SetRowsPerPage(h > 0 ? std::max(1, viewport()->height() / h) : 1);
}

void HitLineListCtrl::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    m_list->SetSelectedRow(current.isValid() ? current.row() : -1);
    // The focused row is drawn in its own colours across the whole row.
    if (previous.isValid())
        viewport()->update(visualRect(previous).adjusted(-10000, 0, 100000, 0));
    if (current.isValid())
        viewport()->update(visualRect(current).adjusted(-10000, 0, 100000, 0));
}

void HitLineListCtrl::ShowFromStart()
{
    scrollToTop();
    horizontalScrollBar()->setValue(horizontalScrollBar()->minimum());
}

void HitLineListCtrl::ShowRow(int row)
{
    if (!m_model || row < 0 || row >= m_model->rowCount())
        return;
    const QModelIndex index = m_model->index(row, 0);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(index, QAbstractItemView::EnsureVisible);
}

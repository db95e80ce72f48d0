/*
 * Shows the lines of a HitLineList as a table with one row height for all rows, a line-number
 * column that can stay pinned at the left edge, and a text column with coloured field marks. The
 * vertical scroll bar counts rows and the horizontal one pixels; m_offset holds the resulting
 * pixel position and is what painting, hit testing and cell rectangles work from. updateGeometries
 * brings header, bars, column widths and m_offset into step, so a change of size, rows or columns
 * has to go through it. The delegate paints a single cell and also measures how wide the text
 * column must be.
 */
#include "console/logs/ui/HitLineListCtrl.h"

#include "console/logs/ui/HitLineModel.h"

#include <QFocusEvent>
#include <QHeaderView>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace {

QColor ToColor(const HitLineRgb& c)
{
    return QColor(c.r, c.g, c.b);
}

// Pixels between a cell's left edge and its text, and after the text's end.
constexpr int kTextMargin = 4;

// The column header. The style paints a section over the whole rect it is given, and the line
// column of long lines is many times wider than the header: a section is painted over the part
// that can be seen and its title's reach either side of it, so that what shows is the same.
class HitLineHeader : public QHeaderView {
public:
    using QHeaderView::QHeaderView;

protected:
    // For a section from -5000 to 20000 in a header 800 wide, with a title reach of 60, the base
    // class is handed -60 to 860. A section already inside those limits keeps its own edges.
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override
    {
        const int reach = sectionSizeFromContents(logicalIndex).width();
        QRect part = rect;
        part.setLeft(std::max(rect.left(), -reach));
        part.setRight(std::min(rect.right(), width() + reach));
        QHeaderView::paintSection(painter, part, logicalIndex);
    }
};

} // namespace

// ---- HitLineDelegate ---------------------------------------------------------

HitLineDelegate::HitLineDelegate(const std::array<QColor, 13>& colours, QAbstractItemView* view)
    : QStyledItemDelegate(view), m_colours(colours), m_view(view)
{
}

// Fills the background first, then the marks, then the failed field, then the text, so that
// characters stay readable on top of the colours. The selection and focus bits of the option play
// no part: the current row alone decides the focus colours, even when the view lacks the keyboard
// focus.
void HitLineDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The cast is unchecked: the delegate can only serve indexes that come straight from a
    // HitLineModel, not from a proxy model put in between.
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
        // The line is fetched once for the cell; its text, marks and failed field are all placed
        // from this one result.
        const HitLineDisplay line = model->Display(row);
        // A character cell of a fixed-pitch font is rarely a whole number of
        // pixels wide: marks are placed with the fractional advance, so that
        // they stay under their characters to the end of a long line.
        const QFontMetricsF metrics(option.font);
        // With a character 8.4 pixels wide, a mark at column 100 starts 840 pixels from the text's
        // left edge; a width rounded to 8 would put it at 800, almost five characters too early.
        const qreal w = metrics.horizontalAdvance(QLatin1Char('0'));
        QRect textRect = rect;
        if (!line.marks.empty() || !line.text.empty())
            textRect.setLeft(rect.left() + kTextMargin);
        // mark.colour is an index from 0 to 7 into the eight slots the constructor fills from
        // FirstMark on. Each mark is cut to the cell, so one that reaches past the column's edge
        // does not paint over its neighbour.
        for (const HitLineMarkSpan& mark : line.marks) {
            const QRectF markRect(textRect.left() + w * mark.column, rect.top(), w * mark.width, rect.height());
            painter->fillRect(markRect.intersected(QRectF(rect)),
                              m_colours[static_cast<size_t>(HitLineListCtrl::FirstMark + mark.colour)]);
        }
        // A negative failedField means that no field failed, and line.failed is then not looked
        // at.
        if (line.failedField >= 0) {
            // Where a field failed the line: hatched and framed, at least one
            // character wide (a field sought at the line's end has no text).
            const QColor colour = ToColor(kFailedFieldColour);
            const QRectF failedRect =
                QRectF(textRect.left() + w * line.failed.column, rect.top(), w * std::max(line.failed.width, 1),
                       rect.height())
                    .intersected(QRectF(rect));
            painter->fillRect(failedRect, QBrush(colour, Qt::BDiagPattern));
            painter->setPen(QPen(colour, 2));
            // The two-pixel pen straddles the rectangle it follows; moving each side in by one
            // pixel keeps the whole frame within the hatched area.
            painter->drawRect(failedRect.adjusted(1, 1, -1, -1));
        }
        painter->setPen(text);
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          QString::fromStdString(line.text));
    }
    painter->restore();
}

// Gives the pixel width that shows a line whole. It takes the furthest right end of text, marks
// and failed field, since a mark may reach past the text. A text 840 pixels wide with nothing
// beyond it gives 840 + 8 + 1 = 849. FitLineColumn calls it for the rows in view.
int HitLineDelegate::CellWidth(const HitLineDisplay& line, const QFont& font)
{
    // As paint places them: the text and the marks from the left margin, a failed field at
    // least one character wide.
    const QFontMetricsF metrics(font);
    const qreal w = metrics.horizontalAdvance(QLatin1Char('0'));
    qreal right = line.text.empty() ? 0 : metrics.horizontalAdvance(QString::fromStdString(line.text));
    for (const HitLineMarkSpan& mark : line.marks)
        right = std::max(right, w * (mark.column + mark.width));
    if (line.failedField >= 0)
        right = std::max(right, w * (line.failed.column + std::max(line.failed.width, 1)));
    const qreal width = std::ceil(right) + 2 * kTextMargin + 1;   // the grid line right of the cell
    // The cap is applied while the width is still a floating-point number, so the conversion stays
    // within int, and it leaves room to add other column widths to the result.
    return static_cast<int>(std::min<qreal>(width, INT_MAX / 4));
}

// ---- HitLineListCtrl ------------------------------------------------------------

HitLineListCtrl::HitLineListCtrl(QWidget* parent)
    : QAbstractItemView(parent), m_list(std::make_unique<HitLineList>())
{
    // These colours are fixed for the life of the view, while ReloadSystemColours fills the three
    // that follow the palette. Together they make up the 13 slots: two row colours, eight marks,
    // two for the focused row and the normal text.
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

    // The header has to exist before setModel, which resets the view and so reaches
    // updateGeometries; that method does nothing while m_header is null.
    m_model = new HitLineModel(*m_list, this);
    m_header = new HitLineHeader(Qt::Horizontal, this);
    setModel(m_model);
    setItemDelegate(new HitLineDelegate(m_colours, this));
    connect(m_model, &HitLineModel::gotoRowRequested, this, &HitLineListCtrl::ShowRow);

    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(true);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);

    m_header->setModel(m_model);
    // Comes after setModel above, since that call is what gives the view its selection model.
    m_header->setSelectionModel(selectionModel());
    m_header->setSectionsMovable(true);       // header drag and drop
    m_header->setSectionsClickable(false);    // a click on a header does nothing
    m_header->setHighlightSections(false);
    m_header->setStretchLastSection(false);
    m_header->setSectionResizeMode(QHeaderView::Interactive);
    m_header->resizeSection(0, 68);
    // The line column follows its lines (FitLineColumn), not the hand.
    m_header->setSectionResizeMode(1, QHeaderView::Fixed);
    // Rows: the font's height and a pixel above and below, but never lower
    // than a header section of that font (its text and the style's margins).
    const int fontHeight = QFontMetrics(font).height();
    // The lower bound of 1 matters because rows are found throughout by dividing by m_rowHeight.
    m_rowHeight = std::max({1, fontHeight + 2,
                            fontHeight + 2 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, m_header)});
    // "Line #" once more, over the header's left end: it stays there when the
    // columns scroll (the text column's header passes under it).
    m_pinnedHeader = new QHeaderView(Qt::Horizontal, this);
    m_pinnedHeader->setObjectName(QStringLiteral("pinnedHeader"));
    // This header has the whole model too, but PlacePinnedHeader makes it just as wide as section
    // 0, so the other sections lie outside it.
    m_pinnedHeader->setModel(m_model);
    m_pinnedHeader->setSectionsMovable(false);
    m_pinnedHeader->setSectionsClickable(false);
    m_pinnedHeader->setHighlightSections(false);
    m_pinnedHeader->setStretchLastSection(false);
    m_pinnedHeader->setSectionResizeMode(QHeaderView::Interactive);
    m_pinnedHeader->resizeSection(0, 68);
    // The two headers pass a new width of section 0 to each other. The comparison ends the
    // exchange: once both are, say, 90 wide, the second signal finds nothing to change.
    connect(m_header, &QHeaderView::sectionResized, this, [this](int logical, int, int size) {
        if (logical == 0 && m_pinnedHeader->sectionSize(0) != size)
            m_pinnedHeader->resizeSection(0, size);
    });
    connect(m_pinnedHeader, &QHeaderView::sectionResized, this, [this](int logical, int, int size) {
        if (logical == 0 && m_header->sectionSize(0) != size)
            m_header->resizeSection(0, size);
    });
    auto columnsChanged = [this] {
        updateGeometries();
        viewport()->update();
    };
    // Connected after the two handlers that match the headers, so section 0 already has the same
    // width in both when the geometry is worked out.
    connect(m_header, &QHeaderView::sectionResized, this, columnsChanged);
    connect(m_header, &QHeaderView::sectionMoved, this, columnsChanged);
    connect(m_header, &QHeaderView::geometriesChanged, this, [this] { updateGeometries(); });
    // Rows removed (never by this model, which resets instead) are drawn anew.
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, columnsChanged);
    updateGeometries();
}

// The model refers to *m_list and is a child of this view. Left to the QObject base class it would
// be deleted only after m_list, a member, is gone; so it is detached from both headers and the
// view and deleted here.
HitLineListCtrl::~HitLineListCtrl()
{
    // The model stops observing before the engine goes.
    m_pinnedHeader->setModel(nullptr);
    m_header->setModel(nullptr);
    setModel(nullptr);
    delete m_model;
    m_model = nullptr;
}

// Reads the Active group whatever the window's state, so the focused row keeps the same colours
// while another window is in front.
void HitLineListCtrl::ReloadSystemColours()
{
    const QPalette p = palette();
    m_colours[FocusBackground] = p.color(QPalette::Active, QPalette::Highlight);
    m_colours[FocusText] = p.color(QPalette::Active, QPalette::HighlightedText);
    m_colours[NormalText] = p.color(QPalette::Active, QPalette::WindowText);
}

// Rereads the palette before asking for the repaint, so a changed system theme shows with the next
// status update or when the view gains the focus.
void HitLineListCtrl::UpdateStatus(bool applyShownCount)
{
    ReloadSystemColours();
    m_list->UpdateStatus(applyShownCount);
    viewport()->update();
}

void HitLineListCtrl::focusInEvent(QFocusEvent* event)
{
    QAbstractItemView::focusInEvent(event);
    UpdateStatus(false);
}

// The page size is told to the list last, because updateGeometries sets the viewport margins and
// with them the height being divided. A viewport lower than one row still counts as one row.
void HitLineListCtrl::resizeEvent(QResizeEvent* event)
{
    QAbstractItemView::resizeEvent(event);
    updateGeometries();
    m_list->SetRowsPerPage(std::max(1, viewport()->height() / m_rowHeight));
}

// Passes the current row on to the list, with -1 for none, and repaints the row left and the row
// entered.
void HitLineListCtrl::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QAbstractItemView::currentChanged(current, previous);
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

// Makes a row current, selects it and brings it into view; the model's gotoRowRequested signal
// ends here as well. A row outside the model is ignored. Column 0 is used, so while that column is
// pinned the horizontal scroll position stays as it was.
void HitLineListCtrl::ShowRow(int row)
{
    if (!m_model || row < 0 || row >= m_model->rowCount())
        return;
    const QModelIndex index = m_model->index(row, 0);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(index, QAbstractItemView::EnsureVisible);
}

// ---- the table, one row height for all ----------------------------------------------------

int HitLineListCtrl::RowCount() const
{
    return m_model ? m_model->rowCount() : 0;
}

int HitLineListCtrl::FirstRow() const
{
    // Rounds down, so a row partly hidden at the top counts as the first: offset 1550 with rows of
    // 20 gives row 77.
    return static_cast<int>(m_offset / m_rowHeight);
}

// Turns the bar's value into a pixel offset. With 100 rows of 20 pixels and a viewport of 450, the
// bar runs from 0 to 78. Value 77 gives 1540, but 78 gives 2000 - 450 = 1550 rather than 1560, so
// the last row ends flush with the viewport and row 77 is cut at the top.
int64_t HitLineListCtrl::OffsetOfScrollBar() const
{
    // At the end of the bar the last row ends the viewport; elsewhere the
    // bar's row starts it.
    const QScrollBar* bar = verticalScrollBar();
    if (bar->maximum() > 0 && bar->value() == bar->maximum())
        return std::max<int64_t>(0, int64_t{RowCount()} * m_rowHeight - viewport()->height());
    return int64_t{bar->value()} * m_rowHeight;
}

// Counts only rows that fit whole, and gives 1 even for an empty list or a very low viewport, so
// the bar's page step is at least 1.
int HitLineListCtrl::RowsInViewport() const
{
    return std::max(1, std::min(RowCount(), viewport()->height() / m_rowHeight));
}

// Takes a height in viewport coordinates and gives -1 both above the first row and below the last.
// Callers that care which of the two it was must know from the direction they asked in, as
// moveCursor does.
int HitLineListCtrl::rowAt(int y) const
{
    // y may lie above the viewport, on a row scrolled out of it.
    const int64_t position = m_offset + y;
    if (position < 0)
        return -1;
    const int64_t row = position / m_rowHeight;
    return row < RowCount() ? static_cast<int>(row) : -1;
}

// Gives the width of the pinned column, or 0 when nothing is pinned. Pinning needs column 0 to be
// visible, to stand first in the user's column order, and to take at most half of the viewport: at
// 68 pixels it is pinned in a viewport of 136 but not in one of 130. Painting, hit testing and
// scrolling all ask here, which keeps them in agreement.
int HitLineListCtrl::PinnedWidth() const
{
    if (!m_header || m_header->count() == 0 || m_header->logicalIndex(0) != 0 || m_header->isSectionHidden(0))
        return 0;
    const int width = m_header->sectionSize(0);
    return width <= viewport()->width() / 2 ? width : 0;
}

// A pinned column 0 sits at 0 whatever the scroll; the header's own position for it would move out
// to the left.
int HitLineListCtrl::ColumnX(int logical) const
{
    if (logical == 0 && PinnedWidth() > 0)
        return 0;
    return m_header->sectionViewportPosition(logical);
}

// Lays the small header over the left end of the main one, or hides it when nothing is pinned or
// the main header is hidden (height 0). Its offset stays 0 because it does not scroll.
void HitLineListCtrl::PlacePinnedHeader(int height)
{
    if (!m_pinnedHeader)
        return;   // not made yet
    const int pinned = PinnedWidth();
    if (pinned == 0 || height == 0) {
        m_pinnedHeader->hide();
        return;
    }
    const QRect vg = viewport()->geometry();
    m_pinnedHeader->setGeometry(vg.left(), vg.top() - height, pinned, height);
    m_pinnedHeader->setOffset(0);
    m_pinnedHeader->show();
    m_pinnedHeader->raise();
}

QModelIndex HitLineListCtrl::indexAt(const QPoint& point) const
{
    const int row = rowAt(point.y());
    const int pinned = PinnedWidth();
    // Within the pinned width the point belongs to column 0, although the main header would name
    // the column that has scrolled beneath it.
    const int column = pinned > 0 && point.x() >= 0 && point.x() < pinned ? 0 : m_header->logicalIndexAt(point.x());
    if (row < 0 || column < 0)
        return {};
    return m_model->index(row, column);
}

// Gives a cell's place in viewport coordinates, also for rows out of view; a hidden column or an
// index of another model gives an empty rectangle.
QRect HitLineListCtrl::visualRect(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != m_model || m_header->isSectionHidden(index.column()))
        return {};
    // The grid line under and right of each cell is not the cell's.
    const int64_t y = int64_t{index.row()} * m_rowHeight - m_offset;
    const int64_t limit = 1 << 24;
    return QRect(ColumnX(index.column()), static_cast<int>(std::clamp(y, -limit, limit)),
                 m_header->sectionSize(index.column()) - 1, m_rowHeight - 1);
}

int HitLineListCtrl::horizontalOffset() const
{
    return m_header->offset();
}

int HitLineListCtrl::verticalOffset() const
{
    // The base class wants an int, so a larger offset is capped here; the drawing code uses
    // m_offset itself.
    return static_cast<int>(std::min<int64_t>(m_offset, INT32_MAX));
}

void HitLineListCtrl::initViewItemOption(QStyleOptionViewItem* option) const
{
    QAbstractItemView::initViewItemOption(option);
    option->showDecorationSelected = true;
}

// Runs when the model resets. A last measured row of -1 below a first of 0 stands for an empty
// span, so FitLineColumn measures each row in view again.
void HitLineListCtrl::reset()
{
    QAbstractItemView::reset();
    // Other rows: the line column is measured anew.
    m_widestLine = 0;
    m_measuredFirst = 0;
    m_measuredLast = -1;
    updateGeometries();
}

// Sets the width of the text column from the rows in view, so that long lists need not be measured
// whole. m_widestLine only grows until the next reset, which keeps the column from jumping
// narrower while scrolling. m_fitting stops the resizes made here from starting another fit
// through sectionResized.
void HitLineListCtrl::FitLineColumn()
{
    if (m_fitting || !m_header || m_header->count() < 2 || m_header->isSectionHidden(1))
        return;
    if (const int rows = RowCount(); rows > 0) {
        // Asks the bar rather than m_offset, because updateGeometries calls this before it has
        // brought m_offset up to date.
        const int first = static_cast<int>(std::min<int64_t>(OffsetOfScrollBar() / m_rowHeight, rows - 1));
        const int last = std::min(rows - 1, first + viewport()->height() / m_rowHeight + 1);
        // The measured rows are kept as one unbroken span. With 0 to 20 measured and 10 to 30 in
        // view, only 21 to 30 are measured and the span becomes 0 to 30. With 50 to 70 in view the
        // span is dropped, since joining the two would count 21 to 49 as measured.
        if (last < m_measuredFirst - 1 || first > m_measuredLast + 1) {
            m_measuredFirst = first;   // a span apart from the one measured: it starts anew
            m_measuredLast = first - 1;
        }
        const QFontMetrics metrics(font());
        int widestNumber = 0;
        for (int row = first; row <= last; ++row) {
            if (row < m_measuredFirst || row > m_measuredLast)
                m_widestLine = std::max(m_widestLine, HitLineDelegate::CellWidth(m_model->Display(row), font()));
            // The numbers are measured at each call, not just for new rows, because widestNumber
            // is not kept between calls.
            const QString number = m_model->data(m_model->index(row, 0), Qt::DisplayRole).toString();
            widestNumber = std::max(widestNumber, metrics.horizontalAdvance(number));
        }
        m_measuredFirst = std::min(m_measuredFirst, first);
        m_measuredLast = std::max(m_measuredLast, last);
        // "Line #" widens to the numbers shown, however many digits they have (never narrows:
        // the hand may have widened it).
        const int numberWidth = widestNumber + 2 * kTextMargin + 1;
        if (!m_header->isSectionHidden(0) && numberWidth > m_header->sectionSize(0)) {
            m_fitting = true;
            m_header->resizeSection(0, numberWidth);
            m_fitting = false;
        }
    }
    // What the other visible columns leave of the viewport is the least width of the text column,
    // so short lines still fill the view.
    int others = 0;
    for (int logical = 0; logical < m_header->count(); ++logical)
        if (logical != 1 && !m_header->isSectionHidden(logical))
            others += m_header->sectionSize(logical);
    const int width = std::max({m_widestLine, viewport()->width() - others, m_header->minimumSectionSize()});
    if (width == m_header->sectionSize(1))
        return;
    // The resize signal runs updateGeometries again, which returns early from this method but sets
    // the horizontal bar's range to the new width. That is how the range grows when scrolling
    // brings in a longer line.
    m_fitting = true;
    m_header->resizeSection(1, width);
    m_fitting = false;
}

void HitLineListCtrl::rowsInserted(const QModelIndex& parent, int start, int end)
{
    QAbstractItemView::rowsInserted(parent, start, end);
    updateGeometries();
    viewport()->update();
}

// Order matters here: the margins fix the viewport's size, the row count sets the vertical range,
// the text column is then fitted to the rows in view, and only after that is the header's total
// length known for the horizontal range.
void HitLineListCtrl::updateGeometries()
{
    if (!m_header)
        return;
    int height = 0;
    if (!m_header->isHidden())
        height = std::min(std::max(m_header->minimumHeight(), m_header->sizeHint().height()),
                          m_header->maximumHeight());
    setViewportMargins(0, height, 0, 0);
    const QRect vg = viewport()->geometry();
    m_header->setGeometry(vg.left(), vg.top() - height, vg.width(), height);
    PlacePinnedHeader(height);

    // Rows: one step of the vertical bar is one row.
    const int rows = RowCount();
    const int inViewport = RowsInViewport();
    // The highest value is the number of rows that do not fit whole: 100 rows with room for 22
    // give 78. When everything fits the range is 0 and the bar has nowhere to go.
    const int range = std::max(0, rows - inViewport);
    verticalScrollBar()->setRange(0, range);
    verticalScrollBar()->setPageStep(inViewport);
    verticalScrollBar()->setSingleStep(1);

    // Columns: by the pixel, to the end of the widest line shown.
    FitLineColumn();
    int columnsInViewport = 0;
    const int viewportWidth = viewport()->width();
    // Counts, from the right end, the visible columns that fit whole into the viewport; the count
    // sets the step of the horizontal bar. Two columns in 900 pixels give a step of 900 / 3 = 300.
    for (int width = 0, visual = m_header->count() - 1; visual >= 0; --visual) {
        const int logical = m_header->logicalIndex(visual);
        if (m_header->isSectionHidden(logical))
            continue;
        width += m_header->sectionSize(logical);
        if (width > viewportWidth)
            break;
        ++columnsInViewport;
    }
    columnsInViewport = std::max(columnsInViewport, 1);
    horizontalScrollBar()->setPageStep(viewportWidth);
    horizontalScrollBar()->setRange(0, std::max(0, m_header->length() - viewportWidth));
    horizontalScrollBar()->setSingleStep(std::max(viewportWidth / (columnsInViewport + 1), 2));
    // Read back after setRange, which may have lowered the bar's value to fit a shorter range.
    m_header->setOffset(horizontalScrollBar()->value());
    // The offset can change while the bar's value does not: at the end of the bar it depends on
    // the viewport's height, so a resize alone moves the rows.
    if (const int64_t offset = OffsetOfScrollBar(); offset != m_offset) {
        m_offset = offset;
        viewport()->update();
    }
    QAbstractItemView::updateGeometries();
}

// Moves the picture after a bar has changed. dy counts rows, so the distance in pixels is taken
// from the old and new offsets: with rows of 20, going from row 3 to row 5 gives 60 - 100 = -40, a
// move upwards. The last step to the end of the bar may be shorter than a row.
void HitLineListCtrl::scrollContentsBy(int dx, int dy)
{
    if (dx != 0)
        m_header->setOffset(horizontalScrollBar()->value());
    // A step of the vertical bar is a row.
    const int64_t offset = OffsetOfScrollBar();
    const int64_t pixels = dy == 0 ? 0 : m_offset - offset;
    m_offset = offset;
    if (dx != 0 && PinnedWidth() > 0) {
        // The pinned "Line #" does not move with the columns: drawn anew.
        viewport()->update();
    } else if (pixels > viewport()->height() || -pixels > viewport()->height()) {
        viewport()->update();
        if (dx != 0)
            QAbstractItemView::scrollContentsBy(dx, 0);
    } else {
        QAbstractItemView::scrollContentsBy(dx, static_cast<int>(pixels));
    }
    // Rows come into view: the line column may have to widen for them.
    if (dy != 0)
        FitLineColumn();
}

// Scrolls first by rows, then by columns. EnsureVisible is turned into the top or bottom position
// when the row is not wholly in view, and leaves the vertical bar alone when it is.
void HitLineListCtrl::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    if (!index.isValid() || index.model() != m_model)
        return;
    const int viewportHeight = viewport()->height();
    const int64_t top = int64_t{index.row()} * m_rowHeight - m_offset;
    // A row higher than the viewport cannot be shown whole, so its top is preferred.
    if (top < 0 || m_rowHeight > viewportHeight) {
        if (hint == EnsureVisible)
            hint = PositionAtTop;
    } else if (top + m_rowHeight > viewportHeight) {
        if (hint == EnsureVisible)
            hint = PositionAtBottom;
    }
    if (hint == PositionAtBottom || hint == PositionAtCenter || hint == PositionAtTop) {
        int first = index.row();
        if (hint != PositionAtTop) {
            // As many rows above it as fit whole with it.
            const int height = hint == PositionAtCenter ? viewportHeight / 2 : viewportHeight;
            // For row 50 at the bottom of a viewport of 450 with rows of 20, 22 rows fit, so 21 go
            // above it and the bar is set to 29. The subtraction stops at row 0.
            first -= std::min(first, std::max(0, height / m_rowHeight - 1));
        }
        verticalScrollBar()->setValue(first);
    }

    // The columns scroll in the viewport right of the pinned "Line #", which
    // itself is always in view.
    const int pinned = PinnedWidth();
    if (pinned > 0 && index.column() == 0) {
        update(index);
        return;
    }
    const int viewportWidth = viewport()->width();
    const int shownWidth = viewportWidth - pinned;
    // The position counts from the start of all columns; taking away the header's offset gives the
    // place in the viewport.
    const int position = m_header->sectionPosition(index.column());
    const int width = m_header->sectionSize(index.column());
    const int offset = m_header->offset();
    // A column wider than the free part is aligned by its left edge, so a long line shows its
    // beginning: a text column at position 68 beside a pinned width of 68 sets the bar to 0. A
    // narrower column that sticks out on the right is moved just far enough to end at the
    // viewport's edge.
    if (hint == PositionAtCenter)
        horizontalScrollBar()->setValue(position - pinned - (shownWidth - width) / 2);
    else if (position - offset < pinned || width > shownWidth)
        horizontalScrollBar()->setValue(position - pinned);
    else if (position - offset + width > viewportWidth)
        horizontalScrollBar()->setValue(position - viewportWidth + width);
    update(index);
}

// Works out where a key press leads. Columns are counted in the order shown on screen, since the
// user may have moved them, and are turned back into model columns at the end. With no current
// cell, any movement goes to the first one.
QModelIndex HitLineListCtrl::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    const int bottom = RowCount() - 1;
    const int right = m_header->count() - 1;
    if (bottom < 0 || right < 0)
        return {};
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return m_model->index(0, m_header->logicalIndex(0));
    int row = current.row();
    int column = m_header->visualIndex(current.column());
    switch (cursorAction) {
    case MoveUp: row = std::max(0, row - 1); break;
    case MoveDown: row = std::min(bottom, row + 1); break;
    case MoveLeft: column = std::max(0, column - 1); break;
    case MoveRight: column = std::min(right, column + 1); break;
    // Unlike the arrow keys, which stop at the edges, previous and next run on into the
    // neighbouring row and wrap between the last cell and the first.
    case MovePrevious:
        if (column > 0) {
            --column;
        } else {
            column = right;
            row = row > 0 ? row - 1 : bottom;
        }
        break;
    case MoveNext:
        if (column < right) {
            ++column;
        } else {
            column = 0;
            row = row < bottom ? row + 1 : 0;
        }
        break;
    case MoveHome:
        column = 0;
        if (modifiers & Qt::ControlModifier)
            row = 0;
        break;
    case MoveEnd:
        column = right;
        if (modifiers & Qt::ControlModifier)
            row = bottom;
        break;
    // Paging goes by pixels: from row 50, with rows of 20 and a viewport of 450, the cell's bottom
    // at 1018 less 450 is 568, which is row 28. A result of -1 means the move went past the first
    // row, so row 0 is taken.
    case MovePageUp: {
        const int up = rowAt(visualRect(current).bottom() - viewport()->height());
        row = up == -1 ? 0 : up;
        break;
    }
    // From row 50 the top at 1000 plus 450 is 1450, which is row 72; here -1 means past the end.
    case MovePageDown: {
        const int down = rowAt(visualRect(current).top() + viewport()->height());
        row = down == -1 ? bottom : down;
        break;
    }
    }
    return m_model->index(row, m_header->logicalIndex(column));
}

// Selects the cells under a rectangle given in viewport coordinates. Heights above the viewport
// are raised to its top edge, an end below the last row becomes the last row, and a rectangle
// wholly below the rows leaves the selection unchanged.
void HitLineListCtrl::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command)
{
    if (!selectionModel() || RowCount() == 0)
        return;
    const QRect r = rect.normalized();
    int top = rowAt(std::max(0, r.top()));
    int bottom = rowAt(std::max(0, r.bottom()));
    if (top < 0 && bottom < 0)
        return;
    if (top < 0)
        top = RowCount() - 1;
    if (bottom < 0)
        bottom = RowCount() - 1;
    int left = m_header->visualIndexAt(r.left());
    int last = m_header->visualIndexAt(r.right());
    if (left < 0)
        left = 0;
    if (last < 0)
        last = m_header->count() - 1;
    QItemSelection selection;
    // Each column gets a range of its own: columns next to each other on screen may be apart in
    // the model once the user has moved them, and a range covers neighbouring model columns only.
    for (int visual = std::min(left, last); visual <= std::max(left, last); ++visual) {
        const int column = m_header->logicalIndex(visual);
        selection.append(QItemSelectionRange(m_model->index(std::min(top, bottom), column),
                                             m_model->index(std::max(top, bottom), column)));
    }
    selectionModel()->select(selection, command);
}

// Cuts each range to the rows near the viewport before building rectangles, so the work does not
// grow with the size of the selection.
QRegion HitLineListCtrl::visualRegionForSelection(const QItemSelection& selection) const
{
    QRegion region;
    const int first = FirstRow();
    const int last = first + viewport()->height() / m_rowHeight + 2;
    for (const QItemSelectionRange& range : selection) {
        if (!range.isValid() || range.bottom() < first || range.top() > last)
            continue;
        const int top = std::max(range.top(), first);
        const int bottom = std::min(range.bottom(), last);
        for (int column = range.left(); column <= range.right(); ++column) {
            const QRect a = visualRect(m_model->index(top, column));
            const QRect b = visualRect(m_model->index(bottom, column));
            region += a.united(b);
        }
    }
    return region;
}

// Makes a row current and selects it under the view's selection mode. The command is worked out
// before the current index changes, and the current index is set with NoUpdate so that the select
// call alone decides the selection.
void HitLineListCtrl::selectRow(int row)
{
    if (!m_model || row < 0 || row >= RowCount())
        return;
    const int column = std::max(0, m_header->logicalIndexAt(0));
    const QModelIndex index = m_model->index(row, column);
    const QItemSelectionModel::SelectionFlags command = selectionCommand(index);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    selectionModel()->select(QItemSelection(index, index), command);
}

// Works on a copy of the option, because paintEvent uses one option for all cells and state bits
// set for one would carry over to the next. The style's row panel goes first, then the delegate
// paints over it.
void HitLineListCtrl::DrawCell(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    if (selectionModel() && selectionModel()->isSelected(index))
        opt.state |= QStyle::State_Selected;
    if (option.state & QStyle::State_Enabled) {
        QPalette::ColorGroup group = QPalette::Normal;
        if ((m_model->flags(index) & Qt::ItemIsEnabled) == 0) {
            opt.state &= ~QStyle::State_Enabled;
            group = QPalette::Disabled;
        }
        opt.palette.setCurrentColorGroup(group);
    }
    if (index == currentIndex() && (hasFocus() || viewport()->hasFocus()))
        opt.state |= QStyle::State_HasFocus;
    style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &opt, &painter, this);
    itemDelegateForIndex(index)->paint(&painter, opt, index);
}

// Paints each rectangle of the damaged region in two passes, first the columns that scroll, then
// the pinned column. Both leave the last pixel of each row and column to the grid lines.
void HitLineListCtrl::paintEvent(QPaintEvent* event)
{
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const int gridHint = style()->styleHint(QStyle::SH_Table_GridLineColor, &option, this);
    const QPen gridPen(QColor::fromRgba(static_cast<QRgb>(gridHint)), 1, Qt::SolidLine);
    QPainter painter(viewport());
    const int rows = RowCount();
    if (m_header->count() == 0 || rows == 0 || !itemDelegate())
        return;
    const int first = FirstRow();
    // The last pixel of the rows and of the columns.
    const int64_t lastY = int64_t{rows} * m_rowHeight - m_offset - 1;
    const int lastX = m_header->length() - m_header->offset() - 1;
    // The scrolled columns show right of the pinned "Line #" (0 wide when none is pinned).
    const int pinned = PinnedWidth();
    const QRect scrolledPart(pinned, 0, std::max(0, viewport()->width() - pinned), viewport()->height());
    const QRect pinnedPart(0, 0, pinned, viewport()->height());

    // A cell in two parts of the region is drawn once.
    const int lastVisualRow = std::min(rows - 1, first + viewport()->height() / m_rowHeight + 2);
    const int columns = m_header->count();
    // One flag for each row from first on and each column in screen order. With first at 77 and
    // two columns, row 78 in the second column has flag (78 - 77) * 2 + 1 = 3.
    std::vector<bool> drawn(static_cast<size_t>(lastVisualRow - first + 1) * static_cast<size_t>(columns));
    auto firstDraw = [&](int row, int visual) {
        const size_t bit = static_cast<size_t>(row - first) * static_cast<size_t>(columns) + static_cast<size_t>(visual);
        if (bit >= drawn.size() || drawn[bit])
            return false;
        drawn[bit] = true;
        return true;
    };
    for (QRect area : event->region()) {
        area.setBottom(static_cast<int>(std::min<int64_t>(area.bottom(), lastY)));
        area.setRight(std::min(area.right(), lastX));
        if (!area.isValid())
            continue;
        const int top = rowAt(area.top());
        int bottom = rowAt(area.bottom());
        // Below the last row there is nothing to find, so the last row ends the loop.
        if (bottom == -1)
            bottom = rows - 1;
        if (top == -1 || top > bottom)
            continue;
        const QPen old = painter.pen();

        // The scrolled columns.
        if (const QRect part = area.intersected(scrolledPart); part.isValid()) {
            // A column scrolled partly out to the left begins under the pinned one; the clip keeps
            // it from painting there.
            if (pinned > 0)
                painter.setClipRect(scrolledPart);
            int left = m_header->visualIndexAt(part.left());
            int right = m_header->visualIndexAt(part.right());
            if (left == -1)
                left = 0;
            if (right == -1)
                right = m_header->count() - 1;
            for (int row = top; row <= bottom; ++row) {
                const int y = static_cast<int>(int64_t{row} * m_rowHeight - m_offset);
                for (int visual = left; visual <= right; ++visual) {
                    // The test for the pinned column must stand before firstDraw: that call marks
                    // the cell as drawn, and the pinned pass below would then leave it out.
                    if ((pinned > 0 && visual == 0) || !firstDraw(row, visual))
                        continue;
                    const int column = m_header->logicalIndex(visual);
                    if (m_header->isSectionHidden(column))
                        continue;
                    const QModelIndex index = m_model->index(row, column);
                    option.rect = QRect(m_header->sectionViewportPosition(column), y,
                                        m_header->sectionSize(column) - 1, m_rowHeight - 1);
                    DrawCell(painter, option, index);
                }
            }
            // Grid lines are not tracked by the flags: each area draws its own stretch of them,
            // cut to its part, even where the cells were already painted for an earlier area.
            painter.setPen(gridPen);
            for (int row = top; row <= bottom; ++row) {
                const int y = static_cast<int>(int64_t{row} * m_rowHeight - m_offset) + m_rowHeight - 1;
                painter.drawLine(part.left(), y, part.right(), y);
            }
            for (int visual = left; visual <= right; ++visual) {
                const int column = m_header->logicalIndex(visual);
                if (m_header->isSectionHidden(column) || (pinned > 0 && visual == 0))
                    continue;
                const int x = m_header->sectionViewportPosition(column) + m_header->sectionSize(column) - 1;
                painter.drawLine(x, part.top(), x, part.bottom());
            }
            painter.setPen(old);
        }

        // The pinned "Line #", at the left edge whatever the columns' scroll.
        if (const QRect part = area.intersected(pinnedPart); pinned > 0 && part.isValid()) {
            // Replaces the clip of the scrolled columns. The delegate starts the line-number
            // cell's fill 4 pixels further left, and that falls outside this clip.
            painter.setClipRect(pinnedPart);
            for (int row = top; row <= bottom; ++row) {
                if (!firstDraw(row, 0))
                    continue;
                const int y = static_cast<int>(int64_t{row} * m_rowHeight - m_offset);
                // The rectangle starts at 0 instead of the header's position for the section, and
                // its width leaves the pixel at pinned - 1 to the vertical line drawn below.
                option.rect = QRect(0, y, pinned - 1, m_rowHeight - 1);
                DrawCell(painter, option, m_model->index(row, 0));
            }
            painter.setPen(gridPen);
            for (int row = top; row <= bottom; ++row) {
                const int y = static_cast<int>(int64_t{row} * m_rowHeight - m_offset) + m_rowHeight - 1;
                painter.drawLine(part.left(), y, part.right(), y);
            }
            painter.drawLine(pinned - 1, part.top(), pinned - 1, part.bottom());
            painter.setPen(old);
        }
        // Without this the clip of one area would still hold when the next one is painted.
        painter.setClipping(false);
    }
}

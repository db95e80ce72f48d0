/*
 * Shows the board model as a widget and turns mouse, key and menu input into calls on that model.
 * Input arrives in widget pixels and passes through BoardPoint into board units; Render goes the
 * other way by scaling the painter, for screen and print alike. A press picks a drag kind, moves
 * only record the pointer, and the release applies the result to the model. While m_autoId is set,
 * automatic placement takes over the mouse presses and Escape. Nodes are remembered between events
 * by id and looked up again, since the model may have dropped them.
 */
#include "console/Environment/ui/BoardView.h"

#include "console/Environment/BoardModel.h"
#include "console/frame/ui/NameText.h"

#include <QContextMenuEvent>
#include <QFont>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMenu>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPolygonF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

namespace {

QColor StatusFill(StatusColour status)
{
    switch (status) {
    case StatusColour::Red: return QColor(225, 40, 40);
    case StatusColour::Green: return QColor(40, 155, 40);
    case StatusColour::Blue: return QColor(40, 40, 225);
    case StatusColour::Yellow: return QColor(225, 225, 40);
    case StatusColour::None: break;
    }
    // StatusColour::None and values outside the enumeration end up with this grey.
    return QColor(0xDD, 0xDD, 0xDD);
}

// Takes the colour as 0xRRGGBB and ignores the top byte: 0x6688AA gives 102, 136, 170.
QColor Rgb(std::uint32_t value) { return QColor((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF); }

QFont LabelFont(const BoardModel& model)
{
    const auto& format = model.LabelFormat();
    QFont font;
    if (auto it = format.find("font"); it != format.end() && !it->second.empty())
        font.setFamily(QString::fromStdString(it->second));
    int size = 14;
    // Text that is not a number gives 0, which the range test below turns into 14. A size of 200
    // also becomes 14 rather than being cut to 96.
    if (auto it = format.find("size"); it != format.end())
        size = std::atoi(it->second.c_str());
    font.setPixelSize(size >= 4 && size <= 96 ? size : 14); // board pixels, scaled with the board
    // Only the exact text "true" switches the attribute on.
    if (auto it = format.find("bold"); it != format.end())
        font.setBold(it->second == "true");
    if (auto it = format.find("italic"); it != format.end())
        font.setItalic(it->second == "true");
    return font;
}

} // namespace

BoardView::BoardView(BoardModel& model, QWidget* parent) : QWidget(parent), m_model(model)
{
    // Qt no longer clears the widget before painting, so paintEvent has to fill the whole
    // rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Key events reach the board only while it has the focus, which a click or the Tab key now
    // gives it.
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true); // the tooltips and the automatic placement follow the pointer
    m_tip = new QLabel(this);
    m_tip->setObjectName("boardTip");
    m_tip->setTextFormat(Qt::PlainText);
    m_tip->setStyleSheet("QLabel { background: #FFFFD5; color: black; border: 1px solid black; padding: 1px 2px; }");
    // Without this the label would take the pointer when it appears under it, and the board would
    // lose its mouse moves.
    m_tip->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_tipOpacity = new QGraphicsOpacityEffect(m_tip);
    m_tip->setGraphicsEffect(m_tipOpacity);
    m_tip->hide();
    m_tipDelay.setSingleShot(true);
    m_tipDelay.setInterval(kTipDelayMs);
    connect(&m_tipDelay, &QTimer::timeout, this, [this] { ShowTip(); });
    m_tipFade.setInterval(kTipFadeStepMs);
    connect(&m_tipFade, &QTimer::timeout, this, [this] {
        // ShowTip starts at 0.1, so the steps are 0.3, 0.5, 0.7, 0.9 and 1.0: five ticks of 50 ms.
        const double next = std::min(1.0, m_tipOpacity->opacity() + 0.2);
        m_tipOpacity->setOpacity(next);
        if (next >= 1.0)
            m_tipFade.stop();
    });
}

// ---- tooltip ---------------------------------------------------------------------------------

double BoardView::TipOpacity() const { return m_tip->isVisible() ? m_tipOpacity->opacity() : 0.0; }

void BoardView::HideTip()
{
    m_tipDelay.stop();
    m_tipFade.stop();
    m_tip->hide();
    // Forgetting the node lets the next move over the same node start the delay again.
    m_tipNode.reset();
}

void BoardView::PointerOver(const QPointF& boardPoint)
{
    const BoardModel::Node* node = NodeAt(boardPoint);
    const std::optional<int> id = node ? std::optional<int>(node->id) : std::nullopt;
    // Moves within one node, or over no node at all, stop here; otherwise each move would hide the
    // tip and restart the delay.
    if (id == m_tipNode)
        return;
    HideTip();
    // Set after HideTip, which clears it.
    m_tipNode = id;
    if (id)
        m_tipDelay.start();
}

void BoardView::ShowTip()
{
    // The node may have been removed or hidden during the delay, so it is looked up afresh.
    const BoardModel::Node* node = m_tipNode ? m_model.Find(*m_tipNode) : nullptr;
    if (!node || !node->visible)
        return;
    m_tip->setText(QString::fromStdString(BoardModel::TooltipText(*node->xml)));
    // The size must be settled before the position is clamped with it.
    m_tip->adjustSize();
    // Beside the node, kept inside the board.
    const double scale = m_model.Scale() > 0 ? m_model.Scale() / 100 : 1;
    QPoint at((QPointF(node->x + BoardModel::kNodeSize, node->y + BoardModel::kNodeSize / 2) * scale).toPoint());
    // The outer maximum wins, so a tip wider than the board starts at its left edge and runs over
    // on the right.
    at.setX(std::max(0, std::min(at.x(), width() - m_tip->width())));
    at.setY(std::max(0, std::min(at.y(), height() - m_tip->height())));
    m_tip->move(at);
    // Lowered before the label is shown, so it does not flash at the opacity of the previous fade.
    m_tipOpacity->setOpacity(0.1);
    m_tip->raise();
    m_tip->show();
    m_tipFade.start();
}

void BoardView::leaveEvent(QEvent* event)
{
    // No further moves arrive once the pointer is outside, so PointerOver could not hide the tip.
    HideTip();
    QWidget::leaveEvent(event);
}

// ---- automatic placement ---------------------------------------------------------------------

namespace {
// The angle swept counter-clockwise from `start` to `end`, in (0, 360].
double Sweep(double start, double end)
{
    // fmod keeps the sign of the difference: from 350 to 10 it gives -340, corrected to 20. Equal
    // angles give a full 360, not 0.
    double sweep = std::fmod(end - start, 360.0);
    if (sweep <= 0)
        sweep += 360;
    return sweep;
}
} // namespace

bool BoardView::StartAutoPlacement(int id)
{
    const BoardModel::Node* node = m_model.Find(id);
    // Placement arranges a node's children, so a node without any is refused, as is equipment.
    // ContextItems applies the same conditions before offering the item.
    if (!node || node->children.empty() || node->type == "equipment")
        return false;
    HideTip();
    m_autoId = id;
    m_autoStarted = false;
    update();
    return true;
}

double BoardView::AngleTo(const BoardModel::Node& node, const QPointF& p) const
{
    const double half = BoardModel::kNodeSize / 2;
    // Board y grows downwards, so it is negated to make angles run counter-clockwise on screen: a
    // point straight above the node's centre gives 90. The result lies between -180 and 180.
    return std::atan2(-(p.y() - (node.y + half)), p.x() - (node.x + half)) * 180 / std::numbers::pi;
}

void BoardView::AutoPlacementClick(const QPointF& p)
{
    const BoardModel::Node* node = m_model.Find(*m_autoId);
    // The node disappeared between the clicks, so the choice ends without placing anything.
    if (!node) {
        m_autoId.reset();
        return;
    }
    if (!m_autoStarted) {
        m_autoStart = AngleTo(*node, p);
        m_autoStarted = true;
        return;
    }
    const double half = BoardModel::kNodeSize / 2;
    const double radius = std::hypot(p.x() - (node->x + half), p.y() - (node->y + half));
    const int id = *m_autoId;
    const double start = m_autoStart;
    // The choice is closed before the model is changed; the id and start angle were copied for the
    // call.
    m_autoId.reset();
    m_autoStarted = false;
    // The end is given as start plus sweep, so it exceeds the start even across the half circle:
    // clicks at 170 and -170 give 170 to 190.
    m_model.AutoPlace(id, start, start + Sweep(start, AngleTo(*node, p)), radius);
    // The size hint follows the board's size, which the placement may have changed.
    updateGeometry();
}

QPointF BoardView::BoardPoint(const QPointF& widgetPoint) const
{
    // The model's scale is a percentage: at 200, widget point 300,100 is board point 150,50. A
    // scale of zero or less counts as 100, which avoids a division by zero.
    const double scale = m_model.Scale() > 0 ? m_model.Scale() / 100 : 1;
    return widgetPoint / scale;
}

void BoardView::mousePressEvent(QMouseEvent* event)
{
    HideTip();
    const QPointF p = BoardPoint(event->position());
    // During a placement no press starts a drag, so the matching release finds Drag::None and does
    // nothing.
    if (m_autoId) {
        if (event->button() == Qt::LeftButton)
            AutoPlacementClick(p);
        update();
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    m_start = m_now = p;
    m_drag = Drag::None;
    const double size = BoardModel::kNodeSize, half = size / 2, labelWidth = 3 * size;
    const auto& selection = m_model.Selection();
    // Topmost first: the last created node is drawn last.
    const auto& nodes = m_model.Nodes();
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
        const BoardModel::Node& node = **it;
        if (!node.visible)
            continue;
        // Has to match the label rectangle in Render, or the label could not be picked up where it
        // is drawn.
        const QRectF label(node.x + half - labelWidth / 2 + node.lx, node.y + node.ly, labelWidth, BoardModel::kLabelHeight);
        if (QRectF(node.x, node.y, size, size).contains(p)) {
            // A press on a selected node drags the whole selection instead of that node alone.
            if (std::find(selection.begin(), selection.end(), node.id) != selection.end()) {
                m_drag = Drag::Selection;
                return;
            }
            m_drag = Drag::Node;
            m_dragId = node.id;
            // The release subtracts this offset, so the node does not jump to the pointer. A node
            // at 100,50 pressed at 110,55 and released at 160,75 lands at 150,70.
            m_grab = p - QPointF(node.x, node.y);
            return;
        }
        if (label.contains(p)) {
            m_drag = Drag::Label;
            m_dragId = node.id;
            // The same scheme for a label, but relative to its offset from the node, which is what
            // MoveLabel receives.
            m_grab = p - QPointF(node.lx, node.ly);
            return;
        }
    }
    if (!nodes.empty())
        m_drag = Drag::Band;
}

void BoardView::mouseMoveEvent(QMouseEvent* event)
{
    m_now = BoardPoint(event->position());
    if (m_autoId) {
        update();
        return;
    }
    if (m_drag == Drag::None) {
        // Tips are followed only while no drag is under way.
        PointerOver(m_now);
        return;
    }
    // The model stays untouched during a drag; only the pointer position changes, and the band is
    // drawn from it.
    update();
}

void BoardView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || m_drag == Drag::None)
        return;
    const QPointF p = BoardPoint(event->position());
    const Drag drag = m_drag;
    // Ended before the model is called, so a repaint from here on no longer shows the band.
    m_drag = Drag::None;
    switch (drag) {
    case Drag::Node:
        // A press clears the selection; a move does so as it starts.
        if (p != m_start)
            m_model.MoveNode(m_dragId, p.x() - m_grab.x(), p.y() - m_grab.y());
        else
            m_model.ClearSelection();
        break;
    case Drag::Label:
        if (p != m_start)
            m_model.MoveLabel(m_dragId, p.x() - m_grab.x(), p.y() - m_grab.y());
        break;
    case Drag::Band:
        // The corners go in drag order, so left may exceed right after a drag to the left. A click
        // without a move passes a rectangle of no size.
        m_model.SelectRect({m_start.x(), m_start.y(), p.x(), p.y()});
        break;
    case Drag::Selection:
        // A plain click on a selected node leaves the selection as it is.
        if (p != m_start)
            m_model.MoveSelection(p.x() - m_start.x(), p.y() - m_start.y());
        break;
    case Drag::None:
        break;
    }
    updateGeometry();
    update();
}

void BoardView::keyPressEvent(QKeyEvent* event)
{
    // Must come before the other Escape branch: the first Escape ends only the choice and keeps
    // the selection, the next one clears it.
    if (event->key() == Qt::Key_Escape && m_autoId) {
        m_autoId.reset(); // the choice given up
        m_autoStarted = false;
    } else if (event->key() == Qt::Key_Delete)
        m_model.RemoveSelected();
    else if (event->key() == Qt::Key_Escape)
        m_model.ClearSelection();
    else {
        // Unused keys go to the base class, so that parent widgets can still handle them.
        QWidget::keyPressEvent(event);
        return;
    }
    update();
}

QSize BoardView::sizeHint() const
{
    const auto [width, height] = m_model.BoardSize();
    return {std::max(width, BoardModel::kStageWidth), std::max(height, BoardModel::kStageHeight)};
}

void BoardView::Render(QPainter& painter, double scale) const
{
    painter.save();
    painter.scale(scale / 100, scale / 100);
    painter.setRenderHint(QPainter::Antialiasing);
    const double half = BoardModel::kNodeSize / 2;
    // Lines are drawn in a pass of their own before the symbols, which then cover the line ends at
    // the node centres.
    for (const auto& node : m_model.Nodes()) {
        // The parent is dereferenced below without a test, so LineVisible has to be false for a
        // node without one.
        if (!m_model.LineVisible(*node))
            continue;
        const LineStyle style = GetLineStyle(*node->xml);
        QPen pen(Rgb(style.colour), style.thickness);
        if (style.kind != LineStyle::Kind::Solid) {
            // Qt's dash pattern is in units of the pen width.
            const double width = std::max(1, style.thickness);
            // A dash of 6 and a gap of 3 on a pen 3 wide become 2 and 1. The width of at least 1
            // prevents a division by zero, and 0.1 keeps an entry from being zero.
            pen.setDashPattern({std::max(style.dash / width, 0.1), std::max(style.gap / width, 0.1)});
        }
        painter.setPen(pen);
        painter.drawLine(QPointF(node->x + half, node->y + half), QPointF(node->parent->x + half, node->parent->y + half));
    }
    const auto& selection = m_model.Selection();
    QFont font = LabelFont(m_model);
    std::uint32_t labelColour = 0;
    // The colour is stored as a decimal number: "255" is pure blue and "16711680" pure red. Text
    // that is not a number gives black.
    if (auto it = m_model.LabelFormat().find("color"); it != m_model.LabelFormat().end())
        labelColour = static_cast<std::uint32_t>(std::strtoul(it->second.c_str(), nullptr, 10));
    for (const auto& node : m_model.Nodes()) {
        if (!node->visible)
            continue;
        QRectF box(node->x, node->y, BoardModel::kNodeSize, BoardModel::kNodeSize);
        if (m_model.DragTarget() == node->id && m_model.DragTargetAllowed()) // shown at 200 %
            box.adjust(-half, -half, half, half);
        const bool selected = std::find(selection.begin(), selection.end(), node->id) != selection.end();
        painter.setPen(QPen(selected ? Qt::blue : Qt::black, selected ? 2 : 1));
        painter.setBrush(StatusFill(node->status));
        if (node->type == "collector")
            painter.drawEllipse(box);
        else if (node->type == "gateway")
            painter.drawPolygon(QPolygonF({QPointF(box.center().x(), box.top()), QPointF(box.right(), box.center().y()),
                                           QPointF(box.center().x(), box.bottom()), QPointF(box.left(), box.center().y())}));
        else
            painter.drawRect(box);
        const double width = 3 * BoardModel::kNodeSize;
        // Placed from the node's own position, not from the box, so an enlarged drop target does
        // not shift its label.
        const QRectF label(node->x + half - width / 2 + node->lx, node->y + node->ly, width, BoardModel::kLabelHeight);
        painter.setFont(font);
        painter.setPen(Rgb(labelColour));
        painter.drawText(label, Qt::AlignHCenter | Qt::AlignTop | Qt::TextDontClip, BytesToQString(node->Name()));
    }
    painter.restore();
}

void BoardView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const auto background = m_model.Background();
    painter.fillRect(rect(), background ? Rgb(*background) : QColor(Qt::white));
    Render(painter, m_model.Scale());
    // Render has restored the painter, so what follows is drawn in widget pixels and board points
    // are scaled by hand.
    if (m_drag == Drag::Band) {
        const double scale = m_model.Scale() / 100;
        painter.setPen(QPen(Qt::darkGray, 1, Qt::DashLine));
        painter.setBrush(Qt::NoBrush);
        // Normalised because the drag may run up or to the left.
        painter.drawRect(QRectF(m_start * scale, m_now * scale).normalized().adjusted(-2, -2, 2, 2));
    }
    if (const BoardModel::Node* node = m_autoId ? m_model.Find(*m_autoId) : nullptr) {
        const double scale = m_model.Scale() / 100, half = BoardModel::kNodeSize / 2;
        const QPointF centre(node->x + half, node->y + half);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(0x66, 0x88, 0xAA), 2));
        if (!m_autoStarted) {
            painter.drawLine(centre * scale, m_now * scale);
        } else {
            const double radius = QLineF(centre, m_now).length() * scale;
            // The wedge uses the same start angle and Sweep as the second click, so it previews
            // the range that click would pass on. Qt takes pie angles in sixteenths of a degree,
            // counter-clockwise from the right, so 90 degrees become 1440.
            painter.setBrush(QColor(0xAA, 0xBB, 0xCC, 128));
            painter.drawPie(QRectF(centre * scale - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius)),
                            static_cast<int>(std::lround(m_autoStart * 16)),
                            static_cast<int>(std::lround(Sweep(m_autoStart, AngleTo(*node, m_now)) * 16)));
        }
    }
}

bool BoardView::PrintTo(QPagedPaintDevice& device) const
{
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    const BoardRect area = m_model.PrintArea();
    // At least 1 each way, so an empty area does not divide by zero below.
    const double width = std::max(1.0, area.right - area.left), height = std::max(1.0, area.bottom - area.top);
    const QRect page = painter.viewport();
    // The smaller ratio keeps the proportions and fits both directions: an area of 400 by 200 on a
    // page of 800 by 800 is drawn at 2, not 4.
    const double fit = std::min(page.width() / width, page.height() / height);
    painter.fillRect(page, Qt::white);
    painter.scale(fit, fit);
    // Qt applies the transformation added last to the points first, so the area's corner moves to
    // the origin in board units and is then scaled.
    painter.translate(-area.left, -area.top);
    // Drawn at 100 percent, so the zoom on screen has no effect on the print.
    Render(painter, 100);
    return painter.end();
}

const BoardModel::Node* BoardView::NodeAt(const QPointF& p) const
{
    // Searched from the last drawn node back, as in mousePressEvent, so that overlapping nodes
    // give the one on top. Labels do not count here.
    const auto& nodes = m_model.Nodes();
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
        if ((*it)->visible && QRectF((*it)->x, (*it)->y, BoardModel::kNodeSize, BoardModel::kNodeSize).contains(p))
            return it->get();
    return nullptr;
}

const BoardModel::Node* BoardView::LineAt(const QPointF& p) const
{
    const double half = BoardModel::kNodeSize / 2;
    for (const auto& node : m_model.Nodes()) {
        if (!m_model.LineVisible(*node))
            continue;
        const QPointF a(node->x + half, node->y + half), b(node->parent->x + half, node->parent->y + half);
        const QPointF d = b - a;
        const double length2 = QPointF::dotProduct(d, d);
        // The position along the line of the point nearest to p, held to the segment's ends. When
        // both centres coincide it is 0, which avoids a division by zero.
        const double t = length2 > 0 ? std::clamp(QPointF::dotProduct(p - a, d) / length2, 0.0, 1.0) : 0;
        const QPointF nearest = a + t * d;
        // A thin line can be hit from 4 board units away, one 10 thick from 7.
        const double tolerance = std::max(4.0, GetLineStyle(*node->xml).thickness / 2.0 + 2);
        if (QLineF(nearest, p).length() <= tolerance)
            return node.get();
    }
    return nullptr;
}

// Not a pure query: unless the point is on a selected node, it clears the selection. The actions
// capture ids rather than node pointers, because they run later, when a node may be gone.
std::vector<BoardView::MenuItem> BoardView::ContextItems(const QPointF& widgetPoint)
{
    const QPointF p = BoardPoint(widgetPoint);
    std::vector<MenuItem> items;
    const auto& selection = m_model.Selection();
    const BoardModel::Node* node = NodeAt(p);
    if (node && std::find(selection.begin(), selection.end(), node->id) != selection.end()) {
        items.push_back({"Unselect", [this] { m_model.ClearSelection(); }});
        items.push_back({"Remove selected", [this] { m_model.RemoveSelected(); }});
        return items;
    }
    if (!selection.empty())
        m_model.ClearSelection(); // any other menu clears the selection
    if (node) {
        const int id = node->id;
        items.push_back({"Remove", [this, id] { m_model.Remove(id); }});
        if (node->type != "equipment" && !node->children.empty())
            items.push_back({"Auto Placement", [this, id] { StartAutoPlacement(id); }});
    } else if (const BoardModel::Node* line = LineAt(p)) {
        const int id = line->id;
        items.push_back({"Customize", [this, id] { m_model.CustomizeLink(id); }});
        items.push_back({"Remove link", [this, id] { m_model.RemoveLink(id); }});
    } else if (m_printHook) {
        items.push_back({"Print", [this] { m_printHook(); }});
    }
    return items;
}

void BoardView::contextMenuEvent(QContextMenuEvent* event)
{
    if (m_autoId) { // no menu while the placement is chosen: the choice is given up
        m_autoId.reset();
        m_autoStarted = false;
        update();
        return;
    }
    const auto items = ContextItems(event->pos());
    if (items.empty())
        return;
    QMenu menu(this);
    for (const MenuItem& item : items)
        menu.addAction(item.text, this, item.run);
    // Blocks until the menu closes; the chosen action has changed the model by the time the board
    // is repainted.
    menu.exec(event->globalPos());
    update();
}

void BoardView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QPointF p = BoardPoint(event->position());
    // A node covers the lines beneath it, so a double click on one customises nothing.
    if (!NodeAt(p))
        if (const BoardModel::Node* line = LineAt(p))
            m_model.CustomizeLink(line->id);
}

bool BoardView::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip)
        return true; // the board shows its own tips
    // The base class passes events on to the handlers above, so all others must go through it.
    return QWidget::event(event);
}

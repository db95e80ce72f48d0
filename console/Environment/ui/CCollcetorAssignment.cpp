/*
 * Lets the user assign collectors, gateways and equipment by dragging them between a tree of
 * assignments and three lists of unassigned items. Reload loads m_model and fills all four widgets
 * from it. A drag travels as a small text payload: DragFromTree or DragFromList builds it,
 * AcceptsDrag judges it while it moves, and DropOnTree or DropOnList hands it to the model
 * functions. Their result steers the widgets: an applied drop is patched in place or refills the
 * lists it affects, and a failed save reloads everything.
 */
#include "console/Environment/ui/CCollcetorAssignment.h"

#include "console/Environment/EnvironmentLists.h"
#include "console/Environment/ui/EnvironmentUi.h"
#include "console/frame/ui/SortListCtrl.h"

#include <QCoreApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QRandomGenerator>

namespace {

constexpr int kTreeSource = 0;
constexpr int kKindRole = Qt::UserRole + 1;

const QByteArray& ProcessToken()
{
    // Created on first use and then fixed until the program ends. It goes into each payload beside
    // the process id, so data left by an earlier run does not match even if the system hands out
    // the same id again.
    static const QByteArray token = QByteArray::number(QRandomGenerator::global()->generate64(), 16);
    return token;
}

void SetViewOnly(QTreeWidgetItem* item, bool viewOnly)
{
    // Sets the colour but never resets it, which is enough for the newly created items it is
    // called with.
    if (viewOnly)
        item->setForeground(0, ViewOnlyColour());
}

// Starts the drag of `mime` (null: no drag) from `source`.
void RunDrag(QWidget* source, QMimeData* mime, const QPixmap& pixmap = QPixmap())
{
    if (!mime)
        return;
    auto* drag = new QDrag(source);
    // The QDrag takes ownership of the mime data, so the callers that made it must not delete it.
    drag->setMimeData(mime);
    if (!pixmap.isNull())
        drag->setPixmap(pixmap);
    // The hot spot lies at y = 24 in a pixmap that is 16 high for tree items, so the icon floats
    // above the pointer and leaves the target visible.
    drag->setHotSpot(QPoint(6, 24));
    // exec() returns only when the drag is over. The drop handlers run inside this call and may
    // delete the very item the drag started from.
    drag->exec(Qt::MoveAction);
}

// Accepts a drag of ours that the view lets `target` take, ignores any other; whether accepted.
bool AcceptDrag(QDragMoveEvent* event, const CCollcetorAssignment* view, QWidget* target)
{
    AssignmentDrag drag;
    // The payload is decoded again for each event, and nothing is remembered between moves. Enter
    // events come through here too, since QDragEnterEvent derives from QDragMoveEvent.
    const bool accepted = ReadAssignmentMime(event->mimeData(), &drag) && view->AcceptsDrag(drag, target);
    if (accepted)
        event->acceptProposedAction();
    else
        event->ignore();
    return accepted;
}

// The drag a drop brings, the drop accepted (as a copy: the view moves the items itself); false,
// the drop ignored, for anything but a drag of ours.
bool TakeDrop(QDropEvent* event, AssignmentDrag* drag)
{
    // Only the payload is checked here. Whether the move is allowed is settled by the model
    // functions that DropOnTree and DropOnList call.
    if (!ReadAssignmentMime(event->mimeData(), drag)) {
        event->ignore();
        return false;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return true;
}

} // namespace

// ---- mime -----------------------------------------------------------------------------------

QMimeData* MakeAssignmentMime(const AssignmentDrag& drag)
{
    // Five fields separated by line breaks: process id, token, source, kind, name. The name comes
    // last because the reader takes all that remains as the name. The caller owns the result until
    // it passes it to a QDrag.
    QByteArray data;
    data += QByteArray::number(QCoreApplication::applicationPid()) + '\n';
    data += ProcessToken() + '\n';
    data += QByteArray::number(drag.source) + '\n';
    data += QByteArray::number(drag.kind) + '\n';
    data += QByteArray::fromStdString(drag.name);
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(kAssignmentMime), data);
    return mime;
}

// Accepts only a complete payload made by this same process. On failure *drag is left untouched; a
// null drag just tests the data.
bool ReadAssignmentMime(const QMimeData* mime, AssignmentDrag* drag)
{
    if (!mime || !mime->hasFormat(QString::fromLatin1(kAssignmentMime)))
        return false;
    const QByteArray data = mime->data(QString::fromLatin1(kAssignmentMime));
    const QList<QByteArray> parts = data.split('\n');
    if (parts.size() < 5)
        return false;
    bool ok1 = false, ok2 = false, ok3 = false;
    const qint64 pid = parts[0].toLongLong(&ok1);
    if (!ok1 || pid != QCoreApplication::applicationPid() || parts[1] != ProcessToken())
        return false;
    AssignmentDrag out;
    out.source = parts[2].toInt(&ok2);
    out.kind = parts[3].toInt(&ok3);
    // The name is the rest (a name holds no line break, but keep what follows anyway).
    const qsizetype start = parts[0].size() + parts[1].size() + parts[2].size() + parts[3].size() + 4;
    // The 4 in the offset stands for the line breaks after the first four fields. With "4120",
    // "9f3c", "1131" and "1" the name starts at 4 + 4 + 4 + 1 + 4 = 17.
    out.name = data.mid(start).toStdString();
    if (!ok2 || !ok3 || out.name.empty())
        return false;
    if (drag)
        *drag = std::move(out);
    return true;
}

// ---- widgets --------------------------------------------------------------------------------

AssignmentTreeWidget::AssignmentTreeWidget(CCollcetorAssignment* view) : QTreeWidget(view), m_view(view)
{
    setHeaderHidden(true);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setIconSize(QSize(16, 16));
}

void AssignmentTreeWidget::startDrag(Qt::DropActions)
{
    QMimeData* mime = m_view->DragFromTree(currentItem());
    // The icon is copied before the drag begins, because a successful drop deletes the dragged
    // item. A null mime also covers the case of no current item, so currentItem() is not
    // dereferenced then.
    RunDrag(this, mime, mime ? currentItem()->icon(0).pixmap(16, 16) : QPixmap());
}

void AssignmentTreeWidget::dragEnterEvent(QDragEnterEvent* event)
{
    AcceptDrag(event, m_view, this);
}

void AssignmentTreeWidget::dragMoveEvent(QDragMoveEvent* event)
{
    // The item under the pointer becomes current to mark the drop target. The current item is
    // therefore no longer the dragged one, and the drop has to find that one by the kind and name
    // in the payload.
    if (AcceptDrag(event, m_view, this))
        if (QTreeWidgetItem* item = itemAt(event->position().toPoint()))
            setCurrentItem(item);
}

// The base handler is not called, so Qt inserts nothing itself. Over empty space itemAt() gives
// null, which DropOnTree ignores.
void AssignmentTreeWidget::dropEvent(QDropEvent* event)
{
    AssignmentDrag drag;
    if (TakeDrop(event, &drag))
        m_view->DropOnTree(drag, itemAt(event->position().toPoint()));
}

AssignmentListWidget::AssignmentListWidget(CCollcetorAssignment* view, int id, int kind, const QStringList& headers)
    : QTableWidget(0, static_cast<int>(headers.size()), view), m_view(view), m_id(id), m_kind(kind)
{
    setHorizontalHeaderLabels(headers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalHeader()->hide();
    // Moving a section changes only the order on screen. Logical column numbers stay, so column 0
    // still holds the name that DragFromList and RemoveRow read.
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
}

void AssignmentListWidget::startDrag(Qt::DropActions)
{
    // With no current row currentRow() is -1, DragFromList returns null and no drag starts.
    RunDrag(this, m_view->DragFromList(this, currentRow()));
}

void AssignmentListWidget::dragEnterEvent(QDragEnterEvent* event)
{
    AcceptDrag(event, m_view, this);
}

void AssignmentListWidget::dragMoveEvent(QDragMoveEvent* event)
{
    AcceptDrag(event, m_view, this);
}

void AssignmentListWidget::dropEvent(QDropEvent* event)
{
    AssignmentDrag drag;
    if (TakeDrop(event, &drag))
        m_view->DropOnList(drag, this);
}

// ---- view -----------------------------------------------------------------------------------

CCollcetorAssignment::CCollcetorAssignment(QWidget* parent)
    : CNavView(parent)
    , m_tree(new AssignmentTreeWidget(this))
    , m_collectorList(new AssignmentListWidget(this, 1131, kKindCollector,
                                               {"Collector Name", "IP Address", "Location", "Comment"}))
    , m_gatewayList(new AssignmentListWidget(this, 1132, kKindGateway,
                                             {"Gateway Name", "IP Address", "Port", "Location", "Comment"}))
    , m_equipmentList(new AssignmentListWidget(this, 1440, kKindEquipment,
                                               {"Equipment Name", "Type", "IP Address", "Port", "Location", "Comment"}))
{
    setObjectName(QStringLiteral("CCollcetorAssignment"));
    // These widths last until the first fill, as FillRows sizes the columns to their contents.
    const int cw[] = {120, 120, 120, 300}, gw[] = {120, 120, 120, 100, 200}, ew[] = {120, 100, 120, 100, 100, 120};
    for (int c = 0; c < 4; ++c)
        m_collectorList->setColumnWidth(c, cw[c]);
    for (int c = 0; c < 5; ++c)
        m_gatewayList->setColumnWidth(c, gw[c]);
    for (int c = 0; c < 6; ++c)
        m_equipmentList->setColumnWidth(c, ew[c]);
    for (AssignmentListWidget* list : {m_collectorList, m_gatewayList, m_equipmentList})
        connect(list->horizontalHeader(), &QHeaderView::sectionClicked, this,
                [this, list](int column) { OnColumnClick(list, column); });
}

CCollcetorAssignment::~CCollcetorAssignment() = default;

// Gives the tree the left third and stacks the lists in the rest. At 900 by 602, w is 300 and h is
// 200: the tree gets 300 by 600 from y = 2, and the lists start at y = 2, 200 and 400 with heights
// 198, 200 and 202. The last list takes up what the division leaves over.
void CCollcetorAssignment::resizeEvent(QResizeEvent* event)
{
    CNavView::resizeEvent(event);
    const QRect r = rect();
    // QRect's right() and bottom() name the last pixel inside, hence the + 1 to get true extents.
    const int left = r.left(), top = r.top(), right = r.right() + 1, bottom = r.bottom() + 1;
    const int w = right / 3, h = (bottom - 2) / 3;
    m_tree->setGeometry(left, top + 2, w - left, bottom - top - 2);
    m_collectorList->setGeometry(w, top + 2, right - w, std::max(0, h - top - 2));
    m_gatewayList->setGeometry(w, h, right - w, h);
    m_equipmentList->setGeometry(w, 2 * h, right - w, bottom - 2 * h);
}

void CCollcetorAssignment::OnInitialUpdate()
{
    Refresh();
}

void CCollcetorAssignment::OnUpdate()
{
    Reload();
}

// Takes the file path from the application's environment again before loading; OnUpdate goes
// straight to Reload and keeps the path set here.
void CCollcetorAssignment::Refresh()
{
    m_model.SetFilePath(AppEnvironmentContext().file.string());
    Reload();
}

void CCollcetorAssignment::Reload()
{
    // The load must come first, since the lists and the tree are all built from m_model. BuildTree
    // also discards the old items, so no QTreeWidgetItem pointer may be kept across a reload.
    m_model.Load(AppEnvironmentContext());
    FillCollectorList();
    FillGatewayList();
    FillEquipmentList();
    BuildTree();
}

namespace {

void FillRows(AssignmentListWidget* list, const std::vector<std::vector<std::string>>& rows,
              const std::vector<bool>& viewOnly, int icon)
{
    // Going through zero rows deletes the old cells, so no icon or colour survives from the
    // previous contents. viewOnly runs parallel to rows and needs one entry for each of them.
    list->setRowCount(0);
    list->setRowCount(static_cast<int>(rows.size()));
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < rows[r].size(); ++c) {
            auto* item = new QTableWidgetItem(BytesToQString(rows[r][c]));
            if (c == 0) {
                item->setData(Qt::UserRole, static_cast<int>(r));
                item->setIcon(ProgramIcon(icon));
            }
            if (viewOnly[r])
                item->setForeground(ViewOnlyColour());
            list->setItem(static_cast<int>(r), static_cast<int>(c), item);
        }
    // Comes after the cells are in place because the widths are measured from their contents.
    list->resizeColumnsToContents();
}

} // namespace

void CCollcetorAssignment::FillCollectorList()
{
    const EnvironmentContext& ctx = AppEnvironmentContext();
    std::vector<std::vector<std::string>> rows;
    std::vector<bool> viewOnly;
    for (const CollectorRecord& r : UnassignedCollectors(m_model)) {
        // The order of the values must match the column headers given in the constructor, with the
        // name first; the same holds for the other two lists.
        rows.push_back({r.GetName(), r.GetIPAddr(), r.GetLocation(), r.GetComment()});
        viewOnly.push_back(env::IsViewOnly(ctx, env::kCollectorList, r.GetName()));
    }
    FillRows(m_collectorList, rows, viewOnly, 185);
}

void CCollcetorAssignment::FillGatewayList()
{
    const EnvironmentContext& ctx = AppEnvironmentContext();
    std::vector<std::vector<std::string>> rows;
    std::vector<bool> viewOnly;
    for (const GatewayRecord& r : UnassignedGateways(m_model)) {
        rows.push_back({r.GetName(), r.GetIPAddr(), r.GetPort(), r.GetLocation(), r.GetComment()});
        viewOnly.push_back(env::IsViewOnly(ctx, env::kGatewayList, r.GetName()));
    }
    FillRows(m_gatewayList, rows, viewOnly, 10099);
}

void CCollcetorAssignment::FillEquipmentList()
{
    const EnvironmentContext& ctx = AppEnvironmentContext();
    std::vector<std::vector<std::string>> rows;
    std::vector<bool> viewOnly;
    for (const EquipmentRecord& r : UnassignedEquipments(m_model)) {
        // Equipment without a type shows the kNoType text instead of an empty cell.
        rows.push_back({r.GetName(), r.GetEquipType().empty() ? std::string(env::kNoType) : r.GetEquipType(),
                        r.GetIPAddr(), r.GetPortNumber(), r.GetLocation(), r.GetComment()});
        viewOnly.push_back(env::IsViewOnly(ctx, env::kEquipList, r.GetName()));
    }
    FillRows(m_equipmentList, rows, viewOnly, 186);
}

QTreeWidgetItem* CCollcetorAssignment::InsertTreeItem(const std::string& label, int kind, QTreeWidgetItem* parent)
{
    auto* item = new QTreeWidgetItem(QStringList{BytesToQString(label)});
    item->setData(0, kKindRole, kind);
    static const int icons[] = {128, 185, 10099, 186};
    // The mask keeps the index within the four icons whatever the kind.
    item->setIcon(0, ProgramIcon(icons[kind & 3]));
    const std::string list = KindList(kind);
    // A kind without an environment list, for which KindList gives an empty string, is never
    // looked up as view-only.
    SetViewOnly(item, !list.empty() && env::IsViewOnly(AppEnvironmentContext(), list, label));
    if (!parent) {
        m_tree->addTopLevelItem(item);
        return item;
    }
    // At the sorted position among the parent's children.
    int at = 0;
    // Counts past the children that sort before or equal to the new text, ignoring case. "Charlie"
    // under "alpha", "Beta", "delta" stops at 2 and lands before "delta"; an equal text goes after
    // the existing one. This relies on the children being in order already.
    while (at < parent->childCount() &&
           QString::compare(parent->child(at)->text(0), item->text(0), Qt::CaseInsensitive) <= 0)
        ++at;
    parent->insertChild(at, item);
    return item;
}

void CCollcetorAssignment::AddTreeItems(QTreeWidgetItem* parent, const AssignmentItem& source)
{
    for (const AssignmentItem& child : source.children) {
        // The parent item is in the tree before its children are added, so each level sorts itself
        // as it grows.
        QTreeWidgetItem* item = InsertTreeItem(child.label, child.kind, parent);
        item->setToolTip(0, PlainToolTip(BytesToQString(child.tip)));
        AddTreeItems(item, child);
    }
}

void CCollcetorAssignment::BuildTree()
{
    m_tree->clear();
    const AssignmentItem root = BuildAssignmentTree(m_model);
    QTreeWidgetItem* top = InsertTreeItem(root.label, kKindRoot, nullptr);
    AddTreeItems(top, root);
    m_tree->expandAll();
}

// Returns the first item in tree order whose kind and exact text both match. Null is an expected
// answer, for example when the tree was rebuilt without that item after the drag began.
QTreeWidgetItem* CCollcetorAssignment::FindItem(int kind, const std::string& name) const
{
    const QString label = BytesToQString(name);
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
        if ((*it)->data(0, kKindRole).toInt() == kind && (*it)->text(0) == label)
            return *it;
    return nullptr;
}

QMimeData* CCollcetorAssignment::DragFromTree(QTreeWidgetItem* item)
{
    if (!item)
        return nullptr;
    const int kind = item->data(0, kKindRole).toInt();
    // The item's text serves as the record's name, so labels must not be decorated: the model
    // looks the record up by this string.
    const std::string name = QStringToBytes(item->text(0));
    if (!CanStartDrag(AppEnvironmentContext(), kind, name))
        return nullptr;
    return MakeAssignmentMime({kTreeSource, kind, name});
}

QMimeData* CCollcetorAssignment::DragFromList(AssignmentListWidget* list, int row)
{
    const QTableWidgetItem* item = list && row >= 0 ? list->item(row, 0) : nullptr;
    if (!item)
        return nullptr;
    const std::string name = QStringToBytes(item->text());
    if (!CanStartDrag(AppEnvironmentContext(), list->Kind(), name))
        return nullptr;
    return MakeAssignmentMime({list->Id(), list->Kind(), name});
}

bool CCollcetorAssignment::AcceptsDrag(const AssignmentDrag& drag, QWidget* target) const
{
    // A list row can only go to the tree, so rows cannot be dragged from one list to another.
    if (drag.source != kTreeSource)
        return target == m_tree;
    // A tree item other than the root may go elsewhere in the tree or to the list of its own kind:
    // a gateway is taken by the gateway list and refused by the other two.
    if (drag.kind == kKindRoot)
        return false;
    if (target == m_tree)
        return true;
    auto* list = qobject_cast<AssignmentListWidget*>(target);
    return list && list->Kind() == drag.kind;
}

// Walks up from item to the top. An item counts as part of its own branch, and a null item belongs
// to none.
bool CCollcetorAssignment::IsInBranch(QTreeWidgetItem* branch, QTreeWidgetItem* item)
{
    for (QTreeWidgetItem* at = item; at; at = at->parent())
        if (at == branch)
            return true;
    return false;
}

// Copies the branch and leaves the original for the caller to delete. Icons and colours are worked
// out anew by InsertTreeItem; only the tool tip is carried over. The new parent must lie outside
// the branch, or the recursion would go on copying its own copies.
QTreeWidgetItem* CCollcetorAssignment::CopyTreeBranch(QTreeWidgetItem* item, QTreeWidgetItem* parent)
{
    QTreeWidgetItem* copy = InsertTreeItem(QStringToBytes(item->text(0)), item->data(0, kKindRole).toInt(), parent);
    copy->setToolTip(0, item->toolTip(0));
    for (int i = 0; i < item->childCount(); ++i)
        CopyTreeBranch(item->child(i), copy);
    return copy;
}

void CCollcetorAssignment::RemoveRow(AssignmentListWidget* list, const std::string& name)
{
    const QString label = BytesToQString(name);
    // Only the first row with this name is removed, and the loop ends there because the row
    // numbers after it have shifted.
    for (int r = 0; r < list->rowCount(); ++r)
        if (list->item(r, 0) && list->item(r, 0)->text() == label) {
            list->removeRow(r);
            break;
        }
    list->resizeColumnsToContents();
}

void CCollcetorAssignment::DropOnTree(const AssignmentDrag& drag, QTreeWidgetItem* target)
{
    if (!target)
        return;
    const EnvironmentContext& ctx = AppEnvironmentContext();
    const int targetKind = target->data(0, kKindRole).toInt();
    const std::string targetLabel = QStringToBytes(target->text(0));
    // Stays Refused until a model function answers, and a refused drop changes neither tree nor
    // lists.
    DropResult result = DropResult::Refused;
    if (drag.source == kTreeSource) {
        QTreeWidgetItem* dragged = FindItem(drag.kind, drag.name);
        if (!dragged)
            return;
        // The model decides first, and the widgets follow only an applied result. The last
        // argument tells it whether the target lies in the dragged branch, a move that would hang
        // an item beneath itself.
        result = MoveItemOnTree(ctx, m_model, drag.kind, drag.name, targetKind, targetLabel,
                                IsInBranch(dragged, target));
        if (result == DropResult::Applied) {
            QTreeWidgetItem* copy = CopyTreeBranch(dragged, target);
            target->setExpanded(true);
            m_tree->expandItem(copy);
            // The iterator starts at the copy but would run on through the rest of the tree, so
            // the branch test is what ends the loop.
            for (QTreeWidgetItemIterator it(copy); *it && IsInBranch(copy, *it); ++it)
                (*it)->setExpanded(true);
            // Deleted only after the copy was read from it; deleting the item takes its whole old
            // branch out of the tree.
            delete dragged;
        }
    } else {
        // The ids are those given to the lists in the constructor and must change together with
        // them.
        AssignmentListWidget* list = drag.source == 1131 ? m_collectorList
                                     : drag.source == 1132 ? m_gatewayList
                                                           : m_equipmentList;
        result = DropRowOnTree(ctx, m_model, list->Kind(), drag.name, targetKind, targetLabel);
        if (result == DropResult::Applied) {
            InsertTreeItem(drag.name, list->Kind(), target);
            RemoveRow(list, drag.name);
            target->setExpanded(true);
        }
    }
    // The widgets still show the state before the drop, so the model is loaded again and
    // everything rebuilt. This deletes the tree items, and target must not be used afterwards.
    if (result == DropResult::SaveFailed)
        Reload();
    m_tree->viewport()->update();
}

void CCollcetorAssignment::DropOnList(const AssignmentDrag& drag, AssignmentListWidget* list)
{
    if (drag.source != kTreeSource || !list)
        return;
    QTreeWidgetItem* dragged = FindItem(drag.kind, drag.name);
    if (!dragged)
        return;
    const DropResult result = DropItemOnList(AppEnvironmentContext(), m_model, drag.kind, drag.name, list->Kind());
    if (result == DropResult::Applied) {
        // Taking an item off the tree can also free what hung below it, so the lists of lower
        // kinds are refilled too: a collector refills all three, a gateway two, equipment one. The
        // comparison depends on kKindCollector being less than kKindGateway and kKindEquipment
        // greater.
        FillEquipmentList();
        if (drag.kind <= kKindGateway)
            FillGatewayList();
        if (drag.kind == kKindCollector)
            FillCollectorList();
        // Removes the item with its children from the tree, which therefore needs no rebuild.
        delete dragged;
    } else if (result == DropResult::SaveFailed) {
        Reload();
    }
}

CCollcetorAssignment::SortState& CCollcetorAssignment::Sort(AssignmentListWidget* list)
{
    return m_sorts[list == m_collectorList ? 0 : list == m_gatewayList ? 1 : 2];
}

void CCollcetorAssignment::OnColumnClick(AssignmentListWidget* list, int column)
{
    SortState& s = Sort(list);
    // A click on another column sorts ascending, a repeated click reverses. Clicking 2, 2, 0, 2
    // after some other column gives ascending, descending, ascending, ascending. lastColumn is
    // updated at the end because this test needs the previous click.
    s.ascending = column != s.lastColumn ? true : !s.ascending;
    s.column = column;
    SortListCtrl(column, s.ascending ? 1 : 0, list, false);
    s.lastColumn = column;
}

/*
 * Shows the equipment and the equipment types as two tables in the same area, with a tab bar
 * deciding which is visible and which toolbar is loaded. Toolbar, popup, double click and the
 * Delete key all end in OnEquipmentAction or OnEquipmentTypeAction, or in a dialog for a new
 * entry. These work on the selected row and then rebuild the table from the environment. Each
 * table has its own SortState, which holds the sort column, the direction and the row to select
 * again, so that a rebuild keeps order and position.
 */
#include "console/Environment/ui/CEquipListView.h"

#include "console/Environment/EnvironmentDialogModels.h"
#include "console/Environment/EnvironmentLists.h"
#include "console/Environment/ui/CEquipmentDlg.h"
#include "console/Environment/ui/CEquipmentTypeDlg.h"
#include "console/Environment/ui/EnvironmentUi.h"
#include "console/frame/ui/CMainFrame.h"
#include "console/frame/ui/SortListCtrl.h"

#include "common/platform/Prompt.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QTabBar>
#include <QTableWidget>

namespace {

// Both tables come from here, so they behave alike. Single selection matters to Selected(), which
// returns one row. Qt's own sorting is not switched on, so rows do not move while they are being
// filled.
QTableWidget* MakeList(QWidget* parent, const QStringList& headers, const std::vector<int>& widths)
{
    auto* list = new QTableWidget(0, headers.size(), parent);
    list->setHorizontalHeaderLabels(headers);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setShowGrid(true);
    list->verticalHeader()->hide();
    // Dragging a header changes only the visual order. The code addresses cells by logical column,
    // so column 0 stays the name wherever the user puts it.
    list->horizontalHeader()->setSectionsMovable(true);
    list->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    list->setIconSize(QSize(16, 16));
    // Starting widths only; a refresh that finds rows fits the columns to their contents.
    for (size_t i = 0; i < widths.size(); ++i)
        list->setColumnWidth(static_cast<int>(i), widths[i]);
    return list;
}

// Fills one row that must already exist, which is why the refresh methods set the row count first.
// The table takes ownership of the items. The first cell also keeps the row's position before
// sorting.
void SetRow(QTableWidget* list, int row, const std::vector<std::string>& cells, const QIcon& icon, bool viewOnly)
{
    for (size_t c = 0; c < cells.size(); ++c) {
        auto* item = new QTableWidgetItem(BytesToQString(cells[c]));
        if (viewOnly)
            item->setForeground(ViewOnlyColour());
        if (c == 0) {
            item->setIcon(icon);
            item->setData(Qt::UserRole, row);
        }
        list->setItem(row, static_cast<int>(c), item);
    }
}

void NoSelection()
{
    promptMessage("Tessaron", "No selected item", PromptIcon::Warning);
}

} // namespace

CEquipListView::CEquipListView(QWidget* parent)
    : CNavView(parent)
    , m_tabs(new QTabBar(this))
    , m_equipment(MakeList(this, {"Name", "Type", "IP Address", "Port", "Location", "Comment"},
                           {135, 135, 110, 70, 90, 319}))
    , m_types(MakeList(this, {"Name", "Alias", "Function"}, {220, 100, 300}))
{
    setObjectName(QStringLiteral("CEquipListView"));
    m_tabs->addTab(QStringLiteral("List "));
    m_tabs->addTab(QStringLiteral("Type "));
    // Connected after the tabs are added, because adding the first tab makes it current and would
    // call ShowTab in the middle of construction.
    connect(m_tabs, &QTabBar::currentChanged, this, &CEquipListView::ShowTab);
    for (QTableWidget* list : {m_equipment, m_types}) {
        list->installEventFilter(this);
        connect(list, &QTableWidget::customContextMenuRequested, this,
                [this, list](const QPoint& at) { ShowPopup(list, list->viewport()->mapToGlobal(at)); });
        connect(list, &QTableWidget::cellDoubleClicked, this, [this, list](int, int) {
            list == m_equipment ? OnEquipmentAction(0) : OnEquipmentTypeAction(0);
        });
        connect(list->horizontalHeader(), &QHeaderView::sectionClicked, this,
                [this, list](int column) { OnColumnClick(list, column); });
    }
    m_types->hide();
}

CEquipListView::~CEquipListView() = default;

// Both refreshes select row 0 if there are rows, so the selections are cleared afterwards and the
// view opens with nothing selected. The stored rows remain 0, which a later OnUpdate uses.
void CEquipListView::OnInitialUpdate()
{
    LoadToolbar();
    RefreshEquipmentTypeList(0);
    RefreshEquipmentList(0);
    m_types->hide();
    m_equipment->clearSelection();
    m_types->clearSelection();
}

// Rereads only the list of the current tab, at the row last stored for it.
void CEquipListView::OnUpdate()
{
    LoadToolbar();
    if (CurrentTab() == 0)
        RefreshEquipmentList(m_equipSort.row);
    else
        RefreshEquipmentTypeList(m_typeSort.row);
}

void CEquipListView::SelectTab(int index)
{
    m_tabs->setCurrentIndex(index);
    // The tab bar sends no signal when the index is already current, so ShowTab is called directly
    // to set visibility, toolbar and focus in that case too. On a real change it runs twice with
    // the same result.
    ShowTab(index);
}

int CEquipListView::CurrentTab() const
{
    return m_tabs->currentIndex();
}

void CEquipListView::LoadToolbar()
{
    CMainFrame* frame = CMainFrame::Instance();
    if (!frame)
        return;
    // Each caption ends with a NUL, and the literal's own terminator leaves an empty caption at
    // the end. OnRoutedCommand handles 10236 to 10239 in the order of these captions, and 10286 to
    // 10288 in the order of the shorter set below.
    if (CurrentTab() == 0)
        frame->LoadToolBar(10235, "New\0Edit\0Delete\0Test\0", 2);
    else
        frame->LoadToolBar(10285, "New\0Edit\0Delete\0", 2);
}

void CEquipListView::ShowTab(int index)
{
    LoadToolbar();
    m_equipment->setVisible(index == 0);
    m_types->setVisible(index != 0);
    (index == 0 ? m_equipment : m_types)->setFocus();
}

void CEquipListView::resizeEvent(QResizeEvent* event)
{
    CNavView::resizeEvent(event);
    const QRect r = rect();
    m_tabs->setGeometry(r.left(), r.top() + 2, r.width() + 5, 26);
    // Both tables get the same rectangle, as only one is visible. It starts at 26, so a view 300
    // high leaves 274 for the table; the max keeps the height at 0 when the view is lower than the
    // tab bar.
    for (QTableWidget* list : {m_equipment, m_types})
        list->setGeometry(r.left(), 26, r.width(), std::max(0, r.height() - 26));
}

// Rebuilds the table in a fixed order: fill, fit the columns, sort, select. `row` is a position in
// the sorted table, so selecting before the sort would mark the wrong entry. With nothing to show
// it returns early and the stored row keeps its value.
void CEquipListView::RefreshEquipmentList(int row)
{
    const EnvironmentContext& context = AppEnvironmentContext();
    const std::vector<env::EquipmentRow> rows = env::ReadEquipmentRows(context);
    m_equipment->setRowCount(0);
    if (rows.empty())
        return;
    m_equipment->setRowCount(static_cast<int>(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        const env::EquipmentRow& r = rows[i];
        SetRow(m_equipment, static_cast<int>(i), {r.name, r.type, r.ip, r.port, r.location, r.comment},
               FileIconOr(r.iconPath, 186), env::IsViewOnly(context, env::kEquipList, r.name));
    }
    m_equipment->resizeColumnsToContents();
    ApplySort(m_equipment, m_equipSort);
    SelectRow(m_equipment, row);
}

void CEquipListView::RefreshEquipmentTypeList(int row)
{
    const EnvironmentContext& context = AppEnvironmentContext();
    const std::vector<env::TypeRow> rows = env::ReadTypeRows(context);
    m_types->setRowCount(0);
    if (rows.empty())
        return;
    m_types->setRowCount(static_cast<int>(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        const env::TypeRow& r = rows[i];
        SetRow(m_types, static_cast<int>(i), {r.name, r.alias, r.function}, FileIconOr(r.iconPath, 186),
               env::IsViewOnly(context, env::kTypeList, r.name));
    }
    m_types->resizeColumnsToContents();
    ApplySort(m_types, m_typeSort);
    SelectRow(m_types, row);
}

// Does nothing until a header of this table has been clicked, so the rows first appear in the
// order they were read.
void CEquipListView::ApplySort(QTableWidget* list, const SortState& state)
{
    if (state.sorted)
        SortListCtrl(state.column, state.ascending ? 1 : 0, list, false);
}

// Clamps `row` to the last row and stores it in the table's SortState: after the last of five rows
// is deleted, row 4 becomes 3. A negative row is stored as 0 and selects nothing.
void CEquipListView::SelectRow(QTableWidget* list, int row)
{
    const int count = list->rowCount();
    if (row >= count)
        row = count - 1;
    (list == m_equipment ? m_equipSort : m_typeSort).row = std::max(row, 0);
    if (row < 0)
        return;
    list->selectRow(row);
    list->setCurrentCell(row, 0);
    list->scrollToItem(list->item(row, 0));
}

// Finds an entry again after a refresh, when sorting may have moved it. Takes the first row with
// exactly this name; if there is none, the present selection stays.
void CEquipListView::SelectName(QTableWidget* list, const std::string& name)
{
    for (int r = 0; r < list->rowCount(); ++r)
        if (Cell(list, r, 0) == name) {
            SelectRow(list, r);
            return;
        }
}

// The row of the selected item, or -1 without a selection; the callers test for the negative value
// before they read a cell.
int CEquipListView::Selected(QTableWidget* list) const
{
    const QList<QTableWidgetItem*> items = list->selectedItems();
    return items.isEmpty() ? -1 : items.front()->row();
}

std::string CEquipListView::Cell(QTableWidget* list, int row, int column) const
{
    const QTableWidgetItem* item = list->item(row, column);
    return item ? QStringToBytes(item->text()) : std::string();
}

std::string CEquipListView::SelectedName() const
{
    QTableWidget* list = CurrentTab() == 0 ? m_equipment : m_types;
    const int row = Selected(list);
    return row < 0 ? std::string() : Cell(list, row, 0);
}

int CEquipListView::SelectedRow() const
{
    return Selected(CurrentTab() == 0 ? m_equipment : m_types);
}

// Actions are 0 edit, 1 delete and 2 test. With the other tab current the row counts as -1, so a
// leftover selection in the hidden table is never acted on.
void CEquipListView::OnEquipmentAction(int action)
{
    const int row = CurrentTab() == 0 ? Selected(m_equipment) : -1;
    if (row < 0) {
        NoSelection();
        return;
    }
    // Copied before the action, because the refresh deletes the cells it is read from.
    std::string name = Cell(m_equipment, row, 0);
    m_equipSort.row = row;
    if (action == 0) {
        EditEquipment(this, name);
        RefreshEquipmentList(row);
        // The refresh selects by position, which may now hold another entry, so the selection is
        // then moved to the edited name.
        SelectName(m_equipment, name);
    } else if (action == 1) {
        env::DeleteEquipment(AppEnvironmentContext(), name);
        RefreshEquipmentList(row);
    } else if (action == 2) {
        // Columns 2 and 3 are the IP address and the port as shown in the row, so the test uses
        // the values from the last refresh. The list does not change and is not refilled.
        env::TestEquipmentReachability(AppEnvironmentContext(), Cell(m_equipment, row, 2), Cell(m_equipment, row, 3));
    }
}

// The counterpart for the types, valid only while the second tab is current. It knows 0 edit and 1
// delete; any other action only stores the row.
void CEquipListView::OnEquipmentTypeAction(int action)
{
    const int row = CurrentTab() == 1 ? Selected(m_types) : -1;
    if (row < 0) {
        NoSelection();
        return;
    }
    std::string name = Cell(m_types, row, 0);
    m_typeSort.row = row;
    if (action == 0) {
        EditEquipmentType(this, name);
        RefreshEquipmentTypeList(row);
        SelectName(m_types, name);
    } else if (action == 1) {
        DeleteEquipmentType(this, name);
        RefreshEquipmentTypeList(row);
    }
}

// The current tab decides which list is meant, not the id: 10238 and 10288 both delete from the
// visible list. `arg` is not used, since the action methods read the selection themselves.
bool CEquipListView::OnRoutedCommand(int op, const std::string& arg)
{
    (void)arg;
    const bool equipment = CurrentTab() == 0;
    switch (op) {
    case 10236:
    case 10286:
        if (equipment) {
            // The cast gives both branches of the conditional a common type. Without a main frame
            // the view itself owns the dialog.
            ShowEquipmentNewDialog(CMainFrame::Instance() ? static_cast<QWidget*>(CMainFrame::Instance()) : this);
            RefreshEquipmentList(m_equipSort.row);
        } else {
            ShowEquipmentTypeNewDialog(this);
            RefreshEquipmentTypeList(m_typeSort.row);
        }
        return true;
    case 10237:
    case 10287:
        equipment ? OnEquipmentAction(0) : OnEquipmentTypeAction(0);
        return true;
    case 10238:
    case 10288:
        equipment ? OnEquipmentAction(1) : OnEquipmentTypeAction(1);
        return true;
    case 10239:
        // Only equipment can be tested; on the type tab the command does nothing but still counts
        // as handled.
        if (equipment)
            OnEquipmentAction(2);
        return true;
    default:
        return false;
    }
}

// Here each id belongs to one list, unlike the toolbar commands, so New needs no look at the tab.
// Unknown ids are ignored.
void CEquipListView::OnPopupCommand(int command)
{
    switch (command) {
    case 138:
        ShowEquipmentNewDialog(this);
        RefreshEquipmentList(m_equipSort.row);
        break;
    case 1309: OnEquipmentAction(0); break;
    case 1300: OnEquipmentAction(1); break;
    case 32789: OnEquipmentAction(2); break;
    case 32793:
        ShowEquipmentTypeNewDialog(this);
        RefreshEquipmentTypeList(m_typeSort.row);
        break;
    case 32794: OnEquipmentTypeAction(0); break;
    case 32795: OnEquipmentTypeAction(1); break;
    default: break;
    }
}

void CEquipListView::ShowPopup(QTableWidget* list, const QPoint& at)
{
    QMenu menu(this);
    struct Entry {
        int command;
        const char* text;
    };
    static const Entry equipment[] = {{138, "New..."}, {1309, "Edit..."}, {1300, "Delete"}, {32789, "Test..."}};
    static const Entry types[] = {{32793, "New..."}, {32794, "Edit..."}, {32795, "Delete"}};
    if (list == m_equipment)
        for (const Entry& e : equipment)
            menu.addAction(QString::fromLatin1(e.text))->setData(e.command);
    else
        for (const Entry& e : types)
            menu.addAction(QString::fromLatin1(e.text))->setData(e.command);
    // exec returns null when the menu is closed without a choice, and no command is run then.
    if (QAction* chosen = menu.exec(at))
        OnPopupCommand(chosen->data().toInt());
}

// Another column starts ascending and the same column reverses: two clicks on a new column 3 give
// ascending, then descending. The state belongs to the clicked table, so sorting one list leaves
// the other as it is.
void CEquipListView::OnColumnClick(QTableWidget* list, int column)
{
    SortState& state = list == m_equipment ? m_equipSort : m_typeSort;
    state.ascending = column != state.column || !state.ascending;
    state.column = column;
    state.sorted = true;
    ApplySort(list, state);
}

// Sees the key presses of both tables, as the constructor installed it on each. Delete runs the
// delete action of the table that had the key and is consumed; anything else goes to the base
// class.
bool CEquipListView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        if (watched == m_equipment) {
            OnEquipmentAction(1);
            return true;
        }
        if (watched == m_types) {
            OnEquipmentTypeAction(1);
            return true;
        }
    }
    return CNavView::eventFilter(watched, event);
}

/*
 * Fills a table with the stored report definitions and generated reports and passes the user's
 * actions to the owning view. Each show event leads through OnShowWindow(), which fills the rows,
 * sorts them and only then picks the row to select, since row numbers are positions in the sorted
 * table. RefillReportsList() takes the same path through the global list pointer. The last clicked
 * header column is kept at file level and decides the direction of the next sort.
 */
#include "console/reports/ui/CReportsList.h"

#include "common/config/ConfigSet.h"
#include "common/platform/NamedSync.h"
#include "console/frame/PilotdeskGUIApp.h"
#include "console/frame/ui/SortListCtrl.h"
#include "console/frame/ui/ToolbarIcons.h"
#include "console/reports/ReportList.h"
#include "console/reports/ui/CMainReportView.h"
#include "console/frame/ui/NameText.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QStyle>
#include <QTableWidget>
#include <QThread>
#include <QVBoxLayout>

#include <chrono>

CReportsList* g_reportsList = nullptr;

namespace {

// The column of the last header click, -1 when none.
int g_lastClickedColumn = -1;

// Holds the name's stored bytes beside the displayed text. RowText() reads column 0 from here, so
// names are compared as stored and not after conversion for display.
constexpr int kNameRole = Qt::UserRole + 1;

} // namespace

CReportsList::CReportsList(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_list = new QTableWidget(0, kColumnCount, this);
    m_list->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Type"), QStringLiteral("Date/Time"),
                                       QStringLiteral("# Items"), QStringLiteral("Content"),
                                       QStringLiteral("Comment")});
    const int widths[kColumnCount] = {150, 100, 150, 100, 200, 300};
    for (int c = 0; c < kColumnCount; ++c)
        m_list->setColumnWidth(c, widths[c]);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setShowGrid(true);
    m_list->verticalHeader()->hide();
    m_list->setIconSize(QSize(16, 16));
    m_list->horizontalHeader()->setSortIndicatorShown(true);
    m_list->horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
    layout->addWidget(m_list);
    connect(m_list->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) { OnColumnClick(c); });
    connect(m_list, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { OnDblClk(row); });
    m_list->installEventFilter(this);
    g_reportsList = this;
}

// Clears the pointer only if it still means this list; a list created later keeps its own
// registration.
CReportsList::~CReportsList()
{
    if (g_reportsList == this)
        g_reportsList = nullptr;
}

void CReportsList::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    OnShowWindow(true);
}

// A handled Delete is consumed, so the table does not see it. Without an owner the key takes its
// normal way.
bool CReportsList::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete && m_owner) {
        m_owner->OnDelete();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void CReportsList::OnShowWindow(bool shown)
{
    if (!shown)
        return;
    FillList();
    // No column is remembered after a refill, so the first click on any header sorts ascending.
    g_lastClickedColumn = -1;
    SortBy(2, true);
    // The later call settles the order and leaves the header arrow on descending for Date/Time.
    SortBy(2, false);
    int row = RememberedRowAfterFill(m_selectedRow, m_list->rowCount());
    // The type is checked as well as the name, because a generated report can carry the name of
    // its definition. A match also updates m_selectedRow, so later refills start from that row.
    // Without a match the remembered row stands, and the name is forgotten either way.
    if (!m_selectDefinition.empty()) {
        for (int r = 0; r < m_list->rowCount(); ++r)
            if (RowText(r, 0) == m_selectDefinition && RowText(r, 1) == "Definition") {
                row = r;
                m_selectedRow = r;
                break;
            }
        m_selectDefinition.clear();
    }
    if (row >= 0) {
        m_list->scrollToItem(m_list->item(row, 0));
        m_list->selectRow(row);
        m_list->setCurrentCell(row, 0);
        m_list->setFocus();
    }
}

void CReportsList::FillList()
{
    std::vector<ReportListRow> rows;
    {
        SyncHold hold(GodLock(), std::chrono::seconds(2));
        const GodNode* list = g_processTree && g_processTree->is_smp() ? g_processTree->find_child("Report_List")
                                                                        : nullptr;
        // Leaves before the table is cleared, so the earlier rows stay and OnShowWindow() sorts
        // and selects among them.
        if (!list)
            return;
        // The rows carry their own strings, so the lock can be released before the table is built
        // from them.
        rows = ReadReportListRows(*list, HasApp() ? std::filesystem::path(theApp().ResultPath) : std::filesystem::path());
    }
    m_list->setRowCount(0);
    const QIcon icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
    int lastFilled = 0;
    for (const ReportListRow& r : rows) {
        const int row = m_list->rowCount();
        m_list->insertRow(row);
        // The order must match the header labels and widths set in the constructor, and the column
        // numbers used by RowText() callers: 0 for the name, 1 for the type.
        const std::string* texts[kColumnCount] = {&r.name, &r.type, &r.date, &r.items, &r.content, &r.comment};
        for (int c = 0; c < kColumnCount; ++c) {
            auto* item = c == 0 ? new QTableWidgetItem(icon, BytesToQString(*texts[c])) : new QTableWidgetItem(BytesToQString(*texts[c]));
            if (c == 0)
                item->setData(kNameRole, QByteArray::fromStdString(r.name));
            m_list->setItem(row, c, item);
        }
        // The last row read decides how many columns are fitted to their content: with 4, columns
        // 0 to 3 are resized and 4 and 5 keep their width. An empty list resizes none.
        lastFilled = r.filledColumns;
    }
    for (int c = 0; c < lastFilled; ++c)
        m_list->resizeColumnToContents(c);
}

void CReportsList::SortBy(int column, bool ascending)
{
    SortListCtrl(column, ascending ? 1 : 0, m_list, false);
    m_list->horizontalHeader()->setSortIndicator(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

// Repeated clicks on column 0 give ascending, descending, ascending, because the descending sort
// resets the memory to -1. Clicks on 0, 3, 0 all sort ascending, as the column differs each time.
void CReportsList::OnColumnClick(int column)
{
    if (column == g_lastClickedColumn) {
        SortBy(column, false);
        g_lastClickedColumn = -1;
    } else {
        g_lastClickedColumn = column;
        SortBy(column, true);
    }
}

// The number is a position in the current order and does not survive a sort or refill.
int CReportsList::SelectedRow() const
{
    const auto rows = m_list->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.front().row();
}

std::string CReportsList::RowText(int row, int column) const
{
    const QTableWidgetItem* item = m_list->item(row, column);
    if (!item)
        return {};
    if (column == 0)
        return item->data(kNameRole).toByteArray().toStdString();
    return item->text().toStdString();
}

void CReportsList::OnDblClk(int row)
{
    if (row < 0 || row >= m_list->rowCount())
        return;
    // OnEdit() and OnOpen() receive no row, so the selection is set before either is called.
    m_list->selectRow(row);
    m_list->setCurrentCell(row, 0);
    m_list->setFocus();
    if (!m_owner)
        return;
    if (RowText(row, 1) == "Definition")
        m_owner->OnEdit();
    else
        m_owner->OnOpen();
}

// On the UI thread the refill is done on return; from another thread it is only queued, so the
// caller must not count on it yet. The list pointer is read inside the lambda, on the UI thread,
// so a list destroyed in the meantime is simply skipped.
void RefillReportsList()
{
    auto refill = [] {
        if (g_reportsList)
            g_reportsList->OnShowWindow(true);
    };
    if (QThread::currentThread() == qApp->thread())
        refill();
    else
        QMetaObject::invokeMethod(qApp, refill, Qt::QueuedConnection);
}

/*
 * Shows a status table and a history table under two tabs, laid out as a Spec describes. Status
 * notices are queued to the view's thread, gathered by a short timer and then applied as one
 * refresh; if the view is hidden, it is marked stale and read again when shown. History rows come
 * from the history manager through HistorySink, both during a fill and when recorded later, and
 * pass a visibility filter before they are added. OnInitialUpdate must run first, since it sets
 * the columns, registers the sink and lifts the m_initializing guard.
 */
#include "console/admin/ui/MonitorFrame.h"

#include "common/config/ConfigHooks.h"
#include "common/config/GodGlobals.h"
#include "console/admin/ui/AdminUi.h"
#include "console/frame/HistoryManager.h"
#include "console/frame/HistoryVisibility.h"
#include "console/frame/PilotdeskGUIApp.h"
#include "console/frame/ui/CMainFrame.h"
#include "console/frame/ui/DialogHelpers.h"
#include "console/frame/ui/SortListCtrl.h"
#include "console/frame/ui/ToolbarIcons.h"
#include "console/Environment/ui/EnvironmentUi.h"
#include "console/frame/ui/NameText.h"

#include <QHeaderView>
#include <QPointer>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QThread>
#include <QVBoxLayout>

namespace {

// Null when there is no application object or no history manager, so callers test the result
// before use.
CHistoryManager* History()
{
    return HasApp() ? theApp().m_history.get() : nullptr;
}

QTableWidget* MakeList(QWidget* parent)
{
    auto* list = new QTableWidget(parent);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setShowGrid(true);
    list->setWordWrap(false);
    list->verticalHeader()->hide();
    list->horizontalHeader()->setSectionsMovable(true);
    list->horizontalHeader()->setSectionsClickable(true);
    list->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    list->horizontalHeader()->setStretchLastSection(false);
    return list;
}

void SetColumns(QTableWidget* list, const std::vector<std::pair<const char*, int>>& columns)
{
    list->setColumnCount(int(columns.size()));
    QStringList texts;
    for (const auto& c : columns)
        texts << QString::fromLatin1(c.first);
    list->setHorizontalHeaderLabels(texts);
    for (int i = 0; i < int(columns.size()); ++i) {
        // The given width is set first and then widened; in the other order it would undo the
        // widening.
        list->setColumnWidth(i, columns[size_t(i)].second);
        WidenColumnForTexts(list, i);   // never narrower than its header
    }
}

// The history columns whose texts are of any length: the item's name and the optional text.
constexpr int kHistoryNameColumn = 4;

// `filter`: the reading of one fill of the list; null for a row recorded while the list is shown.
void AppendHistoryRow(QTableWidget* list, const std::array<std::string, 6>& columns,
                      const HistoryRowFilter* filter = nullptr)
{
    // A row about an entry the profile may not view is not shown (its list's one reading).
    if (!(filter ? filter->Visible(columns[3], columns[4])
                 : HistoryRowVisible(g_god, columns[3], columns[4], confCurrentProfile())))
        return;
    const int row = list->rowCount();
    list->insertRow(row);
    // The history always delivers six texts, but a list without the optional column has five
    // columns, so the sixth text is then dropped.
    for (int c = 0; c < list->columnCount() && c < 6; ++c) {
        auto* item = new QTableWidgetItem(BytesToQString(columns[size_t(c)]));
        list->setItem(row, c, item);
        if (c < kHistoryNameColumn)
            continue;
        // A long name or reason is shown whole: its column grows to it, and it is its own tooltip.
        item->setToolTip(item->text());
        // Text width plus the margins on both sides plus 8 pixels. With a margin of 3, a text of
        // 180 needs 194 and leaves a 200-pixel column alone, while a text of 250 needs 264 and
        // widens it. Columns only grow here, so rows added earlier stay whole.
        const int needed = list->fontMetrics().horizontalAdvance(item->text()) +
                           2 * list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 8;
        if (list->columnWidth(c) < needed)
            list->setColumnWidth(c, needed);
    }
}

} // namespace

QIcon MonitorIcon(int icon)
{
    switch (icon) {
    case monitor_icon::kCollector:
    case monitor_icon::kEquipment:
    case monitor_icon::kGateway: return ProgramIcon(icon);
    case monitor_icon::kQuery: return NavIcon(8);
    case monitor_icon::kJob: return NavIcon(16);
    case monitor_icon::kTask: return NavIcon(3);
    case monitor_icon::kChart: return NavIcon(25);
    case monitor_icon::kGraph: return NavIcon(24);
    case monitor_icon::kCollect: return NavIcon(12);
    case monitor_icon::kTool: return NavIcon(35);
    case monitor_icon::kAlertRule: return NavIcon(34);
    case monitor_icon::kMappingRule: return NavIcon(31);
    default: return ProgramIcon(icon);
    }
}

// The history list as the history manager sees it. Rows from another thread
// are queued to the list's thread; a queued row for a list that is gone is dropped.
class MonitorFrame::HistorySink : public CHistoryManager::ListSink {
public:
    explicit HistorySink(QTableWidget* list) : m_list(list) {}
    // The reading of the fill under way (GUI thread); null outside a fill.
    void SetFill(const HistoryRowFilter* filter) { m_fill = filter; }
    void AppendRow(const std::array<std::string, 6>& columns) override
    {
        // The pointer is copied to a local so that the queued lambda captures the list and not the
        // sink, which may be gone by the time the lambda runs.
        QTableWidget* list = m_list;
        if (QThread::currentThread() == list->thread()) {
            AppendHistoryRow(list, columns, m_fill);
            return;
        }
        // The fill's filter is not passed on: it lives on the stack of RefreshHistoryList and
        // could be gone when the row is added. The row's visibility is then worked out on its own.
        QMetaObject::invokeMethod(list, [list, columns] { AppendHistoryRow(list, columns); }, Qt::QueuedConnection);
    }
    void DeleteAllRows() override
    {
        QTableWidget* list = m_list;
        if (QThread::currentThread() == list->thread()) {
            list->setRowCount(0);
            return;
        }
        // Queued in the same way as rows, so a clear followed by new rows from one thread takes
        // effect in that order.
        QMetaObject::invokeMethod(list, [list] { list->setRowCount(0); }, Qt::QueuedConnection);
    }

private:
    QTableWidget* m_list;
    const HistoryRowFilter* m_fill = nullptr;
};

MonitorFrame::MonitorFrame(Spec spec, QWidget* parent)
    : CNavView(parent)
    , m_spec(std::move(spec))
    , m_tab(new QTabWidget(this))
    , m_statusList(MakeList(this))
    , m_historyList(MakeList(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 0);
    layout->setSpacing(0);
    // The tab widget is kept just high enough for its tabs; its pages are empty, and the real
    // lists lie below it in the layout.
    m_tab->setFixedHeight(26);
    layout->addWidget(m_tab);
    layout->addWidget(m_statusList, 1);
    layout->addWidget(m_historyList, 1);
    m_historyList->hide();
    m_sink = std::make_unique<HistorySink>(m_historyList);

    // Connected before any tab exists, so adding the first one in OnInitialUpdate already shows
    // the status page.
    connect(m_tab, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == 0)
            ShowStatusPage();
        else if (index == 1)
            ShowHistoryPage();
    });
    connect(m_statusList->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { ClickColumn(m_statusList, column); });
    connect(m_historyList->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { ClickColumn(m_historyList, column); });

    m_coalesce.setSingleShot(true);
    m_coalesce.setInterval(kCoalesceMs);
    connect(&m_coalesce, &QTimer::timeout, this, &MonitorFrame::OnCoalesced);
    // Without topics there is no subscription, and the code that uses it tests for null. The
    // callback only queues a call, so OnNotified runs in the view's thread whichever thread sends
    // the notice.
    if (!m_spec.topics.empty()) {
        m_subscription = std::make_unique<StatusSubscription>(m_spec.topics, [this] {
            QMetaObject::invokeMethod(this, [this] { OnNotified(); }, Qt::QueuedConnection);
        });
    }
}

MonitorFrame::~MonitorFrame()
{
    // Nothing reaches the lists once the view starts to go.
    m_subscription.reset();
    // The sink is a member and is destroyed after this body, so the manager must let go of it here
    // or it would keep a pointer to a dead object.
    if (CHistoryManager* history = History())
        history->UnregisterList(m_sink.get());
}

void MonitorFrame::OnInitialUpdate()
{
    m_tab->addTab(new QWidget(m_tab), QStringLiteral("Status"));
    m_tab->addTab(new QWidget(m_tab), QStringLiteral("History"));
    // Columns are set before any fill, because AppendHistoryRow adds no more cells than the list
    // has columns.
    SetColumns(m_statusList, m_spec.statusColumns);
    // The states a status cell shows, whole.
    WidenColumnForTexts(m_statusList, m_spec.statusColumn,
                        {QStringLiteral("Running"), QStringLiteral("Stopping"), QStringLiteral("Stand by"),
                         QStringLiteral("Paused"), QStringLiteral("Idle")});
    std::vector<std::pair<const char*, int>> history = {
        {"Date", 150}, {"Login", 120}, {"Action", 120}, {"Module", 100}, {"Name", 200}};
    if (m_spec.optionalColumn)
        history.push_back({m_spec.optionalColumn, 300});
    SetColumns(m_historyList, history);
    m_initializing = false;
    // Pending keys are taken before the read, not after it: a change that arrives while the list
    // is being read stays pending and leads to another refresh.
    if (m_subscription)
        m_subscription->TakePending();  // the refresh below reads everything
    // The lists are registered before the first fill: the history manager
    // fills only registered lists.
    if (CHistoryManager* history = History())
        for (const char* key : m_spec.registerKeys)
            history->RegisterList(key, m_sink.get());
    RefreshStatusList();
    RefreshHistoryList();
    m_tab->setCurrentIndex(0);
    ShowStatusPage();
}

void MonitorFrame::OnUpdate()
{
    if (m_initializing)
        return;
    LoadPageToolBar(m_tab->currentIndex() == 1 ? "toolbar_history" : "toolbar_status");
    if (m_spec.refreshWhenShown) {
        // Cleared because the lists are read right here; a showEvent that follows then has no
        // reason to read the status again.
        m_stale = false;
        RefreshStatusList();
        RefreshHistoryList();
    }
}

void MonitorFrame::showEvent(QShowEvent* event)
{
    CNavView::showEvent(event);
    // Catches up on notices that arrived while the view was hidden. The flag and the pending keys
    // are cleared before the read, so a change during it is not lost.
    if (m_stale && !m_initializing) {
        m_stale = false;
        if (m_subscription)
            m_subscription->TakePending();
        RefreshStatusList();
    }
}

void MonitorFrame::SelectTab(int index)
{
    m_tab->setCurrentIndex(index);
}

void MonitorFrame::RefreshHistoryList()
{
    m_historyList->setUpdatesEnabled(false);
    m_historyList->setRowCount(0);
    if (CHistoryManager* history = History()) {
        // The filter is built once for the whole fill instead of once per row. It is local, so the
        // sink must be reset to null before it goes out of scope.
        const HistoryRowFilter filter(g_god, confCurrentProfile());
        m_sink->SetFill(&filter);
        for (const char* key : m_spec.fillKeys)
            history->FillList(key);
        m_sink->SetFill(nullptr);
    }
    // Rows arrive in the order of the fill keys, so the chosen sort is applied again once all are
    // in. Painting stays off until then.
    SortListCtrl(m_historySortColumn, m_historySortAscending ? 1 : 0, m_historyList, false);
    m_historyList->setUpdatesEnabled(true);
}

void MonitorFrame::ShowStatusPage()
{
    LoadPageToolBar("toolbar_status");
    m_historyList->hide();
    m_statusList->show();
}

void MonitorFrame::ShowHistoryPage()
{
    LoadPageToolBar("toolbar_history");
    m_statusList->hide();
    m_historyList->show();
}

void MonitorFrame::LoadPageToolBar(const char* name)
{
    CMainFrame* frame = CMainFrame::Instance();
    // A hidden view must not replace the toolbar of the view that is on screen.
    if (!frame || !isVisible())
        return;
    if (std::string(name) == "toolbar_history")
        frame->LoadToolBar(10425, "Clear\0", 2);
    else
        frame->LoadToolBar(128, nullptr, 2);
}

void MonitorFrame::ClickColumn(QTableWidget* list, int column)
{
    // The sort state is chosen by the current tab, which matches the list because only the list of
    // the current tab is visible to be clicked.
    const bool status = m_tab->currentIndex() == 0;
    int& stateColumn = status ? m_statusSortColumn : m_historySortColumn;
    bool& ascending = status ? m_statusSortAscending : m_historySortAscending;
    // A new column starts ascending and the same column flips: column 2, column 2 again, then
    // column 0 gives ascending, descending, ascending.
    ascending = column != stateColumn ? true : !ascending;
    stateColumn = column;
    SortListCtrl(column, ascending ? 1 : 0, list, false);
}

QColor MonitorFrame::TintColour(StatusTint tint)
{
    const StatusRgb rgb = TintRgb(tint);
    return QColor(rgb.r, rgb.g, rgb.b);
}

void MonitorFrame::SetStatusCell(QTableWidgetItem* item, const std::string& text) const
{
    const QString shown = BytesToQString(text);
    // The tint is renewed only when the text changes or the cell has no background brush yet. The
    // comparison must come before setText, after which both texts would be equal.
    if (item->text() != shown || !item->background().style())
        item->setBackground(TintColour(StatusColour(m_spec.colourRule, text)));
    item->setText(shown);
    // Whatever state a cell shows ("Port in use", "Running - port in use"...), it shows whole.
    if (QTableWidget* list = item->tableWidget())
        WidenColumnForTexts(list, item->column(), {shown});
}

void MonitorFrame::SortStatusList()
{
    SortListCtrl(m_statusSortColumn, m_statusSortAscending ? 1 : 0, m_statusList, false);
}

void MonitorFrame::FillStatusRows(const std::vector<MonitorRow>& rows)
{
    CountStatusRefresh();
    m_statusList->setUpdatesEnabled(false);
    // Going through zero rows discards all old items, so no cell of an earlier fill survives into
    // the new rows.
    m_statusList->setRowCount(0);
    m_statusList->setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r) {
        const MonitorRow& row = rows[size_t(r)];
        auto* name = new QTableWidgetItem(BytesToQString(row.name));
        name->setIcon(MonitorIcon(row.icon));
        m_statusList->setItem(r, 0, name);
        m_statusList->setItem(r, 1, new QTableWidgetItem(BytesToQString(row.type)));
        auto* status = new QTableWidgetItem;
        // The tint is taken from the bare status before the reason is added. For status "Running"
        // with tip "port in use" the cell reads "Running - port in use" but keeps the colour of
        // "Running".
        SetStatusCell(status, row.status);
        if (!row.statusTip.empty()) {
            // Why, in the cell itself, as the job list says it (the tint follows the status).
            status->setText(BytesToQString(row.status + " - " + row.statusTip));
            status->setToolTip(BytesToQString(row.statusTip));
        }
        m_statusList->setItem(r, m_spec.statusColumn, status);
        // The item had no table while SetStatusCell ran, so that call could not widen the column.
        // It is done here, with the reason included in the text.
        WidenColumnForTexts(m_statusList, m_spec.statusColumn, {status->text()});
    }
    m_statusList->resizeColumnToContents(0);
    m_statusList->resizeColumnToContents(1);
    // Sorting waits until all cells are set, because the loop addresses rows by their position in
    // the input.
    SortStatusList();
    m_statusList->setUpdatesEnabled(true);
}

void MonitorFrame::ApplyStatusChanges(const StatusKeys& keys)
{
    (void)keys;
    // The changed keys are not used here: any change rereads the whole status list.
    RefreshStatusList();
}

void MonitorFrame::OnNotified()
{
    // A running timer is not restarted. Ten notices in one interval cause one refresh, and a
    // steady stream still gets through once per interval instead of postponing the refresh for
    // ever.
    if (!m_coalesce.isActive())
        m_coalesce.start();
}

void MonitorFrame::OnCoalesced()
{
    if (m_initializing || !m_subscription)
        return;
    if (!isVisible()) {
        // Read again when shown; the pending keys stay merged until then.
        m_stale = true;
        return;
    }
    // The keys can be empty if a refresh in OnInitialUpdate or showEvent took them after the timer
    // was started; nothing is left to apply then.
    const StatusKeys keys = m_subscription->TakePending();
    if (!keys.empty())
        ApplyStatusChanges(keys);
}

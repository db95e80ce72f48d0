/*
 * Shows the alert log one page at a time: the table holds only the rows that fit, while a separate
 * scroll bar spans the whole log. m_position is the first row shown and m_count the last log size
 * read. Resizing, scrolling and a one-second timer each read the size again, and ShowPage then
 * loads the rows. Clear and Export arrive as routed commands and work on the log through callbacks
 * for the history entry and the follow-up window.
 */
#include "console/alerts/ui/CAlert.h"

#include "console/alerts/AlertLogPager.h"
#include "console/frame/HistoryManager.h"
#include "console/frame/PilotdeskGUIApp.h"
#include "console/frame/ui/CMainFrame.h"
#include "console/frame/ui/NameText.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>

namespace {


// One hook shared by all views. As a function-local static it is built on first use, so start-up
// code can set it before any view exists.
std::function<void(const std::string&, QWidget*)>& LogNewHook()
{
    static std::function<void(const std::string&, QWidget*)> hook;
    return hook;
}

std::filesystem::path ConsoleLogPath()
{
    const std::string base = HasApp() ? theApp().ResultPath : std::string();
    return std::filesystem::path(base) / "Alerts" / "Alerts.log";
}

} // namespace

CAlert::CAlert(QWidget* parent) : CAlert(ConsoleLogPath(), parent) {}

CAlert::CAlert(const std::filesystem::path& logPath, QWidget* parent) : CXFormView(parent)
{
    m_log = AlertLog::Open(logPath);
    m_list = new QTableWidget(this);
    m_list->setObjectName("alertLogList");
    m_list->setColumnCount(static_cast<int>(kAlertLogColumns.size()));
    for (size_t c = 0; c < kAlertLogColumns.size(); ++c) {
        auto* header = new QTableWidgetItem(kAlertLogColumns[c]);
        header->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        m_list->setHorizontalHeaderItem(static_cast<int>(c), header);
        m_list->setColumnWidth(static_cast<int>(c), kAlertLogColumnWidths[c]);
    }
    m_list->verticalHeader()->hide();
    // The table's own bar would cover just the loaded page, so it is switched off in favour of
    // m_scroll.
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setShowGrid(true);
    m_scroll = new QScrollBar(Qt::Vertical, this);
    m_scroll->setObjectName("alertLogScroll");
    // actionTriggered comes after the slider position has moved but before the value follows, so
    // Scroll can still decide where the bar ends up.
    connect(m_scroll, &QAbstractSlider::actionTriggered, this,
            [this](int action) { Scroll(static_cast<QAbstractSlider::SliderAction>(action)); });
    m_countTimer = new QTimer(this);
    m_countTimer->setInterval(1000);
    connect(m_countTimer, &QTimer::timeout, this, [this] { RefreshCount(); });
}

CAlert::~CAlert() = default;

void CAlert::SetLogNewHook(std::function<void(const std::string& path, QWidget*)> hook)
{
    LogNewHook() = std::move(hook);
}

void CAlert::OnInitialUpdate()
{
    ResetRange();
}

void CAlert::OnUpdate()
{
    if (CMainFrame* frame = CMainFrame::Instance())
        frame->LoadToolBar(IDR_ALERT_TOOLBAR, "Clear\0Export\0", 2);
    // The timer keeps running once started; RefreshCount returns at once while the view is hidden.
    m_countTimer->start();
    RefreshCount();
}

bool CAlert::OnRoutedCommand(int op, const std::string& arg)
{
    switch (op) {
    case ID_ALERT_CLEAR: OnClearLog(); return true;
    case ID_ALERT_EXPORT: OnExportLog(); return true;
    default: return CXFormView::OnRoutedCommand(op, arg);
    }
}

bool CAlert::IsCommandEnabled(int commandId) const
{
    // The button state depends on m_count, which is why the methods that read a new count call
    // UpdateCommandUI afterwards.
    if (commandId == ID_ALERT_CLEAR)
        return m_count > 0;
    return CXFormView::IsCommandEnabled(commandId);
}

// Takes frame, header and horizontal scroll bar off the list's height. For example, 400 high with
// a frame of 1, a header of 24, a bar of 16 and rows of 30 leaves 358, so 11 rows. The result is
// at least 1, however small the view.
int CAlert::RowsPerPage() const
{
    // From the list's own height: its viewport is laid out only later.
    const int rowHeight = std::max(1, m_list->verticalHeader()->defaultSectionSize());
    const int inner = m_list->height() - 2 * m_list->frameWidth() - m_list->horizontalHeader()->sizeHint().height() -
                      m_list->horizontalScrollBar()->sizeHint().height();
    return std::max(1, inner / rowHeight);
}

void CAlert::resizeEvent(QResizeEvent* event)
{
    CXFormView::resizeEvent(event);
    const int barWidth = m_scroll->sizeHint().width();
    m_list->setGeometry(0, 0, std::max(0, width() - barWidth), height());
    m_scroll->setGeometry(m_list->width(), 0, barWidth, std::max(0, height() - barWidth));
    // Must follow setGeometry, since the page size comes from the list's new height. It also
    // returns the view to the first row.
    ResetRange();
}

// Positions are row indexes: 50 rows give a range of 0 to 49, and an empty log gives 0 to 0.
void CAlert::ResetRange()
{
    m_count = m_log->GetCount();
    UpdateCommandUI();
    m_scroll->setRange(0, static_cast<int>(std::max<int64_t>(m_count - 1, 0)));
    m_scroll->setPageStep(RowsPerPage());
    ShowPage(0);
}

void CAlert::RefreshCount()
{
    if (!isVisible())
        return;
    const int64_t count = m_log->GetCount();
    // An unchanged count ends the tick here, without reading the page again or disturbing the
    // selection.
    if (count == m_count)
        return;
    m_count = count;
    UpdateCommandUI();
    m_scroll->setRange(0, static_cast<int>(std::max<int64_t>(m_count - 1, 0)));
    ShowPage(std::min(m_position, m_count));
}

void CAlert::Scroll(QAbstractSlider::SliderAction action)
{
    AlertScroll request = AlertScroll::Other;
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub: request = AlertScroll::LineUp; break;
    case QAbstractSlider::SliderSingleStepAdd: request = AlertScroll::LineDown; break;
    case QAbstractSlider::SliderPageStepSub: request = AlertScroll::PageUp; break;
    case QAbstractSlider::SliderPageStepAdd: request = AlertScroll::PageDown; break;
    case QAbstractSlider::SliderToMinimum: request = AlertScroll::Top; break;
    case QAbstractSlider::SliderToMaximum: request = AlertScroll::Bottom; break;
    case QAbstractSlider::SliderMove: request = AlertScroll::Thumb; break;
    default: break;
    }
    // Read again so that the new position is worked out from the log's present size, not from the
    // last tick's.
    m_count = m_log->GetCount();
    UpdateCommandUI();
    // For a dragged thumb the slider position is already the new one, while m_position still holds
    // the row shown before.
    ShowPage(AlertLogScrollPosition(request, m_position, m_count, RowsPerPage(), m_scroll->sliderPosition()));
}

void CAlert::ShowPage(int64_t first)
{
    m_position = first;
    {
        // setSliderPosition can itself trigger a move action, which would lead back through Scroll
        // to this method; the blocker prevents that.
        const QSignalBlocker block(m_scroll);
        m_scroll->setSliderPosition(static_cast<int>(std::min<int64_t>(first, m_scroll->maximum())));
    }
    m_list->setRowCount(0);
    const std::vector<AlertLogRow> page = ReadAlertLogPage(*m_log, first, RowsPerPage());
    m_list->setRowCount(static_cast<int>(page.size()));
    for (size_t r = 0; r < page.size(); ++r) {
        const auto texts = AlertLogRowTexts(page[r]);
        for (size_t c = 0; c < texts.size(); ++c)
            m_list->setItem(static_cast<int>(r), static_cast<int>(c), new QTableWidgetItem(BytesToQString(texts[c])));
    }
    // Widths are fitted to the page being shown, so they can change from page to page.
    m_list->resizeColumnsToContents();
}

void CAlert::OnClearLog()
{
    AlertLogCommands commands;
    commands.history = [](int action) {
        if (HasApp() && theApp().m_history)
            theApp().m_history->AddEntry(action, "Alerts", "Log");
    };
    // The view is reset only when the log reports that it was cleared; otherwise the page stays as
    // it is.
    if (ClearAlertLog(*m_log, commands)) {
        m_list->setRowCount(0);
        ResetRange();
    }
}

void CAlert::OnExportLog()
{
    AlertLogCommands commands;
    commands.history = [](int action) {
        if (HasApp() && theApp().m_history)
            theApp().m_history->AddEntry(action, "Alerts", "Log");
    };
    commands.showLogNew = [this](const std::string& path) {
        // The hook is looked up when the callback runs. If none has been set, nothing is opened
        // for the path.
        if (LogNewHook())
            LogNewHook()(path, this);
    };
    ExportAlertLog(*m_log, commands);
}

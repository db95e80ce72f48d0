/*
 * Shows raised alerts in a dialog with one tab per alert name, beside a small topmost window that
 * counts pending alerts. Other threads hand rows and requests to AlertersPoster, which gathers
 * them under a lock and queues one Drain on the application's thread. Drain passes them to the
 * current dialog, which merges the rows, adds missing tabs and refills the table if the shown tab
 * is affected. The table model keeps no rows: it points at a tab inside the dialog's m_rows, so it
 * must be detached before that tab is dropped.
 */
#include "console/alerts/ui/CAlerterDlg.h"

#include "common/config/GodGlobals.h"
#include "common/platform/Prompt.h"
#include "console/frame/ui/NameText.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Titles and starting widths run in step, six of each, in the order of the cases in
// AlerterTableModel::data. The count 6 is repeated in columnCount, headerData and the
// constructor's width loop, so a new column means changing them all.
const char* const kColumns[] = {"Alert #", "Date", "Module", "Source", "Line #", "Line"};
const int kWidths[] = {50, 140, 70, 190, 50, 9000};

// The QPointer turns null when the dialog is deleted elsewhere, for instance along with its parent
// widget, so TheAlerter doesn't hand out a dangling pointer.
QPointer<CAlerterDlg>& Current()
{
    static QPointer<CAlerterDlg> alerter;
    return alerter;
}

} // namespace

// ---- list model -------------------------------------------------------------------------

void AlerterTableModel::Show(const AlerterRows::Tab* tab)
{
    // The row count is taken once, within a model reset. Rows merged into the tab later aren't
    // seen by the view until Show runs again.
    beginResetModel();
    m_tab = tab;
    m_rows = tab ? static_cast<int>(tab->rows.size()) : 0;
    endResetModel();
}

int AlerterTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int AlerterTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 6;
}

QVariant AlerterTableModel::data(const QModelIndex& index, int role) const
{
    // Both bounds are needed: m_rows is the count the view was told, while the tab itself may have
    // changed size since then.
    if (role != Qt::DisplayRole || !m_tab || index.row() < 0 || index.row() >= m_rows ||
        static_cast<size_t>(index.row()) >= m_tab->rows.size())
        return {};
    const AlerterRow& r = m_tab->rows[static_cast<size_t>(index.row())];
    switch (index.column()) {
    // The number is worked out from the row's place in the tab; it isn't stored in the row.
    case 0: return QString::number(AlerterRows::AlertNumber(*m_tab, static_cast<size_t>(index.row())));
    case 1: return BytesToQString(r.date);
    case 2: return BytesToQString(r.module);
    case 3: return BytesToQString(r.source);
    case 4: return BytesToQString(r.lineNumber);
    case 5: return BytesToQString(r.line);
    default: return {};
    }
}

QVariant AlerterTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 6)
        return QString::fromLatin1(kColumns[section]);
    return {};
}

// ---- status window ----------------------------------------------------------------------

AlerterStatusWindow::AlerterStatusWindow()
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setWindowTitle(QStringLiteral("Tessaron - Alert status window"));
    // Keeps the window from taking the keyboard focus when it appears.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedSize(200, 50);
    m_text = new QLabel(this);
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setGeometry(0, 0, 200, 50);
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Top right corner of the primary screen: at a width of 1920 the window, 200 wide, starts at x
    // 1720. Without a screen it goes to the top left.
    move(screen ? screen->geometry().width() - 200 : 0, 0);
}

void AlerterStatusWindow::SetPending(int64_t n)
{
    // 1 gives "1 alert pending" and 2 gives "2 alerts pending". For 0 the text is set as well, but
    // the window is hidden.
    m_text->setText(QString::asprintf(n >= 2 ? "%lld alerts pending" : "%lld alert pending",
                                      static_cast<long long>(n)));
    if (n != 0)
        show();
    else
        hide();
}

void AlerterStatusWindow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragging = true;
        m_grab = event->globalPosition().toPoint();
    }
}

void AlerterStatusWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging)
        return;
    const QPoint now = event->globalPosition().toPoint();
    // Moves by the distance since the last event, then takes the new point as the grab. A pointer
    // going from 100,50 to 110,55 shifts the window 10 right and 5 down.
    move(pos() + (now - m_grab));
    m_grab = now;
}

void AlerterStatusWindow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_dragging = false;
}

// ---- the Alerter ------------------------------------------------------------------------

CAlerterDlg::CAlerterDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Alerter"));
    setModal(false);
    resize(700, 370);
    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(QStringLiteral("IDC_TAB"));
    m_tabs->setExpanding(false);
    m_x = new QToolButton(this);
    m_x->setText(QStringLiteral("X"));
    m_list = new QTableView(this);
    m_model = new AlerterTableModel(this);
    m_list->setModel(m_model);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setShowGrid(true);
    m_list->verticalHeader()->hide();
    m_list->horizontalHeader()->setResizeContentsPrecision(200);
    m_list->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_list->verticalHeader()->setDefaultSectionSize(m_list->fontMetrics().height() + 4);
    for (int c = 0; c < 6; ++c)
        m_list->setColumnWidth(c, kWidths[c]);
    m_list->hide();
    m_close = new QPushButton(QStringLiteral("Close"), this);
    m_close->setDefault(true);
    m_notifyBox = new QCheckBox(QStringLiteral("Notify"), this);
    m_notifyBox->setChecked(true);   // whatever admin/alerter_notify holds

    auto* strip = new QHBoxLayout;
    strip->addWidget(m_tabs, 1);
    strip->addWidget(m_x);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_notifyBox);
    buttons->addStretch(1);
    buttons->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(strip);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);

    connect(m_tabs, &QTabBar::currentChanged, this, &CAlerterDlg::OnTabChanged);
    connect(m_x, &QToolButton::clicked, this, &CAlerterDlg::OnX);
    connect(m_close, &QPushButton::clicked, this, &CAlerterDlg::accept);
    // clicked is sent when the person presses the box and not by setChecked, so setting the box in
    // code doesn't write the option.
    connect(m_notifyBox, &QCheckBox::clicked, this, &CAlerterDlg::OnNotify);
    // This window has no parent that would delete it, so the destructor does.
    m_status = new AlerterStatusWindow;
    m_x->setEnabled(false);
}

CAlerterDlg::~CAlerterDlg()
{
    delete m_status;
}

QString CAlerterDlg::CellText(int row, int column) const
{
    return m_model->data(m_model->index(row, column), Qt::DisplayRole).toString();
}

QString CAlerterDlg::SelectedAlert() const
{
    const int i = m_tabs->currentIndex();
    // The alert's name is kept as the tab's data, apart from its label, and lookups go by the
    // data.
    return i < 0 ? QString() : m_tabs->tabData(i).toString();
}

int CAlerterDlg::TabOf(const std::string& alert) const
{
    const QString name = BytesToQString(alert);
    for (int i = 0; i < m_tabs->count(); ++i)
        if (m_tabs->tabData(i).toString() == name)
            return i;
    return -1;
}

// A single row takes the batch path, in a container made with the same Kept value as m_rows, so
// tabs and refills are handled in one place.
void CAlerterDlg::AddRow(AlerterRow row)
{
    AlerterRows one(m_rows.Kept());
    one.Add(std::move(row));
    AddRows(std::move(one));
}

void CAlerterDlg::AddRows(AlerterRows&& rows)
{
    // The names are read first, because the merge takes the rows over.
    const std::vector<std::string> order = rows.Order();
    m_rows.Merge(std::move(rows));
    bool refill = false;
    for (const std::string& alert : order) {
        if (TabOf(alert) >= 0) {
            // A tab that already exists needs a refill only if it is the one shown; the others are
            // filled when they are selected.
            refill = refill || SelectedAlert() == BytesToQString(alert);
            continue;
        }
        // QTabBar makes the first tab added current and signals it at once, before its data is
        // set. OnTabChanged would then find no name and report an error, so the signals are held
        // and the first tab is filled below.
        const QSignalBlocker block(m_tabs);
        const int i = m_tabs->addTab(BytesToQString(alert));
        m_tabs->setTabData(i, BytesToQString(alert));
        if (m_tabs->count() == 1) {
            m_tabs->setCurrentIndex(0);
            refill = true;
        }
    }
    if (refill && m_tabs->count() > 0)
        FillList();
}

// Points the model at the selected tab's rows. With no tab selected, or no rows kept under its
// name, the model is emptied, the list hidden and X disabled.
void CAlerterDlg::FillList()
{
    const QString alert = SelectedAlert();
    const AlerterRows::Tab* tab = alert.isEmpty() ? nullptr : m_rows.Find(alert.toStdString());
    if (!tab) {
        m_model->Show(nullptr);
        m_list->hide();
        m_x->setEnabled(false);
        return;
    }
    m_model->Show(tab);
    m_list->resizeColumnsToContents();
    m_list->show();
    m_x->setEnabled(true);
}

void CAlerterDlg::OnTabChanged(int index)
{
    if (index < 0) {
        m_x->setEnabled(false);
        m_list->hide();
        return;
    }
    if (!m_rows.Find(SelectedAlert().toStdString())) {
        promptMessage("Tessaron", "Error : can't locate this tab's content", PromptIcon::Error);
        return;
    }
    FillList();
}

void CAlerterDlg::OnX()
{
    if (m_tabs->count() == 0) {
        m_x->hide();
        m_xGone = true;
        return;
    }
    const int index = m_tabs->currentIndex();
    // The model points into the tab that Drop is about to remove, so it is detached first. The
    // name also has to be read before the tab itself goes.
    m_model->Show(nullptr);
    m_rows.Drop(SelectedAlert().toStdString());
    {
        const QSignalBlocker block(m_tabs);
        m_tabs->removeTab(index);
    }
    if (m_tabs->count() == 0) {
        m_x->hide();
        m_xGone = true;
        m_list->hide();
        return;
    }
    {
        const QSignalBlocker block(m_tabs);
        // The left neighbour becomes current: closing tab 2 shows tab 1, and closing tab 0 shows
        // the tab that took its place. Signals are held, so FillList is called by hand.
        m_tabs->setCurrentIndex(index > 0 ? index - 1 : 0);
    }
    FillList();
}

void CAlerterDlg::OnNotify(bool checked)
{
    m_notify = checked ? 1 : 0;
    // The checked write: a profile without the right leaves the option as it is.
    g_god.get("admin").get("alerter_notify").put(m_notify);
}

void CAlerterDlg::ClearAll()
{
    // Same order as in OnX: the model lets go of the rows before they are cleared.
    m_model->Show(nullptr);
    m_rows.Clear();
    const QSignalBlocker block(m_tabs);
    while (m_tabs->count() > 0)
        m_tabs->removeTab(0);
    m_list->hide();
}

// Closing only hides the dialog. The rows and tabs are dropped, but the object stays and can take
// new alerts.
void CAlerterDlg::accept()
{
    ClearAll();
    hide();
}

// Escape and the title bar's close button arrive here, and do the same as Close.
void CAlerterDlg::reject()
{
    ClearAll();
    hide();
}

void CAlerterDlg::Popup()
{
    // An Alerter without rows stays hidden.
    if (!m_rows.Empty())
        show();
}

// Unlike accept and reject, this keeps the rows and tabs, so a later Popup shows them again.
void CAlerterDlg::Hide()
{
    hide();
}

void CAlerterDlg::NotifyPending(int64_t count)
{
    m_status->SetPending(count);
}

// ---- the one Alerter --------------------------------------------------------------------

CAlerterDlg* TheAlerter()
{
    return Current().data();
}

void RebuildAlerter(QWidget* parent)
{
    // The old dialog goes before the new one is made, so there is one at most; the rows it held go
    // with it.
    DestroyAlerter();
    Current() = new CAlerterDlg(parent);
    Current()->hide();
}

void DestroyAlerter()
{
    // Deleting null does nothing, so this may be called when there is no Alerter.
    delete Current().data();
    Current() = nullptr;
}

// ---- the engines' way in ----------------------------------------------------------------

AlertersPoster& AlertersPoster::Instance()
{
    static AlertersPoster poster;
    return poster;
}

void AlertersPoster::Post()
{
    // Callers hold m_lock. A drain already queued will also pick up what was just added, so one is
    // enough. Without an application object nothing is queued and m_posted stays false; the data
    // waits for a later Post.
    if (m_posted || !QCoreApplication::instance())
        return;
    m_posted = true;
    // Queued on the application object, so Drain runs from that thread's event loop and not inside
    // the caller's call, where m_lock is still held.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [] { AlertersPoster::Instance().Drain(); },
                              Qt::QueuedConnection);
}

void AlertersPoster::AddRow(AlerterRow row)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_rows.Add(std::move(row));
    Post();
}

void AlertersPoster::Popup()
{
    std::lock_guard<std::mutex> hold(m_lock);
    // Only the last wish before a drain counts: Popup followed by Hide leaves the window hidden.
    m_show = true;
    Post();
}

void AlertersPoster::Hide()
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_show = false;
    Post();
}

void AlertersPoster::NotifyPending(int64_t count)
{
    std::lock_guard<std::mutex> hold(m_lock);
    // A newer count replaces one not yet delivered: after 3 and then 5, only 5 is shown.
    m_pending = count;
    Post();
}

void AlertersPoster::Drain()
{
    AlerterRows rows;
    std::optional<bool> show;
    std::optional<int64_t> pending;
    {
        // Everything is taken out under the lock and used after its release, so threads adding
        // rows don't wait for the dialog to redraw. m_posted is cleared in the same hold, so a row
        // added from then on queues a drain of its own.
        std::lock_guard<std::mutex> hold(m_lock);
        std::swap(rows, m_rows);
        show = m_show;
        pending = m_pending;
        m_show.reset();
        m_pending.reset();
        m_posted = false;
    }
    // Without a dialog, whatever was taken out above is dropped.
    CAlerterDlg* alerter = TheAlerter();
    if (!alerter)
        return;
    // Rows go in before the show request, because Popup does nothing while the dialog has none.
    if (!rows.Empty())
        alerter->AddRows(std::move(rows));
    if (show)
        *show ? alerter->Popup() : alerter->Hide();
    if (pending)
        alerter->NotifyPending(*pending);
}

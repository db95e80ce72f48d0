/*
 * Runs the collector behind a window that normally lives in the notification area. Initialise
 * loads the configuration and starts the loop; log lines are queued under a lock by AddLogLine and
 * moved into the list by a timer, so widgets are touched only from the window's side. Closing,
 * Enter and Escape merely hide the window, while ConfirmClose and the destructor go through
 * Shutdown, which stops the loop once.
 */
#include "collector/ui/CGatherlynDlg.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>

#include "collector/ui/CBufferSizeDlg.h"
#include "common/net/IcmpPing.h"
#include "common/platform/Prompt.h"

// Painted in code, so no image file is needed; a QPixmap requires the GUI application object to
// exist first.
QIcon GatherlynIcon()
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(30, 110, 170));
    p.setPen(Qt::NoPen);
    p.drawEllipse(1, 1, 30, 30);
    p.setPen(Qt::white);
    QFont font = p.font();
    font.setBold(true);
    font.setPixelSize(20);
    p.setFont(font);
    p.drawText(pixmap.rect(), Qt::AlignCenter, "G");
    return QIcon(pixmap);
}

CGatherlynDlg::CGatherlynDlg(std::filesystem::path workdir, QWidget* parent)
    : QDialog(parent), m_workdir(std::move(workdir)), m_icon(GatherlynIcon())
{
    m_core = std::make_unique<CollectorCore>(m_workdir);
    m_core->SetLog([this](const std::string& line) { AddLogLine(line); });
    m_logList = new QListWidget;
    m_logList->setObjectName("list1000");
    auto* ok = new QPushButton("OK");
    auto* minimize = new QPushButton("Minimize");
    ok->hide();
    minimize->hide();
    m_exitButton = new QPushButton("Exit");
    m_exitButton->setObjectName("exitButton");
    // Push buttons in a QDialog are auto-default, so without this Enter could press Exit.
    m_exitButton->setAutoDefault(false);
    m_exitButton->hide();
    connect(minimize, &QPushButton::clicked, this, &CGatherlynDlg::MinimizeToTray);
    connect(m_exitButton, &QPushButton::clicked, this, [this] { ConfirmClose(); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_logList);
    layout->addWidget(ok);
    layout->addWidget(minimize);
    layout->addWidget(m_exitButton, 0, Qt::AlignRight);
    // The window's menu: what the system menu offers on other desktops.
    auto* configuration = new QAction("&Configuration", this);
    auto* about = new QAction("&About Gatherlyn...", this);
    connect(configuration, &QAction::triggered, this, &CGatherlynDlg::OpenBufferSizeDialog);
    connect(about, &QAction::triggered, this, &CGatherlynDlg::OpenAbout);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    addAction(configuration);
    addAction(about);
    setWindowIcon(m_icon);
    resize(560, 360);
    // Log lines appear in batches, at most about 100 ms after they were added.
    m_logTimer = new QTimer(this);
    connect(m_logTimer, &QTimer::timeout, this, &CGatherlynDlg::FlushPendingLog);
    m_logTimer->start(100);
}

// Shutdown returns at once if ConfirmClose has already run it. The ICMP sink captures this window
// and must be cleared before the window is gone.
CGatherlynDlg::~CGatherlynDlg()
{
    Shutdown();
    SetIcmpLogSink({});
}

// The steps depend on each other: the configuration must be loaded before the interface and the
// port can be checked, and all of it comes before the loop starts. False leaves the reason in
// `whyNot`; the reason is empty when no interface was chosen, which includes an empty chooser
// function.
bool CGatherlynDlg::Initialise(const InterfaceChooser& chooseInterface, std::string* whyNot)
{
    auto fail = [whyNot](const std::string& reason) {
        if (whyNot)
            *whyNot = reason;
        return false;
    };
    AddLogLine("Infomation: The Collector will be minimized in System Tray in a few secondes...");
    AddLogLine("");
    AddLogLine("Initializing, please wait ...");
    if (!m_core->LoadCoreConfig())
        return fail((m_workdir / "Cfg" / "Gatherholm.gcf").string() + " is missing or cannot be read");
    if (m_core->NeedsInterface()) {
        const std::optional<std::string> address = chooseInterface ? chooseInterface(this) : std::nullopt;
        if (!address)
            return fail("");
        m_core->SaveInterface(*address);
    }
    if (m_core->GetMonitorPort() < 0)
        return fail("Locals/MonitorPort is missing or not a port number in " +
                    (m_workdir / "Cfg" / "Gatherholm.gcf").string());
    setWindowTitle("Tessaron - Collector");
    SetIcmpLogSink([this](const std::string& line) { AddLogLine(line); });
    m_loop = std::make_unique<CollectorLoop>(*m_core, *this, m_loopOptions);
    std::string error;
    if (!m_loop->Start(error)) {
        // The collector goes on without a command server, as it always has; the reason is logged.
        AddLogLine(error);
    }
    return true;
}

bool CGatherlynDlg::hasTray() const
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

// Takes the lock, so it can be called from any thread; it touches no widget. With a buffer size of
// 3, five lines added between two flushes leave the last three. Once m_pendingClosing is set,
// lines are dropped.
void CGatherlynDlg::AddLogLine(const std::string& line)
{
    std::lock_guard lock(m_pendingLock);
    if (m_pendingClosing)
        return;
    m_pending.push_back(QString::fromUtf8(line.data(), static_cast<int>(line.size())));
    // Keep no more than the list could show.
    while (m_pending.size() > m_bufferSize)
        m_pending.pop_front();
}

void CGatherlynDlg::FlushPendingLog()
{
    QStringList lines;
    {
        // Swapping the queue out keeps the lock short: callers that log are not held up while the
        // list is filled.
        std::lock_guard lock(m_pendingLock);
        lines.swap(m_pending);
    }
    if (lines.isEmpty())
        return;
    for (const QString& line : lines) {
        // Makes room before each line, so a smaller buffer size takes effect with the next line:
        // 100 rows and a new size of 10 remove 91 and add one. The second condition ends the loop
        // on an empty list if the size were 0. takeItem hands over the item, hence the delete.
        while (m_logList->count() >= m_bufferSize && m_logList->count() > 0)
            delete m_logList->takeItem(0);
        m_logList->addItem(line);
    }
    m_logList->setCurrentRow(m_logList->count() - 1);
}

void CGatherlynDlg::setBufferSize(int size)
{
    std::lock_guard lock(m_pendingLock);
    m_bufferSize = size;
}

void CGatherlynDlg::OnReady()
{
    // Queued, so the window is hidden from its own event loop whichever thread calls this.
    QMetaObject::invokeMethod(this, [this] { MinimizeToTray(); }, Qt::QueuedConnection);
}

// Does nothing when already in the tray, as a second pass would build another menu. The icon is
// created once and reused, while the menu is built anew each time because ShowFromTray deletes it.
void CGatherlynDlg::MinimizeToTray()
{
    if (m_inTray)
        return;
    if (!hasTray()) {
        // No notification area: nothing could bring a hidden or minimised window back, so it
        // stays on screen with its own Exit.
        if (!m_trayFailureLogged) {
            AddLogLine("Unable to Set Tray Icon");
            m_trayFailureLogged = true;
        }
        m_exitButton->show();
        if (isMinimized() || !isVisible())
            showNormal();
        return;
    }
    QString tip = "Gatherlyn - " + QString::fromStdString(m_core ? m_core->GetCollectorName() : std::string());
    if (!m_core)
        tip = "Gatherlyn";
    tip = tip.left(127);
    if (!m_trayIcon) {
        m_trayIcon = new QSystemTrayIcon(m_icon, this);
        connect(m_trayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::DoubleClick)
                ShowFromTray();
        });
    }
    m_trayMenu = new QMenu("Tray Menu", this);
    connect(m_trayMenu->addAction("Show Gatherlyn"), &QAction::triggered, this, &CGatherlynDlg::ShowFromTray);
    connect(m_trayMenu->addAction("Exit"), &QAction::triggered, this, [this] {
        // The icon is hidden only if the user agreed to close; after a refusal it must stay, being
        // the way back to the window.
        if (ConfirmClose() && m_trayIcon)
            m_trayIcon->hide();
    });
    m_trayIcon->setContextMenu(m_trayMenu);
    m_trayIcon->setToolTip(tip);
    m_trayIcon->show();
    hide();
    m_inTray = true;
}

void CGatherlynDlg::ShowFromTray()
{
    if (m_trayMenu) {
        if (m_trayIcon)
            m_trayIcon->setContextMenu(nullptr);
        // This may run from the menu's own "Show" action, so the menu is detached from the icon
        // first and deleted later, once its signal has returned.
        m_trayMenu->deleteLater();
        m_trayMenu = nullptr;
    }
    if (m_trayIcon)
        m_trayIcon->hide();
    showNormal();
    raise();
    activateWindow();
    m_inTray = false;
}

// Returns true only when the collector has really been shut down. Any answer but yes leaves
// everything running, and so does a call before ready() is true.
bool CGatherlynDlg::ConfirmClose()
{
    if (!ready()) {
        promptMessage("Gatherlyn", "Can't close Gatherlyn while initialization.");
        return false;
    }
    if (promptQuestion("Warning", "Do you want to close Gatherlyn ?", PromptButtons::YesNo, PROMPT_NO,
                       PromptIcon::Warning) != PROMPT_YES)
        return false;
    Shutdown();
    done(QDialog::Accepted);
    return true;
}

// m_closing is set first, so later calls return at once and closeEvent lets the window close.
void CGatherlynDlg::Shutdown()
{
    if (m_closing)
        return;
    m_closing = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    AddLogLine("*** Closing Gatherlyn ***");
    // The closing line has to reach the list before m_pendingClosing is set, since lines added
    // after that are discarded.
    FlushPendingLog();
    {
        std::lock_guard lock(m_pendingLock);
        m_pendingClosing = true;
    }
    if (m_loop)
        m_loop->Shutdown();
    // The loop was given references to m_core and to this window, so it is destroyed here while
    // both still exist.
    m_loop.reset();
    QApplication::restoreOverrideCursor();
}

void CGatherlynDlg::OpenBufferSizeDialog()
{
    // The dialog is modal; Cancel leaves the size as it was.
    CBufferSizeDlg dialog(m_bufferSize, this);
    if (dialog.exec() == QDialog::Accepted)
        setBufferSize(dialog.bufferSize());
}

void CGatherlynDlg::OpenAbout()
{
    promptMessage("About Gatherlyn", "Gatherlyn Version 1.0", PromptIcon::Information);
}

void CGatherlynDlg::closeEvent(QCloseEvent* event)
{
    // The close box never ends the program: the window goes to the notification area. Without
    // one, it asks whether to close the collector.
    if (m_closing) {
        event->accept();
        return;
    }
    event->ignore();
    // Before the collector is ready, a close without a tray falls through to MinimizeToTray, which
    // keeps the window on screen and shows its Exit button.
    if (!hasTray() && ready()) {
        ConfirmClose();
        return;
    }
    MinimizeToTray();
}

// QDialog would close on accept and reject, which Enter and Escape can trigger; both are
// overridden to hide the window instead. ConfirmClose therefore calls done() directly.
void CGatherlynDlg::accept()
{
    MinimizeToTray();
}

void CGatherlynDlg::reject()
{
    MinimizeToTray();
}

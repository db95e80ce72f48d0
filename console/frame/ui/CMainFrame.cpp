// The main frame itself: menus, accelerators, the status bar and its clock,
// the toolbar slots and their buttons' states, the window's geometry, and
// the commands it carries out or forwards to the shown view.

#include "console/frame/ui/CMainFrame.h"

#include "console/frame/CommandIds.h"
#include "console/frame/CommandGate.h"
#include "console/frame/CommandRoutes.h"
#include "console/frame/MainStatus.h"
#include "console/frame/ModuleServices.h"
#include "console/frame/PilotdeskGUIApp.h"
#include "console/frame/SharedHelpers.h"
#include "console/frame/ToolbarCatalog.h"
#include "console/frame/ui/ActionCommand.h"
#include "console/frame/ui/CLeftView.h"
#include "console/frame/ui/CNavView.h"
#include "console/frame/ui/CPilotdeskGUIDoc.h"
#include "console/frame/ui/CPilotdeskGUIView.h"
#include "console/frame/ui/CXFormView.h"
#include "console/frame/ui/GotoBarTargets.h"
#include "console/frame/ui/PilotdeskShell.h"
#include "console/frame/ui/ToolbarIcons.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>

#include <ctime>

using namespace main_frame;

namespace {

// The frame that Instance returns: the constructor sets it, and the destructor clears it only if
// it still points to that same frame.
CMainFrame* g_mainFrame = nullptr;

std::map<int, std::function<void()>>& FrameCommands()
{
    // Built at first use, so a registration made during static initialisation in another file
    // already finds the map.
    static std::map<int, std::function<void()>> commands;
    return commands;
}

// Set on an action that UpdateCommandUI disabled: only those are enabled again
// by it (a view may disable a button of its own accord).
constexpr const char* kDisabledByUpdate = "tessDisabledByUpdate";

// The commands that a focused edit box can carry out when the shown view does not take them.
bool IsEditCommand(int id)
{
    return id == cmd::ID_EDIT_COPY || id == cmd::ID_EDIT_CUT || id == cmd::ID_EDIT_PASTE || id == cmd::ID_EDIT_UNDO;
}

// Disabling marks the action, and enabling acts on marked ones only. An action that is already off
// when it is to be disabled gets no mark, so a later call with true leaves it off.
void Offer(QAction* action, bool enabled)
{
    if (!enabled) {
        if (action->isEnabled()) {
            action->setEnabled(false);
            action->setProperty(kDisabledByUpdate, true);
        }
    } else if (action->property(kDisabledByUpdate).toBool()) {
        action->setProperty(kDisabledByUpdate, false);
        action->setEnabled(true);
    }
}

} // namespace

void RegisterFrameCommand(int commandId, std::function<void()> handler)
{
    // A second registration for the same id replaces the first. An empty handler counts as none,
    // since the lookups test the function as well as the entry.
    FrameCommands()[commandId] = std::move(handler);
}

CMainFrame* CMainFrame::Instance()
{
    return g_mainFrame;
}

CMainFrame::CMainFrame(PilotdeskShell* shell, QWidget* parent)
    : QMainWindow(parent)
    , m_shell(shell)
{
    // Set before anything is built, so that code reached during construction can already use
    // Instance.
    g_mainFrame = this;
    setObjectName(QStringLiteral("Tessaron"));
    setWindowTitle(QStringLiteral("Tessaron"));
    setWindowIcon(AppIcon());

    CreateMenuBar();
    for (int slot = 0; slot < 3; ++slot) {
        auto* bar = new QToolBar(this);
        bar->setObjectName(QStringLiteral("toolbarSlot%1").arg(slot));
        bar->setMovable(false);
        bar->setFloatable(false);
        bar->setIconSize(QSize(16, 15));
        // Only slot 2, the bar of the shown view, has texts beside its icons.
        bar->setToolButtonStyle(slot == 2 ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
        addToolBar(Qt::TopToolBarArea, bar);
        m_slots[slot] = bar;
    }
    CreateStatusBar();
    CreateAccelerators();

    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName(QStringLiteral("mainSplitter"));
    m_leftView = new CLeftView(this, m_splitter);
    m_rightPane = new QStackedWidget(m_splitter);
    m_rightPane->setObjectName(QStringLiteral("rightPane"));
    m_splitter->addWidget(m_leftView);
    m_splitter->addWidget(m_rightPane);
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({200, 800});
    setCentralWidget(m_splitter);
    // The document needs both panes, and the toolbar loads below need the document: filling slot 2
    // asks it for the current view.
    m_doc = std::make_unique<CPilotdeskGUIDoc>(m_rightPane, m_leftView);

    LoadToolBar(cmd::IDR_TB_NAVIGATION, nullptr, 0);
    LoadToolBar(cmd::IDR_TB_CONFIGURATION, nullptr, 1);
    LoadToolBar(cmd::IDR_TB_PLACEHOLDER, nullptr, 2);  // the placeholder button is removed again

    // Put into the pane directly and not through ShowItemView, so the tree's slot 0 holds no view
    // yet although it counts as the current one.
    auto* welcome = new CPilotdeskGUIView(m_rightPane);
    m_rightPane->addWidget(welcome);
    welcome->OnInitialUpdate();
    m_leftView->OnInitialUpdate();
    // Kept in a list so that the destructor can cut them before the child widgets go. They are
    // made after the welcome page is added, hence the explicit update that follows.
    m_commandUIConnections = {
        connect(m_rightPane, &QStackedWidget::currentChanged, this, [this] { UpdateCommandUI(); }),
        connect(qApp, &QApplication::focusChanged, this, [this] { UpdateCommandUI(); }),
    };
    UpdateCommandUI();

    auto* clock = new QTimer(this);
    clock->setObjectName(QStringLiteral("clockTimer"));
    connect(clock, &QTimer::timeout, this, &CMainFrame::OnClockTick);
    clock->start(1000);
    // One tick at once, or the date and time panes would stay empty for the first second.
    OnClockTick();
}

CMainFrame::~CMainFrame()
{
    // The children go after this body: their focus and page changes find no frame to update.
    for (const QMetaObject::Connection& c : m_commandUIConnections)
        disconnect(c);
    if (g_mainFrame == this)
        g_mainFrame = nullptr;
}

// The id is kept as a property too, for the code that starts from an action and needs its command.
// The owner is the action's parent and deletes it.
QAction* CMainFrame::AddCommandAction(QWidget* owner, int commandId, const QString& text)
{
    auto* action = new QAction(text, owner);
    action->setProperty(kCommandProperty, commandId);
    connect(action, &QAction::triggered, this, [this, commandId] { OnCommand(commandId); });
    return action;
}

void CMainFrame::CreateMenuBar()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("menuBar"));
    auto add = [&](QMenu* menu, int id, const QString& text) {
        QAction* a = AddCommandAction(menu, id, text);
        menu->addAction(a);
        // Only menu actions are recorded here; a toolbar button or shortcut for the same command
        // is a separate action with its own state.
        m_menuActions[id] = a;
        return a;
    };
    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    QMenu* archive = file->addMenu(QStringLiteral("&Archive"));
    add(archive, cmd::ID_ARCHIVE_CONFIGURATION, QStringLiteral("&Configuration "));
    add(archive, cmd::ID_ARCHIVE_HISTORY, QStringLiteral("&History"));
    QMenu* restore = file->addMenu(QStringLiteral("&Restore"));
    add(restore, cmd::ID_RESTORE_CONFIGURATION, QStringLiteral("&Configuration"));
    // The entry is created disabled, and UpdateCommandUI does not go over the menu actions.
    add(restore, cmd::ID_RESTORE_HISTORY, QStringLiteral("&History"))->setEnabled(false);
    QAction* importExport = add(file, cmd::ID_IMPORT_EXPORT, QStringLiteral("&Import/Export"));
    // The import/export dialog belongs to the administration module: offered
    // only once that module has registered it.
    connect(file, &QMenu::aboutToShow, importExport, [importExport] {
        auto it = FrameCommands().find(cmd::ID_IMPORT_EXPORT);
        importExport->setEnabled(it != FrameCommands().end() && it->second);
    });
    file->addSeparator();
    add(file, cmd::ID_APP_EXIT, QStringLiteral("E&xit"));
    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    add(help, cmd::ID_HELP_CONTENTS, QStringLiteral("&Contents and Index"));
    add(help, cmd::ID_APP_ABOUT, QStringLiteral("&About Tessaron"));
}

void CMainFrame::CreateAccelerators()
{
    struct Accel {
        int id;
        std::initializer_list<QKeySequence> keys;
    };
    const Accel accels[] = {
        {cmd::ID_EDIT_COPY, {QKeySequence(Qt::CTRL | Qt::Key_C), QKeySequence(Qt::CTRL | Qt::Key_Insert)}},
        {cmd::ID_EDIT_CUT, {QKeySequence(Qt::CTRL | Qt::Key_X), QKeySequence(Qt::SHIFT | Qt::Key_Delete)}},
        {cmd::ID_EDIT_PASTE, {QKeySequence(Qt::CTRL | Qt::Key_V), QKeySequence(Qt::SHIFT | Qt::Key_Insert)}},
        {cmd::ID_EDIT_UNDO, {QKeySequence(Qt::CTRL | Qt::Key_Z), QKeySequence(Qt::ALT | Qt::Key_Backspace)}},
        {cmd::ID_FIND_IN_FILE, {QKeySequence(Qt::CTRL | Qt::Key_F)}},
        {cmd::ID_GOTO_LINE, {QKeySequence(Qt::CTRL | Qt::Key_G)}},
        {cmd::ID_FIND_NEXT_KEY, {QKeySequence(Qt::Key_F3)}},
        {cmd::ID_FIND_PREV_KEY, {QKeySequence(Qt::SHIFT | Qt::Key_F3)}},
        {cmd::ID_CONTEXT_HELP, {QKeySequence(Qt::Key_F1)}},
        {cmd::ID_NEXT_PANE, {QKeySequence(Qt::Key_F6)}},
        {cmd::ID_PREV_PANE, {QKeySequence(Qt::SHIFT | Qt::Key_F6)}},
    };
    for (const auto& a : accels) {
        QAction* action = AddCommandAction(this, a.id, QString());
        action->setShortcuts(QList<QKeySequence>(a.keys));
        // The shortcuts work while the frame's window is active, not in a separate dialog window.
        action->setShortcutContext(Qt::WindowShortcut);
        // Added to the frame itself, which is how UpdateCommandUI finds them through actions().
        addAction(action);
    }
}

void CMainFrame::CreateStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("statusBar"));
    for (int i = 0; i < 4; ++i) {
        auto* label = new QLabel(bar);
        label->setObjectName(QStringLiteral("statusPane%1").arg(i));
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        label->setContentsMargins(4, 0, 4, 0);
        label->setTextFormat(Qt::PlainText);
        // Pane 0 has the stretch and takes the width that the fixed panes leave.
        bar->addWidget(label, i == 0 ? 1 : 0);
        m_panes[i] = label;
    }
    // Must follow the loop, as the widths are measured with the font of pane 2.
    LayoutStatusPanes();
}

void CMainFrame::LayoutStatusPanes()
{
    // Pane edges at w-400, w-215 and w-50: panes 1 to 3 keep their widths,
    // pane 2 grows when the date does not fit.
    const QFontMetrics fm(m_panes[2]->font());
    m_panes[1]->setFixedWidth(185);
    // Measured with a long sample date: if it needs 180 pixels the pane becomes 192, if it needs
    // 140 the minimum of 165 holds.
    m_panes[2]->setFixedWidth(std::max(165, fm.horizontalAdvance(QStringLiteral("Wednesday 30 September 2099")) + 12));
    m_panes[3]->setFixedWidth(std::max(50, fm.horizontalAdvance(QStringLiteral("00:00")) + 14));
}

void CMainFrame::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    LayoutStatusPanes();
}

void CMainFrame::OnClockTick()
{
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char date[128];
    char time[32];
    // The day has two digits, so the third of a month reads 03; the time is in 24 hours, as in
    // 09:05.
    std::strftime(date, sizeof date, "%A %d %B %Y", &tm);
    std::strftime(time, sizeof time, "%H:%M", &tm);
    SetStatusText(date, 2);
    SetStatusText(time, 3);
}

void CMainFrame::SetStatusText(const std::string& text, int pane, int style)
{
    (void)style;
    // A pane outside 0 to 3, or one not created yet, is ignored without a word.
    if (pane < 0 || pane > 3 || !m_panes[pane])
        return;
    m_panes[pane]->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

QString CMainFrame::StatusText(int pane) const
{
    return (pane >= 0 && pane < 4 && m_panes[pane]) ? m_panes[pane]->text() : QString();
}

QToolBar* CMainFrame::ToolBarSlot(int slot) const
{
    return (slot >= 0 && slot < 3) ? m_slots[slot] : nullptr;
}

QAction* CMainFrame::ToolbarAction(int slot, int commandId) const
{
    QToolBar* bar = ToolBarSlot(slot);
    if (!bar)
        return nullptr;
    // The id is compared first and separators are then left out, so asking for id 0 does not
    // return one.
    for (QAction* a : bar->actions())
        if (CommandOf(a) == commandId && !a->isSeparator())
            return a;
    return nullptr;
}

QAction* CMainFrame::MenuAction(int commandId) const
{
    auto it = m_menuActions.find(commandId);
    return it == m_menuActions.end() ? nullptr : it->second;
}

CNavView* CMainFrame::RightView() const
{
    return m_doc ? m_doc->CurrentView() : nullptr;
}

void CMainFrame::DisableNavButton(int index)
{
    QToolBar* bar = m_slots[0];
    // Index 0 is Back; any other value means Forward.
    const int id = index == 0 ? cmd::ID_NAV_BACK : cmd::ID_NAV_FORWARD;
    if (QAction* a = ToolbarAction(0, id)) {
        // The button is off until the event loop runs the zero timer. The QPointer covers an
        // action deleted in between by a toolbar reload, and the bar as context drops the timer if
        // the bar itself goes.
        a->setEnabled(false);
        // The idle-time update enables every button whose command has a handler.
        QTimer::singleShot(0, bar, [a = QPointer<QAction>(a)] {
            if (a)
                a->setEnabled(true);
        });
    }
}

void CMainFrame::RaiseWindow()
{
    // Restoring is limited to a minimised window, because showNormal would also undo a maximised
    // one.
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
}

namespace {
constexpr const char* kGeometryValue = "MainWindowGeometry";
} // namespace

QRect CMainFrame::StartGeometry(const std::string& kept, const QRect& available)
{
    int x = 0, y = 0, w = 0, h = 0;
    char end = 0;
    // The count must be exactly 4: the extra %c catches anything after the height. "10,20,800,600"
    // is taken; "10,20,800,600x" counts 5 and "10,20,800" counts 3, and both fall back to the
    // available area, as does a size below 200 by 150.
    if (std::sscanf(kept.c_str(), "%d,%d,%d,%d%c", &x, &y, &w, &h, &end) == 4 && w >= 200 && h >= 150) {
        const QRect r(x, y, w, h);
        // The kept rectangle must overlap the screen, so a window last used on a monitor that is
        // gone does not open out of sight. With no screen area known it is taken unchecked.
        if (available.isEmpty() || available.intersects(r))
            return r;
    }
    return available;
}

bool CMainFrame::MaximiseIgnored(const QRect& geometry, const QRect& available)
{
    // The margins allow for the title bar and borders, which geometry() leaves out. On an area of
    // 1920 by 1080 the request counts as ignored below a width of 1856 or a height of 984.
    return !available.isEmpty() &&
           (geometry.width() < available.width() - 64 || geometry.height() < available.height() - 96);
}

void CMainFrame::ShowAtStart()
{
    const QScreen* shown = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
    const QRect available = shown != nullptr ? shown->availableGeometry() : QRect();
    const QRect start = StartGeometry(ReadProgramRegString(kGeometryValue), available);
    // Set before maximising, so that this is the rectangle the window returns to when the user
    // restores it.
    if (!start.isEmpty())
        setGeometry(start);
    showMaximized();
    // A window manager maximises the window soon after it is mapped; without
    // one the request stays unanswered and the window would keep its size.
    QTimer::singleShot(750, this, [this] {
        const QScreen* s = screen();
        // The window may have been minimised or made full screen while the timer ran; it is then
        // left alone.
        if (s == nullptr || isMinimized() || isFullScreen())
            return;
        const QRect area = s->availableGeometry();
        if (MaximiseIgnored(geometry(), area))
            setGeometry(area);
    });
}

void CMainFrame::SaveWindowGeometry() const
{
    // For a maximised window the normal geometry is kept, not the screen-filling one; the plain
    // geometry serves when no valid normal one exists.
    const QRect r = normalGeometry().isValid() ? normalGeometry() : geometry();
    if (r.width() <= 0 || r.height() <= 0)
        return;
    // Written as "x,y,w,h" with nothing after it, the one form StartGeometry accepts.
    WriteProgramRegString(kGeometryValue, std::to_string(r.x()) + "," + std::to_string(r.y()) + "," +
                                              std::to_string(r.width()) + "," + std::to_string(r.height()));
}

void CMainFrame::DestroyGotoBoxes()
{
    // Boxes that do not exist are null here, and deleting null does nothing.
    for (QWidget* w : {static_cast<QWidget*>(m_logGotoBox.data()), static_cast<QWidget*>(m_logFindBox.data()),
                       static_cast<QWidget*>(m_chartModeBox.data()), static_cast<QWidget*>(m_chartGraphBox.data()),
                       static_cast<QWidget*>(m_valueLabel.data())})
        delete w;
}

void CMainFrame::FillToolbar(QToolBar* bar, int toolbarId, const char* buttonTexts, int growth)
{
    (void)growth;
    // actions() returns a copy of the list, so removing from the bar does not disturb the loop.
    // Only actions whose parent is the bar are deleted; others belong to someone else.
    for (QAction* a : bar->actions()) {
        bar->removeAction(a);
        if (a->parent() == bar)
            delete a;
    }
    const ToolbarResource* res = FindToolbarResource(toolbarId);
    // An id without a resource leaves the bar empty, with the old buttons already gone.
    if (!res)
        return;
    // Texts go by position, and separators count as positions: with buttons A, separator, B, the
    // text of B is the third one. Missing texts at the end leave the button without a text.
    const auto texts = SplitButtonTexts(buttonTexts);
    for (size_t i = 0; i < res->buttons.size(); ++i) {
        const int id = res->buttons[i];
        if (id == 0) {
            // The id 0 lets UpdateCommandUI skip the separator.
            bar->addSeparator()->setProperty(kCommandProperty, 0);
            continue;
        }
        QAction* a = AddCommandAction(bar, id, i < texts.size() ? QString::fromUtf8(texts[i]) : QString());
        a->setIcon(CommandIcon(id));
        if (auto tip = ::GetTooltipText(id))
            a->setToolTip(QString::fromUtf8(tip->data(), static_cast<qsizetype>(tip->size())));
        bar->addAction(a);
        // Tooltip requests of the button come to the frame first.
        if (QWidget* button = bar->widgetForAction(a))
            button->installEventFilter(this);
    }
    // Only slot 2 depends on the shown view, so new buttons there need their state at once; the
    // bars of slots 0 and 1 are not touched by the update.
    if (bar == m_slots[2])
        UpdateCommandUI();
}

void CMainFrame::UpdateCommandUI()
{
    const CNavView* view = RightView();
    const auto offer = [view](QAction* a) {
        const int id = CommandOf(a);
        if (id == 0 || a->isSeparator())
            return;
        // Without a view everything is offered, apart from the further test for edit commands.
        bool enabled = !view || view->IsCommandEnabled(id);
        // An edit command must be allowed by the view and also pass RunEditCommandOnFocus, called
        // here with true; OnCommand calls it without that argument to carry the command out.
        if (IsEditCommand(id))
            enabled = enabled && RunEditCommandOnFocus(id, true);
        Offer(a, enabled);
    };
    if (QToolBar* bar = m_slots[2])
        for (QAction* a : bar->actions())
            offer(a);
    // These are the accelerators: a disabled action does not react to its shortcut either.
    for (QAction* a : actions())
        offer(a);
    // The log goto box runs its choice at once: offered as the view offers it.
    if (m_logGotoBox)
        m_logGotoBox->setEnabled(!view || view->IsCommandEnabled(m_logGotoBoxId));
}

QToolBar* CMainFrame::LoadToolBar(int toolbarId, const char* buttonTexts, int slot)
{
    QToolBar* bar = ToolBarSlot(slot);
    if (!bar)
        return nullptr;
    // The boxes go at every load, whichever slot it is for, and before the bar is cleared.
    DestroyGotoBoxes();
    if (toolbarId == 0) {
        FillToolbar(bar, 0, nullptr, 0);
        return nullptr;
    }
    // The result tells whether the toolbar is known: an unknown id still empties the bar but
    // returns null. The placeholder's bar is returned although it has been emptied again.
    const bool exists = FindToolbarResource(toolbarId) != nullptr;
    FillToolbar(bar, toolbarId, buttonTexts, 0);
    if (toolbarId == cmd::IDR_TB_PLACEHOLDER)
        FillToolbar(bar, 0, nullptr, 0);  // the placeholder button goes again
    return exists ? bar : nullptr;
}

bool CMainFrame::GetTooltipText(int commandId, QString* text)
{
    auto tip = ::GetTooltipText(commandId);
    if (!tip)
        return false;
    const std::string s(*tip);
    // The tooltip is cut to 79 characters while status pane 0 gets the full text. A null text
    // pointer asks for the status line alone.
    if (text)
        *text = QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())).left(79);
    SetMainStatusText(s, 0, 0);
    return true;
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* button = qobject_cast<QToolButton*>(watched);
        // Only buttons lying directly in one of the three bars are served; other watched widgets
        // fall through to the base class.
        if (button && button->defaultAction() && m_slots[0] && (button->parent() == m_slots[0] ||
                                                                button->parent() == m_slots[1] ||
                                                                button->parent() == m_slots[2])) {
            QString text;
            if (GetTooltipText(CommandOf(button->defaultAction()), &text)) {
                QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text, button);
                // True ends the event here, so Qt does not put its own tooltip over this one.
                return true;
            }
            return false;  // the default tooltip
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    // A handler that returns false keeps the window open; without a handler the close goes ahead.
    if (m_closeHandler && !m_closeHandler()) {
        event->ignore();
        return;
    }
    event->accept();
}

void CMainFrame::OnCommand(int commandId)
{
    // The order decides who gets a command: the frame and shell first, then the route table, then
    // the shown view, and last the focused edit box.
    if (HandleFrameCommand(commandId))
        return;
    CNavView* view = RightView();
    if (const CommandRoute* route = FindCommandRoute(commandId)) {
        RouteEnvironment env;
        // Walks from the tree's root map to "Gateway_List" and on to the named gateway, and asks
        // it for the right of the current profile. Any missing step gives level 0.
        env.gatewayLevel = [](const std::string& name) -> int {
            if (!g_environmentTree || !HasApp())
                return 0;
            auto* envMap = g_environmentTree->smp_map();
            if (!envMap)
                return 0;
            auto list = envMap->find("Gateway_List");
            if (list == envMap->end() || !list->second->smp_map())
                return 0;
            auto gw = list->second->smp_map()->find(name);
            if (gw == list->second->smp_map()->end())
                return 0;
            return gw->second->get_right(theApp().m_profile);
        };
        env.addHistory = [](int action, const char* module, const std::string& item) {
            if (HasApp() && theApp().m_history)
                theApp().m_history->AddEntry(action, module, item.c_str());
        };
        env.graphBoxText = [this] {
            // Read when the route asks for it, since the box goes with each toolbar load; no box
            // gives an empty text.
            return m_chartGraphBox ? m_chartGraphBox->currentText().toStdString() : std::string();
        };
        env.frameHook = [](int id) {
            auto it = FrameCommands().find(id);
            // False tells the route that no module has registered a handler for this id.
            if (it == FrameCommands().end() || !it->second)
                return false;
            it->second();
            return true;
        };
        env.refuse = [](int id, const std::string& object) { return RefuseCommand(id, object); };
        ExecuteCommandRoute(*route, view, env);
        // A command with a route ends here whatever the route did, so it does not reach the view a
        // second time below.
        return;
    }
    // Commands the frame does not map (the edit commands of the accelerators)
    // are offered to the shown view, after the same rights check; an edit command that it
    // leaves goes to the focused edit box.
    if (view && RefuseCommand(commandId, view->CommandObject(commandId)))
        return;
    // With no view the command counts as not taken, so the edit commands still reach a focused
    // edit box.
    const bool taken = view && view->OnRoutedCommand(commandId, {});
    if (!taken && IsEditCommand(commandId))
        RunEditCommandOnFocus(commandId);
}

// True means the command is finished; false lets OnCommand go on to the routes and the view.
bool CMainFrame::HandleFrameCommand(int id)
{
    switch (id) {
    case cmd::ID_NAV_BACK:
        m_leftView->GoBack();
        return true;
    case cmd::ID_NAV_FORWARD:
        m_leftView->GoForward();
        return true;
    case cmd::ID_REFRESH_COLLECTORS:
        CallHook(Modules().wakePoller);
        return true;
    case cmd::ID_NEXT_PANE:
    case cmd::ID_PREV_PANE:
        // With two panes, next and previous are the same move: from the tree to the view, and from
        // anywhere else back to the tree.
        if (m_leftView->hasFocus() && RightView())
            RightView()->setFocus();
        else
            m_leftView->setFocus();
        return true;
    case cmd::ID_LOG_GOTO:
        OnLogGoto();
        return true;
    case cmd::ID_GOTO_LINE:
        // A view showing lines of its own (a result tab included) goes to a line its own way;
        // the filter view's log takes the goto bar's choice.
        if (RightView() == nullptr)
            return true;
        // The view is asked before the goto bar, so its own way of going to a line has precedence.
        if (RightView()->OnRoutedCommand(id, std::string()))
            return true;
        // A view without a log goto gives the command back to OnCommand.
        if (!dynamic_cast<ILogGotoTarget*>(RightView()))
            return false;
        OnLogGoto();
        return true;
    case cmd::ID_LOG_FIND:
        OnLogFind();
        return true;
    case cmd::ID_CHART_GOTO:
        OnChartGoto();
        return true;
    case cmd::ID_CHART_MODE_BOX:
        OnChartModeChange();
        return true;
    case cmd::ID_CHART_GRAPH_BOX:
        OnChartGraphChange();
        return true;
    case cmd::ID_CHART_VALUE:
        OnChartFindValue();
        return true;
    default:
        break;
    }
    // The ids of the two log boxes are members set at run time, so they cannot be cases of the
    // switch. They count only while their box exists.
    if (m_logGotoBox && id == m_logGotoBoxId) {
        OnLogGoto();
        return true;
    }
    if (m_logFindBox && id == m_logFindBoxId) {
        OnLogFind();
        return true;
    }
    // The shell is asked after the frame's own commands and before the import/export handler, so
    // it can take that command itself.
    if (m_shell && m_shell->OnShellCommand(id))
        return true;
    if (id == cmd::ID_IMPORT_EXPORT) {
        auto it = FrameCommands().find(id);
        if (it != FrameCommands().end() && it->second)
            it->second();
        // Reported as handled even when no handler is registered, so the command goes no further.
        return true;
    }
    return false;
}

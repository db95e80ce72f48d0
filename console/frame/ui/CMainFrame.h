#pragma once
// CMainFrame: the console's only top-level window. From top to bottom: the
// menu bar, the three toolbar slots (0 back/forward, 1 configuration, 2 the
// shown view's toolbar), a splitter with the navigation tree and the current
// view, and a status bar of four panes with a one-second clock. Every toolbar
// button, accelerator and menu command reaches OnCommand, which carries out
// the frame's own commands and forwards the rest to the shown view.
// UI thread only (SetMainStatusText reaches it from other threads).

#include <QComboBox>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QRect>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>

class CLeftView;
class CNavView;
class CPilotdeskGUIDoc;
class PilotdeskShell;
class QSplitter;
class QStackedWidget;
class QToolBar;

// Commands that a module carries out at frame level, with no view involved
// ("Profile" of the chart list, the Import/Export dialog): installed at start-up.
void RegisterFrameCommand(int commandId, std::function<void()> handler);

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    explicit CMainFrame(PilotdeskShell* shell = nullptr, QWidget* parent = nullptr);
    ~CMainFrame() override;

    // The main window of the console, null when there is none.
    static CMainFrame* Instance();

    // Loads a toolbar resource into a slot (0, 1 or 2) with its images and the
    // button texts of a double-NUL list (or none). Toolbar 0 empties the slot;
    // toolbar 128 leaves it empty. Every load removes the goto-bar boxes.
    // Returns the slot's toolbar, or null when the resource does not exist or
    // toolbarId is 0.
    QToolBar* LoadToolBar(int toolbarId, const char* buttonTexts, int slot);
    // Text of a status pane (0: shown item / tooltip, 1: last history entry,
    // 2: date, 3: time).
    void SetStatusText(const std::string& text, int pane, int style = 0);
    QString StatusText(int pane) const;
    // Tooltip of a toolbar command from the frame's table; a hit is also shown
    // in status pane 0. False for an id without a text.
    bool GetTooltipText(int commandId, QString* text);

    // Entry point of every command.
    void OnCommand(int commandId);
    // Offers the buttons of the view toolbar (slot 2) and the accelerators
    // enabled or disabled as the shown view's IsCommandEnabled answers; Copy,
    // Cut, Paste and Undo are offered only while an edit box has the focus.
    // Runs after every toolbar load, view change and focus change.
    void UpdateCommandUI();

    CLeftView* LeftView() const { return m_leftView; }
    CPilotdeskGUIDoc& Document() const { return *m_doc; }
    QStackedWidget* RightPane() const { return m_rightPane; }
    CNavView* RightView() const;
    QSplitter* Splitter() const { return m_splitter; }
    QToolBar* ToolBarSlot(int slot) const;
    // The action of a command in a toolbar slot, null when absent.
    QAction* ToolbarAction(int slot, int commandId) const;
    // The menu bar's action of a command.
    QAction* MenuAction(int commandId) const;
    // Disables button 0 or 1 of slot 0 until the next idle update.
    void DisableNavButton(int index);
    // Brings the window to the front, restored when minimised.
    void RaiseWindow();
    // Shows the window at start-up: maximised, over the normal geometry kept
    // in the user settings ("MainWindowGeometry"). Where the window system
    // ignores the maximising (no window manager) the window takes the
    // screen's available geometry instead.
    void ShowAtStart();
    // Keeps the window's normal geometry in the user settings.
    void SaveWindowGeometry() const;
    // The normal geometry to start with: the kept one ("x,y,width,height")
    // when it is at least 200 by 150 pixels and lies on the available area,
    // else that area.
    static QRect StartGeometry(const std::string& kept, const QRect& available);
    // Whether a window of `geometry`, asked to be maximised, was left at its
    // size by the window system: smaller than the available area by more
    // than the frame a window manager would draw.
    static bool MaximiseIgnored(const QRect& geometry, const QRect& available);
    // Runs at every close request; false keeps the window open.
    void SetCloseHandler(std::function<bool()> handler) { m_closeHandler = std::move(handler); }

    // Goto and find bars of the filter view and the chart window.
    bool SetupLogGotoBar(int toolbarId, const char* buttonTexts, int gotoBoxId, int findBoxId);
    bool SetupChartGotoBar(int toolbarId, const char* buttonTexts);
    QComboBox* LogGotoBox() const { return m_logGotoBox; }
    QComboBox* LogFindBox() const { return m_logFindBox; }
    QComboBox* ChartModeBox() const { return m_chartModeBox; }
    QComboBox* ChartGraphBox() const { return m_chartGraphBox; }
    QLabel* ValueLabel() const { return m_valueLabel; }

    // Chart operations that the chart window's menus call back.
    void ChartListNew();
    void ChartListDelete();
    void ChartSave();
    void ChartSaveAs();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void CreateMenuBar();
    void CreateAccelerators();
    void CreateStatusBar();
    void OnClockTick();
    void LayoutStatusPanes();
    bool HandleFrameCommand(int commandId);
    void DestroyGotoBoxes();
    void FillToolbar(QToolBar* bar, int toolbarId, const char* buttonTexts, int growth);
    QAction* AddCommandAction(QWidget* owner, int commandId, const QString& text);

    // Goto and find bars.
    void OnLogGoto();
    void OnLogFind();
    void OnChartModeChange();
    void OnChartGraphChange();
    void OnChartGoto();
    void OnChartFindValue();
    QComboBox* MakeBarBox(QToolBar* bar, int commandId, int width, int boxId);

    PilotdeskShell* m_shell;
    QSplitter* m_splitter;
    CLeftView* m_leftView;
    QStackedWidget* m_rightPane;
    std::unique_ptr<CPilotdeskGUIDoc> m_doc;
    std::array<QToolBar*, 3> m_slots{};
    std::array<QLabel*, 4> m_panes{};
    std::map<int, QAction*> m_menuActions;
    QPointer<QComboBox> m_logGotoBox;
    QPointer<QComboBox> m_logFindBox;
    QPointer<QComboBox> m_chartModeBox;
    QPointer<QComboBox> m_chartGraphBox;
    QPointer<QLabel> m_valueLabel;
    int m_logGotoBoxId = 0;
    int m_logFindBoxId = 0;
    std::function<bool()> m_closeHandler;
    std::array<QMetaObject::Connection, 2> m_commandUIConnections;
};

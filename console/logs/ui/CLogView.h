#pragma once
// CLogView: the filter-definition view ("Filters"). Tab 0 "List " lists the
// stored log formats ("filters") by equipment type and alias with the filter
// commands; tab 1 "Define " shows the log file block by block (1000 lines),
// the picked line in its strip with the span selection, and the fields of the
// format being defined; further tabs show the results of runs.
//
// The logic lives in the engines: LogBlockReader (blocks of the log),
// LogFind (criteria and searches), SpanSelection (mouse rules), FilterList
// (listing and save rules), FilterEditor (field pool, fields list). The view
// presents them and drives them; long reads (End, Line, Find across blocks)
// run on a worker behind a wait dialog while the list shows a copy of the block.
//
// Result tabs and the Apply command belong to the apply loop, which plugs in
// through ResultHooks: Apply (command 10426, the hidden button 1087, the
// filter list's Apply) calls hooks.apply; AddResultTab adds a tab whose run id
// is kept in RunIds() (result tab k holds element k - 2); choosing a result
// tab calls hooks.tabSelected after the result toolbar 279 is loaded; the
// result commands (32851, 32854, 32855, 32856, 32857, 32936, 32940) and the
// result buttons go to hooks.resultCommand.
// GUI thread only.

#include "console/filters/FilterEditor.h"
#include "console/frame/ui/CXFormView.h"
#include "console/frame/ui/GotoBarTargets.h"
#include "console/logs/LogBlockReader.h"
#include "console/logs/LogFind.h"
#include "common/platform/SettingsStore.h"

#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CLogFindDlg;
class FieldListModel;
class HitLineListCtrl;
class LogBlockModel;
class PickedLineStrip;
class QComboBox;
class QLabel;
class QPushButton;
class QScrollBar;
class QTabBar;
class QTableView;
class QTreeWidget;

class CLogView : public CXFormView, public ILogGotoTarget {
    Q_OBJECT
public:
    // Control ids of the view's template.
    enum : int {
        IDC_TAB = 1098, IDC_FILTER_LIST = 1078, IDC_LOG_LIST = 1075, IDC_FIELD_LIST = 1073, IDC_FILTER_COMBO = 1108,
        IDC_COMBO_LABEL = 1201, IDC_SCROLL = 1089, IDC_PICK_LINE = 1090, IDC_PREDEF = 1076, IDC_ADD_FIELD = 1082,
        IDC_MODIFY_FIELD = 1083, IDC_REMOVE_FIELD = 1084, IDC_CLEAR_ALL = 1085, IDC_SAVE_FILTER = 1086,
        IDC_APPLY = 1087, IDC_MATCHED = 1618, IDC_UNMATCHED = 1617, IDC_ALL_LINES = 1615, IDC_DATA_MAPPING = 1632,
        IDC_SUMMARY = 1633, IDC_VIEW_GRAPH = 1616, IDC_HIT_LINES = 1614,
    };
    // Filter commands (toolbar 10270 and menu 212).
    enum : int { ID_FILTER_NEW = 32796, ID_FILTER_EDIT = 32798, ID_FILTER_DELETE = 32797, ID_FILTER_APPLY = 32951,
                 ID_FILTER_INFO = 32960 };

    struct ResultHooks {
        // Apply a stored filter (full name) or, with an empty name, the edited one.
        std::function<void(CLogView& view, const std::string& fullName)> apply;
        // A result tab (index >= 2) became current.
        std::function<void(CLogView& view, int tab)> tabSelected;
        // A result command or result button (its id); true when handled.
        std::function<bool(CLogView& view, int command)> resultCommand;
        // The view is being destroyed: results are released.
        std::function<void(CLogView& view)> destroyed;
    };
    static void SetResultHooks(ResultHooks hooks);
    // The one view, null when none exists (the configuration refreshes its filter list through it).
    static CLogView* Instance();
    // The configuration renamed or retyped aliases or filters: the view (when
    // it exists) refills its list and returns to tab 0 at its next tab change.
    static void RefillFromConfiguration();

    explicit CLogView(QWidget* parent = nullptr);
    ~CLogView() override;

    // CNavView
    void OnInitialUpdate() override;
    void OnUpdate() override;
    void SelectTab(int index) override;
    bool OnRoutedCommand(int op, const std::string& arg) override;
    // Goto (10204), its box (10392) and Ctrl+G (10308) need an open log.
    bool IsCommandEnabled(int commandId) const override;

    // ILogGotoTarget
    void GotoFirstBlock() override;
    void GotoLastBlock() override;
    void OnGotoLine() override;
    void GotoPreviousBlock() override;
    void GotoNextBlock(int count) override;
    int CurrentTab() const override { return m_curTab; }
    void OnFindInFile() override;
    void FocusLogList() override;
    bool FindNextInFile() override;
    bool FindPreviousInFile() override;

    // ---- log file ----
    bool OnOpenLogFile(bool noDialog);
    bool OpenLogFile(const std::string& path);

    // ---- tabs and layout ----
    void OnSelchangeTab();
    void RedrawPickedLine();
    void DrawPickedLine();
    void OnHScroll(int code, int thumb);
    int AddResultTab(const QString& title, int32_t runId);
    void RemoveResultTab(int tab);
    std::vector<int32_t>& RunIds() { return m_runIds; }
    int TabCount() const;
    void SetReturnToList() { m_returnToList = true; }

    // ---- filter list ----
    void FillFilterList(int row);
    void OnFilterCommand(int command);
    void EditFilter(const std::string& fullName);
    void DeleteFilter(const std::string& fullName, int row);
    void OnSaveFilter();
    void ApplyFilter(const std::string& fullName);
    void OnFilterColumnClick(int column);

    // ---- field definition ----
    void OnPickLine();
    void OnAddField();
    void OnModifyField();
    void OnRemoveField();
    void OnClearAll();
    void OnPredefFields();
    void PredefineFields();
    void ClearFields(bool resetLine);
    void RefreshFieldList();
    // Whether the Define page holds a format with fields that differs from what was last loaded,
    // saved or cleared there (a format being composed, not saved as it stands).
    bool IsComposingFormat() const;
    // The name the composed format goes by, for a question ("[New Format]" before it has one).
    std::string ComposedFormatName() const;
    // Whether the composed format may be replaced by `replacement` (words for a person): true at
    // once when none is being composed, else the answer to a question naming both.
    bool MayReplaceComposedFormat(const std::string& replacement);
    // Takes what the Define page holds now as saved (after a load, a save, a clear).
    void NoteFormatTaken();

    // ---- parts, for tests and the apply loop ----
    LogBlockReader& Reader() { return m_reader; }
    FilterEditor& Editor() { return m_editor; }
    static FindCriteria& Criteria();
    FindHistory* History() const { return m_history.get(); }
    QTabBar* TabBar() const { return m_tabBar; }
    QTreeWidget* FilterListCtrl() const { return m_filterList; }
    QTableView* LogList() const { return m_logList; }
    LogBlockModel* LogModel() const { return m_logModel; }
    QTableView* FieldList() const { return m_fieldList; }
    FieldListModel* FieldModel() const { return m_fieldModel; }
    QComboBox* FilterCombo() const { return m_filterCombo; }
    // Which lines of how many the log list holds ("lines 1001–2000 of 2,800"),
    // and what is odd in the log's line ends or text ("(CRs without LF do not
    // end lines)", "(UTF-16 log read as bytes)"), said at length in its tooltip.
    QLabel* LoadedLinesLabel() const { return m_loadedLines; }
    PickedLineStrip* Strip() const { return m_strip; }
    QScrollBar* ScrollBar() const { return m_scroll; }
    QPushButton* Button(int id) const;
    HitLineListCtrl* HitLines() const { return m_hitLines; }
    void SetFieldResultList(QWidget* list) { m_fieldResults = list; }
    QWidget* FieldResultList() const { return m_fieldResults; }
    CLogFindDlg* FindDialog() const;
    int SelectedLogRow() const;
    int LastHitRow() const { return m_lastHit; }
    int RememberedRow() const { return m_rememberedRow; }
    int ScrollPosition() const { return m_scrollPos; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    void LayoutDefinePage(int width, int height);
    // Clear All offered only while there is something to clear.
    void UpdateClearAll();
    // The Define page read-only or editable again, as the profile's rights on the format shown
    // give it (a new format: its rights on the list of formats). Read-only, its field commands
    // are disabled and do nothing, the line "readOnlyReason" says why; the log is browsed, chosen
    // and applied as before.
    void UpdateDefineRights();
    void ShowBlock(int selectRow, bool focus);
    // The reader's block into the log list, and the loaded-lines label.
    void SetLogRows();
    // The log's line column as wide as the widest line shown so far (the rows in view), at
    // least the list's room: a long line scrolls sideways.
    void FitLogLineColumn();
    // Looks at the line ends and the text of the log just loaded (its first
    // and last 64 KiB), for the loaded-lines label.
    void NoteLogText();
    void SelectLogRow(int row, bool focus);
    void ShowFindResult(const struct FindResult& result, QWidget* owner);
    void OnFilterListContextMenu(const QPoint& pos);
    bool FieldDialog(FieldDef& record, bool isNew);
    void SetDefineControlsVisible(bool visible);
    bool RunLongRead(const QString& title, const std::function<void(std::stop_token, std::atomic<int>&)>& work);
    bool ResultCommand(int command);

    // Engines.
    LogBlockReader m_reader;
    std::string m_logTextNote;       // LineEndsBrief of the log shown; empty when nothing is odd
    std::string m_logTextSentences;  // the same at length
    FilterEditor m_editor;
    SettingsStore m_settings;
    std::unique_ptr<FindHistory> m_history;

    // Controls.
    QTabBar* m_tabBar = nullptr;
    QTreeWidget* m_filterList = nullptr;
    QTableView* m_logList = nullptr;
    int m_widestLogLine = 0;  // the widest line measured since the rows were set
    LogBlockModel* m_logModel = nullptr;
    QTableView* m_fieldList = nullptr;
    FieldListModel* m_fieldModel = nullptr;
    QLabel* m_comboLabel = nullptr;
    QLabel* m_loadedLines = nullptr;
    QLabel* m_readOnlyLine = nullptr;
    QComboBox* m_filterCombo = nullptr;
    PickedLineStrip* m_strip = nullptr;
    QScrollBar* m_scroll = nullptr;
    std::map<int, QPushButton*> m_buttons;
    HitLineListCtrl* m_hitLines = nullptr;
    QPointer<QWidget> m_fieldResults;
    QPointer<CLogFindDlg> m_findDlg;

    // State.
    int m_curTab = 0;
    int m_prevTab = -1;
    std::string m_takenFormat;   // the Define page's format as last loaded, saved or cleared
    std::vector<int32_t> m_runIds;
    int m_rememberedRow = 0;
    bool m_returnToList = false;
    int m_lastSortedColumn = -1;
    int m_lastHit = -1;
    int m_scrollPos = 0;
    bool m_busy = false;
    bool m_initialised = false;
    bool m_namedLogsFile = false;  // this view named the Logs tree file of the application's folder
    bool m_inLayout = false;
    bool m_defineReadOnly = false;
};

#pragma once
// CFilterGroup: the view of "Signatures". Its List tab lists the signatures
// (Name, Comment, "Filter 1" to "Filter 64") with New, Edit, Delete and Apply
// (toolbar 10275, popup 387, double click, Delete key); each Apply adds a
// "Sign Result %d" tab showing the run's lines in the view's hit-line list,
// with the Matched, UnMatched and All Lines buttons, View Graph, and the
// Save, Close, Find, Next, Previous and Copy commands. A deleted log format
// makes the list refill when the view is next laid out. GUI thread only.

#include "console/frame/ui/CNavView.h"
#include "console/logs/ui/ResultTools.h"

#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CaptureSet;
class HitLineListCtrl;
class HitLineSearches;
class QPushButton;
class QTabBar;
class QTableWidget;

class CFilterGroup : public CNavView, public ResultToolsHost {
    Q_OBJECT
public:
    enum : int {
        ID_APPLY = 32928, ID_DELETE = 32929, ID_EDIT = 32930, ID_NEW = 32931,
        ID_SAVE = 32851, ID_CLOSE = 32854, ID_FIND = 32855, ID_FIND_PREVIOUS = 32856, ID_FIND_NEXT = 32857,
        ID_COPY = 32936,
        IDC_MATCHED = 1609, IDC_UNMATCHED = 1610, IDC_VIEW_GRAPH = 1611, IDC_ALL_LINES = 1613,
    };
    // The View Graph dialog on a run's capture set; the button stays disabled without it.
    using ViewGraphHook = std::function<void(CaptureSet& set, QWidget* parent)>;
    static void SetViewGraphHook(ViewGraphHook hook);
    // The configuration changed the signatures (a log format was deleted): refill when next laid out.
    static void MarkListChanged();

    explicit CFilterGroup(QWidget* parent = nullptr);
    ~CFilterGroup() override;

    void OnInitialUpdate() override;
    void OnUpdate() override;
    bool OnRoutedCommand(int op, const std::string& arg) override;
    std::string SelectedName() const override;
    int SelectedRow() const override;

    void FillSignatureList(int row);
    void AddSignatureRow(const std::string& name);
    void OnSignatureCommand(int command);
    void ApplySignature(const std::string& name);
    void OnSelchangeTab();
    void OnMatchedLines();
    void OnUnmatchedLines();
    void OnAllLines();
    void OnViewGraph();
    void OnSaveMatchedLines();
    // Find, save and copy are the result tools every result view shares.
    void OnFind();
    void FindText();
    void FindNext();
    void FindPrevious();
    void OnCopyToClipboard();
    void OnCloseResultTab();
    void OnColumnClick(int column);

    QTabBar* Tabs() const { return m_tabs; }
    QTableWidget* List() const { return m_list; }
    HitLineListCtrl* HitLines() const { return m_lines; }
    QPushButton* Button(int id) const;
    const std::vector<int32_t>& Runs() const { return m_runs; }
    CaptureSet* SetOfRun(int32_t run) const;
    int TabCount() const { return m_tabCount; }
    ResultTools& Tools();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool OnResultTab() const;
    int32_t CurrentRun() const;
    void ShowLineSet(int set);
    void PressLineButton(int set);
    void LoadToolbar();
    void FillRow(int row, const std::string& name);
    void SizeColumns(int lastColumn);
    void ShowPopup(const QPoint& at);

    // ResultToolsHost.
    QWidget* ToolsParent() override { return this; }
    HitLineListCtrl* ToolsHitLines() override { return m_lines; }
    FieldResultListCtrl* ToolsFieldResults() override { return nullptr; }
    int32_t ToolsCurrentRun() const override { return CurrentRun(); }
    void ToolsShowMatchedLines() override { OnMatchedLines(); }

    QTabBar* m_tabs;
    QTableWidget* m_list;
    QPushButton* m_matched;
    QPushButton* m_unmatched;
    QPushButton* m_allLines;
    QPushButton* m_viewGraph;
    HitLineListCtrl* m_lines;
    std::unique_ptr<HitLineSearches> m_searches;
    int m_tabCount = 1;
    int m_curTab = -1;
    int m_selectedRow = 0;
    int m_sortColumn = -1;
    bool m_sortAscending = true;
    std::vector<int32_t> m_runs;                               // one per result tab, in tab order
    std::map<int32_t, std::unique_ptr<CaptureSet>> m_sets;     // the ResultStreamMap
    std::unique_ptr<ResultTools> m_tools;                      // made at first use
};

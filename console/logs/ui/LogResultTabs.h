#pragma once
// The result tabs of the filter-definition view (CLogView): Apply and its
// "Filter Result - %d" tab, Select Result and Select Mapping with their tabs,
// the line and field views of a tab (matched, unmatched and all lines in the
// hit-line list, the field values in the field-result list), closing a tab,
// and the save, find and copy commands. It plugs into the view through the
// view's result hooks (Install) and keeps one state per view, owned by the
// view (a child object): the capture sets of its tabs, the field-result list
// and the find settings. GUI thread only.

#include "console/filters/ApplyFilterEngine.h"
#include "console/filters/FilterConditions.h"
#include "console/logs/ui/ResultTools.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class AlertCheck;
class CaptureSet;
class CLogView;
class FieldResultListCtrl;
class HitLineListCtrl;

// Bits of a result tab's data: 0-7 the view mode, 8-11 the objectives.
enum ResultTabFlags : int32_t {
    RESULT_VIEW_NONE = 0,
    RESULT_VIEW_MATCHED = 1,
    RESULT_VIEW_UNMATCHED = 2,
    RESULT_VIEW_ALL = 3,
    RESULT_VIEW_MAPPED = 4,
};

class LogResultTabs : public QObject, public ResultToolsHost {
    Q_OBJECT
public:
    // Result toolbar 279 and the result buttons.
    enum : int {
        ID_SAVE = 32851, ID_CLOSE = 32854, ID_FIND = 32855, ID_FIND_PREVIOUS = 32856, ID_FIND_NEXT = 32857,
        ID_COPY = 32936, ID_SELECT = 32940,
    };

    // Plugs the result tabs into every filter-definition view.
    static void Install();
    // The state of `view`, made on first use.
    static LogResultTabs& Of(CLogView& view);

    explicit LogResultTabs(CLogView& view);
    ~LogResultTabs() override;

    // ---- roads ----
    void ApplyFilter(const std::string& fullName);
    void SelectResult();
    void SelectMapping();
    void OnSelchangeTab(int tab);
    bool ResultCommand(int command);

    // ---- the current result tab ----
    void OnMatchedLines();
    void OnUnmatchedLines();
    void OnAllLines();
    void OnDataMapping() { ShowMappedFields(false); }
    void ShowMappedFields(bool quiet);
    void OnCloseResultTab();
    void SetResultView(int mode);
    void EnableResultButtons();
    int GetResultView() const;
    int GetResultObjectives() const;

    // ---- commands ----
    void OnSaveMatchedLines();
    void OnFind() { m_tools.OnFind(); }
    void FindText() { m_tools.FindText(); }
    void FindNext() { m_tools.FindNext(); }
    void FindPrevious() { m_tools.FindPrevious(); }
    void OnCopyToClipboard() { m_tools.CopyToClipboard(GetResultView() == RESULT_VIEW_MAPPED); }

    CaptureSet* SetOfRun(int32_t run) const;
    FieldResultListCtrl* FieldResults() const { return m_fieldList; }
    const std::vector<std::string>& SearchedTexts() const { return m_tools.SearchedTexts(); }
    // The result folder runs write into.
    static std::string ResultFolder();
    // The alert check factory of a run set up now (the alerts are copied here); empty: none.
    static std::function<std::unique_ptr<AlertCheck>()> AlertChecks();

    // Releases every capture set (the view goes).
    void ReleaseAll();
    // The titles of the result tabs whose lines were never saved with Save, as the tab bar shows
    // them, each "(Filters)" added; what a log-off or a close would drop.
    std::vector<std::string> UnsavedResultTitles() const;

    // ResultToolsHost.
    QWidget* ToolsParent() override;
    HitLineListCtrl* ToolsHitLines() override;
    FieldResultListCtrl* ToolsFieldResults() override { return m_fieldList; }
    int32_t ToolsCurrentRun() const override { return CurrentRun(); }
    void ToolsShowMatchedLines() override { OnMatchedLines(); }

private:
    bool OnResultTab() const;
    int32_t CurrentRun() const;
    void SetFlags(int32_t flags);
    int32_t Flags() const;
    void ShowLineSet(int set, int mode);
    // `notes` (a stop, a log that changed under the run): the tab's label adds
    // their few words and its tooltip tells them whole, and the list's header
    // adds them after `source`, the run's source text.
    void AddTab(const QString& title, int32_t run, std::unique_ptr<CaptureSet> set, int32_t flags,
                const ApplyEndNotes& notes = {}, const std::string& source = {});
    bool FieldListShown() const;

    CLogView& m_view;
    std::map<int32_t, std::unique_ptr<CaptureSet>> m_sets;   // the ResultStreamMap
    FieldResultListCtrl* m_fieldList = nullptr;
    ResultTools m_tools;
    std::set<int32_t> m_savedRuns;   // the runs whose lines Save wrote to a file
};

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
#include "console/frame/ui/CFindDlg.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class AlertCheck;
class CaptureSet;
class CLogView;
class FieldResultListCtrl;
class HitLineListCtrl;
class HitLineSearches;

// Bits of a result tab's data: 0-7 the view mode, 8-11 the objectives.
enum ResultTabFlags : int32_t {
    RESULT_VIEW_NONE = 0,
    RESULT_VIEW_MATCHED = 1,
    RESULT_VIEW_UNMATCHED = 2,
    RESULT_VIEW_ALL = 3,
    RESULT_VIEW_MAPPED = 4,
};

class LogResultTabs : public QObject, public FindDlgOwner {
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
    void OnFind();
    void FindText() override;
    void FindNext() override;
    void FindPrevious() override;
    void OnCopyToClipboard();

    CaptureSet* SetOfRun(int32_t run) const;
    FieldResultListCtrl* FieldResults() const { return m_fieldList; }
    const std::vector<std::string>& SearchedTexts() const { return m_searched; }
    // The result folder runs write into.
    static std::string ResultFolder();
    // The alert check factory of a run set up now (the alerts are copied here); empty: none.
    static std::function<std::unique_ptr<AlertCheck>()> AlertChecks();

    // Releases every capture set (the view goes).
    void ReleaseAll();

private:
    bool OnResultTab() const;
    int32_t CurrentRun() const;
    void SetFlags(int32_t flags);
    int32_t Flags() const;
    void ShowLineSet(int set, int mode);
    void AddTab(const QString& title, int32_t run, std::unique_ptr<CaptureSet> set, int32_t flags);
    bool FieldListShown() const;
    // A text search of the find dialog's settings from the selected line on
    // (remembered for Find Next); "Text not found" when it ends without a hit.
    void SearchText(const std::string& text, bool backward);
    // The conditions of a select of `mode` on `source` (those of the other
    // select are cleared), asked in the conditions dialog. False when the
    // dialog was cancelled; conditions without statements are then let go.
    bool AskSelectConditions(CaptureSet* source, const LogFormat* format, int32_t mode,
                             std::shared_ptr<FilterConditions>& conditions);
    // The parts of a select's request that both selects share, with the new
    // run (an id below 0 when none could be made) and its capture set.
    int32_t PrepareSelectRun(ApplyRequest& r, const CaptureSet& source, const LogFormat* format,
                             FilterConditions* conditions, HitLineListCtrl& lines, std::unique_ptr<CaptureSet>& set);

    CLogView& m_view;
    std::map<int32_t, std::unique_ptr<CaptureSet>> m_sets;   // the ResultStreamMap
    FieldResultListCtrl* m_fieldList = nullptr;
    std::unique_ptr<HitLineSearches> m_searches;

    // Find state.
    std::string m_findText;
    bool m_findCase = false;
    int m_findKind = 0;
    int m_findMode = CFindDlg::Sentence;
    std::vector<std::string> m_searched;
    std::string m_lastText;
    int m_lastMode = 0;
    QPointer<CFindDlg> m_findDlg;
    bool m_searchFieldList = false;
};

#pragma once
// ResultTools: the tools that every view with result tabs offers on the
// current result (the filter-definition view's tabs, the query view's): the
// Find dialog and its text and line-number searches, Find Next and Previous,
// saving the matched lines behind a progress dialog, copying the selected
// line or field-value row, and the two steps that Select Result and Select
// Mapping share (the conditions asked in the Filter Conditions dialog, the
// new run and capture set). The view says through ResultToolsHost which
// lists and which run the tools act on. GUI thread only.

#include "console/filters/ApplyFilterEngine.h"
#include "console/filters/FilterConditions.h"
#include "console/frame/ui/CFindDlg.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CaptureSet;
class FieldResultListCtrl;
class HitLineListCtrl;
class HitLineSearches;
class QWidget;

// What a view tells the result tools.
class ResultToolsHost {
public:
    // Parent of the dialogs.
    virtual QWidget* ToolsParent() = 0;
    virtual HitLineListCtrl* ToolsHitLines() = 0;
    // The field-value list (null when the view has none).
    virtual FieldResultListCtrl* ToolsFieldResults() = 0;
    // The run of the current result tab (-1 on another tab).
    virtual int32_t ToolsCurrentRun() const = 0;
    // Shows the matched lines of the current run (a save writes those).
    virtual void ToolsShowMatchedLines() = 0;

protected:
    ~ResultToolsHost() = default;
};

class ResultTools : public FindDlgOwner {
public:
    // `ownerKind`: the Find dialog's owner kind (CFindDlg::OwnerLog, OwnerQuery).
    ResultTools(ResultToolsHost& host, int ownerKind);
    ~ResultTools() override;
    ResultTools(const ResultTools&) = delete;
    ResultTools& operator=(const ResultTools&) = delete;

    // ---- find ----
    // Opens the Find dialog over the field-value list when it is shown, else
    // over the hit-line list; remembers its settings for the next Find.
    void OnFind();
    void FindText() override;
    void FindNext() override;
    void FindPrevious() override;
    // Forgets the text Find Next searches (a tab change).
    void ClearLastSearch();
    // The texts searched, each once, in the order of first use.
    const std::vector<std::string>& SearchedTexts() const { return m_searched; }
    bool FieldListShown() const;

    // ---- save and copy ----
    // The matched lines of the current run into a file the user chooses,
    // behind a progress dialog: "No matched results to save" without any.
    // With `fieldValues` the field-value rows count, and `saveFieldValues`
    // saves them instead (the Save Fields to File dialog). Returns the path
    // written ("" when none).
    std::string SaveMatchedLines(bool fieldValues, const std::function<void()>& saveFieldValues);
    // The selected field-value row (its cells joined by tabs) or the text of
    // the first selected line to the clipboard; nothing without a selection.
    void CopyToClipboard(bool fieldValues);

    // ---- selects ----
    // The conditions of a select of `mode` (APPLY_SELECT_RESULT or
    // APPLY_SELECT_MAPPING) on `source`, kept by `source` across selects and
    // cleared when last used by the other mode, asked in the Filter Conditions
    // dialog over `format` (the source's fields) or, with a null format, over
    // the formats of the source's streams. `chosenFilter` (when given) names
    // the stream format to offer first, and gets the filter chosen in the dialog. False when cancelled; the conditions
    // are then let go unless they hold statements.
    bool AskSelectConditions(CaptureSet& source, const LogFormat* format, int32_t mode,
                             std::shared_ptr<FilterConditions>& conditions, std::string* chosenFilter = nullptr);
    // Fills the parts of a select's request both selects share and makes the
    // new run (its id, below 0 with "Unable to display results" when none could
    // be made) and the new capture set in `set`.
    int32_t PrepareSelectRun(ApplyRequest& r, const CaptureSet& source, const LogFormat* format,
                             FilterConditions* conditions, const std::string& resultFolder,
                             std::unique_ptr<CaptureSet>& set);

    // The Find dialog while it is open (tests).
    CFindDlg* OpenFindDialog() const { return m_findDlg; }

    // ---- what differs between the views ----
    // The search kind the first Find dialog opens with (1 line number, 2 text; 0: the dialog's own).
    void SetFindKind(int kind) { m_findKind = kind; }
    // The folder the save's file dialog starts in, asked at each save (empty: the dialog's own).
    void SetSaveFolder(std::function<std::string()> folder) { m_saveFolder = std::move(folder); }
    // Whether a copied line leaves its line end behind.
    void SetCopyDropsLineEnd(bool drops) { m_copyDropsLineEnd = drops; }

private:
    void SearchText(const std::string& text, bool backward);

    ResultToolsHost& m_host;
    int m_ownerKind;
    std::unique_ptr<HitLineSearches> m_searches;
    std::string m_findText;
    std::string m_findBoxText;   // the last text searched, for the Find dialog's text box
    bool m_findCase = false;
    int m_findKind = 0;
    int m_findMode = CFindDlg::Sentence;
    std::vector<std::string> m_searched;
    std::string m_lastText;
    int m_lastMode = 0;
    QPointer<CFindDlg> m_findDlg;
    bool m_searchFieldList = false;
    std::function<std::string()> m_saveFolder;
    bool m_copyDropsLineEnd = false;
};

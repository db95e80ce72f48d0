#pragma once
// CQueryView: the "Requester" view. Tab "List " lists the stored queries of
// the tree requester (edit, delete, delete all, apply); tab "Define " is the
// query form (name, method, source, log formats and fields, the statement
// list with its relationship and parenthesis menus, check, save, run); tabs
// 2 and up are the results of finished runs: their lines in the shared
// hit-line list, with matched, unmatched and all lines, their captured field
// values, View Graph, Summary, save, copy, select and close.
// The view owns its runs (QueryRuns) and every capture set of its results.
// GUI thread only.

#include "console/frame/ui/CXFormView.h"
#include "console/logs/ui/ResultTools.h"
#include "console/queries/QueryForm.h"
#include "console/queries/QueryRunSession.h"
#include "console/queries/QueryStore.h"
#include "console/queries/ui/QueryRuns.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class FieldResultListCtrl;
class HitLineListCtrl;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QTableWidget;

class CQueryView : public CXFormView, public ResultToolsHost {
    Q_OBJECT
public:
    enum : int {
        ID_QUERY_NEW = 32870, ID_QUERY_EDIT = 32858, ID_QUERY_DELETE = 32859, ID_QUERY_APPLY = 32861,
        ID_FORM_RESET = 32850, ID_FORM_SAVE = 32852, ID_FORM_APPLY = 32853,
        ID_RESULT_SAVE = 32851, ID_RESULT_CLOSE = 32854, ID_RESULT_FIND = 32855, ID_RESULT_FIND_PREVIOUS = 32856,
        ID_RESULT_FIND_NEXT = 32857, ID_RESULT_COPY = 32936, ID_RESULT_SELECT = 32940,
    };

    explicit CQueryView(QWidget* parent = nullptr);
    ~CQueryView() override;

    void OnInitialUpdate() override;
    void OnUpdate() override;
    void SelectTab(int index) override;
    bool OnRoutedCommand(int op, const std::string& arg) override;
    // Save is not offered while the Define page shows a query read-only.
    bool IsCommandEnabled(int commandId) const override;

    // ---- List page ----
    void FillQueryList();
    void LoadQuery();
    void OnDeleteQuery();
    void OnDeleteAllQueries();
    void OnApplySelectedQuery();
    // ---- Define page ----
    // An empty form, editable when the profile may make queries, else read-only.
    void ResetForm();
    void OnAddStatement(const std::string& formatKey, const std::string& field, int32_t fieldType);
    void OnEditStatement();
    void OnRemoveSelected();
    void OnRemoveAll();
    void OnMoveUp();
    void OnMoveDown();
    // Checks the form (and runs it unless `checkOnly`).
    void CheckOrRun(bool checkOnly);
    void OnSaveQuery();
    // ---- runs and results ----
    // Runs a query: the Apply Query dialog, then a run window.
    void ApplyQuery(QueryDefinition query, const std::string& name);
    void AddResultTab(QueryRunResult result);
    void OnCloseResultTab();
    // Lines of set 1 (matched), 2 (unmatched) or 3 (all) of the current result.
    void ShowLineSet(int set);
    // ---- result tools ----
    // The captured field values of the current result (its chosen stream);
    // unless `skipRecordCheck`, "There is nothing to map." without records.
    void ShowFieldValues(bool skipRecordCheck);
    void OnDataMapping() { ShowFieldValues(false); }
    // The View Graph dialog over the current result's capture set.
    void OnViewGraph();
    // The Summary dialog over a stream of the current result (asked through
    // the stream chooser when several hold lines and field values are not shown).
    void OnSummary();
    void OnSaveMatchedLines();
    void OnCopyToClipboard();
    // By the kind last shown: Select Result over lines, Select Mapping over field values.
    void OnSelectResult();
    void SelectResult();
    void SelectMapping();
    // The shown kind of the current tab (1-3 lines, 4 field values; -1 after a tab change).
    int ShownKind() const { return m_shownKind; }
    void SetShownKind(int kind);
    void EnableResultButtons();
    ResultTools& Tools() { return *m_tools; }
    FieldResultListCtrl* FieldResults() const { return m_fieldList; }
    QPushButton* DataMappingButton() const { return m_dataMapping; }
    QPushButton* ViewGraphButton() const { return m_viewGraph; }
    QPushButton* SummaryButton() const { return m_summary; }

    // Names the source of a query whose source is "any": the chosen type text
    // ("LOG", "FILE", "COLLECT") and name; false when cancelled. The console
    // installs the jobs' source chooser.
    using SourceChooser = std::function<bool(QWidget* parent, std::string& type, std::string& name)>;
    static void SetSourceChooser(SourceChooser chooser);

    // ResultToolsHost.
    QWidget* ToolsParent() override { return this; }
    HitLineListCtrl* ToolsHitLines() override { return m_hitLines; }
    FieldResultListCtrl* ToolsFieldResults() override { return m_fieldList; }
    int32_t ToolsCurrentRun() const override { return CurrentRun(); }
    void ToolsShowMatchedLines() override { ShowLineSet(1); }
    void PruneRuns(bool finishedOnly) { m_runs.PruneRuns(finishedOnly); }

    // The query of the Define page when it holds work a log-off or a close would lose: its name
    // (or "(no name)"), when it has statements and is not stored as it stands (never saved, or
    // changed or applied since it was loaded or saved); empty otherwise.
    std::vector<std::string> UnsavedQueryTitles();
    // The titles of the result tabs (Requester Result, Select Result, ...) whose lines were never
    // saved with Save, as the tab bar shows them, each "(Requester)" added.
    std::vector<std::string> UnsavedResultTitles() const;
    // The query view of the console (the last one made), or null.
    static CQueryView* Instance();

    // What tests and the monitor views read.
    int CurrentTab() const;
    int TabCount() const;
    QString TabText(int index) const;
    QTableWidget* QueryList() const { return m_queryList; }
    QTableWidget* StatementList() const { return m_statements; }
    QueryForm& Form() { return m_form; }
    QueryRuns& Runs() { return m_runs; }
    HitLineListCtrl* HitLines() const { return m_hitLines; }
    const std::vector<int32_t>& ResultRuns() const { return m_resultRuns; }
    // The capture set of the first result tab of run `run`, or null.
    CaptureSet* SetOfRun(int32_t run) const;
    // The capture set of result tab `tab` (from 2), or null.
    CaptureSet* SetOfTab(int tab) const;
    QWidget* DefinePage() const { return m_definePage; }
    QLineEdit* NameEdit() const { return m_name; }
    QComboBox* SourceTypeCombo() const { return m_sourceType; }
    QComboBox* SourceCombo() const { return m_source; }
    QComboBox* MethodCombo() const { return m_method; }
    QLineEdit* OccurrencesEdit() const { return m_occurrences; }
    QComboBox* FilterTypeCombo() const { return m_filterType; }
    QListWidget* FilterList() const { return m_filters; }
    // The Define page's controls written into the form model, and back.
    void FormFromControls();
    void ControlsFromForm();
    // Selects a filter type (the first entry beginning with it, "" the first) and refills the formats.
    void SelectFilterType(const std::string& type);

    // Hooks for tests: the Apply Query dialog's answer (display, graph; false:
    // cancelled) instead of the dialog, and the statement dialog's statement.
    std::function<bool(bool& display, bool& graph)> applyAnswer;
    std::function<bool(const std::string& label, int32_t type, QueryStatement& statement)> statementAnswer;
    // The log formats the runs build (empty: from the configuration).
    std::function<LogFormat*(const std::string& key)> loadFormat;

private:
    void BuildListPage(QWidget* page);
    void BuildDefinePage(QWidget* page);
    void BuildResultPage(QWidget* page);
    void UpdateTabs();
    void LoadTabToolBar();
    void RefreshStatements();
    void FillFilters();
    void FillFields();
    void FillSources();
    void SortQueryList();
    // Select Result (APPLY_SELECT_RESULT) or Select Mapping (APPLY_SELECT_MAPPING).
    void Select(int32_t mode);
    int32_t TabFlags() const;
    void OnStatementClick(int row, int column);
    std::string SelectedQueryName() const;
    int SelectedStatement() const;
    int32_t CurrentRun() const;
    CaptureSet* CurrentSet() const;
    std::string ProgramFolderText() const;
    std::string ResultFolderText() const;
    QueryCheckContext CheckContext(bool formShown) const;
    // Whether the Define page shows a query the profile may not change (read-only).
    bool DefineReadOnly() const;
    void History(int action, const std::string& item, const std::string& detail = {}) const;
    void Warn(const std::string& text) const;

    QTabBar* m_tabs = nullptr;
    QStackedWidget* m_pages = nullptr;
    QTableWidget* m_queryList = nullptr;
    // Define page.
    QWidget* m_definePage = nullptr;
    QLineEdit* m_name = nullptr;
    QComboBox* m_method = nullptr;
    QLineEdit* m_occurrences = nullptr;
    QComboBox* m_sourceType = nullptr;
    QComboBox* m_source = nullptr;
    QPushButton* m_browse = nullptr;
    QComboBox* m_filterType = nullptr;
    QListWidget* m_filters = nullptr;
    QListWidget* m_fields = nullptr;
    QTableWidget* m_statements = nullptr;
    // Results.
    QPushButton* m_matched = nullptr;
    QPushButton* m_unmatched = nullptr;
    QPushButton* m_all = nullptr;
    QPushButton* m_dataMapping = nullptr;
    QPushButton* m_viewGraph = nullptr;
    QPushButton* m_summary = nullptr;
    HitLineListCtrl* m_hitLines = nullptr;
    FieldResultListCtrl* m_fieldList = nullptr;
    std::unique_ptr<ResultTools> m_tools;
    int m_shownKind = -1;
    int32_t m_chosenStream = -1;
    // The query list's sort column and direction (1 ascending, 0 descending).
    int m_sortColumn = 0;
    int m_sortDirection = 1;

    QueryForm m_form;
    std::string m_loadedName;
    // One entry per result tab, in tab order: its run id and its capture set (or none).
    std::vector<int32_t> m_resultRuns;
    std::vector<std::unique_ptr<CaptureSet>> m_resultSets;
    std::set<QString> m_savedTabs;   // the titles of the result tabs whose lines Save wrote
    QueryRuns m_runs;
    bool m_initialised = false;
};

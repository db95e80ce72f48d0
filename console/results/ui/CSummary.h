#pragma once
// CSummary: the summaries view ("Summary" in the navigation tree): tab "List "
// lists the summary definitions of process/Summary_List and the saved
// summaries of ResultPath/Summaries; every further tab shows one result
// (a temporary one from a capture, or a saved summary) in the one shared
// result grid, with the result toolbar's commands. GUI thread only.

#include "console/frame/ui/CXFormView.h"
#include "console/results/SummaryDefinition.h"

#include <filesystem>
#include <string>
#include <vector>

class CaptureStream;
class QComboBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTabBar;
class QTreeWidget;
class ResultGridCtrl;
class TupleList;

class CSummary : public CXFormView {
    Q_OBJECT
public:
    static constexpr int kListTab = 0;
    static constexpr int kDefineTab = 1;
    static constexpr int kFirstResultTab = 2;
    static constexpr const char* kNewSummaryTab = "[New Summary]";
    // Type of a saved summary whose description has syntax errors.
    static constexpr const char* kDamagedResult = "Result (errors)";

    // One result tab: the tuple shown, the identity of its result and its name;
    // the saved summary it shows (empty while the result is not saved: its tab
    // reads "[New Summary]") and what its counts are of where a mapping rule
    // touches them ("mapped", "as captured", ResultGrid::ValuesMark), which
    // its title carries.
    struct ResultTabRecord {
        int tuple = 0;
        std::string key;
        std::string name;
        std::string summary;
        std::string mark;
    };

    explicit CSummary(QWidget* parent = nullptr);
    ~CSummary() override;
    // The summaries view of the console (the one made last and still alive), or null.
    static CSummary* Instance();
    // Records `action` on the summary `name` in the history (module "summary").
    static void AddHistory(int action, const std::string& name);

    void OnInitialUpdate() override;
    void OnUpdate() override;
    void SelectTab(int index) override;
    bool OnRoutedCommand(int op, const std::string& arg) override;
    // Save is not offered while the Define page shows a summary the profile may only view.
    bool IsCommandEnabled(int commandId) const override;

    // The summary list from the configuration and the summary folders.
    void RefreshSummaryList();
    // Opens a new result tab for a result just computed from `stream`.
    void ShowTemporaryResult(const CaptureStream& stream, const TupleList& tuples);
    // Closes result tab `tab` (-1: the current tab); the list tab stays.
    void CloseResultTab(int tab);
    // Closes the result tabs of the saved summary `name`; true when one was closed.
    bool CloseSummaryTabsNamed(const std::string& name);
    // The titles of the result tabs whose result was never saved.
    std::vector<std::string> UnsavedResultTitles() const;
    // The title of the tab that shows a result of the capture `key` (its
    // capture file) not saved; empty when there is none. A new summary of that
    // capture rewrites the files that tab reads.
    std::string UnsavedTabOf(const std::string& key) const;
    // Closes that tab, when there is one.
    void CloseUnsavedTabOf(const std::string& key);
    // Asked before a new summary of the capture `key` rewrites the files its
    // unsaved result tab reads: true when there is no such tab (or no view) or
    // the user lets the new summary replace it.
    static bool MayReplaceUnsavedResult(const std::string& key);
    // "[New Summary]" or the saved summary's name, and its mark in brackets.
    static QString TabTitle(const ResultTabRecord& record);
    // Opens the saved summary `name` in a result tab (or selects its tab).
    void ShowSavedSummary(const std::string& name);

    // Commands.
    void OnShowResult();
    void OnDeleteSummary();
    void OnSummaryInfo();
    void OnSaveResultAs();
    void OnSaveSortOrder();
    void OnCopyToClipboard();
    void OnFind(int mode);
    void OnPreviousTuple();
    void OnNextTuple();

    // The definition page.
    void OnClearAll(bool ask);
    void OnSaveDefinition();
    void LoadDefinition(const std::string& name);
    void OnSourceTypeChange();
    void OnBrowseSource();
    void OnFilterTypeChange();
    // The log formats of the chosen type as stored now, the selected one kept selected while it
    // is there (a format renamed or deleted elsewhere); the chosen fields stay as they are.
    void RefillFilters();
    void FillFilters();
    void OnFilterChange();
    void OnFunctionChange();
    void OnAddTuple();
    void OnAddAllTuples();
    void OnRemoveTuple();
    void OnRemoveAllTuples();
    void OnMoveTuple(int step);
    const SummaryDefinitionPage& DefinitionPage() const { return m_page; }
    const std::string& DefinitionName() const { return m_definitionName; }
    // Whether the Define page holds a definition the person changed since it was last cleared,
    // loaded or saved.
    bool IsComposingDefinition() const { return m_defComposing; }
    // The definition being composed on the Define page ("the summary "daily" being defined
    // (Summaries, Define)"), which a log-off or a close would drop; none while nothing is composed.
    std::vector<std::string> UnsavedWork() const;
    // Asked before `replacement` ("a new summary", "the stored summary \"daily\"") takes the place of
    // the definition being composed: true at once when nothing is composed, else the answer.
    bool MayReplaceComposed(const std::string& replacement);
    // The name of the definition being composed: as typed, else the one loaded.
    std::string ComposedDefinitionName() const;
    QWidget* DefinePage() const { return m_define; }

    QTabBar* TabBar() const { return m_tabs; }
    QTreeWidget* SummaryList() const { return m_list; }
    ResultGridCtrl* Grid() const { return m_grid; }
    const std::vector<ResultTabRecord>& ResultTabs() const { return m_resultTabs; }

    static std::filesystem::path ResultFolder();
    static std::string InstallPath();

protected:
    void resizeEvent(QResizeEvent* event) override;
    // What a result left out is said while its result is shown, and no longer
    // once another view (another log's results) takes its place.
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnTabChange();
    void ShowPage(int tab);
    void ActivateTab();
    // Says `words` (what the shown tuple's function left out) in the status
    // bar; empty words take back those said for another tuple while the bar
    // still shows them, so that no tuple is read with another's.
    void SayLeftOut(const std::string& words);
    void AddSummaryRow(const std::string& name, const void* node, int kind);
    int SelectedListRow() const;
    void BuildDefinePage();
    void FillFieldList();
    void FillTupleList(int select);
    void SetFilterListsEnabled(bool enabled);
    int SelectedTupleRow() const;
    // The selected entry of the filter list, or null.
    QListWidgetItem* SelectedFilter() const;

    QTabBar* m_tabs;
    QTreeWidget* m_list;
    ResultGridCtrl* m_grid;
    int m_lastTab = 0;
    std::string m_saidLeftOut;     // the status bar's words SayLeftOut put there last
    std::string m_statusBefore;    // what the bar showed before them
    int m_listRow = 0;
    std::vector<ResultTabRecord> m_resultTabs;

    SummaryDefinitionPage m_page;
    std::string m_definitionName;
    bool m_defComposing = false;   // see IsComposingDefinition
    QWidget* m_define = nullptr;
    QLineEdit* m_defName = nullptr;
    QLineEdit* m_defComment = nullptr;
    QComboBox* m_sourceType = nullptr;
    QComboBox* m_source = nullptr;
    QPushButton* m_browse = nullptr;
    QComboBox* m_filterType = nullptr;
    QListWidget* m_filters = nullptr;
    QTreeWidget* m_fieldList = nullptr;
    QComboBox* m_function = nullptr;
    QLineEdit* m_parameter = nullptr;
    QTreeWidget* m_tupleList = nullptr;
};

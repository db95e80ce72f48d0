#pragma once
// CAlertRule: the alert rules view. Tab "List " lists the stored alerts with
// a status box per row; tab "Define " composes one alert: name, comment,
// source, the filter type, Filters and Fields pickers, the statement list and
// the action list. Commands: New (32865) and Reset (32868), Edit (32866),
// Delete (32867), Toggle (32790), Save (32869), and the lists' menus.
// GUI thread only.

#include "console/alerts/AlertRules.h"
#include "console/alerts/ui/CAddConditionDlg.h"
#include "console/frame/ui/CXFormView.h"

#include <functional>
#include <string>
#include <vector>

class CAddActionDlg;
class CXListCtrl;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QTableWidget;

class CAlertRule : public CXFormView {
    Q_OBJECT
public:
    enum : int {
        ID_RULE_NEW = 32865, ID_RULE_EDIT = 32866, ID_RULE_DELETE = 32867, ID_RULE_TOGGLE = 32790,
        ID_RULE_RESET = 32868, ID_RULE_SAVE = 32869,
    };
    enum : int { IDR_LIST_TOOLBAR = 274, IDR_DEFINE_TOOLBAR = 275 };

    // How the modal dialogs run (tests replace them); true when the condition dialog ended with OK.
    static void SetConditionRunner(std::function<bool(CAddConditionDlg&)> runner);
    static void SetActionRunner(std::function<void(CAddActionDlg&)> runner);

    explicit CAlertRule(QWidget* parent = nullptr);
    CAlertRule(AlertRuleContext context, QWidget* parent);  // tests
    ~CAlertRule() override;

    void OnInitialUpdate() override;
    void OnUpdate() override;
    bool OnRoutedCommand(int op, const std::string& arg) override;
    // Save is not offered while the Define page shows an alert the profile may only view.
    bool IsCommandEnabled(int commandId) const override;

    // List page.
    void FillAlertList();
    void OnClearAll();
    void OnEdit();
    void OnDelete();
    void OnDeleteAll();
    void OnToggleStatus();
    void OnCheckSelected();
    void OnAlertCheckbox(int row);
    void ShowPage(int page);

    // Define page.
    void ResetDefinePage();
    void ReloadSourceLists();
    void OnSourceTypeChange();
    void OnSourceChange();
    void OnFilterTypeChange();
    void OnFilterSelect();
    void OnFieldSelect();
    void OnBrowse();
    void EditStatement();
    void ChooseCellEntry(int row, int column, const std::string& entry);
    void OnStatementUp();
    void OnStatementDown();
    void OnRemoveStatement();
    void OnRemoveAllStatements();
    void OnAddAction();
    void OnEditAction();
    void OnRemoveAction();
    void OnRemoveAllActions();
    void OnActionUp();
    void OnActionDown();
    void OnCheck();
    void OnSave();

    AlertPage PageFromControls() const;
    void ControlsFromPage(const AlertPage& page);

    CXListCtrl* AlertList() const { return m_list; }
    QTabBar* Tabs() const { return m_tabs; }
    QLineEdit* NameEdit() const { return m_name; }
    QLineEdit* CommentEdit() const { return m_comment; }
    QComboBox* SourceType() const { return m_sourceType; }
    QComboBox* Source() const { return m_source; }
    QComboBox* FilterType() const { return m_filterType; }
    QListWidget* Filters() const { return m_filters; }
    QListWidget* Fields() const { return m_fields; }
    QTableWidget* Statements() const { return m_statements; }
    QTableWidget* Actions() const { return m_actions; }
    QWidget* DefinePage() const { return m_define; }
    const std::string& LoadedName() const { return m_loadedName; }
    std::vector<ActionForm>& PendingActions() { return m_pending; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Build();
    void LoadTabToolBar();
    void FillActionList();
    void SetRows(const std::vector<StatementRow>& rows);
    // The statements of the stored alert the page shows, unchanged since it was loaded or saved,
    // take the field names the store holds now (a log format's type renamed or deleted).
    void FollowStoredRules();
    // The pickers (Filter Type, Filters, and so the Fields) of the stored alert the page shows,
    // unchanged since it was loaded or saved, show what the store holds now: an alias changed or a
    // type deleted renamed the format they showed.
    void FollowStoredPickers();
    // What the pickers show now is what the person has left them at.
    void NoteShownPickers();
    std::vector<StatementRow> Rows() const;
    void AppendStatement(const AlertCondition& c);
    void UpdateAlertRow(const std::string& name);
    std::string SelectedAlert() const;
    int SelectedStatement() const;
    int SelectedAction() const;
    // Moves the selected statement / pending action one row up or down, keeping it selected.
    void MoveStatement(bool up);
    void MoveAction(bool up);
    void ShowStatementMenu(int row, int column);
    void ShowAlertMenu(const QPoint& at);
    void ShowResult(const FunctionChangeResult& r);
    AlertActionContext ActionContext() const;

    AlertRuleContext m_context;
    std::vector<ActionForm> m_pending;
    std::string m_loadedName;
    std::vector<StatementRow> m_shownRows;  // the statements as loaded or saved
    QString m_shownType, m_shownFilter;     // the Filter Type and Filters as loaded or saved
    bool m_ready = false;

    QTabBar* m_tabs = nullptr;
    QStackedWidget* m_pages = nullptr;
    QWidget* m_define = nullptr;
    CXListCtrl* m_list = nullptr;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_comment = nullptr;
    QComboBox* m_sourceType = nullptr;
    QComboBox* m_source = nullptr;
    QPushButton* m_browse = nullptr;
    QComboBox* m_filterType = nullptr;
    QListWidget* m_filters = nullptr;
    QListWidget* m_fields = nullptr;
    QTableWidget* m_statements = nullptr;
    QTableWidget* m_actions = nullptr;
};

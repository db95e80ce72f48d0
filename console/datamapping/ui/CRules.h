#pragma once
// CRules: the "Data Mapping" view. Tab "List " shows every mapping rule as
// one row per condition, with an On/Off box on each rule's first row; tab
// "Define " is the rule definition page (CRulesDefine). The view owns the
// module's commands: New, Edit, Delete, Toggle (list) and Reset, Save
// (definition), and the list's clicks and keys. GUI thread only.

#include "console/datamapping/MappingRules.h"
#include "console/frame/ui/CXFormView.h"

#include <string>
#include <vector>

class CXListCtrl;
class CRulesDefine;
class QScrollArea;
class QStackedWidget;
class QTabBar;

class CRules : public CXFormView {
    Q_OBJECT
public:
    enum : int {
        ID_RULE_NEW = 10161, ID_RULE_EDIT = 10162, ID_RULE_DELETE = 10163, ID_RULE_TOGGLE = 10164,
        ID_RULE_RESET = 10165, ID_RULE_SAVE = 10166,
    };
    enum : int { IDR_LIST_TOOLBAR = 10160, IDR_DEFINE_TOOLBAR = 10164 };
    static constexpr int kColumns = 17;

    explicit CRules(QWidget* parent = nullptr);
    ~CRules() override;

    void OnInitialUpdate() override;
    void OnUpdate() override;
    void SelectTab(int index) override;
    bool OnRoutedCommand(int op, const std::string& arg) override;
    // Save is not offered while the Define page shows a rule the profile may only view.
    bool IsCommandEnabled(int commandId) const override;

    void LoadRuleList();
    void OnNewRule();
    void OnResetRule();
    void OnEditRule();
    void OnDeleteRule();
    void OnToggleRule();
    void OnListClick();
    // A status change refused or not written: the box returns and the words are shown.
    void ShowStatusWrite(StatusWrite written, int row, const std::string& name, bool on);
    void OnSaveDefinition();

    int CurrentTab() const;
    CXListCtrl* List() const { return m_list; }
    CRulesDefine* Define() const { return m_define; }
    // The rule of the selected row (walking up to the rule's first row); "" with none.
    std::string SelectedRule(int* firstRow = nullptr) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Layout();
    void LoadTabToolBar();

    QTabBar* m_tabs = nullptr;
    QStackedWidget* m_pages = nullptr;
    CXListCtrl* m_list = nullptr;
    QScrollArea* m_defineArea = nullptr;
    CRulesDefine* m_define = nullptr;
    bool m_initialised = false;
    std::vector<std::string> m_ruleNames;  // the stored names the list shows
};

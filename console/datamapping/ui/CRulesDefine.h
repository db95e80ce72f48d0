#pragma once
// CRulesDefine: the "Define " page of the data-mapping view, on which one
// mapping rule is composed: its name, its source (From LOG, FILE, COLLECT or
// ANY, then the source), the log format through its filter type, the field,
// a comment and the ordered conditions (one at a time with the condition
// dialog, or many from a conditions file). Save checks the page and stores
// the rule (MappingRules.h); LoadRule brings a stored rule back and says what
// no longer matches the configuration. GUI thread only.

#include "console/datamapping/MappingRules.h"
#include "console/datamapping/ui/CDataMapConditionDlg.h"

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

class CRulesDefine : public QWidget {
    Q_OBJECT
public:
    // The smallest size of the page; a smaller pane scrolls.
    static constexpr int kMinWidth = 786;
    static constexpr int kMinHeight = 595;

    explicit CRulesDefine(QWidget* parent = nullptr);
    ~CRulesDefine() override;

    void OnInitialUpdate();
    // Fills the lists again from the configuration, keeping the choices that still exist.
    void Refresh();
    // An empty definition.
    void Reset();
    // Loads stored rule `name` for editing.
    void LoadRule(const std::string& name);
    // Checks the page and stores the rule; true when it was written.
    bool SaveRule();
    // With conditions present: asks whether they may be reset.
    bool ConfirmReset();

    int ConditionCount() const;
    int32_t FieldType() const { return m_fieldType; }
    bool EditMode() const { return m_editMode; }
    // The stored rule the page shows ("" for a new rule's form).
    const std::string& LoadedName() const { return m_loadedName; }
    // The storage context of the page's operations.
    MappingRuleContext Context() const;
    // Whether the page holds a rule the person changed since it was last reset, loaded or saved.
    bool IsComposing() const { return m_composing; }
    // The rule being composed on the page of the console (the page made last and still alive):
    // "the mapping rule "night" being defined (Data Mapping, Define)", which a log-off or a close
    // would drop; none while nothing is composed.
    static std::vector<std::string> UnsavedWork();
    // Asked before `replacement` ("a new rule", "the stored rule \"night\"") takes the place of the
    // rule being composed: true at once when nothing is composed, else the answer.
    bool MayReplaceComposed(const std::string& replacement);

    bool m_resetConfirmed = false;

    // Runs the condition dialog (tests fill it instead of exec); empty: exec.
    std::function<bool(CDataMapConditionDlg& dialog)> runConditionDialog;
    // The names of the reference logs offered for From "LOG"; empty: none.
    std::function<std::vector<std::string>()> listReferenceLogs;

    QLineEdit* NameEdit() const { return m_name; }
    QComboBox* FromCombo() const { return m_from; }
    QComboBox* SourceCombo() const { return m_source; }
    QComboBox* FilterTypeCombo() const { return m_filterType; }
    QComboBox* FilterCombo() const { return m_filter; }
    QComboBox* FieldCombo() const { return m_field; }
    QLineEdit* CommentEdit() const { return m_comment; }
    QTableWidget* ConditionList() const { return m_conditions; }

public slots:
    void OnSelchangeFrom();
    void OnSelchangeFilterType();
    void OnSelchangeFilter();
    void OnSelchangeField();
    void OnBrowse();
    void OnAddCondition();
    void OnEditCondition();
    void OnDeleteCondition();
    void OnGetDataFromFile();

private:
    void FillSources();
    void FillFilterTypes();
    void AppendRow(const CDataMapConditionDlg::Row& row);
    void SetRow(int row, const CDataMapConditionDlg::Row& texts);
    CDataMapConditionDlg::Row RowTexts(int row) const;
    void ClearConditions();
    bool RunDialog(CDataMapConditionDlg& dialog);
    std::string FieldText() const;
    // The name the rule being composed goes by: the typed one, else the loaded one.
    std::string ComposedName() const;

    QLineEdit* m_name = nullptr;
    QComboBox* m_from = nullptr;
    QComboBox* m_source = nullptr;
    QPushButton* m_browse = nullptr;
    QComboBox* m_filterType = nullptr;
    QComboBox* m_filter = nullptr;
    QComboBox* m_field = nullptr;
    QLineEdit* m_comment = nullptr;
    QTableWidget* m_conditions = nullptr;

    bool m_initialised = false;
    bool m_editMode = false;
    bool m_composing = false;   // see IsComposing
    bool m_clearOnFieldChange = true;
    std::string m_loadedName;
    std::vector<int32_t> m_fieldTypes;
    int32_t m_fieldType = -1;
    std::vector<std::string> m_filePaths;
    int m_prevFilterType = 0;
    int m_prevFilter = 0;
    int m_prevField = 0;
};

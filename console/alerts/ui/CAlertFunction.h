#pragma once
// CAlertFunction: the user functions view. Tab "List " lists the stored
// functions (name, comment); tab "Define " writes one: name, comment, the
// predefined and user-defined function lists, the operators, an argument or
// a value with its type, and the formula built token by token. Commands:
// New and Reset (33854, 33857), Edit (33855), Delete (33856), Save (33858),
// and the list's menu with Delete All. GUI thread only.

#include "console/alerts/UserFunctions.h"
#include "console/frame/ui/CXFormView.h"

#include <string>

class CXListCtrl;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTabBar;

class CAlertFunction : public CXFormView {
    Q_OBJECT
public:
    enum : int {
        ID_FUNCTION_NEW = 33854, ID_FUNCTION_EDIT = 33855, ID_FUNCTION_DELETE = 33856, ID_FUNCTION_RESET = 33857,
        ID_FUNCTION_SAVE = 33858,
    };
    enum : int { IDR_LIST_TOOLBAR = 435, IDR_DEFINE_TOOLBAR = 436 };

    // Works on g_god, the console's tsr_alert.gcf and "godlock".
    explicit CAlertFunction(QWidget* parent = nullptr);
    // Works on `context` (tests).
    CAlertFunction(UserFunctionContext context, QWidget* parent);
    ~CAlertFunction() override;

    void OnInitialUpdate() override;
    void OnUpdate() override;
    bool OnRoutedCommand(int op, const std::string& arg) override;
    // Reset (33857) is offered while the form differs from a reset one.
    bool IsCommandEnabled(int commandId) const override;
    // True when the Define page is as a reset leaves it.
    bool IsFormReset() const;

    void OnClearAll();
    void OnEdit();
    void OnDelete();
    void OnDeleteAll();
    void OnSave();
    void ShowPage(int page);
    void FillList();

    // Formula entries as the Define page's controls run them.
    void OnPickFunction(const QString& name);
    void OnAdd();
    void OnOperator(int kind);
    void OnRemove();
    void OnClearFormula();

    CXListCtrl* List() const { return m_list; }
    QTabBar* Tabs() const { return m_tabs; }
    QLineEdit* NameEdit() const { return m_name; }
    QLineEdit* CommentEdit() const { return m_comment; }
    QLineEdit* ArgumentEdit() const { return m_argument; }
    QLineEdit* ValueEdit() const { return m_value; }
    QComboBox* ArgumentType() const { return m_argumentType; }
    QComboBox* ValueType() const { return m_valueType; }
    QRadioButton* ArgumentRadio() const { return m_argumentRadio; }
    QRadioButton* ValueRadio() const { return m_valueRadio; }
    QListWidget* Predefined() const { return m_predefined; }
    QListWidget* UserDefined() const { return m_userDefined; }
    QPlainTextEdit* FormulaText() const { return m_formulaText; }
    const FunctionFormula& Formula() const { return m_formula; }
    const std::string& EditedName() const { return m_editedName; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Build();
    void ResetForm();
    void EnableRows();
    void ShowFormula();
    void Refuse(const std::string& message);
    void FillUserDefined();
    void LoadTabToolBar();
    void ShowListMenu(const QPoint& at);
    std::string SelectedName() const;

    UserFunctionContext m_context;
    FunctionFormula m_formula;
    std::string m_editedName;
    bool m_initialised = false;

    QTabBar* m_tabs = nullptr;
    QStackedWidget* m_pages = nullptr;
    QWidget* m_define = nullptr;
    CXListCtrl* m_list = nullptr;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_comment = nullptr;
    QRadioButton* m_predefinedRadio = nullptr;
    QRadioButton* m_userDefinedRadio = nullptr;
    QListWidget* m_predefined = nullptr;
    QListWidget* m_userDefined = nullptr;
    QRadioButton* m_argumentRadio = nullptr;
    QComboBox* m_argumentType = nullptr;
    QLineEdit* m_argument = nullptr;
    QRadioButton* m_valueRadio = nullptr;
    QComboBox* m_valueType = nullptr;
    QLineEdit* m_value = nullptr;
    QPlainTextEdit* m_formulaText = nullptr;
};

#pragma once
// CAddConditionDlg: "Add Condition", the function, operator and arguments of
// one statement for a chosen field. Each argument is typed in one edit, in the
// notation of the argument type (digits, "a.b.c.d", "mm/dd/yyyy", "hh:mm:ss"),
// and refused with words at OK when the operand reader does not take it.
// The caller hands in a condition and reads it back after OK. GUI thread only.

#include <QDialog>

#include <array>
#include <string>

class GodNode;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QWidget;

// The condition the dialog edits (the transient node of the statement).
struct AlertCondition {
    std::string name;       // "<format>-><field>"
    int32_t type = -1;      // in: the field's FieldFormat; out: the argument type
    std::string fun = "VALUE";
    bool edited = false;    // in: an existing statement ("op" present)
    std::string op;
    std::string arg1, arg2; // arg2 only for BETWEEN and NOT BETWEEN
};

class CAddConditionDlg : public QDialog {
    Q_OBJECT
public:
    // `userFunctions`: the names of alert/functions, in key order.
    CAddConditionDlg(const std::vector<std::string>& userFunctions, QWidget* parent = nullptr);

    void SetCondition(const AlertCondition& condition);
    AlertCondition GetCondition() const;

    // OK: checks and, when they pass, accepts. False when the dialog stays open.
    bool OnOK();

    QRadioButton* PredefinedRadio() const { return m_predefined; }
    QRadioButton* UserDefinedRadio() const { return m_userDefined; }
    QComboBox* Functions() const { return m_functions; }
    QComboBox* Operators() const { return m_operators; }
    QLineEdit* TextEdit(int row) const { return m_text[static_cast<size_t>(row)]; }
    QLabel* AndLabel() const { return m_and; }
    int32_t ArgumentType() const;

private:
    void FillFunctions(bool predefined);
    void FillOperators();
    void ShowArgumentControls();
    std::string ReadArgument(int row) const;

    std::vector<std::string> m_userFunctionNames;
    AlertCondition m_condition;
    AlertCondition m_result;
    int32_t m_fieldType = -1;
    bool m_twoArguments = false;

    QRadioButton* m_predefined = nullptr;
    QRadioButton* m_userDefined = nullptr;
    QComboBox* m_functions = nullptr;
    QLabel* m_field = nullptr;
    QComboBox* m_operators = nullptr;
    QLabel* m_and = nullptr;
    std::array<QLineEdit*, 2> m_text{};
};

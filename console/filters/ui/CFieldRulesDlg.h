#pragma once
// CFieldRulesDlg: "Field Rules : <format>" (164): the "OR" rules of the field
// being defined, each one or two tests joined by "and", with operand controls
// that suit the format, each typed in its notation (text or digits, "a.b.c.d",
// a date "mm/dd/yyyy" and a time "hh:mm:ss"). Works on a
// copy of the Field dialog's RuleEditBuffer; OK hands it back. GUI thread only.

#include "console/filters/RuleOperand.h"

#include <QDialog>

#include <string>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;

class CFieldRulesDlg : public QDialog {
    Q_OBJECT
public:
    CFieldRulesDlg(const RuleEditBuffer& buffer, std::string formatName, QWidget* parent = nullptr);

    const RuleEditBuffer& Buffer() const { return m_buffer; }
    void OnAdd();
    void OnRemove();
    void OnAnd();

    QComboBox* Operator(int k) const { return k == 1 ? m_op1 : m_op2; }
    QLineEdit* OperandEdit(int k) const { return k == 1 ? m_edit1 : m_edit2; }
    QLineEdit* AddressEdit(int k) const { return k == 1 ? m_ip1 : m_ip2; }
    QLineEdit* DateEdit(int k) const { return k == 1 ? m_date1 : m_date2; }
    QLineEdit* TimeEdit(int k) const { return k == 1 ? m_time1 : m_time2; }
    QCheckBox* AndBox() const { return m_and; }
    QListWidget* RulesList() const { return m_list; }

private:
    void ShowOperandControls();
    // What the controls of operand k hold; false, with the words it is refused with, when a
    // box shown for it is empty or holds what the operand reader does not take.
    bool Input(int k, OperandInput& in, std::string& refusal) const;

    RuleEditBuffer m_buffer;
    std::string m_formatName;
    int m_format;
    QComboBox* m_op1;
    QComboBox* m_op2;
    QLineEdit* m_edit1;
    QLineEdit* m_edit2;
    QLineEdit* m_ip1;
    QLineEdit* m_ip2;
    QLineEdit* m_date1;
    QLineEdit* m_date2;
    QLineEdit* m_time1;
    QLineEdit* m_time2;
    QCheckBox* m_and;
    QListWidget* m_list;
};

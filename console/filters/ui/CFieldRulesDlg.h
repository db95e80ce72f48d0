#pragma once
// CFieldRulesDlg: "Field Rules : <format>" (164): the "OR" rules of the field
// being defined, each one or two tests joined by "and", with operand controls
// that suit the format (text, IP address, date and time pickers). Works on a
// copy of the Field dialog's RuleEditBuffer; OK hands it back. GUI thread only.

#include "console/filters/RuleOperand.h"

#include <QDialog>

#include <string>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QListWidget;
class QTimeEdit;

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
    QDateEdit* DateEdit(int k) const { return k == 1 ? m_date1 : m_date2; }
    QTimeEdit* TimeEdit(int k) const { return k == 1 ? m_time1 : m_time2; }
    QCheckBox* AndBox() const { return m_and; }
    QListWidget* RulesList() const { return m_list; }

private:
    void ShowOperandControls();
    OperandInput Input(int k) const;

    RuleEditBuffer m_buffer;
    std::string m_formatName;
    int m_format;
    QComboBox* m_op1;
    QComboBox* m_op2;
    QLineEdit* m_edit1;
    QLineEdit* m_edit2;
    QLineEdit* m_ip1;
    QLineEdit* m_ip2;
    QDateEdit* m_date1;
    QDateEdit* m_date2;
    QTimeEdit* m_time1;
    QTimeEdit* m_time2;
    QCheckBox* m_and;
    QListWidget* m_list;
};

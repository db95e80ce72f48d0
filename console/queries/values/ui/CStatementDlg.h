#pragma once
// CStatementDlg: "Statement Edit", one condition on one log-format field: an
// operator and one or two operands typed in the notation the format line
// gives for the field's value format (text, digits, "a.b.c.d", "mm/dd/yyyy",
// "hh:mm:ss"), or a value file for the operators that take one.
// List mode: the statement of a Define-page row (Statement()). Record mode:
// a ValueList record (AttachRecord) loaded on opening and filled by Add.
// A base for dialogs that edit the same kind of condition. GUI thread only.

#include "console/queries/QueryDefinition.h"

#include <QDialog>

#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class ValueList;

class CStatementDlg : public QDialog {
    Q_OBJECT
public:
    enum { IDD = 257 };

    explicit CStatementDlg(QWidget* parent = nullptr);

    // The field shown (its label) and its FieldFormat; call before exec.
    void SetField(const std::string& label, int32_t fieldType);
    // Edit of a row: its operator and operands are shown.
    void LoadStatement(const QueryStatement& statement);
    // Record mode: the record is shown and, on Add, filled.
    void AttachRecord(ValueList* record);

    // The statement after Add (list mode): op, operand1, operand2, fieldtype.
    const QueryStatement& Statement() const { return m_statement; }

    // 1-based operator code of a text (0 for another text) and back (null for 0).
    static int32_t OperatorCode(const std::string& text);
    static const char* OperatorText(int32_t code);

    // Controls, for tests.
    QComboBox* Operators() const { return m_operator; }
    QLineEdit* Text1() const { return m_text1; }
    QLineEdit* Text2() const { return m_text2; }
    QLineEdit* FileEdit() const { return m_file; }
    QLabel* FormatLine() const { return m_format; }

public slots:
    void OnSelchangeOperator();
    virtual void OnGetDataFromFile();
    // The Help button (and F1): the dialog's help section.
    virtual void OnHelp();
    void accept() override;

protected:
    enum class Kind { Text, Decimal, Address, DateTime, Time, Date, None };
    static Kind KindOf(int32_t fieldType);
    // The operand texts as the statement list stores them; false with the
    // message when operand 1 (or a shown operand 2) is missing.
    bool ReadOperands(std::string& first, std::string& second, std::string& message) const;
    bool SecondShown() const;
    void ShowOperands(const std::string& first, const std::string& second);

    int32_t m_fieldType = 0;
    QueryStatement m_statement;
    ValueList* m_record = nullptr;
    QLabel* m_field = nullptr;
    QComboBox* m_operator = nullptr;
    QLabel* m_and = nullptr;
    QLineEdit* m_text1 = nullptr;
    QLineEdit* m_text2 = nullptr;
    QLabel* m_format = nullptr;
    QLineEdit* m_file = nullptr;
    QPushButton* m_fileButton = nullptr;
};

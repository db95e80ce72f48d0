#pragma once
// CFilterConditionsDlg: the "Filter Conditions" dialog, one statement at most
// on the line's event ("[Filter Event]") and on each listed field of a log
// format. It edits a working copy of the caller's FilterConditions and copies
// it back on OK; Cancel keeps the statements of before. GUI thread only.

#include "console/filters/FilterConditions.h"

#include <QDialog>

#include <memory>
#include <string>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

class CFilterConditionsDlg : public QDialog {
    Q_OBJECT
public:
    enum { IDD = 477 };

    // `conditions` (not owned) keeps the statements between openings.
    CFilterConditionsDlg(QWidget* parent, const std::string& filterName, FilterConditions& conditions);

    // The format whose fields are listed (not owned); the mode of the apply
    // dialog that opens it.
    void SetFormat(const LogFormat* format) { m_format = format; }
    void SetMode(int mode) { m_mode = mode; }
    int Mode() const { return m_mode; }
    void ClearStatements() { m_conditions.ClearStatements(); }
    FilterConditions& Conditions() { return m_conditions; }

    // Lists the fields and runs the dialog: QDialog::Accepted after OK.
    int DoModal();

    // Controls, for tests.
    QTableWidget* FieldList() const { return m_list; }
    QComboBox* OperatorBox() const { return m_operator; }
    QLineEdit* FirstValue() const { return m_value1; }
    QLineEdit* SecondValue() const { return m_value2; }

public slots:
    void OnSetStatement();
    void OnResetStatement();
    void OnResetAll();

protected:
    void accept() override;

private:
    void FillFields();
    void ShowMark(int row);
    int SelectedRow() const;

    std::string m_filterName;
    FilterConditions& m_conditions;
    FilterConditions m_work;
    const LogFormat* m_format = nullptr;
    int m_mode = 1;
    QComboBox* m_filter;
    QTableWidget* m_list;
    QComboBox* m_operator;
    QLineEdit* m_value1;
    QLineEdit* m_value2;
};

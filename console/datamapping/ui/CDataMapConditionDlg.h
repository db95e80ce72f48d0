#pragma once
// CDataMapConditionDlg: "Data Mapping Condition", one condition of a mapping
// rule as a sentence: IF <field> <operator> <value> [AND <value>] THEN CHANGE
// TO <outputs>. The statement dialog with a list of output texts and without
// value files; OK gives the condition row of the rule definition page.
// GUI thread only.

#include "console/queries/values/ui/CStatementDlg.h"

#include <array>
#include <string>
#include <vector>

class QLineEdit;
class QListWidget;
class QPushButton;

class CDataMapConditionDlg : public CStatementDlg {
    Q_OBJECT
public:
    enum { IDD = 414 };
    static constexpr int kColumns = 14;   // field text, operator, operand 1, operand 2, Level 1 .. Level 10
    static constexpr int kMaxOutputs = kColumns - 4;  // what a condition row and a stored rule hold
    using Row = std::array<std::string, kColumns>;

    explicit CDataMapConditionDlg(QWidget* parent = nullptr);
    ~CDataMapConditionDlg() override;

    // A new condition on the field shown as `fieldText` (log format "->" field).
    void SetNew(const std::string& fieldText, int32_t fieldType);
    // An existing row: its field text, operator, operands and outputs are shown.
    void SetEdit(const Row& row, int32_t fieldType);
    // The row after OK: the outputs in columns 4 to 13, the rest "". An Add past the tenth output
    // is refused and said, so that OK never drops one.
    const Row& ResultRow() const { return m_row; }

    const std::vector<std::string>& OutputTexts() const { return m_outputs; }
    QLineEdit* OutputEdit() const { return m_outputEdit; }
    QListWidget* OutputList() const { return m_outputList; }

public slots:
    void OnAdd();
    void OnRemove();
    void accept() override;
    void OnHelp() override;

private:
    void Prepare(const std::string& fieldText, int32_t fieldType);
    void RebuildOutputs(int select);
    void HideFileControls();

    std::vector<std::string> m_outputs;
    Row m_row{};
    QLineEdit* m_outputEdit = nullptr;
    QListWidget* m_outputList = nullptr;
};

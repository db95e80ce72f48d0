#pragma once
// "Bookmark Rule": a value condition and an optional time condition over a
// graph's records; applied by the Bookmark Item dialog. UI thread only.

#include "console/charts/BookmarkStore.h"

#include <QDialog>

class CViewChartDrv;
struct ChartGraph;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

class CBookmarkRuleDlg : public QDialog {
    Q_OBJECT
public:
    explicit CBookmarkRuleDlg(QWidget* parent = nullptr);
    // Before each run: the graph the rule is for and its chart.
    void SetGraph(CViewChartDrv& chart, ChartGraph& graph);
    void SetClassName(const std::string& name) { m_className = name; }
    bool Defined() const { return m_defined; }
    const BookmarkRule& Rule() const { return m_rule; }
    // Runs the rule over the graph's data file into the class; false when the file cannot be read.
    bool ApplyRule(const std::string& itemName);
    // Fills the controls from the rule (the dialog's opening).
    void Prepare();
    void accept() override;
    // The field format the operands are read in: Hexadecimal Value for a hexadecimal field's
    // graph (a Decimal graph whose values read unsigned), else Decimal Value.
    int OperandFormat() const;

    QComboBox* ValueOperator() const { return m_valueOp; }
    QLineEdit* FirstValue() const { return m_first; }
    QLineEdit* SecondValue() const { return m_second; }
    QCheckBox* TimeBox() const { return m_timeBox; }
    QComboBox* TimeOperator() const { return m_timeOp; }
    // The time frame's bounds, typed: a date "mm/dd/yyyy" and a time of day "hh:mm:ss".
    QLineEdit* Date(int i) const { return m_dates[i]; }
    QLineEdit* Time(int i) const { return m_times[i]; }

private:
    void OnValueOperator();
    void OnTimeOperator();
    void OnTimeBox();

    CViewChartDrv* m_chart = nullptr;
    ChartGraph* m_graph = nullptr;
    BookmarkRule m_rule;
    bool m_defined = false;
    std::string m_className;
    QComboBox* m_valueOp;
    QLineEdit* m_first;
    QLineEdit* m_second;
    QLabel* m_valueAnd;
    QCheckBox* m_timeBox;
    QComboBox* m_timeOp;
    QLineEdit* m_dates[2];
    QLineEdit* m_times[2];
    QLabel* m_timeAnd;
};

#pragma once
// "Bookmark Item": adds one bookmark at the chart's cursor to a class of a
// chosen graph, or, once a rule is defined, one per matching record of the
// rule's graph. UI thread only.

#include <QDialog>

#include <string>

class CBookmarkRuleDlg;
class CViewChartDrv;
class QComboBox;
class QLineEdit;

class CBookmarkItemDlg : public QDialog {
    Q_OBJECT
public:
    CBookmarkItemDlg(CViewChartDrv& chart, const std::string& graphName, const std::string& className,
                     QWidget* parent = nullptr);
    const std::string& ChosenClass() const { return m_className; }
    // The index of the chart's graph named by the graph box, -1 when none.
    int FindGraphIndex() const;
    void OnGraphChange();
    void DefineRule();
    void accept() override;

    QComboBox* GraphBox() const { return m_graphBox; }
    QComboBox* ClassBox() const { return m_classBox; }
    QLineEdit* ItemEdit() const { return m_item; }
    CBookmarkRuleDlg* RuleDialog() const { return m_rule; }

private:
    CViewChartDrv& m_chart;
    std::string m_graphName;
    std::string m_className;
    QComboBox* m_graphBox;
    QComboBox* m_classBox;
    QLineEdit* m_item;
    CBookmarkRuleDlg* m_rule;
};

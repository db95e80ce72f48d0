#pragma once
// CFilterInfoDlg: "Filter Info" (400), read-only: the fields and the rules of
// a stored log format, on the tabs "Fields" and "Rules". GUI thread only.

#include <QDialog>

#include <string>

class QLineEdit;
class QTabBar;
class QTableWidget;

class CFilterInfoDlg : public QDialog {
    Q_OBJECT
public:
    CFilterInfoDlg(std::string name, QWidget* parent = nullptr);

    void OnTabChange();
    QLineEdit* NameEdit() const { return m_nameEdit; }
    QTabBar* Tabs() const { return m_tabs; }
    QTableWidget* FieldsList() const { return m_fields; }
    QTableWidget* RulesList() const { return m_rules; }

private:
    void SetupLists();

    std::string m_name;
    QLineEdit* m_nameEdit;
    QTabBar* m_tabs;
    QTableWidget* m_fields;
    QTableWidget* m_rules;
};

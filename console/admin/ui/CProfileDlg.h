#pragma once
// CProfileDlg: the profile dialog, new (0) or edit (1) mode: name, description
// and, on the tab "Environment", the rights list of the four environment lists
// with their "(all)" and entry rows. OK stores the profile (SaveProfile) and
// writes the checked levels (WriteProfileRights). The special profile is shown
// read-only. UI thread only.

#include "console/admin/ProfileRights.h"

#include <QDialog>

#include <map>
#include <string>
#include <vector>

class CXXListCtrl;
class QLineEdit;
class QPushButton;
class QTabBar;

class CProfileDlg : public QDialog {
    Q_OBJECT
public:
    CProfileDlg(QWidget* parent, int editMode, const std::string& superusersName, const std::string& name);

    QLineEdit* NameEdit() const { return m_nameEdit; }
    QLineEdit* DescriptionEdit() const { return m_descriptionEdit; }
    QLineEdit* Note() const { return m_note; }
    CXXListCtrl* RightsList() const { return m_rights; }
    QPushButton* OkButton() const { return m_ok; }

    void FillRightsList();
    void OnOK();
    void OnHelp();

private:
    void OnChangeName();
    // The note names the rows a click carried its level to (the rights list's LevelsCarried).
    void ShowCarried(const QList<int>& rows);
    void SaveTabRows();
    void AddRightsGroup(const std::vector<RightsListRow>& rows);

    int m_editMode;
    std::string m_name;
    std::string m_description;
    std::string m_superusersName;
    int m_currentTab = 0;
    std::map<int, std::vector<RightsRow>> m_tabRows;
    QLineEdit* m_nameEdit;
    QLineEdit* m_descriptionEdit;
    QLineEdit* m_note;
    QTabBar* m_tab;
    CXXListCtrl* m_rights;
    QPushButton* m_ok;
};

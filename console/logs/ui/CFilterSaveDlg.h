#pragma once
// The "Filter Save" dialog (resource 163): the filter's own name, its
// equipment type (with the type's alias, read-only) and the filters that
// already exist for that type. OK validates the name, asks before an own name
// in use is reused, records the save in the history (Create or Modify under
// "Filters"; not when the edited filter would move to another alias, which the
// view refuses) and hands back <alias>-><name>. GUI thread only.

#include <QDialog>

#include <string>
#include <vector>

class QComboBox;
class QLineEdit;
class QListWidget;

class CFilterSaveDlg : public QDialog {
    Q_OBJECT
public:
    CFilterSaveDlg(std::string fullName, std::vector<std::string> filterNames, QWidget* parent = nullptr);

    void OnInitDialog();
    void OnTypeChange();
    void OnListSelection();
    void OnOK();
    const std::string& FullName() const { return m_fullName; }
    // True when the confirmed name replaces a filter that is already stored.
    bool IsModify() const { return m_modify; }

    QLineEdit* NameEdit() const { return m_name; }
    QComboBox* TypeCombo() const { return m_type; }
    QLineEdit* AliasEdit() const { return m_alias; }
    QListWidget* FilterList() const { return m_list; }

private:
    void FillChoices();

    std::string m_fullName;
    std::vector<std::string> m_filterNames;
    bool m_modify = false;
    QLineEdit* m_name;
    QComboBox* m_type;
    QLineEdit* m_alias;
    QListWidget* m_list;
};

// Runs the dialog modally; 1 when confirmed (fullName then holds the name to
// save under, *modify whether that name replaces a stored filter), 0 after Cancel.
int ShowFilterSaveDialog(std::string& fullName, const std::vector<std::string>& filterNames, QWidget* parent,
                         bool* modify = nullptr);

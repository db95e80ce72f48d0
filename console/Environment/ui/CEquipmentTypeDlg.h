#pragma once
// The equipment-type dialogs: "Equipment Type New" (resource 19005) and
// "Equipment Type Edit" (222) with the name, the alias (12 characters at
// most), the function and the icon, which "Change" picks in the "Icon
// Select" dialog (474). Checks and writes are env::EquipmentTypeDialogModel's.
// GUI thread only.

#include "console/Environment/EnvironmentDialogModels.h"

#include <QDialog>

#include <memory>
#include <string>

class QLabel;
class QLineEdit;

class CIconSelectDlg : public QDialog {
    Q_OBJECT
public:
    explicit CIconSelectDlg(const std::string& installPath, QWidget* parent = nullptr);
    void OnBrowse();
    // The path field's text (the icon path on OK).
    std::string Path() const;
    QLineEdit* PathEdit() const { return m_path; }

private:
    std::string m_installPath;
    QLineEdit* m_path;
};

class CEquipmentTypeDlg : public QDialog {
    Q_OBJECT
public:
    CEquipmentTypeDlg(const EnvironmentContext& context, bool edit, const std::string& name, QWidget* parent = nullptr);
    ~CEquipmentTypeDlg() override;

    void OnOK();
    void OnCancel();
    void OnChangeIcon();
    void OnHelp();
    std::string Name() const;
    const std::string& IconPath() const { return m_iconPath; }

    QLineEdit* NameEdit() const { return m_name; }
    QLineEdit* AliasEdit() const { return m_alias; }
    QLineEdit* FunctionEdit() const { return m_function; }
    QLabel* IconLabel() const { return m_icon; }

private:
    void ShowIcon(bool fallback);

    const EnvironmentContext& m_context;
    std::unique_ptr<env::EquipmentTypeDialogModel> m_model;
    std::string m_iconPath;
    QLineEdit* m_name;
    QLineEdit* m_alias;
    QLineEdit* m_function;
    QLabel* m_icon;
};

int ShowEquipmentTypeNewDialog(QWidget* owner);
// Records Modify, runs the edit dialog (with the alias cascade); `name` receives the new
// name after a rename. The dialog's result.
int EditEquipmentType(QWidget* owner, std::string& name);
// Confirmation, deletion and cascade.
void DeleteEquipmentType(QWidget* owner, const std::string& name);
// The file dialog for an icon in the "Icones" folder; the path, or "" when cancelled.
std::string BrowseIconFile(QWidget* owner, const std::string& installPath);

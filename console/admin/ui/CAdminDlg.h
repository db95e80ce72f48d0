#pragma once
// CAdminDlg: the administrator dialog, new (0) or edit (1) mode. Name, full
// name, old/new/confirmation passwords, profile and "Account enabled"; while
// "superusers" is chosen the account is enabled and the box locked. OK stores
// through SaveAdministrator and stays open on a refusal. UI thread only.

#include <QDialog>

#include <string>

class QCheckBox;
class QComboBox;
class QLineEdit;

class CAdminDlg : public QDialog {
    Q_OBJECT
public:
    CAdminDlg(int editMode, bool canEditIdentity, const std::string& login);

    QLineEdit* NameEdit() const { return m_name; }
    QLineEdit* FullnameEdit() const { return m_fullnameEdit; }
    QLineEdit* OldPasswordEdit() const { return m_oldPassword; }
    QLineEdit* NewPasswordEdit() const { return m_newPassword; }
    QLineEdit* ConfirmationEdit() const { return m_confirmation; }
    QComboBox* ProfileBox() const { return m_profileBox; }
    QCheckBox* EnabledBox() const { return m_enabledBox; }

    void OnOK();
    void OnHelp();

private:
    void OnInitDialog();
    void OnChangeOldPassword();
    void OnChangeName();
    void ApplySuperusersRule();

    QCheckBox* m_enabledBox;
    QComboBox* m_profileBox;
    QLineEdit* m_confirmation;
    QLineEdit* m_newPassword;
    QLineEdit* m_oldPassword;
    QLineEdit* m_fullnameEdit;
    QLineEdit* m_name;
    int m_editMode;
    std::string m_editedLogin;
    std::string m_fullname;
    bool m_canEditIdentity;
    bool m_savedEnabled = false;
    std::string m_editedProfile;
    int m_enabled = 0;
};

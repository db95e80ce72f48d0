/*
 * Shows one administrator account in a form and hands the edited values to SaveAdministrator. The
 * constructor reads the stored entry before it builds the widgets, OnInitDialog fills them, and
 * only then are the change signals connected, so the first filling runs no handler. From then on
 * the handlers decide which fields are open. That state is part of the data: OnOK takes a password
 * only from a field that is enabled.
 */
#include "console/admin/ui/CAdminDlg.h"

#include "common/config/GodNode.h"
#include "console/admin/AdminUsers.h"
#include "console/admin/ui/AdminUi.h"
#include "console/frame/ui/HelpTopic.h"
#include "console/frame/ui/NameText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLineEdit* PasswordEdit(QWidget* parent, const char* name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setEchoMode(QLineEdit::Password);
    return edit;
}

} // namespace

// With an empty login, or one that has no entry under "users", the members keep their defaults: no
// full name, no profile and m_enabled 0. The login itself is kept either way, because OnChangeName
// and OnOK compare the typed name with it.
CAdminDlg::CAdminDlg(int editMode, bool canEditIdentity, const std::string& login)
    : QDialog(nullptr)
    , m_editMode(editMode)
    , m_editedLogin(login)
    , m_canEditIdentity(canEditIdentity)
{
    setObjectName(QStringLiteral("CAdminDlg"));
    setWindowTitle(QStringLiteral("Administrator New"));
    if (!login.empty()) {
        AdminSession session = CurrentAdminSession();
        GodNode* users = session.usersTree.find_child("users");
        if (GodNode* entry = users ? users->find_child(login) : nullptr) {
            if (GodNode* v = entry->find_child("fullname"))
                m_fullname = v->str_value();
            if (GodNode* v = entry->find_child("group"))
                m_editedProfile = v->str_value();
            // Each child is optional. An entry without "enabled" leaves 0, so the box starts
            // unchecked unless the superusers rule then checks it.
            if (GodNode* v = entry->find_child("enabled"))
                m_enabled = v->int_value();
        }
    }
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("name"));
    m_fullnameEdit = new QLineEdit(this);
    m_fullnameEdit->setObjectName(QStringLiteral("fullname"));
    m_oldPassword = PasswordEdit(this, "oldPassword");
    m_newPassword = PasswordEdit(this, "newPassword");
    m_confirmation = PasswordEdit(this, "confirmation");
    m_profileBox = new QComboBox(this);
    m_profileBox->setObjectName(QStringLiteral("profile"));
    m_enabledBox = new QCheckBox(QStringLiteral("Account enabled"), this);
    m_enabledBox->setObjectName(QStringLiteral("enabled"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Name :"), m_name);
    form->addRow(QStringLiteral("Fullname :"), m_fullnameEdit);
    form->addRow(QStringLiteral("Old Password :"), m_oldPassword);
    form->addRow(QStringLiteral("New Password :"), m_newPassword);
    form->addRow(QStringLiteral("Confirm New Password :"), m_confirmation);
    form->addRow(QStringLiteral("Profile :"), m_profileBox);
    form->addRow(QString(), m_enabledBox);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    // The button's own click leads to OnOK and nothing is connected to the box's accepted signal,
    // so the dialog can close as accepted only through the accept() in OnOK.
    connect(buttons->button(QDialogButtonBox::Ok), &QPushButton::clicked, this, &CAdminDlg::OnOK);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons->button(QDialogButtonBox::Help), &QPushButton::clicked, this, &CAdminDlg::OnHelp);

    OnInitDialog();
    connect(m_oldPassword, &QLineEdit::textChanged, this, &CAdminDlg::OnChangeOldPassword);
    connect(m_name, &QLineEdit::textChanged, this, &CAdminDlg::OnChangeName);
    connect(m_profileBox, &QComboBox::currentIndexChanged, this, &CAdminDlg::ApplySuperusersRule);
}

void CAdminDlg::OnInitDialog()
{
    if (m_editMode == 1)
        setWindowTitle(QStringLiteral("Administrator Edit"));
    m_name->setText(BytesToQString(m_editedLogin));
    m_fullnameEdit->setText(BytesToQString(m_fullname));
    // A new account has no old password to give, so both new password fields stay open. An
    // existing one starts with them locked until an old password is typed or the name is changed.
    if (m_editMode == 0) {
        m_oldPassword->setEnabled(false);
    } else {
        m_newPassword->setEnabled(false);
        m_confirmation->setEnabled(false);
    }
    AdminSession session = CurrentAdminSession();
    QStringList profiles;
    for (const ProfileRow& row : ProfileRows(session.usersTree))
        profiles << BytesToQString(row.name);
    profiles.sort();  // the box is sorted
    m_profileBox->addItems(profiles);
    // Adding items to an empty combo box selects the first one. Clearing that keeps a profile
    // missing from the list from showing as some other profile.
    m_profileBox->setCurrentIndex(-1);
    for (int i = 0; i < m_profileBox->count(); ++i)
        if (QStringToBytes(m_profileBox->itemText(i)) == m_editedProfile)
            m_profileBox->setCurrentIndex(i);
    m_enabledBox->setChecked(m_enabled != 0);
    // The box's signal is not connected yet, so the rule has to be applied by hand for the profile
    // just selected.
    ApplySuperusersRule();
    if (!m_canEditIdentity) {
        m_name->setEnabled(false);
        m_profileBox->setEnabled(false);
        m_enabledBox->setEnabled(false);
    }
}

// Clearing the old password locks the two new fields again. Text already typed there stays
// visible, but OnOK reads a disabled field as empty.
void CAdminDlg::OnChangeOldPassword()
{
    const bool on = !m_oldPassword->text().isEmpty();
    m_newPassword->setEnabled(on);
    m_confirmation->setEnabled(on);
}

// In edit mode a changed name opens the new passwords without the old one: for the login "anna",
// typing "annab" disables the old password field and enables the other two. In new mode the method
// leaves the fields alone.
void CAdminDlg::OnChangeName()
{
    if (m_editMode != 1)
        return;
    const bool same = QStringToBytes(m_name->text()) == m_editedLogin;
    m_oldPassword->setEnabled(same);
    m_newPassword->setEnabled(!same);
    m_confirmation->setEnabled(!same);
}

// The box's enabled state tells whether the rule is already in force, so moving between two
// ordinary profiles changes nothing. Example: with the box unchecked, choosing superusers saves
// false, then checks and locks the box; choosing another profile unchecks and unlocks it.
void CAdminDlg::ApplySuperusersRule()
{
    // Here OnInitDialog has locked the box for another reason, and the second branch below would
    // unlock it for an ordinary profile.
    if (!m_canEditIdentity)
        return;
    const bool super = QStringToBytes(m_profileBox->currentText()) == kSuperusersProfile;
    if (m_enabledBox->isEnabled() && super) {
        m_savedEnabled = m_enabledBox->isChecked();
        m_enabledBox->setChecked(true);
        m_enabledBox->setEnabled(false);
    } else if (!m_enabledBox->isEnabled() && !super) {
        m_enabledBox->setChecked(m_savedEnabled);
        m_enabledBox->setEnabled(true);
    }
}

void CAdminDlg::OnOK()
{
    AdministratorForm form;
    form.isNew = m_editMode == 0;
    form.editedLogin = m_editedLogin;
    form.name = QStringToBytes(m_name->text());
    // For a new account the edited login is empty, so a non-empty name counts as changed.
    form.nameChanged = form.name != m_editedLogin;
    form.fullname = QStringToBytes(m_fullnameEdit->text());
    // Only the edits the dialog offers count.
    form.oldPassword = m_oldPassword->isEnabled() ? QStringToBytes(m_oldPassword->text()) : std::string();
    form.newPassword = m_newPassword->isEnabled() ? QStringToBytes(m_newPassword->text()) : std::string();
    form.confirmation = m_confirmation->isEnabled() ? QStringToBytes(m_confirmation->text()) : std::string();
    form.profile = QStringToBytes(m_profileBox->currentText());
    form.enabled = m_enabledBox->isChecked() ? 1 : 0;
    AdminSession session = CurrentAdminSession();
    if (SaveAdministrator(session, form) == 0)
        accept();
}

void CAdminDlg::OnHelp()
{
    OpenHelpTopic(m_editMode == 0 ? QStringLiteral("administrator1.htm") : QStringLiteral("administrator2.htm"));
}

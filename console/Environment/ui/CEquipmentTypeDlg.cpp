/*
 * Edits an equipment type: its name, alias, function and icon. The type dialog loads its fields
 * from a model and hands them back on OK; the icon is held only as a path in m_iconPath, which
 * ShowIcon turns into a picture. Change opens the icon dialog, whose Path() replaces that path,
 * but the model does not get it until OK. Of the free functions at the end, the new and edit ones
 * check rights before running the dialog, and the edit one returns the resulting name through its
 * reference.
 */
#include "console/Environment/ui/CEquipmentTypeDlg.h"

#include "common/config/ConfRights.h"
#include "common/platform/Prompt.h"
#include "common/platform/InputFiles.h"
#include "common/platform/RegularFile.h"
#include "console/Environment/EnvironmentLists.h"
#include "console/Environment/ui/EnvironmentUi.h"
#include "console/frame/CommandGate.h"
#include "console/frame/ui/DialogHelpers.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/frame/ui/ReadOnlyForm.h"
#include "console/frame/ui/HelpTopic.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// ---- Icon Select ----------------------------------------------------------------------------

CIconSelectDlg::CIconSelectDlg(const std::string& installPath, QWidget* parent)
    : QDialog(parent), m_installPath(installPath), m_path(new QLineEdit(this))
{
    setWindowTitle(QStringLiteral("Icon Select"));
    m_path->setMaxLength(255);
    auto* browse = new QPushButton(tr("Browse"), this);
    connect(browse, &QPushButton::clicked, this, &CIconSelectDlg::OnBrowse);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(tr("Enter the Path :"), this));
    row->addWidget(m_path, 1);
    row->addWidget(browse);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // OK goes through this check rather than straight to accept, so a refused path leaves the
    // dialog open for correction.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        // A typed path is checked as a chosen one is: only a regular file is an icon.
        if (promptInputRefusal(InputFileRefusal(Path()))) {
            m_path->setFocus();
            return;
        }
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(buttons);
    if (parent)
        CenterWindowOnParent(this, false);
}

void CIconSelectDlg::OnBrowse()
{
    // Cancelling the file dialog gives an empty string, which leaves a typed path as it was. A
    // choice is only copied into the edit; the check comes with OK.
    const std::string path = BrowseIconFile(this, m_installPath);
    if (!path.empty())
        m_path->setText(BytesToQString(path));
}

std::string CIconSelectDlg::Path() const
{
    return QStringToBytes(m_path->text().left(255));
}

std::string BrowseIconFile(QWidget* owner, const std::string& installPath)
{
    FileDialogRequest request;
    request.caption = QStringLiteral("Icon File");
    // The dialog starts in the Icones folder below the install path: C:/App gives C:/App/Icones.
    request.folder = QDir(BytesToQString(installPath)).filePath(QStringLiteral("Icones"));
    request.filter = QStringLiteral("Icon File (*.ico)");
    const std::optional<QString> chosen = ChooseFile(owner, request);
    return chosen ? QStringToBytes(*chosen) : std::string();
}

// ---- type dialogs ---------------------------------------------------------------------------

CEquipmentTypeDlg::CEquipmentTypeDlg(const EnvironmentContext& context, bool edit, const std::string& name,
                                     QWidget* parent)
    : QDialog(parent)
    , m_context(context)
    , m_model(edit ? std::make_unique<env::EquipmentTypeDialogModel>(context, name)
                   : std::make_unique<env::EquipmentTypeDialogModel>(context))
    , m_name(new QLineEdit(this))
    , m_alias(new QLineEdit(this))
    , m_function(new QLineEdit(this))
    , m_icon(new QLabel(this))
{
    setWindowTitle(edit ? QStringLiteral("Equipment Type Edit") : QStringLiteral("Equipment Type New"));
    m_name->setMaxLength(127);
    m_alias->setMaxLength(static_cast<int>(env::kMaxAliasLength));
    m_function->setMaxLength(255);
    m_icon->setFixedSize(32, 32);
    auto* change = new QPushButton(tr("Change"), this);
    connect(change, &QPushButton::clicked, this, &CEquipmentTypeDlg::OnChangeIcon);
    auto* iconRow = new QHBoxLayout;
    iconRow->addWidget(m_icon);
    iconRow->addWidget(change);
    iconRow->addStretch(1);
    auto* form = new QFormLayout;
    form->addRow(tr("Equip. Type Name :"), m_name);
    form->addRow(tr("Alias Name :"), m_alias);
    form->addRow(tr("Function :"), m_function);
    form->addRow(tr("Icon :"), iconRow);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CEquipmentTypeDlg::OnOK);
    // Goes to OnCancel, not to reject, because the result of Cancel depends on the mode.
    connect(buttons, &QDialogButtonBox::rejected, this, &CEquipmentTypeDlg::OnCancel);
    connect(buttons, &QDialogButtonBox::helpRequested, this, &CEquipmentTypeDlg::OnHelp);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    const env::TypeForm& initial = m_model->Initial();
    m_name->setText(BytesToQString(initial.name));
    m_alias->setText(BytesToQString(initial.alias));
    m_function->setText(BytesToQString(initial.function));
    // Set before ShowIcon, which reads it. The fallback picture changes only the label: a type
    // whose icon file gives no picture keeps its stored path, and OK passes that path on unless
    // Change replaced it.
    m_iconPath = initial.iconPath;
    ShowIcon(true);
    // A profile that may only view the type sees it and can only close.
    if (edit)
        ShowReadOnlyUnless(*this, env::EntryLevel(context, env::kTypeList, name) >= 2, context.profile,
                           conf_EntryText(env::kTypeList, name));
    if (parent)
        CenterWindowOnParent(this, false);
}

CEquipmentTypeDlg::~CEquipmentTypeDlg() = default;

void CEquipmentTypeDlg::ShowIcon(bool fallback)
{
    // With fallback, a null icon is replaced by program icon 220. Without it the label is emptied,
    // so the previous picture does not linger beside a new path.
    QIcon icon = FileIcon(m_iconPath);
    if (icon.isNull() && fallback)
        icon = ProgramIcon(220);
    if (icon.isNull())
        m_icon->clear();
    else
        m_icon->setPixmap(icon.pixmap(32, 32));
}

std::string CEquipmentTypeDlg::Name() const
{
    return m_model->Name();
}

void CEquipmentTypeDlg::OnOK()
{
    env::TypeForm form;
    form.name = QStringToBytes(m_name->text());
    form.alias = QStringToBytes(m_alias->text());
    form.function = QStringToBytes(m_function->text());
    // Taken from the member, since no widget holds the icon path.
    form.iconPath = m_iconPath;
    const env::DialogOutcome outcome = m_model->Ok(form);
    if (outcome.close) {
        done(outcome.result);
        return;
    }
    // Only alias and name are given the focus; for another field it stays where it is.
    if (outcome.focus == env::FormField::Alias)
        m_alias->setFocus();
    else if (outcome.focus == env::FormField::Name)
        m_name->setFocus();
}

void CEquipmentTypeDlg::OnCancel()
{
    // An edit cancelled with the button ends with 1, the value of QDialog::Accepted, and a new
    // type with 0. A caller of EditEquipmentType therefore cannot read a 1 as proof that something
    // was saved.
    done(m_model->IsEdit() ? 1 : 0);
}

void CEquipmentTypeDlg::OnChangeIcon()
{
    CIconSelectDlg select(m_context.installPath, this);
    if (RunModal(select) != QDialog::Accepted)
        return;
    m_iconPath = select.Path();
    // No fallback here: a chosen file that yields no icon shows an empty label rather than a
    // picture that is not the file's.
    ShowIcon(false);
}

void CEquipmentTypeDlg::OnHelp()
{
    OpenHelpTopic(QStringLiteral("equipmenttype2.htm"));
}

int ShowEquipmentTypeNewDialog(QWidget* owner)
{
    // A profile that may not add equipment types is told so before the dialog opens.
    if (RefuseCommand(10286, {}))
        return 0;
    CEquipmentTypeDlg dialog(AppEnvironmentContext(), false, {}, owner);
    return RunModal(dialog);
}

int EditEquipmentType(QWidget* owner, std::string& name)
{
    // A refused entry ends here with 0, before a dialog is built for it, and name is left to the
    // caller as it was.
    if (env::RefuseHiddenEntry(AppEnvironmentContext(), env::kTypeList, name))
        return 0;
    CEquipmentTypeDlg dialog(AppEnvironmentContext(), true, name, owner);
    const int result = RunModal(dialog);
    // Read from the model while the dialog still exists, and for each result, as the result alone
    // does not tell of a rename.
    name = dialog.Name();
    return result;
}

void DeleteEquipmentType(QWidget* owner, const std::string& name)
{
    (void)owner;
    // No dialog is built here; the deletion is left to the function of the same name in env.
    env::DeleteEquipmentType(AppEnvironmentContext(), name);
}

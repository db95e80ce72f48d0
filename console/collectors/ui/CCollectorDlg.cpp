/*
 * Shows a form of four text fields for adding or editing a collector and leaves the decisions to a
 * CollectorDialogModel. RunCollectorDialog is the way in: an empty name means a new collector,
 * another name edits that entry, and refusals come before a dialog is built. The constructor fills
 * the fields from the model's initial form, and OnOK hands the texts back and closes only if the
 * outcome says so.
 */
#include "console/collectors/ui/CCollectorDlg.h"

#include "common/config/ConfRights.h"
#include "console/Environment/EnvironmentLists.h"
#include "console/Environment/ui/EnvironmentUi.h"
#include "console/frame/CommandGate.h"
#include "console/frame/ui/DialogHelpers.h"
#include "console/frame/ui/HelpTopic.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/frame/ui/ReadOnlyForm.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

CCollectorDlg::CCollectorDlg(const EnvironmentContext& context, const QString& caption, const std::string& name,
                             QWidget* parent)
    : QDialog(parent)
    , m_model(name.empty() ? std::make_unique<CollectorDialogModel>(context)
                           : std::make_unique<CollectorDialogModel>(context, name))
    , m_name(new QLineEdit(this))
    , m_address(new QLineEdit(this))
    , m_comment(new QLineEdit(this))
    , m_location(new QLineEdit(this))
{
    setWindowTitle(caption);
    // Set before the fields are filled, because setText also cuts a longer text to this limit.
    for (QLineEdit* field : {m_name, m_address, m_comment, m_location})
        field->setMaxLength(127);
    SetAddressValidator(m_address);
    auto* form = new QFormLayout;
    form->addRow(tr("Collector Name :"), m_name);
    form->addRow(tr("IP Address :"), m_address);
    form->addRow(tr("Comment :"), m_comment);
    form->addRow(tr("Location :"), m_location);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CCollectorDlg::OnOK);
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { done(QDialog::Rejected); });
    connect(buttons, &QDialogButtonBox::helpRequested, this, &CCollectorDlg::OnHelp);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    const CollectorForm& initial = m_model->Initial();
    m_name->setText(BytesToQString(initial.name));
    m_address->setText(initial.address.empty() ? QStringLiteral("0.0.0.0") : BytesToQString(initial.address));
    m_comment->setText(BytesToQString(initial.comment));
    m_location->setText(BytesToQString(initial.location));
    // A profile that may only view the collector sees it and can only close.
    if (m_model->IsEdit())
        ShowReadOnlyUnless(*this, env::EntryLevel(context, env::kCollectorList, name) >= 2, context.profile,
                           conf_EntryText(env::kCollectorList, name));
    if (parent)
        CenterWindowOnParent(this, false);
}

CCollectorDlg::~CCollectorDlg() = default;

// When the model refuses, the dialog stays open with the typed text, and the focus moves to the
// name or address if the outcome names one of them.
void CCollectorDlg::OnOK()
{
    // The values are matched by position, so their order must stay that of the fields in
    // CollectorForm.
    CollectorForm form{QStringToBytes(m_name->text()), QStringToBytes(m_address->text()), QStringToBytes(m_comment->text()),
                       QStringToBytes(m_location->text())};
    const env::DialogOutcome outcome = m_model->Ok(form);
    if (outcome.close) {
        done(QDialog::Accepted);
        return;
    }
    if (outcome.focus == env::FormField::Name)
        m_name->setFocus();
    else if (outcome.focus == env::FormField::Address)
        m_address->setFocus();
}

void CCollectorDlg::OnHelp()
{
    OpenHelpTopic(m_model->IsEdit() ? QStringLiteral("collectors2.htm") : QStringLiteral("collectors1.htm"));
}

// Each refusal returns Rejected, the same as Cancel, so the caller cannot tell the two apart.
int RunCollectorDialog(QWidget* owner, const QString& caption, const std::string& name)
{
    // A new collector: refused before the dialog opens to a profile that may not add collectors.
    if (name.empty() && RefuseCommand(10226, {}))
        return QDialog::Rejected;
    if (!name.empty() && env::RefuseHiddenEntry(AppEnvironmentContext(), env::kCollectorList, name))
        return QDialog::Rejected;
    CCollectorDlg dialog(AppEnvironmentContext(), caption, name, owner);
    return RunModal(dialog);
}

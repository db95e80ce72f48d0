/*
 * Shows one equipment entry as a form, new or existing, and passes what is typed to a model that
 * decides whether it is accepted. Fields() bundles the five line edits so that loading, reading
 * and focusing go through one helper, while the type combo is handled beside it. Test works on the
 * typed values through the context's ping hook; the context is held by reference and must outlive
 * the dialog. The two free functions check rights first, then run the dialog modally.
 */
#include "console/Environment/ui/CEquipmentDlg.h"

#include "common/config/ConfRights.h"
#include "console/Environment/EnvironmentLists.h"
#include "console/Environment/ui/EnvironmentUi.h"
#include "console/frame/CommandGate.h"
#include "console/frame/ui/DialogHelpers.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/frame/ui/ReadOnlyForm.h"
#include "console/frame/ui/HelpTopic.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CEquipmentDlg::CEquipmentDlg(const EnvironmentContext& context, bool edit, const std::string& name, QWidget* parent)
    : QDialog(parent)
    , m_context(context)
    , m_model(edit ? std::make_unique<env::EquipmentDialogModel>(context, name)
                   : std::make_unique<env::EquipmentDialogModel>(context))
    , m_name(new QLineEdit(this))
    , m_type(new QComboBox(this))
    , m_address(new QLineEdit(this))
    , m_port(new QLineEdit(this))
    , m_comment(new QLineEdit(this))
    , m_location(new QLineEdit(this))
    , m_test(new QPushButton(tr("Test"), this))
{
    setWindowTitle(edit ? QStringLiteral("Equipment Edit") : QStringLiteral("Equipment New"));
    m_name->setMaxLength(127);
    m_port->setMaxLength(31);
    m_comment->setMaxLength(127);
    m_location->setMaxLength(127);
    SetAddressValidator(m_address);
    m_address->setPlaceholderText(QStringLiteral("0.0.0.0"));

    auto* form = new QFormLayout;
    form->addRow(tr("Equip. Name :"), m_name);
    form->addRow(tr("Equip. Type :"), m_type);
    form->addRow(tr("IP Address :"), m_address);
    form->addRow(tr("&Syslog Port :"), m_port);
    form->addRow(tr("Comment :"), m_comment);
    form->addRow(tr("Location :"), m_location);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
    buttons->addButton(m_test, QDialogButtonBox::ActionRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &CEquipmentDlg::OnOK);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::helpRequested, this, &CEquipmentDlg::OnHelp);
    connect(m_test, &QPushButton::clicked, this, &CEquipmentDlg::OnTest);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    // Filled before the selection below, since setCurrentText on a combo that is not editable can
    // only pick an entry already in the list.
    for (const std::string& type : m_model->TypeChoices())
        m_type->addItem(BytesToQString(type));
    const env::EquipmentForm& initial = m_model->Initial();
    m_type->setCurrentText(BytesToQString(initial.type));
    Fields().Show(initial);
    m_name->setFocus();
    // A profile that may only view the equipment sees it and can only close (or test it).
    m_test->setProperty("tessReadOnlyKeep", true);
    // A level of 2 or more leaves the form editable. Only edit mode asks, as a new entry has no
    // name to look up yet.
    if (edit)
        ShowReadOnlyUnless(*this, env::EntryLevel(context, env::kEquipList, name) >= 2, context.profile,
                           conf_EntryText(env::kEquipList, name));
    if (parent)
        CenterWindowOnParent(this, false);
}

CEquipmentDlg::~CEquipmentDlg() = default;

env::EquipmentForm CEquipmentDlg::Form() const
{
    env::EquipmentForm form;
    Fields().Read(form);
    form.type = QStringToBytes(m_type->currentText());
    return form;
}

HostFormFields CEquipmentDlg::Fields() const
{
    // The order must match HostFormFields: all five are QLineEdit pointers, so a swapped pair
    // would compile and mix up two fields.
    return {m_name, m_address, m_port, m_comment, m_location};
}

std::string CEquipmentDlg::Name() const
{
    return m_model->Name();
}

void CEquipmentDlg::OnOK()
{
    // A refused form keeps the dialog open with the typed text in place and moves the focus to the
    // field the outcome names.
    const env::DialogOutcome outcome = m_model->Ok(Form());
    if (outcome.close)
        done(outcome.result);
    else
        Fields().Focus(outcome.focus);
}

void CEquipmentDlg::OnTest()
{
    // Reads the edits directly, not through Form(), and cuts each to 63 characters. If CheckTest
    // then refuses the pair, nothing is pinged.
    const std::string address = QStringToBytes(m_address->text().left(63));
    const std::string port = QStringToBytes(m_port->text().left(63));
    if (!m_model->CheckTest(address, port))
        return;
    const std::string host = env::ParseAddressField(address).Text();
    // The worker gets its own copy of the hook.
    const auto ping = m_context.pingHost;
    // Hook and host are captured by value, so the worker touches no widget or member. An unset
    // hook gives 0, which is shown like any other answer.
    const int answered = RunWithWaitCursor([ping, host] { return ping ? ping(host) : 0; });
    env::ShowPingResult(answered);
}

void CEquipmentDlg::OnHelp()
{
    OpenHelpTopic(m_model->IsEdit() ? QStringLiteral("equipmentconfiguration2.htm")
                                          : QStringLiteral("equipmentconfiguration1.htm"));
}

int ShowEquipmentNewDialog(QWidget* owner)
{
    // A profile that may not add equipment is told so before the dialog opens.
    if (RefuseCommand(10236, {}))
        return 0;
    CEquipmentDlg dialog(AppEnvironmentContext(), false, {}, owner);
    return RunModal(dialog);
}

int EditEquipment(QWidget* owner, std::string& name)
{
    const EnvironmentContext& context = AppEnvironmentContext();
    // Checked before the dialog is built, so a refused entry is not shown.
    if (env::RefuseHiddenEntry(context, env::kEquipList, name))
        return 0;
    CEquipmentDlg dialog(context, true, name, owner);
    const int result = RunModal(dialog);
    // Copied back whatever the result, so the caller can find the entry again under its current
    // name.
    name = dialog.Name();
    return result;
}

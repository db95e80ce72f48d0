/*
 * Binds the controls of the field dialog to a FieldDialogModel, which holds the state and makes
 * the decisions. A user change that can affect other controls makes a round trip: ReadControls
 * copies the whole screen into the model, one model operation runs, and ShowControls paints the
 * whole model back. Plain text edits and the Mandatory box start no round trip and are picked up
 * by the next one or by OnOK. The model is held by reference, so it must outlive the dialog, and
 * values already read stay in it even after Cancel.
 */
#include "console/filters/ui/CFieldDlg.h"

#include "console/filters/ui/CFieldRulesDlg.h"
#include "console/frame/ui/HelpTopic.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/frame/ui/NameText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Brings a combo box in line with the model: items, then selection, then enabled state. The order
// matters, since refilling the box resets its selection.
void showList(QComboBox* box, const DlgList& list)
{
    QStringList items;
    for (const auto& i : list.items) items << BytesToQString(i);
    QStringList current;
    for (int i = 0; i < box->count(); ++i) current << box->itemText(i);
    // The items are replaced only when they differ, because this runs after every command and
    // clear() would also drop the current selection and any typed text.
    if (current != items) {
        box->clear();
        box->addItems(items);
    }
    // An index of -1 leaves nothing selected. In an editable box this call also overwrites the
    // typed text, so callers set the text afterwards.
    box->setCurrentIndex(list.sel);
    box->setEnabled(list.enabled);
}

// Takes check boxes and radio buttons alike. setChecked does not emit clicked, the signal the
// constructor connects, so painting a state starts no command.
void showCheck(QAbstractButton* b, const DlgCheck& c)
{
    b->setChecked(c.checked);
    b->setEnabled(c.enabled);
}

void showText(QLineEdit* e, const DlgText& t)
{
    // Equal text is left alone: setText would move the cursor to the end and clear the undo
    // history on every repaint.
    if (e->text() != BytesToQString(t.text)) e->setText(BytesToQString(t.text));
    e->setEnabled(t.enabled);
}

}  // namespace

CFieldDlg::CFieldDlg(FieldDialogModel& model, QWidget* parent) : QDialog(parent), m_model(model)
{
    setWindowTitle(QStringLiteral("Field New"));
    auto* top = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_name = new QComboBox(this);
    m_name->setEditable(true);
    // Typed names are not added to the items, so the list stays the one the model gave.
    m_name->setInsertPolicy(QComboBox::NoInsert);
    // Suggestions complete only what matches them with case: a name typed in another case
    // ("status" beside "Status") stays as it was typed.
    if (QCompleter* completer = m_name->completer()) completer->setCaseSensitivity(Qt::CaseSensitive);
    m_name->lineEdit()->setMaxLength(63);
    m_mappedTo = new QComboBox(this);
    m_comment = new QLineEdit(this);
    m_comment->setMaxLength(127);
    form->addRow(QStringLiteral("Field Name :"), m_name);
    form->addRow(QStringLiteral("Mapped To : "), m_mappedTo);
    form->addRow(QStringLiteral("Comment : "), m_comment);
    top->addLayout(form);

    auto* kind = new QHBoxLayout;
    m_fixed = new QRadioButton(QStringLiteral("Fixed String"), this);
    m_variable = new QRadioButton(QStringLiteral("Variable"), this);
    kind->addWidget(m_fixed);
    kind->addWidget(m_variable);
    kind->addStretch();
    top->addLayout(kind);

    auto* valueForm = new QFormLayout;
    m_value = new QLineEdit(this);
    m_format = new QComboBox(this);
    m_subFormat = new QComboBox(this);
    m_rules = new QPushButton(QStringLiteral("Rules"), this);
    // Keeps Rules from becoming the button that Enter presses while the user types in a field.
    m_rules->setAutoDefault(false);
    valueForm->addRow(QStringLiteral("Value :"), m_value);
    auto* formatRow = new QHBoxLayout;
    formatRow->addWidget(m_format, 1);
    formatRow->addWidget(m_rules);
    valueForm->addRow(QStringLiteral("Format :"), formatRow);
    valueForm->addRow(QStringLiteral("Sub Format List :"), m_subFormat);
    m_listType = new QCheckBox(QStringLiteral("List Type"), this);
    m_listSeparator = new QComboBox(this);
    m_listSeparator->setEditable(true);
    m_listSeparator->setInsertPolicy(QComboBox::NoInsert);
    auto* listRow = new QHBoxLayout;
    listRow->addWidget(m_listType);
    listRow->addWidget(new QLabel(QStringLiteral("List Separator :"), this));
    listRow->addWidget(m_listSeparator);
    valueForm->addRow(listRow);
    m_mandatory = new QCheckBox(QStringLiteral("Mandatory"), this);
    valueForm->addRow(m_mandatory);
    m_wordSeparators = new QLineEdit(this);
    m_wordSeparators->setMaxLength(31);
    valueForm->addRow(QStringLiteral("Word Separators :"), m_wordSeparators);
    top->addLayout(valueForm);

    auto* location = new QGroupBox(QStringLiteral("Field Location"), this);
    auto* grid = new QGridLayout(location);
    m_prefixBox = new QCheckBox(QStringLiteral("Prefix :"), location);
    m_prefix = new QLineEdit(location);
    m_prefix->setMaxLength(63);
    m_suffixBox = new QCheckBox(QStringLiteral("Suffix :"), location);
    m_suffix = new QLineEdit(location);
    m_suffix->setMaxLength(63);
    m_offsetBox = new QCheckBox(QStringLiteral("Word Offset :"), location);
    m_offset = new QLineEdit(location);
    m_offsetBase = new QComboBox(location);
    m_countBox = new QCheckBox(QStringLiteral("Word Count :"), location);
    m_count = new QLineEdit(location);
    m_countMode = new QComboBox(location);
    grid->addWidget(m_prefixBox, 0, 0);
    grid->addWidget(m_prefix, 0, 1, 1, 2);
    grid->addWidget(m_suffixBox, 1, 0);
    grid->addWidget(m_suffix, 1, 1, 1, 2);
    grid->addWidget(m_offsetBox, 2, 0);
    grid->addWidget(m_offset, 2, 1);
    grid->addWidget(m_offsetBase, 2, 2);
    grid->addWidget(m_countBox, 3, 0);
    grid->addWidget(m_count, 3, 1);
    grid->addWidget(m_countMode, 3, 2);
    top->addWidget(location);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
    top->addWidget(buttons);
    // Goes to OnOK and not to accept, since the model may refuse the field and the dialog must
    // then stay open.
    connect(buttons, &QDialogButtonBox::accepted, this, &CFieldDlg::OnOK);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::helpRequested, this, [this] {
        // The caption is compared when Help is pressed, so it follows the model; a caption other
        // than exactly "Field Edit" opens the other topic.
        OpenHelpTopic(m_model.caption == "Field Edit" ? QStringLiteral("filtersdefine4.htm") : QStringLiteral("filtersdefine3.htm"));
    });

    // The model has to set up its lists and states before the first ShowControls, which otherwise
    // would paint unprepared values.
    m_model.OnInitDialog();
    ShowControls();

    // The connections from here on use clicked and activated, which Qt emits for user actions and
    // not for setChecked or setCurrentIndex. With toggled or currentIndexChanged, ShowControls
    // would set off commands itself.
    connect(m_variable, &QRadioButton::clicked, this, [this] { Command(&FieldDialogModel::OnVariable); });
    connect(m_fixed, &QRadioButton::clicked, this, [this] { Command(&FieldDialogModel::OnFixedString); });
    connect(m_format, QOverload<int>::of(&QComboBox::activated), this, [this] { Command(&FieldDialogModel::OnFormatChange); });
    connect(m_subFormat, QOverload<int>::of(&QComboBox::activated), this,
            [this] { Command(&FieldDialogModel::OnSubFormatChange); });
    connect(m_countMode, QOverload<int>::of(&QComboBox::activated), this,
            [this] { Command(&FieldDialogModel::OnCountModeChange); });
    // These five boxes share one model operation and pass along which box was clicked.
    connect(m_listType, &QCheckBox::clicked, this, [this] { Location(FieldDialogModel::Box::ListType); });
    connect(m_prefixBox, &QCheckBox::clicked, this, [this] { Location(FieldDialogModel::Box::Prefix); });
    connect(m_suffixBox, &QCheckBox::clicked, this, [this] { Location(FieldDialogModel::Box::Suffix); });
    connect(m_offsetBox, &QCheckBox::clicked, this, [this] { Location(FieldDialogModel::Box::WordOffset); });
    connect(m_countBox, &QCheckBox::clicked, this, [this] { Location(FieldDialogModel::Box::WordCount); });
    connect(m_rules, &QPushButton::clicked, this, &CFieldDlg::OnRules);
}

void CFieldDlg::ShowControls()
{
    // While this is set, Command and Location return at once; a read in the middle of painting
    // would copy half-updated controls over the model.
    m_showing = true;
    FieldDialogModel& m = m_model;
    setWindowTitle(BytesToQString(m.caption));
    showList(m_name, m.name);
    // Must follow showList, which puts the selected item's text in the box. If item "Status" is
    // selected and the user typed "status", this line brings "status" back.
    m_name->setEditText(BytesToQString(m.nameText));
    showList(m_mappedTo, m.mappedTo);
    showText(m_comment, m.comment);
    // Both radio buttons have the dialog as parent and so exclude each other. Qt ignores unticking
    // the one that is on; going from fixed to variable, it is the next line that clears Fixed
    // String.
    showCheck(m_fixed, m.fixedString);
    showCheck(m_variable, m.variable);
    showText(m_value, m.value);
    showList(m_format, m.format);
    showList(m_subFormat, m.subFormat);
    m_rules->setEnabled(m.rules.enabled);
    showCheck(m_listType, m.listType);
    showList(m_listSeparator, m.listSeparator);
    // Set after the list for the same reason as the name: a typed separator need not be one of the
    // items.
    m_listSeparator->setEditText(BytesToQString(m.listSeparatorText));
    showCheck(m_mandatory, m.mandatory);
    showText(m_wordSeparators, m.wordSeparators);
    showCheck(m_prefixBox, m.prefixBox);
    showText(m_prefix, m.prefixText);
    showCheck(m_suffixBox, m.suffixBox);
    showText(m_suffix, m.suffixText);
    showCheck(m_offsetBox, m.offsetBox);
    showText(m_offset, m.offsetNumber);
    showList(m_offsetBase, m.offsetBase);
    showCheck(m_countBox, m.countBox);
    showText(m_count, m.countNumber);
    showList(m_countMode, m.countMode);
    m_showing = false;
}

// Copies only what a user can change; enabled states and item lists belong to the model and are
// not read back. A control added to ShowControls needs its line here too, or the next command
// would paint the old value over the user's.
void CFieldDlg::ReadControls()
{
    FieldDialogModel& m = m_model;
    // Only the text is taken for the name, not the list index, so a picked name and a typed one
    // reach the model the same way.
    m.nameText = QStringToBytes(m_name->currentText());
    // currentIndex is -1 when nothing is selected, and that value goes into the model as it is.
    m.mappedTo.sel = m_mappedTo->currentIndex();
    m.comment.text = QStringToBytes(m_comment->text());
    m.fixedString.checked = m_fixed->isChecked();
    m.variable.checked = m_variable->isChecked();
    m.value.text = QStringToBytes(m_value->text());
    m.format.sel = m_format->currentIndex();
    m.subFormat.sel = m_subFormat->currentIndex();
    m.listType.checked = m_listType->isChecked();
    m.listSeparator.sel = m_listSeparator->currentIndex();
    m.listSeparatorText = QStringToBytes(m_listSeparator->currentText());
    m.mandatory.checked = m_mandatory->isChecked();
    m.wordSeparators.text = QStringToBytes(m_wordSeparators->text());
    m.prefixBox.checked = m_prefixBox->isChecked();
    m.prefixText.text = QStringToBytes(m_prefix->text());
    m.suffixBox.checked = m_suffixBox->isChecked();
    m.suffixText.text = QStringToBytes(m_suffix->text());
    m.offsetBox.checked = m_offsetBox->isChecked();
    m.offsetNumber.text = QStringToBytes(m_offset->text());
    m.offsetBase.sel = m_offsetBase->currentIndex();
    m.countBox.checked = m_countBox->isChecked();
    m.countNumber.text = QStringToBytes(m_count->text());
    m.countMode.sel = m_countMode->currentIndex();
}

// Runs a model operation that needs no argument. Reading first lets it work on what is on screen,
// including text typed since the last command.
void CFieldDlg::Command(void (FieldDialogModel::*op)())
{
    if (m_showing) return;
    ReadControls();
    (m_model.*op)();
    ShowControls();
}

// Same round trip as Command, for the one operation that takes an argument.
void CFieldDlg::Location(FieldDialogModel::Box box)
{
    if (m_showing) return;
    ReadControls();
    m_model.UpdateLocationControls(box);
    ShowControls();
}

void CFieldDlg::OnRules()
{
    // Needed before BeginRules, so that the rules are opened for the format now selected on
    // screen.
    ReadControls();
    RuleEditBuffer buffer;
    const std::string formatName = m_model.BeginRules(buffer);
    CFieldRulesDlg dialog(buffer, formatName, this);
    // The edited rules reach the model only after OK; on Cancel EndRules is not called and the
    // edits are lost with the dialog.
    if (RunModal(dialog) == QDialog::Accepted) m_model.EndRules(dialog.Buffer());
    ShowControls();
}

void CFieldDlg::OnOK()
{
    ReadControls();
    // StoreField decides whether the dialog may close. On a refusal the screen is not repainted,
    // so the user's input stays as typed.
    if (m_model.StoreField()) {
        accept();
        return;
    }
    // The model names the control to correct; for any focus value other than these two the focus
    // stays where it is.
    if (m_model.FocusAfterRefusal() == FieldDialogModel::Focus::Name) m_name->setFocus();
    if (m_model.FocusAfterRefusal() == FieldDialogModel::Focus::WordCount) m_count->setFocus();
}

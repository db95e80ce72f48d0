/*
 * Builds one alert condition from a function, an operator and one or two arguments. Each choice
 * depends on the one before: the field type, the radio choice and the function give the argument
 * type, that type gives the operators, and the operator gives the number of arguments. So a change
 * is followed by FillFunctions, FillOperators and ShowArgumentControls in that order, starting at
 * the step affected. SetCondition loads the start state, OnOK checks the input and writes
 * m_result, and GetCondition returns it.
 */
#include "console/alerts/ui/CAddConditionDlg.h"
#include "common/logformat/ConditionTests.h"
#include "common/logformat/TypedOperand.h"

#include "common/logformat/LogFormat.h"
#include "common/logformat/ValueCompare.h"

#include "common/platform/Prompt.h"
#include "console/alerts/ConditionModel.h"
#include "console/frame/ui/NameText.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

} // namespace

// Leaves the function and operator lists empty and both argument edits hidden; SetCondition fills
// them and must be called before the dialog is of use.
CAddConditionDlg::CAddConditionDlg(const std::vector<std::string>& userFunctions, QWidget* parent)
    : QDialog(parent), m_userFunctionNames(userFunctions)
{
    setWindowTitle("Add Condition");
    auto* grid = new QGridLayout(this);
    m_predefined = new QRadioButton("Predefined", this);
    m_userDefined = new QRadioButton("User defined", this);
    auto* radios = new QButtonGroup(this);
    radios->addButton(m_predefined);
    radios->addButton(m_userDefined);
    m_functions = new QComboBox(this);
    m_field = new QLabel("Field", this);
    m_operators = new QComboBox(this);
    int row = 0;
    grid->addWidget(new QLabel(" Function", this), row, 0);
    grid->addWidget(m_predefined, row, 1);
    grid->addWidget(m_userDefined, row++, 2);
    grid->addWidget(m_functions, row, 1);
    grid->addWidget(m_field, row++, 2);
    grid->addWidget(new QLabel(" Operator", this), row, 0);
    grid->addWidget(m_operators, row++, 1, 1, 2);
    auto* argument = new QLabel("Argument", this);
    argument->setAlignment(Qt::AlignCenter);
    grid->addWidget(argument, row++, 0, 1, 3);
    m_and = new QLabel("AND", this);
    m_and->setAlignment(Qt::AlignCenter);
    for (size_t r = 0; r < 2; ++r) {
        m_text[r] = new QLineEdit(this);
        if (r == 1)
            grid->addWidget(m_and, row++, 0, 1, 3);
        grid->addWidget(m_text[r], row++, 0, 1, 3);
        m_text[r]->hide();
    }
    m_and->hide();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    grid->addWidget(buttons, row, 0, 1, 3);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The radios are connected through clicked, which setChecked does not send. SetCondition can
    // thus set them without starting this chain, and does the filling itself.
    connect(m_predefined, &QRadioButton::clicked, this, [this] {
        FillFunctions(true);
        FillOperators();
        ShowArgumentControls();
    });
    connect(m_userDefined, &QRadioButton::clicked, this, [this] {
        FillFunctions(false);
        FillOperators();
        ShowArgumentControls();
    });
    connect(m_functions, &QComboBox::currentIndexChanged, this, [this] {
        FillOperators();
        ShowArgumentControls();
    });
    connect(m_operators, &QComboBox::currentIndexChanged, this, [this] { ShowArgumentControls(); });
}

// Worked out afresh from the radio and the function list at each call, so the answer can change as
// soon as either does, even halfway through SetCondition.
int32_t CAddConditionDlg::ArgumentType() const
{
    return ConditionArgumentType(m_fieldType, m_predefined->isChecked(), QStringToBytes(m_functions->currentText()));
}

// Signals are blocked, so the operators and arguments still belong to the old function afterwards;
// the caller must refresh them. An empty list, as when there are no user functions, ends at index
// -1, which OnOK refuses.
void CAddConditionDlg::FillFunctions(bool predefined)
{
    const QSignalBlocker block(m_functions);
    m_functions->clear();
    for (const std::string& f : predefined ? ConditionFunctionNames() : m_userFunctionNames)
        m_functions->addItem(BytesToQString(f));
    m_functions->setCurrentIndex(m_functions->count() ? 0 : -1);
}

// Keeps the chosen operator when the new argument type also offers it, otherwise falls back to the
// first. The blocker stops ShowArgumentControls from running on a half-filled list.
void CAddConditionDlg::FillOperators()
{
    const QString kept = m_operators->currentText();
    const QSignalBlocker block(m_operators);
    m_operators->clear();
    for (const std::string& op : ConditionOperators(ArgumentType()))
        m_operators->addItem(BytesToQString(op));
    m_operators->setCurrentIndex(0);
    if (const int i = m_operators->findText(kept); i >= 0)
        m_operators->setCurrentIndex(i);
}

void CAddConditionDlg::ShowArgumentControls()
{
    if (m_operators->currentIndex() < 0)
        return;
    m_twoArguments = IsTwoArgumentOperator(QStringToBytes(m_operators->currentText()));
    m_and->setVisible(m_twoArguments);
    const int32_t type = ArgumentType();
    const ArgumentControl control = ArgumentControlFor(type);
    // For such a type the edits are left alone, and ReadArgument returns the arguments handed in
    // instead of the edits' text.
    if (control == ArgumentControl::Unchanged)
        return;
    for (size_t r = 0; r < 2; ++r) {
        const bool shown = r == 0 || m_twoArguments;
        m_text[r]->setVisible(shown);
        // Addresses, dates and times typed in their notation, which the edit shows while empty.
        m_text[r]->setPlaceholderText(control == ArgumentControl::Text
                                          ? QString()
                                          : QString::fromLatin1(operandNotationText(operandNotationOf(type))));
        // The patterns limit typing and accept an empty or unfinished text: type 1 allows "-12" or
        // "+7", type 2 allows "0x1F" or "1f". Emptiness and range are judged in OnOK. The edit is
        // the validator's parent, since setValidator does not take ownership.
        if (type == 1 || type == 2)   // a Decimal Value is signed
            m_text[r]->setValidator(
                new QRegularExpressionValidator(
                    QRegularExpression(type == 1 ? "[-+]?[0-9]*" : "(0[xX])?[0-9A-Fa-f]*"), m_text[r]));
        else
            m_text[r]->setValidator(nullptr);
    }
}

// Loads a condition in dependency order: radios, functions and operators first, then the stored
// arguments, function and operator. The operator has to come last because choosing a function can
// refill the operator list.
void CAddConditionDlg::SetCondition(const AlertCondition& c)
{
    m_condition = c;
    m_fieldType = c.type;
    bool predefined = true;
    // An existing statement counts as predefined when its function is among the predefined names,
    // otherwise as user defined. A new statement starts as predefined.
    if (c.edited) {
        predefined = false;
        for (const std::string& f : ConditionFunctionNames())
            predefined = predefined || f == c.fun;
    }
    m_predefined->setChecked(predefined);
    m_userDefined->setChecked(!predefined);
    FillFunctions(predefined);
    FillOperators();
    m_field->setText(BytesToQString(c.name));
    if (c.edited) {
        // Computed from the stored function, because the function list still stands on its first
        // item and ArgumentType() would answer for that one.
        const int32_t type = ConditionArgumentType(m_fieldType, predefined, c.fun);
        if (ArgumentControlFor(type) != ArgumentControl::Unchanged) {
            // The stored arguments as they are: OK reads them again, and refuses one it does not take.
            m_text[0]->setText(BytesToQString(c.arg1));
            m_text[1]->setText(BytesToQString(c.arg2));
        }
        // A change of index here sends the signal that refills the operators and updates the
        // argument edits.
        if (const int i = m_functions->findText(BytesToQString(c.fun)); i >= 0)
            m_functions->setCurrentIndex(i);
    }
    FillOperators();
    // An operator that is empty or not offered for this type leaves the selection made by
    // FillOperators.
    if (const int i = m_operators->findText(BytesToQString(c.op)); i >= 0 && !c.op.empty())
        m_operators->setCurrentIndex(i);
    ShowArgumentControls();
}

// The row is 0 or 1. The text comes back as typed; OnOK does the checking.
std::string CAddConditionDlg::ReadArgument(int row) const
{
    const size_t r = static_cast<size_t>(row);
    const int32_t type = ArgumentType();
    if (ArgumentControlFor(type) != ArgumentControl::Unchanged)
        return QStringToBytes(m_text[r]->text());
    return row == 0 ? m_condition.arg1 : m_condition.arg2;
}

// Runs the checks one after another and stops at the first refusal, with a message and the dialog
// still open. m_result is not written until all have passed.
bool CAddConditionDlg::OnOK()
{
    if (m_operators->currentIndex() < 0) {
        promptMessage("Tessaron", "You must select an operator", PromptIcon::Warning);
        return false;
    }
    if (m_functions->currentIndex() < 0) {
        promptMessage("Tessaron", "Please select a valid function");
        return false;
    }
    const std::string fun = QStringToBytes(m_functions->currentText());
    // The check against the field's type applies to predefined functions only; a user function is
    // accepted by name.
    if (m_predefined->isChecked()) {
        const std::string refusal = CheckConditionFunction(fun, m_fieldType);
        if (!refusal.empty()) {
            promptMessage("Tessaron", refusal, PromptIcon::Error);
            return false;
        }
    }
    std::string arg1 = ReadArgument(0);
    std::string arg2 = ReadArgument(1);
    // The second argument counts only for a two-argument operator, so text left in the hidden edit
    // neither helps nor blocks.
    if (arg1.empty() || (m_twoArguments && arg2.empty())) {
        promptMessage("Tessaron", "Please fill the form");
        return false;
    }
    if (const int32_t type = ArgumentType(); ArgumentControlFor(type) == ArgumentControl::Address ||
                                             ArgumentControlFor(type) == ArgumentControl::Picker) {
        // An address, date or time read by the one operand reader, kept in its full form
        // ("6/1/2024" as "06/01/2024"); one it does not take is refused with what it must be.
        for (int k = 0; k < (m_twoArguments ? 2 : 1); ++k) {
            const TypedOperand typed = readTypedOperand(k == 0 ? arg1 : arg2, type, k + 1);
            if (!typed.ok) {
                promptMessage("Tessaron", typed.refusal, PromptIcon::Warning);
                m_text[static_cast<size_t>(k)]->setFocus();
                return false;
            }
            (k == 0 ? arg1 : arg2) = typed.text;
        }
    }
    if (const int32_t type = ArgumentType(); type == FF_DECIMAL || type == FF_HEXADECIMAL) {
        // The one check of a typed number, in the field's notation (a
        // Hexadecimal Value's in hexadecimal): one the field's word cannot
        // hold is refused, with the range.
        for (const std::string* arg : {&arg1, &arg2}) {
            if (arg == &arg2 && !m_twoArguments) continue;
            // The number read is used for the check alone. The condition keeps the typed text, so
            // an accepted "0x1F" is stored as "0x1F".
            int32_t word = 0;
            const OperandCheck check = readConditionOperand(arg->c_str(), type, word);
            if (check == OperandCheck::Malformed) {
                promptMessage("Tessaron", "Please fill the form");
                return false;
            }
            if (check == OperandCheck::OutOfRange) {
                promptMessage("Tessaron", operandRangeWords(type), PromptIcon::Warning);
                return false;
            }
        }
    }
    // Starting from a default condition keeps arg2 empty for a one-argument operator, whatever the
    // hidden edit holds.
    m_result = AlertCondition{};
    m_result.name = m_condition.name;
    // This can differ from the field's own type, which SetCondition expects; a caller that passes
    // the result back in has to set the field's type again.
    m_result.type = ArgumentType();
    m_result.fun = fun;
    m_result.edited = true;
    m_result.op = QStringToBytes(m_operators->currentText());
    m_result.arg1 = arg1;
    if (m_twoArguments)
        m_result.arg2 = arg2;
    accept();
    return true;
}

// Until an OK has succeeded this is a default condition, with type -1, function "VALUE" and no
// operator.
AlertCondition CAddConditionDlg::GetCondition() const
{
    return m_result;
}

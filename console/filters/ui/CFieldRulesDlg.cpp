/*
 * Edits the list of rules for one field, each rule being one test or two joined by "and". Input
 * gathers what the visible boxes hold, OnAdd turns it into a rule in m_buffer and a line in the
 * list, and OnRemove takes both away. List row and rule index must stay equal, because the row
 * number is what removes a rule. The format, fixed at construction, decides which operators are
 * offered and which operand boxes are shown. The caller fetches the edited buffer after OK.
 */
#include "console/filters/ui/CFieldRulesDlg.h"

#include "common/logformat/FieldFormats.h"
#include "common/logformat/TypedOperand.h"
#include "common/platform/Prompt.h"
#include "console/frame/ui/HelpTopic.h"
#include "console/frame/ui/NameText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

// The format code is computed from the member because the parameter has been moved from. Members
// are initialised in the order of their declaration, so m_formatName has to be declared before
// m_format.
CFieldRulesDlg::CFieldRulesDlg(const RuleEditBuffer& buffer, std::string formatName, QWidget* parent)
    : QDialog(parent), m_buffer(buffer), m_formatName(std::move(formatName)), m_format(fieldFormatCode(m_formatName.c_str()))
{
    setWindowTitle(QStringLiteral("Field Rules : ") + BytesToQString(m_formatName));
    auto* top = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    m_op1 = new QComboBox(this);
    m_op2 = new QComboBox(this);
    // The operators reach AddRule as these texts, so changing a label changes what it receives.
    m_op1->addItems({"=", "#", ">", ">=", "<", "<="});
    // The second test offers no "=", ">" or ">=", so a range is entered with its lower bound
    // first, such as ">= 10" and "<= 20".
    m_op2->addItems({"#", "<", "<="});
    if (m_format == FF_VARIABLE_STRING)
        for (QComboBox* b : {m_op1, m_op2}) b->addItems({"CONTAINS", "MISSES", "STARTS WITH", "ENDS WITH"});
    if (m_format == FF_IPV4)
        for (QComboBox* b : {m_op1, m_op2}) b->addItem(QStringLiteral("IPMASK"));
    m_op1->setCurrentIndex(0);
    m_op2->setCurrentIndex(0);
    // Every operand typed as a person types it, in the notation its box shows while empty.
    auto makeOperand = [this](QLineEdit*& edit, QLineEdit*& ip, QLineEdit*& date, QLineEdit*& time) {
        edit = new QLineEdit(this);
        edit->setMaxLength(63);
        ip = new QLineEdit(this);
        ip->setPlaceholderText(QString::fromLatin1(operandNotationText(OperandNotation::Address)));
        date = new QLineEdit(this);
        date->setPlaceholderText(QString::fromLatin1(operandNotationText(OperandNotation::Date)));
        time = new QLineEdit(this);
        time->setPlaceholderText(QString::fromLatin1(operandNotationText(OperandNotation::TimeOfDay)));
    };
    // Each operand gets all four kinds of box side by side; ShowOperandControls later hides those
    // that do not suit the format.
    makeOperand(m_edit1, m_ip1, m_date1, m_time1);
    makeOperand(m_edit2, m_ip2, m_date2, m_time2);
    m_and = new QCheckBox(QStringLiteral("and"), this);
    grid->addWidget(new QLabel(QStringLiteral("Operator1"), this), 0, 0);
    grid->addWidget(m_op1, 0, 1);
    grid->addWidget(m_edit1, 0, 2);
    grid->addWidget(m_ip1, 0, 3);
    grid->addWidget(m_date1, 0, 4);
    grid->addWidget(m_time1, 0, 5);
    grid->addWidget(m_and, 1, 0);
    grid->addWidget(new QLabel(QStringLiteral("Operator2"), this), 2, 0);
    grid->addWidget(m_op2, 2, 1);
    grid->addWidget(m_edit2, 2, 2);
    grid->addWidget(m_ip2, 2, 3);
    grid->addWidget(m_date2, 2, 4);
    grid->addWidget(m_time2, 2, 5);
    top->addLayout(grid);
    auto* add = new QPushButton(QStringLiteral("<<< Add"), this);
    auto* remove = new QPushButton(QStringLiteral("Remove >>>"), this);
    // Without this, Enter in an operand box could press Add or Remove instead of the dialog's OK.
    add->setAutoDefault(false);
    remove->setAutoDefault(false);
    top->addWidget(add);
    top->addWidget(new QLabel(QStringLiteral("\"OR\" Rules :"), this));
    m_list = new QListWidget(this);
    top->addWidget(m_list);
    top->addWidget(remove);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
    top->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::helpRequested, this, [] { OpenHelpTopic(QStringLiteral("rules.htm")); });
    connect(add, &QPushButton::clicked, this, &CFieldRulesDlg::OnAdd);
    connect(remove, &QPushButton::clicked, this, &CFieldRulesDlg::OnRemove);
    connect(m_and, &QCheckBox::toggled, this, &CFieldRulesDlg::OnAnd);
    // Shows the rules already present in buffer order, which sets up the match of row and index.
    // Sorting the list would break it.
    for (int i = 0; i < m_buffer.count; ++i) m_list->addItem(BytesToQString(RuleListText(m_buffer.rules[i], m_format)));
    // Called by hand because the box starts unticked and no toggled signal comes to set the first
    // state.
    OnAnd();
}

// Chooses the boxes by the format's name. "IP V4 Address" shows the address box, "hh:mm" the time
// box, and "Time Stamp" both date and time.
void CFieldRulesDlg::ShowOperandControls()
{
    const std::string& n = m_formatName;
    const bool ip = n == "IP V4 Address";
    const bool edit = n == "Decimal Value" || n == "Hexadecimal Value" || n == "Variable String";
    const bool dateTime = n == "YYYYmmddHHmmss" || n == "Time Stamp";
    const bool timeOnly = n == "hh:mm" || n == "hh:mm:ss" || n == "hh:mm:ss (AM/PM)";
    // The fallback: a name not listed above gets the date box, so a new format of another kind
    // must be added to one of the lists.
    const bool date = !ip && !edit && !timeOnly;
    const bool second = m_and->isChecked();
    for (int k = 1; k <= 2; ++k) {
        // The first operand is always open; the second follows the "and" box. Its boxes are
        // disabled, not hidden, so the layout stays put.
        const bool enabled = k == 1 || second;
        OperandEdit(k)->setVisible(edit);
        AddressEdit(k)->setVisible(ip);
        DateEdit(k)->setVisible(date || dateTime);
        TimeEdit(k)->setVisible(timeOnly || dateTime);
        for (QWidget* w : std::initializer_list<QWidget*>{OperandEdit(k), AddressEdit(k), DateEdit(k), TimeEdit(k)})
            w->setEnabled(enabled);
    }
}

void CFieldRulesDlg::OnAnd()
{
    // The second operator is switched here because ShowOperandControls handles the operand boxes
    // only.
    m_op2->setEnabled(m_and->isChecked());
    ShowOperandControls();
}

bool CFieldRulesDlg::Input(int k, OperandInput& in, std::string& refusal) const
{
    in = OperandInput{};
    // Text and address are copied even from hidden boxes; the checks further down look only at
    // visible ones.
    const QByteArray text = OperandEdit(k)->text().toUtf8();
    in.text.assign(text.constData(), static_cast<size_t>(text.size()));
    const QByteArray ip = AddressEdit(k)->text().trimmed().toLatin1();
    in.addressText.assign(ip.constData(), static_cast<size_t>(ip.size()));
    // A number, address, date or time box left empty is no operand (never 0 nor a default day).
    const bool number = m_format == FF_DECIMAL || m_format == FF_HEXADECIMAL;
    // isVisibleTo asks whether the box would show within this dialog, so it also works before the
    // dialog itself is on screen. An empty "Variable String" operand passes this test, since it is
    // not a number; blanks alone count as empty for a number.
    if ((number && OperandEdit(k)->isVisibleTo(this) && OperandEdit(k)->text().trimmed().isEmpty()) ||
        (AddressEdit(k)->isVisibleTo(this) && in.addressText.empty())) {
        refusal = "Operand " + std::to_string(k) + " is not set or is malformed";
        return false;
    }
    // A date "mm/dd/yyyy" and a time "hh:mm:ss", read by the one operand reader.
    if (DateEdit(k)->isVisibleTo(this)) {
        // Reading and splitting must both succeed before any part is stored. The operand number k
        // goes along to the reader.
        const TypedOperand date = readTypedOperand(DateEdit(k)->text().toStdString(), FF_DATE_MDY, k);
        OperandParts d;
        if (!date.ok || !operandPartsOf(date.text, OperandNotation::Date, d)) {
            refusal = date.refusal;
            return false;
        }
        in.year = d.year;
        in.month = d.month;
        in.day = d.day;
    }
    if (TimeEdit(k)->isVisibleTo(this)) {
        // Formats with a date and a time pass through both blocks and fill all six parts; a
        // time-only format leaves the date parts at their defaults.
        const TypedOperand time = readTypedOperand(TimeEdit(k)->text().toStdString(), FF_TIME_HMS, k);
        OperandParts t;
        if (!time.ok || !operandPartsOf(time.text, OperandNotation::TimeOfDay, t)) {
            refusal = time.refusal;
            return false;
        }
        in.hour = t.hour;
        in.minute = t.minute;
        in.second = t.second;
    }
    return true;
}

void CFieldRulesDlg::OnAdd()
{
    OperandInput first, second;
    std::string refusal;
    // The second operand is read only when "and" is ticked, so leftovers in its disabled boxes
    // cannot block a rule with one test.
    if (!Input(1, first, refusal) || (m_and->isChecked() && !Input(2, second, refusal))) {
        promptMessage("Tessaron", refusal, PromptIcon::Warning);
        return;
    }
    // A second test that cannot be read refuses the rule, never leaves it with the first alone.
    if (m_and->isChecked())
        if (const OperandResult r = ReadRuleOperand(m_formatName, second); !r.error.empty()) {
            promptMessage("Tessaron", r.error);
            return;
        }
    const std::string line = AddRule(m_buffer, m_formatName, m_op1->currentText().toStdString(), first,
                                     m_and->isChecked(), m_op2->currentText().toStdString(), second);
    // An empty line means that there is nothing to show, and the list is left alone so that its
    // rows still match the buffer.
    if (!line.empty()) m_list->addItem(BytesToQString(line));
}

void CFieldRulesDlg::OnRemove()
{
    const int row = m_list->currentRow();
    // Qt can keep a current row that is no longer selected; requiring the selection avoids
    // removing a rule the user has not marked.
    if (row < 0 || m_list->currentItem() == nullptr || !m_list->currentItem()->isSelected()) return;
    // The row goes only if the buffer gave up its rule, which keeps the two in step. takeItem
    // hands the item over to the caller, hence the delete.
    if (RemoveRule(m_buffer, row)) delete m_list->takeItem(row);
}

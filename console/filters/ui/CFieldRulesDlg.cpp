#include "console/filters/ui/CFieldRulesDlg.h"

#include "common/logformat/FieldFormats.h"
#include "console/frame/ui/HelpTopic.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {
QString qs(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
}

CFieldRulesDlg::CFieldRulesDlg(const RuleEditBuffer& buffer, std::string formatName, QWidget* parent)
    : QDialog(parent), m_buffer(buffer), m_formatName(std::move(formatName)), m_format(fieldFormatCode(m_formatName.c_str()))
{
    setWindowTitle(QStringLiteral("Field Rules : ") + qs(m_formatName));
    auto* top = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    m_op1 = new QComboBox(this);
    m_op2 = new QComboBox(this);
    m_op1->addItems({"=", "#", ">", ">=", "<", "<="});
    m_op2->addItems({"#", "<", "<="});
    if (m_format == FF_VARIABLE_STRING)
        for (QComboBox* b : {m_op1, m_op2}) b->addItems({"CONTAINS", "MISSES", "STARTS WITH", "ENDS WITH"});
    if (m_format == FF_IPV4)
        for (QComboBox* b : {m_op1, m_op2}) b->addItem(QStringLiteral("IPMASK"));
    m_op1->setCurrentIndex(0);
    m_op2->setCurrentIndex(0);
    auto makeOperand = [this](QLineEdit*& edit, QLineEdit*& ip, QDateEdit*& date, QTimeEdit*& time) {
        edit = new QLineEdit(this);
        edit->setMaxLength(63);
        ip = new QLineEdit(this);
        ip->setInputMask(QStringLiteral("000.000.000.000;_"));
        date = new QDateEdit(QDate(2000, 1, 1), this);
        date->setCalendarPopup(true);
        time = new QTimeEdit(QTime(0, 0, 0), this);
        time->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    };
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
    for (int i = 0; i < m_buffer.count; ++i) m_list->addItem(qs(RuleListText(m_buffer.rules[i], m_format)));
    OnAnd();
}

void CFieldRulesDlg::ShowOperandControls()
{
    const std::string& n = m_formatName;
    const bool ip = n == "IP V4 Address";
    const bool edit = n == "Decimal Value" || n == "Hexadecimal Value" || n == "Variable String";
    const bool dateTime = n == "YYYYmmddHHmmss" || n == "Time Stamp";
    const bool timeOnly = n == "hh:mm" || n == "hh:mm:ss" || n == "hh:mm:ss (AM/PM)";
    const bool date = !ip && !edit && !timeOnly;
    const bool second = m_and->isChecked();
    for (int k = 1; k <= 2; ++k) {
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
    m_op2->setEnabled(m_and->isChecked());
    ShowOperandControls();
}

OperandInput CFieldRulesDlg::Input(int k) const
{
    OperandInput in;
    const QByteArray text = OperandEdit(k)->text().toUtf8();
    in.text.assign(text.constData(), static_cast<size_t>(text.size()));
    const QByteArray ip = AddressEdit(k)->text().remove(QLatin1Char(' ')).toLatin1();
    in.addressText.assign(ip.constData(), static_cast<size_t>(ip.size()));
    if (in.addressText == "...") in.addressText.clear();  // nothing typed
    const QDate d = DateEdit(k)->date();
    in.year = d.year();
    in.month = d.month();
    in.day = d.day();
    const QTime t = TimeEdit(k)->time();
    in.hour = t.hour();
    in.minute = t.minute();
    in.second = t.second();
    return in;
}

void CFieldRulesDlg::OnAdd()
{
    const std::string line = AddRule(m_buffer, m_formatName, m_op1->currentText().toStdString(), Input(1),
                                     m_and->isChecked(), m_op2->currentText().toStdString(), Input(2));
    if (!line.empty()) m_list->addItem(qs(line));
}

void CFieldRulesDlg::OnRemove()
{
    const int row = m_list->currentRow();
    if (row < 0 || m_list->currentItem() == nullptr || !m_list->currentItem()->isSelected()) return;
    if (RemoveRule(m_buffer, row)) delete m_list->takeItem(row);
}

/*
 * Extends the statement dialog with a list of output texts and turns the whole form into one
 * condition row. SetNew or SetEdit fills the form first, both through Prepare, which sets the
 * field and hides operands that its type does not support. Add and Remove change m_outputs, and
 * the visible list is rebuilt from it each time, so the vector is what counts. accept() checks
 * outputs and operands and only then fills m_row, which the caller reads through ResultRow after
 * OK.
 */
#include "console/datamapping/ui/CDataMapConditionDlg.h"

#include "common/platform/Prompt.h"
#include "console/frame/ui/HelpTopic.h"
#include "console/frame/ui/NameText.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr const char* kCaption = "Tessaron";
// A field type this form treats as unhandled: its operands are hidden and accept() refuses it.
constexpr int32_t kEventType = 21;

// Strips spaces and tabs only. accept() uses it just to detect blank operands; the row keeps the
// operand as it was read.
std::string Trimmed(const std::string& s)
{
    const size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos)
        return std::string();
    return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

} // namespace

CDataMapConditionDlg::CDataMapConditionDlg(QWidget* parent) : CStatementDlg(parent)
{
    setWindowTitle("Data Mapping Condition");
    m_outputEdit = new QLineEdit(this);
    m_outputEdit->setObjectName("output");
    m_outputList = new QListWidget(this);
    m_outputList->setObjectName("outputs");
    auto* add = new QPushButton("Add", this);
    add->setObjectName("addOutput");
    // Dialog buttons are auto-default in Qt, so Enter in a text box could press this one instead
    // of OK.
    add->setAutoDefault(false);
    auto* remove = new QPushButton("Remove", this);
    remove->setObjectName("removeOutput");
    remove->setAutoDefault(false);
    auto* box = new QWidget(this);
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(new QLabel(" THEN CHANGE TO", box), 0, 0, 1, 2);
    grid->addWidget(m_outputEdit, 1, 0);
    grid->addWidget(add, 1, 1);
    grid->addWidget(m_outputList, 2, 0);
    grid->addWidget(remove, 2, 1, Qt::AlignTop);
    // The base class has already built the layout; index 1 puts the outputs after its first item.
    if (auto* layout = qobject_cast<QVBoxLayout*>(this->layout()))
        layout->insertWidget(1, box);
    if (auto* buttons = findChild<QDialogButtonBox*>())
        for (QAbstractButton* b : buttons->buttons())
            if (buttons->buttonRole(b) == QDialogButtonBox::AcceptRole)
                b->setText("OK");
    connect(add, &QPushButton::clicked, this, &CDataMapConditionDlg::OnAdd);
    connect(remove, &QPushButton::clicked, this, &CDataMapConditionDlg::OnRemove);
    // This form has no value files: operator changes never show their controls.
    connect(m_operator, &QComboBox::currentIndexChanged, this, &CDataMapConditionDlg::HideFileControls);
    HideFileControls();
}

CDataMapConditionDlg::~CDataMapConditionDlg()
{
    m_outputs.clear();
}

void CDataMapConditionDlg::HideFileControls()
{
    m_file->hide();
    m_fileButton->hide();
}

void CDataMapConditionDlg::Prepare(const std::string& fieldText, int32_t fieldType)
{
    SetField(fieldText, fieldType);
    if (fieldType == kEventType || KindOf(fieldType) == Kind::None) {
        // The event kind is not offered here: no operand control at all.
        m_text1->hide();
        m_text2->hide();
        m_format->setText("!! unhandled type !!");
    }
    HideFileControls();
}

void CDataMapConditionDlg::SetNew(const std::string& fieldText, int32_t fieldType)
{
    Prepare(fieldText, fieldType);
    m_outputs.clear();
    RebuildOutputs(-1);
}

// Prepare comes first, as it sets up the form for the field type before the row's operands and
// operator are put in.
void CDataMapConditionDlg::SetEdit(const Row& row, int32_t fieldType)
{
    Prepare(row[0], fieldType);
    if (fieldType != kEventType && KindOf(fieldType) != Kind::None)
        ShowOperands(row[2], row[3]);
    const int op = m_operator->findText(BytesToQString(row[1]));
    // findText gives -1 for an operator that the type does not offer; the first one is taken then.
    m_operator->setCurrentIndex(op < 0 ? 0 : op);
    m_outputs.clear();
    // Outputs start at column 4 and end at the first empty one: texts in columns 4 and 5 only give
    // two outputs.
    for (int c = 4; c < kColumns && !row[static_cast<size_t>(c)].empty(); ++c)
        m_outputs.push_back(row[static_cast<size_t>(c)]);
    RebuildOutputs(-1);
    // Called directly because setCurrentIndex emits no signal when the index stays the same, and
    // the operand controls must still match the operator.
    OnSelchangeOperator();
    HideFileControls();
}

// Labels count from 1, so m_outputs[0] shows as "level 1", while the stored rule calls it "level
// 0". A `select` out of range, such as -1, selects nothing.
void CDataMapConditionDlg::RebuildOutputs(int select)
{
    m_outputList->clear();
    for (size_t i = 0; i < m_outputs.size(); ++i)
        m_outputList->addItem(QString("level %1: %2").arg(i + 1).arg(BytesToQString(m_outputs[i])));
    if (select >= 0 && select < m_outputList->count())
        m_outputList->setCurrentRow(select);
}

void CDataMapConditionDlg::OnAdd()
{
    const std::string text = m_outputEdit->text().toUtf8().toStdString();
    if (text.empty())
        return;
    if (m_outputs.size() >= static_cast<size_t>(kMaxOutputs)) {
        promptMessage(kCaption,
                      "A condition holds at most " + std::to_string(kMaxOutputs) + " outputs: \"" + text +
                          "\" is not added.",
                      PromptIcon::Warning);
        return;
    }
    m_outputs.push_back(text);
    RebuildOutputs(-1);
    // Added: the box is ready for the next output, which is typed on its own.
    m_outputEdit->clear();
}

void CDataMapConditionDlg::OnRemove()
{
    const int row = m_outputList->currentRow();
    // A list widget can have a current row without a selected item, so both are asked before
    // anything is removed.
    if (row < 0 || m_outputList->selectedItems().isEmpty()) {
        promptMessage(kCaption, "No selected item");
        return;
    }
    m_outputs.erase(m_outputs.begin() + row);
    // Selects the item that moved up, or the new last one. Removing row 2 of three gives min(2, 1)
    // = 1; removing the only one gives min(0, -1) = -1, no selection.
    RebuildOutputs(std::min(row, static_cast<int>(m_outputs.size()) - 1));
}

// Each failed check shows its message and returns with the dialog open and m_row unchanged.
void CDataMapConditionDlg::accept()
{
    if (m_outputs.empty()) {
        promptMessage(kCaption, "No output defined");
        return;
    }
    // Also the bound for the copy below: ten outputs fill m_row[4] to m_row[13], the last column.
    if (m_outputs.size() > static_cast<size_t>(kMaxOutputs)) {
        promptMessage(kCaption, "A condition holds at most " + std::to_string(kMaxOutputs) + " outputs.",
                      PromptIcon::Warning);
        return;
    }
    std::string first, second, message;
    const bool readable = m_fieldType != kEventType && KindOf(m_fieldType) != Kind::None;
    if (!readable) {
        promptMessage(kCaption, "Operand 1 is not set or is malformed", PromptIcon::Warning);
        return;
    }
    if (!ReadOperands(first, second, message)) {
        promptMessage(kCaption, message, PromptIcon::Warning);
        return;
    }
    if (Trimmed(first).empty()) {
        promptMessage(kCaption, "Operand 1 is not set or is malformed", PromptIcon::Warning);
        return;
    }
    if (SecondShown() && Trimmed(second).empty()) {
        promptMessage(kCaption, "Operand 2 is not set or is malformed", PromptIcon::Warning);
        return;
    }
    // Emptied first, so that columns beyond the outputs are "" and hold nothing from an earlier
    // OK.
    m_row = Row{};
    m_row[0] = m_field->text().toUtf8().toStdString();
    m_row[1] = m_operator->currentText().toStdString();
    m_row[2] = first;
    m_row[3] = SecondShown() ? second : std::string();
    for (size_t i = 0; i < m_outputs.size(); ++i)
        m_row[4 + i] = m_outputs[i];
    QDialog::accept();
}

void CDataMapConditionDlg::OnHelp()
{
    // Its own section: the condition as a sentence with its outputs.
    OpenHelpTopic(QStringLiteral("datamappingcondition.htm"));
}

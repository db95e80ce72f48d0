/*
 * Edits one query statement: an operator with one or two typed operands, or a value file in their
 * place. SetField has to run first, because it fixes the field type that selects the operators
 * offered, the input format and the way operands are read; LoadStatement or AttachRecord may then
 * fill the controls from an existing statement or record. Add runs accept, which checks the file
 * or the operands and only then writes the result to m_statement and, when one is attached, to the
 * caller's record. Operators travel as display text and are turned into codes when needed.
 */
#include "console/queries/values/ui/CStatementDlg.h"

#include "common/logformat/ConditionTests.h"
#include "common/logformat/TypedOperand.h"
#include "common/logformat/ValueCompare.h"

#include "common/logformat/LogFormat.h"
#include "common/platform/Prompt.h"
#include "common/platform/InputFiles.h"
#include "common/platform/RegularFile.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/frame/ui/HelpTopic.h"
#include "common/platform/AsciiLowered.h"
#include "console/queries/values/OperandText.h"
#include "console/queries/values/ValueList.h"

#include <QComboBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace {

constexpr const char* kCaption = "Tessaron";
constexpr const char* kDateTimeFormat = "MM/dd/yyyy HH:mm:ss";
constexpr const char* kTimeFormat = "HH:mm:ss";
constexpr const char* kDateFormat = "MM/dd/yyyy";

// Whether the value file at `path` can be read; `refusal` says what it is when it is no regular file.
bool OpensForReading(const std::string& path, std::string& refusal)
{
    // The file is opened and closed at once, as a test only; its entries are neither read nor
    // checked here.
    const int fd = OpenRegularFileRead(path, &refusal);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

} // namespace

// Gives the record's mode, which is the query operator code plus one, so that 0 is left to mean
// "no such operator". "Between" is query code 6 and gives 7 (VL_BETWEEN); a text QueryOperatorCode
// does not know gives 0.
int32_t CStatementDlg::OperatorCode(const std::string& text)
{
    const int32_t code = QueryOperatorCode(text);
    return code < 0 ? 0 : code + 1;
}

// The reverse of OperatorCode: mode 13 (VL_IPMASK) reads name 12. VL_NONE and modes past the table
// give null, so callers have to test the result before using it.
const char* CStatementDlg::OperatorText(int32_t code)
{
    return code >= 1 && code <= 13 ? kQueryOperatorNames[static_cast<size_t>(code - 1)] : nullptr;
}

// The kind groups formats that are typed and shown alike; the exact format still matters within a
// kind, as for hexadecimal against decimal. A format that is not listed gets no operand edits and
// can only be served by a value file.
CStatementDlg::Kind CStatementDlg::KindOf(int32_t t)
{
    switch (t) {
    case FF_VARIABLE_STRING: case FF_FIXED_STRING: return Kind::Text;
    case FF_DECIMAL: case FF_HEXADECIMAL: return Kind::Decimal;
    case FF_IPV4: return Kind::Address;
    case FF_DATETIME_COMPACT: case FF_TIMESTAMP: case FF_EVENT: return Kind::DateTime;
    case FF_TIME_HMS: case FF_TIME_AMPM: case FF_TIME_HM: return Kind::Time;
    case FF_DATE_DMY: case FF_DATE_MDY: case FF_DATE_YMD: case FF_DATE_DMONY: case FF_DATE_MONDY:
    case FF_DATE_YMOND: case FF_DATE_DMON: case FF_DATE_MOND: return Kind::Date;
    default: return Kind::None;
    }
}

CStatementDlg::CStatementDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle("Statement Edit");
    m_field = new QLabel(this);
    m_operator = new QComboBox(this);
    m_and = new QLabel("AND", this);
    m_text1 = new QLineEdit(this);
    m_text2 = new QLineEdit(this);
    m_format = new QLabel(this);
    m_file = new QLineEdit(this);
    m_fileButton = new QPushButton("Get Data from File", this);
    // Both edits start hidden because no field is known yet: SetField shows the first,
    // OnSelchangeOperator the second.
    for (QLineEdit* w : {m_text1, m_text2})
        w->hide();
    auto* grid = new QGridLayout;
    grid->addWidget(m_field, 0, 0, 1, 3);
    grid->addWidget(m_operator, 1, 0);
    grid->addWidget(m_text1, 1, 1);
    grid->addWidget(m_and, 2, 0);
    grid->addWidget(m_text2, 2, 1);
    grid->addWidget(m_format, 3, 0, 1, 3);
    grid->addWidget(m_file, 4, 0, 1, 2);
    grid->addWidget(m_fileButton, 4, 2);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* add = buttons->addButton("Add", QDialogButtonBox::AcceptRole);
    add->setDefault(true);
    buttons->addButton(QDialogButtonBox::Cancel);
    buttons->addButton(QDialogButtonBox::Help);
    connect(buttons, &QDialogButtonBox::helpRequested, this, [this] { OnHelp(); });
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CStatementDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CStatementDlg::reject);
    connect(m_fileButton, &QPushButton::clicked, this, &CStatementDlg::OnGetDataFromFile);
    connect(m_operator, &QComboBox::currentIndexChanged, this, &CStatementDlg::OnSelchangeOperator);
}

// Prepares the dialog for a field and discards the statement held before. The texts in the operand
// and file edits are not cleared.
void CStatementDlg::SetField(const std::string& label, int32_t fieldType)
{
    m_fieldType = fieldType;
    m_statement = QueryStatement{};
    m_statement.fieldtype = fieldType;
    m_field->setText(QString::fromStdString(label));
    // Clearing and refilling the combo box would fire currentIndexChanged on a half-built list.
    // The block lasts to the end of the method, so the explicit OnSelchangeOperator call at the
    // end brings the visible controls up to date.
    QSignalBlocker block(m_operator);
    m_operator->clear();
    for (int i = QOP_EQUAL; i <= QOP_NOT_BETWEEN; ++i)
        m_operator->addItem(kQueryOperatorNames[static_cast<size_t>(i)]);
    if (fieldType == FF_VARIABLE_STRING)
        for (int i = QOP_CONTAINS; i <= QOP_ENDS_WITH; ++i)
            m_operator->addItem(kQueryOperatorNames[static_cast<size_t>(i)]);
    // Positions in the list are not operator codes: for an address this item sits at index 8 while
    // its code is 12. That is why the other methods go by the item's text and not its index.
    if (fieldType == FF_IPV4)
        m_operator->addItem(kQueryOperatorNames[QOP_IPMASK]);
    m_operator->setCurrentIndex(0);

    const Kind kind = KindOf(fieldType);
    const char* line = "!! Unhandled Type !!";
    // Every operand is typed as the format line says, keys as a person types them; Add reads
    // it through the one operand reader, and refuses what that does not take.
    for (QLineEdit* edit : {m_text1, m_text2}) {
        // A digit validator set for an earlier numeric field would otherwise keep blocking the
        // dots, slashes and colons of the next one.
        edit->setValidator(nullptr);
        edit->setPlaceholderText(QString::fromLatin1(operandNotationText(operandNotationOf(fieldType))));
    }
    switch (kind) {
    case Kind::Text: line = "Format: String"; break;
    case Kind::Decimal: {
        // Typed in the field's notation: a Hexadecimal Value in hexadecimal
        // digits, with or without "0x".
        const bool hex = fieldType == FF_HEXADECIMAL;
        line = hex ? "Format: Hexadecimal (FFFFFFFF or 0xFFFFFFFF)" : "Format: Decimal";
        // This only filters keystrokes: an empty text, a lone sign or a bare "0x" still matches,
        // and the length is not limited. Form and range are checked in ReadOperands.
        auto* digits = new QRegularExpressionValidator(
            QRegularExpression(hex ? "(0[xX])?[0-9A-Fa-f]*" : "[-+]?[0-9]*"), this);
        m_text1->setValidator(digits);
        m_text2->setValidator(digits);
        break;
    }
    case Kind::Address: line = "Format: IP Address (A.B.C.D)"; break;
    case Kind::DateTime:
        line = fieldType == FF_EVENT ? "Format: Event (mm/dd/yyyy hh:mm:ss)" : "Format: Date (mm/dd/yyyy hh:mm:ss)";
        break;
    case Kind::Time: line = "Format: Time (hh:mm:ss)"; break;
    case Kind::Date: line = "Format: Date (mm/dd/yyyy)"; break;
    case Kind::None: break;
    }
    m_text1->setVisible(kind != Kind::None);
    m_format->setText(line);
    OnSelchangeOperator();
}

void CStatementDlg::ShowOperands(const std::string& first, const std::string& second)
{
    if (KindOf(m_fieldType) == Kind::None)
        return;
    m_text1->setText(QString::fromStdString(first));
    m_text2->setText(QString::fromStdString(second));
}

// Needs SetField first, since the operator can only be selected if the list offers it. The field
// type of the dialog stays as SetField left it, and accept writes that one into the statement.
void CStatementDlg::LoadStatement(const QueryStatement& statement)
{
    m_statement = statement;
    m_operator->setCurrentText(QueryOperatorName(statement.op));
    // A statement served by a file carries its path in operand2, as accept stores it, so that text
    // must go to the file edit and not to the second operand.
    if (statement.FromFile() && !statement.operand2.empty())
        m_file->setText(QString::fromStdString(statement.operand2));
    else
        ShowOperands(statement.operand1, statement.operand2);
    // Called explicitly because selecting the operator that is already current raises no signal.
    OnSelchangeOperator();
}

// Keeps the pointer without owning it, so the record has to live until the dialog is done. A null
// record is allowed: accept then fills m_statement alone. A record in mode VL_NONE shows nothing
// but is still written by accept.
void CStatementDlg::AttachRecord(ValueList* record)
{
    m_record = record;
    if (!record || record->mode == VL_NONE)
        return;
    if (const char* text = OperatorText(record->mode))
        m_operator->setCurrentText(text);
    if (record->fromFile) {
        m_file->setText(QString::fromStdString(record->text1));
    } else if (KindOf(m_fieldType) == Kind::Text) {
        ShowOperands(record->text1, record->text2);
    } else if (KindOf(m_fieldType) == Kind::Decimal) {
        // The same word reads differently by notation: -1 is shown as "-1" for a decimal field and
        // as "FFFFFFFF" for a hexadecimal one.
        auto shown = [this](int32_t v) {
            if (m_fieldType != FF_HEXADECIMAL) return std::to_string(v);
            char buf[16];
            std::snprintf(buf, sizeof buf, "%X", static_cast<uint32_t>(v));
            return std::string(buf);
        };
        ShowOperands(shown(record->value1), shown(record->value2));
    } else if (KindOf(m_fieldType) == Kind::Address) {
        // The word is made unsigned before shifting, so that a first octet of 128 or more does not
        // come out negative: -1062731775 is 0xC0A80001 and gives 192.168.0.1. A second word of 0
        // is shown as an empty edit.
        auto dotted = [](int32_t v) {
            const uint32_t u = static_cast<uint32_t>(v);
            return std::to_string(u >> 24) + "." + std::to_string((u >> 16) & 255) + "." +
                   std::to_string((u >> 8) & 255) + "." + std::to_string(u & 255);
        };
        ShowOperands(dotted(record->value1), record->value2 ? dotted(record->value2) : std::string());
    } else if (KindOf(m_fieldType) != Kind::None) {
        // Times are seconds of the day, added to midnight of an arbitrary date that is never
        // printed: 3661 gives 01:01:01. Dates are seconds since the epoch, shown in local time.
        auto toText = [this](int64_t v) {
            const Kind k = KindOf(m_fieldType);
            const QDateTime t = k == Kind::Time ? QDateTime(QDate(2000, 1, 1), QTime(0, 0).addSecs(static_cast<int>(v)))
                                                : QDateTime::fromSecsSinceEpoch(v);
            const char* format = k == Kind::Time ? kTimeFormat : k == Kind::Date ? kDateFormat : kDateTimeFormat;
            return t.toString(QString::fromLatin1(format)).toStdString();
        };
        // (An operand past 2038 as the time it is, not the limit its word holds.)
        ShowOperands(toText(record->pastWord ? record->number1 : record->value1),
                     toText(record->pastWord ? record->number2 : record->value2));
    }
    OnSelchangeOperator();
}

// Decided from the operator and not from the visibility of m_text2, which also depends on the
// field's kind and on the dialog being on screen.
bool CStatementDlg::SecondShown() const
{
    const int32_t code = OperatorCode(m_operator->currentText().toStdString());
    return code == VL_BETWEEN || code == VL_NOT_BETWEEN;
}

void CStatementDlg::OnSelchangeOperator()
{
    const bool second = SecondShown();
    const int32_t code = OperatorCode(m_operator->currentText().toStdString());
    // An unrecognised operator (code 0) counts as one that takes a file. accept applies the same
    // condition, and the two must stay alike, or a path in a hidden edit would be used or a
    // visible one ignored.
    const bool file = code == 0 || ValueList::ModeTakesFile(code);
    m_and->setVisible(second);
    m_file->setVisible(file);
    m_fileButton->setVisible(file);
    m_text2->setVisible(second && KindOf(m_fieldType) != Kind::None);
}

void CStatementDlg::OnGetDataFromFile()
{
    FileDialogRequest request;
    request.filter = QStringLiteral("Log File (*.log);;Text File (*.txt);;All Files(*.*) (*)");
    request.fileName = m_file->text();   // a file chosen before: its folder
    // Cancelling the choice leaves the path entered before in place.
    if (const std::optional<QString> path = ChooseFile(this, request); path && !path->isEmpty())
        m_file->setText(*path);
}

// Collects the operands for accept, which passes empty strings. On false, `message` holds the text
// to show, and `first` may already be filled, so the results are to be used only on true.
bool CStatementDlg::ReadOperands(std::string& first, std::string& second, std::string& message) const
{
    switch (KindOf(m_fieldType)) {
    case Kind::Text:
    case Kind::Decimal:
        first = m_text1->text().toStdString();
        second = m_text2->text().toStdString();
        break;
    case Kind::Address:
    case Kind::DateTime:
    case Kind::Time:
    case Kind::Date: {
        // An address, date or time as typed, read by the one operand reader and kept in its
        // full form ("6/1/2024" as "06/01/2024"); what the reader does not take is refused.
        const TypedOperand a = readTypedOperand(m_text1->text().toStdString(), m_fieldType, 1);
        if (!a.ok) {
            message = a.refusal;
            return false;
        }
        first = a.text;
        second.clear();
        if (SecondShown()) {
            const TypedOperand b = readTypedOperand(m_text2->text().toStdString(), m_fieldType, 2);
            if (!b.ok) {
                message = b.refusal;
                return false;
            }
            second = b.text;
        }
        break;
    }
    case Kind::None:
        break;
    }
    // A field of Kind::None also ends here, since nothing above fills `first` for it.
    if (first.empty()) {
        message = "Operand 1 is not set or is malformed";
        return false;
    }
    // Text left in the hidden second edit, say after switching from a range operator to "=", is
    // dropped so that it does not reach the statement.
    if (!SecondShown()) {
        second.clear();
    } else if (second.empty() && first != kDataFromFile) {
        message = "Operand 2 is not set or is malformed";
        return false;
    }
    if (KindOf(m_fieldType) == Kind::Decimal) {
        // The one check of a typed number: malformed, or one the field's word
        // cannot hold (refused with the range).
        int index = 0;
        for (const std::string* operand : {&first, &second}) {
            // Counted before the skip, so that the message names the operand by its position. The
            // word read below is discarded; accept derives the stored numbers again.
            ++index;
            if (operand->empty() || *operand == kDataFromFile) continue;
            int32_t word = 0;
            const OperandCheck check = readConditionOperand(operand->c_str(), m_fieldType, word);
            if (check == OperandCheck::Malformed) {
                message = "Operand " + std::to_string(index) + " is not set or is malformed";
                return false;
            }
            if (check == OperandCheck::OutOfRange) {
                message = operandRangeWords(m_fieldType);
                return false;
            }
        }
    }
    return true;
}

// Runs all checks before changing anything: each early return leaves the dialog open with
// m_statement and the attached record as they were.
void CStatementDlg::accept()
{
    const std::string op = m_operator->currentText().toStdString();
    const int32_t code = OperatorCode(op);
    // A value file serves only the operators that can take one (the file
    // edit is hidden for the others, and what it holds then is ignored).
    const std::string path = m_file->text().toStdString();
    const bool fromFile = !path.empty() && (code == 0 || ValueList::ModeTakesFile(code));
    if (std::string refusal; fromFile && !OpensForReading(path, refusal)) {
        promptMessage(kCaption,
                      refusal.empty() ? std::string("Cannot open the statement file")
                                      : InputRefusalMessage(path, refusal),
                      PromptIcon::Warning);
        m_file->setFocus();
        return;
    }
    std::string first, second, message;
    if (!fromFile && !ReadOperands(first, second, message)) {
        promptMessage(kCaption, message, PromptIcon::Warning);
        return;
    }
    // The record's numbers by the one check of typed operands (a date past 2038 as the time it is).
    ValueList numbers;
    // The statement keeps its operands as texts, so numbers are worked out only for an attached
    // record, and only for typed operands that are not texts.
    const bool numbered = m_record && !fromFile && KindOf(m_fieldType) != Kind::Text && KindOf(m_fieldType) != Kind::None;
    if (numbered) {
        // The notation comes from the record's own type, which this dialog never sets, while
        // ReadOperands went by m_fieldType; the caller has to keep the two equal. Reading into a
        // local record leaves the attached one untouched on a refusal.
        numbers.type = m_record->type;
        if (!numbers.SetNumberOperands(first, second)) {
            promptMessage(kCaption, "Operand 1 is not set or is malformed", PromptIcon::Warning);
            return;
        }
    }
    // Back from the record's numbering to the query's: VL_BETWEEN (7) becomes operator 6. Code 0
    // has no counterpart and is stored as "=".
    m_statement.op = code > 0 ? code - 1 : QOP_EQUAL;
    m_statement.fieldtype = m_fieldType;
    m_statement.operand1 = fromFile ? std::string(kDataFromFile) : first;
    m_statement.operand2 = fromFile ? path : second;
    if (m_record) {
        m_record->mode = code;
        m_record->fromFile = fromFile;
        // Match uses a loaded list whatever fromFile says, so a list kept from the former
        // statement would override the new operands. For a file, only the path is stored here; the
        // values have to be read by a later Load.
        m_record->Free();
        if (fromFile) {
            m_record->text1 = path;
            m_record->text2.clear();
        } else if (KindOf(m_fieldType) == Kind::Text) {
            // Stored as the statements compare them: without case.
            m_record->text1 = AsciiLowered(first);
            m_record->text2 = AsciiLowered(second);
            // For texts the value fields hold the lengths of the operands, not numbers.
            m_record->value1 = static_cast<int32_t>(m_record->text1.size());
            m_record->value2 = static_cast<int32_t>(m_record->text2.size());
        } else if (numbered) {
            m_record->text1 = first;
            m_record->text2 = second;
            m_record->value1 = numbers.value1;
            // The words, the 64-bit numbers, the pastWord flag and the typed texts are copied
            // together because MatchNumber picks among them: the words normally, the numbers or
            // the texts once pastWord is set. A stale member would make it compare with an earlier
            // operand.
            m_record->value2 = numbers.value2;
            m_record->number1 = numbers.number1;
            m_record->number2 = numbers.number2;
            m_record->pastWord = numbers.pastWord;
            // The operands as typed: a number past the word compares as every digit writes it.
            m_record->operand1 = numbers.operand1;
            m_record->operand2 = numbers.operand2;
        }
    }
    QDialog::accept();
}

void CStatementDlg::OnHelp()
{
    OpenHelpTopic(QStringLiteral("QueryDefinestatementedit.htm"));
}

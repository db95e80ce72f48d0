/*
 * Turns a typed condition on a graph's values, with an optional time frame, into a BookmarkRule
 * and runs it over the graph's data file. SetGraph comes first: Prepare fills the value operators
 * by the graph's type, and OperandFormat derives from the graph how operands are read, shown and
 * compared. accept finishes its checks before it writes m_rule, so a refused OK leaves the earlier
 * rule whole. Once accepted, the rule stays defined and the next Prepare shows it again; ApplyRule
 * also needs the class name from SetClassName.
 */
#include "console/charts/ui/CBookmarkRuleDlg.h"

#include "common/logformat/ConditionTests.h"
#include "common/logformat/LogFormat.h"
#include "common/logformat/TypedOperand.h"
#include "common/logformat/ValueCompare.h"

#include "common/platform/Prompt.h"
#include "console/charts/BookmarkText.h"
#include "console/charts/ChartModel.h"
#include "console/charts/ChartWindowModel.h"

#include <QCheckBox>

#include <cstdint>
#include <QComboBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// The two operators that take a second operand. The answer decides both which fields are shown and
// which are read, so the texts must match those in the operator lists exactly.
bool IsBetween(const QString& op)
{
    return op == QLatin1String("BETWEEN") || op == QLatin1String("NOT BETWEEN");
}

} // namespace

CBookmarkRuleDlg::CBookmarkRuleDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Bookmark Rule"));
    auto* values = new QGroupBox(QStringLiteral("Values"), this);
    m_valueOp = new QComboBox(values);
    // The operands are typed in the notation of the graph's field and checked at OK.
    m_first = new QLineEdit(values);
    m_second = new QLineEdit(values);
    m_valueAnd = new QLabel(QStringLiteral("AND"), values);
    auto* valueGrid = new QGridLayout(values);
    valueGrid->addWidget(new QLabel(QStringLiteral("SELECT ITEMS WHERE VALUES ARE"), values), 0, 0, 1, 4);
    valueGrid->addWidget(m_valueOp, 1, 0);
    valueGrid->addWidget(m_first, 1, 1);
    valueGrid->addWidget(m_valueAnd, 1, 2);
    valueGrid->addWidget(m_second, 1, 3);
    auto* timeframe = new QGroupBox(QStringLiteral("Timeframe"), this);
    m_timeBox = new QCheckBox(QStringLiteral("AND TIME IS"), timeframe);
    m_timeOp = new QComboBox(timeframe);
    QStringList timeOps;
    // A time is compared as a number, so it gets the operators of a Decimal graph whatever the
    // type of the graph. This list is filled once; the value operators are refilled by Prepare.
    for (const std::string& op : ValueOperatorsFor(GRAPH_DECIMAL))
        timeOps << QString::fromStdString(op);
    timeOps.sort();
    m_timeOp->addItems(timeOps);
    m_timeAnd = new QLabel(QStringLiteral("AND"), timeframe);
    auto* timeGrid = new QGridLayout(timeframe);
    timeGrid->addWidget(m_timeBox, 0, 0);
    timeGrid->addWidget(m_timeOp, 0, 1);
    // Index 0 is the first bound and 1 the second, in m_dates and m_times alike.
    for (int i = 0; i < 2; ++i) {
        m_dates[i] = new QLineEdit(timeframe);
        m_dates[i]->setPlaceholderText(QString::fromLatin1(operandNotationText(OperandNotation::Date)));
        m_times[i] = new QLineEdit(timeframe);
        m_times[i]->setPlaceholderText(QString::fromLatin1(operandNotationText(OperandNotation::TimeOfDay)));
        timeGrid->addWidget(m_dates[i], 1 + i, 1);
        timeGrid->addWidget(m_times[i], 1 + i, 2);
    }
    timeGrid->addWidget(m_timeAnd, 2, 0);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(values);
    layout->addWidget(timeframe);
    layout->addWidget(buttons);
    // Connected after the lists are filled and the fields exist: addItems selects the first time
    // operator, and OnTimeOperator would then reach for date fields not yet made.
    connect(m_valueOp, &QComboBox::currentTextChanged, this, [this] { OnValueOperator(); });
    connect(m_timeOp, &QComboBox::currentTextChanged, this, [this] { OnTimeOperator(); });
    connect(m_timeBox, &QCheckBox::toggled, this, [this] { OnTimeBox(); });
}

// Keeps plain pointers without owning them, so chart and graph must outlive the last ApplyRule.
void CBookmarkRuleDlg::SetGraph(CViewChartDrv& chart, ChartGraph& graph)
{
    m_chart = &chart;
    m_graph = &graph;
    Prepare();
}

void CBookmarkRuleDlg::Prepare()
{
    {
        // Clearing and refilling would fire OnValueOperator for passing states; it is run once at
        // the end instead.
        QSignalBlocker block(m_valueOp);
        m_valueOp->clear();
        QStringList ops;
        for (const std::string& op : ValueOperatorsFor(m_graph ? m_graph->type : GRAPH_DECIMAL))
            ops << QString::fromStdString(op);
        ops.sort();   // a sorted list, as the time operators
        m_valueOp->addItems(ops);
        // Filling an empty box selects its first entry. Undoing that makes the user pick an
        // operator, as accept refuses an empty one.
        m_valueOp->setCurrentIndex(-1);
    }
    const QDateTime cursor = QDateTime::fromSecsSinceEpoch(m_chart ? m_chart->cursorTime : 0);
    if (m_defined) {
        // The rule holds bare words, so their text has to be made in the order of the graph set
        // now.
        const WordOrder order = wordOrderOf(OperandFormat());
        m_first->setText(QString::fromStdString(RuleOperandText(m_rule.firstValue, order)));
        m_second->setText(QString::fromStdString(RuleOperandText(m_rule.secondValue, order)));
        // A box that is not editable ignores a text it does not list: an operator this graph's
        // type lacks leaves no choice made.
        m_valueOp->setCurrentText(QString::fromLatin1(BookmarkOperatorName(m_rule.valueOperator)));
        m_timeBox->setChecked(m_rule.timeCondition == 1);
        m_timeOp->setCurrentText(QString::fromLatin1(BookmarkOperatorName(m_rule.timeOperator)));
        for (int i = 0; i < 2; ++i) {
            // The word is signed but its bits are an unsigned count of seconds: -2 becomes
            // 4294967294, which is 02/07/2106 06:28:14 UTC. Without the cast it would show a time
            // before 1970.
            const QDateTime t = QDateTime::fromSecsSinceEpoch(
                static_cast<uint32_t>(i == 0 ? m_rule.firstTime : m_rule.secondTime));
            m_dates[i]->setText(t.toString(QStringLiteral("MM/dd/yyyy")));
            m_times[i]->setText(t.toString(QStringLiteral("HH:mm:ss")));
        }
    } else {
        m_timeBox->setChecked(false);
        for (int i = 0; i < 2; ++i) {
            m_dates[i]->setText(cursor.toString(QStringLiteral("MM/dd/yyyy")));
            m_times[i]->setText(cursor.toString(QStringLiteral("HH:mm:ss")));
        }
    }
    // Run by hand because the signals were blocked above or do not fire when a control keeps its
    // state. OnTimeBox brings the time operator's fields along.
    OnValueOperator();
    OnTimeBox();
}

void CBookmarkRuleDlg::OnValueOperator()
{
    const bool two = IsBetween(m_valueOp->currentText());
    m_second->setVisible(two);
    m_valueAnd->setVisible(two);
}

void CBookmarkRuleDlg::OnTimeOperator()
{
    const bool two = IsBetween(m_timeOp->currentText());
    m_timeAnd->setVisible(two);
    m_dates[1]->setVisible(two);
    m_times[1]->setVisible(two);
}

// With the box off, the second bound is hidden whatever the operator; with it on, OnTimeOperator
// decides. Disabled and hidden fields keep their text, and accept still reads both bounds.
void CBookmarkRuleDlg::OnTimeBox()
{
    const bool on = m_timeBox->isChecked();
    m_timeOp->setEnabled(on);
    for (int i = 0; i < 2; ++i) {
        m_dates[i]->setEnabled(on);
        m_times[i]->setEnabled(on);
    }
    if (on)
        OnTimeOperator();
    else {
        m_timeAnd->hide();
        m_dates[1]->hide();
        m_times[1]->hide();
    }
}

void CBookmarkRuleDlg::accept()
{
    const QString op = m_valueOp->currentText();
    // The second operand counts just for the two BETWEEN operators, where it is visible.
    const bool filled = IsBetween(op) ? !m_first->text().isEmpty() && !m_second->text().isEmpty()
                                      : !m_first->text().isEmpty();
    if (!filled || op.isEmpty()) {
        promptMessage("Tessaron", "All Fields must be filled", PromptIcon::Warning);
        return;
    }
    // The one reading of a typed operand, in the notation and range of the graph's field: a
    // hexadecimal field's graph takes hexadecimal digits, with or without "0x", up to FFFFFFFF;
    // every other graph a signed decimal number its word holds.
    const int format = OperandFormat();
    int32_t words[2] = {0, 0};
    for (int i = 0; i < (IsBetween(op) ? 2 : 1); ++i) {
        const std::string typed = (i == 0 ? m_first : m_second)->text().toStdString();
        // This reading yields the word, the next one the full 64-bit number behind it. On a signed
        // decimal graph 3000000000 lies past 2147483647, so it is refused and does not pass as
        // some other word.
        OperandCheck check = readConditionOperand(typed.c_str(), format, words[i]);
        // A graph's points are words: an operand past what a word holds compares with none.
        if (int64_t number = 0; check == OperandCheck::Ok &&
                                readConditionOperandNumber(typed.c_str(), format, number) == OperandCheck::Ok &&
                                (number < numberRangeOf(format).low || number > numberRangeOf(format).high))
            check = OperandCheck::OutOfRange;
        if (check == OperandCheck::Malformed) {
            promptMessage("Tessaron", "Operand " + std::to_string(i + 1) + " is not set or is malformed",
                          PromptIcon::Warning);
            (i == 0 ? m_first : m_second)->setFocus();
            return;
        }
        if (check == OperandCheck::OutOfRange) {
            promptMessage("Tessaron", operandRangeWords(format), PromptIcon::Warning);
            (i == 0 ? m_first : m_second)->setFocus();
            return;
        }
    }
    // Both bounds of the time frame, as typed, read by the one operand reader; one it does not
    // take is refused with what it must be.
    int64_t times[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        const char* bound = i == 0 ? "First" : "Second";
        const TypedOperand date = readTypedOperand(m_dates[i]->text().toStdString(), FF_DATE_MDY, i + 1);
        const TypedOperand time = readTypedOperand(m_times[i]->text().toStdString(), FF_TIME_HMS, i + 1);
        // Each text is read in two steps: readTypedOperand takes it in its format, then
        // operandPartsOf splits the result into numbers. Either may fail, and the message quotes
        // what was typed.
        OperandParts d, t;
        if (!date.ok || !operandPartsOf(date.text, OperandNotation::Date, d)) {
            promptMessage("Tessaron",
                          std::string(bound) + " date \"" + m_dates[i]->text().toStdString() + "\" is not a date mm/dd/yyyy",
                          PromptIcon::Warning);
            m_dates[i]->setFocus();
            return;
        }
        if (!time.ok || !operandPartsOf(time.text, OperandNotation::TimeOfDay, t)) {
            promptMessage("Tessaron",
                          std::string(bound) + " time \"" + m_times[i]->text().toStdString() + "\" is not a time of day hh:mm:ss",
                          PromptIcon::Warning);
            m_times[i]->setFocus();
            return;
        }
        // Held in 64 bits so that a time outside the word's range can still be seen before it is
        // narrowed below.
        times[i] = GotoDateTime(d.year, d.month, d.day, t.hour, t.minute, t.second);
        // The rule keeps its bounds in the words of graph times (GraphTimeWord.h): one they
        // cannot hold would become another time.
        if (times[i] < 0 || times[i] > kLatestGraphTime) {
            promptMessage("Tessaron",
                          std::string(bound) + " date must be from 01/01/1970 00:00:00 to 02/07/2106 06:28:14 UTC",
                          PromptIcon::Warning);
            m_dates[i]->setFocus();
            return;
        }
    }
    // The order of the bounds matters under a BETWEEN operator, and equal bounds pass. With
    // another operator the second bound is hidden and may lie before the first.
    auto timeOf = [&times](int i) { return times[i]; };
    if (IsBetween(m_timeOp->currentText()) && timeOf(0) > timeOf(1)) {
        promptMessage("Tessaron", "First date must be higher than last date", PromptIcon::Warning);
        return;
    }
    // From here on nothing is refused, so the rule changes as a whole.
    m_rule.valueOperator = BookmarkOperatorCode(op.toStdString());
    // With the box off the former time operator stays in the rule, and timeCondition 0 marks it as
    // not in use.
    if (m_timeBox->isChecked())
        m_rule.timeOperator = BookmarkOperatorCode(m_timeOp->currentText().toStdString());
    m_rule.timeCondition = m_timeBox->isChecked() ? 1 : 0;
    // Keeps the low 32 bits: 3000000000 is stored as -1294967296, and Prepare turns it back
    // through uint32_t.
    m_rule.firstTime = static_cast<int32_t>(static_cast<uint32_t>(timeOf(0)));
    m_rule.secondTime = static_cast<int32_t>(static_cast<uint32_t>(timeOf(1)));
    m_rule.firstValue = words[0];
    // A hidden second value is not read: the rule keeps the one it had.
    if (IsBetween(op))
        m_rule.secondValue = words[1];
    m_defined = true;
    QDialog::accept();
}

// The order is looked at for a Decimal graph alone; a graph of another type, or none at all, reads
// decimal.
int CBookmarkRuleDlg::OperandFormat() const
{
    return m_graph && m_graph->type == GRAPH_DECIMAL && m_graph->order == WordOrder::Unsigned ? FF_HEXADECIMAL
                                                                                              : FF_DECIMAL;
}

bool CBookmarkRuleDlg::ApplyRule(const std::string& itemName)
{
    if (!m_graph)
        return false;
    // The `::` picks the free function, which this method's name hides. The order comes from
    // OperandFormat, as in Prepare, so that records are compared in the order the operands were
    // typed in.
    return ::ApplyRule(m_graph->dataPath, m_rule, m_className, itemName, m_graph->bookmarks,
                       wordOrderOf(OperandFormat()));
}

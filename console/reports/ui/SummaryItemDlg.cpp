/*
 * Drives the controls that item dialogs share and turns them into checked fields. Changes flow
 * downward: the source refills the summary list, the chosen summary refills the variable list with
 * its tuple numbers, and a virtual hook tells the derived dialog. InitCommon has to run before
 * PreselectNew or LoadCommon, because they search the lists it fills. On OK, ReadCommon validates
 * and Finish stores the outcome; g_reportType carries the source over to the next InitCommon.
 */
#include "console/reports/ui/SummaryItemDlg.h"

#include "common/config/ConfigSet.h"
#include "common/platform/Prompt.h"
#include "console/frame/PilotdeskGUIApp.h"
#include "console/reports/ReportDefinition.h"
#include "console/frame/ui/NameText.h"
#include "common/config/GodValues.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpressionValidator>

#include <cstdio>

namespace {

QString NumberOf(const GodNode& node, std::string_view key)
{
    const GodNode* c = node.is_smp() ? node.find_child(key) : nullptr;
    // The cast shows a negative integer as unsigned 32-bit, so -1 reads 4294967295.
    return c && c->is_int() ? QString::number(static_cast<uint32_t>(c->int_value())) : QString();
}

// The first row whose text begins with `prefix` (letter case ignored), -1 when none.
int RowBeginning(const QComboBox* box, const QString& prefix)
{
    // An empty prefix matches the first row.
    for (int i = 0; i < box->count(); ++i)
        if (box->itemText(i).startsWith(prefix, Qt::CaseInsensitive))
            return i;
    return -1;
}

int RowEqual(const QComboBox* box, const QString& text)
{
    for (int i = 0; i < box->count(); ++i)
        if (box->itemText(i).compare(text, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

std::string Cut127(const std::string& s)
{
    if (s.size() <= 127)
        return s;
    // Steps back while the first dropped byte is a UTF-8 continuation byte, so no character is
    // split: a two-byte character at bytes 126 and 127 moves n to 126 and is dropped whole.
    size_t n = 127;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
        --n;
    return s.substr(0, n);
}

void Warn(const char* text)
{
    promptMessage("Tessaron", text, PromptIcon::Warning);
}

} // namespace

SummaryItemContext SummaryItemContext::FromConsole()
{
    SummaryItemContext c;
    c.summaryList = g_processTree && g_processTree->is_smp() ? g_processTree->find_child("Summary_List") : nullptr;
    if (HasApp()) {
        c.resultPath = theApp().ResultPath;
        c.installPath = theApp().InstallPath;
    }
    return c;
}

SummaryItemDlg::SummaryItemDlg(SummaryItemContext context, QWidget* parent)
    : QDialog(parent),
      m_context(std::move(context)),
      m_form(new QFormLayout),
      m_titleEdit(new QLineEdit(this)),
      m_result(new QRadioButton(QStringLiteral("Result"), this)),
      m_definition(new QRadioButton(QStringLiteral("Definition"), this)),
      m_summary(new QComboBox(this)),
      m_variable(new QComboBox(this)),
      m_select(new QComboBox(this)),
      m_count(new QLineEdit(this)),
      m_from(new QLineEdit(this)),
      m_to(new QLineEdit(this))
{
    // With a group of their own, these two exclude only each other, not radio buttons a derived
    // dialog adds under the same parent.
    auto* group = new QButtonGroup(this);
    group->addButton(m_result);
    group->addButton(m_definition);
    auto* sources = new QHBoxLayout;
    sources->addWidget(m_result);
    sources->addWidget(m_definition);
    sources->addStretch();
    m_form->addRow(QStringLiteral("Title :"), m_titleEdit);
    m_form->addRow(QStringLiteral("Source"), sources);
    m_form->addRow(QStringLiteral("Summary : "), m_summary);
    m_form->addRow(QStringLiteral("Variable :"), m_variable);
    m_select->addItems({QStringLiteral("All"), QStringLiteral("Top"), QStringLiteral("Bottom"), QStringLiteral("Range")});
    m_form->addRow(QStringLiteral("Select :"), m_select);
    const QRegularExpression digits(QStringLiteral("[0-9]{0,10}"));
    for (QLineEdit* e : {m_count, m_from, m_to})
        e->setValidator(new QRegularExpressionValidator(digits, e));
    m_form->addRow(QStringLiteral("Values"), m_count);
    auto* bounds = new QHBoxLayout;
    bounds->addWidget(m_from);
    bounds->addWidget(new QLabel(QStringLiteral("And"), this));
    bounds->addWidget(m_to);
    m_form->addRow(QStringLiteral("With Value Between "), bounds);
    // addItems made the first row current; this leaves no selection until InitCommon sets one.
    m_select->setCurrentIndex(-1);

    // clicked and activated are not emitted by setChecked or setCurrentIndex, so code that changes
    // a row must call the matching handler itself.
    connect(m_result, &QRadioButton::clicked, this, [this] { OnSourceMode(); });
    connect(m_definition, &QRadioButton::clicked, this, [this] { OnSourceMode(); });
    connect(m_summary, &QComboBox::activated, this, [this] { OnSelchangeSummary(); });
    connect(m_variable, &QComboBox::activated, this, [this] { OnSelchangeVariable(); });
    connect(m_select, &QComboBox::activated, this, [this] { OnSelchangeSelect(); });
}

SummarySource SummaryItemDlg::Source() const
{
    return m_definition->isChecked() ? SummarySource::Definition : SummarySource::Result;
}

void SummaryItemDlg::FillSummaryList(bool needList)
{
    m_summary->clear();
    if (!m_result->isChecked() && !m_definition->isChecked())
        return;
    // The row shows decoded text, while its item data keeps the original bytes, which are what
    // LoadItemSummary is given later.
    for (const std::string& name : ListItemSummaries(m_context.summaryList, m_context.resultPath, Source(), needList))
        m_summary->addItem(BytesToQString(name), QByteArray::fromStdString(name));
    m_summary->setCurrentIndex(m_summary->count() > 0 ? 0 : -1);
}

void SummaryItemDlg::InitCommon(bool needList)
{
    // The radios come first because FillSummaryList reads them, and leaves the list empty when
    // neither is checked.
    const SourceRadios radios = SourceRadiosFor(g_reportType);
    m_result->setChecked(radios.resultChecked);
    m_result->setEnabled(radios.resultEnabled);
    m_definition->setChecked(radios.definitionChecked);
    m_definition->setEnabled(radios.definitionEnabled);
    FillSummaryList(needList);
    m_select->setCurrentIndex(0);
    m_count->setText(QStringLiteral("50"));
    m_from->setText(QStringLiteral("100"));
    m_to->setText(QStringLiteral("1000"));
}

void SummaryItemDlg::OnSourceMode()
{
    FillSummaryList(false);
    OnSelchangeSummary();
}

void SummaryItemDlg::OnSelchangeSummary()
{
    OnSummaryChanging();
    // m_tupleIndexes runs parallel to the rows of m_variable, so both are cleared and filled
    // together; ReadCommon indexes one by the current row of the other.
    m_variable->clear();
    m_tupleIndexes.clear();
    if (m_summary->currentIndex() >= 0) {
        const std::string name = m_summary->currentData().toByteArray().toStdString();
        if (const auto summary = LoadItemSummary(m_context.summaryList, m_context.resultPath, Source(), name))
            for (const VariableRow& row : VariableRows(*summary)) {
                m_variable->addItem(BytesToQString(row.label));
                m_tupleIndexes.push_back(row.tuple);
            }
    }
    m_variable->setCurrentIndex(m_variable->count() > 0 ? 0 : -1);
    // Called for an empty list too, so the derived dialog also learns that no variable is left.
    OnSelchangeVariable();
}

void SummaryItemDlg::OnSelchangeSelect()
{
    const QString select = m_select->currentText();
    if (select.isEmpty())
        return;
    // "All" disables all three edits. Disabled edits keep their text, and ReadCommon still reads
    // it.
    m_count->setEnabled(select == QLatin1String("Top") || select == QLatin1String("Bottom"));
    const bool range = select == QLatin1String("Range");
    m_from->setEnabled(range);
    m_to->setEnabled(range);
}

void SummaryItemDlg::PreselectNew()
{
    const int summary = RowBeginning(m_summary, BytesToQString(m_summaryName));
    m_summary->setCurrentIndex(summary >= 0 ? summary : (m_summary->count() > 0 ? 0 : -1));
    OnSelchangeSummary();
    const int variable = RowBeginning(m_variable, BytesToQString(m_variableLabel));
    if (variable >= 0) {
        m_variable->setCurrentIndex(variable);
        // OnSelchangeSummary has already reported row 0, so a derived handler runs twice here and
        // must tolerate that.
        OnSelchangeVariable();
    }
}

void SummaryItemDlg::LoadCommon(const GodNode& item, const char* missingText)
{
    m_titleEdit->setText(BytesToQString(StrOf(item, "name")));
    const std::string sum = StrOf(item, "sum");
    const int summary = RowEqual(m_summary, BytesToQString(sum));
    if (summary >= 0) {
        m_summary->setCurrentIndex(summary);
        OnSelchangeSummary();
        // A variable no longer in the summary gives -1, which leaves the box empty and makes
        // ReadCommon refuse until one is chosen.
        m_variable->setCurrentIndex(RowEqual(m_variable, BytesToQString(StrOf(item, "var"))));
        OnSelchangeVariable();
    } else {
        // The summary box keeps its earlier row, but without variables OK is refused until the
        // user picks a summary.
        m_variable->clear();
        m_tupleIndexes.clear();
        char text[512];
        // missingText serves as the printf format, so it may take one %s, the summary name, and no
        // other argument. Text beyond 511 bytes is cut.
        std::snprintf(text, sizeof text, missingText, sum.c_str());
        Warn(text);
    }
    const int select = RowBeginning(m_select, BytesToQString(StrOf(item, "sel_type")));
    if (select >= 0)
        m_select->setCurrentIndex(select);
    m_count->setText(NumberOf(item, "sel_count"));
    m_from->setText(NumberOf(item, "sel_from"));
    m_to->setText(NumberOf(item, "sel_to"));
}

bool SummaryItemDlg::ReadCommon(SummaryItemFields& fields, const char* variableMissing, bool needKind,
                                const QString& kind, std::unique_ptr<GodNode>& summary)
{
    // The trimmed title is written back and m_title set even if a later check refuses the input.
    const QString title = m_titleEdit->text().trimmed();
    m_titleEdit->setText(title);
    m_title = Cut127(title.toStdString());
    if (m_summary->currentText().isEmpty()) {
        Warn("Please select a summary");
        return false;
    }
    if (m_variable->currentText().isEmpty()) {
        Warn(variableMissing);
        return false;
    }
    if (needKind && kind.isEmpty()) {
        Warn("Please select a diagram type");
        return false;
    }
    const std::string name = m_summary->currentData().toByteArray().toStdString();
    // Loaded afresh, since OnSelchangeSummary kept only labels and tuple numbers; the summary may
    // have become unavailable in the meantime.
    summary = m_variable->currentIndex() >= 0
                  ? LoadItemSummary(m_context.summaryList, m_context.resultPath, Source(), name)
                  : nullptr;
    if (!summary) {
        Warn("selected summary not valid");
        return false;
    }
    fields.title = m_title;
    fields.summaryName = name;
    fields.variable = m_variable->currentText().toStdString();
    // A borrowed pointer: the caller's `summary` owns the object and must outlive the use of
    // `fields`.
    fields.savedSummary = summary.get();
    fields.tupleNum = m_tupleIndexes[static_cast<size_t>(m_variable->currentIndex())];
    fields.selType = m_select->currentText().toStdString();
    // toUInt yields 0 for an empty edit, and for ten-digit numbers above 4294967295.
    fields.selCount = m_count->text().toUInt();
    fields.selFrom = m_from->text().toUInt();
    fields.selTo = m_to->text().toUInt();
    return true;
}

void SummaryItemDlg::Finish(std::unique_ptr<GodNode> item)
{
    m_item = std::move(item);
    // Cutting a long name still lets PreselectNew find it, because that search matches row
    // beginnings rather than whole texts.
    m_summaryName = Cut127(m_summary->currentData().toByteArray().toStdString());
    m_variableLabel = Cut127(m_variable->currentText().toStdString());
    g_reportType = m_result->isChecked() ? 1 : 2;
    // The qualified call goes straight to the base class, so an accept override in a derived
    // dialog is not entered again.
    QDialog::accept();
}

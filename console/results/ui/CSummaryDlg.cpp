/*
 * Lets the user pick fields of one capture stream, combine them with a function and its parameters
 * into tuples, and then generate a summary from them or save it under a name. The widgets hold
 * what is typed or ticked, while the tuples live in the SummaryDialogModel built from the stream,
 * and both lists are redrawn from that model in its own order. Handlers pass widget texts and row
 * numbers to the model and show its messages through Report. Generate and Save both have the model
 * build m_tuples first; Generate then closes with accept, while Save runs a SummarySaveJob and
 * closes with reject.
 */
#include "console/results/ui/CSummaryDlg.h"
#include "console/results/ui/SummaryCommands.h"

#include "common/platform/Prompt.h"
#include "console/frame/ModuleServices.h"
#include "console/frame/SharedHelpers.h"
#include "console/results/CaptureSet.h"
#include "console/results/CaptureStream.h"
#include "console/results/SummaryFolder.h"
#include "console/results/ui/CSummary.h"
#include "console/results/ui/DialogParts.h"
#include "console/results/ui/ResultGridModel.h"
#include "console/results/ui/SummarySaveJob.h"
#include "console/frame/ui/NameText.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>

namespace {

using namespace dialog_parts;

constexpr const char* kCaption = "Tessaron";

}  // namespace

CSummaryDlg::CSummaryDlg(CaptureSet& set, bool mapped, int streamIndex, QWidget* parent)
    : QDialog(parent), m_set(set), m_streamIndex(streamIndex), m_mapped(mapped)
{
    setWindowTitle(QStringLiteral("Summary"));
    m_tuples.SetMapped(mapped);
    m_name = Combo(this, 2044, true);
    for (const std::string& n : ListSubfolderNames(CSummary::ResultFolder() / "Summaries"))
        m_name->addItem(BytesToQString(n));
    // Adding the first item to an empty combo box makes that item current, so the edit text is
    // cleared to start without a name.
    m_name->setEditText(QString());
    // The list holds the saved summaries only: a name typed (and Enter) is the
    // name to save under, never added to it nor taken as a summary chosen.
    m_name->setInsertPolicy(QComboBox::NoInsert);
    m_comment = new QLineEdit(this);
    m_comment->setObjectName(QStringLiteral("edit2045"));
    m_filter = new QLabel(this);
    m_filter->setObjectName(QStringLiteral("static2051"));
    // Column 0 carries the check box that OnAdd reads; the other two columns are text.
    m_fields = List(this, 2039, {"Sel", "Field Names", "Formats"}, {30, 194, 80});
    // Room for the three columns whole (the last one takes what is left, and grows with the dialog).
    m_fields->setMinimumWidth(30 + 194 + 80 + 2 * m_fields->frameWidth() +
                              m_fields->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_fields));
    m_function = new QComboBox(this);
    m_function->setObjectName(QStringLiteral("combo2049"));
    auto* params = new QGridLayout;
    const char* labels[4] = {"Parameter :", "Param 2 :", "Param 3 :", "Param 4 :"};
    for (int i = 0; i < 4; ++i) {
        m_paramLabels[i] = new QLabel(QString::fromLatin1(labels[i]), this);
        m_paramEdits[i] = new QLineEdit(this);
        // Object names run from edit2054 for i = 0 to edit2057 for i = 3.
        m_paramEdits[i]->setObjectName(QStringLiteral("edit%1").arg(2054 + i));
        params->addWidget(m_paramLabels[i], i, 0);
        params->addWidget(m_paramEdits[i], i, 1);
    }
    m_tupleList = List(this, 2046, {"Function", "Format"}, {364, 270});
    QPushButton* add = Button(this, "Add", 2040);
    QPushButton* addAll = Button(this, "Add All", 2041);
    QPushButton* remove = Button(this, "Remove", 2042);
    QPushButton* removeAll = Button(this, "Remove All", 2043);
    QPushButton* save = Button(this, "Save", 2047);
    // Enter in the dialog presses Save unless another button has taken the focus.
    save->setDefault(true);
    QPushButton* generate = Button(this, "Generate", 2048);
    QPushButton* cancel = Button(this, "Cancel", 2);

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Name :"), this), 0, 0);
    grid->addWidget(m_name, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Comment :"), this), 0, 2);
    grid->addWidget(m_comment, 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("Filter :"), this), 1, 0);
    grid->addWidget(m_filter, 1, 1, 1, 3);
    grid->addWidget(m_fields, 2, 0, 1, 2);
    auto* middle = new QVBoxLayout;
    middle->addWidget(new QLabel(QStringLiteral("Function :"), this));
    middle->addWidget(m_function);
    middle->addLayout(params);
    for (QPushButton* b : {add, addAll, remove, removeAll})
        middle->addWidget(b);
    middle->addStretch();
    grid->addLayout(middle, 2, 2, 1, 2);
    grid->addWidget(m_tupleList, 3, 0, 1, 4);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {save, generate, cancel})
        buttons->addWidget(b);
    grid->addLayout(buttons, 4, 0, 1, 4);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    // Without a stream no model is made: the dialog still opens, but its lists stay empty and the
    // handlers that need a model return at once.
    CaptureStream* stream = set.Stream(streamIndex);
    if (stream != nullptr) {
        m_model = std::make_unique<SummaryDialogModel>(*stream, mapped, Modules().isFieldMapped);
        m_filter->setText(BytesToQString(m_model->FilterName()));
    }
    FillFieldList();
    for (const std::string& f : SummaryDialogModel::Functions())
        m_function->addItem(QString::fromStdString(f));
    m_function->setCurrentText(QStringLiteral("COUNT"));
    // Called by hand because the signal is connected only further down, so selecting COUNT above
    // does not set up the parameter rows.
    OnFunctionChange();

    connect(m_function, &QComboBox::currentTextChanged, this, [this] { OnFunctionChange(); });
    connect(add, &QPushButton::clicked, this, &CSummaryDlg::OnAdd);
    connect(addAll, &QPushButton::clicked, this, &CSummaryDlg::OnAddAll);
    connect(remove, &QPushButton::clicked, this, &CSummaryDlg::OnRemove);
    connect(removeAll, &QPushButton::clicked, this, &CSummaryDlg::OnRemoveAll);
    connect(save, &QPushButton::clicked, this, &CSummaryDlg::OnSave);
    connect(generate, &QPushButton::clicked, this, &CSummaryDlg::OnGenerate);
    // activated reports a choice by the user, unlike currentIndexChanged, so filling or clearing
    // the combo in code does not load a saved summary.
    connect(m_name, qOverload<int>(&QComboBox::activated), this, &CSummaryDlg::OnChooseSaved);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_tupleList, &QTreeWidget::itemDoubleClicked, this, [this] { OnRemove(); });
    // A double click anywhere on a row flips its tick, so the small check box need not be hit.
    connect(m_fields, &QTreeWidget::itemDoubleClicked, this, [](QTreeWidgetItem* item) {
        item->setCheckState(0, item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    });
}

CSummaryDlg::~CSummaryDlg() = default;

// Rows follow the order of the model's Fields(), which lets OnAdd hand plain row numbers back to
// it. Rebuilding also clears every tick.
void CSummaryDlg::FillFieldList()
{
    m_fields->clear();
    if (!m_model)
        return;
    for (const auto& row : m_model->Fields()) {
        auto* item = new QTreeWidgetItem(m_fields);
        item->setCheckState(0, Qt::Unchecked);
        item->setText(1, BytesToQString(row.name));
        item->setText(2, BytesToQString(row.format));
    }
}

// Rows follow the order of Tuples(), so a row number here is the index OnRemove gives to the
// model. Clearing drops the selection too.
void CSummaryDlg::FillTupleList()
{
    m_tupleList->clear();
    if (!m_model)
        return;
    for (const auto& t : m_model->Tuples()) {
        auto* item = new QTreeWidgetItem(m_tupleList);
        item->setText(0, BytesToQString(t.label));
        item->setText(1, BytesToQString(t.formats));
    }
}

// Shows one row for each parameter of the chosen function and hides the rest: with two parameters,
// rows 0 and 1 appear and rows 2 and 3 vanish. Each pair holds the label and the starting text, so
// changing the function overwrites what was typed in the visible rows. There are four rows, so a
// fifth parameter would get none.
void CSummaryDlg::OnFunctionChange()
{
    const auto params = SummaryDialogModel::Parameters(m_function->currentText().toStdString());
    for (int i = 0; i < 4; ++i) {
        const bool shown = i < static_cast<int>(params.size());
        m_paramLabels[i]->setVisible(shown);
        m_paramEdits[i]->setVisible(shown);
        if (shown) {
            m_paramLabels[i]->setText(QString::fromStdString(params[static_cast<size_t>(i)].first + " : "));
            m_paramEdits[i]->setText(QString::fromStdString(params[static_cast<size_t>(i)].second));
        }
    }
}

// Returns four texts in row order whatever the function is; hidden rows are included and keep
// their last text.
std::vector<std::string> CSummaryDlg::ParameterTexts() const
{
    std::vector<std::string> texts;
    for (int i = 0; i < 4; ++i)
        texts.push_back(m_paramEdits[i]->text().toStdString());
    return texts;
}

// Returns true only when the outcome has no message. A warning therefore stops a caller that tests
// the result just as an error does; the error flag only picks the icon.
bool CSummaryDlg::Report(const SummaryDialogModel::Outcome& outcome)
{
    if (outcome.message.empty())
        return true;
    promptMessage(kCaption, outcome.message, outcome.error ? PromptIcon::Error : PromptIcon::Warning);
    return false;
}

void CSummaryDlg::OnAdd()
{
    if (!m_model)
        return;
    std::vector<int> checked;
    for (int r = 0; r < m_fields->topLevelItemCount(); ++r)
        if (m_fields->topLevelItem(r)->checkState(0) == Qt::Checked)
            checked.push_back(r);
    // Add can come back without a message and still add nothing, so the tuple count decides
    // whether the list is redrawn. The ticks are cleared only after a real addition, leaving the
    // user's choice in place otherwise.
    const size_t before = m_model->Tuples().size();
    if (!Report(m_model->Add(m_function->currentText().toStdString(), ParameterTexts(), checked)))
        return;
    if (m_model->Tuples().size() != before) {
        FillTupleList();
        for (int r = 0; r < m_fields->topLevelItemCount(); ++r)
            m_fields->topLevelItem(r)->setCheckState(0, Qt::Unchecked);
    }
}

void CSummaryDlg::OnAddAll()
{
    if (!m_model)
        return;
    // The result is not tested: the list is redrawn in either case, so it matches the model even
    // when a message was shown.
    Report(m_model->AddAll(m_function->currentText().toStdString(), ParameterTexts()));
    FillTupleList();
}

void CSummaryDlg::OnRemove()
{
    if (!m_model)
        return;
    // Read before the refill, which clears the selection; the old row number then serves to select
    // a neighbour of the removed tuple.
    const int row = SelectedRow(m_tupleList);
    if (!Report(m_model->Remove(row)))
        return;
    FillTupleList();
    SelectNear(m_tupleList, row);
}

void CSummaryDlg::OnRemoveAll()
{
    if (!m_model)
        return;
    m_model->RemoveAll();
    FillTupleList();
    // The fields themselves have not changed; refilling them resets the ticks.
    FillFieldList();
}

void CSummaryDlg::OnChooseSaved(int index)
{
    if (!m_model || index < 0)
        return;
    const std::string name = m_name->itemText(index).toStdString();
    const auto folder = SummaryFolderPath(CSummary::ResultFolder(), name);
    SummaryDescription description;
    // The folder is tested first because it may hold no path, and dereferencing it is valid only
    // when it does.
    if (!folder || !ReadSummaryDescription(*folder / "sum.gcf", description)) {
        promptMessage(kCaption, "The description of the summary \"" + name + "\" cannot be read: its tuples are not taken",
                      PromptIcon::Warning);
        return;
    }
    // The list is refilled before the outcome is reported, so the tuples taken over are already
    // visible behind the message. The saved comment is used only if the field is empty, which
    // keeps text the user has typed.
    const SummaryDialogModel::Outcome outcome = m_model->AddSaved(name, description);
    FillTupleList();
    if (m_comment->text().isEmpty())
        m_comment->setText(BytesToQString(description.comment));
    Report(outcome);
}

// With no stream there is no capture path to ask about, so the answer is yes.
bool CSummaryDlg::MayReplaceUnsavedResult()
{
    const CaptureStream* stream = m_set.Stream(m_streamIndex);
    return stream == nullptr || CSummary::MayReplaceUnsavedResult(stream->CapturePath().string());
}

void CSummaryDlg::OnGenerate()
{
    if (!m_model)
        return;
    // Building comes first, so the user is asked about an unsaved result only once the tuples are
    // accepted. On accept they are left in m_tuples.
    if (!Report(m_model->Build(m_tuples)))
        return;
    if (!MayReplaceUnsavedResult())
        return;
    accept();
}

void CSummaryDlg::OnSave()
{
    // A saved summary joins the list of summaries: refused before anything but its name is
    // looked at, the attempt naming the summary typed.
    const std::string name = m_name->currentText().toStdString();
    if (RefuseResultAsSummary(name))
        return;
    // Tuple problems are reported before a missing name, and without a model Save ends here
    // silently.
    if (!m_model || !Report(m_model->Build(m_tuples)))
        return;
    if (name.empty()) {
        promptMessage(kCaption, "Please enter a summary name ", PromptIcon::Warning);
        return;
    }
    if (!SummarySaveJob::CheckSummaryName(name))
        return;
    // The old summary stays in place until the new one is complete.
    if (SummaryFolderExists(CSummary::ResultFolder(), name) &&
        promptQuestion(kCaption, "There is already a summary result with this name,\ndo you want to overwrite it ?",
                       PromptButtons::YesNo, PROMPT_NO, PromptIcon::Warning) != PROMPT_YES)
        return;
    // Reached only if the name is new or the user answered yes to overwriting; No is the default
    // answer there.
    if (!MayReplaceUnsavedResult())
        return;
    SummarySaveJob job(&m_set, m_streamIndex);
    job.SetTuples(m_tuples);
    // Success closes with reject, so the caller does not see the Accepted code that Generate
    // gives. On failure the dialog stays open with the name, comment and tuples intact for another
    // try.
    if (job.Run(name, m_comment->text().toStdString()))
        reject();
}

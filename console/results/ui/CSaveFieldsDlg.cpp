/*
 * Lets the user pick fields of a capture's first stream and writes their values to a text file.
 * The constructor fills the left list from the stream, and the add and remove handlers copy rows
 * to the right list or drop them from it. OnSave checks the choice, asks for a path and hands it
 * to Export, which turns the right list's rows into columns and the check boxes into option flags.
 * The file's values are read from the cache of the field-value list, so OnSave turns a save down
 * while a run is using that cache. A failed save leaves the dialog open with its choice intact.
 */
#include "console/results/ui/CSaveFieldsDlg.h"

#include "common/logformat/FieldFormats.h"
#include "common/logformat/LogFormat.h"
#include "common/platform/FileOps.h"
#include "common/platform/Prompt.h"
#include "console/frame/ModuleServices.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/results/CaptureSet.h"
#include "console/results/CaptureStream.h"
#include "console/results/FieldResultCache.h"
#include "console/results/FieldValuesFile.h"
#include "console/results/ResultGrid.h"
#include "console/results/SaveFieldsModel.h"
#include "console/results/SummaryRun.h"
#include "console/results/ui/CSummary.h"
#include "console/results/ui/DialogParts.h"
#include "console/results/ui/ResultGridModel.h"
#include "console/results/ui/SummarySaveJob.h"
#include "console/frame/ui/NameText.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

using namespace dialog_parts;

constexpr const char* kCaption = "Tessaron";

// The field a row of the selected list names (its own name, without " (mapped)").
std::string FieldName(const QTreeWidgetItem& row)
{
    // The stored name wins over the visible text, which may carry the " (mapped)" ending. The text
    // is the fallback for a row that has no stored name.
    const QVariant name = row.data(2, Qt::UserRole);
    return (name.isValid() ? name.toString() : row.text(2)).toStdString();
}

}  // namespace

// The dialog keeps references to the set and the cache, so both must outlive it. The widgets are
// children of the dialog, which deletes them.
CSaveFieldsDlg::CSaveFieldsDlg(CaptureSet& set, FieldResultCache& shown, QWidget* parent)
    : QDialog(parent), m_set(set), m_shown(shown)
{
    setWindowTitle(QStringLiteral("Save Fields to File"));
    m_fields = List(this, 1466, {"Field Name", "Format"}, {150, 100});
    m_selected = List(this, 1465, {"Source", "Filter", "Field", "Format"}, {90, 90, 90, 70});
    QPushButton* add = Button(this, "Add >>", 1288);
    QPushButton* addAll = Button(this, "Add All >>>", 1289);
    QPushButton* remove = Button(this, "<< Remove", 1287);
    QPushButton* removeAll = Button(this, "<<< Remove All", 1085);
    QPushButton* save = Button(this, "Save", 1);
    save->setDefault(true);
    QPushButton* cancel = Button(this, "Cancel", 2);
    auto* help = new QLabel(QStringLiteral("Add the fields you want to the selected list to save their values in a "
                                           "file.\nOptionally, you can select additional information like Line #, "
                                           "Count, etc."),
                            this);
    help->setObjectName(QStringLiteral("static1429"));
    // The position in this table is the bit of the option: Line # is 1, Count 2, Percent 4, First
    // Event 8 and Last Event 16. Option and Options count on that order, so moving an entry
    // changes what a saved choice of flags means. The numbers beside the texts only name the check
    // boxes.
    const std::pair<const char*, int> options[] = {
        {"Line #", 1315}, {"Count", 1672}, {"Percent", 1671}, {"First Event", 1660}, {"Last Event", 1673}};
    auto* optionRow = new QHBoxLayout;
    for (const auto& [text, id] : options) {
        auto* box = new QCheckBox(QString::fromLatin1(text), this);
        box->setObjectName(QStringLiteral("check%1").arg(id));
        m_options.push_back(box);
        optionRow->addWidget(box);
    }
    auto* middle = new QVBoxLayout;
    for (QPushButton* b : {add, addAll, remove, removeAll})
        middle->addWidget(b);
    middle->addStretch();
    auto* grid = new QGridLayout(this);
    grid->addWidget(m_fields, 0, 0);
    grid->addLayout(middle, 0, 1);
    grid->addWidget(m_selected, 0, 2);
    grid->addWidget(help, 1, 0, 1, 3);
    grid->addLayout(optionRow, 2, 0, 1, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    grid->addLayout(buttons, 3, 0, 1, 3);

    if (CaptureStream* stream = set.Stream(0))
        for (const SaveFieldsRow& row : SaveFieldsRows(*stream, Modules().isFieldMapped)) {
            auto* item = new QTreeWidgetItem(m_fields);
            // A mapped field is named as the result's column names it; the field's own name is
            // what the export reads.
            item->setText(0, BytesToQString(row.name) + (row.mapped ? QStringLiteral(" (mapped)") : QString()));
            // The plain name travels with the row beside the text, because AddRow copies it to the
            // selected list and FieldName reads it back there for the export.
            item->setData(0, Qt::UserRole, BytesToQString(row.name));
            item->setText(1, QString::fromStdString(row.format));
        }

    connect(add, &QPushButton::clicked, this, &CSaveFieldsDlg::OnAdd);
    connect(addAll, &QPushButton::clicked, this, &CSaveFieldsDlg::OnAddAll);
    connect(remove, &QPushButton::clicked, this, &CSaveFieldsDlg::OnRemove);
    connect(removeAll, &QPushButton::clicked, this, &CSaveFieldsDlg::OnRemoveAll);
    connect(save, &QPushButton::clicked, this, &CSaveFieldsDlg::OnSave);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The item and column that the signal passes are dropped: OnAdd and OnRemove find their row
    // through the list itself, just as they do for the buttons.
    connect(m_fields, &QTreeWidget::itemDoubleClicked, this, [this] { OnAdd(); });
    connect(m_selected, &QTreeWidget::itemDoubleClicked, this, [this] { OnRemove(); });
}

// Takes a flag, not an index: 4 matches 1 << 2 and gives the Percent box. Zero, or two flags
// together such as 3, match no box and give null.
QCheckBox* CSaveFieldsDlg::Option(int bit) const
{
    for (size_t i = 0; i < m_options.size(); ++i)
        if ((1 << i) == bit)
            return m_options[i];
    return nullptr;
}

// Builds the flags from the boxes' positions: with Count and Last Event checked the result is 2 |
// 16 = 18.
int CSaveFieldsDlg::Options() const
{
    int flags = 0;
    for (size_t i = 0; i < m_options.size(); ++i)
        if (m_options[i]->isChecked())
            flags |= 1 << i;
    return flags;
}

// Copies one row of the field list to the end of the selected list. False means that FieldToAdd
// gave no field for the row, and nothing is added then; OnAddAll takes that as the sign to stop.
bool CSaveFieldsDlg::AddRow(int row)
{
    QTreeWidgetItem* field = FieldToAdd(m_fields, row, m_selected, kMaxFields);
    if (field == nullptr)
        return false;
    CaptureStream* stream = m_set.Stream(0);
    auto* item = new QTreeWidgetItem(m_selected);
    // Source and Filter are shown for the user's sake. Export reads nothing but the field's name
    // from a selected row.
    item->setText(0, BytesToQString(m_set.DisplayName()));
    item->setText(1, stream != nullptr && stream->FieldList() != nullptr ? BytesToQString(stream->FieldList()->Name)
                                                                          : QString());
    item->setText(2, field->text(0));
    // Without this copy FieldName would fall back to the text, and a mapped field would be looked
    // up with " (mapped)" as part of its name.
    item->setData(2, Qt::UserRole, field->data(0, Qt::UserRole));
    item->setText(3, field->text(1));
    return true;
}

void CSaveFieldsDlg::OnAdd()
{
    AddSelected(m_fields, [this](int row) { return AddRow(row); });
}

void CSaveFieldsDlg::OnAddAll()
{
    // Rows go over in list order until the first one refused. Those added before it stay selected.
    for (int r = 0; r < m_fields->topLevelItemCount(); ++r)
        if (!AddRow(r))
            break;
}

void CSaveFieldsDlg::OnRemove()
{
    const int row = SelectedRow(m_selected);
    if (row < 0)
        return;
    // Taking an item out of the tree passes its ownership to the caller, hence the delete.
    // Afterwards `row` is the index of the item that followed, from which SelectNear picks the
    // next selection.
    delete m_selected->takeTopLevelItem(row);
    SelectNear(m_selected, row);
}

void CSaveFieldsDlg::OnRemoveAll()
{
    m_selected->clear();
}

// The checks run from the cheapest on, so that the file dialog opens only for a choice that can be
// saved. Each early return leaves the dialog and its selected list as they were.
void CSaveFieldsDlg::OnSave()
{
    if (m_selected->topLevelItemCount() == 0) {
        promptMessage(kCaption, "No field defined");
        return;
    }
    CaptureStream* stream = m_set.Stream(0);
    // A run reading the list's rows (a select over them) pages its cache: saved once it ends.
    if (m_shown.IsBusy()) {
        promptMessage(kCaption, "The field values are being read by a run: save them once it has ended.",
                      PromptIcon::Warning);
        return;
    }
    std::vector<std::string> names;
    for (int r = 0; r < m_selected->topLevelItemCount(); ++r)
        names.push_back(FieldName(*m_selected->topLevelItem(r)));
    // The mark supplies both the proposed file name and, after the save, the comment that goes
    // with the reference log. Without a stream it stays empty, and Export then refuses.
    const SaveFieldsMark mark =
        stream != nullptr ? SaveFieldsMappedMark(*stream, names, Modules().isFieldMapped) : SaveFieldsMark{};
    FileDialogRequest request;
    request.save = true;
    request.caption = QStringLiteral("Save log file to");
    request.filter = QStringLiteral("All Files(*.*) (*);;Text File (*.txt) (*.txt);;Log File (*.log) (*.log)");
    request.folder = QString::fromStdString((CSummary::ResultFolder() / "LogFiles").string());
    request.defaultSuffix = QStringLiteral("log");
    request.fileName = QString::fromStdString(mark.fileName);
    const auto chosen = ChooseFile(this, request);
    if (!chosen || chosen->isEmpty())
        return;
    // A path longer than the save takes is said, and the dialog stays with the fields picked.
    if (chosen->size() > 1023) {
        // The limit is inclusive: a path of 1023 passes and one of 1024 ends here, before anything
        // is opened for writing.
        promptMessage(kCaption,
                      "The path chosen is " + std::to_string(chosen->size()) +
                          " characters long; a path of at most 1023 characters is taken. Nothing was written: "
                          "choose a shorter path.",
                      PromptIcon::Warning);
        return;
    }
    const std::string path = chosen->toStdString();
    const bool written = Export(path);
    // Only a file that was written is offered as a reference log: a refused or failed save has
    // said why, and its path may name what was refused (a link, another file).
    // A refused or failed save keeps the dialog open with the fields picked, to save elsewhere.
    if (!written)
        return;
    // The hook may be unset, so it is tested before the call. The dialog closes with accept either
    // way, as the file is written by now.
    if (Modules().offerReferenceLog)
        Modules().offerReferenceLog(path, mark.comment);
    accept();
}

// Collects the names from the selected list anew, so the file follows the list's row order whoever
// calls it. OnSave has already turned away an empty list and a busy cache.
bool CSaveFieldsDlg::Export(const std::string& path)
{
    CaptureStream* stream = m_set.Stream(0);
    if (stream == nullptr)
        return false;
    std::vector<std::string> names;
    for (int r = 0; r < m_selected->topLevelItemCount(); ++r)
        names.push_back(FieldName(*m_selected->topLevelItem(r)));
    FieldValuesChoice choice;
    choice.columns = FieldValuesColumns(m_shown, names);
    choice.options = Options();
    // A stream without a field list leaves `eventTimes` at its default.
    if (const LogFormat* format = stream->FieldList())
        choice.eventTimes = eventTimeHoldsOf(*format);
    // Never written over what it is made from: the capture and the logs the result was read from
    // (by any name; the writer also refuses every other protected file).
    RunInputs inputs;
    inputs.add(stream->CapturePath());
    for (const std::filesystem::path& log : m_set.SourceFiles())
        inputs.add(log);
    std::string error;
    // Qt stacks override cursors, so this one needs its matching restore. That comes before the
    // result is looked at, so the error prompt does not appear under the wait cursor.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool written = WriteFieldValuesFile(m_shown, choice, path, &error, &inputs);
    QApplication::restoreOverrideCursor();
    if (!written) {
        promptMessage(kCaption, "Cannot write " + path + ": " + error, PromptIcon::Error);
        return false;
    }
    return true;
}

// The pointers are checked here because the dialog takes references. It lives on the stack, so the
// call must last until the modal run has ended.
void ShowSaveFieldsDlg(CaptureSet* set, FieldResultCache* shown, QWidget* parent)
{
    if (set == nullptr || set->Stream(0) == nullptr || shown == nullptr)
        return;
    CSaveFieldsDlg dlg(*set, *shown, parent);
    RunModal(dlg);
}

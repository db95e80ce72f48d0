/*
 * Edits split tools and shows the parts of a run as they are made. ReadForm checks the fields and
 * fills m_params, SetParams passes that to the tool, and LoadFields brings a stored tool back into
 * the form. During a run the file callback queues each new part's path to this view, where
 * OnOutputFile adds a row for it; AfterRun then keeps only the parts found on disk. The source
 * path is stored relative to the program folder and shown absolute.
 */
#include "console/tools/ui/CSplitToolsView.h"

#include "common/platform/InputFiles.h"
#include "common/platform/RegularFile.h"

#include "common/platform/Prompt.h"
#include "common/platform/StoredPath.h"
#include "console/frame/SharedHelpers.h"
#include "console/logs/ui/LogText.h"
#include "console/tools/ToolForms.h"
#include "console/tools/ui/ToolFormParts.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

#include <sys/stat.h>

namespace {

constexpr int kWarning = static_cast<int>(PromptIcon::Warning);

// The path of an output row, as bytes.
constexpr int kPathRole = Qt::UserRole + 1;

} // namespace

CSplitToolsView::CSplitToolsView(QWidget* parent) : ToolView(parent)
{
    auto* grid = new QGridLayout(this);
    m_name = new QLineEdit(this);
    // Counts the next free grid row; it is raised with the last widget placed in each row.
    int r = 0;
    grid->addWidget(new QLabel(QStringLiteral(" Name"), this), r, 0);
    grid->addWidget(m_name, r++, 1, 1, 3);

    auto* properties = new QGroupBox(QStringLiteral("Properties"), this);
    auto* p = new QGridLayout(properties);
    m_source = new QLineEdit(properties);
    auto* browseSource = new QPushButton(QStringLiteral("Browse..."), properties);
    m_outputDirectory = new QLineEdit(properties);
    auto* browseOutput = new QPushButton(QStringLiteral("Browse..."), properties);
    m_outputName = new QLineEdit(properties);
    m_numberOf = new QRadioButton(QStringLiteral("Number of"), properties);
    m_numberKind = new QComboBox(properties);
    m_numberKind->addItems({QStringLiteral("Files"), QStringLiteral("Lines")});
    m_numberValue = new QLineEdit(properties);
    // The validator lets a zero be typed; ReadForm refuses it later.
    m_numberValue->setValidator(new QIntValidator(0, 2147483647, m_numberValue));
    m_chunkSize = new QRadioButton(QStringLiteral("Chunk Size"), properties);
    m_chunkUnit = new QComboBox(properties);
    m_chunkUnit->addItems(
        {QStringLiteral("KBytes"), QStringLiteral("MBytes"), QStringLiteral("GBytes"), QStringLiteral("Percent")});
    m_chunkValue = new QLineEdit(properties);
    m_chunkValue->setValidator(new QIntValidator(0, 2147483647, m_chunkValue));
    // One button of the group unchecks the other, so the rest of the code can look at m_numberOf
    // alone to know the kind of split.
    auto* kinds = new QButtonGroup(this);
    kinds->addButton(m_numberOf);
    kinds->addButton(m_chunkSize);
    m_cutNote = new QLabel(properties);
    m_cutNote->setObjectName(QStringLiteral("splitCutNote"));
    m_cutNote->setWordWrap(true);
    m_delete = new QCheckBox(QStringLiteral("Delete Source File After Processing"), properties);
    int q = 0;
    p->addWidget(new QLabel(QStringLiteral(" Source File"), properties), q, 0);
    p->addWidget(m_source, q, 1, 1, 2);
    p->addWidget(browseSource, q++, 3);
    p->addWidget(new QLabel(QStringLiteral(" Output Directory"), properties), q, 0);
    p->addWidget(m_outputDirectory, q, 1, 1, 2);
    p->addWidget(browseOutput, q++, 3);
    p->addWidget(new QLabel(QStringLiteral(" Output Name"), properties), q, 0);
    p->addWidget(m_outputName, q++, 1, 1, 2);
    p->addWidget(m_numberOf, q, 0);
    p->addWidget(m_numberKind, q, 1);
    p->addWidget(m_numberValue, q++, 2);
    p->addWidget(m_chunkSize, q, 0);
    p->addWidget(m_chunkUnit, q, 1);
    p->addWidget(m_chunkValue, q++, 2);
    p->addWidget(m_cutNote, q++, 0, 1, 4);
    p->addWidget(m_delete, q++, 0, 1, 4);
    grid->addWidget(properties, r++, 0, 1, 4);

    m_equipment = new EquipmentPair(this, QStringLiteral("Add Output Files to Files Panel"));
    // The pair adds its own rows and returns the next free one, so the output list goes below
    // them.
    r = m_equipment->AddRows(grid, r);

    auto* outputs = new QGroupBox(QStringLiteral("Output Files"), this);
    auto* o = new QGridLayout(outputs);
    m_outputs = new QTableWidget(0, 2, outputs);
    m_outputs->setHorizontalHeaderLabels({QStringLiteral("Files"), QStringLiteral("Size")});
    m_outputs->setColumnWidth(0, 415);
    m_outputs->setColumnWidth(1, 103);
    m_outputs->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_outputs->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_outputs->verticalHeader()->hide();
    o->addWidget(m_outputs, 0, 0);
    grid->addWidget(outputs, r++, 0, 1, 4);
    // The counter has already moved on, so r - 1 is the row of the output list, which takes the
    // spare height.
    grid->setRowStretch(r - 1, 1);

    // A change of choice toggles both buttons and runs the slot twice. The slot sets everything
    // from the present state, so the repeat does no harm.
    connect(m_numberOf, &QRadioButton::toggled, this, &CSplitToolsView::OnSplitKindChanged);
    connect(m_chunkSize, &QRadioButton::toggled, this, &CSplitToolsView::OnSplitKindChanged);
    // The note below the fields depends on Files or Lines too, so this combo also needs the slot.
    connect(m_numberKind, &QComboBox::currentIndexChanged, this, &CSplitToolsView::OnSplitKindChanged);
    connect(browseSource, &QPushButton::clicked, this, &CSplitToolsView::OnBrowseSourceFile);
    connect(browseOutput, &QPushButton::clicked, this, &CSplitToolsView::OnBrowseOutputDirectory);
}

void CSplitToolsView::OnInitialUpdate()
{
    ClearForm();
}

void CSplitToolsView::ClearFields()
{
    for (QLineEdit* field : {m_name, m_source, m_outputName, m_outputDirectory, m_numberValue, m_chunkValue})
        field->clear();
    m_outputs->setRowCount(0);
    m_numberKind->setCurrentIndex(0);
    m_chunkUnit->setCurrentIndex(0);
    m_equipment->Equipments()->setCurrentIndex(0);
    m_numberOf->setChecked(true);
    m_delete->setChecked(false);
    m_equipment->Clear();
    // Called directly because setChecked sends no signal when the button is already checked.
    OnSplitKindChanged();
    // With no loaded name the form stands for a new tool; LoadFields sets the name again once a
    // tool is fully shown.
    m_loadedToolName.clear();
    m_equipment->FillEquipmentTypes();
}

// Only the pair of fields next to the chosen button can be edited. The other pair keeps its
// values, but ReadForm does not look at them.
void CSplitToolsView::OnSplitKindChanged()
{
    const bool number = m_numberOf->isChecked();
    m_numberKind->setEnabled(number);
    m_numberValue->setEnabled(number);
    m_chunkUnit->setEnabled(!number);
    m_chunkValue->setEnabled(!number);
    // Index 1 of the number combo is "Lines", the one choice that cuts between lines and not by
    // bytes.
    m_cutNote->setText(CutNoteText(number && m_numberKind->currentIndex() == 1));
}

QString CSplitToolsView::CutNoteText(bool byLines)
{
    if (byLines)
        return QStringLiteral("Lines: each part holds whole lines; merging the parts gives the file back.");
    return QStringLiteral("Number of Files and Chunk Size cut by bytes: a part can end inside a line, "
                          "which the next part continues; merging the parts gives the file back. "
                          "Choose Lines to keep every line whole.");
}

void CSplitToolsView::OnBrowseSourceFile()
{
    const auto chosen = promptChooseInputFile("Open file from", "All Files(*.*)|*.*||", m_source->text().toStdString());
    if (!chosen)
        return;
    // Browsing for a source also fills in the output: "/data/in/app.log" gives the directory
    // "/data/in" and the name "app.log". Without a slash the directory is emptied and the whole
    // text becomes the name.
    m_source->setText(BytesToQString(*chosen));
    const auto slash = chosen->find_last_of('/');
    m_outputDirectory->setText(slash == std::string::npos ? QString() : BytesToQString(chosen->substr(0, slash)));
    m_outputName->setText(BytesToQString(slash == std::string::npos ? *chosen : chosen->substr(slash + 1)));
}

void CSplitToolsView::OnBrowseOutputDirectory()
{
    const auto chosen =
        currentPrompt().chooseFolder("Please choose the output directory.", m_outputDirectory->text().toStdString());
    if (chosen)
        m_outputDirectory->setText(BytesToQString(*chosen));
}

bool CSplitToolsView::ReadFormForSave()
{
    if (m_name->text().isEmpty()) {
        ToolMessage("Please enter a Split name", kWarning);
        return false;
    }
    // Only the name is checked here; ReadForm deals with the parameters and does not look at it.
    return ReadForm();
}

bool CSplitToolsView::ReadForm()
{
    // Values are gathered in a local object and moved to m_params only at the end, so a form that
    // fails a check leaves the earlier parameters whole.
    SplitToolParams p;
    const std::string source = m_source->text().toStdString();
    if (source.empty()) {
        ToolMessage("Please select a source file", kWarning);
        return false;
    }
    // An empty text means the file is accepted. The check uses the path as entered, before it is
    // made relative for storing.
    if (const std::string refusal = InputFileRefusal(source); !refusal.empty()) {
        ToolMessage(refusal, kWarning);
        m_source->setFocus();
        return false;
    }
    p.inputFile = MakeRelativePath(source, ToolsProgramFolder());
    const bool number = m_numberOf->isChecked();
    QComboBox* kind = number ? m_numberKind : m_chunkUnit;
    QLineEdit* value = number ? m_numberValue : m_chunkValue;
    // The type and the combo's index are stored as plain numbers: "Lines" gives 0 and 1, "MBytes"
    // gives 1 and 1. Changing the order of the combo items would change the meaning of tools
    // already stored.
    p.splitType = number ? 0 : 1;
    p.splitSubtype = kind->currentIndex();
    // A combo with nothing chosen reports -1.
    if (p.splitSubtype < 0) {
        ToolMessage("Please choose the type of split", kWarning);
        return false;
    }
    p.argument = LeadingNumber(value->text().toStdString());
    if (p.argument <= 0) {
        ToolMessage("Invalid split size value", kWarning);
        return false;
    }
    p.outputDirectory = m_outputDirectory->text().toStdString();
    if (p.outputDirectory.empty()) {
        ToolMessage("Please select an output directory", kWarning);
        return false;
    }
    p.outputNamePrefix = m_outputName->text().toStdString();
    if (p.outputNamePrefix.empty()) {
        ToolMessage("Please enter an Output File name", kWarning);
        return false;
    }
    p.deleteSource = m_delete->isChecked();
    if (!m_equipment->Read(p.addToFiles, p.addToFilesEquipment))
        return false;
    // Reached only when every check has passed.
    m_params = std::move(p);
    return true;
}

// Stores m_params and not the fields, so the form has to be read before this is called.
bool CSplitToolsView::SetParams(FileTool& tool, const std::string& name, bool replacing)
{
    return tool.SetSplitParams(name, m_params, replacing);
}

void CSplitToolsView::LoadFields(const std::string& name)
{
    // Clearing first means that each early return below leaves an empty form with no loaded name,
    // never a mix of two tools.
    ClearFields();
    if (name.empty()) {
        ToolMessage("Can't load a tool with no name", kWarning);
        return;
    }
    FileTool tool;
    if (!tool.Load(name)) {
        ToolMessage("Error loading the tool", kWarning);
        return;
    }
    // The type is tested before the split parameters are asked for, as a merge or unzip tool can
    // carry the same name the caller passed.
    if (tool.Type() != TOOL_SPLIT) {
        ToolMessage("Invalid tool type", kWarning);
        return;
    }
    SplitToolParams p;
    std::string toolName, date;
    tool.GetSplitParams(toolName, date, p);
    m_name->setText(BytesToQString(name));
    // Turns the stored path back into an absolute one against the same folder that ReadForm used
    // to shorten it.
    m_source->setText(BytesToQString(MakeAbsolutePath(p.inputFile, ToolsProgramFolder())));
    m_outputDirectory->setText(BytesToQString(p.outputDirectory));
    m_outputName->setText(BytesToQString(p.outputNamePrefix));
    m_delete->setChecked(p.deleteSource);
    m_equipment->Load(p.addToFiles, p.addToFilesEquipment);
    const QString argument = QString::number(p.argument);
    // The saved index selects the combo entry again. A type other than 0 or 1 leaves the choice as
    // ClearFields set it.
    if (p.splitType == 0) {
        m_numberOf->setChecked(true);
        m_numberKind->setCurrentIndex(p.splitSubtype);
        m_numberValue->setText(argument);
    } else if (p.splitType == 1) {
        m_chunkSize->setChecked(true);
        m_chunkUnit->setCurrentIndex(p.splitSubtype);
        m_chunkValue->setText(argument);
    }
    // Needed even after the buttons were set, since a button that was already checked sends no
    // signal.
    OnSplitKindChanged();
    m_loadedToolName = name;
}

void CSplitToolsView::BeforeRun()
{
    // Rows of an earlier run go away, so the list shows the parts of the new run only.
    m_outputs->setRowCount(0);
}

void CSplitToolsView::SetExtraCallbacks(FileTool& tool)
{
    // The callback is a static function, so this view travels along as the user pointer.
    tool.SetFileCallback(&CSplitToolsView::OnOutputFileCallback, this);
}

void CSplitToolsView::OnOutputFileCallback(void* user, const char* path)
{
    auto* view = static_cast<CSplitToolsView*>(user);
    // The path is copied because the call is queued and runs later in the view's thread, when the
    // pointer may no longer be good. With the view as the context object, Qt drops calls still
    // waiting when the view is destroyed.
    QMetaObject::invokeMethod(view, [view, copy = std::string(path)] { view->OnOutputFile(copy); },
                              Qt::QueuedConnection);
}

void CSplitToolsView::MarkLastRowWritten()
{
    // The first part of a run has no row before it, and nothing is marked.
    const int last = m_outputs->rowCount() - 1;
    if (last < 0)
        return;
    // The parts are put at their names together once all are whole: until then a part has no
    // size at its name to show, and the size of what is there belongs to an older file.
    m_outputs->item(last, 1)->setText(QStringLiteral("Written"));
}

// The start of a part is also the sign that the one before is finished. After the first path, row
// 0 reads "In Progress..."; after the second, row 0 reads "Written" and row 1 "In Progress...".
void CSplitToolsView::OnOutputFile(const std::string& path)
{
    MarkLastRowWritten();
    const int row = m_outputs->rowCount();
    m_outputs->insertRow(row);
    auto* item = new QTableWidgetItem(BytesToQString(path));
    // AfterRun looks the file up by these bytes, because the shown text may not turn back into the
    // same path.
    item->setData(kPathRole, QByteArray::fromStdString(path));
    m_outputs->setItem(row, 0, item);
    m_outputs->setItem(row, 1, new QTableWidgetItem(QStringLiteral("In Progress...")));
}

void CSplitToolsView::AfterRun(bool result)
{
    // A split that failed or was cancelled leaves none of its parts: what is at their names now
    // was there before it, and is not listed as made.
    if (!result) {
        m_outputs->setRowCount(0);
        return;
    }
    // The list keeps the parts that are there once the run has ended, each with its size.
    for (int row = m_outputs->rowCount() - 1; row >= 0; --row) {
        const std::string path = m_outputs->item(row, 0)->data(kPathRole).toByteArray().toStdString();
        struct stat st {};
        // The lstat call does not follow links, so a symbolic link at a part's name is dropped
        // from the list, as are a missing file and a directory.
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            m_outputs->removeRow(row);
            continue;
        }
        // The size takes the place of "Written", or of "In Progress..." in the last row, which no
        // later part has marked.
        m_outputs->item(row, 1)->setText(BytesToQString(FormatSizeAuto(static_cast<int64_t>(st.st_size), 2)));
    }
}

/*
 * Builds and drives the part of a tool form that picks input files, either from an explicit list
 * or from a whole source folder. The record m_params is the shared state: the list widget edits
 * its inputFiles through a pointer, while the other widgets are copied into it by the two Read
 * methods and out of it by LoadFields. BuildForm has to come first, since the other methods use
 * the widgets it makes. The derived editor supplies the rest through virtual calls such as
 * OutputParam and TakeStoredParams.
 */
#include "console/tools/ui/InputFilesToolView.h"

#include "common/platform/Prompt.h"
#include "console/tools/FileTool.h"
#include "console/tools/ToolForms.h"
#include "console/tools/ui/ToolFormParts.h"
#include "console/frame/ui/NameText.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kWarning = static_cast<int>(PromptIcon::Warning);
constexpr int kError = static_cast<int>(PromptIcon::Error);

} // namespace

// Makes the widgets first and lays them out afterwards. InputFileList keeps the address of
// m_params.inputFiles, so that vector must be changed in place; m_source has to exist before the
// list, which copies the pointer when it is made.
template <class P>
void InputFilesToolView<P>::BuildForm(const QString& outputLabel, int64_t missingSize,
                                      const std::function<std::vector<QWidget*>()>& inputRowExtras)
{
    auto* grid = new QGridLayout(this);
    m_name = new QLineEdit(this);
    m_source = new QLineEdit(this);
    auto* browseSource = new QPushButton(QStringLiteral("Browse..."), this);
    m_any = new QCheckBox(QStringLiteral("ANY"), this);
    // Calling an empty std::function throws, so a form without extras gets an empty vector
    // instead.
    const std::vector<QWidget*> extras = inputRowExtras ? inputRowExtras() : std::vector<QWidget*>();
    m_output = new QLineEdit(this);
    m_browseOutput = new QPushButton(QStringLiteral("Browse..."), this);
    m_delete = new QCheckBox(QStringLiteral("Delete Source Files After Processing"), this);
    m_equipment = new EquipmentPair(this, QStringLiteral("Add Output File to Files Panel"));
    m_inputs = new InputFileList(this, &m_params.inputFiles, m_source, missingSize);

    // r is the current grid row, and the last widget of a row moves it on. Name takes row 0,
    // source folder 1, input files 2, the list 3, output 4 and the delete box 5, so the equipment
    // pair starts at row 6.
    int r = 0;
    grid->addWidget(new QLabel(QStringLiteral(" Name"), this), r, 0);
    grid->addWidget(m_name, r++, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral(" Source Directory"), this), r, 0);
    grid->addWidget(m_source, r, 1, 1, 2);
    grid->addWidget(browseSource, r++, 3);
    grid->addWidget(new QLabel(QStringLiteral(" Input Files"), this), r, 0);
    grid->addWidget(m_any, r, 1);
    for (size_t i = 0; i < extras.size(); ++i)
        grid->addWidget(extras[i], r, 2 + static_cast<int>(i));
    ++r;
    auto* files = new QGroupBox(QStringLiteral("Files"), this);
    auto* filesGrid = new QGridLayout(files);
    m_inputs->List()->setParent(files);
    filesGrid->addWidget(m_inputs->List(), 0, 0, 4, 1);
    auto* mover = new QVBoxLayout;
    mover->addWidget(m_inputs->UpButton());
    mover->addWidget(m_inputs->DownButton());
    filesGrid->addLayout(mover, 0, 1, 4, 1);
    filesGrid->addWidget(m_inputs->AddButton(), 0, 2);
    filesGrid->addWidget(m_inputs->AddAllButton(), 1, 2);
    filesGrid->addWidget(m_inputs->RemoveButton(), 2, 2);
    filesGrid->addWidget(m_inputs->RemoveAllButton(), 3, 2);
    // The list of files takes the room the form leaves.
    grid->setRowStretch(r, 1);
    grid->addWidget(files, r++, 0, 1, 4);
    grid->addWidget(new QLabel(outputLabel, this), r, 0);
    grid->addWidget(m_output, r, 1, 1, 2);
    grid->addWidget(m_browseOutput, r++, 3);
    grid->addWidget(m_delete, r++, 0, 1, 4);
    r = m_equipment->AddRows(grid, r);

    // setChecked does not emit clicked, so ClearFields and LoadFields call OnAnyChanged themselves
    // after setting the box.
    connect(m_any, &QCheckBox::clicked, this, &InputFilesToolView::OnAnyChanged);
    connect(browseSource, &QPushButton::clicked, this, &InputFilesToolView::OnBrowseSourceDirectory);
}

// Of the record, just the output and the file list are emptied; the other common values are
// written again by ReadSourceFolder and ReadDeleteAndEquipment. The table does not watch the
// vector, so both are cleared.
template <class P>
void InputFilesToolView<P>::ClearFields()
{
    OutputParam().clear();
    m_params.inputFiles.clear();
    m_output->clear();
    m_name->clear();
    m_delete->setChecked(false);
    m_equipment->Clear();
    m_inputs->List()->setRowCount(0);
    m_loadedToolName.clear();
    m_equipment->FillEquipmentTypes();
    m_source->clear();
    m_any->setChecked(false);
    ClearOwnFields();
    OnAnyChanged();
}

template <class P>
void InputFilesToolView<P>::OnBrowseSourceDirectory()
{
    const auto chosen = currentPrompt().chooseFolder("Select Source Directory", m_source->text().toStdString());
    if (!chosen)
        return;
    m_source->setText(QString::fromStdString(*chosen));
    NormaliseFolderField(m_source);
}

// Both values are stored before any check and stay in m_params when the answer is false. Without
// ANY the folder is not checked, because the files then come from the list.
template <class P>
bool InputFilesToolView<P>::ReadSourceFolder()
{
    m_params.allFiles = m_any->isChecked();
    m_params.sourceDirectory = NormaliseFolderField(m_source);
    if (!m_params.allFiles)
        return true;
    if (m_params.sourceDirectory.empty()) {
        ToolMessage("Please choose a Source Directory", kWarning);
        return false;
    }
    // The listing is a readability test; the names found are dropped.
    std::vector<std::string> found;
    if (!ListFolderFiles(m_params.sourceDirectory, found)) {
        ToolMessage("Could not read Source Directory", kError);
        return false;
    }
    return true;
}

template <class P>
bool InputFilesToolView<P>::ReadDeleteAndEquipment()
{
    m_params.deleteSource = m_delete->isChecked();
    return m_equipment->Read(m_params.addToFiles, m_params.addToFilesEquipment);
}

// Both refusals come before the first widget is touched, so a failed load leaves the displayed
// form and m_loadedToolName as they were.
template <class P>
void InputFilesToolView<P>::LoadFields(const std::string& name)
{
    FileTool tool;
    if (!tool.Load(name)) {
        ToolMessage("Error Reading Configuration", kError);
        return;
    }
    if (!TakeStoredParams(tool)) {
        ToolMessage("Invalid Tool Type", kError);
        return;
    }
    m_name->setText(BytesToQString(name));
    m_output->setText(QString::fromStdString(OutputParam()));
    m_source->setText(QString::fromStdString(m_params.sourceDirectory));
    m_any->setChecked(m_params.allFiles);
    OnAnyChanged();
    ShowOwnParams();
    m_delete->setChecked(m_params.deleteSource);
    m_equipment->Load(m_params.addToFiles, m_params.addToFilesEquipment);
    m_loadedToolName = name;
    // Until this call the table still shows its old rows, although m_params already holds the
    // loaded list.
    m_inputs->RefreshFileList();
}

// A run can delete its source files, so the sizes and times are read again after a success.
template <class P>
void InputFilesToolView<P>::AfterRun(bool result)
{
    if (result)
        m_inputs->RefreshFileList();
}

// The method bodies are in this .cpp file, so a further record type needs its own line here or its
// editor will not link.
template class InputFilesToolView<MergeToolParams>;
template class InputFilesToolView<UnzipToolParams>;

#include "console/tools/ui/CMergeToolsView.h"

#include "common/platform/Prompt.h"
#include "console/tools/ToolForms.h"
#include "console/tools/ui/ToolFormParts.h"

#include <QCheckBox>
#include <QComboBox>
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

CMergeToolsView::CMergeToolsView(QWidget* parent) : ToolView(parent)
{
    auto* grid = new QGridLayout(this);
    m_name = new QLineEdit(this);
    m_source = new QLineEdit(this);
    auto* browseSource = new QPushButton(QStringLiteral("Browse..."), this);
    m_any = new QCheckBox(QStringLiteral("ANY"), this);
    m_withExtension = new QCheckBox(QStringLiteral("With extension :"), this);
    m_extension = new QComboBox(this);
    m_extension->setEditable(true);
    m_output = new QLineEdit(this);
    auto* browseOutput = new QPushButton(QStringLiteral("Browse..."), this);
    m_delete = new QCheckBox(QStringLiteral("Delete Source Files After Processing"), this);
    m_equipment = new EquipmentPair(this, QStringLiteral("Add Ouput File to Files Panel"));
    m_inputs = new InputFileList(this, &m_params.inputFiles, m_source, -1);

    int r = 0;
    grid->addWidget(new QLabel(QStringLiteral(" Name"), this), r, 0);
    grid->addWidget(m_name, r++, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral(" Source Directory"), this), r, 0);
    grid->addWidget(m_source, r, 1, 1, 2);
    grid->addWidget(browseSource, r++, 3);
    grid->addWidget(new QLabel(QStringLiteral(" Input Files"), this), r, 0);
    grid->addWidget(m_any, r, 1);
    grid->addWidget(m_withExtension, r, 2);
    grid->addWidget(m_extension, r++, 3);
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
    grid->addWidget(files, r++, 0, 1, 4);
    grid->addWidget(new QLabel(QStringLiteral(" Output File"), this), r, 0);
    grid->addWidget(m_output, r, 1, 1, 2);
    grid->addWidget(browseOutput, r++, 3);
    grid->addWidget(m_delete, r++, 0, 1, 4);
    grid->addWidget(m_equipment->AddBox(), r++, 0, 1, 4);
    grid->addWidget(new QLabel(QStringLiteral("Equipment Types :"), this), r, 0);
    grid->addWidget(m_equipment->Types(), r++, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Equipments :"), this), r, 0);
    grid->addWidget(m_equipment->Equipments(), r++, 1, 1, 3);
    grid->setRowStretch(r, 1);

    connect(m_any, &QCheckBox::clicked, this, &CMergeToolsView::OnAnyChanged);
    connect(m_withExtension, &QCheckBox::clicked, this, &CMergeToolsView::OnWithExtensionChanged);
    connect(browseOutput, &QPushButton::clicked, this, &CMergeToolsView::OnBrowseOutputFile);
    connect(browseSource, &QPushButton::clicked, this, &CMergeToolsView::OnBrowseSourceDirectory);
}

void CMergeToolsView::OnInitialUpdate()
{
    m_extension->clear();
    m_extension->addItem(QStringLiteral(".log"));
    m_extension->addItem(QStringLiteral(".txt"));
    ClearForm();
    OnAnyChanged();
}

void CMergeToolsView::ClearForm()
{
    m_params.outputFile.clear();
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
    m_withExtension->setChecked(false);
    m_extension->setEditText(QString());
    OnAnyChanged();
}

void CMergeToolsView::OnAnyChanged()
{
    const bool any = m_any->isChecked();
    m_inputs->SetControlsEnabled(!any);
    if (!any)
        m_withExtension->setChecked(false);
    m_withExtension->setEnabled(any);
    OnWithExtensionChanged();
}

void CMergeToolsView::OnWithExtensionChanged()
{
    m_extension->setEnabled(m_withExtension->isChecked());
}

void CMergeToolsView::OnBrowseOutputFile()
{
    const auto chosen = currentPrompt().chooseSaveFile(
        "Save file to", "Log File(*.log)|*.log|All Files(*.*)|*.*||", m_output->text().toStdString(), "log");
    if (!chosen || chosen->empty())
        return;
    m_params.outputFile = *chosen;
    m_output->setText(QString::fromStdString(*chosen));
}

void CMergeToolsView::OnBrowseSourceDirectory()
{
    const auto chosen = currentPrompt().chooseFolder("Select Source Directory", m_source->text().toStdString());
    if (!chosen)
        return;
    m_source->setText(QString::fromStdString(*chosen));
    NormaliseFolderField(m_source);
}

bool CMergeToolsView::ReadFormForSave()
{
    if (m_name->text().isEmpty()) {
        ToolMessage("Please enter a Merge name", kWarning);
        return false;
    }
    m_params.outputFile = m_output->text().toStdString();
    if (m_params.outputFile.empty()) {
        ToolMessage("Please choose an Output File Name", kWarning);
        return false;
    }
    m_params.allFiles = m_any->isChecked();
    m_params.sourceDirectory = NormaliseFolderField(m_source);
    if (m_params.allFiles) {
        if (m_params.sourceDirectory.empty()) {
            ToolMessage("Please choose a Source Directory", kWarning);
            return false;
        }
        std::vector<std::string> found;
        if (!ListFolderFiles(m_params.sourceDirectory, found)) {
            ToolMessage("Could not read Source Directory", kError);
            return false;
        }
        m_params.withExtension = m_withExtension->isChecked();
        m_params.inputFilesExtension.clear();
        if (m_params.withExtension) {
            m_params.inputFilesExtension = m_extension->currentText().toStdString();
            if (m_params.inputFilesExtension.empty() || m_params.inputFilesExtension[0] != '.') {
                ToolMessage("Please choose a Valid Input File Extension", kWarning);
                return false;
            }
        }
        m_params.inputFiles.clear();
    } else {
        if (m_params.inputFiles.size() < 2) {
            ToolMessage("Please provide two or more files to be merged", kWarning);
            return false;
        }
        m_params.withExtension = false;
        m_params.inputFilesExtension.clear();
    }
    m_params.deleteSource = m_delete->isChecked();
    return m_equipment->Read(m_params.addToFiles, m_params.addToFilesEquipment);
}

bool CMergeToolsView::SetParams(FileTool& tool, const std::string& name, bool replacing)
{
    return tool.SetMergeParams(name, m_params, replacing);
}

void CMergeToolsView::LoadTool(const std::string& name)
{
    FileTool tool;
    if (!tool.Load(name)) {
        ToolMessage("Error Reading Configuration", kError);
        return;
    }
    if (!tool.IsMerge()) {
        ToolMessage("Invalid Tool Type", kError);
        return;
    }
    m_name->setText(QString::fromStdString(name));
    std::string toolName, date;
    tool.GetMergeParams(toolName, date, m_params);
    m_output->setText(QString::fromStdString(m_params.outputFile));
    m_source->setText(QString::fromStdString(m_params.sourceDirectory));
    m_any->setChecked(m_params.allFiles);
    OnAnyChanged();
    m_withExtension->setChecked(m_params.withExtension);
    m_extension->setEditText(m_params.withExtension ? QString::fromStdString(m_params.inputFilesExtension) : QString());
    OnWithExtensionChanged();
    m_delete->setChecked(m_params.deleteSource);
    m_equipment->Load(m_params.addToFiles, m_params.addToFilesEquipment);
    m_loadedToolName = name;
    m_inputs->RefreshFileList();
}

void CMergeToolsView::AfterRun(bool result)
{
    if (result)
        m_inputs->RefreshFileList();
}

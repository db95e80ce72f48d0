/*
 * Edits unzip tools on top of the shared input-files form. ReadFormForSave checks the fields and
 * gathers them in m_params, and SetParams hands that record to a FileTool, so it relies on a read
 * that has just succeeded. TakeStoredParams goes the other way and fills the same record from a
 * stored tool.
 */
#include "console/tools/ui/UnzipToolsView.h"

#include "common/platform/Prompt.h"
#include "console/tools/ui/ToolFormParts.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

namespace {

constexpr int kWarning = static_cast<int>(PromptIcon::Warning);

} // namespace

UnzipToolsView::UnzipToolsView(QWidget* parent) : InputFilesToolView(parent)
{
    BuildForm(QStringLiteral(" Output Directory"), 0, {});
    connect(m_browseOutput, &QPushButton::clicked, this, &UnzipToolsView::OnBrowseOutputDirectory);
}

void UnzipToolsView::OnInitialUpdate()
{
    ClearForm();
    // Brings the list's controls in line with the check box as ClearForm left it.
    OnAnyChanged();
}

void UnzipToolsView::OnAnyChanged()
{
    m_inputs->SetControlsEnabled(!m_any->isChecked());
}

void UnzipToolsView::OnBrowseOutputDirectory()
{
    const auto chosen = currentPrompt().chooseFolder("Select Output Directory", m_output->text().toStdString());
    if (!chosen)
        return;
    m_output->setText(QString::fromStdString(*chosen));
    NormaliseFolderField(m_output);
}

bool UnzipToolsView::ReadFormForSave()
{
    // The checks stop at the first one that fails.
    if (m_name->text().isEmpty()) {
        ToolMessage("Please enter a Unzip name", kWarning);
        return false;
    }
    m_params.outputDirectory = NormaliseFolderField(m_output);
    if (m_params.outputDirectory.empty()) {
        ToolMessage("Please choose an Output Directory", kWarning);
        return false;
    }
    if (!ReadSourceFolder())
        return false;
    // Files may still be listed from before the box was ticked; the record must not carry them
    // beside the whole-folder choice.
    if (m_params.allFiles)
        m_params.inputFiles.clear();
    return ReadDeleteAndEquipment();
}

bool UnzipToolsView::SetParams(FileTool& tool, const std::string& name, bool replacing)
{
    return tool.SetUnzipParams(name, m_params, replacing);
}

bool UnzipToolsView::TakeStoredParams(FileTool& tool)
{
    // A tool of another kind leaves m_params untouched.
    if (!tool.IsUnzip())
        return false;
    std::string toolName, date;
    tool.GetUnzipParams(toolName, date, m_params);
    return true;
}

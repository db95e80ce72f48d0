/*
 * Adds to the shared input-files form what only a merge needs: an output file and an optional
 * extension filter. Data goes from the fields into m_params in ReadFormForSave and on to the tool
 * in SetParams; a stored tool takes the way back through TakeStoredParams and ShowOwnParams. The
 * "ANY" box decides the mode: either a whole folder with the filter, or an explicit list of files.
 */
#include "console/tools/ui/CMergeToolsView.h"

#include "common/platform/Prompt.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/tools/ui/ToolFormParts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace {

constexpr int kWarning = static_cast<int>(PromptIcon::Warning);

} // namespace

CMergeToolsView::CMergeToolsView(QWidget* parent) : InputFilesToolView(parent)
{
    // The extra widgets are made inside this call, so the connections below must come after it.
    BuildForm(QStringLiteral(" Output File"), -1, [this] {
        m_withExtension = new QCheckBox(QStringLiteral("With extension :"), this);
        m_extension = new QComboBox(this);
        m_extension->setEditable(true);
        return std::vector<QWidget*>{m_withExtension, m_extension};
    });
    // The clicked signal is not sent when code calls setChecked, so methods that set the box
    // themselves also call OnWithExtensionChanged.
    connect(m_withExtension, &QCheckBox::clicked, this, &CMergeToolsView::OnWithExtensionChanged);
    connect(m_browseOutput, &QPushButton::clicked, this, &CMergeToolsView::OnBrowseOutputFile);
}

void CMergeToolsView::OnInitialUpdate()
{
    // Emptied first, so a second call does not list the extensions twice.
    m_extension->clear();
    m_extension->addItem(QStringLiteral(".log"));
    m_extension->addItem(QStringLiteral(".txt"));
    ClearForm();
    OnAnyChanged();
}

void CMergeToolsView::ClearOwnFields()
{
    m_withExtension->setChecked(false);
    m_extension->setEditText(QString());
}

// With "ANY" checked the file list is disabled and the extension filter can be used; without it
// the filter is also unchecked, as it has no meaning for an explicit list.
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
    // A cancelled dialog and an empty name both leave the present output file as it is.
    if (!chosen || chosen->empty())
        return;
    m_params.outputFile = *chosen;
    m_output->setText(QString::fromStdString(*chosen));
}

bool CMergeToolsView::ReadFormForSave()
{
    if (m_name->text().isEmpty()) {
        ToolMessage("Please enter a Merge name", kWarning);
        return false;
    }
    // The field is read again here, so a path typed by hand counts as much as a browsed one.
    m_params.outputFile = m_output->text().toStdString();
    if (m_params.outputFile.empty()) {
        ToolMessage("Please choose an Output File Name", kWarning);
        return false;
    }
    if (!ReadSourceFolder())
        return false;
    // Each mode clears the other's parameters, so a stored tool never carries both a file list and
    // an extension.
    if (m_params.allFiles) {
        m_params.withExtension = m_withExtension->isChecked();
        m_params.inputFilesExtension.clear();
        if (m_params.withExtension) {
            m_params.inputFilesExtension = m_extension->currentText().toStdString();
            // ".log" passes, while "log" and an empty text are refused. The empty test comes
            // first, so the first character is read only when there is one.
            if (m_params.inputFilesExtension.empty() || m_params.inputFilesExtension[0] != '.') {
                ToolMessage("Please choose a Valid Input File Extension", kWarning);
                return false;
            }
        }
        m_params.inputFiles.clear();
    } else {
        // Merging needs at least two files; in "ANY" mode nothing is counted here.
        if (m_params.inputFiles.size() < 2) {
            ToolMessage("Please provide two or more files to be merged", kWarning);
            return false;
        }
        m_params.withExtension = false;
        m_params.inputFilesExtension.clear();
    }
    return ReadDeleteAndEquipment();
}

bool CMergeToolsView::SetParams(FileTool& tool, const std::string& name, bool replacing)
{
    return tool.SetMergeParams(name, m_params, replacing);
}

bool CMergeToolsView::TakeStoredParams(FileTool& tool)
{
    // A tool of another kind is turned away before m_params is touched.
    if (!tool.IsMerge())
        return false;
    std::string toolName, date;
    tool.GetMergeParams(toolName, date, m_params);
    return true;
}

void CMergeToolsView::ShowOwnParams()
{
    m_withExtension->setChecked(m_params.withExtension);
    // The extension shows only when the filter is on; otherwise the combo is blanked, not left
    // with an earlier tool's text.
    m_extension->setEditText(m_params.withExtension ? QString::fromStdString(m_params.inputFilesExtension) : QString());
    OnWithExtensionChanged();
}

/*
 * Asks for the name and comment of a chart to be saved, and closes with OK only when the name can
 * be used. The constructor builds the form, and accept() checks the name and then sets the values
 * returned by Name() and Comment(). Nothing is written to disk here; that is left to the caller.
 */
#include "console/charts/ui/CChartSaveAsDlg.h"

#include "common/config/GodLoad.h"
#include "common/config/GodNode.h"
#include "common/platform/PathName.h"
#include "common/platform/Prompt.h"
#include "console/frame/ui/HelpTopic.h"
#include "console/frame/SharedHelpers.h"
#include "console/frame/ui/NameText.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

CChartSaveAsDlg::CChartSaveAsDlg(const std::vector<std::string>& chartListKeys, std::filesystem::path chartsFolder,
                                 QWidget* parent)
    : QDialog(parent), m_chartsFolder(std::move(chartsFolder))
{
    setWindowTitle(QStringLiteral("Chart Save As"));
    m_nameEdit = new QLineEdit(this);
    m_nameEdit->setMaxLength(127);
    m_commentEdit = new QLineEdit(this);
    m_commentEdit->setMaxLength(255);
    // The list only shows the names it was given: choosing one does not fill the name field, and
    // accept() looks in the Charts folder instead of here.
    m_list = new QListWidget(this);
    m_list->setSortingEnabled(true);
    for (const std::string& key : chartListKeys)
        m_list->addItem(BytesToQString(key));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Chart Name :"), m_nameEdit);
    form->addRow(QStringLiteral("Chart List :"), m_list);
    form->addRow(QStringLiteral("Comment :"), m_commentEdit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
    // accept() is virtual, so OK runs the checks of the override below.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::helpRequested, this, [] { OpenHelpTopic(QStringLiteral("chartname1.htm")); });
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    m_nameEdit->setFocus();
}

// Each refusal returns to the name field without calling QDialog::accept(), so the dialog stays
// open and m_name and m_comment keep their former values.
void CChartSaveAsDlg::accept()
{
    const std::string name = m_nameEdit->text().left(127).toStdString();
    if (!CheckNameField(name, "Chart name")) {
        m_nameEdit->setFocus();
        return;
    }
    // The name becomes a folder of the Charts folder.
    const std::optional<std::filesystem::path> folder = ChildPathInFolder(m_chartsFolder, name);
    if (!folder) {
        promptMessage("Tessaron", "Invalid character in Chart name", PromptIcon::Error);
        m_nameEdit->setFocus();
        return;
    }
    GodNode tree;
    // Only the success of the load matters, so the tree is emptied at once. When the load fails,
    // the test for the file below still finds a chart that is there but cannot be read.
    const bool loaded = god_load((*folder / "Chart.gcf").string(), tree);
    tree.clear();
    // A chart file that does not read is a saved chart all the same: it is never written over.
    std::error_code ec;
    const bool exists = loaded || std::filesystem::exists(*folder / "Chart.gcf", ec);
    if (exists) {
        promptMessage("Tessaron", "Chart \"" + name + "\" already exists, please choose another name",
                      PromptIcon::Error);
        m_nameEdit->setFocus();
        return;
    }
    m_name = name;
    m_comment = m_commentEdit->text().left(255).toStdString();
    QDialog::accept();
}

/*
 * Settles what a query run will read and produce before it starts. The constructor turns the
 * query's source into either a file path or a refusal text, then builds the controls. exec() looks
 * at the refusal first and opens the window only when there is none. accept() copies the user's
 * choices into plain members, which the caller reads through the accessors once exec() has
 * returned.
 */
#include "console/queries/ui/CApplyQueryDlg.h"

#include "common/platform/Prompt.h"
#include "common/platform/StoredPath.h"
#include "console/frame/ui/HelpTopic.h"
#include "console/frame/ui/NameText.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QVBoxLayout>

CApplyQueryDlg::CApplyQueryDlg(const QueryDefinition& query, std::string name, std::string programFolder,
                               std::function<std::string(const std::string&)> resolveReferenceLog, QWidget* parent)
    : QDialog(parent), m_name(std::move(name))
{
    setWindowTitle("Apply Query");
    if (m_name.empty())
        m_name = "Temporary Query";
    const SourceSpec source = SourceSpec::Parse(query.source);
    // A reference log that the resolver does not know, or a missing resolver, leaves the path
    // empty without setting a refusal, so the dialog still opens, with an empty "Log File" row.
    if (source.kind == SourceKind::Log) {
        const std::string resolved = resolveReferenceLog ? resolveReferenceLog(source.name) : std::string();
        m_path = resolved.empty() ? std::string() : MakeAbsolutePath(resolved, programFolder);
    } else if (source.kind == SourceKind::File) {
        m_path = MakeAbsolutePath(source.name, programFolder);
    } else if (source.kind == SourceKind::Collect) {
        m_refusal = "COLLECT SOURCE IS NOT SUPPORTED";
    } else {
        m_refusal = "UNHANDLED SOURCE TYPE";
    }

    m_nameEdit = new QLineEdit(BytesToQString(m_name), this);
    m_nameEdit->setReadOnly(true);
    m_pathEdit = new QLineEdit(QString::fromStdString(m_path), this);
    m_pathEdit->setReadOnly(true);
    m_display = new QCheckBox("Display Result", this);
    m_graph = new QCheckBox("View Graph", this);
    m_summary = new QCheckBox("Summary", this);
    m_mapping = new QCheckBox("Data Mapping", this);
    m_summary->setEnabled(false);
    m_mapping->setEnabled(false);
    for (QCheckBox* box : {m_display, m_graph, m_summary, m_mapping})
        box->setChecked(true);
    // Summary and Data Mapping are disabled, so this handler is the only way they change after
    // construction: clearing View Graph clears both, and ticking it again ticks both.
    connect(m_graph, &QCheckBox::toggled, this, [this](bool on) {
        m_summary->setChecked(on);
        m_mapping->setChecked(on);
    });

    auto* form = new QFormLayout;
    form->addRow("Apply :", m_nameEdit);
    form->addRow("Log File :", m_pathEdit);
    auto* group = new QGroupBox("Objectives", this);
    auto* groupLayout = new QVBoxLayout(group);
    for (QCheckBox* box : {m_display, m_graph, m_summary, m_mapping})
        groupLayout->addWidget(box);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
    connect(buttons, &QDialogButtonBox::helpRequested, this, [] { OpenHelpTopic(QStringLiteral("requesterlist4.htm")); });
    connect(buttons, &QDialogButtonBox::accepted, this, &CApplyQueryDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CApplyQueryDlg::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(group);
    layout->addWidget(buttons);
}

int CApplyQueryDlg::exec()
{
    // The refusal is shown in place of the dialog, and the caller gets the same Rejected as for a
    // cancel.
    if (!m_refusal.empty()) {
        promptMessage("Tessaron", m_refusal, PromptIcon::Error);
        return QDialog::Rejected;
    }
    return QDialog::exec();
}

void CApplyQueryDlg::accept()
{
    // The choices are copied before QDialog::accept() ends the dialog, so they are in place when
    // exec() returns. Summary and Data Mapping are not read, because they follow View Graph.
    m_displayResult = m_display->isChecked();
    m_viewGraph = m_graph->isChecked();
    m_name = m_nameEdit->text().toStdString();
    QDialog::accept();
}

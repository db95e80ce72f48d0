/*
 * Asks for the log file, the objectives and the conditions of a filter or signature run, and hands
 * the answers back in public members. The constructor only builds the controls; DoModal fills them
 * through OnInitDialog, so the caller's values must be set before it. Browsing and setting
 * conditions change members while the dialog is still open, but the checks, the stored path and
 * the objective flags belong to accept alone. The caller should therefore go by DoModal's result.
 */
#include "console/filters/ui/CApplyFilterOptionsDlg.h"

#include "common/platform/InputFiles.h"
#include "common/platform/RegularFile.h"

#include "common/platform/Prompt.h"
#include "console/filters/ui/CFilterConditionsDlg.h"
#include "console/frame/ui/HelpTopic.h"
#include "console/frame/SharedHelpers.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/frame/ui/NameText.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Read by OnInitDialog and written by accept under the same name, which is how the last accepted
// path comes back as a proposal.
constexpr const char* kFileApply = "FileApply";
// A longer typed, stored or browsed path is cut to this length, not refused.
constexpr int kMaxPath = 511;
} // namespace

CApplyFilterOptionsDlg::CApplyFilterOptionsDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Apply Filter"));
    setModal(true);
    m_nameEdit = new QLineEdit(this);
    m_nameEdit->setReadOnly(true);
    m_logEdit = new QLineEdit(this);
    m_logEdit->setMaxLength(kMaxPath);
    auto* browse = new QPushButton(QStringLiteral("Browse"), this);
    m_displayBox = new QCheckBox(QStringLiteral("Display Result"), this);
    m_summaryBox = new QCheckBox(QStringLiteral("Summary"), this);
    m_mappingBox = new QCheckBox(QStringLiteral("Data Mapping"), this);
    m_graphBox = new QCheckBox(QStringLiteral("View Graph"), this);
    m_conditionsButton = new QPushButton(QStringLiteral("Set Conditions"), this);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto* help = new QPushButton(QStringLiteral("Help"), this);
    ok->setDefault(true);
    connect(browse, &QPushButton::clicked, this, &CApplyFilterOptionsDlg::OnBrowse);
    connect(m_conditionsButton, &QPushButton::clicked, this, &CApplyFilterOptionsDlg::OnSetConditions);
    // Leads to the override below, which may refuse and leave the dialog open; Cancel goes to
    // QDialog's own reject and stores nothing.
    connect(ok, &QPushButton::clicked, this, &CApplyFilterOptionsDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CApplyFilterOptionsDlg::reject);
    connect(help, &QPushButton::clicked, this, &CApplyFilterOptionsDlg::OnHelp);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Apply :"), this), 0, 0);
    grid->addWidget(m_nameEdit, 0, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Log File :"), this), 1, 0);
    grid->addWidget(m_logEdit, 1, 1);
    grid->addWidget(browse, 1, 2);
    auto* objectives = new QGroupBox(QStringLiteral("Objectives"), this);
    auto* boxes = new QGridLayout(objectives);
    boxes->addWidget(m_displayBox, 0, 0);
    boxes->addWidget(m_summaryBox, 0, 1);
    boxes->addWidget(m_mappingBox, 1, 0);
    boxes->addWidget(m_graphBox, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_conditionsButton);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(help);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(objectives);
    layout->addLayout(buttons);
    resize(460, 200);
}

// The controls are filled again on each call, so a second run starts with its boxes reset and not
// as the user left them.
int CApplyFilterOptionsDlg::DoModal()
{
    OnInitDialog();
    return RunModal(*this) == QDialog::Accepted ? QDialog::Accepted : 0;
}

void CApplyFilterOptionsDlg::OnInitDialog()
{
    for (QCheckBox* box : {m_displayBox, m_summaryBox, m_mappingBox, m_graphBox}) {
        box->setChecked(true);
        box->setEnabled(true);
    }
    m_nameEdit->setText(m_name.empty() ? QStringLiteral("[Current Filter]") : BytesToQString(m_name));
    if (m_mode == APPLY_SIGNATURE) {
        setWindowTitle(QStringLiteral("Apply Signature"));
        m_conditionsButton->hide();
        // Signature runs produce neither summaries nor mapped values.
        for (QCheckBox* box : {m_mappingBox, m_summaryBox}) {
            // Unticking matters as much as disabling: accept reads isChecked only, so a disabled
            // box left ticked would still set its flag.
            box->setChecked(false);
            box->setEnabled(false);
        }
    }
    // The first non-empty source wins: the path already in m_logFile, then the stored one, then
    // the log open in the view. If all three are empty the field stays blank and accept refuses
    // it.
    std::string path = m_logFile;
    if (path.empty())
        path = ReadProgramRegString(kFileApply).substr(0, kMaxPath);
    if (path.empty())
        path = m_viewLogPath.substr(0, kMaxPath);
    // The proposal is written back before the user agrees to it, so a filled m_logFile does not
    // mean that OK was pressed.
    m_logFile = path;
    m_logEdit->setText(QString::fromStdString(path));
}

void CApplyFilterOptionsDlg::accept()
{
    // The text field decides, not m_logFile, so a path edited after browsing is the one used.
    const std::string path = m_logEdit->text().toStdString().substr(0, kMaxPath);
    if (path.empty()) {
        promptMessage("Tessaron", "No log file defined", PromptIcon::Warning);
        return;
    }
    // A refused file leaves the dialog open with nothing stored; the path is remembered only once
    // it has passed this test.
    if (promptInputRefusal(InputFileRefusal(path))) {
        m_logEdit->setFocus();
        return;
    }
    m_logFile = path;
    WriteProgramRegString(kFileApply, path);
    // Cleared first because the flags are only ever added below. A signature run with both of its
    // free boxes ticked ends as OBJ_DISPLAY | OBJ_GRAPH.
    m_objectives = 0;
    m_display = m_displayBox->isChecked();
    m_summary = m_summaryBox->isChecked();
    m_dataMapping = m_mappingBox->isChecked();
    m_graph = m_graphBox->isChecked();
    if (m_display)
        m_objectives |= OBJ_DISPLAY;
    if (m_summary)
        m_objectives |= OBJ_SUMMARY;
    if (m_dataMapping)
        m_objectives |= OBJ_DATA_MAPPING;
    if (m_graph)
        m_objectives |= OBJ_GRAPH;
    // Messages from loading are shown but do not stop OK. The active statements are counted after
    // the load, and a set with none is dropped so that TakeConditions returns null.
    if (m_conditions) {
        for (const std::string& message : m_conditions->LoadStatementFiles())
            promptMessage("Tessaron", message, PromptIcon::Warning);
        if (m_conditions->ActiveCount() == 0)
            m_conditions.reset();
    }
    QDialog::accept();
}

void CApplyFilterOptionsDlg::OnBrowse()
{
    FileDialogRequest request;
    request.caption = QStringLiteral("Open log file");
    request.filter = QStringLiteral("Log Files (*.log);;All Files (*)");
    request.fileName = m_logEdit->text();
    // A dismissed file chooser yields no value, and both the field and m_logFile keep what they
    // had.
    if (const auto chosen = ChooseFile(this, request)) {
        m_logFile = chosen->toStdString().substr(0, kMaxPath);
        m_logEdit->setText(QString::fromStdString(m_logFile));
    }
}

void CApplyFilterOptionsDlg::OnSetConditions()
{
    // Created on first use and kept between openings, so pressing the button again starts from the
    // same set.
    if (!m_conditions)
        m_conditions = std::make_shared<FilterConditions>();
    CFilterConditionsDlg dlg(this, m_name, *m_conditions);
    dlg.SetFormat(m_format);
    dlg.SetMode(m_mode);
    // Cancel discards the set only if it holds no statement; earlier statements survive it. An
    // empty set kept after OK is dropped later by accept.
    if (dlg.DoModal() != QDialog::Accepted && m_conditions->CountStatements() == 0)
        m_conditions.reset();
}

void CApplyFilterOptionsDlg::OnHelp()
{
    OpenHelpTopic(QStringLiteral("filtersdefine6.htm"));
}

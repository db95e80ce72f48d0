/*
 * Lets the user pick a source type and then one source of that type, and hands both back as text.
 * Choosing a type refills the source list: logs come from a replaceable callback, collects from
 * the job module, and files start with an empty list that Browse adds to. OK reads the two lists
 * again, refuses an incomplete choice with a message, and closes the dialog only when every check
 * has passed.
 */
#include "console/jobs/ui/CSourceChooserDlg.h"

#include "common/platform/InputFiles.h"

#include "common/platform/Prompt.h"
#include "console/jobs/JobSourceNames.h"
#include "console/logs/ReferenceLogList.h"
#include "console/logs/ui/CLogNewDlg.h"
#include "console/frame/ui/NameText.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

} // namespace

CSourceChooserDlg::CSourceChooserDlg(QWidget* parent)
    : QDialog(parent), m_logs([] { return ListReferenceLogs(CurrentReferenceLogPlaces()); })
{
    setWindowTitle("Source");
    m_typeList = new QComboBox(this);
    m_typeList->addItems({"LOG", "FILE", "COLLECT"});
    m_sourceList = new QComboBox(this);
    m_sourceList->setMinimumWidth(300);
    m_browse = new QPushButton("Browse", this);
    auto* sourceRow = new QHBoxLayout;
    sourceRow->addWidget(m_sourceList, 1);
    sourceRow->addWidget(m_browse);
    auto* form = new QFormLayout;
    form->addRow("Source Type :", m_typeList);
    form->addRow("Source :", sourceRow);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CSourceChooserDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
    // Set before the connect below, so this change does not run OnTypeChanged; the explicit call
    // after the connect does the first fill. Starting on FILE also means the log callback is not
    // called during construction, so SetReferenceLogSource can still replace it.
    m_typeList->setCurrentIndex(1);   // "FILE"
    connect(m_typeList, &QComboBox::currentIndexChanged, this, [this] { OnTypeChanged(); });
    OnTypeChanged();
}

void CSourceChooserDlg::LeaveOutCollects()
{
    const int at = m_typeList->findText(QStringLiteral("COLLECT"));
    if (at >= 0)
        m_typeList->removeItem(at);
}

void CSourceChooserDlg::OnTypeChanged()
{
    // The index is -1 when nothing is selected; the source list then stays as it is.
    if (m_typeList->currentIndex() < 0)
        return;
    m_sourceList->clear();
    const QString type = m_typeList->currentText();
    m_browse->setEnabled(type == "FILE");
    std::vector<std::string> names;
    if (type == "LOG" && m_logs) {
        names = m_logs();
        std::sort(names.begin(), names.end());   // the list is sorted
    } else if (type == "COLLECT") {
        names = JobCollectNames();
    }
    for (const std::string& n : names)
        m_sourceList->addItem(BytesToQString(n));
    if (m_sourceList->count() > 0)
        m_sourceList->setCurrentIndex(0);
}

void CSourceChooserDlg::OnBrowse()
{
    const std::optional<std::string> path = promptChooseInputFile(
        "Open", "All Files(*.*)|*.*|Text File (*.txt)|*.txt|Log File (*.log)|*.log||",
        m_sourceList->currentText().toStdString());
    if (!path || path->empty())
        return;
    // A picked path goes to the end and is selected there, even if it is already listed: a second
    // pick gives count 2 and selects index 1.
    m_sourceList->addItem(BytesToQString(*path));
    m_sourceList->setCurrentIndex(m_sourceList->count() - 1);
}

void CSourceChooserDlg::accept()
{
    if (m_typeList->currentIndex() < 0) {
        promptMessage("Tessaron", "Please select a source type", PromptIcon::Warning);
        return;
    }
    m_type = m_typeList->currentText().toStdString();
    const std::string source = m_sourceList->currentText().toUtf8().toStdString();
    if (source.empty()) {
        promptMessage("Tessaron", "Please select a source", PromptIcon::Warning);
        return;
    }
    // A typed file is checked at OK as a chosen one is.
    if (m_type == "FILE" && promptInputRefusal(InputFileRefusal(source))) {
        m_sourceList->setFocus();
        return;
    }
    m_name = source;
    QDialog::accept();
}

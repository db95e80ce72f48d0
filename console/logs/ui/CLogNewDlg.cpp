/*
 * Collects a reference log's name, file, equipment and comment, and saves them through
 * SaveLogDefinition. Whether m_edited holds a value decides the title, the start values, the help
 * page and how the save is recorded. ShowLogNewDialog checks the user's rights before it builds a
 * dialog, while ShowLogEditDialog builds one and may make it read-only. The folders come from
 * CurrentReferenceLogPlaces, which prefers an override to the application's paths.
 * SaveLogDefinition can still refuse at OK, and RefuseReferenceLogChange then records and shows
 * the refusal.
 */
#include "console/logs/ui/CLogNewDlg.h"

#include "common/config/ConfRights.h"
#include "common/config/GodGlobals.h"
#include "common/platform/Prompt.h"
#include "console/frame/HistoryManager.h"
#include "console/frame/ui/HelpTopic.h"
#include "console/frame/PilotdeskGUIApp.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/frame/ui/ReadOnlyForm.h"
#include "console/logs/LogFileRows.h"
#include "console/logs/LogsConfig.h"
#include "console/logs/ui/LogText.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

namespace {
// While set, it replaces the application's folders as a whole; an empty optional brings the
// application's folders back.
std::optional<ReferenceLogPlaces> g_placesOverride;
}

ReferenceLogPlaces CurrentReferenceLogPlaces()
{
    if (g_placesOverride)
        return *g_placesOverride;
    ReferenceLogPlaces places;
    // Without an application object the three folders keep their default values.
    if (HasApp()) {
        places.install = theApp().InstallPath;
        places.config = theApp().ConfigPath;
        places.result = theApp().ResultPath;
    }
    return places;
}

void SetReferenceLogPlacesOverride(std::optional<ReferenceLogPlaces> places)
{
    g_placesOverride = std::move(places);
}

CLogNewDlg::CLogNewDlg(ReferenceLogPlaces places, const std::string* preset, const LogDefinition* edited,
                       QWidget* parent)
    : QDialog(parent), m_places(std::move(places))
{
    // Keeps a copy, so the caller's definition need not outlive the constructor, and OnOK can
    // still pass on the entry as it was before the edit.
    if (edited)
        m_edited = *edited;
    setWindowTitle(edited ? QStringLiteral("Log Edit") : QStringLiteral("Log New"));
    auto* form = new QFormLayout(this);
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("edit1280"));
    m_name->setMaxLength(255);
    m_file = new QLineEdit(this);
    m_file->setObjectName(QStringLiteral("edit1283"));
    m_file->setMaxLength(1023);
    m_browse = new QPushButton(QStringLiteral("Browse"), this);
    m_browse->setObjectName(QStringLiteral("button1284"));
    // Keeps Browse from becoming the button that Enter presses in a text field.
    m_browse->setAutoDefault(false);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(m_file, 1);
    fileRow->addWidget(m_browse);
    m_equipment = new QComboBox(this);
    m_equipment->setObjectName(QStringLiteral("combo1302"));
    m_comment = new QLineEdit(this);
    m_comment->setObjectName(QStringLiteral("edit1290"));
    form->addRow(QStringLiteral("Log &Name :"), m_name);
    // A row of two widgets: the label needs its buddy, or it would show the '&' itself.
    auto* fileLabel = new QLabel(QStringLiteral("Source &File : "), this);
    fileLabel->setBuddy(m_file);
    form->addRow(fileLabel, fileRow);
    form->addRow(QStringLiteral("Source &Equipment :"), m_equipment);
    form->addRow(QStringLiteral("&Comment :"), m_comment);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CLogNewDlg::OnOK);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::helpRequested, this, &CLogNewDlg::OnHelp);
    connect(m_browse, &QPushButton::clicked, this, &CLogNewDlg::OnBrowse);
    setMinimumWidth(520);

    // Must run before the selection below, which searches the combo's items and sets an index in
    // them.
    FillEquipment();
    if (m_edited) {
        m_name->setText(BytesToQString(m_edited->name));
        m_file->setText(BytesToQString(m_edited->file));
        // Prefix search after item 0, wrapping to it, letter case ignored.
        const QString wanted = BytesToQString(m_edited->equipment);
        int found = -1;
        const int count = m_equipment->count();
        // With 4 items, step 1 to 4 visits items 1, 2, 3 and 0. The remainder has a non-zero
        // divisor because FillEquipment adds at least the undefined entry. An empty name skips the
        // loop.
        for (int step = 1; !wanted.isEmpty() && step <= count && found < 0; ++step) {
            const int i = step % count;
            if (m_equipment->itemText(i).startsWith(wanted, Qt::CaseInsensitive))
                found = i;
        }
        // If nothing matched, found is still -1, which clears the selection; OnOK then saves an
        // empty equipment name.
        m_equipment->setCurrentIndex(found);
        if (!m_edited->comment.empty())
            m_comment->setText(BytesToQString(m_edited->comment));
    } else {
        // Item 0 is the first name in sorted order, which need not be the undefined entry, as that
        // one is sorted along with the others.
        m_equipment->setCurrentIndex(0);
        if (preset) {
            m_file->setText(BytesToQString(*preset));
            m_browse->setEnabled(false);
            setWindowTitle(QStringLiteral("Add file to the current configuration ?"));
            m_name->setText(BytesToQString(PresetLogName(*preset)));
        }
    }
    m_name->setFocus();
}

void CLogNewDlg::FillEquipment()
{
    QStringList items{QString::fromLatin1(kUndefinedEquipment)};
    for (const std::string& name : ReadEquipmentNames())
        items << BytesToQString(name);
    // Being stable, the sort keeps names that differ only in case in the order they were read.
    std::stable_sort(items.begin(), items.end(),
                     [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    m_equipment->addItems(items);
}

void CLogNewDlg::OnOK()
{
    // Index -1 means no equipment is selected and is stored as an empty string.
    LogDefinition definition{QStringToBytes(m_name->text()), QStringToBytes(m_file->text()),
                             m_equipment->currentIndex() >= 0 ? QStringToBytes(m_equipment->currentText()) : "",
                             QStringToBytes(m_comment->text())};
    std::string refusal;
    // The third argument is the entry before the edit, or null for a new log. Only Saved closes
    // the dialog; after any other result it stays open with the input kept, so the user can
    // correct it.
    switch (SaveLogDefinition(m_places, definition, m_edited ? &*m_edited : nullptr, &refusal)) {
    case LogDefinitionResult::Saved:
        if (!m_edited)
            logsconf::AddHistory(0, "LogFile_List", definition.name);
        accept();
        return;
    case LogDefinitionResult::NoName: m_name->setFocus(); return;
    case LogDefinitionResult::NoFile:
    case LogDefinitionResult::NotRegularFile: m_file->setFocus(); return;
    case LogDefinitionResult::Refused:
        // An edit is recorded under the entry's old name, even if the user has typed a new one.
        RefuseReferenceLogChange(m_edited ? HIST_MODIFY_ATTEMPT : HIST_CREATE_ATTEMPT, m_edited ? m_edited->name : definition.name, refusal);
        return;
    default: return;
    }
}

void CLogNewDlg::OnBrowse()
{
    FileDialogRequest request;
    request.caption = QStringLiteral("Open");
    request.filter = QStringLiteral("All Files(*.*) (*);;Text File (*.txt) (*.txt);;Log File (*.log) (*.log)");
    if (!m_edited)
        request.folder = BytesToQString(m_places.LogFilesFolder());
    else
        request.fileName = m_file->text();   // starts in the folder of the log's file
    // A cancelled or empty choice leaves the file field as it was.
    if (const auto chosen = ChooseFile(this, request); chosen && !chosen->isEmpty())
        m_file->setText(*chosen);
}

void CLogNewDlg::OnHelp()
{
    OpenHelpTopic(m_edited ? QStringLiteral("files2.htm") : QStringLiteral("files1.htm"));
}

bool RefuseReferenceLogChange(int attempt, const std::string& name, const std::string& refusal)
{
    // Callers may pass the result of a rights check straight in: an empty text means the change is
    // allowed, so nothing is recorded or shown.
    if (refusal.empty())
        return false;
    logsconf::AddHistory(attempt, "LogFile_List", name);
    promptMessage("Tessaron", refusal, PromptIcon::Warning);
    return true;
}

int ShowLogNewDialog(QWidget* parent, const std::string* preset, const std::string& comment)
{
    // The check gets an empty name here because the new log has none yet; ShowLogEditDialog passes
    // the entry's name instead.
    if (const std::string refusal = ReferenceLogChangeRefusal(std::string()); !refusal.empty()) {
        // A file offered after a save is not offered to a profile that may not add it; a New
        // asked for is refused before its dialog (Create Attempt).
        if (!preset)
            RefuseReferenceLogChange(HIST_CREATE_ATTEMPT, std::string(), refusal);
        return 0;
    }
    CLogNewDlg dialog(CurrentReferenceLogPlaces(), preset, nullptr, parent);
    // Set from outside because the constructor takes no comment for a new log; an empty one leaves
    // the field untouched.
    if (!comment.empty())
        dialog.CommentEdit()->setText(BytesToQString(comment));
    return RunModal(dialog) == QDialog::Accepted ? 1 : 0;
}

int ShowLogEditDialog(QWidget* parent, const std::string& name, const std::string& file,
                      const std::string& equipment, const std::string& comment)
{
    const LogDefinition edited{name, file, equipment, comment};
    CLogNewDlg dialog(CurrentReferenceLogPlaces(), nullptr, &edited, parent);
    // The second argument is true when there is no refusal, which leaves the dialog editable.
    ShowReadOnlyUnless(dialog, ReferenceLogChangeRefusal(name).empty(), g_god.user(),
                       conf_EntryText("LogFile_List", name));
    return RunModal(dialog) == QDialog::Accepted ? 1 : 0;
}

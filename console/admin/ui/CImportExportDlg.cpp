/*
 * Lets the user carry configuration entries from one file to another, both held by a single
 * ImportExportModel. Choosing a file, by browsing or from the names already offered, goes through
 * LoadConfiguration, which refills that side's list box and then its items. Adding and removing
 * change the destination in the model, after which its rows are built again from there, so the
 * rows are only a picture of the model. The paths and the save name kept here must follow what the
 * model holds. OnOK asks about unsaved changes before it closes.
 */
#include "console/admin/ui/CImportExportDlg.h"

#include "common/platform/Prompt.h"
#include "console/admin/ui/AdminUi.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/frame/ui/NameText.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

constexpr const char* kFilter = "God Files (*.gcf);;All Files (*)";

// The busy cursor for a scope.
class WaitCursor {
public:
    // Qt keeps override cursors on a stack, so each one set needs exactly one restore. The
    // destructor provides it on early returns too, and nested scopes stay balanced.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// Sorting places each row by its shown text, so a row number says nothing about the entry's
// position in the model. Rows are therefore identified by the name stored in them.
QListWidget* ItemList(QWidget* parent, const char* name)
{
    auto* list = new QListWidget(parent);
    list->setObjectName(QString::fromLatin1(name));
    list->setSortingEnabled(true);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    return list;
}

} // namespace

CImportExportDlg::CImportExportDlg(QWidget* parent)
    : QDialog(parent)
    , m_model(std::make_unique<ImportExportModel>(CurrentUsersFile(), CurrentMainConfigFile()))
{
    setObjectName(QStringLiteral("CImportExportDlg"));
    setWindowTitle(QStringLiteral("Import/Export"));
    const std::string config = CurrentConfigFolder();
    if (!config.empty()) {
        // A configuration folder "conf" gives "conf/arc", the folder where browsing starts.
        // Without a configuration folder the string stays empty and no folder is created.
        m_archiveFolder = (fs::path(config) / "arc").string();
        std::error_code ec;
        fs::create_directories(m_archiveFolder, ec);  // a failure is ignored
    }
    m_sourceFile = new QComboBox(this);
    m_sourceFile->setObjectName(QStringLiteral("sourceFile"));
    m_sourceListBox = new QComboBox(this);
    m_sourceListBox->setObjectName(QStringLiteral("sourceList"));
    m_destinationFile = new QComboBox(this);
    m_destinationFile->setObjectName(QStringLiteral("destinationFile"));
    m_destinationListBox = new QComboBox(this);
    m_destinationListBox->setObjectName(QStringLiteral("destinationList"));
    m_sourceItems = ItemList(this, "sourceItems");
    m_destinationItems = ItemList(this, "destinationItems");
    m_sourceLabel = new QLabel(QStringLiteral("Available Items"), this);
    m_destinationLabel = new QLabel(QStringLiteral("Available Items"), this);
    auto* browseSource = new QPushButton(QStringLiteral("Browse"), this);
    browseSource->setObjectName(QStringLiteral("browseSource"));
    auto* browseDestination = new QPushButton(QStringLiteral("Browse"), this);
    browseDestination->setObjectName(QStringLiteral("browseDestination"));
    m_add = new QPushButton(QStringLiteral("Add >"), this);
    m_addAll = new QPushButton(QStringLiteral("Add All >>>"), this);
    m_remove = new QPushButton(QStringLiteral("Remove >"), this);
    m_removeAll = new QPushButton(QStringLiteral("Remove All >>>"), this);
    m_dependencies = new QCheckBox(QStringLiteral("Dependencies"), this);
    auto* save = new QPushButton(QStringLiteral("Save"), this);
    save->setObjectName(QStringLiteral("save"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("From :"), this), 0, 0);
    grid->addWidget(m_sourceFile, 0, 1);
    grid->addWidget(browseSource, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("To :"), this), 0, 3);
    grid->addWidget(m_destinationFile, 0, 4);
    grid->addWidget(browseDestination, 0, 5);
    grid->addWidget(new QLabel(QStringLiteral("List :"), this), 1, 0);
    grid->addWidget(m_sourceListBox, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("List :"), this), 1, 3);
    grid->addWidget(m_destinationListBox, 1, 4);
    grid->addWidget(m_sourceLabel, 2, 0, 1, 2);
    grid->addWidget(m_destinationLabel, 2, 3, 1, 2);
    // The item lists start at row 3 and span four rows, 3 to 6. This leaves columns 2 and 5 beside
    // them for the buttons and row 7 for Save, OK and Cancel.
    grid->addWidget(m_sourceItems, 3, 0, 4, 2);
    grid->addWidget(m_destinationItems, 3, 3, 4, 2);
    grid->addWidget(m_add, 3, 2);
    grid->addWidget(m_addAll, 4, 2);
    grid->addWidget(m_dependencies, 5, 2);
    grid->addWidget(m_remove, 3, 5);
    grid->addWidget(m_removeAll, 4, 5);
    grid->addWidget(save, 7, 0);
    grid->addWidget(buttons, 7, 3, 1, 3);

    connect(browseSource, &QPushButton::clicked, this, &CImportExportDlg::OnBrowseSource);
    connect(browseDestination, &QPushButton::clicked, this, &CImportExportDlg::OnBrowseDestination);
    // The activated signal comes only from a choice by the user. The code can therefore set the
    // current index of these boxes, as InsertFileName and LoadConfiguration do, without starting
    // another load.
    connect(m_sourceFile, &QComboBox::activated, this, &CImportExportDlg::OnSelchangeSource);
    connect(m_destinationFile, &QComboBox::activated, this, &CImportExportDlg::OnSelchangeDestination);
    connect(m_sourceListBox, &QComboBox::activated, this, &CImportExportDlg::OnSelchangeSourceList);
    // A new destination list does not move the source list. Only the destination rows are read
    // again, and the Add buttons are checked against the new pair.
    connect(m_destinationListBox, &QComboBox::activated, this, [this] {
        FillItems(ImportExportModel::Destination);
        UpdateAddButtons();
    });
    connect(m_add, &QPushButton::clicked, this, &CImportExportDlg::OnAdd);
    connect(m_addAll, &QPushButton::clicked, this, &CImportExportDlg::OnAddAll);
    connect(m_remove, &QPushButton::clicked, this, &CImportExportDlg::OnRemove);
    connect(m_removeAll, &QPushButton::clicked, this, &CImportExportDlg::OnRemoveAll);
    connect(save, &QPushButton::clicked, this, &CImportExportDlg::Save);
    connect(buttons, &QDialogButtonBox::accepted, this, &CImportExportDlg::OnOK);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // OnInitDialog: the main file is offered as a destination, not loaded.
    const std::string main = CurrentMainConfigFile();
    if (!main.empty()) {
        // The box shows bare file names, and OnSelchangeDestination finds the full path by looking
        // the name up in the model's recent files. A name that is not found there cannot be loaded
        // from the box.
        m_model->RememberFile(main);
        m_destinationFile->insertItem(0, BytesToQString(fs::path(main).filename().string()));
        // Inserting into an empty combo box selects the new item. The index is cleared because no
        // destination is loaded yet.
        m_destinationFile->setCurrentIndex(-1);
    }
    // Both buttons stay off until UpdateAddButtons finds a list selected on each side with the
    // same name.
    m_add->setEnabled(false);
    m_addAll->setEnabled(false);
    // Entries always move alone: references are not followed.
    m_dependencies->setChecked(false);
    m_dependencies->setEnabled(false);
}

CImportExportDlg::~CImportExportDlg() = default;

// The newest file goes to the top and becomes the current one. Callers use this only after a
// successful load, so the box does not name a file that was refused.
void CImportExportDlg::InsertFileName(QComboBox* box, const fs::path& path)
{
    box->insertItem(0, BytesToQString(path.filename().string()));
    box->setCurrentIndex(0);
}

std::optional<std::filesystem::path> CImportExportDlg::ChooseConfigurationFile()
{
    FileDialogRequest request;
    request.caption = QStringLiteral("Open");
    request.folder = BytesToQString(m_archiveFolder);
    request.fileName = QStringLiteral("*.gcf");
    request.filter = QString::fromLatin1(kFilter);
    request.defaultSuffix = QStringLiteral("gcf");
    const std::optional<QString> chosen = ChooseFile(this, request);
    if (!chosen)
        return std::nullopt;
    return QStringToBytes(*chosen);
}

void CImportExportDlg::OnBrowseSource()
{
    const std::optional<std::filesystem::path> chosen = ChooseConfigurationFile();
    if (!chosen)
        return;
    // Set after the file dialog has closed, so the busy cursor covers the loading and not the
    // user's choice.
    WaitCursor wait;
    m_sourcePath = *chosen;
    // The name is taken from the model's path rather than from the chosen one, since the model
    // decides which file the side now holds.
    if (LoadConfiguration(ImportExportModel::Source))
        InsertFileName(m_sourceFile, m_model->path(ImportExportModel::Source));
}

void CImportExportDlg::OnBrowseDestination()
{
    const std::optional<std::filesystem::path> chosen = ChooseConfigurationFile();
    if (!chosen)
        return;
    WaitCursor wait;
    m_destinationPath = *chosen;
    // The save name is set ahead of the load; LoadConfiguration puts the earlier one back if the
    // file is refused.
    m_destinationName = m_destinationPath.filename().string();
    if (LoadConfiguration(ImportExportModel::Destination))
        InsertFileName(m_destinationFile, m_model->path(ImportExportModel::Destination));
}

void CImportExportDlg::OnSelchangeSource()
{
    const auto& recent = m_model->recentFiles();
    const auto it = recent.find(QStringToBytes(m_sourceFile->currentText()));
    if (it == recent.end())
        return;
    // The path is copied into the member before loading, so nothing depends on the map entry once
    // the model starts to work.
    m_sourcePath = it->second;
    WaitCursor wait;
    LoadConfiguration(ImportExportModel::Source);
}

void CImportExportDlg::OnSelchangeDestination()
{
    m_destinationName = QStringToBytes(m_destinationFile->currentText());
    const auto& recent = m_model->recentFiles();
    const auto it = recent.find(m_destinationName);
    if (it == recent.end())
        return;
    m_destinationPath = it->second;
    WaitCursor wait;
    LoadConfiguration(ImportExportModel::Destination);
}

// Loads the file named by the side's path member and brings all widgets of that side in line with
// the model. The result is true only if the file was loaded and has at least one list to select. A
// file without lists therefore returns false, and the browse handlers do not add its name to the
// box.
bool CImportExportDlg::LoadConfiguration(Side side)
{
    fs::path& path = side == ImportExportModel::Source ? m_sourcePath : m_destinationPath;
    const bool loaded = m_model->Load(side, path);
    // A file refused or not read leaves the side as it was: the file it holds, the name a save
    // offers and the file selected in its box.
    path = m_model->path(side);
    // Example: the destination holds a.gcf and b.gcf is refused. The caller had already set the
    // name to b.gcf; the path comes back from the model as a.gcf, the name follows it, and the box
    // selects a.gcf again.
    if (!loaded && side == ImportExportModel::Destination)
        m_destinationName = path.filename().string();
    if (!loaded) {
        QComboBox* files = side == ImportExportModel::Source ? m_sourceFile : m_destinationFile;
        // With no file held before, the path is empty and the box goes back to no selection.
        files->setCurrentIndex(path.empty() ? -1 : files->findText(BytesToQString(path.filename().string())));
    }
    // The list box must be filled first, because both calls after it read its current selection.
    FillListCombo(side);
    UpdateAddButtons();
    // FillItems stands on the left so that it runs after a failed load as well; the other way
    // round, && would skip it and leave old rows on screen.
    return FillItems(side) && loaded;
}

// Selects the first list, or nothing when the file has none. The items are not refilled here, so
// the caller has to call FillItems afterwards.
void CImportExportDlg::FillListCombo(Side side)
{
    QComboBox* box = side == ImportExportModel::Source ? m_sourceListBox : m_destinationListBox;
    box->clear();
    for (const std::string& name : m_model->ListNames(side))
        box->addItem(BytesToQString(name));
    box->setCurrentIndex(box->count() > 0 ? 0 : -1);
}

// Rebuilds one side's rows from the list selected in its box. The result tells whether a list was
// selected, not whether it had entries: an empty list gives true with no rows, and no selection
// gives false with the rows cleared.
bool CImportExportDlg::FillItems(Side side)
{
    QComboBox* box = side == ImportExportModel::Source ? m_sourceListBox : m_destinationListBox;
    QListWidget* list = side == ImportExportModel::Source ? m_sourceItems : m_destinationItems;
    list->clear();
    const bool selected = box->currentIndex() >= 0;
    if (selected)
        for (const std::string& item : m_model->Items(side, QStringToBytes(box->currentText()))) {
            // Each entry on one line, whatever its name holds; the name itself rides along.
            auto* row = new QListWidgetItem(BytesToQString(ShownItemName(item)), list);
            // The shown text may differ from the entry's name, so the exact bytes are stored with
            // the row. RowName reads them back, and copying or removing by the shown text could
            // miss the entry.
            row->setData(Qt::UserRole, QByteArray(item.data(), qsizetype(item.size())));
        }
    UpdateLabels();
    return selected;
}

void CImportExportDlg::UpdateLabels()
{
    m_sourceLabel->setText(QStringLiteral("# Available Items: %1").arg(m_sourceItems->count()));
    m_destinationLabel->setText(QStringLiteral("# Available Items: %1").arg(m_destinationItems->count()));
}

// Entries may be added only between lists of the same name, compared exactly and with case.
// "rules" to "rules" enables both buttons, "rules" to "actions" disables them.
void CImportExportDlg::UpdateAddButtons()
{
    if (m_sourceListBox->currentIndex() < 0 || m_destinationListBox->currentIndex() < 0)
        return;
    const bool same = m_sourceListBox->currentText() == m_destinationListBox->currentText();
    m_add->setEnabled(same);
    m_addAll->setEnabled(same);
}

// Choosing a source list also moves the destination to its counterpart, if there is one; otherwise
// the destination keeps its list.
void CImportExportDlg::OnSelchangeSourceList()
{
    if (m_sourceListBox->currentIndex() >= 0) {
        // This finds the first destination list that begins with the source name, ignoring case.
        // For "user" it can pick "users"; the names then differ, so UpdateAddButtons turns the Add
        // buttons off.
        const int match = m_destinationListBox->findText(m_sourceListBox->currentText(), Qt::MatchStartsWith);
        if (match >= 0) {
            m_destinationListBox->setCurrentIndex(match);
            FillItems(ImportExportModel::Destination);
        }
    }
    FillItems(ImportExportModel::Source);
    UpdateAddButtons();
}

// Common end of Add and Add All. The model does the copying between the two selected lists, and
// the destination is then read back from it, so the rows show what the model really holds. The
// source rows are left as they are and keep their selection.
void CImportExportDlg::Copy(const std::vector<std::string>& items)
{
    WaitCursor wait;
    // Hidden while the rows are cleared and built again, so the user does not see the intermediate
    // states.
    m_destinationItems->hide();
    m_model->CopyItems(items, QStringToBytes(m_sourceListBox->currentText()),
                       QStringToBytes(m_destinationListBox->currentText()));
    FillItems(ImportExportModel::Destination);
    m_destinationItems->show();
}

namespace {

// The name of the entry a row shows.
std::string RowName(const QListWidgetItem* row)
{
    // The size is passed on explicitly, so a name containing a zero byte is not cut short.
    const QByteArray bytes = row->data(Qt::UserRole).toByteArray();
    return std::string(bytes.constData(), size_t(bytes.size()));
}

} // namespace

void CImportExportDlg::OnAdd()
{
    std::vector<std::string> names;
    for (int row = 0; row < m_sourceItems->count(); ++row)
        if (m_sourceItems->item(row)->isSelected())
            names.push_back(RowName(m_sourceItems->item(row)));
    Copy(names);
}

void CImportExportDlg::OnAddAll()
{
    std::vector<std::string> names;
    for (int row = 0; row < m_sourceItems->count(); ++row)
        names.push_back(RowName(m_sourceItems->item(row)));
    Copy(names);
}

// The selected names are gathered before anything is removed. The rows and their selection change
// only when FillItems rebuilds them at the end.
void CImportExportDlg::OnRemove()
{
    WaitCursor wait;
    std::vector<std::string> names;
    for (int row = m_destinationItems->count() - 1; row >= 0; --row)
        if (m_destinationItems->item(row)->isSelected())
            names.push_back(RowName(m_destinationItems->item(row)));
    m_destinationItems->hide();
    const std::string list = QStringToBytes(m_destinationListBox->currentText());
    for (const std::string& name : names)
        m_model->RemoveItem(name, list);
    FillItems(ImportExportModel::Destination);
    m_destinationItems->show();
}

void CImportExportDlg::OnRemoveAll()
{
    WaitCursor wait;
    const std::string list = QStringToBytes(m_destinationListBox->currentText());
    // Names can be read from the rows while entries are being removed, because RemoveItem works on
    // the model and the widget keeps its rows until FillItems below.
    for (int row = m_destinationItems->count() - 1; row >= 0; --row)
        m_model->RemoveItem(RowName(m_destinationItems->item(row)), list);
    FillItems(ImportExportModel::Destination);
}

// Offers the destination's folder and name as the starting point. It returns nothing, so a caller
// that needs the outcome has to ask the model's saved(), as OnOK does.
void CImportExportDlg::Save()
{
    FileDialogRequest request;
    request.save = true;
    request.caption = QStringLiteral("Save As");
    request.folder = BytesToQString(m_destinationPath.parent_path().string());
    request.fileName = BytesToQString(m_destinationName);
    request.filter = QString::fromLatin1(kFilter);
    request.defaultSuffix = QStringLiteral("gcf");
    const std::optional<QString> chosen = ChooseFile(this, request);
    if (!chosen)
        return;
    WaitCursor wait;
    m_model->Save(QStringToBytes(*chosen));
}

// Closes at once when the model has no unsaved changes. Otherwise Cancel keeps the dialog open, No
// closes it without saving, and Yes closes it only if the save succeeded.
void CImportExportDlg::OnOK()
{
    if (!m_model->saved()) {
        PromptRequest request;
        request.caption = "Warning";
        request.text = "New configuration has not been saved. Do you want to save it now?";
        request.icon = PromptIcon::Warning;
        request.buttons = PromptButtons::YesNoCancel;
        request.defaultAnswer = PROMPT_CANCEL;
        const int answer = currentPrompt().ask(request);
        if (answer == PROMPT_CANCEL)
            return;
        if (answer == PROMPT_YES) {
            Save();
            // The user may have cancelled the file dialog inside Save, which leaves the model
            // unsaved.
            if (!m_model->saved())
                return;  // not saved: the changes are still here to save
        }
    }
    accept();
}

/*
 * Supplies the shared pieces of the tool forms: message and folder-text helpers, a box with a type
 * filter over an equipment choice, and a table of input files with its buttons. In the pair,
 * choosing a type refills the equipment combo, and Read turns box and choice into values for the
 * record. The file list works directly on a vector owned by the caller: an edit changes the vector
 * first and then the table, so that row n shows entry n. The vector and the source field must
 * therefore outlive the list.
 */
#include "console/tools/ui/ToolFormParts.h"

#include "common/platform/InputFiles.h"

#include "common/platform/Prompt.h"
#include "console/logs/LogsConfig.h"
#include "console/logs/ui/LogText.h"
#include "console/tools/ToolForms.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSignalBlocker>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>

namespace {

} // namespace

// icon is a PromptIcon value passed as an int, which lets the header do without Prompt.h.
void ToolMessage(const std::string& text, int icon)
{
    promptMessage("Tessaron", text, static_cast<PromptIcon>(icon));
}

// An empty refusal returns before AddHistory, so an attempt that is allowed leaves no entry from
// here.
bool RefuseToolCommand(int attempt, const std::string& name, const std::string& refusal)
{
    if (refusal.empty())
        return false;
    logsconf::AddHistory(attempt, "Tools", name);
    ToolMessage(refusal, static_cast<int>(PromptIcon::Warning));
    return true;
}

// Callers get the same text the field now shows, so what is stored or listed matches what the user
// sees. setText also moves the cursor to the end and drops the undo history.
std::string NormaliseFolderField(QLineEdit* field)
{
    const std::string text = NormaliseFolderText(field->text().toStdString());
    field->setText(BytesToQString(text));
    return text;
}

// ---------------------------------------------------------------- equipment pair

EquipmentPair::EquipmentPair(QWidget* parent, const QString& boxText) : QObject(parent)
{
    m_add = new QCheckBox(boxText, parent);
    m_types = new QComboBox(parent);
    m_equipments = new QComboBox(parent);
    // toggled also fires when code changes the box, whereas activated fires just for a choice by
    // the user. Code that sets the type index must therefore call FillEquipments itself, as
    // FillEquipmentTypes, Refill and Load do.
    connect(m_add, &QCheckBox::toggled, this, [this] { OnAddToFilesChanged(); });
    connect(m_types, qOverload<int>(&QComboBox::activated), this,
            [this](int index) { FillEquipments(m_types->itemText(index)); });
    // A new box is unticked and has emitted nothing yet, so this call gives the combos their
    // disabled start.
    OnAddToFilesChanged();
}

void EquipmentPair::FillEquipmentTypes()
{
    m_types->clear();
    m_types->addItem(QString::fromLatin1(kAllEquipTypes));
    m_types->addItem(QString::fromLatin1(kNoEquipType));
    m_types->setCurrentIndex(0);
    FillEquipments(m_types->itemText(0));
    for (const std::string& type : logsconf::EquipTypes())
        m_types->addItem(BytesToQString(type));
}

// Leaves nothing chosen when the lookup gives no result, which makes Read refuse a ticked box.
// With three names found, the combo ends with four items and item 0 chosen.
void EquipmentPair::FillEquipments(const QString& type)
{
    m_equipments->clear();
    m_equipments->addItem(QString::fromLatin1(kUndefinedEquipment));
    // Qt selects the first item added to an empty combo by itself; this undoes that before the
    // lookup can fail.
    m_equipments->setCurrentIndex(-1);
    const auto names = EquipmentsOfType(type.toStdString());
    if (!names)
        return;
    for (const std::string& name : *names)
        m_equipments->addItem(BytesToQString(name));
    m_equipments->setCurrentIndex(0);
}

// Remembers the choices as texts, because filling clears both combos and positions may shift. The
// blockers keep the intermediate changes from listeners of the combos.
void EquipmentPair::Refill()
{
    const QString type = m_types->currentText();
    const QString equipment = m_equipments->currentText();
    const QSignalBlocker blockTypes(m_types);
    const QSignalBlocker blockEquipments(m_equipments);
    FillEquipmentTypes();
    const int t = m_types->findText(type);
    // findText gives -1 for a type that is gone, and the filter then falls back to item 0. The
    // equipment is looked up afterwards in the list of whichever type was chosen.
    m_types->setCurrentIndex(t < 0 ? 0 : t);
    FillEquipments(m_types->currentText());
    const int e = m_equipments->findText(equipment);
    if (e >= 0)
        m_equipments->setCurrentIndex(e);
}

void EquipmentPair::OnAddToFilesChanged()
{
    const bool on = m_add->isChecked();
    m_types->setEnabled(on);
    m_equipments->setEnabled(on);
}

// Both outputs are written in every case: an unticked box gives false and an empty name, and a
// refusal leaves addToFiles true with the name empty. Item 0 counts as a choice, so its text is
// returned like any other.
bool EquipmentPair::Read(bool& addToFiles, std::string& equipment) const
{
    addToFiles = m_add->isChecked();
    equipment.clear();
    if (!addToFiles)
        return true;
    if (m_equipments->currentIndex() < 0) {
        ToolMessage("You must select an equipment to add the files to", static_cast<int>(PromptIcon::Warning));
        return false;
    }
    equipment = m_equipments->currentText().toStdString();
    return true;
}

// Needs the type combo to be filled already, since it does not fill it. The filter goes back to
// item 0 first, so that an earlier type choice does not narrow the search for the stored
// equipment.
void EquipmentPair::Load(bool addToFiles, const std::string& equipment)
{
    m_types->setCurrentIndex(0);
    FillEquipments(m_types->itemText(0));
    m_add->setChecked(addToFiles);
    if (addToFiles) {
        const QString wanted = BytesToQString(equipment);
        for (int i = 0; i < m_equipments->count(); ++i)
            if (m_equipments->itemText(i).startsWith(wanted, Qt::CaseInsensitive)) {
                m_equipments->setCurrentIndex(i);
                break;
            }
    }
    // toggled stays silent when the box already had this state, so the combos are brought in line
    // here.
    OnAddToFilesChanged();
}

void EquipmentPair::Clear()
{
    m_add->setChecked(false);
    OnAddToFilesChanged();
}

// Uses three rows: called with row 6, it puts the box in 6 and the combos in 7 and 8, and returns
// 9.
int EquipmentPair::AddRows(QGridLayout* grid, int row)
{
    QWidget* owner = m_add->parentWidget();
    grid->addWidget(m_add, row++, 0, 1, 4);
    grid->addWidget(new QLabel(QStringLiteral("Equipment Types :"), owner), row, 0);
    grid->addWidget(m_types, row++, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Equipments :"), owner), row, 0);
    grid->addWidget(m_equipments, row++, 1, 1, 3);
    return row;
}

// ---------------------------------------------------------------- input-file list

InputFileList::InputFileList(QWidget* parent, std::vector<std::string>* files, QLineEdit* source,
                             int64_t missingSize)
    : QObject(parent), m_files(files), m_source(source), m_missingSize(missingSize)
{
    m_list = new QTableWidget(0, 3, parent);
    m_list->setHorizontalHeaderLabels({QStringLiteral("Files"), QStringLiteral("Size"),
                                       QStringLiteral("Modification Time")});
    m_list->setColumnWidth(0, 200);
    m_list->setColumnWidth(1, 100);
    m_list->setColumnWidth(2, 115);
    // Whole rows and single selection mean that OnRemove and OnMove have at most one selected row
    // to deal with.
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setShowGrid(true);
    m_list->verticalHeader()->hide();
    // Several files show at once, however little room the form leaves.
    constexpr int kShownRows = 8;
    // Header, eight rows and the frame at both edges: a header of 25, rows of 30 and a frame of 1
    // would give 25 + 240 + 2 = 267 pixels.
    m_list->setMinimumHeight(m_list->horizontalHeader()->sizeHint().height() +
                             kShownRows * m_list->verticalHeader()->defaultSectionSize() + 2 * m_list->frameWidth());
    m_addButton = new QPushButton(QStringLiteral("Add..."), parent);
    m_addAll = new QPushButton(QStringLiteral("Add All"), parent);
    m_remove = new QPushButton(QStringLiteral("Remove"), parent);
    m_removeAll = new QPushButton(QStringLiteral("Remove All"), parent);
    m_up = new QToolButton(parent);
    m_up->setArrowType(Qt::UpArrow);
    m_down = new QToolButton(parent);
    m_down->setArrowType(Qt::DownArrow);
    connect(m_addButton, &QPushButton::clicked, this, &InputFileList::OnAdd);
    connect(m_addAll, &QPushButton::clicked, this, &InputFileList::OnAddAll);
    connect(m_remove, &QPushButton::clicked, this, &InputFileList::OnRemove);
    connect(m_removeAll, &QPushButton::clicked, this, &InputFileList::OnRemoveAll);
    connect(m_up, &QToolButton::clicked, this, [this] { OnMove(-1); });
    connect(m_down, &QToolButton::clicked, this, [this] { OnMove(+1); });
}

void InputFileList::SetControlsEnabled(bool enabled)
{
    for (QWidget* w : std::initializer_list<QWidget*>{m_list, m_addButton, m_addAll, m_remove, m_removeAll, m_up, m_down})
        w->setEnabled(enabled);
}

// Rebuilds the table from the vector and describes each file afresh. The selection is lost, so a
// caller that needs it must select again, as OnMove does.
void InputFileList::RefreshFileList()
{
    m_list->setRowCount(0);
    for (const std::string& path : *m_files) {
        const InputFileRow row = DescribeInputFile(path, m_missingSize);
        const int r = m_list->rowCount();
        m_list->insertRow(r);
        m_list->setItem(r, 0, new QTableWidgetItem(BytesToQString(row.name)));
        m_list->setItem(r, 1, new QTableWidgetItem(BytesToQString(row.size)));
        m_list->setItem(r, 2, new QTableWidgetItem(BytesToQString(row.time)));
    }
    m_list->resizeColumnsToContents();
}

// Sorts just the new paths among themselves and puts them after the existing entries, whose order
// may have been set by hand. Duplicates are kept. The last row is scrolled into view to show what
// was added.
void InputFileList::Append(std::vector<std::string> paths)
{
    for (std::string& path : SortByModificationTime(std::move(paths)))
        m_files->push_back(std::move(path));
    RefreshFileList();
    if (m_list->rowCount() > 0)
        m_list->scrollToItem(m_list->item(m_list->rowCount() - 1, 0));
}

// An empty source folder is accepted here, unlike in OnAddAll, because it is just passed to the
// dialog. Choosing nothing leaves the list unchanged.
void InputFileList::OnAdd()
{
    const std::string folder = NormaliseFolderField(m_source);
    std::vector<std::string> chosen = promptChooseInputFiles("Open", "All Files(*.*)|*.*||", folder);
    if (chosen.empty())
        return;
    Append(std::move(chosen));
}

void InputFileList::OnAddAll()
{
    const std::string folder = NormaliseFolderField(m_source);
    if (folder.empty()) {
        ToolMessage("Please select a source directory", static_cast<int>(PromptIcon::Warning));
        return;
    }
    std::vector<std::string> files;
    if (!ListFolderFiles(folder, files)) {
        ToolMessage("Could not read source directory", static_cast<int>(PromptIcon::Error));
        return;
    }
    Append(std::move(files));
}

// Out-of-range rows are ignored, so callers may pass the -1 that an emptied list produces.
void InputFileList::SelectRow(int row)
{
    if (row < 0 || row >= m_list->rowCount())
        return;
    m_list->selectRow(row);
    m_list->setCurrentCell(row, 0);
    m_list->scrollToItem(m_list->item(row, 0));
}

void InputFileList::OnRemove()
{
    const auto rows = m_list->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    const int row = rows.front().row();
    if (row < 0 || row >= static_cast<int>(m_files->size()))
        return;
    m_files->erase(m_files->begin() + row);
    m_list->removeRow(row);
    // The row count is already the reduced one. Removing row 2 of five selects row 2 again, now
    // the following file; removing row 4 selects row 3; removing the last remaining file gives -1
    // and selects nothing.
    SelectRow(std::min(row, m_list->rowCount() - 1));
}

void InputFileList::OnRemoveAll()
{
    m_files->clear();
    m_list->setRowCount(0);
}

// A move past either end does nothing. With A, B, C and row 2 selected, -1 gives A, C, B and
// selects row 1, so repeated clicks carry the same file along.
void InputFileList::OnMove(int delta)
{
    const auto rows = m_list->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    const int row = rows.front().row();
    const int target = row + delta;
    if (target < 0 || target >= static_cast<int>(m_files->size()))
        return;
    std::swap((*m_files)[static_cast<size_t>(row)], (*m_files)[static_cast<size_t>(target)]);
    RefreshFileList();
    SelectRow(target);
}

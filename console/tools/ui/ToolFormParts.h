#pragma once
// Parts shared by the tool editors' forms: the equipment pair (a type filter
// above an equipment list, enabled by the add-to-files box) and the input-file
// list of the merge and unzip forms with its buttons and arrow mover.
// UI thread only.

#include <QObject>

#include <cstdint>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QToolButton;
class QWidget;

class EquipmentPair : public QObject {
    Q_OBJECT
public:
    // Makes the box and both combos as children of `parent`.
    EquipmentPair(QWidget* parent, const QString& boxText);

    QCheckBox* AddBox() const { return m_add; }
    QComboBox* Types() const { return m_types; }
    QComboBox* Equipments() const { return m_equipments; }

    // "(ALL TYPES)", "(NO TYPE)" and the stored types; item 0 chosen, equipments refilled.
    void FillEquipmentTypes();
    // "(UNDEFINED)" and the equipments of the type text; item 0 chosen.
    void FillEquipments(const QString& type);
    // Both combos as the configuration holds them now, the chosen type and equipment kept while
    // they are there (an equipment renamed or deleted elsewhere is not offered any more).
    void Refill();
    // Both combos follow the box.
    void OnAddToFilesChanged();
    // False (after its message) when the box is ticked and no equipment is chosen.
    bool Read(bool& addToFiles, std::string& equipment) const;
    // Type filter back to item 0, box and equipment as the tool has them.
    void Load(bool addToFiles, const std::string& equipment);
    // Box cleared, combos disabled.
    void Clear();
    // Lays out the box and the two labelled combos from `row` of `grid` (labels made as children
    // of the pair's parent); the row after them.
    int AddRows(QGridLayout* grid, int row);

private:
    QCheckBox* m_add;
    QComboBox* m_types;
    QComboBox* m_equipments;
};

class InputFileList : public QObject {
    Q_OBJECT
public:
    // `files` is the record's list the table shows; `source` the source-folder field;
    // `missingSize` the size shown for a file that cannot be opened.
    InputFileList(QWidget* parent, std::vector<std::string>* files, QLineEdit* source, int64_t missingSize);

    QTableWidget* List() const { return m_list; }
    QPushButton* AddButton() const { return m_addButton; }
    QPushButton* AddAllButton() const { return m_addAll; }
    QPushButton* RemoveButton() const { return m_remove; }
    QPushButton* RemoveAllButton() const { return m_removeAll; }
    QToolButton* UpButton() const { return m_up; }
    QToolButton* DownButton() const { return m_down; }
    // The list, its mover and its four buttons.
    void SetControlsEnabled(bool enabled);

    void RefreshFileList();
    void OnAdd();
    void OnAddAll();
    void OnRemove();
    void OnRemoveAll();
    // Exchanges the selected entry with its neighbour at `delta` (-1 up, +1 down).
    void OnMove(int delta);

private:
    void Append(std::vector<std::string> paths);
    void SelectRow(int row);

    std::vector<std::string>* m_files;
    QLineEdit* m_source;
    int64_t m_missingSize;
    QTableWidget* m_list;
    QPushButton* m_addButton;
    QPushButton* m_addAll;
    QPushButton* m_remove;
    QPushButton* m_removeAll;
    QToolButton* m_up;
    QToolButton* m_down;
};

// Writes the normalised folder text back into the field and returns it.
std::string NormaliseFolderField(QLineEdit* field);
// Message box captioned "Tessaron" through the installed prompt.
void ToolMessage(const std::string& text, int icon);
// A refused command on a tool: the attempt `attempt` (HIST_*_ATTEMPT) recorded once under "Tools"
// with the tool's name, then the refusal shown. Nothing when `refusal` is empty; true when it
// refused.
bool RefuseToolCommand(int attempt, const std::string& name, const std::string& refusal);

#pragma once
// CImportExportDlg: "Import/Export": a source and a destination configuration
// file, a list chosen on each side, entries copied (Add, Add All) and removed
// (Remove, Remove All), and Save of the destination to a file. The work is the
// engine's (ImportExportModel); the dialog never touches the running
// configuration. UI thread only.

#include "console/admin/ImportExportModel.h"

#include <QDialog>

#include <filesystem>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;

class CImportExportDlg : public QDialog {
    Q_OBJECT
public:
    explicit CImportExportDlg(QWidget* parent);
    ~CImportExportDlg() override;

    ImportExportModel& Model() { return *m_model; }
    QComboBox* SourceFileBox() const { return m_sourceFile; }
    QComboBox* DestinationFileBox() const { return m_destinationFile; }
    QComboBox* SourceListBox() const { return m_sourceListBox; }
    QComboBox* DestinationListBox() const { return m_destinationListBox; }
    QListWidget* SourceItems() const { return m_sourceItems; }
    QListWidget* DestinationItems() const { return m_destinationItems; }
    QPushButton* AddButton() const { return m_add; }
    QPushButton* AddAllButton() const { return m_addAll; }
    QLabel* SourceLabel() const { return m_sourceLabel; }
    QLabel* DestinationLabel() const { return m_destinationLabel; }

    void OnBrowseSource();
    void OnBrowseDestination();
    void OnAdd();
    void OnAddAll();
    void OnRemove();
    void OnRemoveAll();
    void Save();
    void OnOK();

private:
    using Side = ImportExportModel::Side;
    bool LoadConfiguration(Side side);
    void FillListCombo(Side side);
    bool FillItems(Side side);
    void UpdateLabels();
    void UpdateAddButtons();
    void OnSelchangeSource();
    void OnSelchangeDestination();
    void OnSelchangeSourceList();
    void Copy(const std::vector<std::string>& names);
    void InsertFileName(QComboBox* box, const std::filesystem::path& path);
    // Asks for a configuration file in the archive folder; nothing when cancelled.
    std::optional<std::filesystem::path> ChooseConfigurationFile();

    std::unique_ptr<ImportExportModel> m_model;
    std::string m_archiveFolder;
    std::filesystem::path m_sourcePath, m_destinationPath;
    std::string m_destinationName;
    QComboBox* m_sourceFile;
    QComboBox* m_sourceListBox;
    QComboBox* m_destinationFile;
    QComboBox* m_destinationListBox;
    QListWidget* m_sourceItems;
    QListWidget* m_destinationItems;
    QLabel* m_sourceLabel;
    QLabel* m_destinationLabel;
    QPushButton* m_add;
    QPushButton* m_addAll;
    QPushButton* m_remove;
    QPushButton* m_removeAll;
    QCheckBox* m_dependencies;
};

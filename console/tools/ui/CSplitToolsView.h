#pragma once
// CSplitToolsView: the "Split " page of the Tools view, the editor of split
// tools: name, source file, output folder and name prefix, the kind of split
// ("Number of" files or lines, or "Chunk Size" in KBytes, MBytes, GBytes or
// percent) with its number, delete-source, the add-to-files equipment, and
// the list of the parts the last run made. UI thread only.

#include "console/tools/FileTool.h"
#include "console/tools/ui/ToolView.h"

class EquipmentPair;
class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;
class QTableWidget;

class CSplitToolsView : public ToolView {
    Q_OBJECT
public:
    explicit CSplitToolsView(QWidget* parent = nullptr);

    void OnInitialUpdate() override;

    void OnSplitKindChanged();
    void OnBrowseSourceFile();
    void OnBrowseOutputDirectory();
    // A part was announced by the run (UI thread).
    void OnOutputFile(const std::string& path);

    QLineEdit* SourceField() const { return m_source; }
    QLineEdit* OutputDirectoryField() const { return m_outputDirectory; }
    QLineEdit* OutputNameField() const { return m_outputName; }
    QRadioButton* NumberOfButton() const { return m_numberOf; }
    QRadioButton* ChunkSizeButton() const { return m_chunkSize; }
    QComboBox* NumberKind() const { return m_numberKind; }
    QComboBox* ChunkUnit() const { return m_chunkUnit; }
    QLineEdit* NumberField() const { return m_numberValue; }
    QLineEdit* ChunkField() const { return m_chunkValue; }
    QCheckBox* DeleteBox() const { return m_delete; }
    EquipmentPair* Equipment() const { return m_equipment; }
    QTableWidget* OutputList() const { return m_outputs; }
    // What the chosen kind does to lines, beside the choice.
    QLabel* CutNote() const { return m_cutNote; }
    static QString CutNoteText(bool byLines);

protected:
    void ClearFields() override;
    void LoadFields(const std::string& name) override;
    const char* KindWord() const override { return "Split"; }
    std::string AlreadyRunningText() const override { return "A Split is already running"; }
    std::string SaveFailedText() const override { return "Tool saving failed"; }
    bool ReadFormForSave() override;
    bool ReadFormForRun() override { return ReadForm(); }
    bool RefuseBeforeRead() const override { return true; }
    bool SetParams(FileTool& tool, const std::string& name, bool replacing) override;
    void BeforeRun() override;
    void SetExtraCallbacks(FileTool& tool) override;
    void AfterRun(bool result) override;

private:
    bool ReadForm();
    void MarkLastRowWritten();
    static void OnOutputFileCallback(void* user, const char* path);

    SplitToolParams m_params;  // the last read of the form
    QLineEdit* m_source;
    QLineEdit* m_outputDirectory;
    QLineEdit* m_outputName;
    QRadioButton* m_numberOf;
    QRadioButton* m_chunkSize;
    QComboBox* m_numberKind;
    QComboBox* m_chunkUnit;
    QLineEdit* m_numberValue;
    QLineEdit* m_chunkValue;
    QLabel* m_cutNote;
    QCheckBox* m_delete;
    EquipmentPair* m_equipment;
    QTableWidget* m_outputs;
};

#pragma once
// CMergeToolsView: the "Merge " page of the Tools view, the editor of merge
// tools: name, source folder ("ANY" takes every file of it, optionally by
// extension), the input-file list, the output file, delete-source and the
// add-to-files equipment. UI thread only.

#include "console/tools/FileTool.h"
#include "console/tools/ui/ToolView.h"

class EquipmentPair;
class InputFileList;
class QCheckBox;
class QComboBox;
class QPushButton;

class CMergeToolsView : public ToolView {
    Q_OBJECT
public:
    explicit CMergeToolsView(QWidget* parent = nullptr);

    void OnInitialUpdate() override;
    void ClearForm() override;
    void LoadTool(const std::string& name) override;

    void OnAnyChanged();
    void OnWithExtensionChanged();
    void OnBrowseOutputFile();
    void OnBrowseSourceDirectory();

    QLineEdit* SourceField() const { return m_source; }
    QLineEdit* OutputField() const { return m_output; }
    QCheckBox* AnyBox() const { return m_any; }
    QCheckBox* WithExtensionBox() const { return m_withExtension; }
    QComboBox* ExtensionCombo() const { return m_extension; }
    QCheckBox* DeleteBox() const { return m_delete; }
    EquipmentPair* Equipment() const { return m_equipment; }
    InputFileList* Inputs() const { return m_inputs; }
    const MergeToolParams& Params() const { return m_params; }

protected:
    const char* KindWord() const override { return "Merge"; }
    std::string AlreadyRunningText() const override { return "A Merge is already running"; }
    bool ReadFormForSave() override;
    bool SetParams(FileTool& tool, const std::string& name, bool replacing) override;
    void AfterRun(bool result) override;

private:
    MergeToolParams m_params;
    QLineEdit* m_source;
    QCheckBox* m_any;
    QCheckBox* m_withExtension;
    QComboBox* m_extension;
    QLineEdit* m_output;
    QCheckBox* m_delete;
    EquipmentPair* m_equipment;
    InputFileList* m_inputs;
};

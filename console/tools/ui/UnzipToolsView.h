#pragma once
// UnzipToolsView: the "Unzip " page of the Tools view, the editor of unzip
// tools: name, source folder ("ANY" takes every ".zip" of it), the archive
// list, the output folder, delete-source and the add-to-files equipment.
// UI thread only.

#include "console/tools/FileTool.h"
#include "console/tools/ui/ToolView.h"

class EquipmentPair;
class InputFileList;
class QCheckBox;

class UnzipToolsView : public ToolView {
    Q_OBJECT
public:
    explicit UnzipToolsView(QWidget* parent = nullptr);

    void OnInitialUpdate() override;
    void ClearForm() override;
    void LoadTool(const std::string& name) override;

    void OnAnyChanged();
    void OnBrowseSourceDirectory();
    void OnBrowseOutputDirectory();

    QLineEdit* SourceField() const { return m_source; }
    QLineEdit* OutputField() const { return m_output; }
    QCheckBox* AnyBox() const { return m_any; }
    QCheckBox* DeleteBox() const { return m_delete; }
    EquipmentPair* Equipment() const { return m_equipment; }
    InputFileList* Inputs() const { return m_inputs; }
    const UnzipToolParams& Params() const { return m_params; }

protected:
    const char* KindWord() const override { return "Unzip"; }
    std::string AlreadyRunningText() const override { return "An Unzip is already running"; }
    bool ReadFormForSave() override;
    bool SetParams(FileTool& tool, const std::string& name, bool replacing) override;
    void AfterRun(bool result) override;

private:
    UnzipToolParams m_params;
    QLineEdit* m_source;
    QCheckBox* m_any;
    QLineEdit* m_output;
    QCheckBox* m_delete;
    EquipmentPair* m_equipment;
    InputFileList* m_inputs;
};

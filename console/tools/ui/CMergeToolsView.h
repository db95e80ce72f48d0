#pragma once
// CMergeToolsView: the "Merge " page of the Tools view, the editor of merge
// tools: name, source folder ("ANY" takes every file of it, optionally by
// extension), the input-file list, the output file, delete-source and the
// add-to-files equipment. UI thread only.

#include "console/tools/FileTool.h"
#include "console/tools/ui/InputFilesToolView.h"

class QComboBox;

class CMergeToolsView : public InputFilesToolView<MergeToolParams> {
    Q_OBJECT
public:
    explicit CMergeToolsView(QWidget* parent = nullptr);

    void OnInitialUpdate() override;

    void OnAnyChanged() override;
    void OnWithExtensionChanged();
    void OnBrowseOutputFile();

    QCheckBox* WithExtensionBox() const { return m_withExtension; }
    QComboBox* ExtensionCombo() const { return m_extension; }

protected:
    const char* KindWord() const override { return "Merge"; }
    std::string AlreadyRunningText() const override { return "A Merge is already running"; }
    bool ReadFormForSave() override;
    bool SetParams(FileTool& tool, const std::string& name, bool replacing) override;
    std::string& OutputParam() override { return m_params.outputFile; }
    bool TakeStoredParams(FileTool& tool) override;
    void ClearOwnFields() override;
    void ShowOwnParams() override;

private:
    QCheckBox* m_withExtension = nullptr;
    QComboBox* m_extension = nullptr;
};

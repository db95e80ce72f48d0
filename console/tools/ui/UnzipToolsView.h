#pragma once
// UnzipToolsView: the "Unzip " page of the Tools view, the editor of unzip
// tools: name, source folder ("ANY" takes every ".zip" of it), the archive
// list, the output folder, delete-source and the add-to-files equipment.
// UI thread only.

#include "console/tools/FileTool.h"
#include "console/tools/ui/InputFilesToolView.h"

class UnzipToolsView : public InputFilesToolView<UnzipToolParams> {
    Q_OBJECT
public:
    explicit UnzipToolsView(QWidget* parent = nullptr);

    void OnInitialUpdate() override;

    void OnAnyChanged() override;
    void OnBrowseOutputDirectory();

protected:
    const char* KindWord() const override { return "Unzip"; }
    std::string AlreadyRunningText() const override { return "An Unzip is already running"; }
    bool ReadFormForSave() override;
    bool SetParams(FileTool& tool, const std::string& name, bool replacing) override;
    std::string& OutputParam() override { return m_params.outputDirectory; }
    bool TakeStoredParams(FileTool& tool) override;
};

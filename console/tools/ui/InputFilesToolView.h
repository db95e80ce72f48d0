#pragma once
// InputFilesToolView: what the merge and unzip editors share. Their record `P`
// (MergeToolParams, UnzipToolParams) names its files either by the input-file
// list or, with "ANY", by a source folder; the form has the name, that folder
// with its Browse button, the list with its buttons, an output field with its
// Browse button, delete-source and the add-to-files equipment. This part makes
// and lays out those widgets, empties them, checks the source folder, and
// reloads a stored tool into them; the editor adds its own fields and checks.
// UI thread only.

#include "console/tools/FileTool.h"
#include "console/tools/ui/ToolView.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class EquipmentPair;
class InputFileList;
class QCheckBox;
class QPushButton;
class QWidget;

template <class P>
class InputFilesToolView : public ToolView {
public:
    // The list and what follows "ANY" on its row take the state of the box.
    virtual void OnAnyChanged() = 0;
    void OnBrowseSourceDirectory();

    QLineEdit* SourceField() const { return m_source; }
    QLineEdit* OutputField() const { return m_output; }
    QCheckBox* AnyBox() const { return m_any; }
    QCheckBox* DeleteBox() const { return m_delete; }
    EquipmentPair* Equipment() const { return m_equipment; }
    InputFileList* Inputs() const { return m_inputs; }
    const P& Params() const { return m_params; }

protected:
    explicit InputFilesToolView(QWidget* parent) : ToolView(parent) {}

    void ClearFields() override;
    void LoadFields(const std::string& name) override;

    // Makes the form (the editor's constructor calls it once). `outputLabel` names the output
    // row; `missingSize` is the size the list shows for a file that cannot be opened;
    // `inputRowExtras` (may be empty) makes the widgets that follow "ANY" on the "Input Files"
    // row, in columns 2 and on. The editor connects m_browseOutput itself.
    void BuildForm(const QString& outputLabel, int64_t missingSize,
                   const std::function<std::vector<QWidget*>()>& inputRowExtras);

    // The record's output (file or folder).
    virtual std::string& OutputParam() = 0;
    // True, with the stored tool's record in m_params, when `tool` is of the editor's kind.
    virtual bool TakeStoredParams(FileTool& tool) = 0;
    // The editor's own fields: emptied (before OnAnyChanged) and loaded from m_params.
    virtual void ClearOwnFields() {}
    virtual void ShowOwnParams() {}

    // Reads "ANY" and the source folder into m_params; with "ANY" the folder must be given
    // and readable. False after its message.
    bool ReadSourceFolder();
    // Reads delete-source and the equipment into m_params; false after its message.
    bool ReadDeleteAndEquipment();
    void AfterRun(bool result) override;

    P m_params;
    QLineEdit* m_source = nullptr;
    QCheckBox* m_any = nullptr;
    QLineEdit* m_output = nullptr;
    QPushButton* m_browseOutput = nullptr;
    QCheckBox* m_delete = nullptr;
    EquipmentPair* m_equipment = nullptr;
    InputFileList* m_inputs = nullptr;
};

extern template class InputFilesToolView<MergeToolParams>;
extern template class InputFilesToolView<UnzipToolParams>;

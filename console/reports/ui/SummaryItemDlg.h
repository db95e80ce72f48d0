#pragma once
// The part that the diagram and table item dialogs share: title, source
// ("Result" or "Definition"), summary, variable and row selection ("All",
// "Top", "Bottom", "Range" with a count or bounds). A derived dialog adds its
// own controls and builds its item on OK. UI thread only.

#include "console/reports/ReportItems.h"
#include "console/reports/SummaryChoice.h"

#include <QDialog>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QFormLayout;
class QLineEdit;
class QRadioButton;

// Where the dialogs find the summaries.
struct SummaryItemContext {
    const GodNode* summaryList = nullptr;   // process/Summary_List, null when absent
    std::filesystem::path resultPath;
    std::string installPath;
    // From the console: the Summary_List of the configuration, ResultPath and InstallPath.
    static SummaryItemContext FromConsole();
};

class SummaryItemDlg : public QDialog {
    Q_OBJECT
public:
    std::unique_ptr<GodNode> m_item;   // the new item after OK
    std::string m_title;               // at most 127 bytes
    std::string m_summaryName;         // preselection on entry, the choice after OK
    std::string m_variableLabel;

    QLineEdit* TitleEdit() const { return m_titleEdit; }
    QRadioButton* ResultRadio() const { return m_result; }
    QRadioButton* DefinitionRadio() const { return m_definition; }
    QComboBox* SummaryBox() const { return m_summary; }
    QComboBox* VariableBox() const { return m_variable; }
    QComboBox* SelectBox() const { return m_select; }
    QLineEdit* CountEdit() const { return m_count; }
    QLineEdit* FromEdit() const { return m_from; }
    QLineEdit* ToEdit() const { return m_to; }

    void OnSourceMode();
    void OnSelchangeSummary();
    // Called first when the summary changes (the diagram dialog drops its kind selection).
    virtual void OnSummaryChanging() {}
    virtual void OnSelchangeVariable() {}
    virtual void OnSelchangeSelect();

protected:
    SummaryItemDlg(SummaryItemContext context, QWidget* parent);

    SummarySource Source() const;
    void FillSummaryList(bool needList);
    // Radios from g_reportType, lists filled, "All", 50, 100, 1000.
    void InitCommon(bool needList);
    // New item: the rows that begin with the remembered summary and variable.
    void PreselectNew();
    // Edit: title, summary (`missingText` when it is gone), variable, selection values.
    void LoadCommon(const GodNode& item, const char* missingText);
    // OK checks shared by both dialogs and the fields read; false (message shown) when refused.
    // `variableMissing` is the message for an empty variable.
    bool ReadCommon(SummaryItemFields& fields, const char* variableMissing, bool needKind, const QString& kind,
                    std::unique_ptr<GodNode>& summary);
    // Ends with OK: g_reportType from the source, the choices kept.
    void Finish(std::unique_ptr<GodNode> item);

    QFormLayout* Form() const { return m_form; }

    SummaryItemContext m_context;
    std::vector<int32_t> m_tupleIndexes;

private:
    QFormLayout* m_form;
    QLineEdit* m_titleEdit;
    QRadioButton* m_result;
    QRadioButton* m_definition;
    QComboBox* m_summary;
    QComboBox* m_variable;
    QComboBox* m_select;
    QLineEdit* m_count;
    QLineEdit* m_from;
    QLineEdit* m_to;
};

#pragma once
// CApplyFilterOptionsDlg: the "Apply Filter" options dialog asked before a
// filter or signature run: the log file (typed, browsed, or proposed from the
// last file applied, "FileApply", or the log open in the view), the
// objectives and, for a filter, per-field conditions. GUI thread only.

#include "console/filters/ApplyFilterEngine.h"
#include "console/filters/FilterConditions.h"

#include <QDialog>

#include <memory>
#include <string>

class QCheckBox;
class QLineEdit;
class QPushButton;

class CApplyFilterOptionsDlg : public QDialog {
    Q_OBJECT
public:
    enum { IDD = 331 };

    explicit CApplyFilterOptionsDlg(QWidget* parent = nullptr);

    // Set by the caller before DoModal.
    int m_mode = APPLY_FILTER;            // 1 filter, 2 signature
    std::string m_name;                   // empty: the editor's definition
    const LogFormat* m_format = nullptr;  // mode 1: the fields the conditions list (not owned)
    std::string m_logFile;                // a preset path, or empty; the path chosen after OK
    std::string m_viewLogPath;            // the log open in the log view

    // Filled by OK.
    bool m_display = false, m_summary = false, m_dataMapping = false, m_graph = false;
    int32_t m_objectives = 0;             // ApplyObjectives flags

    // The conditions set with "Set Conditions", handed over after OK only when
    // at least one statement is active; null otherwise.
    std::shared_ptr<FilterConditions> TakeConditions() { return std::move(m_conditions); }

    // Runs the dialog: QDialog::Accepted after OK, 0 after Cancel.
    int DoModal();

    QLineEdit* LogFileEdit() const { return m_logEdit; }
    QLineEdit* NameEdit() const { return m_nameEdit; }
    QCheckBox* DisplayBox() const { return m_displayBox; }
    QCheckBox* SummaryBox() const { return m_summaryBox; }
    QCheckBox* MappingBox() const { return m_mappingBox; }
    QCheckBox* GraphBox() const { return m_graphBox; }
    QPushButton* ConditionsButton() const { return m_conditionsButton; }

public slots:
    void OnBrowse();
    void OnSetConditions();
    void OnHelp();

protected:
    void accept() override;

private:
    void OnInitDialog();

    std::shared_ptr<FilterConditions> m_conditions;
    QLineEdit* m_nameEdit;
    QLineEdit* m_logEdit;
    QCheckBox* m_displayBox;
    QCheckBox* m_summaryBox;
    QCheckBox* m_mappingBox;
    QCheckBox* m_graphBox;
    QPushButton* m_conditionsButton;
};

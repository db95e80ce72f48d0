#pragma once
// CApplyQueryDlg: "Apply Query", asked before a query runs: the query name,
// the source file it reads, and what the run produces ("Display Result": hit
// lines; "View Graph": the captured values, with "Summary" and "Data
// Mapping" following it). GUI thread only.

#include "console/queries/QueryDefinition.h"

#include <QDialog>

#include <functional>
#include <string>

class QCheckBox;
class QLineEdit;

class CApplyQueryDlg : public QDialog {
    Q_OBJECT
public:
    enum { IDD = 511 };

    // `resolveReferenceLog` gives a reference log's path (empty: unknown).
    CApplyQueryDlg(const QueryDefinition& query, std::string name, std::string programFolder,
                   std::function<std::string(const std::string&)> resolveReferenceLog, QWidget* parent = nullptr);

    // Shows the dialog unless the source cannot be run ("COLLECT SOURCE IS
    // NOT SUPPORTED", "UNHANDLED SOURCE TYPE": then Rejected at once).
    int exec() override;

    bool DisplayResult() const { return m_displayResult; }
    bool ViewGraph() const { return m_viewGraph; }
    const std::string& QueryName() const { return m_name; }
    const std::string& SourcePath() const { return m_path; }

    QCheckBox* DisplayBox() const { return m_display; }
    QCheckBox* GraphBox() const { return m_graph; }
    QCheckBox* SummaryBox() const { return m_summary; }
    QCheckBox* MappingBox() const { return m_mapping; }

public slots:
    void accept() override;

private:
    std::string m_name;
    std::string m_path;
    std::string m_refusal;
    bool m_displayResult = true;
    bool m_viewGraph = true;
    QLineEdit* m_nameEdit = nullptr;
    QLineEdit* m_pathEdit = nullptr;
    QCheckBox* m_display = nullptr;
    QCheckBox* m_graph = nullptr;
    QCheckBox* m_summary = nullptr;
    QCheckBox* m_mapping = nullptr;
};

#pragma once
// "Add Table to Report" / "Edit Table Report": a Table item over a saved
// summary's variable with its row selection. After Accepted, m_item is the new
// item and m_summaryName, m_variableLabel the choices. UI thread only.

#include "console/reports/ui/SummaryItemDlg.h"

class CTableItemDlg : public SummaryItemDlg {
    Q_OBJECT
public:
    // `item`: the item to edit (not owned) or null; `summaryName` and `variableLabel` preselect
    // the rows of a new item.
    CTableItemDlg(const GodNode* item, SummaryItemContext context, const std::string& summaryName,
                  const std::string& variableLabel, QWidget* parent = nullptr);

public slots:
    void accept() override;
};

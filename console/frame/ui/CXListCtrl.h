#pragma once
// A report list that draws every cell from its own record: colours, bold,
// tool tip, check box, progress bar or drop-down choice, with greyed rows
// that ignore the mouse. Module views use it for lists whose rows carry a
// check box; a click on a check box toggles it and emits checkboxClicked
// (row, column); a committed drop-down choice emits comboSelection (row,
// column). Header: CXHeaderCtrl; drop-down list: CXComboList.
// See XListView for the operations. GUI thread only.

#include "console/frame/ui/XListView.h"

class CXHeaderCtrl;

class CXListCtrl : public XListView {
    Q_OBJECT
public:
    explicit CXListCtrl(QWidget* parent = nullptr);
    CXHeaderCtrl* Header() const { return m_header; }

protected:
    CXComboList* CreateDropList(QWidget* parent) override;

private:
    CXHeaderCtrl* m_header;
};

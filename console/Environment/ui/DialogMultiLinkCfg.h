#pragma once
// The dialog for several lines at once (18005, "Link configuration"): the lines between the
// selected nodes, each with a check box ("Source", "Destination" with their icons), "Select
// All", "Unselect All", "Reset", and the colour, thickness and style to give the ticked lines.
// Only the values the user sets are written into the "link" element; OK needs one ticked line
// ("No link selected !!!" otherwise, and the dialog stays open). GUI thread only.

#include "console/Environment/MapStyles.h"
#include "console/Environment/ui/MapStyleWidgets.h"

#include <set>
#include <vector>

class CColourPickerXP;
class QComboBox;
class QPushButton;
class QSpinBox;
class QTreeWidget;
class QTreeWidgetItem;

class CDialogMultiLinkCfg : public MapStyleDialog {
    Q_OBJECT
public:
    // `link` receives the chosen values on OK.
    CDialogMultiLinkCfg(std::vector<LinkRow> rows, TiXmlElement& link, QWidget* parent = nullptr);

    // The child ids of the ticked lines (valid after OK).
    const std::set<int>& Chosen() const { return m_chosen; }

    void SelectAll(bool tick);
    void Reset();
    void OnOK();

    QTreeWidget* List() const { return m_list; }
    QSpinBox* ThicknessSpin() const { return m_thickness; } // its lowest value shows empty
    QComboBox* StyleBox() const { return m_style; }
    CColourPickerXP* ColourButton() const { return m_colour; }
    QPushButton* SelectAllButton() const { return m_selectAll; }
    QPushButton* UnselectAllButton() const { return m_unselectAll; }
    QPushButton* ResetButton() const { return m_reset; }

private:
    void OnRowClicked(QTreeWidgetItem* item, int column);

    std::vector<LinkRow> m_rows;
    TiXmlElement& m_link;
    std::set<int> m_chosen;
    CColourPickerXP* m_colour;
    QSpinBox* m_thickness;
    QComboBox* m_style;
    QTreeWidget* m_list;
    QPushButton* m_selectAll;
    QPushButton* m_unselectAll;
    QPushButton* m_reset;
};

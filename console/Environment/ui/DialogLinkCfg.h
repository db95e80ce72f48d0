#pragma once
// The dialog for one line between two nodes (18003, "Link configuration"): colour, thickness
// 1 to 10 and style of the line, edited in a LinkStyleEdit (copies of the line's two nodes),
// with a preview board that draws both nodes and the line as edited. Nothing outside the copies
// changes; the caller stores the child's style on OK. GUI thread only.

#include "console/Environment/MapStyles.h"
#include "console/Environment/ui/MapStyleWidgets.h"

class CColourPickerXP;
class QComboBox;
class QSpinBox;

class CDialogLinkCfg : public MapStyleDialog {
    Q_OBJECT
public:
    CDialogLinkCfg(LinkStyleEdit& edit, QWidget* parent = nullptr);

    QComboBox* StyleBox() const { return m_style; }
    QSpinBox* ThicknessSpin() const { return m_thickness; }
    CColourPickerXP* ColourButton() const { return m_colour; }

private:
    LinkStyleEdit& m_edit;
    CColourPickerXP* m_colour;
    QSpinBox* m_thickness;
    QComboBox* m_style;
};

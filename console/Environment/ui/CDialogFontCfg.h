#pragma once
// The label font dialog (18004, "Font"): face, Bold, Italic, size 5 to 40 and text colour of
// the map's labels, edited in a FontStyleEdit (a copy of "config"), with a preview board that
// shows "Equipment label" in the edited format. Nothing outside the copy changes; the caller
// stores it on OK. GUI thread only.

#include "console/Environment/MapStyles.h"
#include "console/Environment/ui/MapStyleWidgets.h"

#include <string>
#include <vector>

class CColourPickerXP;
class QCheckBox;
class QComboBox;
class QSpinBox;

class CDialogFontCfg : public MapStyleDialog {
    Q_OBJECT
public:
    CDialogFontCfg(FontStyleEdit& edit, QWidget* parent = nullptr);

    // The font faces offered: the families with Latin letters, in ascending byte order.
    static std::vector<std::string> FontFaces();

    QComboBox* FontBox() const { return m_font; }
    QCheckBox* BoldBox() const { return m_bold; }
    QCheckBox* ItalicBox() const { return m_italic; }
    QSpinBox* SizeSpin() const { return m_size; }
    CColourPickerXP* ColourButton() const { return m_colour; }

private:
    FontStyleEdit& m_edit;
    QComboBox* m_font;
    QCheckBox* m_bold;
    QCheckBox* m_italic;
    QSpinBox* m_size;
    CColourPickerXP* m_colour;
};

#include "console/frame/ui/CMyColorDialog.h"

#include "console/frame/ui/ColourRefQt.h"

#include <string>

bool CMyColorDialog::IsColourChooser(const QWidget& w)
{
    // Qt's own classes, named with or without its private namespace as its versions do.
    for (const char* name : {"QWellArray", "QColorPicker", "QColorLuminancePicker"})
        if (w.inherits(name) || w.inherits((std::string("QtPrivate::") + name).c_str()))
            return true;
    return false;
}

CMyColorDialog::CMyColorDialog(COLORREF initial, QColorDialog::ColorDialogOptions options, QWidget* parent)
    : QColorDialog(ToQColor(initial), parent)
{
    setOptions(options | QColorDialog::DontUseNativeDialog);
    setWindowTitle(QStringLiteral("Choose color"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // The colour swatches and the colour and luminance pickers choose the colour with a click:
    // inputs, which a read-only dialog disables as it does its boxes.
    for (QWidget* w : findChildren<QWidget*>())
        if (IsColourChooser(*w))
            w->setProperty("tessReadOnlyInput", true);
}

COLORREF CMyColorDialog::GetColor() const
{
    const QColor chosen = selectedColor();
    return ToColourRef(chosen.isValid() ? chosen : currentColor());
}

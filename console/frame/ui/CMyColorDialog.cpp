#include "console/frame/ui/CMyColorDialog.h"

#include "console/frame/ui/ColourRefQt.h"

CMyColorDialog::CMyColorDialog(COLORREF initial, QColorDialog::ColorDialogOptions options, QWidget* parent)
    : QColorDialog(ToQColor(initial), parent)
{
    setOptions(options | QColorDialog::DontUseNativeDialog);
    setWindowTitle(QStringLiteral("Choose color"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // The colour swatches and the colour and luminance pickers choose the colour with a click:
    // inputs, which a read-only dialog disables as it does its boxes.
    for (QWidget* w : findChildren<QWidget*>())
        if (w->inherits("QtPrivate::QWellArray") || w->inherits("QtPrivate::QColorPicker") ||
            w->inherits("QtPrivate::QColorLuminancePicker"))
            w->setProperty("tessReadOnlyInput", true);
}

COLORREF CMyColorDialog::GetColor() const
{
    const QColor chosen = selectedColor();
    return ToColourRef(chosen.isValid() ? chosen : currentColor());
}

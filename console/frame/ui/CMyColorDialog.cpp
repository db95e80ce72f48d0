#include "console/frame/ui/CMyColorDialog.h"

#include "console/frame/ui/ColourRefQt.h"

CMyColorDialog::CMyColorDialog(COLORREF initial, QColorDialog::ColorDialogOptions options, QWidget* parent)
    : QColorDialog(ToQColor(initial), parent)
{
    setOptions(options | QColorDialog::DontUseNativeDialog);
    setWindowTitle(QStringLiteral("Choose color"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
}

COLORREF CMyColorDialog::GetColor() const
{
    const QColor chosen = selectedColor();
    return ToColourRef(chosen.isValid() ? chosen : currentColor());
}

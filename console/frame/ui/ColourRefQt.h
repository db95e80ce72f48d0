#pragma once
// Conversion between stored colours (COLORREF, 0x00BBGGRR) and QColor, used
// only where a widget hands a colour to Qt or takes one from it.

#include "console/frame/ColourTable.h"

#include <QColor>

// The opaque QColor of a stored colour; the high byte (automatic, none) is ignored.
inline QColor ToQColor(COLORREF colour)
{
    return QColor(RedOf(colour), GreenOf(colour), BlueOf(colour));
}

// The stored form of a QColor (alpha dropped).
inline COLORREF ToColourRef(const QColor& colour)
{
    const QColor rgb = colour.toRgb();
    return MakeColourRef(rgb.red(), rgb.green(), rgb.blue());
}

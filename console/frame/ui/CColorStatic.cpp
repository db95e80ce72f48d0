/*
 * Keeps the background as a stored colour value and copies it, with the text colour, into the
 * label's palette, from which the automatic background fill then paints.
 */
#include "console/frame/ui/CColorStatic.h"

#include "console/frame/ui/ColourRefQt.h"

CColorStatic::CColorStatic(QWidget* parent)
    : QLabel(parent), m_background(ToColourRef(palette().color(QPalette::Button)))
{
    setAutoFillBackground(true);
    ApplyColours();
}

void CColorStatic::SetBkColor(COLORREF colour)
{
    m_background = colour;
    ApplyColours();
    repaint();
}

void CColorStatic::ApplyColours()
{
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ToQColor(m_background));
    pal.setColor(QPalette::WindowText, ToQColor(m_text));
    setPalette(pal);
}

#pragma once
// A label with a background colour of its own (stored colour values) and
// black text; the collector view shows states with it. GUI thread only.

#include "console/frame/ColourTable.h"

#include <QLabel>

class CColorStatic : public QLabel {
    Q_OBJECT
public:
    explicit CColorStatic(QWidget* parent = nullptr);
    // Takes the new background colour and repaints at once.
    void SetBkColor(COLORREF colour);
    COLORREF GetBkColor() const { return m_background; }
    COLORREF GetTextColor() const { return m_text; }

private:
    void ApplyColours();

    COLORREF m_background;
    COLORREF m_text = MakeColourRef(0, 0, 0);
};

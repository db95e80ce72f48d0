#pragma once
// Pieces the map style dialogs share: the line style box ("Solid", "Dashed", "Dotted", each
// with a picture of the line), the colour button set up as the dialogs use it, and the preview
// board (a board view over a PreviewBoard that takes no mouse input). GUI thread only.

#include "console/Environment/MapStyles.h"

#include <QWidget>

class BoardView;
class CColourPickerXP;
class QComboBox;

// The three items with their pictures (90 pixels wide).
QComboBox* MakeLineStyleBox(QWidget* parent);
// Empty default and custom texts, tracking the selection.
CColourPickerXP* MakeStyleColourButton(QWidget* parent);

// A board that only shows what its text "gXml.str" makes of it.
class MapPreview : public QWidget {
public:
    MapPreview(const QSize& size, QWidget* parent = nullptr);
    ~MapPreview() override;
    // Sets the text; repaints when it was dispatched.
    void SetStr(const std::string& text);
    PreviewBoard& Model() { return m_model; }
    BoardView* View() const { return m_view; }

private:
    PreviewBoard m_model;
    BoardView* m_view = nullptr;
};

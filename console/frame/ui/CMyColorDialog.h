#pragma once
// The compact colour dialog captioned "Choose color" (the network map's
// background colour). Colours in and out are stored values. GUI thread only.

#include "console/frame/ColourTable.h"

#include <QColorDialog>

class CMyColorDialog : public QColorDialog {
    Q_OBJECT
public:
    explicit CMyColorDialog(COLORREF initial = MakeColourRef(0, 0, 0),
                            QColorDialog::ColorDialogOptions options = {}, QWidget* parent = nullptr);
    // The colour chosen (after exec() returned Accepted), else the current one.
    COLORREF GetColor() const;
    // Whether `w` is one of the dialog's swatches or colour pickers, which choose with a click.
    static bool IsColourChooser(const QWidget& w);
};

#pragma once
// Pieces the map style dialogs share: the line style box ("Solid", "Dashed", "Dotted", each
// with a picture of the line), the colour button set up as the dialogs use it, the preview
// board (a board view over a PreviewBoard that takes no mouse input) and the dialogs' common
// base. GUI thread only.

#include "console/Environment/MapStyles.h"

#include <QDialog>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

class BoardView;
class CColourPickerXP;
class MapPreview;
class QComboBox;
class QDialogButtonBox;
class QGroupBox;
class QHBoxLayout;
class QLayout;
class QSpinBox;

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

// The base of the map style dialogs: titled boxes, the "Color", "Thickness" and "Style" row of
// the link dialogs, OK and Cancel, and the preview board that follows the edit once the dialog
// is set up.
class MapStyleDialog : public QDialog {
public:
    MapPreview* Preview() const { return m_preview; } // null in a dialog without one

protected:
    // With a preview board of `previewSize` on top when the size is valid.
    MapStyleDialog(const QString& title, QWidget* parent, const QSize& previewSize = QSize());

    // `inside` alone in a box titled `title`.
    QGroupBox* Group(const QString& title, QWidget* inside);
    // The colour, thickness and style boxes, the style box taking the spare width.
    QHBoxLayout* LinkStyleRow(CColourPickerXP* colour, QSpinBox* thickness, QComboBox* style);
    // OK runs `onOk`, Cancel rejects.
    QDialogButtonBox* OkCancelButtons(const std::function<void()>& onOk);
    // The preview (centred), `row` under it, then OK (accepts) and Cancel.
    void LayOutUnderPreview(QLayout* row);
    // `changed` runs when the colour button picks a colour and when it confirms one.
    void OnColour(CColourPickerXP* button, const std::function<void(std::uint32_t)>& changed);

    // What the preview board shows of the edit.
    void SetPreviewText(std::function<std::string()> text) { m_previewText = std::move(text); }
    // Shows the edit on the preview; nothing while the dialog is being set up.
    void RefreshPreview();
    // The set-up is done: changes show on the preview from now on. Centres the dialog on its
    // parent when it has one.
    void SetUpDone(QWidget* parent);

private:
    bool m_initialising = true;
    MapPreview* m_preview;
    std::function<std::string()> m_previewText;
};

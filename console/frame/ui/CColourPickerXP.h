#pragma once
// A push button (or, in combo style, a drop-down box with the colour's name)
// that shows a colour and drops down a ColourPalettePopup when clicked, or
// on Down or F4. Colours are stored values (COLORREF); kAutomaticColour means
// no explicit colour, shown as the default colour and the default text.
// It passes the palette's notifications on as signals carrying the colour:
// selectionChanged, dropDownOpened, dropDownClosed, selectionConfirmed,
// selectionCancelled (the sender is the picker). GUI thread only.

#include "console/frame/ColourTable.h"

#include <QPointer>
#include <QPushButton>

class ColourPalettePopup;

class CColourPickerXP : public QPushButton {
    Q_OBJECT
public:
    explicit CColourPickerXP(QWidget* parent = nullptr);

    // The default colour when translate is set and the colour is automatic, else the colour.
    virtual COLORREF GetColour(bool translate) const;
    virtual COLORREF GetColour() const { return m_colour; }
    virtual void SetColour(COLORREF colour);
    virtual COLORREF GetDefaultColour() const { return m_defaultColour; }
    virtual void SetDefaultColour(COLORREF colour);
    // Caption of the palette's lower box ("More Colors..."); empty hides it.
    virtual void SetCustomText(const QString& text);
    // Caption of the palette's upper box ("Automatic"); empty hides it.
    virtual void SetDefaultText(const QString& text);
    // The section of the program's user key that keeps the colour dialog's
    // custom colours; empty (the default): they start white and are not kept.
    virtual void SetRegSection(const QString& section);
    // The button follows the colour under the mouse while the palette is open.
    virtual void SetTrackSelection(bool track);
    virtual bool GetTrackSelection() const { return m_trackSelection; }
    // Draws as a drop-down box with the colour's name; its height becomes the
    // font's text height + 8 pixels.
    virtual void SetComboStyle(bool combo);
    virtual bool GetComboStyle() const { return m_comboStyle; }
    // The letters that label red, green and blue ("RGB"); padded to three.
    virtual void SetRGBText(const QString& text);
    // In combo style, adds the RGB values in brackets behind a colour's name.
    virtual void ShowColourName(bool show);
    virtual bool GetShowColourName() const { return m_showName; }
    // Called when the mouse enters or leaves a combo-style picker.
    virtual void OnHoverChanged(bool hovering);

    // The text beside the colour box in combo style.
    QString DisplayText() const;
    // The open palette, null when closed.
    ColourPalettePopup* Palette() const { return m_palette; }
    bool IsDropDownOpen() const { return m_open; }

signals:
    void selectionChanged(COLORREF colour);
    void dropDownOpened(COLORREF colour);
    void dropDownClosed(COLORREF colour);
    void selectionConfirmed(COLORREF colour);
    void selectionCancelled(COLORREF colour);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    QSize sizeHint() const override;

private:
    void OpenPalette();
    void OnPaletteChange(COLORREF colour);
    void OnPaletteConfirmed(COLORREF colour);
    void OnPaletteCancelled(COLORREF colour);
    void PaintButton(QPainter& p);
    void PaintCombo(QPainter& p);

    COLORREF m_colour = kAutomaticColour;
    COLORREF m_defaultColour;
    QString m_defaultText = QStringLiteral("Automatic");
    QString m_customText = QStringLiteral("More Colors...");
    QString m_regSection;
    QString m_rgbText = QStringLiteral("RGB");
    bool m_open = false;
    bool m_trackSelection = false;
    bool m_hover = false;
    bool m_comboStyle = false;
    bool m_showName = false;
    QPointer<ColourPalettePopup> m_palette;
};

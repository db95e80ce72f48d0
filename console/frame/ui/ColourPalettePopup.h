#pragma once
// The drop-down palette of CColourPickerXP: 40 named colours in rows of
// eight, an "Automatic" box above and a "More Colors..." box below (each only
// when its text is not empty). The mouse or the arrow keys pick the hot
// item; Enter, Space or a click inside confirms, Escape or a click outside
// cancels; "More Colors..." opens the colour dialog. It reports through
// signals to its picker and deletes itself once ended. GUI thread only.

#include "console/frame/ColourTable.h"

#include <QWidget>

class ColourPalettePopup : public QWidget {
    Q_OBJECT
public:
    // Items besides the cells 0..39.
    static constexpr int kNone = -1;
    static constexpr int kCustomBox = -2;
    static constexpr int kDefaultBox = -3;
    static constexpr int kColumns = 8;
    static constexpr int kCellSize = 18;

    // Opens the palette with its top-left corner at the screen point (moved
    // to stay on the screen; above the picker when it would pass the bottom).
    ColourPalettePopup(const QPoint& topLeft, COLORREF colour, QWidget* picker, const QString& defaultText,
                       const QString& customText, const QString& regSection);

    int HotItem() const { return m_hot; }
    int ChosenItem() const { return m_chosen; }
    COLORREF CurrentChoice() const { return m_current; }
    // Rectangles of the items in the palette's coordinates.
    QRect CellRect(int index) const;
    QRect DefaultBoxRect() const { return m_defaultRect; }
    QRect CustomBoxRect() const { return m_customRect; }
    // The item at a point of the palette, kNone when none.
    int ItemAt(const QPoint& pos) const;

signals:
    void selectionChanged(COLORREF colour);   // the colour under the mouse or the keyboard
    void selectionConfirmed(COLORREF colour);
    void selectionCancelled(COLORREF colour); // with the colour the picker had

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;

private:
    void Layout(const QPoint& topLeft);
    void SetHot(int item);
    int MoveHot(int key) const;
    void End(bool confirm);
    void DrawCell(QPainter& p, int index) const;
    void DrawBox(QPainter& p, const QRect& r, const QString& text, int item) const;

    QWidget* m_picker;
    COLORREF m_initial;
    COLORREF m_current;
    QString m_defaultText;
    QString m_customText;
    QString m_regSection;
    int m_hot = kNone;
    int m_chosen = kNone;
    int m_rows = 0;
    int m_margin = 2;
    QRect m_gridRect;
    QRect m_defaultRect;
    QRect m_customRect;
    bool m_ended = false;
};

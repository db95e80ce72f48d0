/*
 * Paints a colour as a button or a combo box and lets a popup palette change it. A click, Down or
 * F4 leads to OpenPalette(), which connects the popup's three signals to the OnPalette...
 * handlers; these update m_colour and pass the news on as the picker's own signals. m_open is set
 * while the palette is down and is cleared only when the popup reports a confirmation or a cancel.
 * The setters store a value and repaint where it shows, without emitting anything.
 */
#include "console/frame/ui/CColourPickerXP.h"

#include "console/frame/ui/ColourPalettePopup.h"
#include "console/frame/ui/ColourRefQt.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStylePainter>

CColourPickerXP::CColourPickerXP(QWidget* parent)
    : QPushButton(parent), m_defaultColour(ToColourRef(palette().color(QPalette::Window)))
{
    connect(this, &QPushButton::clicked, this, &CColourPickerXP::OpenPalette);
}

// Without translate the caller gets kAutomaticColour itself and can tell "no explicit colour" from
// a colour equal to the default; painting asks with translate to get a real colour.
COLORREF CColourPickerXP::GetColour(bool translate) const
{
    return translate && m_colour == kAutomaticColour ? m_defaultColour : m_colour;
}

void CColourPickerXP::SetColour(COLORREF colour)
{
    m_colour = colour;
    update();
}

void CColourPickerXP::SetDefaultColour(COLORREF colour)
{
    m_defaultColour = colour;
    update();
}

void CColourPickerXP::SetCustomText(const QString& text)
{
    m_customText = text;
}

void CColourPickerXP::SetDefaultText(const QString& text)
{
    m_defaultText = text;
    // The default text is visible only in combo style with the automatic colour; otherwise there
    // is nothing to repaint.
    if (m_comboStyle && m_colour == kAutomaticColour)
        update();
}

void CColourPickerXP::SetRegSection(const QString& section)
{
    m_regSection = section;
}

void CColourPickerXP::SetTrackSelection(bool track)
{
    m_trackSelection = track;
}

void CColourPickerXP::SetComboStyle(bool combo)
{
    m_comboStyle = combo;
    if (combo)
        setFixedHeight(fontMetrics().height() + 8);
    updateGeometry();
    update();
}

void CColourPickerXP::SetRGBText(const QString& text)
{
    m_rgbText = QString::fromStdString(PadRgbText(text.toStdString()));
    if (m_comboStyle && m_colour != kAutomaticColour)
        update();
}

void CColourPickerXP::ShowColourName(bool show)
{
    m_showName = show;
    if (m_comboStyle && m_colour != kAutomaticColour)
        update();
}

void CColourPickerXP::OnHoverChanged(bool) {}

QString CColourPickerXP::DisplayText() const
{
    return QString::fromStdString(
        ColourPickerText(m_colour, m_defaultText.toStdString(), m_showName, m_rgbText.toStdString()));
}

// m_open keeps a second click or key press from creating another palette. dropDownOpened comes
// last, so that its listeners already find Palette() and IsDropDownOpen() up to date.
void CColourPickerXP::OpenPalette()
{
    if (m_open)
        return;
    m_open = true;
    update();
    // The popup is placed in screen coordinates, one pixel below the rectangle's bottom left
    // corner.
    auto* palette = new ColourPalettePopup(mapToGlobal(rect().bottomLeft() + QPoint(0, 1)), m_colour, this,
                                           m_defaultText, m_customText, m_regSection);
    m_palette = palette;
    connect(palette, &ColourPalettePopup::selectionChanged, this, &CColourPickerXP::OnPaletteChange);
    connect(palette, &ColourPalettePopup::selectionConfirmed, this, &CColourPickerXP::OnPaletteConfirmed);
    connect(palette, &ColourPalettePopup::selectionCancelled, this, &CColourPickerXP::OnPaletteCancelled);
    emit dropDownOpened(m_colour);
}

// Without tracking, a colour under the mouse leaves the picker as it is until the palette confirms
// one.
void CColourPickerXP::OnPaletteChange(COLORREF colour)
{
    if (!m_trackSelection)
        return;
    m_colour = colour;
    update();
    emit selectionChanged(colour);
}

// The colour held before is compared so that a change is announced once. With tracking, hovering
// over red has already set red and emitted selectionChanged, so confirming red emits no second
// one; without tracking, going from blue to red emits it here, after dropDownClosed and
// selectionConfirmed.
void CColourPickerXP::OnPaletteConfirmed(COLORREF colour)
{
    m_open = false;
    const COLORREF before = m_colour;
    SetColour(colour);
    emit dropDownClosed(colour);
    emit selectionConfirmed(colour);
    if (colour != before)
        emit selectionChanged(colour);
}

// Takes the colour that the palette hands over. selectionChanged is not emitted here, so a
// listener that follows tracked colours must also handle selectionCancelled.
void CColourPickerXP::OnPaletteCancelled(COLORREF colour)
{
    m_open = false;
    SetColour(colour);
    emit dropDownClosed(colour);
    emit selectionCancelled(colour);
}

void CColourPickerXP::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Down:
    case Qt::Key_F4:
        OpenPalette();
        return;
    case Qt::Key_Up:
        // The base class would use Up to move the focus to another widget.
        return; // swallowed
    default:
        QPushButton::keyPressEvent(event);
    }
}

void CColourPickerXP::enterEvent(QEnterEvent* event)
{
    QPushButton::enterEvent(event);
    m_hover = true;
    // In combo style the virtual OnHoverChanged() gets the event in place of a repaint; its
    // version here does nothing.
    if (m_comboStyle)
        OnHoverChanged(true);
    else
        update();
}

void CColourPickerXP::leaveEvent(QEvent* event)
{
    QPushButton::leaveEvent(event);
    m_hover = false;
    if (m_comboStyle)
        OnHoverChanged(false);
    else
        update();
}

QSize CColourPickerXP::sizeHint() const
{
    const QFontMetrics fm = fontMetrics();
    // The width is half of a long sample text plus 60: a sample of 200 pixels gives 160. Longer
    // names are cut with an ellipsis in PaintCombo().
    if (m_comboStyle)
        return QSize(fm.horizontalAdvance(QStringLiteral("Light orange (R:255 G:255 B:255)")) / 2 + 60, fm.height() + 8);
    return QSize(60, fm.height() + 10);
}

void CColourPickerXP::paintEvent(QPaintEvent*)
{
    QStylePainter p(this);
    if (m_comboStyle)
        PaintCombo(p);
    else
        PaintButton(p);
}

// Draws from the style's bevel inwards: arrow at the right, separator, colour box in what is left.
// With inner.left() 4 and a width of 92, right() is 95, the arrow starts at 86, the separator at
// 83, and the box covers 5 to 80.
void CColourPickerXP::PaintButton(QPainter& p)
{
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    if (m_open)
        option.state |= QStyle::State_Sunken;
    style()->drawControl(QStyle::CE_PushButtonBevel, &option, &p, this);

    const QRect inner = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    const int arrowWidth = 9;
    QStyleOption arrow = option;
    arrow.rect = QRect(inner.right() - arrowWidth, inner.top(), arrowWidth, inner.height());
    if (!isEnabled())
        arrow.state &= ~QStyle::State_Enabled;
    style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, &p, this);

    // The etched separator before the arrow.
    const int x = arrow.rect.left() - 3;
    p.setPen(palette().color(QPalette::Dark));
    p.drawLine(x, inner.top() + 1, x, inner.bottom() - 1);
    p.setPen(palette().color(QPalette::Light));
    p.drawLine(x + 1, inner.top() + 1, x + 1, inner.bottom() - 1);

    const QRect box(inner.left() + 1, inner.top() + 1, x - 3 - inner.left(), inner.height() - 2);
    p.fillRect(box, ToQColor(GetColour(true)));
    // The outline marks an explicit colour; the automatic one is a bare fill with the default
    // colour.
    if (m_colour != kAutomaticColour) {
        p.setPen(palette().color(QPalette::WindowText));
        // drawRect with a one-pixel pen covers one pixel more than the rectangle's width and
        // height, hence the -1.
        p.drawRect(box.adjusted(0, 0, -1, -1));
    }
    if (hasFocus() && !m_open) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = box.adjusted(-2, -2, 2, 2);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
    }
}

// The colour square takes its side from the field: a field 20 pixels high gives a square of 16,
// and the text begins 24 pixels from the field's left edge.
void CColourPickerXP::PaintCombo(QPainter& p)
{
    QStyleOptionComboBox option;
    option.initFrom(this);
    option.editable = false;
    option.frame = true;
    if (m_open)
        option.state |= QStyle::State_On;
    style()->drawComplexControl(QStyle::CC_ComboBox, &option, &p, this);
    QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    if (hasFocus()) {
        p.fillRect(field, palette().color(QPalette::Highlight));
        p.setPen(palette().color(QPalette::HighlightedText));
    } else {
        p.setPen(palette().color(QPalette::Text));
    }
    const int side = field.height() - 4;
    const QRect box(field.left() + 2, field.top() + 2, side, side);
    p.fillRect(box, ToQColor(GetColour(true)));
    // The outline of the square needs another pen, so the text's pen, which depends on the focus,
    // is kept and put back.
    const QPen textPen = p.pen();
    p.setPen(palette().color(QPalette::WindowText));
    p.drawRect(box.adjusted(0, 0, -1, -1));
    p.setPen(textPen);
    const QRect textRect = field.adjusted(side + 8, 0, 0, 0);
    const QString text = fontMetrics().elidedText(DisplayText(), Qt::ElideRight, textRect.width());
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
}

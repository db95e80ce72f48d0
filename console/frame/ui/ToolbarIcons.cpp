/*
 * Paints the console's icons in code instead of loading image files. A command id or a navigation
 * index is mapped to a Glyph, Draw paints that glyph in a space about 16 units wide, and Render
 * and MakeIcon turn it into pixmaps for the normal and the hot state. CommandIcon and NavIcon keep
 * finished icons in static maps without a lock, and QPixmap belongs to the GUI thread, so all of
 * this runs there. Square is both a picture and the mark for an id that has none.
 */
#include "console/frame/ui/ToolbarIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <map>
#include <vector>

namespace {

// Several names share one drawing in Draw, such as Open and Folder. A new name needs a case there,
// since the switch has no default and the icon would stay transparent.
enum class Glyph {
    Square, Back, Forward, Reload, Save, LogOff, New, Edit, Delete, Run, Stop, Pause, Open, Find, Goto,
    Copy, Close, Reset, Info, Refresh, Control, Test, Toggle, Select, Clear, Export, Profile, ChartMenu,
    Split, GraphMenu, Bookmark, Value, KeepSort, Prev, Next, Assets, Font, Background, Lock, Print, Link,
    // Navigation pictograms.
    Logo, Gear, Globe, Document, Flow, Bell, Gauge, Eye, Screen, Person, Sliders, Server, Gateway, Antenna,
    Chain, Funnel, Stamp, Folder, Download, Wrench, Clipboard, Clock, LineChart, BarChart, Arrows, Sigma,
    Page, Bolt, ListCheck,
};

// Shared palette. Outlines are mostly derived from the fill with darker(), so a change of colour
// here carries its edge along.
const QColor kInk(0x33, 0x3b, 0x47);
const QColor kBlue(0x2a, 0x6f, 0xc9);
const QColor kGreen(0x2e, 0x9a, 0x4a);
const QColor kRed(0xc8, 0x3a, 0x32);
const QColor kAmber(0xe0, 0x9b, 0x1a);
const QColor kPurple(0x7b, 0x4f, 0xb8);
const QColor kTeal(0x1d, 0x8f, 0x8c);
const QColor kPaper(0xfb, 0xfb, 0xf6);

// Draws a closed polygon; the last point is joined to the first. The pen and brush stay set
// afterwards, and the Bell case uses this: its clapper changes the brush but keeps the outline
// pen.
void Poly(QPainter& p, std::initializer_list<QPointF> pts, const QColor& fill, const QColor& line = kInk)
{
    QPolygonF poly(pts);
    p.setPen(QPen(line, 1));
    p.setBrush(fill);
    p.drawPolygon(poly);
}

// A sheet of paper whose top right corner is cut by 3 units. For the rectangle (2.5, 1.5, 9, 12)
// the cut runs from (8.5, 1.5) to (11.5, 4.5).
void Sheet(QPainter& p, const QRectF& r)
{
    QPainterPath path;
    path.moveTo(r.left(), r.top());
    path.lineTo(r.right() - 3, r.top());
    path.lineTo(r.right(), r.top() + 3);
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    p.setPen(QPen(kInk, 1));
    p.setBrush(kPaper);
    p.drawPath(path);
}

// Draws n horizontal strokes from x0 to x1, step units apart: y0 = 5, n = 3 and step = 2 give
// strokes at 5, 7 and 9.
void Lines(QPainter& p, qreal x0, qreal x1, qreal y0, int n, qreal step, const QColor& c = QColor(0x8a, 0x93, 0xa0))
{
    p.setPen(QPen(c, 1));
    for (int i = 0; i < n; ++i)
        p.drawLine(QPointF(x0, y0 + i * step), QPointF(x1, y0 + i * step));
}

// A disc in the lower right corner with a white sign, painted last so that it lies over the sheet.
// A sign other than '+' and 'x' leaves the disc plain.
void Badge(QPainter& p, const QColor& c, QChar sign)
{
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QRectF(8.5, 7.5, 7, 7));
    p.setPen(QPen(Qt::white, 1.4));
    // The centre of the disc above: 8.5 + 3.5 and 7.5 + 3.5. Both must move together.
    const QPointF m(12, 11);
    if (sign == '+') {
        p.drawLine(m + QPointF(-2, 0), m + QPointF(2, 0));
        p.drawLine(m + QPointF(0, -2), m + QPointF(0, 2));
    } else if (sign == 'x') {
        p.drawLine(m + QPointF(-1.6, -1.6), m + QPointF(1.6, 1.6));
        p.drawLine(m + QPointF(-1.6, 1.6), m + QPointF(1.6, -1.6));
    }
}

void Arrow(QPainter& p, bool left, const QColor& c)
{
    // The sign mirrors the shape about x = 8. To the right the tail is at 3 and the tip at 14.5;
    // to the left they are at 13 and 1.5.
    const qreal s = left ? -1 : 1;
    const qreal cx = 8;
    Poly(p, {QPointF(cx - 5 * s, 5.5), QPointF(cx + 1 * s, 5.5), QPointF(cx + 1 * s, 2), QPointF(cx + 6.5 * s, 7.5),
             QPointF(cx + 1 * s, 13), QPointF(cx + 1 * s, 9.5), QPointF(cx - 5 * s, 9.5)},
         c, c.darker(140));
}

// A disk with a light field at the top and a dark one at the bottom. The side insets are fixed
// units, so the rectangle must be wider than 6 for the lower field to have a width.
void Floppy(QPainter& p, const QRectF& r, const QColor& c)
{
    p.setPen(QPen(c.darker(150), 1));
    p.setBrush(c);
    p.drawRoundedRect(r, 1.5, 1.5);
    p.setBrush(kPaper);
    p.drawRect(QRectF(r.left() + 2.5, r.top() + 0.5, r.width() - 5, r.height() * 0.38));
    p.setBrush(c.darker(130));
    // For the rectangle (2.5, 1.5, 11, 12) this field starts at 9.3 and is 3.7 high, so it ends at
    // 13, half a unit above the disk's edge.
    p.drawRect(QRectF(r.left() + 3, r.bottom() - r.height() * 0.35, r.width() - 6, r.height() * 0.35 - 0.5));
}

void Pencil(QPainter& p)
{
    Poly(p, {QPointF(3, 13), QPointF(3.5, 10), QPointF(11, 2.5), QPointF(13.5, 5), QPointF(6, 12.5)}, kAmber,
         kInk);
    p.setPen(QPen(kInk, 1));
    // Joins two corners of the polygon to set the tip off from the shaft.
    p.drawLine(QPointF(3.5, 10), QPointF(6, 12.5));
}

// The handle starts at 0.72 r to the right and below the centre, about the cosine of 45 degrees,
// so it leaves the rim diagonally. With centre (6.5, 6) and r = 4 it runs from (9.38, 8.88) to
// (12.88, 12.38).
void Magnifier(QPainter& p, const QPointF& c, qreal r, const QColor& rim = kInk)
{
    p.setPen(QPen(rim, 1.6));
    p.setBrush(QColor(0xd8, 0xea, 0xfb));
    p.drawEllipse(c, r, r);
    p.setPen(QPen(rim, 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c + QPointF(r * 0.72, r * 0.72), c + QPointF(r * 0.72 + 3.5, r * 0.72 + 3.5));
}

// Sixteen points, 22.5 degrees apart, alternate between 0.72 r and r, which gives eight pointed
// teeth. With r = 6.5 the inner points lie at 4.68 and the hole in the middle has a radius of
// 1.95.
void Gear(QPainter& p, const QPointF& c, qreal r, const QColor& col)
{
    QPainterPath path;
    for (int i = 0; i < 16; ++i) {
        const qreal a = i * 3.14159265 / 8;
        const qreal rr = (i % 2) ? r : r * 0.72;
        QPointF pt(c.x() + rr * std::cos(a), c.y() + rr * std::sin(a));
        // The first point has to be a moveTo; a path begun with lineTo would start at the origin.
        if (i == 0)
            path.moveTo(pt);
        else
            path.lineTo(pt);
    }
    path.closeSubpath();
    p.setPen(QPen(col.darker(150), 1));
    p.setBrush(col);
    p.drawPath(path);
    p.setBrush(kPaper);
    p.drawEllipse(c, r * 0.3, r * 0.3);
}

// Paints one glyph with whatever transform the painter has. Units are 16 wide and 15 high for
// command icons, 16 high for navigation icons. The pen and brush are neither saved nor restored,
// as both callers use a fresh painter for one glyph. Within a case the order of the calls is the
// stacking order: later shapes cover earlier ones.
void Draw(QPainter& p, Glyph g)
{
    switch (g) {
    case Glyph::Square:
        p.setPen(QPen(kInk, 1));
        p.setBrush(QColor(0xdd, 0xe3, 0xea));
        p.drawRoundedRect(QRectF(2.5, 2.5, 11, 10), 2, 2);
        break;
    case Glyph::Back: Arrow(p, true, kBlue); break;
    case Glyph::Forward: Arrow(p, false, kBlue); break;
    case Glyph::Prev: Arrow(p, true, kTeal); break;
    case Glyph::Next: Arrow(p, false, kTeal); break;
    case Glyph::Reload:
    // The braces give the constant its own scope; without them later case labels would jump past
    // its initialisation.
    case Glyph::Refresh: {
        const QColor c = g == Glyph::Reload ? kGreen : kTeal;
        p.setPen(QPen(c, 2.2, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // This arc goes from 40 to 320 degrees and leaves a gap at the right; the arrowhead sits
        // at its upper end.
        p.drawArc(QRectF(3, 2.5, 10, 10), 40 * 16, 280 * 16);
        Poly(p, {QPointF(10.5, 0.5), QPointF(14.5, 4.5), QPointF(9.5, 6)}, c, c);
        break;
    }
    case Glyph::Save: Floppy(p, QRectF(2.5, 1.5, 11, 12), kBlue); break;
    case Glyph::LogOff:
        p.setPen(QPen(kInk, 1));
        p.setBrush(QColor(0xc9, 0xa2, 0x72));
        p.drawRect(QRectF(2.5, 1.5, 7, 12));
        // The arrow starts at x = 7, inside the door, which reaches to 9.5, and so appears to come
        // out of it.
        Poly(p, {QPointF(7, 6), QPointF(11, 6), QPointF(11, 3.5), QPointF(15, 7.5), QPointF(11, 11.5),
                 QPointF(11, 9), QPointF(7, 9)},
             kRed, kRed.darker(140));
        break;
    case Glyph::New:
        Sheet(p, QRectF(2.5, 1.5, 9, 12));
        Lines(p, 4, 9, 5, 3, 2);
        Badge(p, kGreen, '+');
        break;
    case Glyph::Edit:
        Sheet(p, QRectF(1.5, 1.5, 9, 12));
        Lines(p, 3, 8, 5, 3, 2);
        Pencil(p);
        break;
    case Glyph::Delete:
        Sheet(p, QRectF(2.5, 1.5, 9, 12));
        Lines(p, 4, 9, 5, 3, 2);
        Badge(p, kRed, 'x');
        break;
    case Glyph::Run:
        Poly(p, {QPointF(4, 2), QPointF(13.5, 7.5), QPointF(4, 13)}, kGreen, kGreen.darker(150));
        break;
    case Glyph::Stop:
        p.setPen(QPen(kRed.darker(140), 1));
        p.setBrush(kRed);
        p.drawRoundedRect(QRectF(3, 2.5, 10, 10), 1.5, 1.5);
        break;
    case Glyph::Pause:
        p.setPen(QPen(kAmber.darker(150), 1));
        p.setBrush(kAmber);
        p.drawRect(QRectF(3.5, 2.5, 3.5, 10));
        p.drawRect(QRectF(9, 2.5, 3.5, 10));
        break;
    case Glyph::Open:
    case Glyph::Folder:
        Poly(p, {QPointF(1.5, 3), QPointF(6, 3), QPointF(7.5, 4.5), QPointF(13.5, 4.5), QPointF(13.5, 12.5),
                 QPointF(1.5, 12.5)},
             QColor(0xe8, 0xc0, 0x5a), QColor(0x9a, 0x74, 0x1c));
        // Open is the closed folder with a lighter front flap painted over it.
        if (g == Glyph::Open)
            Poly(p, {QPointF(3.5, 7), QPointF(15, 7), QPointF(13.5, 12.5), QPointF(1.5, 12.5)},
                 QColor(0xf4, 0xd6, 0x84), QColor(0x9a, 0x74, 0x1c));
        break;
    case Glyph::Find: Magnifier(p, QPointF(6.5, 6), 4); break;
    case Glyph::Goto:
        // The five strokes lie at 3, 5.3, 7.6, 9.9 and 12.2; the thick blue line below covers the
        // third, the target line.
        Lines(p, 2, 14, 3, 5, 2.3);
        p.setPen(QPen(kBlue, 2));
        p.drawLine(QPointF(2, 7.6), QPointF(14, 7.6));
        Poly(p, {QPointF(10, 4.5), QPointF(14.5, 7.6), QPointF(10, 10.7)}, kBlue, kBlue);
        break;
    case Glyph::Copy:
        Sheet(p, QRectF(1.5, 1.5, 8, 9));
        // The second sheet hides a corner of the first, and the text strokes are placed on the
        // second only.
        Sheet(p, QRectF(5.5, 4.5, 8, 9.5));
        Lines(p, 7, 11.5, 8, 3, 1.8);
        break;
    case Glyph::Close:
        p.setPen(QPen(kRed, 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4, 3.5), QPointF(12, 11.5));
        p.drawLine(QPointF(4, 11.5), QPointF(12, 3.5));
        break;
    case Glyph::Reset:
        Sheet(p, QRectF(2.5, 1.5, 10, 12));
        p.setPen(QPen(kAmber.darker(120), 1.8, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Three quarters of a circle, from twelve o'clock counter-clockwise to three o'clock; the
        // upper right quarter stays open.
        p.drawArc(QRectF(4.5, 4.5, 6, 6), 90 * 16, 270 * 16);
        break;
    case Glyph::Info:
        p.setPen(Qt::NoPen);
        p.setBrush(kBlue);
        p.drawEllipse(QRectF(1.5, 1, 13, 13));
        p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
        // The round cap makes this single point a dot 2 units wide.
        p.drawPoint(QPointF(8, 4.3));
        p.drawLine(QPointF(8, 7), QPointF(8, 11));
        break;
    case Glyph::Control: Gear(p, QPointF(8, 7.5), 6.5, QColor(0x8a, 0x93, 0xa0)); break;
    case Glyph::Test:
    case Glyph::Bolt:
        Poly(p, {QPointF(9.5, 0.5), QPointF(3, 8.5), QPointF(7.5, 8.5), QPointF(6, 14.5), QPointF(13, 6),
                 QPointF(8.5, 6)},
             QColor(0xf5, 0xc2, 0x26), QColor(0x9a, 0x74, 0x1c));
        break;
    case Glyph::Toggle:
        p.setPen(QPen(kInk, 1));
        p.setBrush(QColor(0xcf, 0xe8, 0xd4));
        // The corner radius is half the height of 7, which makes the ends half round. The knob at
        // the right shows the switch as on.
        p.drawRoundedRect(QRectF(1.5, 4, 13, 7), 3.5, 3.5);
        p.setBrush(kGreen);
        p.drawEllipse(QRectF(8, 4.5, 6, 6));
        break;
    case Glyph::Select:
    case Glyph::Funnel:
        Poly(p, {QPointF(1.5, 2), QPointF(14.5, 2), QPointF(9.5, 8), QPointF(9.5, 13.5), QPointF(6.5, 12),
                 QPointF(6.5, 8)},
             kTeal, kTeal.darker(150));
        break;
    case Glyph::Clear:
        Poly(p, {QPointF(2, 10), QPointF(8, 3), QPointF(14, 8), QPointF(10, 13), QPointF(5, 13)},
             QColor(0xf2, 0xa7, 0xb6), kInk);
        p.setPen(QPen(kInk, 1));
        p.drawLine(QPointF(5.5, 6.5), QPointF(11, 11));
        break;
    case Glyph::Export:
        Sheet(p, QRectF(1.5, 1.5, 9, 12));
        Poly(p, {QPointF(6, 6.5), QPointF(10, 6.5), QPointF(10, 4), QPointF(15, 8), QPointF(10, 12),
                 QPointF(10, 9.5), QPointF(6, 9.5)},
             kGreen, kGreen.darker(150));
        break;
    case Glyph::Profile:
    case Glyph::Person:
        p.setPen(QPen(kBlue.darker(140), 1));
        p.setBrush(kBlue);
        p.drawEllipse(QRectF(5, 1.5, 6, 6));
        // Only the upper half of the circle is drawn, as shoulders. Its flat side lies at y = 14,
        // so the lower half, which would leave the picture, does not appear.
        p.drawChord(QRectF(2, 8, 12, 12), 0, 180 * 16);
        break;
    case Glyph::ChartMenu:
    case Glyph::BarChart:
        p.setPen(QPen(kInk, 1));
        p.drawLine(QPointF(1.5, 13.5), QPointF(14.5, 13.5));
        p.setBrush(kBlue);
        // The three bars end at 13.5, on the axis: 7.5 + 6, 3.5 + 10 and 5.5 + 8.
        p.drawRect(QRectF(2.5, 7.5, 3, 6));
        p.setBrush(kGreen);
        p.drawRect(QRectF(6.5, 3.5, 3, 10));
        p.setBrush(kAmber);
        p.drawRect(QRectF(10.5, 5.5, 3, 8));
        break;
    case Glyph::Split:
        p.setPen(QPen(kInk, 1));
        p.setBrush(kPaper);
        p.drawRect(QRectF(1.5, 1.5, 13, 12));
        p.drawLine(QPointF(1.5, 7.5), QPointF(14.5, 7.5));
        break;
    case Glyph::GraphMenu:
    case Glyph::LineChart:
        p.setPen(QPen(kInk, 1));
        p.drawLine(QPointF(1.5, 1.5), QPointF(1.5, 13.5));
        p.drawLine(QPointF(1.5, 13.5), QPointF(14.5, 13.5));
        p.setPen(QPen(kRed, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(2.5, 11), QPointF(6, 6), QPointF(9, 9), QPointF(14, 3)}));
        break;
    case Glyph::Bookmark:
        Poly(p, {QPointF(4, 1.5), QPointF(12, 1.5), QPointF(12, 14), QPointF(8, 10.5), QPointF(4, 14)}, kRed,
             kRed.darker(150));
        break;
    case Glyph::Value:
        p.setPen(QPen(kInk, 1));
        // If this font family is not installed, Qt substitutes another, and the digits may look
        // different.
        p.setFont(QFont(QStringLiteral("DejaVu Sans"), 7, QFont::Bold));
        p.drawText(QRectF(0, 0, 16, 15), Qt::AlignCenter, QStringLiteral("123"));
        break;
    case Glyph::KeepSort:
        p.setPen(QPen(kInk, 1.4));
        // Four strokes at 3, 6, 9 and 12, each 2 units longer than the one above: 4, 6, 8 and 10.
        for (int i = 0; i < 4; ++i)
            p.drawLine(QPointF(2, 3 + i * 3), QPointF(6 + i * 2, 3 + i * 3));
        Poly(p, {QPointF(11, 2), QPointF(14.5, 6), QPointF(7.5, 6)}, kBlue, kBlue);
        Poly(p, {QPointF(11, 13), QPointF(14.5, 9), QPointF(7.5, 9)}, kBlue, kBlue);
        break;
    case Glyph::Assets:
    case Glyph::Server:
        for (int i = 0; i < 3; ++i) {
            // Set again in each pass, because the lamp below switches the pen off. The boxes are
            // 4.4 apart and 3.6 high, which leaves 0.8 between them, and the last ends at 13.9,
            // within the 15 units of a command icon.
            p.setPen(QPen(kInk, 1));
            p.setBrush(QColor(0xc7, 0xcf, 0xd9));
            p.drawRoundedRect(QRectF(2.5, 1.5 + i * 4.4, 11, 3.6), 1, 1);
            p.setPen(Qt::NoPen);
            p.setBrush(kGreen);
            p.drawEllipse(QRectF(10.2, 2.5 + i * 4.4, 1.8, 1.8));
        }
        break;
    case Glyph::Font:
        p.setPen(kInk);
        p.setFont(QFont(QStringLiteral("DejaVu Serif"), 10, QFont::Bold));
        p.drawText(QRectF(0, -1, 16, 16), Qt::AlignCenter, QStringLiteral("A"));
        break;
    case Glyph::Background:
        p.setPen(QPen(kInk, 1));
        p.setBrush(QColor(0xa8, 0xd5, 0xf2));
        p.drawRect(QRectF(1.5, 1.5, 13, 12));
        Poly(p, {QPointF(2, 13), QPointF(6.5, 7), QPointF(9.5, 10.5), QPointF(11.5, 8.5), QPointF(14, 13)},
             kGreen, kGreen.darker(140));
        break;
    case Glyph::Lock:
        p.setPen(QPen(kInk, 1.6));
        p.setBrush(Qt::NoBrush);
        // The bow is an upper half ellipse ending at y = 6; the body is painted after it from 6.5
        // on and covers the ends of the stroke.
        p.drawArc(QRectF(4.5, 1.5, 7, 9), 0, 180 * 16);
        p.setPen(QPen(kAmber.darker(150), 1));
        p.setBrush(kAmber);
        p.drawRoundedRect(QRectF(3, 6.5, 10, 7.5), 1.5, 1.5);
        break;
    case Glyph::Print:
        Sheet(p, QRectF(4.5, 1.5, 7, 5));
        p.setPen(QPen(kInk, 1));
        p.setBrush(QColor(0x8a, 0x93, 0xa0));
        p.drawRoundedRect(QRectF(1.5, 5.5, 13, 6), 1.5, 1.5);
        // Painted after the body, so this sheet seems to come out at the front, while the first
        // one is partly hidden behind it.
        Sheet(p, QRectF(4.5, 9.5, 7, 5));
        break;
    case Glyph::Link:
    case Glyph::Chain:
        p.setPen(QPen(kTeal, 1.8));
        // Without a fill, both outlines stay visible where the links overlap, from 6.5 to 9.5.
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(1.5, 5, 8, 5), 2.5, 2.5);
        p.drawRoundedRect(QRectF(6.5, 5, 8, 5), 2.5, 2.5);
        break;
    case Glyph::Logo: {
        QPainterPath hex;
        for (int i = 0; i < 6; ++i) {
            // Corners are 60 degrees apart, and the offset of -90 puts the first one at the top,
            // since y grows downwards: (8, 1), then about (14.06, 4.5).
            const qreal a = (60.0 * i - 90) * 3.14159265 / 180;
            QPointF pt(8 + 7 * std::cos(a), 8 + 7 * std::sin(a));
            if (i == 0)
                hex.moveTo(pt);
            else
                hex.lineTo(pt);
        }
        hex.closeSubpath();
        p.setPen(QPen(kBlue.darker(150), 1));
        p.setBrush(kBlue);
        p.drawPath(hex);
        p.setPen(QPen(Qt::white, 2));
        p.drawLine(QPointF(4.5, 5.5), QPointF(11.5, 5.5));
        p.drawLine(QPointF(8, 5.5), QPointF(8, 12));
        break;
    }
    case Glyph::Gear: Gear(p, QPointF(8, 8), 7, QColor(0x7a, 0x86, 0x96)); break;
    case Glyph::Globe:
        p.setPen(QPen(kTeal.darker(150), 1));
        p.setBrush(QColor(0x9f, 0xd8, 0xe6));
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        // The inner ellipse must not be filled, or it would cover the middle of the globe.
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(5, 1.5, 6, 13));
        p.drawLine(QPointF(1.5, 8), QPointF(14.5, 8));
        break;
    case Glyph::Document:
    case Glyph::Page:
        // Reaches down to 15.5, which needs the height of a navigation icon. Document and Page
        // differ only in the colour of the strokes.
        Sheet(p, QRectF(2.5, 0.5, 11, 15));
        Lines(p, 4.5, 11.5, 4.5, 5, 2.2, g == Glyph::Page ? kBlue : QColor(0x8a, 0x93, 0xa0));
        break;
    case Glyph::Flow:
        p.setPen(QPen(kInk, 1));
        p.setBrush(kPurple);
        p.drawRoundedRect(QRectF(1, 1, 6, 5), 1, 1);
        p.setBrush(kTeal);
        p.drawRoundedRect(QRectF(9, 10, 6, 5), 1, 1);
        p.setPen(QPen(kInk, 1.2));
        // The connector leaves the lower edge of the first box at y = 6 and meets the left edge of
        // the second at x = 9, at half its height.
        p.drawLine(QPointF(4, 6), QPointF(4, 12.5));
        p.drawLine(QPointF(4, 12.5), QPointF(9, 12.5));
        break;
    case Glyph::Bell:
        Poly(p, {QPointF(8, 1.5), QPointF(12, 4.5), QPointF(12.5, 10), QPointF(14.5, 12.5), QPointF(1.5, 12.5),
                 QPointF(3.5, 10), QPointF(4, 4.5)},
             kAmber, kAmber.darker(160));
        p.setBrush(kAmber.darker(140));
        p.drawEllipse(QRectF(6.5, 12.5, 3, 3));
        break;
    case Glyph::Gauge:
        p.setPen(QPen(kInk, 1));
        p.setBrush(kPaper);
        p.drawChord(QRectF(1, 3, 14, 14), 0, 180 * 16);
        p.setPen(QPen(kRed, 1.8, Qt::SolidLine, Qt::RoundCap));
        // The needle starts at (8, 10), the centre of both the dial and the green arc, which spans
        // 120 to 180 degrees at the left end of the scale.
        p.drawLine(QPointF(8, 10), QPointF(12, 5.5));
        p.setPen(QPen(kGreen, 2));
        p.drawArc(QRectF(2.5, 4.5, 11, 11), 120 * 16, 60 * 16);
        break;
    case Glyph::Eye:
        p.setPen(QPen(kInk, 1));
        p.setBrush(kPaper);
        p.drawEllipse(QRectF(1, 4, 14, 8));
        p.setBrush(kBlue);
        // Has the same centre as the eye's outline, (8, 8).
        p.drawEllipse(QRectF(5.5, 5.5, 5, 5));
        break;
    case Glyph::Screen:
        p.setPen(QPen(kInk, 1));
        p.setBrush(QColor(0x30, 0x3a, 0x48));
        p.drawRoundedRect(QRectF(1, 2, 14, 9.5), 1, 1);
        p.setPen(QPen(kGreen, 1.2));
        p.drawPolyline(QPolygonF({QPointF(2.5, 8), QPointF(5, 8), QPointF(6.5, 4.5), QPointF(8.5, 10),
                                  QPointF(10, 7), QPointF(13.5, 7)}));
        p.setPen(QPen(kInk, 1.5));
        p.drawLine(QPointF(5, 14), QPointF(11, 14));
        break;
    case Glyph::Sliders:
        p.setPen(QPen(kInk, 1));
        for (int i = 0; i < 3; ++i)
            p.drawLine(QPointF(3 + i * 5, 1.5), QPointF(3 + i * 5, 14.5));
        p.setBrush(kAmber);
        // The rails lie at 3, 8 and 13, and each handle is 3 wide and begins 1.5 to the left of
        // its rail.
        p.drawRect(QRectF(1.5, 9, 3, 3));
        p.drawRect(QRectF(6.5, 3, 3, 3));
        p.drawRect(QRectF(11.5, 7, 3, 3));
        break;
    case Glyph::Gateway:
        p.setPen(QPen(kInk, 1));
        p.setBrush(QColor(0xc7, 0xcf, 0xd9));
        p.drawRoundedRect(QRectF(1.5, 5.5, 13, 5), 1, 1);
        Poly(p, {QPointF(4, 1), QPointF(7, 4), QPointF(1, 4)}, kGreen, kGreen);
        Poly(p, {QPointF(12, 15), QPointF(15, 12), QPointF(9, 12)}, kBlue, kBlue);
        break;
    case Glyph::Antenna:
        p.setPen(QPen(kInk, 1.4));
        p.drawLine(QPointF(8, 6), QPointF(8, 15));
        p.drawLine(QPointF(4, 15), QPointF(12, 15));
        p.setPen(QPen(kTeal, 1.4));
        p.setBrush(Qt::NoBrush);
        // Both arcs have their centre at (8, 5.5) and are symmetric about the vertical: 30 to 150
        // degrees and 40 to 140.
        p.drawArc(QRectF(4, 1.5, 8, 8), 30 * 16, 120 * 16);
        p.drawArc(QRectF(1, -1.5, 14, 14), 40 * 16, 100 * 16);
        p.setBrush(kTeal);
        p.drawEllipse(QRectF(6.5, 4.5, 3, 3));
        break;
    case Glyph::Stamp:
        p.setPen(QPen(kInk, 1));
        p.setBrush(kPurple);
        p.drawRect(QRectF(5.5, 1.5, 5, 6));
        p.drawRoundedRect(QRectF(1.5, 7.5, 13, 4), 1, 1);
        p.setBrush(kPurple.lighter(140));
        p.drawRect(QRectF(2.5, 12.5, 11, 2));
        break;
    case Glyph::Download:
        p.setPen(QPen(kInk, 1.2));
        p.drawLine(QPointF(2, 14), QPointF(14, 14));
        Poly(p, {QPointF(6, 1.5), QPointF(10, 1.5), QPointF(10, 7), QPointF(13, 7), QPointF(8, 12.5),
                 QPointF(3, 7), QPointF(6, 7)},
             kGreen, kGreen.darker(150));
        break;
    case Glyph::Wrench:
        p.setPen(QPen(QColor(0x6d, 0x77, 0x85), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(3.5, 12.5), QPointF(10, 6));
        p.setPen(QPen(QColor(0x6d, 0x77, 0x85), 1));
        p.setBrush(QColor(0x9a, 0xa3, 0xb0));
        p.drawEllipse(QRectF(8.5, 1.5, 6, 6));
        p.setBrush(Qt::white);
        // Opens the jaw by covering part of the round head, so it has to come last.
        p.drawRect(QRectF(11, 1, 2.5, 3));
        break;
    case Glyph::Clipboard:
        p.setPen(QPen(kInk, 1));
        p.setBrush(QColor(0xc9, 0xa2, 0x72));
        p.drawRoundedRect(QRectF(2.5, 2, 11, 13.5), 1, 1);
        p.setBrush(kPaper);
        p.drawRect(QRectF(4, 4, 8, 10));
        p.setBrush(QColor(0x8a, 0x93, 0xa0));
        p.drawRect(QRectF(5.5, 0.5, 5, 3));
        Lines(p, 5, 11, 7, 3, 2.2);
        break;
    case Glyph::Clock:
        p.setPen(QPen(kInk, 1));
        p.setBrush(kPaper);
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        p.setPen(QPen(kBlue, 1.6, Qt::SolidLine, Qt::RoundCap));
        // Both hands start at the centre of the face.
        p.drawLine(QPointF(8, 8), QPointF(8, 4));
        p.drawLine(QPointF(8, 8), QPointF(11, 9.5));
        break;
    case Glyph::Arrows:
        Poly(p, {QPointF(1, 4), QPointF(10, 4), QPointF(10, 1.5), QPointF(14.5, 5.5), QPointF(10, 9.5),
                 QPointF(10, 7), QPointF(1, 7)},
             kPurple, kPurple.darker(150));
        // The second arrow goes down to y = 16 and is laid out for navigation icons.
        Poly(p, {QPointF(15, 11), QPointF(6, 11), QPointF(6, 8.5), QPointF(1.5, 12.5), QPointF(6, 16),
                 QPointF(6, 14), QPointF(15, 14)},
             kTeal, kTeal.darker(150));
        break;
    case Glyph::Sigma:
        // The miter join keeps the corners of the open line pointed.
        p.setPen(QPen(kPurple, 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF({QPointF(12.5, 3), QPointF(3.5, 3), QPointF(8.5, 8), QPointF(3.5, 13),
                                  QPointF(12.5, 13)}));
        break;
    case Glyph::ListCheck:
        // Rows are 4.5 apart, with the strokes at 3, 7.5 and 12 and a tick before each.
        for (int i = 0; i < 3; ++i) {
            p.setPen(QPen(kGreen, 1.6, Qt::SolidLine, Qt::RoundCap));
            p.drawPolyline(QPolygonF({QPointF(1.5, 3 + i * 4.5), QPointF(3, 4.5 + i * 4.5), QPointF(5.5, 1.5 + i * 4.5)}));
            p.setPen(QPen(kInk, 1.4));
            p.drawLine(QPointF(7.5, 3 + i * 4.5), QPointF(14.5, 3 + i * 4.5));
        }
        break;
    }
}

// Looks up the glyph of a command id. The table is built by the lambda at the first call and only
// read afterwards.
Glyph GlyphOf(int id)
{
    static const std::map<int, Glyph> table = [] {
        std::map<int, Glyph> t;
        // Assigns by id, so a glyph can be given more ids in a later call, as New and Edit are for
        // the tools and reports. An id listed twice would get the later glyph.
        auto put = [&](Glyph g, std::initializer_list<int> ids) {
            for (int i : ids)
                t[i] = g;
        };
        put(Glyph::Back, {10196});
        put(Glyph::Forward, {10197});
        put(Glyph::Reload, {10191});
        put(Glyph::Save, {10192, 32851, 10296, 10385, 32852, 121, 33853, 33858, 32869, 10166, 10357, 112, 10212});
        put(Glyph::LogOff, {10193});
        put(Glyph::New, {10226, 10231, 10236, 10241, 10246, 10266, 10271, 10276, 10286, 10341, 10359, 10371, 10420,
                         10161, 32781, 32815, 32865, 33849, 33854, 10177, 32870});
        put(Glyph::Edit, {10227, 10232, 10237, 10242, 10247, 10267, 10272, 10277, 10287, 10342, 10372, 10157, 10162,
                          33836, 32816, 32866, 33850, 33855, 10178, 32858, 32843});
        put(Glyph::Delete, {10228, 10233, 10238, 10243, 10248, 10268, 10273, 10278, 10288, 10343, 10360, 10373, 10158,
                            10163, 32782, 32817, 32867, 33851, 33856, 10179, 32859});
        put(Glyph::Run, {10422, 10244, 10269, 10279, 10403, 10426, 32861, 32853, 10298, 10418});
        put(Glyph::Stop, {10423, 10234, 10380, 10500, 33846});
        put(Glyph::Pause, {10381});
        put(Glyph::Open, {10406, 10404, 10405, 10201, 10301, 10221});
        put(Glyph::Find, {32855, 10209, 109, 10411});
        put(Glyph::Goto, {10204, 33845, 10396});
        put(Glyph::Copy, {32936, 116, 10202});
        put(Glyph::Close, {32854, 10297, 113, 10222});
        put(Glyph::Reset, {10384, 32850, 120, 10165, 32868, 33852, 33857});
        put(Glyph::Info, {10414, 10159});
        put(Glyph::Refresh, {10421});
        put(Glyph::Control, {10412});
        put(Glyph::Test, {10239});
        put(Glyph::Toggle, {32790, 10164});
        put(Glyph::Select, {32940});
        put(Glyph::Clear, {33889, 10424});
        put(Glyph::Export, {33888});
        put(Glyph::Profile, {10344});
        put(Glyph::ChartMenu, {10415});
        put(Glyph::Split, {10417});
        put(Glyph::GraphMenu, {10416});
        put(Glyph::Bookmark, {10419});
        put(Glyph::Value, {33847});
        put(Glyph::KeepSort, {117});
        put(Glyph::Prev, {114});
        put(Glyph::Next, {115});
        put(Glyph::Assets, {18303});
        put(Glyph::Font, {18307});
        put(Glyph::Background, {18301});
        put(Glyph::Lock, {18302});
        put(Glyph::Print, {18306});
        put(Glyph::Link, {18308});
        // Tools: list page (New, Edit, Delete, Run) and editor pages (Reset, Save, Run).
        put(Glyph::New, {30046});
        put(Glyph::Edit, {30047});
        put(Glyph::Delete, {30048});
        put(Glyph::Run, {30049, 30039});
        put(Glyph::Reset, {30037});
        put(Glyph::Save, {30038});
        // Reports: list (New, Edit, Open, Delete, Archive, Generate), definition (Save, Reset,
        // Generate) and a shown report (Close, Print).
        put(Glyph::New, {17220});
        put(Glyph::Edit, {17221});
        put(Glyph::Open, {17223});
        put(Glyph::Delete, {17222});
        put(Glyph::Export, {17439});
        put(Glyph::Run, {20140, 17230});
        put(Glyph::Save, {17228});
        put(Glyph::Reset, {17227});
        put(Glyph::Close, {17225});
        put(Glyph::Print, {17226});
        return t;
    }();
    auto it = table.find(id);
    // An unknown id is no error; it gets the neutral Square, which HasCommandPicture reports as no
    // picture.
    return it == table.end() ? Glyph::Square : it->second;
}

// Paints a glyph at w by h logical units and dpr device pixels per unit: 16 by 15 at 2.0 makes a
// pixmap of 32 by 30 pixels.
QPixmap Render(Glyph g, int w, int h, qreal dpr)
{
    QPixmap pm(QSize(w, h) * dpr);
    // Set before the painter is opened, so that Draw can use the same coordinates at each ratio.
    pm.setDevicePixelRatio(dpr);
    // A new pixmap has undefined contents, and what the glyph leaves free must be transparent.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    Draw(p, g);
    return pm;
}

QIcon MakeIcon(Glyph g, int w, int h)
{
    QIcon icon;
    // One pixmap for normal and one for high-density screens; QIcon picks the one that fits.
    for (qreal dpr : {1.0, 2.0}) {
        QPixmap normal = Render(g, w, h, dpr);
        icon.addPixmap(normal, QIcon::Normal);
        // The hot image: slightly brighter.
        QPixmap hot = normal;
        {
            QPainter p(&hot);
            // SourceAtop paints only where the glyph already has pixels, so the background stays
            // transparent. White at alpha 40 of 255 lightens a colour by about 16 percent: a
            // channel of 42 becomes about 75.
            p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
            p.fillRect(hot.rect(), QColor(255, 255, 255, 40));
        }
        icon.addPixmap(hot, QIcon::Active);
    }
    return icon;
}

} // namespace

// Builds an icon at its first use and keeps it for the life of the program. The key is the id, not
// the glyph, so two ids with the same picture have an entry each, and unknown ids are cached as
// well.
QIcon CommandIcon(int commandId)
{
    static std::map<int, QIcon> cache;
    auto it = cache.find(commandId);
    if (it != cache.end())
        return it->second;
    QIcon icon = MakeIcon(GlyphOf(commandId), 16, 15);
    cache.emplace(commandId, icon);
    return icon;
}

bool HasCommandPicture(int commandId)
{
    // Holds as long as the table gives no id the Square itself.
    return GlyphOf(commandId) != Glyph::Square;
}

// The index is the position in the table below, from 0 for Logo to 35 for Wrench, so the order of
// the entries must follow the indexes that callers use. Adding an entry means changing both the
// array size and the range check.
QIcon NavIcon(int index)
{
    static const Glyph glyphs[36] = {
        Glyph::Logo,      Glyph::Gear,     Glyph::Person,   Glyph::Clock,     Glyph::Document, Glyph::Funnel,
        Glyph::Screen,    Glyph::Page,     Glyph::Find,     Glyph::Antenna,   Glyph::Server,   Glyph::Folder,
        Glyph::Download,  Glyph::Page,     Glyph::Flow,     Glyph::Screen,    Glyph::Clipboard, Glyph::Bell,
        Glyph::Globe,     Glyph::Gateway,  Glyph::Chain,    Glyph::Sliders,   Glyph::Eye,      Glyph::Eye,
        Glyph::LineChart, Glyph::BarChart, Glyph::Stamp,    Glyph::Page,      Glyph::Gauge,    Glyph::Bolt,
        Glyph::Page,      Glyph::Arrows,   Glyph::Page,     Glyph::Sigma,     Glyph::ListCheck, Glyph::Wrench,
    };
    static std::map<int, QIcon> cache;
    // Checked before the table is read; an index outside gives a null icon, unlike an unknown
    // command id, which gets a Square.
    if (index < 0 || index >= 36)
        return QIcon();
    auto it = cache.find(index);
    if (it != cache.end())
        return it->second;
    QIcon icon = MakeIcon(glyphs[index], 16, 16);
    cache.emplace(index, icon);
    return icon;
}

// Paints the logo separately for four sizes instead of enlarging one bitmap, which keeps its edges
// sharp. Nothing is cached, so each call paints all four again.
QIcon AppIcon()
{
    QIcon icon;
    for (int size : {16, 32, 48, 64}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        // Maps the 16 units of Draw to the pixmap: at 48 pixels the factor is 3, and the top
        // corner of the hexagon moves from (8, 1) to (24, 3).
        p.scale(size / 16.0, size / 16.0);
        Draw(p, Glyph::Logo);
        icon.addPixmap(pm);
    }
    return icon;
}

/*
 * Turns mouse positions over a fixed-pitch text strip into character indices, keeps a start/end
 * selection up to date through presses, drags and double clicks, and computes what the strip
 * paints and how far it scrolls. The press, move and release functions work on one SpanSelection
 * owned by the caller: the press sets start as the anchor, moves change only end, and the release
 * puts the two in order. A double click first looks for a typed token through FindTypedTokenAt and
 * falls back to the word under the mouse. The geometry functions keep no state.
 */
#include "console/logs/SpanSelection.h"

#include "common/logformat/FieldFormats.h"

#include <algorithm>
#include <string>
#include <utility>

int VisibleCharCount(int clientWidth, int firstVisible, int lineLength)
{
    // A client width of 806 gives 100 characters; with 120 in the line and 50 scrolled off, 70
    // remain. The outer max gives 0 once the line is scrolled past its end.
    const int v = (clientWidth - 6) / kCharWidth;
    return std::max(0, std::min(v, lineLength - firstVisible));
}

int CharIndexAt(int firstVisible, int x)
{
    // Division truncates toward zero, so x from -3 to 11 gives firstVisible. The result is not
    // clamped to the line.
    return firstVisible + (x - kStripTextX) / kCharWidth;
}

SpanPaint PaintSpan(int a, int b, int firstVisible, int visible)
{
    SpanPaint paint;
    if (a > b) std::swap(a, b);
    const int last = firstVisible + visible;
    // Both ends count as visible, so an empty span exactly at either edge still gets its mark.
    if (b < firstVisible || a > last) return paint;
    a = std::clamp(a, firstVisible, last);
    b = std::clamp(b, firstVisible, last);
    paint.visible = true;
    if (a == b) {
        // The mark straddles the boundary between two characters: the boundary lies at 8 * k + 4,
        // the mark covers 8 * k + 2 to 8 * k + 6.
        paint.x = kCharWidth * (a - firstVisible) + 2;
        paint.width = 4;
    } else {
        paint.x = kCharWidth * (a - firstVisible) + kStripTextX;
        paint.width = kCharWidth * (b - a);
    }
    return paint;
}

int ScrollTo(ScrollCode code, int position, int thumb)
{
    switch (code) {
    case ScrollCode::LineLeft: position -= kScrollLine; break;
    case ScrollCode::LineRight: position += kScrollLine; break;
    case ScrollCode::PageLeft: position -= kScrollPage; break;
    case ScrollCode::PageRight: position += kScrollPage; break;
    case ScrollCode::ThumbTrack:
    case ScrollCode::ThumbPosition: position = thumb; break;
    case ScrollCode::LeftEdge: position = 0; break;
    case ScrollCode::RightEdge: position = kScrollMax; break;
    case ScrollCode::EndScroll: break;
    }
    // The clamp serves every case: a page right from 5500 gives 6012, cut to 5632.
    return std::clamp(position, 0, kScrollMax);
}

void SelectionMouseDown(SpanSelection& sel, int i, bool shiftOrCtrl)
{
    if (!shiftOrCtrl) {
        sel.start = sel.end = i;
        return;
    }
    if (sel.Empty()) {
        sel.start = i;
        sel.end = i + 1;
    } else if (i > sel.start) {
        // The end moves even for a click inside the span: [10, 20) with i = 14 becomes [10, 15). A
        // click at or before start moves start instead.
        sel.end = i + 1;
    } else {
        sel.start = i;
    }
}

void SelectionMouseMove(SpanSelection& sel, int i)
{
    // Start stays as the anchor, so end may fall below it during a drag; Low() and High() give the
    // ends in order.
    sel.end = i > sel.start ? i + 1 : i;
}

void SelectionMouseUp(SpanSelection& sel, int i, int x, bool shiftOrCtrl)
{
    if (x < 0) return;
    // Dragged to the left, the released span is the one shown while dragging:
    // from the character under the mouse to the pressed one, excluded.
    if (!shiftOrCtrl) sel.end = i >= sel.start ? i + 1 : i;
    if (sel.end < sel.start) std::swap(sel.start, sel.end);
}

namespace {

bool isAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isTokenSeparator(char c) { return c == ' ' || c == '-' || c == '.' || c == '/' || c == ':' || c == '_'; }
// Bytes from 0x80 up are text (UTF-8 or Latin-1 letters): word bytes.
// The joiners of key=value pairs (';', ',') end a word too.
bool isWordByte(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u >= 33 && c != ';' && c != ',';
}

// A byte of a key's name.
bool isKeyNameByte(char c)
{
    return isAlnum(c) || c == '_' || c == '-' || c == '.' || static_cast<unsigned char>(c) >= 0x80;
}

// In the word line[a .. b), a click at i after the '=' of "key=value" lands
// on the key's value: where that value begins, else a.
int valueStartAfterKey(std::string_view line, int a, int i)
{
    // The search begins left of the click, so a click on the key or on the '=' keeps the whole
    // word. In "user=bob", a click on index 6 finds the '=' at 4 and returns 5.
    for (int e = i - 1; e > a; --e) {
        if (line[static_cast<size_t>(e)] != '=') continue;
        for (int k = a; k < e; ++k)
            if (!isKeyNameByte(line[static_cast<size_t>(k)])) return a;
        return e + 1;
    }
    return a;
}

using Scanner = int (*)(const char*, int, const char**);
// Order matters: at each start position the first scanner whose match covers the click wins, and
// the plain number is tried last.
constexpr Scanner kTokenScanners[] = {scanIpV4,      scanTimeAmPm,  scanDateDMonY, scanDateMonDY,
                                      scanDateYMonD, scanTimeStamp, scanDateYmd,   scanDateMdy,
                                      scanDateDmy,   scanDateTimeCompact, scanTimeHms, scanDecimal};

}  // namespace

bool FindTypedTokenAt(std::string_view view, int i, int* start, int* length)
{
    const int n = static_cast<int>(view.size());
    if (i < 0 || i >= n) return false;
    const std::string line(view);  // NUL-terminated for the scanners
    int s = i;
    char kind = 0;
    // Walks back at most 12 bytes over letters, digits and a single kind of separator. In "at
    // 12:34:56" with i = 7 the ':' fixes the kind, so the space stops the walk at 3.
    while (s > 0 && i - s < 12) {
        const char c = line[static_cast<size_t>(s - 1)];
        if (isAlnum(c)) {
            --s;
        } else if (isTokenSeparator(c) && (kind == 0 || kind == c)) {
            kind = c;
            --s;
        } else {
            break;
        }
    }
    for (int c = s; c <= i; ++c) {
        // The window ends 15 bytes past the click whatever the start c, or at the end of the line.
        const int window = std::min(i - c + 15, n - c);
        if (window <= 0) continue;
        for (Scanner scan : kTokenScanners) {
            const char* found = nullptr;
            const int len = scan(line.c_str() + c, window, &found);
            if (len <= 0 || found == nullptr) continue;
            const int p = static_cast<int>(found - line.c_str());
            // The upper bound is inclusive, so a click on the character just after a token still
            // picks it.
            if (p <= i && i <= p + len) {
                *start = p;
                *length = len;
                return true;
            }
        }
    }
    return false;
}

void SelectionDoubleClick(SpanSelection& sel, std::string_view line, int i, bool shiftOrCtrl)
{
    int p = 0, len = 0;
    if (FindTypedTokenAt(line, i, &p, &len)) {
        if (!shiftOrCtrl) {
            sel.start = p;
            sel.end = p + len;
        } else {
            // With a modifier only the side facing the click grows: [20, 30) and a token 8..13
            // clicked at 10 give [8, 30).
            if (i + 1 < sel.start) sel.start = p;
            if (sel.end < i) sel.end = p + len;
        }
        return;
    }
    const int n = static_cast<int>(line.size());
    // A double click on a separator or outside the line leaves the selection as it was.
    if (i < 0 || i >= n || !isWordByte(line[static_cast<size_t>(i)])) return;
    int a = i, b = i + 1;
    while (a > 0 && isWordByte(line[static_cast<size_t>(a - 1)])) --a;
    while (b < n && isWordByte(line[static_cast<size_t>(b)])) ++b;
    a = valueStartAfterKey(line, a, i);
    if (!shiftOrCtrl) {
        sel.start = a;
        sel.end = b;
    } else {
        if (a < sel.start) sel.start = a;
        if (b > sel.end) sel.end = b;
    }
}

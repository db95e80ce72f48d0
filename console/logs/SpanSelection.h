#pragma once
// The picked line's span selection and its strip: the rules by which mouse
// presses, drags, releases and double clicks select characters of the sample
// line, the token search of a double click (date, time, address, number or
// word), the geometry of the strip (one character every 8 pixels from x = 4)
// and its horizontal scrolling. Pure functions over small records; no state
// shared between threads.

#include <array>
#include <cstdint>
#include <string_view>

// Start and end (exclusive) of the selection in the picked line; equal: none.
struct SpanSelection {
    int start = 0;
    int end = 0;
    bool Empty() const { return start == end; }
    void Clear() { start = end = 0; }
    // The ends in order.
    int Low() const { return start < end ? start : end; }
    int High() const { return start < end ? end : start; }
};

// The eight field colours (RGB); field n is drawn in colour n mod 8.
struct Rgb {
    int r, g, b;
};
inline constexpr std::array<Rgb, 8> kFieldColours = {{{255, 255, 0},
                                                       {128, 255, 128},
                                                       {0, 255, 255},
                                                       {255, 0, 255},
                                                       {192, 192, 192},
                                                       {1, 190, 162},
                                                       {255, 160, 160},
                                                       {255, 64, 80}}};
inline constexpr Rgb kSelectionColour = {160, 160, 255};
inline constexpr Rgb kStripTextColour = {0, 0, 80};
inline constexpr Rgb kStripBandColour = {0, 32, 96};
inline constexpr Rgb kFocusColour = {128, 128, 255};
inline const Rgb& FieldColour(int field) { return kFieldColours[static_cast<size_t>(field % 8)]; }

// ---- strip geometry -------------------------------------------------------------
inline constexpr int kCharWidth = 8;
inline constexpr int kStripTextX = 4;
inline constexpr int kStripHeight = 20;
inline constexpr int kScrollRange = 6144;     // pixels
inline constexpr int kScrollPage = 512;
inline constexpr int kScrollLine = 8;
inline constexpr int kScrollMax = kScrollRange - kScrollPage;  // 5632

// Characters visible in a strip of that client width from the first visible
// character on, cut to the characters left in a line of lineLength.
int VisibleCharCount(int clientWidth, int firstVisible, int lineLength);
// Index of the character under x (first visible index plus (x - 4) / 8).
int CharIndexAt(int firstVisible, int x);

// Where a span [a, b) in a strip showing characters [first, first + visible]
// is painted: nothing, a 4-pixel mark (empty span) or a rectangle.
struct SpanPaint {
    bool visible = false;
    int x = 0;
    int width = 0;
};
SpanPaint PaintSpan(int a, int b, int firstVisible, int visible);

// Scroll bar notifications.
enum class ScrollCode { LineLeft, LineRight, PageLeft, PageRight, ThumbTrack, ThumbPosition, LeftEdge, RightEdge, EndScroll };
// The new scroll position in pixels, clamped to 0..5632.
int ScrollTo(ScrollCode code, int position, int thumb);

// ---- mouse -------------------------------------------------------------------------
// Button down at character index i.
void SelectionMouseDown(SpanSelection& sel, int i, bool shiftOrCtrl);
// Move while selecting, at the clamped index i.
void SelectionMouseMove(SpanSelection& sel, int i);
// Button up at the clamped index i (x is the raw mouse x: negative does nothing).
void SelectionMouseUp(SpanSelection& sel, int i, int x, bool shiftOrCtrl);

// A typed token (IPv4 address, time, date, time stamp, number) covering i:
// its start and length; false when none.
bool FindTypedTokenAt(std::string_view line, int i, int* start, int* length);
// Double click at i: the token, else the word of bytes from 33 up other than ';'.
void SelectionDoubleClick(SpanSelection& sel, std::string_view line, int i, bool shiftOrCtrl);

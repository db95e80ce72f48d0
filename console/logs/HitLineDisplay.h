#pragma once
// How the hit-line list draws one row: the line's text as shown and the spans
// its field marks cover, in character columns. Pure functions; thread-safe.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct HitLineRgb {
    uint8_t r, g, b;
};

// Field n of a log format is marked in colour n mod 8.
inline constexpr HitLineRgb kFieldMarkColours[8] = {
    {255, 255, 0}, {128, 255, 128}, {0, 255, 255}, {255, 0, 255},
    {192, 192, 192}, {1, 190, 162}, {255, 160, 160}, {255, 64, 80},
};
inline constexpr HitLineRgb kEvenRowColour = {255, 255, 255};
inline constexpr HitLineRgb kOddRowColour = {240, 240, 240};
inline constexpr HitLineRgb kLineNumberColour = {0, 128, 0};
// The field that failed an unmatched line: hatched and framed in this colour,
// unlike any field's mark.
inline constexpr HitLineRgb kFailedFieldColour = {204, 0, 0};

struct HitLineMarkSpan {
    int32_t column = 0;   // first column covered
    int32_t width = 0;    // columns covered
    int32_t colour = 0;   // 0 to 7
};

struct HitLineDisplay {
    std::string text;                     // UTF-8, line end dropped, tabs expanded
    std::vector<HitLineMarkSpan> marks;   // in the columns of `text`
    // The field that failed the line (0-based; -1 none) and where it was
    // sought, in columns (its colour unused).
    int32_t failedField = -1;
    HitLineMarkSpan failed;
    bool cut = false;   // the line was read in part: `text` ends with CutLineNote
};

// Lays out a source line and its record: bytes are shown as UTF-8 when they are
// valid UTF-8, else as Latin-1; tabs expand to stops every 8 columns; other
// control bytes (NUL among them) are written '#' and three octal digits; a mark at
// byte position s of length l covers the columns of those bytes after expansion,
// and so does the place of the field that failed the line.
// `lineLength` is the line's length in its source: when it is longer than
// `line` (a long line read in part), the text ends with CutLineNote.
HitLineDisplay LayoutHitLine(std::string_view line, std::string_view record, int64_t lineLength = -1);

// What follows the shown part of a line read in part: " … [line cut: 16,384
// of 5,368,709,121 bytes shown]".
std::string CutLineNote(int64_t shown, int64_t length);
// What a row shows in place of a line its log no longer holds (the log shrank,
// or was replaced, after the run read it).
std::string MissingLineNote();
// `n` in decimal, grouped by thousands ("5,368,709,121").
std::string GroupedNumber(int64_t n);

// What the list tells of the field that failed a line: its number from 1
// and `field`, the run's text of it ("\"Date\" (dd MMM yyyy)") when it has one.
std::string FailedFieldText(int32_t failedField, const std::string& field);

#pragma once
// Colours as the configuration stores them (COLORREF, 0x00BBGGRR) and the
// 40 named colours of the colour picker's palette. Plain values: thread-safe.
// Widgets convert to QColor only at their Qt boundary (ui/ColourRefQt.h).

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class SettingsStore;

using COLORREF = std::uint32_t;

// The "automatic" colour: no explicit colour, the picker shows its default.
inline constexpr COLORREF kAutomaticColour = 0xFF000000u;
// The palette's "no choice" value (mouse released outside every cell and box).
inline constexpr COLORREF kNoColour = 0xFFFFFFFFu;

// Builds a COLORREF from its red, green and blue parts (each cut to 0..255).
constexpr COLORREF MakeColourRef(int red, int green, int blue)
{
    return static_cast<COLORREF>(red & 0xFF) | (static_cast<COLORREF>(green & 0xFF) << 8)
         | (static_cast<COLORREF>(blue & 0xFF) << 16);
}
constexpr int RedOf(COLORREF c) { return static_cast<int>(c & 0xFF); }
constexpr int GreenOf(COLORREF c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int BlueOf(COLORREF c) { return static_cast<int>((c >> 16) & 0xFF); }

// One named colour of the palette.
struct ColourTableEntry {
    COLORREF colour;
    const char* name;
};

inline constexpr int kColourTableSize = 40;
// The palette's colours in display order (rows of eight).
extern const std::array<ColourTableEntry, kColourTableSize> ColourTable;

// Index of the first table entry with exactly this colour, -1 when none.
int FindColourInTable(COLORREF colour);

// The RGB label text as the picker keeps it: padded with blanks to at least
// three characters (its first three letters label red, green and blue).
std::string PadRgbText(const std::string& rgbText);

// "R:1 G:2 B:3" for the colour, the letters taken from the (padded) RGB text.
std::string ColourValuesText(COLORREF colour, const std::string& rgbText);

// What a combo-style picker writes beside its colour box: the default text for
// the automatic colour; the table name of a known colour (followed by the
// values text in brackets when showName is set); the values text otherwise.
std::string ColourPickerText(COLORREF colour, const std::string& defaultText, bool showName,
                             const std::string& rgbText);

// The 16 custom colours of the colour dialog that "More Colors..." opens.
inline constexpr int kCustomColourCount = 16;
using CustomColours = std::array<COLORREF, kCustomColourCount>;

// The custom colours kept as the 4-byte values "CUSTOM_COLOR_0" to
// "CUSTOM_COLOR_15" under the section of the program's user key; a missing
// value (or an empty section) gives white.
CustomColours ReadCustomColours(const SettingsStore& store, std::string_view section);
// Stores them there; false when they could not be written. An empty section
// keeps nothing (and returns true).
bool WriteCustomColours(const SettingsStore& store, std::string_view section, const CustomColours& colours);

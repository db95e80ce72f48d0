/*
 * Names colours for the picker and keeps the user's custom colours in the settings store. A
 * colour's label comes from an exact search of the table, falling back to its red, green and blue
 * values. Custom colours are read and written slot by slot under one key per section, and both
 * directions build key and value names with the same helpers, so they stay in step.
 */
#include "console/frame/ColourTable.h"

#include "common/platform/SettingsStore.h"
#include "console/frame/ProgramKey.h"

#include <cstdio>

// Keep the row count equal to kColourTableSize: a missing row still compiles and leaves a black
// entry with a null name.
const std::array<ColourTableEntry, kColourTableSize> ColourTable = {{
    {MakeColourRef(0, 0, 0), "Black"},
    {MakeColourRef(165, 42, 0), "Brown"},
    {MakeColourRef(0, 64, 64), "Dark Olive Green"},
    {MakeColourRef(0, 85, 0), "Dark Green"},
    {MakeColourRef(0, 0, 94), "Dark Teal"},
    {MakeColourRef(0, 0, 139), "Dark blue"},
    {MakeColourRef(75, 0, 130), "Indigo"},
    {MakeColourRef(40, 40, 40), "Dark grey"},
    {MakeColourRef(139, 0, 0), "Dark red"},
    {MakeColourRef(255, 104, 32), "Orange"},
    {MakeColourRef(139, 139, 0), "Dark yellow"},
    {MakeColourRef(0, 147, 0), "Green"},
    {MakeColourRef(56, 142, 142), "Teal"},
    {MakeColourRef(0, 0, 255), "Blue"},
    {MakeColourRef(123, 123, 192), "Blue-grey"},
    {MakeColourRef(102, 102, 102), "Grey - 40"},
    {MakeColourRef(255, 0, 0), "Red"},
    {MakeColourRef(255, 173, 91), "Light orange"},
    {MakeColourRef(50, 205, 50), "Lime"},
    {MakeColourRef(60, 179, 113), "Sea green"},
    {MakeColourRef(127, 255, 212), "Aqua"},
    {MakeColourRef(125, 158, 192), "Light blue"},
    {MakeColourRef(128, 0, 128), "Violet"},
    {MakeColourRef(128, 128, 128), "Grey - 50"},
    {MakeColourRef(255, 192, 203), "Pink"},
    {MakeColourRef(255, 215, 0), "Gold"},
    {MakeColourRef(255, 255, 0), "Yellow"},
    {MakeColourRef(0, 255, 0), "Bright green"},
    {MakeColourRef(64, 224, 208), "Turquoise"},
    {MakeColourRef(192, 255, 255), "Skyblue"},
    {MakeColourRef(72, 0, 72), "Plum"},
    {MakeColourRef(192, 192, 192), "Light grey"},
    {MakeColourRef(255, 228, 225), "Rose"},
    {MakeColourRef(210, 180, 140), "Tan"},
    {MakeColourRef(255, 255, 224), "Light yellow"},
    {MakeColourRef(152, 251, 152), "Pale green "},
    {MakeColourRef(175, 238, 238), "Pale turquoise"},
    {MakeColourRef(104, 131, 139), "Pale blue"},
    {MakeColourRef(230, 230, 250), "Lavender"},
    {MakeColourRef(255, 255, 255), "White"},
}};

int FindColourInTable(COLORREF colour)
{
    // Compares all 32 bits, so kAutomaticColour (0xFF000000) does not match Black (0).
    for (int i = 0; i < kColourTableSize; ++i)
        if (ColourTable[static_cast<std::size_t>(i)].colour == colour)
            return i;
    return -1;
}

std::string PadRgbText(const std::string& rgbText)
{
    std::string padded = rgbText;
    // "RG" becomes "RG ", so callers can index letters 0 to 2; longer text is kept whole.
    if (padded.size() < 3)
        padded.append(3 - padded.size(), ' ');
    return padded;
}

std::string ColourValuesText(COLORREF colour, const std::string& rgbText)
{
    const std::string letters = PadRgbText(rgbText);
    char buffer[64];
    // Each part is masked to 0..255, so the longest result, such as "R:255 G:255 B:255", has 17
    // characters and fits the buffer.
    std::snprintf(buffer, sizeof buffer, "%c:%d %c:%d %c:%d", letters[0], RedOf(colour), letters[1],
                  GreenOf(colour), letters[2], BlueOf(colour));
    return buffer;
}

std::string ColourPickerText(COLORREF colour, const std::string& defaultText, bool showName,
                             const std::string& rgbText)
{
    // Must come before the search: the automatic colour is not in the table and would otherwise be
    // shown as zero values.
    if (colour == kAutomaticColour)
        return defaultText;
    const int index = FindColourInTable(colour);
    if (index < 0)
        return ColourValuesText(colour, rgbText);
    std::string text = ColourTable[static_cast<std::size_t>(index)].name;
    // With "RGB" as label text, 0x000000FF gives "Red (R:255 G:0 B:0)".
    if (showName)
        text += " (" + ColourValuesText(colour, rgbText) + ")";
    return text;
}

namespace {

std::string CustomColoursKey(std::string_view section)
{
    return std::string(kProgramKeyPath) + "\\" + std::string(section);
}

std::string CustomColourName(int index)
{
    return "CUSTOM_COLOR_" + std::to_string(index);
}

} // namespace

CustomColours ReadCustomColours(const SettingsStore& store, std::string_view section)
{
    CustomColours colours;
    // White goes in first, so a slot whose value is missing keeps it while the other slots are
    // still read.
    colours.fill(MakeColourRef(255, 255, 255));
    if (section.empty())
        return colours;
    const std::string key = CustomColoursKey(section);
    for (int i = 0; i < kCustomColourCount; ++i) {
        if (const auto value = store.readDword(SettingsHive::User, key, CustomColourName(i)))
            colours[static_cast<std::size_t>(i)] = *value;
    }
    return colours;
}

bool WriteCustomColours(const SettingsStore& store, std::string_view section, const CustomColours& colours)
{
    if (section.empty())
        return true;
    const auto key = store.createKey(SettingsHive::User, CustomColoursKey(section));
    if (!key)
        return false;
    bool written = true;
    // The write stands left of && so that it runs even after a failure: if slot 3 fails, slots 4
    // to 15 are still written and the result stays false.
    for (int i = 0; i < kCustomColourCount; ++i)
        written = key->writeDword(CustomColourName(i), colours[static_cast<std::size_t>(i)]) && written;
    return written;
}

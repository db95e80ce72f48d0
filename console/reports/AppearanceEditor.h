#pragma once
// What the Appearance Settings dialog edits: a working copy of a report's nine
// text fonts and two backgrounds, the item being edited, the clamps of size and
// angle, and the fonts a report may use (the scalable families that
// fontconfig lists, each with the base name of its regular file). Not
// thread-safe; one per dialog.

#include "console/reports/ReportDefinition.h"

#include <map>
#include <optional>
#include <string>

// The row texts of the nine items, in AppearanceItem order.
extern const char* const kAppearanceItemNames[kAppearanceItems];

class AppearanceEditor {
public:
    AppearanceSettings settings;
    int selected = kPageHeader;

    // Whether the item has an angle (X Axis, Y Axis, Data Labels).
    static bool HasAngle(int item);
    // "B" when bold, then "I" when italic.
    static std::string StyleText(const FontSetting& font);
    // A colour in the pickers' order (0x00BBGGRR) as the stored 0xRRGGBB, and back.
    static int32_t FromColorRef(uint32_t colorRef);
    static uint32_t ToColorRef(int32_t rgb);

    FontSetting& Font() { return settings.fonts[static_cast<size_t>(selected)]; }

    // Size typed: an empty text gives 0; a value of 0 or less becomes 1, 100 or more 99. Returns
    // the text the edit must show instead, or nothing when it may stay.
    std::optional<std::string> SetSize(const std::string& text);
    // Angle typed: bounds 0 and 180.
    std::optional<std::string> SetAngle(const std::string& text);
    // A face chosen from `fonts`: the selected item takes the face and its file.
    void SetFace(const std::string& face, const std::map<std::string, std::string>& fonts);
};

// The scalable font families installed (face name -> base name of the regular file, such as
// "DejaVuSans.ttf"), sorted by face. Empty when fontconfig lists nothing.
std::map<std::string, std::string> ListReportFonts();

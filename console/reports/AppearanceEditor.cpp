/*
 * Applies typed or picked font values to the item being edited and lists the fonts to pick from.
 * SetSize, SetAngle and SetFace write through Font(), so `selected` must name the item before they
 * are called. SetFace looks up the font file in a map of the form that ListReportFonts returns.
 */
#include "console/reports/AppearanceEditor.h"

#include <fontconfig/fontconfig.h>

#include <charconv>
#include <cstdlib>
#include <filesystem>

const char* const kAppearanceItemNames[kAppearanceItems] = {
    "Page Header", "Page Footer", "Title", "X Axis", "Y Axis", "Data Labels", "Table Header", "Table Content",
    "Note Content",
};

namespace {

// The text read as a decimal integer (optional sign, digits up to the first other character).
long long ReadNumber(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    long long value = 0;
    const char* begin = text.data() + i;
    const char* end = text.data() + text.size();
    if (begin < end && *begin == '+')
        ++begin;
    auto [ptr, ec] = std::from_chars(begin, end, value);
    if (ec == std::errc::result_out_of_range)
        return *begin == '-' ? -1 : 1LL << 40;
    return ec == std::errc() ? value : 0;
}

} // namespace

bool AppearanceEditor::HasAngle(int item)
{
    return item == kXAxis || item == kYAxis || item == kDataLabels;
}

std::string AppearanceEditor::StyleText(const FontSetting& font)
{
    return std::string(font.bold ? "B" : "") + (font.italic ? "I" : "");
}

int32_t AppearanceEditor::FromColorRef(uint32_t c)
{
    // Swaps the lowest and third bytes, keeps the middle one and drops the top one: 0x0000FF
    // becomes 0xFF0000. ToColorRef makes the same swap, so the two undo each other for 24-bit
    // colours.
    return static_cast<int32_t>(((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF));
}

uint32_t AppearanceEditor::ToColorRef(int32_t rgb)
{
    const auto c = static_cast<uint32_t>(rgb);
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

std::optional<std::string> AppearanceEditor::SetSize(const std::string& text)
{
    // A value of 0 or less becomes 1; 100 or more becomes 99.
    const long long value = ReadNumber(text);
    // An empty text also reads as 0 but is let through, so an edit being cleared stays empty
    // instead of jumping to 1.
    if (!text.empty() && value <= 0) {
        Font().size = 1;
        return "1";
    }
    if (value >= 100) {
        Font().size = 99;
        return "99";
    }
    Font().size = static_cast<int32_t>(value);
    return std::nullopt;
}

std::optional<std::string> AppearanceEditor::SetAngle(const std::string& text)
{
    const long long value = ReadNumber(text);
    // Unlike a size, an angle of 0 is valid, so just negative values are replaced.
    if (!text.empty() && value < 0) {
        Font().angle = 0;
        return "0";
    }
    if (value > 180) {
        Font().angle = 180;
        return "180";
    }
    Font().angle = static_cast<int32_t>(value);
    return std::nullopt;
}

void AppearanceEditor::SetFace(const std::string& face, const std::map<std::string, std::string>& fonts)
{
    Font().name = face;
    // A face that is not in the map changes the name and leaves the file as it was.
    if (const auto it = fonts.find(face); it != fonts.end())
        Font().file = it->second;
}

std::map<std::string, std::string> ListReportFonts()
{
    std::map<std::string, std::string> fonts;
    std::map<std::string, int> rank;   // how regular the file kept for a face is (lower is better)
    FcPattern* pattern = FcPatternCreate();
    // Limits the list to scalable fonts, which leaves bitmap fonts out.
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // The patterns returned carry just these properties, so any other property read below must be
    // added here.
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_WEIGHT, FC_SLANT, nullptr);
    FcFontSet* set = FcFontList(nullptr, pattern, objects);
    if (set) {
        for (int i = 0; i < set->nfont; ++i) {
            FcChar8* family = nullptr;
            FcChar8* file = nullptr;
            // The strings belong to the font set; they are copied into std::string before the set
            // is destroyed.
            if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) != FcResultMatch ||
                FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch)
                continue;
            // These defaults stay in force when a font does not state the property, so it counts
            // as regular and upright.
            int weight = FC_WEIGHT_REGULAR;
            int slant = FC_SLANT_ROMAN;
            FcPatternGetInteger(set->fonts[i], FC_WEIGHT, 0, &weight);
            FcPatternGetInteger(set->fonts[i], FC_SLANT, 0, &slant);
            // The slant penalty outweighs any weight difference, so an upright bold file beats a
            // regular italic one.
            const int score = std::abs(weight - FC_WEIGHT_REGULAR) + (slant == FC_SLANT_ROMAN ? 0 : 1000);
            const std::string face(reinterpret_cast<const char*>(family));
            const auto it = rank.find(face);
            // On equal scores the file listed first is kept.
            if (it != rank.end() && it->second <= score)
                continue;
            rank[face] = score;
            fonts[face] = std::filesystem::path(reinterpret_cast<const char*>(file)).filename().string();
        }
        FcFontSetDestroy(set);
    }
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return fonts;
}

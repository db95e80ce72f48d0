/*
 * Turns typed interval texts into checked intervals, cuts a range into coloured parts, and edits
 * the pie lists by row number. ReadInterval in Split mode yields the kind of bounds that AutoSplit
 * takes, and IntervalRowTexts renders such intervals for display. They share one convention: a
 * maximum of -1 means the interval is open upwards.
 */
#include "console/reports/AdvancedSettings.h"

#include <algorithm>
#include <charconv>
#include <filesystem>

namespace {

// The leading integer of a text (0 when none).
int32_t IntegerOf(const std::string& text)
{
    // Leading spaces and one plus sign are skipped here because from_chars accepts neither.
    // Trailing characters are ignored, so " 12px" gives 12, while a number too large for 32 bits
    // gives 0.
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    const char* begin = text.data() + i;
    const char* end = text.data() + text.size();
    if (begin < end && *begin == '+')
        ++begin;
    int32_t value = 0;
    auto [ptr, ec] = std::from_chars(begin, end, value);
    return ec == std::errc() ? value : 0;
}

// Symbol of each split part by position. The nine entries match the upper limit of the split
// number in AutoSplit, so raising that limit needs more entries here.
constexpr int kSplitSymbols[9] = {6, 12, 11, 9, 15, 13, 0, 1, 2};

} // namespace

std::optional<SubdivInterval> ReadInterval(const IntervalInput& in, std::string& error, std::string& field)
{
    if (in.minimum.empty()) {
        error = "Please enter a minimum for the interval";
        field = "minimum";
        return std::nullopt;
    }
    SubdivInterval s;
    s.minimum = IntegerOf(in.minimum);
    // An empty maximum is set just below the minimum so that the next test turns it into -1. A
    // typed maximum under the minimum ends the same way: 10 and 5 give an open interval from 10.
    s.maximum = in.maximum.empty() ? s.minimum - 1 : IntegerOf(in.maximum);
    if (s.maximum < s.minimum)
        s.maximum = -1;
    // Bounds alone are enough for a split, since AutoSplit sets symbol, size and colours for each
    // part itself.
    if (in.mode == IntervalInput::Mode::Split)
        return s;
    if (in.mode == IntervalInput::Mode::Image) {
        s.isImage = true;
        if (in.imageFile.empty()) {
            error = "Please enter a source image";
            field = "image";
            return std::nullopt;
        }
        s.imageFile = in.imageFile;
        return s;
    }
    if (in.symbolName.empty() || SymbolIndex(in.symbolName) < 0) {
        error = "Please choose a symbol type";
        field = "symbol";
        return std::nullopt;
    }
    s.symbol = SymbolIndex(in.symbolName);
    if (in.size.empty()) {
        error = "Please enter a symbol size";
        field = "size";
        return std::nullopt;
    }
    s.symbolSize = IntegerOf(in.size);
    // A size without leading digits reads as 0 and is refused here too.
    if (s.symbolSize <= 0) {
        error = "Symbol size must be > 0";
        field = "size";
        return std::nullopt;
    }
    s.edgeColor = in.edge;
    s.fillColor = in.fill;
    return s;
}

void SortIntervals(std::vector<SubdivInterval>& intervals)
{
    std::stable_sort(intervals.begin(), intervals.end(), [](const SubdivInterval& a, const SubdivInterval& b) {
        return a.minimum != b.minimum ? a.minimum < b.minimum : a.maximum < b.maximum;
    });
}

std::optional<std::vector<SubdivInterval>> AutoSplit(const SubdivInterval& bounds, const std::string& splits,
                                                     std::string& error)
{
    if (bounds.maximum == -1) {
        error = "Please enter a valid maximum value for an autosplit";
        return std::nullopt;
    }
    // Text that is not a number reads as 0 and is refused by the range test.
    const int n = IntegerOf(splits);
    if (n < 2 || n > 9) {
        error = "Please enter a split number between 2 and 9";
        return std::nullopt;
    }
    const float minimum = static_cast<float>(bounds.minimum);
    // Neighbouring parts share a bound after truncation: 0 to 100 in 3 parts has a step of 33.33
    // and gives 0-33, 33-66 and 66-100. The last part takes the given maximum itself, so rounding
    // cannot cut the range short.
    const float step = (static_cast<float>(bounds.maximum) - minimum) / static_cast<float>(n);
    const int c = n / 2;
    std::vector<SubdivInterval> out;
    for (int i = 0; i < n; ++i) {
        SubdivInterval s;
        const float low = static_cast<float>(i) * step + minimum;
        s.minimum = static_cast<int32_t>(low);
        s.maximum = i == n - 1 ? bounds.maximum : static_cast<int32_t>(step + low);
        s.symbol = kSplitSymbols[i];
        s.symbolSize = 10;
        s.fillColor = kTransparent;
        int red = 0, green = 0, blue = 0;
        // The first half runs from green towards blue, the rest from blue to red. With 5 parts, c
        // is 2: part 0 is pure green, part 2 pure blue and part 4 pure red.
        if (i < c) {
            blue = 255 * i / c;
            green = 255 - blue;
        } else {
            // With 2 parts the divisor n - c - 1 would be 0, so the second part is made red
            // directly.
            const int m = n < 3 ? 255 : (255 * i - 255 * c) / (n - c - 1);
            red = m;
            blue = 255 - m;
        }
        s.edgeColor = red * 65536 + green * 256 + blue;
        out.push_back(s);
    }
    return out;
}

std::vector<std::string> IntervalRowTexts(const SubdivInterval& s)
{
    std::vector<std::string> t(7);
    // An open maximum (-1) takes the first form: a minimum of 50 shows "> 50".
    t[0] = s.maximum <= 0 ? "> " + std::to_string(s.minimum)
                          : std::to_string(s.minimum) + "-" + std::to_string(s.maximum);
    t[1] = s.isImage ? "Image" : "Symbol";
    if (s.isImage) {
        t[2] = std::filesystem::path(s.imageFile).stem().string();
    } else {
        t[3] = SymbolName(s.symbol);
        t[4] = std::to_string(s.symbolSize);
        t[5] = s.edgeColor == kTransparent ? "Transp." : "";
        t[6] = s.fillColor == kTransparent ? "Transp." : "";
    }
    return t;
}

int PieSettingsEditor::RemoveColors(const std::vector<int>& rows)
{
    if (rows.empty())
        return -1;
    std::vector<int> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    // Erasing from the highest row down keeps the lower row numbers valid.
    for (auto it = sorted.rbegin(); it != sorted.rend(); ++it)
        if (*it >= 0 && static_cast<size_t>(*it) < colors.size())
            colors.erase(colors.begin() + *it);
    const int last = sorted.back();
    // Selects the row that moved into the gap, or the new last row: removing rows 1 and 2 of five
    // colours selects row 2.
    return colors.empty() ? -1 : std::min(last, static_cast<int>(colors.size()) - 1);
}

void PieSettingsEditor::AddSector(const std::string& text)
{
    // The set ignores a number it already holds.
    if (!text.empty())
        sectors.insert(IntegerOf(text));
}

int PieSettingsEditor::RemoveSectors(const std::vector<int>& rows)
{
    if (rows.empty())
        return -1;
    // Row numbers follow the ascending order of the set. This copy keeps row and number matched
    // while sectors are erased, so the order of the rows does not matter.
    const std::vector<int32_t> shown(sectors.begin(), sectors.end());
    int last = -1;
    for (int row : rows)
        if (row >= 0 && static_cast<size_t>(row) < shown.size()) {
            sectors.erase(shown[static_cast<size_t>(row)]);
            last = std::max(last, row);
        }
    return sectors.empty() ? -1 : std::min(last, static_cast<int>(sectors.size()) - 1);
}

#pragma once
// What the advanced settings dialogs of Bubble, Multi Symbol Line and Pie
// items edit, without widgets: interval lists (read from the typed texts,
// automatic splits, order, row texts) and the pie colour and detached-sector
// lists. Not thread-safe; one per dialog.

#include "console/reports/ReportCharts.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

// The transparent colour of an interval.
inline constexpr int32_t kTransparent = static_cast<int32_t>(0xFF000000u);

// The controls of an interval as typed.
struct IntervalInput {
    enum class Mode { Symbol, Image, Split };
    Mode mode = Mode::Symbol;
    std::string minimum, maximum;
    std::string imageFile;
    std::string symbolName;   // empty: none selected
    std::string size;
    int32_t edge = 0x00CD00;        // 0xRRGGBB or kTransparent
    int32_t fill = kTransparent;
};

// Reads an interval: nullopt with `error` set to the message (and `field` to the control to
// focus: "minimum", "image", "symbol", "size") when refused. In Split mode only the bounds are read.
std::optional<SubdivInterval> ReadInterval(const IntervalInput& in, std::string& error, std::string& field);

// Sorts by minimum, then maximum, keeping equal intervals in their order.
void SortIntervals(std::vector<SubdivInterval>& intervals);

// The split intervals of [minimum, maximum] in `splits` parts: nullopt with `error` set when the
// maximum is open or the split number is outside 2..9.
std::optional<std::vector<SubdivInterval>> AutoSplit(const SubdivInterval& bounds, const std::string& splits,
                                                     std::string& error);

// Texts of an interval's row: Interval, Type, File, Symbol, Size, Edge, Fill.
std::vector<std::string> IntervalRowTexts(const SubdivInterval& interval);

// The pie dialog's working lists.
struct PieSettingsEditor {
    std::vector<int32_t> colors;
    std::set<int32_t> sectors;

    // Removes the colours of the rows `rows`; returns the row to select afterwards (-1 when empty).
    int RemoveColors(const std::vector<int>& rows);
    // Adds a typed sector number; nothing for an empty text.
    void AddSector(const std::string& text);
    // Removes the sectors shown in `rows`; returns the row to select afterwards.
    int RemoveSectors(const std::vector<int>& rows);
};

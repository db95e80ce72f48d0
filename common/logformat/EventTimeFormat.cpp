/*
 * Reduces a strftime format to the conversions a log can fill, and works out what the times of two
 * logs hold when shown together. eventTimeFormat first splits the format into conversions and
 * literal runs, marking the conversions to keep, and then rebuilds the text from those marks. The
 * split has to finish first, because a literal run is judged by the pieces on both sides of it.
 */
#include "common/logformat/EventTimeFormat.h"

#include <algorithm>
#include <cstring>
#include <vector>

EventTimeHolds eventTimeHoldsJoined(EventTimeHolds a, EventTimeHolds b)
{
    auto date = [](EventTimeHolds h) { return h == EventTimeHolds::DateAndTime || h == EventTimeHolds::DateOnly; };
    auto time = [](EventTimeHolds h) { return h == EventTimeHolds::DateAndTime || h == EventTimeHolds::TimeOnly; };
    // A date in one log and a time of day in the other join to DateAndTime, though neither log
    // holds both.
    const bool d = date(a) || date(b), t = time(a) || time(b);
    if (d)
        return t ? EventTimeHolds::DateAndTime : EventTimeHolds::DateOnly;
    return t ? EventTimeHolds::TimeOnly : EventTimeHolds::Nothing;
}

std::string eventTimeFormat(std::string_view format, EventTimeHolds holds)
{
    if (holds == EventTimeHolds::DateAndTime)
        return std::string(format);
    if (holds == EventTimeHolds::Nothing)
        return {};
    // The format as conversions and the literal runs between them.
    struct Piece {
        std::string_view text;
        bool conversion = false;
        bool kept = false;
    };
    std::vector<Piece> pieces;
    for (size_t i = 0; i < format.size();) {
        if (format[i] == '%' && i + 1 < format.size()) {
            size_t end = i + 1;
            // Modifiers stand between the percent sign and the letter, so %-d is judged by its d
            // and copied whole.
            while (end < format.size() && (format[end] == 'E' || format[end] == 'O' || format[end] == '-'))
                ++end;
            const char c = end < format.size() ? format[end] : '%';
            end = std::min(end + 1, format.size());
            const bool time = std::strchr("HIklMSpPrRTXsz", c) != nullptr;
            const bool date = std::strchr("aAbBhcdDeFgGjmuUVwWxyYC", c) != nullptr;
            // %c and %s each cover date and time at once, so neither fits a log that holds just
            // one of them; %% stands for plain text and stays.
            const bool kept = c == '%' || (holds == EventTimeHolds::DateOnly ? date && c != 'c'
                                                                              : time && c != 's');
            pieces.push_back({format.substr(i, end - i), true, kept});
            i = end;
        } else {
            const size_t next = format.find('%', i + 1);
            const size_t end = next == std::string_view::npos ? format.size() : next;
            pieces.push_back({format.substr(i, end - i), false, false});
            i = end;
        }
    }
    std::string out;
    bool dropped = false;   // a conversion left out since the last one kept
    for (size_t p = 0; p < pieces.size(); ++p) {
        const Piece& piece = pieces[p];
        if (piece.conversion) {
            if (!piece.kept) {
                dropped = true;
                continue;
            }
            // One space stands in for all that was left out: "%Y %H:%M %d" for DateOnly becomes
            // "%Y %d".
            if (dropped && !out.empty() && out.back() != ' ')
                out += ' ';
            dropped = false;
            out += piece.text;
            continue;
        }
        // Literal text: kept between two kept conversions (or at an end next to one).
        const bool before = p == 0 || pieces[p - 1].kept;
        const bool after = p + 1 == pieces.size() || pieces[p + 1].kept;
        const bool anyBefore = !out.empty();
        if (before && after && (anyBefore || p == 0) && !dropped)
            out += piece.text;
    }
    // Nothing of what the log holds: no literal text alone either.
    bool any = false;
    for (const Piece& piece : pieces)
        any = any || (piece.conversion && piece.kept && piece.text != "%%");
    return any ? out : std::string();
}

/*
 * Turns a fixed-width build date into the short version text; a date that fails the layout, month
 * or range checks gives the "?" text instead.
 */
#include "console/frame/AboutVersion.h"

#include <array>
#include <charconv>

namespace {

// Blanks are skipped by hand because from_chars does not skip them. The whole text must be used
// up, so " 5" gives 5 but "5x" fails; a minus sign passes, which leaves the range to the caller.
bool ParseNumber(std::string_view text, int& out)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    if (text.empty())
        return false;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && p == text.data() + text.size();
}

} // namespace

std::string AboutVersionText(std::string_view buildDate)
{
    static constexpr std::array<std::string_view, 12> months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::string failed = "Tessaron version: ?";
    // "Mmm dd yyyy" (the compiler's date form pads a one-digit day with a blank).
    if (buildDate.size() != 11 || buildDate[3] != ' ' || buildDate[6] != ' ')
        return failed;
    int month = -1;
    for (size_t i = 0; i < months.size(); ++i)
        if (buildDate.substr(0, 3) == months[i])
            month = static_cast<int>(i);
    int day = 0;
    int year = 0;
    if (month < 0 || !ParseNumber(buildDate.substr(4, 2), day) || !ParseNumber(buildDate.substr(7, 4), year) ||
        day < 1 || day > 31 || year < 2000)
        return failed;
    // "Jan  5 2012" has month index 0, day 5 and year 2012, and so ends in "12A5".
    std::string out = "Tessaron version ";
    out += std::to_string(year - 2000);
    out += static_cast<char>('A' + month);
    out += std::to_string(day);
    return out;
}

/*
 * Reduces a help topic to its section name; text after '#' is returned uncut.
 */
#include "console/frame/HelpAnchor.h"

std::string HelpAnchor(std::string_view topic)
{
    if (const size_t mark = topic.find('#'); mark != std::string_view::npos)
        return std::string(topic.substr(mark + 1));
    if (topic.ends_with(".htm"))
        topic.remove_suffix(4);
    return std::string(topic);
}

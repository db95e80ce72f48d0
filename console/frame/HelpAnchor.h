#pragma once
// The section of the help page (html/help/Tessaron.htm) that a dialog's help topic opens.

#include <string>
#include <string_view>

// "filtersdefine3.htm" opens the section "filtersdefine3"; a topic that names a section inside
// a page ("collectors4.htm#Collectorcontrol") opens that section; a bare name ("Graphedit")
// is the section itself.
std::string HelpAnchor(std::string_view topic);

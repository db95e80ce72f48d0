#pragma once
// Version text of the About box, made from the build date ("Dec 15 2005"
// gives "Tessaron version 5L15"). Stateless.

#include <string>
#include <string_view>

// "Tessaron version %d%c%d" (year - 2000, month letter from 'A', day), or
// "Tessaron version: ?" when the date text cannot be read.
std::string AboutVersionText(std::string_view buildDate);

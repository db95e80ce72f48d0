#pragma once
// The column comparison of SortListCtrl. Stateless; thread-safe.

#include <string_view>

// Order of two cell texts: negative when the row of `a` goes first; ascending
// when `direction` is nonzero, descending when it is zero. Text columns compare
// without regard to ASCII case; numeric columns compare the texts' leading
// integers (smaller numbers first when ascending).
int CompareListTexts(std::string_view a, std::string_view b, int direction, bool numeric);

// The leading integer of a text as the C library's atoi reads it (blanks, an
// optional sign, digits); 0 when there is none; clamped to the int range.
int LeadingInteger(std::string_view text);

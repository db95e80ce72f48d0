#pragma once
// The Predefined Fields dialog's rules without widgets: what each mode enables
// and ticks, its explanatory text, the entries of its lists and the reading of
// a separator entry into a character. Pure functions; thread-safe.

#include "common/logformat/PredefinedFields.h"

#include <string>
#include <string_view>
#include <vector>

struct PredefinedModeState {
    bool wordSeparatorsEnabled = true;
    bool fieldSeparatorEnabled = false;
    bool delimitersEnabled = false;
    bool mandatory = true;
    bool recognitionEnabled = false;
    const char* text = "";
};

// The controls of a mode (PREDEF_TYPE, PREDEF_SEPARATOR, PREDEF_DELIMITER).
PredefinedModeState PredefinedModeControls(int mode);

const std::vector<std::string>& FieldSeparatorEntries();   // ";", ":", ",", "Space", "Tab"
const std::vector<std::string>& LeftDelimiterEntries();    // "=", ":", ";", "Space", "Tab"
const std::vector<std::string>& RightDelimiterEntries();   // "Space", "Tab", "=", ":", ";"
const std::vector<std::string>& WordSeparatorEntries();    // " ;", " ;:,"

// "Space" a blank, "Tab" a tab, any other text its first character, "" 0.
char PredefinedEntryChar(std::string_view entry);
// The entry shown for a proposed field separator (";", ":", "," or "Tab").
std::string PredefinedSeparatorEntry(char c);

/*
 * Holds the fixed choices of the dialog: which controls a mode switches on, the list entries, and
 * the translation between an entry and its character. PredefinedModeControls starts from the
 * defaults of PredefinedModeState and changes just what differs, so a new default there reaches
 * the modes that don't set it.
 */
#include "console/filters/PredefinedFieldsModel.h"

PredefinedModeState PredefinedModeControls(int mode)
{
    PredefinedModeState s;
    switch (mode) {
    case PREDEF_SEPARATOR:
        s.fieldSeparatorEnabled = true;
        s.mandatory = false;
        s.recognitionEnabled = true;
        s.text = "Use  this mode to create a log filter based on fields located by the defined separator character.";
        break;
    case PREDEF_DELIMITER:
        s.delimitersEnabled = true;
        s.recognitionEnabled = true;
        s.text = "Use  this mode to create a log filter based on typed fields (date, time, IP...etc) prefixed by labels. "
                 "Only one delimiter can be used.\nThe default word separators are : Blank, Tab and \";\". ";
        break;
    // PREDEF_TYPE and any unknown mode end here and keep the default controls.
    default:
        s.text = "Use  this mode to create a log filter based on typed fields (date, time, IP...etc) located by word "
                 "offset, prefix and suffix .\nThe default word separators are : Blank, Tab and \";\". ";
        break;
    }
    return s;
}

const std::vector<std::string>& FieldSeparatorEntries()
{
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    static const std::vector<std::string> e = {";", ":", ",", "Space", "Tab"};
    return e;
}
const std::vector<std::string>& LeftDelimiterEntries()
{
    static const std::vector<std::string> e = {"=", ":", ";", "Space", "Tab"};
    return e;
}
const std::vector<std::string>& RightDelimiterEntries()
{
    static const std::vector<std::string> e = {"Space", "Tab", "=", ":", ";"};
    return e;
}
const std::vector<std::string>& WordSeparatorEntries()
{
    static const std::vector<std::string> e = {" ;", " ;:,"};
    return e;
}

char PredefinedEntryChar(std::string_view entry)
{
    // The two words must be tested before the first character is taken, or "Space" would give 'S'
    // and "Tab" 'T'.
    if (entry == "Space") return ' ';
    if (entry == "Tab") return '\t';
    return entry.empty() ? '\0' : entry[0];
}

std::string PredefinedSeparatorEntry(char c)
{
    if (c == '\t') return "Tab";
    return std::string(1, c);
}

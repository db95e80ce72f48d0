#pragma once
// Escapes for the text that report pages take from logs, names and settings,
// and the report's date and time texts. Thread-safe (the time locale is cached per thread).

#include <ctime>
#include <string>
#include <string_view>

// HTML text of report pages: "&" "&amp;", '"' "&quot;", "<" "&lt;", ">" "&gt;",
// a blank "&nbsp;", CR removed, LF "<br>", the other control bytes but the tab (ESC, BEL,
// NUL...) written "#ooo" as the collector writes them ("#033"); an empty result is "&nbsp;".
std::string EscapeHtml(std::string_view text);

// Text inside an attribute quoted with ' or ": &, <, >, ", ' as entities; CR and
// LF kept as character references so that they survive the attribute; the other control
// bytes but the tab written "#ooo" (a NUL "#000").
std::string EscapeHtmlAttribute(std::string_view text);

// Text inside a script string literal (either quote): backslash, both quotes,
// "<", ">", "&", CR, LF and the other control bytes as \xHH or \uHHHH escapes,
// so that the string can neither end early nor close the script element.
// Bytes from 0x80 up are kept (UTF-8 text).
std::string EscapeScriptString(std::string_view text);

// Text inside a CSS string quoted with ' (font names): everything but letters,
// digits, blank, '-', '_' and '.' as a CSS escape "\HHHHHH ".
std::string EscapeCssString(std::string_view text);

// A value for report.ini: CR and LF become blanks, NUL is dropped.
std::string IniSafeValue(std::string_view text);

// Replaces every occurrence of `key` in `text` by `value`.
void ReplaceAll(std::string& text, std::string_view key, std::string_view value);

// The date and time of report pages in the user's time locale (LC_ALL, else LC_TIME, else
// LANG, read from the environment at each call): the date as strftime's "%x", the time as
// "%X", each at most 31 bytes. Under the C or POSIX locale (or a locale the system does not
// know) the date is "dd/MM/yyyy" and the time "HH:MM:SS".
std::string FormatLocalDate(const std::tm& tm);
std::string FormatLocalTime(const std::tm& tm);
// Kind 0 the time, 1 the date, 2 date, a blank and time, 3 time, a blank and date; of `when`
// in local time.
std::string FormatLocalDateTime(std::time_t when, int kind);

// "yyyy/MM/dd", a blank and the user's time (as above) of `when` in local time (the
// "last_modif" of a definition, the "last_gen" of report.ini).
std::string FormatGenerationStamp(std::time_t when);

#pragma once
// The one rule for the names a user gives to things (fields, filters, jobs,
// collectors…), shared by the dialogs that ask for a name and by the builders
// that make names from a log line. Pure functions, thread-safe.

#include <string_view>

// True for a character allowed in names: digits, letters A-Z a-z, blank, ! ' ( ) + , - . ; = [ ] _ { }
// and the Latin-1 bytes 0xB0, 0xE0, 0xE7, 0xE8, 0xE9, 0xEA.
bool IsNameChar(char c);

// What is wrong with a name, first fault first.
enum class NameFault {
    None,
    Empty,          // nothing typed
    LeadingBlank,   // starts with a blank
    InvalidChar,    // a character that is not a name character
    ListSeparator,  // ',' or ';': names are kept in lists separated by these
};

// The kinds of names, each with the characters its editor accepts.
enum class NameKind {
    General,   // IsNameChar: what CheckNameField accepts (collectors, equipment, filters, jobs…)
    Entry,     // letters A-Z a-z, digits, blank, '-', '_', '=' and à ç è é: queries, alert
               // actions and user functions
    Alert,     // letters A-Z a-z, digits, blank, # ( ) - < = > @ [ ] _ { } and
               // à â ç è é ê ë î ô ù û: alerts
};

// True when the character of Latin-1 code `c` (an accented letter as its one byte) is one that
// names of `kind` may hold.
bool IsNameCharOf(NameKind kind, unsigned char c);

// Length of the name character of `kind` that starts at `i`: 2 for an accented name character
// in UTF-8 (as typed in the GUI), 1 for any other name character (the accented ones
// also as single Latin-1 bytes, as older files hold them), 0 when none starts there.
std::size_t NameCharLength(std::string_view text, std::size_t i, NameKind kind = NameKind::General);

// True when `text` is not empty and holds only name characters of `kind` (read as
// NameCharLength reads them).
bool IsNameText(std::string_view text, NameKind kind);

// The first fault of `name`, or NameFault::None for a valid name.
NameFault CheckName(std::string_view name);

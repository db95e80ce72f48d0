/*
 * Decides whether text can serve as a name, from a table of accepted characters for each kind of
 * name. NameCharLength reads one character, in UTF-8 or as a Latin-1 byte, and looks it up;
 * IsNameText and CheckName step through the text by the lengths it returns and stop at the first
 * 0.
 */
#include "common/platform/NameCheck.h"

bool IsNameChar(char c)
{
    // Where char is signed, 0xE9 would be negative and match none of the cases below.
    auto u = static_cast<unsigned char>(c);
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
        return true;
    switch (u) {
    case ' ': case '!': case '\'': case '(': case ')': case '+': case ',': case '-': case '.':
    case ';': case '=': case '[': case ']': case '_': case '{': case '}':
    case 0xB0: case 0xE0: case 0xE7: case 0xE8: case 0xE9: case 0xEA:
        return true;
    default:
        return false;
    }
}

bool IsNameCharOf(NameKind kind, unsigned char c)
{
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    switch (kind) {
    case NameKind::General:
        return IsNameChar(static_cast<char>(c));
    case NameKind::Entry:
        switch (c) {
        case ' ': case '-': case '_': case '=':
        case 0xE0: case 0xE7: case 0xE8: case 0xE9:
            return true;
        default:
            return alnum;
        }
    case NameKind::Alert:
        switch (c) {
        case ' ': case '#': case '(': case ')': case '-': case '<': case '=': case '>': case '@':
        case '[': case ']': case '_': case '{': case '}':
        case 0xE0: case 0xE2: case 0xE7: case 0xE8: case 0xE9: case 0xEA: case 0xEB: case 0xEE:
        case 0xF4: case 0xF9: case 0xFB:
            return true;
        default:
            return alnum;
        }
    }
    return false;
}

std::size_t NameCharLength(std::string_view text, std::size_t i, NameKind kind)
{
    if (i >= text.size()) return 0;
    if (i + 1 < text.size()) {
        auto lead = static_cast<unsigned char>(text[i]);
        auto next = static_cast<unsigned char>(text[i + 1]);
        // Leads 0xC2 and 0xC3 cover U+0080 to U+00FF, so the code point fits the one-byte tables:
        // C3 A9 gives (3 << 6) | 0x29 = 0xE9.
        if ((lead == 0xC2 || lead == 0xC3) && (next & 0xC0) == 0x80) {
            unsigned codePoint = ((lead & 0x1Fu) << 6) | (next & 0x3Fu);
            if (IsNameCharOf(kind, static_cast<unsigned char>(codePoint))) return 2;
        }
    }
    // Plain ASCII and lone Latin-1 bytes end here, as does a pair refused above; its lead byte is
    // in no table, so the result is then 0.
    return IsNameCharOf(kind, static_cast<unsigned char>(text[i])) ? 1 : 0;
}

bool IsNameText(std::string_view text, NameKind kind)
{
    if (text.empty()) return false;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = NameCharLength(text, i, kind);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

NameFault CheckName(std::string_view name)
{
    if (name.empty()) return NameFault::Empty;
    if (name.front() == ' ') return NameFault::LeadingBlank;
    for (std::size_t i = 0; i < name.size();) {
        const std::size_t n = NameCharLength(name, i);
        if (n == 0) return NameFault::InvalidChar;
        i += n;
    }
    // Both separators are in the general table and pass the loop, hence this separate search. It
    // comes last, so "a,*" reports InvalidChar.
    if (name.find_first_of(",;") != std::string_view::npos) return NameFault::ListSeparator;
    return NameFault::None;
}

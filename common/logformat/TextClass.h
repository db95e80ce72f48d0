#pragma once
// Byte classes shared by the scanners, the splitter and the editor helpers.
// Pure functions, thread-safe.

#include <cstdint>

namespace logformat_text {

// A blank: a byte whose unsigned value is below 33 (control characters and
// the space). Bytes from 0x80 up are text (UTF-8 or Latin-1 letters), so
// they are word bytes, never blanks.
inline bool isBlank(char c) { return static_cast<unsigned char>(c) < 33; }
// A control byte that cuts a value where it stands: one below 0x20 other than
// the tab, which logs use to separate columns. A word ends at it like at any
// blank, but the text shown to a person reads on past it.
inline bool isCuttingControl(char c) { return static_cast<unsigned char>(c) < 0x20 && c != '\t'; }
// Whether a byte can be a word separator: bytes from 0x80 up never are (a
// separator among them would cut UTF-8 letters in the middle).
inline bool canSeparate(char c) { return static_cast<unsigned char>(c) < 0x80; }
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }
inline bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The month (1-12) whose three-letter lower-case name ("jan" .. "dec") starts
// at t, compared without regard to ASCII case; 0 when none. Reads t[0..2].
// Setting bit 5 of a byte makes a letter lower case and makes no other byte
// a letter, so the three bytes with that bit set are the lower-case name.
constexpr uint32_t monthKey(char a, char b, char c)
{
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) | static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16;
}

inline __attribute__((always_inline)) int monthAt(const char* t)
{
    switch (monthKey(t[0], t[1], t[2]) | 0x202020u) {
    case monthKey('j', 'a', 'n'): return 1;
    case monthKey('f', 'e', 'b'): return 2;
    case monthKey('m', 'a', 'r'): return 3;
    case monthKey('a', 'p', 'r'): return 4;
    case monthKey('m', 'a', 'y'): return 5;
    case monthKey('j', 'u', 'n'): return 6;
    case monthKey('j', 'u', 'l'): return 7;
    case monthKey('a', 'u', 'g'): return 8;
    case monthKey('s', 'e', 'p'): return 9;
    case monthKey('o', 'c', 't'): return 10;
    case monthKey('n', 'o', 'v'): return 11;
    case monthKey('d', 'e', 'c'): return 12;
    default: return 0;
    }
}

// Length of a fixed-size text member (stops at the member's end when the
// text fills it without a terminator).
template <int N>
inline int memberLength(const char (&text)[N])
{
    int n = 0;
    while (n < N && text[n] != '\0') ++n;
    return n;
}

}  // namespace logformat_text

#pragma once
// Byte classes shared by the scanners, the splitter and the editor helpers.
// Pure functions, thread-safe.

#include <cstdint>

namespace logformat_text {

// A blank: a byte whose value read as a signed 8-bit number is below 33
// (control characters, the space and every byte from 0x80 up).
inline bool isBlank(char c) { return static_cast<signed char>(c) < 33; }
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }
inline bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
inline char toLowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// The month (1-12) whose three-letter lower-case name ("jan" .. "dec") starts
// at t, compared without regard to ASCII case; 0 when none. Reads t[0..2].
inline int monthAt(const char* t)
{
    const char a = toLowerAscii(t[0]), b = toLowerAscii(t[1]), c = toLowerAscii(t[2]);
    switch (a) {
    case 'j':
        if (b == 'a' && c == 'n') return 1;
        if (b == 'u' && c == 'n') return 6;
        if (b == 'u' && c == 'l') return 7;
        return 0;
    case 'f': return (b == 'e' && c == 'b') ? 2 : 0;
    case 'm':
        if (b == 'a' && c == 'r') return 3;
        if (b == 'a' && c == 'y') return 5;
        return 0;
    case 'a':
        if (b == 'p' && c == 'r') return 4;
        if (b == 'u' && c == 'g') return 8;
        return 0;
    case 's': return (b == 'e' && c == 'p') ? 9 : 0;
    case 'o': return (b == 'c' && c == 't') ? 10 : 0;
    case 'n': return (b == 'o' && c == 'v') ? 11 : 0;
    case 'd': return (b == 'e' && c == 'c') ? 12 : 0;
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

#pragma once
#include <string>
#include <string_view>
#include <vector>

// Proposing a field format for a token of a sample line (the definition
// editor's guess), and two small text helpers of the editor. Thread-safe.

// The format proposed for the token: 0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 13, 14 or
// 15. Trailing blanks, then leading blanks and double quotes are dropped first.
int guessFieldFormat(const char* token, int length);

// Recognisers: each accepts a token only when the whole token has its shape.
bool isIpV4Token(const char* token, int length);
bool isMonthDateToken(const char* token, int length);
bool isMonthDayToken(const char* token, int length);
bool isDateTimeToken(const char* token, int length);
bool isTimeAmPmToken(const char* token, int length);
bool isTimeHmsToken(const char* token, int length);
bool isDateYmdToken(const char* token, int length);
bool isDateMdyToken(const char* token, int length);
bool isDateDmyToken(const char* token, int length);
bool isDecimalToken(const char* token, int length);

// The prefix proposed for a value written after its key: the key, the line's
// text from `keyStart` (where the key begins) to `valueStart` ("size=",
// "user: "), without the byte before it. The split finds a key only where a
// key begins (the line's start, a blank, the joiner), so it never matches the
// end of a longer key ("filesize="), and it finds the key at a line's start
// as well as after the joiner.
std::string keyPrefix(std::string_view line, int keyStart, int valueStart);

// Whether one of `lines` holds `prefix` (a key) with no `suffix` after it: the
// key's value ends that line, and a field with that suffix would miss it there.
bool keyValueEndsALine(std::string_view prefix, std::string_view suffix, const std::vector<std::string>& lines);

// Copies n characters and terminates the copy (dst holds at least n + 1).
void copyCounted(char* dst, const char* src, int n);
// Number of occurrences of c in the NUL-terminated text.
int countChar(const char* text, char c);

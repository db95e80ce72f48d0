#pragma once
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

// Copies n characters and terminates the copy (dst holds at least n + 1).
void copyCounted(char* dst, const char* src, int n);
// Number of occurrences of c in the NUL-terminated text.
int countChar(const char* text, char c);

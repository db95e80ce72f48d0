#pragma once
// A plain, literal splitter for comparison with the engine's: it copies the
// rest of the line into a working buffer for every field, searches with the C
// string functions inside that copy, gives each scanner a terminated copy of
// its window, counts words from their base every time, and converts every
// date with mktime. Slow on purpose; only tests use it.
//
// Its value scanners are its own, written over terminated copies with the C
// string style, so that the engine's scanners can be compared with them.
//
// It keeps the engine's decisions that are not a matter of speed: every slot
// of the format is written for every line, 12 am/pm follow the 12-hour clock,
// an am/pm marker must follow its time, a hexadecimal value is its whole run of
// hexadecimal digits and has their number, and a NUL ends the line.

#include "common/logformat/LogFormat.h"

namespace reference {

// Same contract as applyFilter. The line buffer must hold length + 1 bytes:
// the byte after the kept length is terminated temporarily, as the splitter
// always did.
int applyFilter(const LogFormat* format, char* line, int length, ParsedLine* out);

// The value scanner of a format (the splitter's set: none for 0, 2, 11, 20,
// 21) on text[0 .. length), cut at 255 bytes and at a NUL: the length of the
// value found, its start through `start`; 0 when none, -1 for a format
// without a scanner.
int scanValue(int format, const char* text, int length, const char** start);

}  // namespace reference

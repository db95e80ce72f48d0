#pragma once
// A plain, literal splitter for comparison with the engine's: it copies the
// rest of the line into a working buffer for every field, searches with the C
// string functions inside that copy, gives each scanner a terminated copy of
// its window, counts words from their base every time, and converts every
// date with mktime. Slow on purpose; only tests use it.
//
// It keeps the engine's decisions that are not a matter of speed: every slot
// of the format is written for every line, 12 am/pm follow the 12-hour clock,
// an am/pm marker must follow its time, and a NUL ends the line.

#include "common/logformat/LogFormat.h"

namespace reference {

// Same contract as applyFilter. The line buffer must hold length + 1 bytes:
// the byte after the kept length is terminated temporarily, as the splitter
// always did.
int applyFilter(const LogFormat* format, char* line, int length, ParsedLine* out);

}  // namespace reference

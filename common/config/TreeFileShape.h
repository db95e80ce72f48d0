#pragma once
// Where a configuration tree file stops looking like one the console writes: every line of a
// whole file is a node line at the depth of the containers open above it ("\t" per level), a
// container opens with " {" and closes with "}" one level out, and the root container closes on
// the last line. The reader of the file may stop far after a missing line (a closing brace taken
// away is only noticed at the end of the file); this tells the first line that differs, which is
// where the damage is or the line just after it. Plain functions, thread-safe.

#include <string>
#include <string_view>
#include <vector>

struct TreeFileShape {
    // The first line (from 1) that differs from a whole file's shape; 0 when every line fits.
    int line = 0;
    // The text ends with containers still open (or inside a string): `line` is then the line
    // after the last one.
    bool cutShort = false;
    explicit operator bool() const { return line > 0; }
};

// Looks at `text` (the bytes of a tree file; "\r\n" or "\n" line ends) line by line.
TreeFileShape FindShapeDamage(std::string_view text);

// What a person is told of that place, for the file `path`: "<path>:<line>: ..." on one line
// with its line end; empty when the shape is whole.
std::string ShapeDamageText(const std::string& path, const TreeFileShape& shape);

// Why the file `path` holding `bytes` was not read whole, for a person: the first line that
// differs from a whole file's shape when it comes before the line where the reader stopped at what
// it expected (a closing line taken away is only noticed by the reader at the end of the file),
// followed by
// what the reader said (LoadFailureReason, DamagedCopies.h).
std::string LoadDamageReason(const std::string& path, std::string_view bytes, const std::vector<std::string>& messages);

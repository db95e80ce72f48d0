#pragma once
// The stored form of paths in the configuration: relative to the program's
// installation folder (InstallPath), written with a leading ".\" and
// backslashes (".\cfg\a.gcf"). These turn that form into a native path and a
// native path back into it. Thread-safe (no state).

#include <string>

// A path that begins with ".\" becomes `base` followed by the rest, its backslashes turned into
// '/' (".\cfg\a.gcf" with base "/opt/tess" gives "/opt/tess/cfg/a.gcf"; ".\" alone gives base).
// Any other path comes back unchanged.
std::string MakeAbsolutePath(std::string path, std::string base);

// A path that lies in `base` (equal to it, or continuing it after a '/') becomes ".\" followed by the
// rest with '/' turned into backslashes ("/opt/tess/cfg/a.gcf" gives ".\cfg\a.gcf"; "/opt/tessX/a"
// stays as it is). Paths outside `base`, an empty base, and paths whose rest holds a backslash
// (which the stored form could not give back) come back unchanged. Case matters.
std::string MakeRelativePath(std::string path, std::string base);

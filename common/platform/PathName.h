#pragma once
// The one check for names that become a path component (summaries, reports,
// charts, runs, collects, uploads, downloads, ...). Every module runs it before
// it creates or deletes anything named by a user or a peer.
// Thread-safe (no state).

#include <filesystem>
#include <optional>
#include <string_view>

enum class PathNameProblem {
    None,
    Empty,
    Separator,     // '/' or '\'
    DotName,       // "." or ".."
    ControlByte,   // a byte below 0x20, or 0x7F
    TooLong,       // more than 255 bytes
};

// What is wrong with `name` as one path component; None when it may be used.
PathNameProblem CheckPathComponent(std::string_view name);

// `folder`/`name` when the name passes CheckPathComponent and the resolved result (links
// followed) lies directly in the resolved folder; nullopt otherwise (also for a relative or
// empty folder). The result is built on the resolved folder.
std::optional<std::filesystem::path> ChildPathInFolder(const std::filesystem::path& folder, std::string_view name);

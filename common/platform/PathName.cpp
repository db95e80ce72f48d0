/*
 * Checks a name as text first, then resolves folder and child on disk, so a link inside the folder
 * cannot lead the result elsewhere.
 */
#include "common/platform/PathName.h"

namespace fs = std::filesystem;

PathNameProblem CheckPathComponent(std::string_view name)
{
    if (name.empty())
        return PathNameProblem::Empty;
    if (name == "." || name == "..")
        return PathNameProblem::DotName;
    for (char c : name) {
        auto u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\')
            return PathNameProblem::Separator;
        if (u < 0x20 || u == 0x7f)
            return PathNameProblem::ControlByte;
    }
    if (name.size() > 255)
        return PathNameProblem::TooLong;
    return PathNameProblem::None;
}

std::optional<fs::path> ChildPathInFolder(const fs::path& folder, std::string_view name)
{
    if (CheckPathComponent(name) != PathNameProblem::None || folder.empty() || !folder.is_absolute())
        return std::nullopt;
    std::error_code ec;
    fs::path realFolder = fs::weakly_canonical(folder, ec);
    if (ec)
        return std::nullopt;
    // A trailing slash leaves an empty filename: "/a/b/" becomes "/a/b" here, otherwise the parent
    // comparison below would fail. The root has no filename either and stays.
    if (!realFolder.has_filename() && realFolder != realFolder.root_path())
        realFolder = realFolder.parent_path();
    fs::path child = realFolder / fs::path(std::string(name));
    fs::path realChild = fs::weakly_canonical(child, ec);
    // An existing link is refused even when it points to a sibling, since the resolved filename
    // then differs.
    if (ec || realChild.parent_path() != realFolder || realChild.filename() != child.filename())
        return std::nullopt;
    return child;
}

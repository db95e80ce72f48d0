/*
 * Builds the message for a reference log without a file, testing the stored path before the disk.
 */
#include "console/frame/ReferenceLogFile.h"

#include "common/platform/StoredPath.h"

#include <filesystem>
#include <system_error>

std::string MissingReferenceLogFile(const std::string& name, const std::string& storedPath,
                                    const std::string& programFolder)
{
    if (storedPath.empty())
        return "The reference log \"" + name + "\" names no file in the current configuration";
    const std::string path = MakeAbsolutePath(storedPath, programFolder);
    std::error_code ec;
    // With the error code the check does not throw; a path whose status cannot be read counts as
    // not found.
    if (std::filesystem::exists(path, ec))
        return {};
    return "The file \"" + path + "\" of the reference log \"" + name + "\" is not found on disk";
}

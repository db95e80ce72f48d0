/*
 * Settles the console's four working folders from the program key and empties the results'
 * temporary folder. Each default after the first is built from a folder settled before it, so the
 * order of the reads matters.
 */
#include "console/frame/AppFolders.h"

#include "common/platform/FileOps.h"

#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

std::string JoinFolder(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    if (folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}


bool ReadRegistryPaths(ProgramKey& machineKey, const std::string& programDir, FolderPaths& out)
{
    if (!machineKey.Exists())
        return false;
    std::error_code ec;
    // A stored value is taken as it stands, with no check of its folder. Where makeFolder is set,
    // a default is created before it is tested for writing, because access fails on a missing
    // folder.
    auto take = [&](const char* name, const std::string& fallback, bool makeFolder, std::string& value) {
        if (auto v = machineKey.ReadString(name)) {
            value = *v;
            return true;
        }
        if (fallback.empty())
            return false;
        value = fallback;
        if (makeFolder && !fs::exists(value, ec) && !CreateFolderPath(value))
            return false;
        if (makeFolder && ::access(value.c_str(), W_OK) != 0)
            return false;
        return machineKey.WriteString(name, value);
    };
    FolderPaths p;
    if (!take("InstallPath", programDir, false, p.install))
        return false;
    if (!take("ConfigPath", JoinFolder(p.install, "cfg"), true, p.config))
        return false;
    if (!take("ResultPath", JoinFolder(p.install, "res"), true, p.result))
        return false;
    if (!take("RealConfigPath", JoinFolder(p.result, "tmp"), true, p.realConfig))
        return false;
    // The caller's paths change only when all four succeed, though defaults already written to the
    // key stay there after a failure.
    out = p;
    return true;
}

bool EmptyTmpFolder(const std::string& resultPath)
{
    std::error_code ec;
    fs::path result(resultPath);
    if (resultPath.empty() || !result.is_absolute())
        return false;
    // Links are resolved before the root test, so a link that leads to the root is also refused.
    fs::path canonical = fs::canonical(result, ec);
    if (ec || !fs::is_directory(canonical, ec) || canonical == canonical.root_path())
        return false;
    fs::path tmp = canonical / "tmp";
    auto st = fs::symlink_status(tmp, ec);
    if (st.type() == fs::file_type::not_found) {
        fs::create_directory(tmp, ec);
        return !ec;
    }
    if (st.type() != fs::file_type::directory)
        return false;  // a link or a file named tmp: left alone
    for (fs::directory_iterator it(tmp, ec), end; !ec && it != end; it.increment(ec)) {
        // This error code is separate from ec, so that a file that cannot be examined or removed
        // does not end the loop, which stops on ec.
        std::error_code sec;
        auto type = it->symlink_status(sec).type();
        if (sec || type == fs::file_type::directory)
            continue;  // subfolders are never entered
        fs::remove(it->path(), sec);
    }
    // Only an empty folder can be removed this way, so a subfolder or file left inside keeps tmp
    // in place, and the result is still true.
    if (fs::remove(tmp, ec) && !ec)
        fs::create_directory(tmp, ec);
    return true;
}

#pragma once
// Helpers of the file-tool tests: a scratch folder, whole-file reads and
// writes, a fresh process/Tools tree, archives written through libzip with
// entry names of any bytes, and outside programs (split, zip, zipnote, unzip)
// started from an argument vector with their standard input and output taken
// from and given to files.

#include "support/ScratchResultFolder.h"

#include "common/config/GodGlobals.h"

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>
#include <zip.h>

extern char** environ;

namespace tooltest {

namespace fs = std::filesystem;

inline std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteAll(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Runs argv with stdin from `input` and stdout into `output` (empty: inherited) in `folder`;
// the exit status, or -1 when it could not run.
inline int RunProgram(const std::vector<std::string>& argv, const fs::path& folder = {},
                      const fs::path& input = {}, const fs::path& output = {})
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!folder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    if (!input.empty())
        posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    if (!output.empty())
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// The files of a folder, sorted by name.
inline std::vector<std::string> FolderNames(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Writes the archive `zip` holding `entries` (name, data) in that order, each name taken as its
// bytes (names that zip and zipnote will not write: "a/..", control bytes, "dir/" or "/" with
// data), stored when `store` (their bytes then appear as they are in the archive), else
// deflated. False on a failure.
inline bool WriteZip(const fs::path& zip, const std::vector<std::pair<std::string, std::string>>& entries,
                     bool store = false)
{
    int code = 0;
    zip_t* archive = zip_open(zip.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive)
        return false;
    for (const auto& [name, data] : entries) {
        zip_source_t* source = zip_source_buffer(archive, data.data(), data.size(), 0);
        const zip_int64_t index = source ? zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_GUESS) : -1;
        if (index < 0) {
            zip_source_free(source);
            zip_discard(archive);
            return false;
        }
        if (store && zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0) != 0) {
            zip_discard(archive);
            return false;
        }
    }
    return zip_close(archive) == 0;
}

// The archive's own listing through libzip: each entry's name and the size it declares, in order.
inline std::vector<std::pair<std::string, uint64_t>> ZipListing(const fs::path& zip)
{
    std::vector<std::pair<std::string, uint64_t>> listing;
    int code = 0;
    zip_t* archive = zip_open(zip.c_str(), ZIP_RDONLY, &code);
    if (!archive)
        return listing;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
        if (name && zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st) == 0)
            listing.emplace_back(name, st.size);
    }
    zip_discard(archive);
    return listing;
}

// An empty process/Tools tree in g_god.
inline void ResetTools()
{
    g_god.erase("process");
}

} // namespace tooltest

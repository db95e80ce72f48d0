// What the running console last read from or wrote to each of its configuration files (the main
// file, the tree files), by a signature of the bytes: a file that holds other bytes now was
// changed by somebody else, and is kept before anything writes over it.

#include "common/config/ConfigFilesDetail.h"

#include <functional>
#include <map>
#include <mutex>

namespace fs = std::filesystem;

namespace {

std::mutex g_knownMutex;
std::map<fs::path, std::pair<size_t, size_t>> g_known;

}  // namespace

namespace confdetail {

std::pair<size_t, size_t> SignatureOf(std::string_view bytes)
{
    return {std::hash<std::string_view>{}(bytes), bytes.size()};
}

void NoteKnown(const fs::path& file, std::string_view bytes)
{
    std::lock_guard lock(g_knownMutex);
    g_known[file] = SignatureOf(bytes);
}

bool ChangedSinceKnown(const fs::path& file, std::string_view current)
{
    std::lock_guard lock(g_knownMutex);
    const auto it = g_known.find(file);
    return it != g_known.end() && it->second != SignatureOf(current);
}

void ForgetKnown()
{
    std::lock_guard lock(g_knownMutex);
    g_known.clear();
}

std::string ChangedFileNotice(const fs::path& file, const fs::path& kept)
{
    return "The configuration file \"" + file.string() +
           "\" was changed on disk since the console read or wrote it: what it held is kept as \"" + kept.string() +
           "\".";
}

}  // namespace confdetail

// The note kept beside the main file while a session started empty keeps the last whole copy
// from being replaced unasked.

#include "common/config/ConfigMainFile.h"

#include "common/platform/FileOps.h"

namespace fs = std::filesystem;

fs::path StartedEmptyNotePath(const fs::path& main)
{
    fs::path note = main;
    note += ".started-empty";
    return note;
}

bool WriteStartedEmptyNote(const fs::path& main, const fs::path& damaged)
{
    std::error_code ec;
    return AtomicReplaceFile(StartedEmptyNotePath(main), damaged.string() + "\n", ec);
}

std::optional<fs::path> ReadStartedEmptyNote(const fs::path& main)
{
    std::error_code ec;
    const fs::path note = StartedEmptyNotePath(main);
    if (fs::symlink_status(note, ec).type() == fs::file_type::not_found)
        return std::nullopt;
    const auto bytes = ReadFileBytes(note, ec);
    std::string text = bytes ? *bytes : std::string();
    if (const size_t end = text.find_first_of("\r\n"); end != std::string::npos)
        text.erase(end);
    return fs::path(text);
}

void RemoveStartedEmptyNote(const fs::path& main)
{
    std::error_code ec;
    fs::remove(StartedEmptyNotePath(main), ec);
}

#include "console/frame/LastWholeCopy.h"

#include "common/config/ConfigSet.h"
#include "common/platform/FileOps.h"

#include <system_error>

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

std::string StartedEmptyNotice(const fs::path& main, const fs::path& damaged, bool previousLoads)
{
    const fs::path previous = PreviousCopyPath(main);
    std::string text = "The configuration in use was started empty";
    if (const std::string date = FileDateText(StartedEmptyNotePath(main)); !date.empty())
        text += " on " + date;
    text += ", after \"" + main.string() + "\" did not load.\n";
    std::error_code ec;
    const bool damagedKept = !damaged.empty() && fs::is_regular_file(damaged, ec);
    if (previousLoads) {
        text += "The configuration from before it is kept in the last whole copy \"" + previous.string() + "\"";
        if (const std::string date = FileDateText(previous); !date.empty())
            text += " (saved on " + date + ")";
        if (damagedKept)
            text += " and in the damaged file \"" + damaged.string() + "\"";
        text += ". A save replaces \"" + previous.string() + "\" only after a question naming it.";
    } else if (damagedKept) {
        text += "The configuration from before it is kept only in the damaged file \"" + damaged.string() +
                "\", which does not load: repair it and load it with File > Restore > Configuration to use it again.";
    } else {
        text += "No whole copy of the configuration from before it is left.";
    }
    return text;
}

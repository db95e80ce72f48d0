/*
 * Builds the text shown at a start that tells where the configuration from before an empty start
 * is kept: in the last whole copy, the damaged copy, both or neither.
 */
#include "console/frame/LastWholeCopy.h"

#include "common/config/ConfigSet.h"
#include "common/platform/FileOps.h"

#include <system_error>

namespace fs = std::filesystem;

std::string StartedEmptyNotice(const fs::path& main, const fs::path& damaged, bool previousLoads)
{
    const fs::path previous = PreviousCopyPath(main);
    std::string text = "The configuration in use was started empty";
    // The note's file date serves as the date of the empty start; an empty date text just leaves
    // the phrase out.
    if (const std::string date = FileDateText(StartedEmptyNotePath(main)); !date.empty())
        text += " on " + date;
    text += ", after \"" + main.string() + "\" did not load.\n";
    std::error_code ec;
    // The error_code overload keeps a failed query from throwing; a file that cannot be queried
    // then counts as not kept.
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

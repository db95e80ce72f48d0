/*
 * Works out what the alert log view shows and runs its clear and export commands.
 * AlertLogScrollPosition turns a scroll request into a first index, ReadAlertLogPage fetches the
 * entries from there and AlertLogRowTexts makes their cell texts. The commands ask and report
 * through the prompt, leave the file work to AlertLog, and tell the console through callbacks that
 * may be unset.
 */
#include "console/alerts/AlertLogPager.h"

#include "common/platform/Prompt.h"
#include "common/platform/RegularFile.h"
#include "console/frame/HistoryManager.h"

#include <algorithm>

const std::array<const char*, 12> kAlertLogColumns = {
    "#", "Alert ID", "Category", "Severity", "Date", "Generator", "Source", "Line", "Event", "Trigger", "Value",
    "Action"};
const std::array<int, 12> kAlertLogColumnWidths = {50, 100, 60, 50, 130, 70, 200, 50, 200, 300, 300, 100};

int64_t AlertLogScrollPosition(AlertScroll request, int64_t p, int64_t count, int64_t rows, int64_t thumb)
{
    switch (request) {
    case AlertScroll::LineUp: return p > 0 ? p - 1 : p;
    case AlertScroll::LineDown: return p < count ? p + 1 : p;
    // With 100 entries and 10 rows, PageUp from 4 gives 0 and PageDown from 95 gives 100, the
    // position behind the last entry, where the page is empty.
    case AlertScroll::PageUp: return std::max<int64_t>(p - rows, 0);
    case AlertScroll::PageDown: return std::min<int64_t>(p + rows, count);
    case AlertScroll::Top: return 0;
    case AlertScroll::Bottom: return count;
    // Returned as it comes, without limits; ReadAlertLogPage leaves out indexes outside the log.
    case AlertScroll::Thumb: return thumb;
    case AlertScroll::Other: break;
    }
    return p;
}

std::vector<AlertLogRow> ReadAlertLogPage(const AlertLog& log, int64_t first, int64_t rows)
{
    std::vector<AlertLogRow> page;
    for (int64_t i = 0; i < rows; ++i) {
        AlertLogRow row;
        row.index = first + i;
        // An entry that cannot be read is skipped, so the page may be shorter than rows. Each row
        // carries its own index, which keeps the numbers of the others right.
        if (row.index >= 0 && log.Read(row.index, row.entry))
            page.push_back(std::move(row));
    }
    return page;
}

std::array<std::string, 12> AlertLogRowTexts(const AlertLogRow& row)
{
    const AlertLogEntry& e = row.entry;
    return {std::to_string(row.index + 1), e.alert,  e.category,
            std::to_string(e.severity),    e.date,   e.generator,
            e.source,                      std::to_string(e.lineNumber), e.line,
            e.trigger,                     e.value,  e.action};
}

bool ClearAlertLog(AlertLog& log, const AlertLogCommands& commands)
{
    if (log.GetCount() <= 0)
        return false;
    if (promptQuestion("Tessaron", "Are you sure you want to erase all alert log entries ?", PromptButtons::YesNo,
                       PROMPT_NO, PromptIcon::Warning) != PROMPT_YES)
        return false;
    if (commands.history)
        commands.history(HIST_CLEAR);
    log.Clear();
    return true;
}

bool ExportAlertLog(const AlertLog& log, const AlertLogCommands& commands)
{
    if (log.GetCount() <= 0) {
        promptMessage("Tessaron", "There is nothing to export", PromptIcon::Warning);
        return false;
    }
    const std::optional<std::string> path =
        currentPrompt().chooseSaveFile("", "All Files (*.*)|*.*||", "", "log");
    // No path ends the command quietly, without a message.
    if (!path || path->empty())
        return false;
    // A link, a folder, a pipe or a device at the name is refused, never written through.
    if (const std::string refusal = OutputNameRefusal(*path, true); !refusal.empty()) {
        promptMessage("Tessaron", "Error exporting data: " + *path + " (" + refusal + ")", PromptIcon::Error);
        return false;
    }
    if (std::string error; !log.Export(*path, &error)) {
        promptMessage("Tessaron", "Error exporting data: " + error, PromptIcon::Error);
        return false;
    }
    // Recorded only once the copy is complete, whereas ClearAlertLog records before it empties the
    // log.
    if (commands.history)
        commands.history(HIST_EXPORT);
    promptMessage("Tessaron", "Alerts log has successfully been exported to " + *path, PromptIcon::Information);
    if (commands.showLogNew)
        commands.showLogNew(*path);
    return true;
}

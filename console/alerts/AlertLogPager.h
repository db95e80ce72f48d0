#pragma once
// The paging of the alert log view: where a scroll request moves the page,
// which entries the page shows, the texts of a row, and the Clear and Export
// commands with their questions and messages (through the installed Prompt).
// Thread-safe as the shared AlertLog is; the functions keep no state.

#include "console/alerts/AlertLog.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The scroll requests of the view's scroll bar.
enum class AlertScroll { LineUp, LineDown, PageUp, PageDown, Top, Bottom, Thumb, Other };

// The first entry index shown after `request` from position `p`, with `count`
// entries and `rows` rows per page; `thumb` is the position a thumb request carries.
int64_t AlertLogScrollPosition(AlertScroll request, int64_t p, int64_t count, int64_t rows, int64_t thumb = 0);

// One row of the page: the entry's 0-based index and its fields.
struct AlertLogRow {
    int64_t index = 0;
    AlertLogEntry entry;
};

// Entries `first` .. `first` + `rows` - 1 that read successfully, in order.
std::vector<AlertLogRow> ReadAlertLogPage(const AlertLog& log, int64_t first, int64_t rows);

// The twelve column texts of a row: number (index + 1), alert, category,
// severity, date, generator, source, line number, line, trigger, value, action.
std::array<std::string, 12> AlertLogRowTexts(const AlertLogRow& row);

// The column headers and their initial widths.
extern const std::array<const char*, 12> kAlertLogColumns;
extern const std::array<int, 12> kAlertLogColumnWidths;

// What the Clear and Export commands need from the console.
struct AlertLogCommands {
    std::function<void(int action)> history;                     // module "Alerts", item "Log"
    std::function<void(const std::string& exported)> showLogNew;  // the Log New dialog with the copy as source
};

// Clear: nothing on an empty log; else asks, and on Yes records Clear and
// empties the log. True when the log was cleared.
bool ClearAlertLog(AlertLog& log, const AlertLogCommands& commands);

// Export: "There is nothing to export" on an empty log; else the save dialog
// (which confirms an overwrite), the copy, its history entry, the message and
// the Log New step; "Error exporting data" on failure. True when exported.
bool ExportAlertLog(const AlertLog& log, const AlertLogCommands& commands);

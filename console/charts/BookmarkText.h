#pragma once
// Texts of the Bookmarks dialog's item list and the export of a bookmark
// class as a graph data file. Free functions: thread-safe.

#include "common/logformat/FieldFormats.h"
#include "common/logformat/ValueCompare.h"
#include "console/charts/BookmarkStore.h"

#include <filesystem>
#include <string>
#include <vector>

// A rule operand in the notation of its graph's field: a hexadecimal field's graph (values read
// unsigned) "0x" and hexadecimal digits ("0xffffffff"), every other graph a signed decimal number.
// The Bookmark Rule dialog reads it back (readConditionOperand).
std::string RuleOperandText(int32_t word, WordOrder order = WordOrder::Signed);
// "op first", "op first AND second" (BETWEEN, NOT BETWEEN), the operands as RuleOperandText
// writes them; empty for a bookmark made by hand (value operator 0), "error" for an operator
// code that names none.
std::string RuleValueText(const BookmarkRule& rule, WordOrder order = WordOrder::Signed);
// "no range value" without a time condition; else as RuleValueText with the
// times as ctime texts of local time, without their line end. Times show
// only what `eventTimes` says the graph's log holds (see eventTimeFormat).
std::string RuleDateText(const BookmarkRule& rule, EventTimeHolds eventTimes = EventTimeHolds::DateAndTime);
// "%d/%m/%Y %H:%M:%S" of the local time, cut the same way.
std::string BookmarkDateText(int32_t time, EventTimeHolds eventTimes = EventTimeHolds::DateAndTime);
// The value word in decimal as its graph reads it (`order`: a hexadecimal field's graph
// unsigned, as the chart shows it), " " for -1.
std::string BookmarkValueText(int32_t value, WordOrder order = WordOrder::Signed);
// The cell of an item list column (0 "#", 1 "Name", 2 "Date", 3 "Value", 4 "Rule Value", 5 "Rule Date").
std::string BookmarkCellText(const BookmarkItem& item, int column,
                             EventTimeHolds eventTimes = EventTimeHolds::DateAndTime,
                             WordOrder order = WordOrder::Signed);

// Writes one record (int32 time, int32 value) per item in time order,
// replacing the file whole or not at all (a link, a folder, a pipe at its name
// is refused). False when it cannot be written; `error` (may be null) then
// receives the path and why.
bool ExportBookmarks(const BookmarkStore::Collection& items, const std::filesystem::path& file,
                     std::string* error = nullptr);

// The value operators a graph type offers: "=" and "#" for IP and String graphs, all eight otherwise.
std::vector<std::string> ValueOperatorsFor(int32_t graphType);

#pragma once
// The file of field values a person saves from a field-value list (Save Fields
// to File on a Data Mapping tab): the cells that list shows, read through the
// list's own cache, so that each value is written as the list shows it (a
// number past 32 bits with every digit, a mapped value as its label, a text
// whole where the list shows it cut). One line per distinct combination of the
// chosen cells, in the list's order (where the combination first shows);
// with "Line #" the log's line it first shows on, with "Count" the lines that
// hold it, with "Percent" their share of the list's lines, with "First Event"
// and "Last Event" the earliest and latest event of those lines. Cells are
// separated by one tab, lines end with CR LF, no header line.
// Plain C++; the cache is read from the calling thread (its pages are loaded
// one after another, so the list reads its rows again after the save).

#include "common/logformat/EventTimeFormat.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class FieldResultCache;
class RunInputs;

// The column of a choice that is the line's event time ("[Filter Event]"), which
// the list keeps beside its cells.
inline constexpr int32_t kFieldValuesEventColumn = -1;

struct FieldValuesChoice {
    // List columns of the cache (1 + the field's position), or kFieldValuesEventColumn.
    std::vector<int32_t> columns;
    // ResultGrid::kExportLineNumber, kExportResult (Count), kExportPercent, kExportFirst, kExportLast.
    int32_t options = 0;
    // What the log's event times hold (eventTimeHoldsOf the result's format): a date-only log's
    // events are written as dates, never with a time of day it does not give.
    EventTimeHolds eventTimes = EventTimeHolds::DateAndTime;
};

// The list columns of the fields named `names` (in that order): "[Filter Event]" the event
// column; a name that several fields share gives each of them; a name of no field none.
std::vector<int32_t> FieldValuesColumns(const FieldResultCache& cache, const std::vector<std::string>& names);

// The lines of the file, without their CR LF: for tests and for the writer.
std::vector<std::string> FieldValuesLines(FieldResultCache& cache, const FieldValuesChoice& choice);

// Writes the file at `path` (replaced whole once written; a link, a folder or one of `inputs`
// refused). False with `error` set when it was not written; nothing then changes at `path`.
bool WriteFieldValuesFile(FieldResultCache& cache, const FieldValuesChoice& choice, const std::filesystem::path& path,
                          std::string* error, const RunInputs* inputs = nullptr);

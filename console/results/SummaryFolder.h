#pragma once
// Saved summaries: the folder <result folder>/Summaries/<name> with a copy of
// each tuple's result file (<s>_<t>.bin), the dictionaries of the key fields
// (<s>_<f>.idx, <s>_<f>.str; "_x" before the extension when mapped) and the
// description "sum.gcf", read and written here; the saving of a shown result
// or of a capture stream's fresh result; the checked names, the existence
// test and the deletion that jobs and views call.
//
// A save never leaves a half-written folder under the summary's name: the
// files go to a hidden staging folder (".<name>.saving"), "sum.gcf" last, and
// the staging folder then takes the name's place in one rename (the old folder
// goes only after that). Functions are thread-safe as far as the file system
// is (no shared state); CheckedSummaryFolder speaks through the installed Prompt.

#include "console/results/TypedValue.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CaptureStream;
class GodNode;
class ResultGrid;
struct ResultSource;
class TupleList;

struct SummaryFieldParam {
    std::string fieldName;
    int32_t type = 0;
    std::string path;
    int32_t fieldId = 0;
    std::string fixedValue = " ";   // a Fixed String field's text
};

struct SummaryTupleParam {
    std::string tuplePath;
    int32_t nbLine = 0;
    std::vector<int32_t> fieldsIdx;
    std::string functionName = "COUNT";
    std::vector<TypedValue> parameters;
};

// The content of "sum.gcf". A key missing from a read file keeps its default.
struct SummaryDescription {
    int32_t nbField = 0;
    int32_t viewIndex = 0;
    int32_t filterIndex = 1;
    std::string srcName;
    std::string filterName;
    std::string comment;
    bool isMapped = false;
    // What the event times of its results hold of the log ("event_times",
    // an EventTimeHolds number; a summary saved before it was kept: 0).
    int32_t eventTimes = 0;
    // The clock its times were shown on when saved ("time_zone": the zone's
    // offsets, ShownZone::Numbers, as decimal numbers joined by blanks);
    // empty for a summary saved before it was kept, shown in the zone the
    // console runs in.
    std::vector<int64_t> timeZone;
    std::vector<SummaryFieldParam> fields;
    std::vector<SummaryTupleParam> tuples;
    bool hasTupleList = false;   // written even when empty
};

// ---- names and folders
// <result folder>/Summaries/<name> when the name is a safe path component
// whose place lies directly in Summaries (links resolved); nullopt otherwise.
std::optional<std::filesystem::path> SummaryFolderPath(const std::filesystem::path& resultFolder,
                                                       std::string_view name);
// CheckNameField (label "Summary name", its own message) and then SummaryFolderPath.
std::optional<std::filesystem::path> CheckedSummaryFolder(const std::filesystem::path& resultFolder,
                                                          std::string_view name);
// True when the checked folder of `name` exists.
bool SummaryFolderExists(const std::filesystem::path& resultFolder, std::string_view name);
// Deletes the checked folder of `name` with what it holds (never following a link), whole or
// not at all: false, the folder as it was, when the name is refused, when there is no such
// folder, or when any of it cannot be taken away.
bool DeleteSummaryResult(const std::filesystem::path& resultFolder, std::string_view name);
// The result file names of a folder: "<s>_<n><_x><ext>".
std::string SummaryFileName(int32_t stream, int32_t n, bool mapped, const char* extension);
// The source name without a leading "[FLE] ", "[COL] " or "[LOG] ".
std::string StripSourceTag(const std::string& source);

// ---- description
bool ReadSummaryDescription(const std::filesystem::path& file, SummaryDescription& description);
// Reads the description `file` into `root` (a cleared node). False when it
// cannot be read or its root is not a map; `problems` then gets the reader's
// first message. A text with syntax errors still reads (the tree may lack what
// the errors hid); `problems` then gets the reader's messages, one a line (the
// first ten, then the count), else it is emptied.
bool LoadSummaryDescription(const std::filesystem::path& file, GodNode& root, std::string& problems);
bool WriteSummaryDescription(const std::filesystem::path& file, const SummaryDescription& description);

// ---- saving
// One file to copy into the folder: a full source path and the name it gets.
struct SummaryFileCopy {
    std::string source;
    std::string name;
};

// Writes a summary folder: the copies (a source that does not exist is left
// out, as the temporary files of unused fields are; any other failure fails
// the save), then the description with each tuple's "nb_line" from its copy
// when `nbLineFromCopies`. The old folder of the name stays until the new one
// is complete. False, with `error`, when nothing was saved.
bool WriteSummaryFolder(const std::filesystem::path& resultFolder, const std::string& name,
                        SummaryDescription description, const std::vector<SummaryFileCopy>& copies,
                        bool nbLineFromCopies, std::string* error);

using SummaryFieldMappedTest =
    std::function<bool(const std::string& filter, const std::string& field, const std::string& source)>;

// One field of a saved summary's list of fields, which its tuples' "fields_idx" count.
struct SummaryListedField {
    std::string name;
    int32_t id = 0;     // the field's number in its log format (the event: 0)
    int32_t type = 0;   // as stored: 0 (a text) for a field the data mapping rewrites
};
// The one list of a saved summary's fields, for the summary dialog's save and a job's Generate
// Summary alike: the event first (`eventName`, id 0, type 21), then each field of `formatFields`
// (name and own type, in the format's order, numbered from 1) whose own type is one a summary
// keys on (0-3, 20, 21), its type 0 where `rewritten` says the data mapping rewrites it. A mapped
// field stays where its own type puts it: the list a definition's "fields_idx" counts is the same.
std::vector<SummaryListedField> SummaryFieldList(const std::string& eventName,
                                                 const std::vector<std::pair<std::string, int32_t>>& formatFields,
                                                 const std::function<bool(const std::string& field)>& rewritten);

// Saves the fresh temporary result of `stream` for `tuples` (the summary
// dialog's Save). `installPath` is the base of the stored relative paths.
bool SaveResultAsSummary(const std::filesystem::path& resultFolder, const std::string& installPath,
                         const CaptureStream& stream, const TupleList& tuples, const std::string& name,
                         const std::string& comment, const SummaryFieldMappedTest& isFieldMapped,
                         std::string* error);

// Saves the grid's current result under `name` (a result tab's Save As).
// Onto the shown summary itself only "sum.gcf" is written anew.
bool SaveAsSummary(const ResultGrid& grid, const std::string& installPath, const std::string& name,
                   const std::string& comment, std::string* error);

// ---- reading back
// Checks the files of the saved summary `name` against its description before it is shown:
// "sum.gcf" read cleanly; each tuple's result file a whole number of records, as many as its
// "nb_line" says; each text dictionary of a key field laid out as written. One line per
// fault, each naming its file; empty when the summary is whole.
std::vector<std::string> CheckSavedSummary(const std::filesystem::path& resultFolder, const std::string& name);
// The words for a saved summary's result file of `size` bytes and `record`-byte rows whose
// description ("sum.gcf", `description`) notes `lines` (its size divided by 16 when it was saved;
// -1 when it notes none): what the file holds in rows and what the note says it held in bytes.
std::string SummaryFileSizeProblem(const std::string& file, int64_t size, int64_t record, int64_t lines,
                                   const std::string& description);
// The saved summary `name` as a grid result (files open read only); null when
// the name is refused or its description cannot be read.
std::unique_ptr<ResultSource> OpenSavedSummary(const std::filesystem::path& resultFolder, const std::string& name);

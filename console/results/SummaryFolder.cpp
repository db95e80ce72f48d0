/*
 * Saves a shown or freshly captured result as a summary folder, and opens, checks and deletes such
 * folders. SaveResultAsSummary and SaveAsSummary each turn their source into a SummaryDescription
 * and a list of file copies. WriteSummaryFolder then fills a hidden staging folder, writes the
 * description last and has MoveIntoPlace swap it in. OpenSavedSummary goes the other way and
 * derives the file names again from the stream number, the tuple positions and the field ids.
 * Saving, checking and opening must therefore agree on those names and on the order of the two
 * lists in the description.
 */
#include "console/results/SummaryFolder.h"

#include "console/results/ShownZone.h"

#include "console/results/CaptureMarks.h"
#include "console/results/CaptureStream.h"
#include "console/results/DictionaryReader.h"
#include "console/results/ResultGrid.h"
#include "console/results/TupleList.h"
#include "common/config/ConfigSet.h"
#include "common/config/GodExtract.h"
#include "common/config/GodLoad.h"
#include "common/config/GodNode.h"
#include "common/logformat/LogFormat.h"
#include "common/platform/FileOps.h"
#include "common/platform/PathName.h"
#include "common/platform/StoredPath.h"
#include "console/frame/SharedHelpers.h"

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char* kDescriptionFile = "sum.gcf";

// SummaryFieldList and SaveAsSummary both filter with this test, so a change here alters which
// fields either kind of save keeps. The event, at position 0, is kept by both without being
// tested.
bool IsKeyType(int32_t type)
{
    return type == 0 || type == 1 || type == 2 || type == 3 || type == 20 || type == 21;
}

// A child of the wrong type is treated like a missing one: an "nb_field" holding text gives the
// fallback, and the caller gets no sign of it.
int32_t IntOf(const GodNode& node, std::string_view key, int32_t fallback)
{
    const GodNode* child = node.find_child(key);
    return child != nullptr && child->is_int() ? child->int_value() : fallback;
}

std::string StrOf(const GodNode& node, std::string_view key, const std::string& fallback)
{
    const GodNode* child = node.find_child(key);
    return child != nullptr && child->is_str() ? child->str_value() : fallback;
}

// Null when the key is missing, so callers test the pointer before they iterate or ask for a size.
const GodNode::VecList* VecOf(const GodNode& node, std::string_view key)
{
    const GodNode* child = node.find_child(key);
    return child != nullptr ? child->vec_list() : nullptr;
}

// Any failure gives -1, which keeps a missing file apart from an empty one (0). CheckSavedSummary
// relies on that difference, while WriteSummaryFolder turns both into 0 lines.
int64_t SizeOf(const fs::path& path)
{
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    return ec ? -1 : static_cast<int64_t>(size);
}

// Removes a folder written by a save (plain files only), links never followed.
void RemoveStaging(const fs::path& folder)
{
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(folder, ec)))
        return;
    DeleteFolderTree(folder);
}

// Puts `staging` in the place of `target`: an exchange when the target
// exists (the old folder then carries the staging name and is deleted), else
// a rename that fails rather than replace something that appeared meanwhile.
// Every file of `staging` and the folder itself go to disk first, so that the folder swapped
// in is whole after a power cut; the folder holding both is synced after the swap.
bool MoveIntoPlace(const fs::path& staging, const fs::path& target, std::string* error)
{
    std::error_code ec;
    // If the folder cannot be opened, the loop makes no pass and ec keeps the reason, which the
    // test after the loop picks up.
    for (const auto& entry : fs::directory_iterator(staging, ec)) {
        if (!entry.is_regular_file(ec))
            continue;
        if (!SyncToDisk(entry.path(), ec)) {
            if (error != nullptr)
                *error = "Cannot write " + entry.path().string() + ": " + ec.message();
            return false;
        }
    }
    if (ec || !SyncToDisk(staging, ec)) {
        if (error != nullptr)
            *error = "Cannot write " + staging.string() + ": " + ec.message();
        return false;
    }
    // symlink_status does not follow the last link, so a link that points nowhere still counts as
    // an existing target.
    const bool exists = fs::exists(fs::symlink_status(target, ec));
    // RENAME_EXCHANGE fails when the target is gone and RENAME_NOREPLACE fails when it is there. A
    // target that appears or vanishes after the test above therefore makes the save fail and is
    // not overwritten.
    const unsigned flags = exists ? RENAME_EXCHANGE : RENAME_NOREPLACE;
    if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, target.c_str(), flags) != 0) {
        if (error != nullptr)
            *error = "Cannot rename " + staging.string() + " to " + target.string() + ": " + std::strerror(errno);
        return false;
    }
    SyncToDisk(target.parent_path(), ec);  // the swap itself; a folder that cannot be synced is no failure here
    if (exists)
        RemoveStaging(staging);
    return true;
}

}  // namespace

// ---------------------------------------------------------------- names

std::optional<fs::path> SummaryFolderPath(const fs::path& resultFolder, std::string_view name)
{
    // Without this test an empty result folder would give the relative path "Summaries/<name>",
    // which lies under whatever the working directory happens to be.
    if (resultFolder.empty())
        return std::nullopt;
    return ChildPathInFolder(resultFolder / "Summaries", name);
}

// The existence test and the deletion come through here, so a refused name is told to the user at
// once. Saving, opening and checking call SummaryFolderPath directly and hand the refusal back to
// their caller.
std::optional<fs::path> CheckedSummaryFolder(const fs::path& resultFolder, std::string_view name)
{
    if (!CheckNameField(name, "Summary name"))
        return std::nullopt;
    return SummaryFolderPath(resultFolder, name);
}

bool SummaryFolderExists(const fs::path& resultFolder, std::string_view name)
{
    const auto folder = CheckedSummaryFolder(resultFolder, name);
    std::error_code ec;
    // A link under the summary's name counts as no summary even when it leads to a folder, the
    // same view DeleteSummaryResult takes.
    return folder && fs::is_directory(fs::symlink_status(*folder, ec));
}

bool DeleteSummaryResult(const fs::path& resultFolder, std::string_view name)
{
    const auto folder = CheckedSummaryFolder(resultFolder, name);
    if (!folder)
        return false;
    std::error_code ec;
    const auto status = fs::symlink_status(*folder, ec);
    // No folder: nothing was deleted.
    if (fs::is_symlink(status) || !fs::is_directory(status))
        return false;
    // The summary goes whole or stays whole: its entries are first moved aside into a hidden
    // folder beside it (which no list shows), each rename undone when one of them, or the
    // removal of its folder, fails; only then is what was moved aside removed. What cannot be
    // removed of it stays hidden, no longer a summary.
    std::string aside = (folder->parent_path() / ("." + folder->filename().string() + ".deleted-XXXXXX")).string();
    // mkdtemp writes the real characters over the six X in the string itself, so the path of the
    // hidden folder can be built only after this call.
    if (::mkdtemp(aside.data()) == nullptr)
        return false;
    const fs::path trash(aside);
    std::vector<fs::path> entries;
    // The paths are collected before the first rename, because moving entries out of a directory
    // while it is being read leaves open which of them the iteration still returns.
    for (fs::directory_iterator it(*folder, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(it->path());
    bool whole = !ec;
    std::vector<std::pair<fs::path, fs::path>> moved;
    for (const fs::path& from : entries) {
        if (!whole)
            break;
        const fs::path to = trash / from.filename();
        if (::rename(from.c_str(), to.c_str()) != 0)
            whole = false;
        else
            moved.emplace_back(from, to);
    }
    // rmdir removes only an empty folder. A file that was added after the listing makes it fail,
    // and the whole deletion is then undone.
    if (whole && ::rmdir(folder->c_str()) != 0)
        whole = false;
    if (!whole) {
        // The closing rmdir succeeds only if every entry went back. A file whose return failed
        // therefore stays in the hidden folder and is not lost.
        for (auto entry = moved.rbegin(); entry != moved.rend(); ++entry)
            ::rename(entry->second.c_str(), entry->first.c_str());
        ::rmdir(trash.c_str());
        return false;
    }
    fs::remove_all(trash, ec);
    return true;
}

// For ".bin" and ".held" files n is the tuple's position in the tuple list, for the dictionary
// files it is the field's id. The two counts overlap, and only the extension keeps them apart:
// stream 1, n 3, mapped gives "1_3_x.bin" for the fourth tuple and "1_3_x.idx" for field 3.
std::string SummaryFileName(int32_t stream, int32_t n, bool mapped, const char* extension)
{
    return std::to_string(stream) + "_" + std::to_string(n) + (mapped ? "_x" : "") + extension;
}

std::string StripSourceTag(const std::string& source)
{
    // substr stops at the end of a shorter string, so a name of fewer than six characters matches
    // no tag and comes back unchanged. One tag at most is taken off: "[FLE] [COL] a" gives "[COL]
    // a".
    const std::string_view head = std::string_view(source).substr(0, 6);
    if (head == "[FLE] " || head == "[COL] " || head == "[LOG] ")
        return source.substr(6);
    return source;
}

// ---------------------------------------------------------------- description

bool LoadSummaryDescription(const fs::path& file, GodNode& root, std::string& problems)
{
    problems.clear();
    const GodLoadResult read = god_load_report(file.string(), root);
    if (!read.ok || !root.is_smp()) {
        // Not read at all: the reader's first message says where and why.
        problems = read.messages.empty() ? file.string() + ": no description" : read.messages.front();
        return false;
    }
    // Syntax errors do not make the load fail, so a caller that needs the whole tree has to look
    // at `problems` as well as at the result. CheckSavedSummary is stricter and refuses such a
    // file.
    if (read.syntaxErrors > 0) {
        constexpr size_t kShown = 10;   // a message box's worth
        for (size_t i = 0; i < read.messages.size() && i < kShown; ++i)
            problems += (problems.empty() ? "" : "\n") + read.messages[i];
        // The count line closes a list that was cut, or stands alone when the reader gave no
        // message. With 12 messages the text has ten of them and then the count; with 10 it has
        // just the ten.
        if (problems.empty() || read.messages.size() > kShown)
            problems += (problems.empty() ? "" : "\n") + std::to_string(read.syntaxErrors) + " syntax error(s) in " +
                        file.string();
    }
    return true;
}

std::string SummaryFileSizeProblem(const std::string& file, int64_t size, int64_t record, int64_t lines,
                                   const std::string& description)
{
    std::string text = "\"" + file + "\" is cut or damaged: it holds " + std::to_string(size) + " bytes";
    if (record > 0 && size % record == 0)
        text += " (" + std::to_string(size / record) + " rows of " + std::to_string(record) + " bytes)";
    else if (record > 0)
        text += ", no whole number of " + std::to_string(record) + "-byte rows";
    // The note is a size divided by 16 with the remainder dropped, so it stands for sixteen
    // possible sizes: 5 means 80 to 95 bytes.
    if (lines >= 0)
        text += (record > 0 && size % record != 0 ? ", and " : ", ") + std::string("\"") + description +
                "\" says it held " + std::to_string(lines * 16) + " to " + std::to_string(lines * 16 + 15) +
                " bytes when it was saved";
    return text;
}

std::vector<std::string> CheckSavedSummary(const fs::path& resultFolder, const std::string& name)
{
    std::vector<std::string> problems;
    const auto folder = SummaryFolderPath(resultFolder, name);
    if (!folder)
        return {"\"" + name + "\" is no summary name"};
    const fs::path descriptionFile = *folder / kDescriptionFile;
    GodNode root;
    const GodLoadResult read = god_load_report(descriptionFile.string(), root);
    // Without a clean tree there is nothing to hold the files against, so this one fault is
    // returned alone and no file is looked at.
    if (!read.clean() || !root.is_smp()) {
        std::string what = "\"" + descriptionFile.string() + "\" cannot be read";
        if (!read.messages.empty())
            what += ": " + read.messages.front();
        if (read.messages.size() > 1)
            what += " (and " + std::to_string(read.messages.size() - 1) + " more)";
        return {what};
    }
    const int32_t s = IntOf(root, "filter_index", 1);
    const bool mapped = IntOf(root, "is_mapped", 0) == 1;
    const GodNode::VecList* fields = VecOf(root, "field_param");
    // A missing "field_param" counts as zero fields. No tuple index is then in range and the
    // dictionary loop makes no pass, so `fields` is not dereferenced while it is null.
    const size_t fieldCount = fields ? fields->size() : 0;
    std::vector<bool> keyField(fieldCount, false);
    if (const auto* tuples = VecOf(root, "tuple_list")) {
        for (size_t t = 0; t < tuples->size(); ++t) {
            const GodNode& tuple = *(*tuples)[t];
            std::vector<int32_t> keys;
            // An entry that is no integer becomes -1, which fails the range test below, so the
            // tuple is passed over instead of being checked against the wrong field.
            if (const auto* idx = VecOf(tuple, "fields_idx"))
                for (const auto& i : *idx)
                    keys.push_back(i->is_int() ? i->int_value() : -1);
            // all_of is true for an empty range, so a tuple without keys has to be ruled out by
            // its own test.
            const bool known = !keys.empty() && std::all_of(keys.begin(), keys.end(), [&](int32_t i) {
                return i >= 0 && size_t(i) < fieldCount;
            });
            if (!known)
                continue;   // a tuple without file, shown empty as such
            // The indexes are positions in "field_param", not "field_ID" values. Only fields
            // marked here have their dictionaries checked further down.
            for (int32_t i : keys)
                keyField[size_t(i)] = true;
            const fs::path file = *folder / SummaryFileName(s, static_cast<int32_t>(t), mapped, ".bin");
            const int64_t size = SizeOf(file);
            const GodNode* nbLine = tuple.find_child("nb_line");
            const int64_t lines = nbLine && nbLine->is_int() ? nbLine->int_value() : -1;
            // A row takes 4 bytes for each key and 12 more: 16 bytes with one key, 20 with two.
            // The note "nb_line" is size / 16 whatever the row size, so it equals the number of
            // rows only for tuples of one key.
            const int64_t record = int64_t(keys.size()) * 4 + 12;
            if (size < 0) {
                // A missing file is a fault only when the note says it held something. With a note
                // of 0, or with none, the tuple passes.
                if (lines > 0)
                    problems.push_back("\"" + file.string() + "\" is missing");
                continue;
            }
            // Both tests are needed. A two-key file of 100 bytes has five 20-byte rows and the
            // note 100 / 16 = 6. Cut to 80 bytes it is still whole rows, but 80 / 16 = 5 no longer
            // matches; cut to 98 it still gives 6, but 98 is no multiple of 20.
            if (size % record != 0 || (lines >= 0 && size / 16 != lines))
                problems.push_back(SummaryFileSizeProblem(file.string(), size, record, lines, kDescriptionFile));
        }
    }
    // The dictionaries of the text fields that a tuple shows.
    for (size_t f = 0; f < fieldCount; ++f) {
        const GodNode& field = *(*fields)[f];
        // The stored type decides, and a field that stores none counts as 0, a text. Rewritten
        // fields of a mapped result are stored as 0 by SummaryFieldList, so their dictionaries are
        // checked too.
        if (!keyField[f] || IntOf(field, "type", 0) != 0)
            continue;
        // This has to stay the name SummaryFileName builds, with the extension left off: stream 1,
        // field 3, mapped gives "1_3_x".
        const fs::path base = *folder / (std::to_string(s) + "_" + std::to_string(IntOf(field, "field_ID", 0)) +
                                         (mapped ? "_x" : ""));
        if (std::string what = CheckTextDictionaryFiles(base.string()); !what.empty())
            problems.push_back(std::move(what));
    }
    return problems;
}

namespace {

// "time_zone": decimal numbers joined by blanks; nothing when one does not read.
std::vector<int64_t> ZoneNumbersOf(const std::string& text)
{
    std::vector<int64_t> numbers;
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        while (p < end && *p == ' ')
            ++p;
        if (p == end)
            break;
        int64_t n = 0;
        const auto [next, ec] = std::from_chars(p, end, n);
        // from_chars stops at the first character that is no digit without reporting an error, so
        // "72x" is caught only by the second test. One bad number drops those already read as
        // well: "3600 72x" gives an empty list, not 3600 alone. A number too large for 64 bits
        // ends the same way.
        if (ec != std::errc() || (next < end && *next != ' '))
            return {};
        numbers.push_back(n);
        p = next;
    }
    return numbers;
}

// The inverse of ZoneNumbersOf: 3600 and -7200 become "3600 -7200", and an empty list becomes an
// empty text.
std::string ZoneNumbersText(const std::vector<int64_t>& numbers)
{
    std::string text;
    for (const int64_t n : numbers) {
        if (!text.empty())
            text += ' ';
        text += std::to_string(n);
    }
    return text;
}

}  // namespace

bool ReadSummaryDescription(const fs::path& file, SummaryDescription& d)
{
    GodNode root;
    if (!god_load(file.string(), root) || !root.is_smp())
        return false;
    // The reset comes only after the file has loaded, so on false the caller's description is
    // unchanged, and on true nothing of its former content is left in it.
    d = SummaryDescription{};
    d.nbField = IntOf(root, "nb_field", 0);
    d.viewIndex = IntOf(root, "view_index", 0);
    d.filterIndex = IntOf(root, "filter_index", 1);
    d.srcName = StrOf(root, "src_name", "");
    d.filterName = StrOf(root, "filter_name", "");
    d.comment = StrOf(root, "comment", "");
    d.isMapped = IntOf(root, "is_mapped", 0) == 1;
    d.eventTimes = IntOf(root, "event_times", 0);
    d.timeZone = ZoneNumbersOf(StrOf(root, "time_zone", ""));
    if (const auto* fields = VecOf(root, "field_param")) {
        for (const auto& node : *fields) {
            SummaryFieldParam f;
            f.fieldName = StrOf(*node, "field_name", "");
            f.type = IntOf(*node, "type", 0);
            f.path = StrOf(*node, "path", "");
            f.fieldId = IntOf(*node, "field_ID", 0);
            // The writer stores this key for type 20 only, so the other fields get the blank that
            // SummaryFieldParam starts with.
            f.fixedValue = StrOf(*node, "fixed_value", " ");
            d.fields.push_back(std::move(f));
        }
    }
    if (const auto* tuples = VecOf(root, "tuple_list")) {
        // Remembers that the key was there even if its list is empty, so that writing the
        // description again keeps it.
        d.hasTupleList = true;
        for (const auto& node : *tuples) {
            SummaryTupleParam t;
            t.tuplePath = StrOf(*node, "tuple_path", "");
            t.nbLine = IntOf(*node, "nb_line", 0);
            if (const auto* idx = VecOf(*node, "fields_idx"))
                for (const auto& i : *idx)
                    t.fieldsIdx.push_back(i->is_int() ? i->int_value() : 0);
            t.functionName = StrOf(*node, "function_name", "COUNT");
            if (const auto* params = VecOf(*node, "Function Params")) {
                for (const auto& p : *params) {
                    TypedValue value;
                    value.ReadFromNode(*p);
                    t.parameters.push_back(value);
                }
            }
            d.tuples.push_back(std::move(t));
        }
    }
    return true;
}

bool WriteSummaryDescription(const fs::path& file, const SummaryDescription& d)
{
    GodNode root;
    root["nb_field"].set_int(d.nbField);
    root["view_index"].set_int(d.viewIndex);
    root["filter_index"].set_int(d.filterIndex);
    root["src_name"].set_str(d.srcName);
    root["filter_name"].set_str(d.filterName);
    root["comment"].set_str(d.comment);
    root["is_mapped"].set_int(d.isMapped ? 1 : 0);
    // Zero is left out because the reader falls back to 0 for a missing key; an empty time zone is
    // left out below for the same reason.
    if (d.eventTimes != 0)
        root["event_times"].set_int(d.eventTimes);
    if (!d.timeZone.empty())
        root["time_zone"].set_str(ZoneNumbersText(d.timeZone));
    GodNode& fields = root["field_param"];
    fields.make_vec();
    // The order matters: each tuple's "fields_idx" counts positions in this list, so sorting it or
    // dropping an entry would make the tuples key on other fields.
    for (const SummaryFieldParam& f : d.fields) {
        GodNode& node = fields.push_back();
        node["field_name"].set_str(f.fieldName);
        node["type"].set_int(f.type);
        node["path"].set_str(f.path);
        node["field_ID"].set_int(f.fieldId);
        // Text held in fixedValue by a field of another type does not survive a write and a read;
        // it comes back as a single blank.
        if (f.type == 20)
            node["fixed_value"].set_str(f.fixedValue);
    }
    if (d.hasTupleList || !d.tuples.empty()) {
        GodNode& tuples = root["tuple_list"];
        tuples.make_vec();
        // A tuple's position here is the number in its ".bin" name, so the list must keep the
        // order in which the files were numbered.
        for (const SummaryTupleParam& t : d.tuples) {
            GodNode& node = tuples.push_back();
            node["tuple_path"].set_str(t.tuplePath);
            node["nb_line"].set_int(t.nbLine);
            GodNode& idx = node["fields_idx"];
            idx.make_vec();
            for (int32_t i : t.fieldsIdx)
                idx.push_back().set_int(i);
            node["function_name"].set_str(t.functionName);
            GodNode& params = node["Function Params"];
            params.make_vec();
            for (const TypedValue& p : t.parameters)
                p.WriteToNode(params.push_back());
        }
    }
    return WriteGodTreeFile(root, file);
}

// ---------------------------------------------------------------- saving

bool WriteSummaryFolder(const fs::path& resultFolder, const std::string& name, SummaryDescription description,
                        const std::vector<SummaryFileCopy>& copies, bool nbLineFromCopies, std::string* error)
{
    auto fail = [&](const std::string& text) {
        if (error != nullptr)
            *error = text;
        return false;
    };
    const auto target = SummaryFolderPath(resultFolder, name);
    if (!target)
        return fail("Invalid summary name " + name);
    std::error_code ec;
    fs::create_directories(target->parent_path(), ec);
    const fs::path staging = target->parent_path() / ("." + name + ".saving");
    // A file name may have 255 bytes on Linux. The staging name is 8 bytes longer than the
    // summary's own, so a name of more than 247 bytes is refused here, before anything is removed
    // or copied.
    if (ec || staging.filename().string().size() > 255)
        return fail("Cannot create " + target->parent_path().string());
    RemoveStaging(staging);
    // create_directory also returns false when the folder is already there. Whatever RemoveStaging
    // could not clear, a link included, thus stops the save and its files are not mixed with the
    // new ones.
    if (!fs::create_directory(staging, ec))
        return fail("Cannot create " + staging.string() + ": " + ec.message());
    for (const SummaryFileCopy& copy : copies) {
        fs::copy_file(copy.source, staging / copy.name, fs::copy_options::overwrite_existing, ec);
        // Callers list the dictionary, cut-value and ".held" files without looking whether they
        // exist, so a missing source is passed over. After any other error the staging folder
        // goes, and the summary's present folder has not been touched yet.
        if (ec && ec != std::errc::no_such_file_or_directory) {
            RemoveStaging(staging);
            return fail("Cannot copy " + copy.source + ": " + ec.message());
        }
    }
    // The sizes come from the copies and not from their sources, so the note fits what the folder
    // holds even if a source changes meanwhile. A copy of 100 bytes gives 6; a missing or empty
    // one gives 0. The limit is applied before the cast, so that a very large file cannot wrap to
    // a negative note.
    if (nbLineFromCopies) {
        for (size_t t = 0; t < description.tuples.size(); ++t) {
            const int64_t size = SizeOf(staging / SummaryFileName(description.filterIndex, static_cast<int32_t>(t),
                                                                  description.isMapped, ".bin"));
            description.tuples[t].nbLine = size > 0 ? static_cast<int32_t>(std::min<int64_t>(size / 16, INT32_MAX)) : 0;
        }
    }
    if (!WriteSummaryDescription(staging / kDescriptionFile, description)) {
        RemoveStaging(staging);
        return fail("Cannot write " + (*target / kDescriptionFile).string());
    }
    // MoveIntoPlace fills in `error` itself and returns false only if the swap did not happen. The
    // staging name then still holds the new files, not the old summary, and can be removed.
    if (!MoveIntoPlace(staging, *target, error)) {
        RemoveStaging(staging);
        return false;
    }
    return true;
}

namespace {

// Used for the "path" and "tuple_path" texts of the description. OpenSavedSummary builds its file
// names from the folder and does not read these texts, so a wrong one does not keep a summary from
// opening.
std::string StoredPath(const std::string& installPath, const fs::path& path)
{
    return MakeRelativePath(path.string(), installPath);
}

}  // namespace

std::vector<SummaryListedField> SummaryFieldList(const std::string& eventName,
                                                 const std::vector<std::pair<std::string, int32_t>>& formatFields,
                                                 const std::function<bool(const std::string& field)>& rewritten)
{
    std::vector<SummaryListedField> list{{eventName, 0, 21}};
    int32_t id = 0;
    for (const auto& [name, type] : formatFields) {
        // Counted before the type test, so a skipped field still uses up its number. Format fields
        // of types 0, 7 and 1 give the ids 0 (the event), 1 and 3 at the list positions 0, 1 and
        // 2.
        ++id;
        if (!IsKeyType(type))
            continue;
        // Only the stored type changes for a rewritten field. The test above looks at its own
        // type, so mapping neither adds a field to the list nor moves one.
        list.push_back({name, id, rewritten && rewritten(name) ? 0 : type});
    }
    return list;
}

bool SaveResultAsSummary(const fs::path& resultFolder, const std::string& installPath, const CaptureStream& stream,
                         const TupleList& tuples, const std::string& name, const std::string& comment,
                         const SummaryFieldMappedTest& isFieldMapped, std::string* error)
{
    const auto target = SummaryFolderPath(resultFolder, name);
    if (!target) {
        if (error != nullptr)
            *error = "Invalid summary name " + name;
        return false;
    }
    const bool mapped = tuples.IsMapped();
    const int32_t s = stream.StreamNumber();
    // The run serial is part of the temporary files' paths only. The saved names carry the stream
    // number and drop the serial, which is kept as "view_index".
    const int32_t r = stream.RunSerial();
    SummaryDescription d;
    d.nbField = stream.FieldCount();
    d.viewIndex = r;
    d.filterIndex = s;
    d.srcName = MakeRelativePath(StripSourceTag(stream.SourceName()), installPath);
    d.filterName = stream.FieldList() != nullptr ? std::string(stream.FieldList()->Name) : std::string();
    d.comment = comment;
    d.isMapped = mapped;
    if (stream.FieldList() != nullptr)
        d.eventTimes = static_cast<int32_t>(eventTimeHoldsOf(*stream.FieldList()));
    d.timeZone = ShownZone::OfCurrentZone()->Numbers();
    std::vector<SummaryFileCopy> copies;
    std::vector<std::pair<std::string, int32_t>> formatFields;
    // Slot 0 is the event, which SummaryFieldList puts in front by itself. The format's fields are
    // therefore slots 1 up to and including FieldCount(), which makes their slot numbers equal the
    // ids that list gives out.
    for (int32_t i = 1; i <= stream.FieldCount(); ++i)
        formatFields.emplace_back(stream.SlotName(i), stream.SlotType(i));
    const std::vector<SummaryListedField> listed =
        SummaryFieldList(stream.SlotName(0), formatFields, [&](const std::string& field) {
            // Without mapping, or when the caller passed no test, each field keeps its own type.
            return mapped && isFieldMapped && isFieldMapped(d.filterName, field, stream.SourceName());
        });
    for (const SummaryListedField& field : listed) {
        const int32_t i = field.id;
        const int32_t type = stream.SlotType(i);
        SummaryFieldParam f;
        f.fieldName = field.name;
        // The event takes the type the stream gives for slot 0 instead of the 21 that
        // SummaryFieldList puts in its entry.
        f.type = i == 0 ? type : field.type;
        f.path = StoredPath(installPath, *target / (std::to_string(s) + "_" + std::to_string(i)));
        f.fieldId = i;
        // k starts at 0 while the slots above start at 1, so the definition is found by name and
        // not by number. The first match wins; a field without one keeps the blank default.
        for (int32_t k = 0; k < stream.FieldCount(); ++k)
            if (const FieldDef* field = stream.Field(k); field != nullptr && f.fieldName == field->Name) {
                f.fixedValue = field->Value;
                break;
            }
        // A mapped result has dictionary copies listed for each field whatever its type, an
        // unmapped one for text fields only. The test uses the slot's own type, not the one just
        // stored in f.
        if (mapped || type == 0) {
            copies.push_back({TemporaryResultPath(resultFolder, r, s, i, mapped, ".idx"),
                              SummaryFileName(s, i, mapped, ".idx")});
            copies.push_back({TemporaryResultPath(resultFolder, r, s, i, mapped, ".str"),
                              SummaryFileName(s, i, mapped, ".str")});
            // The whole values of its cut texts, where it has any: a summary opened again knows them.
            copies.push_back({TemporaryResultPath(resultFolder, r, s, i, mapped, kCutValuesExtension),
                              SummaryFileName(s, i, mapped, kCutValuesExtension)});
        }
        d.fields.push_back(std::move(f));
    }
    for (int32_t t = 0; t < tuples.GetCount(); ++t) {
        const TupleSpec& spec = tuples.GetTuple(t);
        SummaryTupleParam p;
        p.tuplePath = StoredPath(installPath, *target / SummaryFileName(s, t, mapped, ".bin"));
        // Stored as they are, so they must already be positions in the list SummaryFieldList
        // returns. In a list with the ids 0, 1 and 3, index 2 means field 3.
        for (int32_t i = 0; i < spec.GetFieldCount(); ++i)
            p.fieldsIdx.push_back(spec.GetFieldIndex(i));
        p.functionName = spec.GetFunctionName();
        p.parameters = spec.GetParameters();
        copies.push_back({TemporaryResultPath(resultFolder, r, s, t, mapped, ".bin"), SummaryFileName(s, t, mapped, ".bin")});
        // The list beside it, where there is one (value_marks).
        copies.push_back({TemporaryResultPath(resultFolder, r, s, t, mapped, ".held"), SummaryFileName(s, t, mapped, ".held")});
        d.tuples.push_back(std::move(p));
    }
    // The tuples' nbLine was left at 0 above; passing true has WriteSummaryFolder take it from the
    // copied files.
    return WriteSummaryFolder(resultFolder, name, std::move(d), copies, true, error);
}

bool SaveAsSummary(const ResultGrid& grid, const std::string& installPath, const std::string& name,
                   const std::string& comment, std::string* error)
{
    auto fail = [&](const std::string& text) {
        if (error != nullptr)
            *error = text;
        return false;
    };
    const ResultSource* source = grid.CurrentSource();
    if (source == nullptr)
        return fail("No result is shown");
    const auto target = SummaryFolderPath(grid.ResultFolder(), name);
    if (!target)
        return fail("Invalid summary name " + name);
    const bool mapped = source->mapped;
    const int32_t s = source->streamNumber;
    SummaryDescription d;
    d.nbField = source->fieldCount;
    d.viewIndex = source->runSerial;
    d.filterIndex = s;
    d.srcName = MakeRelativePath(StripSourceTag(source->sourceName), installPath);
    d.filterName = source->filterName;
    d.comment = comment;
    d.isMapped = mapped;
    d.eventTimes = static_cast<int32_t>(source->eventTimes);
    // A saved summary saved again keeps the clock it was saved on.
    d.timeZone = (source->savedZone != nullptr ? source->savedZone : ShownZone::OfCurrentZone())->Numbers();
    std::vector<SummaryFileCopy> copies;
    for (size_t e = 0; e < source->fields.size(); ++e) {
        const ResultFieldEntry& entry = *source->fields[e];
        if (e != 0 && !IsKeyType(entry.displayType))
            continue;
        SummaryFieldParam f;
        f.fieldName = entry.name;
        f.type = entry.displayType;
        f.path = StoredPath(installPath, *target / (std::to_string(s) + "_" + std::to_string(entry.slot)));
        f.fieldId = entry.slot;
        f.fixedValue = entry.fixedText;
        if (mapped || entry.displayType == 0) {
            // basePath ends before the "_x" (OpenSavedSummary sets it that way too), so the suffix
            // has to be added before the extension.
            const std::string suffix = mapped ? "_x" : "";
            copies.push_back({entry.basePath + suffix + ".idx", SummaryFileName(s, entry.slot, mapped, ".idx")});
            copies.push_back({entry.basePath + suffix + ".str", SummaryFileName(s, entry.slot, mapped, ".str")});
            copies.push_back({entry.basePath + suffix + kCutValuesExtension,
                              SummaryFileName(s, entry.slot, mapped, kCutValuesExtension)});
        }
        d.fields.push_back(std::move(f));
    }
    for (size_t j = 0; j < source->tuples.size(); ++j) {
        const ResultTupleEntry& tuple = *source->tuples[j];
        SummaryTupleParam p;
        const std::string file = SummaryFileName(s, static_cast<int32_t>(j), mapped, ".bin");
        p.tuplePath = StoredPath(installPath, *target / file);
        // The note comes from the grid's entry, which is why WriteSummaryFolder is called with
        // false below. It is capped at INT32_MAX before the cast to the narrower type.
        p.nbLine = static_cast<int32_t>(std::min<int64_t>(tuple.sizeNote, INT32_MAX));
        p.fieldsIdx = tuple.fieldIndexes;
        p.functionName = tuple.functionName;
        p.parameters = tuple.parameters;
        // A tuple without an open file adds no copy but still gets its entry in the description,
        // so the tuples after it keep the numbers their files are saved under.
        if (!tuple.filePath.empty() && tuple.fd >= 0) {
            copies.push_back({tuple.filePath, file});
            copies.push_back({value_marks::HeldListPath(tuple.filePath).string(),
                              SummaryFileName(s, static_cast<int32_t>(j), mapped, ".held")});
        }
        d.tuples.push_back(std::move(p));
    }
    // Onto the shown summary itself: its files are already there. A description that does not
    // read whole gave the grid only part of what it holds: it is kept, never lost.
    if (source->name != "VF" && source->name == name) {
        const fs::path file = *target / kDescriptionFile;
        GodNode onDisk;
        std::error_code ec;
        // The copy is made before the new description is written, and if it cannot be made the
        // save stops with the old file untouched. A missing or cleanly read description needs no
        // copy.
        if (fs::exists(file, ec) && !god_load_report(file.string(), onDisk).clean() && !KeepDamagedCopy(file, ec))
            return fail("Cannot keep " + file.string() + " as " + DamagedCopyPath(file).string() + ": " + ec.message());
        onDisk.clear();
        // Written straight into the summary's folder, without staging or swap, because only the
        // description changes and the result files and dictionaries stay where they are.
        if (!WriteSummaryDescription(file, d))
            return fail("Cannot write " + file.string());
        return true;
    }
    return WriteSummaryFolder(grid.ResultFolder(), name, std::move(d), copies, false, error);
}

// ---------------------------------------------------------------- reading back

std::unique_ptr<ResultSource> OpenSavedSummary(const fs::path& resultFolder, const std::string& name)
{
    // File sizes are not held against "nb_line" here; CheckSavedSummary does that.
    const auto folder = SummaryFolderPath(resultFolder, name);
    SummaryDescription d;
    if (!folder || !ReadSummaryDescription(*folder / kDescriptionFile, d))
        return nullptr;
    auto source = std::make_unique<ResultSource>();
    source->name = name;
    source->sourceName = d.srcName;
    source->filterName = d.filterName;
    source->fieldCount = d.nbField;
    source->runSerial = d.viewIndex;
    source->streamNumber = d.filterIndex;
    source->mapped = d.isMapped;
    source->eventTimes = eventTimeHoldsFromNumber(d.eventTimes);
    source->savedZone = ShownZone::FromNumbers(d.timeZone);
    const int32_t s = d.filterIndex;
    for (size_t t = 0; t < d.tuples.size(); ++t) {
        const SummaryTupleParam& p = d.tuples[t];
        auto tuple = std::make_unique<ResultTupleEntry>();
        tuple->fieldIndexes = p.fieldsIdx;
        // A key naming no field of the description leaves the tuple without file.
        const bool known = std::all_of(p.fieldsIdx.begin(), p.fieldsIdx.end(), [&](int32_t i) {
            return i >= 0 && i < static_cast<int32_t>(d.fields.size());
        });
        // all_of is true for no keys at all, hence the extra test. A tuple that fails still goes
        // into the list, without file, function name or parameters, so that the tuples after it
        // keep their positions and with them their file names.
        if (!p.fieldsIdx.empty() && known) {
            tuple->OpenFile((*folder / SummaryFileName(s, static_cast<int32_t>(t), d.isMapped, ".bin")).string());
            tuple->functionName = p.functionName;
            tuple->parameters = p.parameters;
        }
        // With a KeyCount() of 2 the layout gets seven pairs, from (-1, 0) to (-1, 6). A tuple
        // without file gets its pairs too.
        for (int32_t c = 0; c < tuple->KeyCount() + 5; ++c)
            tuple->layout.emplace_back(-1, c);
        source->tuples.push_back(std::move(tuple));
    }
    for (const SummaryFieldParam& f : d.fields) {
        auto entry = std::make_unique<ResultFieldEntry>();
        entry->name = f.fieldName;
        entry->displayType = f.type;
        entry->slot = f.fieldId;
        entry->fixedText = f.fixedValue;
        entry->basePath = (*folder / (std::to_string(s) + "_" + std::to_string(f.fieldId))).string();
        if (f.type == 0) {
            auto reader = std::make_unique<DictionaryReader>();
            // A dictionary that does not open leaves entry->dictionary unset, and the summary
            // opens all the same. The "_x" goes only into the path handed to the reader, since
            // basePath is kept without it.
            if (reader->Open(entry->basePath + (d.isMapped ? "_x" : ""), true))
                entry->dictionary = std::move(reader);
        }
        source->fields.push_back(std::move(entry));
    }
    return source;
}

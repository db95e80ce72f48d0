/*
 * Makes a saved summary folder out of the events a log format captured during a job run. The step
 * reads its definition from the configuration, filters the source first unless src_type is 3, and
 * looks the capture up in run.captures. It builds a tuple set from the definition, has
 * CaptureAnalyzer evaluate it and write result files, provides their "_x" forms, and hands
 * everything to the save, which lists the files and has the folder written. The shared tree g_god
 * is read under GodLock, in holds that end before the result files are worked on.
 */
#include "console/jobs/JobSummary.h"

#include "common/config/ConfigSet.h"
#include "common/config/GodGlobals.h"
#include "common/config/GodLoad.h"
#include "common/platform/FileOps.h"
#include "common/platform/NamedSync.h"
#include "common/platform/PathName.h"
#include "common/platform/StoredPath.h"
#include "common/platform/TimeUtil.h"
#include "console/filters/ApplyFilterEngine.h"
#include "console/jobs/JobScheduler.h"
#include "console/results/ShownZone.h"
#include "console/results/CaptureAnalyzer.h"
#include "console/results/DictionaryReader.h"
#include "console/results/ResultSetFile.h"
#include "console/results/SummaryFolder.h"
#include "console/results/TupleList.h"
#include "console/results/TypedValue.h"

#include <cstdio>
#include <fstream>
#include <thread>

bool ApplyFilterStep(JobEngine::Run& run, const SubJob& step);

namespace {

namespace fs = std::filesystem;

// Returns a pointer into g_god, so the caller must hold the lock for as long as it uses the node.
// The first element with a matching "Name" wins. Null stands for a missing Filters list as well as
// for an unknown format.
const GodNode* FindFormat(const std::string& filter)
{
    const GodNode* logs = g_god.find_child("Logs");
    const GodNode* filters = logs ? logs->find_child("Filters") : nullptr;
    if (!filters || !filters->is_vec())
        return nullptr;
    for (const auto& e : *filters->vec_list()) {
        if (!e->is_smp())
            continue;
        const GodNode* n = e->find_child("Name");
        if (n && n->is_str() && n->str_value() == filter)
            return e.get();
    }
    return nullptr;
}

// Gives the plain and the mapped name of a file from one base: "1_3" with ".idx" becomes
// "1_3.idx", or "1_3_x.idx" when mapped. The save looks for its sources under these names, so
// whatever writes the mapped files must use the same form.
std::string WithX(const std::string& base, const char* ext, bool mapped)
{
    return base + (mapped ? "_x" : "") + ext;
}

// An existing target is replaced. A failed copy comes back as false through the error code, not as
// a filesystem exception.
bool CopyOver(const std::string& from, const fs::path& to)
{
    std::error_code ec;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    return !ec;
}

// Paths are stored relative to the folder the installFolder service gives, or to the program
// folder where that service is not set.
std::string RelativeStored(const JobStepServices& services, const std::string& path)
{
    return MakeRelativePath(path, services.installFolder ? services.installFolder() : ProgramFolder().string());
}

}  // namespace

std::optional<std::vector<SummaryField>> JobSummaryFields(const std::string& filter)
{
    const GodNode* def = FindFormat(filter);
    if (!def)
        return std::nullopt;
    const GodNode* data = def->find_child("Data");
    if (!data || !data->is_vec())
        return std::nullopt;
    // The same list as the saved summary's (SummaryFieldList), with each field's fixed value.
    std::vector<std::pair<std::string, int32_t>> formatFields;
    // Runs parallel to formatFields, with one entry for each element of "Data". An element without
    // a usable name, format or value still gets its entry (empty text, -1), because leaving it out
    // would shift the ids of the elements after it.
    std::vector<std::string> values;
    for (const auto& e : *data->vec_list()) {
        const GodNode* n = e->find_child("Name");
        const GodNode* f = e->find_child("Format");
        const GodNode* v = e->find_child("Value");
        formatFields.emplace_back(n && n->is_str() ? n->str_value() : std::string(), f && f->is_int() ? f->int_value() : -1);
        values.push_back(v && v->is_str() ? v->str_value() : std::string());
    }
    std::vector<SummaryField> fields;
    for (const SummaryListedField& listed : SummaryFieldList("[Filter Event]", formatFields, nullptr)) {
        SummaryField field;
        field.name = listed.name;
        field.number = listed.id;
        field.type = listed.type;
        // Ids count the elements of "Data" from 1, so id 3 takes values[2]. An entry whose id is
        // not above 0 has no element behind it and keeps an empty value.
        if (listed.id > 0)
            field.value = values[static_cast<size_t>(listed.id - 1)];
        fields.push_back(std::move(field));
    }
    return fields;
}

std::optional<std::string> FreshResultName(const fs::path& folder, const std::string& name)
{
    std::error_code ec;
    fs::create_directories(folder, ec);
    // The plain name is tried first, then the numbered ones up to " (999)". When all of them exist
    // the result is nullopt, the same as for a name that cannot be a folder.
    for (int n = 1; n < 1000; ++n) {
        std::string candidate = n == 1 ? name : name + " (" + std::to_string(n) + ")";
        auto path = ChildPathInFolder(folder, candidate);
        if (!path)
            return std::nullopt;
        if (!fs::exists(*path, ec))
            return candidate;
    }
    return std::nullopt;
}

std::string JobResultName(const std::string& job, int stage, const std::string& definition, std::time_t now)
{
    // The local time is written with dashes, since the text becomes a folder name and Windows
    // allows no colon there. For job "Night", stage 2 and definition "Top" the name starts
    // "Night-2 Top " and, at five past nine in the morning, ends "09-05-00".
    SystemTime t = LocalTimeOf(now);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, " %02d-%02d-%04d %02d-%02d-%02d", t.day, t.month, t.year, t.hour, t.minute,
                  t.second);
    return job + "-" + std::to_string(stage) + " " + definition + stamp;
}

// Works in three parts: the field list is read under the lock, the description and the list of
// copies are put together, and then the folder is written in one call. The analyzer must have
// written its results before, and for a mapped set the "_x" files must exist too. A missing source
// ends the save before the folder writer is called.
bool SaveJobSummary(const CaptureAnalyzer& analyzer, const TupleList& tuples, const std::string& name,
                    const std::string& comment, const GodNode* rules, const JobStepServices& services,
                    const std::string& resultFolder, std::string& error)
{
    // The format's fields, as the configuration describes them.
    struct Record {
        std::string name;
        int32_t number;
        int32_t type;
    };
    std::vector<Record> records;   // the event first (SummaryFieldList)
    {
        // Names, ids and types go into records during this hold. The code after the block works
        // from records and keeps no node of g_god, so the lock is not held while files are checked
        // and copied.
        SyncHold hold(GodLock(), kGodLockWait);
        if (!hold.owns()) {
            error = "The configuration is busy";
            return false;
        }
        const GodNode* logs = g_god.find_child("Logs");
        const GodNode* filters = logs ? logs->find_child("Filters") : nullptr;
        // FindFormat returns null in this case too. The separate check lets the message tell a
        // missing list of formats from one missing format.
        if (!filters || !filters->is_vec()) {
            error = "No log formats";
            return false;
        }
        const GodNode* def = FindFormat(tuples.GetFilterName());
        const GodNode* data = def ? def->find_child("Data") : nullptr;
        if (!def || !data || !data->is_vec() || data->size() == 0) {
            error = "No log format " + tuples.GetFilterName();
            return false;
        }
        std::vector<std::pair<std::string, int32_t>> formatFields;
        for (const auto& e : *data->vec_list()) {
            const GodNode* n = e->find_child("Name");
            const GodNode* f = e->find_child("Format");
            // Stricter than JobSummaryFields, which fills in a blank: here a single element
            // without a name or an integer format fails the whole save.
            if (!n || !n->is_str() || !f || !f->is_int()) {
                error = "A field of the log format " + tuples.GetFilterName() + " has no name or format";
                return false;
            }
            formatFields.emplace_back(n->str_value(), f->int_value());
        }
        // The summary's list of fields as the summary dialog's save makes it over the same result.
        for (const SummaryListedField& field :
             SummaryFieldList("[Filter Event]", formatFields, [&](const std::string& name) {
                 // A field counts as mapped only when the whole set is mapped, the service is set
                 // and the service confirms it for this format, field and source.
                 return tuples.IsMapped() && services.isFieldMapped &&
                        services.isFieldMapped(tuples.GetFilterName(), name, tuples.GetSourceName(), rules);
             }))
            records.push_back({field.name, field.id, field.type});
    }
    auto typeOfIndex = [&](int32_t index) -> int32_t {
        // fields_idx counts in the summary's field list, which lists the same fields.
        return index >= 0 && index < static_cast<int32_t>(records.size()) ? records[static_cast<size_t>(index)].type
                                                                          : -1;
    };

    const bool mapped = tuples.IsMapped();
    // A name that cannot be a direct child of Summaries is refused here, before any source is
    // looked at.
    auto folderPath = ChildPathInFolder(fs::path(resultFolder) / "Summaries", name);
    if (!folderPath) {
        error = "The summary name is not a valid folder name";
        return false;
    }
    const fs::path folder = *folderPath;
    SummaryDescription d;
    // This is the number of tuples; the fields are listed separately in d.fields.
    d.nbField = tuples.GetCount();
    d.viewIndex = 1;
    d.filterIndex = 1;
    d.srcName = RelativeStored(services, tuples.GetSourceName());
    d.filterName = tuples.GetFilterName();
    d.comment = comment;
    d.isMapped = mapped;
    d.timeZone = ShownZone::OfCurrentZone()->Numbers();
    d.hasTupleList = true;
    for (const Record& r : records) {
        SummaryFieldParam f;
        f.fieldName = r.name;
        f.type = r.type;
        // The file is named by the field's number, not by its place in the list: number 3 gives
        // "1_3", the name its dictionary files get below from the capture column. The two must
        // stay equal. The path points into the final folder, which is written only at the end.
        f.path = RelativeStored(services, (folder / ("1_" + std::to_string(r.number))).string());
        f.fieldId = r.number;
        d.fields.push_back(std::move(f));
    }
    // Every file is checked here: the folder writer leaves out missing sources, a job's save fails.
    std::vector<SummaryFileCopy> copies;
    // Only notes the copy; the copying is left to WriteSummaryFolder. A source that is not a
    // regular file sets the error and makes the caller return false.
    auto add = [&](const std::string& source, const std::string& target) {
        std::error_code ec;
        if (!fs::is_regular_file(source, ec)) {
            error = "Cannot copy " + source;
            return false;
        }
        copies.push_back({source, target});
        return true;
    };
    const std::string capture = analyzer.GetCapturePath();
    for (int32_t t = 0; t < tuples.GetCount(); ++t) {
        const TupleSpec& spec = tuples.GetTuple(t);
        for (int32_t j = 0; j < spec.GetFieldCount(); ++j) {
            const int32_t type = typeOfIndex(spec.GetFieldIndex(j));
            // Dictionary files are taken along for types 0 and 20 only. An index outside the list
            // has type -1 and is passed over in the same way.
            if (type != 0 && type != 20)
                continue;
            const int32_t column = spec.GetCaptureColumn(j);
            const std::string base = analyzer.DictionaryBase(column);
            const std::string dest = "1_" + std::to_string(column);
            for (const char* ext : {".idx", ".str"})
                if (!add(WithX(base, ext, mapped), WithX(dest, ext, mapped)))
                    return false;
            // The whole values of its cut texts, where it has any.
            if (std::error_code ec; fs::is_regular_file(WithX(base, kCutValuesExtension, mapped), ec))
                copies.push_back({WithX(base, kCutValuesExtension, mapped), WithX(dest, kCutValuesExtension, mapped)});
        }
        std::string result = ResultSetFileName(capture, t);
        // The four characters cut off are the ".bin" ending, so that "_x" can go in front of it.
        result = WithX(result.substr(0, result.size() - 4), ".bin", mapped);
        // Tuple files are numbered by tuple from 0 and dictionaries by column, so both can be
        // called "1_2". Their endings keep them apart.
        const std::string dest = WithX("1_" + std::to_string(t), ".bin", mapped);
        if (!add(result, dest))
            return false;
        // The list beside the result, where there is one (value_marks): the
        // kinds of its mark words, what it left out, exact sums.
        const std::string held = WithX(result.substr(0, result.size() - (mapped ? 6 : 4)), ".held", mapped);
        // For a mapped set "r_x.bin" loses six characters and gives "r_x.held"; a plain "r.bin"
        // loses four and gives "r.held". The file is optional, so it does not go through add,
        // which would fail the save without it.
        if (std::error_code ec; fs::is_regular_file(held, ec))
            copies.push_back({held, WithX("1_" + std::to_string(t), ".held", mapped)});
        SummaryTupleParam tp;
        tp.tuplePath = RelativeStored(services, (folder / dest).string());
        for (int32_t j = 0; j < spec.GetFieldCount(); ++j)
            tp.fieldsIdx.push_back(spec.GetFieldIndex(j));
        tp.functionName = spec.GetFunctionName();
        tp.parameters = spec.GetParameters();
        d.tuples.push_back(std::move(tp));
    }
    // The folder writer stages everything and puts the folder in place in one rename.
    if (!WriteSummaryFolder(resultFolder, name, std::move(d), copies, true, &error)) {
        // The step passes this text on to FailStep, so a writer that gives no reason must not
        // leave it empty.
        if (error.empty())
            error = "The summary could not be saved";
        return false;
    }
    return true;
}

bool GenerateSummaryStep(JobEngine::Run& run, const SubJob& step, int stage, std::string& generated)
{
    run.eventTotal->store(-1);
    GodNode def;
    {
        // The rest of the step reads the definition from def, so the lock can be given up before
        // the filter runs and the results are computed.
        SyncHold hold(GodLock(), kGodLockWait);
        if (!hold.owns())
            return FailStep(run, "The configuration is busy");
        const GodNode* process = g_god.find_child("process");
        const GodNode* list = process && process->is_smp() ? process->find_child("Summary_List") : nullptr;
        const GodNode* entry = list && list->is_smp() ? list->find_child(step.name) : nullptr;
        if (!entry || !entry->is_smp())
            return FailStep(run, "No summary definition " + step.name);
        def.assign(*entry);
    }
    const GodNode* st = def.find_child("src_type");
    // Types 0 to 2 name a source to filter now. Type 3, also taken when src_type is missing or not
    // an integer, uses a capture this run already has.
    const int32_t srcType = st && st->is_int() ? st->int_value() : 3;
    const GodNode* fn = def.find_child("filter_name");
    if (!fn || !fn->is_str())
        return FailStep(run, "The summary definition has no log format");
    const std::string filter = fn->str_value();
    const GodNode* sn = def.find_child("src_name");
    if (srcType != 3) {
        if (!sn || !sn->is_str())
            return FailStep(run, "The summary definition has no source");
        static const char* const kTypes[] = {"LOG", "FILE", "COLLECT"};
        // Checked before the table is indexed: 1 selects "FILE", while -1 or 4 fails the step.
        if (srcType < 0 || srcType > 2)
            return FailStep(run, "Unknown source type");
        SubJob filterStep{SUBJOB_APPLY_FILTER, filter, {kTypes[srcType], JobAbsolutePath(run, sn->str_value())}};
        if (!ApplyFilterStep(run, filterStep))
            return false;
    }
    // Captures are found by log format name. For type 3 an earlier step of the run must have
    // entered one; otherwise the filter step just above has to.
    auto cap = run.captures.find(filter);
    if (cap == run.captures.end())
        return FailStep(run, "No capture of " + filter + " in this run");
    const RunCapture capture = cap->second;
    char file[64];
    // Serial 7 and stream 2 give "VF7-2.bin". This must match the name the capture was written
    // under in the tmp folder.
    std::snprintf(file, sizeof file, "VF%d-%d.bin", capture.serial, capture.stream);
    const std::string capturePath = (fs::path(JobResultFolder()) / "tmp" / file).string();

    std::optional<std::vector<SummaryField>> fields;
    {
        // JobSummaryFields needs the lock, and the first hold ended before the filter ran. The
        // format can have been removed in between, which the check for nullopt catches.
        SyncHold hold(GodLock(), kGodLockWait);
        if (!hold.owns())
            return FailStep(run, "The configuration is busy");
        fields = JobSummaryFields(filter);
    }
    if (!fields)
        return FailStep(run, "No log format " + filter);
    TupleList tuples;
    tuples.SetFilterName(filter);
    // For type 3 the name comes from the capture itself, because the definition's src_name was not
    // what got filtered.
    if (sn && sn->is_str())
        tuples.SetSourceName(srcType == 3 ? capture.source : JobAbsolutePath(run, sn->str_value()));
    const GodNode* list = def.find_child("tuple_list");
    if (!list || !(list->is_vec() || list->is_imp()))
        return FailStep(run, "The summary definition has no tuples");
    // The definition may keep its tuples as a list or as a map; both are brought into one
    // sequence. The pointers lead into def, which must therefore stay unchanged while they are
    // used.
    std::vector<const GodNode*> elements;
    if (list->is_vec())
        for (const auto& e : *list->vec_list())
            elements.push_back(e.get());
    else
        for (const auto& [k, e] : *list->imp_map())
            elements.push_back(e.get());
    for (const GodNode* e : elements) {
        const GodNode* idx = e->is_smp() ? e->find_child("fields_idx") : nullptr;
        if (!idx || !idx->is_vec())
            return FailStep(run, "A tuple of the summary definition has no fields");
        TupleSpec spec(static_cast<int32_t>(idx->size()));
        int32_t k = 0;
        for (const auto& v : *idx->vec_list()) {
            const int32_t i = v->int_value();
            if (!v->is_int() || i < 0 || i >= static_cast<int32_t>(fields->size()))
                return FailStep(run, "A tuple of the summary definition names a field the log format lacks");
            // The index i is a place in the summary's list, while f.number is the capture column,
            // and the two can differ. If the second of three "Data" elements is not one a summary
            // lists, index 2 after the event at 0 picks the third element, whose column is 3. Both
            // are kept: the column finds the dictionary, the index is saved with the tuple.
            const SummaryField& f = (*fields)[static_cast<size_t>(i)];
            spec.SetFieldName(k, f.name);
            spec.SetFieldFormat(k, f.value);
            spec.SetCaptureColumn(k, f.number);
            spec.SetFieldIndex(k, i);
            spec.SetFieldType(k, f.type);
            ++k;
        }
        const GodNode* func = e->find_child("function_name");
        // A tuple without a function name is evaluated as COUNT.
        spec.SetFunctionName(func && func->is_str() ? func->str_value() : "COUNT");
        std::vector<TypedValue> params;
        if (const GodNode* p = e->find_child("Function Params"); p && p->is_vec())
            for (const auto& v : *p->vec_list()) {
                TypedValue tv;
                if (tv.ReadFromNode(*v))
                    params.push_back(tv);
            }
        spec.SetParameters(params);
        tuples.AddTuple(spec);
    }
    // The set is marked as mapped whether or not there are mapping rules. The save then looks for
    // "_x" files, so one of the two branches after the analysis has to provide them.
    tuples.SetMapped(true);

    const GodNode* rules = run.rules.get();
    CaptureAnalyzer::FieldMappedTest mappedTest;
    if (run.services.isFieldMapped) {
        // The analyzer's test takes three arguments and the service four, so the rules are bound
        // in here. The pointer is not owning; run.rules keeps the rules alive during the step.
        auto hook = run.services.isFieldMapped;
        mappedTest = [hook, rules](const std::string& f, const std::string& field, const std::string& s) {
            return hook(f, field, s, rules);
        };
    }
    CaptureAnalyzer analyzer(capturePath, mappedTest);
    // The order matters: the tuples are set before the run, and the results are written before the
    // mapping, the copies and the save, which all read those files.
    analyzer.SetTuples(tuples);
    analyzer.Run(run.eventCurrent.get());
    if (!analyzer.WriteTupleResults())
        return FailStep(run, analyzer.GetWriteError());
    TupleList result = analyzer.GetTuples();
    if (result.IsMapped()) {
        if (run.services.mapSummary) {
            // The service has to leave an "_x" file for each result and dictionary, as the save
            // fails on the first one it cannot find.
            if (!run.services.mapSummary(capturePath, result, rules))
                return FailStep(run, "The data mapping of the summary failed");
        } else {
            // Without mapping rules the "_x" files are copies of the plain ones.
            for (int32_t t = 0; t < result.GetCount(); ++t) {
                std::string r = ResultSetFileName(capturePath, t);
                if (!CopyOver(r, WithX(r.substr(0, r.size() - 4), ".bin", true)))
                    return FailStep(run, "Cannot copy " + r);
                const TupleSpec& spec = result.GetTuple(t);
                for (int32_t j = 0; j < spec.GetFieldCount(); ++j) {
                    const int32_t i = spec.GetFieldIndex(j);
                    const int32_t type = i >= 0 && i < static_cast<int32_t>(fields->size())
                                             ? (*fields)[static_cast<size_t>(i)].type
                                             : -1;
                    // The same two types as in SaveJobSummary. A type handled in only one of the
                    // two places would leave the save without its "_x" dictionary, or make copies
                    // nobody collects.
                    if (type != 0 && type != 20)
                        continue;
                    const std::string base = analyzer.DictionaryBase(spec.GetCaptureColumn(j));
                    for (const char* ext : {".idx", ".str"})
                        if (!CopyOver(base + ext, base + "_x" + ext))
                            return FailStep(run, "Cannot copy " + base + ext);
                    // The whole values of its cut texts, where it has any (none left of another run).
                    std::error_code ec;
                    // The save takes this file along whenever it exists, so an old one would end
                    // up in a summary whose own texts were not cut.
                    fs::remove(base + "_x" + kCutValuesExtension, ec);
                    if (fs::is_regular_file(base + kCutValuesExtension, ec) &&
                        !CopyOver(base + kCutValuesExtension, base + "_x" + kCutValuesExtension))
                        return FailStep(run, "Cannot copy " + base + kCutValuesExtension);
                }
            }
        }
    }
    const std::string resultFolder = JobResultFolder();
    auto name = FreshResultName(fs::path(resultFolder) / "Summaries",
                                JobResultName(run.job, stage, step.name, std::time(nullptr)));
    if (!name)
        return FailStep(run, "The summary name is not a valid folder name");
    std::string error;
    if (!SaveJobSummary(analyzer, result, *name, "Generated by Job \"" + run.job + "\"", rules, run.services,
                        resultFolder, error))
        return FailStep(run, error);
    // Set only after a successful save, so a failed step leaves no name behind. The map keeps the
    // latest folder for each definition; running the same definition again replaces the entry.
    generated = *name;
    run.summaries[step.name] = *name;
    return true;
}

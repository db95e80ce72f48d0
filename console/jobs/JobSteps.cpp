// The step handlers of a job run.

#include "console/jobs/JobRun.h"

#include "common/config/ConfigSet.h"
#include "common/config/GodGlobals.h"
#include "common/logformat/LineSplitter.h"
#include "common/platform/FileOps.h"
#include "common/platform/NamedSync.h"
#include "common/platform/PathName.h"
#include "common/platform/StoredPath.h"
#include "common/platform/AsciiLowered.h"
#include "console/filters/ApplyFilterEngine.h"
#include "console/jobs/GenerateReportStep.h"
#include "console/jobs/JobCollectManager.h"
#include "console/jobs/JobSummary.h"
#include "common/logformat/FilterStore.h"
#include "console/results/CaptureStream.h"
#include "console/results/CaptureSet.h"
#include "console/results/CaptureSetRegistry.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

namespace {


// Capture sets of filter steps: they stay registered after their run, as the interactive ones.
std::mutex g_keptLock;
// Owns the sets. g_keptLock must be held around each use, since runs on different threads may add
// to the vector.
std::vector<std::unique_ptr<CaptureSet>>& KeptSets()
{
    static std::vector<std::unique_ptr<CaptureSet>> sets;
    return sets;
}

// A source name that names a collector's file ("Network://...", any letter case).
bool IsNetworkLogName(const std::string& name)
{
    return StartsWithNoCase(name, "network://");
}

// Reads the source of a filter or signature step from its params.
bool StepSource(JobEngine::Run& run, const SubJob& step, JobSourceType& type, std::string& name)
{
    if (step.params.empty())
        return FailStep(run, "No source given");
    const std::string& t = step.params[0];
    // ANY takes the run's own source as it stands, even a collect or none at all; SourceFile
    // refuses those two afterwards.
    if (t == "ANY") {
        type = run.sourceType;
        name = run.sourceName;
        return true;
    }
    type = SourceTypeOf(t);
    // A collect passes here although a filter step cannot read one, so that SourceFile can refuse
    // it with a more exact reason.
    if (type != JOBSRC_LOG && type != JOBSRC_FILE && type != JOBSRC_COLLECT)
        return FailStep(run, "Unknown source type " + t);
    if (step.params.size() < 2)
        return FailStep(run, "No source name given");
    // Only a file name is a path to be completed from the installation folder; the names of logs
    // and collects stay unchanged.
    name = type == JOBSRC_FILE ? JobAbsolutePath(run, step.params[1]) : step.params[1];
    return true;
}

// The file a filter step reads and its source text.
bool SourceFile(JobEngine::Run& run, JobSourceType type, const std::string& name, std::string& file,
                std::string& text)
{
    if (type == JOBSRC_LOG) {
        // The tag is six characters long with its blank, the form that ApplyQueryStep writes and
        // cuts off in a query's source.
        text = "[LOG] " + name;
        if (IsNetworkLogName(name)) {
            // A collector's file: fetched first.
            if (!run.services.fetchNetworkLog)
                return FailStep(run, "Collector files are not available in jobs");
            std::string error;
            file = run.services.fetchNetworkLog(name, error);
            // An empty path is the sign of failure; the hook's own reason is preferred to the
            // general text.
            if (file.empty())
                return FailStep(run, error.empty() ? "Cannot download " + name : error);
            return true;
        }
        if (!run.services.resolveReferenceLog)
            return FailStep(run, "Reference logs are not available in jobs");
        file = run.services.resolveReferenceLog(name);
        if (file.empty())
            return FailStep(run, "Cannot get the reference log " + name);
        return true;
    }
    if (type == JOBSRC_FILE) {
        file = name;
        text = "[FLE] " + name;
        return true;
    }
    return FailStep(run, type == JOBSRC_COLLECT ? "A filter step cannot read a collect" : "No source for this step");
}

// Fills what filter and signature steps have in common. The caller still has to set the source
// path, the item or signature name and the capture before the request is used.
ApplyRequest JobApplyRequest(JobEngine::Run& run, int32_t mode)
{
    ApplyRequest req;
    req.mode = static_cast<ApplyRunMode>(mode);
    req.display = false;
    req.resultFolder = JobResultFolder();
    req.emptyFileIsZeroLines = true;
    req.summary = true;  // capture records, no graph files
    // Large enough for any serial: 11 characters of text, at most 11 for a 32-bit int with its
    // sign, and the final zero.
    char name[48];
    std::snprintf(name, sizeof name, "Job Result %d", CaptureRunSerial::Current());
    req.runName = name;
    if (run.alerts && run.services.makeAlertCheck) {
        // The list is held by a plain pointer, so the request must not outlive the run that owns
        // it.
        const GodNode* alerts = run.alerts.get();
        auto make = run.services.makeAlertCheck;
        req.makeAlerts = [alerts, make] { return make(*alerts); };
    }
    auto current = run.eventCurrent;
    auto hook = run.services.beforeLine;
    req.beforeLine = [current, hook](int64_t line) {
        if (hook)
            hook(line);
        current->store(line - 1, std::memory_order_relaxed);  // lines read so far
    };
    return req;
}

}  // namespace

// Asks the installed hooks and not a run's copy of them, so code without a run, such as the
// default report hook, can use it too.
std::string JobResultFolder()
{
    const JobStepServices& s = JobServices();
    if (s.resultFolder) {
        std::string folder = s.resultFolder();
        if (!folder.empty())
            return folder;
    }
    return CaptureSet::DefaultResultFolder().string();
}

// The base comes from the run's own copy of the hooks, or is the program's folder when the hook is
// unset.
std::string JobAbsolutePath(const JobEngine::Run& run, const std::string& path)
{
    std::string base = run.services.installFolder ? run.services.installFolder() : ProgramFolder().string();
    return MakeAbsolutePath(path, base);
}

// Tests the same list and hook that decide whether a step gets an alert check, so the Alerter is
// not raised for runs that could check nothing.
static void AlerterAfterStep(JobEngine::Run& run)
{
    if (run.services.showAlerter && run.alerts && run.services.makeAlertCheck)
        run.services.showAlerter();
}

void NoteStepEnd(JobEngine::Run& run, const ApplyEndNotes& notes)
{
    // Empty notes leave what the run already holds untouched.
    if (notes.Empty())
        return;
    std::string text = notes.Text();
    // Line breaks become blanks, so the notes stay on one line.
    std::replace(text.begin(), text.end(), '\n', ' ');
    run.stepNotes = std::move(text);
}

namespace {

// What a filter step and a signature step share: applies the step's item
// (`mode` APPLY_FILTER or APPLY_SIGNATURE, `kind` "filter" or "signature")
// to the step's source, keeps the run's capture registered for the steps
// that follow, and fails the step with the reason when the apply did not end
// well. `readStreams` reads the capture before it is kept. `file` gets the
// source file, `serial` the capture's run serial.
bool ApplyItemStep(JobEngine::Run& run, const SubJob& step, int32_t mode, const char* kind,
                   const std::function<void(const CaptureSet&)>& readStreams, std::string& file, int32_t& serial)
{
    JobSourceType type = JOBSRC_NONE;
    std::string name, text;
    if (!StepSource(run, step, type, name) || !SourceFile(run, type, name, file, text))
        return false;
    // Taken before the engine opens the file and stored in the run, so the hold lasts beyond this
    // step.
    run.sourceHolds.push_back(ProtectedFiles::Protect(file, "a source of the running job " + run.job));
    auto capture = std::make_unique<CaptureSet>();
    capture->SetResultFolder(JobResultFolder());
    ApplyRequest req = JobApplyRequest(run, mode);
    req.sourcePath = file;
    if (mode == APPLY_SIGNATURE)
        req.signatureName = step.name;
    else
        req.itemName = step.name;
    // The request only borrows the capture. Moving the unique_ptr into the kept sets later does
    // not move the set itself, so this pointer stays valid while the engine is still asked for
    // errors and notes.
    req.capture = capture.get();
    ApplyCounters counters;
    ApplyFilterEngine engine(req, *run.control, counters);
    const bool ok = mode == APPLY_SIGNATURE ? engine.RunSignature(step.name, file) : engine.RunFilter(step.name, file);
    // The hook before each line leaves the counter one short: after 100 lines it shows 99, and
    // this sets the full count.
    run.eventCurrent->store(counters.lines.load());
    // The error text, the serial and the streams must be read before the capture is moved away
    // below, after which the local pointer is null.
    const std::string captureError = capture->LastError();
    capture->SetSourceText(text);
    serial = capture->RunSerial();
    if (ok)
        readStreams(*capture);
    {
        // The capture of a failed apply is kept too, since this comes before the checks of the
        // result.
        std::lock_guard lock(g_keptLock);
        KeptSets().push_back(std::move(capture));
    }
    // The most specific reason wins: a write error, then an open error, then the capture's own
    // error, and last a general text that names item and file.
    if (!ok && !engine.WriteError().empty())
        return FailStep(run, engine.WriteError());
    if (!ok && !engine.OpenError().empty())
        return FailStep(run, engine.OpenError());
    if (!ok && !captureError.empty())
        return FailStep(run, "Cannot start the capture of the run : " + captureError);
    if (!ok)
        return FailStep(run, "The " + std::string(kind) + " " + step.name + " was not applied to " + file);
    // A stopped run fails the step even when the engine reported success, so its partial capture
    // is not offered to the steps that follow.
    if (run.control->Cancelled())
        return FailStep(run, "The run was stopped");
    NoteStepEnd(run, engine.EndNotes());
    return true;
}

}  // namespace

bool ApplyFilterStep(JobEngine::Run& run, const SubJob& step)
{
    std::string file;
    int32_t serial = 0;
    // A filter has a single result stream, recorded below as number 1, so there is nothing to read
    // from the capture.
    if (!ApplyItemStep(run, step, APPLY_FILTER, "filter", [](const CaptureSet&) {}, file, serial))
        return false;
    AlerterAfterStep(run);
    // Keyed by the filter's name: applying the same filter again in one run replaces the earlier
    // entry, and later steps find the newest result.
    run.captures[step.name] = RunCapture{serial, 1, file};
    return true;
}

bool ApplySignatureStep(JobEngine::Run& run, const SubJob& step)
{
    // Each format of the signature has its stream; its number is in its capture file's name.
    std::vector<std::pair<std::string, int32_t>> streams;
    // Runs inside ApplyItemStep while the capture is still in its hands, and saves the names and
    // numbers needed once it has been moved away.
    const auto readStreams = [&streams](const CaptureSet& capture) {
        for (int32_t i = 0; i < capture.StreamCount(); ++i) {
            // Without a field list there is no format name to file the stream under.
            const CaptureStream* stream = capture.Stream(i);
            if (!stream || !stream->FieldList())
                continue;
            const std::string name = stream->CapturePath().filename().string();  // VF<serial>-<n>.bin
            // For VF12-3.bin the dash is at index 4 and the number read is 3, ending at the dot. A
            // name without a dash or number leaves 0, and the stream is skipped.
            const size_t dash = name.find('-');
            int32_t number = 0;
            if (dash != std::string::npos)
                std::from_chars(name.data() + dash + 1, name.data() + name.size(), number);
            if (number > 0)
                streams.emplace_back(stream->FieldList()->Name, number);
        }
    };
    std::string file;
    int32_t serial = 0;
    if (!ApplyItemStep(run, step, APPLY_SIGNATURE, "signature", readStreams, file, serial))
        return false;
    AlerterAfterStep(run);
    // Every format gets its own entry with the shared serial and file, so later steps can find it
    // by name as if a filter had been applied.
    for (const auto& [format, number] : streams)
        run.captures[format] = RunCapture{serial, number, file};
    return true;
}

bool ApplyQueryStep(JobEngine::Run& run, const SubJob& step)
{
    std::unique_ptr<GodNode> copy;
    std::string formatName;
    {
        // The query is checked and copied under the lock, which is released before the run, so a
        // long query does not block the configuration.
        SyncHold hold(GodLock(), kGodLockWait);
        if (!hold.owns())
            return FailStep(run, "The configuration is busy");
        const GodNode* req = g_god.find_child("requester");
        const GodNode* q = req && req->is_smp() ? req->find_child(step.name) : nullptr;
        if (!q || !q->is_smp())
            return FailStep(run, "No query " + step.name);
        const GodNode* st = q->find_child("statements");
        // Only the first statement is looked at; it names the format under which the result is
        // filed.
        const GodNode* first = st && st->is_vec() && st->size() > 0 ? (*st->vec_list())[0].get() : nullptr;
        const GodNode* equip = first && first->is_smp() ? first->find_child("equiptype") : nullptr;
        const GodNode* logs = first && first->is_smp() ? first->find_child("Logs") : nullptr;
        if (!equip || !equip->is_str() || !logs || !logs->is_str())
            return FailStep(run, "The query has no statement");
        // An equiptype of "FW" and Logs of "sshauth" give "FW->sshauth", the key of the capture
        // for later steps.
        formatName = equip->str_value() + "->" + logs->str_value();
        copy = std::make_unique<GodNode>();
        copy->assign(*q);
    }
    // A query without a usable source, or with one that starts with "[ANY] ", gets the run's
    // source; any other source of its own is kept.
    const GodNode* src = copy->find_child("source");
    if (!src || !src->is_str() || src->str_value().compare(0, 6, "[ANY] ") == 0) {
        // Indexed by the source type itself, so the tags must stand in the order of the enum's
        // values counted from 0. The check below refuses a type outside that range before it is
        // used as an index.
        static const char* const kTags[] = {"[LOG] ", "[FLE] ", "[COL] "};
        if (run.sourceType < JOBSRC_LOG || run.sourceType > JOBSRC_COLLECT)
            return FailStep(run, "No source for this step");
        // The old node is removed first, as it may be of another type than a string. Only the
        // private copy changes, not the stored query.
        copy->erase("source");
        (*copy)["source"].set_str(kTags[run.sourceType] + run.sourceName);
    }
    if (!run.services.runQuery)
        return FailStep(run, "Queries are not available in jobs");
    // Only a file source needs a hold; the path begins after the six characters of the tag.
    if (const std::string named = (*copy)["source"].str_value(); named.compare(0, 6, "[FLE] ") == 0)
        run.sourceHolds.push_back(
            ProtectedFiles::Protect(JobAbsolutePath(run, named.substr(6)), "a source of the running job " + run.job));
    // Unlike the captures of filter steps, this set belongs to the run. The reference below stays
    // valid when the vector grows, because the vector holds pointers.
    run.ownedSets.push_back(std::make_unique<CaptureSet>());
    CaptureSet& set = *run.ownedSets.back();
    set.SetResultFolder(JobResultFolder());
    const int result = run.services.runQuery(*copy, set, *run.control, run.alerts.get(), *run.eventCurrent);
    // The serial is what later steps find the capture by, so a run that returned 0 but has no
    // serial counts as failed.
    if (result != 0 || set.RunSerial() <= 0)
        return FailStep(run, "The query " + step.name + " did not run");
    AlerterAfterStep(run);
    std::string source = (*copy)["source"].str_value();
    // "[LOG] auth" is split into the tag "[LOG] " and the name "auth". The length test keeps
    // substr from throwing on a text shorter than the tag.
    std::string tag = source.substr(0, 6);
    source = source.size() > 6 ? source.substr(6) : std::string();
    if (tag == "[FLE] ")
        source = JobAbsolutePath(run, source);
    run.captures[formatName] = RunCapture{set.RunSerial(), 1, source};
    return true;
}

bool ApplyCollectStep(JobEngine::Run& run, const SubJob& step)
{
    int64_t seconds = 0;
    if (!step.params.empty()) {
        const std::string& text = step.params[0];
        // Text that is no number, or one too large, leaves 0 and is refused below; "60s" is read
        // as 60.
        std::from_chars(text.data(), text.data() + text.size(), seconds);
    }
    if (seconds <= 0)
        return FailStep(run, "The duration of the collect is not above 0");
    JobCollectManager* collects = run.collects;
    std::string why;
    // A run without a collect manager ends in the same failure path as a collect that would not
    // start.
    const int id = collects ? collects->StartCollect(step.name, &why) : -1;
    if (id < 0)   // as the Collect view says it
        return FailStep(run, why.empty() ? "Cannot start the collect " + step.name : why);
    // Stops the collect on every way out from here on, the early failures included.
    struct Release {
        JobCollectManager* m;
        int id;
        ~Release() { m->StopCollect(id); }
    } release{collects, id};
    std::string filter;
    if (!collects->GetFilterName(id, filter))
        return FailStep(run, "Cannot start the collect " + step.name);
    LogFormat* format = nullptr;
    {
        // The lock is needed only while the format is built from the tree; the collect itself runs
        // without it.
        SyncHold hold(GodLock(), kGodLockWait);
        if (!hold.owns())
            return FailStep(run, "The configuration is busy");
        format = buildFilter(g_god.get("Logs"), filter.c_str());
    }
    if (!format)
        return FailStep(run, "Error reading filter " + filter);
    std::unique_ptr<LogFormat, void (*)(LogFormat*)> owned(format, freeFilter);
    run.ownedSets.push_back(std::make_unique<CaptureSet>());
    CaptureSet& set = *run.ownedSets.back();
    set.SetResultFolder(JobResultFolder());
    if (!set.Start("job temporary result"))
        return FailStep(run, "Cannot start the capture of the collect");
    CaptureStream* stream = set.AddStream(format, true);
    if (!stream)
        return FailStep(run, "Cannot start the capture of the collect");
    std::unique_ptr<AlertCheck> alerts;
    if (run.alerts && run.services.makeAlertCheck)
        alerts = run.services.makeAlertCheck(*run.alerts);
    const std::string source = "[COL] " + step.name;
    // Progress is counted in seconds and not in lines: a collect of 60 seconds shows 60 as its
    // total.
    run.eventTotal->store(seconds);
    // Allocated once and reset for each line.
    auto parsed = std::make_unique<ParsedLine>();
    int32_t number = 0;
    bool queueError = false;
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        const auto elapsed = std::chrono::steady_clock::now() - start;
        if (elapsed >= std::chrono::seconds(seconds))
            break;
        // Counts the second under way from 1: 0.4 s shows 1 and 59.9 s shows 60. The test above
        // ends the loop before the value could pass the total.
        run.eventCurrent->store(std::chrono::duration_cast<std::chrono::seconds>(elapsed).count() + 1);
        // A stop leaves the loop without failing the step; the lines taken so far still become its
        // capture.
        if (run.status->load() == JOB_STOPPING || !run.control->Checkpoint())
            break;
        // The wait is limited to 500 ms, so a quiet collect comes back regularly to the checks of
        // time and stop.
        if (!collects->WaitForLines(id, 500))
            continue;
        std::string line;
        for (;;) {
            // Above 0 a line was taken, 0 means the queue is empty for now, and below 0 it cannot
            // be read any more.
            const int got = collects->PopLine(id, line);
            if (got == 0)
                break;
            if (got < 0) {
                // The break leaves only the inner loop; the flag ends the outer one and fails the
                // step after the files are closed.
                queueError = true;
                break;
            }
            // Trailing control characters go; bytes from 0x80 up are text.
            while (!line.empty() && static_cast<unsigned char>(line.back()) < 0x20)
                line.pop_back();
            // A line of nothing but control characters is dropped before it gets a number.
            if (line.empty())
                continue;
            ParsedLine& pl = *parsed;
            // Reset, so that no field of the previous line is carried into this one.
            pl = ParsedLine{};
            pl.event.moduleName = "Collect";
            pl.event.itemName = filter.c_str();
            pl.event.sourceText = source.c_str();
            // Counted before the filter is applied, so lines that do not match use up numbers too,
            // and the recorded numbers may have gaps.
            pl.event.lineNumber = ++number;
            const int result = applyFilterWithAlerts(format, line.c_str(), static_cast<int>(line.size()), &pl,
                                                     alerts.get());
            // Only a result above 0 is recorded, both in the stream's events and in its file.
            if (result > 0) {
                stream->AddEvent(&pl, result);
                stream->WriteRecord(number, &pl, result);
            }
        }
        if (queueError)
            break;
    }
    // Done on the error path as well, and before the capture is offered to later steps.
    stream->UnmapFiles();
    stream->CloseFile();
    // The check is ended here and not at the return, so it is gone before the Alerter is shown.
    alerts.reset();
    if (queueError)
        return FailStep(run, "The lines of the collect could not be read");
    // Lost lines do not fail the step but are told in its notes. The count must be taken before
    // the return, when the collect is stopped and its id given up.
    if (const std::uint64_t dropped = collects->TakeDropped(id))
        run.stepNotes = std::to_string(dropped) + " forwarded line(s) of the collect " + step.name +
                        " could not be taken: the lines came faster than the step analysed them, the summary "
                        "leaves them out";
    // Filed under the name of the collect's filter, not that of the collect, so later steps find
    // it like the result of a filter step.
    run.captures[filter] = RunCapture{set.RunSerial(), 1, source};
    AlerterAfterStep(run);
    return true;
}

// Switches a mapping rule or an alert in the lists held by the run, so the change is seen by the
// steps that come after it in the same run.
bool SwitchStep(JobEngine::Run& run, const SubJob& step, bool rule)
{
    GodNode* list = rule ? run.rules.get() : run.alerts.get();
    GodNode* item = list && list->is_smp() ? list->find_child(step.name) : nullptr;
    if (!item)
        return FailStep(run, std::string(rule ? "No mapping rule " : "No alert ") + step.name);
    // Anything but "Enable", a missing parameter included, switches the item off.
    const bool on = !step.params.empty() && step.params[0] == "Enable";
    // The two lists store their status differently: a rule as 1 or 0, an alert as "On" or "Off".
    if (rule)
        (*item)["status"].set_int(on ? 1 : 0);
    else
        (*item)["status"].set_str(on ? "On" : "Off");
    return true;
}

bool RunToolStep(JobEngine::Run& run, const SubJob& step)
{
    if (!run.services.runTool)
        return FailStep(run, "File tools are not available in jobs");
    // The lambda keeps its own copy of the handle, through which the tool can be paused or stopped
    // between blocks.
    auto control = run.control;
    std::string said;
    const bool ok = run.services.runTool(step.name, *run.eventTotal, *run.eventCurrent,
                                         [control] { return control->Checkpoint(); }, said);
    // One line in the history, as the editors' box says it on several.
    std::replace(said.begin(), said.end(), '\n', ' ');
    if (!ok)
        return FailStep(run, said.empty() ? "The tool " + step.name + " failed" : said);
    // Set on every success, so an empty text also clears what the run held before.
    run.stepNotes = said;
    return true;
}

// Attaches the reports recorded in the run so far, so a report step has to come before the action
// that is to send its result.
bool RunActionStep(JobEngine::Run& run, const SubJob& step)
{
    if (!run.services.takeNamedAction)
        return FailStep(run, "Alert actions are not available in jobs");
    std::vector<std::string> attachments;
    const std::filesystem::path reports = std::filesystem::path(JobResultFolder()) / "Reports";
    // A report named Daily is expected as Reports/Daily/Daily.pdf in the result folder.
    for (const std::string& r : run.reportsMade)
        attachments.push_back((reports / r / (r + ".pdf")).string());
    if (!run.services.takeNamedAction(step.name, attachments))
        return FailStep(run, "The action " + step.name + " failed");
    return true;
}

// Sends a step to its handler by type. A handler that returns false has normally left its reason
// through FailStep; only the summary and report steps receive the stage and the generated name.
bool RunJobStep(JobEngine::Run& run, const SubJob& step, int stage, std::string& generated)
{
    switch (step.type) {
    case SUBJOB_APPLY_FILTER:
        return ApplyFilterStep(run, step);
    case SUBJOB_APPLY_SIGNATURE:
        return ApplySignatureStep(run, step);
    case SUBJOB_APPLY_QUERY:
        return ApplyQueryStep(run, step);
    case SUBJOB_APPLY_COLLECT:
        return ApplyCollectStep(run, step);
    // The flag chooses the list: true means the mapping rules, and false, for SUBJOB_RUN_RULE
    // below, the alerts.
    case SUBJOB_RUN_DATAMAPPING:
        return SwitchStep(run, step, true);
    case SUBJOB_RUN_RULE:
        return SwitchStep(run, step, false);
    case SUBJOB_RUN_TOOL:
        return RunToolStep(run, step);
    case SUBJOB_RUN_ACTION:
        return RunActionStep(run, step);
    case SUBJOB_GENERATE_SUMMARY:
        return GenerateSummaryStep(run, step, stage, generated);
    case SUBJOB_GENERATE_REPORT:
        return GenerateReportStep(run, step, stage, generated);
    // A known kind that is refused with a text of its own, apart from the unknown types.
    case SUBJOB_GENERATE_CHART:
        return FailStep(run, "Generate Chart is not available in jobs");
    default:
        return FailStep(run, "Unknown step");
    }
}

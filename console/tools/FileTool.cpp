// The tool object: parameters, storage under process/Tools, runs and the
// registry of running tools. The work of each kind lives in ToolWork.cpp and
// ZipExtractor.cpp.

#include "console/tools/FileTool.h"

#include "common/config/ConfVisible.h"
#include "common/config/ConfigHooks.h"
#include "console/frame/StatusChanges.h"

#include "common/config/ConfRights.h"
#include "common/config/ConfigMainFile.h"
#include "common/config/ConfigSet.h"
#include "common/config/GodGlobals.h"
#include "common/platform/NamedSync.h"
#include "common/platform/StoredPath.h"
#include "console/frame/ModuleServices.h"

#include <cstdio>
#include <ctime>
#include <map>
#include <mutex>

namespace {

// Set on the thread of a run a person started (RunAsync): the files it adds to the reference
// logs are checked against the profile logged in. Any other thread runs a job's step.
thread_local bool t_consoleRun = false;

// Runs in progress per tool name; touched only under kRunningToolMutexName.
std::map<std::string, int>& RunningTools()
{
    // A name is present only while its count is above zero: RunWork adds and removes it, and
    // IsRunning just tests for presence.
    static std::map<std::string, int> tools;
    return tools;
}

std::mutex& FolderSourceLock()
{
    // A function-local static is built on first use, so the lock and the source below work even
    // when they are called during the start-up of other statics.
    static std::mutex lock;
    return lock;
}

std::function<std::string()>& FolderSource()
{
    static std::function<std::string()> source;
    return source;
}

std::string NowText()
{
    // Local time, day first. tm_mon counts from 0 and tm_year from 1900: 0 and 124 print as 01 and
    // 2024. localtime_r fills a tm of our own, because runs on several threads may ask at once.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[96];
    std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d:%02d", local.tm_mday, local.tm_mon + 1,
                  local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

// process/Tools through checked access; null when it cannot be reached. The caller holds "godlock".
GodNode* ToolsNode()
{
    // get signals a child it cannot reach by returning the node it was called on, hence the
    // comparisons of addresses instead of null tests.
    GodNode& process = g_god.get("process");
    if (&process == &g_god)
        return nullptr;
    GodNode& tools = process.get("Tools");
    if (&tools == &process)
        return nullptr;
    return &tools;
}

// Finds the kind by looking for the name in each group; the kind is also the index into
// kToolGroupKeys. The first group that has the name wins. The caller holds "godlock".
FileToolType TypeOf(const std::string& name)
{
    GodNode* tools = ToolsNode();
    if (!tools || !tools->is_smp())
        return TOOL_NONE;
    for (int kind = TOOL_MERGE; kind <= TOOL_UNZIP; ++kind) {
        const GodNode* group = tools->find_child(kToolGroupKeys[kind]);
        if (group && group->is_smp() && group->has_key(name))
            return static_cast<FileToolType>(kind);
    }
    return TOOL_NONE;
}

// ---- rights (the caller holds "godlock")

const GodNode* StoredEntry(const char* group, const std::string& name)
{
    // A missing level gives null instead of being created, so a rights check leaves the tree as it
    // was.
    const GodNode* process = g_god.find_child("process");
    const GodNode* tools = process ? process->find_child("Tools") : nullptr;
    const GodNode* entries = tools ? tools->find_child(group) : nullptr;
    return entries ? entries->find_child(name) : nullptr;
}

std::string ToolWhat(const std::string& name)
{
    return name.empty() ? std::string("the tools") : conf_EntryText("Tools", name);
}

// Whether the acting profile may not save `name` as a tool of `type` (TOOL_NONE: the list's
// level for a name no tool has) or delete it: every stored tool of the name goes, the entry
// written comes.
bool ChangeRefused(const std::string& name, FileToolType type)
{
    // An empty name asks about the list as a whole, not about one tool.
    const std::string& user = g_god.user();
    if (name.empty())
        return conf_WriteRefusedAt(g_god, {"process", "Tools"}, user).has_value();
    bool stored = false;
    for (const char* group : kToolGroupKeys)
        if (const GodNode* entry = StoredEntry(group, name)) {
            // One protected entry is enough to refuse, whichever group holds it, because Save also
            // erases the name from the groups of the other kinds.
            stored = true;
            if (conf_ChangeRefusedAt(g_god, *entry, user))
                return true;
        }
    // The place to be written is checked too, even when nothing is stored there yet. Saving the
    // Merge tool "A" as a Split tool first asks about the stored Merge entry, then about "A" in
    // the Split group.
    if (type >= TOOL_MERGE && type <= TOOL_UNZIP)
        return conf_WriteRefusedAt(g_god, {"process", "Tools", kToolGroupKeys[type], name}, user).has_value();
    // Stored entries have already passed the loop above, so only a name that no tool has falls
    // back to the list's level.
    return !stored && conf_WriteRefusedAt(g_god, {"process", "Tools"}, user).has_value();
}

std::string ChangeRefusalUnderLock(const std::string& name, FileToolType type)
{
    return ChangeRefused(name, type) ? conf_RefusalText(g_god.user(), ToolWhat(name)) : std::string();
}

// A run needs Modify on the stored tool it runs, or on the list for what has no stored name.
std::string RunRefusalUnderLock(const std::string& name)
{
    const std::string& user = g_god.user();
    const GodNode* entry = nullptr;
    for (const char* group : kToolGroupKeys)
        if (!entry && !name.empty())
            entry = StoredEntry(group, name);
    const bool refused = entry ? conf_ChangeRefusedAt(g_god, *entry, user).has_value()
                               : conf_WriteRefusedAt(g_god, {"process", "Tools"}, user).has_value();
    return refused ? "Your profile \"" + user + "\" does not allow running " + ToolWhat(name) + "." : std::string();
}

void Hand(std::string* out, std::string text)
{
    // `out` may be null for callers that only want the yes or no.
    if (out)
        *out = std::move(text);
}

// ---- reading the stored form

const GodNode* Child(const GodNode& entry, const char* key)
{
    return entry.find_child(key);
}

bool ReadText(const GodNode& entry, const char* key, std::string& out)
{
    // When the key is missing or has another type, `out` keeps its old value; readers of optional
    // keys such as ReadSource therefore reset it themselves.
    const GodNode* node = Child(entry, key);
    if (!node || !node->is_str())
        return false;
    out = node->str_value();
    return true;
}

bool ReadInt(const GodNode& entry, const char* key, int32_t& out)
{
    const GodNode* node = Child(entry, key);
    if (!node || !node->is_int())
        return false;
    out = node->int_value();
    return true;
}

bool ReadBool(const GodNode& entry, const char* key, bool& out)
{
    // Flags are stored as integers: 0 is false, any other value is true.
    int32_t value = 0;
    if (!ReadInt(entry, key, value))
        return false;
    out = value != 0;
    return true;
}

bool ReadPath(const GodNode& entry, const char* key, std::string& out, const std::string& base)
{
    if (!ReadText(entry, key, out))
        return false;
    // Stored paths may be relative to `base`; this undoes MakeRelativePath in WritePath, so
    // reading and writing must use the same base.
    out = MakeAbsolutePath(out, base);
    return true;
}

// "Date", "Delete source", "Add to files" and "Add to files equipment".
template <class Params>
bool ReadCommon(const GodNode& entry, std::string& date, Params& p)
{
    if (!ReadText(entry, "Date", date) || !ReadBool(entry, "Delete source", p.deleteSource) ||
        !ReadBool(entry, "Add to files", p.addToFiles))
        return false;
    // The equipment is required only when the outputs are added to the files, just as WriteCommon
    // writes its key only then.
    p.addToFilesEquipment.clear();
    return !p.addToFiles || ReadText(entry, "Add to files equipment", p.addToFilesEquipment);
}

// "Source directory" and "Any" (both optional).
template <class Params>
void ReadSource(const GodNode& entry, Params& p, const std::string& base)
{
    if (!ReadPath(entry, "Source directory", p.sourceDirectory, base))
        p.sourceDirectory.clear();
    if (!ReadBool(entry, "Any", p.allFiles))
        p.allFiles = false;
}

bool ReadInputList(const GodNode& entry, std::vector<std::string>& out, const std::string& base)
{
    // A single element that is not text rejects the whole list. `out` may be partly filled by
    // then, which does no harm because Load reads into a local object and drops it on failure.
    out.clear();
    const GodNode* list = Child(entry, "Input files");
    if (!list || !list->is_vec())
        return false;
    for (const auto& element : *list->vec_list()) {
        if (!element->is_str())
            return false;
        out.push_back(MakeAbsolutePath(element->str_value(), base));
    }
    return true;
}

bool ReadMerge(const GodNode& entry, std::string& date, MergeToolParams& p, const std::string& base)
{
    if (!ReadCommon(entry, date, p))
        return false;
    ReadSource(entry, p, base);
    // The extension counts only together with "Any", and must then be present when "With
    // extension" is set. Without "Any" the explicit input list is required instead.
    p.withExtension = false;
    p.inputFilesExtension.clear();
    p.inputFiles.clear();
    if (p.allFiles) {
        if (!ReadBool(entry, "With extension", p.withExtension))
            p.withExtension = false;
        if (p.withExtension && !ReadText(entry, "Input files extension", p.inputFilesExtension))
            return false;
    } else if (!ReadInputList(entry, p.inputFiles, base)) {
        return false;
    }
    return ReadPath(entry, "Output file", p.outputFile, base);
}

bool ReadSplit(const GodNode& entry, std::string& date, SplitToolParams& p, const std::string& base)
{
    if (!ReadCommon(entry, date, p) || !ReadPath(entry, "Input file", p.inputFile, base) ||
        !ReadPath(entry, "Output directory", p.outputDirectory, base) ||
        !ReadText(entry, "Output name prefix", p.outputNamePrefix))
        return false;
    int32_t type = 0, subtype = 0, argument = 0;
    if (!ReadInt(entry, "Type", type) || (type != 0 && type != 1))
        return false;
    // The upper limit of the subtype depends on the type: type 0 takes 0 to 1, type 1 takes 0 to
    // 3. So type 0 with subtype 2 is refused, while type 1 with subtype 2 is read.
    if (!ReadInt(entry, "Subtype", subtype) || subtype < 0 || subtype > (type == 0 ? 1 : 3))
        return false;
    if (!ReadInt(entry, "Argument", argument))
        return false;
    p.splitType = type;
    p.splitSubtype = subtype;
    p.argument = argument;
    return true;
}

bool ReadUnzip(const GodNode& entry, std::string& date, UnzipToolParams& p, const std::string& base)
{
    if (!ReadCommon(entry, date, p))
        return false;
    ReadSource(entry, p, base);
    p.inputFiles.clear();
    if (!p.allFiles && !ReadInputList(entry, p.inputFiles, base))
        return false;
    return ReadPath(entry, "Output directory", p.outputDirectory, base);
}

// ---- writing the stored form

void WriteBool(GodNode& entry, const char* key, bool value)
{
    entry[key].set_int(value ? 1 : 0);
}

void WritePath(GodNode& entry, const char* key, const std::string& path, const std::string& base)
{
    entry[key].set_str(MakeRelativePath(path, base));
}

template <class Params>
void WriteCommon(GodNode& entry, const std::string& date, const Params& p)
{
    entry["Date"].set_str(date);
    WriteBool(entry, "Delete source", p.deleteSource);
    WriteBool(entry, "Add to files", p.addToFiles);
    if (p.addToFiles)
        entry["Add to files equipment"].set_str(p.addToFilesEquipment);
}

void WriteInputList(GodNode& entry, const std::vector<std::string>& files, const std::string& base)
{
    GodNode& list = entry["Input files"];
    // Made a list before the loop, so that an empty selection is still stored as a list;
    // ReadInputList fails on a missing one.
    list.make_vec();
    for (const std::string& file : files)
        list.push_back().set_str(MakeRelativePath(file, base));
}

} // namespace

// ---------------------------------------------------------------- paths and hooks

void SetToolsProgramFolderSource(std::function<std::string()> source)
{
    std::lock_guard lock(FolderSourceLock());
    FolderSource() = std::move(source);
}

std::string ToolsProgramFolder()
{
    std::function<std::string()> source;
    {
        std::lock_guard lock(FolderSourceLock());
        // Copied under the lock but called after it is released: the source may take its time, or
        // even call SetToolsProgramFolderSource, without blocking on this mutex, which is not
        // recursive.
        source = FolderSource();
    }
    return source ? source() : std::string();
}

std::string ToolFileNamePart(const std::string& path)
{
    // A path without a slash is returned whole; one that ends in a slash gives an empty text.
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void AddToFilesPanel(const std::string& fileName, const std::string& fullPath, const std::string& equipment)
{
    // Only the last extension is cut: "run.tar.gz" is logged as "run.tar".
    const auto dot = fileName.find_last_of('.');
    const std::string logName = dot == std::string::npos ? fileName : fileName.substr(0, dot);
    const auto& hook = Modules().saveReferenceLogs;
    // The result of the hook is dropped, so a log that could not be saved does not fail the run.
    // The last argument is true for runs outside RunAsync, whose thread alone sets t_consoleRun.
    if (hook)
        (void)hook(logName, fullPath, equipment, std::string(), !t_consoleRun);
}

std::string ToolChangeRefusal(const std::string& name, FileToolType type)
{
    SyncHold lock(GodLock());
    return ChangeRefusalUnderLock(name, type);
}

std::string ToolRunRefusal(const std::string& name, bool addsToFiles)
{
    std::string refusal;
    {
        // The inner block releases "godlock" before the referenceLogRefusal hook is called.
        SyncHold lock(GodLock());
        refusal = RunRefusalUnderLock(name);
    }
    // The outputs become reference logs: a profile that may not add one does not run the tool.
    if (refusal.empty() && addsToFiles && Modules().referenceLogRefusal)
        refusal = Modules().referenceLogRefusal(std::string());
    return refusal;
}

// ---------------------------------------------------------------- storage

FileToolType GetToolType(const std::string& name)
{
    SyncHold lock(GodLock());
    return TypeOf(name);
}

bool DeleteTool(const std::string& name, std::string* refusal)
{
    SyncHold lock(GodLock());
    // `refusal` is filled only when the rights forbid the change. A false with an untouched
    // `refusal` has another cause, such as a name that no tool has.
    if (std::string refused = ChangeRefusalUnderLock(name, TOOL_NONE); !refused.empty()) {
        Hand(refusal, std::move(refused));
        return false;
    }
    GodNode* tools = ToolsNode();
    if (!tools || !tools->is_smp())
        return false;
    for (const char* key : kToolGroupKeys) {
        GodNode* group = tools->find_child(key);
        if (group && group->is_smp() && group->has_key(name)) {
            group->erase(name);
            // Deleted once written where the next start reads it.
            return conf_StoreTree("process");
        }
    }
    return false;
}

void GetToolNames(std::vector<std::string>& names)
{
    names.clear();
    SyncHold lock(GodLock());
    GodNode* tools = ToolsNode();
    if (!tools || !tools->is_smp())
        return;
    // Names come group by group, so the list is ordered by kind and not as a whole. Entries the
    // current profile may not see are left out.
    for (const char* key : kToolGroupKeys) {
        const GodNode* group = tools->find_child(key);
        if (group && group->is_smp())
            for (const std::string& name : conf_VisibleKeys(*group, confCurrentProfile()))
                names.push_back(name);
    }
}

// ---------------------------------------------------------------- the object

FileTool::FileTool() : m_mutex(NamedMutex::create(kRunningToolMutexName)) {}

FileTool::~FileTool()
{
    // The thread works on this object, so it must end first. Nothing is cancelled here: without an
    // earlier Cancel the destructor waits for the run to finish. The object must not be destroyed
    // from its end callback, which runs on that same thread and cannot join itself.
    if (m_thread.joinable())
        m_thread.join();
}

void FileTool::SetParamsCommon(const std::string& name, FileToolType type)
{
    m_name = name;
    // The date is the moment the parameters were set, not that of Save; Load puts the stored date
    // in its place.
    m_date = NowText();
    m_type = type;
}

// Without `replacing`, a name held by a tool of any kind is refused and the object keeps its
// former parameters. Nothing is stored before Save; the Split and Unzip setters follow the same
// rule.
bool FileTool::SetMergeParams(const std::string& name, const MergeToolParams& params, bool replacing)
{
    if (!replacing && GetToolType(name) != TOOL_NONE)
        return false;
    SetParamsCommon(name, TOOL_MERGE);
    m_merge = params;
    return true;
}

bool FileTool::SetSplitParams(const std::string& name, const SplitToolParams& params, bool replacing)
{
    if (!replacing && GetToolType(name) != TOOL_NONE)
        return false;
    SetParamsCommon(name, TOOL_SPLIT);
    m_split = params;
    return true;
}

bool FileTool::SetUnzipParams(const std::string& name, const UnzipToolParams& params, bool replacing)
{
    if (!replacing && GetToolType(name) != TOOL_NONE)
        return false;
    SetParamsCommon(name, TOOL_UNZIP);
    m_unzip = params;
    return true;
}

bool FileTool::GetMergeParams(std::string& name, std::string& date, MergeToolParams& params) const
{
    // Parameters of a kind other than the current one may be left from earlier use, so m_type
    // decides which set is valid. The outputs stay untouched on false.
    if (m_type != TOOL_MERGE)
        return false;
    name = m_name;
    date = m_date;
    params = m_merge;
    return true;
}

bool FileTool::GetSplitParams(std::string& name, std::string& date, SplitToolParams& params) const
{
    if (m_type != TOOL_SPLIT)
        return false;
    name = m_name;
    date = m_date;
    params = m_split;
    return true;
}

bool FileTool::GetUnzipParams(std::string& name, std::string& date, UnzipToolParams& params) const
{
    if (m_type != TOOL_UNZIP)
        return false;
    name = m_name;
    date = m_date;
    params = m_unzip;
    return true;
}

bool FileTool::Load(const std::string& name)
{
    // Fetched before "godlock" is taken, so the folder source never runs under that lock.
    const std::string base = ToolsProgramFolder();
    SyncHold lock(GodLock());
    const FileToolType type = TypeOf(name);
    if (type == TOOL_NONE)
        return false;
    // From here on a failed load leaves the object without a kind, so Save and a run return false
    // instead of using the previous tool. An unknown name has returned above and leaves the
    // previous tool in place.
    m_type = TOOL_NONE;
    GodNode* tools = ToolsNode();
    if (!tools)
        return false;
    GodNode& group = tools->get(kToolGroupKeys[type]);
    if (&group == tools || !group.is_smp())
        return false;
    const GodNode* entry = group.find_child(name);
    if (!entry || !entry->is_smp())
        return false;
    std::string date;
    bool ok = false;
    switch (type) {
    case TOOL_MERGE: {
        MergeToolParams p;
        // Read into a local object and moved only when complete, so a broken entry never mixes
        // with the parameters held before.
        if ((ok = ReadMerge(*entry, date, p, base)))
            m_merge = std::move(p);
        break;
    }
    case TOOL_SPLIT: {
        SplitToolParams p;
        if ((ok = ReadSplit(*entry, date, p, base)))
            m_split = std::move(p);
        break;
    }
    case TOOL_UNZIP: {
        UnzipToolParams p;
        if ((ok = ReadUnzip(*entry, date, p, base)))
            m_unzip = std::move(p);
        break;
    }
    default: break;
    }
    if (!ok)
        return false;
    m_name = name;
    m_date = date;
    m_type = type;
    return true;
}

bool FileTool::Save(std::string* refusal)
{
    // A tool without kind or name cannot be stored; `refusal` stays untouched, as it speaks only
    // of rights.
    if (m_type == TOOL_NONE || m_name.empty())
        return false;
    const std::string base = ToolsProgramFolder();

    // The new entry, complete, before anything stored changes.
    GodNode built;
    built.make_smp();
    switch (m_type) {
    case TOOL_MERGE: {
        const MergeToolParams& p = m_merge;
        WriteCommon(built, m_date, p);
        WritePath(built, "Source directory", p.sourceDirectory, base);
        // "Any" is written only when set, as ReadSource takes a missing key for false. The input
        // list and the extension keys exclude each other in the same way as in ReadMerge.
        if (p.allFiles) {
            built["Any"].set_int(1);
            WriteBool(built, "With extension", p.withExtension);
            if (p.withExtension)
                built["Input files extension"].set_str(p.inputFilesExtension);
        } else {
            WriteInputList(built, p.inputFiles, base);
        }
        WritePath(built, "Output file", p.outputFile, base);
        break;
    }
    case TOOL_SPLIT: {
        const SplitToolParams& p = m_split;
        WriteCommon(built, m_date, p);
        WritePath(built, "Input file", p.inputFile, base);
        WritePath(built, "Output directory", p.outputDirectory, base);
        built["Output name prefix"].set_str(p.outputNamePrefix);
        built["Type"].set_int(p.splitType);
        built["Subtype"].set_int(p.splitSubtype);
        built["Argument"].set_int(p.argument);
        break;
    }
    case TOOL_UNZIP: {
        const UnzipToolParams& p = m_unzip;
        WriteCommon(built, m_date, p);
        WritePath(built, "Source directory", p.sourceDirectory, base);
        if (p.allFiles)
            built["Any"].set_int(1);
        else
            WriteInputList(built, p.inputFiles, base);
        WritePath(built, "Output directory", p.outputDirectory, base);
        break;
    }
    default: return false;
    }

    SyncHold lock(GodLock());
    // Checked under the same hold of "godlock" that covers the write, so the tree cannot change
    // between the check and the replacement.
    if (std::string refused = ChangeRefusalUnderLock(m_name, m_type); !refused.empty()) {
        Hand(refusal, std::move(refused));
        return false;
    }
    GodNode* tools = ToolsNode();
    if (!tools)
        return false;
    GodNode& group = tools->get(kToolGroupKeys[m_type]);
    if (&group == tools)
        return false;
    if (!group.is_smp())
        group.make_smp();
    // One replacement: the entry of this name takes the new content (earlier keys go with the
    // old content), and a tool of that name in another group goes.
    group[m_name] = std::move(built);
    // Keeps a name unique over all kinds. TypeOf stops at the first group with the name, so a
    // Merge tool "A" left behind after saving a Split tool "A" would be the one that Load finds.
    for (int kind = TOOL_MERGE; kind <= TOOL_UNZIP; ++kind) {
        if (kind == m_type)
            continue;
        GodNode* other = tools->find_child(kToolGroupKeys[kind]);
        if (other && other->is_smp() && other->has_key(m_name))
            other->erase(m_name);
    }
    // Saved once written where the next start reads it.
    return conf_StoreTree("process");
}

void FileTool::SetProgressCallback(ToolProgressCallback callback, void* user)
{
    // Set the callbacks before a run starts: RunAsync reads them on its own thread without a lock.
    m_progress = callback;
    m_progressUser = user;
}

void FileTool::SetBeginCallback(ToolBeginCallback callback, void* user)
{
    m_begin = callback;
    m_beginUser = user;
}

void FileTool::SetEndCallback(ToolEndCallback callback, void* user)
{
    m_end = callback;
    m_endUser = user;
}

void FileTool::SetFileCallback(ToolFileCallback callback, void* user)
{
    m_file = callback;
    m_fileUser = user;
}

bool FileTool::Run(int* itemCount, int* item, const ToolPauseCheck& pause)
{
    // Runs on the caller's thread, without begin and end callbacks and without a rights check;
    // ToolRunRefusal is there for callers that need one. A Cancel made before this line is lost.
    m_running = true;
    // Only a pointer is kept, so `pause` must outlive the call; it is cleared again below. An
    // empty function means no pause check.
    m_pause = pause ? &pause : nullptr;
    const bool result = RunWork(itemCount, item);
    m_pause = nullptr;
    return result;
}

bool FileTool::RunWork(int* itemCount, int* item)
{
    int countSink = 0, itemSink = 0;
    // The work functions write to both pointers without a null test, so absent ones are pointed at
    // local values.
    if (!itemCount)
        itemCount = &countSink;
    if (!item)
        item = &itemSink;
    m_item = 0;
    m_itemCount = 0;
    m_itemPercent = 0;
    m_totalPercent = 0;
    m_lastError.clear();
    m_notes.clear();
    m_summary.clear();
    {
        SyncHold lock(m_mutex);
        // Counted by name, because several objects may run the same tool at once. The mutex is
        // held only for the count and not during the work, so that IsRunning can answer meanwhile.
        ++RunningTools()[m_name];
    }
    PublishStatusChange(StatusTopic::Tool, m_name);
    bool result = false;
    switch (m_type) {
    case TOOL_MERGE: result = Merge(itemCount, item); break;
    case TOOL_SPLIT: result = Split(itemCount, item); break;
    case TOOL_UNZIP: result = Unzip(itemCount, item); break;
    default: break;
    }
    {
        SyncHold lock(m_mutex);
        auto& tools = RunningTools();
        auto it = tools.find(m_name);
        // With two runs of "A" the first to end takes the count from 2 to 1 and the name stays;
        // the second takes it to 0 and removes it.
        if (it != tools.end() && --it->second <= 0)
            tools.erase(it);
    }
    // Published after the count has changed, so a listener that asks IsRunning gets the new state.
    PublishStatusChange(StatusTopic::Tool, m_name);
    return result;
}

bool FileTool::AddsToFiles() const
{
    switch (m_type) {
    case TOOL_MERGE: return m_merge.addToFiles;
    case TOOL_SPLIT: return m_split.addToFiles;
    case TOOL_UNZIP: return m_unzip.addToFiles;
    default: return false;
    }
}

std::string FileTool::RunRefusal() const
{
    return ToolRunRefusal(m_name, AddsToFiles());
}

bool FileTool::RunAsync(std::string* refusal)
{
    // Both callbacks need a non-null user pointer as well. This case and a run still in progress
    // return false without filling `refusal`.
    if (!m_begin || !m_beginUser || !m_end || !m_endUser)
        return false;
    if (m_threadBusy)
        return false;
    // A person's run: refused before anything is read or written.
    if (std::string refused = RunRefusal(); !refused.empty()) {
        Hand(refusal, std::move(refused));
        return false;
    }
    // The previous thread may still be inside its end callback although m_threadBusy is already
    // false, and assigning to a joinable std::thread would terminate the program. For the same
    // reason the end callback must not call RunAsync itself: it would join its own thread.
    if (m_thread.joinable())
        m_thread.join();
    m_threadBusy = true;
    m_running = true;  // before the thread starts, so that an early Cancel is not lost
    m_thread = std::thread([this] {
        // Each run gets a new thread, so the flag needs no reset.
        t_consoleRun = true;
        m_begin(m_beginUser);
        int count = 0, current = 0;
        // RunWork and not Run: Run would set m_running again and wipe out a Cancel that came
        // before the work began.
        const bool result = RunWork(&count, &current);
        // Copied before m_threadBusy falls, since from then on another caller may prepare the next
        // run and change the callbacks.
        ToolEndCallback end = m_end;
        void* user = m_endUser;
        m_threadBusy = false;
        end(user, result);
    });
    return true;
}

std::string FileTool::EndMessage(bool result) const
{
    return ToolEndMessage(ToolKindWord(m_type), result, m_lastError, m_notes, m_summary);
}

const char* ToolKindWord(FileToolType type)
{
    switch (type) {
    case TOOL_MERGE: return "Merge";
    case TOOL_SPLIT: return "Split";
    case TOOL_UNZIP: return "Unzip";
    default: return "";
    }
}

std::string ToolEndMessage(const std::string& kind, bool result, const std::string& reason, const std::string& notes,
                           const std::string& summary)
{
    std::string text = kind + (result ? " completed successfully" : " failed...");
    // The summary comes first; a success adds the notes, a failure the reason and then the notes.
    // Empty parts take no line: "Merge" failing with reason "R", notes "N" and no summary gives
    // "Merge failed...", "R" and "N" on three lines.
    for (const std::string* part : {&summary, result ? &notes : &reason, result ? nullptr : &notes})
        if (part && !part->empty())
            text += "\n" + *part;
    return text;
}

bool FileTool::IsRunning() const
{
    // Answers for the name, not for this object: true also while another object runs a tool of the
    // same name.
    SyncHold lock(m_mutex);
    return RunningTools().count(m_name) != 0;
}

void FileTool::Cancel()
{
    // Only lowers the flag; the work ends when it next asks KeepGoing.
    m_running = false;
}

ToolProgress FileTool::Progress() const
{
    ToolProgress p;
    // The fields are read one after another without a lock, so during a run the item and the
    // percentages may come from two successive reports.
    p.item = m_item;
    p.itemCount = m_itemCount;
    p.itemPercent = m_itemPercent;
    p.totalPercent = m_totalPercent;
    return p;
}

bool FileTool::KeepGoing()
{
    if (!m_running)
        return false;
    if (m_pause && !(*m_pause)())
        return false;
    // Read again because the pause check may wait for long, and a Cancel during that wait must
    // stop the work at once.
    return m_running;
}

void FileTool::ReportProgress(int item, int itemCount, float itemPercent, float totalPercent)
{
    // Stored before the callback, so a callback that asks Progress sees the values it was just
    // given.
    m_item = item;
    m_itemCount = itemCount;
    m_itemPercent = itemPercent;
    m_totalPercent = totalPercent;
    if (m_progress)
        m_progress(m_progressUser, item, itemCount, itemPercent, totalPercent);
}

void FileTool::ReportFile(const std::string& path)
{
    // The text belongs to the caller's string; a callback that needs it later must copy it.
    if (m_file)
        m_file(m_fileUser, path.c_str());
}

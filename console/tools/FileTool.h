#pragma once
// FileTool: one named, stored recipe that merges files, splits one file into
// numbered parts or extracts ".zip" archives into a folder; its storage under
// process/Tools of the configuration database, its runs (on the calling
// thread or on a thread of its own) and the process-wide registry of running
// tools under "Tessaron Running Tool Mutex".
//
// Thread-safety: one FileTool belongs to one owner. While a run goes on, its
// owner may call Cancel, IsRunning and Progress from another thread; the
// callbacks run on the running thread and must not touch widgets. The storage
// functions take "godlock" themselves: never call them while holding it.
// Engines report failures only through their results; no message is shown here.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class NamedMutex;
class ReplaceQuestion;

enum FileToolType : int {
    TOOL_NONE = -1,
    TOOL_MERGE = 0,
    TOOL_SPLIT = 1,
    TOOL_UNZIP = 2,
};

// Group keys under process/Tools, indexed by FileToolType.
inline constexpr const char* kToolGroupKeys[3] = {"Merge tool", "Split tool", "Unzip tool"};
// The name of the mutex that guards the registry of running tools.
inline constexpr const char* kRunningToolMutexName = "Tessaron Running Tool Mutex";

// Paths are native. Folders used as prefixes end with '/'.
struct MergeToolParams {
    bool deleteSource = false;
    bool addToFiles = false;
    std::string addToFilesEquipment;
    std::string sourceDirectory;      // prefix of the searched files when allFiles is set
    bool allFiles = false;            // take the files of sourceDirectory instead of the list
    bool withExtension = false;
    std::string inputFilesExtension;  // the searched names end with it (".log")
    std::vector<std::string> inputFiles;
    std::string outputFile;
};

struct SplitToolParams {
    bool deleteSource = false;
    bool addToFiles = false;
    std::string addToFilesEquipment;
    std::string inputFile;
    std::string outputDirectory;
    std::string outputNamePrefix;     // parts are "<outputDirectory>/<prefix>_<NNN>.<extension>"
    int splitType = 0;                // 0 count (subtype 0 parts, 1 lines), 1 size
    int splitSubtype = 0;             // size: 0 KBytes, 1 MBytes, 2 GBytes, 3 percent
    int32_t argument = 0;             // must be 1 or more
};

struct UnzipToolParams {
    bool deleteSource = false;
    bool addToFiles = false;
    std::string addToFilesEquipment;
    std::string sourceDirectory;      // prefix of the searched archives when allFiles is set
    bool allFiles = false;            // take every ".zip" file of sourceDirectory
    std::vector<std::string> inputFiles;
    std::string outputDirectory;
};

// Callbacks: the first argument is the user data given with the callback; results are ignored.
// They run on the running thread, at most once per block copied.
using ToolProgressCallback = void (*)(void* user, int item, int itemCount, float itemPercent, float totalPercent);
using ToolBeginCallback = void (*)(void* user);
using ToolEndCallback = void (*)(void* user, bool result);
using ToolFileCallback = void (*)(void* user, const char* path);

// A job's pause checkpoint, called between blocks: waits while the job is paused; false stops
// the run as a cancel does.
using ToolPauseCheck = std::function<bool()>;

// The figures of the last progress report; read by a dialog on a timer.
struct ToolProgress {
    int item = 0;
    int itemCount = 0;
    float itemPercent = 0;
    float totalPercent = 0;
};

class FileTool {
public:
    // An empty tool of type -1; opens the running-tool mutex.
    FileTool();
    // Waits for a run started by RunAsync (joins its thread). Never delete a tool from its own
    // end callback: hand the deletion to another thread.
    virtual ~FileTool();
    FileTool(const FileTool&) = delete;
    FileTool& operator=(const FileTool&) = delete;

    // False, object unchanged, when a stored tool of any kind has that name, unless `replacing`
    // is set (an editor overwriting a tool after the user agreed; Save then replaces the old
    // entry). Otherwise sets name, date (now, local time), type, and copies the record.
    bool SetMergeParams(const std::string& name, const MergeToolParams& params, bool replacing = false);
    bool SetSplitParams(const std::string& name, const SplitToolParams& params, bool replacing = false);
    bool SetUnzipParams(const std::string& name, const UnzipToolParams& params, bool replacing = false);

    // False when the tool is not of that kind; otherwise copies name, date and record.
    bool GetMergeParams(std::string& name, std::string& date, MergeToolParams& params) const;
    bool GetSplitParams(std::string& name, std::string& date, SplitToolParams& params) const;
    bool GetUnzipParams(std::string& name, std::string& date, UnzipToolParams& params) const;

    FileToolType Type() const { return m_type; }
    bool IsMerge() const { return m_type == TOOL_MERGE; }
    bool IsUnzip() const { return m_type == TOOL_UNZIP; }
    const std::string& Name() const { return m_name; }
    const std::string& Date() const { return m_date; }

    // Fills the object from the stored tool of that name; false (type -1) when there is none or
    // a required key is missing or ill-typed.
    bool Load(const std::string& name);
    // Writes the object into its group under its name, as one replacement of any stored tool of
    // that name (in any group): the new entry is built first, so a failed save keeps the old
    // tool. False for type -1, an empty name, a profile that may not change the tool
    // (ToolChangeRefusal; nothing written, the words in `refusal` when given), or a group that
    // cannot be reached or made.
    bool Save(std::string* refusal = nullptr);

    void SetProgressCallback(ToolProgressCallback callback, void* user);
    void SetBeginCallback(ToolBeginCallback callback, void* user);
    void SetEndCallback(ToolEndCallback callback, void* user);
    void SetFileCallback(ToolFileCallback callback, void* user);

    // Runs the tool on the calling thread; true on success. itemCount and item (may be null)
    // receive the number of items and the 1-based current item while it works. `pause` (may be
    // empty) is called between blocks. This is a job's step: it checks no rights (the job was
    // checked when it was started) and the files it adds to the reference logs are added as a
    // job's. A run a person starts at the console goes through RunAsync.
    bool Run(int* itemCount, int* item, const ToolPauseCheck& pause = {});
    // The run a person starts at the console: first the rights of the profile logged in
    // (RunRefusal), then a thread (owned, joined by the destructor or by the next RunAsync) that
    // calls the begin callback, the run and the end callback; the files it adds to the reference
    // logs are checked against that profile too. False, nothing started or written, when the
    // profile is refused (the words in `refusal` when given), the begin or end callback or its
    // user data is null, or a run started here is still going on.
    bool RunAsync(std::string* refusal = nullptr);
    // Why the profile logged in may not run this tool: ToolRunRefusal of its name and, when the
    // tool adds its outputs to the reference logs, the refusal of a new reference log. Empty
    // when it may. Takes "godlock".
    std::string RunRefusal() const;
    // Whether the tool adds the files it makes to the reference logs ("Add to files").
    bool AddsToFiles() const;
    // A run of a tool of this object's name is in progress (in any object, view or job).
    bool IsRunning() const;
    // Stops the run at the next block: its output is removed and Run returns false.
    void Cancel();
    // Cancel was called during the current run (the job's pause checkpoint not asked).
    bool CancelAsked() const { return !m_running; }
    // The figures of the last progress report of the current or last run.
    ToolProgress Progress() const;
    // What made the last run fail, for the user, when the work can tell (an unzip's entry that
    // does not fit or outgrows its declared size, a damaged archive, ...); empty otherwise.
    // Read it once the run has ended.
    const std::string& LastError() const { return m_lastError; }
    // What the last run that succeeded wants the user to know beside its success (unzip entries
    // kept under another name, merged files listed out of the order of their numbers); empty
    // otherwise. Read it once the run has ended.
    const std::string& Notes() const { return m_notes; }
    // What the last run did, said beside its success or failure whatever the outcome (how many
    // entries an unzip wrote and how many it did not); empty when the kind says nothing. Read it
    // once the run has ended.
    const std::string& Summary() const { return m_summary; }
    // The text that ends a run of this tool for the user: "Merge completed successfully" or
    // "Merge failed...", then the summary, the reason of a failure and the notes, each on the
    // lines after it when there is one; "Split"/"Unzip" for those kinds. The editors show it, a
    // job step records it.
    std::string EndMessage(bool result) const;

    // The question asked before the run replaces or deletes an existing file, naming it: a
    // person's run gets the one the editor asked with before the run started, so that what was
    // agreed to then is not asked again. Without one (a job's step: nobody to ask) the run
    // replaces and deletes as it was set up to; never one of the ProtectedFiles either way.
    void SetReplaceQuestion(std::shared_ptr<ReplaceQuestion> question) { m_question = std::move(question); }
    // What a run would replace and delete, as far as can be told before it starts: the existing
    // files at the names of its outputs (the merge's output, the parts of a split by size, the
    // files an unzip's entries are named after) and the sources it would delete ("Delete Source
    // File(s) After Processing"; a source that may not be deleted is in `kept`, with why, and the
    // run says it again). A file the one writer refuses at an output's name is not listed: the
    // run refuses it.
    struct ForeseenFiles {
        std::vector<std::string> replaced;
        std::vector<std::string> deleted;
        std::vector<std::pair<std::string, std::string>> kept;   // sources not to be deleted, and why
    };
    ForeseenFiles Foresee() const;

    // The work of each kind (called by Run; public for the job engine's tests).
    bool Merge(int* itemCount, int* item);
    bool Split(int* itemCount, int* item);
    bool Unzip(int* itemCount, int* item);

    // For the copy loops: false once the run was cancelled or its pause checkpoint said stop.
    bool KeepGoing();
    // Records and reports progress (the atomics first, then the callback).
    void ReportProgress(int item, int itemCount, float itemPercent, float totalPercent);
    void ReportFile(const std::string& path);

private:
    bool RunWork(int* itemCount, int* item);
    bool SplitBySize(int64_t chunk, int64_t size, int* itemCount, int* item);
    bool SplitByLines(int* itemCount, int* item);
    void SetParamsCommon(const std::string& name, FileToolType type);

    std::string m_name;
    std::string m_date;
    FileToolType m_type = TOOL_NONE;
    MergeToolParams m_merge;
    SplitToolParams m_split;
    UnzipToolParams m_unzip;

    ToolProgressCallback m_progress = nullptr;
    void* m_progressUser = nullptr;
    ToolBeginCallback m_begin = nullptr;
    void* m_beginUser = nullptr;
    ToolEndCallback m_end = nullptr;
    void* m_endUser = nullptr;
    ToolFileCallback m_file = nullptr;
    void* m_fileUser = nullptr;

    std::string m_lastError;
    std::string m_notes;
    std::string m_summary;
    std::atomic<bool> m_running{false};
    const ToolPauseCheck* m_pause = nullptr;  // the checkpoint of the current run
    std::atomic<int> m_item{0};
    std::atomic<int> m_itemCount{0};
    std::atomic<float> m_itemPercent{0};
    std::atomic<float> m_totalPercent{0};

    std::shared_ptr<ReplaceQuestion> m_question;
    std::shared_ptr<NamedMutex> m_mutex;
    std::thread m_thread;
    std::atomic<bool> m_threadBusy{false};
};

// The kind of the stored tool of that name (the first group that holds it, in the order merge,
// split, unzip); TOOL_NONE when none does.
FileToolType GetToolType(const std::string& name);
// Removes the stored tool of that name; false when none was there or the profile logged in may
// not change it (ToolChangeRefusal: nothing removed, the words in `refusal` when given).
bool DeleteTool(const std::string& name, std::string* refusal = nullptr);

// ---- rights ----------------------------------------------------------------------------------
// The tools are configuration an administrator makes, and a run is a change: the profile logged
// in at the console (g_god's user) needs Modify on a stored tool (its entry, with passage on the
// way) to save over it, delete it or run it, and Modify on process/Tools to make a new one or to
// run what an editor holds under no stored name; "superusers" may do all. Each function takes
// "godlock" and changes nothing; never call them holding it.

// Why the profile may not save a tool `name` of kind `type` (TOOL_NONE: any kind) or delete the
// stored tool `name`, as `Your profile "<p>" does not allow changes to the tool "<name>".`
// ("the tools" for an empty name); empty when it may.
std::string ToolChangeRefusal(const std::string& name, FileToolType type = TOOL_NONE);
// Why it may not run the tool `name` (a stored one, or one under no stored name), as
// `Your profile "<p>" does not allow running the tool "<name>".`; when `addsToFiles`, also the
// refusal of a new reference log. Empty when it may.
std::string ToolRunRefusal(const std::string& name, bool addsToFiles = false);
// Every stored tool name: the merge group, then split, then unzip, each in key order.
void GetToolNames(std::vector<std::string>& names);

// Registers a produced file as a reference log through Modules().saveReferenceLogs: its name is
// the file name without the text from its last '.' on, with an empty comment. Does nothing while
// that hook is empty (the result of the hook is ignored).
void AddToFilesPanel(const std::string& fileName, const std::string& fullPath, const std::string& equipment);

// The program folder that stored paths (".\...") are relative to; set at start-up. An unset
// source gives an empty folder (stored paths then stay as typed).
void SetToolsProgramFolderSource(std::function<std::string()> source);
std::string ToolsProgramFolder();

// The file-name part of a path (after its last '/').
std::string ToolFileNamePart(const std::string& path);

// "Merge", "Split" or "Unzip"; empty for another type.
const char* ToolKindWord(FileToolType type);
// The end text of a run of `kind` ("Merge", ...): see FileTool::EndMessage.
std::string ToolEndMessage(const std::string& kind, bool result, const std::string& reason, const std::string& notes,
                           const std::string& summary = {});

// The files of `inputs` whose names differ only by their number (the last run of digits of the
// file name), when the list does not give them in the order of those numbers, as a note for the
// user; empty when every such group is in order.
std::string MergeOrderNote(const std::vector<std::string>& inputs);

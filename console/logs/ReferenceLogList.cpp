/*
 * Keeps the list of reference logs in one file and joins it with what lies in the LogFiles folder.
 * The list has two maps: File_list, keyed by file name, for files in that folder, and Log_list,
 * keyed by log name, for files elsewhere. An operation on the list takes ListLock, loads the file
 * into a fresh LoadedList and, for a change, writes the whole list back, so no tree is kept
 * between calls. Changes made from the console are first checked against the profile's rights, and
 * yes/no questions are asked while the lock is free.
 */
#include "console/logs/ReferenceLogList.h"

#include "common/config/ConfVisible.h"

#include "common/config/ConfRights.h"
#include "common/config/ConfigSet.h"
#include "common/config/DamagedCopies.h"
#include "common/config/GodGlobals.h"
#include "common/config/GodLoad.h"
#include "common/config/GodNode.h"
#include "common/platform/FileOps.h"
#include "common/platform/NamedSync.h"
#include "common/platform/PathName.h"
#include "common/platform/Prompt.h"
#include "common/platform/RegularFile.h"
#include "common/platform/StoredPath.h"
#include "common/platform/AsciiLowered.h"
#include "common/config/GodValues.h"

#include <algorithm>
#include <chrono>
#include <dirent.h>
#include <sys/stat.h>
#include <cctype>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

constexpr const char* kCaption = "Tessaron";
// The most bytes of an equipment or comment text that SaveLogDefinition stores; longer ones are
// cut.
constexpr size_t kShortField = 63;

// Load, change and write of the list file, one at a time in the process.
std::mutex& ListLock()
{
    // Not recursive: a function that holds it must not call another one here that takes it, such
    // as ListReferenceLogs.
    static std::mutex lock;
    return lock;
}

// A list file that was not read whole is said when it is read, with its line and reason, and
// kept; once for each damaged content, not at every read of the same file. True when its bytes
// are kept (the list may then be written anew).
bool SayDamaged(const std::string& file, const GodLoadResult& result)
{
    static std::mutex lock;
    static std::set<std::string> said;
    std::error_code ec;
    const auto bytes = ReadFileBytes(file, ec);
    // The path and a hash of the bytes make the key, so the same damage is announced once and a
    // later, different damage of the same file again. A file that can not be read counts as empty
    // content.
    const std::string key = file + '\n' + std::to_string(std::hash<std::string>{}(bytes ? *bytes : std::string()));
    {
        std::lock_guard hold(lock);
        // Already announced: the notice is left out, but the copy is still asked for, because the
        // caller needs to know whether the bytes are kept.
        if (!said.insert(key).second) {
            std::filesystem::path kept;
            return KeepDamagedCopy(file, ec, &kept) && !kept.empty();
        }
    }
    promptNotice(kCaption,
                 KeepDamagedFileNotice(file, "The reference log list", LoadFailureReason(file, result.messages)) +
                     "The list shows what was read before the damage.",
                 PromptIcon::Warning);
    std::filesystem::path kept;
    return KeepDamagedCopy(file, ec, &kept) && !kept.empty();
}

// The list file in a fresh tree; both maps present whatever the file held.
struct LoadedList {
    GodNode root;
    // True when the file was there and gave a map. ResolveReferenceLog and DeleteReferenceLog look
    // at the entries only then.
    bool loaded = false;

    // The file exists but was not read whole: kept aside before Write() replaces it.
    bool damaged = false;

    // Takes no lock itself: the caller holds ListLock from before the load until after its last
    // use or write of the list.
    explicit LoadedList(const ReferenceLogPlaces& places)
    {
        std::error_code ec;
        if (fs::exists(places.ListFile(), ec)) {
            // What was read before a damage counts; the rest is kept in the damaged copy.
            const GodLoadResult result = god_load_report(places.ListFile(), root);
            loaded = root.is_smp();
            damaged = !result.clean();
            if (damaged && SayDamaged(places.ListFile(), result))
                damaged = false;  // its bytes are kept: a write loses nothing
        }
        // A file that is missing or holds no map starts as an empty list, not as an error.
        if (!loaded)
            root.clear();
        if (!root.is_smp())
            root.make_smp();
        // Made here so that Files(), Logs() and the loops over their smp_map() need no test for a
        // missing map. A value of another kind under one of these keys is replaced by an empty
        // map.
        for (const char* key : {"File_list", "Log_list"}) {
            GodNode& map = root[key];
            if (!map.is_smp())
                map.make_smp();
        }
    }
    GodNode& Files() { return root["File_list"]; }
    GodNode& Logs() { return root["Log_list"]; }

    bool Write(const ReferenceLogPlaces& places)
    {
        if (damaged) {
            // What followed the damage is not in the tree: the file is kept, never lost.
            std::error_code ec;
            std::filesystem::path kept;
            // Without a kept copy nothing is written, since replacing the file would lose the part
            // after the damage for good.
            if (!KeepDamagedCopy(places.ListFile(), ec, &kept))
                return false;
            damaged = false;
            promptNotice(kCaption,
                         "The reference log list \"" + places.ListFile() + "\" was not read whole: it is kept as \"" +
                             kept.string() + "\" and a new list is written.",
                         PromptIcon::Warning);
        }
        // The text is built in memory first, so a tree that can not be written out leaves the file
        // on disk untouched.
        std::ostringstream out;
        if (!root.write_plain(out, "\"__root__\"", -1))
            return false;
        std::error_code ec;
        return AtomicReplaceFile(places.ListFile(), out.str(), ec);
    }
};

void SetEntry(GodNode& map, const std::string& key, std::initializer_list<std::pair<const char*, std::string>> values)
{
    // Erased first so that no field of the old entry outlives the change: the new entry holds
    // exactly the given values.
    map.erase(key);
    GodNode& entry = map[key];
    entry.make_smp();
    for (const auto& [name, value] : values)
        entry[name].set_str(value);
}

// Folder and file name of a path, split at its last separator.
struct SplitPath {
    std::string folder;
    std::string file;
};

// "/data/fw.log" gives "/data" and "fw.log". Both "fw.log" and "/fw.log" give an empty folder, and
// a path that ends in "/" gives an empty file name.
SplitPath Split(const std::string& path)
{
    const size_t p = path.find_last_of('/');
    if (p == std::string::npos)
        return {{}, path};
    if (p == 0)
        return {{}, path.substr(1)};
    return {path.substr(0, p), path.substr(p + 1)};
}

// Decides which map an entry belongs to. The folder is compared as text, without resolving links
// or relative parts, and a path without a file name is never in the folder.
bool InLogFilesFolder(const ReferenceLogPlaces& places, const SplitPath& split)
{
    return !split.file.empty() && EqualNoCase(split.folder, places.LogFilesFolder());
}

std::string Cut(std::string text, size_t limit)
{
    if (text.size() > limit)
        text.resize(limit);
    return text;
}

void ShowWriteFailure(const ReferenceLogPlaces& places)
{
    promptMessage(kCaption, "Unable to write the reference log list " + places.ListFile(), PromptIcon::Error);
}

// The refusal of a change by `writer` of the entries `names`, the first one refused; empty when
// every one may be changed (a job's step always may).
std::string WriterRefusal(ReferenceLogWriter writer, std::initializer_list<const std::string*> names)
{
    if (writer == ReferenceLogWriter::Job)
        return {};
    for (const std::string* name : names)
        if (std::string refusal = ReferenceLogChangeRefusal(*name); !refusal.empty())
            return refusal;
    return {};
}

// `out` may be null, as the callers' `refusal` parameter is passed straight on; the text is then
// dropped.
void Hand(std::string* out, std::string text)
{
    if (out)
        *out = std::move(text);
}

}  // namespace

// Works on the tree and profile it is given, without locking; ReferenceLogChangeRefusal is the
// form for g_god and its user. An empty name asks about the list process/LogFile_List as a whole,
// any other about the entry of that name in it.
std::string ReferenceLogRefusal(const GodNode& root, const std::string& profile, const std::string& name)
{
    const bool refused = name.empty() ? conf_WriteRefusedAt(root, {"process", "LogFile_List"}, profile).has_value()
                                      : conf_WriteRefusedAt(root, {"process", "LogFile_List", name}, profile).has_value();
    if (!refused)
        return {};
    return conf_RefusalText(profile, name.empty() ? std::string("the reference logs")
                                                  : conf_EntryText("LogFile_List", name));
}

std::string ReferenceLogChangeRefusal(const std::string& name)
{
    SyncHold hold(GodLock(), std::chrono::seconds(10));
    // When the lock is not had within ten seconds the answer is a refusal, not an empty text,
    // which callers would read as permission.
    if (!hold.owns())
        return "The reference log list was not changed: the configuration is busy.";
    return ReferenceLogRefusal(g_god, g_god.user(), name);
}

std::string ReferenceLogPlaces::ListFile() const
{
    return config + "/tsr_LogFiles.gcf";
}

std::string ReferenceLogPlaces::LogFilesFolder() const
{
    return result + "/LogFiles";
}

bool IsLogFilesIni(const std::string& fileName)
{
    return EqualNoCase(fileName, "LogFiles.ini");
}

// The names come in the order of readdir, which is not sorted. A folder that can not be opened
// gives an empty list, the same as an empty folder.
std::vector<std::string> ListLogFolderFiles(const ReferenceLogPlaces& places)
{
    std::vector<std::string> files;
    DIR* folder = ::opendir(places.LogFilesFolder().c_str());
    if (!folder)
        return files;
    while (const dirent* entry = ::readdir(folder)) {
        bool regular = entry->d_type == DT_REG;
        // Some file systems do not fill in d_type and report DT_UNKNOWN, so those entries need a
        // stat as links do.
        if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
            // Links count by what they lead to, as a listing of the folder shows them.
            struct stat st {};
            // The flag 0 makes fstatat follow a link; one that leads nowhere fails here and is
            // left out.
            regular = ::fstatat(::dirfd(folder), entry->d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
        }
        if (regular && !IsLogFilesIni(entry->d_name))
            files.emplace_back(entry->d_name);
    }
    ::closedir(folder);
    return files;
}

// Cuts at the last dot: "fw.2024.log" becomes "fw.2024". This is the name of a folder file that
// has no entry in the list.
std::string ListedLogName(const std::string& fileName)
{
    const size_t dot = fileName.rfind('.');
    return dot == std::string::npos ? fileName : fileName.substr(0, dot);
}

// Cuts only an extension of three characters: "fw.log" becomes "fw", while "fw.json" stays whole,
// and so does ".log", which has nothing before the dot.
std::string ViewLogName(const std::string& fileName)
{
    if (fileName.size() > 4 && fileName[fileName.size() - 4] == '.')
        return fileName.substr(0, fileName.size() - 4);
    return fileName;
}

// Cuts at the first dot, unlike ListedLogName: "/data/fw.2024.log" becomes "fw". A backslash
// counts as a separator too.
std::string PresetLogName(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// Files of the folder come first, then the entries of Log_list. An entry of File_list whose file
// is gone is not listed, whereas a Log_list entry is listed without a look at its file.
std::vector<std::string> ListReferenceLogs(const ReferenceLogPlaces& places)
{
    std::vector<std::string> names;
    std::lock_guard hold(ListLock());
    LoadedList list(places);
    GodNode& files = list.Files();
    for (const std::string& file : ListLogFolderFiles(places)) {
        const GodNode* entry = files.find_child(file);
        names.push_back(entry ? StrOf(*entry, "Name") : ListedLogName(file));
    }
    for (const auto& [key, entry] : *list.Logs().smp_map())
        names.push_back(key);
    return names;
}

namespace {

// Calls `visit(name, entry)` for every entry of the list that names `equipment`.
template <class Visit>
void EachFromEquipment(LoadedList& list, const std::string& equipment, Visit visit)
{
    // Entries without an Equipment field are passed over, even when `equipment` is the undefined
    // one. `visit` may change an entry's fields but must not add or remove entries, as the maps
    // are being walked.
    for (auto& [key, entry] : *list.Files().smp_map())
        if (entry->find_child("Equipment") && StrOf(*entry, "Equipment") == equipment)
            visit(entry->find_child("Name") ? StrOf(*entry, "Name") : ListedLogName(key), *entry);
    for (auto& [key, entry] : *list.Logs().smp_map())
        if (entry->find_child("Equipment") && StrOf(*entry, "Equipment") == equipment)
            visit(key, *entry);
}

}  // namespace

// Goes through the logs in the same way as ListReferenceLogs, giving each name together with its
// equipment.
std::vector<std::pair<std::string, std::string>> ListReferenceLogEquipment(const ReferenceLogPlaces& places)
{
    std::vector<std::pair<std::string, std::string>> logs;
    std::lock_guard hold(ListLock());
    LoadedList list(places);
    // A file without an entry and an entry without the field both count as kUndefinedEquipment, so
    // callers need not treat a missing value apart.
    const auto equipmentOf = [](const GodNode* entry) {
        return entry && entry->find_child("Equipment") ? StrOf(*entry, "Equipment") : std::string(kUndefinedEquipment);
    };
    GodNode& files = list.Files();
    for (const std::string& file : ListLogFolderFiles(places)) {
        const GodNode* entry = files.find_child(file);
        logs.emplace_back(entry ? StrOf(*entry, "Name") : ListedLogName(file), equipmentOf(entry));
    }
    for (const auto& [key, entry] : *list.Logs().smp_map())
        logs.emplace_back(key, equipmentOf(entry.get()));
    return logs;
}

// Two tests must pass: the entry in process/LogFile_List must be visible to the profile, and the
// profile must be allowed to view the equipment. A name without an entry there is judged by its
// equipment alone.
bool ReferenceLogShownTo(const GodNode& root, const std::string& profile, const std::string& name,
                         const std::string& equipment)
{
    const GodNode* process = root.find_child("process");
    const GodNode* list = process ? process->find_child("LogFile_List") : nullptr;
    if (list && list->find_child(name) && !conf_IsVisibleEntry(*list, name, profile))
        return false;
    return conf_MayViewNamedEquipment(root, equipment, profile);
}

// Reads the list only, not the folder, so it also names File_list entries whose file no longer
// exists.
std::vector<std::string> ReferenceLogsFromEquipment(const ReferenceLogPlaces& places, const std::string& equipment)
{
    std::vector<std::string> names;
    std::lock_guard hold(ListLock());
    LoadedList list(places);
    EachFromEquipment(list, equipment, [&](const std::string& name, GodNode&) { names.push_back(name); });
    return names;
}

// Returns the names of the entries that used the equipment even when the write failed; `written`
// tells whether the change reached the file.
std::vector<std::string> UndefineReferenceLogEquipment(const ReferenceLogPlaces& places, const std::string& equipment,
                                                       bool* written)
{
    std::vector<std::string> names;
    std::lock_guard hold(ListLock());
    LoadedList list(places);
    EachFromEquipment(list, equipment, [&](const std::string& name, GodNode& entry) {
        entry["Equipment"].set_str(kUndefinedEquipment);
        names.push_back(name);
    });
    // Without a match the file is not rewritten, and `written` is then false although nothing
    // failed.
    const bool ok = names.empty() || list.Write(places);
    if (written)
        *written = ok && !names.empty();
    return names;
}

// Looks in three places in turn: the names of Log_list, the Name fields of File_list, then the
// files of the folder. A declared log therefore wins over a file that merely has the same name.
std::string ResolveReferenceLog(const ReferenceLogPlaces& places, const std::string& name)
{
    std::unique_lock hold(ListLock());
    LoadedList list(places);
    if (list.loaded) {
        // The File text is returned as stored; it is not made absolute here.
        if (const GodNode* entry = list.Logs().find_child(name))
            return StrOf(*entry, "File");
        for (const auto& [key, entry] : *list.Files().smp_map())
            if (entry->find_child("Name") && StrOf(*entry, "Name") == name)
                return places.LogFilesFolder() + "/" + key;
    }
    // The folder scan does not use the list, so other callers need not wait for it.
    hold.unlock();
    // Matches the whole file name or the name without its extension: "fw" and "fw.log" both find
    // fw.log. If several files match, the first in folder order is taken.
    for (const std::string& file : ListLogFolderFiles(places))
        if (file == name || ListedLogName(file) == name)
            return places.LogFilesFolder() + "/" + file;
    return {};
}

// Asks nothing: an entry with the same key is replaced. `refusal` is filled only when the rights
// refuse the change; an empty name or file and a failed write give a plain false.
bool SaveReferenceLogs(const ReferenceLogPlaces& places, const std::string& name, const std::string& file,
                       const std::string& equipment, const std::string& comment, ReferenceLogWriter writer,
                       std::string* refusal)
{
    if (name.empty() || file.empty())
        return false;
    if (std::string refused = WriterRefusal(writer, {&name}); !refused.empty()) {
        Hand(refusal, std::move(refused));
        return false;
    }
    const SplitPath split = Split(file);
    std::lock_guard hold(ListLock());
    LoadedList list(places);
    if (InLogFilesFolder(places, split))
        SetEntry(list.Files(), split.file, {{"Name", name}, {"Comment", comment}, {"Equipment", equipment}});
    else
        SetEntry(list.Logs(), name,
                 {{"File", MakeRelativePath(file, places.install)}, {"Comment", comment}, {"Equipment", equipment}});
    return list.Write(places);
}

// Checks the rights, the required fields, the kind of file and a possible overwrite in that order,
// and each check that fails returns its own result before anything is written. When `edited` is
// given, its name must be open to change as well as the new one.
LogDefinitionResult SaveLogDefinition(const ReferenceLogPlaces& places, LogDefinition definition,
                                      const LogDefinition* edited, std::string* refusal)
{
    // Rights before the checks of the form: nothing is asked of a profile that may not change it.
    if (std::string refused = WriterRefusal(ReferenceLogWriter::Console,
                                            {&definition.name, edited ? &edited->name : &definition.name});
        !refused.empty()) {
        Hand(refusal, std::move(refused));
        return LogDefinitionResult::Refused;
    }
    if (definition.name.empty()) {
        promptMessage(kCaption, "Please enter a Log name", PromptIcon::Warning);
        return LogDefinitionResult::NoName;
    }
    if (definition.file.empty()) {
        promptMessage(kCaption, "Please enter a Log file", PromptIcon::Warning);
        return LogDefinitionResult::NoFile;
    }
    // Opened later as a log, a named pipe would be refused (or wait for a writer): it is
    // refused now, before it is declared.
    if (const std::string refusal = NotRegularFileText(MakeAbsolutePath(definition.file, places.install));
        !refusal.empty()) {
        promptMessage(kCaption, WithRefusal("This file cannot be a reference log : " + definition.file, refusal),
                      PromptIcon::Warning);
        return LogDefinitionResult::NotRegularFile;
    }
    definition.equipment = Cut(definition.equipment, kShortField);
    definition.comment = Cut(definition.comment, kShortField);
    const SplitPath split = Split(definition.file);
    const bool inFolder = InLogFilesFolder(places, split);

    // The entry this save writes, and whether it is the one being edited.
    bool exists = false;
    {
        // Held only for this look: the question below may stay open for long, and other users of
        // the list must not wait for it.
        std::lock_guard hold(ListLock());
        LoadedList list(places);
        exists = inFolder ? list.Files().has_key(split.file) : list.Logs().has_key(definition.name);
    }
    // The key decides what counts as the same entry. Moving log "fw" from /data/a.log to
    // /data/b.log keeps its key and asks nothing; renaming it to an existing "vpn" asks first.
    bool sameEntry = false;
    if (edited) {
        const SplitPath was = Split(edited->file);
        sameEntry = inFolder ? (InLogFilesFolder(places, was) && was.file == split.file)
                             : (!InLogFilesFolder(places, was) && edited->name == definition.name);
    }
    if (exists && !sameEntry) {
        const std::string question = inFolder
            ? "Log file \"" + split.file + "\" already defined. Do you want to change definition"
            : "Log name \"" + definition.name + "\" already exists.Do you want to replace it";
        // The default button is No, so an existing entry is replaced only after an explicit yes.
        if (promptQuestion(kCaption, question, PromptButtons::YesNo, PROMPT_NO) != PROMPT_YES)
            return LogDefinitionResult::Declined;
    }

    // Loaded again, because the list may have changed while the question was open; the entry is
    // put into its present content, not into the earlier one.
    std::lock_guard hold(ListLock());
    LoadedList list(places);
    if (inFolder)
        SetEntry(list.Files(), split.file,
                 {{"Name", definition.name}, {"Comment", definition.comment}, {"Equipment", definition.equipment}});
    else
        SetEntry(list.Logs(), definition.name,
                 {{"File", definition.file}, {"Comment", definition.comment}, {"Equipment", definition.equipment}});
    if (!list.Write(places)) {
        ShowWriteFailure(places);
        return LogDefinitionResult::WriteFailed;
    }
    return LogDefinitionResult::Saved;
}

// False means that nothing was touched: the name was empty, the rights refused it or the question
// was not answered with yes. After a yes the result is true, and failures are told in message
// boxes.
bool DeleteReferenceLog(const ReferenceLogPlaces& places, const ReferenceLogRow& row, std::string* refusal)
{
    if (row.name.empty())
        return false;
    if (std::string refused = WriterRefusal(ReferenceLogWriter::Console, {&row.name}); !refused.empty()) {
        Hand(refusal, std::move(refused));
        return false;
    }
    // The source file is removed only when the row is marked as a folder log and its path is
    // exactly the LogFiles folder. Otherwise just the entry in Log_list goes and the file stays.
    const bool folderLog = row.folderLog && row.path == places.LogFilesFolder();
    const std::string question = folderLog
        ? "Are you sure you want to delete the reference log named \"" + row.name +
              "\" with the associated source file ?"
        : "Are you sure you want to delete the reference log named \"" + row.name + "\" ?";
    if (promptQuestion(kCaption, question, PromptButtons::YesNo, PROMPT_NO) != PROMPT_YES)
        return false;

    bool deleteFailed = false;
    bool writeFailed = false;
    std::string why;   // why the file was kept
    {
        std::lock_guard hold(ListLock());
        LoadedList list(places);
        if (folderLog) {
            // Only a file directly inside LogFiles is ever removed, by the rules of the one writer:
            // never a file the console shows, reads or keeps, nor what a link leads to.
            const auto file = ChildPathInFolder(places.LogFilesFolder(), row.source);
            if (!file)
                deleteFailed = true;
            else if (!RemoveNamedFile(*file, why))
                deleteFailed = true;
        }
        if (list.loaded) {
            bool changed = false;
            GodNode& map = folderLog ? list.Files() : list.Logs();
            const std::string& key = folderLog ? row.source : row.name;
            // A file of the folder may have no entry in the list; the list is then not written.
            if (map.has_key(key)) {
                map.erase(key);
                changed = true;
            }
            if (changed && !list.Write(places))
                writeFailed = true;
        }
    }
    // Shown after the lock is released, so that an open message box does not hold up other users
    // of the list.
    if (deleteFailed)
        promptMessage(kCaption,
                      "Unable to delete the file " + places.LogFilesFolder() + "/" + row.source +
                          (why.empty() ? std::string() : " (" + why + ")"),
                      PromptIcon::Error);
    if (writeFailed)
        ShowWriteFailure(places);
    return true;
}

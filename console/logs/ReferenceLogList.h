#pragma once
// Reference logs: the list file tsr_LogFiles.gcf in the configuration folder
// (maps "File_list", keyed by a file name of the LogFiles folder, and
// "Log_list", keyed by a log name) and the LogFiles folder of the result
// folder, every regular file of which but "LogFiles.ini" is a reference log.
// Every operation loads the file into a tree of its own, changes it and writes
// it back whole (atomic replace).
// Thread-safe: one process-wide lock serialises load, change and write of the
// list file, so writers on tool or job threads lose no change. Questions and
// messages go through the installed Prompt, never under that lock.
//
// Rights: the list is configuration an administrator makes. Every operation
// that writes the list or deletes a reference log's file first checks the
// acting profile (g_god's user) as ReferenceLogChangeRefusal says and, when it
// is refused, writes, deletes and asks nothing and hands the refusal back to
// its caller, which shows it and records the attempt once.

#include <string>
#include <utility>
#include <vector>

class GodNode;

// The three folders the list depends on (native paths, no trailing '/').
struct ReferenceLogPlaces {
    std::string install;  // InstallPath: the base of the ".\" form
    std::string config;   // ConfigPath: holds tsr_LogFiles.gcf
    std::string result;   // ResultPath: holds LogFiles and tmp

    std::string ListFile() const;        // config + "/tsr_LogFiles.gcf"
    std::string LogFilesFolder() const;  // result + "/LogFiles"
};

inline constexpr const char* kUndefinedEquipment = "(UNDEFINED)";

// True for the one file of the LogFiles folder that is no reference log ("LogFiles.ini", any case).
bool IsLogFilesIni(const std::string& fileName);
// The regular files of the LogFiles folder that are reference logs, in listing order.
std::vector<std::string> ListLogFolderFiles(const ReferenceLogPlaces& places);

// The name ListReferenceLogs gives a folder file without entry: cut at its last '.'.
std::string ListedLogName(const std::string& fileName);
// The name the reference logs view gives it: a three-letter extension cut, other names whole.
std::string ViewLogName(const std::string& fileName);
// The name Log New proposes for a preset file: after its last '/' or '\', before its first '.'.
std::string PresetLogName(const std::string& path);

// The names of all reference logs: folder logs first (their File_list Name, else
// ListedLogName), then the Log_list keys in key order; duplicates stay.
std::vector<std::string> ListReferenceLogs(const ReferenceLogPlaces& places);

// The path of the reference log called `name` (a Log_list File exactly as stored, which may be in
// the ".\" form), or "" when there is none.
std::string ResolveReferenceLog(const ReferenceLogPlaces& places, const std::string& name);

// Every reference log as ListReferenceLogs names it, with the equipment it is from
// (kUndefinedEquipment when it names none), in the same order.
std::vector<std::pair<std::string, std::string>> ListReferenceLogEquipment(const ReferenceLogPlaces& places);

// Whether the reference log `name`, from `equipment`, is shown to `profile` (the one reading for
// every list and picker of reference logs): not when the configuration `root` has an entry of
// that name in process/LogFile_List the profile may not view, nor when it names an equipment the
// profile may not view (conf_MayViewNamedEquipment). The caller holds "godlock" for g_god.
bool ReferenceLogShownTo(const GodNode& root, const std::string& profile, const std::string& name,
                         const std::string& equipment);

// The reference logs of the list that name `equipment` as theirs, in list order (names as
// ListReferenceLogs gives them).
std::vector<std::string> ReferenceLogsFromEquipment(const ReferenceLogPlaces& places, const std::string& equipment);
// An equipment deleted: the reference logs that named it name kUndefinedEquipment, and the list
// is written. Returns the names changed (none written when there was none); `written` tells
// whether the list was written.
std::vector<std::string> UndefineReferenceLogEquipment(const ReferenceLogPlaces& places, const std::string& equipment,
                                                       bool* written = nullptr);

// ---- rights -----------------------------------------------------------------------------------

// Who asks for a change of the list.
enum class ReferenceLogWriter {
    Console,  // a person at the console: the profile logged in (g_god's user) is checked
    Job,      // a job's step (the outputs of a tool it runs): writes as jobs always did, whoever
              // is logged in at the console (the job was checked when it was started)
};

// Why `profile` may not add, change or delete the reference log `name` in the configuration
// `root`: Modify on process/LogFile_List, or on its entry of that name where the configuration
// has one, with passage on the way; "superusers" may do all. The words of the refusal
// (`Your profile "<p>" does not allow changes to the reference log "<name>".`, "the reference
// logs" for an empty name), empty when it may. Changes nothing.
std::string ReferenceLogRefusal(const GodNode& root, const std::string& profile, const std::string& name);

// The same for the profile acting at the console, read from g_god under "godlock" (10 s at most;
// a lock that cannot be taken refuses, in words that say so). Never call it holding "godlock".
std::string ReferenceLogChangeRefusal(const std::string& name);

// ---- writers ------------------------------------------------------------------------------------

// Adds or replaces one entry without asking: a file of the LogFiles folder under File_list (its
// file name), any other file under Log_list (its path in the ".\" form when it lies under
// InstallPath). False, nothing changed, when name or file is empty, the writer is refused
// (`refusal`, when given, receives why) or the list cannot be written.
bool SaveReferenceLogs(const ReferenceLogPlaces& places, const std::string& name, const std::string& file,
                       const std::string& equipment, const std::string& comment,
                       ReferenceLogWriter writer = ReferenceLogWriter::Console, std::string* refusal = nullptr);

// The four fields of the Log New / Log Edit dialog, and for Log Edit the entry being edited.
struct LogDefinition {
    std::string name;       // control 1280
    std::string file;       // control 1283
    std::string equipment;  // control 1302
    std::string comment;    // control 1290
};

enum class LogDefinitionResult {
    Saved,
    NoName,    // "Please enter a Log name": focus to the name
    NoFile,    // "Please enter a Log file": focus to the file
    NotRegularFile,  // the file is a named pipe, a device or a folder: refused, focus to the file
    Declined,  // No to the replacement question: nothing written
    WriteFailed,
    Refused,   // the acting profile may not change the entry: nothing asked, nothing written
};

// The OK action of the dialog. `edited` is null for Log New; for Log Edit it is the entry as it was
// shown (its name and full file path). The rights come first: a profile that may not change the
// entry it writes (nor, for Log Edit, the entry edited) gets Refused, its words in `refusal`,
// before any check or question. Log New asks before replacing an existing entry; Log Edit
// asks the same question only when it would replace an entry other than the one edited. The
// equipment and comment are cut to 63 bytes. A file that exists and is no regular file (a named
// pipe, a device, a folder) is refused at once, as opening it would be: "This file cannot be a
// reference log : <path> (a named pipe, not a regular file)". A failed write is shown ("Unable
// to write the reference log list %s").
LogDefinitionResult SaveLogDefinition(const ReferenceLogPlaces& places, LogDefinition definition,
                                      const LogDefinition* edited, std::string* refusal = nullptr);

// One row of the reference logs view as the delete needs it.
struct ReferenceLogRow {
    std::string name;    // Log Name
    std::string source;  // Source (the file name of a folder log)
    std::string path;    // Path (the folder)
    bool folderLog = false;
};

// Deletes a reference log after the question ("... with the associated source file ?" for a folder
// log, whose file is deleted too, only when it lies directly in LogFiles). True when the user
// confirmed. A source file that cannot be deleted and a list that cannot be written are shown.
// A profile that may not delete it is refused before the question: false, nothing asked or
// deleted, its words in `refusal`.
bool DeleteReferenceLog(const ReferenceLogPlaces& places, const ReferenceLogRow& row, std::string* refusal = nullptr);

#pragma once
// The console's configuration files: the main file that holds the whole
// database g_god, the fields file, the seven per-tree files, and the load of
// a file with its recovery dialogue (previous copy, empty configuration,
// another file). "godlock" serialises whole operations on g_god.
//
// Every file is replaced atomically (written beside the target, then renamed
// over it): a failed save leaves the previous file as it was and is reported
// through the result. Questions go through the installed Prompt.
// Thread-safety: ConfigSet's paths are immutable after construction; the
// functions touching g_god expect the caller to own it (hold "godlock" or be
// the only thread using it), except SaveAllConfigTrees, which takes the lock
// itself unless told that its caller holds it.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

class GodNode;
class NamedSemaphore;

// The name of the configuration database's lock.
inline constexpr const char* kGodLockName = "godlock";
// The semaphore "godlock" (1 of 1): the existing one, or a new one when nobody holds a
// handle (the application creates it at start-up and keeps its handle for the whole run).
std::shared_ptr<NamedSemaphore> GodLock();

// Top-level trees of g_god that have a file of their own.
struct ConfigTreeFile {
    const char* tree;             // "process", "environment", ...
    std::filesystem::path path;   // its file
};

// The paths of the per-tree files under one configuration folder. "refilter" has none.
struct ConfigTreeFiles {
    std::filesystem::path admin;        // tsr_admin.gcf
    std::filesystem::path logs;         // tsr_logs.gcf
    std::filesystem::path process;      // tsr_job.gcf (also the default file of the INI-style writes)
    std::filesystem::path environment;  // tsr_equip.gcf
    std::filesystem::path graph;        // tsr_graph.gcf
    std::filesystem::path requester;    // tsr_requester.gcf
    std::filesystem::path alert;        // tsr_alert.gcf

    static ConfigTreeFiles under(const std::filesystem::path& folder);
    // The file of the top-level tree `tree`; null for a tree without a file.
    const std::filesystem::path* forTree(std::string_view tree) const;
};

class ConfigSet {
public:
    // Sets the paths of the main file, the fields file and the per-tree files under `folder`.
    explicit ConfigSet(std::filesystem::path folder);
    virtual ~ConfigSet();
    ConfigSet(const ConfigSet&) = delete;
    ConfigSet& operator=(const ConfigSet&) = delete;

    const std::filesystem::path& folder() const { return m_folder; }
    const std::filesystem::path& mainFilePath() const { return m_mainFile; }     // TessaronConfiguration.gcf
    const std::filesystem::path& fieldsFilePath() const { return m_fieldsFile; } // Fields.gcf
    const ConfigTreeFiles& treeFiles() const { return m_treeFiles; }

    // The seven trees in the order SaveAllConfigTrees writes them: process, environment,
    // graph, requester, alert, admin, Logs.
    std::vector<ConfigTreeFile> saveOrder() const;

    // Writes every top-level tree of g_god (reached by guarded access as its acting user) to
    // its file, in saveOrder(). Waits for "godlock" without time-out unless `held` says the
    // caller holds it. Every tree is tried; false when any of them could not be written, and then
    // `failed` (when given) names the first file not written.
    bool SaveAllConfigTrees(bool held, std::filesystem::path* failed = nullptr);

    // Writes root.get(name) with rights to `file`. False (nothing written) when the guarded
    // access fails or the file cannot be replaced. Takes no lock.
    static bool SaveTree(const std::filesystem::path& file, GodNode& root, const std::string& name);

private:
    std::filesystem::path m_folder;
    std::filesystem::path m_mainFile;
    std::filesystem::path m_fieldsFile;
    ConfigTreeFiles m_treeFiles;
};

// The application's ConfigSet, through which the plain conf_* functions find the main file
// and the per-tree files. Not owned; null uninstalls. Returns the previous one.
ConfigSet* installConfigSet(ConfigSet* configSet);
ConfigSet* installedConfigSet();

// The previous copy of a configuration file: its ".gcf" extension replaced by ".pgcf"
// (folder names are left alone); a file without that extension gets ".pgcf" appended.
std::filesystem::path PreviousCopyPath(const std::filesystem::path& file);
// "<yyyy>/<mm>/<dd> <hh>:<mm>:<ss>", local time, of the last change of `file`; empty when it
// cannot be read.
std::string FileDateText(const std::filesystem::path& file);
// Where the first damaged copy of a file is kept: "<file>.damaged" (see DamagedCopies.h).
std::filesystem::path DamagedCopyPath(const std::filesystem::path& file);
// Keeps the bytes of `file`, which was not read whole, under a name no kept copy has (see
// KeepDamagedCopy in DamagedCopies.h), so that writing the file over loses nothing.
// True when the copy is kept or there is no file to keep; false (ec set) otherwise, and
// then the file must not be written over.
bool KeepDamagedCopy(const std::filesystem::path& file, std::error_code& ec);

// Writes `node` with rights (the form of GodNode::write) to `file`, atomically; a file that
// holds that text already is left untouched (true). False when the path is empty or the file
// cannot be written (the old file stays).
bool WriteConfigTreeFile(const GodNode& node, const std::filesystem::path& file);

// The bytes of configuration files before a write that goes on to another file (the tree files
// before the main file): when what was to follow them fails, putBack() gives each file the bytes
// it held (a file that was not there is removed), so that a change said not saved is nowhere.
class ConfigFilesBefore {
public:
    // Notes what `file` holds now, before it is written.
    void note(const std::filesystem::path& file);
    void putBack();

private:
    std::vector<std::pair<std::filesystem::path, std::optional<std::string>>> m_files;
};

// While alive, the words of a tree file changed on disk that the writes of this thread replace
// name what is written in its place as `what` ("The restored configuration"); by default "The
// configuration in use".
class ConfigWrittenAs {
public:
    explicit ConfigWrittenAs(std::string what);
    ~ConfigWrittenAs();
    ConfigWrittenAs(const ConfigWrittenAs&) = delete;
    ConfigWrittenAs& operator=(const ConfigWrittenAs&) = delete;

private:
    std::string m_previous;
};

// The file a tree is saved to when the caller names none: the tree's own file when it is a
// top-level tree of g_god (none for "refilter": empty path), the process tree's file
// tsr_job.gcf for any other node. Empty when no ConfigSet is installed.
std::filesystem::path conf_DefaultTreeFile(const GodNode& tree);

// Writes g_god.get(name) to `file` (see ConfigSet::SaveTree). Takes no lock.
bool conf_SaveTreeFile(const std::filesystem::path& file, const std::string& name);
// Writes `node` with rights to `file`; an empty `file` means conf_DefaultTreeFile(node)
// (a tree without a file: nothing written, true). Takes no lock.
bool conf_WriteTreeFile(const GodNode& node, const std::filesystem::path& file = {});
// Writes process, environment, graph, requester, alert and Logs (not admin), each reached by
// guarded access from g_god, to their files. Takes no lock. False when any write failed.
bool conf_WriteAllTrees();

// Clears `tree` and loads `file` into it. A file that is missing, unreadable or not read
// cleanly (syntax errors included, so that a damaged tree never passes for the file) leads
// through the recovery dialogue. Its texts begin with "Error loading configuration.\n",
// followed, when there was a file to read, by the reader's first messages (file, line, what
// was expected); the installed ConfigSet's main file, when it exists but does not load, is
// kept at once (KeepDamagedCopy), and the text says where (or why it could not be),
// so that whatever writes over it later loses nothing:
//  - for the installed ConfigSet's main file with a readable previous copy: the date it was
//    saved and "Load backup configuration?"; Yes loads it and, when it loads cleanly, keeps the
//    damaged main file (KeepDamagedCopy) and puts the previous copy in its place
//    (a failed copy is reported, "Backup configuration file copy"); the result is then the
//    previous copy's path. A previous copy that fails too goes on to the choice below.
//  - the choice "Blank" / "Browse" / "Cancel" (answer 0, 1, 2 of a custom prompt):
//    Blank returns the path with `tree` empty; Browse loads the chosen file the same way;
//    Cancel (or a cancelled Browse) returns the empty path.
// Returns the path finally loaded, or the empty path. A failed load leaves `tree` empty.
std::filesystem::path conf_LoadConfigFile(const std::filesystem::path& file, GodNode& tree);
// How the load above ended: the file read, its previous copy loaded in its place, the empty
// configuration chosen (Blank), another file chosen (Browse), or nothing loaded.
enum class ConfigLoadOutcome { Read, Backup, Blank, Other, None };
std::filesystem::path conf_LoadConfigFile(const std::filesystem::path& file, GodNode& tree, ConfigLoadOutcome* outcome);

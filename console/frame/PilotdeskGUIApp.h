#pragma once
// CPilotdeskGUIApp: the console's one application object, the part without
// widgets. It owns the folder paths, the users tree, the logged-in user, the
// temporary tree-file paths, the navigation history, the configuration files
// (ConfigSet) and the history manager, and carries out the start-up, login,
// save and exit steps that need no window. The GUI half (PilotdeskShell)
// drives it.
// Not thread-safe: UI thread only, except theApp().m_history (thread-safe).

#include "common/config/ConfigSet.h"
#include "common/config/GodNode.h"
#include "common/platform/FileOps.h"
#include "common/platform/NamedSync.h"
#include "console/frame/HistoryManager.h"
#include "console/frame/NavHistory.h"
#include "console/frame/ProgramKey.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Handles into g_god, refreshed after every configuration load; the modules
// read their configuration through them. Null until the first load.
extern GodNode* g_alertTree;
extern GodNode* g_environmentTree;
extern GodNode* g_logsTree;
extern GodNode* g_graphTree;
extern GodNode* g_processTree;
extern GodNode* g_requesterTree;

// The temporary tree files under ConfigPath.
struct TempTreeFiles {
    std::string admin;      // tsr_admin.gcf
    std::string logs;       // tsr_logs.gcf
    std::string job;        // tsr_job.gcf (tree process)
    std::string equip;      // tsr_equip.gcf (tree environment)
    std::string graph;      // tsr_graph.gcf
    std::string requester;  // tsr_requester.gcf
    std::string alert;      // tsr_alert.gcf
};

class CPilotdeskGUIApp {
public:
    // Progress of a login step: a status text (null keeps the text) and a
    // percentage (-1 keeps the bar).
    using Progress = std::function<void(const char* status, int percent)>;

    CPilotdeskGUIApp();
    ~CPilotdeskGUIApp();
    CPilotdeskGUIApp(const CPilotdeskGUIApp&) = delete;
    CPilotdeskGUIApp& operator=(const CPilotdeskGUIApp&) = delete;

    // ---- state -------------------------------------------------------------
    NavHistory m_navHistory;      // m_navHistory.position() is the current entry
    std::string m_currentView;    // text of the navigation item shown
    std::string RealConfigPath;
    GodNode m_usersTree;          // nil until the first login check
    bool m_usersFileDamaged = false;  // the users file exists but was not read whole: never written over
    std::string ResultPath, ConfigPath, InstallPath;
    std::string LogFilesPath, ChartsPath, GraphsPath, ReportsPath, SummariesPath;
    std::string m_login;
    std::string m_profile;        // also the user g_god acts as
    const std::string m_appName = "Tessaron";
    const std::string m_registryKey = kProgramKeyPath;
    TempTreeFiles m_tempFiles;
    const std::string m_noSelectedItem = "No selected item";
    const std::string m_noSelectedField = "No selected field";
    std::unique_ptr<ConfigSet> m_configSet;  // installed (installConfigSet) while it lives
    std::unique_ptr<CHistoryManager> m_history;
    std::unique_ptr<ProgramKey> m_userKey;  // user part of the program key (remembered login)
    int m_passwordIterations;               // PBKDF2 rounds of newly stored passwords
    // "godlock" (GodLock()): guards g_god in every module; the handle is kept
    // for the object's life so that every holder of the name finds the same one.
    std::shared_ptr<NamedSemaphore> m_godlock;
    // The PDF conversion lock of report generation (unnamed, not owned at start).
    std::shared_ptr<NamedMutex> m_pdfLock;

    // ---- start-up ----------------------------------------------------------
    // Folder values of the machine key and the result subfolder paths.
    bool ReadRegistryPaths(ProgramKey& machineKey, const std::string& programDir);
    // Folders (InstallPath, ResultPath and ConfigPath must exist), ConfigSet on
    // ConfigPath (installed for the conf_* functions), temporary tree-file paths.
    // Shows "Error: config initialization failed (incorrect registry keys)" and
    // returns false on failure.
    bool InitPaths(ProgramKey& machineKey, const std::string& programDir);
    void CreateHistoryManager();
    // Installs the configuration store's hooks: history entries go to
    // m_history, the current profile is m_profile, the two list refills call
    // Modules().refillLogFormatList / signatureListChanged, the busy cursor
    // goes to `setWaitCursor`. ExitCleanup (or the destructor) removes them.
    void InstallConfigHooks(std::function<void(bool busy)> setWaitCursor);
    // Empties ResultPath/tmp (see EmptyTmpFolder).
    bool EmptyTmpFolder();
    // Loads Fields.gcf into g_fieldsGod (with the loader's recovery choice);
    // "Error loading fields list." when nothing was loaded.
    bool LoadFieldsList();
    // Creates LogFiles, Charts, Graphs, Reports and Alerts under ResultPath.
    void CreateResultFolders();

    // ---- login -------------------------------------------------------------
    std::string UsersFilePath() const;
    // Checks an account of the users file (read at the first check); on
    // success the user becomes the current one and g_god acts as its profile.
    // A legacy digest is replaced by the current form and the users file
    // saved. A refusal takes the time of a password check whatever its cause.
    bool CheckLogin(const std::string& login, const std::string& password);
    // Reads the users file into m_usersTree and notes whether it was read whole.
    void LoadUsersFile();
    // Why the account `login` of m_usersTree may not log in (its profile missing or unknown,
    // its section given twice), naming the file, the line and the way back; empty when it may.
    std::string AccountSectionRefusal(const std::string& login) const;
    // Writes the users file (mode 0600); "Couldn't save users file" on failure.
    // Refuses, with a message, to write over a file that was not read whole.
    bool SaveUsersFile();
    std::optional<std::string> LoadRememberedLogin() const;
    void StoreRememberedLogin(const std::string& login);
    void DeleteRememberedLogin();

    // Login steps (UI thread; the dialog shows the progress). The load step
    // holds "godlock" and loads the main file with the loader's recovery
    // dialogue; false when nothing was loaded.
    bool LoadConfigurationStep(const Progress& progress);
    void MakeTempConfigFiles(const Progress& progress);
    void ConnectCollectors(const Progress& progress);
    // The save of a log-off or a close: false when the configuration could not be saved (said).
    bool SaveConfigurationStep(const Progress& progress);

    // ---- configuration -----------------------------------------------------
    // The empty configuration was chosen for a main file that did not load, in this session or
    // an earlier one whose choice nobody has made since (LastWholeCopy.h). What a save asks
    // before it replaces the last whole copy is the main file's writer's, by the note on disk
    // (conf_ReplaceMainFile), whichever command writes.
    bool m_loadedBlankAfterDamage = false;
    // After a load: what its outcome means for the last whole copy (the note beside the main
    // file written, read or removed, m_loadedBlankAfterDamage set) and said.
    void NoteLoadOutcome(ConfigLoadOutcome outcome);
    // Rebuilds what derives from g_god after a load; the caller holds "godlock".
    // The job engine is not part of it: it reads its job list under "godlock"
    // itself, so the caller rebuilds it with RebuildJobEngine once the lock is free.
    void AfterConfigLoad();
    // Deletes the job engine and builds it anew over g_god. "godlock" must not be held.
    void RebuildJobEngine();
    void EnsureTopLevelTrees();
    static void EnsureTopLevelTrees(GodNode& root);
    // What a load does to a configuration before it is used (AfterConfigLoad), on `root`: the
    // administrators' levels repaired, the logged-in profile acting with level 2 on the root, the
    // top-level trees and the global options there. No hook is called.
    void PrepareConfiguration(GodNode& root) const;
    // Saves g_god: the tree files first (one that cannot be written stops the save, said with
    // its file, the main file and its last whole copy left as they were), then the main file
    // through its one writer (conf_ReplaceMainFile: the last whole copy, a damaged or changed file
    // kept and said). With `ask` the questions come first and the write takes "godlock";
    // without, the caller holds it.
    bool SaveConfiguration(bool full, bool ask);
    // Whether the last SaveConfiguration was asked to write and could not (not a No, not a refusal).
    bool LastSaveFailed() const { return m_saveFailed; }
    // Whether g_god holds a change that is not where the next start reads it: a tree or the
    // root's levels other than they were loaded, saved, or last put in the main file by a store
    // (SavedTrees.h). A session that changed nothing, or whose stores wrote every change, has
    // nothing to save. Takes "godlock" for a moment; true when it cannot be had (the question is
    // then asked).
    bool HasUnsavedChanges() const;
    // After a load, a reload or a restore: the bytes of the main file noted, and everything of
    // g_god taken as saved.
    void NoteConfigurationLoaded();
    // Notes the bytes the main file holds, after a load from it or after a store put its own
    // tree in it (an empty configuration put in the place of a damaged file, or a restored
    // one, differs from them: it is still to be saved).
    void NoteConfigurationStored();
    bool IsAnyJobRunning() const;
    void DeleteJobsObject();

    // ---- exit --------------------------------------------------------------
    // Alerter, job engine, PDF host, temporary tree files, ResultPath/tmp,
    // poller, configuration hooks, ConfigSet, history manager (saving it), g_god.
    void ExitCleanup();

private:
    // Makes the installation's own files ProtectedFiles (InitPaths): what only their stores write.
    void ProtectInstallationFiles();

    std::vector<ProtectedFiles::Hold> m_installationFiles;
    bool m_hooksInstalled = false;
    bool m_saveFailed = false;
    std::string m_storedText;  // the main file's bytes when last loaded or saved
};

// Busy cursor for a scope, through the configuration hooks: the configuration
// loader turns it off around its questions and on again while it loads.
class ConfigWaitCursor {
public:
    ConfigWaitCursor();
    ~ConfigWaitCursor();
    ConfigWaitCursor(const ConfigWaitCursor&) = delete;
    ConfigWaitCursor& operator=(const ConfigWaitCursor&) = delete;
};

// The application object of the process (the one most recently constructed).
CPilotdeskGUIApp& theApp();
bool HasApp();

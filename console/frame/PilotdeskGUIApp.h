#pragma once
// CPilotdeskGUIApp: the console's one application object, the part without
// widgets. It owns the folder paths, the users tree, the logged-in user, the
// temporary tree-file paths, the navigation history, the configuration-files
// object and the history manager, and carries out the start-up, login, save
// and exit steps that need no window. The GUI half (PilotdeskShell) drives it.
// Not thread-safe: UI thread only, except theApp().m_history (thread-safe).

#include "common/config/GodNode.h"
#include "common/platform/NamedSync.h"
#include "console/frame/ConfigStore.h"
#include "console/frame/HistoryManager.h"
#include "console/frame/NavHistory.h"
#include "console/frame/ProgramKey.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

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
    // Builds the configuration-files object on ConfigPath.
    using ConfigStoreFactory = std::function<std::unique_ptr<ConfigStore>(const std::string& configPath)>;

    CPilotdeskGUIApp();
    ~CPilotdeskGUIApp();
    CPilotdeskGUIApp(const CPilotdeskGUIApp&) = delete;
    CPilotdeskGUIApp& operator=(const CPilotdeskGUIApp&) = delete;

    // ---- state -------------------------------------------------------------
    NavHistory m_navHistory;      // m_navHistory.position() is the current entry
    std::string m_currentView;    // text of the navigation item shown
    std::string RealConfigPath;
    GodNode m_usersTree;          // nil until the first login check
    std::string ResultPath, ConfigPath, InstallPath;
    std::string LogFilesPath, ChartsPath, GraphsPath, ReportsPath, SummariesPath;
    std::string m_login;
    std::string m_profile;        // also the user g_god acts as
    const std::string m_appName = "Tessaron";
    const std::string m_registryKey = kProgramKeyPath;
    TempTreeFiles m_tempFiles;
    const std::string m_noSelectedItem = "No selected item";
    const std::string m_noSelectedField = "No selected field";
    std::unique_ptr<ConfigStore> m_configSet;
    std::unique_ptr<CHistoryManager> m_history;
    std::unique_ptr<ProgramKey> m_userKey;  // user part of the program key (remembered login)
    int m_passwordIterations;               // PBKDF2 rounds of newly stored passwords
    // "godlock" (one of one): guards g_god in every module; held for the
    // process's life so that every holder of the name finds the same object.
    std::shared_ptr<NamedSemaphore> m_godlock;
    // The PDF conversion lock of report generation (unnamed, not owned at start).
    std::shared_ptr<NamedMutex> m_pdfLock;

    // ---- start-up ----------------------------------------------------------
    // Folder values of the machine key and the result subfolder paths.
    bool ReadRegistryPaths(ProgramKey& machineKey, const std::string& programDir);
    // Folders (InstallPath, ResultPath and ConfigPath must exist), ConfigSet,
    // temporary tree-file paths. Shows "Error: config initialization failed
    // (incorrect registry keys)" and returns false on failure.
    bool InitPaths(ProgramKey& machineKey, const std::string& programDir, const ConfigStoreFactory& makeStore);
    void CreateHistoryManager();
    // Empties ResultPath/tmp (see EmptyTmpFolder).
    bool EmptyTmpFolder();
    // Loads Fields.gcf into g_fieldsGod; "Error loading fields list." when nothing loaded.
    bool LoadFieldsList();
    // Creates LogFiles, Charts, Graphs, Reports and Alerts under ResultPath.
    void CreateResultFolders();

    // ---- login -------------------------------------------------------------
    std::string UsersFilePath() const;
    // Checks an account of the users file; on success the user becomes the
    // current one and g_god acts as its profile. A legacy digest is replaced
    // by the current form and the users file saved.
    bool CheckLogin(const std::string& login, const std::string& password);
    // Writes the users file (mode 0600); "Couldn't save users file" on failure.
    bool SaveUsersFile();
    std::optional<std::string> LoadRememberedLogin() const;
    void StoreRememberedLogin(const std::string& login);
    void DeleteRememberedLogin();

    // Login steps (UI thread; the dialog shows the progress).
    bool LoadConfigurationStep(const Progress& progress);
    void MakeTempConfigFiles(const Progress& progress);
    void ConnectCollectors(const Progress& progress);
    void SaveConfigurationStep(const Progress& progress);

    // ---- configuration -----------------------------------------------------
    void AfterConfigLoad();
    void EnsureTopLevelTrees();
    // Saves g_god to the main file (keeping the previous one as ".pgcf") and
    // rewrites the temporary tree files. With `ask` the questions come first
    // and the write takes "godlock"; without, the caller holds it.
    bool SaveConfiguration(bool full, bool ask);
    bool IsAnyJobRunning() const;
    void DeleteJobsObject();

    // ---- exit --------------------------------------------------------------
    // Alerter, job engine, PDF host, temporary tree files, ResultPath/tmp,
    // poller, ConfigSet, history manager (saving it), g_god.
    void ExitCleanup();
};

// The application object of the process (the one most recently constructed).
CPilotdeskGUIApp& theApp();
bool HasApp();

// Path of a configuration file's previous copy: every ".gcf" becomes ".pgcf".
std::string PreviousCopyPath(const std::string& path);

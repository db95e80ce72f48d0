#pragma once
// EnvironmentContext: what the environment operations need from the console
// (the environment tree, its file, the current profile, the installation
// folder, the history and the host status cache), handed to every operation
// so that tests and other callers can drive them without a console.
// The view side builds one from the application (see ui/AppEnvironment.h).
// Not thread-safe: the GUI thread uses it; pingHost alone may run elsewhere.

#include "common/platform/NamedSync.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class GodNode;

struct EnvironmentContext {
    GodNode* tree = nullptr;              // g_god's "environment"; null: every operation does nothing
    std::filesystem::path file;           // tsr_equip.gcf in the configuration folder
    std::string profile = "superusers";   // the current profile (m_profile)
    std::string installPath;              // InstallPath, for stored icon paths

    // History entry: action, module key, item, optional text ("" when none).
    std::function<void(int, const std::string&, const std::string&, const std::string&)> addHistory;
    // Host status cache; empty hooks do nothing (hostState answers -1, pingHost 0).
    std::function<void(const std::string&)> addHost;
    std::function<bool(const std::string&)> removeHost;
    std::function<int(const std::string&)> hostState;
    std::function<int(const std::string&)> pingHost;
    // What other modules keep of an equipment: the reference logs naming it (empty hook: none),
    // and what they do once it is deleted. Called without the configuration lock.
    std::function<std::vector<std::string>(const std::string&)> referenceLogsFromEquipment;
    std::function<void(const std::string&)> equipmentDeleted;

    // The configuration lock taken around every write, and how long to wait for it.
    std::shared_ptr<SyncObject> lock;     // null: GodLock()
    std::chrono::milliseconds lockWait{10000};

    // The tree, acting as the profile (a cascade may have left another acting user on it).
    GodNode* Tree() const;

    void History(int action, const std::string& module, const std::string& item,
                 const std::string& text = {}) const;
    void AddHost(const std::string& host) const;
    void RemoveHost(const std::string& host) const;
    int HostState(const std::string& host) const;  // -1 without a hook
    int PingHost(const std::string& host) const;   // 0 without a hook
};

// Holds the configuration lock ("godlock") for a scope. When it cannot be taken within the
// context's wait, "The configuration is busy, try again." is shown and owns() is false: the
// caller then writes nothing.
class EnvironmentWriteLock {
public:
    explicit EnvironmentWriteLock(const EnvironmentContext& context);
    bool owns() const { return m_hold.owns(); }

private:
    SyncHold m_hold;
};

// The message shown when the lock could not be taken.
inline constexpr const char* kConfigurationBusy = "The configuration is busy, try again.";

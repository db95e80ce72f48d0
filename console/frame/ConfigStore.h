#pragma once
// ConfigStore: what the console frame needs of the configuration files (the
// main configuration file, Fields.gcf, the temporary per-tree files) and of the
// lock "godlock" that guards g_god. The login steps, the save, reload and
// restore commands and the archive call it; the console wires the
// configuration store's ConfigSet behind it, tests a fake.
// The lock is process-wide; the other operations run on the caller's thread.

#include <string>

class GodNode;

class ConfigStore {
public:
    virtual ~ConfigStore() = default;

    // ConfigPath/TessaronConfiguration.gcf and ConfigPath/Fields.gcf.
    virtual std::string MainFilePath() const = 0;
    virtual std::string FieldsFilePath() const = 0;

    // Loads `path` into `tree` (cleared first), with the recovery questions of
    // the configuration loader; returns the path finally loaded, or the empty
    // text when nothing was loaded.
    virtual std::string LoadConfigFile(const std::string& path, GodNode& tree) = 0;

    // Writes every top-level tree of g_god to its temporary tree file; takes
    // "godlock" itself unless the caller holds it (`held`).
    virtual void SaveAllConfigTrees(bool held) = 0;

    // "godlock": waits without limit / releases by one.
    virtual void LockGod() = 0;
    virtual void UnlockGod() = 0;
};

// Holds "godlock" for a scope.
class GodLockGuard {
public:
    explicit GodLockGuard(ConfigStore& store) : m_store(store) { m_store.LockGod(); }
    ~GodLockGuard() { m_store.UnlockGod(); }
    GodLockGuard(const GodLockGuard&) = delete;
    GodLockGuard& operator=(const GodLockGuard&) = delete;

private:
    ConfigStore& m_store;
};

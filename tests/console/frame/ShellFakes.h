#pragma once
// Test doubles of the frame's seams: an in-memory program key and a
// configuration store that loads and writes plain files.

#include "common/config/GodGlobals.h"
#include "common/config/GodLoad.h"
#include "console/frame/ConfigStore.h"
#include "console/frame/ProgramKey.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

class MemoryProgramKey : public ProgramKey {
public:
    bool exists = true;
    bool failWrites = false;
    std::map<std::string, std::variant<std::string, std::vector<uint8_t>>> values;
    std::vector<std::string> written;  // names written, in order

    bool Exists() const override { return exists; }
    std::optional<std::string> ReadString(const std::string& name) const override
    {
        auto it = values.find(name);
        if (it == values.end() || !std::holds_alternative<std::string>(it->second))
            return std::nullopt;
        return std::get<std::string>(it->second);
    }
    bool WriteString(const std::string& name, const std::string& value) override
    {
        if (failWrites)
            return false;
        values[name] = value;
        written.push_back(name);
        return true;
    }
    std::optional<std::vector<uint8_t>> ReadBinary(const std::string& name) const override
    {
        auto it = values.find(name);
        if (it == values.end() || !std::holds_alternative<std::vector<uint8_t>>(it->second))
            return std::nullopt;
        return std::get<std::vector<uint8_t>>(it->second);
    }
    bool WriteBinary(const std::string& name, const std::vector<uint8_t>& value) override
    {
        if (failWrites)
            return false;
        values[name] = value;
        written.push_back(name);
        return true;
    }
    bool DeleteValue(const std::string& name) override { return values.erase(name) > 0; }
};

// Loads with god_load (no recovery questions); records the tree saves.
class FakeConfigStore : public ConfigStore {
public:
    explicit FakeConfigStore(std::string folder) : m_folder(std::move(folder)) {}

    std::vector<bool> saves;       // `held` of every SaveAllConfigTrees
    std::vector<std::string> loads;  // paths given to LoadConfigFile
    int lockDepth = 0;
    int maxLockDepth = 0;
    bool lockedDuringLoad = false;
    std::string answerForFailedLoad;  // what LoadConfigFile returns when the load fails

    std::string MainFilePath() const override { return m_folder + "/TessaronConfiguration.gcf"; }
    std::string FieldsFilePath() const override { return m_folder + "/Fields.gcf"; }
    std::string LoadConfigFile(const std::string& path, GodNode& tree) override
    {
        loads.push_back(path);
        lockedDuringLoad = lockDepth > 0;
        tree.clear();
        if (god_load(path, tree))
            return path;
        return answerForFailedLoad;
    }
    void SaveAllConfigTrees(bool held) override
    {
        saves.push_back(held);
        if (!held)
            LockGod();
        for (auto [tree, file] : {std::pair{"process", "tsr_job.gcf"}, {"environment", "tsr_equip.gcf"},
                                  {"graph", "tsr_graph.gcf"}, {"requester", "tsr_requester.gcf"},
                                  {"alert", "tsr_alert.gcf"}, {"admin", "tsr_admin.gcf"}, {"Logs", "tsr_logs.gcf"}}) {
            std::ofstream out(m_folder + "/" + file, std::ios::binary);
            if (g_god.has_key(tree))
                g_god[tree].write(out);
        }
        if (!held)
            UnlockGod();
    }
    void LockGod() override
    {
        ++lockDepth;
        if (lockDepth > maxLockDepth)
            maxLockDepth = lockDepth;
    }
    void UnlockGod() override { --lockDepth; }

private:
    std::string m_folder;
};

// A fresh temporary folder per test, removed at the end.
class TempFolder {
public:
    TempFolder()
    {
        char tmpl[] = "/tmp/tess-shell-XXXXXX";
        m_path = mkdtemp(tmpl);
    }
    ~TempFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

inline std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteAll(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

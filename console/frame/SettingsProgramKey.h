#pragma once
// SettingsProgramKey: the program key "SOFTWARE\Tessaron\Pilotdesk" in one
// part of the platform's settings store (the machine part for the folders,
// the user part for the remembered login). Thread-safe as the store is.

#include "common/platform/SettingsStore.h"
#include "console/frame/ProgramKey.h"

class SettingsProgramKey : public ProgramKey {
public:
    SettingsProgramKey(SettingsStore store, SettingsHive hive);

    bool Exists() const override;
    std::optional<std::string> ReadString(const std::string& name) const override;
    bool WriteString(const std::string& name, const std::string& value) override;
    std::optional<std::vector<uint8_t>> ReadBinary(const std::string& name) const override;
    bool WriteBinary(const std::string& name, const std::vector<uint8_t>& value) override;
    bool DeleteValue(const std::string& name) override;

private:
    SettingsStore m_store;
    SettingsHive m_hive;
};

/*
 * Binds one hive and the fixed path kProgramKeyPath to a settings store, so that a caller names
 * only the value. Calls go straight to the store with both and keep no copy of what they read or
 * write here.
 */
#include "console/frame/SettingsProgramKey.h"

SettingsProgramKey::SettingsProgramKey(SettingsStore store, SettingsHive hive)
    : m_store(std::move(store))
    , m_hive(hive)
{
}

bool SettingsProgramKey::Exists() const
{
    // Existence is judged by whether the key opens; the opened key is a temporary, dropped at the
    // end of this statement.
    return m_store.openKey(m_hive, kProgramKeyPath).has_value();
}

std::optional<std::string> SettingsProgramKey::ReadString(const std::string& name) const
{
    return m_store.readString(m_hive, kProgramKeyPath, name);
}

bool SettingsProgramKey::WriteString(const std::string& name, const std::string& value)
{
    return m_store.writeString(m_hive, kProgramKeyPath, name, value);
}

std::optional<std::vector<uint8_t>> SettingsProgramKey::ReadBinary(const std::string& name) const
{
    return m_store.readBinary(m_hive, kProgramKeyPath, name);
}

bool SettingsProgramKey::WriteBinary(const std::string& name, const std::vector<uint8_t>& value)
{
    return m_store.writeBinary(m_hive, kProgramKeyPath, name, value);
}

bool SettingsProgramKey::DeleteValue(const std::string& name)
{
    return m_store.deleteValue(m_hive, kProgramKeyPath, name);
}

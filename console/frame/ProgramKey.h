#pragma once
// ProgramKey: the program's settings key "SOFTWARE\Tessaron\Pilotdesk" in one
// part of the settings store (the machine part holds the folders, the user
// part the remembered login and the last files). The console's implementation
// sits on the platform's SettingsStore; tests use an in-memory key.
// Not thread-safe: UI thread only.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

inline constexpr const char* kProgramKeyPath = "SOFTWARE\\Tessaron\\Pilotdesk";

class ProgramKey {
public:
    virtual ~ProgramKey() = default;
    // True when the key exists (the machine key is opened, never created).
    virtual bool Exists() const = 0;
    // A string value; nullopt when missing or not a string.
    virtual std::optional<std::string> ReadString(const std::string& name) const = 0;
    virtual bool WriteString(const std::string& name, const std::string& value) = 0;
    // A binary value; nullopt when missing or not binary.
    virtual std::optional<std::vector<uint8_t>> ReadBinary(const std::string& name) const = 0;
    virtual bool WriteBinary(const std::string& name, const std::vector<uint8_t>& value) = 0;
    virtual bool DeleteValue(const std::string& name) = 0;
};

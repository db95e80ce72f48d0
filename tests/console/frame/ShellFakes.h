/*
 * Lets tests run code against settings held in a map and files in a private directory. A test
 * seeds the map directly or through the write methods, and only the latter add to the log of
 * written names. Reads go to the same map and return nothing for a missing name.
 */
#pragma once
// Test doubles of the frame's seams: an in-memory program key, a temporary
// folder and small file helpers.

#include "console/frame/ProgramKey.h"
#include "tests/console/frame/ConsoleTestFiles.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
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
        // A value of the other type counts as absent; without this check std::get would throw.
        if (it == values.end() || !std::holds_alternative<std::string>(it->second))
            return std::nullopt;
        return std::get<std::string>(it->second);
    }
    bool WriteString(const std::string& name, const std::string& value) override
    {
        // A refused write returns before the map and the log change, so the old value stays
        // readable.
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
    // Deletion ignores failWrites and is not logged; false means the name was not there.
    bool DeleteValue(const std::string& name) override { return values.erase(name) > 0; }
};

// A fresh temporary folder per test, removed at the end.
class TempFolder {
public:
    TempFolder()
    {
        // mkdtemp overwrites the six X's in place, so this must be a writable array.
        char tmpl[] = "/tmp/tess-shell-XXXXXX";
        m_path = mkdtemp(tmpl);
    }
    ~TempFolder()
    {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

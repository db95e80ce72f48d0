#pragma once
// The settings store that stands in for the Windows registry. Keys keep their
// registry paths ("SOFTWARE\Tessaron\Pilotdesk", "...\Profile",
// "SOFTWARE\Tessaron\Gatherlyn\Variables\AND") and are compared without regard
// to ASCII case; values are strings, DWORDs or binary blocks.
//
// Two parts, each an INI file whose sections are the key paths:
//  - machine: $TESSARON_MACHINE_CONFIG, default /etc/tessaron/machine.ini. The
//    file must exist, as the machine key must: keys are opened there, a key
//    that is missing (no section, no sub-key section) cannot be opened, and
//    nothing is written when the file is missing.
//  - user: $XDG_CONFIG_HOME/tessaron/user.ini, else ~/.config/tessaron/user.ini,
//    created (with its folders) on the first write. That name belongs to the
//    installation of the default machine file; every other installation (another
//    $TESSARON_MACHINE_CONFIG) has "user-<tag>.ini" beside it (installationTag),
//    so that two installations of one user keep their own remembered login,
//    last files and preferences.
// Value encoding in the files: a plain string as it is; a DWORD as
// "dword:" and eight hex digits; a binary block as "hex:" and two hex digits
// a byte; a string that could be mistaken for these, or that has blanks at an
// end, quotes, or control bytes, as "hex(1):" and its bytes in hex.
// Every write re-reads the file, changes it and replaces it atomically under a
// lock (one per process plus an flock on "<file>.lock" against other processes).
//
// Thread-safe: SettingsStore and SettingsKey may be used from any thread.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class SettingsHive { Machine, User };
enum class SettingsType { None, String, Dword, Binary };

class SettingsStore;

// An open key: a store, a hive and a key path. Cheap to copy; valid while its store lives;
// thread-safe as its store is.
class SettingsKey {
public:
    const std::string& path() const { return m_path; }
    SettingsHive hive() const { return m_hive; }

    // Type of a value; None when it is missing.
    SettingsType type(std::string_view name) const;
    // The value when present and of that type; nullopt otherwise.
    std::optional<std::string> readString(std::string_view name) const;
    std::optional<std::uint32_t> readDword(std::string_view name) const;
    std::optional<std::vector<std::uint8_t>> readBinary(std::string_view name) const;
    // Stores a value (replacing one of any type); false when it cannot be written.
    bool writeString(std::string_view name, std::string_view value) const;
    bool writeDword(std::string_view name, std::uint32_t value) const;
    bool writeBinary(std::string_view name, const std::vector<std::uint8_t>& value) const;
    // Removes a value; true when it existed and the file was written.
    bool deleteValue(std::string_view name) const;
    // Names of the key's values in file order.
    std::vector<std::string> valueNames() const;
    // A sub-key: opened (nullopt when missing) or created.
    std::optional<SettingsKey> openSubKey(std::string_view name) const;
    std::optional<SettingsKey> createSubKey(std::string_view name) const;

private:
    friend class SettingsStore;
    SettingsKey(const SettingsStore* store, SettingsHive hive, std::string path)
        : m_store(store), m_hive(hive), m_path(std::move(path)) {}
    const SettingsStore* m_store;
    SettingsHive m_hive;
    std::string m_path;
};

// The two INI files behind the settings store. Thread-safe.
class SettingsStore {
public:
    // The files named by the environment (see above).
    SettingsStore();
    // Explicit files (tests, tools).
    SettingsStore(std::filesystem::path machineFile, std::filesystem::path userFile);

    static std::filesystem::path defaultMachineFile();
    static std::filesystem::path defaultUserFile();
    // The installation the environment names, as a short tag: empty for the default machine file
    // (/etc/tessaron/machine.ini), else 16 hex digits of a hash of the machine file's absolute
    // path. The user file and the console's single-instance lock carry it.
    static std::string installationTag();
    // The shared user.ini of a release before user files were kept per installation becomes
    // this installation's own file: moved (never copied, never over an existing file), so that
    // one installation alone takes it. Only when this is not the default installation and the
    // default machine file does not exist (then user.ini is not that installation's). True when
    // moved.
    static bool adoptSharedUserFile();
    const std::filesystem::path& file(SettingsHive hive) const;

    // Opens an existing key; nullopt when the part's file or the key is missing.
    std::optional<SettingsKey> openKey(SettingsHive hive, std::string_view path) const;
    // Opens a key, making it exist: writes its section when needed (the user file and its folders
    // are created; the machine file must exist). nullopt when that fails or the path is not valid.
    std::optional<SettingsKey> createKey(SettingsHive hive, std::string_view path) const;
    // Removes a key with its values and sub-keys; true when something was removed and written.
    bool deleteKey(SettingsHive hive, std::string_view path) const;

    // Direct value access by key path (the key need not be opened first); as in SettingsKey.
    std::optional<std::string> readString(SettingsHive hive, std::string_view key, std::string_view name) const;
    std::optional<std::uint32_t> readDword(SettingsHive hive, std::string_view key, std::string_view name) const;
    std::optional<std::vector<std::uint8_t>> readBinary(SettingsHive hive, std::string_view key,
                                                        std::string_view name) const;
    bool writeString(SettingsHive hive, std::string_view key, std::string_view name, std::string_view value) const;
    bool writeDword(SettingsHive hive, std::string_view key, std::string_view name, std::uint32_t value) const;
    bool writeBinary(SettingsHive hive, std::string_view key, std::string_view name,
                     const std::vector<std::uint8_t>& value) const;
    bool deleteValue(SettingsHive hive, std::string_view key, std::string_view name) const;
    SettingsType type(SettingsHive hive, std::string_view key, std::string_view name) const;
    std::vector<std::string> valueNames(SettingsHive hive, std::string_view key) const;

    // The stored text of a value and back (exposed for tests and tools).
    static std::string encodeString(std::string_view value);
    static std::string encodeDword(std::uint32_t value);
    static std::string encodeBinary(const std::vector<std::uint8_t>& value);

private:
    std::optional<std::string> rawValue(SettingsHive hive, std::string_view key, std::string_view name) const;
    bool writeRaw(SettingsHive hive, std::string_view key, std::string_view name,
                  const std::optional<std::string>& raw) const;
    bool keyExists(SettingsHive hive, std::string_view path) const;

    std::filesystem::path m_machine;
    std::filesystem::path m_user;
};

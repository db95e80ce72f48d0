/*
 * Keeps typed settings, addressed by hive, key path and value name, in one INI file per hive: a
 * key is a section named by its backslash path, and a value is text whose prefix tells its type.
 * Reads load the file afresh, fetch the raw text through rawValue and type it in decode; no
 * content is cached between calls. Changes load, alter and rewrite the file while holding a
 * process-wide mutex and then a lock file, taken in that order. A SettingsKey is a handle of
 * store, hive and path that forwards to the store, so the store must outlive it.
 */
#include "common/platform/SettingsStore.h"

#include "common/platform/FileOps.h"
#include "common/platform/ProfileIni.h"
#include "common/platform/AsciiLowered.h"

#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// These prefixes are the stored format: changing one makes values already on disk read back as
// plain strings. decode matches them case-sensitively, while encodeString avoids them in any case.
constexpr std::string_view kDwordPrefix = "dword:";
constexpr std::string_view kBinaryPrefix = "hex:";
constexpr std::string_view kStringHexPrefix = "hex(1):";

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = AsciiLower(c);
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

std::string toHex(const std::uint8_t* p, std::size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(n * 2);
    for (std::size_t i = 0; i < n; ++i) {
        out += digits[p[i] >> 4];
        out += digits[p[i] & 0xF];
    }
    return out;
}

// Turns pairs of digits into bytes, high half first, so "0a1f" gives 10 and 31. An odd length or a
// bad digit rejects the whole text; empty input gives an empty vector, not nullopt, so a bare
// "hex:" is a valid empty binary.
std::optional<std::vector<std::uint8_t>> fromHex(std::string_view s)
{
    if (s.size() % 2 != 0)
        return std::nullopt;
    std::vector<std::uint8_t> out;
    out.reserve(s.size() / 2);
    for (std::size_t i = 0; i < s.size(); i += 2) {
        int hi = hexDigit(s[i]);
        int lo = hexDigit(s[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
    return out;
}

// A raw value after typing: only the member that matches `type` carries data, and None means there
// was no value.
struct Decoded {
    SettingsType type = SettingsType::None;
    std::string text;
    std::uint32_t dword = 0;
    std::vector<std::uint8_t> bytes;
};

// Types a raw value by its prefix. Text that carries a prefix but does not parse, such as
// "dword:12" or "hex:abc", is not an error: it falls through to the end and comes back whole as a
// String.
Decoded decode(const std::optional<std::string>& raw)
{
    Decoded d;
    if (!raw)
        return d;
    std::string_view s = *raw;
    // Exactly eight digits are required, so v cannot overflow 32 bits. "dword:0000012c" gives 1 *
    // 256 + 2 * 16 + 12 = 300.
    if (s.starts_with(kDwordPrefix) && s.size() == kDwordPrefix.size() + 8) {
        std::uint32_t v = 0;
        bool ok = true;
        for (char c : s.substr(kDwordPrefix.size())) {
            int h = hexDigit(c);
            ok = ok && h >= 0;
            v = v * 16 + static_cast<std::uint32_t>(h < 0 ? 0 : h);
        }
        if (ok) {
            d.type = SettingsType::Dword;
            d.dword = v;
            return d;
        }
    } else if (s.starts_with(kBinaryPrefix)) {
        if (auto bytes = fromHex(s.substr(kBinaryPrefix.size()))) {
            d.type = SettingsType::Binary;
            d.bytes = std::move(*bytes);
            return d;
        }
    } else if (s.starts_with(kStringHexPrefix)) {
        if (auto bytes = fromHex(s.substr(kStringHexPrefix.size()))) {
            d.type = SettingsType::String;
            d.text.assign(bytes->begin(), bytes->end());
            return d;
        }
    }
    d.type = SettingsType::String;
    d.text = std::string(s);
    return d;
}

// A key path as stored: components separated by single backslashes, none empty; no leading or
// trailing backslash. nullopt for a path that cannot be a section name.
std::optional<std::string> normalisePath(std::string_view path)
{
    // Outer backslashes are dropped, so "\Software\App\" and "Software\App" name the same key. A
    // doubled backslash inside is refused rather than collapsed, and a path of backslashes alone
    // ends up empty and is refused too.
    while (!path.empty() && path.front() == '\\')
        path.remove_prefix(1);
    while (!path.empty() && path.back() == '\\')
        path.remove_suffix(1);
    if (path.empty() || path.find("\\\\") != std::string_view::npos || !ProfileIni::storableSection(path))
        return std::nullopt;
    // A control character, a line break above all, would break the one-line section header. The
    // cast keeps bytes from 0x80 up, as in UTF-8 text, from counting as negative and being
    // refused.
    for (char c : path)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return std::nullopt;
    return std::string(path);
}

// One mutex for all stores in the process, created on first use. It is not recursive: code that
// holds it must not call createKey, deleteKey or writeRaw. The reading methods do not take it.
std::mutex& storeMutex()
{
    static std::mutex m;
    return m;
}

// Holds an flock on "<file>.lock" against writers in other processes (best effort: without the
// lock file the write itself decides).
class FileWriteLock {
public:
    explicit FileWriteLock(const fs::path& file)
    {
        fs::path lockPath = file;
        lockPath += ".lock";
        // O_NOFOLLOW makes the open fail when the lock name is a link; the caller then goes on
        // without the lock. The file is readable and writable by its owner only.
        m_fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_fd >= 0)
            while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    // Closing the descriptor releases the lock. The lock file itself stays in place for the next
    // writer.
    ~FileWriteLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileWriteLock(const FileWriteLock&) = delete;
    FileWriteLock& operator=(const FileWriteLock&) = delete;

private:
    int m_fd = -1;
};

// HOME wins when it is set and not empty, then the password database entry of the real user, then
// the root folder, so the result is never empty unless that entry's own folder is.
std::string homeFolder()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return "/";
}

} // namespace

// ---------------------------------------------------------------- SettingsStore

SettingsStore::SettingsStore() : SettingsStore(defaultMachineFile(), defaultUserFile()) {}

SettingsStore::SettingsStore(fs::path machineFile, fs::path userFile)
    : m_machine(std::move(machineFile)), m_user(std::move(userFile))
{
}

fs::path SettingsStore::defaultMachineFile()
{
    if (const char* p = std::getenv("TESSARON_MACHINE_CONFIG"); p && *p)
        return p;
    return "/etc/tessaron/machine.ini";
}

namespace {

constexpr const char* kSystemMachineFile = "/etc/tessaron/machine.ini";

// XDG_CONFIG_HOME counts only as an absolute path; a relative one such as "cfg" is ignored and
// ".config" in the home folder is used.
fs::path userFolder()
{
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    fs::path base = (xdg && *xdg == '/') ? fs::path(xdg) : fs::path(homeFolder()) / ".config";
    return base / "tessaron";
}

} // namespace

// Tells installations apart by their machine file: empty for the system path, else 16 hex digits
// hashed from the resolved path. The tag becomes part of the user file name, so a change to the
// hash or to the path clean-up would make an installation look for its user settings under another
// name.
std::string SettingsStore::installationTag()
{
    std::error_code ec;
    fs::path machine = fs::absolute(defaultMachineFile(), ec);
    if (ec)
        machine = defaultMachineFile();
    // The same file reached through a link or "..": one installation.
    if (fs::path canonical = fs::weakly_canonical(machine, ec); !ec)
        machine = canonical;
    machine = machine.lexically_normal();
    if (machine == fs::path(kSystemMachineFile))
        return {};
    std::uint64_t hash = 14695981039346656037ull;   // FNV-1a, 64 bits
    for (const char c : machine.string()) {
        // The cast makes bytes from 0x80 up hash alike whether char is signed or not.
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    static const char digits[] = "0123456789abcdef";
    std::string tag(16, '0');
    // Fills from the right, lowest four bits first, so the tag reads as the usual hexadecimal
    // number with its leading zeros kept.
    for (int i = 15; i >= 0; --i, hash >>= 4)
        tag[static_cast<std::size_t>(i)] = digits[hash & 15];
    return tag;
}

fs::path SettingsStore::defaultUserFile()
{
    const std::string tag = installationTag();
    return userFolder() / (tag.empty() ? std::string("user.ini") : "user-" + tag + ".ini");
}

// Moves "user.ini" to this installation's tagged name. It must run before the first write to the
// tagged user file, because once that file exists nothing is adopted. Returns true only when the
// file was moved.
bool SettingsStore::adoptSharedUserFile()
{
    std::error_code ec;
    // While a system machine file exists, "user.ini" belongs to that installation and must stay
    // where it is.
    if (installationTag().empty() || fs::exists(kSystemMachineFile, ec))
        return false;
    const fs::path shared = userFolder() / "user.ini";
    const fs::path own = defaultUserFile();
    if (!fs::is_regular_file(shared, ec) || fs::exists(own, ec))
        return false;
    // No replacing: of two installations starting at once, one takes it.
    return RenameNoReplace(shared, own, ec);
}

const fs::path& SettingsStore::file(SettingsHive hive) const
{
    return hive == SettingsHive::Machine ? m_machine : m_user;
}

// Keeps readable text as it is and writes the rest in hex, so that decode returns the same string.
// Anything starting with "hex" is encoded, not just the real prefixes: "hexagon" becomes
// "hex(1):68657861676f6e".
std::string SettingsStore::encodeString(std::string_view value)
{
    bool plain = !StartsWithNoCase(value, kDwordPrefix) && !StartsWithNoCase(value, "hex");
    // Blanks at either end and control characters also force hex: " a" becomes "hex(1):2061". An
    // empty value stays plain.
    if (!value.empty() && (value.front() == ' ' || value.front() == '\t' || value.back() == ' '
                           || value.back() == '\t'))
        plain = false;
    for (char c : value)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            plain = false;
    if (plain)
        return std::string(value);
    return std::string(kStringHexPrefix)
        + toHex(reinterpret_cast<const std::uint8_t*>(value.data()), value.size());
}

std::string SettingsStore::encodeDword(std::uint32_t value)
{
    // Most significant byte first, whatever the machine's byte order, as decode expects: 300 gives
    // 00 00 01 2c, stored as "dword:0000012c".
    std::uint8_t be[4] = {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
                          static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
    return std::string(kDwordPrefix) + toHex(be, 4);
}

std::string SettingsStore::encodeBinary(const std::vector<std::uint8_t>& value)
{
    return std::string(kBinaryPrefix) + toHex(value.data(), value.size());
}

// A key exists when it has a section or when a section lies below it: "[Software\App]" makes
// "Software" exist too. The backslash in the prefix keeps "Soft" from matching "Software"; letter
// case is ignored.
bool SettingsStore::keyExists(SettingsHive hive, std::string_view path) const
{
    auto key = normalisePath(path);
    if (!key)
        return false;
    std::error_code ec;
    ProfileIni ini = ProfileIni::load(file(hive), ec);
    if (ec)
        return false;
    std::string prefix = *key + "\\";
    for (const auto& name : ini.sectionNames())
        if (StartsWithNoCase(name, prefix) || (name.size() == key->size() && StartsWithNoCase(name, *key)))
            return true;
    return false;
}

// The handle keeps the path as the caller spelled it, trimmed, not as the file spells it.
std::optional<SettingsKey> SettingsStore::openKey(SettingsHive hive, std::string_view path) const
{
    auto key = normalisePath(path);
    if (!key || !keyExists(hive, *key))
        return std::nullopt;
    return SettingsKey(this, hive, *key);
}

std::optional<SettingsKey> SettingsStore::createKey(SettingsHive hive, std::string_view path) const
{
    auto key = normalisePath(path);
    if (!key)
        return std::nullopt;
    // A key that exists just through a subkey is returned as it is and gets no section of its own.
    if (keyExists(hive, *key))
        return SettingsKey(this, hive, *key);

    std::lock_guard lock(storeMutex());
    const fs::path& f = file(hive);
    std::error_code ec;
    // The user folder must be there before the lock file can be created in it. A machine file is
    // never created here: without it the call fails.
    if (hive == SettingsHive::User)
        fs::create_directories(f.parent_path(), ec);
    else if (!fs::exists(f, ec))
        return std::nullopt;
    FileWriteLock flock(f);
    ProfileIni ini = ProfileIni::load(f, ec);
    if (ec && ec != std::errc::no_such_file_or_directory)
        return std::nullopt;
    // Looked up again under the locks, since another writer may have added the section after the
    // first check.
    if (!ini.hasSection(*key)) {
        // A section without values makes the key exist.
        std::string text = ini.text();
        text += "[" + *key + "]\r\n";
        if (!AtomicReplaceFile(f, text, ec, 0600))
            return std::nullopt;
    }
    return SettingsKey(this, hive, *key);
}

// Removes the key together with all keys below it; false when none matched or the save failed.
bool SettingsStore::deleteKey(SettingsHive hive, std::string_view path) const
{
    auto key = normalisePath(path);
    if (!key)
        return false;
    std::lock_guard lock(storeMutex());
    const fs::path& f = file(hive);
    std::error_code ec;
    if (!fs::exists(f, ec))
        return false;
    FileWriteLock flock(f);
    ProfileIni ini = ProfileIni::load(f, ec);
    if (ec)
        return false;
    bool removed = false;
    std::string prefix = *key + "\\";
    // removeSection stands before `|| removed` so that it runs for every match; the other way
    // round, removal would stop after the first one.
    for (const auto& name : ini.sectionNames())
        if (StartsWithNoCase(name, prefix) || (name.size() == key->size() && StartsWithNoCase(name, *key)))
            removed = ini.removeSection(name) || removed;
    return removed && ini.save(f, ec);
}

// A bad path, an unreadable file and a missing value all give nullopt, so callers cannot tell them
// apart.
std::optional<std::string> SettingsStore::rawValue(SettingsHive hive, std::string_view key,
                                                   std::string_view name) const
{
    auto path = normalisePath(key);
    if (!path)
        return std::nullopt;
    std::error_code ec;
    ProfileIni ini = ProfileIni::load(file(hive), ec);
    if (ec)
        return std::nullopt;
    return ini.value(*path, name);
}

// The one way in for value changes: text in `raw` sets the value, nullopt deletes it. Both locks
// are held from load to replacement, so a change by another writer that takes them is not lost in
// between.
bool SettingsStore::writeRaw(SettingsHive hive, std::string_view key, std::string_view name,
                             const std::optional<std::string>& raw) const
{
    auto path = normalisePath(key);
    if (!path || !ProfileIni::storableKey(name))
        return false;
    std::lock_guard lock(storeMutex());
    const fs::path& f = file(hive);
    std::error_code ec;
    if (hive == SettingsHive::Machine) {
        if (!fs::exists(f, ec))
            return false;
    } else if (raw) {
        fs::create_directories(f.parent_path(), ec);
    }
    FileWriteLock flock(f);
    ProfileIni ini = ProfileIni::load(f, ec);
    // A missing file is fine when setting a value, as it is about to be created. After any other
    // read error the call stops, because writing back would replace contents that were not read.
    if (ec && !(ec == std::errc::no_such_file_or_directory && raw))
        return false;
    if (raw) {
        if (!ini.setValue(*path, name, *raw))
            return false;
    } else if (!ini.removeKey(*path, name)) {
        return false;
    }
    return AtomicReplaceFile(f, ini.text(), ec, 0600);
}

// The typed reads never convert: a value stored as "dword:0000012c" gives nullopt here, and the
// string "300" gives nullopt from readDword.
std::optional<std::string> SettingsStore::readString(SettingsHive hive, std::string_view key,
                                                     std::string_view name) const
{
    Decoded d = decode(rawValue(hive, key, name));
    if (d.type != SettingsType::String)
        return std::nullopt;
    return d.text;
}

std::optional<std::uint32_t> SettingsStore::readDword(SettingsHive hive, std::string_view key,
                                                      std::string_view name) const
{
    Decoded d = decode(rawValue(hive, key, name));
    if (d.type != SettingsType::Dword)
        return std::nullopt;
    return d.dword;
}

std::optional<std::vector<std::uint8_t>> SettingsStore::readBinary(SettingsHive hive, std::string_view key,
                                                                   std::string_view name) const
{
    Decoded d = decode(rawValue(hive, key, name));
    if (d.type != SettingsType::Binary)
        return std::nullopt;
    return d.bytes;
}

SettingsType SettingsStore::type(SettingsHive hive, std::string_view key, std::string_view name) const
{
    return decode(rawValue(hive, key, name)).type;
}

bool SettingsStore::writeString(SettingsHive hive, std::string_view key, std::string_view name,
                                std::string_view value) const
{
    return writeRaw(hive, key, name, encodeString(value));
}

bool SettingsStore::writeDword(SettingsHive hive, std::string_view key, std::string_view name,
                               std::uint32_t value) const
{
    return writeRaw(hive, key, name, encodeDword(value));
}

bool SettingsStore::writeBinary(SettingsHive hive, std::string_view key, std::string_view name,
                                const std::vector<std::uint8_t>& value) const
{
    return writeRaw(hive, key, name, encodeBinary(value));
}

bool SettingsStore::deleteValue(SettingsHive hive, std::string_view key, std::string_view name) const
{
    return writeRaw(hive, key, name, std::nullopt);
}

// A read error is not reported: the caller gets the names found in whatever load returned.
std::vector<std::string> SettingsStore::valueNames(SettingsHive hive, std::string_view key) const
{
    auto path = normalisePath(key);
    if (!path)
        return {};
    std::error_code ec;
    return ProfileIni::load(file(hive), ec).keyNames(*path);
}

// ---------------------------------------------------------------- SettingsKey

SettingsType SettingsKey::type(std::string_view name) const { return m_store->type(m_hive, m_path, name); }

std::optional<std::string> SettingsKey::readString(std::string_view name) const
{
    return m_store->readString(m_hive, m_path, name);
}

std::optional<std::uint32_t> SettingsKey::readDword(std::string_view name) const
{
    return m_store->readDword(m_hive, m_path, name);
}

std::optional<std::vector<std::uint8_t>> SettingsKey::readBinary(std::string_view name) const
{
    return m_store->readBinary(m_hive, m_path, name);
}

bool SettingsKey::writeString(std::string_view name, std::string_view value) const
{
    return m_store->writeString(m_hive, m_path, name, value);
}

bool SettingsKey::writeDword(std::string_view name, std::uint32_t value) const
{
    return m_store->writeDword(m_hive, m_path, name, value);
}

bool SettingsKey::writeBinary(std::string_view name, const std::vector<std::uint8_t>& value) const
{
    return m_store->writeBinary(m_hive, m_path, name, value);
}

bool SettingsKey::deleteValue(std::string_view name) const { return m_store->deleteValue(m_hive, m_path, name); }

std::vector<std::string> SettingsKey::valueNames() const { return m_store->valueNames(m_hive, m_path); }

// The joined path is normalised again by the store: a name like "A\B" goes down two levels, an
// empty name leads back to this same key, and a name with a leading backslash is refused for the
// doubled separator.
std::optional<SettingsKey> SettingsKey::openSubKey(std::string_view name) const
{
    return m_store->openKey(m_hive, m_path + "\\" + std::string(name));
}

std::optional<SettingsKey> SettingsKey::createSubKey(std::string_view name) const
{
    return m_store->createKey(m_hive, m_path + "\\" + std::string(name));
}

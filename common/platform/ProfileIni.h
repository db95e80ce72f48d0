#pragma once
// Private-profile INI files with the semantics of the Windows profile calls:
// sections and keys compared without regard to ASCII case, the file's order
// and untouched lines kept, blanks around keys and values ignored, values in
// matching quotes unquoted by the string read, reads cut to a buffer size the
// way the Windows calls cut them, a key or a whole section deleted by passing
// null. Files are written with "\r\n" line ends and replaced atomically;
// readers accept "\n" and "\r\n".

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

// The parsed text of one INI file. A value type: not thread-safe, copy freely.
class ProfileIni {
public:
    // Parses INI text; never fails (lines that are neither headers nor keys are kept as they are).
    static ProfileIni parse(std::string_view text);
    // Reads and parses `file`; a missing file gives an empty document and ec = no_such_file_or_directory.
    static ProfileIni load(const std::filesystem::path& file, std::error_code& ec);
    // The text of the document, every line ended by "\r\n".
    std::string text() const;
    // Writes text() to `file` atomically; false (with ec) when it cannot.
    bool save(const std::filesystem::path& file, std::error_code& ec) const;

    // True when a section of that name exists.
    bool hasSection(std::string_view section) const;
    // The stored value of the first `key` of the first such section, blanks around it removed, quotes kept;
    // "" for a key line without '='; nullopt when the section or key is missing.
    std::optional<std::string> value(std::string_view section, std::string_view key) const;
    // Section names in file order (the first of duplicate names only once; lines before any header do not count).
    std::vector<std::string> sectionNames() const;
    // Key names of the first such section in order (comment lines left out).
    std::vector<std::string> keyNames(std::string_view section) const;
    // The non-empty lines of the first such section in order as "key=value" (or the bare line when it has
    // no '='); comment lines included, as the Windows section read returns them.
    std::vector<std::string> sectionLines(std::string_view section) const;

    // Sets `key` in `section` (both created at the end when missing; an existing key keeps its place
    // and spelling). False, nothing changed, when a name or the value cannot be stored (see storable()).
    bool setValue(std::string_view section, std::string_view key, std::string_view value);
    // Removes every line of `key` in the first such section; true when one was removed.
    bool removeKey(std::string_view section, std::string_view key);
    // Removes every section of that name with all its lines; true when one was removed.
    bool removeSection(std::string_view section);

    // Whether a section name, key and value can be written without changing the file's structure:
    // no CR, LF or NUL anywhere; no ']' in a section name; a key holding no '=' and not starting
    // with ';' or '['; names not blank. Names are compared without the blanks at their ends.
    static bool storableSection(std::string_view section);
    static bool storableKey(std::string_view key);
    static bool storableValue(std::string_view value);

private:
    struct Line {
        std::string raw;        // the line as read (without its line end)
        std::string key;        // trimmed key; empty for blank lines
        std::string value;      // trimmed value (after '=')
        bool hasEquals = false;
        bool comment = false;   // starts with ';'
    };
    struct Section {
        std::string name;       // trimmed name between the brackets
        std::string header;     // raw header line; empty for the lines before the first header
        bool hasHeader = false;
        std::vector<Line> lines;
    };
    Section* findSection(std::string_view name);
    const Section* findSection(std::string_view name) const;
    static Line makeLine(std::string_view raw);

    std::vector<Section> m_sections;   // m_sections[0]: the lines before the first header
};

// Windows-style calls on a file. Every call re-reads the file; all calls of the process are
// serialised by one lock, so a read never sees half of a write made through these calls.
// The string results have the length the Windows calls return: lists hold each entry ended by a
// NUL (the final extra NUL of the Windows buffer is not part of the string).

// Value of `key` in `section`: trimmed, matching outer quotes removed; `def` (trailing blanks removed,
// null meaning "") when the file, section or key is missing. Cut to size - 1 characters.
// A null `key` gives the section's key names as a list, a null `section` the section names;
// a list that does not fit is cut to size - 2 characters.
std::string GetPrivateProfileString(const char* section, const char* key, const char* def, std::size_t size,
                                    const std::filesystem::path& file);
// The section's lines as a list of "key=value" entries, cut to size - 2 characters when too long;
// empty when the file or section is missing.
std::string GetPrivateProfileSection(const char* section, std::size_t size, const std::filesystem::path& file);
// The section names as a list, cut to size - 2 characters when too long.
std::string GetPrivateProfileSectionNames(std::size_t size, const std::filesystem::path& file);
// The value read as an integer (optional blanks and sign, decimal or "0x" hexadecimal, up to the first
// other character; 0 when no digit); `def` when the key is missing or its value empty.
int GetPrivateProfileInt(const char* section, const char* key, int def, const std::filesystem::path& file);
// Writes `value` under `key` in `section` (file created when missing, its folder must exist);
// a null `value` deletes the key, a null `key` deletes the whole section. True on success;
// false when the file cannot be written or a name or the value holds a line break (see ProfileIni).
bool WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const std::filesystem::path& file);

// Cuts a NUL-separated list (entries each ended by NUL) the way the Windows list reads do for a
// buffer of `size` characters.
std::string CutProfileList(std::string list, std::size_t size);

/*
 * Holds an INI file as sections of raw lines with parsed keys beside them, so an edit leaves the
 * text of other lines alone. The profile functions take one lock, load the file, work on the
 * resulting ProfileIni and, for a write that changed something, save it. The lock is not
 * recursive: GetPrivateProfileInt leaves the locking to GetPrivateProfileString, and the helpers
 * in the unnamed namespace expect their caller to hold it. Parsed documents start with a
 * headerless section, which name searches skip.
 */
#include "common/platform/ProfileIni.h"

#include "common/platform/FileOps.h"
#include "common/platform/AsciiLowered.h"

#include <cstdint>
#include <mutex>

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trim(std::string_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

bool hasLineBreakOrNul(std::string_view s)
{
    // The length is given because the NUL inside the literal would otherwise end the set after two
    // characters.
    return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// "a" and "bc" become five bytes: a, NUL, b, c, NUL. An empty list gives an empty string.
std::string joinList(const std::vector<std::string>& items)
{
    std::string out;
    for (const auto& s : items) {
        out += s;
        out += '\0';
    }
    return out;
}

std::mutex& profileMutex()
{
    // A function static is set up on first use, so the lock is ready even for a call made during
    // static initialisation.
    static std::mutex m;
    return m;
}

// Drops the error: an unreadable file looks like an empty one, so reads fall back to their
// defaults.
ProfileIni loadForRead(const std::filesystem::path& file)
{
    std::error_code ec;
    return ProfileIni::load(file, ec);
}

std::string cutValue(std::string s, std::size_t size)
{
    // Handled first because size - 1 would wrap around. Otherwise one place is kept for the
    // closing NUL: "abcdef" with size 4 gives "abc".
    if (size == 0)
        return std::string();
    if (s.size() > size - 1)
        s.resize(size - 1);
    return s;
}

std::string defaultText(const char* def)
{
    std::string_view d = def ? std::string_view(def) : std::string_view();
    // Just spaces are removed here, whereas trim() also takes tabs and other blanks.
    while (!d.empty() && d.back() == ' ')
        d.remove_suffix(1);
    return std::string(d);
}

} // namespace

// Splits at the first '=', so "a = b=c" gives key "a" and value "b=c". A comment's whole text goes
// into key, which is why key searches must test the comment flag as well. A line such as "=x" has
// an empty key but hasEquals set; no key search finds it.
ProfileIni::Line ProfileIni::makeLine(std::string_view raw)
{
    Line line;
    line.raw = std::string(raw);
    std::string_view t = trim(raw);
    if (t.empty())
        return line;
    if (t.front() == ';') {
        line.comment = true;
        line.key = std::string(t);
        return line;
    }
    std::size_t eq = t.find('=');
    if (eq == std::string_view::npos) {
        line.key = std::string(t);
    } else {
        line.hasEquals = true;
        line.key = std::string(trim(t.substr(0, eq)));
        line.value = std::string(trim(t.substr(eq + 1)));
    }
    return line;
}

ProfileIni ProfileIni::parse(std::string_view text)
{
    ProfileIni ini;
    // Takes the lines before the first header, and guarantees that back() below has a section to
    // refer to.
    ini.m_sections.emplace_back();
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        std::size_t end = nl == std::string_view::npos ? text.size() : nl;
        std::string_view raw = text.substr(pos, end - pos);
        // Without this the '\r' would stay in raw and text() would write it a second time.
        if (!raw.empty() && raw.back() == '\r')
            raw.remove_suffix(1);
        pos = nl == std::string_view::npos ? text.size() : nl + 1;

        std::string_view t = trim(raw);
        // The last ']' closes the name: "[a]b] x" names the section "a]b". As the first character
        // is '[', close is at least 1 and the length cannot wrap. A line with '[' but no ']' is
        // kept as an ordinary line.
        std::size_t close = t.rfind(']');
        if (!t.empty() && t.front() == '[' && close != std::string_view::npos) {
            Section s;
            s.name = std::string(trim(t.substr(1, close - 1)));
            s.header = std::string(raw);
            s.hasHeader = true;
            ini.m_sections.push_back(std::move(s));
            continue;
        }
        ini.m_sections.back().lines.push_back(makeLine(raw));
    }
    return ini;
}

ProfileIni ProfileIni::load(const std::filesystem::path& file, std::error_code& ec)
{
    auto bytes = ReadFileBytes(file, ec);
    if (!bytes) {
        // Same shape as parsing empty text; ec keeps the reason, so a caller can tell an empty
        // file from a failed read.
        ProfileIni empty;
        empty.m_sections.emplace_back();
        return empty;
    }
    return parse(*bytes);
}

std::string ProfileIni::text() const
{
    std::string out;
    for (const auto& s : m_sections) {
        if (s.hasHeader) {
            out += s.header;
            out += "\r\n";
        }
        for (const auto& l : s.lines) {
            out += l.raw;
            out += "\r\n";
        }
    }
    return out;
}

bool ProfileIni::save(const std::filesystem::path& file, std::error_code& ec) const
{
    return AtomicReplaceFile(file, text(), ec);
}

ProfileIni::Section* ProfileIni::findSection(std::string_view name)
{
    name = trim(name);
    // The hasHeader test keeps a blank name from matching the unnamed lines at the top. With
    // duplicate sections the first one wins, so later ones are out of reach for reads and
    // setValue.
    for (auto& s : m_sections)
        if (s.hasHeader && EqualNoCase(s.name, name))
            return &s;
    return nullptr;
}

const ProfileIni::Section* ProfileIni::findSection(std::string_view name) const
{
    // Shares one search between both overloads; that search changes nothing.
    return const_cast<ProfileIni*>(this)->findSection(name);
}

bool ProfileIni::hasSection(std::string_view section) const
{
    return findSection(section) != nullptr;
}

std::optional<std::string> ProfileIni::value(std::string_view section, std::string_view key) const
{
    const Section* s = findSection(section);
    key = trim(key);
    if (!s || key.empty())
        return std::nullopt;
    for (const auto& l : s->lines)
        if (!l.comment && !l.key.empty() && EqualNoCase(l.key, key))
            return l.hasEquals ? l.value : std::string();
    return std::nullopt;
}

std::vector<std::string> ProfileIni::sectionNames() const
{
    std::vector<std::string> names;
    for (const auto& s : m_sections) {
        if (!s.hasHeader)
            continue;
        // "[Main]" followed by "[MAIN]" gives just "Main", the first spelling. Every name is
        // compared with all those kept so far.
        bool seen = false;
        for (const auto& n : names)
            seen = seen || EqualNoCase(n, s.name);
        if (!seen)
            names.push_back(s.name);
    }
    return names;
}

std::vector<std::string> ProfileIni::keyNames(std::string_view section) const
{
    std::vector<std::string> keys;
    if (const Section* s = findSection(section))
        for (const auto& l : s->lines)
            if (!l.comment && !l.key.empty())
                keys.push_back(l.key);
    return keys;
}

std::vector<std::string> ProfileIni::sectionLines(std::string_view section) const
{
    std::vector<std::string> lines;
    if (const Section* s = findSection(section)) {
        for (const auto& l : s->lines) {
            // Leaves out blank lines only. A comment passes because its text is in key, and "=x"
            // passes through hasEquals.
            if (l.key.empty() && !l.hasEquals)
                continue;
            lines.push_back(l.hasEquals ? l.key + "=" + l.value : l.key);
        }
    }
    return lines;
}

bool ProfileIni::storableSection(std::string_view section)
{
    // A ']' in the name could move the closing bracket that parse() looks for.
    return !trim(section).empty() && !hasLineBreakOrNul(section) && section.find(']') == std::string_view::npos;
}

bool ProfileIni::storableKey(std::string_view key)
{
    std::string_view t = trim(key);
    // The emptiness test must come before t.front(). An '=' inside the key would end it early on
    // the next read, and a leading ';' or '[' would turn the line into a comment or possibly a
    // header.
    return !t.empty() && !hasLineBreakOrNul(key) && key.find('=') == std::string_view::npos && t.front() != ';'
        && t.front() != '[';
}

bool ProfileIni::storableValue(std::string_view value)
{
    return !hasLineBreakOrNul(value);
}

bool ProfileIni::setValue(std::string_view section, std::string_view key, std::string_view value)
{
    // All three are checked before anything is touched, so a refusal leaves the document as it
    // was.
    if (!storableSection(section) || !storableKey(key) || !storableValue(value))
        return false;
    // A default-constructed document has no sections yet; the headerless one must come first.
    if (m_sections.empty())
        m_sections.emplace_back();
    Section* s = findSection(section);
    if (!s) {
        Section fresh;
        fresh.name = std::string(trim(section));
        fresh.header = "[" + std::string(section) + "]";
        fresh.hasHeader = true;
        m_sections.push_back(std::move(fresh));
        // Taken after push_back, which may move the sections and invalidate earlier pointers.
        s = &m_sections.back();
    }
    std::string_view bareKey = trim(key);
    for (auto& l : s->lines) {
        if (!l.comment && !l.key.empty() && EqualNoCase(l.key, bareKey)) {
            // The file's spelling of the key stays, but blanks around the old '=' go: "Key = 1"
            // set to 2 becomes "Key=2". raw keeps the blanks of the new value while value is
            // trimmed, just as a re-read would give.
            l.raw = l.key + "=" + std::string(value);
            l.value = std::string(trim(value));
            l.hasEquals = true;
            return true;
        }
    }
    // New keys go behind the section's last non-blank line, so a blank line before the
    // next header stays where it is.
    std::size_t at = 0;
    // For the lines "a=1", "" the result is 1, so the new key lands between them. A section with
    // only blank lines gets it at the top.
    for (std::size_t i = 0; i < s->lines.size(); ++i)
        if (!trim(s->lines[i].raw).empty())
            at = i + 1;
    s->lines.insert(s->lines.begin() + static_cast<std::ptrdiff_t>(at),
                    makeLine(std::string(key) + "=" + std::string(value)));
    return true;
}

bool ProfileIni::removeKey(std::string_view section, std::string_view key)
{
    Section* s = findSection(section);
    key = trim(key);
    if (!s || key.empty())
        return false;
    std::size_t before = s->lines.size();
    // Duplicates must go too, or value() would find the next one and the key would seem to
    // survive.
    std::erase_if(s->lines, [&](const Line& l) { return !l.comment && !l.key.empty() && EqualNoCase(l.key, key); });
    return s->lines.size() != before;
}

bool ProfileIni::removeSection(std::string_view section)
{
    std::size_t before = m_sections.size();
    section = trim(section);
    // The headerless section is never removed, even for a blank name.
    std::erase_if(m_sections, [&](const Section& s) { return s.hasHeader && EqualNoCase(s.name, section); });
    return m_sections.size() != before;
}

std::string CutProfileList(std::string list, std::size_t size)
{
    // Below 2, size - 2 would wrap around. Two places are kept for the closing NULs, and the cut
    // may fall inside an entry: "ab" and "cd" make six bytes, and size 6 leaves a, b, NUL, c.
    if (size <= 1)
        return std::string();
    if (list.size() > size - 2)
        list.resize(size - 2);
    return list;
}

std::string GetPrivateProfileString(const char* section, const char* key, const char* def, std::size_t size,
                                    const std::filesystem::path& file)
{
    std::lock_guard lock(profileMutex());
    ProfileIni ini = loadForRead(file);
    if (!section || !key) {
        // A null section wins over any key. An empty list yields the default, cut like a single
        // value.
        std::string list = joinList(section ? ini.keyNames(section) : ini.sectionNames());
        if (list.empty())
            return cutValue(defaultText(def), size);
        return CutProfileList(std::move(list), size);
    }
    auto v = ini.value(section, key);
    if (!v)
        return cutValue(defaultText(def), size);
    std::string s = std::move(*v);
    // Quotes go before the cut, so they do not count towards size. The length test keeps a lone
    // quote from being taken as a pair.
    if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front())
        s = s.substr(1, s.size() - 2);
    return cutValue(std::move(s), size);
}

std::string GetPrivateProfileSection(const char* section, std::size_t size, const std::filesystem::path& file)
{
    if (!section)
        return std::string();
    std::lock_guard lock(profileMutex());
    return CutProfileList(joinList(loadForRead(file).sectionLines(section)), size);
}

std::string GetPrivateProfileSectionNames(std::size_t size, const std::filesystem::path& file)
{
    std::lock_guard lock(profileMutex());
    return CutProfileList(joinList(loadForRead(file).sectionNames()), size);
}

int GetPrivateProfileInt(const char* section, const char* key, int def, const std::filesystem::path& file)
{
    if (!section || !key)
        return def;
    // Size 64 means that at most 63 characters are read. With "" as the default, a missing key and
    // an empty value both end in def.
    std::string s = GetPrivateProfileString(section, key, "", 64, file);
    if (s.empty())
        return def;
    std::size_t i = 0;
    // The value was trimmed, but blanks inside quotes are still there, as in " 5" written with its
    // quotes.
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    unsigned base = 10;
    // The prefix is looked for after the sign: "-0x10" gives 16 and then, negated, -16.
    if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    std::uint32_t v = 0;
    for (; i < s.size(); ++i) {
        char c = s[i];
        unsigned d;
        if (c >= '0' && c <= '9')
            d = static_cast<unsigned>(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = static_cast<unsigned>(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = static_cast<unsigned>(c - 'A' + 10);
        else
            break;
        // "4294967297" therefore gives 1.
        v = v * base + d;   // wraps like the 32-bit Windows conversion
    }
    if (negative)
        v = 0u - v;
    return static_cast<int>(v);
}

bool WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const std::filesystem::path& file)
{
    if (!section)
        return !key && !value;   // the Windows "flush the cache" call: nothing is cached here
    // Held from load to save, so two writers in this process cannot overwrite each other's change.
    std::lock_guard lock(profileMutex());
    std::error_code ec;
    ProfileIni ini = ProfileIni::load(file, ec);
    // A missing file counts as an empty document. Any other read error must stop here, because
    // saving would replace the contents that could not be read.
    bool missing = ec == std::errc::no_such_file_or_directory;
    if (ec && !missing)
        return false;
    bool changed;
    if (!key) {
        changed = ini.removeSection(section);
    } else if (!value) {
        changed = ini.removeKey(section, key);
    } else {
        if (!ini.setValue(section, key, value))
            return false;
        changed = true;
    }
    // Deleting something that is not there succeeds without a write, so it does not create a
    // missing file.
    if (!changed)
        return true;
    return ini.save(file, ec);
}

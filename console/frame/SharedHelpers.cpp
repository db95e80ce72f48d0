/*
 * Gathers small stateless helpers that turn text, sizes, lists, folders and dates into the forms
 * the console needs. The list functions build on one another: FirstListEntry plants an end marker,
 * entryFrom cuts out one entry in place, NextListEntry resumes at the NUL left by that cut, and
 * ListEntries runs the whole walk on a copy. The registry helpers without a store argument
 * construct a SettingsStore for the call and pass it to their overloads.
 */
#include "console/frame/SharedHelpers.h"

#include "common/platform/FileOps.h"
#include "common/platform/ProfileIni.h"
#include "common/platform/Prompt.h"
#include "common/platform/SettingsStore.h"
#include "common/platform/AsciiLowered.h"
#include "common/platform/TextNumbers.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

constexpr const char* kAppTitle = "Tessaron";

std::string withLabel(std::string_view format, std::string_view label)
{
    std::string out(format);
    // Only the first marker is replaced, and the label goes in as plain text, so a '%' inside it
    // has no effect. A format without a marker comes back unchanged.
    std::size_t at = out.find("%s");
    if (at != std::string::npos)
        out.replace(at, 2, label);
    return out;
}

// Blanks and the word separators; bytes from 0x80 up are text, never either.
bool isSeparator(char c, std::string_view separators)
{
    // Unsigned, because a byte from 0x80 up held in a signed char is negative and would pass the
    // test for blanks.
    const auto u = static_cast<unsigned char>(c);
    return u <= 32 || (u < 0x80 && separators.find(c) != std::string_view::npos);
}

bool skippedBeforeEntry(char c)
{
    // The signed comparison also takes NUL, the end marker and bytes from 0x80 up, which are
    // negative here; such high bytes are dropped before an entry but kept inside one. Everything
    // that ends an entry is also skipped here, so an entry has at least one character.
    return static_cast<signed char>(c) <= 32 || c == ',' || c == ';' || c == '%';
}

bool endsEntry(char c)
{
    return c == '\0' || c == '\n' || c == ';' || c == ',' || c == '%';
}

// Lies in the skipped range, so the walk has to test for it explicitly before stepping on.
constexpr char kEndMarker = 1;

// Returns the next entry at or after p and overwrites its terminator with NUL. The buffer must
// hold the end marker further on, since nothing else bounds the two loops.
char* entryFrom(char* p)
{
    while (skippedBeforeEntry(*p)) {
        if (*p == kEndMarker)
            return nullptr;
        ++p;
    }
    char* start = p;
    // Blanks do not end an entry: "a b;c" gives "a b" and then "c".
    while (!endsEntry(*p)) {
        if (*p == kEndMarker)
            return nullptr;
        ++p;
    }
    *p = '\0';
    return start;
}

// Groups of three digits separated by blanks ("1 234 567").
std::string grouped(std::int64_t k)
{
    std::string digits = IntToText(k);
    std::string out;
    // Length of the short first group: "1234567" has 7 digits, so lead is 1 and blanks go in
    // before indexes 1 and 4, giving "1 234 567". With lead 0 the test i > 0 prevents a leading
    // blank.
    int lead = static_cast<int>(digits.size() % 3);
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (static_cast<int>(i) - lead) % 3 == 0)
            out += ' ';
        out += digits[i];
    }
    return out;
}

} // namespace

bool CheckNameField(std::string_view text, std::string_view label)
{
    switch (CheckName(text)) {
    case NameFault::None:
        return true;
    case NameFault::Empty:
        promptMessage(kAppTitle, withLabel("Please enter a %s", label), PromptIcon::Warning);
        return false;
    case NameFault::LeadingBlank:
        promptMessage(kAppTitle, withLabel("First character in %s should not be a blank", label), PromptIcon::Error);
        return false;
    case NameFault::InvalidChar:
        promptMessage(kAppTitle, withLabel("Invalid character in %s", label), PromptIcon::Error);
        return false;
    case NameFault::ListSeparator:
        promptMessage(kAppTitle, withLabel("Character ',' or ';' in %s should not be used", label),
                      PromptIcon::Error);
        return false;
    }
    // Reached only by a value outside the listed cases, which then counts as invalid without a
    // message.
    return false;
}

std::vector<std::string> SplitString(std::string_view text, std::string_view separators)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (separators.find(text[i]) != std::string_view::npos) {
            pieces.emplace_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    // The rest after the last separator is added even when empty, so an empty text gives one empty
    // piece.
    pieces.emplace_back(text.substr(start));
    return pieces;
}

int CountTokensZ(std::string_view text, int index, std::string_view separators)
{
    if (index < 0)
        return 0;
    // Without a NUL, find returns npos and the minimum is the full size.
    std::size_t end = std::min(text.find('\0'), text.size());
    int words = 0;
    bool inWord = false;
    // Counts word starts up to and including index; an index beyond the end gives the count for
    // the whole text.
    for (std::size_t i = 0; i < end && i <= static_cast<std::size_t>(index); ++i) {
        bool sep = isSeparator(text[i], separators);
        if (!sep && !inWord)
            ++words;
        inWord = !sep;
    }
    auto at = static_cast<std::size_t>(index);
    // A separator belongs to the word after it: in "ab cd" index 2 gives 1 + 1 = 2. The last
    // character has nothing after it, so in "ab " index 2 stays at 1.
    if (at < end && isSeparator(text[at], separators) && at + 1 < end)
        ++words;
    return words;
}

int CountTokens(std::string_view text, int length, std::string_view separators)
{
    if (length < 1)
        return 0;
    return CountTokensZ(text, length - 1, separators);
}

std::string FormatIPv4(std::uint32_t address)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", (address >> 24) & 0xFF, (address >> 16) & 0xFF,
                  (address >> 8) & 0xFF, address & 0xFF);
    return buf;
}

std::string FormatSizeAuto(std::int64_t size, int decimals)
{
    static const char* const units[] = {"bytes", "KB", "MB", "GB", "TB", "PB", "??"};
    int steps = 0;
    std::int64_t divisor = 1;
    // The whole quotient must exceed 1024, so 1024 stays in bytes while 1025 becomes 1.00 KB. The
    // limit of 6 keeps steps inside units and the divisor at 2^60 at most, which still fits in 64
    // bits. A negative size never enters the loop.
    while (size / divisor > 1024 && steps < 6) {
        divisor *= 1024;
        ++steps;
    }
    return FixedToText(static_cast<double>(size) / static_cast<double>(divisor), decimals) + " " + units[steps];
}

std::string FormatSizeKB(std::int64_t size)
{
    static const std::int64_t divisors[] = {1024LL, 1048576LL, 1073741824LL, 1024LL * 1073741824LL};
    int steps = 0;
    std::int64_t divisor = 1;
    // Here steps selects the layout, not the unit. For 5000000 the quotients are 5000000, 4882 and
    // 4, so steps ends at 2, and k = 4882 is printed as "   4 882 KB".
    while (steps < 4 && size / divisor > 1024) {
        divisor = divisors[steps];
        ++steps;
    }
    const std::int64_t k = size / 1024;
    char buf[64];
    switch (steps) {
    case 0:
        // Sizes up to 1024 bytes land here, so a single byte already shows as 1 KB.
        return size != 0 ? "      1 KB" : "      0 KB";
    case 1:
        std::snprintf(buf, sizeof buf, "    %3d KB", static_cast<int>(k));
        return buf;
    case 2:
        std::snprintf(buf, sizeof buf, " %3d %03d KB", static_cast<int>(k / 1000), static_cast<int>(k % 1000));
        return buf;
    case 3:
        // The inner groups are padded with zeros: k = 1000005 must read "1 000 005 KB". At this
        // step k is still small enough for the casts to int.
        std::snprintf(buf, sizeof buf, "%d %03d %03d KB", static_cast<int>(k / 1000000),
                      static_cast<int>((k % 1000000) / 1000), static_cast<int>(k % 1000));
        return buf;
    default:
        return grouped(k) + " KB";
    }
}

char* FirstListEntry(char* buffer, std::size_t count)
{
    if (!buffer || count == 0)
        return nullptr;
    // The marker goes behind the final NUL, so that NUL can still end the last entry. For "a;b"
    // count is 3 and the marker lands at index 4.
    buffer[count + 1] = kEndMarker;
    return entryFrom(buffer);
}

char* NextListEntry(char* entry)
{
    if (!entry)
        return nullptr;
    // Starts on the NUL that entryFrom wrote, which is skipped like a separator. The buffer must
    // therefore stay unchanged between calls.
    return entryFrom(entry + std::strlen(entry));
}

std::vector<std::string> ListEntries(std::string_view list)
{
    std::vector<std::string> out;
    // The walk writes into its buffer, so it needs a copy, with two extra bytes for the NUL and
    // the marker.
    std::vector<char> buffer(list.begin(), list.end());
    buffer.resize(list.size() + 2, '\0');
    for (char* e = FirstListEntry(buffer.data(), list.size()); e; e = NextListEntry(e))
        out.emplace_back(e);
    return out;
}

bool ListContainsNoCase(std::string_view value, std::string_view list)
{
    for (const auto& entry : ListEntries(list)) {
        if (EqualNoCase(entry, value))
            return true;
    }
    return false;
}

void DeleteFolderTree(const std::filesystem::path& folder)
{
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec))
        return;
    // Other failures still go on to rmdir, which removes nothing but an empty folder.
    if (!EmptyFolder(folder, FolderEmptying::FilesOnly, ec) && ec == std::errc::invalid_argument)
        return;   // a relative path or the root is never touched
    ::rmdir(folder.c_str());
}

std::vector<std::string> ListSubfolderNames(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    // A folder that cannot be opened gives an empty list; an error midway ends the loop and keeps
    // the names found so far.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        // Kept apart from ec, so an entry whose type cannot be read is left out without ending the
        // loop.
        std::error_code dec;
        if (!name.empty() && name.front() != '.' && it->is_directory(dec))
            names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string ReadProgramRegString(const SettingsStore& store, std::string_view name)
{
    auto key = store.openKey(SettingsHive::User, kProgramRegKey);
    if (!key)
        return std::string();
    return key->readString(name).value_or(std::string());
}

std::string ReadProgramRegString(std::string_view name)
{
    return ReadProgramRegString(SettingsStore(), name);
}

bool WriteProgramRegString(const SettingsStore& store, std::string_view name, std::string_view text)
{
    return store.writeString(SettingsHive::User, kProgramRegKey, name, text);
}

bool WriteProgramRegString(std::string_view name, std::string_view text)
{
    return WriteProgramRegString(SettingsStore(), name, text);
}

bool WriteProfileInt(const char* section, const char* key, int value, const std::filesystem::path& iniFile)
{
    return WritePrivateProfileString(section, key, IntToText(value).c_str(), iniFile);
}

std::time_t SystemTimeToTime(SystemTime& st, int mode)
{
    // Uses the time fields only and returns before the clamp, so st stays untouched; 01:02:03
    // gives 3723.
    if (mode == 1)
        return static_cast<std::time_t>(st.hour) * 3600 + st.minute * 60 + st.second;
    if (st.year < 1970)
        st.year = 1970;
    if (st.year > 2037)
        st.year = 2037;
    // The time is cleared in a copy: the caller sees a clamped year but keeps its hour, minute and
    // second.
    SystemTime local = st;
    if (mode != 3) {
        local.hour = 0;
        local.minute = 0;
        local.second = 0;
    }
    return LocalToTime(local).value_or(static_cast<std::time_t>(-1));
}

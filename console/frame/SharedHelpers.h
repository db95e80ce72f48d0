#pragma once
// Free helpers that nearly every console module calls: the check of names
// typed by the user, text splitting and word counts, IPv4 texts and masks,
// size texts, the walk over the entry lists of section reads, the console's
// own registry strings, folder helpers and date conversion.
// All run on the caller's thread and keep nothing between calls (thread-safe,
// except that CheckNameField speaks through the installed Prompt).
//
// Related helpers live in common/platform: MakeAbsolutePath / MakeRelativePath
// (StoredPath.h), FileCrc32 (FileCrc32.h), CreateFolderPath (FileOps.h).

#include "common/platform/NameCheck.h"  // IsNameChar, CheckName: the rule CheckNameField speaks for
#include "common/platform/TimeUtil.h"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

class SettingsStore;

// ---------------------------------------------------------------- names and text


// True when `text` is a valid name for the field called `label`; otherwise shows one message
// (caption "Tessaron") through the installed Prompt and returns false:
// "Please enter a %s" (empty), "First character in %s should not be a blank",
// "Invalid character in %s" (the accented name characters count in UTF-8 and as Latin-1 bytes), or "Character ',' or ';' in %s should not be used" (names are kept in
// lists separated by these).
bool CheckNameField(std::string_view text, std::string_view label);

// The pieces of `text` between characters of `separators`; empty pieces count, so "a,,b," gives
// "a", "", "b", "". A text without separators gives itself.
std::vector<std::string> SplitString(std::string_view text, std::string_view separators);

// Words in the first `length` characters of `text` (stopping at a NUL); a separator is a byte
// from 0 to 32 or one of `separators` below 0x80 (bytes from 0x80 up are text). 0 when length < 1.
int CountTokens(std::string_view text, int length, std::string_view separators);
// The number (from 1) of the word under index `index`, a separator inside the text counting with
// the word after it; 0 when index < 0 or the text is empty.
int CountTokensZ(std::string_view text, int index, std::string_view separators);

// ---------------------------------------------------------------- addresses and sizes

// "a.b.c.d" with the most significant byte first.
std::string FormatIPv4(std::uint32_t address);
// (The IPMASK test of an address, IPv4MaskMatch, is in common/logformat/ValueCompare.h.)

// Size with an adaptive unit ("1024.00 bytes", "1.00 KB", "1024.00 KB", ... "PB", "??") and
// `decimals` digits after the point; negative sizes in bytes.
std::string FormatSizeAuto(std::int64_t size, int decimals);
// Size in kilobytes with digit groups, right-aligned: "      0 KB", "      1 KB", "      2 KB",
// "   4 882 KB", "1 234 567 KB"; sizes above 1 TB get one more group.
std::string FormatSizeKB(std::int64_t size);

// ---------------------------------------------------------------- entry lists

// Walks the buffer of a section read in place: `buffer` holds `count` characters plus the final
// NUL and one more byte, into which the end marker (1) is written. Returns the first entry
// (NUL-terminated in the buffer), or null when the buffer is null, count is 0 or there is none.
// Entries end at NUL, LF, ';', ',' or '%'; bytes up to 32 (signed) and ',;%' between entries
// are skipped.
char* FirstListEntry(char* buffer, std::size_t count);
// The entry after `entry` (returned by FirstListEntry or NextListEntry); null at the end.
char* NextListEntry(char* entry);
// The entries of a list as returned by the section reads (the characters counted by the read).
std::vector<std::string> ListEntries(std::string_view list);
// True when an entry of `list` equals `value` ignoring ASCII case.
bool ListContainsNoCase(std::string_view value, std::string_view list);

// ---------------------------------------------------------------- folders and settings

// When `folder` is an absolute existing folder: deletes the entries directly inside it that are
// not folders, then removes the folder (which fails, quietly, while sub-folders remain).
void DeleteFolderTree(const std::filesystem::path& folder);
// Names of the sub-folders of `folder` that do not begin with '.', sorted by name.
std::vector<std::string> ListSubfolderNames(const std::filesystem::path& folder);

// The program's user key, "SOFTWARE\Tessaron\Pilotdesk".
inline constexpr std::string_view kProgramRegKey = "SOFTWARE\\Tessaron\\Pilotdesk";
// The string value `name` of the program's user key; "" when it is missing or not a string.
std::string ReadProgramRegString(std::string_view name);
std::string ReadProgramRegString(const SettingsStore& store, std::string_view name);
// Stores `text` as the string value `name` of the program's user key (the key is created);
// false when it cannot be written.
bool WriteProgramRegString(std::string_view name, std::string_view text);
bool WriteProgramRegString(const SettingsStore& store, std::string_view name, std::string_view text);

// Writes `value` as decimal text under `key` in `section` of the INI file.
bool WriteProfileInt(const char* section, const char* key, int value, const std::filesystem::path& iniFile);

// ---------------------------------------------------------------- time

// Mode 1: seconds of the day of `st`. Other modes: local time in seconds since 1970 of the date of
// `st` at 00:00:00, or with its hour, minute and second in mode 3; the year is first clamped to
// 1970..2037 in `st` itself. -1 when the date cannot be converted.
std::time_t SystemTimeToTime(SystemTime& st, int mode);

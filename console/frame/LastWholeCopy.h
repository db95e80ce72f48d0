#pragma once
// The note kept beside the main configuration file from the moment a session is started on an
// empty configuration because the main file did not load, until a person chooses what becomes
// of the configuration from before: "<main>.started-empty", which names the damaged copy kept
// of the main file (its date is the note's own). While it is there, every start says where the
// configuration from before lives (the last whole copy ".pgcf" when it loads, the damaged copy),
// and a save replaces the last whole copy only after a question naming it, in any later session.
// Answering Yes to that question, or loading the last whole copy at a start, removes the note.
// No state; the caller owns the configuration folder.

#include <filesystem>
#include <optional>
#include <string>

std::filesystem::path StartedEmptyNotePath(const std::filesystem::path& main);
// Writes the note for `main`, naming `damaged` (the copy kept of it). False when it cannot be
// written.
bool WriteStartedEmptyNote(const std::filesystem::path& main, const std::filesystem::path& damaged);
// The damaged copy the note names (empty when it names none); nullopt when there is no note.
std::optional<std::filesystem::path> ReadStartedEmptyNote(const std::filesystem::path& main);
void RemoveStartedEmptyNote(const std::filesystem::path& main);

// What a start says while the note is there: when the session was started empty, and where the
// configuration from before it is kept (the last whole copy `previous` when `previousLoads`, and
// the damaged copy).
std::string StartedEmptyNotice(const std::filesystem::path& main, const std::filesystem::path& damaged,
                               bool previousLoads);

#pragma once
// The copies a file that was not read whole leaves before anything writes over
// it: every damage is kept under a name of its own ("<file>.damaged", then
// "<file>.damaged.2", ".3", ...), and no kept copy is ever written over, so a
// second damaged start cannot lose what the first one kept.
// Thread-safe (no state); two processes keeping copies of one file at once
// each get a name of their own.

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

// The `number`-th kept copy of `file`: "<file>.damaged" for 1, "<file>.damaged.<number>" after.
std::filesystem::path DamagedCopyPath(const std::filesystem::path& file, int number);

// The `number`-th copy of `file` kept under `kind` ("damaged", "changed"): "<file>.<kind>" for 1,
// "<file>.<kind>.<number>" after.
std::filesystem::path KeptCopyPath(const std::filesystem::path& file, const std::string& kind, int number);

// Keeps the bytes of `file` under the first of KeptCopyPath(file, kind, 1), (.., 2), ... that holds
// nothing, as KeepDamagedCopy does for damaged files; the same rules, for another kind of copy (a
// file changed on disk by somebody else since the console read or wrote it: "changed").
bool KeepCopyAs(const std::filesystem::path& file, const std::string& kind, std::error_code& ec,
                std::filesystem::path* kept);

// Keeps the bytes of `file` under the first of DamagedCopyPath(file, 1), (file, 2), ... that
// holds nothing, with the file's permission bits; a copy that holds exactly these bytes
// already is taken as this copy (the same damage kept twice makes no second copy). A link or
// anything else at a name is left alone and the next name taken. `kept` receives the copy's
// path (empty when there is no file). True when the copy is kept or there is no file to keep;
// false (ec set) otherwise, and then the file must not be written over.
bool KeepDamagedCopy(const std::filesystem::path& file, std::error_code& ec, std::filesystem::path* kept);

// What a read that did not go through said about `file`, for a person: the reader's first three
// messages (each names the file, the line and the reason; one given twice is said once), one a
// line, and how many more there were; "<file>: not read whole" when it said nothing.
std::string LoadFailureReason(const std::filesystem::path& file, const std::vector<std::string>& messages);

// Keeps the bytes of the configuration file `file` that did not load (KeepDamagedCopy) and
// returns what a person is told of it: "<what> \"<file>\" could not be read:\n<reason>The file is
// kept as \"<copy>\".\n", or why it could not be kept. `what` names the file ("The users file").
std::string KeepDamagedFileNotice(const std::filesystem::path& file, const std::string& what,
                                  const std::string& reason);

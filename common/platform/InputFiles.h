#pragma once
// Files a person names as inputs to read (picked in a file dialog, typed into a field, kept in a
// definition, or named inside another file): one check, made when such a file is chosen and
// again when it is opened (OpenRegularFileRead says the same), that refuses at once what is not
// a regular file (a named pipe, a device, a folder, a socket) and names it. Nothing here waits on
// a named pipe without a writer. Thread-safe (no state); the prompt functions ask through the
// installed Prompt.

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

// The check of an input: empty when `path` may be read, and when it names nothing or cannot be
// examined (the open then says why it fails); else the message that refuses it, naming what it
// is: "Cannot open the file : /tmp/p (a named pipe, not a regular file)". Nothing is opened.
std::string InputFileRefusal(const std::filesystem::path& path);

// The refusal message for `path` that the open or the check found to be `refusal` (what
// NotRegularFileText says): "Cannot open the file : <path> (<refusal>)".
std::string InputRefusalMessage(const std::filesystem::path& path, const std::string& refusal);

// The whole content of a regular file (ReadFileBytes); nullopt (ec set) when it cannot be opened
// or read. What is not a regular file is refused without blocking, and `refusal` (may be null)
// then says what it is; it is emptied otherwise.
std::optional<std::string> ReadInputFileBytes(const std::filesystem::path& path, std::error_code& ec,
                                              std::string* refusal);

// What `fd` holds from where it stands to its end; nullopt (ec set) on a read error. `fd` stays open.
std::optional<std::string> ReadDescriptorBytes(int fd, std::error_code& ec);

// Lets the user pick an existing file to read (currentPrompt().chooseFile): a file that is not a
// regular file is refused at once with a warning that names it (InputFileRefusal), and nullopt
// returned as for a cancel.
std::optional<std::string> promptChooseInputFile(const std::string& caption, const std::string& filter,
                                                 const std::string& startFolder);
// The same for several files (currentPrompt().chooseFiles): those refused are named in one
// warning and left out; the others are returned.
std::vector<std::string> promptChooseInputFiles(const std::string& caption, const std::string& filter,
                                                const std::string& startFolder);
// Says `refusal` (an InputFileRefusal message) in a warning box ("Tessaron"); false when it is
// empty (nothing refused), true when it was said.
bool promptInputRefusal(const std::string& refusal);

#pragma once
// The global options: the plain values directly under the tree admin of g_god,
// listed as name and value and changed one at a time. Reads and writes go by
// guarded access as g_god's acting profile and hold "godlock"; a value changes
// only where that profile has level 2 on the option. A change is written at once
// to the options' file and the main configuration, and recorded, so that what the
// list shows is what the next start reads. UI thread only.

#include <optional>
#include <string>
#include <vector>

struct GlobalOption {
    std::string name;
    std::string value;   // the text, or the integer in decimal
    bool isInt = false;
    bool isText = false; // neither: a node that cannot be edited here
    bool mayChange = false; // the acting profile may change it (level 2 on it, passage to it)
};

// Every child of admin in key order; empty when the acting profile may not read admin.
std::vector<GlobalOption> ReadGlobalOptions();
// The option named `name`, or nullopt when admin or the option cannot be reached.
std::optional<GlobalOption> ReadGlobalOption(const std::string& name);

// Stores the typed text: an integer option takes its leading number (AtoI), a text
// option the text as typed. False, after a message naming the option and the
// reason, when the option is missing or of another kind; when the acting
// profile may not write it, after "Your profile "<p>" does not allow changes to
// the option "<name>"." with the tree untouched (one Modify Attempt recorded).
// A changed value is written (the tree admin in its file and in the main file)
// before Modify is recorded; a write that fails puts the value back, says which
// file, records one Modify Attempt and returns false. A value typed as it was
// writes and records nothing.
bool WriteGlobalOption(const std::string& name, const std::string& typed);

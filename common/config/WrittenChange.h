#pragma once
// The one rule of a change a person makes to one entry of the configuration: it is written
// where the next start reads it before anything shows it, or it is not made. A change that
// cannot be written is taken back (the entry as it was before: put back when it was there,
// removed when it was not), its words are said once and one attempt is recorded.
// The caller owns the tree (holds "godlock", or is the only thread using it).

#include <filesystem>
#include <functional>
#include <string>

class GodNode;

enum class EntryWrite {
    NotMade,     // `change` did not make the change (it said why); nothing was written
    Written,     // made and written
    NotWritten,  // made, not written: taken back, said and recorded
};

struct EntryChange {
    // The entry: the child `key` of the container `parent` (an smp).
    GodNode* parent = nullptr;
    std::string key;
    // Makes the change in memory; false when it did not (nothing to take back).
    std::function<bool()> change;
    // Writes the change where the next start reads it; false when it could not. `failed` may be
    // set to the file that could not be written (empty: the main file or the last one said).
    std::function<bool(std::filesystem::path& failed)> write;
    // For the words and the history when the change is not written: the entry as a person calls
    // it ("the report \"Weekly\""), what it is not ("saved", "deleted"), and the attempt recorded
    // (history action, module, item; action < 0: none).
    std::string what;
    std::string done = "saved";
    int attempt = -1;
    std::string module;
    std::string item;
    // Shows the words (default: an error message box with the caption "Tessaron").
    std::function<void(const std::string& words)> say;
    // Records the attempt (default: confAddHistory).
    std::function<void(int action, const std::string& module, const std::string& item)> record;
};

// Makes and writes `change` as described above.
EntryWrite conf_WriteEntryChange(const EntryChange& change);

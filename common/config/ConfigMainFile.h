#pragma once
// The main configuration file as one tree's store: a tree of g_god put in its place in the
// database file that the next login loads, the rest of the file left as it was.
// Takes no lock: the caller owns g_god (holds "godlock" or is the only thread using it).

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

class GodNode;

// Puts `tree`, a top-level tree of g_god, in place of the tree of that name in the installed
// ConfigSet's main file, the rest of the file as it was; the file is replaced atomically. True
// when written, or when there is no main file yet; false (nothing written) without a ConfigSet,
// for another node, or when the main file cannot be replaced. A main file that does not read
// cleanly is kept aside (KeepDamagedCopy, a new copy said) and the whole of g_god written in its
// place; false when it cannot be kept.
bool conf_WriteTreeInMainFile(const GodNode& tree);

// Called after conf_WriteTreeInMainFile has replaced the main file, so that the console takes
// the file's new bytes as what is saved. Replaces the earlier listener; empty: none.
void conf_OnMainFileWritten(std::function<void()> listener);

// What the stores write is written here too: conf_WriteTreeFile (ConfigSet.h) writes a top-level
// tree of g_god that has a file of its own to that file, then puts it in its place in the main
// file, so that what a store reports done is what the next start loads, whatever ends the
// session; false when either cannot be replaced (a tree file that cannot be written leaves the
// main file as it was). A main file that does not read (damaged on disk while the console runs,
// or the damaged file of a session started empty after a failed load) is kept aside first and the
// whole configuration in use written in its place: a change is never left only in a tree file
// that the next start writes again from the main file. A copy that cannot be kept writes nothing
// and the store says so. While a change is open on the thread (ConfChange.h) the main file is
// left to it. conf_WriteAllTrees puts its trees in the main file in one write.

// conf_WriteTreeFile of the top-level tree `name` of g_god to its own file. False when there is
// no such tree or it cannot be written; true, nothing written, without an installed ConfigSet.
// Takes no lock.
bool conf_StoreTree(std::string_view name);

// What a change of a profile's levels touches, written where the next start reads it: each tree
// that has a file of its own (admin included) written there, then every top-level tree of g_god
// and the levels of its root put in the main file in one write. False when no ConfigSet
// is installed or a file cannot be written. Takes no lock.
bool conf_StoreEveryTree();

// The words of a change that could not be written where the next start reads it:
// "The configuration file could not be written: <file>\n<What> is not <done>." (`what` as
// conf_EntryText names an entry, its first letter raised; `done`: "saved", "deleted", ...).
// An empty `file` is the main file's name. When the last write of this thread could not write
// another file than `file` (the main file, after the tree file was written), that file is named.
std::string conf_UnwrittenText(const std::filesystem::path& file, const std::string& what,
                               std::string_view done = "saved");

// ---- the one writer of the main file as a whole ---------------------------------------------
// Every command that replaces the main configuration file as a whole (File > Save, the save at a
// log off, File > Restore, Import/Export's save over it) writes it here, and the stores above put
// their trees in it under the same lock. The rules it owns:
//  - the file is replaced atomically (written beside it, renamed over it) or left as it was;
//  - a main file that does not read is kept first (KeepDamagedCopy), and a new copy said;
//  - a main file changed on disk since it was read (by the running console, or by the writer that
//    names what it read) is kept beside it ("<file>.changed", ".changed.2", ...) and said;
//  - the file on disk becomes the last whole copy (".pgcf") only when it reads whole; while the
//    note of a session started empty is there (StartedEmptyNotePath), the last whole copy is
//    replaced only after Yes to the question naming it, which removes the note;
//  - a copy that cannot be kept writes nothing.

// The signature of a file's bytes, by which a file changed since it was read is known.
using ConfigBytesSignature = std::pair<std::size_t, std::size_t>;
ConfigBytesSignature conf_BytesSignature(std::string_view bytes);

// The main file's bytes as the running console read them (after a load) or took them as saved.
void conf_NoteMainFileRead(std::string_view bytes);

// The note kept beside the main file while a session started empty after a damaged main file
// keeps the last whole copy from being replaced unasked: "<main>.started-empty", naming the
// damaged copy. Read as nullopt when there is none.
std::filesystem::path StartedEmptyNotePath(const std::filesystem::path& main);
bool WriteStartedEmptyNote(const std::filesystem::path& main, const std::filesystem::path& damaged);
std::optional<std::filesystem::path> ReadStartedEmptyNote(const std::filesystem::path& main);
void RemoveStartedEmptyNote(const std::filesystem::path& main);

// The answer about the last whole copy, asked before any lock is held.
enum class LastWholeCopyAnswer {
    NotAsked,  // no question is due: the last whole copy follows the usual rule
    Replace,   // Yes: replaced, and the note of the session started empty removed
    Keep,      // No: left as it is
};
// Asks the question naming the last whole copy when a replacement of the main file now would
// replace it while the note of a session started empty is there; NotAsked otherwise. `main`:
// the main file (empty: the installed ConfigSet's).
LastWholeCopyAnswer conf_AskLastWholeCopy(const std::filesystem::path& main = {});

struct MainFileReplace {
    // The main file; empty: the installed ConfigSet's.
    std::filesystem::path file;
    // The running configuration's text: the console then knows the file as these bytes. Another
    // writer's text (Import/Export) is not the console's: its next write keeps it beside.
    bool running = true;
    // The signature of the bytes the writer read the file as; none: what the running console read
    // or wrote last.
    std::optional<ConfigBytesSignature> readAs;
    // The question about the last whole copy answered before (conf_AskLastWholeCopy); unset: it
    // is asked here when due.
    std::optional<LastWholeCopyAnswer> lastWholeCopy;
};
struct MainFileReplaced {
    bool written = false;
    // What a person is told besides (a copy kept, the last whole copy left or not written), one
    // sentence a line; empty when nothing.
    std::string said;
    // Why nothing was written, naming the file, when not written.
    std::string failure;
};
// Replaces the installed ConfigSet's main file with `text` under the rules above.
MainFileReplaced conf_ReplaceMainFile(std::string_view text, const MainFileReplace& how = {});

// The text a save of the whole running configuration `root` writes over the installed main file:
// `root`'s own, except what the file on disk (read whole) holds changed by somebody else while this
// console left it as it saved it (a colleague's change, merged by a list save or made since),
// which stays as the file holds it (SavedTrees.h); `said` receives the words of what was kept
// (empty when nothing). `root`'s own text when the file is missing or does not read whole.
std::string conf_SaveTextOverMainFile(const GodNode& root, std::string* said = nullptr);

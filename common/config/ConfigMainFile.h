#pragma once
// The main configuration file as one tree's store: a tree of g_god put in its place in the
// database file that the next login loads, the rest of the file left as it was.
// Takes no lock: the caller owns g_god (holds "godlock" or is the only thread using it).

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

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
// An empty `file` is the main file's name.
std::string conf_UnwrittenText(const std::filesystem::path& file, const std::string& what,
                               std::string_view done = "saved");

#pragma once
// The main configuration file as one tree's store: a tree of g_god put in its place in the
// database file that the next login loads, the rest of the file left as it was.
// Takes no lock: the caller owns g_god (holds "godlock" or is the only thread using it).

#include <functional>

class GodNode;

// Puts `tree`, a top-level tree of g_god, in place of the tree of that name in the installed
// ConfigSet's main file, the rest of the file as it was; the file is replaced atomically. True
// when written, or when there is no main file yet; false (nothing written) without a ConfigSet,
// for another node, or when the main file does not read cleanly or cannot be replaced.
bool conf_WriteTreeInMainFile(const GodNode& tree);

// Called after conf_WriteTreeInMainFile has replaced the main file, so that the console takes
// the file's new bytes as what is saved. Replaces the earlier listener; empty: none.
void conf_OnMainFileWritten(std::function<void()> listener);

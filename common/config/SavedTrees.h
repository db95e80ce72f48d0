#pragma once
// What the running console last saved of its configuration: the text of each top-level tree and
// the levels of the root as they were when it loaded them or wrote them where the next start reads
// them (a store's put of its trees in the main file, a save of the whole). From it, whether
// anything is unsaved, and which parts of a main file on disk somebody else changed while this
// console left them as it saved them, so that a save of the whole keeps them.
// Thread-safe (one lock); the caller owns the trees it passes (holds "godlock").

#include "common/config/GodNode.h"

#include <string>
#include <vector>

// Everything of `root` (the running configuration) is as saved: after a load, a reload, a restore
// or a save of the whole.
void conf_NoteAllSaved(const GodNode& root);
// Nothing is noted (a new set of files is installed).
void conf_ForgetSaved();
// What the main file holds, as this console read it (before a load prepares it) or wrote it.
void conf_NoteFileHolds(const GodNode& fileRoot);
// Both: `root` is saved, and the main file holds it (a whole write of `root`).
void conf_NoteAllWritten(const GodNode& root);
// After a whole save of `root` written with conf_TextKeepingChangesElsewhere: `root` is saved, and
// the file holds it but for what the last conf_ChangedElsewhere kept as the file held it.
void conf_NoteWholeSaveWritten(const GodNode& root);
// The top-level trees `trees` (and the root's levels `rootRights`, when given) are as saved, and
// the main file holds them so.
void conf_NoteTreesSaved(const std::vector<const GodNode*>& trees, const GodNode::Rights* rootRights = nullptr);
// Whether `root` holds a change not saved: a top-level tree, or the root's levels, other than
// saved. True when nothing was noted yet.
bool conf_HasUnsavedChanges(const GodNode& root);

// The names of what the main file `disk` (read whole) holds otherwise than this console last read
// or wrote it there, while `root` holds it as this console saved it: the top-level trees by name, and "the levels of the whole
// configuration" for the root's levels. A whole save writes these as `disk` holds them.
std::vector<std::string> conf_ChangedElsewhere(const GodNode& root, const GodNode& disk);
// `root`'s text for a save of the whole over `disk`, with what conf_ChangedElsewhere names taken
// from `disk`. `root`'s own text when it names nothing.
std::string conf_TextKeepingChangesElsewhere(const GodNode& root, const GodNode& disk,
                                             const std::vector<std::string>& elsewhere);
// The words of a save that kept `elsewhere` as the file on disk holds it; empty for none.
std::string conf_KeptElsewhereText(const std::string& file, const std::vector<std::string>& elsewhere);

#pragma once
// Compiling a log format from its configuration node (Logs/Filters), copying,
// freeing, saving and deleting it, and the reference count of the named
// semaphore "applyFilter" that every compiled format holds.
//
// Thread-safety: buildFilter, copyFilter and freeFilter may be called from any
// thread; buildFilter holds "applyFilter" while it reads the configuration.
// readFilter, saveFilter and deleteFilter work on the shared database g_god:
// their callers serialise them with the database's other users ("godlock").
// A compiled LogFormat is immutable: any number of threads may split with it.

#include <functional>

#include "common/logformat/LogFormat.h"

class GodNode;

// Compiles the first element of logs["Filters"] whose Name equals `name`
// (exact). Null when there is none, and for a stored format of more than
// 128 fields. Stored texts longer than their member are cut; a field keeps at
// most the 10 stored rules and a rule count of at most 10. The caller frees
// the result with freeFilter.
LogFormat* buildFilter(GodNode& logs, const char* name);

// A new LogFormat with the model's separator, word separators, name and copies
// of all its fields (sample line empty). Null for a null model or one of more
// than 128 fields. Freed with freeFilter.
LogFormat* copyFilter(const FilterModel* model);

// Frees a LogFormat made by buildFilter or copyFilter, its fields and its
// reference on "applyFilter". Null is ignored.
void freeFilter(LogFormat* format);

// With a name: buildFilter on g_god's Logs tree (guarded access as the current
// user); when that fails, the box "Error reading filter" (error icon, caption
// "Tessaron") and null. With an empty or null name: a copy of the editor's
// current definition named "[Current Filter]" (null while no editor is set).
LogFormat* readFilter(const char* name);

// The editor's current definition for readFilter with an empty name.
void setCurrentFilterSource(std::function<const FilterModel*()> source);

// Writes the model into g_god Logs/Filters (the entry of the same Name, or a
// new one for the logged-in user); the entry's fields are replaced. When the
// user may not write the entry (a new one: may not add to Logs/Filters), the
// box "<Name> Access denied" and nothing is written. At most 10 rules are stored per field, with a count to match.
// True when the entry was written; false when nothing was (no model, no list
// to write into, or access denied).
bool saveFilter(const FilterModel* model);

// Removes the first entry of g_god Logs/Filters with that Name; nothing when none, or when the
// logged-in user may not change that entry.
void deleteFilter(const char* name);

// Reference counting of the named semaphore "applyFilter" (one of one): the
// first reference creates it, the last one closes it. Each open also records
// the reference year and month of dates without a year.
void openApplyFilterSemaphore();
void closeApplyFilterSemaphore();
// The number of references held (compiled formats alive).
int applyFilterReferences();

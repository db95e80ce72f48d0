#pragma once
// Records, in order, the fsync and rename calls the program under test makes: a test program
// linked with this library stands in for the C library's fsync, fdatasync, rename and
// renameat2 (the calls themselves are made as the library would make them). A test can thus
// see that a file reached the disk before the rename that puts it in place.
// Thread-safe.

#include <string>
#include <vector>

namespace tess_test {

struct SyncEvent {
    enum Kind { Sync, Rename } kind;
    std::string path;  // Sync: the file or folder synced; Rename: the old name
    std::string to;    // Rename: the new name
};

// Every event since the last ClearSyncEvents(), oldest first. Paths are absolute, as the
// kernel names them (links resolved).
std::vector<SyncEvent> SyncEvents();
void ClearSyncEvents();

}  // namespace tess_test

#pragma once
// The process-wide list of capture sets that have been started and not yet
// cleared, in the order of their Start, and the run serial that names their
// files. The list does not own the sets. Both are guarded by one lock, so run
// threads and the UI thread may use them at once.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CaptureSet;

class CaptureSetRegistry {
public:
    // The registered sets, in order (a copy taken under the lock). A set may be
    // cleared by its owner afterwards; use ForEach to look at sets safely.
    static std::vector<CaptureSet*> List();
    // Calls `visit` for each registered set in order while holding the lock, so
    // no set can leave the list meanwhile; `visit` returns false to stop early.
    // `visit` must not start or clear a set.
    static void ForEach(const std::function<bool(CaptureSet&)>& visit);
    static bool Contains(const CaptureSet* set);
    static size_t Count();

private:
    friend class CaptureSet;
    // Registers `set` (once) under `displayName` and returns the new run serial.
    static int32_t StartRun(CaptureSet* set, const std::string& displayName);
    // Removes `set` from the list; nothing when it is not there.
    static void Remove(const CaptureSet* set);
};

// The serial of the last run started in this process (0 before the first); every
// CaptureSet::Start takes the next one. Never reset while the process lives.
class CaptureRunSerial {
public:
    static int32_t Current();
};

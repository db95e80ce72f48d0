// The memory of BigArrays: mapped from the system from kMappedFrom bytes on,
// taken from the heap below.

#include "console/results/count/BigArray.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace summary_count {

namespace {

constexpr size_t kMappedFrom = size_t{64} << 10;  // bytes from which an array is mapped

// ThreadSanitizer follows mmap and munmap but not mremap: the addresses a
// mapping leaves when mremap moves it keep the accesses made to them, and a
// mapping that mremap grows or moves over them later, on another thread,
// seems to race with them. The system orders the calls to mremap; a build
// for that tool marks that order (a release before each, an acquire after).
#if defined(__SANITIZE_THREAD__)
char g_remapOrder;
void BeforeRemap() { __tsan_release(&g_remapOrder); }
void AfterRemap() { __tsan_acquire(&g_remapOrder); }
#else
void BeforeRemap() {}
void AfterRemap() {}
#endif

// With `populate`, makes the mapped bytes [p, p + bytes) present and
// writable now, by a write to each page. An array read before it is written
// (a hash table's free slots) would otherwise first see the shared zero page
// and then take a copy of it on the first write, which makes every thread of
// the process drop its address cache. (Asking the system to make the pages
// present in one call was measured slower: it holds the process's memory map
// while other threads want it. Huge pages were slower too: zeroing them costs
// more than their fewer misses save.)
void PrepareMapped(void* p, size_t bytes, bool populate)
{
    if (!populate)
        return;
    auto* const at = static_cast<volatile uint8_t*>(p);
    for (size_t i = 0; i < bytes; i += 4096)
        at[i] = 0;
}

}  // namespace

void* TakeArrayMemory(size_t bytes, bool populate)
{
    if (bytes < kMappedFrom)
        return std::calloc(1, bytes);
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return nullptr;
    PrepareMapped(p, bytes, populate);
    return p;
}

void* GrowArrayMemory(void* p, size_t oldBytes, size_t bytes, bool populate)
{
    if (bytes < kMappedFrom) {
        void* grown = std::realloc(p, bytes);
        if (grown != nullptr && bytes > oldBytes)
            std::memset(static_cast<uint8_t*>(grown) + oldBytes, 0, bytes - oldBytes);
        return grown;
    }
    if (oldBytes < kMappedFrom) {
        void* grown = TakeArrayMemory(bytes, populate);
        if (grown != nullptr) {
            std::memcpy(grown, p, oldBytes);
            std::free(p);
        }
        return grown;
    }
    BeforeRemap();
    void* grown = ::mremap(p, oldBytes, bytes, MREMAP_MAYMOVE);
    AfterRemap();
    if (grown == MAP_FAILED) {
        // A mapping that cannot grow is copied to a larger one.
        grown = TakeArrayMemory(bytes, false);
        if (grown == nullptr)
            return nullptr;
        std::memcpy(grown, p, oldBytes);
        ::munmap(p, oldBytes);
    }
    PrepareMapped(static_cast<uint8_t*>(grown) + oldBytes, bytes - oldBytes, populate);
    return grown;
}

void GiveArrayMemory(void* p, size_t bytes)
{
    if (p == nullptr)
        return;
    if (bytes < kMappedFrom)
        std::free(p);
    else
        ::munmap(p, bytes);
}

}  // namespace summary_count

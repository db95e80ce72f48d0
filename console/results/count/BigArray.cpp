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

// Arrays of this size and more are mapped in huge pages where the system
// gives them, their mappings rounded up to whole huge pages: a page taken in
// costs about the same whatever its size, and on some machines (virtual ones
// under load) tens of microseconds, so that the small pages of a table or
// buffer of a few hundred kilobytes would cost more than the work done in
// them. (Arrays below this stay in small pages, so that many small tables
// do not each hold a huge page.)
constexpr size_t kHugePage = size_t{2} << 20;
constexpr size_t kHugeFrom = size_t{512} << 10;

// The bytes of the mapping of an array of `bytes` bytes (kMappedFrom or more).
size_t MappedBytes(size_t bytes)
{
    const size_t unit = bytes >= kHugeFrom ? kHugePage : 4096;
    return (bytes + unit - 1) / unit * unit;
}

void AskHugePages(void* p, size_t bytes)
{
#if defined(MADV_HUGEPAGE)
    ::madvise(p, bytes, MADV_HUGEPAGE);
#else
    (void)p;
    (void)bytes;
#endif
}

// With `populate`, makes the mapped bytes [p, p + bytes) present and
// writable now, by a write to each page. An array read before it is written
// (a hash table's free slots) would otherwise first see the shared zero page
// and then take a copy of it on the first write, which makes every thread of
// the process drop its address cache. (Asking the system to make the pages
// present in one call was measured slower: it holds the process's memory map
// while other threads want it.)
void PrepareMapped(void* p, size_t bytes, bool populate)
{
    if (!populate)
        return;
    auto* const at = static_cast<volatile uint8_t*>(p);
    for (size_t i = 0; i < bytes; i += 4096)
        at[i] = 0;
}

// Maps `length` bytes (whole huge pages) from a huge page's boundary, in
// huge pages where the system gives them; null when the system has no room.
void* MapAligned(size_t length)
{
    void* mapped = ::mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    auto* const start = static_cast<uint8_t*>(mapped);
    auto* const p = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(start) + kHugePage - 1) & ~(kHugePage - 1));
    if (p > start)
        ::munmap(start, static_cast<size_t>(p - start));
    if (start + kHugePage > p)
        ::munmap(p + length, static_cast<size_t>(start + kHugePage - p));
    AskHugePages(p, length);
    return p;
}

}  // namespace

void* TakeArrayMemory(size_t bytes, bool populate)
{
    if (bytes < kMappedFrom)
        return std::calloc(1, bytes);
    void* p = nullptr;
    if (bytes < kHugeFrom) {
        p = ::mmap(nullptr, MappedBytes(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            return nullptr;
    } else {
        p = MapAligned(MappedBytes(bytes));
        if (p == nullptr)
            return nullptr;
    }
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
    // An array that leaves the heap, or comes to huge pages, is copied to
    // memory of its new kind: small pages moved into a huge page's room
    // would keep it from being one.
    if (oldBytes < kMappedFrom || (oldBytes < kHugeFrom && bytes >= kHugeFrom)) {
        void* grown = TakeArrayMemory(bytes, populate);
        if (grown != nullptr) {
            std::memcpy(grown, p, oldBytes);
            GiveArrayMemory(p, oldBytes);
        }
        return grown;
    }
    const size_t oldLength = MappedBytes(oldBytes), length = MappedBytes(bytes);
    void* grown = MAP_FAILED;
    if (length == oldLength) {
        grown = p;  // the mapping already holds the room (zero: never written)
    } else if (bytes >= kHugeFrom) {
        // A large array stays on its huge pages' boundary: it grows where it
        // lies when the room after it is free, else its pages move to new
        // room that starts on one.
        BeforeRemap();
        grown = ::mremap(p, oldLength, length, 0);
        if (grown == MAP_FAILED) {
            if (void* to = MapAligned(length)) {
                grown = ::mremap(p, oldLength, length, MREMAP_MAYMOVE | MREMAP_FIXED, to);
                if (grown == MAP_FAILED)
                    ::munmap(to, length);
            }
        }
        AfterRemap();
        if (grown != MAP_FAILED)
            AskHugePages(grown, length);
    } else {
        BeforeRemap();
        grown = ::mremap(p, oldLength, length, MREMAP_MAYMOVE);
        AfterRemap();
    }
    if (grown == MAP_FAILED) {
        // A mapping that cannot grow is copied to a larger one.
        grown = TakeArrayMemory(bytes, false);
        if (grown == nullptr)
            return nullptr;
        std::memcpy(grown, p, oldBytes);
        ::munmap(p, oldLength);
    }
    PrepareMapped(static_cast<uint8_t*>(grown) + oldBytes, bytes - oldBytes, populate);
    return grown;
}

void PopulateArrayMemory(void* p, size_t bytes)
{
    if (bytes >= kMappedFrom)
        PrepareMapped(p, bytes, true);
}

void GiveArrayMemory(void* p, size_t bytes)
{
    if (p == nullptr)
        return;
    if (bytes < kMappedFrom)
        std::free(p);
    else
        ::munmap(p, MappedBytes(bytes));
}

}  // namespace summary_count

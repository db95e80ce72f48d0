/*
 * Gives out zeroed memory that begins on a huge-page boundary, or heap memory for small buffers.
 * Both mapping calls share one routine and differ in the mmap flags they pass. TakeBuffer chooses
 * mapping or heap by size and reports its choice, which GiveBuffer needs, with the same size, to
 * free the memory the right way.
 */
#include "common/platform/LargePages.h"

#include <cstdint>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace large_pages {

namespace {

void* MapAligned(size_t bytes, [[maybe_unused]] int flags)
{
#if defined(__linux__)
    // A request for 0 bytes becomes one huge page; with no length at all, the trimming below would
    // unmap everything.
    bytes = RoundUp(bytes == 0 ? 1 : bytes, kHugePage);
    // Mapped a huge page more than needed, and trimmed to start on one.
    void* mapped = ::mmap(nullptr, bytes + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | flags, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    char* const start = static_cast<char*>(mapped);
    // With start at 0x300000, base is 0x400000: 1 MiB is unmapped in front and the other 1 MiB of
    // the surplus behind.
    char* const base = reinterpret_cast<char*>(RoundUp(reinterpret_cast<uintptr_t>(start), kHugePage));
    if (base > start)
        ::munmap(start, static_cast<size_t>(base - start));
    if (base + bytes < start + bytes + kHugePage)
        ::munmap(base + bytes, static_cast<size_t>(start + bytes + kHugePage - (base + bytes)));
    ::madvise(base, bytes, MADV_HUGEPAGE);
    return base;
#else
    (void)bytes;
    return nullptr;
#endif
}

} // namespace

void* MapHuge(size_t bytes)
{
    return MapAligned(bytes, 0);
}

void* ReserveHuge(size_t bytes)
{
#if defined(__linux__)
    return MapAligned(bytes, MAP_NORESERVE);
#else
    return MapAligned(bytes, 0);
#endif
}

void Unmap(void* at, size_t bytes)
{
#if defined(__linux__)
    if (at && bytes > 0)
        ::munmap(at, bytes);
#else
    (void)at;
    (void)bytes;
#endif
}

void* TakeBuffer(size_t bytes, bool zeroed, bool& mapped)
{
    if (bytes >= kHugePage)
        if (void* at = MapHuge(bytes)) {
            mapped = true;
            return at;
        }
    // Also reached when a large mapping failed, so the heap is the second try.
    mapped = false;
    return zeroed ? std::calloc(bytes == 0 ? 1 : bytes, 1) : std::malloc(bytes == 0 ? 1 : bytes);
}

void GiveBuffer(void* at, size_t bytes, bool mapped)
{
    // The mapping was made with the rounded length, so a 3 MiB buffer must unmap 4 MiB.
    if (mapped)
        Unmap(at, RoundUp(bytes, kHugePage));
    else
        std::free(at);
}

void MapInForWriting(const void* at, size_t bytes)
{
#if defined(__linux__)
#if !defined(MADV_POPULATE_WRITE)
    constexpr int MADV_POPULATE_WRITE = 23;   // Linux 5.14
#endif
    if (bytes == 0)
        return;
    static const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    // The pages that hold the range: all mapped, since the range is.
    const uintptr_t first = reinterpret_cast<uintptr_t>(at) & ~(page - 1);
    // With 4 KiB pages, 0x20 bytes at 0x1FF0 give first 0x1000 and end 0x3000, two pages.
    const uintptr_t end = (reinterpret_cast<uintptr_t>(at) + bytes + page - 1) & ~(page - 1);
    ::madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
#else
    (void)at;
    (void)bytes;
#endif
}

} // namespace large_pages

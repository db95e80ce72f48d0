/*
 * Hands out memory in whole huge pages and reuses what comes back. Take and Give round a byte
 * count in the same way, so a returned block serves only later requests of its rounded size. One
 * shelf holds the returned blocks for all threads, and its mutex is released before anything is
 * mapped or unmapped.
 */
#include "console/charts/KeptBlocks.h"

#include "common/platform/LargePages.h"

#include <new>

namespace kept_blocks {
namespace {

struct Block {
    void* at;
    size_t bytes;
};

using Kept = Shelf<Block>;

// Bytes kept (under the shelf's lock).
size_t BytesOf(const Kept& kept)
{
    size_t bytes = 0;
    for (const Block& b : kept.items)
        bytes += b.bytes;
    return bytes;
}

} // namespace

size_t BlockBytes(size_t bytes)
{
    // Zero counts as one byte, so an empty request still gets one whole huge page.
    return large_pages::RoundUp(bytes == 0 ? 1 : bytes, large_pages::kHugePage);
}

void* Take(size_t bytes)
{
    const size_t size = BlockBytes(bytes);
    Kept& kept = Kept::Of();
    {
        std::lock_guard lock(kept.mutex);
        // The last kept of its size: its memory the most likely to be in the caches still.
        for (size_t i = kept.items.size(); i-- > 0;) {
            if (kept.items[i].bytes != size)
                continue;
            void* at = kept.items[i].at;
            kept.items.erase(kept.items.begin() + std::ptrdiff_t(i));
            return at;
        }
    }
    void* const mapped = large_pages::MapHuge(size);
    if (!mapped)
        throw std::bad_alloc();
    return mapped;
}

void Give(void* block, size_t bytes)
{
    if (!block)
        return;
    const size_t size = BlockBytes(bytes);
    Kept& kept = Kept::Of();
    {
        std::lock_guard lock(kept.mutex);
        // The sum and the push share one lock, so two threads giving back at once cannot together
        // pass the limit.
        if (BytesOf(kept) + size <= kKeptLimit) {
            kept.items.push_back({block, size});
            return;
        }
    }
    large_pages::Unmap(block, size);
}

size_t KeptBytes()
{
    Kept& kept = Kept::Of();
    std::lock_guard lock(kept.mutex);
    return BytesOf(kept);
}

} // namespace kept_blocks

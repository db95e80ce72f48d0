#include "console/charts/KeptBlocks.h"

#include "common/platform/LargePages.h"

#include <mutex>
#include <new>
#include <vector>

namespace kept_blocks {
namespace {

struct Block {
    void* at;
    size_t bytes;
};

struct Kept {
    std::mutex mutex;
    std::vector<Block> blocks;
    size_t bytes = 0;
};

// Never destroyed: a buffer may be given back while the program ends.
Kept& TheKept()
{
    static Kept* kept = new Kept;
    return *kept;
}

} // namespace

size_t BlockBytes(size_t bytes)
{
    return bytes <= kHalfBlock ? kHalfBlock : large_pages::RoundUp(bytes, large_pages::kHugePage);
}

void* Take(size_t bytes)
{
    const size_t size = BlockBytes(bytes);
    Kept& kept = TheKept();
    {
        std::lock_guard lock(kept.mutex);
        // The last kept of its size: its memory the most likely to be in the caches still.
        for (size_t i = kept.blocks.size(); i-- > 0;) {
            if (kept.blocks[i].bytes != size)
                continue;
            void* at = kept.blocks[i].at;
            kept.blocks.erase(kept.blocks.begin() + std::ptrdiff_t(i));
            kept.bytes -= size;
            return at;
        }
    }
    char* const mapped = static_cast<char*>(large_pages::MapHuge(size));
    if (!mapped)
        throw std::bad_alloc();
    if (size == kHalfBlock) {
        // The other half of the huge page is kept for the next one.
        std::lock_guard lock(kept.mutex);
        if (kept.bytes + kHalfBlock <= kKeptLimit) {
            kept.blocks.push_back({mapped + kHalfBlock, kHalfBlock});
            kept.bytes += kHalfBlock;
        } else {
            large_pages::Unmap(mapped + kHalfBlock, kHalfBlock);
        }
    }
    return mapped;
}

void Give(void* block, size_t bytes)
{
    if (!block)
        return;
    const size_t size = BlockBytes(bytes);
    Kept& kept = TheKept();
    {
        std::lock_guard lock(kept.mutex);
        if (kept.bytes + size <= kKeptLimit) {
            kept.blocks.push_back({block, size});
            kept.bytes += size;
            return;
        }
    }
    large_pages::Unmap(block, size);
}

size_t KeptBytes()
{
    Kept& kept = TheKept();
    std::lock_guard lock(kept.mutex);
    return kept.bytes;
}

} // namespace kept_blocks

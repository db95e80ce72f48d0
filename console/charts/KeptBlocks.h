#pragma once
// Large blocks of memory for the chart engine's buffers (value buffers set
// aside at their largest): mapped in huge pages where the system has them,
// and kept once given back,
// for the next buffer of their size, up to kKeptLimit bytes in all. A chart
// that opens after others closed finds its buffers written already, and the
// first one of the program makes them ready a huge page at a time (a page
// fault on fresh memory is costly on some virtual machines). Thread-safe.

#include <cstddef>
#include <mutex>
#include <vector>

namespace kept_blocks {

// Blocks given back are unmapped rather than kept past this many bytes.
inline constexpr size_t kKeptLimit = size_t(4) << 20;

// The size of the block Take gives for `bytes`: a whole number of huge pages.
size_t BlockBytes(size_t bytes);
// A block of BlockBytes(bytes), starting on a huge page: the last kept
// one of that size (its contents are what its last user left), else fresh
// (zero). Throws std::bad_alloc when none can be mapped.
void* Take(size_t bytes);
// Gives back a block Take gave for `bytes`: kept when that leaves at most
// kKeptLimit bytes kept, else unmapped.
void Give(void* block, size_t bytes);
// Bytes kept.
size_t KeptBytes();

// Items set aside for later users, shared by every thread behind one lock.
// The shelf of an item type is never destroyed: an item may be given back
// while the program ends.
template <class Item>
struct Shelf {
    std::mutex mutex;
    std::vector<Item> items;

    static Shelf& Of()
    {
        static Shelf* shelf = new Shelf;
        return *shelf;
    }
};

} // namespace kept_blocks

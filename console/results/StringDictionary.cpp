#include "console/results/StringDictionary.h"

#include "console/results/CaptureFile.h"
#include "common/platform/AsciiLowered.h"
#include "common/platform/LargePages.h"
#include "common/platform/UsableCores.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <fcntl.h>
#include <new>
#include <unistd.h>

static_assert(std::endian::native == std::endian::little, "index words are written in native byte order");

namespace dictionary_detail {

namespace {

inline uint64_t Mix(uint64_t a, uint64_t b)
{
    const unsigned __int128 r = static_cast<unsigned __int128>(a) * b;
    return static_cast<uint64_t>(r) ^ static_cast<uint64_t>(r >> 64);
}

} // namespace

uint32_t HashBytes(const char* data, size_t size)
{
    uint64_t h = 0x9E3779B97F4A7C15ull ^ (size * 0xA0761D6478BD642Full);
    while (size >= 8) {
        uint64_t w;
        std::memcpy(&w, data, 8);
        h = Mix(h ^ w, 0xE7037ED1A0B428DBull);
        data += 8;
        size -= 8;
    }
    const uint64_t w = ascii_lowered_detail::ShortWord(data, size);
    h = Mix(h ^ w, 0x8EBC6AF09C88C6E3ull);
    return static_cast<uint32_t>(h ^ (h >> 32));
}

uint32_t HashPlainBytes(const char* data, size_t size, bool& plain)
{
    // HashBytes, and beside it, on the same words, whether a byte may be
    // below 0x20 (a borrow may flag a byte above one too; the tab is one):
    // only then are the bytes looked at one by one.
    constexpr uint64_t kSpaces = 0x2020202020202020ull, kTops = 0x8080808080808080ull;
    const char* const text = data;
    const size_t length = size;
    uint64_t h = 0x9E3779B97F4A7C15ull ^ (size * 0xA0761D6478BD642Full);
    uint64_t low = 0;
    while (size >= 8) {
        uint64_t w;
        std::memcpy(&w, data, 8);
        low |= (w - kSpaces) & ~w;
        h = Mix(h ^ w, 0xE7037ED1A0B428DBull);
        data += 8;
        size -= 8;
    }
    // The last 0 to 7 bytes as one word (read in pieces: a copy of a length
    // known only here would be a call).
    const uint64_t w = ascii_lowered_detail::ShortWord(data, size);
    // The padding above the last bytes is no part of the text.
    const uint64_t inText = size == 0 ? 0 : ~uint64_t{0} >> (64 - 8 * size);
    low |= (w - kSpaces) & ~w & inText;
    h = Mix(h ^ w, 0x8EBC6AF09C88C6E3ull);
    plain = (low & kTops) == 0 || FirstCuttingControl(text, length) == length;
    return static_cast<uint32_t>(h ^ (h >> 32));
}

uint32_t HashNumber(uint32_t value)
{
    const uint64_t h = Mix(value ^ 0x9E3779B97F4A7C15ull, 0xE7037ED1A0B428DBull);
    return static_cast<uint32_t>(h ^ (h >> 32));
}

void GrowingBytes::Grow(size_t bytes)
{
    if (bytes > m_limit)
        throw std::bad_alloc();
    const size_t capacity = std::min(std::max({bytes, m_capacity * 2, size_t{4096}}), m_limit);
    if (m_reserved != 0) {
        m_capacity = capacity;   // the reservation holds the limit: its pages come as they are touched
        return;
    }
    if (capacity >= kReserveFrom && MoveToReservation(capacity))
        return;
    void* data = std::realloc(m_data, capacity);
    if (data == nullptr)
        throw std::bad_alloc();
    m_data = static_cast<unsigned char*>(data);
    m_capacity = capacity;
}

bool GrowingBytes::MoveToReservation(size_t capacity)
{
    const size_t reserved = large_pages::RoundUp(m_limit, large_pages::kHugePage);
    auto* data = static_cast<unsigned char*>(large_pages::ReserveHuge(reserved));
    if (data == nullptr)
        return false;
    if (m_data != nullptr)
        std::memcpy(data, m_data, m_capacity);
    std::free(m_data);
    m_data = data;
    m_capacity = capacity;
    m_reserved = reserved;
    return true;
}

void GrowingBytes::Release()
{
    if (m_reserved != 0)
        large_pages::Unmap(m_data, m_reserved);
    else
        std::free(m_data);
    m_data = nullptr;
    m_capacity = 0;
    m_reserved = 0;
}

IdTable::IdTable() : m_slots(1024, true), m_mask(1023)
{
}

void IdTable::Place(Slot* slots, uint32_t mask, Slot slot)
{
    uint32_t i = slot.hash & mask;
    while (slots[i].id != 0)
        i = (i + 1) & mask;
    slots[i] = slot;
}

void IdTable::Add(uint32_t hash, uint32_t id)
{
    const size_t size = m_slots.size();
    if ((m_used + 1) * 2 > size) {
        if (size >= (size_t{1} << 31))
            throw std::bad_alloc();
        large_pages::Buffer<Slot> grown(size * 2, true);   // may throw; the table is unchanged then
        const auto mask = static_cast<uint32_t>(grown.size() - 1);
        for (size_t i = 0; i < size; ++i)
            if (m_slots.data()[i].id != 0)
                Place(grown.data(), mask, m_slots.data()[i]);
        m_slots = std::move(grown);
        m_mask = mask;
    }
    Place(m_slots.data(), m_mask, Slot{id, hash});
    ++m_used;
}

namespace {

// A text to sort: eight of its bytes from the depth sorted on (big-endian, 0
// past its end), where it lies in the store (so that a step reads the text
// without looking up its offset by id first), its id and its reach: how many
// of its bytes lie from the depth on, at most 9 (9: it goes on past the key).
// The id and the reach share a word: ids are below 2^28 (kMaxSortIds).
struct SortItem {
    uint64_t key;
    uint32_t offset;
    uint32_t idReach;
};

constexpr uint32_t kSortIdBits = 28;
constexpr size_t kMaxSortIds = size_t{1} << kSortIdBits;   // ids 1 .. kMaxSortIds - 1
constexpr uint32_t kGoesOn = 9;                            // the reach of a text longer than depth + 8
constexpr uint32_t kSharedWords = 4;                       // words past the key a step compares at most

inline uint32_t IdOf(const SortItem& item)
{
    return item.idReach & (kMaxSortIds - 1);
}

inline uint32_t ReachOf(const SortItem& item)
{
    return item.idReach >> kSortIdBits;
}

// Memory for items, its contents undefined: from the heap, or mapped in huge
// pages when it fills one or more, so that fresh memory costs a fault per
// huge page rather than per page (a sort of a large dictionary's texts takes
// megabytes once, at the end of a run).
using SortItemBuffer = large_pages::Buffer<SortItem>;

// Room for `size` items in `scratch` (what it held is lost when it grows).
// Throws std::bad_alloc when it cannot.
void Reserve(SortItemBuffer& scratch, size_t size)
{
    if (size <= scratch.size())
        return;
    scratch = SortItemBuffer();   // given back before more is taken
    scratch = SortItemBuffer(size, false);
}

// Texts that agree on their first `depth` bytes.
struct SortRun {
    SortItem* first;
    SortItem* last;
    uint32_t depth;
};

// The texts sorted: a text is its length byte and the bytes behind it (an
// item holds where its length byte lies); `bytes` texts' bytes in all.
struct SortTextStore {
    const char* texts;
    size_t bytes;
};

// The eight bytes from `depth` (< length) of the text of `length` bytes at
// `offset` as a big-endian word, 0 past its end. A whole word is read where
// the store has the bytes and cut to the text: a copy of a length known only
// here costs a call.
inline uint64_t WordAt(const SortTextStore& store, uint32_t offset, uint32_t length, uint32_t depth)
{
    const size_t at = size_t{offset} + 1 + depth;
    const uint32_t left = length - depth;
    uint64_t word = 0;
    if (at + 8 <= store.bytes) {
        std::memcpy(&word, store.texts + at, 8);
        if (left < 8)
            word &= ~uint64_t{0} >> (8 * (8 - left));   // the first `left` bytes are the low ones
    } else {
        std::memcpy(&word, store.texts + at, std::min(left, 8u));
    }
    return __builtin_bswap64(word);   // the first byte most significant
}

// Orders items by `less`: a three-way quicksort, as the keys of a run repeat
// a lot (texts that begin alike, such as log messages of one kind), and
// every key equal to the pivot is then done with at once. Past a depth of
// partitions that a fair pivot would not need, std::sort takes over.
template <class Less>
void SortThreeWay(SortItem* first, SortItem* last, Less less)
{
    int budget = 2 * std::bit_width(static_cast<size_t>(last - first));
    while (last - first > 16) {
        if (budget-- == 0) {
            std::sort(first, last, less);
            return;
        }
        // The median of the first, middle and last items as the pivot.
        SortItem* mid = first + (last - first) / 2;
        const SortItem& a = *first;
        const SortItem& b = *mid;
        const SortItem& c = *(last - 1);
        const SortItem pivot = less(a, b) ? (less(b, c) ? b : less(a, c) ? c : a)
                                          : (less(a, c) ? a : less(b, c) ? c : b);
        // [first, lower) below the pivot, [lower, next) equal, [upper, last) above.
        SortItem* lower = first;
        SortItem* next = first;
        SortItem* upper = last;
        while (next < upper) {
            if (less(*next, pivot))
                std::swap(*lower++, *next++);
            else if (less(pivot, *next))
                std::swap(*next, *--upper);
            else
                ++next;
        }
        // The smaller side first (the stack stays shallow), the larger one in this loop.
        if (lower - first < last - upper) {
            SortThreeWay(first, lower, less);
            first = upper;
        } else {
            SortThreeWay(upper, last, less);
            last = lower;
        }
    }
    for (SortItem* p = first + (first != last); p < last; ++p) {   // insertion sort of the rest
        const SortItem item = *p;
        SortItem* q = p;
        for (; q != first && less(item, *(q - 1)); --q)
            *q = *(q - 1);
        *q = item;
    }
}

// Where a run's items hold only a few distinct keys and ties (texts of a few
// kinds that begin alike, as log messages do), orders them as SortByDigits
// does, in place: the items of each key and tie are counted, then each item
// is swapped into the part of its key (the items of one key and tie in no
// particular order: the texts are distinct, so a later step orders them, or
// else they are equal). No scratch memory: on a first large step a fresh
// buffer would cost more than the sort. False, with nothing moved, when the
// run has more than kFewKeys of them: found out within the first items of a
// run of mostly distinct keys, so such a run pays next to nothing for the try.
constexpr size_t kFewKeys = 32;

template <class Tie>
bool SortByFewKeys(SortItem* first, SortItem* last, Tie tie)
{
    struct Key {
        uint64_t key;
        uint32_t tie;
        uint32_t count;
    };
    constexpr int kSlotBits = 6;
    constexpr size_t kSlots = size_t{1} << kSlotBits;   // half full at most
    static_assert(kSlots >= 2 * kFewKeys);
    int8_t slotOf[kSlots];                              // index into keys, -1 when free
    std::memset(slotOf, -1, sizeof slotOf);
    Key keys[kFewKeys];
    size_t distinct = 0;
    // The index of an item's key; kFewKeys when it is new and there is no room.
    auto find = [&](const SortItem& item) -> size_t {
        const uint32_t t = tie(item);
        const uint64_t mixed = (item.key ^ t) * 0x9E3779B97F4A7C15ull;
        for (size_t s = mixed >> (64 - kSlotBits);; s = (s + 1) & (kSlots - 1)) {
            if (slotOf[s] < 0) {
                if (distinct == kFewKeys)
                    return kFewKeys;
                keys[distinct] = Key{item.key, t, 0};
                slotOf[s] = static_cast<int8_t>(distinct);
                return distinct++;
            }
            const Key& k = keys[slotOf[s]];
            if (k.key == item.key && k.tie == t)
                return static_cast<size_t>(slotOf[s]);
        }
    };
    for (const SortItem* p = first; p != last; ++p) {
        const size_t k = find(*p);
        if (k == kFewKeys)
            return false;
        ++keys[k].count;
    }
    // The keys in order, and the part of the run each one's items go to.
    size_t order[kFewKeys];
    for (size_t i = 0; i < distinct; ++i)
        order[i] = i;
    std::sort(order, order + distinct, [&keys](size_t a, size_t b) {
        return keys[a].key != keys[b].key ? keys[a].key < keys[b].key : keys[a].tie < keys[b].tie;
    });
    size_t next[kFewKeys], end[kFewKeys];
    size_t at = 0;
    for (size_t i = 0; i < distinct; ++i) {
        next[order[i]] = at;
        at += keys[order[i]].count;
        end[order[i]] = at;
    }
    // Each part filled in turn: an item out of place is swapped into the
    // part of its key, and the one it displaces is placed next.
    for (size_t k = 0; k < distinct; ++k)
        while (next[k] < end[k]) {
            SortItem item = first[next[k]];
            for (size_t home = find(item); home != k; home = find(item))
                std::swap(item, first[next[home]++]);
            first[next[k]++] = item;
        }
    return true;
}

// Orders items by their key and then by `tie(item)` (below 256), as the
// comparison of a step does: as SortByFewKeys does where it can, else in
// passes of least-significant-digit radix sort (stable, so that each pass
// keeps the order of the ones before): the tie, then the key's bytes from
// the lowest. A pass whose digit is the same for all items is left out.
// Where a large run's keys are mostly distinct, a comparison sort would pay
// a mispredicted branch for about every other comparison; these passes have
// none. `scratch` is memory of the caller's.
// Runs from this size on are sorted by digits (below it, by comparison).
constexpr ptrdiff_t kDigitSortFrom = 128;

template <class Tie>
void SortByDigits(SortItem* first, SortItem* last, SortItemBuffer& scratch, Tie tie)
{
    if (SortByFewKeys(first, last, tie))
        return;
    const auto n = static_cast<size_t>(last - first);
    Reserve(scratch, n);
    constexpr int kDigits = 9;   // the tie, then the key's eight bytes
    auto digit = [&tie](const SortItem& item, int d) -> uint32_t {
        return d == 0 ? tie(item) : static_cast<uint32_t>(item.key >> (8 * (d - 1))) & 0xFF;
    };
    uint32_t counts[kDigits][256] = {};
    for (const SortItem* p = first; p != last; ++p) {
        ++counts[0][tie(*p)];
        for (int d = 1; d < kDigits; ++d)
            ++counts[d][static_cast<uint32_t>(p->key >> (8 * (d - 1))) & 0xFF];
    }
    SortItem* from = first;
    SortItem* to = scratch.data();
    for (int d = 0; d < kDigits; ++d) {
        uint32_t* count = counts[d];
        if (count[digit(*first, d)] == n)
            continue;   // one digit for all
        uint32_t at = 0;
        for (int v = 0; v < 256; ++v)
            at += std::exchange(count[v], at);   // the first place of each digit
        for (const SortItem* p = from; p != from + n; ++p)
            to[count[digit(*p, d)]++] = *p;
        std::swap(from, to);
    }
    if (from != first)
        std::memcpy(first, from, n * sizeof(SortItem));
}

// One step of the sort of a run: its items ordered by the eight bytes from
// `depth`, and among equal ones a text that ends within them (the shorter
// first) before the texts that go on. The runs of texts that agree on these
// bytes and go on are given to `deeper` (to be sorted from depth + 8).
template <class Deeper>
void SortStep(const SortRun& run, const SortTextStore& store, SortItemBuffer& scratch, Deeper&& deeper)
{
    SortItem* const first = run.first;
    SortItem* const last = run.last;
    const uint32_t depth = run.depth;
    if (last - first < 2)
        return;
    // Texts of one kind share long beginnings ("Failed password for invalid
    // user "): while every text read so far goes on with the first one's
    // words after the key, those words are compared too (they lie on the
    // lines just fetched), so that a run that shares them all goes that much
    // deeper at once instead of a step (a read of every text) per word.
    uint64_t sharedWords[kSharedWords];
    uint32_t shared = 0;   // words after the key that every text so far shares
    {
        const uint32_t length = static_cast<unsigned char>(store.texts[first->offset]);
        while (shared < kSharedWords && length > depth + 8 * (shared + 2)) {
            sharedWords[shared] = WordAt(store, first->offset, length, depth + 8 * (shared + 1));
            ++shared;
        }
    }
    // The texts lie all over the store once the first step has ordered the
    // items: each is asked for some items ahead of its read, its length byte
    // too where that lies on a line of its own.
    constexpr ptrdiff_t kAhead = 32;
    for (SortItem* p = first; p != last; ++p) {
        if (last - p > kAhead) {
            const char* text = store.texts + (p + kAhead)->offset;
            __builtin_prefetch(text);
            __builtin_prefetch(text + 1 + depth);
        }
        const uint32_t length = static_cast<unsigned char>(store.texts[p->offset]);
        const uint32_t reach = length > depth ? std::min(length - depth, kGoesOn) : 0;
        p->key = reach != 0 ? WordAt(store, p->offset, length, depth) : 0;
        p->idReach = IdOf(*p) | reach << kSortIdBits;
        for (uint32_t w = 0; w < shared; ++w)
            if (length <= depth + 8 * (w + 2) ||
                WordAt(store, p->offset, length, depth + 8 * (w + 1)) != sharedWords[w]) {
                shared = w;
                break;
            }
    }
    // Texts that all go on with the same eight bytes (a shared beginning) need
    // no sort here, nor in the words after them that they all share.
    bool same = ReachOf(*first) == kGoesOn;
    for (const SortItem* p = first + 1; same && p != last; ++p)
        same = p->key == first->key && ReachOf(*p) == kGoesOn;
    if (same) {
        deeper(SortRun{first, last, depth + 8 * (shared + 1)});
        return;
    }
    // Among equal keys the reach orders the texts: one that ends within the
    // key before a longer one, and every text that goes on last.
    if (last - first >= kDigitSortFrom)
        SortByDigits(first, last, scratch, [](const SortItem& a) { return ReachOf(a); });
    else
        SortThreeWay(first, last, [](const SortItem& a, const SortItem& b) {
            return a.key != b.key ? a.key < b.key : ReachOf(a) < ReachOf(b);
        });
    for (SortItem* begin = first; begin != last;) {
        SortItem* end = begin + 1;
        while (end != last && end->key == begin->key && ReachOf(*end) == ReachOf(*begin))
            ++end;
        if (end - begin > 1 && ReachOf(*begin) == kGoesOn)
            deeper(SortRun{begin, end, depth + 8});
        begin = end;
    }
}

// Sorts a run whole on the calling thread.
void SortTexts(SortRun run, const SortTextStore& store)
{
    SortItemBuffer scratch;
    std::vector<SortRun> todo{run};
    while (!todo.empty()) {
        const SortRun next = todo.back();
        todo.pop_back();
        SortStep(next, store, scratch, [&todo](const SortRun& r) { todo.push_back(r); });
    }
}

// The same on several threads: runs larger than kAlone items are stepped and
// their deeper runs shared out; smaller ones are sorted whole by one thread.
void SortTextsOnThreads(SortRun run, const SortTextStore& store, unsigned threads)
{
    constexpr ptrdiff_t kAlone = 16384;
    std::mutex lock;
    std::condition_variable changed;
    std::vector<SortRun> todo{run};
    unsigned busy = 0;
    auto work = [&] {
        SortItemBuffer scratch;
        std::unique_lock guard(lock);
        while (true) {
            changed.wait(guard, [&] { return !todo.empty() || busy == 0; });
            if (todo.empty())
                return;   // nothing left, and nobody who could add more
            const SortRun next = todo.back();
            todo.pop_back();
            ++busy;
            guard.unlock();
            if (next.last - next.first <= kAlone) {
                SortTexts(next, store);
            } else {
                std::vector<SortRun> found;
                SortStep(next, store, scratch, [&found](const SortRun& r) { found.push_back(r); });
                guard.lock();
                todo.insert(todo.end(), found.begin(), found.end());
                guard.unlock();
            }
            guard.lock();
            --busy;
            changed.notify_all();
        }
    };
    std::vector<std::thread> helpers;
    for (unsigned i = 1; i < threads; ++i)
        helpers.emplace_back(work);
    work();
    for (std::thread& t : helpers)
        t.join();
}

} // namespace

IdOrder TextIdsInOrder(const uint32_t* offsets, size_t n, const char* texts, size_t textBytes)
{
    if (n >= kMaxSortIds) {
        // More ids than a dictionary can hold (its index is limited to
        // INT32_MAX bytes): sorted by comparison of the texts.
        auto text = [&](uint32_t id) {
            return std::string_view(texts + offsets[id] + 1, static_cast<unsigned char>(texts[offsets[id]]));
        };
        IdOrder order(n, false);
        uint32_t* const ids = order.data();
        for (size_t i = 0; i < n; ++i)
            ids[i] = static_cast<uint32_t>(i + 1);
        std::sort(ids, ids + n, [&](uint32_t a, uint32_t b) { return text(a) < text(b); });
        return order;
    }
    SortItemBuffer buffer(n, false);
    SortItem* const items = buffer.data();
    for (size_t i = 0; i < n; ++i) {
        const auto id = static_cast<uint32_t>(i + 1);
        items[i] = SortItem{0, offsets[id], id};
    }
    const SortRun all{items, items + n, 0};
    // Large dictionaries (written once, at the end of a run) take several threads.
    const unsigned threads = std::min(8u, UsableCores());
    if (n >= 65536 && threads > 1)
        SortTextsOnThreads(all, SortTextStore{texts, textBytes}, threads);
    else
        SortTexts(all, SortTextStore{texts, textBytes});
    IdOrder order(n, false);
    uint32_t* const ids = order.data();
    for (size_t i = 0; i < n; ++i)
        ids[i] = IdOf(items[i]);
    return order;
}

std::vector<uint32_t> NumberIdsInOrder(const std::vector<uint32_t>& numbers)
{
    const size_t n = numbers.empty() ? 0 : numbers.size() - 1;
    std::vector<uint64_t> keyed(n);
    for (size_t i = 0; i < n; ++i)
        keyed[i] = uint64_t{numbers[i + 1]} << 32 | (i + 1);
    std::sort(keyed.begin(), keyed.end());
    std::vector<uint32_t> order(n);
    for (size_t i = 0; i < n; ++i)
        order[i] = static_cast<uint32_t>(keyed[i]);
    return order;
}

bool WriteIndexFile(const std::filesystem::path& path, uint32_t capacityEntries,
                    std::span<const uint32_t> order, const uint32_t* bOfId)
{
    // The whole index put together in memory first (zeroed; from huge pages
    // when large: the index of a large dictionary is tens of megabytes of
    // fresh memory, written at once).
    const size_t count = size_t{capacityEntries} * 2;
    large_pages::Buffer<int32_t> buffer;
    try {
        buffer = large_pages::Buffer<int32_t>(count, true);
    } catch (const std::bad_alloc&) {
        return false;
    }
    int32_t* const words = buffer.data();
    words[1] = static_cast<int32_t>(capacityEntries * 8u);
    for (size_t p = 1; p <= order.size(); ++p) {
        const uint32_t id = order[p - 1];
        words[2 * size_t{id}] = static_cast<int32_t>(p);
        words[2 * p + 1] = static_cast<int32_t>(bOfId[id]);
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    bool ok = fd >= 0 && capture_io::WriteAllAt(fd, words, count * sizeof(int32_t), 0);
    if (fd >= 0 && ::close(fd) != 0)
        ok = false;
    return ok;
}

bool GrowFullIndex(uint32_t& capacity, bool failGrowth, bool& dirty)
{
    // The index is limited to what entry 0's signed 32-bit size can hold.
    constexpr uint64_t kMaxIndexEntries = (uint64_t{INT32_MAX} + 1) / 8 - StringDictionary::kEntriesPerStep;
    if (failGrowth || uint64_t{capacity} + StringDictionary::kEntriesPerStep > kMaxIndexEntries)
        return false;
    capacity += StringDictionary::kEntriesPerStep;
    dirty = true;
    return true;
}

} // namespace dictionary_detail

StringDictionary::~StringDictionary()
{
    Close();
}

bool StringDictionary::Create(const std::filesystem::path& idxPath, const std::filesystem::path& strPath,
                              std::string* error)
{
    Close();
    const int idx = capture_io::CreateExclusive(idxPath, error);
    if (idx < 0)
        return false;
    ::close(idx);
    const int str = capture_io::CreateExclusive(strPath, error);
    if (str < 0) {
        ::unlink(idxPath.c_str());
        return false;
    }
    ::close(str);
    m_idxPath = idxPath;
    m_strPath = strPath;
    m_cutPath = CutValuesPath(strPath);
    ::unlink(m_cutPath.c_str());   // of no dictionary: this one has just been created
    m_cutValues.clear();
    m_capacity = kEntriesPerStep;
    m_texts.clear();
    m_textsWritten = 0;
    m_offsets.clear();
    m_offsets.reserve(1);
    m_offsets.push_back(0);
    m_table = dictionary_detail::IdTable();
    m_coming.clear();
    m_nextComing = 0;
    m_firstId = m_lastId = 0;
    m_open = true;
    m_indexDirty = true;
    if (!Sync()) {
        if (error)
            *error = "Cannot write " + idxPath.string();
        m_open = false;
        ::unlink(idxPath.c_str());
        ::unlink(strPath.c_str());
        return false;
    }
    return true;
}

std::string_view StringDictionary::Text(int32_t id) const
{
    if (id < 1 || id > IdCount())
        return {};
    const uint32_t offset = m_offsets[static_cast<size_t>(id)];
    const auto length = static_cast<unsigned char>(m_texts[offset]);
    return std::string_view(m_texts.data() + offset + 1, length);
}

int StringDictionary::CompareTexts(std::string_view a, std::string_view b)
{
    const size_t n = std::min(a.size(), b.size());
    const int c = n == 0 ? 0 : std::memcmp(a.data(), b.data(), n);
    if (c != 0)
        return c < 0 ? -1 : 1;
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

namespace {

// How far behind an insertion the texts are whose memory it fetches: their
// table entries the furthest, then the offsets the entries point to, then the
// texts; each step reads what the one before fetched, some insertions earlier.
constexpr size_t kFetchEntries = 8;
constexpr size_t kFetchOffsets = 4;
constexpr size_t kFetchTexts = 2;

} // namespace

void StringDictionary::Prefetch(uint32_t hash) const
{
    if (!m_open)
        return;
    if (m_nextComing != 0) {   // a new row
        m_coming.clear();
        m_nextComing = 0;
    }
    if (m_coming.size() < kFetchEntries)   // the first ones are fetched now; the rest by the insertions
        m_table.Prefetch(hash);
    try {
        m_coming.push_back(hash);
    } catch (const std::bad_alloc&) {
        // a hint lost
    }
}

void StringDictionary::NoteComing(uint32_t hash)
{
    const size_t count = m_coming.size();
    size_t next = m_nextComing;
    if (next >= count || m_coming[next] != hash)
        return;
    m_nextComing = ++next;
    if (next + kFetchEntries < count)
        m_table.Prefetch(m_coming[next + kFetchEntries]);
    if (next + kFetchOffsets < count)
        dictionary_detail::PrefetchLine(m_offsets.data() + m_table.FirstCandidate(m_coming[next + kFetchOffsets]));
    if (next + kFetchTexts < count)
        if (const uint32_t id = m_table.FirstCandidate(m_coming[next + kFetchTexts]); id != 0)
            dictionary_detail::PrefetchLine(m_texts.data() + m_offsets[id]);
}

int32_t StringDictionary::Insert(const char* text, int32_t length, int32_t* position)
{
    return length <= 0 ? -1 : Insert(text, length, position, HashText(text, length));
}

int32_t StringDictionary::Insert(const char* text, int32_t length, int32_t* position, uint32_t hash)
{
    if (length <= 0)
        return -1;
    const auto n = static_cast<size_t>(length);
    return Insert(text, length, position, Hashed{hash, length <= kMaxTextLength && FirstCuttingControl(text, n) == n});
}

int32_t StringDictionary::InsertCut(const char* text, int32_t length, int32_t* position, uint32_t hash)
{
    std::array<char, kMaxTextLength> cut;
    return InsertKey(KeyOf(text, length, cut), hash, text, length, position);
}

int32_t StringDictionary::InsertKey(std::string_view key, uint32_t hash, const char* text, int32_t length,
                                    int32_t* position)
{
    if (!m_open)
        return 0;
    NoteComing(hash);
    // An insertion that finds the index full grows it first, known text or not.
    if (!dictionary_detail::GrowIndexIfFull(m_offsets.size(), m_capacity, m_failGrowth, m_indexDirty))
        return 0;
    const uint32_t found = m_table.Find(hash, [&](uint32_t id) {
        const uint32_t offset = m_offsets[id];
        return static_cast<unsigned char>(m_texts[offset]) == key.size() &&
               std::memcmp(m_texts.data() + offset + 1, key.data(), key.size()) == 0;
    });
    const auto count = static_cast<uint32_t>(IdCount());
    if (found != 0) {
        if (position)
            *position = dictionary_detail::FoundPosition(found, count, m_firstId, m_lastId);
        return static_cast<int32_t>(found);
    }
    const uint64_t offset = m_texts.size();
    if (offset + 1 + key.size() > uint64_t{INT32_MAX})
        return 0;
    const uint32_t id = count + 1;
    try {
        m_offsets.reserve(m_offsets.size() + 1);
        m_texts.reserve(m_texts.size() + 1 + key.size());
        m_table.Add(hash, id);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    m_offsets.push_back(static_cast<uint32_t>(offset));
    m_texts.push_back(static_cast<char>(static_cast<unsigned char>(key.size())));
    m_texts.append(key.data(), key.size());
    m_indexDirty = true;
    if (key.data() != text) [[unlikely]]
        NoteCutValue(id, text, length);
    const int32_t pos = dictionary_detail::PlaceNewId(id, count, m_firstId, m_lastId, [&](uint32_t other) {
        return CompareTexts(key, Text(static_cast<int32_t>(other)));
    });
    if (position)
        *position = pos;
    return static_cast<int32_t>(id);
}

void StringDictionary::NoteCutValue(uint32_t id, const char* text, int32_t length)
{
    const size_t n = std::min(FirstCuttingControl(text, static_cast<size_t>(length)), size_t{kMaxValueLength});
    const uint8_t head[6] = {static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id >> 16),
                             static_cast<uint8_t>(id >> 24), static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8)};
    try {
        m_cutValues.append(reinterpret_cast<const char*>(head), sizeof head);
        m_cutValues.append(text, n);
    } catch (const std::bad_alloc&) {
        // Left out: a rule then reads the value as it is kept.
    }
}

bool StringDictionary::WriteCutValues()
{
    if (m_cutValues.empty())
        return true;
    const int fd = ::open(m_cutPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    bool ok = fd >= 0;
    for (size_t at = 0; ok && at < m_cutValues.size();) {
        const ssize_t n = ::write(fd, m_cutValues.data() + at, m_cutValues.size() - at);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        at += ok ? static_cast<size_t>(n) : 0;
    }
    if (fd >= 0 && ::close(fd) != 0)
        ok = false;
    if (ok)
        m_cutValues.clear();
    return ok;
}

bool StringDictionary::WriteNewTexts()
{
    const int fd = ::open(m_strPath.c_str(), O_WRONLY | O_CLOEXEC);
    bool ok = fd >= 0 && capture_io::WriteAllAt(fd, m_texts.data() + m_textsWritten, m_texts.size() - m_textsWritten,
                                                 m_textsWritten);
    if (fd >= 0 && ::close(fd) != 0)
        ok = false;
    if (ok)
        m_textsWritten = m_texts.size();
    return ok;
}

bool StringDictionary::Sync()
{
    if (!m_open)
        return true;
    const bool textsDue = m_textsWritten < m_texts.size();
    // Many new texts are written on a thread of their own while the index is
    // sorted: the write is the kernel's copy into fresh pages of the file,
    // the sort mostly waits for the texts' memory, and its first step runs on
    // one core. Neither changes what the other reads.
    // (A jthread: a sort that throws still waits for the writer.)
    bool textsOk = true;
    std::jthread textWriter;
    if (textsDue && m_indexDirty && m_texts.size() - m_textsWritten >= kTextsBesideSortFrom && UsableCores() > 1) {
        try {
            textWriter = std::jthread([this, &textsOk] { textsOk = WriteNewTexts(); });
        } catch (const std::system_error&) {
            // No thread to be had: written here.
        }
    }
    if (textsDue && !textWriter.joinable())
        textsOk = WriteNewTexts();
    dictionary_detail::IdOrder order;
    if (m_indexDirty && (textsOk || textWriter.joinable()))
        order = dictionary_detail::TextIdsInOrder(m_offsets.data(), m_offsets.size() - 1, m_texts.data(),
                                                  m_texts.size());
    if (textWriter.joinable())
        textWriter.join();
    if (!textsOk) {
        // The index stays as it was: it would name texts the file lacks.
        m_failedPath = m_strPath;
        return false;
    }
    if (!WriteCutValues()) {
        m_failedPath = m_cutPath;
        return false;
    }
    if (!m_indexDirty)
        return true;
    if (!dictionary_detail::WriteIndexFile(m_idxPath, m_capacity, {order.data(), order.size()}, m_offsets.data())) {
        m_failedPath = m_idxPath;
        return false;
    }
    m_indexDirty = false;
    return true;
}

bool StringDictionary::Close()
{
    if (!m_open)
        return true;
    // The look-up table is done with: its memory goes back before the sort
    // of the index takes as much again.
    m_table = dictionary_detail::IdTable();
    m_coming = {};
    const bool ok = Sync();
    m_open = false;
    m_texts.clear();
    m_offsets.clear();
    m_cutValues = {};
    m_nextComing = 0;
    return ok;
}

size_t StringDictionary::MemoryBytes() const
{
    return m_texts.capacity() + m_offsets.capacity() * sizeof(uint32_t) + m_table.MemoryBytes();
}

#include "console/results/SummaryFunction.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <map>
#include <new>
#include <numeric>
#include <thread>
#include <type_traits>
#include <sys/mman.h>
#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

#include "console/results/ByteKey.h"
#include "console/results/DictionaryReader.h"

namespace {

// ---- small helpers ----------------------------------------------------------

inline void StoreLE32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

inline int32_t LoadLE32(const uint8_t* p)
{
    return static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 |
                                uint32_t{p[3]} << 24);
}

inline int32_t FloatWord(double value)
{
    return std::bit_cast<int32_t>(static_cast<float>(value));
}

// First four bytes of `bytes` as a little-endian word, zero-padded.
int32_t WordOfBytes(const std::string& bytes)
{
    uint8_t b[4] = {};
    std::memcpy(b, bytes.data(), std::min<size_t>(4, bytes.size()));
    return LoadLE32(b);
}

bool KeyIsBytes(int32_t valueType)
{
    return valueType == SV_TEXT || valueType == SV_BYTE_KEY;
}

// Texts order by unsigned bytes, a prefix before the longer text; equal-length
// byte keys thus order as ByteKey::Less does.
bool BytesLess(std::string_view a, std::string_view b)
{
    const size_t n = std::min(a.size(), b.size());
    const int c = n ? std::memcmp(a.data(), b.data(), n) : 0;
    return c < 0 || (c == 0 && a.size() < b.size());
}

inline uint64_t HashBytes(const uint8_t* p, size_t n)
{
    uint64_t h = 0x9E3779B97F4A7C15ull ^ (n * 0xC2B2AE3D27D4EB4Full);
    while (n >= 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        h = (h ^ (w * 0xBF58476D1CE4E5B9ull)) * 0x94D049BB133111EBull;
        h ^= h >> 31;
        p += 8;
        n -= 8;
    }
    uint64_t w = 0;
    std::memcpy(&w, p, n);
    h = (h ^ (w * 0xBF58476D1CE4E5B9ull)) * 0x94D049BB133111EBull;
    return h ^ (h >> 29);
}

// Equality of two keys of `n` bytes, with the usual lengths of keys of two to
// four fields compared without a library call.
inline bool SameKey(const uint8_t* a, const uint8_t* b, size_t n)
{
    switch (n) {
    case 8: return std::memcmp(a, b, 8) == 0;
    case 12: return std::memcmp(a, b, 12) == 0;
    case 16: return std::memcmp(a, b, 16) == 0;
    default: return std::memcmp(a, b, n) == 0;
    }
}

// The first eight bytes of a key as a big-endian number: comparing these
// numbers orders keys as their bytes do, as far as those bytes go.
inline uint64_t KeyPrefix(std::string_view key)
{
    uint64_t v = 0;
    for (size_t i = 0; i < 8; ++i)
        v = v << 8 | (i < key.size() ? static_cast<uint8_t>(key[i]) : 0);
    return v;
}

// ---- memory of large arrays ---------------------------------------------------
// The large arrays of COUNT (hash tables, the keys held while sorting) take
// memory of their own from the system and give it back whole when let go.
// The C library's allocator never sees them: when it frees a block it had
// mapped on its own, it raises the size from which it maps blocks, and the
// tables grown after a large buffer was let go would stay in its heap,
// holding memory the process no longer uses. Small arrays come from the heap.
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

// Zero-filled memory of `bytes` bytes, or null when there is none.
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

// Memory of `bytes` bytes holding the `oldBytes` bytes at `p` (memory from
// TakeArrayMemory or this function), zero-filled after them; null when there
// is none (the old memory then stays). A mapping grows keeping its pages.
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

// A fixed number of zero-filled elements of a trivially copyable type, in
// memory of its own from TakeArrayMemory. Move-only. With `populate` the
// pages are made present when taken (for arrays read before written, and
// arrays that will be used whole).
template <class T>
class BigArray {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    BigArray() = default;
    explicit BigArray(size_t size, bool populate = true) { Reset(size, populate); }
    BigArray(const BigArray&) = delete;
    BigArray& operator=(const BigArray&) = delete;
    BigArray(BigArray&& other) noexcept { Swap(other); }
    BigArray& operator=(BigArray&& other) noexcept
    {
        BigArray(std::move(other)).Swap(*this);
        return *this;
    }
    ~BigArray() { GiveArrayMemory(m_data, Bytes(m_size)); }

    // Replaces the elements by `size` zeroed ones (none: the memory is given back).
    void Reset(size_t size = 0, bool populate = true)
    {
        GiveArrayMemory(m_data, Bytes(m_size));
        m_data = nullptr;
        m_size = 0;
        if (size == 0)
            return;
        m_data = static_cast<T*>(TakeArrayMemory(Bytes(size), populate));
        if (m_data == nullptr)
            throw std::bad_alloc();
        m_size = size;
    }
    // Makes the array `size` elements long (never shorter), keeping its
    // elements; the new ones are zero. A large array keeps its pages.
    void Grow(size_t size, bool populate = true)
    {
        if (size <= m_size)
            return;
        if (m_data == nullptr) {
            Reset(size, populate);
            return;
        }
        void* grown = GrowArrayMemory(m_data, Bytes(m_size), Bytes(size), populate);
        if (grown == nullptr)
            throw std::bad_alloc();
        m_data = static_cast<T*>(grown);
        m_size = size;
    }
    void Swap(BigArray& other) noexcept
    {
        std::swap(m_data, other.m_data);
        std::swap(m_size, other.m_size);
    }
    size_t size() const { return m_size; }
    T* data() { return m_data; }
    const T* data() const { return m_data; }
    T& operator[](size_t i) { return m_data[i]; }
    const T& operator[](size_t i) const { return m_data[i]; }
    T* begin() { return m_data; }
    T* end() { return m_data + m_size; }
    const T* begin() const { return m_data; }
    const T* end() const { return m_data + m_size; }

private:
    static size_t Bytes(size_t size) { return std::max<size_t>(1, size * sizeof(T)); }
    T* m_data = nullptr;
    size_t m_size = 0;
};

// A growing list of a trivially copyable type over a BigArray.
template <class T>
class BigList {
public:
    size_t size() const { return m_used; }
    T* data() { return m_array.data(); }
    const T* data() const { return m_array.data(); }
    T& operator[](size_t i) { return m_array[i]; }
    const T& operator[](size_t i) const { return m_array[i]; }
    T* begin() { return m_array.data(); }
    T* end() { return m_array.data() + m_used; }
    const T* begin() const { return m_array.data(); }
    const T* end() const { return m_array.data() + m_used; }

    // Makes room for `n` elements, whose pages are made present.
    void reserve(size_t n) { m_array.Grow(n); }
    void push_back(const T& value)
    {
        if (m_used == m_array.size())
            m_array.Grow(std::max<size_t>(16, 2 * m_array.size()), false);
        m_array[m_used++] = value;
    }
    void append(const T* from, const T* to)
    {
        const size_t n = static_cast<size_t>(to - from);
        if (m_used + n > m_array.size())
            m_array.Grow(std::max(m_used + n, 2 * m_array.size()), false);
        if (n > 0)
            std::memcpy(m_array.data() + m_used, from, n * sizeof(T));
        m_used += n;
    }
    // Empties the list and gives its memory back.
    void release()
    {
        m_array.Reset();
        m_used = 0;
    }
    void swap(BigList& other) noexcept
    {
        m_array.Swap(other.m_array);
        std::swap(m_used, other.m_used);
    }

private:
    BigArray<T> m_array;
    size_t m_used = 0;
};

// Buffered row writer over an open C stream that remembers the first failure.
class RowWriter {
public:
    explicit RowWriter(std::FILE* file) : m_file(file), m_buffer(1 << 16) {}

    void Put32(int32_t word)
    {
        if (m_used + 4 > m_buffer.size())
            Flush();
        StoreLE32(m_buffer.data() + m_used, static_cast<uint32_t>(word));
        m_used += 4;
    }
    void Put(const void* data, size_t length)
    {
        if (m_used + length > m_buffer.size()) {
            Flush();
            if (length > m_buffer.size()) {
                WriteOut(data, length);
                return;
            }
        }
        std::memcpy(m_buffer.data() + m_used, data, length);
        m_used += length;
    }
    void Row(int32_t key, int32_t result, int32_t first, int32_t last)
    {
        Put32(key);
        Put32(result);
        Put32(first);
        Put32(last);
    }
    bool Flush()
    {
        if (m_used > 0)
            WriteOut(m_buffer.data(), m_used);
        m_used = 0;
        return m_ok;
    }
    bool Ok() const { return m_ok; }

private:
    void WriteOut(const void* data, size_t length)
    {
        if (m_ok && length > 0 && std::fwrite(data, 1, length, m_file) != length)
            m_ok = false;
    }

    std::FILE* m_file;
    std::vector<uint8_t> m_buffer;
    size_t m_used = 0;
    bool m_ok = true;
};

// Rows as bytes in memory, written by a thread of their own before they go
// to a RowWriter.
struct ByteSink {
    std::vector<uint8_t> bytes;
    size_t used = 0;
    // Makes room for `length` bytes more.
    void Reserve(size_t length)
    {
        if (bytes.size() < used + length)
            bytes.resize(used + length);
    }
    // Put and Put32 write into room reserved before.
    void Put(const void* data, size_t length)
    {
        std::memcpy(bytes.data() + used, data, length);
        used += length;
    }
    void Put32(int32_t word)
    {
        StoreLE32(bytes.data() + used, static_cast<uint32_t>(word));
        used += 4;
    }
};

// Rows kept as the bytes they take in the result file, in chunks, so that a
// function keeping a row per event holds no more than its result's size.
class RowBytes {
public:
    void Append(const void* data, size_t length)
    {
        auto* in = static_cast<const uint8_t*>(data);
        while (length > 0) {
            if (m_lastUsed == kChunk) {
                m_chunks.emplace_back(new uint8_t[kChunk]);
                m_lastUsed = 0;
            }
            const size_t n = std::min(length, kChunk - m_lastUsed);
            std::memcpy(m_chunks.back().get() + m_lastUsed, in, n);
            m_lastUsed += n;
            in += n;
            length -= n;
        }
    }
    void Append32(int32_t word)
    {
        uint8_t b[4];
        StoreLE32(b, static_cast<uint32_t>(word));
        Append(b, 4);
    }
    void WriteTo(RowWriter& out) const
    {
        for (size_t i = 0; i < m_chunks.size(); ++i)
            out.Put(m_chunks[i].get(), i + 1 == m_chunks.size() ? m_lastUsed : kChunk);
    }
    void Clear()
    {
        m_chunks.clear();
        m_lastUsed = kChunk;
    }

private:
    static constexpr size_t kChunk = size_t{1} << 20;
    std::vector<std::unique_ptr<uint8_t[]>> m_chunks;
    size_t m_lastUsed = kChunk;
};

// Count, first and last time of one COUNT key.
struct CountCell {
    int32_t count = 0;
    int32_t first = 0;
    int32_t last = 0;

    int32_t Add(int32_t t)
    {
        if (count == 0) {
            first = last = t;
        } else {
            first = std::min(first, t);
            last = std::max(last, t);
        }
        return ++count;
    }
};

// One COUNT row of a byte key: the key, its count, first and last time.
void PutKeyCell(RowWriter& out, std::string_view key, const CountCell& cell)
{
    out.Put(key.data(), key.size());
    out.Put32(cell.count);
    out.Put32(cell.first);
    out.Put32(cell.last);
}

// Big-endian reading of four key bytes: comparing these numbers orders keys
// as their bytes do.
inline uint64_t BigEndian32(const uint8_t* p)
{
    return uint64_t{p[0]} << 24 | uint64_t{p[1]} << 16 | uint64_t{p[2]} << 8 | uint64_t{p[3]};
}

inline uint64_t Mix64(uint64_t h)
{
    h ^= h >> 32;
    h *= 0xD6E8FEB86659FD93ull;
    h ^= h >> 32;
    return h;
}

inline void PrefetchForWrite(const void* p)
{
#if defined(__GNUC__)
    __builtin_prefetch(p, 1, 1);
#else
    (void)p;
#endif
}

inline void PutBigEndian32(uint8_t* p, uint64_t v)
{
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

// Open-addressing table of keys of W 32-bit words (a field value, or the
// values of two to four fields), key and count side by side in each slot, so
// that a look-up touches one cache line. Keys are kept as their bytes; a table
// of single words orders them as signed numbers when written (`SignedOrder`),
// else by their bytes. Keys are sorted only when written.
template <size_t W, bool SignedOrder>
class CountShard {
public:
    static constexpr size_t kKeyBytes = 4 * W;

    size_t Size() const { return m_size; }

    // The hash of the key at `key` (kKeyBytes bytes).
    static uint64_t Hash(const uint8_t* key)
    {
        if constexpr (W == 1) {
            uint32_t w;
            std::memcpy(&w, key, 4);
            return Mix64(w * 0x9E3779B97F4A7C15ull);
        } else {
            uint64_t a;
            std::memcpy(&a, key, 8);
            uint64_t h = a * 0x9E3779B97F4A7C15ull;
            if constexpr (W > 2) {
                uint64_t b = 0;
                std::memcpy(&b, key + 8, kKeyBytes - 8);
                h ^= (b + 0x632BE59BD9B4E019ull) * 0xBF58476D1CE4E5B9ull;
            }
            return Mix64(h);
        }
    }
    // Makes room for `more` new keys without a growth in between.
    void Reserve(size_t more)
    {
        while ((m_size + more) * 10 > m_capacity * 7)
            Grow();
    }
    // Hints the processor at the slot a key of hash `h` starts its search at. A table that has
    // no slots yet (room is reserved after a group's hints) has nothing to hint at.
    void Prefetch(uint64_t h) const
    {
        if (m_capacity != 0)
            PrefetchForWrite(&m_slots[Index(h)]);
    }
    // Counts the key at `key`, of hash `h`, at time t; room must be reserved.
    int32_t AddHashed(const uint8_t* key, uint64_t h, int32_t t)
    {
        for (size_t i = Index(h);; i = (i + 1) & m_mask) {
            Slot& slot = m_slots[i];
            if (slot.cell.count == 0) {
                std::memcpy(slot.key, key, kKeyBytes);
                ++m_size;
                return slot.cell.Add(t);
            }
            if (std::memcmp(slot.key, key, kKeyBytes) == 0)
                return slot.cell.Add(t);
        }
    }
    int32_t Add(const uint8_t* key, int32_t t)
    {
        Reserve(1);
        return AddHashed(key, Hash(key), t);
    }
    // Adds the cell of a key counted apart (counts summed, the earlier first
    // and the later last time kept); room must be reserved.
    void AddCell(const uint8_t* key, uint64_t h, const CountCell& cell)
    {
        for (size_t i = Index(h);; i = (i + 1) & m_mask) {
            Slot& slot = m_slots[i];
            if (slot.cell.count == 0) {
                std::memcpy(slot.key, key, kKeyBytes);
                slot.cell = cell;
                ++m_size;
                return;
            }
            if (std::memcmp(slot.key, key, kKeyBytes) == 0) {
                slot.cell.count += cell.count;
                slot.cell.first = std::min(slot.cell.first, cell.first);
                slot.cell.last = std::max(slot.cell.last, cell.last);
                return;
            }
        }
    }
    // Adds every key of `other` with its cell (AddCell).
    void AddShard(const CountShard& other)
    {
        Reserve(other.Size());
        for (const Slot& slot : other.m_slots)
            if (slot.cell.count != 0)
                AddCell(slot.key, Hash(slot.key), slot.cell);
    }
    // Places a key that the shard does not hold, with its cell; room must be reserved.
    void Put(const uint8_t* key, uint64_t h, const CountCell& cell)
    {
        size_t i = Index(h);
        while (m_slots[i].cell.count != 0)
            i = (i + 1) & m_mask;
        std::memcpy(m_slots[i].key, key, kKeyBytes);
        m_slots[i].cell = cell;
        ++m_size;
    }
    // Each used slot: its key bytes and its cell, in no particular order.
    template <class F>
    void ForEach(F&& f) const
    {
        for (const Slot& slot : m_slots)
            if (slot.cell.count != 0)
                f(std::string_view(reinterpret_cast<const char*>(slot.key), kKeyBytes), slot.cell);
    }
    // A row to write: the key as numbers that order as the file orders keys
    // (a single word in the high bits, where the sort's first pass looks),
    // and its cell.
    using Low = std::conditional_t<(W > 3), uint64_t, uint32_t>;
    struct Row {
        uint64_t high;
        Low low;
        CountCell cell;
    };
    static bool RowLess(const Row& a, const Row& b) { return a.high != b.high ? a.high < b.high : a.low < b.low; }

    // The row of the key at `k` (kKeyBytes bytes) with `cell`.
    static Row RowOfKey(const uint8_t* k, const CountCell& cell)
    {
        if constexpr (W == 1 && SignedOrder) {
            uint32_t w;
            std::memcpy(&w, k, 4);
            return {uint64_t{w ^ 0x80000000u} << 32, 0, cell};
        } else if constexpr (W == 1) {
            return {BigEndian32(k) << 32, 0, cell};
        } else {
            const uint64_t high = BigEndian32(k) << 32 | BigEndian32(k + 4);
            Low low = 0;
            if constexpr (W == 3)
                low = static_cast<Low>(BigEndian32(k + 8));
            if constexpr (W == 4)
                low = BigEndian32(k + 8) << 32 | BigEndian32(k + 12);
            return {high, low, cell};
        }
    }
    // The key bytes of a row of several words (the inverse of RowOfKey).
    static void KeyOfRow(uint64_t high, Low low, uint8_t* key)
    {
        PutBigEndian32(key, high >> 32);
        if constexpr (W > 1)
            PutBigEndian32(key + 4, high);
        if constexpr (W == 3)
            PutBigEndian32(key + 8, low);
        if constexpr (W == 4) {
            PutBigEndian32(key + 8, low >> 32);
            PutBigEndian32(key + 12, low);
        }
    }

    // Replaces `rows` by the rows of the used slots in key order. Large
    // tables are first distributed by the top 16 bits of the key, straight
    // from the slots, and each share is then sorted on its own.
    void SortedRows(std::vector<Row>& rows) const
    {
        rows.clear();
        constexpr size_t kBuckets = size_t{1} << 16;
        if (m_size < kBuckets) {
            rows.reserve(m_size);
            for (const Slot& slot : m_slots)
                if (slot.cell.count != 0)
                    rows.push_back(MakeRow(slot));
            std::sort(rows.begin(), rows.end(), RowLess);
            return;
        }
        std::vector<size_t> start(kBuckets + 1, 0);
        for (const Slot& slot : m_slots)
            if (slot.cell.count != 0)
                ++start[(MakeRow(slot).high >> 48) + 1];
        for (size_t b = 0; b < kBuckets; ++b)
            start[b + 1] += start[b];
        std::vector<size_t> next(start.begin(), start.end() - 1);
        rows.resize(m_size);
        for (const Slot& slot : m_slots) {
            if (slot.cell.count == 0)
                continue;
            const Row row = MakeRow(slot);
            rows[next[row.high >> 48]++] = row;
        }
        for (size_t b = 0; b < kBuckets; ++b)
            if (start[b + 1] - start[b] > 1)
                std::sort(rows.begin() + static_cast<std::ptrdiff_t>(start[b]),
                          rows.begin() + static_cast<std::ptrdiff_t>(start[b + 1]), RowLess);
    }
    // Writes a row: the key (its bytes, or one word), count, first, last.
    template <class Out>
    static void PutRow(Out& out, const Row& row)
    {
        if constexpr (W == 1 && SignedOrder) {
            out.Put32(static_cast<int32_t>(static_cast<uint32_t>(row.high >> 32) ^ 0x80000000u));
        } else {
            uint8_t key[kKeyBytes];
            KeyOfRow(row.high, row.low, key);
            out.Put(key, kKeyBytes);
        }
        out.Put32(row.cell.count);
        out.Put32(row.cell.first);
        out.Put32(row.cell.last);
    }
    // Writes the rows in key order.
    void Write(RowWriter& out) const
    {
        std::vector<Row> rows;
        SortedRows(rows);
        for (const Row& row : rows)
            PutRow(out, row);
    }
    // The cell of the key at `key` of hash `h`, or null.
    const CountCell* Find(const uint8_t* key, uint64_t h) const
    {
        if (m_capacity == 0)
            return nullptr;
        for (size_t i = Index(h);; i = (i + 1) & m_mask) {
            const Slot& slot = m_slots[i];
            if (slot.cell.count == 0)
                return nullptr;
            if (std::memcmp(slot.key, key, kKeyBytes) == 0)
                return &slot.cell;
        }
    }
    void Clear()
    {
        m_slots.Reset();
        m_capacity = m_size = 0;
        m_mask = 0;
        m_shift = 64;
    }

private:
    struct Slot {
        uint8_t key[kKeyBytes];
        CountCell cell;  // count 0: a free slot
    };
    static Row MakeRow(const Slot& slot) { return RowOfKey(slot.key, slot.cell); }
    size_t Index(uint64_t h) const { return static_cast<size_t>(h >> m_shift) & m_mask; }
    // Doubles the slots where they lie: the table's memory grows (its new
    // half free) and its keys move to their places in the larger table.
    void Grow()
    {
        const size_t old = m_capacity;
        m_capacity = std::max<size_t>(64, m_capacity * 2);
        m_mask = m_capacity - 1;
        m_shift = 64 - static_cast<unsigned>(std::countr_zero(m_capacity));
        m_slots.Grow(m_capacity);
        // The old slots are taken from the top down. A key whose place in
        // the larger table (its home there, 2h or 2h + 1 for an old home h)
        // lies at or above its old slot goes to the first free slot from its
        // home: every slot at or above its old slot is free or holds a key
        // already moved, so the keys between its home and it stay in their
        // places for good. The others (keys that had wrapped round the end
        // of the table, keys far from their homes near its start, and keys
        // whose search would wrap round now) are put in afterwards, when
        // every key left is in its new place.
        std::vector<Slot> later;
        for (size_t p = old; p-- > 0;) {
            if (m_slots[p].cell.count == 0)
                continue;
            const Slot slot = m_slots[p];
            m_slots[p].cell.count = 0;
            size_t i = Index(Hash(slot.key));
            if (i < p) {
                later.push_back(slot);
                continue;
            }
            while (i < m_capacity && m_slots[i].cell.count != 0)
                ++i;
            if (i == m_capacity)
                later.push_back(slot);
            else
                m_slots[i] = slot;
        }
        for (const Slot& slot : later) {
            size_t i = Index(Hash(slot.key));
            while (m_slots[i].cell.count != 0)
                i = (i + 1) & m_mask;
            m_slots[i] = slot;
        }
    }

    BigArray<Slot> m_slots;
    size_t m_capacity = 0;
    size_t m_size = 0;
    size_t m_mask = 0;
    unsigned m_shift = 64;
};

// Counts of keys of W words in one shard, or split by hash over several
// shards, one for each thread that counts; written as one list in key order.
template <size_t W, bool SignedOrder>
class PackedCountTable {
public:
    using Shard = CountShard<W, SignedOrder>;

    PackedCountTable() : m_shards(1) {}

    static uint64_t Hash(const uint8_t* key) { return Shard::Hash(key); }
    // Bytes of keys and times on their way to the shards, by slice of a
    // block and shard: kept from block to block, so that a block's lists
    // take no new memory.
    std::vector<BigArray<uint8_t>>& PartitionLists(size_t lists)
    {
        if (m_lists.size() != lists) {
            m_lists.clear();
            m_lists.resize(lists);
        }
        return m_lists;
    }
    // Keys held: exact while counting in the shards, at most the rows held
    // while sorting.
    size_t Size() const
    {
        if (m_sorting)
            return m_singleCount + m_held.size();
        size_t n = 0;
        for (const Shard& shard : m_shards)
            n += shard.Size();
        return n;
    }
    size_t Shards() const { return m_shards.size(); }
    Shard& ShardAt(size_t i) { return m_shards[i]; }
    // Spreads the keys over `n` shards by their hashes.
    void Reshard(size_t n)
    {
        std::vector<Shard> old(std::max<size_t>(1, n));
        old.swap(m_shards);
        // Each shard is given its final size first: keys come in the order of
        // their slots, and a shard growing under them would take them all
        // into its first slots.
        std::vector<size_t> counts(m_shards.size(), 0);
        for (const Shard& shard : old)
            shard.ForEach([&](std::string_view key, const CountCell&) {
                ++counts[ShardOf(Hash(reinterpret_cast<const uint8_t*>(key.data())), m_shards.size())];
            });
        for (size_t i = 0; i < m_shards.size(); ++i)
            m_shards[i].Reserve(counts[i]);
        for (const Shard& shard : old) {
            shard.ForEach([&](std::string_view key, const CountCell& cell) {
                const auto* bytes = reinterpret_cast<const uint8_t*>(key.data());
                const uint64_t h = Hash(bytes);
                m_shards[ShardOf(h, m_shards.size())].Put(bytes, h, cell);
            });
        }
    }
    // The shard of a key of hash `h` among `shards` (the low half of the
    // hash; a shard's slots are chosen by the high bits).
    static size_t ShardOf(uint64_t h, size_t shards) { return static_cast<size_t>(((h & 0xFFFFFFFFu) * shards) >> 32); }

    int32_t Add(const uint8_t* key, int32_t t)
    {
        if (m_sorting)
            LeaveSorting(1);
        const uint64_t h = Hash(key);
        Shard& shard = m_shards[ShardOf(h, m_shards.size())];
        shard.Reserve(1);
        return shard.AddHashed(key, h, t);
    }
    const CountCell* Find(const uint8_t* key) const
    {
        const uint64_t h = Hash(key);
        return m_shards[ShardOf(h, m_shards.size())].Find(key, h);
    }
    template <class F>
    void ForEach(F&& f) const
    {
        if (m_sorting) {
            const Sorted sorted = SortRows();
            uint8_t key[Shard::kKeyBytes];
            for (size_t b = 0; b < sorted.starts.size(); ++b)
                for (size_t i = sorted.starts[b]; i < sorted.ends[b]; ++i) {
                    const Flat& row = sorted.rows[i];
                    Shard::KeyOfRow(row.high, row.low, key);
                    f(std::string_view(reinterpret_cast<const char*>(key), Shard::kKeyBytes),
                      CountCell{row.count, row.first, row.last});
                }
            return;
        }
        for (const Shard& shard : m_shards)
            shard.ForEach(f);
    }

    // ---- counting by sorting ----------------------------------------------
    // When nearly every record brings a key of its own, a hash table only
    // adds random memory traffic: the keys are then kept as they come, a row
    // per record, and sorted once when written (equal neighbours summed).
    // Rows already summed are sorted again and summed now and then, so that
    // the rows held stay within a few times the keys.
    bool Sorting() const { return m_sorting; }
    size_t Seen() const { return m_seen; }
    void AddSeen(size_t n) { m_seen += n; }
    // Moves the keys of the shards to rows and counts by sorting from now on.
    void EnterSorting(unsigned threads)
    {
        m_threads = std::max(1u, threads);
        m_sorting = true;
        m_held.reserve(m_held.size() + Size());
        for (const Shard& shard : m_shards)
            shard.ForEach([&](std::string_view key, const CountCell& cell) {
                const auto row = Shard::RowOfKey(reinterpret_cast<const uint8_t*>(key.data()), cell);
                Note(row.high, row.low);
                m_held.push_back({row.high, row.low, cell.count, cell.first, cell.last});
            });
        m_shards.clear();
        m_shards.emplace_back();
    }
    // Counts by sorting from the first key on.
    void StartSorting(unsigned threads)
    {
        m_threads = std::max(1u, threads);
        m_sorting = true;
    }
    // Sums the rows held; the keys go to one hash table per thread unless
    // SummaryCountKeepsSorting, given the keys among the records seen and the
    // records the whole file is expected to hold (0: unknown), says otherwise.
    void Decide(int64_t expectedRecords)
    {
        SumRows(0, 1);
        if (m_sorting && !SummaryCountKeepsSorting(m_seen, m_seen - std::min(m_seen, m_summed), expectedRecords))
            LeaveSorting(m_threads);
    }
    // Keeps the keys of `count` records (as CountShardRecords reads them), on
    // up to `threads` threads.
    void AppendRecords(const uint8_t* records, size_t count, size_t stride, size_t timeOffset,
                       const size_t* offsets, unsigned threads)
    {
        if (count == 0)
            return;
        m_threads = std::max(1u, threads);
        const size_t parts = count >= (size_t{1} << 16) ? m_threads : 1;
        std::vector<uint64_t> diffHigh(parts, 0);
        std::vector<Low> diffLow(parts, 0);
        if (!m_haveReference) {
            const auto row = Shard::RowOfKey(KeyAt(records, offsets, m_scratch), CountCell{});
            m_referenceHigh = row.high;
            m_referenceLow = row.low;
            m_haveReference = true;
        }
        // Each chunk is kept in buckets of the leading varying bits as the
        // keys so far show them, so that writing needs no distribution of
        // all the rows when no later key varies in bits above them.
        if (!m_bucketsSet) {
            m_bucketsSet = true;
            m_bucketByHigh = m_diffHigh != 0;
            m_bucketLead = LeadOf(m_bucketByHigh ? m_diffHigh : static_cast<uint64_t>(m_diffLow));
        }
        if (m_stage.size() < count)
            m_stage.Reset(count, false);
        Single* const stage = m_stage.data();
        std::vector<std::vector<size_t>> counts(parts, std::vector<size_t>(kBuckets, 0));
        auto extract = [&](size_t part) {
            const size_t from = count * part / parts, to = count * (part + 1) / parts;
            uint64_t dh = 0;
            Low dl = 0;
            uint8_t key[Shard::kKeyBytes];
            std::vector<size_t>& c = counts[part];
            for (size_t i = from; i < to; ++i) {
                const uint8_t* record = records + i * stride;
                const auto row = Shard::RowOfKey(KeyAt(record, offsets, key), CountCell{});
                dh |= row.high ^ m_referenceHigh;
                dl |= row.low ^ m_referenceLow;
                stage[i] = {row.high, row.low, LoadLE32(record + timeOffset)};
                ++c[BucketOf(row.high, row.low, m_bucketByHigh, m_bucketLead)];
            }
            diffHigh[part] = dh;
            diffLow[part] = dl;
        };
        OnThreads(parts, extract);
        Chunk chunk{BigArray<Single>(count, false), count, std::vector<size_t>(kBuckets + 1, 0)};
        {
            size_t at = 0;
            for (size_t bucket = 0; bucket < kBuckets; ++bucket) {
                chunk.starts[bucket] = at;
                for (size_t part = 0; part < parts; ++part) {
                    const size_t n = counts[part][bucket];
                    counts[part][bucket] = at;
                    at += n;
                }
            }
            chunk.starts[kBuckets] = at;
        }
        Single* const rows = chunk.rows.data();
        OnThreads(parts, [&](size_t part) {
            std::vector<size_t>& next = counts[part];
            for (size_t i = count * part / parts, e = count * (part + 1) / parts; i < e; ++i)
                rows[next[BucketOf(stage[i].high, stage[i].low, m_bucketByHigh, m_bucketLead)]++] = stage[i];
        });
        for (size_t part = 0; part < parts; ++part) {
            m_diffHigh |= diffHigh[part];
            m_diffLow |= diffLow[part];
        }
        m_singles.push_back(std::move(chunk));
        m_singleCount += count;
        if (m_singleCount + m_held.size() >= 2 * m_summed + kSumFrom)
            SumRows(1, 2);
    }
    // The count of the key at `key` over every row held.
    int32_t CountOf(const uint8_t* key) const
    {
        if (!m_sorting) {
            const CountCell* cell = Find(key);
            return cell != nullptr ? cell->count : 0;
        }
        const auto wanted = Shard::RowOfKey(key, CountCell{});
        int64_t n = 0;
        for (const Chunk& chunk : m_singles)
            for (size_t i = 0; i < chunk.size; ++i)
                n += chunk.rows[i].high == wanted.high && chunk.rows[i].low == wanted.low;
        for (const Flat& row : m_held)
            if (row.high == wanted.high && row.low == wanted.low)
                n += row.count;
        return static_cast<int32_t>(n);
    }

    // Writes the rows of every shard in key order: each shard sorted on a
    // thread of its own, then merged.
    void Write(RowWriter& out) const
    {
        if (m_sorting) {
            WriteSorted(out);
            return;
        }
        if (m_shards.size() == 1) {
            m_shards[0].Write(out);
            return;
        }
        using Row = typename Shard::Row;
        std::vector<std::vector<Row>> lists(m_shards.size());
        {
            std::vector<std::jthread> sorters;
            for (size_t i = 1; i < m_shards.size(); ++i)
                sorters.emplace_back([&, i] { m_shards[i].SortedRows(lists[i]); });
            m_shards[0].SortedRows(lists[0]);
        }
        // The key space is cut into pieces at keys evenly spread over the
        // first list (the shards share the keys by hash, so every list is
        // spread alike); the rows of a piece are merged from every list (they
        // hold distinct keys: the next row is the least of their heads) into
        // bytes, a piece per thread, and the pieces are written in order.
        constexpr size_t kPieces = 256;
        std::vector<uint64_t> bounds(kPieces, 0);
        for (size_t piece = 1; piece < kPieces; ++piece)
            bounds[piece] = lists[0].empty() ? 0 : lists[0][lists[0].size() * piece / kPieces].high;
        auto pieceStart = [&](size_t list, size_t piece) -> size_t {
            if (piece == kPieces)
                return lists[list].size();
            const uint64_t from = bounds[piece];
            return static_cast<size_t>(
                std::partition_point(lists[list].begin(), lists[list].end(),
                                     [from](const Row& r) { return r.high < from; }) -
                lists[list].begin());
        };
        auto mergePiece = [&](size_t piece, ByteSink& sink) {
            std::vector<size_t> next(lists.size()), end(lists.size());
            size_t rows = 0;
            for (size_t i = 0; i < lists.size(); ++i) {
                next[i] = pieceStart(i, piece);
                end[i] = pieceStart(i, piece + 1);
                rows += end[i] - next[i];
            }
            sink.Reserve(rows * (Shard::kKeyBytes + 12));
            while (true) {
                const Row* best = nullptr;
                size_t from = 0;
                for (size_t i = 0; i < lists.size(); ++i) {
                    if (next[i] == end[i])
                        continue;
                    const Row& head = lists[i][next[i]];
                    if (best == nullptr || Shard::RowLess(head, *best)) {
                        best = &head;
                        from = i;
                    }
                }
                if (best == nullptr)
                    break;
                Shard::PutRow(sink, *best);
                ++next[from];
            }
        };
        const size_t threads = lists.size();
        std::vector<ByteSink> sinks(threads);
        for (size_t first = 0; first < kPieces && out.Ok(); first += threads) {
            const size_t count = std::min(threads, kPieces - first);
            {
                std::vector<std::jthread> mergers;
                for (size_t t = 1; t < count; ++t)
                    mergers.emplace_back([&, t] { mergePiece(first + t, sinks[t]); });
                mergePiece(first, sinks[0]);
            }
            for (size_t t = 0; t < count; ++t) {
                out.Put(sinks[t].bytes.data(), sinks[t].used);
                sinks[t].used = 0;
            }
        }
    }
    void Clear()
    {
        m_shards.clear();
        m_shards.emplace_back();
        m_lists.clear();
        m_sorting = false;
        m_singles.clear();
        m_singleCount = 0;
        m_held.release();
        m_seen = m_summed = 0;
        m_haveReference = false;
        m_diffHigh = 0;
        m_diffLow = 0;
        m_bucketsSet = false;
        m_stage.Reset();
    }

private:
    using Low = typename Shard::Low;
    // A record's key and time, kept while sorting.
    struct Single {
        uint64_t high;
        Low low;
        int32_t time;
    };
    // A key with its count, first and last time (no initialisers: arrays of
    // them are filled before they are read).
    struct Flat {
        uint64_t high;
        Low low;
        int32_t count;
        int32_t first;
        int32_t last;
    };
    static bool FlatLess(const Flat& a, const Flat& b) { return a.high != b.high ? a.high < b.high : a.low < b.low; }
    // Rows sorted by key, distributed over buckets of the key's leading
    // varying bits; bucket b's summed rows are rows[starts[b], ends[b]).
    struct Sorted {
        BigArray<Flat> rows;
        std::vector<size_t> starts, ends;
    };
    static constexpr size_t kSumFrom = size_t{1} << 24;  // rows held before they are first summed

    static constexpr unsigned kBucketBits = 12;
    static constexpr size_t kBuckets = size_t{1} << kBucketBits;
    static unsigned LeadOf(uint64_t varying) { return varying == 0 ? 0 : static_cast<unsigned>(std::countl_zero(varying)); }
    // The bucket of a key among kBuckets: the kBucketBits bits from bit
    // `lead` down of its high or its low word.
    static size_t BucketOf(uint64_t high, Low low, bool byHigh, unsigned lead)
    {
        const uint64_t v = byHigh ? high : static_cast<uint64_t>(low);
        return static_cast<size_t>((v << lead) >> (64 - kBucketBits));
    }
    static const uint8_t* KeyAt(const uint8_t* record, const size_t* offsets, uint8_t* key)
    {
        for (size_t f = 0; f < W; ++f)
            std::memcpy(key + 4 * f, record + offsets[f], 4);
        return key;
    }
    void Note(uint64_t high, Low low)
    {
        if (!m_haveReference) {
            m_referenceHigh = high;
            m_referenceLow = low;
            m_haveReference = true;
        }
        m_diffHigh |= high ^ m_referenceHigh;
        m_diffLow |= low ^ m_referenceLow;
    }
    // Runs f(part) for part 0 .. parts-1, on a thread each.
    template <class F>
    static void OnThreads(size_t parts, F&& f)
    {
        std::vector<std::jthread> helpers;
        for (size_t part = 1; part < parts; ++part)
            helpers.emplace_back([&f, part] { f(part); });
        f(0);
    }

    // Sorts every row held and sums equal keys. The rows are distributed by
    // the leading bits of the key that vary (bits above them are the same in
    // every key, so the buckets keep the key order), each thread placing its
    // own share; the buckets are then sorted and summed in parallel.
    Sorted SortRows() const
    {
        Sorted sorted = Distribute();
        const size_t buckets = sorted.ends.size();
        std::atomic<size_t> nextBucket{0};
        OnThreads(Parts(), [&](size_t) {
            constexpr size_t kTake = 64;
            for (size_t first = nextBucket.fetch_add(kTake); first < buckets; first = nextBucket.fetch_add(kTake))
                for (size_t b = first; b < std::min(buckets, first + kTake); ++b)
                    sorted.ends[b] = sorted.starts[b] +
                                     SortBucket(sorted.rows.data() + sorted.starts[b], sorted.rows.data() + sorted.starts[b + 1]);
        });
        sorted.starts.pop_back();
        return sorted;
    }
    size_t Parts() const { return m_singleCount + m_held.size() >= (size_t{1} << 16) ? m_threads : 1; }
    // Distributes every row held over buckets of the leading varying bits of
    // the key (bits above them are the same in every key, so the buckets keep
    // the key order), each thread placing its own share. Bucket b's rows are
    // rows[starts[b], starts[b + 1]), not yet sorted.
    Sorted Distribute() const
    {
        Sorted sorted;
        const size_t total = m_singleCount + m_held.size();
        unsigned bits = 1;
        while (bits < 16 && (total >> (bits + 8)) > 0)
            ++bits;
        const size_t buckets = size_t{1} << bits;
        const bool byHigh = m_diffHigh != 0;
        const uint64_t varying = byHigh ? m_diffHigh : static_cast<uint64_t>(m_diffLow);
        const unsigned lead = varying == 0 ? 0 : static_cast<unsigned>(std::countl_zero(varying));
        auto bucketOf = [&](uint64_t high, Low low) -> size_t {
            const uint64_t v = byHigh ? high : static_cast<uint64_t>(low);
            return static_cast<size_t>((v << lead) >> (64 - bits));
        };
        const size_t parts = Parts();
        // Each part takes the same share of every chunk and of the held rows.
        auto forShare = [&](size_t part, auto&& single, auto&& held) {
            for (const Chunk& chunk : m_singles)
                for (size_t i = chunk.size * part / parts, e = chunk.size * (part + 1) / parts; i < e; ++i)
                    single(chunk.rows[i]);
            for (size_t i = m_held.size() * part / parts, e = m_held.size() * (part + 1) / parts; i < e; ++i)
                held(m_held[i]);
        };
        std::vector<std::vector<size_t>> counts(parts, std::vector<size_t>(buckets, 0));
        OnThreads(parts, [&](size_t part) {
            std::vector<size_t>& c = counts[part];
            forShare(
                part, [&](const Single& r) { ++c[bucketOf(r.high, r.low)]; },
                [&](const Flat& r) { ++c[bucketOf(r.high, r.low)]; });
        });
        sorted.starts.assign(buckets + 1, 0);
        sorted.ends.assign(buckets, 0);
        {
            size_t at = 0;
            for (size_t b = 0; b < buckets; ++b) {
                sorted.starts[b] = at;
                for (size_t part = 0; part < parts; ++part) {
                    const size_t n = counts[part][b];
                    counts[part][b] = at;
                    at += n;
                }
            }
            sorted.starts[buckets] = at;
        }
        sorted.rows.Reset(std::max<size_t>(1, total), false);
        Flat* const rows = sorted.rows.data();
        OnThreads(parts, [&](size_t part) {
            std::vector<size_t>& next = counts[part];
            forShare(
                part, [&](const Single& r) { rows[next[bucketOf(r.high, r.low)]++] = {r.high, r.low, 1, r.time, r.time}; },
                [&](const Flat& r) { rows[next[bucketOf(r.high, r.low)]++] = r; });
        });
        return sorted;
    }
    // Sorts the rows [begin, end) and sums equal keys into the first of them;
    // returns the rows left.
    static size_t SortBucket(Flat* begin, Flat* end)
    {
        std::sort(begin, end, FlatLess);
        Flat* kept = begin;
        for (Flat* r = begin; r != end; ++r) {
            if (kept != begin && kept[-1].high == r->high && kept[-1].low == r->low) {
                Flat& k = kept[-1];
                k.count += r->count;
                k.first = std::min(k.first, r->first);
                k.last = std::max(k.last, r->last);
            } else {
                *kept++ = *r;
            }
        }
        return static_cast<size_t>(kept - begin);
    }
    // Replaces the rows held by their sums; counts in shards again when the
    // keys are fewer than `part`/`whole` of the records seen (summing again
    // and again would then hold more rows than a hash table holds keys).
    void SumRows(size_t part, size_t whole)
    {
        {
            // The chunks and the old rows are let go as soon as they are
            // sorted, the sorted copy once its sums are taken.
            Sorted sorted = SortRows();
            m_singles.clear();
            m_singleCount = 0;
            m_held.release();
            size_t keys = 0;
            for (size_t b = 0; b < sorted.starts.size(); ++b)
                keys += sorted.ends[b] - sorted.starts[b];
            m_held.reserve(keys);
            for (size_t b = 0; b < sorted.starts.size(); ++b)
                m_held.append(sorted.rows.data() + sorted.starts[b], sorted.rows.data() + sorted.ends[b]);
        }
        m_summed = m_held.size();
        // The chunks to come are placed in buckets of the bits the keys vary in now.
        m_bucketsSet = false;
        if (m_summed * whole < m_seen * part)
            LeaveSorting(m_threads);
    }
    // Moves the rows held to `shards` shards and counts there from now on.
    void LeaveSorting(size_t shards)
    {
        // The held rows are distinct keys (from hash tables, or summed):
        // without chunks they move as they are.
        BigList<Flat> rows;
        if (m_singles.empty()) {
            rows.swap(m_held);
        } else {
            const Sorted sorted = SortRows();
            for (size_t b = 0; b < sorted.starts.size(); ++b)
                rows.append(sorted.rows.data() + sorted.starts[b], sorted.rows.data() + sorted.ends[b]);
        }
        m_sorting = false;
        m_singles.clear();
        m_singleCount = 0;
        m_held.release();
        m_summed = 0;
        std::vector<Shard> fresh(std::max<size_t>(1, shards));
        m_shards.swap(fresh);
        // Each shard is filled by a thread of its own, with its final size given first.
        const size_t shardCount = m_shards.size();
        OnThreads(rows.size() >= (size_t{1} << 14) ? shardCount : 1, [&](size_t part) {
            const size_t parts = rows.size() >= (size_t{1} << 14) ? shardCount : 1;
            uint8_t key[Shard::kKeyBytes];
            std::vector<size_t> mine(shardCount, 0);
            for (const Flat& row : rows) {
                Shard::KeyOfRow(row.high, row.low, key);
                const size_t to = ShardOf(Hash(key), shardCount);
                mine[to] += to % parts == part;
            }
            for (size_t i = part; i < shardCount; i += parts)
                m_shards[i].Reserve(mine[i]);
            for (const Flat& row : rows) {
                Shard::KeyOfRow(row.high, row.low, key);
                const uint64_t h = Hash(key);
                const size_t to = ShardOf(h, shardCount);
                if (to % parts == part)
                    m_shards[to].Put(key, h, CountCell{row.count, row.first, row.last});
            }
        });
    }
    // Writes the rows held in key order. The buckets are taken in order by
    // the threads a piece at a time, sorted, summed and turned into the bytes
    // of the file in the rows' own memory (a row's bytes take no more room
    // than the row); the pieces are written in order as soon as they are done.
    void WriteSorted(RowWriter& out) const
    {
        if (m_bucketsSet && (m_diffHigh != 0) == m_bucketByHigh &&
            LeadOf(m_bucketByHigh ? m_diffHigh : static_cast<uint64_t>(m_diffLow)) == m_bucketLead) {
            WriteBucketed(out);
            return;
        }
        constexpr size_t kRowBytes = Shard::kKeyBytes + 12;
        static_assert(kRowBytes <= sizeof(Flat));
        Sorted sorted = Distribute();
        const size_t buckets = sorted.ends.size();
        const size_t pieces = std::min<size_t>(buckets, 256);
        auto* const base = reinterpret_cast<uint8_t*>(sorted.rows.data());
        std::vector<size_t> bytes(pieces, 0);
        std::unique_ptr<std::atomic<bool>[]> done(new std::atomic<bool>[pieces]);
        for (size_t p = 0; p < pieces; ++p)
            done[p].store(false);
        std::atomic<size_t> nextPiece{0};
        auto work = [&] {
            for (size_t piece = nextPiece.fetch_add(1); piece < pieces; piece = nextPiece.fetch_add(1)) {
                const size_t from = buckets * piece / pieces, to = buckets * (piece + 1) / pieces;
                ByteSink sink;  // over the piece's own rows
                uint8_t* const start = base + sorted.starts[from] * sizeof(Flat);
                for (size_t b = from; b < to; ++b) {
                    Flat* const first = sorted.rows.data() + sorted.starts[b];
                    const size_t kept = SortBucket(first, sorted.rows.data() + sorted.starts[b + 1]);
                    for (size_t i = 0; i < kept; ++i) {
                        const Flat r = first[i];
                        uint8_t row[kRowBytes];
                        RowSink rowSink{row};
                        Shard::PutRow(rowSink, typename Shard::Row{r.high, r.low, CountCell{r.count, r.first, r.last}});
                        std::memcpy(start + sink.used, row, kRowBytes);
                        sink.used += kRowBytes;
                    }
                }
                bytes[piece] = sink.used;
                done[piece].store(true, std::memory_order_release);
                done[piece].notify_one();
            }
        };
        {
            std::vector<std::jthread> workers;
            for (size_t t = 0; t < m_threads; ++t)
                workers.emplace_back(work);
            for (size_t piece = 0; piece < pieces; ++piece) {
                done[piece].wait(false, std::memory_order_acquire);
                if (out.Ok())
                    out.Put(base + sorted.starts[buckets * piece / pieces] * sizeof(Flat), bytes[piece]);
            }
        }
    }
    // Writes the rows held in key order when every chunk is held in buckets
    // that keep the key order. A piece of buckets at a time, the threads
    // gather a bucket's rows from every chunk, sort and sum them, and turn
    // them into the bytes of the file in a buffer of a small ring; the pieces
    // are written in order as soon as they are done.
    void WriteBucketed(RowWriter& out) const
    {
        // The held rows in buckets too.
        std::vector<size_t> heldStarts(kBuckets + 1, 0);
        BigArray<Flat> held(m_held.size());
        for (const Flat& r : m_held)
            ++heldStarts[BucketOf(r.high, r.low, m_bucketByHigh, m_bucketLead) + 1];
        for (size_t b = 0; b < kBuckets; ++b)
            heldStarts[b + 1] += heldStarts[b];
        {
            std::vector<size_t> next(heldStarts.begin(), heldStarts.end() - 1);
            for (const Flat& r : m_held)
                held[next[BucketOf(r.high, r.low, m_bucketByHigh, m_bucketLead)]++] = r;
        }
        const size_t threads = m_threads;
        constexpr size_t kPieces = 256;
        const size_t ring = 2 * threads + 2;
        std::vector<ByteSink> sinks(ring);
        std::unique_ptr<std::atomic<bool>[]> done(new std::atomic<bool>[kPieces]);
        for (size_t p = 0; p < kPieces; ++p)
            done[p].store(false);
        std::atomic<size_t> written{0};
        std::atomic<size_t> nextPiece{0};
        auto work = [&] {
            std::vector<Flat> rows;
            for (size_t piece = nextPiece.fetch_add(1); piece < kPieces; piece = nextPiece.fetch_add(1)) {
                for (size_t w = written.load(std::memory_order_acquire); piece >= w + ring;
                     w = written.load(std::memory_order_acquire))
                    written.wait(w, std::memory_order_acquire);
                ByteSink& sink = sinks[piece % ring];
                sink.used = 0;
                for (size_t b = kBuckets * piece / kPieces, e = kBuckets * (piece + 1) / kPieces; b < e; ++b) {
                    rows.clear();
                    for (const Chunk& chunk : m_singles)
                        for (size_t i = chunk.starts[b]; i < chunk.starts[b + 1]; ++i) {
                            const Single& r = chunk.rows[i];
                            rows.push_back({r.high, r.low, 1, r.time, r.time});
                        }
                    rows.insert(rows.end(), held.begin() + heldStarts[b], held.begin() + heldStarts[b + 1]);
                    const size_t kept = SortBucket(rows.data(), rows.data() + rows.size());
                    sink.Reserve(kept * (Shard::kKeyBytes + 12));
                    for (size_t i = 0; i < kept; ++i) {
                        const Flat& r = rows[i];
                        Shard::PutRow(sink, typename Shard::Row{r.high, r.low, CountCell{r.count, r.first, r.last}});
                    }
                }
                done[piece].store(true, std::memory_order_release);
                done[piece].notify_one();
            }
        };
        std::vector<std::jthread> workers;
        for (size_t t = 0; t < threads; ++t)
            workers.emplace_back(work);
        for (size_t piece = 0; piece < kPieces; ++piece) {
            done[piece].wait(false, std::memory_order_acquire);
            const ByteSink& sink = sinks[piece % ring];
            if (out.Ok())
                out.Put(sink.bytes.data(), sink.used);
            written.store(piece + 1, std::memory_order_release);
            written.notify_all();
        }
    }
    // Takes the bytes of one row.
    struct RowSink {
        uint8_t* at;
        void Put(const void* data, size_t length)
        {
            std::memcpy(at, data, length);
            at += length;
        }
        void Put32(int32_t word)
        {
            StoreLE32(at, static_cast<uint32_t>(word));
            at += 4;
        }
    };

    std::vector<Shard> m_shards;
    std::vector<BigArray<uint8_t>> m_lists;  // see PartitionLists
    // counting by sorting
    bool m_sorting = false;
    unsigned m_threads = 1;
    // A block's records' keys, by bucket of m_bucketLead: bucket b is rows[starts[b], starts[b + 1]).
    struct Chunk {
        BigArray<Single> rows;
        size_t size = 0;
        std::vector<size_t> starts;
    };
    std::vector<Chunk> m_singles;
    BigArray<Single> m_stage;  // a block's keys before they go to their buckets
    bool m_bucketsSet = false;
    bool m_bucketByHigh = false;
    unsigned m_bucketLead = 0;
    size_t m_singleCount = 0;
    BigList<Flat> m_held;  // rows with their cells (summed, or taken from the shards)
    size_t m_seen = 0;         // records counted through CountRecords
    size_t m_summed = 0;       // keys at the last summing
    bool m_haveReference = false;
    uint64_t m_referenceHigh = 0;  // the first key's words: the bits where
    Low m_referenceLow = 0;        // any key differs from it are the varying bits
    uint64_t m_diffHigh = 0;
    Low m_diffLow = 0;
    uint8_t m_scratch[Shard::kKeyBytes] = {};
};

// Open-addressing table of 32-bit keys ordered as signed numbers.
using WordCountTable = PackedCountTable<1, true>;

// Counts of byte keys of one length (the keys of several fields): keys of
// two, three or four words in packed tables, keys of other lengths in a
// generic one.
class FixedKeyCountTable {
public:
    void SetKeyLength(size_t length)
    {
        Clear();
        m_keyLength = length;
        m_stride = (sizeof(CountCell) + length + 3) / 4 * 4;
    }
    size_t KeyLength() const { return m_keyLength; }
    size_t Size() const
    {
        switch (m_keyLength) {
        case 8: return m_two.Size();
        case 12: return m_three.Size();
        case 16: return m_four.Size();
        default: return m_size;
        }
    }
    PackedCountTable<2, false>& Two() { return m_two; }
    PackedCountTable<3, false>& Three() { return m_three; }
    PackedCountTable<4, false>& Four() { return m_four; }

    int32_t Add(const uint8_t* key, int32_t t)
    {
        switch (m_keyLength) {
        case 8: return m_two.Add(key, t);
        case 12: return m_three.Add(key, t);
        case 16: return m_four.Add(key, t);
        default: break;
        }
        if ((m_size + 1) * 2 > m_capacity)
            Grow();
        size_t i = static_cast<size_t>(HashBytes(key, m_keyLength) >> 32) & m_mask;
        for (;; i = (i + 1) & m_mask) {
            uint8_t* slot = m_slots.data() + i * m_stride;
            CountCell cell;
            std::memcpy(&cell, slot, sizeof cell);
            if (cell.count == 0) {
                std::memcpy(slot + sizeof cell, key, m_keyLength);
                ++m_size;
            } else if (!SameKey(slot + sizeof cell, key, m_keyLength)) {
                continue;
            }
            const int32_t count = cell.Add(t);
            std::memcpy(slot, &cell, sizeof cell);
            return count;
        }
    }
    // Each used slot: its key and its cell.
    template <class F>
    void ForEach(F&& f) const
    {
        switch (m_keyLength) {
        case 8: m_two.ForEach(f); return;
        case 12: m_three.ForEach(f); return;
        case 16: m_four.ForEach(f); return;
        default: break;
        }
        for (size_t i = 0; i < m_capacity; ++i) {
            const uint8_t* slot = m_slots.data() + i * m_stride;
            CountCell cell;
            std::memcpy(&cell, slot, sizeof cell);
            if (cell.count != 0)
                f(std::string_view(reinterpret_cast<const char*>(slot + sizeof cell), m_keyLength), cell);
        }
    }
    void Write(RowWriter& out) const
    {
        switch (m_keyLength) {
        case 8: m_two.Write(out); return;
        case 12: m_three.Write(out); return;
        case 16: m_four.Write(out); return;
        default: break;
        }
        struct Used {
            uint64_t prefix;
            std::string_view key;
            CountCell cell;
        };
        std::vector<Used> used;
        used.reserve(m_size);
        ForEach([&](std::string_view key, const CountCell& cell) { used.push_back({KeyPrefix(key), key, cell}); });
        std::sort(used.begin(), used.end(), [](const Used& a, const Used& b) {
            return a.prefix != b.prefix ? a.prefix < b.prefix : BytesLess(a.key, b.key);
        });
        for (const auto& [prefix, key, cell] : used)
            PutKeyCell(out, key, cell);
    }
    void Clear()
    {
        m_two.Clear();
        m_three.Clear();
        m_four.Clear();
        m_slots.clear();
        m_slots.shrink_to_fit();
        m_capacity = m_size = 0;
        m_mask = 0;
    }

private:
    void Grow()
    {
        std::vector<uint8_t> old;
        old.swap(m_slots);
        const size_t oldCapacity = m_capacity;
        m_capacity = std::max<size_t>(64, m_capacity * 2);
        m_mask = m_capacity - 1;
        m_slots.assign(m_capacity * m_stride, 0);
        for (size_t o = 0; o < oldCapacity; ++o) {
            const uint8_t* from = old.data() + o * m_stride;
            CountCell cell;
            std::memcpy(&cell, from, sizeof cell);
            if (cell.count == 0)
                continue;
            size_t i = static_cast<size_t>(HashBytes(from + sizeof cell, m_keyLength) >> 32) & m_mask;
            while (true) {
                CountCell other;
                std::memcpy(&other, m_slots.data() + i * m_stride, sizeof other);
                if (other.count == 0)
                    break;
                i = (i + 1) & m_mask;
            }
            std::memcpy(m_slots.data() + i * m_stride, from, m_stride);
        }
    }

    PackedCountTable<2, false> m_two;
    PackedCountTable<3, false> m_three;
    PackedCountTable<4, false> m_four;
    std::vector<uint8_t> m_slots;
    size_t m_keyLength = 0;
    size_t m_stride = sizeof(CountCell);
    size_t m_capacity = 0;
    size_t m_size = 0;
    size_t m_mask = 0;
};

// Open-addressing table of byte keys, the keys held in one arena.
class BytesCountTable {
public:
    int32_t Add(const uint8_t* key, size_t length, int32_t t)
    {
        if ((m_rows.size() + 1) * 2 > m_slots.size())
            Grow();
        const uint64_t h = HashBytes(key, length);
        const uint32_t tag = static_cast<uint32_t>(h);
        size_t i = static_cast<size_t>(h >> 32) & m_mask;
        while (m_slots[i].row != 0) {
            if (m_slots[i].tag == tag) {
                Row& row = m_rows[m_slots[i].row - 1];
                if (row.length == length && std::memcmp(m_arena.data() + row.offset, key, length) == 0)
                    return row.cell.Add(t);
            }
            i = (i + 1) & m_mask;
        }
        m_rows.push_back({m_arena.size(), static_cast<uint32_t>(length), tag, CountCell{}});
        m_arena.insert(m_arena.end(), key, key + length);
        m_slots[i] = {tag, static_cast<uint32_t>(m_rows.size())};
        return m_rows.back().cell.Add(t);
    }
    size_t Size() const { return m_rows.size(); }
    std::string_view Key(size_t r) const
    {
        return {reinterpret_cast<const char*>(m_arena.data()) + m_rows[r].offset, m_rows[r].length};
    }
    const CountCell& Cell(size_t r) const { return m_rows[r].cell; }
    void Write(RowWriter& out) const
    {
        std::vector<uint32_t> order(m_rows.size());
        std::iota(order.begin(), order.end(), 0u);
        std::sort(order.begin(), order.end(),
                  [&](uint32_t a, uint32_t b) { return BytesLess(Key(a), Key(b)); });
        for (uint32_t r : order)
            PutKeyCell(out, Key(r), m_rows[r].cell);
    }
    void Clear()
    {
        m_slots.clear();
        m_rows.clear();
        m_arena.clear();
        m_mask = 0;
    }

private:
    struct Row {
        size_t offset;
        uint32_t length;
        uint32_t tag;
        CountCell cell;
    };
    struct SlotEntry {
        uint32_t tag = 0;
        uint32_t row = 0;  // 1-based; 0 = free
    };
    void Grow()
    {
        const size_t capacity = std::max<size_t>(64, m_slots.size() * 2);
        m_slots.assign(capacity, SlotEntry{});
        m_mask = capacity - 1;
        for (size_t r = 0; r < m_rows.size(); ++r) {
            const uint64_t h = HashBytes(m_arena.data() + m_rows[r].offset, m_rows[r].length);
            size_t i = static_cast<size_t>(h >> 32) & m_mask;
            while (m_slots[i].row != 0)
                i = (i + 1) & m_mask;
            m_slots[i] = {static_cast<uint32_t>(h), static_cast<uint32_t>(r + 1)};
        }
    }

    std::vector<SlotEntry> m_slots;
    std::vector<Row> m_rows;
    std::vector<uint8_t> m_arena;
    size_t m_mask = 0;
};

// One kept event of TOPMAX, TOPMIN, FIRST and LAST.
struct KeptRow {
    int32_t key = 0;
    int32_t time = 0;
    uint64_t serial = 0;  // event order
    std::string bytes;    // the key of value type 0
};

// A closed COUNTRATE frame, `repeat` times in a row (frames without events
// that a late event closes at once are kept as one entry).
struct FrameRow {
    int32_t count = 0;
    int32_t first = 0;
    int32_t last = 0;
    uint64_t repeat = 1;
};

}  // namespace

// ---- free functions ------------------------------------------------------------

namespace {
const char* const kNames[] = {"VALUE", "COUNT",  "LENGTH", "MIN",    "MAX",   "AVERAGE", "SUM",
                              "SQUARE", "ROOT", "TOPMAX", "TOPMIN", "FIRST", "LAST",    "COUNTRATE"};
}

SummaryFunctionKind SummaryFunctionCode(std::string_view name)
{
    for (int i = 0; i < 14; ++i)
        if (name == kNames[i])
            return static_cast<SummaryFunctionKind>(i + 1);
    return SF_OTHER;
}

bool SummaryFunctionApplies(int32_t code, int32_t valueType)
{
    switch (code) {
    case SF_VALUE:
    case SF_COUNT:
    case SF_FIRST:
    case SF_LAST:
    case SF_COUNTRATE:
    case SF_OTHER:
        return true;
    case SF_LENGTH:
        return valueType == SV_TEXT || valueType == SV_FIXED_STRING || valueType == SV_DICTIONARY_ID;
    case SF_MIN:
    case SF_MAX:
    case SF_AVERAGE:
    case SF_SUM:
    case SF_SQUARE:
    case SF_ROOT:
    case SF_TOPMAX:
    case SF_TOPMIN:
        return valueType == 1 || valueType == 2;
    default:
        return false;
    }
}

bool SummaryFunctionApplies(std::string_view name, int32_t valueType)
{
    return SummaryFunctionApplies(SummaryFunctionCode(name), valueType);
}

bool SummaryFunctionIsCount(int32_t code) { return code == SF_COUNT; }
bool SummaryFunctionIsCount(std::string_view name) { return SummaryFunctionIsCount(SummaryFunctionCode(name)); }

bool SummaryFunctionIsPerKey(int32_t code)
{
    return code == SF_VALUE || code == SF_COUNT || code == SF_LENGTH || (code >= SF_SQUARE && code <= SF_COUNTRATE);
}
bool SummaryFunctionIsPerKey(std::string_view name) { return SummaryFunctionIsPerKey(SummaryFunctionCode(name)); }

bool SummaryFunctionHasValue(int32_t code)
{
    return (code >= SF_COUNT && code <= SF_TOPMIN) || code == SF_COUNTRATE;
}
bool SummaryFunctionHasValue(std::string_view name) { return SummaryFunctionHasValue(SummaryFunctionCode(name)); }

bool SummaryFunctionIsPercent(int32_t code) { return code == SF_COUNT || code == SF_COUNTRATE; }
bool SummaryFunctionIsPercent(std::string_view name) { return SummaryFunctionIsPercent(SummaryFunctionCode(name)); }

bool SummaryFunctionHasParameters(int32_t code) { return code >= SF_TOPMAX && code <= SF_COUNTRATE; }
bool SummaryFunctionHasParameters(std::string_view name)
{
    return SummaryFunctionHasParameters(SummaryFunctionCode(name));
}

int SummaryFunctionCheckParameters(int32_t code, const std::vector<TypedValue>& parameters)
{
    if (code >= SF_VALUE && code <= SF_ROOT)
        return 0;
    if (code == SF_COUNTRATE) {
        if (parameters.size() != 3)
            return -1;
        if (parameters[0].GetType() != TypedValue::Text || parameters[0].GetLength() <= 1)
            return 1;
        if (parameters[1].GetType() != TypedValue::Integer || parameters[1].GetInt() <= 0)
            return 2;
        if (parameters[2].GetType() != TypedValue::Integer || parameters[2].GetInt() <= 0)
            return 3;
        return 0;
    }
    if (parameters.size() != 1)
        return -1;
    if (parameters[0].GetType() != TypedValue::Integer || parameters[0].GetInt() <= 0 ||
        code < SF_TOPMAX || code > SF_LAST)
        return 1;
    return 0;
}

int SummaryFunctionCheckParameters(std::string_view name, const std::vector<TypedValue>& parameters)
{
    return SummaryFunctionCheckParameters(SummaryFunctionCode(name), parameters);
}

bool SummaryFunctionIsValidItemCount(std::string_view name, int32_t items)
{
    return SummaryFunctionCheckParameters(name, std::vector<TypedValue>{TypedValue(items)}) == 0;
}

bool SummaryFunctionDefaultParameters(int32_t code, std::vector<SummaryParameterSpec>& specs)
{
    specs.clear();
    if (code >= SF_VALUE && code <= SF_ROOT)
        return true;
    if (code >= SF_TOPMAX && code <= SF_LAST) {
        specs.push_back({"# Items", TypedValue::Integer, TypedValue(10)});
        return true;
    }
    if (code == SF_COUNTRATE) {
        specs.push_back({"Field Value", TypedValue::Text, TypedValue()});
        specs.push_back({"Time Frame", TypedValue::Integer, TypedValue()});
        specs.push_back({"Time Step", TypedValue::Integer, TypedValue()});
        return true;
    }
    return false;
}

bool SummaryFunctionDefaultParameters(std::string_view name, std::vector<SummaryParameterSpec>& specs)
{
    return SummaryFunctionDefaultParameters(SummaryFunctionCode(name), specs);
}

void SummaryFunctionNames(std::vector<std::string>& names)
{
    names.assign(std::begin(kNames), std::begin(kNames) + 13);
}

// ---- the function -------------------------------------------------------------

struct SummaryFunction::State {
    std::string name;
    SummaryFunctionKind code = SF_NONE;
    int32_t valueType = -1;
    std::string basePath;
    std::string fixedText;
    bool keepRows = false;
    int64_t count = 0;  // values given since setup
    uint64_t serial = 0;

    // current state
    int32_t keyWord = 0;
    std::string keyBytes;
    int32_t resultWord = 0;
    // COUNT counting by sorting: resultWord is the count of keyBytes, found
    // when asked.
    bool resultPending = false;
    // Records the caller expects to add in all (0: not known); kept over Setup.
    int64_t expectedRecords = 0;
    std::string resultBytes;
    bool resultIsBytes = false;
    int32_t first = 0;
    int32_t last = 0;

    // parameters
    int32_t items = 0;
    std::string fieldValue;  // COUNTRATE's text
    uint32_t frame = 0;
    uint32_t step = 0;

    // accumulators
    int32_t smallest = INT32_MAX;
    int32_t largest = INT32_MIN;
    double sum = 0;
    double averageCount = 0;

    // COUNT
    WordCountTable numbers;
    BytesCountTable bytes;     // texts (value type 0)
    FixedKeyCountTable keys;   // byte keys (22) while they all have one length
    std::map<std::string, CountCell, ByteKeyLess> mixedKeys;  // byte keys of unequal lengths
    bool mixed = false;
    bool outgrew = false;  // keys outgrew counting apart (AddCountReadRecords)

    // kept rows
    RowBytes rows;
    std::vector<KeptRow> kept;  // TOPMAX/TOPMIN heap, FIRST list, LAST ring
    size_t ringHead = 0;        // LAST: index of the oldest entry once full

    // COUNTRATE
    uint32_t frameStart = 0;
    int32_t frameCount = 0;
    uint32_t frameFirst = 0;
    uint32_t frameLast = 0;
    std::vector<uint32_t> pending;
    std::vector<FrameRow> frames;

    // dictionary of value type 23, opened once
    DictionaryReader dictionary;
    bool dictionaryTried = false;
    bool dictionaryOpen = false;
    std::vector<int16_t> lengthCache;  // id -> text length, -1 unknown
    std::vector<uint8_t> matchCache;   // id -> 0 unknown, 1 matches, 2 does not

    void Reset();
    void SetKey(int32_t word, const uint8_t* data, size_t length);
    void AppendRow(int32_t result, int32_t t);
    void TakeValue(int32_t word, const uint8_t* data, size_t length, int32_t t);
    void AddToTop(int32_t value, int32_t t);
    void AddToFirst(int32_t word, const uint8_t* data, size_t length, int32_t t);
    void AddToLast(int32_t word, const uint8_t* data, size_t length, int32_t t);
    void AddCount(int32_t word, const uint8_t* data, size_t length, int32_t t);
    int32_t AddWord(int32_t word, int32_t t)
    {
        uint8_t key[4];
        std::memcpy(key, &word, 4);
        return numbers.Add(key, t);
    }
    bool AddCountRecords(const uint8_t* records, size_t count, size_t stride, size_t timeOffset,
                         const size_t* offsets, size_t fields, unsigned threads);
    int64_t AddCountReadRecords(const RecordReader& read, size_t n, size_t stride, size_t timeOffset,
                                const size_t* offsets, size_t fields, unsigned threads);
    void AddRate(int32_t word, const uint8_t* data, size_t length, uint32_t t);
    bool OpenDictionary();
    int32_t DictionaryLength(int32_t id);
    // 1 when the event's text equals the field value, 0 when not, -1 when the
    // dictionary cannot be opened (the event is ignored).
    int RateMatches(int32_t word, const uint8_t* data, size_t length);
    void CloseFrame();
    int32_t Add(int32_t word, const uint8_t* data, size_t length, int32_t t);
    void PutKey(RowWriter& out, int32_t word, const std::string& bytes) const;
};

void SummaryFunction::State::Reset()
{
    keyWord = 0;
    keyBytes.clear();
    resultWord = 0;
    resultPending = false;
    resultBytes.clear();
    resultIsBytes = false;
    count = 0;
    serial = 0;
    first = last = 0;
    frameStart = 0;
    frameCount = 0;
    frameFirst = frameLast = 0;
    sum = 0;
    averageCount = 0;
    smallest = INT32_MAX;
    largest = INT32_MIN;
    numbers.Clear();
    bytes.Clear();
    keys.Clear();
    mixedKeys.clear();
    mixed = false;
    outgrew = false;
    rows.Clear();
    kept.clear();
    ringHead = 0;
    pending.clear();
    frames.clear();
    keepRows = false;
    dictionary.Close();
    dictionaryTried = dictionaryOpen = false;
    lengthCache.clear();
    matchCache.clear();
}

void SummaryFunction::State::SetKey(int32_t word, const uint8_t* data, size_t length)
{
    if (KeyIsBytes(valueType))
        keyBytes.assign(reinterpret_cast<const char*>(data), length);
    else if (valueType == SV_FIXED_STRING)
        keyWord = -1;
    else
        keyWord = word;
}

void SummaryFunction::State::PutKey(RowWriter& out, int32_t word, const std::string& key) const
{
    if (KeyIsBytes(valueType))
        out.Put(key.data(), key.size());
    else
        out.Put32(word);
}

// The event's value becomes the result, at its time.
void SummaryFunction::State::TakeValue(int32_t word, const uint8_t* data, size_t length, int32_t t)
{
    if (KeyIsBytes(valueType)) {
        resultBytes.assign(reinterpret_cast<const char*>(data), length);
        resultIsBytes = true;
    } else {
        resultWord = valueType == SV_FIXED_STRING ? -1 : word;
    }
    first = last = t;
}

// A row of the current key for the per-event functions kept with keepRows.
void SummaryFunction::State::AppendRow(int32_t result, int32_t t)
{
    if (KeyIsBytes(valueType))
        rows.Append(keyBytes.data(), keyBytes.size());
    else
        rows.Append32(keyWord);
    rows.Append32(result);
    rows.Append32(t);
    rows.Append32(t);
}

bool SummaryFunction::State::OpenDictionary()
{
    if (!dictionaryTried) {
        dictionaryTried = true;
        dictionaryOpen = !basePath.empty() && dictionary.Open(basePath, true);
    }
    return dictionaryOpen;
}

namespace {
constexpr int32_t kCachedIds = 1 << 24;  // ids above are looked up every time
}

int32_t SummaryFunction::State::DictionaryLength(int32_t id)
{
    if (!OpenDictionary() || id <= 0)
        return 0;
    if (id < kCachedIds) {
        if (static_cast<size_t>(id) >= lengthCache.size())
            lengthCache.resize(std::max<size_t>(id + 1, lengthCache.size() * 2), -1);
        int16_t& cached = lengthCache[id];
        if (cached < 0)
            cached = static_cast<int16_t>(std::max(0, dictionary.ReadTextLength(id)));
        return cached;
    }
    return std::max(0, dictionary.ReadTextLength(id));
}

int SummaryFunction::State::RateMatches(int32_t word, const uint8_t* data, size_t length)
{
    switch (valueType) {
    case SV_DICTIONARY_ID: {
        if (!OpenDictionary())
            return -1;
        if (word <= 0)
            return 0;
        uint8_t* cached = nullptr;
        if (word < kCachedIds) {
            if (static_cast<size_t>(word) >= matchCache.size())
                matchCache.resize(std::max<size_t>(word + 1, matchCache.size() * 2), 0);
            cached = &matchCache[word];
            if (*cached != 0)
                return *cached == 1;
        }
        std::string_view text;
        const bool readable = dictionary.ReadText(word, text);
        const bool match = readable && text == fieldValue;
        // A text not (yet) readable is asked again next time.
        if (cached != nullptr && readable)
            *cached = match ? 1 : 2;
        return match;
    }
    case SV_FIXED_STRING:
        return fixedText == fieldValue;
    case SV_TEXT:
        return std::string_view(reinterpret_cast<const char*>(data), length) == fieldValue;
    default:
        return 0;
    }
}

void SummaryFunction::State::CloseFrame()
{
    const uint64_t stepEnd = uint64_t{frameStart} + step;
    auto kept = pending.begin();
    for (auto it = pending.begin(); it != pending.end(); ++it) {
        if (*it < stepEnd) {
            ++frameCount;
            if (*it < frameFirst)
                frameFirst = *it;
        } else {
            *kept++ = *it;
        }
    }
    pending.erase(kept, pending.end());
    frames.push_back({frameCount, static_cast<int32_t>(frameFirst), static_cast<int32_t>(frameLast), 1});
    frameCount = 0;
    frameFirst = frameLast = 0;
    // Past the last representable second no later event can close the frame.
    frameStart = stepEnd > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(stepEnd);
}

void SummaryFunction::State::AddRate(int32_t word, const uint8_t* data, size_t length, uint32_t t)
{
    if (frameStart == 0) {
        frameStart = t;
        frameCount = 0;
        frameFirst = frameLast = 0;
        keyWord = -1;
    }
    if (t < frameStart)
        return;
    if (RateMatches(word, data, length) != 1)
        return;
    while (uint64_t{t} >= uint64_t{frameStart} + frame) {
        if (frameCount == 0 && frameFirst == 0 && pending.empty()) {
            // Frames without events up to t: one entry for all of them.
            const uint64_t frames_ = (uint64_t{t} - frameStart - frame) / step + 1;
            if (!frames.empty() && frames.back().count == 0 && frames.back().first == 0 &&
                frames.back().last == 0)
                frames.back().repeat += frames_;
            else
                frames.push_back({0, 0, 0, frames_});
            const uint64_t start = uint64_t{frameStart} + frames_ * step;
            if (start > UINT32_MAX) {  // past the last representable second
                frameStart = UINT32_MAX;
                return;
            }
            frameStart = static_cast<uint32_t>(start);
            continue;
        }
        CloseFrame();
    }
    if (t >= frameStart) {
        if (step < frame && uint64_t{t} >= uint64_t{frameStart} + step)
            pending.push_back(t);
        if (frameFirst == 0)
            frameFirst = frameLast = t;
        if (t > frameLast)
            frameLast = t;
        ++frameCount;
    }
    resultWord = frameCount;
}

void SummaryFunction::State::AddCount(int32_t word, const uint8_t* data, size_t length, int32_t t)
{
    switch (valueType) {
    case SV_TEXT: {
        const void* zero = std::memchr(data, 0, length);
        if (zero != nullptr)
            length = static_cast<size_t>(static_cast<const uint8_t*>(zero) - data);
        resultWord = bytes.Add(data, length, t);
        return;
    }
    case SV_BYTE_KEY:
        if (!mixed && keys.Size() == 0 && keys.KeyLength() != length)
            keys.SetKeyLength(length);
        if (!mixed && keys.KeyLength() != length) {
            // A key of another length: from now on keys are kept in key order,
            // where keys that agree over the shorter length are one key.
            mixed = true;
            keys.ForEach([&](std::string_view key, const CountCell& cell) {
                // (Keys counted by sorting come in key order: each then goes at the end.)
                mixedKeys.emplace_hint(mixedKeys.end(), std::string(key), cell);
            });
            keys.Clear();
        }
        if (mixed) {
            const std::string_view key(reinterpret_cast<const char*>(data), length);
            auto it = mixedKeys.find(key);
            if (it == mixedKeys.end())
                it = mixedKeys.emplace(std::string(key), CountCell{}).first;
            resultWord = it->second.Add(t);
        } else {
            resultWord = keys.Add(data, t);
        }
        return;
    case SV_FIXED_STRING:
        resultWord = AddWord(-1, t);
        return;
    default:
        resultWord = AddWord(word, t);
        return;
    }
}

void SummaryFunction::State::AddToTop(int32_t value, int32_t t)
{
    const bool max = code == SF_TOPMAX;
    // Heap ordered so that its front is the entry that leaves first: the worst
    // value, and among equal values the latest event.
    auto better = [max](const KeptRow& a, const KeptRow& b) {
        if (a.key != b.key)
            return max ? a.key > b.key : a.key < b.key;
        return a.serial < b.serial;
    };
    // resultWord holds the first (best) entry's value.
    const bool bestChanges = kept.empty() || (max ? value > resultWord : value < resultWord);
    if (kept.size() < static_cast<size_t>(items)) {
        kept.push_back({value, t, serial, {}});
        std::push_heap(kept.begin(), kept.end(), better);
    } else if (max ? value > kept.front().key : value < kept.front().key) {
        std::pop_heap(kept.begin(), kept.end(), better);
        kept.back() = {value, t, serial, {}};
        std::push_heap(kept.begin(), kept.end(), better);
    }
    if (bestChanges) {
        resultWord = value;
        first = last = t;
    }
    keyWord = resultWord;
}

void SummaryFunction::State::AddToFirst(int32_t word, const uint8_t* data, size_t length, int32_t t)
{
    if (valueType == SV_BYTE_KEY || kept.size() >= static_cast<size_t>(items))
        return;
    TakeValue(word, data, length, t);
    kept.push_back({keyWord, t, serial, keyBytes});
}

void SummaryFunction::State::AddToLast(int32_t word, const uint8_t* data, size_t length, int32_t t)
{
    if (valueType == SV_BYTE_KEY)
        return;
    TakeValue(word, data, length, t);
    if (kept.size() < static_cast<size_t>(items)) {
        kept.push_back({keyWord, t, serial, keyBytes});
    } else {
        // Full: the oldest entry makes room; its string keeps its capacity.
        KeptRow& row = kept[ringHead];
        row.key = keyWord;
        row.time = t;
        row.serial = serial;
        row.bytes.assign(keyBytes);
        ringHead = (ringHead + 1) % kept.size();
    }
}

int32_t SummaryFunction::State::Add(int32_t word, const uint8_t* data, size_t length, int32_t t)
{
    if (code == SF_NONE)
        return 0;
    resultPending = false;
    SetKey(word, data, length);
    ++count;
    ++serial;
    switch (code) {
    case SF_VALUE:
        TakeValue(word, data, length, t);
        if (keepRows)
            AppendRow(1, t);
        break;
    case SF_COUNT:
        AddCount(word, data, length, t);
        break;
    case SF_LENGTH:
        first = last = t;
        if (valueType == SV_DICTIONARY_ID) {
            resultWord = DictionaryLength(word);
        } else if (valueType == SV_FIXED_STRING) {
            resultWord = static_cast<int32_t>(fixedText.size());
        } else if (valueType == SV_TEXT) {
            const void* zero = std::memchr(data, 0, length);
            resultWord = static_cast<int32_t>(zero ? static_cast<const uint8_t*>(zero) - data : length);
        } else {
            resultWord = 0;
        }
        if (keepRows)
            AppendRow(resultWord, t);
        break;
    case SF_MIN:
        // The first value is always taken, so that a first value of
        // 2,147,483,647 gets its time too.
        if (count == 1 || word < smallest) {
            smallest = word;
            first = last = t;
        }
        resultWord = smallest;
        break;
    case SF_MAX:
        if (count == 1 || word > largest) {
            largest = word;
            first = last = t;
        }
        resultWord = largest;
        break;
    case SF_AVERAGE:
    case SF_SUM:
        sum += word;
        averageCount += 1;
        resultWord = FloatWord(code == SF_SUM ? sum : sum / averageCount);
        if (count == 1) {
            first = last = t;
        } else {
            first = std::min(first, t);
            last = std::max(last, t);
        }
        break;
    case SF_SQUARE:
        resultWord = FloatWord(static_cast<double>(word) * word);
        first = last = t;
        if (keepRows)
            AppendRow(resultWord, t);
        break;
    case SF_ROOT:
        resultWord = word > 0 ? FloatWord(std::sqrt(static_cast<double>(word))) : FloatWord(0.0);
        first = last = t;
        if (keepRows)
            AppendRow(resultWord, t);
        break;
    case SF_TOPMAX:
    case SF_TOPMIN:
        AddToTop(word, t);
        break;
    case SF_FIRST:
        AddToFirst(word, data, length, t);
        break;
    case SF_LAST:
        AddToLast(word, data, length, t);
        return KeyIsBytes(valueType) ? WordOfBytes(keyBytes) : keyWord;
    case SF_COUNTRATE:
        AddRate(word, data, length, static_cast<uint32_t>(t));
        break;
    default:
        break;
    }
    return resultIsBytes ? WordOfBytes(resultBytes) : resultWord;
}

SummaryFunction::SummaryFunction() : m_state(std::make_unique<State>()) {}
SummaryFunction::~SummaryFunction() = default;
SummaryFunction::SummaryFunction(SummaryFunction&&) noexcept = default;
SummaryFunction& SummaryFunction::operator=(SummaryFunction&&) noexcept = default;

bool SummaryFunction::Setup(const std::string& name, int32_t valueType,
                            const std::vector<TypedValue>& parameters, const std::string& basePath,
                            bool keepRows, const std::string& fixedText)
{
    if (!m_state)
        m_state = std::make_unique<State>();
    State& s = *m_state;
    s.Reset();
    s.code = SF_NONE;
    s.valueType = -1;
    s.name = name;
    const SummaryFunctionKind code = SummaryFunctionCode(name);
    if (!SummaryFunctionApplies(code, valueType))
        return false;
    if (code > SF_ROOT) {
        if (SummaryFunctionCheckParameters(code, parameters) != 0)
            return false;
        if (code == SF_COUNTRATE) {
            s.fieldValue = parameters[0].ToString();
            s.frame = static_cast<uint32_t>(parameters[1].GetInt());
            s.step = static_cast<uint32_t>(parameters[2].GetInt());
        } else if (code >= SF_TOPMAX && code <= SF_LAST) {
            s.items = parameters[0].GetInt();
        } else {
            return false;
        }
    }
    s.code = code;
    s.valueType = valueType;
    s.basePath = basePath;
    s.keepRows = keepRows;
    s.fixedText = fixedText;
    return true;
}

namespace {

// Counts into `shard` the keys of `count` records (W words at `offsets`, the
// time at `timeOffset`) that belong to shard `part` of `parts`, a group at a
// time: the slots of a group are asked for before the first of them is used.
template <size_t W, class Table>
void CountShardRecords(typename Table::Shard& shard, const uint8_t* records, size_t count, size_t stride,
                       size_t timeOffset, const size_t* offsets, size_t part, size_t parts)
{
    constexpr size_t kGroup = 16;
    uint8_t keys[kGroup][4 * W];
    uint64_t hashes[kGroup];
    int32_t times[kGroup];
    const uint8_t* record = records;
    const uint8_t* const end = records + count * stride;
    while (record != end) {
        shard.Reserve(kGroup);
        size_t n = 0;
        for (; n < kGroup && record != end; record += stride) {
            if constexpr (W == 1) {
                // A single field is a number: its key is the word itself.
                const int32_t word = LoadLE32(record + offsets[0]);
                std::memcpy(keys[n], &word, 4);
            } else {
                for (size_t f = 0; f < W; ++f)
                    std::memcpy(keys[n] + 4 * f, record + offsets[f], 4);
            }
            const uint64_t h = Table::Hash(keys[n]);
            if (parts > 1 && Table::ShardOf(h, parts) != part)
                continue;
            hashes[n] = h;
            times[n] = LoadLE32(record + timeOffset);
            shard.Prefetch(h);
            ++n;
        }
        for (size_t i = 0; i < n; ++i)
            shard.AddHashed(keys[i], hashes[i], times[i]);
    }
}

// From this many records a sharded table is fed by partitioning them first,
// rather than by every thread reading every record for the keys of its shard.
constexpr size_t kPartitionFrom = size_t{1} << 16;

// Counts the keys of `count` records into the `parts` shards of `table` on
// `parts` threads in two steps: each thread copies the key and time bytes of
// its own slice of the records into one list per shard, then each thread
// counts the lists of its shard. A cell's count, first and last time do not
// depend on the order its keys come in.
template <size_t W, class Table>
void PartitionRecords(Table& table, const uint8_t* records, size_t count, size_t stride, size_t timeOffset,
                      const size_t* offsets, size_t parts)
{
    constexpr size_t kEntry = 4 * W + 4;  // the key words as in the record, then the time
    std::vector<BigArray<uint8_t>>& lists = table.PartitionLists(parts * parts);  // [slice * parts + shard]
    // List i holds bytes [Start(i), ends[i]) of lists[i]. The lists a thread
    // fills at once start at different offsets within their pages, so that
    // their ends do not compete for the same sets of the processor's cache.
    auto start = [](size_t list) { return 64 * ((7 * list) % 61); };
    std::vector<size_t> ends(parts * parts, 0);
    auto split = [&](size_t slice) {
        const size_t from = count * slice / parts, to = count * (slice + 1) / parts;
        BigArray<uint8_t>* mine = &lists[slice * parts];
        const size_t expected = ((to - from) / parts + (to - from) / (4 * parts) + 16) * kEntry;
        std::vector<size_t> used(parts);
        for (size_t s = 0; s < parts; ++s) {
            used[s] = start(slice * parts + s);
            if (mine[s].size() < used[s] + expected)
                mine[s].Reset(used[s] + expected);
        }
        uint8_t key[4 * W];
        for (const uint8_t* record = records + from * stride; record != records + to * stride; record += stride) {
            if constexpr (W == 1) {
                const int32_t word = LoadLE32(record + offsets[0]);
                std::memcpy(key, &word, 4);
            } else {
                for (size_t f = 0; f < W; ++f)
                    std::memcpy(key + 4 * f, record + offsets[f], 4);
            }
            const size_t s = Table::ShardOf(Table::Hash(key), parts);
            if (used[s] + kEntry > mine[s].size())
                mine[s].Grow(mine[s].size() * 2, false);
            uint8_t* entry = mine[s].data() + used[s];
            for (size_t f = 0; f < W; ++f)
                std::memcpy(entry + 4 * f, record + offsets[f], 4);
            std::memcpy(entry + 4 * W, record + timeOffset, 4);
            used[s] += kEntry;
        }
        std::copy(used.begin(), used.end(), ends.begin() + static_cast<std::ptrdiff_t>(slice * parts));
    };
    size_t entryOffsets[W];
    for (size_t f = 0; f < W; ++f)
        entryOffsets[f] = 4 * f;
    auto count_ = [&](size_t part) {
        for (size_t slice = 0; slice < parts; ++slice) {
            const size_t list = slice * parts + part;
            CountShardRecords<W, Table>(table.ShardAt(part), lists[list].data() + start(list),
                                        (ends[list] - start(list)) / kEntry, kEntry, 4 * W, entryOffsets, 0, 1);
        }
    };
    for (auto step : {0, 1}) {
        std::vector<std::jthread> helpers;
        for (size_t w = 1; w < parts; ++w)
            helpers.emplace_back([&, w, step] { step == 0 ? split(w) : count_(w); });
        step == 0 ? split(0) : count_(0);
    }
}

// Records of a slice between two looks at the size of the shard it is
// counted into, in SliceRecordsApart.
constexpr size_t kApartStep = size_t{1} << 14;
// Keys up to which a table counted on several threads stays one shard.
constexpr size_t kShardFrom = size_t{1} << 14;

// Counts `count` records split into `threads` slices, each into a shard of
// its own on a thread of its own, and adds those shards to `into`. A slice
// stops once its shard holds more than `limit` keys; the records it left
// (from, count) are added to `left`.
template <size_t W, class Table>
void SliceRecordsApart(typename Table::Shard& into, const uint8_t* records, size_t count, size_t stride,
                       size_t timeOffset, const size_t* offsets, unsigned threads, size_t limit,
                       std::vector<std::pair<size_t, size_t>>& left)
{
    std::vector<typename Table::Shard> shards(threads);
    std::vector<size_t> ends(threads);
    auto work = [&](size_t slice) {
        const size_t from = count * slice / threads, to = count * (slice + 1) / threads;
        size_t at = from;
        while (at < to && shards[slice].Size() <= limit) {
            const size_t n = std::min(kApartStep, to - at);
            CountShardRecords<W, Table>(shards[slice], records + at * stride, n, stride, timeOffset, offsets, 0, 1);
            at += n;
        }
        ends[slice] = at;
    };
    {
        std::vector<std::jthread> helpers;
        for (size_t w = 1; w < threads; ++w)
            helpers.emplace_back(work, w);
        work(0);
    }
    for (size_t slice = 0; slice < threads; ++slice) {
        into.AddShard(shards[slice]);
        const size_t to = count * (slice + 1) / threads;
        if (ends[slice] < to)
            left.emplace_back(ends[slice], to - ends[slice]);
    }
}

// Counts the keys of `count` records into the shards of `table` with up to
// `threads` threads, one shard each.
template <size_t W, class Table>
void HashRecords(Table& table, const uint8_t* records, size_t count, size_t stride, size_t timeOffset,
                 const size_t* offsets, unsigned threads)
{
    // Keys that fit in a core's cache are counted by each thread in a table
    // of its own over a slice of the records, the tables added up after; the
    // table is split over the threads only once it holds more keys.
    constexpr size_t kProbe = size_t{1} << 16;  // records counted between two looks at the table's size
    size_t done = 0;
    if (threads > 1 && table.Shards() == 1) {
        if (table.Size() <= kShardFrom && count >= kApartStep * threads) {
            std::vector<std::pair<size_t, size_t>> left;
            SliceRecordsApart<W, Table>(table.ShardAt(0), records, count, stride, timeOffset, offsets, threads,
                                        kShardFrom, left);
            // A slice left records only when its keys outgrew the limit: the
            // table now holds more keys, and is split for the rest.
            for (const auto& [from, n] : left)
                HashRecords<W>(table, records + from * stride, n, stride, timeOffset, offsets, threads);
            return;
        }
        while (done < count && table.Size() <= kShardFrom) {
            const size_t n = std::min(kProbe, count - done);
            CountShardRecords<W, Table>(table.ShardAt(0), records + done * stride, n, stride, timeOffset, offsets, 0, 1);
            done += n;
        }
        if (table.Size() > kShardFrom)
            table.Reshard(threads);
    }
    const size_t parts = table.Shards();
    const size_t workers = std::min<size_t>(std::max(1u, threads), parts);
    if (workers > 1 && parts == workers && count - done >= kPartitionFrom) {
        PartitionRecords<W, Table>(table, records + done * stride, count - done, stride, timeOffset, offsets,
                                   workers);
        return;
    }
    auto work = [&](size_t first) {
        for (size_t part = first; part < parts; part += workers)
            CountShardRecords<W, Table>(table.ShardAt(part), records + done * stride, count - done, stride,
                                        timeOffset, offsets, part, parts);
    };
    if (done < count) {
        std::vector<std::jthread> helpers;
        for (size_t w = 1; w < workers; ++w)
            helpers.emplace_back(work, w);
        work(0);
    }
}

// Counts the keys of `count` records into `table` with up to `threads`
// threads; the bytes of the last record's key go to `lastKey`. Returns that
// key's count, or -1 when it is not known yet (the table is counting by
// sorting: Table::CountOf finds it when asked).
template <size_t W, class Table>
int32_t CountRecords(Table& table, const uint8_t* records, size_t count, size_t stride, size_t timeOffset,
                     const size_t* offsets, unsigned threads, uint8_t* lastKey, int64_t expectedRecords = 0)
{
    size_t done = 0;
    if constexpr (W > 1) {
        // Keys of several fields count by sorting when, after the first
        // records, nearly half of the records brought a key of their own.
        constexpr size_t kDecideAt = size_t{1} << 20;
        // A table that starts empty counts its first records by sorting;
        // once it has seen enough of them, their rows are summed, and the
        // keys go to hash tables when they are few.
        if (threads > 1 && !table.Sorting() && table.Seen() == 0 && table.Size() == 0)
            table.StartSorting(threads);
        if (table.Sorting() && table.Seen() < kDecideAt) {
            done = std::min(count, kDecideAt - table.Seen());
            table.AppendRecords(records, done, stride, timeOffset, offsets, threads);
            table.AddSeen(done);
            if (table.Seen() >= kDecideAt)
                table.Decide(expectedRecords);
        }
        if (threads > 1 && !table.Sorting() && table.Seen() < kDecideAt) {
            done = std::min(count, kDecideAt - table.Seen());
            HashRecords<W>(table, records, done, stride, timeOffset, offsets, threads);
            table.AddSeen(done);
            if (table.Seen() >= kDecideAt && table.Size() * 2 > table.Seen())
                table.EnterSorting(threads);
        }
        if (table.Sorting() && done < count) {
            table.AppendRecords(records + done * stride, count - done, stride, timeOffset, offsets, threads);
            table.AddSeen(count - done);
            done = count;
        }
    }
    if (done < count) {
        HashRecords<W>(table, records + done * stride, count - done, stride, timeOffset, offsets, threads);
        table.AddSeen(count - done);
    }
    const uint8_t* last = records + (count - 1) * stride;
    if constexpr (W == 1) {
        const int32_t word = LoadLE32(last + offsets[0]);
        std::memcpy(lastKey, &word, 4);
    } else {
        for (size_t f = 0; f < W; ++f)
            std::memcpy(lastKey + 4 * f, last + offsets[f], 4);
    }
    if (table.Sorting())
        return -1;
    return table.CountOf(lastKey);
}

// Single-field keys from 0 to kDenseKeys - 1 (dictionary ids, small numbers)
// that CountReadRecords counts in cells indexed by the key.
constexpr size_t kDenseKeys = 1024;

// Counts the single-word keys of `count` records (at `offset`, the time at
// `timeOffset`) into `shard`, those below kDenseKeys into `dense` instead.
template <class Shard>
void CountWordRecords(Shard& shard, CountCell* dense, const uint8_t* records, size_t count, size_t stride,
                      size_t timeOffset, size_t offset)
{
    constexpr size_t kGroup = 16;
    uint8_t keys[kGroup][4];
    uint64_t hashes[kGroup];
    int32_t times[kGroup];
    const uint8_t* record = records;
    const uint8_t* const end = records + count * stride;
    while (record != end) {
        size_t n = 0;
        for (; n < kGroup && record != end; record += stride) {
            const int32_t word = LoadLE32(record + offset);
            const int32_t t = LoadLE32(record + timeOffset);
            if (static_cast<uint32_t>(word) < kDenseKeys) {
                dense[word].Add(t);
                continue;
            }
            std::memcpy(keys[n], &word, 4);
            hashes[n] = Shard::Hash(keys[n]);
            times[n] = t;
            shard.Prefetch(hashes[n]);
            ++n;
        }
        if (n == 0)
            continue;
        shard.Reserve(n);
        for (size_t i = 0; i < n; ++i)
            shard.AddHashed(keys[i], hashes[i], times[i]);
    }
}

// Counts the single-word keys of up to `count` records that `read` gives on
// demand into the one shard of `table`, which holds few keys: each of
// `threads` threads reads a slice of them a small chunk at a time and counts
// it into cells of its own while the chunk is in its cache; the cells are
// added to the table after. Once a slice holds more than kShardFrom keys in
// its hash table, every slice stops after its chunk. The records counted are
// those before the first that a slice did not count (a short read, or a
// stop): the cells of later slices are dropped. The last counted record's key
// goes to `lastKey`; `outgrew` tells whether the slices stopped for their
// keys. Returns the records counted, or -1 when the table does not count this
// way now (nothing is read then).
template <class Table>
int64_t CountReadWords(Table& table, const SummaryFunction::RecordReader& read, size_t count, size_t stride,
                       size_t timeOffset, size_t offset, unsigned threads, uint8_t* lastKey, bool& outgrew)
{
    if (threads < 2 || table.Sorting() || table.Shards() != 1 || table.Size() > kShardFrom ||
        count < kApartStep * threads)
        return -1;
    constexpr size_t kChunkBytes = size_t{96} << 10;
    const size_t perChunk = std::max<size_t>(1, kChunkBytes / stride);
    using Shard = typename Table::Shard;
    struct Slice {
        Shard shard;
        std::vector<CountCell> dense = std::vector<CountCell>(kDenseKeys);  // keys below kDenseKeys
        size_t counted = 0;
        int32_t last = 0;
    };
    std::vector<Slice> slices(threads);
    std::atomic<bool> outgrown{false};
    auto work = [&](size_t s) {
        const size_t from = count * s / threads, to = count * (s + 1) / threads;
        Slice& slice = slices[s];
        std::unique_ptr<uint8_t[]> chunk(new uint8_t[perChunk * stride]);
        size_t at = from;
        while (at < to && (at == from || !outgrown.load(std::memory_order_relaxed))) {
            const size_t want = std::min(perChunk, to - at);
            const size_t got = std::min(want, read(at, want * stride, chunk.get()) / stride);
            if (got > 0) {
                CountWordRecords(slice.shard, slice.dense.data(), chunk.get(), got, stride, timeOffset, offset);
                slice.last = LoadLE32(chunk.get() + (got - 1) * stride + offset);
            }
            at += got;
            if (got < want)
                break;
            // Keys too many to count apart stop every slice.
            if (slice.shard.Size() > kShardFrom)
                outgrown.store(true, std::memory_order_relaxed);
        }
        slice.counted = at - from;
    };
    {
        std::vector<std::jthread> helpers;
        for (size_t w = 1; w < threads; ++w)
            helpers.emplace_back(work, w);
        work(0);
    }
    size_t total = 0;
    Shard& shard = table.ShardAt(0);
    for (size_t s = 0; s < threads; ++s) {
        const Slice& slice = slices[s];
        shard.AddShard(slice.shard);
        for (size_t k = 0; k < kDenseKeys; ++k) {
            if (slice.dense[k].count == 0)
                continue;
            const auto word = static_cast<int32_t>(k);
            uint8_t key[4];
            std::memcpy(key, &word, 4);
            shard.Reserve(1);
            shard.AddCell(key, Shard::Hash(key), slice.dense[k]);
        }
        if (slice.counted > 0)
            std::memcpy(lastKey, &slice.last, 4);
        total += slice.counted;
        if (slice.counted < count * (s + 1) / threads - count * s / threads)
            break;
    }
    table.AddSeen(total);
    outgrew = outgrown.load(std::memory_order_relaxed);
    return static_cast<int64_t>(total);
}

}  // namespace

int64_t SummaryFunction::State::AddCountReadRecords(const RecordReader& read, size_t n, size_t stride,
                                                    size_t timeOffset, const size_t* offsets, size_t fields,
                                                    unsigned threads)
{
    // Keys once too many to count apart are counted the other ways from then
    // on. Keys of several fields keep their own ways (sorting first, on
    // several threads).
    if (code != SF_COUNT || n == 0 || outgrew || fields != 1 || valueType == SV_TEXT ||
        valueType == SV_BYTE_KEY || valueType == SV_FIXED_STRING)
        return -1;
    uint8_t last[4];
    const int64_t counted = CountReadWords(numbers, read, n, stride, timeOffset, offsets[0], threads, last, outgrew);
    if (counted > 0) {
        std::memcpy(&keyWord, last, 4);
        resultWord = numbers.CountOf(last);
        resultPending = false;
        count += counted;
        serial += static_cast<uint64_t>(counted);
    }
    return counted;
}

bool SummaryFunction::State::AddCountRecords(const uint8_t* records, size_t n, size_t stride, size_t timeOffset,
                                             const size_t* offsets, size_t fields, unsigned threads)
{
    if (code != SF_COUNT || n == 0)
        return false;
    uint8_t last[16];
    int32_t result = 0;
    if (fields == 1 && valueType != SV_TEXT && valueType != SV_BYTE_KEY && valueType != SV_FIXED_STRING) {
        result = CountRecords<1>(numbers, records, n, stride, timeOffset, offsets, threads, last);
        std::memcpy(&keyWord, last, 4);
    } else if (valueType == SV_BYTE_KEY && fields >= 2 && fields <= 4 && !mixed) {
        const size_t length = 4 * fields;
        if (keys.Size() == 0 && keys.KeyLength() != length)
            keys.SetKeyLength(length);
        if (keys.KeyLength() != length)
            return false;
        if (fields == 2)
            result = CountRecords<2>(keys.Two(), records, n, stride, timeOffset, offsets, threads, last, expectedRecords);
        else if (fields == 3)
            result = CountRecords<3>(keys.Three(), records, n, stride, timeOffset, offsets, threads, last, expectedRecords);
        else
            result = CountRecords<4>(keys.Four(), records, n, stride, timeOffset, offsets, threads, last, expectedRecords);
        keyBytes.assign(reinterpret_cast<const char*>(last), length);
    } else {
        return false;
    }
    count += static_cast<int64_t>(n);
    serial += n;
    resultWord = result;
    resultPending = result < 0;
    return true;
}

bool SummaryCountKeepsSorting(uint64_t sampled, uint64_t duplicates, int64_t expectedRecords)
{
    duplicates = std::min(duplicates, sampled);
    if (expectedRecords <= 0)
        return (sampled - duplicates) * 4 >= sampled * 3;
    if (duplicates == 0)
        return true;
    // Keys drawn evenly from K keys repeat in n draws about n^2 / (2 K)
    // times; N draws then bring K (1 - e^(-N/K)) different keys.
    const double n = static_cast<double>(sampled);
    const double records = std::max(n, static_cast<double>(expectedRecords));
    const double keySpace = n * n / (2.0 * static_cast<double>(duplicates));
    const double keys = -keySpace * std::expm1(-records / keySpace);
    return keys >= 0.75 * records;
}

namespace {
// Keys from which COUNT's table (16 bytes and more a key, at most seven
// slots in ten used: from 256 MB on) is so far beyond one core's caches that
// several threads, each holding a share of it, pay for their setting up,
// their partitions and their memory. Measured with up to 10 M keys over up
// to 100 M records, at 8 and at 2 cores, one thread was never slower.
constexpr double kThreadsFromKeys = double(uint64_t{1} << 24);
}  // namespace

bool SummaryCountGainsFromThreads(uint64_t sampled, uint64_t keys, int64_t expectedRecords)
{
    keys = std::min(keys, sampled);
    if (keys >= kThreadsFromKeys)
        return true;
    if (sampled == 0 || expectedRecords <= static_cast<int64_t>(sampled))
        return false;
    const uint64_t duplicates = sampled - keys;
    if (duplicates == 0)
        return static_cast<double>(expectedRecords) >= kThreadsFromKeys;
    // As in SummaryCountKeepsSorting: keys drawn evenly from a key space the
    // sample's repeats size.
    const double n = static_cast<double>(sampled);
    const double keySpace = n * n / (2.0 * static_cast<double>(duplicates));
    const double expected = -keySpace * std::expm1(-static_cast<double>(expectedRecords) / keySpace);
    return expected >= kThreadsFromKeys;
}

unsigned SummaryFunction::CountThreads(unsigned available) const
{
    if (!m_state || m_state->code != SF_COUNT || available < 2)
        return 1;
    const State& s = *m_state;
    uint64_t keys = 0;
    if (s.valueType == SV_BYTE_KEY && !s.mixed && s.keys.KeyLength() >= 8 && s.keys.KeyLength() <= 16)
        keys = s.keys.Size();
    else if (s.valueType != SV_TEXT && s.valueType != SV_BYTE_KEY && s.valueType != SV_FIXED_STRING)
        keys = s.numbers.Size();
    else
        return 1;
    return SummaryCountGainsFromThreads(static_cast<uint64_t>(std::max<int64_t>(0, s.count)), keys,
                                        s.expectedRecords)
               ? available
               : 1;
}

void SummaryFunction::SetExpectedRecords(int64_t records)
{
    if (!m_state)
        m_state = std::make_unique<State>();
    m_state->expectedRecords = std::max<int64_t>(0, records);
}

void SummaryFunction::AddRecords(const void* records, size_t count, size_t stride, size_t timeOffset,
                                 const size_t* offsets, size_t fields, unsigned threads)
{
    if (!m_state || records == nullptr || count == 0 || fields == 0)
        return;
    const auto* base = static_cast<const uint8_t*>(records);
    if (m_state->AddCountRecords(base, count, stride, timeOffset, offsets, fields, threads))
        return;
    std::vector<uint8_t> key(4 * fields);
    for (size_t r = 0; r < count; ++r) {
        const uint8_t* record = base + r * stride;
        const int32_t time = LoadLE32(record + timeOffset);
        if (fields == 1) {
            AddValue(LoadLE32(record + offsets[0]), time);
        } else {
            for (size_t f = 0; f < fields; ++f)
                std::memcpy(key.data() + 4 * f, record + offsets[f], 4);
            AddValue(key.data(), static_cast<int32_t>(key.size()), time);
        }
    }
}

int64_t SummaryFunction::AddReadRecords(const RecordReader& read, size_t count, size_t stride, size_t timeOffset,
                                        const size_t* offsets, size_t fields, unsigned threads)
{
    if (!m_state || !read || count == 0 || fields == 0)
        return -1;
    return m_state->AddCountReadRecords(read, count, stride, timeOffset, offsets, fields, threads);
}

int32_t SummaryFunction::AddValue(int32_t value, int32_t time)
{
    if (!m_state)
        return 0;
    uint8_t bytes[4];
    StoreLE32(bytes, static_cast<uint32_t>(value));
    return m_state->Add(value, bytes, 4, time);
}

int32_t SummaryFunction::AddValue(const void* value, int32_t length, int32_t time)
{
    if (!m_state)
        return 0;
    const auto* data = static_cast<const uint8_t*>(value);
    if (KeyIsBytes(m_state->valueType)) {
        if (data == nullptr || length < 0)
            length = 0;
        static const uint8_t none = 0;
        return m_state->Add(0, data ? data : &none, static_cast<size_t>(length), time);
    }
    int32_t word = 0;
    if (data != nullptr)
        std::memcpy(&word, data, sizeof word);
    return AddValue(word, time);
}

int32_t SummaryFunction::GetResult() const
{
    if (!m_state)
        return 0;
    State& s = *m_state;
    if (s.resultPending) {
        const auto* key = reinterpret_cast<const uint8_t*>(s.keyBytes.data());
        switch (s.keyBytes.size()) {
        case 8: s.resultWord = s.keys.Two().CountOf(key); break;
        case 12: s.resultWord = s.keys.Three().CountOf(key); break;
        case 16: s.resultWord = s.keys.Four().CountOf(key); break;
        default: break;
        }
        s.resultPending = false;
    }
    return s.resultIsBytes ? WordOfBytes(s.resultBytes) : s.resultWord;
}

bool SummaryFunction::WriteResults(std::FILE* file) const
{
    if (!m_state || m_state->code == SF_NONE || file == nullptr)
        return false;
    const State& s = *m_state;
    RowWriter out(file);
    switch (s.code) {
    case SF_VALUE:
    case SF_LENGTH:
    case SF_SQUARE:
    case SF_ROOT:
    case SF_MIN:
    case SF_MAX:
    case SF_AVERAGE:
    case SF_SUM:
        if (s.count == 0)
            return false;
        if (s.keepRows && SummaryFunctionIsPerKey(s.code)) {
            s.rows.WriteTo(out);
        } else {
            if (SummaryFunctionIsPerKey(s.code))
                s.PutKey(out, s.keyWord, s.keyBytes);
            else
                out.Put32(static_cast<int32_t>(s.count));
            out.Put32(SummaryFunctionHasValue(s.code) ? s.resultWord : 1);
            out.Put32(s.first);
            out.Put32(s.last);
        }
        break;
    case SF_COUNT:
        if (s.mixed) {
            for (const auto& [key, cell] : s.mixedKeys)
                PutKeyCell(out, key, cell);
        } else if (s.valueType == SV_BYTE_KEY) {
            s.keys.Write(out);
        } else if (s.valueType == SV_TEXT) {
            s.bytes.Write(out);
        } else {
            s.numbers.Write(out);
        }
        break;
    case SF_TOPMAX:
    case SF_TOPMIN: {
        const bool max = s.code == SF_TOPMAX;
        std::vector<const KeptRow*> order;
        order.reserve(s.kept.size());
        for (const KeptRow& row : s.kept)
            order.push_back(&row);
        std::sort(order.begin(), order.end(), [max](const KeptRow* a, const KeptRow* b) {
            if (a->key != b->key)
                return max ? a->key > b->key : a->key < b->key;
            return a->serial < b->serial;
        });
        for (const KeptRow* row : order)
            out.Row(row->key, row->key, row->time, row->time);
        break;
    }
    case SF_FIRST:
    case SF_LAST:
        for (size_t i = 0; i < s.kept.size(); ++i) {
            const KeptRow& row = s.kept[(s.ringHead + i) % s.kept.size()];
            s.PutKey(out, row.key, row.bytes);
            out.Put32(1);
            out.Put32(row.time);
            out.Put32(row.time);
        }
        break;
    case SF_COUNTRATE: {
        for (const FrameRow& frame : s.frames)
            for (uint64_t r = 0; r < frame.repeat && out.Ok(); ++r)
                out.Row(-1, frame.count, frame.first, frame.last);
        // The open frame, with the pending events that belong to it.
        if (s.frameStart != 0) {
            int32_t openCount = s.frameCount;
            uint32_t openFirst = s.frameFirst;
            const uint64_t stepEnd = uint64_t{s.frameStart} + s.step;
            for (uint32_t p : s.pending) {
                if (p < stepEnd) {
                    ++openCount;
                    if (p < openFirst)
                        openFirst = p;
                }
            }
            if (openCount > 0)
                out.Row(-1, openCount, static_cast<int32_t>(openFirst), static_cast<int32_t>(s.frameLast));
        }
        break;
    }
    default:
        return false;
    }
    return out.Flush();
}

SummaryFunctionKind SummaryFunction::GetCode() const { return m_state ? m_state->code : SF_NONE; }

const std::string& SummaryFunction::GetName() const
{
    static const std::string empty;
    return m_state ? m_state->name : empty;
}

int32_t SummaryFunction::GetValueType() const { return m_state ? m_state->valueType : -1; }

int64_t SummaryFunction::GetValueCount() const { return m_state ? m_state->count : 0; }

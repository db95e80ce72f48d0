#pragma once
// The value dictionary of one text slot of a capture: gives each distinct text
// a small id (1, 2, 3 ... in order of first appearance; 0 means no value).
// Two files, <base>.idx and <base>.str, that readers open after the run:
//
// <base>.str  the texts, each one unsigned length byte L (1 to 255) and L bytes,
//             in order of first appearance; a record's offset is its byte
//             position. A text longer than 255 bytes, or one holding a
//             control byte that cuts a value (isCuttingControl: the capture
//             hands over a value the split cut there with that byte and what
//             a person reads on after it), is kept as what comes before that
//             byte, at most its first 238 bytes (fewer where a UTF-8
//             character would be split), the mark "…" (U+2026, 3 bytes) and
//             a digest of the whole text ("[" 12 hex digits "]"): the mark
//             shows wherever the text is shown that it was cut, the digest
//             keeps texts that differ anywhere apart. Files written before
//             the digest hold such texts with the mark alone; they read as
//             they are.
// <base>.cut  only once a text was kept cut: the value each such text stands
//             for, so that a rule can be decided on the whole value (the
//             text before the control byte that cut it, at most
//             kMaxValueLength bytes); little-endian records {int32 id,
//             uint16 L} and L bytes, in the order the ids were given.
//             Captures written before it have none; their cut texts read as
//             they are kept.
// <base>.idx  little-endian entries of 8 bytes {int32 a, int32 b}:
//               entry 0          a = 0, b = the size of the file in bytes
//               entry[id].a      the id's position (1 ..) in sorted order
//               entry[p].b       the .str offset of the text at sorted position p
//             all other words 0. The file is 65,536 bytes at creation and grows
//             by 65,536 whenever an insertion finds it full (ids + 1 = size / 8),
//             also when the text turns out to be known already.
// Sorted order: bytewise as unsigned bytes over the shorter length; a prefix
// sorts before the longer text. Text of an id: record at entry[entry[id].a].b.
//
// The dictionary is built in memory (a hash table text -> id and the texts in
// the order of their ids) and the files are written from it by Sync and Close,
// so an insertion costs one hash look-up whatever the number of texts. The
// bytes are exactly those of a dictionary kept sorted on disk at every step.
// Offsets are 32-bit: a dictionary refuses a text (id 0) that would end beyond
// 2^31 - 1 bytes of ".str", as it refuses to grow ".idx" beyond that size.
//
// Not thread-safe: one writer (the run's thread).

#include "common/platform/LargePages.h"
#include "console/results/TextCut.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace dictionary_detail {

// Asks for the cache line at `at`. GCC 12 drops a __builtin_prefetch whose
// address takes two reads in a row (an index read from memory, then what it
// indexes) as dead code; this one stays.
inline void PrefetchLine(const void* at)
{
#if defined(__x86_64__)
    asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(at)));
#else
    __builtin_prefetch(at);
#endif
}

// Memory for the arrays that grow with a dictionary, never more than `limit`
// bytes. Small, it comes from malloc and grows by realloc (the C library
// grows a large block by remapping its pages instead of copying them). Past
// kReserveFrom bytes it moves once into address space reserved for the
// limit, in huge pages where the system has them: it then grows in place,
// and its fresh memory costs a fault per huge page, not per page (a fault is
// dear, on a virtual machine far more than the bytes it brings); without
// such a reservation it stays with realloc.
class GrowingBytes {
public:
    static constexpr size_t kReserveFrom = size_t{4} << 20;

    explicit GrowingBytes(size_t limit) : m_limit(limit) {}
    ~GrowingBytes() { Release(); }
    GrowingBytes(const GrowingBytes&) = delete;
    GrowingBytes& operator=(const GrowingBytes&) = delete;

    unsigned char* Data() const { return m_data; }
    size_t Capacity() const { return m_capacity; }
    // Makes the memory at least `bytes` long (at least doubling it when it
    // grows), keeping what it holds. Throws std::bad_alloc when it cannot
    // (nothing changes then).
    void Reserve(size_t bytes)
    {
        if (bytes > m_capacity)
            Grow(bytes);
    }
    // Gives the memory back.
    void Release();

private:
    void Grow(size_t bytes);
    bool MoveToReservation(size_t capacity);
    const size_t m_limit;
    unsigned char* m_data = nullptr;
    size_t m_capacity = 0;
    size_t m_reserved = 0;   // bytes of the reservation m_data starts; 0: from malloc
};

// A growing array of plain values in GrowingBytes (appending only), of at
// most MaxElements elements.
template <class T, size_t MaxElements>
class GrowingArray {
public:
    static_assert(std::is_trivially_copyable_v<T>);
    T* data() { return reinterpret_cast<T*>(m_bytes.Data()); }
    const T* data() const { return reinterpret_cast<const T*>(m_bytes.Data()); }
    size_t size() const { return m_size; }
    size_t capacity() const { return m_bytes.Capacity() / sizeof(T); }
    const T& operator[](size_t i) const { return data()[i]; }
    // Room for `size` elements. Throws std::bad_alloc (nothing changes then).
    void reserve(size_t size) { m_bytes.Reserve(size * sizeof(T)); }
    // Appends within the room reserved.
    void push_back(const T& value) { data()[m_size++] = value; }
    void append(const T* values, size_t count)
    {
        std::memcpy(data() + m_size, values, count * sizeof(T));
        m_size += count;
    }
    // Gives the memory back; empty then.
    void clear()
    {
        m_bytes.Release();
        m_size = 0;
    }

private:
    GrowingBytes m_bytes{MaxElements * sizeof(T)};
    size_t m_size = 0;
};

// Open-addressing table of ids keyed by a 32-bit hash that the caller makes:
// 8 bytes an entry, the id and its key's hash, so that a look-up compares keys
// only where the hashes agree, and the table (at most half full, and every
// page of it, grown or new, costs a fault on first touch) stays small. A
// table of a huge page or more is mapped in huge pages where the system has
// them, so that each doubling of a large dictionary's table faults in a few
// huge pages rather than thousands of small ones. Ids are never removed.
class IdTable {
public:
    IdTable();

    // Finds the id whose key matches; 0 when none. `matches(id)` compares the
    // caller's key with that of the id.
    template <class Matches>
    uint32_t Find(uint32_t hash, Matches&& matches) const
    {
        for (uint32_t i = hash & m_mask;; i = (i + 1) & m_mask) {
            const Slot& s = m_slots.data()[i];
            if (s.id == 0)
                return 0;
            if (s.hash == hash && matches(s.id))
                return s.id;
        }
    }
    // Fetches the table memory a look-up of `hash` starts at into the cache.
    void Prefetch(uint32_t hash) const { __builtin_prefetch(m_slots.data() + (hash & m_mask)); }
    // The id of the first entry a look-up of `hash` meets when that entry has
    // the hash (most likely the key's own), else 0. Reads the table: it waits
    // for the memory that Prefetch only asks for.
    uint32_t FirstCandidate(uint32_t hash) const
    {
        const Slot s = m_slots.data()[hash & m_mask];
        return s.hash == hash ? s.id : 0;
    }
    // Adds an id known to be absent. May throw std::bad_alloc (nothing changes then).
    void Add(uint32_t hash, uint32_t id);
    size_t MemoryBytes() const { return m_slots.size() * sizeof(Slot); }

private:
    struct Slot {
        uint32_t id;
        uint32_t hash;
    };
    static void Place(Slot* slots, uint32_t mask, Slot slot);

    // Zero, as empty slots are: from the heap, or mapped when they fill a huge page.
    large_pages::Buffer<Slot> m_slots;
    uint32_t m_mask = 0;
    size_t m_used = 0;
};

// Makes room for `size` elements, at least doubling the capacity when it grows,
// so that appending one by one stays linear. May throw std::bad_alloc.
template <class Vector>
void ReserveGeometric(Vector& v, size_t size)
{
    if (v.capacity() < size)
        v.reserve(std::max(size, v.capacity() * 2));
}

uint32_t HashBytes(const char* data, size_t size);
// HashBytes, in the same pass telling whether the bytes hold none that cuts a
// value (isCuttingControl): `plain`.
uint32_t HashPlainBytes(const char* data, size_t size, bool& plain);
uint32_t HashNumber(uint32_t value);

// An insertion that finds the index full (`used` entries of `capacity`)
// grows it by kEntriesPerStep first and marks it `dirty`. False when it
// cannot grow (a simulated failure, or the index at its largest).
bool GrowFullIndex(uint32_t& capacity, bool failGrowth, bool& dirty);
inline bool GrowIndexIfFull(uint64_t used, uint32_t& capacity, bool failGrowth, bool& dirty)
{
    return used != capacity || GrowFullIndex(capacity, failGrowth, dirty);
}

// The position an insertion reports for an id it found: 1 for the first in
// order, `count` for the last, 0 between.
inline int32_t FoundPosition(uint32_t found, uint32_t count, uint32_t firstId, uint32_t lastId)
{
    return found == firstId ? 1 : found == lastId ? static_cast<int32_t>(count) : 0;
}

// Places new id `id` (after `count` ids) against the first and last in order,
// `compareWith(other)` telling whether its key sorts below (< 0), with (0) or
// above (> 0) that of id `other`; the position as FoundPosition gives it.
template <class Compare>
int32_t PlaceNewId(uint32_t id, uint32_t count, uint32_t& firstId, uint32_t& lastId, Compare&& compareWith)
{
    if (count == 0) {
        firstId = lastId = id;
        return 1;
    }
    if (compareWith(lastId) > 0) {
        lastId = id;
        return static_cast<int32_t>(id);
    }
    if (compareWith(firstId) < 0) {
        firstId = id;
        return 1;
    }
    return 0;
}

// Ids in an order, in memory of their own: mapped in huge pages when large
// (the order of a large dictionary is megabytes of fresh memory, written once).
using IdOrder = large_pages::Buffer<uint32_t>;

// The ids 1 .. n of distinct texts in sorted order (bytewise as unsigned
// bytes, a prefix before the longer text): the text of id i is the length
// byte at texts[offsets[i]] and the bytes behind it, `textBytes` bytes in all.
IdOrder TextIdsInOrder(const uint32_t* offsets, size_t ids, const char* texts, size_t textBytes);
inline std::vector<uint32_t> TextIdsInOrder(const std::vector<uint32_t>& offsets, const std::vector<char>& texts)
{
    const IdOrder order =
        TextIdsInOrder(offsets.data(), offsets.empty() ? 0 : offsets.size() - 1, texts.data(), texts.size());
    return {order.data(), order.data() + order.size()};
}
// The ids 1 .. n of distinct numbers in ascending order of numbers[id].
std::vector<uint32_t> NumberIdsInOrder(const std::vector<uint32_t>& numbers);

// Writes a dictionary index of `capacityEntries` entries: entry 0 {0, size},
// entry[order[p - 1]].a = p and entry[p].b = bOfId[order[p - 1]] for p from 1.
bool WriteIndexFile(const std::filesystem::path& path, uint32_t capacityEntries,
                    std::span<const uint32_t> order, const uint32_t* bOfId);

} // namespace dictionary_detail

class StringDictionary {
public:
    static constexpr int32_t kMaxTextLength = 255;
    // A longer text keeps at most this many bytes (fewer where a UTF-8
    // character would be split), then the mark "…" and the digest.
    static constexpr int32_t kCutTextBytes =
        kMaxTextLength - static_cast<int32_t>(kTextCutMark.size() + kCutDigestBytes);
    // The text as the dictionary keeps it: the text itself when it has at
    // most kMaxTextLength bytes and no byte that cuts a value
    // (isCuttingControl); else what comes before that byte, at most
    // kCutTextBytes of it (TextCutPoint), the mark "…" and the digest of the
    // whole text (CutDigestText), made in `buffer`.
    static std::string_view KeyOf(const char* text, int32_t length, std::array<char, kMaxTextLength>& buffer)
    {
        const auto n = static_cast<size_t>(std::max(length, 0));
        const size_t control = FirstCuttingControl(text, n);
        if (control == n && n <= static_cast<size_t>(kMaxTextLength))
            return {text, n};
        const size_t kept = control <= static_cast<size_t>(kCutTextBytes) ? control : TextCutPoint(text, kCutTextBytes);
        const std::string digest = CutDigestText({text, n});
        std::memcpy(buffer.data(), text, kept);
        std::memcpy(buffer.data() + kept, kTextCutMark.data(), kTextCutMark.size());
        std::memcpy(buffer.data() + kept + kTextCutMark.size(), digest.data(), digest.size());
        return {buffer.data(), kept + kTextCutMark.size() + digest.size()};
    }
    static constexpr uint32_t kEntriesPerStep = 8192;   // 65,536 bytes of index

    StringDictionary() = default;
    ~StringDictionary();
    StringDictionary(const StringDictionary&) = delete;
    StringDictionary& operator=(const StringDictionary&) = delete;

    // Creates <idxPath> (65,536 bytes, entry 0 = {0, 65536}) and an empty
    // <strPath>, never over existing files; the whole values of cut texts go
    // to <strPath> with the extension ".cut" (CutValuesPath) once there is one. False, with `error`, when it cannot;
    // a file created before the failure is removed again.
    bool Create(const std::filesystem::path& idxPath, const std::filesystem::path& strPath, std::string* error);

    // The id of the text, added when new: -1 for a length of 0 or less, 0 when
    // the dictionary cannot grow (nothing changes then). `position` (may be
    // null) receives 1 when the text sorts first of all texts so far, the number
    // of texts when it sorts last, and 0 when it sorts between them.
    int32_t Insert(const char* text, int32_t length, int32_t* position);
    // A text's hash as Insert looks it up (of the text as KeyOf keeps it), and
    // whether the text is kept as it is (KeyOf gives the text itself): both
    // found in one pass over the bytes, so that an insertion that is handed
    // them never looks at the bytes for a cut.
    struct Hashed {
        uint32_t hash = 0;
        bool whole = false;
    };
    static Hashed HashText(const char* text, int32_t length)
    {
        const auto n = static_cast<size_t>(std::max(length, 0));
        if (n <= static_cast<size_t>(kMaxTextLength)) [[likely]] {
            bool plain = false;
            const uint32_t hash = dictionary_detail::HashPlainBytes(text, n, plain);
            if (plain) [[likely]]
                return {hash, true};
        }
        std::array<char, kMaxTextLength> buffer;
        const std::string_view key = KeyOf(text, length, buffer);
        return {dictionary_detail::HashBytes(key.data(), key.size()), false};
    }
    // The same as Insert with the text's HashText made beforehand (on another
    // thread, say); anything else gives wrong ids. A text kept as it is is its
    // own key: it is not looked at again.
    int32_t Insert(const char* text, int32_t length, int32_t* position, Hashed hashed)
    {
        if (length <= 0)
            return -1;
        if (hashed.whole) [[likely]]
            return InsertKey({text, static_cast<size_t>(length)}, hashed.hash, text, length, position);
        return InsertCut(text, length, position, hashed.hash);
    }
    // The id of `kept`, a text as a dictionary keeps it (KeyOf), that stands
    // for the whole value `whole` (another dictionary's ".cut" value for it):
    // as Insert of `kept`, and a new id whose text differs from `whole` has
    // `whole` noted as the value it stands for, as Insert notes a text it cuts.
    int32_t InsertKept(std::string_view kept, std::string_view whole, int32_t* position)
    {
        if (kept.empty() || kept.size() > static_cast<size_t>(kMaxTextLength) || kept == whole ||
            FirstCuttingControl(kept.data(), kept.size()) != kept.size())
            return Insert(kept.data(), static_cast<int32_t>(kept.size()), position);
        return InsertKey(kept, HashText(kept.data(), static_cast<int32_t>(kept.size())).hash, whole.data(),
                         static_cast<int32_t>(whole.size()), position);
    }
    // The same with only the hash of HashText made beforehand: the text is
    // looked over for a byte that cuts it.
    int32_t Insert(const char* text, int32_t length, int32_t* position, uint32_t hash);
    // The hash Insert looks a text up by (HashText's).
    static uint32_t TextHash(const char* text, int32_t length) { return HashText(text, length).hash; }
    // What Insert gives for the text of `id` (1 .. IdCount()), known to be
    // there, without looking it up: `id`, or 0 when the dictionary is closed
    // or its full index cannot grow (an insertion grows a full index first,
    // known text or not).
    int32_t Known(int32_t id, int32_t* position)
    {
        if (!m_open ||
            !dictionary_detail::GrowIndexIfFull(m_offsets.size(), m_capacity, m_failGrowth, m_indexDirty))
            return 0;
        if (position)
            *position = dictionary_detail::FoundPosition(static_cast<uint32_t>(id), static_cast<uint32_t>(IdCount()),
                                                         m_firstId, m_lastId);
        return id;
    }

    // Announces an Insert of a text of this hash to come (a hint: no id or
    // file changes). Announcements in a row are taken as the order of the
    // insertions to come: each insertion that comes as announced fetches into
    // the cache what those a few places behind it will look at (their table
    // entries, offsets and stored texts, one step of that chain at a time), so
    // that a look-up no longer waits for up to three misses in a row. An
    // announcement after such an insertion starts a new row.
    void Prefetch(uint32_t hash) const;
    // Whether `texts` more texts of `bytes` bytes in all can be inserted, new or
    // not, with every insertion succeeding and none growing the index, and the
    // index still not full after them (so that a later look-up grows nothing).
    bool HasRoomFor(uint32_t texts, uint64_t bytes) const
    {
        return m_open && uint64_t{m_offsets.size()} + texts < m_capacity &&
               uint64_t{m_texts.size()} + bytes + texts <= uint64_t{INT32_MAX};
    }

    // Writes the files as they stand (the index anew, the texts added since the
    // last write). False when a write fails.
    bool Sync();
    // Sync, then frees the memory; the files stay. Nothing when not open.
    bool Close();
    // The file whose last write failed; empty while every write succeeded.
    const std::filesystem::path& FailedPath() const { return m_failedPath; }

    bool IsOpen() const { return m_open; }
    int32_t IdCount() const { return static_cast<int32_t>(m_offsets.size()) - 1; }
    // Current size of the index file in bytes.
    uint64_t IndexSize() const { return uint64_t{m_capacity} * 8; }
    // The stored text of an id (1 .. IdCount()); empty for any other id.
    std::string_view Text(int32_t id) const;
    // Bytes of memory held (texts, offsets, hash table), for the benchmarks.
    size_t MemoryBytes() const;

    // Test hook: makes growth of the index fail as a full disk would.
    void SimulateGrowthFailure(bool fail) { m_failGrowth = fail; }

    // The file of the whole values of cut texts beside <strPath>.
    static std::filesystem::path CutValuesPath(const std::filesystem::path& strPath)
    {
        return std::filesystem::path(strPath).replace_extension(".cut");
    }

private:
    // The id of `key`, the text as KeyOf keeps it, of hash `hash`, added when
    // new (`text` its whole value); as Insert.
    int32_t InsertKey(std::string_view key, uint32_t hash, const char* text, int32_t length, int32_t* position);
    // Insert of a text that KeyOf may keep cut.
    int32_t InsertCut(const char* text, int32_t length, int32_t* position, uint32_t hash);
    // Notes the whole value of new id `id`, whose text KeyOf kept cut.
    void NoteCutValue(uint32_t id, const char* text, int32_t length);
    // Appends the whole values noted since the last write to ".cut".
    bool WriteCutValues();
    // The new texts Sync writes beside the sort of the index, from this many bytes.
    static constexpr uint64_t kTextsBesideSortFrom = uint64_t{1} << 20;
    // Appends the texts not yet on disk to ".str"; false when the write fails.
    bool WriteNewTexts();
    static int CompareTexts(std::string_view a, std::string_view b);
    // An insertion of `hash` that comes as announced moves the row on and
    // fetches for the ones behind it.
    void NoteComing(uint32_t hash);

    bool m_open = false;
    bool m_failGrowth = false;
    bool m_indexDirty = false;
    std::filesystem::path m_idxPath;
    std::filesystem::path m_strPath;
    std::filesystem::path m_failedPath;
    uint32_t m_capacity = 0;               // index entries the file holds
    dictionary_detail::GrowingArray<char, INT32_MAX> m_texts;   // the ".str" bytes
    uint64_t m_textsWritten = 0;                          // ".str" bytes already on disk
    std::filesystem::path m_cutPath;
    std::string m_cutValues;                              // ".cut" records not yet on disk
    // by id; [0] unused (ids are limited by the index, whose size is a signed 32-bit word)
    dictionary_detail::GrowingArray<uint32_t, size_t{INT32_MAX} / 8 + 1> m_offsets;
    dictionary_detail::IdTable m_table;
    // The hashes announced by Prefetch, and the next one expected to come.
    mutable std::vector<uint32_t> m_coming;
    mutable size_t m_nextComing = 0;
    uint32_t m_firstId = 0;                 // id of the text that sorts first
    uint32_t m_lastId = 0;                  // id of the text that sorts last
};

// The text a capture keeps for text value `v` of `line`, as summaries, grids,
// reports and exports count and show it: the dictionary's key (KeyOf) of the
// value's span (CapturedTextLength), made in `buffer` when it is cut.
inline std::string_view CapturedValueText(const ParsedLine& line, const FieldValue& v, const ReadOnStops& stops,
                                          std::array<char, StringDictionary::kMaxTextLength>& buffer)
{
    return StringDictionary::KeyOf(v.text, CapturedTextLength(line, v, stops), buffer);
}

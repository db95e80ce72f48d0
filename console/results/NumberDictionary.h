#pragma once
// The value dictionary of one IP address slot of a capture: gives each distinct
// 32-bit number an id (1, 2, 3 ... in order of first appearance; 0 = no value).
// One file, <base>.idx, with the entries of a StringDictionary index
// (StringDictionary.h): entry 0 {0, file size}; entry[id].a = the id's position
// in ascending order of the numbers compared as unsigned; entry[p].b = the number
// at position p itself. A number's id is read as entry[entry[id].a].b. The
// file is 65,536 bytes at creation and grows by 65,536 whenever an insertion
// finds it full, known number or not.
//
// Built in memory and written by Sync and Close (see StringDictionary.h).
// Not thread-safe: one writer.

#include "console/results/StringDictionary.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class NumberDictionary {
public:
    static constexpr uint32_t kEntriesPerStep = StringDictionary::kEntriesPerStep;

    NumberDictionary() = default;
    ~NumberDictionary();
    NumberDictionary(const NumberDictionary&) = delete;
    NumberDictionary& operator=(const NumberDictionary&) = delete;

    // Creates <idxPath> (65,536 bytes, entry 0 = {0, 65536}), never over an
    // existing file. False, with `error`, when it cannot.
    bool Create(const std::filesystem::path& idxPath, std::string* error);

    // The id of the number, added when new; 0 when the index cannot grow.
    // `position` (may be null): 1 when the number sorts first of all so far, the
    // number of ids when it sorts last, 0 between.
    int32_t Insert(uint32_t number, int32_t* position);
    // What Insert gives for the number of `id` (1 .. IdCount()), known to be
    // there, without looking it up (see StringDictionary::Known).
    int32_t Known(int32_t id, int32_t* position)
    {
        if (!m_open ||
            !dictionary_detail::GrowIndexIfFull(m_numbers.size(), m_capacity, m_failGrowth, m_indexDirty))
            return 0;
        if (position)
            *position = dictionary_detail::FoundPosition(static_cast<uint32_t>(id), static_cast<uint32_t>(IdCount()),
                                                         m_firstId, m_lastId);
        return id;
    }

    // Whether `numbers` more numbers can be inserted, new or not, with none
    // growing the index and the index still not full after them (see
    // StringDictionary::HasRoomFor).
    bool HasRoomFor(uint32_t numbers) const { return m_open && uint64_t{m_numbers.size()} + numbers < m_capacity; }
    // Fetches what an Insert of this number looks at first into the cache (a hint).
    void Prefetch(uint32_t number) const { m_table.Prefetch(dictionary_detail::HashNumber(number)); }

    bool Sync();
    bool Close();
    // The file whose last write failed; empty while every write succeeded.
    const std::filesystem::path& FailedPath() const { return m_failedPath; }

    bool IsOpen() const { return m_open; }
    int32_t IdCount() const { return static_cast<int32_t>(m_numbers.size()) - 1; }
    uint64_t IndexSize() const { return uint64_t{m_capacity} * 8; }
    // The number of an id (1 .. IdCount()); 0 for any other id.
    uint32_t Number(int32_t id) const;
    size_t MemoryBytes() const;

    void SimulateGrowthFailure(bool fail) { m_failGrowth = fail; }

private:
    bool m_open = false;
    bool m_failGrowth = false;
    bool m_indexDirty = false;
    std::filesystem::path m_idxPath;
    std::filesystem::path m_failedPath;
    uint32_t m_capacity = 0;
    std::vector<uint32_t> m_numbers;        // by id; [0] unused
    dictionary_detail::IdTable m_table;
    uint32_t m_firstId = 0;
    uint32_t m_lastId = 0;
};

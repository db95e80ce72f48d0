/*
 * Keeps the numbers by id in memory, with a hash table that finds the id of a number already
 * known. Insert changes only the memory and marks the index as changed; Sync sorts the ids and
 * writes the whole file, and Close syncs before it frees the memory. A Create that cannot write
 * its first index removes the file again.
 */
#include "console/results/NumberDictionary.h"

#include "console/results/CaptureFile.h"

#include <algorithm>
#include <climits>
#include <new>
#include <unistd.h>

NumberDictionary::~NumberDictionary()
{
    Close();
}

bool NumberDictionary::Create(const std::filesystem::path& idxPath, std::string* error)
{
    Close();
    const int idx = capture_io::CreateExclusive(idxPath, error);
    if (idx < 0)
        return false;
    ::close(idx);
    m_idxPath = idxPath;
    m_capacity = kEntriesPerStep;
    // Element 0 is a filler, so that an id is its own index and IdCount is the size less one.
    m_numbers.assign(1, 0);
    m_table = dictionary_detail::IdTable();
    m_firstId = m_lastId = 0;
    m_open = true;
    m_indexDirty = true;
    if (!Sync()) {
        if (error)
            *error = "Cannot write " + idxPath.string();
        m_open = false;
        ::unlink(idxPath.c_str());
        return false;
    }
    return true;
}

uint32_t NumberDictionary::Number(int32_t id) const
{
    if (id < 1 || id > IdCount())
        return 0;
    return m_numbers[static_cast<size_t>(id)];
}

int32_t NumberDictionary::Insert(uint32_t number, int32_t* position)
{
    if (!m_open)
        return 0;
    // Room is made before the lookup, so a known number can grow the index too.
    if (!dictionary_detail::GrowIndexIfFull(m_numbers.size(), m_capacity, m_failGrowth, m_indexDirty))
        return 0;
    const uint32_t hash = dictionary_detail::HashNumber(number);
    const uint32_t found = m_table.Find(hash, [&](uint32_t id) { return m_numbers[id] == number; });
    const auto count = static_cast<uint32_t>(IdCount());
    if (found != 0) {
        if (position)
            *position = dictionary_detail::FoundPosition(found, count, m_firstId, m_lastId);
        return static_cast<int32_t>(found);
    }
    const uint32_t id = count + 1;
    try {
        // Reserving first means the push_back below cannot run out of memory once the table holds
        // the new id; table and numbers stay in step.
        dictionary_detail::ReserveGeometric(m_numbers, m_numbers.size() + 1);
        m_table.Add(hash, id);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    m_numbers.push_back(number);
    m_indexDirty = true;
    const int32_t pos = dictionary_detail::PlaceNewId(id, count, m_firstId, m_lastId, [&](uint32_t other) {
        const uint32_t o = m_numbers[other];
        return number < o ? -1 : number > o ? 1 : 0;
    });
    if (position)
        *position = pos;
    return static_cast<int32_t>(id);
}

bool NumberDictionary::Sync()
{
    if (!m_open || !m_indexDirty)
        return true;
    const std::vector<uint32_t> order = dictionary_detail::NumberIdsInOrder(m_numbers);
    const bool ok = dictionary_detail::WriteIndexFile(m_idxPath, m_capacity, order, m_numbers.data());
    // After a failed write the index stays marked as changed, so the next Sync tries again.
    if (ok)
        m_indexDirty = false;
    else
        m_failedPath = m_idxPath;
    return ok;
}

bool NumberDictionary::Close()
{
    if (!m_open)
        return true;
    const bool ok = Sync();
    m_open = false;
    std::vector<uint32_t>().swap(m_numbers);
    m_table = dictionary_detail::IdTable();
    return ok;
}

size_t NumberDictionary::MemoryBytes() const
{
    return m_numbers.capacity() * sizeof(uint32_t) + m_table.MemoryBytes();
}

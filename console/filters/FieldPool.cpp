/*
 * Hands out field records from a fixed array by moving them between two lists threaded through the
 * same next link, so taking one allocates nothing. A record taken by Alloc is in neither list
 * until InsertDefined or Free links it again.
 */
#include "console/filters/FieldPool.h"

FieldPool::FieldPool(FieldDef*& defined) : m_defined(defined)
{
    Reset();
}

void FieldPool::Reset()
{
    m_defined = nullptr;
    m_free = nullptr;
    // Pushed from the last to the first, so that Alloc hands them out from index 0 up.
    for (int i = kSize - 1; i >= 0; --i) {
        m_records[static_cast<size_t>(i)].next = m_free;
        m_free = &m_records[static_cast<size_t>(i)];
    }
}

FieldDef* FieldPool::Alloc()
{
    FieldDef* record = m_free;
    if (record == nullptr) return nullptr;
    m_free = record->next;
    *record = FieldDef{};
    record->num_id = 0;     // zeroed: callers set what they need
    record->Mandatory = 0;
    return record;
}

void FieldPool::Free(FieldDef* record)
{
    if (record == nullptr) return;
    for (FieldDef** link = &m_defined; *link != nullptr; link = &(*link)->next) {
        if (*link == record) {
            *link = record->next;
            break;
        }
    }
    record->next = m_free;
    m_free = record;
}

void FieldPool::InsertDefined(FieldDef* record)
{
    // With <=, a record goes behind those of equal iStart.
    FieldDef** link = &m_defined;
    while (*link != nullptr && (*link)->iStart <= record->iStart) link = &(*link)->next;
    record->next = *link;
    *link = record;
}

int FieldPool::FreeCount() const
{
    int n = 0;
    for (const FieldDef* f = m_free; f != nullptr; f = f->next) ++n;
    return n;
}

bool FieldPool::Owns(const FieldDef* record) const
{
    return record >= m_records.data() && record < m_records.data() + kSize;
}

#pragma once
// FieldPool: the 128 field records of the log-format editor, allocated once,
// and two singly linked lists through their next links: the free list and the
// defined list (the editor's FilterModel head, ordered by iStart). A record is
// in exactly one list, or out of both while it is the editor's current record.
// Not thread-safe: the editor's (GUI) thread only.

#include "common/logformat/LogFormat.h"

#include <array>

class FieldPool {
public:
    static constexpr int kSize = 128;

    // `defined` is the head of the defined list (the model's head).
    explicit FieldPool(FieldDef*& defined);
    FieldPool(const FieldPool&) = delete;
    FieldPool& operator=(const FieldPool&) = delete;

    // Every record to the free list; the defined list becomes empty.
    void Reset();
    // The first free record, zeroed; null when all 128 are in use.
    FieldDef* Alloc();
    // Unlinks the record from the defined list (when there) and puts it at the
    // head of the free list.
    void Free(FieldDef* record);
    // Inserts a record after the last defined field whose iStart is not greater.
    void InsertDefined(FieldDef* record);
    int FreeCount() const;
    bool Owns(const FieldDef* record) const;

private:
    std::array<FieldDef, kSize> m_records{};
    FieldDef*& m_defined;
    FieldDef* m_free = nullptr;
};

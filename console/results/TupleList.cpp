/*
 * Keeps the per-field settings of a tuple. Each indexed setter and getter goes through FieldAt,
 * whose null for a bad index turns a write into nothing and a read into a default. Setters never
 * add fields, so the tuple needs its full field count at construction.
 */
#include "console/results/TupleList.h"

namespace {
// Gives the text getters, which return references, an object that outlives the call when the index
// is bad.
const std::string kEmpty;
}

// A negative count becomes 0 before the cast, since -1 as size_t would ask for an enormous vector.
TupleSpec::TupleSpec(int32_t fieldCount) : m_fields(fieldCount > 0 ? static_cast<size_t>(fieldCount) : 0) {}

TupleSpec::~TupleSpec() = default;

const TupleSpec::Field* TupleSpec::FieldAt(int32_t i) const
{
    return i >= 0 && static_cast<size_t>(i) < m_fields.size() ? &m_fields[static_cast<size_t>(i)] : nullptr;
}

TupleSpec::Field* TupleSpec::FieldAt(int32_t i)
{
    return i >= 0 && static_cast<size_t>(i) < m_fields.size() ? &m_fields[static_cast<size_t>(i)] : nullptr;
}

void TupleSpec::SetFieldIndex(int32_t i, int32_t index)
{
    if (Field* f = FieldAt(i))
        f->index = index;
}

void TupleSpec::SetCaptureColumn(int32_t i, int32_t column)
{
    if (Field* f = FieldAt(i))
        f->column = column;
}

void TupleSpec::SetFieldName(int32_t i, const std::string& name)
{
    if (Field* f = FieldAt(i))
        f->name = name;
}

void TupleSpec::SetFieldFormat(int32_t i, const std::string& format)
{
    if (Field* f = FieldAt(i))
        f->format = format;
}

void TupleSpec::SetFieldType(int32_t i, int32_t type)
{
    if (Field* f = FieldAt(i))
        f->type = type;
}

int32_t TupleSpec::GetFieldIndex(int32_t i) const
{
    const Field* f = FieldAt(i);
    // 0 is also a field's initial value, so it does not prove the index was bad.
    return f ? f->index : 0;
}

int32_t TupleSpec::GetCaptureColumn(int32_t i) const
{
    const Field* f = FieldAt(i);
    return f ? f->column : 0;
}

const std::string& TupleSpec::GetFieldName(int32_t i) const
{
    const Field* f = FieldAt(i);
    return f ? f->name : kEmpty;
}

const std::string& TupleSpec::GetFieldFormat(int32_t i) const
{
    const Field* f = FieldAt(i);
    return f ? f->format : kEmpty;
}

int32_t TupleSpec::GetFieldType(int32_t i) const
{
    const Field* f = FieldAt(i);
    return f ? f->type : 0;
}

TupleList::TupleList() = default;
TupleList::~TupleList() = default;

#pragma once
// The rows of a field-result list as a select-mapping run reads them on its
// worker thread: an adapter of the list's FieldResultCache (thread-safe) to
// the apply engine's FieldRowSource.

#include "console/filters/ApplyFilterEngine.h"
#include "console/results/FieldResultCache.h"

class FieldResultRows : public FieldRowSource {
public:
    explicit FieldResultRows(FieldResultCache& cache) : m_cache(cache) {}
    int64_t RowCount() override { return m_cache.GetRowCount(); }
    // `end` is passed as the last row: one row more than needed (a row past
    // the file reads as empty) keeps a single remaining row from being a
    // one-row load, which the cache ignores.
    void LoadRows(int64_t first, int64_t end) override { m_cache.LoadRows(first, end); }
    value_marks::StoredValue StoredValueOf(int64_t row, int32_t field) override
    {
        return m_cache.StoredValueOf(row, field);
    }
    bool EventIsTimeZero(int64_t row) override { return m_cache.EventIsTimeZero(row); }
    bool HeldTimeOf(int64_t row, int32_t field, int64_t& time) override { return m_cache.HeldTimeOf(row, field, time); }
    bool HeldNumberOf(int64_t row, int32_t field, int64_t& number) override
    {
        return m_cache.HeldNumberOf(row, field, number);
    }
    bool HeldNumberTextOf(int64_t row, int32_t field, int32_t format, std::string& text) override
    {
        (void)format;
        return m_cache.HeldNumberTextOf(row, field, text);
    }
    int32_t RawWord(int64_t row, int32_t column) override { return m_cache.RawWord(row, column); }
    void SetBusy(bool busy) override { m_cache.SetBusy(busy); }

private:
    FieldResultCache& m_cache;
};

#pragma once
// Re-aggregation of COUNT rows whose keys mapping made equal: one row per
// distinct key with the counts added (wrapping 32-bit), the smallest first
// time and the largest last time (both unsigned), rows in byte order of the
// keys. Keys are kept in memory up to a budget; beyond it sorted runs are
// spilled to files beside the result and merged at the end, so memory stays
// bounded whatever the number of keys. The bytes written do not depend on the
// budget. Not thread-safe.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "console/datamapping/DataMappingJob.h"

class CountReaggregation {
public:
    static constexpr size_t kDefaultBudget = 1 << 19;   // keys held in memory before a spill

    // Keys of `keyBytes` bytes; runs are written as `spillBase` + ".run<n>".
    CountReaggregation(size_t keyBytes, std::string spillBase, size_t budget = kDefaultBudget);
    ~CountReaggregation();
    CountReaggregation(const CountReaggregation&) = delete;
    CountReaggregation& operator=(const CountReaggregation&) = delete;

    // Adds one row. False when a spill could not be written (the error text says so).
    bool Add(const unsigned char* key, uint32_t count, uint32_t first, uint32_t last);
    // Writes every merged row (key, count, first, last) to `out`. False on a write or read error.
    bool WriteTo(std::FILE* out);

    size_t SpilledRuns() const { return m_runs.size(); }
    const std::string& ErrorText() const { return m_error; }

private:
    struct Entry {
        const std::string* key;
        CountAggregate value;
    };
    std::vector<Entry> SortedEntries() const;
    bool Spill();

    size_t m_keyBytes;
    std::string m_spillBase;
    size_t m_budget;
    std::unordered_map<std::string, CountAggregate> m_keys;
    std::vector<std::filesystem::path> m_runs;
    std::string m_error;
};

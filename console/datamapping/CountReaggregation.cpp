/*
 * Adds up rows that share a key and writes them in key order, with a bounded number of keys in
 * memory. Add merges a row into a hash map and, once the budget is reached, sorts the map into a
 * run file and empties it. WriteTo writes the map alone, or merges it with the runs, so a key
 * found in several places still gives one row. Runs and output share one record layout: key,
 * count, first, last. The destructor removes the run files.
 */
#include "console/datamapping/CountReaggregation.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <queue>

namespace {

// Unsigned addition wraps: counts of 4294967295 and 2 add up to 1. The result does not depend on
// the order of merging, which is why spilling at another point gives the same row.
void Merge(CountAggregate& into, const CountAggregate& row)
{
    into.first = std::min(into.first, row.first);
    into.last = std::max(into.last, row.last);
    into.count += row.count;
}

// The struct is filled as first, last, count, but the record puts the count before the times;
// RunReader::Value reads the same offsets. With an 8-byte key the record has 20 bytes: count at 8,
// first at 12, last at 16.
void PutRecord(std::vector<unsigned char>& buffer, const char* key, size_t keyBytes, const CountAggregate& a)
{
    const size_t at = buffer.size();
    buffer.resize(at + keyBytes + 12);
    std::memcpy(buffer.data() + at, key, keyBytes);
    std::memcpy(buffer.data() + at + keyBytes, &a.count, 4);
    std::memcpy(buffer.data() + at + keyBytes + 4, &a.first, 4);
    std::memcpy(buffer.data() + at + keyBytes + 8, &a.last, 4);
}

// Reads the records of one run in order.
class RunReader {
public:
    RunReader(const std::filesystem::path& path, size_t keyBytes)
        : m_file(std::fopen(path.c_str(), "rb")), m_record(keyBytes + 12)
    {
        if (m_file)
            std::setvbuf(m_file, nullptr, _IOFBF, 1 << 16);
    }
    ~RunReader()
    {
        if (m_file)
            std::fclose(m_file);
    }
    bool Open() const { return m_file != nullptr; }
    // Overwrites the one record buffer, so a pointer from Key() shows the next key afterwards.
    // False at the end of the run as well as on a read error; Error() tells them apart.
    bool Next()
    {
        return m_file && std::fread(m_record.data(), m_record.size(), 1, m_file) == 1;
    }
    bool Error() const { return m_file && std::ferror(m_file); }
    const unsigned char* Key() const { return m_record.data(); }
    CountAggregate Value() const
    {
        CountAggregate a;
        const size_t k = m_record.size() - 12;
        std::memcpy(&a.count, m_record.data() + k, 4);
        std::memcpy(&a.first, m_record.data() + k + 4, 4);
        std::memcpy(&a.last, m_record.data() + k + 8, 4);
        return a;
    }

private:
    std::FILE* m_file;
    std::vector<unsigned char> m_record;
};

} // namespace

// A budget of 0 is raised to 1, with which each Add spills its single key.
CountReaggregation::CountReaggregation(size_t keyBytes, std::string spillBase, size_t budget)
    : m_keyBytes(keyBytes), m_spillBase(std::move(spillBase)), m_budget(std::max<size_t>(budget, 1))
{
    m_keys.reserve(std::min<size_t>(m_budget, 1 << 16));
}

CountReaggregation::~CountReaggregation()
{
    for (const auto& run : m_runs) {
        std::error_code ec;
        std::filesystem::remove(run, ec);
    }
}

bool CountReaggregation::Add(const unsigned char* key, uint32_t count, uint32_t first, uint32_t last)
{
    const CountAggregate row{first, last, count};
    auto [it, added] = m_keys.try_emplace(std::string(reinterpret_cast<const char*>(key), m_keyBytes), row);
    if (!added)
        Merge(it->second, row);
    if (m_keys.size() >= m_budget)
        return Spill();
    return true;
}

// The entries point at the keys inside m_keys, so they must not be used once the map is changed or
// cleared.
std::vector<CountReaggregation::Entry> CountReaggregation::SortedEntries() const
{
    std::vector<Entry> entries;
    entries.reserve(m_keys.size());
    for (const auto& [key, value] : m_keys)
        entries.push_back({&key, value});
    // std::string compares as unsigned bytes: the byte order of the keys.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return *a.key < *b.key; });
    return entries;
}

bool CountReaggregation::Spill()
{
    const std::filesystem::path path = m_spillBase + ".run" + std::to_string(m_runs.size());
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        m_error = "cannot create " + path.string();
        return false;
    }
    // Listed as soon as the file exists, so the destructor removes it even when a write below
    // fails.
    m_runs.push_back(path);
    std::vector<unsigned char> buffer;
    buffer.reserve(1 << 20);
    bool ok = true;
    for (const Entry& e : SortedEntries()) {
        PutRecord(buffer, e.key->data(), m_keyBytes, e.value);
        // Flushing this early leaves room for one more record within the reserved 1 MiB, so the
        // buffer need not grow.
        if (buffer.size() >= (1 << 20) - m_keyBytes - 12) {
            ok = ok && std::fwrite(buffer.data(), 1, buffer.size(), file) == buffer.size();
            buffer.clear();
        }
    }
    ok = ok && std::fwrite(buffer.data(), 1, buffer.size(), file) == buffer.size();
    ok = std::fclose(file) == 0 && ok;
    if (!ok)
        m_error = "cannot write " + path.string();
    m_keys.clear();
    return ok;
}

bool CountReaggregation::WriteTo(std::FILE* out)
{
    std::vector<unsigned char> buffer;
    buffer.reserve(1 << 20);
    bool ok = true;
    auto flush = [&](bool always) {
        if (always || buffer.size() >= (1 << 20) - m_keyBytes - 12) {
            ok = ok && std::fwrite(buffer.data(), 1, buffer.size(), out) == buffer.size();
            buffer.clear();
        }
    };
    const std::vector<Entry> memory = SortedEntries();
    if (m_runs.empty()) {
        for (const Entry& e : memory) {
            PutRecord(buffer, e.key->data(), m_keyBytes, e.value);
            flush(false);
        }
        flush(true);
        return ok;
    }
    // k-way merge of the runs and what memory holds; source m_runs.size() is memory.
    std::vector<std::unique_ptr<RunReader>> readers;
    for (const auto& run : m_runs) {
        readers.push_back(std::make_unique<RunReader>(run, m_keyBytes));
        if (!readers.back()->Open()) {
            m_error = "cannot read " + run.string();
            return false;
        }
    }
    size_t memoryAt = 0;
    const size_t memorySource = readers.size();
    auto keyOf = [&](size_t source) -> const unsigned char* {
        return source == memorySource ? reinterpret_cast<const unsigned char*>(memory[memoryAt].key->data())
                                      : readers[source]->Key();
    };
    // The heap holds source numbers and compares the keys the sources stand on. A source may
    // therefore move on only while it is out of the heap. Of equal keys, the one with the lower
    // source number comes out first.
    auto greater = [&](size_t a, size_t b) {
        const int c = std::memcmp(keyOf(a), keyOf(b), m_keyBytes);
        return c != 0 ? c > 0 : a > b;
    };
    std::priority_queue<size_t, std::vector<size_t>, decltype(greater)> heap(greater);
    for (size_t s = 0; s < readers.size(); ++s)
        if (readers[s]->Next())
            heap.push(s);
    if (!memory.empty())
        heap.push(memorySource);
    std::string current;
    CountAggregate acc{};
    bool have = false;
    while (!heap.empty()) {
        const size_t s = heap.top();
        heap.pop();
        // Points into the source's current record, so it is copied to `current` before Next
        // replaces that record.
        const unsigned char* key = keyOf(s);
        const CountAggregate value = s == memorySource ? memory[memoryAt].value : readers[s]->Value();
        // Equal keys leave the heap one after another, so a row is complete when a different key
        // arrives.
        if (have && std::memcmp(current.data(), key, m_keyBytes) == 0) {
            Merge(acc, value);
        } else {
            if (have) {
                PutRecord(buffer, current.data(), m_keyBytes, acc);
                flush(false);
            }
            current.assign(reinterpret_cast<const char*>(key), m_keyBytes);
            acc = value;
            have = true;
        }
        if (s == memorySource) {
            if (++memoryAt < memory.size())
                heap.push(s);
        } else if (readers[s]->Next()) {
            heap.push(s);
        }
    }
    if (have)
        PutRecord(buffer, current.data(), m_keyBytes, acc);
    flush(true);
    for (const auto& r : readers)
        if (r->Error()) {
            m_error = "cannot read a spilled run of " + m_spillBase;
            ok = false;
        }
    return ok;
}

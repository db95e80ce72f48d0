#include "console/results/SummaryFunction.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <map>
#include <numeric>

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

// Open-addressing table of 32-bit keys with their counts in the slots, so
// that a look-up touches one cache line; sorted by key only when written.
class WordCountTable {
public:
    int32_t Add(int32_t key, int32_t t)
    {
        if ((m_size + 1) * 2 > m_slots.size())
            Grow();
        size_t i = Slot(key);
        while (m_slots[i].cell.count != 0) {
            if (m_slots[i].key == key)
                return m_slots[i].cell.Add(t);
            i = (i + 1) & m_mask;
        }
        m_slots[i].key = key;
        ++m_size;
        return m_slots[i].cell.Add(t);
    }
    void Write(RowWriter& out) const
    {
        std::vector<const SlotEntry*> used;
        used.reserve(m_size);
        for (const SlotEntry& slot : m_slots)
            if (slot.cell.count != 0)
                used.push_back(&slot);
        std::sort(used.begin(), used.end(), [](const SlotEntry* a, const SlotEntry* b) { return a->key < b->key; });
        for (const SlotEntry* slot : used)
            out.Row(slot->key, slot->cell.count, slot->cell.first, slot->cell.last);
    }
    void Clear()
    {
        m_slots.clear();
        m_size = 0;
        m_mask = 0;
    }

private:
    struct SlotEntry {
        int32_t key = 0;
        CountCell cell;  // count 0: a free slot
    };
    size_t Slot(int32_t key) const
    {
        const uint64_t h = static_cast<uint32_t>(key) * 0x9E3779B97F4A7C15ull;
        return static_cast<size_t>(h >> 32) & m_mask;
    }
    void Grow()
    {
        std::vector<SlotEntry> old;
        old.swap(m_slots);
        const size_t capacity = std::max<size_t>(64, old.size() * 2);
        m_slots.assign(capacity, SlotEntry{});
        m_mask = capacity - 1;
        for (const SlotEntry& slot : old) {
            if (slot.cell.count == 0)
                continue;
            size_t i = Slot(slot.key);
            while (m_slots[i].cell.count != 0)
                i = (i + 1) & m_mask;
            m_slots[i] = slot;
        }
    }

    std::vector<SlotEntry> m_slots;
    size_t m_size = 0;
    size_t m_mask = 0;
};

// Open-addressing table of byte keys of one length (the keys of several
// fields), key and count side by side in each slot.
class FixedKeyCountTable {
public:
    void SetKeyLength(size_t length)
    {
        Clear();
        m_keyLength = length;
        m_stride = (sizeof(CountCell) + length + 3) / 4 * 4;
    }
    size_t KeyLength() const { return m_keyLength; }
    size_t Size() const { return m_size; }

    int32_t Add(const uint8_t* key, int32_t t)
    {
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
                mixedKeys.emplace(std::string(key), cell);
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
        resultWord = numbers.Add(-1, t);
        return;
    default:
        resultWord = numbers.Add(word, t);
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
    return m_state->resultIsBytes ? WordOfBytes(m_state->resultBytes) : m_state->resultWord;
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

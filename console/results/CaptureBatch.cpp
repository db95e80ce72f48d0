#include "console/results/CaptureBatch.h"

#include "common/logformat/LogFormat.h"
#include "console/results/StringDictionary.h"

#include <algorithm>
#include <cstring>

namespace {

uint64_t Load64(const char* p)
{
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

uint32_t Load32(const char* p)
{
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// A text of at most 16 bytes as two words that, with its length, hold every
// one of its bytes: the batch table compares these instead of the bytes (which
// lie in an earlier line of the batch, often long out of the cache).
struct ShortText {
    uint64_t a = 0;
    uint64_t b = 0;
};
constexpr size_t kShortText = 16;

ShortText ShortTextOf(const char* text, size_t n)
{
    if (n >= 8)
        return {Load64(text), Load64(text + n - 8)};
    if (n >= 4)
        return {Load32(text), Load32(text + n - 4)};
    if (n == 0)
        return {};
    const auto last = static_cast<uint64_t>(static_cast<unsigned char>(text[n - 1]));
    return {static_cast<unsigned char>(text[0]), last << 8 | static_cast<unsigned char>(text[n / 2])};
}

// The batch table's own hash of a short text.
uint32_t ShortTextHash(const ShortText& t, size_t n)
{
    uint64_t h = (t.a ^ (uint64_t{n} << 56)) * 0x9E3779B97F4A7C15ull;
    h ^= (t.b + (h >> 29)) * 0xC2B2AE3D27D4EB4Full;
    return static_cast<uint32_t>(h >> 32);
}

} // namespace

// The distinct values of one field in the batch: an open-addressing table of
// batch ids, and the values by id.
struct CaptureBatch::Table {
    std::vector<uint32_t> slots = std::vector<uint32_t>(256, 0);   // batch id, 0 free
    uint32_t mask = 255;
    std::vector<Text> texts;
    struct Key {
        ShortText words;   // a short text's words
        uint32_t hash;     // the table's hash of the text
        int32_t length;
    };
    std::vector<Key> keys;   // of the texts, by id - 1
    std::vector<uint32_t> addresses;
    std::vector<uint32_t> firstLines;   // by id - 1: the prepared line it first appears in
    uint64_t textBytes = 0;

    void Clear()
    {
        std::fill(slots.begin(), slots.end(), 0u);
        texts.clear();
        keys.clear();
        addresses.clear();
        firstLines.clear();
        textBytes = 0;
    }

    // Doubles the slots when the next value would fill more than half.
    template <class HashOf>
    void MakeRoom(size_t used, HashOf&& hashOf)
    {
        if ((used + 1) * 2 <= slots.size())
            return;
        std::vector<uint32_t> grown(slots.size() * 2, 0);
        mask = static_cast<uint32_t>(grown.size() - 1);
        for (uint32_t id = 1; id <= used; ++id) {
            uint32_t i = hashOf(id) & mask;
            while (grown[i] != 0)
                i = (i + 1) & mask;
            grown[i] = id;
        }
        slots.swap(grown);
    }

    // Short texts are found by their words, longer ones by the dictionary's
    // hash (which a new text needs anyway) and their bytes.
    uint32_t FindOrAddText(const char* text, int32_t length, uint32_t line)
    {
        length = std::clamp(length, 0, StringDictionary::kMaxTextLength);
        const auto n = static_cast<size_t>(length);
        const bool isShort = n <= kShortText;
        const ShortText words = isShort ? ShortTextOf(text, n) : ShortText{};
        const uint32_t hash = isShort ? ShortTextHash(words, n) : StringDictionary::TextHash(text, length);
        for (uint32_t i = hash & mask;; i = (i + 1) & mask) {
            const uint32_t id = slots[i];
            if (id == 0)
                break;
            const Key& k = keys[id - 1];
            if (k.hash == hash && k.length == length &&
                (isShort ? k.words.a == words.a && k.words.b == words.b
                         : std::memcmp(texts[id - 1].text, text, n) == 0))
                return id;
        }
        MakeRoom(texts.size(), [this](uint32_t id) { return keys[id - 1].hash; });
        texts.push_back(Text{text, length, isShort ? StringDictionary::TextHash(text, length) : hash});
        keys.push_back(Key{words, hash, length});
        firstLines.push_back(line);
        textBytes += n;
        const auto id = static_cast<uint32_t>(texts.size());
        uint32_t i = hash & mask;
        while (slots[i] != 0)
            i = (i + 1) & mask;
        slots[i] = id;
        return id;
    }

    uint32_t FindOrAddAddress(uint32_t address, uint32_t line)
    {
        const uint32_t hash = dictionary_detail::HashNumber(address);
        for (uint32_t i = hash & mask;; i = (i + 1) & mask) {
            const uint32_t id = slots[i];
            if (id == 0)
                break;
            if (addresses[id - 1] == address)
                return id;
        }
        MakeRoom(addresses.size(), [this](uint32_t id) { return dictionary_detail::HashNumber(addresses[id - 1]); });
        addresses.push_back(address);
        firstLines.push_back(line);
        const auto id = static_cast<uint32_t>(addresses.size());
        uint32_t i = hash & mask;
        while (slots[i] != 0)
            i = (i + 1) & mask;
        slots[i] = id;
        return id;
    }
};

CaptureBatch::CaptureBatch() = default;
CaptureBatch::~CaptureBatch() = default;

void CaptureBatch::Begin(std::shared_ptr<const CaptureLayout> layout)
{
    m_layout = std::move(layout);
    const auto tables = static_cast<size_t>(m_layout ? m_layout->tables : 0);
    while (m_tables.size() < tables)
        m_tables.push_back(std::make_unique<Table>());
    for (size_t t = 0; t < tables; ++t)
        m_tables[t]->Clear();
    m_lines = 0;   // the words and ids of earlier batches are overwritten
    m_fieldCount = m_layout ? static_cast<size_t>(std::max(m_layout->fieldCount, 0)) : 0;
}

uint32_t CaptureBatch::Add(const ParsedLine& line, int32_t count)
{
    const CaptureLayout& layout = *m_layout;
    const int32_t n = layout.fieldCount;
    count = std::clamp(count, 0, n);
    const size_t at = m_lines * static_cast<size_t>(n);
    if (m_words.size() < at + static_cast<size_t>(n)) {
        const size_t grown = std::max(at + static_cast<size_t>(n), 2 * m_words.size());
        m_words.resize(grown);
        m_ids.resize(grown);
    }
    const auto index = static_cast<uint32_t>(m_lines);
    int32_t* words = m_words.data() + at;
    int32_t* ids = m_ids.data() + at;
    for (int32_t i = 0; i < n; ++i) {
        const auto kind = static_cast<CaptureLayout::Kind>(layout.kinds[static_cast<size_t>(i)]);
        int32_t word = layout.empty[static_cast<size_t>(i)];
        int32_t id = 0;
        if (i < count) {
            const FieldValue& v = line.values[i];
            if (v.length > 0) {
                switch (kind) {
                case CaptureLayout::kText:
                    if (v.text != nullptr) {
                        Table& t = *m_tables[static_cast<size_t>(layout.table[static_cast<size_t>(i)])];
                        id = static_cast<int32_t>(t.FindOrAddText(v.text, std::min(v.length, kMaxValueLength), index));
                    }
                    break;   // the word is the dictionary's id, set by the writer
                case CaptureLayout::kAddress: {
                    Table& t = *m_tables[static_cast<size_t>(layout.table[static_cast<size_t>(i)])];
                    word = v.value;
                    id = static_cast<int32_t>(t.FindOrAddAddress(static_cast<uint32_t>(v.value), index));
                    break;
                }
                case CaptureLayout::kNumber:
                    word = v.value;
                    id = 1;
                    break;
                case CaptureLayout::kPlain:
                    word = v.value;
                    break;
                }
            }
        }
        words[i] = word;
        ids[i] = id;
    }
    return static_cast<uint32_t>(m_lines++);
}

uint32_t CaptureBatch::TableSize(int32_t table) const
{
    const Table& t = *m_tables[static_cast<size_t>(table)];
    return static_cast<uint32_t>(std::max(t.texts.size(), t.addresses.size()));
}

const CaptureBatch::Text& CaptureBatch::TextOf(int32_t table, uint32_t id) const
{
    return m_tables[static_cast<size_t>(table)]->texts[id - 1];
}

uint32_t CaptureBatch::AddressOf(int32_t table, uint32_t id) const
{
    return m_tables[static_cast<size_t>(table)]->addresses[id - 1];
}

uint32_t CaptureBatch::FirstLineOf(int32_t table, uint32_t id) const
{
    return m_tables[static_cast<size_t>(table)]->firstLines[id - 1];
}

uint64_t CaptureBatch::TextBytes(int32_t table) const
{
    return m_tables[static_cast<size_t>(table)]->textBytes;
}

#include "console/results/CaptureBatch.h"

#include "common/logformat/FieldFormats.h"
#include "common/logformat/LogFormat.h"
#include "common/platform/LargePages.h"
#include "console/results/StringDictionary.h"
#include "console/results/TextCut.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <span>

namespace {

uint64_t Load64(const char* p)
{
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// A text of at most 16 bytes as two words that, with its length, hold every
// one of its bytes (the bytes after it zero): the batch table compares these
// instead of the bytes (which lie in an earlier line of the batch, often long
// out of the cache).
struct ShortText {
    uint64_t a = 0;
    uint64_t b = 0;
};
constexpr size_t kShortText = 16;

// By length: the bits of each word that hold the text's own bytes.
constexpr auto kKeepA = [] {
    std::array<uint64_t, kShortText + 1> keep{};
    for (size_t n = 1; n <= kShortText; ++n)
        keep[n] = n >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * n)) - 1;
    return keep;
}();
constexpr auto kKeepB = [] {
    std::array<uint64_t, kShortText + 1> keep{};
    for (size_t n = 9; n <= kShortText; ++n)
        keep[n] = n == 16 ? ~uint64_t{0} : (uint64_t{1} << (8 * (n - 8))) - 1;
    return keep;
}();

// `readable`: whether the 16 bytes from `text` may be read.
ShortText ShortTextOf(const char* text, size_t n, bool readable)
{
    if constexpr (std::endian::native == std::endian::little) {
        if (readable) [[likely]]   // without a branch on the length
            return {Load64(text) & kKeepA[n], Load64(text + 8) & kKeepB[n]};
    }
    char padded[kShortText] = {};
    std::memcpy(padded, text, n);
    return {Load64(padded), Load64(padded + 8)};
}

// The batch table's own hash of a short text.
uint32_t ShortTextHash(const ShortText& t, size_t n)
{
    uint64_t h = (t.a ^ (uint64_t{n} << 56)) * 0x9E3779B97F4A7C15ull;
    h ^= (t.b + (h >> 29)) * 0xC2B2AE3D27D4EB4Full;
    return static_cast<uint32_t>(h >> 32);
}

// The batch table's own hash of an address.
uint32_t AddressHash(uint32_t address)
{
    const uint64_t h = (uint64_t{address} ^ (uint64_t{address} << 29)) * 0x9E3779B97F4A7C15ull;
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
    std::vector<uint32_t> uses;         // addresses, by id - 1: the prepared lines it appears in
    uint64_t textBytes = 0;

    void Clear()
    {
        std::fill(slots.begin(), slots.end(), 0u);
        texts.clear();
        keys.clear();
        addresses.clear();
        firstLines.clear();
        uses.clear();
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
    // `readable`: whether the 16 bytes from `text` may be read.
    [[gnu::always_inline]] uint32_t FindOrAddText(const char* text, int32_t length, uint32_t line, bool readable)
    {
        // A text longer than the dictionary keeps is taken whole: the
        // dictionary marks it cut with a digest of all of it.
        length = std::clamp(length, 0, kMaxLineLength);
        const auto n = static_cast<size_t>(length);
        if (n > kShortText) [[unlikely]]
            return FindOrAddLongText(text, length, line);
        const ShortText words = ShortTextOf(text, n, readable);
        const uint32_t hash = ShortTextHash(words, n);
        for (uint32_t i = hash & mask;; i = (i + 1) & mask) {
            const uint32_t id = slots[i];
            if (id == 0)
                break;
            const Key& k = keys[id - 1];
            // One test of the words and the length (which tell the text).
            if (((k.words.a ^ words.a) | (k.words.b ^ words.b) | static_cast<uint32_t>(k.length ^ length)) == 0)
                return id;
        }
        return AddText(text, length, line, hash, StringDictionary::HashText(text, length));
    }

    [[gnu::noinline]] uint32_t FindOrAddLongText(const char* text, int32_t length, uint32_t line)
    {
        const StringDictionary::Hashed hashed = StringDictionary::HashText(text, length);
        const uint32_t hash = hashed.hash;
        for (uint32_t i = hash & mask;; i = (i + 1) & mask) {
            const uint32_t id = slots[i];
            if (id == 0)
                break;
            const Key& k = keys[id - 1];
            if (k.hash == hash && k.length == length &&
                std::memcmp(texts[id - 1].text, text, static_cast<size_t>(length)) == 0)
                return id;
        }
        return AddText(text, length, line, hash, hashed);
    }

    // A text not in the table yet: `hash` the table's hash, `textHash` the
    // dictionary's (with whether it keeps the text as it is). Its words are taken again here, off the road of the texts
    // found: handed over, they would have to be put together in memory first.
    [[gnu::noinline]] uint32_t AddText(const char* text, int32_t length, uint32_t line, uint32_t hash,
                                       StringDictionary::Hashed textHash)
    {
        const auto n = static_cast<size_t>(length);
        const ShortText words = n <= kShortText ? ShortTextOf(text, n, false) : ShortText{};
        MakeRoom(texts.size(), [this](uint32_t id) { return keys[id - 1].hash; });
        texts.push_back(Text{text, length, textHash.hash, textHash.whole});
        keys.push_back(Key{words, hash, length});
        firstLines.push_back(line);
        textBytes += static_cast<uint64_t>(length);
        const auto id = static_cast<uint32_t>(texts.size());
        uint32_t i = hash & mask;
        while (slots[i] != 0)
            i = (i + 1) & mask;
        slots[i] = id;
        return id;
    }

    uint32_t FindOrAddAddress(uint32_t address, uint32_t line)
    {
        const uint32_t hash = AddressHash(address);
        for (uint32_t i = hash & mask;; i = (i + 1) & mask) {
            const uint32_t id = slots[i];
            if (id == 0)
                break;
            if (addresses[id - 1] == address) {
                ++uses[id - 1];
                return id;
            }
        }
        MakeRoom(addresses.size(), [this](uint32_t id) { return AddressHash(addresses[id - 1]); });
        addresses.push_back(address);
        firstLines.push_back(line);
        uses.push_back(1);
        const auto id = static_cast<uint32_t>(addresses.size());
        uint32_t i = hash & mask;
        while (slots[i] != 0)
            i = (i + 1) & mask;
        slots[i] = id;
        return id;
    }
};

int32_t CaptureBatch::KindOf(uint32_t index, int32_t field) const
{
    const auto at = std::lower_bound(m_kinds.begin(), m_kinds.end(), std::pair{int64_t{index}, field},
                                     [](const value_marks::Entry& e, const std::pair<int64_t, int32_t>& key) {
                                         return e.record < key.first || (e.record == key.first && e.field < key.second);
                                     });
    for (auto it = at; it != m_kinds.end() && it->record == int64_t{index} && it->field == field; ++it)
        if (value_marks::IsWordKind(it->kind))
            return it->kind;
    return value_marks::kMark;
}

CaptureBatch::CaptureBatch() = default;
CaptureBatch::~CaptureBatch() = default;

void CaptureBatch::Begin(std::shared_ptr<const CaptureLayout> layout, size_t lines)
{
    m_layout = std::move(layout);
    const auto tables = static_cast<size_t>(m_layout ? m_layout->tables : 0);
    while (m_tables.size() < tables)
        m_tables.push_back(std::make_unique<Table>());
    for (size_t t = 0; t < tables; ++t)
        m_tables[t]->Clear();
    m_lines = 0;   // the words and ids of earlier batches are overwritten
    m_kinds.clear();
    m_fieldCount = m_layout ? static_cast<size_t>(std::max(m_layout->fieldCount, 0)) : 0;
    m_valued.clear();
    m_looked.clear();
    m_below.assign(m_fieldCount + 1, Below{});
    m_summaries.assign(m_fieldCount, FieldSummary{});
    for (size_t i = 0; i < m_fieldCount; ++i) {
        const auto field = static_cast<int32_t>(i);
        const auto kind = static_cast<CaptureLayout::Kind>(m_layout->kinds[i]);
        if (kind != CaptureLayout::kText)
            m_valued.push_back({field, kind == CaptureLayout::kNumber ? 1 : 0,
                                kind == CaptureLayout::kPlain ? nullptr : &m_summaries[i]});
        if (kind == CaptureLayout::kText || kind == CaptureLayout::kAddress)
            m_looked.push_back(
                {field, kind == CaptureLayout::kText, m_tables[static_cast<size_t>(m_layout->table[i])].get()});
        m_below[i + 1] = {static_cast<uint16_t>(m_valued.size()), static_cast<uint16_t>(m_looked.size())};
    }
    // The room for the lines in one step, its pages made ready together
    // rather than faulted in one by one, with some to spare for the batches
    // that reuse it.
    const size_t words = lines * m_fieldCount;
    if (words > m_room) {
        const size_t room = words + words / 8;
        for (std::unique_ptr<int32_t[]>* buffer : {&m_words, &m_ids}) {
            buffer->reset(new int32_t[room]);
            large_pages::MapInForWriting(buffer->get(), room * sizeof(int32_t));
        }
        m_room = room;
    }
}

void CaptureBatch::Grow(size_t needed)
{
    const size_t room = std::max(needed, 2 * m_room);
    const size_t used = m_lines * m_fieldCount;
    for (std::unique_ptr<int32_t[]>* words : {&m_words, &m_ids}) {
        std::unique_ptr<int32_t[]> grown(new int32_t[room]);
        if (used > 0)
            std::memcpy(grown.get(), words->get(), used * sizeof(int32_t));
        *words = std::move(grown);
    }
    m_room = room;
}

uint32_t CaptureBatch::Add(const ParsedLine& line, int32_t count, const char* readable)
{
    const size_t n = m_fieldCount;
    const size_t at = m_lines * n;
    if (m_room < at + n) [[unlikely]]
        Grow(at + n);
    const auto index = static_cast<uint32_t>(m_lines);
    int32_t* words = m_words.get() + at;
    int32_t* ids = m_ids.get() + at;
    // Each field's empty word and no id; then the values the line has.
    const int32_t filled = std::clamp(count, 0, static_cast<int32_t>(n));
    if (n > 0) {
        std::memcpy(words, m_layout->empty.data(), n * sizeof(int32_t));
        std::memset(ids, 0, n * sizeof(int32_t));
    }
    const Below& below = m_below[static_cast<size_t>(filled)];
    // Each entry and value read into locals first: the stores to the words,
    // ids and summaries could otherwise overlap them, as far as the compiler
    // knows, and it would read them again after each store.
    for (const Valued& f : std::span(m_valued.data(), below.valued)) {
        const size_t field = static_cast<size_t>(f.field);
        const int32_t found = f.found;
        FieldSummary* const s = f.summary;
        const FieldValue& v = line.values[field];
        const int32_t value = keptNumberWord(v);
        if (v.length <= 0)
            continue;
        words[field] = value;
        ids[field] = found;
        if (value_marks::IsMarkWord(value)) [[unlikely]] {
            if (const int32_t kind = value_marks::KindOfFound(v, value); kind != value_marks::kMark)
                m_kinds.push_back({static_cast<int64_t>(index), static_cast<int32_t>(field), kind});
            if (const int32_t side = value_marks::SideNoteOf(v, value); side != value_marks::kMark)
                m_kinds.push_back({static_cast<int64_t>(index), static_cast<int32_t>(field), side});
        }
        if (s != nullptr) {
            const auto u = static_cast<uint32_t>(value);
            ++s->found;
            s->last = value;
            if (u > s->high) {
                s->high = u;
                s->highLine = index;
            }
            if (u < s->low) {
                s->low = u;
                s->lowLine = index;
            }
        }
    }
    // Texts and addresses: their batch ids. A text's word is the
    // dictionary's id, set by the writer.
    const auto readableAt = reinterpret_cast<uintptr_t>(readable);
    for (const Looked& f : std::span(m_looked.data(), below.looked)) {
        const size_t field = static_cast<size_t>(f.field);
        Table* const table = f.table;
        const FieldValue& v = line.values[field];
        if (v.length <= 0)
            continue;
        if (!f.text) {
            ids[field] = static_cast<int32_t>(table->FindOrAddAddress(static_cast<uint32_t>(v.value), index));
        } else if (v.text != nullptr) {
            const bool wide = reinterpret_cast<uintptr_t>(v.text) + kShortText <= readableAt;
            ids[field] = static_cast<int32_t>(table->FindOrAddText(v.text, CapturedTextLength(line, v, m_layout->readOn), index, wide));
        }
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

uint32_t CaptureBatch::UsesOf(int32_t table, uint32_t id) const
{
    return m_tables[static_cast<size_t>(table)]->uses[id - 1];
}

uint64_t CaptureBatch::TextBytes(int32_t table) const
{
    return m_tables[static_cast<size_t>(table)]->textBytes;
}

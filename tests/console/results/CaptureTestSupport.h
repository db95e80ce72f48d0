/*
 * Builds input for the capture code and reads its output files back for comparison. On the input
 * side, a list of field specs becomes a linked format and chained setters fill one parsed line;
 * both hand out raw pointers, so the builder must outlive their use. On the output side, the
 * decoders load a whole file into memory, cut it into little-endian 32-bit words and return plain
 * structs. Where a result has an ok flag, check it first, since a failed decode can leave earlier
 * members filled.
 */
#pragma once
// Test support for the capture suites: a scratch result folder, log formats and
// parsed lines built by hand, and an independent decoder of the capture files
// written from their documented layout (it shares no code with the writers).

#include "common/logformat/LogFormat.h"
#include "tests/support/ScratchResultFolder.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace capture_test {

// A fresh folder under the system's temporary folder, removed at the end.
class ScratchFolder : public tess_test::ScratchResultFolder {
public:
    ScratchFolder() : ScratchResultFolder("capture") {}
    // Counts the direct entries of tmp(), subfolders included, without descending into them. The
    // folder must exist, because this directory_iterator constructor throws otherwise.
    size_t tmpFileCount() const
    {
        size_t n = 0;
        for (auto it = std::filesystem::directory_iterator(tmp()); it != std::filesystem::directory_iterator(); ++it)
            ++n;
        return n;
    }
};

struct FieldSpec {
    std::string name;
    int32_t format = FF_VARIABLE_STRING;
    char listSeparator = 0;
};

// A log format that owns its fields.
class TestFormat {
public:
    explicit TestFormat(const std::vector<FieldSpec>& fields, const char* name = "Test->Format")
    {
        // At most size - 1 characters are copied, so a longer name is cut and the array's last
        // byte is not written here.
        std::strncpy(m_format.Name, name, sizeof m_format.Name - 1);
        FieldDef* previous = nullptr;
        for (const FieldSpec& f : fields) {
            // Each node has its own heap allocation, so the raw head and next pointers stay valid
            // when m_fields grows.
            auto def = std::make_unique<FieldDef>();
            std::strncpy(def->Name, f.name.c_str(), sizeof def->Name - 1);
            def->Format = f.format;
            def->ListSeparator = f.listSeparator;
            if (previous)
                previous->next = def.get();
            else
                m_format.head = def.get();
            previous = def.get();
            m_fields.push_back(std::move(def));
        }
    }
    const LogFormat* get() const { return &m_format; }
    int32_t count() const { return static_cast<int32_t>(m_fields.size()); }

private:
    LogFormat m_format;
    std::vector<std::unique_ptr<FieldDef>> m_fields;
};

// One matched line: texts (kept alive here) and numbers per field.
class TestLine {
public:
    explicit TestLine(int32_t eventTime) : m_line(std::make_unique<ParsedLine>())
    {
        m_line->event.eventTime = eventTime;
        m_texts.reserve(kMaxFields);
    }
    TestLine& text(int32_t field, const std::string& value)
    {
        // The string sits behind its own pointer, so the address stored in the field survives
        // growth of m_texts. Setting a field twice keeps the older string too.
        m_texts.push_back(std::make_unique<std::string>(value));
        FieldValue& v = m_line->values[field];
        v.text = m_texts.back()->data();
        v.length = static_cast<int32_t>(value.size());
        v.value = 0;
        return *this;
    }
    // The text is only filler of the wanted length and does not spell the value: number(2, 15, 3)
    // stores the text 999 with value 15.
    TestLine& number(int32_t field, int32_t value, int32_t length = 1)
    {
        m_texts.push_back(std::make_unique<std::string>(static_cast<size_t>(length), '9'));
        FieldValue& v = m_line->values[field];
        v.text = m_texts.back()->data();
        v.length = length;
        v.value = value;
        return *this;
    }
    // Leaves a null text pointer, unlike text(field, "") which gives a non-null pointer with
    // length 0.
    TestLine& empty(int32_t field)
    {
        FieldValue& v = m_line->values[field];
        v.text = nullptr;
        v.length = 0;
        v.value = 0;
        return *this;
    }
    const ParsedLine* get() const { return m_line.get(); }

private:
    std::unique_ptr<ParsedLine> m_line;
    std::vector<std::unique_ptr<std::string>> m_texts;
};

// A file that can't be opened gives an empty vector, the same as an empty file.
inline std::vector<uint8_t> ReadBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Does no range check: the caller must make sure that offset + 3 lies inside bytes.
inline int32_t Word(const std::vector<uint8_t>& bytes, size_t offset)
{
    // The bytes are widened to unsigned first, so that shifting a high byte by 24 can't overflow a
    // signed int. Bytes 01 02 00 00 give 513, and four FF bytes give -1.
    uint32_t u = uint32_t(bytes[offset]) | uint32_t(bytes[offset + 1]) << 8 | uint32_t(bytes[offset + 2]) << 16 |
                 uint32_t(bytes[offset + 3]) << 24;
    return static_cast<int32_t>(u);
}

// ---- Independent decoder -----------------------------------------------------

struct DecodedCapture {
    bool ok = false;
    int32_t fieldCount = 0;
    std::vector<int32_t> formats;
    std::vector<std::vector<int32_t>> records;   // each: line, time, values...
};

inline DecodedCapture DecodeCaptureFile(const std::filesystem::path& path)
{
    DecodedCapture d;
    const auto bytes = ReadBytes(path);
    if (bytes.size() < 4)
        return d;
    d.fieldCount = Word(bytes, 0);
    const size_t n = static_cast<size_t>(d.fieldCount);
    if (bytes.size() < 4 * (n + 1))
        return d;
    for (size_t i = 0; i < n; ++i)
        d.formats.push_back(Word(bytes, 4 * (i + 1)));
    // A record has two words more than there are fields, for line and time. With 3 fields the
    // header takes 16 bytes and each record 20.
    const size_t recordBytes = 4 * (n + 2);
    // A partial record at the end is skipped, and ok still becomes true.
    for (size_t off = 4 * (n + 1); off + recordBytes <= bytes.size(); off += recordBytes) {
        std::vector<int32_t> r;
        for (size_t w = 0; w < n + 2; ++w)
            r.push_back(Word(bytes, off + 4 * w));
        d.records.push_back(std::move(r));
    }
    d.ok = true;
    return d;
}

// Texts (or numbers, as decimal text) of a dictionary by id: entry[entry[id].a].b.
struct DecodedDictionary {
    bool ok = false;
    int32_t declaredSize = 0;
    std::map<int32_t, std::string> texts;      // id -> text
    std::map<int32_t, uint32_t> numbers;       // id -> number
    std::vector<int32_t> sortedIds;            // ids in sorted position order
};

// Follows two steps per id: word a of entry id is its sorted position, and word b of the entry at
// that position is the number or the offset into .str. For id 2 with a = 5, b is read at byte 44.
inline DecodedDictionary DecodeDictionary(const std::filesystem::path& base, bool texts)
{
    DecodedDictionary d;
    const auto idx = ReadBytes(base.string() + ".idx");
    const auto str = texts ? ReadBytes(base.string() + ".str") : std::vector<uint8_t>();
    if (idx.size() < 8)
        return d;
    // Entry 0 holds no id; its second word is the declared size, which is passed on without being
    // checked against the ids found.
    d.declaredSize = Word(idx, 4);
    const size_t entries = idx.size() / 8;
    std::map<int32_t, int32_t> idOfPosition;
    for (size_t id = 1; id < entries; ++id) {
        const int32_t a = Word(idx, 8 * id);
        // A zero position marks the end of the ids in use, so spare entries after it are ignored.
        if (a == 0)
            break;
        if (a < 0 || static_cast<size_t>(a) >= entries)
            return d;
        const int32_t b = Word(idx, 8 * static_cast<size_t>(a) + 4);
        idOfPosition[a] = static_cast<int32_t>(id);
        if (texts) {
            if (b < 0 || static_cast<size_t>(b) >= str.size())
                return d;
            // One length byte precedes the text, so a text has at most 255 bytes.
            const size_t len = str[static_cast<size_t>(b)];
            if (static_cast<size_t>(b) + 1 + len > str.size())
                return d;
            d.texts[static_cast<int32_t>(id)] =
                std::string(reinterpret_cast<const char*>(str.data()) + b + 1, len);
        } else {
            d.numbers[static_cast<int32_t>(id)] = static_cast<uint32_t>(b);
        }
    }
    // The map iterates by ascending position. If two ids share a position the later one replaces
    // the earlier, so sortedIds comes out shorter than the id map.
    for (auto& [p, id] : idOfPosition)
        d.sortedIds.push_back(id);
    d.ok = true;
    return d;
}

struct DecodedPoint {
    int32_t time;
    int32_t value;
    bool operator==(const DecodedPoint&) const = default;
};

// The used points of a graph value file: records up to the first all-0xFF one.
inline std::vector<DecodedPoint> DecodeGraph(const std::filesystem::path& path, size_t* fileSize = nullptr)
{
    const auto bytes = ReadBytes(path);
    // Reports the size of the whole file, including what follows the last used point.
    if (fileSize)
        *fileSize = bytes.size();
    std::vector<DecodedPoint> points;
    for (size_t off = 0; off + 8 <= bytes.size(); off += 8) {
        const int32_t t = Word(bytes, off);
        const int32_t v = Word(bytes, off + 4);
        // Both words must be -1 to end the list; a point with only its value at -1 is kept.
        if (t == -1 && v == -1)
            break;
        points.push_back({t, v});
    }
    return points;
}

} // namespace capture_test

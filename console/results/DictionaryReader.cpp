/*
 * Reads a value dictionary back from its files, by value id or by place in sorted order. An .idx
 * file holds 8-byte entries of two little-endian words: the first word of entry `id` gives the
 * value's sorted position, and the second word of the entry at that position gives its offset in
 * the .str file, or the number itself. Texts that have a longer whole value in a .cut file are
 * matched to it by id, or by offset through a map built on first use. Open comes first, and Close
 * drops both descriptors and everything cached. The free function at the end checks an .idx and
 * .str pair as a whole, without a reader.
 */
#include "console/results/DictionaryReader.h"

#include "console/results/CaptureFile.h"
#include "console/results/TextCut.h"
#include "common/platform/FileOps.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace {

// The caller makes sure that four bytes exist at `at`. The casts to unsigned char keep bytes of
// 0x80 and above from being sign-extended: 2C 01 00 00 gives 300.
uint32_t Le32At(const std::string& bytes, size_t at)
{
    return uint32_t(static_cast<unsigned char>(bytes[at])) | uint32_t(static_cast<unsigned char>(bytes[at + 1])) << 8 |
           uint32_t(static_cast<unsigned char>(bytes[at + 2])) << 16 |
           uint32_t(static_cast<unsigned char>(bytes[at + 3])) << 24;
}

int OpenForReading(const std::string& path)
{
    // A signal can interrupt open before it finishes, so EINTR means try again; any other failure
    // is returned as a negative descriptor.
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

}  // namespace

// The source is left with -1 for both descriptors, so its destructor cannot close files that now
// belong to this object. The text buffer is not taken along, so views read earlier still point
// into the source.
DictionaryReader::DictionaryReader(DictionaryReader&& other) noexcept
    : m_idx(std::exchange(other.m_idx, -1)), m_str(std::exchange(other.m_str, -1)),
      m_base(std::move(other.m_base)), m_cutRead(std::exchange(other.m_cutRead, false)),
      m_cutValues(std::move(other.m_cutValues)), m_cutOffsetsRead(std::exchange(other.m_cutOffsetsRead, false)),
      m_cutOffsets(std::move(other.m_cutOffsets))
{
}

DictionaryReader& DictionaryReader::operator=(DictionaryReader&& other) noexcept
{
    if (this != &other) {
        // Releases this object's own descriptors before they are overwritten; without it they
        // would leak.
        Close();
        m_idx = std::exchange(other.m_idx, -1);
        m_str = std::exchange(other.m_str, -1);
        m_base = std::move(other.m_base);
        m_cutRead = std::exchange(other.m_cutRead, false);
        m_cutValues = std::move(other.m_cutValues);
        m_cutOffsetsRead = std::exchange(other.m_cutOffsetsRead, false);
        m_cutOffsets = std::move(other.m_cutOffsets);
    }
    return *this;
}

DictionaryReader::~DictionaryReader()
{
    Close();
}

bool DictionaryReader::Open(const std::string& basePath, bool texts)
{
    // Makes reopening possible. After a failure the reader is left closed, with no base path.
    Close();
    m_idx = OpenForReading(basePath + ".idx");
    if (m_idx < 0)
        return false;
    // Without `texts` only the index is opened: numbers can be read, while text reads fail and no
    // cut values are loaded.
    if (texts) {
        m_str = OpenForReading(basePath + ".str");
        if (m_str < 0) {
            Close();
            return false;
        }
    }
    m_base = basePath;
    return true;
}

void DictionaryReader::Close()
{
    if (m_idx >= 0)
        ::close(m_idx);
    if (m_str >= 0)
        ::close(m_str);
    m_idx = m_str = -1;
    m_base.clear();
    m_cutRead = false;
    m_cutValues.clear();
    m_cutOffsetsRead = false;
    m_cutOffsets.clear();
}

void DictionaryReader::LoadCutValues()
{
    if (m_cutRead || m_str < 0)
        return;
    // Set before the read, so a missing or unreadable .cut file is tried only once until the next
    // Close.
    m_cutRead = true;
    // Records {int32 id, uint16 length} and the bytes; a partial last one is left out.
    std::error_code ec;
    if (const std::optional<std::string> file = ReadFileBytes(m_base + ".cut", ec)) {
        const std::string& bytes = *file;
        for (size_t at = 0; at + 6 <= bytes.size();) {
            const auto cutId = static_cast<int32_t>(Le32At(bytes, at));
            // The length is two bytes, low byte first: 44 and 1 give 44 + 256 = 300, and the next
            // record then starts 306 bytes further on.
            const size_t n = size_t{static_cast<unsigned char>(bytes[at + 4])} |
                             size_t{static_cast<unsigned char>(bytes[at + 5])} << 8;
            if (at + 6 + n > bytes.size())
                break;
            // A later record for the same id replaces the earlier one.
            m_cutValues[cutId] = bytes.substr(at + 6, n);
            at += 6 + n;
        }
    }
}

// The .cut value takes precedence; the .str text is read only for an id without one.
bool DictionaryReader::ReadWholeValue(int32_t id, std::string& value)
{
    LoadCutValues();
    if (const auto it = m_cutValues.find(id); it != m_cutValues.end()) {
        value = it->second;
        return true;
    }
    std::string_view text;
    if (!ReadText(id, text))
        return false;
    value.assign(text);
    return true;
}

const std::string* DictionaryReader::CutValueAtOffset(int32_t offset)
{
    LoadCutValues();
    if (m_cutValues.empty())
        return nullptr;
    if (!m_cutOffsetsRead) {
        m_cutOffsetsRead = true;
        // Sorted positions lead to offsets, not to ids, so each cut id is resolved once to its
        // text's offset. Ids whose index entries cannot be read are left out.
        for (const auto& [id, whole] : m_cutValues)
            if (int32_t b = 0; ReadSortedB(id, b))
                m_cutOffsets[b] = id;
    }
    const auto at = m_cutOffsets.find(offset);
    return at == m_cutOffsets.end() ? nullptr : &m_cutValues.at(at->second);
}

bool DictionaryReader::ReadFileTextAtPosition(int32_t position, std::string& text)
{
    int32_t a = 0, offset = 0;
    std::string_view kept;
    if (position <= 0 || !ReadEntry(position, a, offset) || !ReadTextAt(offset, kept))
        return false;
    // `kept` views the reader's text buffer. The lookup may read the index and the .cut file but
    // leaves that buffer alone, so the view is still valid here.
    if (const std::string* whole = CutValueAtOffset(offset))
        text = FileTextOfValue(kept, *whole);
    else
        text.assign(kept);
    return true;
}

bool DictionaryReader::ReadFileText(int32_t id, std::string& text)
{
    std::string_view kept;
    if (!ReadText(id, kept))
        return false;
    LoadCutValues();
    if (const auto it = m_cutValues.find(id); it != m_cutValues.end())
        text = FileTextOfValue(kept, it->second);
    else
        text.assign(kept);
    return true;
}

// The index is 64-bit, so the byte offset `index * 8` cannot overflow for any 32-bit id.
bool DictionaryReader::ReadEntry(int64_t index, int32_t& a, int32_t& b)
{
    unsigned char entry[8];
    if (m_idx < 0 || index < 0 || !capture_io::ReadAllAt(m_idx, entry, sizeof entry, index * 8))
        return false;
    a = capture_io::GetLE32(entry);
    b = capture_io::GetLE32(entry + 4);
    return true;
}

bool DictionaryReader::ReadSortedB(int32_t id, int32_t& b)
{
    int32_t position = 0, unused = 0;
    // Id 0 means no value, and entry 0 is the header: neither has a text.
    if (id <= 0 || !ReadEntry(id, position, unused) || position <= 0)
        return false;
    int32_t a = 0;
    // Second step of the lookup: if entry 3 starts with 1, value 3 sorts first, and its offset or
    // number is the second word of entry 1, not of entry 3.
    return ReadEntry(position, a, b);
}

int32_t DictionaryReader::ReadTextLength(int32_t id)
{
    // Reads just the length byte, so for a cut value this is the length of the text in .str, not
    // of the whole value. -1 means it could not be read.
    int32_t offset = 0;
    unsigned char length = 0;
    if (m_str < 0 || !ReadSortedB(id, offset) || offset < 0 ||
        !capture_io::ReadAllAt(m_str, &length, 1, offset))
        return -1;
    return length;
}

bool DictionaryReader::ReadTextAt(int32_t offset, std::string_view& text)
{
    unsigned char length = 0;
    if (m_str < 0 || offset < 0 || !capture_io::ReadAllAt(m_str, &length, 1, offset) ||
        !capture_io::ReadAllAt(m_str, m_text, length, int64_t{offset} + 1))
        return false;
    // The view lasts only until the next text read, which reuses the same buffer.
    text = std::string_view(m_text, length);
    return true;
}

bool DictionaryReader::ReadText(int32_t id, std::string_view& text)
{
    int32_t offset = 0;
    return ReadSortedB(id, offset) && ReadTextAt(offset, text);
}

bool DictionaryReader::ReadNumber(int32_t id, uint32_t& number)
{
    int32_t b = 0;
    if (!ReadSortedB(id, b))
        return false;
    // The index word is the number itself, reinterpreted as unsigned so that values above
    // INT32_MAX survive.
    number = static_cast<uint32_t>(b);
    return true;
}

int32_t DictionaryReader::CountIds()
{
    int32_t count = 0;
    int32_t a = 0, b = 0;
    // Ids run from 1 without gaps, so the first entry whose position is not positive, or the end
    // of the file, ends the count.
    while (count < INT32_MAX && ReadEntry(int64_t{count} + 1, a, b) && a > 0)
        ++count;
    return count;
}

// Returns an empty string when the files agree, else a message naming the file at fault.
std::string CheckTextDictionaryFiles(const std::string& basePath)
{
    const std::filesystem::path idxPath(basePath + ".idx");
    const std::filesystem::path strPath(basePath + ".str");
    std::error_code ec;
    const auto idx = ReadFileBytes(idxPath, ec);
    if (!idx)
        return "\"" + idxPath.string() + "\" cannot be read: " + ec.message();
    const auto str = ReadFileBytes(strPath, ec);
    if (!str)
        return "\"" + strPath.string() + "\" cannot be read: " + ec.message();
    const std::string damagedIdx = "\"" + idxPath.string() + "\" is damaged";
    if (idx->size() < 8 || idx->size() % 8 != 0 || Le32At(*idx, 0) != 0)
        return damagedIdx + ": it has no dictionary header";
    const size_t entries = idx->size() / 8;
    size_t n = 0;
    while (n + 1 < entries && Le32At(*idx, (n + 1) * 8) != 0)
        ++n;
    // The n positions must be 1 to n with no repeats, so that each sorted place belongs to exactly
    // one id.
    std::vector<bool> seen(n + 1, false);
    for (size_t id = 1; id <= n; ++id) {
        const uint32_t position = Le32At(*idx, id * 8);
        if (position < 1 || position > n || seen[position])
            return damagedIdx + ": the positions of its " + std::to_string(n) + " values are not all there";
        seen[position] = true;
    }
    // Entries past the last value must be zero throughout: with n = 2, from byte 24 on.
    for (size_t at = (n + 1) * 8; at < idx->size(); at += 4)
        if (Le32At(*idx, at) != 0 && !(at % 8 == 4 && at / 8 <= n))
            return damagedIdx + ": it holds words after its last value";
    // The records of the texts file, in the order they were written.
    std::vector<uint32_t> starts;
    for (size_t at = 0; at < str->size();) {
        const size_t length = static_cast<unsigned char>((*str)[at]);
        // Each record is a length byte and its text, so a 3-byte text at 0 puts the next start at
        // 4. Empty texts are refused, and the last record must end exactly at the end of the file.
        if (length == 0 || at + 1 + length > str->size())
            return "\"" + strPath.string() + "\" is damaged: its texts do not fill it as written";
        starts.push_back(static_cast<uint32_t>(at));
        at += 1 + length;
    }
    if (starts.size() != n)
        return "\"" + strPath.string() + "\" is damaged: it holds " + std::to_string(starts.size()) +
               " texts where its index names " + std::to_string(n);
    // `starts` was filled in ascending order, as the binary search requires. An offset into the
    // middle of a text is caught here.
    for (size_t position = 1; position <= n; ++position)
        if (!std::binary_search(starts.begin(), starts.end(), Le32At(*idx, position * 8 + 4)))
            return damagedIdx + ": its values do not lead to the texts of \"" + strPath.string() + "\"";
    return {};
}

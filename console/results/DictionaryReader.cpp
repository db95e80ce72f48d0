#include "console/results/DictionaryReader.h"

#include "console/results/CaptureFile.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace {

int OpenForReading(const std::string& path)
{
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

}  // namespace

DictionaryReader::DictionaryReader(DictionaryReader&& other) noexcept
    : m_idx(std::exchange(other.m_idx, -1)), m_str(std::exchange(other.m_str, -1))
{
}

DictionaryReader& DictionaryReader::operator=(DictionaryReader&& other) noexcept
{
    if (this != &other) {
        Close();
        m_idx = std::exchange(other.m_idx, -1);
        m_str = std::exchange(other.m_str, -1);
    }
    return *this;
}

DictionaryReader::~DictionaryReader()
{
    Close();
}

bool DictionaryReader::Open(const std::string& basePath, bool texts)
{
    Close();
    m_idx = OpenForReading(basePath + ".idx");
    if (m_idx < 0)
        return false;
    if (texts) {
        m_str = OpenForReading(basePath + ".str");
        if (m_str < 0) {
            Close();
            return false;
        }
    }
    return true;
}

void DictionaryReader::Close()
{
    if (m_idx >= 0)
        ::close(m_idx);
    if (m_str >= 0)
        ::close(m_str);
    m_idx = m_str = -1;
}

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
    return ReadEntry(position, a, b);
}

int32_t DictionaryReader::ReadTextLength(int32_t id)
{
    int32_t offset = 0;
    unsigned char length = 0;
    if (m_str < 0 || !ReadSortedB(id, offset) || offset < 0 ||
        !capture_io::ReadAllAt(m_str, &length, 1, offset))
        return -1;
    return length;
}

bool DictionaryReader::ReadText(int32_t id, std::string_view& text)
{
    int32_t offset = 0;
    unsigned char length = 0;
    if (m_str < 0 || !ReadSortedB(id, offset) || offset < 0 ||
        !capture_io::ReadAllAt(m_str, &length, 1, offset) || !capture_io::ReadAllAt(m_str, m_text, length, int64_t{offset} + 1))
        return false;
    text = std::string_view(m_text, length);
    return true;
}

bool DictionaryReader::ReadNumber(int32_t id, uint32_t& number)
{
    int32_t b = 0;
    if (!ReadSortedB(id, b))
        return false;
    number = static_cast<uint32_t>(b);
    return true;
}

int32_t DictionaryReader::CountIds()
{
    int32_t count = 0;
    int32_t a = 0, b = 0;
    while (count < INT32_MAX && ReadEntry(int64_t{count} + 1, a, b) && a > 0)
        ++count;
    return count;
}

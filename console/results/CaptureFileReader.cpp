/*
 * Serves single cells of a capture file out of a cached block of decoded words. The constructor
 * reads the header and derives the column types and the number of whole records from the file size
 * at that moment. GetCell checks the row and column against those figures, has LoadWindow fetch a
 * block when the row lies outside the cached one, and picks the word out of m_window. Row numbers
 * count from 1 in GetCell and from 0 in the offset arithmetic.
 */
#include "console/results/CaptureFileReader.h"

#include "console/results/CaptureFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int32_t kMaxCaptureFields = 128;
constexpr size_t kWindowBytes = 64 * 1024;

}  // namespace

bool ReadCaptureFileHeader(int fd, std::vector<int32_t>& formats)
{
    formats.clear();
    unsigned char word[4];
    if (!capture_io::ReadAll(fd, word, 4))
        return false;
    const int32_t n = capture_io::GetLE32(word);
    // Checked before the buffer is sized, so a negative or huge count from a damaged file cannot
    // drive the allocation.
    if (n < 0 || n > kMaxCaptureFields)
        return false;
    std::vector<unsigned char> bytes(4 * static_cast<size_t>(n));
    if (n > 0 && !capture_io::ReadAll(fd, bytes.data(), bytes.size()))
        return false;
    formats.resize(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        formats[static_cast<size_t>(i)] = capture_io::GetLE32(bytes.data() + 4 * i);
    return true;
}

CaptureFileReader::CaptureFileReader(const std::string& path)
{
    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::vector<int32_t> formats;
    struct stat st {};
    if (m_fd >= 0 && ::fstat(m_fd, &st) == 0 && ReadCaptureFileHeader(m_fd, formats)) {
        m_size = st.st_size;
        m_types.reserve(formats.size() + 2);
        m_types.push_back(-2);
        m_types.push_back(-1);
        m_types.insert(m_types.end(), formats.begin(), formats.end());
        // The header is n + 1 words and a record n + 2. With 3 fields that is 16 and 20 bytes, so
        // a 70-byte file has (70 - 16) / 20 = 2 records and the partial third is not counted.
        const int64_t header = 4 * (static_cast<int64_t>(formats.size()) + 1);
        const int64_t record = 4 * static_cast<int64_t>(m_types.size());
        m_rows = m_size > header ? (m_size - header) / record : 0;
    } else if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    m_end = m_rows == 0;
}

CaptureFileReader::~CaptureFileReader()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

int32_t CaptureFileReader::GetColumnType(int32_t column) const
{
    return column >= 0 && static_cast<size_t>(column) < m_types.size() ? m_types[static_cast<size_t>(column)]
                                                                        : 0;
}

bool CaptureFileReader::LoadWindow(int64_t row)
{
    const int64_t columns = static_cast<int64_t>(m_types.size());
    // With 5 columns a window takes 65536 / 20 = 3276 records, fewer near the end of the file.
    const int64_t perWindow = std::max<int64_t>(1, static_cast<int64_t>(kWindowBytes) / (4 * columns));
    const int64_t first = row - 1;  // 0-based
    const int64_t count = std::min(perWindow, m_rows - first);
    std::vector<unsigned char> bytes(static_cast<size_t>(count * columns * 4));
    const int64_t offset = 4 * (columns - 1) + first * columns * 4;
    if (!capture_io::ReadAllAt(m_fd, bytes.data(), bytes.size(), offset)) {
        // Marks the window empty, so the next GetCell tries the read again.
        m_windowRows = 0;
        return false;
    }
    m_window.resize(static_cast<size_t>(count * columns));
    for (size_t i = 0; i < m_window.size(); ++i)
        m_window[i] = capture_io::GetLE32(bytes.data() + 4 * i);
    m_windowFirst = row;
    m_windowRows = count;
    return true;
}

int32_t CaptureFileReader::GetCell(int64_t row, int32_t column)
{
    if (m_rows == 0) {
        m_end = true;
        return -1;
    }
    const int64_t columns = static_cast<int64_t>(m_types.size());
    if (row < 1 || row > m_rows || column < 0 || column >= columns)
        return -1;
    if (m_windowRows == 0 || row < m_windowFirst || row >= m_windowFirst + m_windowRows) {
        if (!LoadWindow(row))
            return -1;
    }
    const int64_t offset = 4 * (columns - 1) + ((row - 1) * columns + column) * 4;
    // Recomputed for each cell delivered, so going back to an earlier cell clears the flag.
    m_end = offset + 4 >= m_size;
    return m_window[static_cast<size_t>((row - m_windowFirst) * columns + column)];
}

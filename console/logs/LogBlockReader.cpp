/*
 * Fills the rows of one block from a log on disk; the navigation methods open a File for the call
 * and end in ReadBlock. A full block saves where the next one starts, so entries 0 to
 * m_highestBlock of m_positions can be seeked to, while later ones are still zero. LoadFromStart
 * has to run first, since it makes that index. When a block's start turns out to be the log's end,
 * StepBackFromEmpty shows the block before it. The long scans, LastBlock and ReadUpToLine, count
 * blocks on the way and keep rows for the one shown.
 */
#include "console/logs/LogBlockReader.h"

#include "common/platform/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr size_t kMaxPathBytes = 511;
constexpr size_t kReadBuffer = 1 << 18;
}  // namespace

// The log opened for one operation, read through a large buffer. ReadRow
// reads one line through its line feed, keeping at most its first 4095 bytes.
struct LogBlockReader::File {
    int fd = -1;
    std::vector<char> buffer;
    size_t pos = 0;
    size_t len = 0;
    int64_t bufferStart = 0;  // file offset of buffer[0]
    uint64_t size = 0;        // the file's size when it was opened

    explicit File(const std::string& path)
    {
        // Never a named pipe or a device: their open or read could wait without end.
        fd = OpenRegularFileRead(path);
        if (fd >= 0) buffer.resize(kReadBuffer);
        struct stat st {};
        if (fd >= 0 && ::fstat(fd, &st) == 0) size = static_cast<uint64_t>(st.st_size);
    }
    ~File()
    {
        if (fd >= 0) ::close(fd);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    bool ok() const { return fd >= 0; }
    bool seek(int64_t offset)
    {
        if (::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0) return false;
        bufferStart = offset;
        pos = len = 0;
        return true;
    }
    int64_t tell() const { return bufferStart + static_cast<int64_t>(pos); }
    // True when nothing follows what was read (the next read would find the file's end).
    bool drained() { return pos >= len && !fill(); }
    // To be called once the buffer is used up: its bytes are dropped and bufferStart moves past
    // them. At the end of the file len is 0, so tell() still gives the right offset.
    bool fill()
    {
        bufferStart += static_cast<int64_t>(len);
        pos = 0;
        ssize_t n;
        do {
            n = ::read(fd, buffer.data(), buffer.size());
        } while (n < 0 && errno == EINTR);
        len = n > 0 ? static_cast<size_t>(n) : 0;
        return len > 0;
    }
    // One line, its first bytes into `row` (raw bytes, at most `keep`); returns
    // the bytes the line takes in the file, 0 at the end of the file.
    int64_t ReadRow(std::string& row, size_t keep)
    {
        row.clear();
        int64_t taken = 0;
        while (true) {
            // A last line without a line feed comes back here with its bytes counted; the call
            // after it returns 0.
            if (pos >= len && !fill()) return taken;
            const char* p = buffer.data() + pos;
            const void* nl = std::memchr(p, '\n', len - pos);
            const size_t take = nl != nullptr ? static_cast<size_t>(static_cast<const char*>(nl) - p) + 1 : len - pos;
            // The row stops growing at keep while taken counts on: with keep 4095, a line of 5000
            // bytes gives 4095 bytes of text and 5000 taken.
            if (row.size() < keep) row.append(p, std::min(take, keep - row.size()));
            pos += take;
            taken += static_cast<int64_t>(take);
            if (nl != nullptr) return taken;
        }
    }
};

void LogBlockReader::SetPath(const std::string& path)
{
    m_path = path.size() > kMaxPathBytes ? path.substr(0, kMaxPathBytes) : path;
}

bool LogBlockReader::CanOpen(const std::string& path, std::string* refusal)
{
    const int fd = OpenRegularFileRead(path, refusal);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

int64_t LogBlockReader::BlockStart(int block) const
{
    if (block < 0 || block >= static_cast<int>(m_positions.size())) return -1;
    return m_positions[static_cast<size_t>(block)];
}

// Makes room for the entry after the current block, which ReadBlock writes when the block is full:
// with 100 entries, block 98 fits and block 99 makes them 200.
void LogBlockReader::GrowPositions()
{
    while (m_currentBlock >= static_cast<int>(m_positions.size()) - 1)
        m_positions.resize(m_positions.size() + kBlockPositionsStep, 0);
}

int LogBlockReader::ReadBlock(File& file, bool store)
{
    GrowPositions();
    m_rows.clear();
    std::string& line = m_scratch;
    int count = 0;
    while (count < kLogBlockLines) {
        int64_t taken = file.ReadRow(line, static_cast<size_t>(kLogLineBytes - 1));
        // tell() is already past the line, so its own offset is tell() less taken. Setting taken
        // to 0 sends the line down the same path as the end of the file, and nothing behind it is
        // read.
        if (taken > 0 && m_noLine &&
            m_noLine(line.data(), static_cast<uint64_t>(taken), static_cast<uint64_t>(file.tell() - taken), file.size))
            taken = 0;   // the end of the log's text
        if (taken == 0) {
            m_eof = true;
            m_totalRows = static_cast<int64_t>(kLogBlockLines) * m_currentBlock + count;
            return count;
        }
        if (store) {
            // Every byte read is kept, NUL bytes too: the view writes them out.
            const size_t length = line.size();
            LogBlockLine row;
            row.text.assign(line.data(), length);
            row.length = static_cast<int32_t>(length);
            row.fileLength = taken;
            row.lineNumber = count + 1 + kLogBlockLines * m_currentBlock;
            m_rows.push_back(std::move(row));
        }
        ++count;
    }
    m_positions[static_cast<size_t>(m_currentBlock) + 1] = file.tell();
    m_highestBlock = std::max(m_highestBlock, m_currentBlock + 1);
    // A full block past the counted end: the file has grown since.
    if (m_totalRows >= 0 && static_cast<int64_t>(kLogBlockLines) * (m_currentBlock + 1) > m_totalRows) m_totalRows = -1;
    // A file that ends with this full block: its total is known now.
    if (m_totalRows < 0 && file.drained())
        m_totalRows = static_cast<int64_t>(kLogBlockLines) * (m_currentBlock + 1);
    return count;
}

void LogBlockReader::StepBackFromEmpty(File& file)
{
    // The log ends exactly where this block would start: show the last full one.
    --m_currentBlock;
    file.seek(m_positions[static_cast<size_t>(m_currentBlock)]);
    ReadBlock(file, true);
    m_eof = true;
}

bool LogBlockReader::ReadCurrent(File& file)
{
    if (!file.seek(m_positions[static_cast<size_t>(m_currentBlock)])) return false;
    const int n = ReadBlock(file, true);
    if (n == 0 && m_currentBlock > 0) StepBackFromEmpty(file);
    return true;
}

bool LogBlockReader::LoadFromStart()
{
    if (m_path.empty()) return false;
    // The index is made before the file is opened, so HasLog() holds even when the open fails and
    // a later call can try again.
    m_positions.assign(kBlockPositionsStep, 0);
    m_highestBlock = 0;
    m_currentBlock = 0;
    m_rows.clear();
    m_eof = false;
    m_totalRows = -1;
    File file(m_path);
    if (!file.ok()) return false;
    return ReadCurrent(file);
}

bool LogBlockReader::NextBlock()
{
    if (!HasLog()) return false;
    File file(m_path);
    if (!file.ok()) return false;
    // A block that is not full is read again in place, which picks up lines written to the log
    // since.
    if (RowCount() == kLogBlockLines && m_currentBlock < m_highestBlock) ++m_currentBlock;
    return ReadCurrent(file);
}

bool LogBlockReader::FirstBlock()
{
    if (!HasLog()) return false;
    // With no rows, NextBlock does not see a full block and so stays at block 0.
    m_rows.clear();
    m_currentBlock = 0;
    return NextBlock();
}

bool LogBlockReader::PreviousBlock()
{
    if (!HasLog()) return false;
    File file(m_path);
    if (!file.ok()) return false;
    // Changed after the file is open: a failed open leaves the shown block and its number as they
    // were.
    m_currentBlock = std::max(0, m_currentBlock - 1);
    m_rows.clear();
    return ReadCurrent(file);
}

bool LogBlockReader::ReadBlockAt(int block)
{
    if (!HasLog() || block < 0 || block > m_highestBlock) return false;
    File file(m_path);
    if (!file.ok()) return false;
    m_currentBlock = block;
    if (!file.seek(m_positions[static_cast<size_t>(block)])) return false;
    // No step back here: a known start that is the log's end gives an empty block with m_eof set.
    ReadBlock(file, true);
    return true;
}

LogBlockReader::Outcome LogBlockReader::LastBlock(std::stop_token stop, const Progress& progress)
{
    if (m_positions.empty()) return Outcome::NotOpen;
    File file(m_path);
    if (!file.ok()) return Outcome::NotOpen;
    m_positions[0] = 0;
    m_currentBlock = m_highestBlock;
    // The loop below stops at m_eof, which ReadBlock sets but does not clear; a value left from an
    // earlier read would end the scan after one block.
    m_eof = false;
    if (!file.seek(m_positions[static_cast<size_t>(m_currentBlock)])) return Outcome::NotOpen;
    Outcome outcome = Outcome::Done;
    int n = 0;
    for (;;) {
        // Intermediate blocks are only counted; the block finally shown is read again.
        n = ReadBlock(file, false);
        if (progress) progress(m_currentBlock);
        if (m_eof) break;
        if (stop.stop_requested()) {
            outcome = Outcome::Cancelled;
            break;
        }
        m_currentBlock = m_highestBlock;
    }
    const bool eof = m_eof;
    if (eof && n == 0 && m_currentBlock > 0) {
        StepBackFromEmpty(file);
    } else {
        // The scan kept no rows, so the block it ended on is read again for them; m_eof keeps what
        // the scan found.
        file.seek(m_positions[static_cast<size_t>(m_currentBlock)]);
        ReadBlock(file, true);
        m_eof = eof;
    }
    return outcome;
}

LogBlockReader::LineResult LogBlockReader::ReadUpToLine(int n, std::stop_token stop, const Progress& progress)
{
    LineResult result;
    if (n < 1) {
        result.invalidNumber = true;
        result.outcome = Outcome::Done;
        return result;
    }
    if (!HasLog()) return result;
    File file(m_path);
    if (!file.ok()) return result;
    const int target = (n - 1) / kLogBlockLines;
    const int row = (n - 1) % kLogBlockLines;
    // The scan has to enter at a known start: with m_highestBlock 1, the way to block 2 begins at
    // block 1, whose full read saves the start of block 2.
    m_currentBlock = std::min(target, m_highestBlock);
    m_eof = false;
    result.outcome = Outcome::Done;
    int count = 0;
    for (;;) {
        if (!file.seek(m_positions[static_cast<size_t>(m_currentBlock)])) break;
        count = ReadBlock(file, m_currentBlock == target);
        if (progress) progress(m_currentBlock);
        if (m_currentBlock == target || m_eof) break;
        if (stop.stop_requested()) {
            result.outcome = Outcome::Cancelled;
            break;
        }
        ++m_currentBlock;
    }
    const bool eof = m_eof;
    if (count == 0 && eof && m_currentBlock > 0) {
        StepBackFromEmpty(file);
    } else if (m_currentBlock != target) {
        file.seek(m_positions[static_cast<size_t>(m_currentBlock)]);
        ReadBlock(file, true);
        m_eof = eof;
    }
    if (result.outcome == Outcome::Cancelled) {
        result.row = RowCount() > 0 ? 0 : -1;
        return result;
    }
    // Also covers a log that ends inside the target block: row 499 of a block with 300 rows is not
    // found and the result's row is 299, or -1 for an empty log.
    if (m_currentBlock < target || RowCount() <= row) {
        result.notFound = true;
        result.row = RowCount() - 1;
    } else {
        result.row = row;
    }
    return result;
}

namespace {

// Works from the right, so an inserted comma does not shift the places still to come: 1234567
// becomes 1234,567 and then 1,234,567. Three digits or fewer get none.
std::string Grouped(int64_t n)
{
    std::string digits = std::to_string(n);
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(static_cast<size_t>(i), ",");
    return digits;
}

}  // namespace

std::string LoadedLinesText(int firstLine, int lastLine, int64_t total)
{
    if (firstLine < 1 || lastLine < firstLine) return std::string();
    const std::string range = "lines " + std::to_string(firstLine) + "\xE2\x80\x93" + std::to_string(lastLine) + " of ";
    return total >= 0 ? range + Grouped(total) : range + Grouped(lastLine) + "+";
}

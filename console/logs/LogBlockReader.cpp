#include "console/logs/LogBlockReader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {
constexpr size_t kMaxPathBytes = 511;
constexpr size_t kReadBuffer = 1 << 18;
}  // namespace

// The log opened for one operation, with a large read buffer.
struct LogBlockReader::File {
    std::FILE* f = nullptr;
    std::vector<char> buffer;
    explicit File(const std::string& path)
    {
        f = std::fopen(path.c_str(), "rb");
        if (f != nullptr) {
            buffer.resize(kReadBuffer);
            std::setvbuf(f, buffer.data(), _IOFBF, buffer.size());
        }
    }
    ~File()
    {
        if (f != nullptr) std::fclose(f);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    bool ok() const { return f != nullptr; }
    bool seek(int64_t pos) { return fseeko(f, static_cast<off_t>(pos), SEEK_SET) == 0; }
    int64_t tell() const { return static_cast<int64_t>(ftello(f)); }
};

void LogBlockReader::SetPath(const std::string& path)
{
    m_path = path.size() > kMaxPathBytes ? path.substr(0, kMaxPathBytes) : path;
}

bool LogBlockReader::CanOpen(const std::string& path)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    std::fclose(f);
    return true;
}

int64_t LogBlockReader::BlockStart(int block) const
{
    if (block < 0 || block >= static_cast<int>(m_positions.size())) return -1;
    return m_positions[static_cast<size_t>(block)];
}

void LogBlockReader::GrowPositions()
{
    while (m_currentBlock >= static_cast<int>(m_positions.size()) - 1)
        m_positions.resize(m_positions.size() + kBlockPositionsStep, 0);
}

int LogBlockReader::ReadBlock(File& file, bool store)
{
    GrowPositions();
    m_rows.clear();
    char line[kLogLineBytes];
    int count = 0;
    while (count < kLogBlockLines) {
        if (std::fgets(line, kLogLineBytes, file.f) == nullptr) {
            m_eof = true;
            return count;
        }
        const size_t length = std::strlen(line);
        if (length == 0) continue;  // a line that begins with a NUL byte
        if (store) {
            LogBlockLine row;
            row.text.assign(line, length);
            row.length = static_cast<int32_t>(length);
            row.lineNumber = count + 1 + kLogBlockLines * m_currentBlock;
            m_rows.push_back(std::move(row));
        }
        ++count;
    }
    m_positions[static_cast<size_t>(m_currentBlock) + 1] = file.tell();
    m_highestBlock = std::max(m_highestBlock, m_currentBlock + 1);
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
    m_positions.assign(kBlockPositionsStep, 0);
    m_highestBlock = 0;
    m_currentBlock = 0;
    m_rows.clear();
    m_eof = false;
    File file(m_path);
    if (!file.ok()) return false;
    return ReadCurrent(file);
}

bool LogBlockReader::NextBlock()
{
    if (!HasLog()) return false;
    File file(m_path);
    if (!file.ok()) return false;
    if (RowCount() == kLogBlockLines && m_currentBlock < m_highestBlock) ++m_currentBlock;
    return ReadCurrent(file);
}

bool LogBlockReader::FirstBlock()
{
    if (!HasLog()) return false;
    m_rows.clear();
    m_currentBlock = 0;
    return NextBlock();
}

bool LogBlockReader::PreviousBlock()
{
    if (!HasLog()) return false;
    File file(m_path);
    if (!file.ok()) return false;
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
    if (m_currentBlock < target || RowCount() <= row) {
        result.notFound = true;
        result.row = RowCount() - 1;
    } else {
        result.row = row;
    }
    return result;
}

#pragma once
// LogBlockReader: the log file browsed in the filter-definition view, read in
// blocks of 1000 lines. Only the current block is held in memory; the file
// position where each block starts is saved as soon as it is known (the
// index of block starts grows lazily, block by block), so Previous Block,
// Next Block and Line seek directly instead of rereading the file.
//
// Each line of the file is one row, numbered as the file has it (as the apply
// counts it): its text is at most the first 4095 bytes of the line (line end
// included when it fits), NUL and other control bytes included (the view
// writes them "#000" and so on); a row whose text is shorter than its line is
// cut (LogBlockLine::Cut), which the view says.
//
// Not thread-safe: one thread at a time (the view runs the long scans, End and
// Line, on a worker while the window shows a copy of the block). The file is
// opened for every operation and closed afterwards.

#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

inline constexpr int kLogBlockLines = 1000;        // rows of a block
inline constexpr int kLogLineBytes = 4096;          // a row's text holds at most 4095 bytes
inline constexpr int kBlockPositionsStep = 100;     // growth of the index of block starts

// One row of the block: its text as read (line end included), its length and
// its line number counted from 1 over the whole file; and the bytes the line
// takes in the file, line end included.
struct LogBlockLine {
    std::string text;
    int32_t length = 0;
    int32_t lineNumber = 0;
    int64_t fileLength = 0;
    // The text is only the start of the line (a long line).
    bool Cut() const { return fileLength > length; }
};

class LogBlockReader {
public:
    // Progress of a long scan: the block index just read.
    using Progress = std::function<void(int block)>;

    enum class Outcome { Done, Cancelled, NotOpen };

    struct LineResult {
        Outcome outcome = Outcome::NotOpen;
        bool invalidNumber = false;  // n below 1: nothing read
        bool notFound = false;       // the file ended before the line: row is the last one
        int row = -1;                // row of the block to select
    };

    // The log path (at most 511 bytes are kept); the block state is left alone.
    void SetPath(const std::string& path);
    // Bytes the log holds that are no line (the zero byte a little-endian UTF-16 log holds after
    // its last line feed): asked of every line read with its bytes (`length` of them, the first
    // ones kept), its offset and the file's size; such a line is neither shown nor counted.
    using NoLine = std::function<bool(const char* bytes, uint64_t length, uint64_t offset, uint64_t fileSize)>;
    void SetNoLine(NoLine noLine) { m_noLine = std::move(noLine); }
    const std::string& Path() const { return m_path; }
    // A log is loaded: a path and an index of block starts.
    bool HasLog() const { return !m_path.empty() && !m_positions.empty(); }
    // True when the path names a regular file that opens for reading; never
    // blocks. `refusal` (may be null) receives what the path names when it is
    // not a regular file ("a named pipe, not a regular file").
    static bool CanOpen(const std::string& path, std::string* refusal = nullptr);

    // Load from the start: a new index (100 zeroed entries), block 0 read.
    // False when the path is empty; a file that cannot be opened leaves an
    // empty block.
    bool LoadFromStart();
    // Next Block: advances when the current block is full, then reads it. A
    // log that ends exactly at a block boundary shows its last full block again.
    bool NextBlock();
    // Beginning: block 0.
    bool FirstBlock();
    // Previous Block: one block back, not below block 0.
    bool PreviousBlock();
    // End: reads on from the highest known block start to the end of the file;
    // the last block is shown. Cancelled after the block being read.
    Outcome LastBlock(std::stop_token stop = {}, const Progress& progress = {});
    // Line n: from the furthest known block not beyond the target.
    LineResult ReadUpToLine(int n, std::stop_token stop = {}, const Progress& progress = {});
    // Reads block `block` from its saved start (it must be known); false when
    // the file cannot be opened or the start is unknown.
    bool ReadBlockAt(int block);

    const std::vector<LogBlockLine>& Rows() const { return m_rows; }
    int RowCount() const { return static_cast<int>(m_rows.size()); }
    // Rows of the whole file once a read has reached its end; -1 before (or
    // when the file has grown past the count since).
    int64_t TotalRows() const { return m_totalRows; }
    int CurrentBlock() const { return m_currentBlock; }
    int HighestKnownBlock() const { return m_highestBlock; }
    bool AtEnd() const { return m_eof; }
    void ClearEnd() { m_eof = false; }
    // Entries of the index of block starts (its capacity) and one of them.
    int PositionsCapacity() const { return static_cast<int>(m_positions.size()); }
    int64_t BlockStart(int block) const;

private:
    struct File;
    // Reads the block that starts at the file's position into m_rows (or only
    // counts its rows when store is false); saves the next block's start when
    // the block is full. Returns the rows read.
    int ReadBlock(File& file, bool store = true);
    void GrowPositions();
    bool ReadCurrent(File& file);
    // After a read that found no row at a block boundary: the previous block again.
    void StepBackFromEmpty(File& file);

    std::string m_path;
    std::vector<int64_t> m_positions;
    std::vector<LogBlockLine> m_rows;
    std::string m_scratch;
    int m_currentBlock = 0;
    int m_highestBlock = 0;
    bool m_eof = false;
    int64_t m_totalRows = -1;
    NoLine m_noLine;
};

// Which lines of how many the block holds: "lines 1001–2000 of 2,800" (the
// total grouped by thousands), "lines 1–1000 of 1,000+" while the file's end
// has not been read; empty for an empty block.
std::string LoadedLinesText(int firstLine, int lastLine, int64_t total);

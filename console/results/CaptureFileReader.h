#pragma once
// Random access to the cells of a capture file, record by record and column
// by column: column 0 the line number, 1 the event time, 2 + i the value of
// field i. Reads a window of records at a time, so that walking the cells of
// neighbouring rows costs few reads. Used on one thread; move-only.

#include <cstdint>
#include <string>
#include <vector>

// Reads the header of a capture file from the start of `fd`: the field count n
// and the n field formats. False when the header cannot be read or n lies
// outside 0 to 128 (a log format has at most 128 fields).
bool ReadCaptureFileHeader(int fd, std::vector<int32_t>& formats);

class CaptureFileReader {
public:
    // Opens the file and reads its header. A file that cannot be opened or
    // has no valid header reads as one without records.
    explicit CaptureFileReader(const std::string& path);
    CaptureFileReader(const CaptureFileReader&) = delete;
    CaptureFileReader& operator=(const CaptureFileReader&) = delete;
    virtual ~CaptureFileReader();

    bool IsOpen() const { return m_fd >= 0; }

    // The word of record `row` (from 1) and `column` (from 0). -1 when the file
    // has no records (the end flag is then set), for a cell outside the file
    // or on a read error.
    int32_t GetCell(int64_t row, int32_t column);
    // -2 line number, -1 event time, then each field's FieldFormat; 0 outside.
    int32_t GetColumnType(int32_t column) const;
    int32_t GetColumnCount() const { return static_cast<int32_t>(m_types.size()); }
    // Whole records in the file when it was opened.
    int64_t GetRowCount() const { return m_rows; }
    // True after a read of the file's last word, or when it holds no record.
    bool IsAtEnd() const { return m_end; }

private:
    bool LoadWindow(int64_t row);

    int m_fd = -1;
    std::vector<int32_t> m_types;  // column types, n + 2 entries
    int64_t m_size = 0;
    int64_t m_rows = 0;
    bool m_end = false;
    std::vector<int32_t> m_window;  // whole records from m_windowFirst on
    int64_t m_windowFirst = 0;
    int64_t m_windowRows = 0;
};

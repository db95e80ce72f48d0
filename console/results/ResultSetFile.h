#pragma once
// Result-set files: the rows of one summary tuple as fixed-size records of
// little-endian 32-bit words without header: k key words, the result word,
// the first and the last event time. k is the tuple's number of fields for
// the per-key functions and 1 (the number of values) for MIN, MAX, AVERAGE
// and SUM. The writer is SummaryFunction::WriteResults; this reader gives the
// records back. Not thread-safe; move-only.

#include <cstdint>
#include <string>
#include <vector>

// The result file of tuple `tupleIndex` (from 0) of a capture file: the capture
// path up to its extension, "_", the index and ".bin" (tmp/VF12-1.bin gives
// tmp/VF12-1_0.bin).
std::string ResultSetFileName(const std::string& capturePath, int32_t tupleIndex);

// Number of key words of the records of a tuple of `fieldCount` fields.
int32_t ResultSetKeyWords(const std::string& functionName, int32_t fieldCount);

struct ResultSetRecord {
    std::vector<int32_t> key;
    int32_t result = 0;
    int32_t first = 0;
    int32_t last = 0;

    // The result word read as the single-precision float it holds for
    // AVERAGE, SUM, SQUARE and ROOT.
    float ResultAsFloat() const;
};

class ResultSetFile {
public:
    ResultSetFile() = default;
    ResultSetFile(const ResultSetFile&) = delete;
    ResultSetFile& operator=(const ResultSetFile&) = delete;
    ResultSetFile(ResultSetFile&& other) noexcept;
    ResultSetFile& operator=(ResultSetFile&& other) noexcept;
    ~ResultSetFile();

    // Opens a result file whose records have `keyWords` key words. False when
    // the file cannot be opened or keyWords is below 1.
    bool Open(const std::string& path, int32_t keyWords);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }

    // Whole records in the file when it was opened (a partial last one is not counted).
    int64_t GetRecordCount() const { return m_records; }
    int32_t GetKeyWords() const { return m_keyWords; }
    // Reads record `row` (from 0); false beyond the last record or on a read error.
    bool ReadRecord(int64_t row, ResultSetRecord& record) const;

private:
    int m_fd = -1;
    int32_t m_keyWords = 0;
    int64_t m_records = 0;
};

#pragma once
// CRC-32 of whole files, as the console and its collectors compare files:
// the standard reflected CRC-32 (zip, PNG, Ethernet; "123456789" gives
// 0xCBF43926), read in windows of at most 10 MB so that files of any size are
// checksummed without being held in memory.

#include <cstddef>
#include <cstdint>
#include <string>

// Computes file checksums with its lookup table. Not thread-safe (one object per thread);
// the table itself is shared and read-only.
class CFileCrc32 {
public:
    static constexpr std::size_t kViewSize = 0xA00000;   // bytes read per window (10 MB)
    static constexpr int kDataError = 23;                 // no table, or the file changed while read
    static constexpr int kBadLength = 24;                 // the size cannot be read, or the path is no regular file

    CFileCrc32() = default;
    virtual ~CFileCrc32();

    // Makes the lookup table ready (the standard table: entry 1 is 0x77073096).
    void BuildTable();
    // Forgets the table; ComputeFile then fails with kDataError.
    void FreeTable();
    // The lookup table, or null before BuildTable.
    const std::uint32_t* table() const { return m_table; }

    // The CRC-32 of the whole file at `path` into `out`. Returns 0 on success, the errno of a
    // failed open (2 for a missing file), kBadLength or kDataError. `out` is always set: 0 for an
    // empty or unopened file, the value reached so far after a read failure.
    int ComputeFile(const char* path, std::uint32_t& out);

private:
    const std::uint32_t* m_table = nullptr;
};

// The CRC-32 of the file at `path`; 0 for an empty path, a missing or unreadable file and an empty file.
std::uint32_t FileCrc32(const std::string& path);

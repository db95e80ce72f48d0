#pragma once
// One hit-line run: its six files (HitLineFiles.h), the source log its records
// point into, the field marks of the line being written and the set the list
// shows. Created and owned by a HitLineList; not thread-safe by itself (the
// list serialises every access).

#include "console/logs/HitLineFiles.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class HitLineRun {
public:
    // Pending field marks of one line are bounded: a mark that would make them
    // longer is dropped, so that a record always stays one whole line.
    static constexpr size_t kMaxPendingMarks = 16 * 1024;

    HitLineRun() = default;
    ~HitLineRun();
    HitLineRun(const HitLineRun&) = delete;
    HitLineRun& operator=(const HitLineRun&) = delete;

    // Creates the six files of base path `base`, never over existing files.
    // False with `error` set; files made by this call are removed again.
    bool Create(const std::filesystem::path& base, std::string* error);
    // Deletes the six files, in the order a, m, u, cm, cu, ca. The descriptors
    // and the source log close with the run itself, so that a reader still
    // holding the run never reads through a descriptor reused for another file.
    void DeleteFiles();

    // Takes the open source log (closed with the run); the source offset
    // becomes its current position.
    void SetSourceFile(std::FILE* file);
    int SourceFd() const;
    // The offset in the source log after the last line written: the end of what the run read.
    uint64_t SourceEnd() const { return m_sourceOffset; }

    // What the run read of its source is kept as the digests of blocks of kDigestBlock bytes
    // (from the offset it started at), taken as its lines are written, so that a save of its
    // lines can tell a log written over since, even with the same line lengths.
    static constexpr uint64_t kDigestBlock = uint64_t(1) << 20;
    struct SourceDigests {
        uint64_t start = 0;               // the offset of the first block
        std::vector<uint64_t> blocks;     // the digests of the blocks, the last one up to `end`
        uint64_t end = 0;                 // the end of what was digested
    };
    // Digests the source up to SourceEnd(), the last block in part (at a flush and before a save).
    void DigestSource() { DigestSourceBlocks(true); }
    const SourceDigests& Digests() const { return m_digests; }
    std::FILE* SourceFile() const { return m_source; }

    void AddFieldMark(int64_t start, int64_t length, int32_t colour);
    // Where a field failed the pending line, after its marks.
    void AddFailedFieldMark(int64_t start, int64_t length, int32_t field);
    // Writes the pending line to the all set and to the matched or unmatched set.
    void WriteHitLine(int64_t lineLength, bool matched);
    // Appends marks formatted beforehand (whole marks; those that would pass
    // the bound are dropped), then writes the line.
    void WriteHitLine(int64_t lineLength, bool matched, std::string_view marks);
    // Writes lines whose records were formatted beforehand (see
    // HitLineList::WriteHitLineRecords); false, nothing written, when the run
    // is not at line `firstLine` and offset `sourceOffset` with no marks pending.
    bool WriteHitLineRecords(const HitLineWrite* lines, size_t count, int64_t firstLine, uint64_t sourceOffset);

    // Sets by number: 1 matched, 2 unmatched, anything else all.
    LineSet& Set(int32_t number);
    const LineSet& Set(int32_t number) const;
    static int32_t NormalSetNumber(int32_t number)
    {
        return number == kMatchedSet || number == kUnmatchedSet ? number : kAllSet;
    }

    const std::filesystem::path& BasePath() const { return m_base; }
    std::string sourceName;
    std::vector<std::string> fields;   // what the run tells of its fields by number
    int32_t currentSet = kAllSet;

private:
    // Digests the whole blocks read so far (and with `partialTail` the block being read).
    void DigestSourceBlocks(bool partialTail);
    // A whole block more was read since the last digest.
    void DigestAsRead()
    {
        if (m_sourceOffset >= m_digests.start + (m_wholeBlocks + 1) * kDigestBlock)
            DigestSourceBlocks(false);
    }

    // The matched or unmatched set that shares the all set's line file but
    // no longer holds the same lines gets a file of its own.
    void StopSharingWhereDifferent();

    std::filesystem::path m_base;
    std::array<LineSet, 3> m_sets;   // matched, unmatched, all
    std::FILE* m_source = nullptr;
    uint64_t m_sourceOffset = 0;
    std::string m_marks;
    std::string m_record;
    SourceDigests m_digests;
    uint64_t m_wholeBlocks = 0;   // blocks of m_digests.blocks that are whole
};

// The digest of a block of a source log (its bytes and length), as HitLineRun keeps it.
uint64_t SourceBlockDigest(const char* data, size_t size);

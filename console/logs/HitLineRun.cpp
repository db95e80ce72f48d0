#include "console/logs/HitLineRun.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <unistd.h>

namespace {

std::filesystem::path FilePath(const std::filesystem::path& base, const char* suffix)
{
    std::filesystem::path p = base;
    p += suffix;
    return p;
}

} // namespace

HitLineRun::~HitLineRun()
{
    // The matched and unmatched sets first: they may flush through the all set.
    m_sets[0].Close();
    m_sets[1].Close();
    if (m_source)
        std::fclose(m_source);
}

bool HitLineRun::Create(const std::filesystem::path& base, std::string* error)
{
    if (base.empty()) {
        if (error)
            *error = "No base path for the run";
        return false;
    }
    m_base = base;
    // Line files a, m, u first, then the indexes ca, cm, cu. The matched and
    // the unmatched set both hold what the all set holds (nothing) and share
    // its line file until it takes a line they do not: a run whose lines all
    // match, or none, writes its records once.
    const int order[3] = {2, 0, 1};   // all, matched, unmatched
    const char* lines[3] = {"a", "m", "u"};
    const char* indexes[3] = {"ca", "cm", "cu"};
    LineSet& all = m_sets[2];
    for (int i = 0; i < 3; ++i) {
        LineSet& set = m_sets[static_cast<size_t>(order[i])];
        const auto linePath = FilePath(base, lines[i]);
        const auto indexPath = FilePath(base, indexes[i]);
        if (!(i == 0 ? set.Create(linePath, indexPath, error)
                     : set.CreateSharing(all, linePath, indexPath, error))) {
            for (int j = i; j-- > 0;) {   // the all set last
                m_sets[static_cast<size_t>(order[j])].Close();
                std::error_code ec;
                std::filesystem::remove(FilePath(base, lines[j]), ec);
                std::filesystem::remove(FilePath(base, indexes[j]), ec);
            }
            return false;
        }
    }
    m_record.reserve(256);
    return true;
}

void HitLineRun::DeleteFiles()
{
    for (const char* suffix : {"a", "m", "u", "cm", "cu", "ca"}) {
        std::error_code ec;
        std::filesystem::remove(FilePath(m_base, suffix), ec);
    }
}

void HitLineRun::SetSourceFile(std::FILE* file)
{
    if (m_source && m_source != file)
        std::fclose(m_source);
    m_source = file;
    const off_t position = file ? ::ftello(file) : 0;
    m_sourceOffset = position > 0 ? static_cast<uint64_t>(position) : 0;
    m_digests = SourceDigests();
    m_digests.start = m_digests.end = m_sourceOffset;
    m_wholeBlocks = 0;
}

uint64_t SourceBlockDigest(const char* data, size_t size)
{
    // Four independent lanes of 8 bytes each: the multiplications of one lane overlap with the
    // others', so a block is digested at memory speed, not at the speed of one multiply chain.
    const auto mix = [](uint64_t h, uint64_t w) {
        h = (h ^ w) * 0xff51afd7ed558ccdull;
        return h ^ (h >> 32);
    };
    uint64_t lane[4] = {0x9E3779B97F4A7C15ull ^ size, 0xC2B2AE3D27D4EB4Full, 0x165667B19E3779F9ull,
                        0x27D4EB2F165667C5ull};
    size_t i = 0;
    for (; i + 32 <= size; i += 32) {
        uint64_t w[4];
        std::memcpy(w, data + i, 32);
        for (int k = 0; k < 4; ++k)
            lane[k] = mix(lane[k], w[k]);
    }
    uint64_t h = lane[0];
    for (int k = 1; k < 4; ++k)
        h = mix(h, lane[k]);
    for (; i + 8 <= size; i += 8) {
        uint64_t w;
        std::memcpy(&w, data + i, 8);
        h = mix(h, w);
    }
    uint64_t w = 0;
    std::memcpy(&w, data + i, size - i);
    h = (h ^ w) * 0xc4ceb9fe1a85ec53ull;
    return h ^ (h >> 29);
}

void HitLineRun::DigestSourceBlocks(bool partialTail)
{
    const int fd = SourceFd();
    if (fd < 0)
        return;
    std::string block;
    for (;;) {
        const uint64_t begin = m_digests.start + m_wholeBlocks * kDigestBlock;
        const uint64_t end = std::min(begin + kDigestBlock, m_sourceOffset);
        // A block digested up to where the run has read is kept as it was taken: read again now,
        // it would be the log as it is, not as the run read it.
        if (end <= begin || (end - begin < kDigestBlock && !partialTail) || end <= m_digests.end)
            return;
        block.resize(static_cast<size_t>(end - begin));
        size_t got = 0;
        while (got < block.size()) {
            const ssize_t n = ::pread(fd, block.data() + got, block.size() - got, static_cast<off_t>(begin + got));
            if (n <= 0)
                break;
            got += static_cast<size_t>(n);
        }
        if (got < block.size())
            return;   // the log lost what the run read: the save finds it by its own checks
        const uint64_t digest = SourceBlockDigest(block.data(), block.size());
        m_digests.blocks.resize(static_cast<size_t>(m_wholeBlocks));
        m_digests.blocks.push_back(digest);
        m_digests.end = end;
        if (end - begin < kDigestBlock)
            return;
        ++m_wholeBlocks;
    }
}

int HitLineRun::SourceFd() const
{
    return m_source ? ::fileno(m_source) : -1;
}

void HitLineRun::AddFieldMark(int64_t start, int64_t length, int32_t colour)
{
    const size_t before = m_marks.size();
    if (!AppendFieldMark(m_marks, start, length, colour))
        return;
    if (m_marks.size() > kMaxPendingMarks)
        m_marks.resize(before);
}

void HitLineRun::AddFailedFieldMark(int64_t start, int64_t length, int32_t field)
{
    const size_t before = m_marks.size();
    if (!AppendFailedFieldMark(m_marks, start, length, field))
        return;
    if (m_marks.size() > kMaxPendingMarks)
        m_marks.resize(before);
}

LineSet& HitLineRun::Set(int32_t number)
{
    switch (number) {
    case kMatchedSet: return m_sets[0];
    case kUnmatchedSet: return m_sets[1];
    default: return m_sets[2];
    }
}

const LineSet& HitLineRun::Set(int32_t number) const
{
    return const_cast<HitLineRun*>(this)->Set(number);
}

void HitLineRun::WriteHitLine(int64_t lineLength, bool matched, std::string_view marks)
{
    if (m_marks.size() + marks.size() > kMaxPendingMarks) {
        // Keep the whole marks that fit, as AddFieldMark would.
        size_t room = kMaxPendingMarks > m_marks.size() ? kMaxPendingMarks - m_marks.size() : 0;
        room = std::min(room, marks.size());
        const size_t end = marks.substr(0, room).find_last_of(':');
        marks = end == std::string_view::npos ? std::string_view() : marks.substr(0, end + 1);
    }
    m_marks.append(marks);
    WriteHitLine(lineLength, matched);
}

bool HitLineRun::WriteHitLineRecords(const HitLineWrite* lines, size_t count, int64_t firstLine,
                                     uint64_t sourceOffset)
{
    LineSet& all = m_sets[2];
    if (!m_marks.empty() || all.LineCount() + 1 != firstLine || m_sourceOffset != sourceOffset)
        return false;
    LineSet& matched = m_sets[0];
    LineSet& unmatched = m_sets[1];
    // While every line so far went to one of the two sets, that set holds
    // what the all set holds; when the new lines all go to it too, it takes
    // what the all set took, without a walk of its own, and the other set
    // takes nothing.
    const bool matchedSame = matched.HoldsSameLinesAs(all);
    const bool unmatchedSame = unmatched.HoldsSameLinesAs(all);
    const size_t matchedLines = all.AppendRecords(lines, count, m_sourceOffset, LineSet::Keep::kAll);
    if (matchedLines == count && matchedSame) {
        matched.AppendSameAs(all);
    } else if (matchedLines == 0 && unmatchedSame) {
        unmatched.AppendSameAs(all);
    } else {
        matched.AppendRecords(lines, count, m_sourceOffset, LineSet::Keep::kMatched);
        unmatched.AppendRecords(lines, count, m_sourceOffset, LineSet::Keep::kUnmatched);
    }
    StopSharingWhereDifferent();
    for (size_t i = 0; i < count; ++i)
        if (lines[i].lineLength > 0)
            m_sourceOffset += static_cast<uint64_t>(lines[i].lineLength);
    DigestAsRead();
    return true;
}

void HitLineRun::WriteHitLine(int64_t lineLength, bool matched)
{
    LineSet& all = m_sets[2];
    LineSet& own = matched ? m_sets[0] : m_sets[1];
    const int64_t lineNumber = all.LineCount() + 1;
    m_record.clear();
    AppendHitLineRecord(m_record, lineNumber, m_sourceOffset, m_marks);
    // Both sets write their index entry (when due) before the record.
    all.Append(m_record, m_sourceOffset);
    if (own.SharesLinesOf(all))
        own.AppendSameAs(all);
    else
        own.Append(m_record, m_sourceOffset);
    StopSharingWhereDifferent();
    m_marks.clear();
    if (lineLength > 0) {
        m_sourceOffset += static_cast<uint64_t>(lineLength);
        DigestAsRead();
    }
}

void HitLineRun::StopSharingWhereDifferent()
{
    const LineSet& all = m_sets[2];
    for (LineSet* set : {&m_sets[0], &m_sets[1]})
        if (set->SharesLinesOf(all) && !set->HoldsSameLinesAs(all))
            set->StopSharing();
}

#include "console/logs/HitLineRun.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <system_error>
#include <thread>

namespace {

std::filesystem::path FilePath(const std::filesystem::path& base, const char* suffix)
{
    std::filesystem::path p = base;
    p += suffix;
    return p;
}

} // namespace

// The run's writer thread: writes the matched and unmatched sets of one batch
// while the thread that handed it over writes the all set. One batch at a
// time, under the list's lock: Post hands it over, Wait returns once it is
// written. The thread sleeps between batches.
class HitLineRun::SideWriter {
public:
    SideWriter(LineSet& matched, LineSet& unmatched)
        : m_matched(matched), m_unmatched(unmatched), m_thread([this] { Main(); })
    {
    }
    ~SideWriter()
    {
        m_stop.store(true, std::memory_order_relaxed);
        m_posted.fetch_add(1, std::memory_order_release);
        m_posted.notify_one();
        m_thread.join();
    }
    SideWriter(const SideWriter&) = delete;
    SideWriter& operator=(const SideWriter&) = delete;

    void Post(const HitLineWrite* lines, size_t count, uint64_t sourceOffset)
    {
        m_lines = lines;
        m_count = count;
        m_sourceOffset = sourceOffset;
        m_posted.fetch_add(1, std::memory_order_release);
        m_posted.notify_one();
    }

    // Waits until the batch posted last is written; rethrows what writing it threw.
    void Wait()
    {
        const uint32_t posted = m_posted.load(std::memory_order_relaxed);
        for (uint32_t done = m_done.load(std::memory_order_acquire); done != posted;
             done = m_done.load(std::memory_order_acquire))
            m_done.wait(done, std::memory_order_acquire);
        if (m_failure) {
            std::exception_ptr failure = std::move(m_failure);
            m_failure = nullptr;
            std::rethrow_exception(failure);
        }
    }

private:
    void Main()
    {
        uint32_t seen = 0;
        for (;;) {
            uint32_t posted = m_posted.load(std::memory_order_acquire);
            while (posted == seen) {
                m_posted.wait(seen, std::memory_order_acquire);
                posted = m_posted.load(std::memory_order_acquire);
            }
            seen = posted;
            if (m_stop.load(std::memory_order_relaxed))
                return;
            try {
                m_matched.AppendRecords(m_lines, m_count, m_sourceOffset, LineSet::Keep::kMatched);
                m_unmatched.AppendRecords(m_lines, m_count, m_sourceOffset, LineSet::Keep::kUnmatched);
            } catch (...) {
                m_failure = std::current_exception();
            }
            m_done.store(seen, std::memory_order_release);
            m_done.notify_one();
        }
    }

    LineSet& m_matched;
    LineSet& m_unmatched;
    // The batch, set before m_posted grows.
    const HitLineWrite* m_lines = nullptr;
    size_t m_count = 0;
    uint64_t m_sourceOffset = 0;
    std::exception_ptr m_failure;
    std::atomic<bool> m_stop{false};
    std::atomic<uint32_t> m_posted{0};   // batches handed over
    std::atomic<uint32_t> m_done{0};     // the last batch written
    std::thread m_thread;                // last: starts once the rest is set up
};

HitLineRun::HitLineRun() = default;

HitLineRun::~HitLineRun()
{
    StopSideWriter();
    if (m_source)
        std::fclose(m_source);
}

void HitLineRun::StopSideWriter()
{
    m_side.reset();
}

bool HitLineRun::Create(const std::filesystem::path& base, std::string* error)
{
    if (base.empty()) {
        if (error)
            *error = "No base path for the run";
        return false;
    }
    m_base = base;
    // Line files a, m, u first, then the indexes ca, cm, cu.
    const int order[3] = {2, 0, 1};   // all, matched, unmatched
    const char* lines[3] = {"a", "m", "u"};
    const char* indexes[3] = {"ca", "cm", "cu"};
    for (int i = 0; i < 3; ++i) {
        if (!m_sets[static_cast<size_t>(order[i])].Create(FilePath(base, lines[i]), FilePath(base, indexes[i]),
                                                           error)) {
            for (int j = 0; j < i; ++j) {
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
    StopSideWriter();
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
    if (count >= kSideBySideLines && !m_side && !m_sideFailed) {
        try {
            m_side = std::make_unique<SideWriter>(m_sets[0], m_sets[1]);
        } catch (const std::system_error&) {
            m_sideFailed = true;
        }
    }
    if (count >= kSideBySideLines && m_side) {
        m_side->Post(lines, count, m_sourceOffset);
        try {
            all.AppendRecords(lines, count, m_sourceOffset, LineSet::Keep::kAll);
        } catch (...) {
            m_side->Wait();   // the lines stay the caller's only until it returns
            throw;
        }
        m_side->Wait();
    } else {
        all.AppendRecords(lines, count, m_sourceOffset, LineSet::Keep::kAll);
        m_sets[0].AppendRecords(lines, count, m_sourceOffset, LineSet::Keep::kMatched);
        m_sets[1].AppendRecords(lines, count, m_sourceOffset, LineSet::Keep::kUnmatched);
    }
    for (size_t i = 0; i < count; ++i)
        if (lines[i].lineLength > 0)
            m_sourceOffset += static_cast<uint64_t>(lines[i].lineLength);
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
    own.Append(m_record, m_sourceOffset);
    m_marks.clear();
    if (lineLength > 0)
        m_sourceOffset += static_cast<uint64_t>(lineLength);
}

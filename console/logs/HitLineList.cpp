#include "console/logs/HitLineList.h"

#include "common/platform/FileOps.h"
#include "common/platform/Prompt.h"
#include "common/platform/RegularFile.h"
#include "console/logs/HitLineRun.h"
#include "console/logs/PositionedLineReader.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string Upper(std::string_view s)
{
    std::string u(s);
    for (char& c : u)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return u;
}

int64_t BlockStart(int64_t row)
{
    return row / kHitLineBlockRows * kHitLineBlockRows;
}

bool WriteAll(int fd, const std::string& data)
{
    const char* p = data.data();
    size_t left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

// Copies the `length` bytes of the source line at `offset` to `out` a chunk
// at a time: a line the list keeps in part is saved whole.
bool CopySourceLine(int sourceFd, uint64_t offset, int64_t length, int out)
{
    std::string chunk;
    while (length > 0) {
        chunk.resize(static_cast<size_t>(std::min<int64_t>(length, 1 << 20)));
        const ssize_t n = ::pread(sourceFd, chunk.data(), chunk.size(), static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        chunk.resize(static_cast<size_t>(n));
        if (!WriteAll(out, chunk))
            return false;
        offset += static_cast<uint64_t>(n);
        length -= n;
    }
    return true;
}

} // namespace

bool MatchText(std::string_view line, std::string_view text, int32_t flags)
{
    std::string upperLine, upperText;
    if (!(flags & kSearchCaseSensitive)) {
        upperLine = Upper(line);
        upperText = Upper(text);
        line = upperLine;
        text = upperText;
    }
    if (flags & kSearchSentence)
        return line.find(text) != std::string_view::npos;
    if (!(flags & (kSearchAllWords | kSearchSomeWords | kSearchNoWords)))
        return false;
    std::vector<std::string_view> words;
    size_t from = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == ' ' || text[i] == '\t') {
            words.push_back(text.substr(from, i - from));
            from = i + 1;
        }
    }
    auto occurs = [&](std::string_view w) { return line.find(w) != std::string_view::npos; };
    if (flags & kSearchAllWords)
        return std::all_of(words.begin(), words.end(), occurs);
    if (flags & kSearchSomeWords)
        return std::any_of(words.begin(), words.end(), occurs);
    return std::none_of(words.begin(), words.end(), occurs);
}

struct HitLineList::Snapshot {
    RunPtr run;                 // keeps the descriptors open while reading
    int lineFd = -1;
    int sourceFd = -1;
    int64_t entryRow = 0;       // row of the index entry
    HitLineIndexEntry entry;
    int64_t limit = 0;          // rows of the set that may be read
};

HitLineList::HitLineList() = default;

HitLineList::~HitLineList()
{
    std::lock_guard lock(m_mutex);
    for (auto& [id, run] : m_runs)
        run->DeleteFiles();
    m_runs.clear();
    m_shown.reset();
}

HitLineList::RunPtr HitLineList::FindRun(int32_t run) const
{
    auto it = m_runs.find(run);
    return it == m_runs.end() ? nullptr : it->second;
}

std::string HitLineList::LastError() const
{
    std::lock_guard lock(m_mutex);
    return m_lastError;
}

void HitLineList::NotifyRows(int64_t rows, bool reset)
{
    m_rowCount = rows;
    if (m_observer)
        m_observer->OnRowsChanged(rows, reset);
}

void HitLineList::NotifyHeader(const std::string& text)
{
    if (m_observer)
        m_observer->OnHeaderChanged(text);
}

// ---- Runs and writing ----------------------------------------------------

int32_t HitLineList::CreateRun(const std::filesystem::path& base)
{
    auto run = std::make_shared<HitLineRun>();
    std::string error;
    const bool ok = run->Create(base, &error);
    std::lock_guard lock(m_mutex);
    if (!ok) {
        m_lastError = error;
        return -1;
    }
    const int32_t id = m_nextId++;
    m_runs.emplace(id, std::move(run));
    return id;
}

bool HitLineList::SetSourceFile(std::FILE* file, int32_t run)
{
    std::lock_guard lock(m_mutex);
    RunPtr r = FindRun(run);
    if (!r)
        return false;
    r->SetSourceFile(file);
    return true;
}

void HitLineList::SetRunSource(int32_t run, const std::string& text)
{
    std::lock_guard lock(m_mutex);
    if (RunPtr r = FindRun(run))
        r->sourceName = text;
}

void HitLineList::AddFieldMark(int64_t start, int64_t length, int32_t colour, int32_t run)
{
    std::lock_guard lock(m_mutex);
    if (RunPtr r = FindRun(run))
        r->AddFieldMark(start, length, colour);
}

void HitLineList::AddFailedFieldMark(int64_t start, int64_t length, int32_t field, int32_t run)
{
    std::lock_guard lock(m_mutex);
    if (RunPtr r = FindRun(run))
        r->AddFailedFieldMark(start, length, field);
}

void HitLineList::SetRunFields(int32_t run, std::vector<std::string> fields)
{
    std::lock_guard lock(m_mutex);
    if (RunPtr r = FindRun(run))
        r->fields = std::move(fields);
}

std::string HitLineList::ShownRunField(int32_t field) const
{
    std::lock_guard lock(m_mutex);
    if (!m_shown || field < 0 || static_cast<size_t>(field) >= m_shown->fields.size())
        return {};
    return m_shown->fields[static_cast<size_t>(field)];
}

void HitLineList::WriteHitLine(int64_t lineLength, bool matched, int32_t run)
{
    std::lock_guard lock(m_mutex);
    if (RunPtr r = FindRun(run))
        r->WriteHitLine(lineLength, matched);
}

void HitLineList::WriteHitLine(int64_t lineLength, bool matched, int32_t run, std::string_view marks)
{
    std::lock_guard lock(m_mutex);
    if (RunPtr r = FindRun(run))
        r->WriteHitLine(lineLength, matched, marks);
}

void HitLineList::WriteHitLines(const HitLineWrite* lines, size_t count, int32_t run)
{
    std::lock_guard lock(m_mutex);
    if (RunPtr r = FindRun(run))
        for (size_t i = 0; i < count; ++i)
            r->WriteHitLine(lines[i].lineLength, lines[i].matched, lines[i].marks);
}

bool HitLineList::WriteHitLineRecords(const HitLineWrite* lines, size_t count, int32_t run, int64_t firstLine,
                                      uint64_t sourceOffset)
{
    std::lock_guard lock(m_mutex);
    RunPtr r = FindRun(run);
    return r && r->WriteHitLineRecords(lines, count, firstLine, sourceOffset);
}

void HitLineList::DeleteRun(int32_t run)
{
    RunPtr r;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_runs.find(run);
        if (it == m_runs.end())
            return;
        r = std::move(it->second);
        m_runs.erase(it);
        if (m_shown == r) {
            m_shown.reset();
            m_shownId = -1;
        }
        if (m_cacheRun == r.get()) {
            m_cacheRun = nullptr;
            m_cache.clear();
        }
        r->DeleteFiles();
    }
    NotifyRows(0, true);
}

bool HitLineList::FlushRun(int32_t run)
{
    std::lock_guard lock(m_mutex);
    RunPtr r = FindRun(run);
    if (!r)
        return false;
    bool ok = true;
    for (int32_t set : {kMatchedSet, kUnmatchedSet, kAllSet})
        ok = r->Set(set).Flush() && ok;
    r->DigestSource();
    return ok;
}

std::string HitLineList::RunWriteError(int32_t run) const
{
    std::lock_guard lock(m_mutex);
    RunPtr r = FindRun(run);
    if (!r)
        return {};
    for (int32_t set : {kAllSet, kMatchedSet, kUnmatchedSet})
        if (r->Set(set).HasWriteError())
            return r->Set(set).FailedPath().string();
    return {};
}

// ---- What the list shows -------------------------------------------------

void HitLineList::SelectRun(int32_t run)
{
    int32_t set;
    {
        std::lock_guard lock(m_mutex);
        RunPtr r = FindRun(run);
        if (!r)
            return;
        m_shown = r;
        m_shownId = run;
        set = r->currentSet;
    }
    ShowLineSet(set);
}

void HitLineList::ShowLineSet(int32_t set)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_shown)
            return;
        m_shown->currentSet = HitLineRun::NormalSetNumber(set);
        m_cacheRun = nullptr;   // the next fill reads
        m_cache.clear();
    }
    // A newly shown set always gets its own row count, frozen or not.
    Refresh(true, true);
}

int32_t HitLineList::GetLineSet() const
{
    std::lock_guard lock(m_mutex);
    return m_shown ? m_shown->currentSet : kAllSet;
}

int32_t HitLineList::ShownRun() const
{
    std::lock_guard lock(m_mutex);
    return m_shownId;
}

int64_t HitLineList::GetLineCount(int32_t set, int32_t run) const
{
    std::lock_guard lock(m_mutex);
    RunPtr r = run == -1 ? m_shown : FindRun(run);
    if (!r)
        return 0;
    return r->Set(set == -1 ? r->currentSet : set).LineCount();
}

std::string HitLineList::HeaderText() const
{
    std::lock_guard lock(m_mutex);
    return m_header;
}

void HitLineList::UpdateStatus(bool applyShownCount)
{
    Refresh(applyShownCount, false);
}

void HitLineList::Refresh(bool applyShownCount, bool reset)
{
    std::string header;
    int64_t rows = -1;
    bool follows = false;
    {
        std::lock_guard lock(m_mutex);
        if (!m_shown)
            return;
        const LineSet& s = m_shown->Set(m_shown->currentSet);
        header = std::to_string(s.LineCount()) + " item(s) from " + m_shown->sourceName;
        m_header = header;
        follows = s.follows;
        if (s.follows)
            rows = s.LineCount();
        else if (applyShownCount)
            rows = s.shownCount;
    }
    NotifyHeader(header);
    if (rows >= 0) {
        NotifyRows(rows, reset);
        if (follows && rows > 0 && m_live)
            GotoLine(rows - 1);
    }
}

void HitLineList::Freeze()
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_shown)
            return;
        LineSet& s = m_shown->Set(m_shown->currentSet);
        s.follows = false;
        s.shownCount = s.LineCount();
    }
    UpdateStatus(true);
}

void HitLineList::Follow()
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_shown)
            return;
        m_shown->Set(m_shown->currentSet).follows = true;
    }
    UpdateStatus(false);
}

bool HitLineList::IsFrozen() const
{
    std::lock_guard lock(m_mutex);
    return m_shown && !m_shown->Set(m_shown->currentSet).follows;
}

// ---- Reading rows ----------------------------------------------------------

bool HitLineList::TakeSnapshot(const RunPtr& run, int32_t set, int64_t first, int64_t limit, Snapshot& out)
{
    LineSet& s = run->Set(set);
    s.Flush();
    if (m_live && run->SourceFile())
        std::fflush(run->SourceFile());   // a live source is written as it is read
    const int64_t k = first / kHitLineBlockRows;
    if (first < 0 || !s.Entry(k, out.entry))
        return false;
    out.run = run;
    out.lineFd = s.LineFd();
    out.sourceFd = run->SourceFd();
    out.entryRow = k * kHitLineBlockRows;
    out.limit = limit;
    return true;
}

void HitLineList::ReadRows(const Snapshot& snap, int64_t first, int64_t last, std::vector<CachedRow>& rows,
                           bool withText, bool keepMissing)
{
    PositionedLineReader records(snap.lineFd);
    PositionedLineReader source(snap.sourceFd);
    records.Seek(snap.entry.recordOffset);
    std::string record;
    for (int64_t row = snap.entryRow; row <= last && row < snap.limit; ++row) {
        if (records.ReadLine(record) == 0)
            break;
        if (row < first)
            continue;   // rows of the block before the first asked for
        CachedRow r;
        if (withText) {
            int64_t number;
            uint64_t offset;
            if (!ParseHitLineRecord(record, number, offset))
                break;
            r.length = source.ReadLineAt(offset, r.text, kShownLineBytes);
            if (r.length == 0) {
                if (!keepMissing)
                    break;
                r.text.clear();
                r.missing = true;
            }
        }
        r.record = std::move(record);
        rows.push_back(std::move(r));
    }
}

void HitLineList::FillCache(int64_t first, int64_t last)
{
    if (last < first || first < 0)
        return;
    last = std::min(last, first + kHitLineBlockRows);   // at most 1001 rows
    Snapshot snap;
    int32_t set;
    {
        std::lock_guard lock(m_mutex);
        if (!m_shown)
            return;
        set = m_shown->currentSet;
        const LineSet& s = m_shown->Set(set);
        const int64_t limit = s.follows ? s.LineCount() : s.shownCount;
        const int64_t wantedLast = std::min(last, limit - 1);
        const bool covered = m_cacheRun == m_shown.get() && m_cacheSet == set && first >= m_cacheFirst &&
                             wantedLast < m_cacheFirst + static_cast<int64_t>(m_cache.size());
        if (covered)
            return;
        if (!TakeSnapshot(m_shown, set, first, limit, snap)) {
            m_cache.clear();
            m_cacheRun = m_shown.get();
            m_cacheSet = set;
            m_cacheFirst = first;
            m_cacheRequestLast = last;
            return;
        }
    }
    std::vector<CachedRow> rows;
    rows.reserve(static_cast<size_t>(last - first + 1));
    // Every row shown has its number, also one whose line the log no longer holds.
    ReadRows(snap, first, last, rows, true, true);
    std::lock_guard lock(m_mutex);
    if (m_shown != snap.run || m_shown->currentSet != set)
        return;   // the list moved on meanwhile
    m_cache = std::move(rows);
    m_cacheRun = m_shown.get();
    m_cacheSet = set;
    m_cacheFirst = first;
    m_cacheRequestLast = last;
}

bool HitLineList::CacheHolds(int64_t row) const
{
    return m_shown && m_cacheRun == m_shown.get() && m_cacheSet == m_shown->currentSet && row >= m_cacheFirst &&
           row < m_cacheFirst + static_cast<int64_t>(m_cache.size());
}

bool HitLineList::IsRowCached(int64_t row) const
{
    std::lock_guard lock(m_mutex);
    return CacheHolds(row);
}

bool HitLineList::GetRow(int64_t row, CachedRow& out) const
{
    std::lock_guard lock(m_mutex);
    if (!CacheHolds(row))
        return false;
    out = m_cache[static_cast<size_t>(row - m_cacheFirst)];
    return true;
}

std::optional<std::string> HitLineList::GetCellText(int64_t row, int32_t column) const
{
    if (ShownRun() < 0)
        return std::nullopt;
    CachedRow r;
    if (!GetRow(row, r))
        return std::string();
    if (column != 0)
        return r.text;
    int64_t number = 0;
    if (!ParseHitLineNumber(r.record, number))
        return std::string();
    return std::to_string(number);
}

void HitLineList::GotoLine(int64_t row)
{
    m_selectedRow = row;
    if (!IsRowCached(row))
        FillCache(row, row + m_rowsPerPage - 1);
    if (m_observer)
        m_observer->OnGotoRow(row);
}

// ---- Workers -----------------------------------------------------------------

bool HitLineList::BeginSearch(const std::string& text, int32_t flags, RunPtr& run, int32_t& set,
                              std::string& needle)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_shown)
            return false;
        run = m_shown;
        set = run->currentSet;
    }
    m_state = kSearchRunning;
    needle = (flags & kSearchCaseSensitive) ? text : Upper(text);
    return true;
}

bool HitLineList::ReadBlock(const RunPtr& run, int32_t set, int64_t first, int64_t last, int64_t limit,
                            std::vector<CachedRow>& block)
{
    Snapshot snap;
    {
        std::lock_guard lock(m_mutex);
        if (!TakeSnapshot(run, set, first, limit, snap))
            return false;
    }
    block.clear();
    ReadRows(snap, first, last, block);
    return true;
}

bool HitLineList::GetProgressCounters(HitLineProgress& out)
{
    std::lock_guard lock(m_mutex);
    if (!m_shown)
        return false;
    out.state = &m_state;
    out.progress = &m_progress;
    out.total = m_shown->Set(m_shown->currentSet).LineCountCounter();
    return true;
}

int64_t HitLineList::SeekLine(int64_t lineNumber)
{
    RunPtr run;
    std::vector<HitLineIndexEntry> entries;
    int64_t count = 0;
    int lineFd = -1;
    {
        std::lock_guard lock(m_mutex);
        if (!m_shown)
            return -1;
        run = m_shown;
        LineSet& s = run->Set(run->currentSet);
        s.Flush();
        for (int64_t k = 0; k < s.EntryCount(); ++k) {
            HitLineIndexEntry e;
            s.Entry(k, e);
            entries.push_back(e);
        }
        count = s.LineCount();
        lineFd = s.LineFd();
    }
    m_state = kSearchRunning;
    m_progress = 0;

    PositionedLineReader records(lineFd);
    std::string record;
    int64_t start = -1;
    for (size_t k = 0; k < entries.size(); ++k) {
        int64_t n;
        if (records.ReadLineAt(entries[k].recordOffset, record) == 0 || !ParseHitLineNumber(record, n) ||
            n > lineNumber)
            break;
        start = static_cast<int64_t>(k);
    }
    int64_t hit = -1;
    if (start >= 0) {
        int64_t row = start * kHitLineBlockRows;
        m_progress = row;
        int64_t n = 0;
        records.ReadLineAt(entries[static_cast<size_t>(start)].recordOffset, record);
        ParseHitLineNumber(record, n);
        if (n == lineNumber) {
            hit = row;
        } else {
            while (hit < 0) {
                ++row;
                if (row >= count || records.ReadLine(record) == 0 || !ParseHitLineNumber(record, n) ||
                    n > lineNumber)
                    break;
                m_progress = row;
                if (n == lineNumber || m_state != kSearchRunning)
                    hit = row;
            }
        }
    }
    if (hit < 0) {
        m_state = kSearchNoHit;
        return -1;
    }
    GotoLine(hit);
    m_state = kSearchDone;
    return hit;
}

int64_t HitLineList::FindTextForward(const std::string& text, int32_t flags, bool fromStart)
{
    RunPtr run;
    int32_t set;
    std::string needle;
    if (!BeginSearch(text, flags, run, set, needle))
        return -1;
    const int64_t rows = m_rowCount;
    const int64_t selected = m_selectedRow;
    int64_t row = fromStart ? 0 : selected >= 0 ? selected + ((flags & kSearchAfterSelected) ? 1 : 0) : 0;
    m_progress = BlockStart(row);
    std::vector<CachedRow> block;
    while (row < rows && m_state == kSearchRunning) {
        const int64_t last = std::min(BlockStart(row) + kHitLineBlockRows - 1, rows - 1);
        if (!ReadBlock(run, set, row, last, rows, block))
            break;
        for (const CachedRow& r : block) {
            if (m_state != kSearchRunning)
                break;
            if (!r.text.empty() && MatchText(r.text, needle, flags)) {
                GotoLine(row);
                m_state = kSearchDone;
                return row;
            }
            ++row;
            ++m_progress;
        }
        if (row <= last && m_state == kSearchRunning)
            break;   // the rest cannot be read
    }
    m_state = kSearchNoHit;
    return row;
}

int64_t HitLineList::FindTextBackward(const std::string& text, int32_t flags, bool fromEnd)
{
    RunPtr run;
    int32_t set;
    std::string needle;
    if (!BeginSearch(text, flags, run, set, needle))
        return -1;
    const int64_t rows = m_rowCount;
    const int64_t selected = m_selectedRow;
    int64_t row = std::min((fromEnd ? rows : selected >= 0 ? selected : 0), rows) - 1;
    m_progress = row >= 0 ? BlockStart(row) : 0;
    std::vector<CachedRow> block;
    while (row >= 0 && m_state == kSearchRunning) {
        const int64_t first = BlockStart(row);
        if (!ReadBlock(run, set, first, row, rows, block))
            break;
        for (; row >= first && m_state == kSearchRunning; --row) {
            const int64_t i = row - first;
            if (i < static_cast<int64_t>(block.size()) && !block[static_cast<size_t>(i)].text.empty() &&
                MatchText(block[static_cast<size_t>(i)].text, needle, flags)) {
                GotoLine(row);
                m_state = kSearchDone;
                return row;
            }
            ++m_progress;
        }
    }
    m_state = kSearchNoHit;
    return row;
}

std::string SavedLinesStatus(int64_t saved, int64_t total, const std::string& path)
{
    std::string text = std::to_string(saved);
    if (saved < total)
        text += " of " + std::to_string(total);
    return text + " line(s) saved in " + path;
}

namespace {

// The line end a log uses: CR LF when its first line ends in CR LF, else LF.
std::string_view LogLineEnd(int sourceFd)
{
    if (sourceFd < 0)
        return "\n";
    PositionedLineReader source(sourceFd, 4096);
    std::string first;
    source.ReadLineAt(0, first);
    return first.size() >= 2 && first.back() == '\n' && first[first.size() - 2] == '\r' ? "\r\n" : "\n";
}

}  // namespace

std::string HitLineList::LineEndOf(int32_t run) const
{
    RunPtr r;
    int sourceFd = -1;
    {
        std::lock_guard lock(m_mutex);
        r = FindRun(run);
        if (r)
            sourceFd = r->SourceFd();
    }
    return std::string(LogLineEnd(sourceFd));
}

void HitLineList::SaveLines(const std::filesystem::path& output, int32_t run)
{
    RunPtr r;
    int64_t total = 0;
    int sourceFd = -1;
    uint64_t readEnd = 0;
    std::string sourceName;
    HitLineRun::SourceDigests digests;
    {
        std::lock_guard lock(m_mutex);
        r = FindRun(run);
        if (!r) {
            m_state = kSearchNoHit;   // nothing saved: the dialog that follows the save ends
            return;
        }
        total = r->Set(kMatchedSet).LineCount();
        sourceFd = r->SourceFd();
        readEnd = r->SourceEnd();
        sourceName = r->sourceName;
        r->DigestSource();
        digests = r->Digests();
    }
    m_state = kSearchRunning;
    m_progress = 0;
    // The lines are read from the log the run read: one that changed since (cut by a rotation,
    // written over) no longer holds them at the places the results know. Such a save is refused
    // with why, never written in part; a log that only grew still holds every line whole.
    const std::string logName = sourceName.empty() ? std::string("being shown") : "\"" + sourceName + "\"";
    auto changed = [&](const std::string& how) {
        promptMessage("Tessaron",
                      "Cannot save results in file " + output.string() + ": the log " + logName +
                          " changed since the results were read from it (" + how +
                          "). Nothing was saved: apply the filter again to save its lines.",
                      PromptIcon::Error);
        m_state = kSearchNoHit;
    };
    struct stat sourceStat {};
    const bool sourceKnown = sourceFd >= 0 && ::fstat(sourceFd, &sourceStat) == 0;
    if (sourceKnown && static_cast<uint64_t>(sourceStat.st_size) < readEnd) {
        changed("it holds " + std::to_string(sourceStat.st_size) + " bytes now, the results were read from " +
                std::to_string(readEnd));
        return;
    }
    // The lines go to a temporary file beside the chosen one, put in its place only once all were
    // written: a failure (a full disk) leaves no part, and what was at the name stays. A link, a
    // pipe, a device or a folder at the name is refused, and so is the log being shown itself
    // (whatever name leads to it): its lines are read while the new file is written.
    RunInputs inputs;
    if (sourceKnown)
        inputs.add(sourceStat, "the log being shown");
    AtomicFileWriter writer(output, 0644);
    writer.namedOutput(&inputs);
    std::error_code ec;
    if (!writer.open(ec)) {
        promptMessage("Tessaron", "Cannot save results in file " + writer.failureText(ec), PromptIcon::Error);
        m_state = kSearchNoHit;
        return;
    }
    const int fd = writer.fd();
    // A log line keeps its own bytes and line end; only the log's last line
    // can lack one, and gets the line end of the log's other lines.
    const std::string_view lineEnd = LogLineEnd(sourceFd);
    std::string out;
    bool ok = true;
    std::string mismatch;   // how the log no longer holds a line where the results have it
    uint64_t wholeUpTo = 0; // the end of the last line saved, when it ended with a line feed
    // A line of the results starts where a line of the log starts and is whole: ended by a line
    // feed, or the log's last line (it reaches what the run read, or beyond as the log grew).
    // The bytes saved are those the run read: each block of the log a saved line lies in is read
    // again and compared with the digest the run took of it (a log written over in place, even
    // with lines of the same lengths, is refused).
    std::vector<char> blockChecked(digests.blocks.size(), 0);
    std::string blockBytes;
    // A block whose bytes changed: the refusal names the saved lines that lie in it, all of them,
    // never only the first (the change may be anywhere in the block).
    struct ChangedBlock {
        bool active = false;
        uint64_t from = 0, to = 0;
        int64_t firstLine = 0, lastLine = 0;
    } changedBlock;
    auto blockChangedText = [&] {
        return (changedBlock.firstLine == changedBlock.lastLine
                    ? "line " + std::to_string(changedBlock.firstLine) + " lies"
                    : "lines " + std::to_string(changedBlock.firstLine) + " to " +
                          std::to_string(changedBlock.lastLine) + " lie") +
               " in its bytes " + std::to_string(changedBlock.from) + " to " + std::to_string(changedBlock.to) +
               ", which are no longer the bytes the results were read from";
    };
    auto checkBytes = [&](int64_t number, uint64_t begin, uint64_t end) {
        if (begin < digests.start)
            return true;
        const uint64_t last = std::min<uint64_t>(end, digests.end);
        for (uint64_t at = begin; at < last;) {
            const size_t index = static_cast<size_t>((at - digests.start) / HitLineRun::kDigestBlock);
            const uint64_t from = digests.start + index * HitLineRun::kDigestBlock;
            const uint64_t to = std::min(from + HitLineRun::kDigestBlock, digests.end);
            at = to;
            if (index >= blockChecked.size() || blockChecked[index])
                continue;
            blockBytes.resize(static_cast<size_t>(to - from));
            size_t got = 0;
            while (got < blockBytes.size()) {
                const ssize_t n = ::pread(sourceFd, blockBytes.data() + got, blockBytes.size() - got,
                                          static_cast<off_t>(from + got));
                if (n <= 0)
                    break;
                got += static_cast<size_t>(n);
            }
            if (got < blockBytes.size()) {
                mismatch = "line " + std::to_string(number) + " lies in its bytes " + std::to_string(from) + " to " +
                           std::to_string(to) + ", which are no longer the bytes the results were read from";
                return false;
            }
            if (SourceBlockDigest(blockBytes.data(), blockBytes.size()) != digests.blocks[index]) {
                if (changedBlock.active) {   // a second block changed: the first is said
                    mismatch = blockChangedText();
                    return false;
                }
                changedBlock.active = true;
                changedBlock.from = from;
                changedBlock.to = to;
                changedBlock.firstLine = changedBlock.lastLine = number;
            }
            blockChecked[index] = 1;
        }
        return true;
    };
    // Counts the saved line `number` at `offset` among those of the changed block; once the lines
    // pass that block, the block is said (in `mismatch`).
    auto checkChanged = [&](int64_t number, uint64_t offset) {
        if (!changedBlock.active)
            return true;
        if (offset >= changedBlock.to) {
            mismatch = blockChangedText();
            return false;
        }
        if (offset >= changedBlock.from)
            changedBlock.lastLine = number;
        return true;
    };
    auto checkLine = [&](int64_t number, uint64_t offset, int64_t length, bool endsLine) {
        if (!checkChanged(number, offset))
            return false;
        if (offset > 0 && offset != wholeUpTo) {
            char before = 0;
            if (::pread(sourceFd, &before, 1, static_cast<off_t>(offset - 1)) != 1 || before != '\n') {
                mismatch = "line " + std::to_string(number) + " no longer starts at byte " + std::to_string(offset);
                return false;
            }
        }
        const uint64_t end = offset + static_cast<uint64_t>(length);
        if (!endsLine && end < readEnd) {
            mismatch = "line " + std::to_string(number) + " is cut at byte " + std::to_string(end) +
                       ", the results were read up to byte " + std::to_string(readEnd);
            return false;
        }
        if (!checkBytes(number, offset, end))
            return false;
        if (!checkChanged(number, offset))
            return false;
        wholeUpTo = endsLine ? end : 0;
        return true;
    };
    std::vector<CachedRow> block;
    int64_t row = 0;
    while (ok && mismatch.empty() && row < total && m_state == kSearchRunning) {
        const int64_t last = std::min(BlockStart(row) + kHitLineBlockRows - 1, total - 1);
        if (!ReadBlock(r, kMatchedSet, row, last, total, block))
            break;
        for (const CachedRow& line : block) {
            if (m_state != kSearchRunning)
                break;
            const std::string& t = line.text;
            int64_t number = 0;
            uint64_t offset = 0;
            if (!ParseHitLineRecord(line.record, number, offset)) {
                mismatch = "result line " + std::to_string(row + 1) + " could not be read";
                break;
            }
            if (line.Cut()) {
                // A long line: its bytes come from the source, not from the row.
                std::string lastByte(1, '\0');
                const bool endsLine =
                    ::pread(sourceFd, lastByte.data(), 1, static_cast<off_t>(offset + line.length - 1)) == 1 &&
                    lastByte[0] == '\n';
                if (!checkLine(number, offset, line.length, endsLine))
                    break;
                ok = WriteAll(fd, out) && CopySourceLine(sourceFd, offset, line.length, fd);
                out.clear();
                if (!ok)
                    break;
                if (!endsLine)
                    out.append(lineEnd);
            } else {
                const bool endsLine = !t.empty() && t.back() == '\n';
                if (!checkLine(number, offset, static_cast<int64_t>(t.size()), endsLine))
                    break;
                out.append(t);
                if (!endsLine)
                    out.append(lineEnd);
            }
            ++row;
            ++m_progress;
        }
        if (ok && out.size() >= (1u << 20)) {
            ok = WriteAll(fd, out);
            out.clear();
        }
        if (ok && mismatch.empty() && row <= last && m_state == kSearchRunning)
            break;   // a row could not be read: the log lost its line, or the results their record
    }
    if (ok)
        ok = WriteAll(fd, out);
    if (!ok)
        ec = std::error_code(errno, std::generic_category());
    // A changed block whose saved lines all read as before is said all the same.
    if (ok && mismatch.empty() && changedBlock.active)
        mismatch = blockChangedText();
    if (m_state != kSearchRunning) {
        writer.abort();   // cancelled: what was at the name stays as it was
        m_state = kSearchNoHit;
        return;
    }
    // Never a part of the lines said as saved.
    if (ok && mismatch.empty() && row < total) {
        struct stat now {};
        if (sourceKnown && ::fstat(sourceFd, &now) == 0 && static_cast<uint64_t>(now.st_size) < readEnd)
            mismatch = "it holds " + std::to_string(now.st_size) + " bytes now, the results were read from " +
                       std::to_string(readEnd);
        else
            ec = std::make_error_code(std::errc::io_error);   // the results' own records could not be read
    }
    if (ok && !mismatch.empty()) {
        writer.abort();
        m_progress = 0;
        changed(mismatch);
        return;
    }
    if (!ok || row != total || !writer.commit(ec)) {
        writer.abort();
        promptMessage("Tessaron", "Cannot save results in file " + writer.failureText(ec), PromptIcon::Error);
        m_state = kSearchNoHit;
        return;
    }
    m_state = kSearchDone;
}

// The result grid's column sort and Keep Sort.
//
// A sort reads the key word of every record once, in large sequential blocks,
// and turns it into a 32-bit rank that compares as the column must (signed or
// unsigned numbers; for texts the dictionary's own sorted position, which is
// the byte order of the texts, with ids 0 and -1 placed where " " sorts).
// The rows are then distributed by rank into buckets, visited in the current
// row order, so that rows of equal rank keep their order (a stable sort):
// when the ranks span at most as many values as there are buckets this is
// the whole sort, else each bucket is sorted by its exact ranks, again
// stably. Apart from the new order the sort holds one rank per record and
// the bucket counters, bounded by the memory budget. The row order changes
// only when the whole sort is done.

#include "console/results/ResultGrid.h"

#include "console/results/CaptureFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <numeric>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t kSortBlockBytes = size_t{8} << 20;
constexpr uint32_t kMaxBuckets = uint32_t{1} << 22;
constexpr size_t kRefineBytes = size_t{32} << 20;   // the largest bucket sorted by counting
constexpr uint32_t kNoRank = 0;

bool Cancelled(const ResultProgress* progress)
{
    return progress != nullptr && progress->finished.load() == 1;
}

void Advance(ResultProgress* progress, int64_t by)
{
    if (progress != nullptr)
        progress->current += by;
}

// The ranks of a string dictionary's ids, read from its files: the sorted
// position of each id's text, with the place of " " among them.
class DictionaryRanks {
public:
    bool Load(const std::string& basePath)
    {
        m_idx = ::open((basePath + ".idx").c_str(), O_RDONLY | O_CLOEXEC);
        m_str = ::open((basePath + ".str").c_str(), O_RDONLY | O_CLOEXEC);
        if (m_idx < 0 || m_str < 0)
            return false;
        struct stat st {};
        if (::fstat(m_idx, &st) != 0 || st.st_size < 8)
            return false;
        const int64_t entries = st.st_size / 8;
        m_rank.assign(1, kNoRank);
        std::vector<unsigned char> block(kSortBlockBytes);
        bool end = false;
        for (int64_t first = 0; first < entries && !end; first += static_cast<int64_t>(block.size() / 8)) {
            const int64_t n = std::min<int64_t>(static_cast<int64_t>(block.size() / 8), entries - first);
            if (!capture_io::ReadAllAt(m_idx, block.data(), static_cast<size_t>(n) * 8, first * 8))
                return false;
            for (int64_t i = (first == 0 ? 1 : 0); i < n; ++i) {
                const int32_t a = capture_io::GetLE32(block.data() + 8 * i);
                if (a == 0) {
                    end = true;
                    break;
                }
                m_rank.push_back(static_cast<uint32_t>(a));
            }
        }
        return FinishLoad();
    }
    ~DictionaryRanks()
    {
        if (m_idx >= 0)
            ::close(m_idx);
        if (m_str >= 0)
            ::close(m_str);
    }
    // The rank of id `v`: its sorted position, counting " " in when it is no
    // text of the dictionary; kNoRank for an id without one.
    uint32_t Rank(int32_t v) const
    {
        if (v == 0 || v == -1)
            return m_spaceRank;
        if (v < 1 || static_cast<size_t>(v) >= m_rank.size())
            return kNoRank;
        return m_rank[static_cast<size_t>(v)];
    }

private:
    int32_t Count() const { return static_cast<int32_t>(m_rank.size()) - 1; }
    bool TextAt(int32_t position, std::string& text) const
    {
        unsigned char entry[8];
        if (!capture_io::ReadAllAt(m_idx, entry, 8, int64_t{position} * 8))
            return false;
        const int32_t offset = capture_io::GetLE32(entry + 4);
        unsigned char length = 0;
        if (offset < 0 || !capture_io::ReadAllAt(m_str, &length, 1, offset))
            return false;
        text.resize(length);
        return capture_io::ReadAllAt(m_str, text.data(), length, int64_t{offset} + 1);
    }
    // Finds where " " sorts among the positions 1 .. count and turns the
    // positions into ranks.
    bool FinishLoad()
    {
        const int32_t count = Count();
        int32_t lo = 1, hi = count + 1;  // first position whose text is not below " "
        std::string text;
        while (lo < hi) {
            const int32_t mid = lo + (hi - lo) / 2;
            if (!TextAt(mid, text))
                return false;
            if (text < " ")
                lo = mid + 1;
            else
                hi = mid;
        }
        // " " itself at position lo shares its rank; else it takes rank lo
        // and the positions from lo move up by one.
        const bool spaceIsText = lo <= count && TextAt(lo, text) && text == " ";
        m_spaceRank = static_cast<uint32_t>(lo);
        for (size_t id = 1; id < m_rank.size(); ++id) {
            const uint32_t p = m_rank[id];
            if (p < 1 || p > static_cast<uint32_t>(count))
                m_rank[id] = kNoRank;
            else if (!spaceIsText && p >= static_cast<uint32_t>(lo))
                m_rank[id] = p + 1;
        }
        return true;
    }

    int m_idx = -1;
    int m_str = -1;
    std::vector<uint32_t> m_rank;   // by id
    uint32_t m_spaceRank = 1;
};

// Sorts `rows` (record numbers) stably by `rank[record]`.
void StableSortByRank(uint32_t* rows, size_t n, const std::vector<uint32_t>& rank)
{
    if (n <= 32) {
        for (size_t i = 1; i < n; ++i) {
            const uint32_t row = rows[i];
            const uint32_t r = rank[row];
            size_t j = i;
            for (; j > 0 && rank[rows[j - 1]] > r; --j)
                rows[j] = rows[j - 1];
            rows[j] = row;
        }
        return;
    }
    std::stable_sort(rows, rows + n, [&rank](uint32_t a, uint32_t b) { return rank[a] < rank[b]; });
}

}  // namespace

void ResultGrid::SortColumnOf(int32_t column, int32_t& sortColumn, int32_t& kind) const
{
    const int32_t k = KeyCount();
    sortColumn = column >= k + 2 ? column - 1 : column;
    kind = kSortSigned;
    if (sortColumn >= 1 && sortColumn <= k) {
        const ResultTupleEntry* tuple = CurrentTupleEntry();
        const int32_t type = tuple != nullptr ? tuple->KeyColumnType(KeyField(sortColumn - 1)) : -1;
        if (type == 0 || type == 20)
            kind = kSortText;
        else if (type == 2 || type == 3 || type == 21)
            kind = kSortUnsigned;   // hexadecimal values, addresses and events (EventWord.h) are unsigned
    } else if (sortColumn >= k + 2) {
        kind = kSortUnsigned;   // First and Last Event
    }
}

bool ResultGrid::ComputeSortedOrder(int32_t sortColumn, int32_t kind, ResultProgress* progress, size_t memoryBudget,
                                    std::vector<uint32_t>& order, bool descending) const
{
    order.clear();
    const ResultTupleEntry* tuple = CurrentTupleEntry();
    const ResultSource* source = CurrentSource();
    const size_t rows = m_order.size();
    if (progress != nullptr) {
        progress->current = 0;
        progress->total = static_cast<int64_t>(rows) * 3;
    }
    if (tuple == nullptr || source == nullptr || sortColumn < 1 || sortColumn > tuple->KeyCount() + 3 || rows == 0) {
        order = m_order;
        return true;
    }
    const int32_t k = tuple->KeyCount();
    const int32_t word = sortColumn - 1;
    const size_t recordWords = static_cast<size_t>(k + 3);

    // Text keys rank through their dictionary; a Fixed String key sorts by its stored word.
    DictionaryRanks ranks;
    bool textRanks = false;
    if (kind == kSortText) {
        const ResultFieldEntry* field = KeyField(word);
        if (field != nullptr && field->displayType == 0) {
            if (field->dictionary == nullptr ||
                !ranks.Load(field->basePath + (source->mapped ? "_x" : "")))
                return ComputeSortedTexts(word, progress, order, descending);
            textRanks = true;
        } else {
            kind = kSortSigned;
        }
    }

    // Pass 1: every record's rank, by record number, read in blocks. A
    // descending sort ranks every key by its complement: the stable ascending
    // sort of those is the stable descending sort of the keys.
    const uint32_t invert = descending ? UINT32_MAX : 0u;
    std::vector<uint32_t> rank(rows);
    uint32_t low = UINT32_MAX, high = 0;
    {
        const size_t perBlock = std::max<size_t>(1, kSortBlockBytes / (4 * recordWords));
        std::vector<unsigned char> block;
        for (size_t first = 0; first < rows; first += perBlock) {
            if (Cancelled(progress))
                return false;
            const size_t n = std::min(perBlock, rows - first);
            block.resize(n * recordWords * 4);
            if (tuple->fd < 0 || !capture_io::ReadAllAt(tuple->fd, block.data(), block.size(),
                                                        static_cast<int64_t>(first * recordWords * 4)))
                return false;
            const unsigned char* p = block.data() + static_cast<size_t>(word) * 4;
            uint32_t* out = rank.data() + first;
            const size_t stride = recordWords * 4;
            if (textRanks) {
                for (size_t i = 0; i < n; ++i) {
                    const uint32_t r = ranks.Rank(capture_io::GetLE32(p + i * stride));
                    if (r == kNoRank) {
                        rank = {};
                        return ComputeSortedTexts(word, progress, order, descending);
                    }
                    out[i] = r ^ invert;
                }
            } else {
                const uint32_t flip = kind == kSortUnsigned ? 0u : 0x80000000u;
                for (size_t i = 0; i < n; ++i)
                    out[i] = static_cast<uint32_t>(capture_io::GetLE32(p + i * stride)) ^ flip ^ invert;
            }
            for (size_t i = 0; i < n; ++i) {
                low = std::min(low, out[i]);
                high = std::max(high, out[i]);
            }
            Advance(progress, static_cast<int64_t>(n));
        }
    }

    // Pass 2: rows go to the bucket of their rank, in the current row order.
    // At most one bucket per row: more would only be counters to clear.
    const size_t wanted = std::min<size_t>({memoryBudget / sizeof(uint32_t), kMaxBuckets, std::max<size_t>(rows, 4096)});
    const auto cap = static_cast<uint32_t>(std::max<size_t>(wanted, 2));
    int shift = 0;
    while ((uint64_t{high - low} >> shift) + 1 > cap)
        ++shift;
    const size_t buckets = static_cast<size_t>((uint64_t{high - low} >> shift) + 1);
    std::vector<uint32_t> next(buckets, 0);
    for (size_t r = 0; r < rows; ++r)
        ++next[(rank[r] - low) >> shift];
    uint32_t sum = 0;
    for (uint32_t& c : next) {
        const uint32_t count = c;
        c = sum;
        sum += count;
    }
    if (Cancelled(progress))
        return false;
    order.resize(rows);
    for (size_t i = 0; i < rows; ++i) {
        const uint32_t record = m_order[i];
        order[next[(rank[record] - low) >> shift]++] = record;
    }
    Advance(progress, static_cast<int64_t>(rows));

    // Pass 3: buckets of more than one rank are sorted by their exact ranks.
    if (shift > 0) {
        std::vector<uint32_t> counts, spare;
        uint32_t first = 0;
        for (size_t b = 0; b < buckets; ++b) {
            const uint32_t end = next[b];
            const size_t n = end - first;
            uint32_t* slice = order.data() + first;
            if ((b & 0xFFFF) == 0 && Cancelled(progress))
                return false;
            if (n > 32 && shift <= 16 && n * sizeof(uint32_t) <= kRefineBytes) {
                // Counting by the rank's low bits, stably through a spare copy.
                const uint32_t base = low + (static_cast<uint32_t>(b) << shift);
                counts.assign((size_t{1} << shift) + 1, 0);
                for (size_t i = 0; i < n; ++i)
                    ++counts[rank[slice[i]] - base + 1];
                for (size_t v = 1; v < counts.size(); ++v)
                    counts[v] += counts[v - 1];
                spare.assign(slice, slice + n);
                for (size_t i = 0; i < n; ++i)
                    slice[counts[rank[spare[i]] - base]++] = spare[i];
            } else if (n > 1) {
                StableSortByRank(slice, n, rank);
            }
            first = end;
        }
    }
    Advance(progress, static_cast<int64_t>(rows));
    return !Cancelled(progress);
}

bool ResultGrid::ComputeSortedTexts(int32_t word, ResultProgress* progress, std::vector<uint32_t>& order,
                                    bool descending) const
{
    // Without a readable dictionary every key is compared as the text it shows.
    const size_t rows = m_order.size();
    std::vector<std::string> texts(rows);
    for (size_t i = 0; i < rows; ++i) {
        if ((i & 0xFFFF) == 0 && Cancelled(progress))
            return false;
        texts[i] = FormatValue(ReadWord(static_cast<int64_t>(i), word), 0, word);
    }
    Advance(progress, static_cast<int64_t>(rows));
    std::vector<uint32_t> places(rows);
    std::iota(places.begin(), places.end(), 0u);
    std::stable_sort(places.begin(), places.end(), [&](uint32_t a, uint32_t b) {
        return descending ? texts[b] < texts[a] : texts[a] < texts[b];
    });
    if (Cancelled(progress))
        return false;
    order.resize(rows);
    for (size_t j = 0; j < rows; ++j)
        order[j] = m_order[places[j]];
    Advance(progress, static_cast<int64_t>(2 * rows));
    return true;
}

bool ResultGrid::ApplySortedOrder(std::vector<uint32_t>& order)
{
    if (order.size() != m_order.size())
        return false;
    m_order.swap(order);
    order.clear();
    return true;
}

bool ResultGrid::Sort(int32_t sortColumn, int32_t kind, ResultProgress* progress, size_t memoryBudget,
                      bool descending)
{
    std::vector<uint32_t> order;
    if (!ComputeSortedOrder(sortColumn, kind, progress, memoryBudget, order, descending))
        return false;
    return ApplySortedOrder(order);
}

void ResultGrid::NoteSorted(int32_t column, bool descending)
{
    m_sortedColumn = column;
    m_sortedDescending = descending;
}

bool ResultGrid::NextSortDescending(int32_t column) const
{
    return column == m_sortedColumn && !m_sortedDescending;
}

std::string ResultGrid::SortedOrderText() const
{
    if (m_sortedColumn < 0 || m_sortedColumn >= ColumnCount())
        return std::string();
    return "by " + HeaderText(m_sortedColumn) + (m_sortedDescending ? ", descending" : ", ascending");
}

std::filesystem::path ResultGrid::KeptOrderPath() const
{
    const ResultTupleEntry* tuple = CurrentTupleEntry();
    if (tuple == nullptr || tuple->filePath.empty())
        return {};
    const std::filesystem::path path = tuple->filePath;
    return path.parent_path() / ("." + path.filename().string() + ".tmp");
}

// The records go to the copy a window of display rows at a time, in memory
// of a bounded size that every window uses again: the window's rows are
// grouped by the block of the file their record lies in, then each block that
// holds any of them is read whole and its records are placed in the window,
// which is then written out. A file that fits in the window is read once; a
// larger one once per window, each time only the blocks the window needs.
bool ResultGrid::WriteKeptOrder(ResultProgress* progress, std::string* error) const
{
    auto fail = [&](const std::string& text) {
        if (error != nullptr)
            *error = text;
        return false;
    };
    const ResultTupleEntry* tuple = CurrentTupleEntry();
    if (tuple == nullptr)
        return fail("No result is shown");
    if (tuple->fd < 0 || tuple->filePath.empty())
        return fail("The result has no file");
    const std::filesystem::path path = tuple->filePath;
    const std::filesystem::path temp = KeptOrderPath();
    const size_t recordBytes = 4 * static_cast<size_t>(tuple->KeyCount() + 3);
    const size_t rows = m_order.size();
    // Every record exactly once, so that every byte of the copy is one of the file's.
    {
        std::vector<uint64_t> seen((rows + 63) / 64, 0);
        for (const uint32_t record : m_order) {
            const uint64_t bit = uint64_t{1} << (record % 64);
            if (record >= rows || (seen[record / 64] & bit) != 0)
                return fail("The row order of " + path.string() + " is not one of its records");
            seen[record / 64] |= bit;
        }
    }

    const int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0)
        return fail("Cannot create " + temp.string() + ": " + std::strerror(errno));
    const size_t windowRows = std::max<size_t>(1, std::min(rows, m_keepWindowBytes / recordBytes));
    const size_t blockRows = std::max<size_t>(1, std::min(rows, m_keepBlockBytes / recordBytes));
    const size_t blocks = rows == 0 ? 0 : (rows + blockRows - 1) / blockRows;
    if (progress != nullptr) {
        progress->current = 0;
        progress->total = static_cast<int64_t>(rows);
    }
    std::string why;
    bool cancelled = false;
    {
        std::unique_ptr<unsigned char[]> window(new unsigned char[windowRows * recordBytes]);
        std::unique_ptr<unsigned char[]> block(new unsigned char[blockRows * recordBytes]);
        // A window's rows by block: the record's place in its block and the row's place in the window.
        struct Move {
            uint32_t record;
            uint32_t row;
        };
        std::unique_ptr<Move[]> moves(new Move[windowRows]);
        std::vector<size_t> starts(blocks + 1);
        for (size_t from = 0; from < rows && why.empty() && !cancelled; from += windowRows) {
            const size_t count = std::min(windowRows, rows - from);
            const uint32_t* order = m_order.data() + from;
            std::fill(starts.begin(), starts.end(), 0);
            for (size_t i = 0; i < count; ++i)
                ++starts[order[i] / blockRows + 1];
            for (size_t b = 0; b < blocks; ++b)
                starts[b + 1] += starts[b];
            for (size_t i = 0; i < count; ++i) {
                const uint32_t record = order[i];
                moves[starts[record / blockRows]++] = {static_cast<uint32_t>(record % blockRows), static_cast<uint32_t>(i)};
            }
            // starts[b] is now where block b's moves end.
            size_t first = 0;
            for (size_t b = 0; b < blocks; ++b) {
                const size_t end = starts[b];
                if (end == first)
                    continue;
                if (m_beforeKeepBlock)
                    m_beforeKeepBlock();
                if (Cancelled(progress)) {
                    cancelled = true;
                    break;
                }
                const size_t n = std::min(blockRows, rows - b * blockRows);
                if (!capture_io::ReadAllAt(tuple->fd, block.get(), n * recordBytes,
                                           static_cast<int64_t>(b * blockRows * recordBytes))) {
                    why = "Cannot read " + path.string();
                    break;
                }
                for (size_t m = first; m < end; ++m)
                    std::memcpy(window.get() + size_t{moves[m].row} * recordBytes,
                                block.get() + size_t{moves[m].record} * recordBytes, recordBytes);
                Advance(progress, static_cast<int64_t>(end - first));
                first = end;
            }
            const size_t bytes = count * recordBytes;
            for (size_t done = 0; why.empty() && !cancelled && done < bytes;) {
                const ssize_t w = ::write(out, window.get() + done, bytes - done);
                if (w < 0 && errno == EINTR)
                    continue;
                if (w <= 0)
                    why = "Cannot write " + temp.string() + ": " + std::strerror(w < 0 ? errno : ENOSPC);
                else
                    done += static_cast<size_t>(w);
            }
        }
    }
    if (why.empty() && !cancelled && ::fsync(out) != 0)
        why = "Cannot write " + temp.string() + ": " + std::strerror(errno);
    if (::close(out) != 0 && why.empty() && !cancelled)
        why = "Cannot write " + temp.string() + ": " + std::strerror(errno);
    if (why.empty() && !cancelled && Cancelled(progress))
        cancelled = true;
    if (!why.empty() || cancelled) {
        ::unlink(temp.c_str());
        return cancelled ? false : fail(why);
    }
    return true;
}

bool ResultGrid::ReplaceByKeptOrder(std::string* error)
{
    ResultSource* source = CurrentSource();
    if (source == nullptr || m_tuple < 0 || m_tuple >= static_cast<int32_t>(source->tuples.size())) {
        if (error != nullptr)
            *error = "No result is shown";
        return false;
    }
    ResultTupleEntry& tuple = *source->tuples[static_cast<size_t>(m_tuple)];
    const std::filesystem::path temp = KeptOrderPath();
    if (temp.empty() || ::rename(temp.c_str(), tuple.filePath.c_str()) != 0) {
        const std::string reason = std::strerror(temp.empty() ? ENOENT : errno);
        if (!temp.empty())
            ::unlink(temp.c_str());
        if (error != nullptr)
            *error = "Cannot write " + tuple.filePath + ": " + reason;
        return false;
    }
    const std::string file = tuple.filePath;
    tuple.OpenFile(file);
    for (size_t r = 0; r < m_order.size(); ++r)
        m_order[r] = static_cast<uint32_t>(r);
    return true;
}

void ResultGrid::DiscardKeptOrder()
{
    const std::filesystem::path temp = KeptOrderPath();
    if (!temp.empty())
        ::unlink(temp.c_str());
}

bool ResultGrid::KeepSortOrder(std::string* error)
{
    return WriteKeptOrder(nullptr, error) && ReplaceByKeptOrder(error);
}

// The result grid's column sort and Keep Sort.
//
// A sort reads the key word of every record once, in large sequential blocks,
// and turns it into a 32-bit rank that compares as the column must (signed or
// unsigned numbers; for texts the dictionary's own sorted position, which is
// the byte order of the texts, with ids 0 and -1 placed where " " sorts). The
// rank goes into the high half of a 64-bit key whose low half is the row's
// place in the current order, so that equal keys keep their order (a stable
// sort) and the keys are unique. Runs of at most the memory budget are sorted
// and then merged. The row order changes only when the whole sort is done.

#include "console/results/ResultGrid.h"

#include "console/results/CaptureFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <numeric>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t kSortBlockBytes = size_t{8} << 20;

bool Cancelled(const ResultProgress* progress)
{
    return progress != nullptr && progress->finished.load() == 1;
}

void Advance(ResultProgress* progress, int64_t by)
{
    if (progress != nullptr)
        progress->current += by;
}

// Sorted positions of a string dictionary read from its files, with the
// texts needed to place " " among them.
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
        m_position.assign(1, 0);
        std::vector<unsigned char> block(kSortBlockBytes);
        for (int64_t first = 0; first < entries; first += static_cast<int64_t>(block.size() / 8)) {
            const int64_t n = std::min<int64_t>(static_cast<int64_t>(block.size() / 8), entries - first);
            if (!capture_io::ReadAllAt(m_idx, block.data(), static_cast<size_t>(n) * 8, first * 8))
                return false;
            for (int64_t i = (first == 0 ? 1 : 0); i < n; ++i) {
                const int32_t a = capture_io::GetLE32(block.data() + 8 * i);
                if (a == 0)
                    return FinishLoad();
                m_position.push_back(a);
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
    int32_t Count() const { return static_cast<int32_t>(m_position.size()) - 1; }
    // The rank of id `v`: twice its sorted position; false for an id without one.
    bool Rank(int32_t v, uint32_t& rank) const
    {
        if (v == 0 || v == -1) {
            rank = m_spaceRank;
            return true;
        }
        if (v < 1 || v > Count())
            return false;
        const int32_t p = m_position[static_cast<size_t>(v)];
        if (p < 1 || p > Count())
            return false;
        rank = 2 * static_cast<uint32_t>(p);
        return true;
    }

private:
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
    // Where " " sorts among the positions 1 .. count.
    bool FinishLoad()
    {
        int32_t lo = 1, hi = Count() + 1;  // first position whose text is not below " "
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
        if (lo <= Count() && TextAt(lo, text) && text == " ")
            m_spaceRank = 2 * static_cast<uint32_t>(lo);
        else
            m_spaceRank = 2 * static_cast<uint32_t>(lo - 1) + 1;
        return true;
    }

    int m_idx = -1;
    int m_str = -1;
    std::vector<int32_t> m_position;
    uint32_t m_spaceRank = 1;
};

// Sorts `keys` in runs of at most `run` entries, then merges the runs.
bool SortInRuns(std::vector<uint64_t>& keys, size_t run, ResultProgress* progress)
{
    run = std::max<size_t>(run, 2);
    for (size_t first = 0; first < keys.size(); first += run) {
        if (Cancelled(progress))
            return false;
        const size_t last = std::min(keys.size(), first + run);
        std::sort(keys.begin() + static_cast<std::ptrdiff_t>(first), keys.begin() + static_cast<std::ptrdiff_t>(last));
    }
    for (size_t width = run; width < keys.size(); width *= 2) {
        for (size_t first = 0; first + width < keys.size(); first += 2 * width) {
            if (Cancelled(progress))
                return false;
            const size_t middle = first + width;
            const size_t last = std::min(keys.size(), first + 2 * width);
            std::inplace_merge(keys.begin() + static_cast<std::ptrdiff_t>(first),
                               keys.begin() + static_cast<std::ptrdiff_t>(middle),
                               keys.begin() + static_cast<std::ptrdiff_t>(last));
        }
    }
    return true;
}

}  // namespace

void ResultGrid::SortColumnOf(int32_t column, int32_t& sortColumn, int32_t& kind) const
{
    const int32_t k = KeyCount();
    sortColumn = column >= k + 2 ? column - 1 : column;
    kind = kSortSigned;
    if (sortColumn >= 1 && sortColumn <= k) {
        const ResultFieldEntry* field = KeyField(sortColumn - 1);
        const int32_t type = field != nullptr ? field->displayType : -1;
        if (type == 0 || type == 20)
            kind = kSortText;
        else if (type == 3)
            kind = kSortUnsigned;
    }
}

bool ResultGrid::ComputeSortedKeys(int32_t sortColumn, int32_t kind, ResultProgress* progress, size_t memoryBudget,
                                   std::vector<uint64_t>& keys) const
{
    keys.clear();
    const ResultTupleEntry* tuple = CurrentTupleEntry();
    const ResultSource* source = CurrentSource();
    const size_t rows = m_order.size();
    if (progress != nullptr) {
        progress->current = 0;
        progress->total = static_cast<int64_t>(rows) * 3;
    }
    if (tuple == nullptr || source == nullptr || sortColumn < 1 || sortColumn > tuple->KeyCount() + 3 || rows == 0) {
        keys.resize(rows);
        for (size_t i = 0; i < rows; ++i)
            keys[i] = (uint64_t{i} << 32) | m_order[i];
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
                return ComputeSortedTexts(word, progress, keys);
            textRanks = true;
        } else {
            kind = kSortSigned;
        }
    }

    // Pass 1: every record's rank, by record number, read in blocks.
    keys.assign(rows, 0);
    const size_t perBlock = std::max<size_t>(1, kSortBlockBytes / (4 * recordWords));
    std::vector<unsigned char> block;
    for (size_t first = 0; first < rows; first += perBlock) {
        if (Cancelled(progress))
            return false;
        const size_t n = std::min(perBlock, rows - first);
        block.resize(n * recordWords * 4);
        if (tuple->fd < 0 ||
            !capture_io::ReadAllAt(tuple->fd, block.data(), block.size(), static_cast<int64_t>(first * recordWords * 4)))
            return false;
        for (size_t i = 0; i < n; ++i) {
            const int32_t v = capture_io::GetLE32(block.data() + (i * recordWords + static_cast<size_t>(word)) * 4);
            uint32_t rank;
            if (textRanks) {
                if (!ranks.Rank(v, rank))
                    return ComputeSortedTexts(word, progress, keys);
            } else if (kind == kSortUnsigned) {
                rank = static_cast<uint32_t>(v);
            } else {
                rank = static_cast<uint32_t>(v) ^ 0x80000000u;
            }
            keys[first + i] = uint64_t{rank} << 32;
        }
        Advance(progress, static_cast<int64_t>(n));
    }
    // Pass 2: the row's place in the current order breaks ties.
    for (size_t i = 0; i < rows; ++i)
        keys[m_order[i]] |= i;
    if (!SortInRuns(keys, memoryBudget / sizeof(uint64_t), progress))
        return false;
    Advance(progress, static_cast<int64_t>(rows));
    // Pass 3: places become record numbers.
    for (size_t j = 0; j < rows; ++j)
        keys[j] = (keys[j] & 0xFFFFFFFF00000000ull) | m_order[keys[j] & 0xFFFFFFFFu];
    Advance(progress, static_cast<int64_t>(rows));
    return !Cancelled(progress);
}

bool ResultGrid::ComputeSortedTexts(int32_t word, ResultProgress* progress, std::vector<uint64_t>& keys) const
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
    std::stable_sort(places.begin(), places.end(), [&](uint32_t a, uint32_t b) { return texts[a] < texts[b]; });
    if (Cancelled(progress))
        return false;
    keys.resize(rows);
    for (size_t j = 0; j < rows; ++j)
        keys[j] = (uint64_t{j} << 32) | m_order[places[j]];
    Advance(progress, static_cast<int64_t>(2 * rows));
    return true;
}

bool ResultGrid::ApplySortedKeys(const std::vector<uint64_t>& keys)
{
    if (keys.size() != m_order.size())
        return false;
    for (size_t j = 0; j < keys.size(); ++j)
        m_order[j] = static_cast<uint32_t>(keys[j] & 0xFFFFFFFFu);
    return true;
}

bool ResultGrid::Sort(int32_t sortColumn, int32_t kind, ResultProgress* progress, size_t memoryBudget)
{
    std::vector<uint64_t> keys;
    if (!ComputeSortedKeys(sortColumn, kind, progress, memoryBudget, keys))
        return false;
    return ApplySortedKeys(keys);
}

bool ResultGrid::KeepSortOrder(std::string* error)
{
    ResultSource* source = CurrentSource();
    auto fail = [&](const std::string& text) {
        if (error != nullptr)
            *error = text;
        return false;
    };
    if (source == nullptr || m_tuple < 0 || m_tuple >= static_cast<int32_t>(source->tuples.size()))
        return fail("No result is shown");
    ResultTupleEntry& tuple = *source->tuples[static_cast<size_t>(m_tuple)];
    if (tuple.fd < 0 || tuple.filePath.empty())
        return fail("The result has no file");
    const std::filesystem::path path = tuple.filePath;
    const std::filesystem::path temp = path.parent_path() / ("." + path.filename().string() + ".tmp");
    const int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0)
        return fail("Cannot create " + temp.string() + ": " + std::strerror(errno));
    const size_t recordBytes = 4 * static_cast<size_t>(tuple.KeyCount() + 3);
    const size_t rows = m_order.size();
    const size_t perBlock = std::max<size_t>(1, kSortBlockBytes / recordBytes);
    std::vector<unsigned char> buffer;
    bool ok = true;
    for (size_t first = 0; first < rows && ok; first += perBlock) {
        const size_t n = std::min(perBlock, rows - first);
        buffer.resize(n * recordBytes);
        size_t i = 0;
        while (i < n && ok) {
            size_t run = 1;
            const uint32_t start = m_order[first + i];
            while (i + run < n && m_order[first + i + run] == start + run)
                ++run;
            ok = capture_io::ReadAllAt(tuple.fd, buffer.data() + i * recordBytes, run * recordBytes,
                                       static_cast<int64_t>(start) * static_cast<int64_t>(recordBytes));
            i += run;
        }
        for (size_t done = 0; ok && done < buffer.size();) {
            const ssize_t w = ::write(out, buffer.data() + done, buffer.size() - done);
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                ok = false;
            else
                done += static_cast<size_t>(w);
        }
    }
    const int savedErrno = errno;
    if (ok && ::fsync(out) != 0)
        ok = false;
    if (::close(out) != 0)
        ok = false;
    if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
        const std::string reason = std::strerror(ok ? errno : savedErrno);
        ::unlink(temp.c_str());
        return fail("Cannot write " + path.string() + ": " + reason);
    }
    tuple.OpenFile(path.string());
    for (size_t r = 0; r < m_order.size(); ++r)
        m_order[r] = static_cast<uint32_t>(r);
    return true;
}

// The result grid's text and row-number search, forwards and backwards over
// the rows, cell by cell where the searched words allow it.

#include "console/results/ResultGrid.h"

#include "console/results/DictionarySnapshot.h"
#include "console/results/ResultCellText.h"
#include "console/results/ResultRowWalker.h"
#include "console/results/SummaryFunction.h"

#include <algorithm>
#include <charconv>
#include <sys/stat.h>

using namespace result_grid;

namespace {

// What the cells of a column can hold, as the grid writes them: their
// characters (empty when any may occur) and the longest run of decimal
// digits (0 when unbounded).
struct CellShape {
    std::string_view alphabet;
    size_t digits = 0;
};

// The shape of `column` of a tuple of `keyCount` keys whose key `column`
// (from 1) has display type `keyType`; the result column is written as a
// value of `resultType` (ResultGrid::ResultDisplayType).
CellShape ShapeOfColumn(int32_t column, int32_t keyCount, int32_t keyType, int32_t resultType)
{
    static constexpr std::string_view kSigned = "-0123456789";                   // 32-bit: 10 digits
    static constexpr std::string_view kDateTime = " /:0123456789Notfund";       // YYYY/MM/DD hh:mm:ss, "Not found"
    // An event time: also "(out of range)" (EventWord.h).
    static constexpr std::string_view kEventTime = " ()/:0123456789Nadefgnortu";
    static constexpr std::string_view kFloat = "+-.0123456789aefin";            // also "nan", "inf"
    if (column == 0)
        return {"0123456789", 0};
    if (column > keyCount) {
        if (column == keyCount + 2)
            return {kFloat, 12};   // a 32-bit word times 100 over a positive total, fixed
        if (column != keyCount + 1)
            return {kEventTime, 4};
        if (resultType == 24)
            return {kFloat, 5};   // "-10000.00" or "1.23e+04"
        if (resultType == 1)
            return {kSigned, 10};   // a result is a number, never a mark
        keyType = resultType;       // written as a value of that type
    }
    // A Decimal or Hexadecimal key may read "(out of range)".
    switch (keyType) {
    case 1:
        return {" ()-0123456789aefgnortu", 10};
    case kValueCountDisplayType:
        return {kSigned, 10};
    case 2:
        return {" ()0123456789abcdefgnortu", 8};
    case 3:
        return {" .0123456789", 3};
    case 4: case 5: case 6: case 9: case 10: case 11: case 14: case 15:
    case 7: case 12:
        return {kDateTime, 4};
    case 21:
        return {kEventTime, 4};
    case 8: case 13: case 16:
        return {" -:0123456789Notfund", 6};   // hours of a 32-bit count of seconds
    default:
        return {};
    }
}

// The longest run of decimal digits in `text`.
size_t LongestDigitRun(std::string_view text)
{
    size_t longest = 0, run = 0;
    for (const char c : text) {
        run = c >= '0' && c <= '9' ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

}  // namespace

bool ResultGrid::MatchWords(const std::string& rowText, const std::string& searchText, int32_t wordMode)
{
    if (wordMode <= 1 || wordMode > 4)
        return rowText.find(searchText) != std::string::npos;
    int found = 0, words = 0;
    size_t start = 0;
    while (true) {
        const size_t end = searchText.find(' ', start);
        const std::string_view word = std::string_view(searchText).substr(start, end == std::string::npos
                                                                                      ? std::string::npos
                                                                                      : end - start);
        ++words;
        if (rowText.find(word) != std::string::npos)
            ++found;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    if (wordMode == 2)
        return found == words;
    if (wordMode == 3)
        return found > 0;
    return found == 0;
}

int64_t ResultGrid::SearchText(int32_t job, const ResultSearchSettings& settings, int64_t selectedRow,
                               ResultProgress* progress) const
{
    const ResultTupleEntry* tuple = CurrentTupleEntry();
    const ResultSource* source = CurrentSource();
    const int64_t count = RowCount();
    const int32_t cols = ColumnCount();
    int64_t s = selectedRow;
    if (job == 1 || job == 3)
        s = -1;
    else if (job == 4)
        s = count;
    if (progress != nullptr) {
        progress->found = kSearchCancelled;
        progress->finished = 0;
        progress->total = count;
        progress->current = 0;
    }
    auto cancelled = [&] { return progress != nullptr && progress->finished.load() == 1; };
    auto finish = [&](int64_t row) {
        if (progress != nullptr) {
            progress->found = row;
            progress->finished = 1;
        }
        return row;
    };
    if (tuple == nullptr || source == nullptr || count == 0)
        return finish(-1);

    if (settings.mode != 2) {
        // Row numbers: column 0 is the row number from 1.
        int64_t wanted = -1;
        const std::string& t = settings.text;
        if (!t.empty() && t.size() < 20 && t[0] != '0' &&
            std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }))
            std::from_chars(t.data(), t.data() + t.size(), wanted);
        if (wanted >= 1 && wanted - 1 > s && wanted - 1 < count)
            return finish(wanted - 1);
        return finish(-1);
    }

    std::string needle = settings.text;
    if (!settings.caseSensitive)
        LowerAsciiInPlace(needle);
    const bool forwards = job == 1 || job == 2 || job == 3;
    RowWalker walker(*this, *tuple, *source, m_order);
    walker.SetResultType(ResultDisplayType());
    walker.percent = [share = SummaryFunctionIsPercent(tuple->functionName), total = GetTotal(),
                      rows = RowCount()](int32_t word) { return PercentOf(share, total, rows, word); };
    const int64_t perBlock = m_searchBlockRows;
    std::string rowText;
    const int32_t firstColumn = forwards ? 1 : 0;

    // Words without blanks can only occur inside one cell (cells are joined by
    // blanks), so each cell is tested alone, and a text key's cell through the
    // words found in each dictionary text, computed once per text.
    std::vector<std::string> words;
    bool byCell = settings.wordMode >= 1 && settings.wordMode <= 4;
    if (byCell) {
        if (settings.wordMode == 1) {
            byCell = needle.find(' ') == std::string::npos;
            words = {needle};
        } else {
            size_t start = 0;
            for (size_t end; (end = needle.find(' ', start)) != std::string::npos; start = end + 1)
                words.push_back(needle.substr(start, end - start));
            words.push_back(needle.substr(start));
            byCell = words.size() <= 64;
        }
    }
    uint64_t emptyBits = 0;
    for (size_t i = 0; i < words.size() && i < 64; ++i)
        if (words[i].empty())
            emptyBits |= uint64_t{1} << i;
    const uint64_t all = words.size() >= 64 ? ~uint64_t{0} : (uint64_t{1} << words.size()) - 1;
    auto wordsIn = [&](std::string_view cell) {
        uint64_t mask = 0;
        for (size_t i = 0; i < words.size(); ++i)
            if (!words[i].empty() && cell.find(words[i]) != std::string_view::npos)
                mask |= uint64_t{1} << i;
        return mask;
    };
    std::vector<std::vector<uint64_t>> idMasks(static_cast<size_t>(walker.KeyCount()));
    if (byCell) {
        for (int32_t key = 0; key < walker.KeyCount(); ++key) {
            const DictionarySnapshot* snap = walker.TypeOf(key) == 0 ? walker.SnapshotOf(key) : nullptr;
            if (snap == nullptr)
                continue;
            std::vector<uint64_t>& masks = idMasks[static_cast<size_t>(key)];
            masks.assign(static_cast<size_t>(snap->Count()) + 1, 0);
            std::string text;
            for (int32_t id = 1; id <= snap->Count(); ++id) {
                std::string_view view;
                if (snap->TextOfId(id, view))
                    text.assign(view.data(), view.size());
                else
                    text = BracketId(id);
                CutCellText(text);
                if (!settings.caseSensitive)
                    LowerAsciiInPlace(text);
                masks[static_cast<size_t>(id)] = wordsIn(text);
            }
            if (cancelled())
                return kSearchCancelled;
        }
    }
    const int32_t k = walker.KeyCount();
    // A word holding a character, or a run of digits longer than, no cell of
    // a column can hold is never found there: such columns are left out of
    // the test.
    std::vector<int32_t> tested;
    for (int32_t c = firstColumn; c < cols && byCell; ++c) {
        const int32_t type = c >= 1 && c <= k ? walker.TypeOf(c - 1) : -1;
        uint64_t possible = 0;
        if (type == 20) {
            // A Fixed String shows one text whatever its word.
            std::string text = FormatValue(0, 20, c - 1);
            CutCellText(text);
            if (!settings.caseSensitive)
                LowerAsciiInPlace(text);
            possible = wordsIn(text);
        } else if (const CellShape shape = ShapeOfColumn(c, k, type, walker.ResultType()); shape.alphabet.empty()) {
            possible = all;
        } else {
            bool holds[256] = {};
            for (const char ch : shape.alphabet) {
                const char folded = settings.caseSensitive || ch < 'A' || ch > 'Z' ? ch : static_cast<char>(ch - 'A' + 'a');
                holds[static_cast<unsigned char>(folded)] = true;
            }
            for (size_t i = 0; i < words.size() && i < 64; ++i)
                if (std::all_of(words[i].begin(), words[i].end(),
                                [&](char ch) { return holds[static_cast<unsigned char>(ch)]; }) &&
                    (shape.digits == 0 || LongestDigitRun(words[i]) <= shape.digits))
                    possible |= uint64_t{1} << i;
        }
        if ((possible & ~emptyBits) != 0)
            tested.push_back(c);
    }
    if (byCell && tested.empty()) {
        // No column can hold a word: every row has only the empty words.
        const bool match = settings.wordMode == 3 ? emptyBits != 0
                           : settings.wordMode == 4 ? emptyBits == 0
                                                    : emptyBits == all;
        if (!match)
            return finish(-1);
        const int64_t row = forwards ? s + 1 : std::min(s, count) - 1;
        return finish(row >= 0 && row < count ? row : -1);
    }
    std::string cell;
    // Every cell but the row number is a function of one word of its record:
    // the words found in it are kept per value in a cache per column.
    auto wordOfColumn = [k](int32_t c) { return c <= k ? c - 1 : c <= k + 2 ? k : c - 2; };
    struct CacheEntry {
        int64_t value = INT64_MIN;
        uint64_t mask = 0;
    };
    std::vector<std::vector<CacheEntry>> caches(static_cast<size_t>(cols));
    uint32_t cacheSize = 64;   // a power of two, up to 128 Ki entries and not beyond the rows
    while (cacheSize < (uint32_t{1} << 17) && cacheSize < count)
        cacheSize *= 2;
    auto testByCell = [&](int64_t r) {
        uint64_t mask = emptyBits;
        for (const int32_t c : tested) {
            const std::vector<uint64_t>* masks = c >= 1 && c <= k ? &idMasks[static_cast<size_t>(c - 1)] : nullptr;
            const int32_t value = c >= 1 ? walker.Word(r, wordOfColumn(c)) : 0;
            if (masks != nullptr && !masks->empty() && value >= 1 && value < static_cast<int32_t>(masks->size())) {
                mask |= (*masks)[static_cast<size_t>(value)];
            } else {
                CacheEntry* entry = nullptr;
                if (c >= 1) {
                    auto& cache = caches[static_cast<size_t>(c)];
                    if (cache.empty())
                        cache.resize(cacheSize);
                    entry = &cache[static_cast<uint32_t>(value) & (cacheSize - 1)];
                }
                if (entry != nullptr && entry->value == value) {
                    mask |= entry->mask;
                } else {
                    cell.clear();
                    walker.AppendCell(r, c, cell);
                    if (!settings.caseSensitive)
                        LowerAsciiInPlace(cell);
                    const uint64_t found = wordsIn(cell);
                    mask |= found;
                    if (entry != nullptr) {
                        entry->value = value;
                        entry->mask = found;
                    }
                }
            }
            if (settings.wordMode == 3 && mask != 0)
                return true;
            if (settings.wordMode == 4 && mask != 0)
                return false;
            if (settings.wordMode <= 2 && mask == all)
                return true;
        }
        if (settings.wordMode == 3)
            return mask != 0;
        if (settings.wordMode == 4)
            return mask == 0;
        return mask == all;
    };
    auto test = [&](int64_t r) {
        if (byCell)
            return testByCell(r);
        rowText.clear();
        for (int32_t c = firstColumn; c < cols; ++c) {
            rowText.push_back(' ');
            walker.AppendCell(r, c, rowText);
        }
        if (!settings.caseSensitive)
            LowerAsciiInPlace(rowText);
        return MatchWords(rowText, needle, settings.wordMode);
    };
    // Rows far from file order need a read each. When the first block shows
    // that, the records are tested once each in file order instead, and the
    // remaining rows look their record's answer up. Only the row number
    // depends on more than the record; it must not be tested then.
    const bool recordsDecide = byCell ? tested.empty() || tested.front() != 0 : firstColumn != 0;
    std::vector<uint64_t> matches;
    auto scattered = [&](int64_t blockRows, int64_t rowsLeft) {
        return recordsDecide && rowsLeft > 0 && walker.LastReads() * 8 > blockRows;
    };
    auto testRecords = [&] {   // false when cancelled
        const uint32_t records = *std::max_element(m_order.begin(), m_order.end()) + 1;
        matches.assign((size_t{records} + 63) / 64, 0);
        walker.UseFileOrder();
        for (int64_t first = 0; first < records; first += perBlock) {
            const int64_t n = std::min<int64_t>(perBlock, records - first);
            walker.Load(first, n);
            for (int64_t r = first; r < first + n; ++r)
                if (test(r))
                    matches[static_cast<size_t>(r) >> 6] |= uint64_t{1} << (r & 63);
            if (progress != nullptr)
                progress->current = std::min<int64_t>(count, std::max<int64_t>(progress->current, first + n));
            if (cancelled())
                return false;
        }
        return true;
    };
    auto matchesRow = [&](int64_t r) {
        const uint32_t record = m_order[static_cast<size_t>(r)];
        return (matches[record >> 6] >> (record & 63)) & 1;
    };
    if (forwards) {
        for (int64_t first = s + 1; first < count; first += perBlock) {
            const int64_t n = std::min(perBlock, count - first);
            walker.Load(first, n);
            for (int64_t r = first; r < first + n; ++r)
                if (test(r))
                    return finish(r);
            if (progress != nullptr)
                progress->current = first + n;
            if (cancelled())
                return kSearchCancelled;  // `found` still says so
            if (scattered(n, count - first - n)) {
                if (!testRecords())
                    return kSearchCancelled;
                for (int64_t r = first + n; r < count; ++r)
                    if (matchesRow(r))
                        return finish(r);
                return finish(-1);
            }
        }
    } else {
        for (int64_t end = std::min(s, count); end > 0; end -= perBlock) {
            const int64_t first = std::max<int64_t>(0, end - perBlock);
            walker.Load(first, end - first);
            for (int64_t r = end - 1; r >= first; --r)
                if (test(r))
                    return finish(r);
            if (progress != nullptr)
                progress->current = count - first;
            if (cancelled())
                return kSearchCancelled;  // `found` still says so
            if (scattered(end - first, first)) {
                if (!testRecords())
                    return kSearchCancelled;
                for (int64_t r = first - 1; r >= 0; --r)
                    if (matchesRow(r))
                        return finish(r);
                return finish(-1);
            }
        }
    }
    return finish(-1);
}

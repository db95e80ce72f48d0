/*
 * Turns a binary summary result file into the rows a report table or diagram shows, and the values
 * of those rows into text. A selection built from the item's keys steers the loader, which checks
 * the file's size, translates dictionary ids into sorted positions, streams the records in blocks
 * and keeps only the best candidates. Ordering and display read a result word by the same rule.
 * The table also carries the held list found beside the file, which the key and exact-result
 * lookups consult through each row's original record number, because display order differs from
 * file order.
 */
#include "console/reports/ReportSummary.h"

#include "common/logformat/EventTimeFormat.h"
#include "common/logformat/ValueCompare.h"

#include "common/platform/StoredPath.h"
#include "console/reports/ReportHtml.h"
#include "console/results/EventWord.h"
#include "console/results/SummaryFolder.h"
#include "common/config/GodLoad.h"
#include "common/config/GodValues.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Further key columns are neither kept nor shown, but they still count towards the record size and
// the place of the result word.
constexpr int32_t kMaxKeyColumns = 10;

int32_t IntOf(const GodNode* node, std::string_view key, int32_t def = 0)
{
    // A child of another type counts as missing, so the caller gets its default instead of a wrong
    // read.
    const GodNode* c = ChildOf(node, key);
    return c && c->is_int() ? c->int_value() : def;
}

// Child `index` of a "content" list (an imp or a vec).
const GodNode* ContentEntry(const GodNode* content, int32_t index)
{
    if (!content)
        return nullptr;
    // An imp is searched by its number, so a gap in the numbering gives null; a vec is checked
    // against its bounds instead.
    if (content->is_imp()) {
        auto* m = content->imp_map();
        auto it = m->find(index);
        return it == m->end() ? nullptr : it->second.get();
    }
    if (content->is_vec()) {
        auto* v = content->vec_list();
        return index >= 0 && size_t(index) < v->size() ? (*v)[size_t(index)].get() : nullptr;
    }
    return nullptr;
}

uint32_t Le32(const unsigned char* p)
{
    // Built byte by byte, so neither the buffer's alignment nor the machine's byte order matters:
    // 01 02 00 00 gives 513.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Sorted positions by dictionary id: entry i's first word (below 1: none).
std::vector<int32_t> ReadPositions(const std::string& idxPath)
{
    std::vector<int32_t> positions;
    const int fd = ::open(idxPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return positions;
    struct stat st {};
    // Entries are 8 bytes long and a remainder is ignored: a file of 20 bytes has 2 entries. A
    // file that fails this test leaves the vector empty, which the caller takes as unreadable.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 8) {
        const size_t n = size_t(st.st_size / 8);
        std::vector<unsigned char> buf(size_t(1) << 16);
        // Preset to none, so entries that a failing or short read never reaches show as no text
        // instead of as a wrong one.
        positions.assign(n, -1);
        size_t entry = 0;
        while (entry < n) {
            const ssize_t got = ::pread(fd, buf.data(), std::min(buf.size(), (n - entry) * 8), off_t(entry * 8));
            if (got < 8)
                break;
            // Only whole entries are consumed. If a read returns 20 bytes, two entries are taken
            // and the next read starts at byte 16, so the split entry is read again from its
            // beginning.
            for (ssize_t o = 0; o + 8 <= got; o += 8, ++entry) {
                const auto a = static_cast<int32_t>(Le32(buf.data() + o));
                positions[entry] = a < 1 ? -1 : a;
            }
        }
        // Id 0 stands for no text, whatever the first entry of the file holds.
        if (!positions.empty())
            positions[0] = -1;
    }
    ::close(fd);
    return positions;
}

// The keys stay in a shared pool, so sorting and cutting move only this small fixed-size record,
// however many key columns there are.
struct Candidate {
    double sortKey;
    uint32_t result;
    uint64_t row;
    size_t keyAt;   // index of its keys in the key pool
};

} // namespace

SummarySelection DiagramSelection(const GodNode& item, const std::string& kindName)
{
    SummarySelection s;
    const std::string type = StrOf(&item, "sel_type");
    // Only the first letter of the stored text decides, and a missing text means All.
    s.letter = type.empty() ? 'A' : type[0];
    s.count = IntOf(&item, "sel_count");
    // The bounds are stored as signed integers but compared as unsigned ones: a stored -1 becomes
    // 4294967295, which is how bounds above 2147483647 fit.
    s.from = static_cast<uint32_t>(IntOf(&item, "sel_from"));
    s.to = static_cast<uint32_t>(IntOf(&item, "sel_to"));
    std::string sortText = "Sorted by count";
    std::string sens = "Descending";
    if (kindName == "2D Vertical Bar" || kindName == "3D Vertical Bar") {
        sortText = StrOf(&item, "y_sort");
        sens = StrOf(&item, "y_sens");
    } else if (kindName == "2D Horizontal Bar" || kindName == "Bubble") {
        sortText = StrOf(&item, "x_sort");
        sens = StrOf(&item, "x_sens");
    }
    // Only these exact texts switch the order; a missing or different text leaves the rows by
    // result, descending.
    s.byKey = sortText == "Sorted by value";
    s.ascending = sens == "Ascending";
    s.limit = kDiagramRowLimit;
    s.function = StrOf(&item, "var");
    return s;
}

SummarySelection TableSelection(const GodNode& item)
{
    // The empty kind name matches no chart kind, so only the letter, count, range and function of
    // the item are really taken over; the order and limits are set here.
    SummarySelection s = DiagramSelection(item, std::string());
    s.byKey = false;
    s.ascending = false;
    s.limit = 0;
    s.skipZero = true;
    return s;
}

namespace {

// The "nb_line" (size / 16 when saved) of the tuple whose result file is `path`, from the
// "sum.gcf" beside it; -1 when there is no such description or tuple.
int64_t SavedLineNote(const std::string& path, const std::string& installPath)
{
    namespace fs = std::filesystem;
    const fs::path description = fs::path(path).parent_path() / "sum.gcf";
    std::error_code ec;
    if (!fs::is_regular_file(description, ec))
        return -1;
    GodNode root;
    // A description that does not load cleanly is not relied on: the result then goes without this
    // size check instead of being refused.
    if (!god_load_report(description.string(), root).clean())
        return -1;
    // The tuples as a save writes them (a vector), or keyed by their numbers.
    const GodNode* list = ChildOf(&root, "tuple_list");
    std::vector<const GodNode*> tuples;
    if (list && list->vec_list())
        for (const auto& t : *list->vec_list())
            tuples.push_back(t.get());
    else if (list && list->imp_map())
        for (const auto& [key, t] : *list->imp_map())
            tuples.push_back(t.get());
    // Both sides are normalised as text only, so "a/./b" equals "a/b" but links are not resolved.
    const fs::path file = fs::path(path).lexically_normal();
    for (const GodNode* tuple : tuples) {
        const std::string stored = StrOf(tuple, "tuple_path");
        if (stored.empty() || fs::path(MakeAbsolutePath(stored, installPath)).lexically_normal() != file)
            continue;
        const GodNode* note = ChildOf(tuple, "nb_line");
        // The first tuple with this path decides, even when it has no usable note; later ones are
        // not consulted.
        return note && note->is_int() ? note->int_value() : -1;
    }
    return -1;
}

} // namespace

std::unique_ptr<ReportSummaryTable> LoadReportSummary(const GodNode& summary, const std::string& installPath,
                                                      const SummarySelection& sel, std::string* reason)
{
    auto fail = [reason](std::string why) -> std::unique_ptr<ReportSummaryTable> {
        if (reason)
            *reason = std::move(why);
        return nullptr;
    };
    std::string path = MakeAbsolutePath(StrOf(&summary, "path"), installPath);
    const GodNode* content = ChildOf(&summary, "content");
    int32_t fileKeys = 0;
    // The mere presence of "type" marks the single-key form; its value is not read here. Otherwise
    // the number of "content" entries is the number of key words in each record.
    if (ChildOf(&summary, "type")) {
        path += ".bin";
        fileKeys = 1;
    } else {
        fileKeys = content ? static_cast<int32_t>(content->size()) : 0;
    }
    if (path.empty() || fileKeys < 1)
        return fail("the item names no summary result");
    // A record is its key words of 4 bytes each, then the result word, then 8 bytes that are not
    // used here. With 2 keys it is 20 bytes long and the result starts at byte 8.
    const size_t recordSize = size_t(fileKeys) * 4 + 12;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return fail("\"" + path + "\" cannot be opened: " + std::strerror(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail("\"" + path + "\" is not a regular file");
    }
    if (st.st_size % off_t(recordSize) != 0) {
        ::close(fd);
        return fail("\"" + path + "\" is damaged: its " + std::to_string(st.st_size) +
                    " bytes are no whole number of " + std::to_string(recordSize) + "-byte records");
    }
    // A saved summary's file is also held to what its description says it held when it was
    // saved, as the Summary view holds it: cut since, even at a whole record, it would show a
    // part as the whole.
    if (const int64_t lines = SavedLineNote(path, installPath); lines >= 0 && int64_t(st.st_size) / 16 != lines) {
        ::close(fd);
        // Catches what the remainder test cannot: a one-key file of 1,584 bytes is 99 whole
        // records, but is refused against a note of 100.
        return fail(SummaryFileSizeProblem(path, int64_t(st.st_size), int64_t(recordSize), lines, "sum.gcf"));
    }
    auto table = std::make_unique<ReportSummaryTable>();
    table->summary = &summary;
    table->fileRows = uint64_t(st.st_size) / recordSize;
    const int32_t kept = std::min(fileKeys, kMaxKeyColumns);
    table->keyCount = kept;
    const bool mapped = IntOf(&summary, "is_mapped") != 0;
    table->held.Load(path);

    // Text columns: dictionary ids become sorted positions.
    std::vector<std::vector<int32_t>> positions(static_cast<size_t>(kept));
    // A column that is not text keeps an empty position list, and keyValue recognises a number
    // column by that. This is why an unreadable index must get a dummy entry below.
    for (int32_t c = 0; c < kept; ++c) {
        const GodNode* entry = ContentEntry(content, c);
        if (!entry || IntOf(entry, "type", -1) != kSummaryTextType)
            continue;
        const std::string base = MakeAbsolutePath(StrOf(entry, "path"), installPath);
        positions[size_t(c)] = ReadPositions(base + (mapped ? "_x.idx" : ".idx"));
        if (positions[size_t(c)].empty())
            positions[size_t(c)].push_back(-1);   // unreadable: every value shows as none
    }
    // With the positions {-1, 5, 2}, id 2 gives 2, while id 0 or id 7 gives -1. Words of number
    // columns pass through as signed values.
    auto keyValue = [&](int32_t c, uint32_t word) -> int64_t {
        const auto& pos = positions[size_t(c)];
        if (pos.empty())
            return static_cast<int32_t>(word);
        const auto id = static_cast<int32_t>(word);
        return id < 1 || size_t(id) >= pos.size() ? -1 : pos[size_t(id)];
    };

    // Results order by the number they stand for (a negative MIN below a positive one, an
    // AVERAGE by its value), keys by their column's order (an event time as the unsigned
    // number its word is: EventWord.h, 2040 after 2037).
    const int32_t valueType = IntOf(ContentEntry(content, 0), "type", -1);
    const bool textKey = kept > 0 && !positions[0].empty();
    const WordOrder keyOrder = valueType == kSummaryEventType ? WordOrder::Unsigned : wordOrderOf(valueType);
    auto keyNumber = [&](int64_t key) -> double {
        return textKey ? double(key) : double(wordNumber(keyOrder, static_cast<int32_t>(key)));
    };

    const char letter = sel.letter;
    const bool range = letter == 'R';
    // The cap bounds what is held in memory, apart from what was selected: Top 5,000 with a limit
    // of 1,000 holds 1,000 rows, yet selectedRows can reach 5,000 and truncated is then set.
    uint64_t cap = sel.limit ? sel.limit : UINT64_MAX;
    if (letter == 'T' || letter == 'B')
        cap = std::min<uint64_t>(cap, sel.count < 0 ? 0 : uint64_t(sel.count));
    // Top and Range run from the highest result down and Bottom from the lowest up; the sort
    // settings of the selection count only for the remaining letters.
    bool ascending = false;
    bool byKey = false;
    if (letter == 'B')
        ascending = true;
    else if (letter != 'T' && !range) {
        ascending = sel.ascending;
        byKey = sel.byKey;
    }
    auto before = [ascending](const Candidate& a, const Candidate& b) {
        if (a.sortKey != b.sortKey)
            return ascending ? a.sortKey < b.sortKey : a.sortKey > b.sortKey;
        // Equal numbers fall back to file order, so the choice among ties at the cut does not
        // depend on how the algorithms shuffle the candidates.
        return a.row < b.row;
    };

    std::vector<Candidate> cands;
    std::vector<int64_t> pool;
    uint64_t eligible = 0;
    auto compact = [&]() {
        if (cands.size() <= cap)
            return;
        // Partitions the best `cap` candidates to the front without sorting them; the final sort
        // comes after the last record. The pool is then rebuilt, since the keys of dropped
        // candidates would otherwise pile up, and each keyAt must be moved to its new place.
        std::nth_element(cands.begin(), cands.begin() + std::ptrdiff_t(cap), cands.end(), before);
        cands.resize(size_t(cap));
        std::vector<int64_t> newPool;
        newPool.reserve(cands.size() * size_t(kept));
        for (Candidate& c : cands) {
            const size_t at = newPool.size();
            newPool.insert(newPool.end(), pool.begin() + std::ptrdiff_t(c.keyAt),
                           pool.begin() + std::ptrdiff_t(c.keyAt + size_t(kept)));
            c.keyAt = at;
        }
        pool.swap(newPool);
    };

    std::vector<unsigned char> buf(recordSize * 4096);
    uint64_t row = 0;
    bool failed = false;
    while (row < table->fileRows) {
        const uint64_t want = std::min<uint64_t>(4096, table->fileRows - row);
        size_t need = size_t(want) * recordSize;
        size_t have = 0;
        // A read may return fewer bytes than asked for, so the block is filled in a loop; only an
        // end or an error stops it early.
        while (have < need) {
            const ssize_t got = ::read(fd, buf.data() + have, need - have);
            if (got <= 0)
                break;
            have += size_t(got);
        }
        // The row count was fixed from the size at opening, so a file cut meanwhile ends here. The
        // whole load fails instead of showing a part as the total.
        if (have < need) {
            failed = true;
            break;
        }
        for (uint64_t i = 0; i < want; ++i, ++row) {
            const unsigned char* rec = buf.data() + i * recordSize;
            const uint32_t result = Le32(rec + size_t(fileKeys) * 4);
            // Range ignores skipZero: a row with result 0 stays in when `from` is 0. Only rows
            // left out for their zero are added to zeroRows.
            if (range ? (result < sel.from || result > sel.to) : (sel.skipZero && result == 0)) {
                table->zeroRows += range ? 0 : 1;
                continue;
            }
            ++eligible;
            // Nothing can be kept, but the reading goes on so that zeroRows is complete and a
            // failing file is still reported.
            if (cap == 0)
                continue;
            Candidate c{};
            c.result = result;
            c.row = row;
            c.keyAt = pool.size();
            for (int32_t k = 0; k < kept; ++k)
                pool.push_back(keyValue(k, Le32(rec + size_t(k) * 4)));
            c.sortKey = byKey ? keyNumber(pool[c.keyAt]) : SummaryResultNumber(sel.function, valueType, result);
            cands.push_back(c);
            // Cutting only now and then keeps the cost per row low: with a cap of 1,000 it happens
            // at 4,096 candidates, then after 3,096 more. Without a cap the doubling wraps to 2^64
            // - 2, which is never reached, so every row stays.
            if (cands.size() >= std::max<uint64_t>(cap * 2, 4096))
                compact();
        }
    }
    ::close(fd);
    if (failed)
        return fail("\"" + path + "\" could not be read whole");
    // Candidates added since the last cut may exceed the cap, so one more cut must precede the
    // sort.
    compact();
    std::sort(cands.begin(), cands.end(), before);
    table->selectedRows = (letter == 'T' || letter == 'B')
                              ? std::min<uint64_t>(eligible, sel.count < 0 ? 0 : uint64_t(sel.count))
                              : eligible;
    table->truncated = sel.limit != 0 && table->selectedRows > sel.limit;
    table->keys.assign(size_t(kept), {});
    for (auto& col : table->keys)
        col.reserve(cands.size());
    table->results.reserve(cands.size());
    table->fileRow.reserve(cands.size());
    for (const Candidate& c : cands) {
        table->results.push_back(c.result);
        table->fileRow.push_back(c.row);
        for (int32_t k = 0; k < kept; ++k)
            table->keys[size_t(k)].push_back(pool[c.keyAt + size_t(k)]);
    }
    return table;
}

namespace {

// How the result word of a function is read.
enum class ResultWord { Float, Signed, Unsigned };

ResultWord ResultWordOf(const std::string& name, int32_t valueType)
{
    // Only the part before a parenthesis counts, without trailing blanks, so "MIN (x)" is read as
    // "MIN". An unknown name falls through to an unsigned number.
    std::string function = name.substr(0, name.find('('));
    while (!function.empty() && function.back() == ' ')
        function.pop_back();
    if (function == "AVERAGE" || function == "SUM" || function == "SQUARE" || function == "ROOT")
        return ResultWord::Float;
    const bool number = function == "MIN" || function == "MAX" || function == "TOPMAX" || function == "TOPMIN";
    return number && valueType != 2 ? ResultWord::Signed : ResultWord::Unsigned;
}

}  // namespace

int32_t ReportSummaryTable::KeyKind(int32_t column, size_t row) const
{
    if (held.Entries().empty() || row >= fileRow.size() || column < 0 || column >= keyCount)
        return value_marks::kMark;
    const auto word = static_cast<int32_t>(keys[size_t(column)][row]);
    // Only a mark word can mean two things, so other words need no lookup in the list.
    if (!value_marks::IsMarkWord(word))
        return value_marks::kMark;
    return held.KindOf(static_cast<int64_t>(fileRow[row]), column);
}

double ReportSummaryTable::ExactResult(size_t row) const
{
    if (row < fileRow.size())
        for (const value_marks::Entry& e : held.Entries())
            if (e.kind == value_marks::kExactResult && static_cast<uint64_t>(e.field) == fileRow[row])
                return std::bit_cast<double>(e.record);
    return std::numeric_limits<double>::quiet_NaN();
}

std::string SummaryResultText(const std::string& name, int32_t valueType, uint32_t word, double exact)
{
    switch (ResultWordOf(name, valueType)) {
    case ResultWord::Float: {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.2f", std::isnan(exact) ? SummaryResultNumber(name, valueType, word) : exact);
        return buf;
    }
    case ResultWord::Signed: return std::to_string(static_cast<int32_t>(word));
    case ResultWord::Unsigned: break;
    }
    return std::to_string(word);
}

double SummaryResultNumber(const std::string& name, int32_t valueType, uint32_t word)
{
    switch (ResultWordOf(name, valueType)) {
    case ResultWord::Float: {
        float f;
        // Copies the bits instead of converting the number: the word 0x3FC00000 is 1.5, not
        // 1069547520.
        std::memcpy(&f, &word, 4);
        return double(f);
    }
    case ResultWord::Signed: return double(static_cast<int32_t>(word));
    case ResultWord::Unsigned: break;
    }
    return double(word);
}

SummaryValueFormatter::~SummaryValueFormatter() = default;

DictionaryReader* SummaryValueFormatter::Dictionary(const std::string& base)
{
    auto it = m_dictionaries.find(base);
    if (it == m_dictionaries.end()) {
        auto reader = std::make_unique<DictionaryReader>();
        // A failed opening is stored as null too, so a missing dictionary is tried once and not
        // again for each row.
        if (!reader->Open(base, true))
            reader.reset();
        it = m_dictionaries.emplace(base, std::move(reader)).first;
    }
    return it->second.get();
}

EventTimeHolds SummaryEventTimes(const GodNode* summary)
{
    return eventTimeHoldsFromNumber(IntOf(summary, "event_times", 0));
}

void CopySummaryEventTimes(const GodNode* saved, GodNode& item)
{
    const EventTimeHolds holds = SummaryEventTimes(saved);
    // Erased first, so a value left from an earlier summary cannot survive; date and time is then
    // expressed by the key's absence.
    item.erase("event_times");
    if (holds != EventTimeHolds::DateAndTime)
        item["event_times"].set_int(static_cast<int32_t>(holds));
}

std::string SummaryValueFormatter::FormatKey(const GodNode* content, bool mapped, const ReportSummaryTable& table,
                                             int32_t column, size_t row, EventTimeHolds eventTimes)
{
    // A position outside the table gives the same blank as a value that was not found, so the
    // indexing below stays within bounds.
    if (column < 0 || column >= table.keyCount || row >= table.Rows())
        return " ";
    return Format(content, mapped, table.keys[size_t(column)][row], eventTimes, table.KeyKind(column, row),
                  table.held.Known());
}

std::string SummaryValueFormatter::Format(const GodNode* content, bool mapped, int64_t value,
                                          EventTimeHolds eventTimes, int32_t kind, bool known)
{
    const int32_t type = IntOf(content, "type", -1);
    char buf[64];
    // A number word: what it stands for (a text column's word is a position).
    if (type != kSummaryTextType && type != kSummaryEventType && type != kSummaryFloatType) {
        switch (value_marks::MeaningOf(type, static_cast<int32_t>(value), kind, known)) {
        case value_marks::Meaning::kOutOfRange: return " " + std::string(value_marks::kOutOfRangeText);
        case value_marks::Meaning::kNotFound:
            // An address is not blanked here; the switch below decides from its word and kind.
            if (type != FF_IPV4)
                return " ";
            break;
        case value_marks::Meaning::kValue: break;
        }
    }
    switch (type) {
    case kSummaryTextType: {
        if (value < 0)
            return " ";
        const std::string base = MakeAbsolutePath(StrOf(content, "path"), m_install);
        // The suffix must match the index chosen in LoadReportSummary: a position from the "_x"
        // index has its meaning only in the "_x" dictionary.
        DictionaryReader* texts = Dictionary(base + (mapped ? "_x" : ""));
        std::string text;
        if (texts == nullptr || value > INT32_MAX || !texts->ReadFileTextAtPosition(static_cast<int32_t>(value), text))
            return " ";
        return " " + text;
    }
    case kSummaryIpv4Type: {
        const auto v = static_cast<uint32_t>(value);
        // A zero address reads as missing, unless the held list says that the log really had it.
        if (v == 0 && kind != value_marks::kHeldValue)
            return " ";
        std::snprintf(buf, sizeof buf, " %u.%u.%u.%u", v >> 24, (v >> 16) & 255, (v >> 8) & 255, v & 255);
        return buf;
    }
    case kSummaryEventType: {
        // An event word is unsigned (EventWord.h): 1970 to 2106, or a time it cannot hold.
        const auto word = static_cast<int32_t>(value);
        // When the log holds no event times, this test and the next are skipped, so such a column
        // shows one fixed text whatever its words are.
        if (eventTimes != EventTimeHolds::Nothing && EventWordOutOfRange(word))
            return " " + std::string(value_marks::kOutOfRangeText);
        // The word 0 is a line without its date, but where the list says it is the time 0.
        const std::time_t t = EventWordTimeNoted(word, kind == value_marks::kHeldValue);
        if (t == kNoEventTime && eventTimes != EventTimeHolds::Nothing)
            return " Not found";
        switch (eventTimes) {
        case EventTimeHolds::DateOnly: return " " + FormatLocalDateTime(t, 1);
        case EventTimeHolds::TimeOnly: return " " + FormatLocalDateTime(t, 0);
        case EventTimeHolds::Nothing: return std::string(" ") + kNoEventTimeText;
        default: return " " + FormatLocalDateTime(t, 3);
        }
    }
    case FF_HEXADECIMAL:
        std::snprintf(buf, sizeof buf, " %x", static_cast<uint32_t>(value));
        return buf;
    case kSummaryFloatType: {
        const auto bits = static_cast<uint32_t>(value);
        float f;
        std::memcpy(&f, &bits, 4);
        // Shown without decimals, so 2.7 appears as 3.
        std::snprintf(buf, sizeof buf, " %.0f", double(f));
        return buf;
    }
    default:
        // Other number types are shown signed: the word 4294967295 appears as -1.
        std::snprintf(buf, sizeof buf, " %d", static_cast<int32_t>(value));
        return buf;
    }
}

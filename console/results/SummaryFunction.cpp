// The summary function: one function's state over the events of a run, its
// adding of values (per event, or a block of records at a time) and its
// result rows. The numbers MIN to TOPMIN take, the events TOPMAX to LAST
// keep, the frames of COUNTRATE and the dictionary texts of LENGTH and
// COUNTRATE live in files of their own (SummaryFunctionNumbers,
// SummaryFunctionKept, SummaryFunctionRate, SummaryFunctionTexts); COUNT's
// tables, and the choice of table and threads for a block of records, in
// count/ (CountTables).
//
// The headers of count/ hold their classes and functions in an unnamed
// namespace: this file is their one user (besides their tests), and with
// internal linkage the compiler inlines their per-record members here (there
// is no link-time optimisation to do it across files). So the State, which
// holds COUNT's tables and the rows kept per event, is defined here only.

#include "console/results/SummaryFunction.h"

#include "console/results/EventWord.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdio>
#include <map>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/logformat/FieldFormats.h"
#include "common/logformat/ValueCompare.h"
#include "console/results/SummaryFunctionKept.h"
#include "console/results/SummaryFunctionNumbers.h"
#include "console/results/SummaryFunctionRate.h"
#include "console/results/SummaryFunctionTexts.h"
#include "console/results/count/ByteOrder.h"
#include "console/results/count/CountTables.h"
#include "console/results/count/OnThreads.h"
#include "console/results/count/RowBytes.h"
#include "console/results/count/RowWriter.h"

using namespace summary_count;
using namespace summary_function;

namespace {

// First four bytes of `bytes` as a little-endian word, zero-padded.
int32_t WordOfBytes(const std::string& bytes)
{
    uint8_t b[4] = {};
    std::memcpy(b, bytes.data(), std::min<size_t>(4, bytes.size()));
    return LoadLE32(b);
}

bool KeyIsBytes(int32_t valueType)
{
    return valueType == SV_TEXT || valueType == SV_BYTE_KEY;
}

}  // namespace

struct SummaryFunction::State {
    std::string name;
    SummaryFunctionKind code = SF_NONE;
    int32_t valueType = -1;
    std::string fixedText;
    bool keepRows = false;
    int64_t count = 0;  // values given since setup
    uint64_t serial = 0;
    // Values MIN, MAX, AVERAGE, SUM, SQUARE, ROOT, TOPMAX and TOPMIN left
    // out: numbers out of range of their word, and values not found (where
    // the capture tells them: hexadecimal values, and decimal values once
    // the marks are known); by kind (value_marks::kLeftOutOfRange, ...).
    int64_t leftOut = 0;
    int64_t leftOutOfRange = 0;
    int64_t leftNotFound = 0;
    int64_t leftUnknown = 0;
    // Whether the mark words are marks (SetMarksKnown); kept over Setup.
    bool marksKnown = false;
    // COUNT's keys whose word equals a mark but is not one, by word and kind:
    // counted apart from the tables, and written after their rows.
    struct MarkedCount {
        int32_t count = 0;
        int32_t first = 0;
        int32_t last = 0;
    };
    std::map<std::pair<int32_t, int32_t>, MarkedCount> marked;
    // The same for keys of several fields: by the key's bytes and the kind
    // of each of its words.
    std::map<std::pair<std::string, std::vector<int32_t>>, MarkedCount> markedKeys;
    // What WriteResults wrote last besides the rows (ResultNotes).
    mutable std::vector<value_marks::Entry> notes;
    // The kinds of the key words of the rows kept per event (keepRows), by row.
    std::vector<value_marks::Entry> rowKinds;
    // The kind of the value Add takes now (value_marks::kMark: its word says it).
    int32_t kindNow = value_marks::kMark;

    // current state
    int32_t keyWord = 0;
    std::string keyBytes;
    int32_t resultWord = 0;
    // COUNT counting by sorting: resultWord is the count of keyBytes, found
    // when asked.
    bool resultPending = false;
    // Records the caller expects to add in all (0: not known); kept over Setup.
    int64_t expectedRecords = 0;
    std::string resultBytes;
    bool resultIsBytes = false;
    int32_t first = 0;
    int32_t last = 0;

    // parameters
    int32_t items = 0;
    std::string fieldValue;  // COUNTRATE's text

    NumberTotals numbers;        // MIN, MAX, AVERAGE, SUM
    CountTables counts;          // COUNT
    RowBytes rows;               // VALUE, LENGTH, SQUARE, ROOT with keepRows
    KeptRows kept;               // TOPMAX, TOPMIN, FIRST, LAST
    RateFrames rate;             // COUNTRATE
    DictionaryTexts texts;       // value type 23, opened once

    void Reset();
    void SetKey(int32_t word, const uint8_t* data, size_t length);
    void AppendRow(int32_t result, int32_t t);
    void TakeValue(int32_t word, const uint8_t* data, size_t length, int32_t t);
    void AddToTop(int32_t value, int32_t t, int32_t kind);
    void AddToFirst(int32_t word, const uint8_t* data, size_t length, int32_t t);
    void AddToLast(int32_t word, const uint8_t* data, size_t length, int32_t t);
    bool AddRowRecords(const uint8_t* records, size_t count, size_t stride, size_t timeOffset, size_t offset,
                       unsigned threads);
    // The key and the count a block of COUNT left, as the current key and result.
    void TakeLastCount(const CountTables::Last& last, size_t fields);
    bool AddCountRecords(const uint8_t* records, size_t count, size_t stride, size_t timeOffset,
                         const size_t* offsets, size_t fields, unsigned threads);
    int64_t AddCountReadRecords(const RecordReader& read, size_t n, size_t stride, size_t timeOffset,
                                const size_t* offsets, size_t fields, unsigned threads);
    void AddRate(int32_t word, const uint8_t* data, size_t length, uint32_t t);
    // 1 when the event's text equals the field value, 0 when not, -1 when the
    // dictionary cannot be opened (the event is ignored).
    int RateMatches(int32_t word, const uint8_t* data, size_t length);
    // `kind`: of a word equal to a mark (value_marks::kMark when it is one).
    int32_t Add(int32_t word, const uint8_t* data, size_t length, int32_t t, int32_t kind = value_marks::kMark);
    // COUNT of a key of several fields some of whose words are of `kinds`.
    int32_t AddKindedKey(const uint8_t* data, size_t length, const int32_t* kinds, size_t fields, int32_t t);
    // Counts a value MIN to TOPMIN leave out, by what its word is.
    void LeaveOut(int32_t word, int32_t kind);
    void PutKey(RowWriter& out, int32_t word, const std::string& bytes) const;
};

void SummaryFunction::State::Reset()
{
    keyWord = 0;
    keyBytes.clear();
    resultWord = 0;
    resultPending = false;
    resultBytes.clear();
    resultIsBytes = false;
    count = 0;
    serial = 0;
    leftOut = leftOutOfRange = leftNotFound = leftUnknown = 0;
    marked.clear();
    markedKeys.clear();
    notes.clear();
    rowKinds.clear();
    kindNow = value_marks::kMark;
    first = last = 0;
    numbers.Clear();
    counts.Clear();
    rows.Clear();
    kept.Clear();
    rate.Clear();
    keepRows = false;
    texts.Reset({});
}

void SummaryFunction::State::SetKey(int32_t word, const uint8_t* data, size_t length)
{
    if (KeyIsBytes(valueType))
        keyBytes.assign(reinterpret_cast<const char*>(data), length);
    else if (valueType == SV_FIXED_STRING)
        keyWord = -1;
    else
        keyWord = word;
}

void SummaryFunction::State::PutKey(RowWriter& out, int32_t word, const std::string& key) const
{
    if (KeyIsBytes(valueType))
        out.Put(key.data(), key.size());
    else
        out.Put32(word);
}

// The event's value becomes the result, at its time.
void SummaryFunction::State::TakeValue(int32_t word, const uint8_t* data, size_t length, int32_t t)
{
    if (KeyIsBytes(valueType)) {
        resultBytes.assign(reinterpret_cast<const char*>(data), length);
        resultIsBytes = true;
    } else {
        resultWord = valueType == SV_FIXED_STRING ? -1 : word;
    }
    first = last = t;
}

// A row of the current key for the per-event functions kept with keepRows.
void SummaryFunction::State::AppendRow(int32_t result, int32_t t)
{
    if (kindNow != value_marks::kMark && !KeyIsBytes(valueType)) [[unlikely]]
        rowKinds.push_back({static_cast<int64_t>(rows.Size() / 16), 0, kindNow});
    if (KeyIsBytes(valueType))
        rows.Append(keyBytes.data(), keyBytes.size());
    else
        rows.Append32(keyWord);
    rows.Append32(result);
    rows.Append32(t);
    rows.Append32(t);
}

int SummaryFunction::State::RateMatches(int32_t word, const uint8_t* data, size_t length)
{
    switch (valueType) {
    case SV_DICTIONARY_ID:
        return texts.Matches(word, fieldValue);
    case SV_FIXED_STRING:
        return fixedText == fieldValue;
    case SV_TEXT:
        return std::string_view(reinterpret_cast<const char*>(data), length) == fieldValue;
    default:
        return 0;
    }
}

void SummaryFunction::State::AddRate(int32_t word, const uint8_t* data, size_t length, uint32_t t)
{
    if (!rate.Started()) {
        rate.Start(t);
        keyWord = -1;
    }
    if (!rate.Covers(t))
        return;
    if (RateMatches(word, data, length) != 1)
        return;
    rate.Add(t, resultWord);
}

void SummaryFunction::State::AddToTop(int32_t value, int32_t t, int32_t kind)
{
    // resultWord holds the first (best) entry's value.
    if (kept.AddToTop(code == SF_TOPMAX, valueType, static_cast<size_t>(items), value, t, serial, resultWord, kind))
        first = last = t;
    keyWord = resultWord;
}

void SummaryFunction::State::AddToFirst(int32_t word, const uint8_t* data, size_t length, int32_t t)
{
    if (valueType == SV_BYTE_KEY || kept.Size() >= static_cast<size_t>(items))
        return;
    TakeValue(word, data, length, t);
    kept.AddFirst(static_cast<size_t>(items), {keyWord, t, serial, keyBytes, kindNow});
}

void SummaryFunction::State::AddToLast(int32_t word, const uint8_t* data, size_t length, int32_t t)
{
    if (valueType == SV_BYTE_KEY)
        return;
    TakeValue(word, data, length, t);
    kept.AddLast(static_cast<size_t>(items), keyWord, t, serial, keyBytes, kindNow);
}

void SummaryFunction::State::LeaveOut(int32_t word, int32_t kind)
{
    ++leftOut;
    if (kind == value_marks::kOutOfRange || (valueType == FF_DECIMAL && word == kDecimalOutOfRange))
        ++leftOutOfRange;
    else if (marksKnown || valueType == FF_DECIMAL)
        ++leftNotFound;
    else
        ++leftUnknown;  // a hexadecimal -1 of a capture without a held list
}

int32_t SummaryFunction::State::Add(int32_t word, const uint8_t* data, size_t length, int32_t t, int32_t kind)
{
    if (code == SF_NONE)
        return 0;
    resultPending = false;
    if (TakesNumbers(code) && kind != value_marks::kHeldValue &&
        (kind == value_marks::kOutOfRange || !NumberHeld(valueType, word, marksKnown))) {
        // Counted as given and left out; the key and result stay those of the
        // last value taken.
        ++count;
        ++serial;
        LeaveOut(word, kind);
        return resultWord;
    }
    if (code == SF_COUNT && kind != value_marks::kMark && !KeyIsBytes(valueType)) {
        // A key of its own: the value itself, or the out of range of a
        // hexadecimal value, never the mark its word equals.
        ++count;
        ++serial;
        // First and Last Event are the earliest and latest times of the key,
        // as for every other key (CountCell), whatever the lines' order.
        MarkedCount& m = marked[{word, kind}];
        if (m.count == 0) {
            m.first = m.last = t;
        } else {
            m.first = EarlierEvent(m.first, t);
            m.last = LaterEvent(m.last, t);
        }
        ++m.count;
        keyWord = word;
        resultWord = m.count;
        return resultWord;
    }
    SetKey(word, data, length);
    ++count;
    ++serial;
    kindNow = kind;
    switch (code) {
    case SF_VALUE:
        TakeValue(word, data, length, t);
        if (keepRows)
            AppendRow(1, t);
        break;
    case SF_COUNT:
        resultWord = counts.Add(valueType, word, data, length, t);
        break;
    case SF_LENGTH:
        first = last = t;
        if (valueType == SV_DICTIONARY_ID) {
            resultWord = texts.Length(word);
        } else if (valueType == SV_FIXED_STRING) {
            resultWord = static_cast<int32_t>(fixedText.size());
        } else if (valueType == SV_TEXT) {
            const void* zero = std::memchr(data, 0, length);
            resultWord = static_cast<int32_t>(zero ? static_cast<const uint8_t*>(zero) - data : length);
        } else {
            resultWord = 0;
        }
        if (keepRows)
            AppendRow(resultWord, t);
        break;
    case SF_MIN:
    case SF_MAX:
    case SF_AVERAGE:
    case SF_SUM:
        numbers.Add(code, valueType, word, t, count - leftOut, resultWord, first, last);
        break;
    case SF_TOPMAX:
    case SF_TOPMIN:
        AddToTop(word, t, kind);
        break;
    case SF_SQUARE:
    case SF_ROOT:
        resultWord = SquareOrRootWord(code, valueType, word);
        first = last = t;
        if (keepRows)
            AppendRow(resultWord, t);
        break;
    case SF_FIRST:
        AddToFirst(word, data, length, t);
        break;
    case SF_LAST:
        AddToLast(word, data, length, t);
        return KeyIsBytes(valueType) ? WordOfBytes(keyBytes) : keyWord;
    case SF_COUNTRATE:
        AddRate(word, data, length, static_cast<uint32_t>(t));
        break;
    default:
        break;
    }
    return resultIsBytes ? WordOfBytes(resultBytes) : resultWord;
}

int32_t SummaryFunction::State::AddKindedKey(const uint8_t* data, size_t length, const int32_t* kinds, size_t fields,
                                             int32_t t)
{
    if (code != SF_COUNT || valueType != SV_BYTE_KEY)
        return Add(0, data, length, t);
    // A key of its own: its words with what each is, never the mark a word
    // equals.
    resultPending = false;
    ++count;
    ++serial;
    MarkedCount& m = markedKeys[{std::string(reinterpret_cast<const char*>(data), length),
                                 std::vector<int32_t>(kinds, kinds + fields)}];
    if (m.count == 0) {
        m.first = m.last = t;
    } else {
        m.first = EarlierEvent(m.first, t);
        m.last = LaterEvent(m.last, t);
    }
    ++m.count;
    keyBytes.assign(reinterpret_cast<const char*>(data), length);
    resultWord = m.count;
    return resultWord;
}

SummaryFunction::SummaryFunction() : m_state(std::make_unique<State>()) {}
SummaryFunction::~SummaryFunction() = default;
SummaryFunction::SummaryFunction(SummaryFunction&&) noexcept = default;
SummaryFunction& SummaryFunction::operator=(SummaryFunction&&) noexcept = default;

bool SummaryFunction::Setup(const std::string& name, int32_t valueType,
                            const std::vector<TypedValue>& parameters, const std::string& basePath,
                            bool keepRows, const std::string& fixedText)
{
    if (!m_state)
        m_state = std::make_unique<State>();
    State& s = *m_state;
    s.Reset();
    s.code = SF_NONE;
    s.valueType = -1;
    s.name = name;
    const SummaryFunctionKind code = SummaryFunctionCode(name);
    if (!SummaryFunctionApplies(code, valueType))
        return false;
    if (code > SF_ROOT) {
        if (SummaryFunctionCheckParameters(code, parameters) != 0)
            return false;
        if (code == SF_COUNTRATE) {
            s.fieldValue = parameters[0].ToString();
            s.rate.Setup(static_cast<uint32_t>(parameters[1].GetInt()),
                         static_cast<uint32_t>(parameters[2].GetInt()));
        } else if (code >= SF_TOPMAX && code <= SF_LAST) {
            s.items = parameters[0].GetInt();
        } else {
            return false;
        }
    }
    s.code = code;
    s.valueType = valueType;
    s.texts.Reset(basePath);
    s.keepRows = keepRows;
    s.fixedText = fixedText;
    return true;
}

void SummaryFunction::State::TakeLastCount(const CountTables::Last& last, size_t fields)
{
    resultWord = last.count;
    if (CountTables::CountsWords(valueType, fields))
        std::memcpy(&keyWord, last.key, 4);
    else
        keyBytes.assign(reinterpret_cast<const char*>(last.key), last.length);
}

int64_t SummaryFunction::State::AddCountReadRecords(const RecordReader& read, size_t n, size_t stride,
                                                    size_t timeOffset, const size_t* offsets, size_t fields,
                                                    unsigned threads)
{
    if (code != SF_COUNT || n == 0)
        return -1;
    CountTables::Last last;
    const int64_t counted = counts.AddReadRecords(valueType, read, n, stride, timeOffset, offsets, fields, threads,
                                                  count, expectedRecords, last);
    if (counted > 0) {
        TakeLastCount(last, fields);
        resultPending = false;
        count += counted;
        serial += static_cast<uint64_t>(counted);
    }
    return counted;
}

bool SummaryFunction::State::AddCountRecords(const uint8_t* records, size_t n, size_t stride, size_t timeOffset,
                                             const size_t* offsets, size_t fields, unsigned threads)
{
    if (code != SF_COUNT || n == 0)
        return false;
    CountTables::Last last;
    if (!counts.AddRecords(valueType, records, n, stride, timeOffset, offsets, fields, threads, expectedRecords, last))
        return false;
    count += static_cast<int64_t>(n);
    serial += n;
    TakeLastCount(last, fields);
    resultPending = last.count < 0;
    return true;
}

bool SummaryFunction::State::AddRowRecords(const uint8_t* records, size_t n, size_t stride, size_t timeOffset,
                                           size_t offset, unsigned threads)
{
    // VALUE, LENGTH, SQUARE and ROOT of a word keep a row of 16 bytes per
    // record: the key word, the result word, the time twice.
    constexpr size_t kRow = 16;
    const bool keptRows = code == SF_VALUE || code == SF_LENGTH || code == SF_SQUARE || code == SF_ROOT;
    if (!keptRows || !keepRows || KeyIsBytes(valueType) || n == 0 || rows.Size() % kRow != 0)
        return false;
    if (TakesNumbers(code)) {
        // Records with a value left out are added one by one.
        for (size_t r = 0; r < n; ++r)
            if (!NumberHeld(valueType, LoadLE32(records + r * stride + offset), marksKnown))
                return false;
    }
    const bool lengths = code == SF_LENGTH && valueType == SV_DICTIONARY_ID;
    if (lengths) {
        // The text lengths the rows need are looked up here, on this thread,
        // so that the threads only read the cache.
        if (!texts.Open())
            return false;
        for (size_t r = 0; r < n; ++r) {
            const int32_t id = LoadLE32(records + r * stride + offset);
            if (id >= DictionaryTexts::kCachedIds)
                return false;
            if (id > 0)
                texts.Length(id);
        }
    }
    const int32_t fixedLength = static_cast<int32_t>(fixedText.size());
    auto resultOf = [&](int32_t word) -> int32_t {
        switch (code) {
        case SF_VALUE: return 1;
        case SF_LENGTH:
            if (valueType == SV_DICTIONARY_ID)
                return word > 0 ? texts.CachedLength(word) : 0;
            return valueType == SV_FIXED_STRING ? fixedLength : 0;
        default: return SquareOrRootWord(code, valueType, word);
        }
    };
    const size_t base = rows.Size();
    rows.Extend(n * kRow);
    constexpr size_t kRun = size_t{1} << 14;
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t from = next.fetch_add(kRun); from < n; from = next.fetch_add(kRun)) {
            for (size_t r = from, end = std::min(n, from + kRun); r < end; ++r) {
                const uint8_t* record = records + r * stride;
                const int32_t word = LoadLE32(record + offset);
                const int32_t t = LoadLE32(record + timeOffset);
                uint8_t* row = rows.At(base + r * kRow);
                StoreLE32(row, static_cast<uint32_t>(valueType == SV_FIXED_STRING ? -1 : word));
                StoreLE32(row + 4, static_cast<uint32_t>(resultOf(word)));
                StoreLE32(row + 8, static_cast<uint32_t>(t));
                StoreLE32(row + 12, static_cast<uint32_t>(t));
            }
        }
    };
    // No more threads than runs of records.
    summary_count::RunOnThreads(std::min<size_t>(std::max(1u, threads), (n + kRun - 1) / kRun),
                                [&](size_t) { work(); });
    // The state the last record leaves, as Add leaves it.
    const uint8_t* last = records + (n - 1) * stride;
    const int32_t word = LoadLE32(last + offset);
    const int32_t t = LoadLE32(last + timeOffset);
    resultPending = false;
    SetKey(word, nullptr, 0);
    count += static_cast<int64_t>(n);
    serial += n;
    if (code == SF_VALUE)
        resultWord = valueType == SV_FIXED_STRING ? -1 : word;
    else
        resultWord = resultOf(word);
    first = this->last = t;
    return true;
}

unsigned SummaryFunction::CountThreads(unsigned available) const
{
    if (!m_state || m_state->code != SF_COUNT || available < 2)
        return 1;
    return m_state->counts.Threads(m_state->valueType, m_state->count, m_state->expectedRecords, available);
}

bool SummaryFunction::CountsReadApart(size_t fields) const
{
    return m_state && m_state->code == SF_COUNT &&
           m_state->counts.ReadsApart(m_state->valueType, fields, m_state->count, m_state->expectedRecords);
}

void SummaryFunction::SetExpectedRecords(int64_t records)
{
    if (!m_state)
        m_state = std::make_unique<State>();
    m_state->expectedRecords = std::max<int64_t>(0, records);
}

void SummaryFunction::AddRecords(const void* records, size_t count, size_t stride, size_t timeOffset,
                                 const size_t* offsets, size_t fields, unsigned threads)
{
    if (!m_state || records == nullptr || count == 0 || fields == 0)
        return;
    const auto* base = static_cast<const uint8_t*>(records);
    if (m_state->AddCountRecords(base, count, stride, timeOffset, offsets, fields, threads))
        return;
    if (fields == 1 && m_state->AddRowRecords(base, count, stride, timeOffset, offsets[0], threads))
        return;
    std::vector<uint8_t> key(4 * fields);
    for (size_t r = 0; r < count; ++r) {
        const uint8_t* record = base + r * stride;
        const int32_t time = LoadLE32(record + timeOffset);
        if (fields == 1) {
            AddValue(LoadLE32(record + offsets[0]), time);
        } else {
            for (size_t f = 0; f < fields; ++f)
                std::memcpy(key.data() + 4 * f, record + offsets[f], 4);
            AddValue(key.data(), static_cast<int32_t>(key.size()), time);
        }
    }
}

int64_t SummaryFunction::AddReadRecords(const RecordReader& read, size_t count, size_t stride, size_t timeOffset,
                                        const size_t* offsets, size_t fields, unsigned threads)
{
    if (!m_state || !read || count == 0 || fields == 0)
        return -1;
    return m_state->AddCountReadRecords(read, count, stride, timeOffset, offsets, fields, threads);
}

int32_t SummaryFunction::AddValue(int32_t value, int32_t time)
{
    if (!m_state)
        return 0;
    uint8_t bytes[4];
    StoreLE32(bytes, static_cast<uint32_t>(value));
    return m_state->Add(value, bytes, 4, time);
}

int32_t SummaryFunction::AddValue(const void* value, int32_t length, int32_t time)
{
    if (!m_state)
        return 0;
    const auto* data = static_cast<const uint8_t*>(value);
    if (KeyIsBytes(m_state->valueType)) {
        if (data == nullptr || length < 0)
            length = 0;
        static const uint8_t none = 0;
        return m_state->Add(0, data ? data : &none, static_cast<size_t>(length), time);
    }
    int32_t word = 0;
    if (data != nullptr)
        std::memcpy(&word, data, sizeof word);
    return AddValue(word, time);
}

double SummaryFunction::GetExactResult() const
{
    if (!m_state)
        return 0;
    const State& s = *m_state;
    if (s.code == SF_SUM)
        return s.numbers.sum;
    if (s.code == SF_AVERAGE && s.numbers.averageCount > 0)
        return s.numbers.sum / s.numbers.averageCount;
    return 0;
}

int32_t SummaryFunction::GetResult() const
{
    if (!m_state)
        return 0;
    State& s = *m_state;
    if (s.resultPending) {
        s.counts.CountOfKey(s.keyBytes, s.resultWord);
        s.resultPending = false;
    }
    return s.resultIsBytes ? WordOfBytes(s.resultBytes) : s.resultWord;
}

bool SummaryFunction::WriteResults(std::FILE* file) const
{
    if (!m_state || m_state->code == SF_NONE || file == nullptr)
        return false;
    const State& s = *m_state;
    s.notes.clear();
    RowWriter out(file);
    switch (s.code) {
    case SF_VALUE:
    case SF_LENGTH:
    case SF_SQUARE:
    case SF_ROOT:
    case SF_MIN:
    case SF_MAX:
    case SF_AVERAGE:
    case SF_SUM:
        // MIN to SUM count the values they took: none, no row; SQUARE and
        // ROOT have no row for a value left out.
        if (s.count - s.leftOut == 0)
            return false;
        if (s.code == SF_SUM || s.code == SF_AVERAGE) {
            // The float of the result word shows 7 digits; the double all.
            const double exact = s.code == SF_SUM ? s.numbers.sum : s.numbers.sum / s.numbers.averageCount;
            s.notes.push_back({std::bit_cast<int64_t>(exact), 0, value_marks::kExactResult});
        }
        if (s.keepRows && SummaryFunctionIsPerKey(s.code)) {
            s.rows.WriteTo(out);
            s.notes.insert(s.notes.end(), s.rowKinds.begin(), s.rowKinds.end());
        } else {
            if (SummaryFunctionIsPerKey(s.code))
                s.PutKey(out, s.keyWord, s.keyBytes);
            else
                out.Put32(static_cast<int32_t>(s.count - s.leftOut));
            out.Put32(SummaryFunctionHasValue(s.code) ? s.resultWord : 1);
            out.Put32(s.first);
            out.Put32(s.last);
        }
        break;
    case SF_COUNT: {
        // Keys of one word sort by the value they are (SummaryWordOrder): a
        // hexadecimal value and an event time unsigned (the tables keep their
        // words in signed order, so the rows of the words from 80000000 on,
        // which come first, go after the others: an event of 2040 after one
        // of 2037); addresses keep the order of their words as signed numbers.
        const WordOrder order = SummaryWordOrder(s.valueType);
        const bool unsignedKeys = order == WordOrder::Unsigned;
        // (The key of a hexadecimal field's values not found goes first: see below.)
        const bool notFoundFirst = s.valueType == FF_HEXADECIMAL && s.marksKnown;
        if (unsignedKeys && s.marked.empty() && s.markedKeys.empty() && !notFoundFirst) {
            // The rows of the words from 80000000 on, which the tables write
            // first, are held back and written after the others.
            out.HoldLeadingHighRows(16);
            m_state->counts.Write(out, s.valueType);
            out.WriteHeldRows();
            break;
        }
        if (s.markedKeys.empty() && (unsignedKeys || !s.marked.empty())) {
            // Keys of one word counted apart (-1 and -2147483648 held as
            // themselves, a value out of range) take their places among the
            // tables' rows by the value each is: the tables' rows are made in
            // memory and the two merged.
            char* buffer = nullptr;
            size_t size = 0;
            if (std::FILE* memory = open_memstream(&buffer, &size)) {
                bool made = false;
                {
                    RowWriter rows(memory);
                    m_state->counts.Write(rows, s.valueType);
                    made = rows.Flush();
                }
                made = std::fflush(memory) == 0 && made;
                const size_t tableRows = size / 16;
                if (made && unsignedKeys) {
                    size_t firstUnsigned = 0;   // the first row of a word from 0 to 7fffffff
                    while (firstUnsigned < tableRows &&
                           static_cast<int32_t>(LoadLE32(reinterpret_cast<const uint8_t*>(buffer) + firstUnsigned * 16)) < 0)
                        ++firstUnsigned;
                    std::rotate(buffer, buffer + firstUnsigned * 16, buffer + tableRows * 16);
                }
                if (made) {
                    // (An address held as itself, 0.0.0.0, where its word stands among the others.)
                    std::vector<std::pair<const std::pair<int32_t, int32_t>*, const State::MarkedCount*>> apart;
                    for (const auto& [key, m] : s.marked)
                        apart.push_back({&key, &m});
                    std::stable_sort(apart.begin(), apart.end(), [order](const auto& a, const auto& b) {
                        return wordNumber(order, a.first->first) < wordNumber(order, b.first->first);
                    });
                    auto keyAt = [&](size_t i) {
                        return wordNumber(order, static_cast<int32_t>(LoadLE32(reinterpret_cast<const uint8_t*>(buffer) + i * 16)));
                    };
                    size_t next = 0;
                    size_t end = tableRows;
                    int64_t row = 0;
                    // The key of the values not found (a hexadecimal field's word -1, which
                    // sorts last unsigned, when the capture's held list tells it from the
                    // value ffffffff) goes first, where it goes for every other field.
                    if (notFoundFirst && end > 0 &&
                        static_cast<int32_t>(LoadLE32(reinterpret_cast<const uint8_t*>(buffer) + (end - 1) * 16)) == -1) {
                        --end;
                        out.Put(buffer + end * 16, 16);
                        ++row;
                    }
                    for (const auto& [key, m] : apart) {
                        const int64_t value = wordNumber(order, key->first);
                        for (; next < end && keyAt(next) <= value; ++next, ++row)
                            out.Put(buffer + next * 16, 16);
                        out.Row(key->first, m->count, m->first, m->last);
                        s.notes.push_back({row++, 0, key->second});
                    }
                    if (next < end)
                        out.Put(buffer + next * 16, (end - next) * 16);
                }
                std::fclose(memory);
                std::free(buffer);
                if (made)
                    break;
                s.notes.clear();
            }
        }
        // The keys counted apart follow the tables' rows, which are found by
        // the bytes written (a key word each).
        const bool marked = !s.marked.empty() || !s.markedKeys.empty();
        const long start = marked ? std::ftell(file) : 0;
        m_state->counts.Write(out, s.valueType);
        if (!marked)
            break;
        if (!out.Flush())
            break;
        const long end = std::ftell(file);
        if (!s.marked.empty()) {
            int64_t row = start >= 0 && end >= start ? (end - start) / 16 : 0;
            for (const auto& [key, m] : s.marked) {
                out.Row(key.first, m.count, m.first, m.last);
                s.notes.push_back({row++, 0, key.second});
            }
        } else {
            // Rows of the key's words and three words each.
            const long width = static_cast<long>(s.markedKeys.begin()->first.first.size()) + 12;
            int64_t row = start >= 0 && end >= start ? (end - start) / width : 0;
            for (const auto& [key, m] : s.markedKeys) {
                out.Put(key.first.data(), key.first.size());
                out.Put32(m.count);
                out.Put32(m.first);
                out.Put32(m.last);
                for (size_t f = 0; f < key.second.size(); ++f)
                    if (key.second[f] != value_marks::kMark)
                        s.notes.push_back({row, static_cast<int32_t>(f), key.second[f]});
                ++row;
            }
        }
        break;
    }
    case SF_TOPMAX:
    case SF_TOPMIN: {
        int64_t index = 0;
        for (const KeptRow* row : s.kept.TopOrder(s.code == SF_TOPMAX, s.valueType)) {
            out.Row(row->key, row->key, row->time, row->time);
            if (row->kind != value_marks::kMark)
                s.notes.push_back({index, 0, row->kind});
            ++index;
        }
        break;
    }
    case SF_FIRST:
    case SF_LAST:
        for (size_t i = 0; i < s.kept.Size(); ++i) {
            const KeptRow& row = s.kept.InOrder(i);
            if (row.kind != value_marks::kMark)
                s.notes.push_back({static_cast<int64_t>(i), 0, row.kind});
            s.PutKey(out, row.key, row.bytes);
            out.Put32(1);
            out.Put32(row.time);
            out.Put32(row.time);
        }
        break;
    case SF_COUNTRATE:
        s.rate.ForEachRow([&out](int32_t count, int32_t first, int32_t last) { out.Row(-1, count, first, last); },
                          [&out] { return out.Ok(); });
        break;
    default:
        return false;
    }
    return out.Flush();
}

SummaryFunctionKind SummaryFunction::GetCode() const { return m_state ? m_state->code : SF_NONE; }

const std::string& SummaryFunction::GetName() const
{
    static const std::string empty;
    return m_state ? m_state->name : empty;
}

int32_t SummaryFunction::GetValueType() const { return m_state ? m_state->valueType : -1; }

int64_t SummaryFunction::GetValueCount() const { return m_state ? m_state->count : 0; }

int64_t SummaryFunction::GetLeftOutCount() const { return m_state ? m_state->leftOut : 0; }

int64_t SummaryFunction::GetLeftOutCount(int32_t kind) const
{
    if (!m_state)
        return 0;
    switch (kind) {
    case value_marks::kLeftOutOfRange: return m_state->leftOutOfRange;
    case value_marks::kLeftNotFound: return m_state->leftNotFound;
    case value_marks::kLeftUnknown: return m_state->leftUnknown;
    default: return 0;
    }
}

std::vector<value_marks::Entry> SummaryFunction::ResultNotes() const
{
    std::vector<value_marks::Entry> notes;
    if (!m_state)
        return notes;
    notes = m_state->notes;
    for (const int32_t kind : {value_marks::kLeftOutOfRange, value_marks::kLeftNotFound, value_marks::kLeftUnknown})
        if (const int64_t n = GetLeftOutCount(kind); n > 0)
            notes.push_back({n, 0, kind});
    return notes;
}

void SummaryFunction::SetMarksKnown(bool known)
{
    if (!m_state)
        m_state = std::make_unique<State>();
    m_state->marksKnown = known;
}

int32_t SummaryFunction::AddKindedKey(const void* key, size_t fields, const int32_t* kinds, int32_t time)
{
    if (!m_state || key == nullptr || fields == 0)
        return 0;
    if (fields == 1) {
        int32_t word = 0;
        std::memcpy(&word, key, sizeof word);
        return AddKindedValue(word, kinds[0], time);
    }
    return m_state->AddKindedKey(static_cast<const uint8_t*>(key), 4 * fields, kinds, fields, time);
}

int32_t SummaryFunction::AddKindedValue(int32_t value, int32_t kind, int32_t time)
{
    if (!m_state)
        return 0;
    uint8_t bytes[4];
    StoreLE32(bytes, static_cast<uint32_t>(value));
    return m_state->Add(value, bytes, 4, time, kind);
}

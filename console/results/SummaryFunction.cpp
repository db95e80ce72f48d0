// The summary function: one function's state over the events of a run, its
// adding of values (per event, or a block of records at a time for COUNT)
// and its result rows, with the properties of the function names it is set up
// by. The file is kept whole because every kind of function shares the one
// State and its Add; COUNT's tables, and the choice of table and threads for
// a block of records, live in count/ (CountTables).
//
// The headers of count/ hold their classes and functions in an unnamed
// namespace, as they were when they lived in this file: this file is their
// one user (besides their tests), and with internal linkage the compiler
// inlines their per-record members here as it did then (there is no link-time
// optimisation to do it across files).

#include "console/results/SummaryFunction.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "common/logformat/FieldFormats.h"
#include "console/results/DictionaryReader.h"
#include "console/results/count/ByteOrder.h"
#include "console/results/count/CountTables.h"
#include "console/results/count/OnThreads.h"
#include "console/results/count/RowBytes.h"
#include "console/results/count/RowWriter.h"

using namespace summary_count;

namespace {

inline int32_t FloatWord(double value)
{
    return std::bit_cast<int32_t>(static_cast<float>(value));
}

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

// One kept event of TOPMAX, TOPMIN, FIRST and LAST.
struct KeptRow {
    int32_t key = 0;
    int32_t time = 0;
    uint64_t serial = 0;  // event order
    std::string bytes;    // the key of value type 0
};

// A closed COUNTRATE frame, `repeat` times in a row (frames without events
// that a late event closes at once are kept as one entry).
struct FrameRow {
    int32_t count = 0;
    int32_t first = 0;
    int32_t last = 0;
    uint64_t repeat = 1;
};

}  // namespace

// ---- free functions ------------------------------------------------------------

namespace {
const char* const kNames[] = {"VALUE", "COUNT",  "LENGTH", "MIN",    "MAX",   "AVERAGE", "SUM",
                              "SQUARE", "ROOT", "TOPMAX", "TOPMIN", "FIRST", "LAST",    "COUNTRATE"};
}

SummaryFunctionKind SummaryFunctionCode(std::string_view name)
{
    for (int i = 0; i < 14; ++i)
        if (name == kNames[i])
            return static_cast<SummaryFunctionKind>(i + 1);
    return SF_OTHER;
}

bool SummaryFunctionApplies(int32_t code, int32_t valueType)
{
    switch (code) {
    case SF_VALUE:
    case SF_COUNT:
    case SF_FIRST:
    case SF_LAST:
    case SF_COUNTRATE:
    case SF_OTHER:
        return true;
    case SF_LENGTH:
        return valueType == SV_TEXT || valueType == SV_FIXED_STRING || valueType == SV_DICTIONARY_ID;
    case SF_MIN:
    case SF_MAX:
    case SF_AVERAGE:
    case SF_SUM:
    case SF_SQUARE:
    case SF_ROOT:
    case SF_TOPMAX:
    case SF_TOPMIN:
        return valueType == 1 || valueType == 2;
    default:
        return false;
    }
}

bool SummaryFunctionApplies(std::string_view name, int32_t valueType)
{
    return SummaryFunctionApplies(SummaryFunctionCode(name), valueType);
}

bool SummaryFunctionIsCount(int32_t code) { return code == SF_COUNT; }
bool SummaryFunctionIsCount(std::string_view name) { return SummaryFunctionIsCount(SummaryFunctionCode(name)); }

bool SummaryFunctionIsPerKey(int32_t code)
{
    return code == SF_VALUE || code == SF_COUNT || code == SF_LENGTH || (code >= SF_SQUARE && code <= SF_COUNTRATE);
}
bool SummaryFunctionIsPerKey(std::string_view name) { return SummaryFunctionIsPerKey(SummaryFunctionCode(name)); }

bool SummaryFunctionHasValue(int32_t code)
{
    return (code >= SF_COUNT && code <= SF_TOPMIN) || code == SF_COUNTRATE;
}
bool SummaryFunctionHasValue(std::string_view name) { return SummaryFunctionHasValue(SummaryFunctionCode(name)); }

bool SummaryFunctionIsPercent(int32_t code) { return code == SF_COUNT || code == SF_COUNTRATE; }
bool SummaryFunctionIsPercent(std::string_view name) { return SummaryFunctionIsPercent(SummaryFunctionCode(name)); }

bool SummaryFunctionHasParameters(int32_t code) { return code >= SF_TOPMAX && code <= SF_COUNTRATE; }
bool SummaryFunctionHasParameters(std::string_view name)
{
    return SummaryFunctionHasParameters(SummaryFunctionCode(name));
}

int SummaryFunctionCheckParameters(int32_t code, const std::vector<TypedValue>& parameters)
{
    if (code >= SF_VALUE && code <= SF_ROOT)
        return 0;
    if (code == SF_COUNTRATE) {
        if (parameters.size() != 3)
            return -1;
        if (parameters[0].GetType() != TypedValue::Text || parameters[0].GetLength() <= 1)
            return 1;
        if (parameters[1].GetType() != TypedValue::Integer || parameters[1].GetInt() <= 0)
            return 2;
        if (parameters[2].GetType() != TypedValue::Integer || parameters[2].GetInt() <= 0)
            return 3;
        return 0;
    }
    if (parameters.size() != 1)
        return -1;
    if (parameters[0].GetType() != TypedValue::Integer || parameters[0].GetInt() <= 0 ||
        code < SF_TOPMAX || code > SF_LAST)
        return 1;
    return 0;
}

int SummaryFunctionCheckParameters(std::string_view name, const std::vector<TypedValue>& parameters)
{
    return SummaryFunctionCheckParameters(SummaryFunctionCode(name), parameters);
}

bool SummaryFunctionIsValidItemCount(std::string_view name, int32_t items)
{
    return SummaryFunctionCheckParameters(name, std::vector<TypedValue>{TypedValue(items)}) == 0;
}

bool SummaryFunctionDefaultParameters(int32_t code, std::vector<SummaryParameterSpec>& specs)
{
    specs.clear();
    if (code >= SF_VALUE && code <= SF_ROOT)
        return true;
    if (code >= SF_TOPMAX && code <= SF_LAST) {
        specs.push_back({"# Items", TypedValue::Integer, TypedValue(10)});
        return true;
    }
    if (code == SF_COUNTRATE) {
        specs.push_back({"Field Value", TypedValue::Text, TypedValue()});
        specs.push_back({"Time Frame", TypedValue::Integer, TypedValue()});
        specs.push_back({"Time Step", TypedValue::Integer, TypedValue()});
        return true;
    }
    return false;
}

bool SummaryFunctionDefaultParameters(std::string_view name, std::vector<SummaryParameterSpec>& specs)
{
    return SummaryFunctionDefaultParameters(SummaryFunctionCode(name), specs);
}

void SummaryFunctionNames(std::vector<std::string>& names)
{
    names.assign(std::begin(kNames), std::begin(kNames) + 13);
}

// ---- the function -------------------------------------------------------------

struct SummaryFunction::State {
    std::string name;
    SummaryFunctionKind code = SF_NONE;
    int32_t valueType = -1;
    std::string basePath;
    std::string fixedText;
    bool keepRows = false;
    int64_t count = 0;  // values given since setup
    uint64_t serial = 0;
    // Values MIN, MAX, AVERAGE, SUM, SQUARE, ROOT, TOPMAX and TOPMIN left
    // out: numbers out of range of their word (and, for hexadecimal values,
    // values not found).
    int64_t leftOut = 0;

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
    uint32_t frame = 0;
    uint32_t step = 0;

    // accumulators
    int32_t smallest = INT32_MAX;
    int32_t largest = INT32_MIN;
    double sum = 0;
    double averageCount = 0;

    // Whether a word of the value type is a number MIN to TOPMIN take: not
    // the mark of a decimal out of range; for hexadecimal values not -1, the
    // word of a value out of range or not found.
    bool Held(int32_t word) const
    {
        if (valueType == FF_DECIMAL)
            return word != kDecimalOutOfRange;
        if (valueType == FF_HEXADECIMAL)
            return word != -1;
        return true;
    }
    // The number a word stands for: hexadecimal values unsigned, decimal
    // values (and the rest) signed.
    int64_t Number(int32_t word) const
    {
        return valueType == FF_HEXADECIMAL ? int64_t{static_cast<uint32_t>(word)} : int64_t{word};
    }
    // Whether the function takes numbers, and leaves out the words that hold
    // none (Held).
    bool TakesNumbers() const { return code >= SF_MIN && code <= SF_TOPMIN; }
    // The result word of SQUARE and ROOT for a value: its square, its root
    // (0 for none above 0), as floats.
    int32_t SquareOrRoot(int32_t word) const
    {
        const auto number = static_cast<double>(Number(word));
        if (code == SF_SQUARE)
            return FloatWord(number * number);
        return FloatWord(number > 0 ? std::sqrt(number) : 0.0);
    }

    // COUNT
    CountTables counts;

    // kept rows
    RowBytes rows;
    std::vector<KeptRow> kept;  // TOPMAX/TOPMIN heap, FIRST list, LAST ring
    size_t ringHead = 0;        // LAST: index of the oldest entry once full

    // COUNTRATE
    uint32_t frameStart = 0;
    int32_t frameCount = 0;
    uint32_t frameFirst = 0;
    uint32_t frameLast = 0;
    std::vector<uint32_t> pending;
    std::vector<FrameRow> frames;

    // dictionary of value type 23, opened once
    DictionaryReader dictionary;
    bool dictionaryTried = false;
    bool dictionaryOpen = false;
    std::vector<int16_t> lengthCache;  // id -> text length, -1 unknown
    std::vector<uint8_t> matchCache;   // id -> 0 unknown, 1 matches, 2 does not

    void Reset();
    void SetKey(int32_t word, const uint8_t* data, size_t length);
    void AppendRow(int32_t result, int32_t t);
    void TakeValue(int32_t word, const uint8_t* data, size_t length, int32_t t);
    void AddToTop(int32_t value, int32_t t);
    // A value MIN, MAX, AVERAGE, SUM, TOPMAX or TOPMIN takes.
    void AddNumber(int32_t word, int32_t t);
    // The order of TOPMAX (largest first) and TOPMIN (smallest first): by
    // number, equal numbers in event order.
    bool TopBefore(const KeptRow& a, const KeptRow& b) const
    {
        const int64_t x = Number(a.key), y = Number(b.key);
        if (x != y)
            return code == SF_TOPMAX ? x > y : x < y;
        return a.serial < b.serial;
    }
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
    bool OpenDictionary();
    int32_t DictionaryLength(int32_t id);
    // 1 when the event's text equals the field value, 0 when not, -1 when the
    // dictionary cannot be opened (the event is ignored).
    int RateMatches(int32_t word, const uint8_t* data, size_t length);
    void CloseFrame();
    void OpenNextFrame(std::vector<uint32_t>& later, uint64_t start, int32_t& count, uint32_t& firstTime,
                       uint32_t& lastTime) const;
    int32_t Add(int32_t word, const uint8_t* data, size_t length, int32_t t);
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
    leftOut = 0;
    first = last = 0;
    frameStart = 0;
    frameCount = 0;
    frameFirst = frameLast = 0;
    sum = 0;
    averageCount = 0;
    smallest = INT32_MAX;
    largest = INT32_MIN;
    counts.Clear();
    rows.Clear();
    kept.clear();
    ringHead = 0;
    pending.clear();
    frames.clear();
    keepRows = false;
    dictionary.Close();
    dictionaryTried = dictionaryOpen = false;
    lengthCache.clear();
    matchCache.clear();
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
    if (KeyIsBytes(valueType))
        rows.Append(keyBytes.data(), keyBytes.size());
    else
        rows.Append32(keyWord);
    rows.Append32(result);
    rows.Append32(t);
    rows.Append32(t);
}

bool SummaryFunction::State::OpenDictionary()
{
    if (!dictionaryTried) {
        dictionaryTried = true;
        dictionaryOpen = !basePath.empty() && dictionary.Open(basePath, true);
    }
    return dictionaryOpen;
}

namespace {
constexpr int32_t kCachedIds = 1 << 24;  // ids above are looked up every time
}

int32_t SummaryFunction::State::DictionaryLength(int32_t id)
{
    if (!OpenDictionary() || id <= 0)
        return 0;
    if (id < kCachedIds) {
        if (static_cast<size_t>(id) >= lengthCache.size())
            lengthCache.resize(std::max<size_t>(id + 1, lengthCache.size() * 2), -1);
        int16_t& cached = lengthCache[id];
        if (cached < 0)
            cached = static_cast<int16_t>(std::max(0, dictionary.ReadTextLength(id)));
        return cached;
    }
    return std::max(0, dictionary.ReadTextLength(id));
}

int SummaryFunction::State::RateMatches(int32_t word, const uint8_t* data, size_t length)
{
    switch (valueType) {
    case SV_DICTIONARY_ID: {
        if (!OpenDictionary())
            return -1;
        if (word <= 0)
            return 0;
        uint8_t* cached = nullptr;
        if (word < kCachedIds) {
            if (static_cast<size_t>(word) >= matchCache.size())
                matchCache.resize(std::max<size_t>(word + 1, matchCache.size() * 2), 0);
            cached = &matchCache[word];
            if (*cached != 0)
                return *cached == 1;
        }
        std::string_view text;
        const bool readable = dictionary.ReadText(word, text);
        const bool match = readable && text == fieldValue;
        // A text not (yet) readable is asked again next time.
        if (cached != nullptr && readable)
            *cached = match ? 1 : 2;
        return match;
    }
    case SV_FIXED_STRING:
        return fixedText == fieldValue;
    case SV_TEXT:
        return std::string_view(reinterpret_cast<const char*>(data), length) == fieldValue;
    default:
        return 0;
    }
}

// Frames start every `step` seconds from the first value's time and are
// `frame` seconds long; an event counts in every frame it falls in. The open
// frame is counted as its events come (frameCount, frameFirst, frameLast);
// `pending` holds its events that fall in a later frame too (those at or past
// its start + step).
void SummaryFunction::State::CloseFrame()
{
    frames.push_back({frameCount, static_cast<int32_t>(frameFirst), static_cast<int32_t>(frameLast), 1});
    const uint64_t next = uint64_t{frameStart} + step;
    // Past the last representable second no later event can close the frame.
    frameStart = next > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(next);
    OpenNextFrame(pending, next, frameCount, frameFirst, frameLast);
}

// The frame from `start`: the pending events are all in it (each lies in
// the frame before, at or past its start + step); those before start + step
// lie in no later frame and leave `later`.
void SummaryFunction::State::OpenNextFrame(std::vector<uint32_t>& later, uint64_t start, int32_t& count,
                                           uint32_t& firstTime, uint32_t& lastTime) const
{
    count = 0;
    firstTime = lastTime = 0;
    const uint64_t stepEnd = start + step;
    auto kept = later.begin();
    for (auto it = later.begin(); it != later.end(); ++it) {
        if (count == 0 || *it < firstTime)
            firstTime = *it;
        if (count == 0 || *it > lastTime)
            lastTime = *it;
        ++count;
        if (*it >= stepEnd)
            *kept++ = *it;
    }
    later.erase(kept, later.end());
}

void SummaryFunction::State::AddRate(int32_t word, const uint8_t* data, size_t length, uint32_t t)
{
    if (frameStart == 0) {
        frameStart = t;
        frameCount = 0;
        frameFirst = frameLast = 0;
        keyWord = -1;
    }
    if (t < frameStart)
        return;
    if (RateMatches(word, data, length) != 1)
        return;
    while (uint64_t{t} >= uint64_t{frameStart} + frame) {
        if (frameCount == 0 && pending.empty()) {
            // Frames without events up to t: one entry for all of them.
            const uint64_t frames_ = (uint64_t{t} - frameStart - frame) / step + 1;
            if (!frames.empty() && frames.back().count == 0 && frames.back().first == 0 &&
                frames.back().last == 0)
                frames.back().repeat += frames_;
            else
                frames.push_back({0, 0, 0, frames_});
            const uint64_t start = uint64_t{frameStart} + frames_ * step;
            if (start > UINT32_MAX) {  // past the last representable second
                frameStart = UINT32_MAX;
                return;
            }
            frameStart = static_cast<uint32_t>(start);
            continue;
        }
        CloseFrame();
    }
    // (Frames apart by more than their length leave gaps no frame covers.)
    if (t >= frameStart) {
        if (uint64_t{t} >= uint64_t{frameStart} + step)
            pending.push_back(t);  // in the next frame too
        if (frameCount == 0 || t < frameFirst)
            frameFirst = t;
        if (frameCount == 0 || t > frameLast)
            frameLast = t;
        ++frameCount;
    }
    resultWord = frameCount;
}

void SummaryFunction::State::AddToTop(int32_t value, int32_t t)
{
    const bool max = code == SF_TOPMAX;
    // Heap ordered so that its front is the entry that leaves first: the worst
    // value, and among equal values the latest event.
    auto better = [this](const KeptRow& a, const KeptRow& b) { return TopBefore(a, b); };
    const int64_t number = Number(value);
    // resultWord holds the first (best) entry's value.
    const bool bestChanges =
        kept.empty() || (max ? number > Number(resultWord) : number < Number(resultWord));
    if (kept.size() < static_cast<size_t>(items)) {
        kept.push_back({value, t, serial, {}});
        std::push_heap(kept.begin(), kept.end(), better);
    } else if (max ? number > Number(kept.front().key) : number < Number(kept.front().key)) {
        std::pop_heap(kept.begin(), kept.end(), better);
        kept.back() = {value, t, serial, {}};
        std::push_heap(kept.begin(), kept.end(), better);
    }
    if (bestChanges) {
        resultWord = value;
        first = last = t;
    }
    keyWord = resultWord;
}

void SummaryFunction::State::AddToFirst(int32_t word, const uint8_t* data, size_t length, int32_t t)
{
    if (valueType == SV_BYTE_KEY || kept.size() >= static_cast<size_t>(items))
        return;
    TakeValue(word, data, length, t);
    kept.push_back({keyWord, t, serial, keyBytes});
}

void SummaryFunction::State::AddToLast(int32_t word, const uint8_t* data, size_t length, int32_t t)
{
    if (valueType == SV_BYTE_KEY)
        return;
    TakeValue(word, data, length, t);
    if (kept.size() < static_cast<size_t>(items)) {
        kept.push_back({keyWord, t, serial, keyBytes});
    } else {
        // Full: the oldest entry makes room; its string keeps its capacity.
        KeptRow& row = kept[ringHead];
        row.key = keyWord;
        row.time = t;
        row.serial = serial;
        row.bytes.assign(keyBytes);
        ringHead = (ringHead + 1) % kept.size();
    }
}

int32_t SummaryFunction::State::Add(int32_t word, const uint8_t* data, size_t length, int32_t t)
{
    if (code == SF_NONE)
        return 0;
    resultPending = false;
    if (TakesNumbers() && !Held(word)) {
        // Counted as given and left out; the key and result stay those of the
        // last value taken.
        ++count;
        ++serial;
        ++leftOut;
        return resultWord;
    }
    SetKey(word, data, length);
    ++count;
    ++serial;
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
            resultWord = DictionaryLength(word);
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
    case SF_TOPMAX:
    case SF_TOPMIN:
        AddNumber(word, t);
        break;
    case SF_SQUARE:
    case SF_ROOT:
        resultWord = SquareOrRoot(word);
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

void SummaryFunction::State::AddNumber(int32_t word, int32_t t)
{
    // The values taken so far, this one included.
    const int64_t taken = count - leftOut;
    const int64_t number = Number(word);
    switch (code) {
    case SF_MIN:
        // The first value is always taken, so that a first value of
        // 2,147,483,647 gets its time too.
        if (taken == 1 || number < Number(smallest)) {
            smallest = word;
            first = last = t;
        }
        resultWord = smallest;
        break;
    case SF_MAX:
        if (taken == 1 || number > Number(largest)) {
            largest = word;
            first = last = t;
        }
        resultWord = largest;
        break;
    case SF_AVERAGE:
    case SF_SUM:
        // A double holds every sum of 2^21 values of 32 bits exactly, and
        // rounds beyond as awk does.
        sum += static_cast<double>(number);
        averageCount += 1;
        resultWord = FloatWord(code == SF_SUM ? sum : sum / averageCount);
        if (taken == 1) {
            first = last = t;
        } else {
            first = std::min(first, t);
            last = std::max(last, t);
        }
        break;
    default:
        AddToTop(word, t);
        break;
    }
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
            s.frame = static_cast<uint32_t>(parameters[1].GetInt());
            s.step = static_cast<uint32_t>(parameters[2].GetInt());
        } else if (code >= SF_TOPMAX && code <= SF_LAST) {
            s.items = parameters[0].GetInt();
        } else {
            return false;
        }
    }
    s.code = code;
    s.valueType = valueType;
    s.basePath = basePath;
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
    if (TakesNumbers()) {
        // Records with a value left out are added one by one.
        for (size_t r = 0; r < n; ++r)
            if (!Held(LoadLE32(records + r * stride + offset)))
                return false;
    }
    const bool lengths = code == SF_LENGTH && valueType == SV_DICTIONARY_ID;
    if (lengths) {
        // The text lengths the rows need are looked up here, on this thread,
        // so that the threads only read the cache.
        if (!OpenDictionary())
            return false;
        for (size_t r = 0; r < n; ++r) {
            const int32_t id = LoadLE32(records + r * stride + offset);
            if (id >= kCachedIds)
                return false;
            if (id > 0)
                DictionaryLength(id);
        }
    }
    const int32_t fixedLength = static_cast<int32_t>(fixedText.size());
    auto resultOf = [&](int32_t word) -> int32_t {
        switch (code) {
        case SF_VALUE: return 1;
        case SF_LENGTH:
            if (valueType == SV_DICTIONARY_ID)
                return word > 0 ? lengthCache[static_cast<size_t>(word)] : 0;
            return valueType == SV_FIXED_STRING ? fixedLength : 0;
        default: return SquareOrRoot(word);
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
        if (s.keepRows && SummaryFunctionIsPerKey(s.code)) {
            s.rows.WriteTo(out);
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
    case SF_COUNT:
        m_state->counts.Write(out, s.valueType);
        break;
    case SF_TOPMAX:
    case SF_TOPMIN: {
        std::vector<const KeptRow*> order;
        order.reserve(s.kept.size());
        for (const KeptRow& row : s.kept)
            order.push_back(&row);
        std::sort(order.begin(), order.end(),
                  [&s](const KeptRow* a, const KeptRow* b) { return s.TopBefore(*a, *b); });
        for (const KeptRow* row : order)
            out.Row(row->key, row->key, row->time, row->time);
        break;
    }
    case SF_FIRST:
    case SF_LAST:
        for (size_t i = 0; i < s.kept.size(); ++i) {
            const KeptRow& row = s.kept[(s.ringHead + i) % s.kept.size()];
            s.PutKey(out, row.key, row.bytes);
            out.Put32(1);
            out.Put32(row.time);
            out.Put32(row.time);
        }
        break;
    case SF_COUNTRATE: {
        for (const FrameRow& frame : s.frames)
            for (uint64_t r = 0; r < frame.repeat && out.Ok(); ++r)
                out.Row(-1, frame.count, frame.first, frame.last);
        // The open frame, then each later frame its events reach into.
        if (s.frameStart != 0 && s.frameCount > 0) {
            out.Row(-1, s.frameCount, static_cast<int32_t>(s.frameFirst), static_cast<int32_t>(s.frameLast));
            std::vector<uint32_t> later = s.pending;
            for (uint64_t start = uint64_t{s.frameStart} + s.step; !later.empty() && out.Ok(); start += s.step) {
                int32_t count = 0;
                uint32_t firstTime = 0, lastTime = 0;
                s.OpenNextFrame(later, start, count, firstTime, lastTime);
                out.Row(-1, count, static_cast<int32_t>(firstTime), static_cast<int32_t>(lastTime));
            }
        }
        break;
    }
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

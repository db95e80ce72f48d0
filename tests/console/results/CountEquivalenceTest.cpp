// COUNT results on seeded random captures compared byte for byte with an
// independent model of the result file (ordered maps keyed as the file orders
// its rows), and the block-wise AddRecords compared with AddValue per record.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "console/results/EventWord.h"
#include "SummaryTestFiles.h"
#include "console/results/CaptureAnalyzer.h"
#include "console/results/ResultSetFile.h"
#include "console/results/SummaryFunction.h"

using namespace summary_test;

namespace {

constexpr int32_t kVariableString = 0, kDecimal = 1, kHex = 2, kAddress = 3, kFixedString = 20;

struct Cell {
    int32_t count = 0, first = 0, last = 0;
    void Add(int32_t t)
    {
        if (count++ == 0) {
            first = last = t;
        } else {
            first = EarlierEvent(first, t);   // event words in time order
            last = LaterEvent(last, t);
        }
    }
};

void PutCell(std::string& out, const Cell& c)
{
    PutLE32(out, c.count);
    PutLE32(out, c.first);
    PutLE32(out, c.last);
}

// The expected COUNT file of a key over `columns` (capture columns, 0 = time):
// one field keyed by its word (in the order of the values: a hexadecimal
// value and an event time unsigned, every other signed; a fixed string is
// always -1), several
// fields keyed by the bytes of their words (unsigned byte order).
std::string ExpectedCount(const std::vector<int32_t>& formats, const std::vector<CaptureRecord>& records,
                          const std::vector<int32_t>& columns)
{
    auto value = [](const CaptureRecord& r, int32_t column) { return column == 0 ? r.time : r.values[column - 1]; };
    std::string out;
    if (columns.size() == 1) {
        const bool fixed = columns[0] > 0 && formats[columns[0] - 1] == kFixedString;
        // A hexadecimal value and the time (EventWord.h) order as unsigned numbers.
        const bool unsignedWord = columns[0] == 0 || formats[columns[0] - 1] == kHex;
        std::map<int64_t, Cell> cells;   // by the value the word is
        for (const CaptureRecord& r : records) {
            const int32_t word = fixed ? -1 : value(r, columns[0]);
            cells[unsignedWord ? int64_t{static_cast<uint32_t>(word)} : int64_t{word}].Add(r.time);
        }
        for (const auto& [key, cell] : cells) {
            PutLE32(out, static_cast<int32_t>(static_cast<uint32_t>(key)));
            PutCell(out, cell);
        }
        return out;
    }
    std::map<std::string, Cell> cells;  // std::string orders by unsigned bytes
    for (const CaptureRecord& r : records) {
        std::string key;
        for (int32_t c : columns)
            PutLE32(key, value(r, c));
        cells[key].Add(r.time);
    }
    for (const auto& [key, cell] : cells) {
        out += key;
        PutCell(out, cell);
    }
    return out;
}

// A value drawn from one of several kinds: a few small ids with 0 and -1,
// words whose bytes are all 0x80 and up, any word, or one of many keys.
int32_t DrawValue(std::mt19937_64& random, int kind)
{
    switch (kind) {
    case 0: return static_cast<int32_t>(random() % 12) - 1;
    case 1: return static_cast<int32_t>(0x80808080u | static_cast<uint32_t>(random() % 4) * 0x01010101u |
                                        static_cast<uint32_t>(random() % 3) << 8);
    case 2: return static_cast<int32_t>(random());
    default: return static_cast<int32_t>(static_cast<uint32_t>(random() % 5000) * 0x01000193u - 7u);
    }
}

struct RandomCapture {
    std::vector<int32_t> formats;
    std::vector<int32_t> kinds;  // value kind per field
    std::vector<CaptureRecord> records;
};

RandomCapture MakeCapture(uint64_t seed)
{
    std::mt19937_64 random(seed);
    RandomCapture c;
    // Some captures hold words of any value in every field: more distinct
    // keys than one thread counts alone.
    const bool wide = seed % 12 == 0;
    const int32_t formatChoice[] = {kVariableString, kDecimal, kHex, kAddress, kFixedString};
    const size_t fields = 1 + random() % 6;
    for (size_t f = 0; f < fields; ++f) {
        c.formats.push_back(formatChoice[random() % 5]);
        c.kinds.push_back(static_cast<int32_t>(random() % 4));
        if (wide)
            c.kinds.back() = 2;
    }
    // Past the analyzer's blocks and, for the larger ones, its read buffer; the
    // wide ones hold more keys than one thread counts alone.
    const size_t count = wide ? 90'000 + random() % 9000 : seed % 3 == 0 ? 60'000 + random() % 9000 : 1 + random() % 9000;
    int32_t time = static_cast<int32_t>(random() % 3) == 0 ? -5 : 1'700'000'000;
    for (size_t r = 0; r < count; ++r) {
        CaptureRecord record{static_cast<int32_t>(r + 1), 0, {}};
        time += static_cast<int32_t>(random() % 3);
        // Times mostly rise, sometimes step back, as merged logs do.
        record.time = random() % 17 == 0 ? time - static_cast<int32_t>(random() % 100) : time;
        for (size_t f = 0; f < fields; ++f)
            record.values.push_back(DrawValue(random, c.kinds[f]));
        c.records.push_back(std::move(record));
    }
    return c;
}

TupleSpec CountTuple(const std::vector<int32_t>& columns, const std::string& function = "COUNT")
{
    TupleSpec t(static_cast<int32_t>(columns.size()));
    for (size_t i = 0; i < columns.size(); ++i) {
        t.SetCaptureColumn(static_cast<int32_t>(i), columns[i]);
        t.SetFieldIndex(static_cast<int32_t>(i), columns[i]);
    }
    t.SetFieldName(0, "f");
    t.SetFunctionName(function);
    return t;
}

// COUNT over each of `keys` on `threads` threads, its result files written:
// the progress counter ends one past the capture's `records`.
void RunCounts(const std::string& path, const std::vector<std::vector<int32_t>>& keys, unsigned threads,
               size_t records, bool afterFirstRecords = false)
{
    TupleList tuples;
    for (const auto& k : keys)
        tuples.AddTuple(CountTuple(k));
    CaptureAnalyzer analyzer(path);
    if (afterFirstRecords) {
        // As the analyzer runs on its own: one thread until the first records
        // show the keys, then `threads` (and reading apart where the keys allow).
        analyzer.SetThreadChoice([threads](const SummaryFunction&, unsigned) { return threads; });
    } else {
        analyzer.SetThreads(threads);
    }
    analyzer.SetTuples(tuples);
    std::atomic<int64_t> counter{0};
    analyzer.Run(&counter);
    ASSERT_EQ(counter.load(), static_cast<int64_t>(records) + 1);
    ASSERT_TRUE(analyzer.WriteTupleResults()) << analyzer.GetWriteError();
}

TEST(CountEquivalence, ResultFilesOfRandomCapturesMatchTheModel)
{
    for (uint64_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const RandomCapture capture = MakeCapture(seed);
        ScratchDir dir;
        const std::string path = dir / "VF3-1.bin";
        WriteAll(path, CaptureBytes(capture.formats, capture.records));

        // Keys of one to four columns, the time and repeated columns among them.
        std::mt19937_64 random(seed * 7919);
        const auto columnCount = static_cast<int32_t>(capture.formats.size());
        std::vector<std::vector<int32_t>> keys;
        for (int32_t c = 0; c <= columnCount; ++c)
            keys.push_back({c});
        for (size_t fields = 2; fields <= 4; ++fields) {
            for (int k = 0; k < 3; ++k) {
                std::vector<int32_t> key;
                for (size_t f = 0; f < fields; ++f)
                    key.push_back(static_cast<int32_t>(random() % static_cast<uint64_t>(columnCount + 1)));
                keys.push_back(key);
            }
        }
        TupleList tuples;
        for (const auto& key : keys)
            tuples.AddTuple(CountTuple(key));
        tuples.AddTuple(CountTuple({1}, "SUM"));  // a function of its own beside them

        // One thread, and several (the keys split over them once there are
        // enough of them), whatever the machine's cores.
        for (const unsigned threads : {1u, 3u}) {
            SCOPED_TRACE(std::to_string(threads) + " threads");
            CaptureAnalyzer analyzer(path);
            analyzer.SetThreads(threads);
            analyzer.SetTuples(tuples);
            std::atomic<int64_t> counter{0};
            analyzer.Run(&counter);
            ASSERT_EQ(counter.load(), static_cast<int64_t>(capture.records.size()) + 1);
            ASSERT_TRUE(analyzer.WriteTupleResults()) << analyzer.GetWriteError();
            for (size_t i = 0; i < keys.size(); ++i) {
                const std::string got = ReadAll(ResultSetFileName(path, static_cast<int32_t>(i)));
                const std::string want = ExpectedCount(capture.formats, capture.records, keys[i]);
                EXPECT_EQ(got.size(), want.size()) << "tuple " << i;
                EXPECT_TRUE(got == want) << "tuple " << i << " (" << keys[i].size() << " fields)";
            }
        }
        if (capture.formats[0] == kDecimal) {
            double sum = 0;
            for (const CaptureRecord& r : capture.records)
                sum += r.values[0];
            const auto sumRows = ResultFileRows(ResultSetFileName(path, static_cast<int32_t>(keys.size())), 1);
            ASSERT_EQ(sumRows.size(), 1u);
            EXPECT_EQ(sumRows[0][1], FloatBits(static_cast<float>(sum)));
        }
    }
}

// The bytes WriteResults writes, read back through a temporary file.
std::string ResultBytes(const SummaryFunction& function)
{
    std::FILE* file = std::tmpfile();
    EXPECT_NE(file, nullptr);
    function.WriteResults(file);
    std::string bytes(static_cast<size_t>(std::ftell(file)), '\0');
    std::rewind(file);
    EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), file), bytes.size());
    std::fclose(file);
    return bytes;
}

TEST(CountEquivalence, RecordBlocksAddAsSingleValuesDo)
{
    struct Case {
        int32_t valueType;
        size_t fields;
    };
    const Case cases[] = {{kDecimal, 1}, {kAddress, 1}, {SV_DICTIONARY_ID, 1}, {SV_FIXED_STRING, 1},
                          {SV_EVENT, 1},  {SV_TEXT, 1},    {SV_BYTE_KEY, 1},      {SV_BYTE_KEY, 2},
                          {SV_BYTE_KEY, 3}, {SV_BYTE_KEY, 4}, {SV_BYTE_KEY, 5}};
    for (const Case& c : cases) {
        for (uint64_t seed = 1; seed <= 3; ++seed) {
            SCOPED_TRACE("value type " + std::to_string(c.valueType) + ", " + std::to_string(c.fields) +
                         " fields, seed " + std::to_string(seed));
            // The wide capture where blocks of records are counted on threads.
            const bool threadedPath = (c.valueType == kDecimal || (c.valueType == SV_BYTE_KEY && c.fields >= 2 && c.fields <= 4));
            const RandomCapture capture = MakeCapture(seed == 3 && threadedPath ? 12 : seed * 31 + c.fields);
            // Records as the capture lays them out: line, time, the values.
            const size_t columns = capture.formats.size();
            const size_t stride = 4 * (columns + 2);
            std::string records;
            for (const CaptureRecord& r : capture.records) {
                PutLE32(records, r.line);
                PutLE32(records, r.time);
                for (int32_t v : r.values)
                    PutLE32(records, v);
            }
            std::vector<size_t> offsets;
            for (size_t f = 0; f < c.fields; ++f)
                offsets.push_back(8 + 4 * ((f * 3 + seed) % columns));

            SummaryFunction single, blocks, threaded;
            ASSERT_TRUE(single.Setup("COUNT", c.valueType, {}, {}, true, "fixed"));
            ASSERT_TRUE(blocks.Setup("COUNT", c.valueType, {}, {}, true, "fixed"));
            ASSERT_TRUE(threaded.Setup("COUNT", c.valueType, {}, {}, true, "fixed"));
            const size_t n = capture.records.size();
            std::string key(4 * c.fields, '\0');
            for (size_t r = 0; r < n; ++r) {
                const size_t at = r * stride;
                const int32_t time = GetLE32(records, at + 4);
                if (c.fields == 1) {
                    single.AddValue(GetLE32(records, at + offsets[0]), time);
                } else {
                    for (size_t f = 0; f < c.fields; ++f)
                        key.replace(4 * f, 4, records, at + offsets[f], 4);
                    single.AddValue(key.data(), static_cast<int32_t>(key.size()), time);
                }
            }
            // Uneven blocks, as reads of a file deliver them.
            for (size_t done = 0, block = 1; done < n; done += block, block = block * 3 + 1) {
                block = std::min(block, n - done);
                blocks.AddRecords(records.data() + done * stride, block, stride, 4, offsets.data(), offsets.size());
            }
            // Four threads, the keys split over them once the table holds enough.
            threaded.AddRecords(records.data(), n / 2, stride, 4, offsets.data(), offsets.size(), 4);
            threaded.AddRecords(records.data() + n / 2 * stride, n - n / 2, stride, 4, offsets.data(),
                                offsets.size(), 4);
            const std::string want = ResultBytes(single);
            for (const SummaryFunction* f : {&blocks, &threaded}) {
                EXPECT_EQ(f->GetValueCount(), single.GetValueCount());
                EXPECT_EQ(f->GetResult(), single.GetResult());
                EXPECT_TRUE(ResultBytes(*f) == want);
            }

            // A key of another length afterwards: all go on in key order alike.
            const std::string odd = "\xff\x01\x80";
            const int32_t count = single.AddValue(odd.data(), 3, 5);
            EXPECT_EQ(blocks.AddValue(odd.data(), 3, 5), count);
            EXPECT_EQ(threaded.AddValue(odd.data(), 3, 5), count);
            EXPECT_TRUE(ResultBytes(blocks) == ResultBytes(single));
            EXPECT_TRUE(ResultBytes(threaded) == ResultBytes(single));
        }
    }
}

// Keys of two to four fields where nearly every record brings a key of its
// own: past the first million records on several threads these are counted
// by sorting the keys instead of in hash tables. The rows, the current result,
// and what follows (a known key added on its own, a key of another length)
// must stay as AddValue per record makes them.
TEST(CountEquivalence, ManyDistinctKeysCountAsSingleValuesDo)
{
    // Shapes of the keys: 0, their leading word any word; 1, their leading
    // word the same until late, then any (keys come to vary above the bits
    // they were first placed by); 2, their first two words always the same;
    // 3, few keys (back to hash tables once that shows).
    struct Case {
        size_t fields;
        int shape;
    };
    for (const Case c : {Case{2, 0}, Case{3, 0}, Case{4, 0}, Case{3, 1}, Case{3, 2}, Case{2, 3}}) {
        const size_t fields = c.fields;
        SCOPED_TRACE(std::to_string(fields) + " fields, shape " + std::to_string(c.shape));
        std::mt19937_64 random(fields * 104729 + static_cast<uint64_t>(c.shape));
        // One field of any word keeps the keys distinct; the others draw small
        // ids with 0 and -1, words of high bytes, and many keys.
        const size_t n = 1'150'000;
        const size_t stride = 4 * (fields + 2);
        std::string records;
        records.reserve(n * stride);
        int32_t time = fields == 3 ? -40 : 1'700'000'000;
        for (size_t r = 0; r < n; ++r) {
            PutLE32(records, static_cast<int32_t>(r + 1));
            time += static_cast<int32_t>(random() % 3);
            PutLE32(records, random() % 17 == 0 ? time - static_cast<int32_t>(random() % 100) : time);
            for (size_t f = 0; f < fields; ++f) {
                // Field 1 (the key's leading word) is the widest; every tenth
                // record repeats a recent key.
                int kind = f == 1 ? 2 : static_cast<int>((f + r) % 4 == 2 ? 3 : f % 2);
                if (c.shape == 3)
                    kind = f == 1 ? 3 : 0;
                else if (c.shape > 0 && f == 0)
                    kind = 2;
                int32_t value = DrawValue(random, kind);
                if ((c.shape == 1 && f == 1 && r < 1'100'000) || (c.shape == 2 && (f == 1 || f == 2)))
                    value = 0x01020304;
                PutLE32(records, value);
            }
            if (r > 10 && r % 10 == 0)
                records.replace(records.size() - 4 * fields, 4 * fields, records,
                                (r - 1 - random() % 10) * stride + 8, 4 * fields);
        }
        std::vector<size_t> offsets;
        for (size_t f = 0; f < fields; ++f)
            offsets.push_back(8 + 4 * ((f + 1) % fields));

        SummaryFunction single, sorted;
        ASSERT_TRUE(single.Setup("COUNT", SV_BYTE_KEY, {}, {}, true));
        ASSERT_TRUE(sorted.Setup("COUNT", SV_BYTE_KEY, {}, {}, true));
        std::string key(4 * fields, '\0');
        for (size_t r = 0; r < n; ++r) {
            const size_t at = r * stride;
            for (size_t f = 0; f < fields; ++f)
                key.replace(4 * f, 4, records, at + offsets[f], 4);
            single.AddValue(key.data(), static_cast<int32_t>(key.size()), GetLE32(records, at + 4));
        }
        // Blocks as a file's reads deliver them, one across the point where
        // the way of counting is chosen.
        for (size_t done = 0, block = 0; done < n; done += block) {
            block = std::min<size_t>(done == 0 ? 700'000 : 123'457, n - done);
            sorted.AddRecords(records.data() + done * stride, block, stride, 4, offsets.data(), offsets.size(), 4);
        }
        EXPECT_EQ(sorted.GetValueCount(), single.GetValueCount());
        EXPECT_EQ(sorted.GetResult(), single.GetResult());
        const std::string want = ResultBytes(single);
        if (c.shape != 3) {
            EXPECT_GT(want.size(), (4 * fields + 12) * n / 2);
        }
        EXPECT_TRUE(ResultBytes(sorted) == want);
        // Told of a file of many more records than the sample's repeats
        // suggest keys, the same records go to hash tables at the first
        // million: the rows stay the same.
        if (c.shape == 0 && fields == 2) {
            SummaryFunction hashed;
            ASSERT_TRUE(hashed.Setup("COUNT", SV_BYTE_KEY, {}, {}, true));
            hashed.SetExpectedRecords(60'000'000);
            ASSERT_FALSE(SummaryCountKeepsSorting(size_t{1} << 20, (size_t{1} << 20) / 10, 60'000'000));
            for (size_t done = 0, block = 0; done < n; done += block) {
                block = std::min<size_t>(done == 0 ? 700'000 : 123'457, n - done);
                hashed.AddRecords(records.data() + done * stride, block, stride, 4, offsets.data(), offsets.size(), 4);
            }
            EXPECT_EQ(hashed.GetResult(), single.GetResult());
            EXPECT_TRUE(ResultBytes(hashed) == want);
        }

        // What follows: a key of another length (all keys then go on in one
        // ordered map; slow, so once), or a key seen before added on its own.
        if (fields == 3 && c.shape == 0) {
            const std::string odd = "\xff\x01\x80";
            EXPECT_EQ(sorted.AddValue(odd.data(), 3, 5), single.AddValue(odd.data(), 3, 5));
        } else {
            for (size_t f = 0; f < fields; ++f)
                key.replace(4 * f, 4, records, 5 * stride + offsets[f], 4);
            EXPECT_EQ(sorted.AddValue(key.data(), static_cast<int32_t>(key.size()), 9),
                      single.AddValue(key.data(), static_cast<int32_t>(key.size()), 9));
        }
        EXPECT_TRUE(ResultBytes(sorted) == ResultBytes(single));
    }
}

// Hash tables doubling again and again, every key seen once and then again:
// every key keeps one row with all its counts, whatever places the keys take
// in the tables. Many small tables, so that the keys at the tables' ends
// (whose searches wrap round to the start) come in every arrangement.
TEST(CountEquivalence, GrowingTablesKeepOneRowPerKey)
{
    for (uint64_t seed = 0; seed < 400; ++seed) {
        const size_t fields = 1 + seed % 4;
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937_64 random(seed);
        // Keys spread as the benchmarks spread them, or any words.
        const size_t count = 2'000 + random() % 6'000;
        const uint32_t step = seed % 3 == 0 ? 0x9E3779B1u : 0;
        std::vector<uint32_t> words(count);
        for (size_t i = 0; i < count; ++i)
            words[i] = step != 0 ? static_cast<uint32_t>(i) * step : static_cast<uint32_t>(random());
        SummaryFunction function;
        ASSERT_TRUE(function.Setup("COUNT", fields == 1 ? kDecimal : SV_BYTE_KEY, {}, {}, true));
        std::map<int32_t, Cell> byWord;   // one field: signed order
        std::map<std::string, Cell> byKey;  // several: byte order
        std::string key;
        int32_t time = 0;
        for (int round = 0; round < 2; ++round) {
            std::shuffle(words.begin(), words.end(), random);
            for (const uint32_t w : words) {
                const auto word = static_cast<int32_t>(w);
                ++time;
                if (fields == 1) {
                    function.AddValue(word, time);
                    byWord[word].Add(time);
                    continue;
                }
                key.clear();
                for (size_t f = 0; f < fields; ++f)
                    PutLE32(key, f == 0 ? word : static_cast<int32_t>(w % 7) - static_cast<int32_t>(f));
                function.AddValue(key.data(), static_cast<int32_t>(key.size()), time);
                byKey[key].Add(time);
            }
        }
        std::string want;
        for (const auto& [word, cell] : byWord) {
            PutLE32(want, word);
            PutCell(want, cell);
        }
        for (const auto& [bytes, cell] : byKey) {
            want += bytes;
            PutCell(want, cell);
        }
        const std::string got = ResultBytes(function);
        ASSERT_EQ(got.size(), want.size());
        ASSERT_TRUE(got == want);
    }
}

// The choice at the first million records: the keys of the sample alone
// when the file's records are not known, else the keys the whole file is
// expected to bring against three in four of its records.
TEST(CountEquivalence, SortingGoesOnOnlyWhenTheWholeFileLooksDistinct)
{
    struct Case {
        uint64_t sampled;
        uint64_t duplicates;
        int64_t expected;  // records of the file, 0: not known
        bool sorting;
    };
    constexpr uint64_t M = 1'000'000;
    const Case cases[] = {
        {M, 0, 0, true},                   // unknown: every key its own
        {M, M / 4, 0, true},               // unknown: exactly three in four
        {M, M / 4 + 1, 0, false},          // unknown: just under
        {M, M / 2, 0, false},              //
        {M, 0, 60 * M, true},              // no repeat: the key space looks endless
        {M, 1'000, 10 * M, true},          // 10 M records over ~500 M keys: ~9.9 M keys
        {M, 50'000, 60 * M, false},        // 60 M records over ~10 M keys
        {M, 50'000, 10 * M, false},        // 10 M over 10 M keys: ~6.3 M keys
        {M, 5'000, 10 * M, true},          // 10 M over 100 M keys: ~9.5 M keys
        {M, 5'000, 100 * M, false},        // 100 M over 100 M keys: ~63 M keys
        {M, 200'000, M, true},             // the sample is the file: ~824 K keys of 1 M
        {M, 320'000, M, false},            // ~739 K keys of 1 M
        {M, 0, 1'000, true},               // a stale count below the sample: the sample counts
        {M, 2 * M, 60 * M, false},         // repeats beyond the sample count as all of it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sampled) + " sampled, " + std::to_string(c.duplicates) + " repeats, " +
                     std::to_string(c.expected) + " records");
        EXPECT_EQ(SummaryCountKeepsSorting(c.sampled, c.duplicates, c.expected), c.sorting);
    }
}

// Keys of several fields hashed on several threads go to sorting after the
// first million records when more than one in two brought a key of its own,
// unless the whole file is expected to bring fewer keys than a quarter of its
// records.
TEST(CountEquivalence, SortingAfterHashingOnlyWhenTheFileLooksDistinct)
{
    struct Case {
        uint64_t seen, keys;
        int64_t expected;  // records of the file, 0: not known
        bool sorting;
    };
    constexpr uint64_t M = 1 << 20;
    const Case cases[] = {
        {M, 400'000, 10'000'000, false},     // fewer keys than one record in two
        {M, 663'000, 10'000'000, false},     // drawn from ~1 M keys: ~1 M keys over 10 M records
        {M, 997'000, 10'000'000, true},      // drawn from ~10 M keys: ~6.4 M keys over 10 M records
        {M, 997'000, 100'000'000, false},    // ... ~10 M keys over 100 M records
        {M, M, 100'000'000, true},           // a key of its own in every record
        {M, 663'000, 0, true},               // the file's records not known: the sample decides
        {M, 663'000, static_cast<int64_t>(M), true},  // the sample is the file
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.seen) + " seen, " + std::to_string(c.keys) + " keys, " +
                     std::to_string(c.expected) + " records");
        EXPECT_EQ(SummaryCountSortsAfterHashing(c.seen, c.keys, c.expected), c.sorting);
    }
}

// COUNT takes threads for the rest of a file when the records still to come
// are many (2^22), or when the keys the whole file is expected to bring are
// far too many for one core's caches (2^22).
TEST(CountEquivalence, ThreadsForManyRecordsOrKeysFarBeyondOneCoresCaches)
{
    struct Case {
        uint64_t sampled, keys;
        int64_t expected;  // records of the file, 0: not known
        bool threads;
    };
    constexpr uint64_t K = 1 << 10, S = 1 << 18;
    constexpr int64_t kMany = (int64_t{1} << 22) + int64_t{S};  // 2^22 records after the sample
    const Case cases[] = {
        {S, 10 * K, 2'000'000, false},        // 10 K keys seen again and again, 1.7 M records to come
        {S, 10 * K, kMany - 1, false},
        {S, 10 * K, kMany, true},             // 2^22 records to come
        {S, 64 * K, 10'000'000, true},        // 65 K addresses over 10 M records
        {S, 230'000, 2'000'000, false},       // drawn from ~1 M keys, 1.7 M records to come
        {S, 230'000, 10'000'000, true},
        {S, 261'800, 100'000'000, true},      // drawn from ~100 M keys: ~63 M keys
        {S, 261'800, 4'000'000, false},       // ... over 4 M records: ~3.9 M keys, 3.7 M records to come
        {S, S, 4'000'000, false},             // a key of its own in every record, over 4 M records
        {S, S, 0, false},                     // unknown size: the keys seen decide
        {1 << 22, 1 << 22, 0, true},
        {S, 2 * S, 20'000'000, true},         // keys beyond the sample count as all of it
        {0, 0, 100'000'000, false},           // nothing sampled
        {S, 10 * K, S, false},                // the sample is the file
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sampled) + " sampled, " + std::to_string(c.keys) + " keys, " +
                     std::to_string(c.expected) + " records");
        EXPECT_EQ(SummaryCountGainsFromThreads(c.sampled, c.keys, c.expected), c.threads);
    }
}

}  // namespace

// Enough records over enough keys that the table is split over the threads
// and each block is partitioned by shard before it is counted: every one-field
// key kind counted by the word (0, -1, words with high bytes among many keys)
// and two fields past the first million records, against AddValue per record;
// then the same keys through the analyzer over a mapped capture of several
// blocks, against the model of the result file.
TEST(CountEquivalence, PartitionedBlocksCountAsSingleValuesDo)
{
    std::mt19937_64 random(36);
    std::vector<int32_t> pool = {0, -1, 1, INT32_MIN, INT32_MAX, static_cast<int32_t>(0x80808080u),
                                 static_cast<int32_t>(0xFF000000u), static_cast<int32_t>(0x000000FFu)};
    while (pool.size() < 40'000)
        pool.push_back(static_cast<int32_t>(random()));
    const size_t n = (size_t{1} << 20) + 150'000;
    std::vector<CaptureRecord> captureRecords(n);
    for (size_t r = 0; r < n; ++r) {
        const uint64_t x = random();
        // Skewed: the first keys of the pool come more often.
        const size_t pick = std::min((x & 0xFFFFF) % pool.size(), (x >> 44) % pool.size());
        captureRecords[r] = {static_cast<int32_t>(r + 1), static_cast<int32_t>((x >> 20) % 5000) - 100,
                             {pool[pick], static_cast<int32_t>((x >> 40) % 7) - 3}};
    }
    std::string records;
    for (const CaptureRecord& r : captureRecords) {
        PutLE32(records, r.line);
        PutLE32(records, r.time);
        for (int32_t v : r.values)
            PutLE32(records, v);
    }
    const size_t stride = 16;

    struct Case {
        int32_t valueType;
        std::vector<size_t> offsets;
    };
    const Case cases[] = {{kDecimal, {8}}, {kHex, {8}},         {kAddress, {8}},         {SV_DICTIONARY_ID, {8}},
                          {SV_EVENT, {8}}, {SV_BYTE_KEY, {8, 12}}, {SV_BYTE_KEY, {12, 8}}};
    for (const Case& c : cases) {
        SCOPED_TRACE("value type " + std::to_string(c.valueType) + ", " + std::to_string(c.offsets.size()) +
                     " fields");
        const size_t fields = c.offsets.size();
        // Two fields are decided on after the first million records: only
        // then are their blocks counted in the hash tables.
        const size_t used = fields == 1 ? 400'000 : n;
        SummaryFunction single, threaded;
        ASSERT_TRUE(single.Setup("COUNT", c.valueType, {}, {}, true, {}));
        ASSERT_TRUE(threaded.Setup("COUNT", c.valueType, {}, {}, true, {}));
        std::string key(4 * fields, '\0');
        for (size_t r = 0; r < used; ++r) {
            const size_t at = r * stride;
            const int32_t time = GetLE32(records, at + 4);
            if (fields == 1) {
                single.AddValue(GetLE32(records, at + c.offsets[0]), time);
            } else {
                for (size_t f = 0; f < fields; ++f)
                    key.replace(4 * f, 4, records, at + c.offsets[f], 4);
                single.AddValue(key.data(), static_cast<int32_t>(key.size()), time);
            }
        }
        for (size_t done = 0; done < used; done += 90'000) {
            const size_t block = std::min<size_t>(90'000, used - done);
            threaded.AddRecords(records.data() + done * stride, block, stride, 4, c.offsets.data(), fields, 4);
        }
        EXPECT_EQ(threaded.GetValueCount(), single.GetValueCount());
        EXPECT_EQ(threaded.GetResult(), single.GetResult());
        EXPECT_TRUE(ResultBytes(threaded) == ResultBytes(single));
        // A known key on its own afterwards finds its cell.
        if (fields == 1) {
            EXPECT_EQ(threaded.AddValue(-1, 7), single.AddValue(-1, 7));
        }
    }

    ScratchDir dir;
    const std::string path = dir / "VF4-1.bin";
    const std::vector<int32_t> formats = {kAddress, kDecimal};
    WriteAll(path, CaptureBytes(formats, captureRecords));
    const std::vector<std::vector<int32_t>> keys = {{1}, {2}, {1, 2}};
    ASSERT_NO_FATAL_FAILURE(RunCounts(path, keys, 4, n));
    for (size_t i = 0; i < keys.size(); ++i) {
        EXPECT_TRUE(ReadAll(ResultSetFileName(path, static_cast<int32_t>(i))) ==
                    ExpectedCount(formats, captureRecords, keys[i]))
            << "tuple " << i;
    }
}

// Keys partitioned over the threads' shards where one key comes in most
// records: that key's shard gets far more than its share of each block, and
// its lists outgrow the room set aside for them (and grow again block after
// block); every record is counted all the same, as single values are.
TEST(CountEquivalence, AKeyInMostRecordsOutgrowsItsShardsRoom)
{
    std::mt19937_64 random(71);
    const size_t n = (size_t{1} << 20) + 300'000;
    const size_t stride = 12;  // time, two fields
    std::string records;
    records.reserve(n * stride);
    for (size_t r = 0; r < n; ++r) {
        const uint64_t x = random();
        const bool common = x % 5 < 3;  // three records in five
        PutLE32(records, static_cast<int32_t>(r / 3));
        PutLE32(records, common ? 77 : static_cast<int32_t>((x >> 8) % 60'000));
        PutLE32(records, common ? 5 : static_cast<int32_t>((x >> 40) % 9));
    }
    const size_t offsets[] = {4, 8};
    SummaryFunction single, threaded;
    ASSERT_TRUE(single.Setup("COUNT", SV_BYTE_KEY, {}, {}, true, {}));
    ASSERT_TRUE(threaded.Setup("COUNT", SV_BYTE_KEY, {}, {}, true, {}));
    std::string key(8, '\0');
    for (size_t r = 0; r < n; ++r) {
        key.replace(0, 8, records, r * stride + 4, 8);
        single.AddValue(key.data(), 8, GetLE32(records, r * stride));
    }
    for (size_t done = 0; done < n; done += 200'000)
        threaded.AddRecords(records.data() + done * stride, std::min<size_t>(200'000, n - done), stride, 0, offsets,
                            2, 4);
    EXPECT_EQ(threaded.GetValueCount(), single.GetValueCount());
    EXPECT_EQ(threaded.GetResult(), single.GetResult());
    EXPECT_TRUE(ResultBytes(threaded) == ResultBytes(single));
}

// COUNT alone over keys too many to read apart, on several threads: once
// the table is split over the threads (after the first block, and for keys
// of several fields after the records that decide between sorting and
// hashing), each thread reads its share of a block and partitions it over
// the threads' shards as it reads. Every result file against the model.
TEST(CountEquivalence, KeysTooManyToReadApartArePartitionedAsTheyAreRead)
{
    std::mt19937_64 random(72);
    // Records of 40 bytes: 419,430 of them to a block.
    const std::vector<int32_t> formats(8, kDecimal);
    const size_t n = 1'500'000;
    std::vector<CaptureRecord> records(n);
    for (size_t r = 0; r < n; ++r) {
        const uint64_t x = random();
        records[r] = {static_cast<int32_t>(r + 1), 1'700'000'000 + static_cast<int32_t>((x >> 40) % 1'000'000),
                      {static_cast<int32_t>(random()), static_cast<int32_t>((x >> 8) % 40'000) - 7,
                       static_cast<int32_t>((x >> 30) % 5), static_cast<int32_t>(x % 3), 0, 0, 0, 0}};
    }
    ScratchDir dir;
    const std::string path = dir / "VF6-1.bin";
    WriteAll(path, CaptureBytes(formats, records));
    struct Case {
        std::vector<int32_t> key;
        bool afterFirstRecords;  // else on threads from the start
    };
    // A field of keys nearly all distinct (from the start it is counted
    // apart: the tables per thread never hold too many); 200,000 keys of two
    // fields; 600,000 of three.
    const Case cases[] = {{{1}, true}, {{2, 3}, true}, {{2, 3}, false}, {{3, 2, 4}, true}};
    std::map<std::vector<int32_t>, std::string> expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.key.size()) + " fields" +
                     (c.afterFirstRecords ? ", threads after the first records" : ", threads from the start"));
        ASSERT_NO_FATAL_FAILURE(RunCounts(path, {c.key}, 4, n, c.afterFirstRecords));
        if (!expected.count(c.key))
            expected[c.key] = ExpectedCount(formats, records, c.key);
        EXPECT_TRUE(ReadAll(ResultSetFileName(path, 0)) == expected.at(c.key));
    }
}

// COUNT alone over one field, or over several, of a capture of several
// blocks, on several threads: keys few enough are read and counted by each
// thread apart (keys of one field from 0 to 1,023 by their index, others
// hashed) and added up; keys that turn out too many, from the first block on
// or in the middle of the file, are counted the other ways from the next
// block on. Two tuples at once take the records a block at a time, counted
// apart while the keys are few. Every result file against the model.
TEST(CountEquivalence, CountsReadApartMatchTheModel)
{
    std::mt19937_64 random(38);
    // Records of 32 bytes: 2^19 of them to a block.
    const std::vector<int32_t> formats = {kDecimal, kDecimal, kDecimal, kDecimal, kDecimal, kVariableString};
    const size_t n = (size_t{1} << 20) + 200'000;
    const int32_t few[] = {0, -1, 1, 2, 1023, 1024, 5000, INT32_MIN, INT32_MAX, static_cast<int32_t>(0x80808080u)};
    std::vector<CaptureRecord> records(n);
    for (size_t r = 0; r < n; ++r) {
        const uint64_t x = random();
        const auto any = static_cast<int32_t>(random());
        const int32_t oneOfFew = few[(x >> 8) % 10];
        // Times in no order: a key's first and last time may lie in any share.
        records[r] = {static_cast<int32_t>(r + 1), 1'700'000'000 + static_cast<int32_t>((x >> 40) % 1'000'000),
                      {oneOfFew,
                       any,
                       r < 150'000 ? oneOfFew : any,
                       r < 700'000 ? static_cast<int32_t>((x >> 16) % 1024) : any,
                       static_cast<int32_t>((x >> 24) % 20'000),
                       static_cast<int32_t>((x >> 32) % 6)}};
    }
    ScratchDir dir;
    const std::string path = dir / "VF5-1.bin";
    WriteAll(path, CaptureBytes(formats, records));

    const std::vector<std::vector<std::vector<int32_t>>> runs = {
        {{1}}, {{2}}, {{3}}, {{4}}, {{5}}, {{6}}, {{6}, {3}}, {{4}, {1}},
        // Keys of several fields: 60 keys; ~6,000 keys, then any from record
        // 700,000 on; 60 keys of three fields.
        {{6, 1}}, {{6, 4}}, {{1, 6, 1}}};
    std::map<std::vector<int32_t>, std::string> expected;
    for (const auto& keys : runs)
        for (const std::vector<int32_t>& key : keys)
            if (!expected.count(key))
                expected[key] = ExpectedCount(formats, records, key);
    for (const auto& keys : runs) {
        // Keys of several fields are read apart once the first records show them few.
        const bool afterFirstRecords = keys[0].size() > 1;
        for (const unsigned threads : {3u, 4u}) {
            SCOPED_TRACE(std::to_string(keys.size()) + " tuples, first over column " + std::to_string(keys[0][0]) +
                         ", " + std::to_string(threads) + " threads");
            ASSERT_NO_FATAL_FAILURE(RunCounts(path, keys, threads, n, afterFirstRecords));
            for (size_t i = 0; i < keys.size(); ++i) {
                EXPECT_TRUE(ReadAll(ResultSetFileName(path, static_cast<int32_t>(i))) == expected.at(keys[i]))
                    << "tuple " << i;
            }
        }
    }
}


namespace {

// Records of `fields` value words after the line and the time, as a capture
// lays them out, drawn by `shape`: 0, few keys with many ties (equal keys at
// equal times, times stepping back); 1, a key of its own in every record; 2,
// skewed keys, some of them very frequent.
std::string ShapedRecords(size_t n, size_t fields, int shape, uint64_t seed)
{
    std::mt19937_64 random(seed);
    std::string out;
    int32_t time = 1'700'000'000;
    for (size_t r = 0; r < n; ++r) {
        if (random() % 4 == 0)
            ++time;
        PutLE32(out, static_cast<int32_t>(r + 1));
        PutLE32(out, random() % 13 == 0 ? time - static_cast<int32_t>(random() % 50) : time);
        for (size_t f = 0; f < fields; ++f) {
            const uint64_t x = random();
            int32_t v = 0;
            switch (shape) {
            case 0: v = static_cast<int32_t>(x % 7) - 2; break;
            case 1: v = f == 0 ? static_cast<int32_t>(static_cast<uint32_t>(r) * 0x9E3779B1u) : static_cast<int32_t>(x); break;
            default: {
                // Odd fields: the value times -0x01000193, wrapped to 32 bits.
                const auto small = static_cast<uint32_t>((x % 5000) * (x % 5000) % 9000);
                v = static_cast<int32_t>(f % 2 == 0 ? small : small * 0xFEFFFE6Du);
                break;
            }
            }
            PutLE32(out, v);
        }
    }
    return out;
}

}  // namespace

// The same records counted on one thread and on 2, 3 and 8 threads (the
// threads forced, whatever the machine's cores) write byte-identical result
// files: COUNT of one to four fields counted apart in a table per thread,
// split by hash once those tables outgrow their limit, or by sorting; and
// VALUE, LENGTH, SQUARE and ROOT keeping a row per record, made by the
// threads a share each. The first block goes on one thread, as the analyzer
// counts the first records of a large file before it chooses its threads.
// Ties (equal keys at equal times) and a key of its own in every record,
// beyond what a table per thread holds, are among the cases.
TEST(CountEquivalence, ForcedThreadsWriteWhatOneThreadWrites)
{
    struct Case {
        const char* function;
        int32_t valueType;
        size_t fields;
        int shape;
        size_t records;
        bool expectedKnown;  // the function is told how many records come
    };
    const Case cases[] = {
        {"COUNT", kDecimal, 1, 0, 70'000, true},
        {"COUNT", kDecimal, 1, 2, 90'000, true},
        {"COUNT", kAddress, 1, 1, 90'000, true},
        {"COUNT", kDecimal, 1, 1, 600'000, false},  // outgrows the tables per thread
        {"COUNT", SV_BYTE_KEY, 2, 0, 70'000, true},
        {"COUNT", SV_BYTE_KEY, 2, 2, 90'000, true},
        {"COUNT", SV_BYTE_KEY, 2, 1, 600'000, false},
        {"COUNT", SV_BYTE_KEY, 3, 1, 90'000, true},   // distinct over a known size: by sorting
        {"COUNT", SV_BYTE_KEY, 3, 2, 90'000, true},
        {"COUNT", SV_BYTE_KEY, 4, 0, 70'000, true},
        {"COUNT", SV_BYTE_KEY, 4, 1, 90'000, false},
        {"VALUE", kDecimal, 1, 2, 90'000, true},
        {"LENGTH", SV_FIXED_STRING, 1, 0, 70'000, true},
        {"LENGTH", SV_DICTIONARY_ID, 1, 0, 70'000, true},  // no dictionary: lengths 0
        {"SQUARE", kDecimal, 1, 2, 90'000, true},
        {"ROOT", kDecimal, 1, 1, 90'000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.function) + " of " + std::to_string(c.fields) + " fields, value type " +
                     std::to_string(c.valueType) + ", shape " + std::to_string(c.shape) + ", " +
                     std::to_string(c.records) + " records");
        const std::string records = ShapedRecords(c.records, c.fields, c.shape, c.records + c.fields);
        const size_t stride = 4 * (c.fields + 2);
        std::vector<size_t> offsets;
        for (size_t f = 0; f < c.fields; ++f)
            offsets.push_back(8 + 4 * f);
        const size_t first = 4096;  // the block counted on one thread
        auto run = [&](unsigned threads, SummaryFunction& f) {
            ASSERT_TRUE(f.Setup(c.function, c.valueType, {}, {}, true, "fixed"));
            if (c.expectedKnown)
                f.SetExpectedRecords(static_cast<int64_t>(c.records));
            f.AddRecords(records.data(), first, stride, 4, offsets.data(), offsets.size(), 1);
            // Blocks of uneven sizes, as a file's blocks come.
            for (size_t done = first, block = 50'000; done < c.records; done += block, block += 77'777) {
                block = std::min(block, c.records - done);
                f.AddRecords(records.data() + done * stride, block, stride, 4, offsets.data(), offsets.size(),
                             threads);
            }
        };
        SummaryFunction one;
        run(1, one);
        const std::string want = ResultBytes(one);
        ASSERT_FALSE(want.empty());
        for (const unsigned threads : {2u, 3u, 8u}) {
            SCOPED_TRACE(std::to_string(threads) + " threads");
            SummaryFunction several;
            run(threads, several);
            EXPECT_EQ(several.GetValueCount(), one.GetValueCount());
            EXPECT_EQ(several.GetResult(), one.GetResult());
            const std::string got = ResultBytes(several);
            EXPECT_EQ(got.size(), want.size());
            EXPECT_TRUE(got == want);
            // A key at a time afterwards goes on from the same counts.
            if (c.fields == 1) {
                SummaryFunction again;
                run(1, again);
                EXPECT_EQ(several.AddValue(3, 1'800'000'000), again.AddValue(3, 1'800'000'000));
                EXPECT_TRUE(ResultBytes(several) == ResultBytes(again));
            }
        }
    }
}

// Lines prepared in batches (CaptureBatch, then BeginBatch and AddPrepared on
// the writer) against the same lines given to AddEvent and WriteRecord one by
// one: every file of the two streams must be byte-identical, and so must the
// slots' statistics. Seeded random lines cover every field kind, values
// repeated within and across batches, texts beyond the dictionaries' longest,
// more texts than the first index holds, same-second repeats, times that step
// back or are 0, fewer values than fields, lines prepared but never given to
// the writer (a condition failed), and dictionaries whose growth fails for a
// while.

#include "console/results/CaptureBatch.h"
#include "console/results/CaptureSet.h"

#include "CaptureTestSupport.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <map>
#include <random>
#include <tuple>

using namespace capture_test;

namespace {

std::filesystem::path SlotBase(const std::filesystem::path& tmp, const CaptureStream& s, int slot)
{
    return tmp / ("VF" + std::to_string(s.RunSerial()) + "-" + std::to_string(s.StreamNumber()) + "_" +
                  std::to_string(slot));
}

// The slots whose dictionary index is full, or has room for fewer than `room`
// more entries: an insertion when it is full grows it.
std::vector<int32_t> FullSlots(CaptureStream& s, uint32_t room = 0)
{
    std::vector<int32_t> full;
    for (int32_t k = 1; k <= s.FieldCount(); ++k) {
        if (const StringDictionary* d = s.Slot(k)->Strings();
            d && (uint64_t(d->IdCount() + 1) + room) * 8 >= d->IndexSize())
            full.push_back(k);
        if (const NumberDictionary* d = s.Slot(k)->Numbers();
            d && (uint64_t(d->IdCount() + 1) + room) * 8 >= d->IndexSize())
            full.push_back(k);
    }
    return full;
}

void FailGrowth(CaptureStream& s, int32_t k, bool fail)
{
    if (StringDictionary* d = s.Slot(k)->Strings())
        d->SimulateGrowthFailure(fail);
    if (NumberDictionary* d = s.Slot(k)->Numbers())
        d->SimulateGrowthFailure(fail);
}

// Eight fields of every kind, and two streams over them in one run: one
// given lines one by one, the other the same lines another way.
const std::vector<int32_t> kMixedFormats = {FF_VARIABLE_STRING, FF_DECIMAL,   FF_IPV4,         FF_VARIABLE_STRING,
                                            FF_HEXADECIMAL,     FF_TIMESTAMP, FF_FIXED_STRING, FF_IPV4};

std::vector<FieldSpec> MixedSpecs()
{
    std::vector<FieldSpec> specs;
    for (size_t i = 0; i < kMixedFormats.size(); ++i)
        specs.push_back(FieldSpec{"f" + std::to_string(i), kMixedFormats[i], 0});
    return specs;
}

struct TwoStreams {
    ScratchFolder folder;
    CaptureSet set;
    TestFormat format;
    CaptureStream* one = nullptr;
    CaptureStream* other = nullptr;
    explicit TwoStreams(bool graphs, const std::vector<FieldSpec>& specs = MixedSpecs()) : format(specs)
    {
        set.SetResultFolder(folder.path());
        set.Start("Filter Result - 1");
        one = set.AddStream(format.get(), graphs);
        other = set.AddStream(format.get(), graphs);
    }
    // Both streams made, and the layout the splitters prepare lines of for the other one.
    bool Ready() const { return one && other && other->PreparedLayout(); }
};

// Lines prepared in `batch`, given to `one` line by line and to `whole` as
// the batch, each with `count` values and the next line number.
void GiveBoth(CaptureStream& one, CaptureStream& whole, const CaptureBatch& batch, const std::vector<TestLine>& kept,
              int32_t count, int32_t& lineNumber)
{
    whole.BeginBatch(batch);
    std::vector<CaptureStream::PreparedLine> given;
    for (size_t n = 0; n < kept.size(); ++n) {
        ++lineNumber;
        one.AddEvent(kept[n].get(), count);
        one.WriteRecord(lineNumber, kept[n].get(), count);
        given.push_back(CaptureStream::MakePreparedLine(static_cast<uint32_t>(n), kept[n].get()->event.eventTime, lineNumber));
    }
    whole.AddPreparedLines(batch, given.data(), given.size(), true);
}

// The slot statistics and last values of slots 0 .. `fields` of two streams.
void ExpectSameSlots(CaptureStream& a, CaptureStream& b, int32_t fields)
{
    for (int32_t k = 0; k <= fields; ++k) {
        SCOPED_TRACE("slot " + std::to_string(k));
        const auto x = a.Slot(k)->Statistics();
        const auto y = b.Slot(k)->Statistics();
        EXPECT_EQ(x.valueCount, y.valueCount);
        EXPECT_EQ(x.lowestValue, y.lowestValue);
        EXPECT_EQ(x.lowestTime, y.lowestTime);
        EXPECT_EQ(x.highestValue, y.highestValue);
        EXPECT_EQ(x.highestTime, y.highestTime);
        EXPECT_EQ(a.Slot(k)->lastValue, b.Slot(k)->lastValue);
    }
}

// Every dictionary and graph file of slots 0 .. `fields` of the two streams
// (closed), byte for byte; how many files were compared.
int ExpectSameSlotFiles(TwoStreams& s, int32_t fields)
{
    int compared = 0;
    for (int32_t k = 0; k <= fields; ++k) {
        for (const char* ext : {".idx", ".str", ".grf"}) {
            const auto a = SlotBase(s.folder.tmp(), *s.one, k).string() + ext;
            const auto p = SlotBase(s.folder.tmp(), *s.other, k).string() + ext;
            EXPECT_EQ(std::filesystem::exists(a), std::filesystem::exists(p)) << a;
            if (!std::filesystem::exists(a) || !std::filesystem::exists(p))
                continue;
            EXPECT_TRUE(ReadBytes(a) == ReadBytes(p)) << "slot " << k << ext << " differs";
            ++compared;
        }
    }
    return compared;
}

// The two streams' slot statistics and last values, then (once closed) their
// capture files and every dictionary and graph file, byte for byte.
void ExpectSameStreams(TwoStreams& s, bool graphs)
{
    const auto fields = static_cast<int32_t>(kMixedFormats.size());
    ExpectSameSlots(*s.one, *s.other, fields);
    EXPECT_GT(s.one->Slot(4)->Strings()->IndexSize(), 65536u);   // the index grew
    s.set.CloseFiles();

    const auto records = ReadBytes(s.one->CapturePath());
    EXPECT_GT(records.size(), 100000u);
    EXPECT_TRUE(records == ReadBytes(s.other->CapturePath())) << "capture files differ";
    EXPECT_EQ(ExpectSameSlotFiles(s, fields), graphs ? 6 + 7 : 6);   // texts: .idx and .str; addresses: .idx
}

class PreparedAgainstOneByOne : public ::testing::TestWithParam<std::tuple<unsigned, bool>> {};

TEST_P(PreparedAgainstOneByOne, FilesAndStatisticsAreIdentical)
{
    const auto [seed, graphs] = GetParam();
    std::mt19937 rng(seed);
    auto pct = [&] { return static_cast<int>(rng() % 100); };

    TwoStreams s(graphs);
    ASSERT_TRUE(s.Ready());
    CaptureStream* const one = s.one;
    CaptureStream* const prepared = s.other;
    const auto layout = prepared->PreparedLayout();
    const std::vector<int32_t>& formats = kMixedFormats;
    const auto fields = static_cast<int32_t>(formats.size());

    const std::string longPrefix(300, 'L');
    int32_t now = 1'700'000'000;
    int32_t lineNumber = 0;
    CaptureBatch batch;
    std::vector<int32_t> failUntil(static_cast<size_t>(fields) + 1, 0);
    int failures = 0;
    for (int b = 0; b < 60; ++b) {
        // A batch of lines; some fail a condition and never reach the writer.
        const int lines = 1 + static_cast<int>(rng() % (b % 5 == 0 ? 3000 : 600));
        std::vector<TestLine> kept;
        kept.reserve(static_cast<size_t>(lines));
        std::vector<std::pair<uint32_t, int32_t>> given;   // prepared index, count
        batch.Begin(layout);
        for (int n = 0; n < lines; ++n) {
            if (pct() < 55)
                ++now;
            const int32_t t = pct() < 3 ? now - 40 - pct() : (pct() < 1 ? 0 : now);
            kept.emplace_back(t);
            TestLine& line = kept.back();
            for (int32_t i = 0; i < fields; ++i) {
                if (pct() < 7) {
                    line.empty(i);
                    continue;
                }
                switch (formats[static_cast<size_t>(i)]) {
                case FF_VARIABLE_STRING: {
                    // Few values, or many (past the first 8,191 ids), or long ones cut alike.
                    const int kind = pct();
                    if (kind < 35)
                        line.text(i, "host-" + std::to_string(pct() % 6));
                    else if (kind < 92)
                        line.text(i, "user-" + std::to_string(rng() % 50000));
                    else
                        line.text(i, longPrefix + std::to_string(pct() % 3));
                    break;
                }
                case FF_IPV4:
                    line.number(i, pct() < 40  ? 0x0A000000 + pct()
                                   : pct() < 5 ? 0
                                               : static_cast<int32_t>(rng() % 20000));
                    break;
                default:
                    line.number(i, pct() < 30 ? static_cast<int32_t>(rng()) : pct() % 4);
                    break;
                }
            }
            if (pct() < 2) {   // a found text without its bytes counts as empty
                FieldValue& v = const_cast<ParsedLine*>(line.get())->values[0];
                v.text = nullptr;
                v.length = 3;
            }
            const int32_t count = pct() < 10 ? static_cast<int32_t>(1 + rng() % static_cast<uint32_t>(fields)) : fields;
            const uint32_t index = batch.Add(*line.get(), count);
            if (pct() < 80)
                given.emplace_back(index, count);
            else
                given.emplace_back(UINT32_MAX, count);
        }
        // The writer's side, line by line for one stream and prepared for the other.
        prepared->BeginBatch(batch);
        for (size_t n = 0; n < kept.size(); ++n) {
            ++lineNumber;
            // A full index that cannot grow, for a while: known values and
            // new ones alike are refused.
            for (const int32_t k : FullSlots(*one)) {
                if (failUntil[static_cast<size_t>(k)] == 0) {
                    failUntil[static_cast<size_t>(k)] = lineNumber + 400;
                    FailGrowth(*one, k, true);
                    FailGrowth(*prepared, k, true);
                    ++failures;
                }
            }
            for (int32_t k = 1; k <= fields; ++k) {
                if (failUntil[static_cast<size_t>(k)] == lineNumber) {
                    FailGrowth(*one, k, false);
                    FailGrowth(*prepared, k, false);
                }
            }
            const auto [index, count] = given[n];
            if (index == UINT32_MAX)
                continue;
            const ParsedLine* line = kept[n].get();
            const bool record = n % 7 != 3;   // a graph-only capture writes no records
            one->AddEvent(line, count);
            if (record)
                one->WriteRecord(lineNumber, line, count);
            prepared->AddPrepared(batch, index, static_cast<int32_t>(line->event.eventTime), lineNumber, record);
        }
    }
    EXPECT_GE(failures, 2);   // a text and an address index were full
    ExpectSameStreams(s, graphs);
}

INSTANTIATE_TEST_SUITE_P(Seeds, PreparedAgainstOneByOne,
                         ::testing::Combine(::testing::Values(3u, 41u, 20260101u), ::testing::Bool()));

// Whole batches given at once (AddPreparedLines) against the same lines one
// by one: the same files and statistics, whether a batch is taken a value at
// a time or line by line (lines held back, a time of 0, graphs, an index about
// to grow or unable to grow, no records), and with graphs whether the fields
// go side by side on helper threads or one after the other.
class BatchesAgainstOneByOne : public ::testing::TestWithParam<std::tuple<unsigned, bool>> {};

TEST_P(BatchesAgainstOneByOne, FilesAndStatisticsAreIdentical)
{
    const auto [seed, graphs] = GetParam();
    std::mt19937 rng(seed);
    auto pct = [&] { return static_cast<int>(rng() % 100); };

    TwoStreams s(graphs);
    ASSERT_TRUE(s.Ready());
    CaptureStream* const one = s.one;
    CaptureStream* const whole = s.other;
    // With graphs, the fields' points on helper threads, or all on this one.
    whole->SetGraphHelpers(seed == 1234u ? 0 : 3);
    const auto layout = whole->PreparedLayout();
    const std::vector<int32_t>& formats = kMixedFormats;
    const auto fields = static_cast<int32_t>(formats.size());

    int32_t now = 1'700'000'000;
    int32_t lineNumber = 0;
    CaptureBatch batch;
    std::vector<int> failing(static_cast<size_t>(fields) + 1, 0);   // batches left with growth refused
    int failures = 0;
    for (int b = 0; b < 80; ++b) {
        // At a batch's start only: an index about to fill refuses to grow for two batches.
        for (const int32_t k : FullSlots(*one, 1500)) {
            if (failing[static_cast<size_t>(k)] == 0) {
                failing[static_cast<size_t>(k)] = 3;
                FailGrowth(*one, k, true);
                FailGrowth(*whole, k, true);
                ++failures;
            }
        }
        for (int32_t k = 1; k <= fields; ++k) {
            if (failing[static_cast<size_t>(k)] > 0 && --failing[static_cast<size_t>(k)] == 0) {
                FailGrowth(*one, k, false);
                FailGrowth(*whole, k, false);
            }
        }
        const int lines = 1 + static_cast<int>(rng() % (b % 4 == 0 ? 4000 : 700));
        const bool holdBack = pct() < 15;   // some lines prepared but not given
        const bool timeZero = pct() < 10;   // some lines without a time
        const bool record = pct() < 85;
        std::vector<TestLine> kept;
        kept.reserve(static_cast<size_t>(lines));
        std::vector<int32_t> counts;
        batch.Begin(layout);
        for (int n = 0; n < lines; ++n) {
            if (pct() < 55)
                ++now;
            const int32_t t = timeZero && pct() < 5 ? 0 : pct() < 3 ? now - 40 - pct() : now;
            kept.emplace_back(t);
            TestLine& line = kept.back();
            for (int32_t i = 0; i < fields; ++i) {
                if (pct() < 7) {
                    line.empty(i);
                    continue;
                }
                switch (formats[static_cast<size_t>(i)]) {
                case FF_VARIABLE_STRING:
                    if (pct() < 40)
                        line.text(i, "host-" + std::to_string(pct() % 6));
                    else
                        line.text(i, "user-" + std::to_string(rng() % 40000) + (pct() < 5 ? std::string(300, 'L') : ""));
                    break;
                case FF_IPV4:
                    line.number(i, pct() < 40 ? 0x0A000000 + pct() : pct() < 5 ? 0 : static_cast<int32_t>(rng() % 30000));
                    break;
                default:
                    line.number(i, pct() < 30 ? static_cast<int32_t>(rng()) : pct() % 4);
                    break;
                }
            }
            if (pct() < 2) {   // a found text without its bytes counts as empty
                FieldValue& v = const_cast<ParsedLine*>(line.get())->values[3];
                v.text = nullptr;
                v.length = 3;
            }
            counts.push_back(pct() < 10 ? static_cast<int32_t>(1 + rng() % static_cast<uint32_t>(fields)) : fields);
            batch.Add(*line.get(), counts.back());
        }
        std::vector<CaptureStream::PreparedLine> given;
        whole->BeginBatch(batch);
        for (size_t n = 0; n < kept.size(); ++n) {
            ++lineNumber;
            if (holdBack && pct() < 20)
                continue;
            const ParsedLine* line = kept[n].get();
            one->AddEvent(line, counts[n]);
            if (record)
                one->WriteRecord(lineNumber, line, counts[n]);
            given.push_back(CaptureStream::MakePreparedLine(static_cast<uint32_t>(n), line->event.eventTime, lineNumber));
        }
        whole->AddPreparedLines(batch, given.data(), given.size(), record);
    }
    EXPECT_GE(failures, 2);
    ExpectSameStreams(s, graphs);
}

INSTANTIATE_TEST_SUITE_P(Seeds, BatchesAgainstOneByOne,
                         ::testing::Combine(::testing::Values(7u, 1234u, 20261214u), ::testing::Bool()));

// A batch that fills a text index exactly while its growth is refused: the
// values after the filling one are refused too (not counted, the record keeps
// the slot's last id), as they are line by line.
TEST(CaptureBatch, ABatchThatFillsAnIndexThatCannotGrowGoesLineByLine)
{
    TwoStreams s(false, {FieldSpec{"host", FF_VARIABLE_STRING, 0}});
    ASSERT_TRUE(s.Ready());
    CaptureStream* const one = s.one;
    CaptureStream* const whole = s.other;
    const auto layout = whole->PreparedLayout();
    const uint32_t capacity = static_cast<uint32_t>(one->Slot(1)->Strings()->IndexSize() / 8);

    CaptureBatch batch;
    int32_t lineNumber = 0;
    auto give = [&](const std::vector<std::string>& texts) {
        std::vector<TestLine> kept;
        kept.reserve(texts.size());
        batch.Begin(layout);
        for (const std::string& text : texts) {
            kept.emplace_back(1'700'000'000 + static_cast<int32_t>(kept.size()));
            kept.back().text(0, text);
            batch.Add(*kept.back().get(), 1);
        }
        GiveBoth(*one, *whole, batch, kept, 1, lineNumber);
    };
    std::vector<std::string> first;
    for (uint32_t i = 0; i + 2 < capacity; ++i)   // ids 1 .. capacity - 2 (entry 0 is the index's own)
        first.push_back("t" + std::to_string(i));
    give(first);
    for (CaptureStream* s : {one, whole})
        s->Slot(1)->Strings()->SimulateGrowthFailure(true);
    give({"new-1", "new-1"});   // the first fills the index, the second is refused
    give({"t5", "new-1", "new-2", "t7"});
    EXPECT_EQ(one->Slot(1)->Strings()->IdCount(), static_cast<int32_t>(capacity) - 1);   // full
    EXPECT_EQ(one->Slot(1)->ValueCount(), whole->Slot(1)->ValueCount());
    EXPECT_EQ(one->Slot(1)->ValueCount(), capacity - 2 + 1);   // "new-1" once; the rest refused
    s.set.CloseFiles();
    EXPECT_TRUE(ReadBytes(one->CapturePath()) == ReadBytes(whole->CapturePath()));
}

// Numbers and addresses of a batch taken whole come counted from the batch:
// a bound reached again on later lines keeps the time of the line that first
// reached it, empty values count for nothing and leave the last value alone,
// and an address counts once per line it is on. Few distinct values, so that
// bounds repeat within and across batches.
TEST(CaptureBatch, RepeatedBoundsAndValuesCountAsLineByLine)
{
    TwoStreams s(false, {{"n", FF_DECIMAL}, {"ip", FF_IPV4}, {"h", FF_HEXADECIMAL}, {"host", FF_VARIABLE_STRING}});
    ASSERT_TRUE(s.Ready());
    CaptureStream* const one = s.one;
    CaptureStream* const whole = s.other;
    const auto layout = whole->PreparedLayout();

    std::mt19937 rng(36);
    int32_t now = 1'700'000'000;
    int32_t lineNumber = 0;
    CaptureBatch batch;
    for (int b = 0; b < 12; ++b) {
        std::vector<TestLine> kept;
        kept.reserve(64);
        batch.Begin(layout);
        // The last batches have no numbers at all: the last values stay.
        const bool numbers = b < 10;
        for (int n = 0; n < 64; ++n) {
            kept.emplace_back(++now);
            TestLine& line = kept.back();
            if (numbers && rng() % 5 != 0)
                line.number(0, static_cast<int32_t>(5 + rng() % 3));
            else
                line.empty(0);
            if (rng() % 4 != 0)
                line.number(1, static_cast<int32_t>(0x0A000001 + rng() % 4));
            else
                line.empty(1);
            if (numbers)
                line.number(2, static_cast<int32_t>(rng() % 2));
            else
                line.empty(2);
            line.text(3, "host-" + std::to_string(rng() % 3));
            batch.Add(*line.get(), 4);
        }
        GiveBoth(*one, *whole, batch, kept, 4, lineNumber);
        SCOPED_TRACE("batch " + std::to_string(b));
        ExpectSameSlots(*one, *whole, 4);
    }
    s.set.CloseFiles();
    EXPECT_TRUE(ReadBytes(one->CapturePath()) == ReadBytes(whole->CapturePath()));
}

// With graphs, a value that repeats the slot's last one in the same second
// is not counted. An address is looked up only where it is counted, so one
// skipped that way at a batch's start (here the address 0 at time 0, the
// slot's state before any line) must not take its id ahead of the addresses
// met before its next line.
TEST(CaptureBatch, WithGraphsAnAddressSkippedAtABatchStartIsLookedUpWhereItIsCounted)
{
    TwoStreams s(true, {{"ip", FF_IPV4}, {"host", FF_VARIABLE_STRING}});
    ASSERT_TRUE(s.Ready());
    CaptureStream* const one = s.one;
    CaptureStream* const whole = s.other;
    const auto layout = whole->PreparedLayout();

    struct Line {
        int32_t t;
        int32_t ip;
        const char* host;
    };
    CaptureBatch batch;
    int32_t lineNumber = 0;
    auto give = [&](const std::vector<Line>& lines) {
        std::vector<TestLine> kept;
        kept.reserve(lines.size());
        batch.Begin(layout);
        for (const Line& l : lines) {
            kept.emplace_back(l.t);
            kept.back().number(0, l.ip).text(1, l.host);
            batch.Add(*kept.back().get(), 2);
        }
        GiveBoth(*one, *whole, batch, kept, 2, lineNumber);
    };
    const int32_t t = 1'700'000'000;
    give({{0, 0, "a"}, {0, 7, "b"}, {0, 0, "a"}, {t, 9, "b"}, {t, 9, "c"}});
    // The next batch starts with the last address in the same second, then more of them.
    give({{t, 9, "c"}, {t, 8, "a"}, {t + 1, 9, "d"}, {t + 1, 0, "d"}, {t + 2, 11, "a"}});
    give({{t + 3, 12, "e"}, {t + 3, 12, "e"}, {t + 3, 7, "b"}, {t + 4, 13, "f"}});
    ExpectSameSlots(*one, *whole, 2);
    EXPECT_EQ(one->Slot(1)->Numbers()->IdCount(), 7);   // 0, 7, 8, 9, 11, 12, 13
    s.set.CloseFiles();
    EXPECT_TRUE(ReadBytes(one->CapturePath()) == ReadBytes(whole->CapturePath()));
    EXPECT_EQ(ExpectSameSlotFiles(s, 2), 1 + 2 + 3);   // the events' graph; the address's index and graph; the text's index, texts and graph
}

TEST(CaptureBatch, StreamsWithMultiValuedFieldsAreNotPrepared)
{
    ScratchFolder folder;
    CaptureSet set;
    set.SetResultFolder(folder.path());
    set.Start("Filter Result - 1");
    TestFormat f({{"tags", FF_VARIABLE_STRING, ','}, {"host", FF_VARIABLE_STRING}});
    CaptureStream* s = set.AddStream(f.get(), false);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->PreparedLayout(), nullptr);
    TestFormat g({{"host", FF_VARIABLE_STRING}, {"ip", FF_IPV4}, {"n", FF_DECIMAL}, {"when", FF_TIMESTAMP}});
    CaptureStream* t = set.AddStream(g.get(), false);
    ASSERT_NE(t, nullptr);
    const auto layout = t->PreparedLayout();
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->kinds, (std::vector<uint8_t>{CaptureLayout::kText, CaptureLayout::kAddress,
                                                   CaptureLayout::kNumber, CaptureLayout::kPlain}));
    EXPECT_EQ(layout->empty, (std::vector<int32_t>{0, 0, -1, -1}));
}

} // namespace

namespace {

// Texts a batch tells apart: every text of one to twenty bytes over two
// letters, a few times each in shuffled order, gets one batch id per distinct
// text (first appearance first), whatever bytes it shares with others. With
// `inOneBuffer`, the texts lie one after the other in one buffer, as a
// splitter's batch holds them, each followed by more of the same letters
// (the last at the buffer's very end), and the batch may read the buffer to
// its end.
void ExpectEveryDistinctTextGetsItsOwnId(bool inOneBuffer)
{
    ScratchFolder folder;
    CaptureSet set;
    set.SetResultFolder(folder.path());
    set.Start("Filter Result - 1");
    TestFormat f({FieldSpec{"text", FF_VARIABLE_STRING, 0}});
    CaptureStream* stream = set.AddStream(f.get(), false);
    ASSERT_NE(stream, nullptr);
    const auto layout = stream->PreparedLayout();
    ASSERT_NE(layout, nullptr);

    std::vector<std::string> texts;
    for (size_t length = 1; length <= 20; ++length) {
        // Those differing in one byte only (first, middle, last), and two
        // letters alternating.
        for (size_t at : {size_t{0}, length / 2, length - 1}) {
            std::string t(length, 'a');
            t[at] = 'b';
            texts.push_back(t);
        }
        texts.emplace_back(length, 'a');
        std::string alternating;
        for (size_t i = 0; i < length; ++i)
            alternating += i % 2 == 0 ? 'a' : 'b';
        texts.push_back(alternating);
    }
    texts.push_back(std::string(300, 'a') + "x");   // longer than a dictionary text: still apart
    texts.push_back(std::string(300, 'a') + "y");
    texts.push_back("ab\x1b" "ab");   // a control byte that cuts the text, short and long
    texts.push_back(std::string(30, 'b') + "\x07" "ab");
    std::vector<std::string> lines;
    for (int round = 0; round < 3; ++round)
        lines.insert(lines.end(), texts.begin(), texts.end());
    std::shuffle(lines.begin(), lines.end(), std::mt19937(5));

    std::string buffer;
    std::vector<size_t> at;   // of each line's text in the buffer
    std::mt19937 rng(8);
    for (size_t i = 0; i < lines.size(); ++i) {
        at.push_back(buffer.size());
        buffer += lines[i];
        for (uint32_t k = i + 1 < lines.size() ? 1 + rng() % 20 : 0; k > 0; --k)
            buffer += rng() % 2 == 0 ? 'a' : 'b';
    }

    CaptureBatch batch;
    batch.Begin(layout);
    std::map<std::string, int32_t> model;   // text as the dictionary keeps it: its batch id
    std::vector<TestLine> kept;
    kept.reserve(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& text = lines[i];
        kept.emplace_back(1);
        kept.back().text(0, text);
        uint32_t index;
        if (inOneBuffer) {
            const_cast<ParsedLine*>(kept.back().get())->values[0].text = buffer.data() + at[i];
            index = batch.Add(*kept.back().get(), 1, buffer.data() + buffer.size());
        } else {
            index = batch.Add(*kept.back().get(), 1);
        }
        // A text longer than the dictionary keeps is taken whole (the dictionary cuts it, marks it and
        // keeps a digest of all of it).
        const std::string& key = text;
        const auto [it, added] = model.emplace(key, static_cast<int32_t>(model.size()) + 1);
        ASSERT_EQ(batch.Ids(index)[0], it->second) << text;
    }
    const int32_t table = layout->table[0];
    ASSERT_EQ(batch.TableSize(table), model.size());
    for (const auto& [key, id] : model) {
        const CaptureBatch::Text& t = batch.TextOf(table, static_cast<uint32_t>(id));
        EXPECT_EQ(std::string(t.text, static_cast<size_t>(t.length)), key);
        EXPECT_EQ(t.hash, StringDictionary::TextHash(key.data(), static_cast<int32_t>(key.size())));
        EXPECT_EQ(t.whole, StringDictionary::HashText(key.data(), static_cast<int32_t>(key.size())).whole);
    }
}

} // namespace

TEST(CaptureBatch, EveryDistinctTextGetsItsOwnId)
{
    ExpectEveryDistinctTextGetsItsOwnId(false);
}

TEST(CaptureBatch, EveryDistinctTextInOneBufferGetsItsOwnId)
{
    ExpectEveryDistinctTextGetsItsOwnId(true);
}

// A capture file that cannot be written further (the file size limit reached)
// stops alike for lines prepared and lines given one by one: both streams say
// so, and both files hold the same records.
TEST(CaptureBatch, AFailedWriteStopsPreparedRecordsAsItStopsOthers)
{
    TwoStreams s(false, {FieldSpec{"host", FF_VARIABLE_STRING, 0}, FieldSpec{"port", FF_DECIMAL, 0}});
    ASSERT_TRUE(s.Ready());
    CaptureStream* const one = s.one;
    CaptureStream* const prepared = s.other;
    const auto layout = prepared->PreparedLayout();

    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 150 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    CaptureBatch batch;
    int32_t lineNumber = 0;
    for (int b = 0; b < 20; ++b) {
        std::vector<TestLine> kept;
        kept.reserve(1000);
        batch.Begin(layout);
        std::vector<uint32_t> indexes;
        for (int n = 0; n < 1000; ++n) {
            kept.emplace_back(1'700'000'000 + b);
            kept.back().text(0, "host-" + std::to_string(n % 9)).number(1, n);
            indexes.push_back(batch.Add(*kept.back().get(), 2));
        }
        prepared->BeginBatch(batch);
        for (int n = 0; n < 1000; ++n) {
            ++lineNumber;
            one->AddEvent(kept[static_cast<size_t>(n)].get(), 2);
            one->WriteRecord(lineNumber, kept[static_cast<size_t>(n)].get(), 2);
            prepared->AddPrepared(batch, indexes[static_cast<size_t>(n)], 1'700'000'000 + b, lineNumber, true);
        }
    }
    s.set.CloseFiles();
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &old), 0);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_TRUE(one->HasWriteError());
    EXPECT_TRUE(prepared->HasWriteError());
    const auto records = ReadBytes(one->CapturePath());
    EXPECT_GT(records.size(), 100u * 1024u);
    EXPECT_LE(records.size(), 150u * 1024u);
    EXPECT_TRUE(records == ReadBytes(prepared->CapturePath()));
}

// A prepared line starts from each field's empty word and no id, and the
// lines' words and ids keep their places as their room grows: layouts of
// several field counts (the apply's ten among them) write the records that
// lines given one by one write, with lines of fewer values than fields and
// fields left empty.
TEST(CaptureBatch, EveryFieldCountStartsFromTheEmptyWords)
{
    const int32_t kinds[] = {FF_TIMESTAMP, FF_VARIABLE_STRING, FF_DECIMAL, FF_IPV4, FF_FIXED_STRING,
                             FF_VARIABLE_STRING, FF_HEXADECIMAL, FF_IPV4, FF_DECIMAL, FF_VARIABLE_STRING,
                             FF_DECIMAL};
    for (const int32_t fields : {1, 3, 4, 5, 8, 10, 11}) {
        SCOPED_TRACE(std::to_string(fields) + " fields");
        std::vector<FieldSpec> specs;
        for (int32_t i = 0; i < fields; ++i)
            specs.push_back(FieldSpec{"f" + std::to_string(i), kinds[i], 0});
        TwoStreams s(false, specs);
        ASSERT_TRUE(s.Ready());
        const auto layout = s.other->PreparedLayout();
        std::mt19937 rng(static_cast<unsigned>(fields));
        int32_t lineNumber = 0;
        CaptureBatch batch;
        for (int b = 0; b < 3; ++b) {
            std::vector<TestLine> kept;
            std::vector<int32_t> counts;
            kept.reserve(200);
            batch.Begin(layout);
            for (int n = 0; n < 200; ++n) {
                kept.emplace_back(1'700'000'000 + n);
                TestLine& line = kept.back();
                for (int32_t i = 0; i < fields; ++i) {
                    if (rng() % 6 == 0)
                        line.empty(i);
                    else if (kinds[i] == FF_VARIABLE_STRING)
                        line.text(i, "t" + std::to_string(rng() % 9));
                    else
                        line.number(i, static_cast<int32_t>(rng() % 1000));
                }
                counts.push_back(rng() % 3 == 0 ? static_cast<int32_t>(1 + rng() % static_cast<uint32_t>(fields))
                                                : fields);
                batch.Add(*line.get(), counts.back());
            }
            std::vector<CaptureStream::PreparedLine> given;
            s.other->BeginBatch(batch);
            for (size_t n = 0; n < kept.size(); ++n) {
                ++lineNumber;
                s.one->AddEvent(kept[n].get(), counts[n]);
                s.one->WriteRecord(lineNumber, kept[n].get(), counts[n]);
                given.push_back(
                    CaptureStream::MakePreparedLine(static_cast<uint32_t>(n), kept[n].get()->event.eventTime, lineNumber));
            }
            s.other->AddPreparedLines(batch, given.data(), given.size(), true);
        }
        s.set.CloseFiles();
        const auto records = ReadBytes(s.one->CapturePath());
        EXPECT_GT(records.size(), 600u * 8u);
        EXPECT_TRUE(records == ReadBytes(s.other->CapturePath()));
    }
}

// A Decimal or Hexadecimal value past 32 bits gets no point in its graph (its word would
// chart as the word's value); the value a word holds does, also right after one past it of
// the same word in the same second. Given line by line, prepared one line at a time, and a
// whole batch at once: each graph holds the points written here.
TEST(CaptureBatch, ValuesPastTheirWordGetNoGraphPoint)
{
    struct Given {
        int32_t t;
        const char* decimal;   // as the log holds it
        int32_t decimalValue;  // as the split holds it
        const char* hex;
        int32_t hexValue;
    };
    const std::vector<Given> lines = {
        {98, "3000000000", INT32_MAX, "1ffffffff", -1},
        {100, "5", 5, "ff", 0xff},
        {100, "-5000000000", INT32_MIN, "100000000", -1},
        {100, "-2147483648", INT32_MIN, "ffffffff", -1},
        {101, "-9000000000", INT32_MIN, "fffffffff", -1},
        {101, "-1", -1, "0", 0},
        {99, "4000000000", INT32_MAX, "7", 7},   // a late line
        {102, "2147483647", INT32_MAX, "FFFFFFFF", -1},
    };
    using Points = std::vector<std::pair<int32_t, int32_t>>;
    const Points decimalPoints = {{100, 5}, {100, INT32_MIN}, {101, -1}, {102, INT32_MAX}};
    const Points hexPoints = {{99, 7}, {100, 0xff}, {100, -1}, {101, 0}, {102, -1}};

    ScratchFolder folder;
    CaptureSet set;
    TestFormat format({FieldSpec{"Bytes", FF_DECIMAL, 0}, FieldSpec{"Code", FF_HEXADECIMAL, 0}});
    set.SetResultFolder(folder.path());
    set.Start("Filter Result - 1");
    CaptureStream* const one = set.AddStream(format.get(), true);
    CaptureStream* const prepared = set.AddStream(format.get(), true);
    CaptureStream* const whole = set.AddStream(format.get(), true);
    ASSERT_TRUE(one && prepared && whole && prepared->PreparedLayout() && whole->PreparedLayout());
    whole->SetGraphHelpers(0);

    std::vector<TestLine> kept;
    kept.reserve(lines.size());
    for (const Given& g : lines) {
        kept.emplace_back(g.t);
        TestLine& line = kept.back();
        line.text(0, g.decimal).text(1, g.hex);
        ParsedLine& parsed = *const_cast<ParsedLine*>(line.get());
        parsed.values[0].format = FF_DECIMAL;
        parsed.values[0].value = g.decimalValue;
        parsed.values[1].format = FF_HEXADECIMAL;
        parsed.values[1].value = g.hexValue;
    }
    CaptureBatch forPrepared, forWhole;
    forPrepared.Begin(prepared->PreparedLayout());
    forWhole.Begin(whole->PreparedLayout());
    for (const TestLine& line : kept) {
        forPrepared.Add(*line.get(), 2);
        forWhole.Add(*line.get(), 2);
    }
    prepared->BeginBatch(forPrepared);
    whole->BeginBatch(forWhole);
    std::vector<CaptureStream::PreparedLine> given;
    for (size_t n = 0; n < kept.size(); ++n) {
        const int32_t lineNumber = static_cast<int32_t>(n) + 1;
        one->AddEvent(kept[n].get(), 2);
        one->WriteRecord(lineNumber, kept[n].get(), 2);
        prepared->AddPrepared(forPrepared, static_cast<uint32_t>(n), lines[n].t, lineNumber, true);
        given.push_back(CaptureStream::MakePreparedLine(static_cast<uint32_t>(n), lines[n].t, lineNumber));
    }
    whole->AddPreparedLines(forWhole, given.data(), given.size(), true);

    for (CaptureStream* s : {one, prepared, whole}) {
        SCOPED_TRACE(s == one ? "line by line" : s == prepared ? "prepared" : "whole batch");
        ASSERT_TRUE(s->SyncFiles());
        for (int32_t slot = 1; slot <= 2; ++slot) {
            const std::vector<uint8_t> bytes = ReadBytes(s->SlotGraphPath(slot));
            Points points;
            for (size_t at = 0; at + 8 <= bytes.size() && Word(bytes, at) != -1; at += 8)
                points.emplace_back(Word(bytes, at), Word(bytes, at + 4));
            EXPECT_EQ(points, slot == 1 ? decimalPoints : hexPoints) << "slot " << slot;
        }
        // Counted as when each value had its point: a word repeated in the same second once.
        // The lowest and highest values (as unsigned words) are values the graph holds.
        const CaptureSlotStatistics bytes = s->Slot(1)->Statistics(), code = s->Slot(2)->Statistics();
        EXPECT_EQ(bytes.valueCount, 7u);
        EXPECT_EQ(std::tuple(bytes.lowestValue, bytes.lowestTime, bytes.highestValue, bytes.highestTime),
                  std::tuple(5u, 100, 0xffffffffu, 101));
        EXPECT_EQ(code.valueCount, 7u);
        EXPECT_EQ(std::tuple(code.lowestValue, code.lowestTime, code.highestValue, code.highestTime),
                  std::tuple(0u, 101, 0xffffffffu, 100));
    }
    set.CloseFiles();
}

// Event times of 1970 to 2106 through the summaries: a capture's lines of
// 1999, 2037, 2039, 2040 and 2100 (and one whose time its word cannot hold)
// summarised from the capture and shown in the result grid. COUNT over
// "[Filter Event]" lists its keys in time order, each shown as the time it
// is; FIRST and LAST keep the events of their lines; MIN, MAX, TOPMAX and
// TOPMIN over a number of those lines show their rows' events as their
// times; the functions of numbers do not take the event itself.

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include "ResultGridTestSupport.h"
#include "console/results/EventWord.h"
#include "console/results/SummaryFunction.h"
#include "console/results/SummaryRun.h"

using namespace summary_test;

namespace {

constexpr int32_t kDecimal = 1;
constexpr int32_t kEventType = 21;

int32_t EventOf(int year, int month, int day, int hour, int minute, int second)
{
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return CaptureEventWord(::timegm(&tm));
}

const int32_t k1999 = EventOf(1999, 6, 1, 12, 0, 0);
const int32_t k2037 = EventOf(2037, 12, 31, 23, 59, 59);
const int32_t k2039 = EventOf(2039, 3, 1, 8, 0, 0);
const int32_t k2040 = EventOf(2040, 2, 29, 10, 0, 0);
const int32_t k2100 = EventOf(2100, 7, 4, 0, 0, 0);
const int32_t kBeyond = EventOf(2200, 1, 1, 0, 0, 0);   // past what the word holds

constexpr const char* kShown1999 = "1999/06/01 12:00:00";
constexpr const char* kShown2037 = "2037/12/31 23:59:59";
constexpr const char* kShown2039 = "2039/03/01 08:00:00";
constexpr const char* kShown2040 = "2040/02/29 10:00:00";
constexpr const char* kShown2100 = "2100/07/04 00:00:00";
constexpr const char* kShownBeyond = "(out of range)";

TupleSpec Tuple(const std::string& function, int32_t column, std::vector<TypedValue> parameters = {})
{
    TupleSpec t(1);
    t.SetCaptureColumn(0, column);
    t.SetFieldIndex(0, column);
    t.SetFunctionName(function);
    t.SetParameters(parameters);
    return t;
}

std::unique_ptr<ResultSource> EventResult(const std::filesystem::path& folder, const TupleList& tuples)
{
    auto source = std::make_unique<ResultSource>();
    source->runSerial = 4;
    source->streamNumber = 1;
    source->fieldCount = 1;
    const std::pair<const char*, int32_t> slots[] = {{"[Filter Event]", kEventType}, {"size", kDecimal}};
    for (int32_t slot = 0; slot < 2; ++slot) {
        auto e = std::make_unique<ResultFieldEntry>();
        e->name = slots[slot].first;
        e->displayType = slots[slot].second;
        e->slot = slot;
        e->basePath = TemporaryResultPath(folder, 4, 1, slot, false, "");
        source->fields.push_back(std::move(e));
    }
    for (int32_t j = 0; j < tuples.GetCount(); ++j) {
        auto t = std::make_unique<ResultTupleEntry>();
        t->fieldIndexes = {tuples.GetTuple(j).GetFieldIndex(0)};
        t->functionName = tuples.GetTuple(j).GetFunctionName();
        t->parameters = tuples.GetTuple(j).GetParameters();
        t->OpenFile(TemporaryResultPath(folder, 4, 1, j, false, ".bin"));
        source->tuples.push_back(std::move(t));
    }
    return source;
}

using Cells = std::vector<std::vector<std::string>>;   // per row: key, result, First Event, Last Event

TEST(SummaryEventTimes, SummariesOfACaptureShowEventsPast2038AsTheTimesTheyAre)
{
    grid_test::PinUtc();
    ScratchDir dir;
    std::filesystem::create_directories(dir.path() / "tmp");
    // A log's lines in time order: the event and a size.
    const std::vector<CaptureRecord> lines = {
        {1, k1999, {50}}, {2, k2037, {10}}, {3, k2039, {70}}, {4, k2040, {30}},
        {5, k2040, {90}}, {6, k2100, {20}}, {7, kBeyond, {60}}};
    const std::string capture = (dir.path() / "tmp" / "VF4-1.bin").string();
    WriteAll(capture, CaptureBytes({kDecimal}, lines));

    struct Case {
        TupleSpec tuple;
        Cells rows;
    };
    const std::vector<TypedValue> three{TypedValue(3)};
    const Case cases[] = {
        // COUNT's keys in time order (not 2039 to 2100 before 1999), the key past what a word
        // holds last.
        {Tuple("COUNT", 0),
         {{kShown1999, "1", kShown1999, kShown1999},
          {kShown2037, "1", kShown2037, kShown2037},
          {kShown2039, "1", kShown2039, kShown2039},
          {kShown2040, "2", kShown2040, kShown2040},
          {kShown2100, "1", kShown2100, kShown2100},
          {kShownBeyond, "1", kShownBeyond, kShownBeyond}}},
        {Tuple("FIRST", 0, three),
         {{kShown1999, "1", kShown1999, kShown1999},
          {kShown2037, "1", kShown2037, kShown2037},
          {kShown2039, "1", kShown2039, kShown2039}}},
        {Tuple("LAST", 0, three),
         {{kShown2040, "1", kShown2040, kShown2040},
          {kShown2100, "1", kShown2100, kShown2100},
          {kShownBeyond, "1", kShownBeyond, kShownBeyond}}},
        // The number of values, the smallest or largest, and the event of its line.
        {Tuple("MIN", 1), {{"7", "10", kShown2037, kShown2037}}},
        {Tuple("MAX", 1), {{"7", "90", kShown2040, kShown2040}}},
        {Tuple("TOPMAX", 1, three),
         {{"90", "90", kShown2040, kShown2040},
          {"70", "70", kShown2039, kShown2039},
          {"60", "60", kShownBeyond, kShownBeyond}}},
        {Tuple("TOPMIN", 1, three),
         {{"10", "10", kShown2037, kShown2037},
          {"20", "20", kShown2100, kShown2100},
          {"30", "30", kShown2040, kShown2040}}},
    };
    SummaryRunRequest request;
    request.capturePath = capture;
    for (const Case& c : cases)
        request.tuples.AddTuple(c.tuple);
    ThreadWorker worker(MakeSummaryRunBody(request));
    ASSERT_TRUE(worker.Start());
    worker.Join();
    ASSERT_EQ(worker.State(), WorkerState::Done) << worker.ErrorText();

    ResultGrid grid(dir.path());
    grid.AddSource(EventResult(dir.path(), request.tuples));
    for (int32_t j = 0; j < static_cast<int32_t>(std::size(cases)); ++j) {
        SCOPED_TRACE(cases[j].tuple.GetFunctionName());
        grid.SetCurrentTuple(j);
        grid.Reload();
        Cells rows;
        for (int64_t r = 0; r < grid.RowCount(); ++r)
            rows.push_back({grid.GetCellText(r, 1), grid.GetCellText(r, 2), grid.GetCellText(r, 4),
                            grid.GetCellText(r, 5)});
        EXPECT_EQ(rows, cases[j].rows);
    }
}

// First and Last Event of a key are the first and last events the capture holds: a line
// dated 1969 (or past 2106, or without a date) of the same key is never shown in their place,
// whatever the order of the lines and however the records come; a key with no held event
// keeps what it has.
TEST(SummaryEventTimes, FirstAndLastEventAreEventsTheCaptureHolds)
{
    const int32_t k1969 = EventOf(1969, 12, 31, 20, 32, 28);   // out of range
    ASSERT_TRUE(EventWordOutOfRange(k1969));
    // (key, event) per line: key 7 has events of 1969, 2040, 1999 and a line without a date;
    // key 8 only one of 1969.
    const std::vector<std::pair<int32_t, int32_t>> lines = {
        {7, k1969}, {7, k2040}, {8, k1969}, {7, 0}, {7, k1999}, {7, kBeyond}};
    const std::vector<std::vector<int32_t>> expected = {{7, 5, k1999, k2040}, {8, 1, k1969, k1969}};
    std::string records;   // line, time, key
    for (size_t i = 0; i < lines.size(); ++i) {
        PutLE32(records, static_cast<int32_t>(i + 1));
        PutLE32(records, lines[i].second);
        PutLE32(records, lines[i].first);
    }
    const size_t offset = 8;
    for (const unsigned threads : {0u, 1u, 3u}) {
        SCOPED_TRACE(threads == 0 ? "one value at a time" : std::to_string(threads) + " threads");
        SummaryFunction count;
        ASSERT_TRUE(count.Setup("COUNT", kDecimal, {}, {}, true));
        if (threads == 0) {
            for (const auto& [key, event] : lines)
                count.AddValue(key, event);
        } else {
            count.AddRecords(records.data(), lines.size(), 12, 4, &offset, 1, threads);
        }
        std::FILE* file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        ASSERT_TRUE(count.WriteResults(file));
        std::string bytes(static_cast<size_t>(std::ftell(file)), '\0');
        std::rewind(file);
        ASSERT_EQ(std::fread(bytes.data(), 1, bytes.size(), file), bytes.size());
        std::fclose(file);
        EXPECT_EQ(ResultRows(bytes, 1), expected);
    }
}

// COUNT over the event orders its keys by time whatever the order of the
// lines and whichever way the records come (one at a time, or in blocks on
// threads); the functions of numbers do not take an event (they take
// Decimal and Hexadecimal Values only).
TEST(SummaryEventTimes, CountOrdersEventsByTimeAndNumberFunctionsRefuseThem)
{
    const std::vector<int32_t> events = {k2040, k2100, k1999, kBeyond, k2039, k2037, k2040, 0};
    const std::vector<std::vector<int32_t>> expected = {
        {0, 1, 0, 0},         {k1999, 1, k1999, k1999}, {k2037, 1, k2037, k2037}, {k2039, 1, k2039, k2039},
        {k2040, 2, k2040, k2040}, {k2100, 1, k2100, k2100}, {kBeyond, 1, kBeyond, kBeyond}};
    std::string records;   // line, time: the event is its own key
    for (size_t i = 0; i < events.size(); ++i) {
        PutLE32(records, static_cast<int32_t>(i + 1));
        PutLE32(records, events[i]);
    }
    const size_t offset = 4;
    for (const unsigned threads : {0u, 1u, 3u}) {
        SCOPED_TRACE(threads == 0 ? "one value at a time" : std::to_string(threads) + " threads");
        SummaryFunction count;
        ASSERT_TRUE(count.Setup("COUNT", SV_EVENT, {}, {}, true));
        if (threads == 0) {
            for (const int32_t e : events)
                count.AddValue(e, e);
        } else {
            count.AddRecords(records.data(), events.size(), 8, 4, &offset, 1, threads);
        }
        std::FILE* file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        ASSERT_TRUE(count.WriteResults(file));
        std::string bytes(static_cast<size_t>(std::ftell(file)), '\0');
        std::rewind(file);
        ASSERT_EQ(std::fread(bytes.data(), 1, bytes.size(), file), bytes.size());
        std::fclose(file);
        EXPECT_EQ(ResultRows(bytes, 1), expected);
    }
    for (const char* name : {"MIN", "MAX", "TOPMAX", "TOPMIN"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(SummaryFunctionApplies(name, SV_EVENT));
        SummaryFunction f;
        EXPECT_FALSE(f.Setup(name, SV_EVENT, {TypedValue(3)}));
    }
}

}  // namespace

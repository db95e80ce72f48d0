// The first second of 1970 (the time 0) is a line's event like any other, and a line without
// its date has none: the split tells them apart in every zone, the capture keeps the time 0 in
// the word 0 with a note beside it, and every reader of a capture's events reads the two apart
// (COUNT over the event, the result grid's keys, its First and Last Event, what the summary
// says it left out, a report's keys, a statement on the event). The events a capture does not
// hold (1969, from 2106 on) are counted as left out of First and Last Event and said in words.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "CaptureTestSupport.h"
#include "ResultGridTestSupport.h"
#include "common/logformat/FieldFormats.h"
#include "common/logformat/LineSplitter.h"
#include "console/filters/FilterConditions.h"
#include "console/results/CaptureMarks.h"
#include "console/results/CaptureSet.h"
#include "console/results/EventWord.h"
#include "console/results/FieldResultCache.h"
#include "console/results/FieldValuesFile.h"
#include "console/results/SummaryRun.h"
#include "tests/support/TimeZoneGuard.h"

namespace {

// A format "day=<mm/dd/yyyy> at=<hh:mm:ss> n=<decimal>", the day optional, split from `line`.
struct DayAtN {
    FieldDef day{}, at{}, n{};
    LogFormat format{};
    ParsedLine out{};
    int fields = 0;

    DayAtN()
    {
        std::strcpy(format.WordSeparators, " ");
        std::strcpy(format.Name, "epoch");
        std::strcpy(day.Name, "day");
        day.Format = FF_DATE_MDY;
        std::strcpy(day.Prefix, "day=");
        day.Mandatory = 0;
        std::strcpy(at.Name, "at");
        at.Format = FF_TIME_HMS;
        std::strcpy(at.Prefix, "at=");
        std::strcpy(n.Name, "n");
        n.Format = FF_DECIMAL;
        std::strcpy(n.Prefix, "n=");
        format.head = &day;
        day.next = &at;
        at.next = &n;
    }
    int Split(std::string line)
    {
        out = ParsedLine{};
        fields = applyFilter(&format, line.data(), static_cast<int>(line.size()), &out);
        return fields;
    }
};

constexpr time_t kOutOfRange = -2;   // (in the table: a time the capture does not hold)

TEST(TimeZeroEvent, TheSplitTellsTheFirstSecondOf1970FromALineWithoutItsDate)
{
    const struct Row {
        const char* zone;
        const char* line;
        time_t event;    // kNoEventTime, kOutOfRange or the time
    } rows[] = {
        {"UTC", "ev day=01/01/1970 at=00:00:00 n=1", 0},
        {"Asia/Kolkata", "ev day=01/01/1970 at=05:30:00 n=1", 0},
        {"UTC", "ev day=01/01/1970 at=00:00:01 n=1", 1},
        {"Asia/Kolkata", "ev day=01/01/1970 at=05:30:01 n=1", 1},
        {"UTC", "ev at=00:00:00 n=1", kNoEventTime},
        {"Asia/Kolkata", "ev at=05:30:00 n=1", kNoEventTime},
        {"UTC", "ev day=12/31/1969 at=23:59:59 n=1", kOutOfRange},
        // The instant 0 written on the clock of Los Angeles is a date of 1969 by the log.
        {"America/Los_Angeles", "ev day=12/31/1969 at=16:00:00 n=1", kOutOfRange},
        {"UTC", "ev day=04/25/2024 at=20:32:28 n=1", 1714077148},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.line) + " in " + row.zone);
        TimeZoneGuard tz(row.zone);
        resetTimeCaches();
        DayAtN s;
        ASSERT_EQ(s.Split(row.line), 3);
        const time_t t = s.out.event.eventTime;
        const CaptureStream::PreparedLine prepared = CaptureStream::MakePreparedLine(0, t, 1);
        if (row.event == kOutOfRange) {
            EXPECT_EQ(static_cast<uint32_t>(CaptureEventWord(t)), kEventOutOfRange);
            EXPECT_FALSE(EventIsTimeZero(t));
            continue;
        }
        EXPECT_EQ(t, row.event);
        // The word 0 for both the time 0 and no date; only the time 0 is noted as a time.
        EXPECT_EQ(CaptureEventWord(t), row.event == kNoEventTime ? 0 : static_cast<int32_t>(row.event));
        EXPECT_EQ(EventIsTimeZero(t), row.event == 0);
        EXPECT_EQ(prepared.event, CaptureEventWord(t));
        EXPECT_EQ(prepared.timeZero, row.event == 0);
        EXPECT_EQ(EventWordTimeNoted(CaptureEventWord(t), EventIsTimeZero(t)), row.event);
    }
}

// A statement on the event: the time 0 compares as the time it is; a line without its date
// holds none (as a value not found holds none).
TEST(TimeZeroEvent, AStatementOnTheEventTakesTheTimeZeroAndNoLineWithoutItsDate)
{
    TimeZoneGuard tz("UTC");
    resetTimeCaches();
    DayAtN s;
    const struct {
        int mode;
        const char* operand;
        const char* line;
        bool holds;
    } rows[] = {
        {COND_LESS, "01/01/2000 00:00:00", "ev day=01/01/1970 at=00:00:00 n=1", true},
        {COND_LESS, "01/01/2000 00:00:00", "ev at=00:00:00 n=1", false},
        {COND_GREATER, "01/01/1971 00:00:00", "ev at=00:00:00 n=1", false},
        {COND_EQUAL, "01/01/1970 00:00:00", "ev day=01/01/1970 at=00:00:00 n=1", true},
        {COND_EQUAL, "01/01/1970 00:00:00", "ev day=01/01/1970 at=00:00:01 n=1", false},
        {COND_GREATER, "01/01/2000 00:00:00", "ev day=04/25/2024 at=20:32:28 n=1", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.line) + " / " + row.operand);
        FilterConditions conditions;
        conditions.ListFields(&s.format);
        ConditionStatement statement;
        statement.type = FF_EVENT;
        statement.mode = row.mode;
        ASSERT_TRUE(statement.SetOperands(row.operand, ""));
        conditions.SetStatement(0, statement);
        ASSERT_EQ(s.Split(row.line), 3);
        EXPECT_EQ(conditions.MatchLine(s.out), row.holds);
    }
}

// Lines split in UTC, captured as an apply captures them, summarised and shown: COUNT over the
// event and over n, the held list beside the capture, the grid's cells, headers and the words
// of what was left out.
TEST(TimeZeroEvent, EveryReaderOfACaptureTellsTheTimeZeroFromALineWithoutItsDate)
{
    grid_test::PinUtc();
    resetTimeCaches();
    const std::vector<std::string> lines = {
        "ev day=01/01/1970 at=00:00:00 n=5", "ev day=01/01/1970 at=00:00:00 n=5", "ev at=12:00:00 n=6",
        "ev day=12/31/1969 at=20:32:28 n=7", "ev day=04/25/2024 at=20:32:28 n=7", "ev day=01/02/2024 at=08:00:00 n=8",
    };
    capture_test::ScratchFolder folder;
    CaptureSet set;
    set.SetResultFolder(folder.path());
    ASSERT_TRUE(set.Start("Filter Result - 1"));
    DayAtN s;
    CaptureStream* stream = set.AddStream(&s.format, false);
    ASSERT_NE(stream, nullptr);
    for (size_t i = 0; i < lines.size(); ++i) {
        ASSERT_EQ(s.Split(lines[i]), 3) << lines[i];
        stream->AddEvent(&s.out, 3);
        stream->WriteRecord(static_cast<int32_t>(i + 1), &s.out, 3);
    }
    const std::filesystem::path capture = stream->CapturePath();
    const int32_t serial = stream->RunSerial(), number = stream->StreamNumber();
    set.CloseFiles();

    // The held list notes the event of the two lines of the time 0, and of no other; and the
    // event of the 1969 line as one the capture does not hold.
    value_marks::HeldList held;
    ASSERT_TRUE(held.Load(capture));
    std::vector<int64_t> noted, notHeld;
    for (const value_marks::Entry& e : held.Entries())
        if (e.field == kEventField) {
            EXPECT_TRUE(e.kind == value_marks::kHeldValue || e.kind == value_marks::kEventNotHeld) << e.kind;
            (e.kind == value_marks::kHeldValue ? noted : notHeld).push_back(e.record);
        }
    EXPECT_EQ(noted, (std::vector<int64_t>{0, 1}));
    EXPECT_EQ(notHeld, (std::vector<int64_t>{3}));

    // The rows of the field values, as a Select over them reads each line's event again.
    FieldResultCache cache;
    cache.SetRuleList(nullptr);
    cache.AddColumn({-1, FF_DATE_MDY, "day"});
    cache.AddColumn({-1, FF_TIME_HMS, "at"});
    cache.AddColumn({-1, FF_DECIMAL, "n"});
    cache.OpenResult(capture.string());
    ASSERT_EQ(cache.GetRowCount(), 6);
    for (int64_t row = 0; row < 6; ++row) {
        SCOPED_TRACE(lines[static_cast<size_t>(row)]);
        const int32_t word = cache.RawWord(row, 1);
        EXPECT_EQ(EventWordTimeNoted(word, word == 0 && cache.EventIsTimeZero(row)),
                  row < 2 ? 0 : row == 2 ? kNoEventTime : EventWordTime(word));
        EXPECT_EQ(cache.EventIsTimeZero(row), row < 2);
    }
    // Saved field values write the event as the rows tell it: the time 0 is a date.
    FieldValuesChoice choice;
    choice.columns = {kFieldValuesEventColumn, 3};
    EXPECT_EQ(FieldValuesLines(cache, choice),
              (std::vector<std::string>{"1970/01/01 00:00:00\t5", "Not found\t6", "(out of range)\t7",
                                        "2024/04/25 20:32:28\t7", "2024/01/02 08:00:00\t8"}));

    // COUNT over the event (column 0) and over n (column 3).
    SummaryRunRequest request;
    request.capturePath = capture.string();
    for (int32_t column : {0, 3}) {
        TupleSpec t(1);
        t.SetCaptureColumn(0, column);
        t.SetFieldIndex(0, column);
        t.SetFunctionName("COUNT");
        request.tuples.AddTuple(t);
    }
    request.leftOutNote = std::make_shared<std::string>();
    ThreadWorker worker(MakeSummaryRunBody(request));
    ASSERT_TRUE(worker.Start());
    worker.Join();
    ASSERT_EQ(worker.State(), WorkerState::Done) << worker.ErrorText();
    EXPECT_EQ(*request.leftOutNote, "COUNT() left out 1 event out of range from First and Last Event. "
                                    "COUNT() left out 1 event out of range from First and Last Event.");

    auto source = std::make_unique<ResultSource>();
    source->runSerial = serial;
    source->streamNumber = number;
    source->fieldCount = 3;
    const struct {
        const char* name;
        int32_t type, slot;
    } slots[] = {{"[Filter Event]", FF_EVENT, 0}, {"n", FF_DECIMAL, 3}};
    for (const auto& slot : slots) {
        auto e = std::make_unique<ResultFieldEntry>();
        e->name = slot.name;
        e->displayType = slot.type;
        e->slot = slot.slot;
        e->basePath = TemporaryResultPath(folder.path(), serial, number, slot.slot, false, "");
        source->fields.push_back(std::move(e));
    }
    for (int32_t j = 0; j < 2; ++j) {
        auto t = std::make_unique<ResultTupleEntry>();
        t->fieldIndexes = {j};
        t->functionName = "COUNT";
        t->OpenFile(TemporaryResultPath(folder.path(), serial, number, j, false, ".bin"));
        source->tuples.push_back(std::move(t));
    }
    ResultGrid grid(folder.path());
    grid.AddSource(std::move(source));

    using Cells = std::map<std::string, std::vector<std::string>>;   // key -> count, First, Last Event
    auto rowsOf = [&grid](int32_t tuple) {
        grid.SetCurrentTuple(tuple);
        grid.Reload();
        Cells rows;
        for (int64_t r = 0; r < grid.RowCount(); ++r) {
            const std::string key = grid.GetCellText(r, 1);
            EXPECT_EQ(rows.count(key), 0u) << key << " shown twice";
            rows[key] = {grid.GetCellText(r, 2), grid.GetCellText(r, 4), grid.GetCellText(r, 5)};
        }
        return rows;
    };
    // (The counts of each key; the First and Last Event of the keys that have them.)
    auto counts = [](const Cells& rows) {
        std::map<std::string, std::string> n;
        for (const auto& [key, cells] : rows)
            n[key] = cells[0];
        return n;
    };
    const Cells byEvent = rowsOf(0);
    EXPECT_EQ(counts(byEvent), (std::map<std::string, std::string>{{"1970/01/01 00:00:00", "2"},
                                                                   {"Not found", "1"},
                                                                   {"(out of range)", "1"},
                                                                   {"2024/04/25 20:32:28", "1"},
                                                                   {"2024/01/02 08:00:00", "1"}}));
    if (byEvent.count("Not found") != 0)
        EXPECT_EQ(byEvent.at("Not found"), (std::vector<std::string>{"1", "Not found", "Not found"}));
    if (byEvent.count("(out of range)") != 0)
        EXPECT_EQ(byEvent.at("(out of range)"), (std::vector<std::string>{"1", "(out of range)", "(out of range)"}));
    if (byEvent.count("2024/04/25 20:32:28") != 0)
        EXPECT_EQ(byEvent.at("2024/04/25 20:32:28"),
                  (std::vector<std::string>{"1", "2024/04/25 20:32:28", "2024/04/25 20:32:28"}));

    const Cells byN = rowsOf(1);
    ASSERT_EQ(counts(byN), (std::map<std::string, std::string>{{"5", "2"}, {"6", "1"}, {"7", "2"}, {"8", "1"}}));
    // n=7: lines of 1969 and 2024; its events are those of 2024, the one of 1969 left out.
    EXPECT_EQ(byN.at("7"), (std::vector<std::string>{"2", "2024/04/25 20:32:28", "2024/04/25 20:32:28"}));
    EXPECT_EQ(byN.at("6"), (std::vector<std::string>{"1", "Not found", "Not found"}));
    EXPECT_EQ(byN.at("8"), (std::vector<std::string>{"1", "2024/01/02 08:00:00", "2024/01/02 08:00:00"}));
    EXPECT_EQ(grid.HeaderText(4), "First Event (1 out of range left out)");
    EXPECT_EQ(grid.HeaderText(5), "Last Event (1 out of range left out)");
    EXPECT_EQ(grid.LeftOutNote(), "COUNT(n) left out 1 event out of range from First and Last Event.");
}

// The words of what a function left out, with the events left out of First and Last Event.
TEST(TimeZeroEvent, LeftOutWordsSayTheEventsLeftOut)
{
    EXPECT_EQ(value_marks::LeftOutWords(0, 0, 0, 1), "left out 1 event out of range from First and Last Event");
    EXPECT_EQ(value_marks::LeftOutWords(2, 0, 0, 3),
              "left out 2 values out of range and 3 events out of range from First and Last Event");
    EXPECT_EQ(value_marks::LeftOutWords(1, 4, 0, 0), "left out 1 value out of range and 4 not found");
    EXPECT_EQ(value_marks::LeftOutWords(0, 0, 0, 0), "");
}

}  // namespace

#include "support/TestPaths.h"
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <random>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "SummaryTestFiles.h"
#include "console/results/CaptureAnalyzer.h"
#include "console/results/CaptureMarks.h"
#include "console/results/EventWord.h"
#include "common/platform/UsableCores.h"
#include "console/results/ResultSetFile.h"

using namespace summary_test;

namespace {

using Rows = std::vector<std::vector<int32_t>>;

TupleSpec Tuple(const std::string& function, std::vector<int32_t> columns, std::vector<TypedValue> params = {},
                const std::string& firstName = "f", const std::string& firstFormat = "")
{
    TupleSpec t(static_cast<int32_t>(columns.size()));
    for (size_t i = 0; i < columns.size(); ++i) {
        t.SetCaptureColumn(static_cast<int32_t>(i), columns[i]);
        t.SetFieldIndex(static_cast<int32_t>(i), columns[i]);
    }
    t.SetFieldName(0, firstName);
    t.SetFieldFormat(0, firstFormat);
    t.SetFunctionName(function);
    t.SetParameters(params);
    return t;
}

// Analyzes `path` with `tuples`; returns each tuple's result rows.
std::vector<Rows> Analyze(const std::string& path, const TupleList& tuples,
                          CaptureAnalyzer::FieldMappedTest mapped = {})
{
    CaptureAnalyzer analyzer(path, std::move(mapped));
    analyzer.SetTuples(tuples);
    std::atomic<int64_t> counter{0};
    analyzer.Run(&counter);
    EXPECT_EQ(counter.load(), analyzer.GetRecordCount() + 1);
    EXPECT_TRUE(analyzer.WriteTupleResults()) << analyzer.GetWriteError();
    std::vector<Rows> out;
    for (int32_t i = 0; i < tuples.GetCount(); ++i) {
        const TupleSpec& t = tuples.GetTuple(i);
        out.push_back(ResultFileRows(ResultSetFileName(path, i),
                                     ResultSetKeyWords(t.GetFunctionName(), t.GetFieldCount())));
    }
    return out;
}

TEST(CaptureAnalyzer, NamesFromThePath)
{
    ScratchDir dir;
    CaptureAnalyzer a(dir / "VF12-3.bin");
    EXPECT_EQ(a.GetRunSerial(), 12);
    EXPECT_EQ(a.GetStreamNumber(), 3);
    EXPECT_EQ(a.DictionaryBase(2), dir / "VF12-3_2");
    EXPECT_EQ(ResultSetFileName(a.GetCapturePath(), 0), dir / "VF12-3_0.bin");
    EXPECT_EQ(a.GetRecordCount(), 0) << "a missing file has no records";
    CaptureAnalyzer none(dir / "capture.bin");
    EXPECT_EQ(none.GetRunSerial(), 0);

    for (int f : {0, 1, 2, 3, 20, 21})
        EXPECT_TRUE(IsSummaryFieldType(f)) << f;
    for (int f : {4, 8, 12, 16, 22, -1})
        EXPECT_FALSE(IsSummaryFieldType(f)) << f;
}

class CaptureAnalyzerFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = dir / "VF5-1.bin";
        // Fields: 1 Decimal, 2 Fixed String, 3 Variable String, 4 Decimal.
        WriteAll(path, CaptureBytes({1, 20, 0, 1}, {{1, 100, {5, -1, 1, 10}},
                                                    {2, 101, {-3, -1, 2, 20}},
                                                    {4, 101, {7, -1, 1, 10}}}));
        TestDictionary dict;
        dict.Id("alpha");
        dict.Id("be");
        dict.Write(dir / "VF5-1_3");
    }
    ScratchDir dir;
    std::string path;
};

TEST_F(CaptureAnalyzerFiles, EvaluatesEveryTupleInOnePass)
{
    TupleList tuples;
    tuples.AddTuple(Tuple("MIN", {1}));
    tuples.AddTuple(Tuple("SUM", {1}));
    tuples.AddTuple(Tuple("COUNT", {3}));
    tuples.AddTuple(Tuple("LENGTH", {3}));
    tuples.AddTuple(Tuple("COUNT", {2}));
    tuples.AddTuple(Tuple("LENGTH", {2}, {}, "fixed", "fixed text"));
    tuples.AddTuple(Tuple("COUNT", {0}));
    tuples.AddTuple(Tuple("COUNT", {4, 1}));
    tuples.AddTuple(Tuple("MIN", {4, 1}));
    tuples.AddTuple(Tuple("TOPMAX", {1}, {TypedValue(2)}));
    tuples.AddTuple(Tuple("COUNT", {9}));
    tuples.AddTuple(Tuple("MAX", {}));
    const auto rows = Analyze(path, tuples);
    EXPECT_EQ(rows[0], (Rows{{3, -3, 101, 101}}));
    EXPECT_EQ(rows[1], (Rows{{3, FloatBits(9.0f), 100, 101}}));
    EXPECT_EQ(rows[2], (Rows{{1, 2, 100, 101}, {2, 1, 101, 101}}));
    EXPECT_EQ(rows[3], (Rows{{1, 5, 100, 100}, {2, 2, 101, 101}, {1, 5, 101, 101}}));
    EXPECT_EQ(rows[4], (Rows{{-1, 3, 100, 101}}));
    EXPECT_EQ(rows[5], (Rows{{-1, 10, 100, 100}, {-1, 10, 101, 101}, {-1, 10, 101, 101}}));
    EXPECT_EQ(rows[6], (Rows{{100, 1, 100, 100}, {101, 2, 101, 101}})) << "column 0 gives the event times";
    EXPECT_EQ(rows[7], (Rows{{10, 5, 1, 100, 100}, {10, 7, 1, 101, 101}, {20, -3, 1, 101, 101}}));
    EXPECT_EQ(rows[8], Rows{}) << "only COUNT takes several fields";
    EXPECT_EQ(rows[9], (Rows{{7, 7, 101, 101}, {5, 5, 100, 100}}));
    EXPECT_EQ(rows[10], Rows{}) << "a column the capture does not have";
    EXPECT_EQ(rows[11], Rows{}) << "a tuple without fields";
}

TEST_F(CaptureAnalyzerFiles, MappedFields)
{
    TupleList tuples;
    tuples.SetMapped(true);
    tuples.SetFilterName("fmt");
    tuples.SetSourceName("src");
    tuples.AddTuple(Tuple("MIN", {1}, {}, "mapped"));
    tuples.AddTuple(Tuple("COUNT", {1}, {}, "mapped"));
    tuples.AddTuple(Tuple("MIN", {4}, {}, "plain"));
    std::vector<std::string> asked;
    const auto rows = Analyze(path, tuples, [&](const std::string& filter, const std::string& field,
                                                const std::string& source) {
        asked.push_back(filter + "/" + field + "/" + source);
        return field == "mapped";
    });
    EXPECT_EQ(rows[0], Rows{}) << "a mapped field is not a number any more";
    EXPECT_EQ(rows[1], (Rows{{-3, 1, 101, 101}, {5, 1, 100, 100}, {7, 1, 101, 101}}));
    EXPECT_EQ(rows[2], (Rows{{3, 10, 100, 100}}));
    EXPECT_EQ(asked.front(), "fmt/mapped/src");
}

TEST_F(CaptureAnalyzerFiles, AbortBeforeTheFirstRecord)
{
    TupleList tuples;
    tuples.AddTuple(Tuple("MIN", {1}));
    tuples.AddTuple(Tuple("COUNT", {1}));
    CaptureAnalyzer analyzer(path);
    EXPECT_EQ(analyzer.GetRecordCount(), 3);
    analyzer.SetTuples(tuples);
    analyzer.SetAbort(true);
    std::atomic<int64_t> counter{-5};
    analyzer.Run(&counter);
    EXPECT_EQ(counter.load(), 1);
    ASSERT_TRUE(analyzer.WriteTupleResults());
    EXPECT_TRUE(fs::exists(ResultSetFileName(path, 0)));
    EXPECT_EQ(fs::file_size(ResultSetFileName(path, 0)), 0u);
    EXPECT_EQ(fs::file_size(ResultSetFileName(path, 1)), 0u);
}

TEST_F(CaptureAnalyzerFiles, ResultFilesThatCannotBeWrittenAreReported)
{
    TupleList tuples;
    tuples.AddTuple(Tuple("VALUE", {1}));
    tuples.AddTuple(Tuple("VALUE", {1}));
    tuples.AddTuple(Tuple("VALUE", {1}));
    fs::create_directory(ResultSetFileName(path, 0));
    fs::create_symlink("/dev/full", ResultSetFileName(path, 1));
    CaptureAnalyzer analyzer(path);
    analyzer.SetTuples(tuples);
    analyzer.Run();
    EXPECT_FALSE(analyzer.WriteTupleResults());
    const std::string& error = analyzer.GetWriteError();
    EXPECT_NE(error.find(ResultSetFileName(path, 0)), std::string::npos) << error;
    EXPECT_NE(error.find(ResultSetFileName(path, 1)), std::string::npos) << error;
    EXPECT_EQ(error.find(ResultSetFileName(path, 2)), std::string::npos) << error;
    EXPECT_EQ(ResultFileRows(ResultSetFileName(path, 2), 1).size(), 3u);
}

TEST(CaptureAnalyzer, KeysOfTwoTextFieldsOrderByTheirBytes)
{
    ScratchDir dir;
    const std::string path = dir / "VF7-2.bin";
    WriteAll(path, CaptureBytes({0, 0}, {{1, 10, {1, 3}}, {2, 11, {256, 3}}, {3, 12, {1, 3}}}));
    TupleList tuples;
    tuples.AddTuple(Tuple("COUNT", {1, 2}));
    tuples.AddTuple(Tuple("COUNT", {1}));
    const auto rows = Analyze(path, tuples);
    EXPECT_EQ(rows[0], (Rows{{256, 3, 1, 11, 11}, {1, 3, 2, 10, 12}})) << "bytes 00 01 .. before 01 00 ..";
    EXPECT_EQ(rows[1], (Rows{{1, 2, 10, 12}, {256, 1, 11, 11}})) << "one field: signed key order";
}

TEST(CaptureAnalyzer, EmptyAndBrokenCaptures)
{
    ScratchDir dir;
    const std::string empty = dir / "VF6-1.bin";
    WriteAll(empty, CaptureBytes({1, 0}, {}));
    TupleList tuples;
    tuples.AddTuple(Tuple("MAX", {1}));
    tuples.AddTuple(Tuple("COUNT", {1, 2}));
    tuples.AddTuple(Tuple("VALUE", {2}));
    const auto rows = Analyze(empty, tuples);
    for (const Rows& r : rows)
        EXPECT_TRUE(r.empty());
    EXPECT_TRUE(fs::exists(ResultSetFileName(empty, 2)));

    // A record cut short at the end is not evaluated.
    const std::string cut = dir / "VF6-2.bin";
    std::string bytes = CaptureBytes({1}, {{1, 10, {4}}, {2, 11, {9}}});
    WriteAll(cut, bytes.substr(0, bytes.size() - 2));
    TupleList max;
    max.AddTuple(Tuple("MAX", {1}));
    EXPECT_EQ(Analyze(cut, max)[0], (Rows{{1, 4, 10, 10}}));

    // An impossible field count reads as a capture without records.
    const std::string bad = dir / "VF6-3.bin";
    std::string header;
    PutLE32(header, -4);
    WriteAll(bad, header + std::string(100, 'x'));
    CaptureAnalyzer broken(bad);
    EXPECT_EQ(broken.GetRecordCount(), 0);
}

// Abort in the middle: the capture comes through a pipe, so the analyzer waits
// for the second half of the records while the stop is requested.
TEST(CaptureAnalyzer, StopInTheMiddleKeepsTheRecordsEvaluatedSoFar)
{
    ScratchDir dir;
    const std::string path = dir / "VF8-1.bin";
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    std::vector<CaptureRecord> firstHalf, secondHalf;
    for (int i = 1; i <= 1000; ++i)
        firstHalf.push_back({i, i, {i % 7}});
    for (int i = 1001; i <= 2000; ++i)
        secondHalf.push_back({i, i, {i % 7}});
    const std::string head = CaptureBytes({1}, firstHalf);
    const std::string tail = CaptureBytes({1}, secondHalf).substr(8);

    std::promise<void> stopped;
    std::thread writer([&, done = stopped.get_future()]() mutable {
        int fd = ::open(path.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
        done.wait();
        ::write(fd, tail.data(), tail.size());
        ::close(fd);
    });

    CaptureAnalyzer analyzer(path);
    TupleList tuples;
    tuples.AddTuple(Tuple("COUNT", {1}));
    tuples.AddTuple(Tuple("SUM", {1}));
    analyzer.SetTuples(tuples);
    std::atomic<int64_t> counter{0};
    std::jthread run([&](std::stop_token stop) { analyzer.Run(&counter, stop); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (counter.load() < 1001 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(counter.load(), 1001);
    run.request_stop();
    stopped.set_value();
    run.join();
    writer.join();
    EXPECT_EQ(counter.load(), 1001);
    ASSERT_TRUE(analyzer.WriteTupleResults());
    const Rows counts = ResultFileRows(ResultSetFileName(path, 0), 1);
    int64_t total = 0;
    for (const auto& row : counts)
        total += row[1];
    EXPECT_EQ(total, 1000);
    EXPECT_EQ(ResultFileRows(ResultSetFileName(path, 1), 1)[0][0], 1000);
}

// Runs a four-thread COUNT over `bytes`, written afresh, with `cutAtSecond`
// set as the hook that cuts the file to `cutTo` at its second call (or its
// call `cutAtCall`); the run must count `kept` records and write what a
// one-thread read of a file holding just those records writes.
using CutHook = void (CaptureAnalyzer::*)(std::function<void()>);
void ExpectCutRunCountsWhatWasKept(const ScratchDir& dir, const std::string& bytes, size_t header,
                                   size_t recordBytes, const TupleList& tuples, CutHook cutAtSecond,
                                   size_t cutTo, size_t kept, int cutAtCall = 2)
{
    const std::string path = dir / "VF9-1.bin";
    WriteAll(path, bytes);
    CaptureAnalyzer analyzer(path);
    analyzer.SetThreads(4);
    analyzer.SetTuples(tuples);
    int calls = 0;
    (analyzer.*cutAtSecond)([&] {
        if (++calls == cutAtCall) {
            ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(cutTo)), 0);
        }
    });
    std::atomic<int64_t> counter{0};
    analyzer.Run(&counter);
    EXPECT_GE(calls, cutAtCall);
    EXPECT_EQ(counter.load(), static_cast<int64_t>(kept) + 1);
    ASSERT_TRUE(analyzer.WriteTupleResults()) << analyzer.GetWriteError();

    const std::string keptPath = dir / "VF9-2.bin";
    WriteAll(keptPath, bytes.substr(0, header + kept * recordBytes));
    CaptureAnalyzer reader(keptPath);
    reader.SetThreads(1);
    reader.SetTuples(tuples);
    reader.Run();
    ASSERT_TRUE(reader.WriteTupleResults()) << reader.GetWriteError();
    for (int32_t i = 0; i < tuples.GetCount(); ++i) {
        const std::string want = ReadAll(ResultSetFileName(keptPath, i));
        EXPECT_FALSE(want.empty());
        EXPECT_TRUE(ReadAll(ResultSetFileName(path, i)) == want) << "tuple " << i;
    }
}

// Over several threads the capture is read and counted 16 MB at a time. A
// file cut short between two blocks ends the run where the file now ends, as
// a read would end it: the blocks counted before stay counted and a partial
// record at the new end is not evaluated.
TEST(CaptureAnalyzer, CaptureCutShortBetweenBlocksEndsWhereTheFileNowEnds)
{
    ScratchDir dir;
    // Records of 32 bytes: 2^19 of them to a block.
    const std::vector<int32_t> formats = {1, 3, 1, 1, 1, 1};
    constexpr size_t kRecordBytes = 32, kBlock = (size_t{16} << 20) / kRecordBytes;
    const size_t header = 4 * (formats.size() + 1);
    const size_t n = kBlock * 5 / 2;
    std::mt19937_64 random(36);
    std::vector<CaptureRecord> records(n);
    for (size_t r = 0; r < n; ++r) {
        const uint64_t x = random();
        records[r] = {static_cast<int32_t>(r + 1), 1'700'000'000 + static_cast<int32_t>(r / 300),
                      {static_cast<int32_t>(x % 5000) - 2, static_cast<int32_t>(static_cast<uint32_t>((x >> 20) % 70'000) * 0x01000193u), 7,
                       static_cast<int32_t>(x >> 50), 0, -1}};
    }
    const std::string bytes = CaptureBytes(formats, records);
    ASSERT_EQ(bytes.size(), header + n * kRecordBytes);
    TupleList tuples;
    tuples.AddTuple(Tuple("COUNT", {1}));
    tuples.AddTuple(Tuple("COUNT", {1, 2}));
    tuples.AddTuple(Tuple("COUNT", {2, 4, 1}));
    tuples.AddTuple(Tuple("MAX", {4}));

    struct Case {
        const char* what;
        size_t cutTo;  // bytes of the file once cut
        size_t kept;   // records counted
    };
    const Case cases[] = {
        {"inside the second block, in the middle of a record", header + (kBlock + kBlock / 3) * kRecordBytes + 5,
         kBlock + kBlock / 3},
        {"at the end of the first block", header + kBlock * kRecordBytes, kBlock},
        {"below the records already counted", header + 1000 * kRecordBytes, kBlock},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectCutRunCountsWhatWasKept(dir, bytes, header, kRecordBytes, tuples, &CaptureAnalyzer::SetBeforeBlock,
                                      c.cutTo, c.kept);
    }
}

// The file cut short after the run has looked at its length for a block and
// before the block's records are read: the threads reading it meet the new
// end, and the run ends there as a read would, with the records before it
// counted once and the rest (a partial record too) not at all. A COUNT of few
// keys alone (each thread reading and counting its share), a COUNT of keys
// too many for that, and several tuples at once (the block read whole first);
// and, in the third block, a COUNT of keys of two fields too many to count
// apart (each thread reading its share and partitioning it over the shards).
TEST(CaptureAnalyzer, CaptureCutShortWhileABlockIsReadEndsWhereTheFileNowEnds)
{
    ScratchDir dir;
    // Records of 32 bytes: 2^19 of them to a block.
    const std::vector<int32_t> formats = {1, 3, 1, 1, 1, 1};
    constexpr size_t kRecordBytes = 32, kBlock = (size_t{16} << 20) / kRecordBytes;
    const size_t header = 4 * (formats.size() + 1);
    const size_t n = kBlock * 5 / 2;
    std::mt19937_64 random(37);
    std::vector<CaptureRecord> records(n);
    for (size_t r = 0; r < n; ++r) {
        const uint64_t x = random();
        records[r] = {static_cast<int32_t>(r + 1), 1'700'000'000 + static_cast<int32_t>(r / 300) - static_cast<int32_t>(x % 3),
                      {static_cast<int32_t>(x % 3000) - 2, static_cast<int32_t>(static_cast<uint32_t>((x >> 20) % 70'000) * 0x01000193u), 7,
                       static_cast<int32_t>(x >> 50), static_cast<int32_t>((x >> 32) % 40), -1}};
    }
    const std::string bytes = CaptureBytes(formats, records);
    ASSERT_EQ(bytes.size(), header + n * kRecordBytes);
    TupleList fewKeys, manyKeys, several, manyPairs;
    fewKeys.AddTuple(Tuple("COUNT", {1}));
    manyKeys.AddTuple(Tuple("COUNT", {2}));
    several.AddTuple(Tuple("COUNT", {1}));
    several.AddTuple(Tuple("COUNT", {2, 4, 1}));
    several.AddTuple(Tuple("MAX", {4}));
    manyPairs.AddTuple(Tuple("COUNT", {1, 5}));  // 120,000 keys
    // The pairs are partitioned as they are read from the third block on
    // (the first million records decide between sorting and hashing).
    const size_t third = 2 * kBlock;
    for (const auto& [what, cutTo, kept] :
         {std::tuple{"in the middle of a record in the first share of the third block",
                     header + (third + kBlock / 9) * kRecordBytes + 5, third + kBlock / 9},
          std::tuple{"in the last share of the third block", header + (third + kBlock * 4 / 9) * kRecordBytes + 31,
                     third + kBlock * 4 / 9}}) {
        SCOPED_TRACE(what);
        ExpectCutRunCountsWhatWasKept(dir, bytes, header, kRecordBytes, manyPairs, &CaptureAnalyzer::SetBeforeRead,
                                      cutTo, kept, 3);
    }

    struct Case {
        const char* what;
        size_t cutTo;  // bytes of the file once cut
        size_t kept;   // records counted
    };
    const Case cases[] = {
        {"in the middle of a record in the first share of the second block", header + (kBlock + kBlock / 9) * kRecordBytes + 5,
         kBlock + kBlock / 9},
        {"in the last share of the second block", header + (kBlock + kBlock * 9 / 10) * kRecordBytes + 31,
         kBlock + kBlock * 9 / 10},
        {"at the end of the first block", header + kBlock * kRecordBytes, kBlock},
    };
    for (const TupleList* tuples : {&fewKeys, &manyKeys, &several}) {
        SCOPED_TRACE(std::to_string(tuples->GetCount()) + " tuples, first over " +
                     std::to_string(tuples->GetTuple(0).GetCaptureColumn(0)));
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            ExpectCutRunCountsWhatWasKept(dir, bytes, header, kRecordBytes, *tuples, &CaptureAnalyzer::SetBeforeRead,
                                          c.cutTo, c.kept);
        }
    }
}

// ---- COUNT over a real access log, against sort | uniq -c ------------------------------

std::vector<std::string> Tokens(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> out;
    std::string t;
    while (in >> t)
        out.push_back(t);
    return out;
}

int32_t ParseAddress(const std::string& text)
{
    int a, b, c, d;
    if (std::sscanf(text.c_str(), "%d.%d.%d.%d", &a, &b, &c, &d) != 4)
        return 0;
    return Address(a, b, c, d);
}

std::string AddressText(int32_t v)
{
    const auto u = static_cast<uint32_t>(v);
    return std::to_string(u >> 24) + "." + std::to_string((u >> 16) & 255) + "." + std::to_string((u >> 8) & 255) +
           "." + std::to_string(u & 255);
}

// "count value" pairs of `uniq -c` output.
std::map<std::string, int> UniqCounts(const std::string& output)
{
    std::map<std::string, int> counts;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line)) {
        size_t i = line.find_first_not_of(' ');
        const size_t space = line.find(' ', i);
        counts[line.substr(space + 1)] = std::stoi(line.substr(i, space - i));
    }
    return counts;
}

TEST(CaptureAnalyzer, CountOverAnAccessLogMatchesSortUniq)
{
    const std::string log = std::string(TESS_TEST_DATA) + "/access.log";
    std::ifstream in(log);
    ScratchDir dir;
    TestDictionary paths;
    std::vector<CaptureRecord> records;
    std::string line;
    int32_t number = 0;
    while (std::getline(in, line)) {
        const auto t = Tokens(line);
        ASSERT_GE(t.size(), 9u);
        ++number;
        records.push_back({number, 1'700'000'000 + number,
                           {ParseAddress(t[0]), paths.Id(t[6]), std::stoi(t[8])}});
    }
    ASSERT_GT(records.size(), 50u);
    const std::string path = dir / "VF2-1.bin";
    WriteAll(path, CaptureBytes({3, 0, 1}, records));
    paths.Write(dir / "VF2-1_2");

    TupleList tuples;
    tuples.AddTuple(Tuple("COUNT", {1}));
    tuples.AddTuple(Tuple("COUNT", {2}));
    tuples.AddTuple(Tuple("COUNT", {3, 1}));
    const auto rows = Analyze(path, tuples);

    auto uniq = [&](const std::string& program) {
        return UniqCounts(RunPipeline({{"awk", program}, {"sort"}, {"uniq", "-c"}}, log));
    };

    std::map<std::string, int> byAddress, byPath, byStatusAddress;
    for (const auto& r : rows[0])
        byAddress[AddressText(r[0])] = r[1];
    for (const auto& r : rows[1])
        byPath[paths.Text(r[0])] = r[1];
    for (const auto& r : rows[2])
        byStatusAddress[std::to_string(r[0]) + " " + AddressText(r[1])] = r[2];
    EXPECT_EQ(byAddress, uniq("{print $1}"));
    EXPECT_EQ(byPath, uniq("{print $7}"));
    EXPECT_EQ(byStatusAddress, uniq("{print $9, $1}"));

    // Row order: signed keys for one field, unsigned key bytes for several.
    for (size_t i = 1; i < rows[0].size(); ++i)
        EXPECT_LT(rows[0][i - 1][0], rows[0][i][0]);
    for (size_t i = 1; i < rows[1].size(); ++i)
        EXPECT_LT(rows[1][i - 1][0], rows[1][i][0]);
    auto keyBytes = [](const std::vector<int32_t>& row) {
        std::string s;
        PutLE32(s, row[0]);
        PutLE32(s, row[1]);
        return s;
    };
    for (size_t i = 1; i < rows[2].size(); ++i)
        EXPECT_LT(keyBytes(rows[2][i - 1]), keyBytes(rows[2][i]));
    EXPECT_LT(rows[0].front()[0], 0) << "addresses from 128.0.0.0 on are negative and come first";
    EXPECT_GT(rows[0].back()[0], 0);
}

// Left to the analyzer, a large capture is counted on one thread until its
// first records show its keys. A COUNT of few keys, of one field or of
// several, the only tuple, then goes on reading and counting apart on several
// threads; a key of its own in every record, over a file of fewer than 2^22
// records more, stays on one thread for the whole file (threads would only
// add their cost and memory); when the choice says more, several threads go
// on from the first record not yet counted. Either way the result files are
// those one thread writes.
TEST(CaptureAnalyzer, LargeCaptureChoosesItsThreadsAfterTheFirstRecords)
{
    ScratchDir dir;
    const std::vector<int32_t> formats = {1, 1};   // 16-byte records: 2^20 of them make a large file
    const size_t n = (size_t{1} << 20) + 70'000;
    std::mt19937_64 random(55);
    std::vector<CaptureRecord> records(n);
    for (size_t r = 0; r < n; ++r)
        records[r] = {static_cast<int32_t>(r + 1), 1'700'000'000 + static_cast<int32_t>(r / 100),
                      {static_cast<int32_t>((r * 2654435761u) & 0x7FFFFFFF), static_cast<int32_t>(random() % 300)}};
    const std::string path = dir / "VF5-1.bin";
    WriteAll(path, CaptureBytes(formats, records));
    struct Case {
        std::vector<int32_t> key;
        bool forceThreads;   // the choice says several threads, whatever the keys
        bool threads;        // several threads count (where there are several cores)
    };
    const Case cases[] = {{{2}, false, true},       // 300 keys: read and counted apart
                          {{2, 2}, false, true},    // the same keys as keys of two fields: read apart too
                          {{1}, false, false},      // a key of its own in every record: ~1.1 M keys, one thread
                          {{1}, true, true},
                          {{1, 2}, true, true},
                          {{2}, true, true}};
    const bool severalCores = UsableCores() > 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key.size() << " fields from column " << c.key[0]
                                        << (c.forceThreads ? ", threads forced" : ""));
        TupleList tuples;
        tuples.AddTuple(Tuple("COUNT", c.key));
        CaptureAnalyzer oneThread(path);
        oneThread.SetThreads(1);
        oneThread.SetTuples(tuples);
        oneThread.Run();
        ASSERT_TRUE(oneThread.WriteTupleResults()) << oneThread.GetWriteError();
        const std::string want = ReadAll(ResultSetFileName(path, 0));
        ASSERT_FALSE(want.empty());

        CaptureAnalyzer analyzer(path);
        analyzer.SetTuples(tuples);
        int64_t countedFirst = -1;   // records counted when the threads were chosen
        analyzer.SetThreadChoice([&](const SummaryFunction& function, unsigned available) {
            countedFirst = function.GetValueCount();
            return c.forceThreads ? available : function.CountThreads(available);
        });
        int blocks = 0;   // blocks counted on several threads
        analyzer.SetBeforeBlock([&] { ++blocks; });
        std::atomic<int64_t> counter{0};
        analyzer.Run(&counter);
        EXPECT_EQ(counter.load(), static_cast<int64_t>(n) + 1);
        EXPECT_EQ(countedFirst, int64_t{1} << 18);
        EXPECT_EQ(blocks > 0, c.threads && severalCores);
        ASSERT_TRUE(analyzer.WriteTupleResults()) << analyzer.GetWriteError();
        EXPECT_TRUE(ReadAll(ResultSetFileName(path, 0)) == want);
    }

    // A small capture never asks.
    WriteAll(path, CaptureBytes(formats, std::vector<CaptureRecord>(records.begin(), records.begin() + 500'000)));
    CaptureAnalyzer small(path);
    TupleList tuples;
    tuples.AddTuple(Tuple("COUNT", {1}));
    small.SetTuples(tuples);
    bool asked = false;
    small.SetThreadChoice([&](const SummaryFunction&, unsigned available) {
        asked = true;
        return available;
    });
    small.Run();
    EXPECT_FALSE(asked);
}

}  // namespace

// The events a capture does not hold (word kEventOutOfRange, each noted in its held list as the
// writer notes it) are counted once each, whatever reads the records: one thread, several threads
// reading 16 MB blocks (the capture spans two), a COUNT, a SUM, and the threads left to the run.
TEST(CaptureAnalyzer, EventsOutOfRangeAreCountedOnceOnEveryPath)
{
    ScratchDir dir;
    const size_t n = 1'600'000;
    std::vector<CaptureRecord> records(n);
    int64_t outOfRange = 0;
    value_marks::HeldList held;
    held.SetKnown(true);
    for (size_t r = 0; r < n; ++r) {
        const bool out = r % 1013 == 0 || r == n - 1 || r == 1'398'101 || r == 1'398'102;   // about a block's end
        outOfRange += out ? 1 : 0;
        if (out)
            held.Entries().push_back({static_cast<int64_t>(r), kEventField, value_marks::kEventNotHeld});
        records[r] = {static_cast<int32_t>(r + 1), out ? -1 : 1'700'000'000 + static_cast<int32_t>(r),
                      {static_cast<int32_t>(r % 7)}};
    }
    const std::string path = dir / "VF11-1.bin";
    WriteAll(path, CaptureBytes({1}, records));
    ASSERT_TRUE(held.Save(value_marks::HeldListPath(path)));
    struct Case {
        const char* function;
        unsigned threads;
    };
    for (const Case& c : {Case{"COUNT", 1}, Case{"COUNT", 4}, Case{"SUM", 1}, Case{"SUM", 4}, Case{"SUM", 0}}) {
        SCOPED_TRACE(testing::Message() << c.function << " on " << c.threads << " threads");
        TupleList tuples;
        tuples.AddTuple(Tuple(c.function, {1}));
        CaptureAnalyzer analyzer(path);
        if (c.threads > 0)
            analyzer.SetThreads(c.threads);
        analyzer.SetTuples(tuples);
        std::atomic<int64_t> counter{0};
        analyzer.Run(&counter);
        EXPECT_EQ(counter.load(), static_cast<int64_t>(n) + 1);
        EXPECT_EQ(analyzer.GetEventsLeftOut(), outOfRange);
    }
}

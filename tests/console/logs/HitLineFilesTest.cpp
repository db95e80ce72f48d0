// The files of a hit-line run, read back with a decoder written from their
// layout: records with CR LF, marks, index entries, unique exclusive names.

#include "console/logs/HitLineList.h"
#include "console/logs/HitLineRun.h"

#include "HitLineTestSupport.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstring>
#include <map>
#include <random>
#include <set>

using namespace hitline_test;

namespace {

// Independent decoder of an index file: 16-byte little-endian entries.
std::vector<std::pair<uint64_t, uint64_t>> DecodeIndex(const std::string& bytes)
{
    std::vector<std::pair<uint64_t, uint64_t>> entries;
    auto u64 = [&](size_t off) {
        uint64_t v = 0;
        for (int i = 7; i >= 0; --i)
            v = v << 8 | static_cast<unsigned char>(bytes[off + static_cast<size_t>(i)]);
        return v;
    };
    for (size_t off = 0; off + 16 <= bytes.size(); off += 16)
        entries.emplace_back(u64(off), u64(off + 8));
    return entries;
}

std::vector<std::string> SplitRecords(const std::string& bytes)
{
    std::vector<std::string> records;
    size_t from = 0;
    while (from < bytes.size()) {
        const size_t end = bytes.find("\r\n", from);
        if (end == std::string::npos) {
            records.push_back(bytes.substr(from) + "<no CR LF>");
            break;
        }
        records.push_back(bytes.substr(from, end - from));
        from = end + 2;
    }
    return records;
}

struct RunFiles {
    ScratchFolder folder;
    HitLineList list;
    std::filesystem::path base;
    int32_t run = -1;
    RunFiles()
    {
        base = MakeHitLineRunBase(folder.path(), "filter", nullptr);
        run = list.CreateRun(base);
    }
    std::string file(const char* suffix) const { return ReadText(base.string() + suffix); }
};

TEST(HitLineFiles, RecordsAreWrittenWithMarksAndCrLf)
{
    RunFiles r;
    ASSERT_EQ(r.run, 0);
    const auto source = r.folder.path() / "src.log";
    WriteText(source, std::string(212, 'x'));
    std::FILE* f = std::fopen(source.c_str(), "rb");
    std::fseek(f, 100, SEEK_SET);
    ASSERT_TRUE(r.list.SetSourceFile(f, r.run));   // the offset starts at the file's position
    r.list.WriteHitLine(50, false, r.run);
    r.list.WriteHitLine(62, false, r.run);
    r.list.AddFieldMark(0, 15, 0, r.run);
    r.list.AddFieldMark(16, 9, 1, r.run);
    r.list.WriteHitLine(30, true, r.run);
    r.list.AddFieldMark(3, 2, 8, r.run);    // colour 8 is written as 0
    r.list.AddFieldMark(-1, 2, 1, r.run);   // no such position: dropped
    r.list.AddFieldMark(400, 4096, 13, r.run);
    r.list.WriteHitLine(5, true, r.run);
    r.list.DeleteRun(99);                   // no such run: nothing
    ASSERT_TRUE(r.list.FlushRun(r.run));

    EXPECT_EQ(SplitRecords(r.file("a")),
              (std::vector<std::string>{"1.64:", "2.96:", "3.d4:0.f.0:10.9.1:", "4.f2:3.2.0:190.1000.5:"}));
    EXPECT_EQ(SplitRecords(r.file("m")), (std::vector<std::string>{"3.d4:0.f.0:10.9.1:", "4.f2:3.2.0:190.1000.5:"}));
    EXPECT_EQ(SplitRecords(r.file("u")), (std::vector<std::string>{"1.64:", "2.96:"}));
    EXPECT_EQ(DecodeIndex(r.file("ca")), (std::vector<std::pair<uint64_t, uint64_t>>{{0, 100}}));
    EXPECT_EQ(DecodeIndex(r.file("cm")), (std::vector<std::pair<uint64_t, uint64_t>>{{0, 212}}));
    EXPECT_EQ(DecodeIndex(r.file("cu")), (std::vector<std::pair<uint64_t, uint64_t>>{{0, 100}}));
    EXPECT_EQ(r.list.GetLineCount(kMatchedSet, r.run), 2);
    EXPECT_EQ(r.list.GetLineCount(kUnmatchedSet, r.run), 2);
    EXPECT_EQ(r.list.GetLineCount(7, r.run), 4);
}

TEST(HitLineFiles, TooManyMarksNeverBreakARecord)
{
    RunFiles r;
    for (int i = 0; i < 5000; ++i)
        r.list.AddFieldMark(i * 300, 299, i, r.run);
    r.list.WriteHitLine(10, true, r.run);
    r.list.AddFieldMark(1, 2, 3, r.run);
    r.list.WriteHitLine(10, true, r.run);
    ASSERT_TRUE(r.list.FlushRun(r.run));
    const auto records = SplitRecords(r.file("m"));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_LE(records[0].size(), HitLineRun::kMaxPendingMarks + 32);
    EXPECT_EQ(records[0].back(), ':');
    EXPECT_GT(ParseFieldMarks(records[0]).size(), 100u);
    EXPECT_EQ(records[1], "2.a:1.2.3:");
}

TEST(HitLineFiles, The1001stLineOfASetWritesItsSecondIndexEntry)
{
    RunFiles r;
    std::vector<uint64_t> recordStart;
    uint64_t bytes = 0;
    for (int64_t i = 1; i <= 1001; ++i) {
        const std::string rec = [&] {
            std::string s;
            AppendHitLineRecord(s, i, static_cast<uint64_t>(10 * (i - 1)), "");
            return s;
        }();
        recordStart.push_back(bytes);
        bytes += rec.size();
        r.list.WriteHitLine(10, i % 2 == 1, r.run);
    }
    ASSERT_TRUE(r.list.FlushRun(r.run));
    const auto all = DecodeIndex(r.file("ca"));
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1].first, recordStart[1000]);
    EXPECT_EQ(all[1].second, 10000u);
    EXPECT_EQ(r.file("a").size(), bytes);
    EXPECT_EQ(DecodeIndex(r.file("cm")).size(), 1u);   // 501 matched lines
    EXPECT_EQ(DecodeIndex(r.file("cu")).size(), 1u);
}

TEST(HitLineFiles, OffsetsBeyond4GiBStayWhole)
{
    RunFiles r;
    const auto source = r.folder.path() / "big.log";
    {
        std::FILE* w = std::fopen(source.c_str(), "wb");
        ASSERT_EQ(::ftruncate(::fileno(w), (off_t{5} << 30) + 10), 0);   // sparse 5 GiB
        std::fclose(w);
    }
    std::FILE* f = std::fopen(source.c_str(), "rb");
    ASSERT_EQ(::fseeko(f, off_t{5} << 30, SEEK_SET), 0);
    r.list.SetSourceFile(f, r.run);
    r.list.WriteHitLine(4, true, r.run);
    r.list.WriteHitLine(6, true, r.run);
    ASSERT_TRUE(r.list.FlushRun(r.run));
    EXPECT_EQ(SplitRecords(r.file("m")), (std::vector<std::string>{"1.140000000:", "2.140000004:"}));
    EXPECT_EQ(DecodeIndex(r.file("cm"))[0].second, uint64_t{5} << 30);
}

TEST(HitLineFiles, RunBasesAreUniqueAndNeverOutsideTheResultFolder)
{
    ScratchFolder folder;
    std::set<std::string> names;
    for (int i = 0; i < 50; ++i) {
        const auto base = MakeHitLineRunBase(folder.path(), "signature", nullptr);
        EXPECT_EQ(base.parent_path(), folder.tmp());
        EXPECT_EQ(base.filename().string().rfind("signature", 0), 0u);
        EXPECT_TRUE(names.insert(base.string()).second);
    }
    std::string error;
    EXPECT_TRUE(MakeHitLineRunBase({}, "filter", &error).empty());
    EXPECT_FALSE(error.empty());
}

TEST(HitLineFiles, ARunNeverTakesOverExistingFiles)
{
    ScratchFolder folder;
    HitLineList list;
    const auto base = folder.tmp() / "filter100-5";
    WriteText(base.string() + "u", "another run's lines");
    EXPECT_EQ(list.CreateRun(base), -1);
    EXPECT_FALSE(list.LastError().empty());
    EXPECT_EQ(ReadText(base.string() + "u"), "another run's lines");
    EXPECT_FALSE(std::filesystem::exists(base.string() + "a"));
    EXPECT_FALSE(std::filesystem::exists(base.string() + "ca"));
    EXPECT_EQ(list.CreateRun({}), -1);
    // The next run gets the next id all the same.
    const int32_t run = list.CreateRun(folder.tmp() / "filter100-6");
    EXPECT_EQ(run, 0);
}

TEST(HitLineFiles, DeleteRunRemovesTheSixFiles)
{
    RunFiles r;
    r.list.WriteHitLine(3, true, r.run);
    for (const char* s : kHitLineFileSuffixes)
        EXPECT_TRUE(std::filesystem::exists(r.base.string() + s)) << s;
    EXPECT_FALSE(r.list.FlushRun(r.run + 1));
    r.list.DeleteRun(r.run);
    for (const char* s : kHitLineFileSuffixes)
        EXPECT_FALSE(std::filesystem::exists(r.base.string() + s)) << s;
    EXPECT_EQ(r.list.GetLineCount(3, r.run), 0);
    r.list.WriteHitLine(3, true, r.run);   // gone: nothing
}

TEST(HitLineFiles, DestroyingTheListDeletesEveryRun)
{
    ScratchFolder folder;
    std::filesystem::path a, b;
    {
        HitLineList list;
        a = MakeHitLineRunBase(folder.path(), "filter", nullptr);
        ASSERT_GE(list.CreateRun(a), 0);
        b = MakeHitLineRunBase(folder.path(), "filter", nullptr);
        ASSERT_GE(list.CreateRun(b), 0);
    }
    EXPECT_TRUE(std::filesystem::is_empty(folder.tmp()));
}

struct MarkCase {
    std::string record;
    std::vector<std::tuple<int64_t, int64_t, int32_t>> marks;
};

TEST(HitLineFiles, MarksAreReadUpToTheFirstTokenThatIsNotOne)
{
    const std::vector<MarkCase> cases = {
        {"3.d4:0.f.0:10.9.1:\r\n", {{0, 15, 0}, {16, 9, 1}}},
        {"1.0:\r\n", {}},
        {"1.0:2.3.4:junk:5.6.7:\r\n", {{2, 3, 4}}},
        {"1.0:2.3.4", {}},
        {"nonsense", {}},
        {"1.0:ffffffffffffffff.1.1:", {}},
    };
    for (const auto& c : cases) {
        std::vector<std::tuple<int64_t, int64_t, int32_t>> got;
        for (const auto& m : ParseFieldMarks(c.record))
            got.emplace_back(m.start, m.length, m.colour);
        EXPECT_EQ(got, c.marks) << c.record;
    }
    int64_t n;
    uint64_t off;
    EXPECT_TRUE(ParseHitLineRecord("1f.2a:", n, off));
    EXPECT_EQ(n, 31);
    EXPECT_EQ(off, 42u);
    EXPECT_FALSE(ParseHitLineRecord("1f:2a.", n, off));
}

// The field that failed a line follows its marks: readers of the marks alone
// read them as before, and the token reads back as written.
TEST(HitLineFiles, TheFailedFieldFollowsTheMarks)
{
    std::string record;
    std::string marks;
    ASSERT_TRUE(AppendFieldMark(marks, 0, 11, 0));
    ASSERT_TRUE(AppendFailedFieldMark(marks, 17, 20, 1));
    EXPECT_FALSE(AppendFailedFieldMark(marks, -1, 2, 1));
    EXPECT_FALSE(AppendFailedFieldMark(marks, 1, 2, -1));
    AppendHitLineRecord(record, 2, 0x71, marks);
    EXPECT_EQ(record, "2.71:0.b.0:!11.14.1:\r\n");
    const auto read = ParseFieldMarks(record);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].length, 11);
    struct Case {
        const char* record;
        bool found;
        FailedFieldMark failed;
    };
    for (const Case& c : {Case{record.c_str(), true, {17, 20, 1}},
                          Case{"1.0:!0.0.80:\r\n", true, {0, 0, 128}},
                          Case{"1.0:0.b.0:\r\n", false, {}},
                          Case{"1.0:junk:!1.2.3:\r\n", false, {}},
                          Case{"1.0:!1.2:\r\n", false, {}},
                          Case{"1.0:!1.2.ffffffffff:\r\n", false, {}}}) {
        FailedFieldMark got;
        EXPECT_EQ(ParseFailedFieldMark(c.record, got), c.found) << c.record;
        if (!c.found)
            continue;
        EXPECT_EQ(got.start, c.failed.start) << c.record;
        EXPECT_EQ(got.length, c.failed.length) << c.record;
        EXPECT_EQ(got.field, c.failed.field) << c.record;
    }
}

// A number's lower-case hexadecimal digits, one at a time: the reference
// the writers' faster ways are held against.
std::string hex(uint64_t v)
{
    std::string digits;
    do {
        digits.insert(digits.begin(), "0123456789abcdef"[v & 0xF]);
        v >>= 4;
    } while (v != 0);
    return digits;
}

} // namespace

// The record head and the marks are written with whole-number digit counts
// now; compared with a digit-by-digit reference on every digit-count boundary
// and on seeded random values of every width.
TEST(HitLineFiles, HexFieldsMatchADigitByDigitReference)
{
    std::vector<uint64_t> values = {0, 1, 9, 10, 15, 16, 17, 255, 256, UINT64_MAX, uint64_t{INT64_MAX}};
    for (int bit = 1; bit < 64; ++bit) {
        values.push_back((uint64_t{1} << bit) - 1);
        values.push_back(uint64_t{1} << bit);
    }
    std::mt19937_64 rng(36);
    for (int i = 0; i < 2000; ++i)
        values.push_back(rng() >> (rng() % 64));
    for (size_t i = 0; i + 1 < values.size(); ++i) {
        const uint64_t a = values[i], b = values[i + 1];
        const auto sa = static_cast<int64_t>(a >> 1), sb = static_cast<int64_t>(b >> 1);
        std::string marks = "x";
        ASSERT_TRUE(AppendFieldMark(marks, sa, sb, static_cast<int32_t>(i)));
        EXPECT_EQ(marks, "x" + hex(static_cast<uint64_t>(sa)) + "." + hex(static_cast<uint64_t>(sb)) + "." +
                             std::to_string(i & 7) + ":");
        std::string record = "y";
        AppendHitLineRecord(record, static_cast<int64_t>(a >> 1), b, "m:");
        EXPECT_EQ(record, "y" + hex(a >> 1) + "." + hex(b) + ":m:\r\n");
    }
    std::string marks;
    EXPECT_FALSE(AppendFieldMark(marks, -1, 1, 0));
    EXPECT_FALSE(AppendFieldMark(marks, 1, -1, 0));
    EXPECT_TRUE(marks.empty());
}

// Marks of fields in lines up to 255 bytes take a shorter road: every start
// and length on either side of one and two digits and of that road's end,
// each mark written after another one into the same buffer, so that bytes
// left over by a mark would show in the next.
TEST(HitLineFiles, ShortMarksMatchADigitByDigitReference)
{
    for (int64_t start = 0; start <= 300; ++start) {
        for (int64_t length = 0; length <= 300; ++length) {
            const auto colour = static_cast<int32_t>(start * 301 + length);
            char marks[2 * kMaxFieldMarkBytes];
            std::memset(marks, 'x', sizeof marks);
            char* const second = PutFieldMark(marks, length, start, colour + 1);
            char* const end = PutFieldMark(second, start, length, colour);
            const auto s = static_cast<uint64_t>(start), l = static_cast<uint64_t>(length);
            const std::string expected = hex(l) + "." + hex(s) + "." + std::to_string((colour + 1) & 7) + ":" + hex(s) +
                                         "." + hex(l) + "." + std::to_string(colour & 7) + ":";
            ASSERT_EQ(std::string(marks, end), expected) << start << " " << length;
        }
    }
}

// ---- records formatted beforehand ------------------------------------------------------

namespace {

// The six files of a run, by suffix.
std::map<std::string, std::string> SixFiles(const RunFiles& r)
{
    std::map<std::string, std::string> files;
    for (const char* suffix : kHitLineFileSuffixes)
        files[suffix] = r.file(suffix);
    return files;
}

struct RecordCase {
    const char* name;
    int64_t lines;
    size_t chunk;        // lines per WriteHitLineRecords
    int matchedEvery;    // 0: none matched, 1: all, n: every n-th, -1: at random
    bool backToBack;     // the records in one buffer, or each in its own
    int64_t otherWay = -1;   // the one line matched the other way (-1: none)
};

} // namespace

// Records a writer formatted itself, handed over in chunks, leave the bytes
// that writing the same lines one by one with their marks leaves: small and
// large chunks (buffered and written as they lie), index entries every 1000
// records of each set, records that do not lie back to back, and sets that
// take every line of a chunk before and after one that does not.
TEST(HitLineFiles, RecordsWrittenAtOnceEqualLinesWrittenOneByOne)
{
    const RecordCase cases[] = {
        {"large chunks, all matched", 4500, 2048, 1, true},
        {"large chunks, none matched", 4500, 2048, 0, true},
        {"large chunks, mixed", 4500, 2048, -1, true},
        {"small chunks, every third", 3001, 7, 3, true},
        {"one chunk, scattered records", 2100, 5000, -1, false},
        {"line by line", 1001, 1, 2, true},
        // A set that has taken every line so far takes a chunk that goes all
        // its way as the all set took it; after one line went the other way,
        // it takes its lines itself again.
        {"all matched but one", 4500, 2048, 1, true, 3000},
        {"none matched but one", 4500, 2048, 0, true, 3000},
        {"all matched but the first", 4500, 2048, 1, true, 0},
        {"all matched, scattered records", 2100, 5000, 1, false},
    };
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 rng(static_cast<unsigned>(c.lines));
        struct Line {
            int64_t length;
            bool matched;
            std::string marks;
        };
        std::vector<Line> lines;
        for (int64_t i = 0; i < c.lines; ++i) {
            Line l;
            l.length = 1 + static_cast<int64_t>(rng() % 3000);
            l.matched = c.matchedEvery < 0 ? rng() % 3 != 0 : c.matchedEvery > 0 && i % c.matchedEvery == 0;
            l.matched = l.matched != (i == c.otherWay);
            for (int m = static_cast<int>(rng() % 12); m > 0; --m)
                AppendFieldMark(l.marks, rng() % 70000, rng() % 900, m);
            lines.push_back(std::move(l));
        }
        RunFiles one;
        for (const Line& l : lines)
            one.list.WriteHitLine(l.length, l.matched, one.run, l.marks);
        ASSERT_TRUE(one.list.FlushRun(one.run));

        RunFiles at;
        std::string buffer;
        std::vector<std::string> own(lines.size());
        std::vector<size_t> starts;
        uint64_t offset = 0;
        for (size_t i = 0; i < lines.size(); ++i) {
            std::string& out = c.backToBack ? buffer : own[i];
            starts.push_back(out.size());
            AppendHitLineRecord(out, static_cast<int64_t>(i) + 1, offset, lines[i].marks);
            offset += static_cast<uint64_t>(lines[i].length);
        }
        std::vector<HitLineWrite> writes;
        for (size_t i = 0; i < lines.size(); ++i) {
            const std::string& out = c.backToBack ? buffer : own[i];
            const size_t end = c.backToBack && i + 1 < lines.size() ? starts[i + 1] : out.size();
            writes.push_back({lines[i].length, lines[i].matched,
                              std::string_view(out).substr(starts[i], end - starts[i])});
        }
        offset = 0;
        for (size_t first = 0; first < writes.size(); first += c.chunk) {
            const size_t n = std::min(c.chunk, writes.size() - first);
            ASSERT_TRUE(at.list.WriteHitLineRecords(writes.data() + first, n, at.run, static_cast<int64_t>(first) + 1,
                                                    offset));
            for (size_t i = first; i < first + n; ++i)
                offset += static_cast<uint64_t>(lines[i].length);
        }
        ASSERT_TRUE(at.list.FlushRun(at.run));
        const auto expected = SixFiles(one);
        EXPECT_GT(expected.at("a").size(), 64u * 1024u);
        EXPECT_TRUE(SixFiles(at) == expected);
        for (int32_t set : {kMatchedSet, kUnmatchedSet, kAllSet})
            EXPECT_EQ(at.list.GetLineCount(set, at.run), one.list.GetLineCount(set, one.run));
    }
}

// A run that is not where the records were numbered from takes none of them;
// the files stay as they were.
TEST(HitLineFiles, RecordsNumberedFromElsewhereAreRefused)
{
    struct Case {
        const char* name;
        int linesBefore;      // written one by one first
        bool marksPending;    // a field mark added, its line not yet written
        int64_t firstLine;
        uint64_t offset;
        bool taken;
    };
    const Case cases[] = {
        {"fresh run", 0, false, 1, 0, true},
        {"after two lines", 2, false, 3, 20, true},
        {"numbered from the start after two lines", 2, false, 1, 0, false},
        {"right number, wrong offset", 2, false, 3, 21, false},
        {"right offset, wrong number", 2, false, 2, 20, false},
        {"marks pending", 0, true, 1, 0, false},
        {"no such run", 0, false, 1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunFiles r;
        for (int i = 0; i < c.linesBefore; ++i)
            r.list.WriteHitLine(10, i == 0, r.run, "1.2.3:");
        if (c.marksPending)
            r.list.AddFieldMark(1, 1, 1, r.run);
        ASSERT_TRUE(r.list.FlushRun(r.run));
        const auto before = SixFiles(r);
        std::string record;
        AppendHitLineRecord(record, c.firstLine, c.offset, "4.5.6:");
        const HitLineWrite write{7, true, record};
        const int32_t run = std::string_view(c.name) == "no such run" ? r.run + 1 : r.run;
        EXPECT_EQ(r.list.WriteHitLineRecords(&write, 1, run, c.firstLine, c.offset), c.taken);
        ASSERT_TRUE(r.list.FlushRun(r.run));
        if (c.taken) {
            EXPECT_EQ(SplitRecords(r.file("a")).back(), record.substr(0, record.size() - 2));
            EXPECT_EQ(r.list.GetLineCount(kAllSet, r.run), c.linesBefore + 1);
        } else {
            EXPECT_TRUE(SixFiles(r) == before);
            EXPECT_EQ(r.list.GetLineCount(kAllSet, r.run), c.linesBefore);
        }
    }
}

// Records that cannot be written (the file size limit reached) are reported
// as a failed write, as lines written one by one are.
TEST(HitLineFiles, RecordsThatCannotBeWrittenAreReported)
{
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    for (const size_t chunk : {size_t{1}, size_t{4096}}) {
        SCOPED_TRACE(chunk);
        RunFiles r;
        std::string buffer;
        std::vector<size_t> starts;
        for (int64_t i = 0; i < 8000; ++i) {
            starts.push_back(buffer.size());
            AppendHitLineRecord(buffer, i + 1, static_cast<uint64_t>(i) * 100, "10.20.3:40.50.6:");
        }
        starts.push_back(buffer.size());
        std::vector<HitLineWrite> writes;
        for (size_t i = 0; i + 1 < starts.size(); ++i)
            writes.push_back({100, true, std::string_view(buffer).substr(starts[i], starts[i + 1] - starts[i])});
        struct rlimit small = old;
        small.rlim_cur = 100 * 1024;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        bool taken = true;
        for (size_t first = 0; first < writes.size(); first += chunk)
            taken = r.list.WriteHitLineRecords(writes.data() + first, std::min(chunk, writes.size() - first), r.run,
                                               static_cast<int64_t>(first) + 1, first * 100) &&
                    taken;
        const bool flushed = r.list.FlushRun(r.run);
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &old), 0);
        EXPECT_TRUE(taken);
        EXPECT_FALSE(flushed);
        EXPECT_LE(r.file("a").size(), 100u * 1024u);
    }
    std::signal(SIGXFSZ, oldHandler);
}

// ---- sets that take every line ---------------------------------------------------------

namespace {

bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b)
{
    struct stat sa {}, sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

} // namespace

// A matched or unmatched set that takes every line the all set takes keeps
// its records in the all set's file (its own name for the same file); the
// first line it does not take gives it a file of its own holding its records
// so far. The rows the list reads from each set while the run is written,
// and the files at the end, hold exactly the records of that set's lines.
TEST(HitLineFiles, SetsTakingEveryLineShareTheAllFileUntilALineGoesTheOtherWay)
{
    struct Case {
        const char* name;
        bool matched;       // how the lines go
        int64_t otherWay;   // the one line that goes the other way (-1: none)
        size_t chunk;       // lines per WriteHitLineRecords; 1: one by one through WriteHitLine
    };
    const Case cases[] = {
        {"all matched, one by one", true, -1, 1},
        {"all matched, in chunks", true, -1, 700},
        {"none matched, in chunks", false, -1, 700},
        {"all matched but one, one by one", true, 1800, 1},
        {"all matched but one, in chunks", true, 1800, 700},
        {"none matched but the first", false, 0, 700},
        {"all matched but the last, one by one", true, 2599, 1},
    };
    constexpr int64_t kLines = 2600;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunFiles r;
        std::string sourceText;
        std::vector<std::string> sourceLines;
        std::vector<uint64_t> offsets;   // of each line in the source
        for (int64_t i = 0; i < kLines; ++i) {
            offsets.push_back(sourceText.size());
            sourceLines.push_back("line " + std::to_string(i + 1) + std::string(static_cast<size_t>(i % 40), '.') +
                                  "\n");
            sourceText += sourceLines.back();
        }
        const auto source = r.folder.path() / "source.log";
        WriteText(source, sourceText);
        ASSERT_TRUE(r.list.SetSourceFile(std::fopen(source.c_str(), "rb"), r.run));
        r.list.SelectRun(r.run);

        std::vector<std::string> marks, records;
        std::map<int32_t, std::string> expected;   // by set: its file
        std::map<int32_t, std::vector<int64_t>> lines;   // by set: its lines
        for (int64_t i = 0; i < kLines; ++i) {
            const auto k = static_cast<size_t>(i);
            marks.push_back(std::to_string(i % 7) + "." + std::to_string(i % 5 + 1) + ".2:");
            records.emplace_back();
            AppendHitLineRecord(records.back(), i + 1, offsets[k], marks.back());
        }
        std::string buffer;   // the records back to back, as a writer hands them over
        for (const std::string& record : records)
            buffer += record;
        std::vector<HitLineWrite> writes;
        for (int64_t i = 0, at = 0; i < kLines; ++i) {
            const auto k = static_cast<size_t>(i);
            const bool matched = c.matched != (i == c.otherWay);
            writes.push_back({static_cast<int64_t>(sourceLines[k].size()), matched,
                              std::string_view(buffer).substr(static_cast<size_t>(at), records[k].size())});
            at += static_cast<int64_t>(records[k].size());
            for (int32_t set : {kAllSet, matched ? kMatchedSet : kUnmatchedSet}) {
                expected[set] += records[k];
                lines[set].push_back(i);
            }
        }
        // Written chunk by chunk; after each, the last row of each set as the
        // list reads it, before the run is flushed.
        std::map<int32_t, int64_t> taken;
        for (size_t first = 0; first < writes.size(); first += c.chunk) {
            const size_t n = std::min(c.chunk, writes.size() - first);
            if (c.chunk == 1)
                r.list.WriteHitLine(writes[first].lineLength, writes[first].matched, r.run, marks[first]);
            else
                ASSERT_TRUE(r.list.WriteHitLineRecords(writes.data() + first, n, r.run,
                                                       static_cast<int64_t>(first) + 1, offsets[first]));
            for (size_t k = first; k < first + n; ++k) {
                ++taken[kAllSet];
                ++taken[writes[k].matched ? kMatchedSet : kUnmatchedSet];
            }
            if (c.chunk == 1 && first % 97 != 0 && first + 1 != writes.size() &&
                static_cast<int64_t>(first) != c.otherWay)
                continue;   // one by one: read now and then
            for (int32_t set : {kAllSet, kMatchedSet, kUnmatchedSet}) {
                if (taken[set] == 0)
                    continue;
                r.list.ShowLineSet(set);
                const int64_t last = taken[set] - 1;
                r.list.FillCache(last, last);
                CachedRow row;
                ASSERT_TRUE(r.list.GetRow(last, row)) << set << " " << last;
                const auto line = static_cast<size_t>(lines[set][static_cast<size_t>(last)]);
                EXPECT_EQ(row.record, records[line]) << set;
                EXPECT_EQ(row.text, sourceLines[line]) << set;
            }
        }
        ASSERT_TRUE(r.list.FlushRun(r.run));
        EXPECT_EQ(r.list.RunWriteError(r.run), "");
        EXPECT_EQ(r.file("a"), expected[kAllSet]);
        EXPECT_EQ(r.file("m"), expected[kMatchedSet]);
        EXPECT_EQ(r.file("u"), expected[kUnmatchedSet]);
        // Written once where a set took every line.
        const std::string base = r.base.string();
        EXPECT_EQ(SameFile(base + "a", base + "m"), c.otherWay < 0 && c.matched);
        EXPECT_EQ(SameFile(base + "a", base + "u"), c.otherWay < 0 && !c.matched);
        EXPECT_FALSE(std::filesystem::exists(base + "m~"));
        EXPECT_FALSE(std::filesystem::exists(base + "u~"));
        // The index of each set is its own.
        for (const auto& [suffix, set] : {std::pair{"cm", kMatchedSet}, std::pair{"cu", kUnmatchedSet}})
            EXPECT_EQ(DecodeIndex(r.file(suffix)).size(), static_cast<size_t>((taken[set] + 999) / 1000)) << suffix;
    }
}

// A set that cannot be given a file of its own (its new file's name is taken)
// reports its file as not written; the all set's file stays whole.
TEST(HitLineFiles, ASetThatCannotHaveAFileOfItsOwnReportsAFailedWrite)
{
    RunFiles r;
    WriteText(r.base.string() + "m~", "in the way");
    std::string all;
    for (int64_t i = 0; i < 11; ++i) {
        r.list.WriteHitLine(10, i < 10, r.run, "1.2.3:");
        AppendHitLineRecord(all, i + 1, static_cast<uint64_t>(i) * 10, "1.2.3:");
    }
    EXPECT_FALSE(r.list.FlushRun(r.run));
    EXPECT_EQ(r.list.RunWriteError(r.run), r.base.string() + "m");
    EXPECT_EQ(r.file("a"), all);
    EXPECT_EQ(r.file("m~"), "in the way");
}

// The files of a hit-line run, read back with a decoder written from their
// layout: records with CR LF, marks, index entries, unique exclusive names.

#include "console/logs/HitLineList.h"
#include "console/logs/HitLineRun.h"

#include "HitLineTestSupport.h"

#include <gtest/gtest.h>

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

} // namespace

// The record head and the marks are written with whole-number digit counts
// now; compared with a digit-by-digit reference on every digit-count boundary
// and on seeded random values of every width.
TEST(HitLineFiles, HexFieldsMatchADigitByDigitReference)
{
    auto hex = [](uint64_t v) {
        std::string digits;
        do {
            digits.insert(digits.begin(), "0123456789abcdef"[v & 0xF]);
            v >>= 4;
        } while (v != 0);
        return digits;
    };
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

// Capture sets and streams: the capture file, the counting rules of AddEvent,
// multi-valued fields, the registry and serials, refusals and file clean-up.

#include "console/results/CaptureSet.h"
#include "console/results/CaptureSetRegistry.h"

#include "CaptureTestSupport.h"
#include "LiteralCaptureModel.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <random>
#include <unistd.h>

using namespace capture_test;

namespace {

struct CaptureRun {
    // Declared before the set, so the set is destroyed first, while the folder object that holds
    // its files still exists.
    ScratchFolder folder;
    CaptureSet set;
    CaptureRun()
    {
        set.SetResultFolder(folder.path());
        set.Start("Filter Result - 1");
    }
    // Path without extension for one slot's files, such as VF12-1_3 for run 12, stream 1, slot 3.
    // Slot 0 belongs to the event itself and field i has slot i + 1.
    std::filesystem::path slotBase(const CaptureStream& s, int slot) const
    {
        return folder.tmp() / ("VF" + std::to_string(s.RunSerial()) + "-" + std::to_string(s.StreamNumber()) + "_" +
                               std::to_string(slot));
    }
};

// Passes one line through both steps in the order the stream needs: AddEvent files the texts and
// addresses in their slots, then WriteRecord writes the ids found there. Both calls must get the
// same field count.
void Feed(CaptureStream& s, int32_t lineNumber, const TestLine& line, int32_t count)
{
    s.AddEvent(line.get(), count);
    s.WriteRecord(lineNumber, line.get(), count);
}

TEST(CaptureStream, WritesHeaderAndOneRecordPerLine)
{
    CaptureRun r;
    TestFormat f({{"host", FF_VARIABLE_STRING}, {"bytes", FF_DECIMAL}, {"ip", FF_IPV4}, {"when", FF_TIMESTAMP}});
    CaptureStream* s = r.set.AddStream(f.get(), false);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->CapturePath(), r.folder.tmp() / ("VF" + std::to_string(r.set.RunSerial()) + "-1.bin"));
    Feed(*s, 1, TestLine(500).text(0, "alpha").number(1, 42).number(2, int32_t(0xC0A80001)).number(3, 499), 4);
    Feed(*s, 2, TestLine(501).text(0, "beta").number(1, -7).number(2, 0x0A000001).number(3, 500), 4);
    Feed(*s, 3, TestLine(502).text(0, "alpha").empty(1).empty(2).empty(3), 4);
    r.set.CloseFiles();

    const auto d = DecodeCaptureFile(s->CapturePath());
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.fieldCount, 4);
    EXPECT_EQ(d.formats, (std::vector<int32_t>{0, 1, 3, 12}));
    ASSERT_EQ(d.records.size(), 3u);
    // Text is stored as its dictionary id, so "alpha" is 1 here and again in the third record,
    // while numbers and addresses are stored as they are. An empty text or address becomes 0, but
    // an empty decimal or timestamp becomes -1.
    EXPECT_EQ(d.records[0], (std::vector<int32_t>{1, 500, 1, 42, int32_t(0xC0A80001), 499}));
    EXPECT_EQ(d.records[1], (std::vector<int32_t>{2, 501, 2, -7, 0x0A000001, 500}));
    EXPECT_EQ(d.records[2], (std::vector<int32_t>{3, 502, 1, -1, 0, -1}));
    const auto texts = DecodeDictionary(r.slotBase(*s, 1), true);
    ASSERT_TRUE(texts.ok);
    EXPECT_EQ(texts.texts, (std::map<int32_t, std::string>{{1, "alpha"}, {2, "beta"}}));
    const auto addresses = DecodeDictionary(r.slotBase(*s, 3), false);
    ASSERT_TRUE(addresses.ok);
    // Ids follow arrival and the index follows unsigned order: 0x0A000001 has id 2 but sorts
    // before 0xC0A80001, which as a signed number would be negative and come first.
    EXPECT_EQ(addresses.sortedIds, (std::vector<int32_t>{2, 1}));
}

TEST(CaptureStream, FormatWithoutFieldsHoldsOnlyItsHeader)
{
    CaptureRun r;
    TestFormat f({});
    CaptureStream* s = r.set.AddStream(f.get(), true);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->FieldCount(), 0);
    EXPECT_EQ(s->SlotName(0), "[Filter event]");
    EXPECT_EQ(s->SlotType(0), FF_EVENT);
    EXPECT_EQ(s->Slot(1), nullptr);
    r.set.CloseFiles();
    // Just the field count word, which is zero; no format words follow and no event was fed.
    EXPECT_EQ(ReadBytes(s->CapturePath()), (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST(CaptureStream, SlotsCarryNamesTypesAndFiles)
{
    CaptureRun r;
    TestFormat f({{"msg", FF_VARIABLE_STRING}, {"n", FF_HEXADECIMAL}, {"day", FF_DATE_YMD}, {"ip", FF_IPV4}});
    CaptureStream* s = r.set.AddStream(f.get(), true);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->SlotName(1), "msg");
    EXPECT_EQ(s->SlotType(3), FF_DATE_YMD);
    // The slot type decides which files exist: text has a graph, an index and a string file, a
    // number only a graph, an address an index but no string file, and a date no graph at all.
    const auto base = [&](int k, const char* ext) { return r.slotBase(*s, k).string() + ext; };
    EXPECT_EQ(s->SlotGraphPath(0), base(0, ".grf"));
    EXPECT_TRUE(std::filesystem::exists(base(1, ".grf")));
    EXPECT_TRUE(std::filesystem::exists(base(1, ".idx")));
    EXPECT_TRUE(std::filesystem::exists(base(1, ".str")));
    EXPECT_TRUE(std::filesystem::exists(base(2, ".grf")));
    EXPECT_FALSE(std::filesystem::exists(base(2, ".idx")));
    EXPECT_TRUE(s->SlotGraphPath(3).empty());
    EXPECT_FALSE(std::filesystem::exists(base(3, ".grf")));
    EXPECT_TRUE(std::filesystem::exists(base(4, ".idx")));
    EXPECT_FALSE(std::filesystem::exists(base(4, ".str")));
    EXPECT_STREQ(s->FieldList()->Name, "Test->Format");
    // Field counts from 0 while slots count from 1, so the "ip" field is Field(3) but its files
    // belong to slot 4.
    EXPECT_STREQ(s->Field(3)->Name, "ip");
    EXPECT_EQ(s->Field(3)->next, nullptr);
    EXPECT_EQ(s->Field(2)->next, s->Field(3));
}

struct SplitCase {
    const char* name;
    std::string text;
    // Expected texts in the order they are written; empty when the value holds no usable piece.
    std::vector<std::string> pieces;
};

class MultiValueSplit : public ::testing::TestWithParam<SplitCase> {};

// A line with a multi-valued field gives one record per piece, and the line number and the
// single-valued field are repeated in all of them. A value without pieces still gives one record,
// so the line is not lost from the capture.
TEST_P(MultiValueSplit, GivesOneRecordPerPiece)
{
    CaptureRun r;
    TestFormat f({{"n", FF_DECIMAL}, {"tags", FF_VARIABLE_STRING, ','}});
    CaptureStream* s = r.set.AddStream(f.get(), false);
    ASSERT_NE(s, nullptr);
    Feed(*s, 9, TestLine(1000).number(0, 5).text(1, GetParam().text), 2);
    r.set.CloseFiles();
    const auto d = DecodeCaptureFile(s->CapturePath());
    const auto dict = DecodeDictionary(r.slotBase(*s, 2), true);
    const size_t expectedRecords = std::max<size_t>(1, GetParam().pieces.size());
    ASSERT_EQ(d.records.size(), expectedRecords);
    std::vector<std::string> got;
    for (const auto& rec : d.records) {
        EXPECT_EQ(rec[0], 9);
        EXPECT_EQ(rec[2], 5);
        // Zero marks an empty column and is no dictionary id, so looking it up with at() would
        // throw.
        if (rec[3] != 0)
            got.push_back(dict.texts.at(rec[3]));
    }
    EXPECT_EQ(got, GetParam().pieces);
}

// Blanks are dropped only at the front of a piece, so "a, b,,c" gives a, b, c while "a ,b" keeps
// "a " with its blank. The names become part of the test names, so they must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, MultiValueSplit,
    ::testing::Values(SplitCase{"DropsBlanksAndEmptyPieces", "a, b,,c", {"a", "b", "c"}},
                      SplitCase{"KeepsTrailingBlank", "a ,b", {"a ", "b"}},
                      SplitCase{"OnlySeparatorsIsEmpty", " , ,", {}},
                      SplitCase{"SinglePiece", "solo", {"solo"}},
                      SplitCase{"TrailingSeparator", "x,y,", {"x", "y"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CaptureStream, EmptyMultiValuedFieldWritesOneRecordWithZero)
{
    CaptureRun r;
    TestFormat f({{"tags", FF_VARIABLE_STRING, ';'}});
    CaptureStream* s = r.set.AddStream(f.get(), false);
    Feed(*s, 1, TestLine(10).text(0, "p;q"), 1);
    Feed(*s, 2, TestLine(11).empty(0), 1);
    Feed(*s, 3, TestLine(12).text(0, " ; "), 1);   // pieces: none
    r.set.CloseFiles();
    const auto d = DecodeCaptureFile(s->CapturePath());
    ASSERT_EQ(d.records.size(), 4u);
    // The first line took two records, so the second line is at index 2. Its zero shows that the
    // ids 1 and 2 left by "p;q" are not reused.
    EXPECT_EQ(d.records[2], (std::vector<int32_t>{2, 11, 0}));
    EXPECT_EQ(d.records[3], (std::vector<int32_t>{3, 12, 0}));   // not an earlier line's id
}

TEST(CaptureStream, MultiValuedRepeatInTheSameSecondKeepsItsOwnValue)
{
    CaptureRun r;
    TestFormat f({{"tags", FF_VARIABLE_STRING, ','}});
    // Graphs must be on, because only then is a repeat in the same second left uncounted, which is
    // the case under test.
    CaptureStream* s = r.set.AddStream(f.get(), true);
    Feed(*s, 1, TestLine(10).text(0, "a,b"), 1);   // ids 1, 2; last value 2
    Feed(*s, 2, TestLine(20).text(0, "c"), 1);     // id 3
    Feed(*s, 3, TestLine(20).text(0, "c"), 1);     // repeat in the same second: not counted
    r.set.CloseFiles();
    const auto d = DecodeCaptureFile(s->CapturePath());
    ASSERT_EQ(d.records.size(), 4u);
    EXPECT_EQ(d.records[3], (std::vector<int32_t>{3, 20, 3}));   // "c", never the earlier "a"
    // Counted are "a", "b" and the first "c"; the repeat adds a record but no value.
    EXPECT_EQ(s->Slot(1)->ValueCount(), 3u);
}

// Pieces that the dictionary cannot file are no value of this event: the
// column is empty, never the id an earlier line left in the slot.
TEST(CaptureStream, MultiValuedPiecesThatCannotBeFiledWriteZero)
{
    CaptureRun r;
    TestFormat f({{"tags", FF_VARIABLE_STRING, ','}});
    CaptureStream* s = r.set.AddStream(f.get(), false);
    // Distinct texts get the ids 1 to 8191. The next new text needs the dictionary to grow, which
    // is where the simulated failure takes effect.
    for (int i = 1; i <= 8191; ++i)
        Feed(*s, i, TestLine(i).text(0, "v" + std::to_string(i)), 1);
    s->Slot(1)->Strings()->SimulateGrowthFailure(true);
    Feed(*s, 8192, TestLine(9000).text(0, "new1,new2"), 1);
    s->Slot(1)->Strings()->SimulateGrowthFailure(false);
    r.set.CloseFiles();
    const auto d = DecodeCaptureFile(s->CapturePath());
    // The 8191 single records plus one for the last line: two pieces that were both refused leave
    // one record, not two.
    ASSERT_EQ(d.records.size(), 8192u);
    EXPECT_EQ(d.records[8190], (std::vector<int32_t>{8191, 8191, 8191}));
    EXPECT_EQ(d.records[8191], (std::vector<int32_t>{8192, 9000, 0}));
    EXPECT_EQ(s->Slot(1)->ValueCount(), 8191u);
}

// The longest list sets the number of records. With three pieces in "a" and one in "b", the first
// record pairs "x" with "p", and the other two hold 0 for "b" instead of repeating "p".
TEST(CaptureStream, SeveralMultiValuedFieldsEachKeepTheirOwnValues)
{
    CaptureRun r;
    TestFormat f({{"a", FF_VARIABLE_STRING, ','}, {"b", FF_VARIABLE_STRING, ','}});
    CaptureStream* s = r.set.AddStream(f.get(), false);
    Feed(*s, 1, TestLine(10).text(0, "x,y,z").text(1, "p"), 2);
    r.set.CloseFiles();
    const auto d = DecodeCaptureFile(s->CapturePath());
    const auto da = DecodeDictionary(r.slotBase(*s, 1), true);
    const auto db = DecodeDictionary(r.slotBase(*s, 2), true);
    ASSERT_EQ(d.records.size(), 3u);
    EXPECT_EQ(da.texts.at(d.records[0][2]), "x");
    EXPECT_EQ(da.texts.at(d.records[2][2]), "z");
    EXPECT_EQ(db.texts.at(d.records[0][3]), "p");
    EXPECT_EQ(d.records[1][3], 0);
    EXPECT_EQ(d.records[2][3], 0);
}

TEST(CaptureStream, ManyPiecesInOneFieldDoNotOverflow)
{
    CaptureRun r;
    TestFormat f({{"tags", FF_VARIABLE_STRING, ','}, {"more", FF_VARIABLE_STRING, ','}});
    CaptureStream* s = r.set.AddStream(f.get(), false);
    // 512 one-letter pieces and 511 commas are exactly 1023 characters, so the cut below removes
    // nothing. Only 26 different letters occur, yet repeated pieces still get a record of their
    // own.
    std::string many;
    for (int i = 0; i < 512; ++i)
        many += (i ? "," : "") + std::string(1, char('a' + i % 26));
    // The 300 numbers with their commas take 1090 characters, so the cut at 1023 falls inside
    // "283". That leaves far fewer than 512 pieces, and the first field decides the record count.
    std::string other;
    for (int i = 0; i < 300; ++i)
        other += std::to_string(i) + ",";
    TestLine line(5);
    line.text(0, many.substr(0, 1023)).text(1, other.substr(0, 1023));
    Feed(*s, 1, line, 2);
    r.set.CloseFiles();
    const auto d = DecodeCaptureFile(s->CapturePath());
    EXPECT_EQ(d.records.size(), 512u);
}

// Graph files make a repeat of the same text in the same second count once;
// without them the last graph time never moves and every value counts.
TEST(CaptureStream, SameSecondRepeatCountsOnceOnlyWithGraphs)
{
    for (bool graphs : {true, false}) {
        CaptureRun r;
        TestFormat f({{"user", FF_VARIABLE_STRING}});
        CaptureStream* s = r.set.AddStream(f.get(), graphs);
        Feed(*s, 1, TestLine(100).text(0, "root"), 1);
        Feed(*s, 2, TestLine(100).text(0, "root"), 1);
        EXPECT_EQ(s->Slot(1)->ValueCount(), graphs ? 1u : 2u);
        r.set.CloseFiles();
        const auto d = DecodeCaptureFile(s->CapturePath());
        ASSERT_EQ(d.records.size(), 2u);
        // The uncounted repeat still writes its record with the right id; only the count and the
        // field's graph leave it out.
        EXPECT_EQ(d.records[1][2], 1);
        if (graphs) {
            // Slot 0 counts events and not values, so it reaches 2 for second 100 while the
            // field's slot stays at 1.
            EXPECT_EQ(DecodeGraph(s->SlotGraphPath(0)), (std::vector<DecodedPoint>{{100, 2}}));
            EXPECT_EQ(DecodeGraph(s->SlotGraphPath(1)), (std::vector<DecodedPoint>{{100, 1}}));
        }
    }
}

TEST(CaptureStream, NumberBoundsFollowUnsignedOrder)
{
    CaptureRun r;
    TestFormat f({{"n", FF_DECIMAL}});
    CaptureStream* s = r.set.AddStream(f.get(), true);
    Feed(*s, 1, TestLine(10).number(0, 50), 1);
    // Compared as signed numbers, -1 would be the lowest value and 50 would stay the highest.
    Feed(*s, 2, TestLine(11).number(0, -1), 1);   // 0xFFFFFFFF: the highest
    Feed(*s, 3, TestLine(12).number(0, 3), 1);
    const auto st = s->Slot(1)->Statistics();
    EXPECT_EQ(st.valueCount, 3u);
    EXPECT_EQ(st.highestValue, 0xFFFFFFFFu);
    EXPECT_EQ(st.highestTime, 11);
    EXPECT_EQ(st.lowestValue, 3u);
    EXPECT_EQ(st.lowestTime, 12);
}

// A text's bounds depend on its place in the sorted dictionary, not on its id. The final order is
// a, m, n, z, so the bounds 1 and 4 match the places of "a" and "z", whose ids are 3 and 2. The
// times are those of the lines that brought them, 12 and 11.
TEST(CaptureStream, TextBoundsAreIdsMovedBySortedPlace)
{
    CaptureRun r;
    TestFormat f({{"s", FF_VARIABLE_STRING}});
    CaptureStream* s = r.set.AddStream(f.get(), false);
    Feed(*s, 1, TestLine(10).text(0, "m"), 1);   // id 1 first and last
    Feed(*s, 2, TestLine(11).text(0, "z"), 1);   // id 2 sorts last
    Feed(*s, 3, TestLine(12).text(0, "a"), 1);   // id 3 sorts first
    Feed(*s, 4, TestLine(13).text(0, "n"), 1);   // id 4 in between
    const auto st = s->Slot(1)->Statistics();
    EXPECT_EQ(st.highestValue, 4u);
    EXPECT_EQ(st.highestTime, 11);
    EXPECT_EQ(st.lowestValue, 1u);
    EXPECT_EQ(st.lowestTime, 12);
    EXPECT_EQ(st.valueCount, 4u);
}

// Unlike a multi-valued field, which writes 0, a single-valued text that cannot be filed leaves
// the slot's last id in place, and the record repeats it. The value is not counted.
TEST(CaptureStream, TextThatCannotBeFiledKeepsThePreviousValue)
{
    CaptureRun r;
    TestFormat f({{"s", FF_VARIABLE_STRING}});
    CaptureStream* s = r.set.AddStream(f.get(), false);
    for (int i = 1; i <= 8191; ++i)
        Feed(*s, i, TestLine(i).text(0, "v" + std::to_string(i)), 1);
    s->Slot(1)->Strings()->SimulateGrowthFailure(true);
    Feed(*s, 8192, TestLine(9000).text(0, "overflow"), 1);
    EXPECT_EQ(s->Slot(1)->ValueCount(), 8191u);
    s->Slot(1)->Strings()->SimulateGrowthFailure(false);
    Feed(*s, 8193, TestLine(9001).text(0, "after"), 1);
    r.set.CloseFiles();
    const auto d = DecodeCaptureFile(s->CapturePath());
    ASSERT_EQ(d.records.size(), 8193u);
    EXPECT_EQ(d.records[8191][2], 8191);
    // The refused text used up no id, so the next one that can be filed gets 8192.
    EXPECT_EQ(d.records[8192][2], 8192);
    EXPECT_EQ(DecodeDictionary(r.slotBase(*s, 1), true).texts.at(8192), "after");
}

TEST(CaptureStream, FieldCountBeyondTheFormatIsClampedAndShortCountsKeepRecordsWhole)
{
    CaptureRun r;
    TestFormat f({{"a", FF_DECIMAL}, {"b", FF_DECIMAL}});
    CaptureStream* s = r.set.AddStream(f.get(), false);
    // A count of 99 is cut to the two fields of the format. A count of 1 leaves "b" out, but its
    // column is still written as -1, since readers find records by a fixed length.
    Feed(*s, 1, TestLine(10).number(0, 1).number(1, 2), 99);
    Feed(*s, 2, TestLine(11).number(0, 3).number(1, 4), 1);
    Feed(*s, 3, TestLine(12).number(0, 5), 0);   // no match: nothing
    r.set.CloseFiles();
    const auto d = DecodeCaptureFile(s->CapturePath());
    ASSERT_EQ(d.records.size(), 2u);
    EXPECT_EQ(d.records[0], (std::vector<int32_t>{1, 10, 1, 2}));
    EXPECT_EQ(d.records[1], (std::vector<int32_t>{2, 11, 3, -1}));
}

// ---- Sets, serials and the registry ------------------------------------------

TEST(CaptureSet, StreamsAreNumberedFromOneAndTheSerialIsShared)
{
    CaptureRun r;
    TestFormat f({{"a", FF_DECIMAL}});
    CaptureStream* s1 = r.set.AddStream(f.get(), false);
    CaptureStream* s2 = r.set.AddStream(f.get(), true);
    ASSERT_TRUE(s1 && s2);
    EXPECT_EQ(s1->StreamNumber(), 1);
    EXPECT_EQ(s2->StreamNumber(), 2);
    EXPECT_EQ(s1->RunSerial(), r.set.RunSerial());
    EXPECT_EQ(s2->RunSerial(), CaptureRunSerial::Current());
    EXPECT_TRUE(r.set.HasGraphs());
    // Set after both streams were added, the name must still be seen through the stream.
    r.set.SetSourceName("[FLE] /var/log/syslog");
    EXPECT_EQ(s2->SourceName(), "[FLE] /var/log/syslog");
}

// A set holds at most 128 streams. The refusal must come without leaving files behind or raising
// the stream count; a null format is refused in the same way.
TEST(CaptureSet, The129thStreamIsRefusedAndLeavesTheSetUnchanged)
{
    CaptureRun r;
    TestFormat f({});
    for (int i = 0; i < 128; ++i)
        ASSERT_NE(r.set.AddStream(f.get(), false), nullptr) << i;
    const size_t files = r.folder.tmpFileCount();
    EXPECT_EQ(r.set.AddStream(f.get(), false), nullptr);
    EXPECT_EQ(r.set.StreamCount(), 128);
    EXPECT_EQ(r.folder.tmpFileCount(), files);
    EXPECT_EQ(r.set.AddStream(nullptr, false), nullptr);
}

TEST(CaptureSet, FormatsOfMoreThan128FieldsAreRefused)
{
    CaptureRun r;
    std::vector<FieldSpec> fields(128, FieldSpec{"f", FF_DECIMAL});
    TestFormat ok(fields);
    CaptureStream* s = r.set.AddStream(ok.get(), false);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->FieldCount(), 128);
    fields.push_back(FieldSpec{"g", FF_VARIABLE_STRING});
    TestFormat tooMany(fields);
    const size_t files = r.folder.tmpFileCount();
    // Graphs are asked for and the extra field is a text, so a check made after the slot files
    // were created would show up in the file count.
    EXPECT_EQ(r.set.AddStream(tooMany.get(), true), nullptr);
    EXPECT_NE(r.set.LastError().find("128"), std::string::npos);
    EXPECT_EQ(r.folder.tmpFileCount(), files);
}

// Start still hands out a serial without a folder, so the name the capture would have had is known
// and can be looked for in /tmp. The refusal has to leave an error text.
TEST(CaptureSet, WithoutAResultFolderNothingIsWrittenAnywhere)
{
    CaptureSet set;
    set.SetResultFolder({});
    set.Start("Job Result 1");
    TestFormat f({{"a", FF_VARIABLE_STRING}});
    const std::string name = "VF" + std::to_string(set.RunSerial()) + "-1.bin";
    EXPECT_EQ(set.AddStream(f.get(), true), nullptr);
    EXPECT_FALSE(set.LastError().empty());
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path("/tmp") / name));
}

TEST(CaptureSet, AnExistingFileIsNeverOverwritten)
{
    CaptureRun r;
    TestFormat f({{"a", FF_VARIABLE_STRING}});
    const auto taken = r.folder.tmp() / ("VF" + std::to_string(r.set.RunSerial()) + "-1.bin");
    {
        std::ofstream(taken) << "someone else's";
    }
    EXPECT_EQ(r.set.AddStream(f.get(), true), nullptr);
    // The 14 bytes written above, so the file was neither emptied nor extended.
    EXPECT_EQ(ReadBytes(taken).size(), 14u);
    // The slot files made before the refusal are gone again.
    EXPECT_EQ(r.folder.tmpFileCount(), 1u);
    // The number was used up; the next stream gets its own names.
    CaptureStream* s = r.set.AddStream(f.get(), true);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->StreamNumber(), 2);
}

// Both sets number their streams from 1 and share a folder, so the serial alone keeps their file
// names apart.
TEST(CaptureSet, SerialsOfConsecutiveRunsDifferByOne)
{
    ScratchFolder folder;
    CaptureSet a, b;
    a.SetResultFolder(folder.path());
    b.SetResultFolder(folder.path());
    a.Start("Filter Result - 1");
    b.Start("Filter Result - 2");
    EXPECT_EQ(b.RunSerial(), a.RunSerial() + 1);
    TestFormat f({{"x", FF_VARIABLE_STRING}});
    EXPECT_NE(a.AddStream(f.get(), true)->CapturePath(), b.AddStream(f.get(), true)->CapturePath());
}

TEST(CaptureSet, RegistryListsStartedSetsOnce)
{
    ScratchFolder folder;
    // Other sets may be listed already, so the test compares with this count instead of with zero.
    const size_t before = CaptureSetRegistry::Count();
    {
        CaptureSet never;
        // Clearing a set that was not started must leave the registry as it was.
        never.Clear();
        EXPECT_EQ(CaptureSetRegistry::Count(), before);
        CaptureSet set;
        set.SetResultFolder(folder.path());
        set.Start("Sign Result 1");
        set.Start("Sign Result 2");   // started twice: still listed once
        EXPECT_EQ(CaptureSetRegistry::Count(), before + 1);
        std::string name;
        CaptureSetRegistry::ForEach([&](CaptureSet& s) {
            if (&s == &set)
                name = s.DisplayName();
            return true;
        });
        EXPECT_EQ(name, "Sign Result 2");
        set.Clear();
        EXPECT_FALSE(CaptureSetRegistry::Contains(&set));
        set.Clear();
        EXPECT_EQ(CaptureSetRegistry::Count(), before);
        // A cleared set can be started again and is then listed again. The name of 200 characters
        // is cut to 131.
        set.Start(std::string(200, 'n').c_str());
        EXPECT_EQ(set.DisplayName().size(), 131u);
        EXPECT_TRUE(CaptureSetRegistry::Contains(&set));
    }
    // Leaving the block destroys the set while it is started, and its destructor has to take it
    // off the list, or the registry would keep a dangling entry.
    EXPECT_EQ(CaptureSetRegistry::Count(), before);
}

TEST(CaptureSet, ClearDeletesEveryFileOfTheRun)
{
    CaptureRun r;
    TestFormat f({{"s", FF_VARIABLE_STRING}, {"ip", FF_IPV4}, {"n", FF_DECIMAL}});
    CaptureStream* g = r.set.AddStream(f.get(), true);
    CaptureStream* plain = r.set.AddStream(f.get(), false);
    ASSERT_TRUE(g && plain);
    Feed(*g, 1, TestLine(5).text(0, "a").number(1, 7).number(2, 1), 3);
    Feed(*plain, 1, TestLine(5).text(0, "a").number(1, 7).number(2, 1), 3);
    // a data mapping's copies beside the slot files
    std::ofstream(r.slotBase(*g, 1).string() + "_x.idx") << "x";
    EXPECT_GT(r.folder.tmpFileCount(), 0u);
    r.set.Clear();
    EXPECT_EQ(r.folder.tmpFileCount(), 0u);
    EXPECT_EQ(r.set.StreamCount(), 0);
}

TEST(CaptureSet, ReadersOfARunningCaptureSeeItAfterSync)
{
    CaptureRun r;
    TestFormat f({{"s", FF_VARIABLE_STRING}});
    CaptureStream* s = r.set.AddStream(f.get(), true);
    Feed(*s, 1, TestLine(5).text(0, "live"), 1);
    // The files are still open here; SyncFiles is what makes the capture, dictionary and graph
    // readable for others before CloseFiles.
    ASSERT_TRUE(s->SyncFiles());
    EXPECT_EQ(DecodeCaptureFile(s->CapturePath()).records.size(), 1u);
    EXPECT_EQ(DecodeDictionary(r.slotBase(*s, 1), true).texts.at(1), "live");
    EXPECT_EQ(DecodeGraph(s->SlotGraphPath(1)), (std::vector<DecodedPoint>{{5, 1}}));
}

// ---- The stream against the literal model --------------------------------------

class StreamAgainstModel : public ::testing::TestWithParam<std::tuple<uint32_t, bool>> {};

// Sends the same random lines to the stream and to a plain model of the rules, then compares
// statistics and whole files byte for byte. The seed fixes the lines, so a failing case can be
// repeated, and the flag runs them with and without graph files.
TEST_P(StreamAgainstModel, FilesAndCountsAreIdentical)
{
    const auto [seed, graphs] = GetParam();
    std::mt19937 rng(seed);
    CaptureRun r;
    const std::vector<int32_t> formats = {FF_VARIABLE_STRING, FF_DECIMAL, FF_IPV4, FF_VARIABLE_STRING,
                                          FF_HEXADECIMAL,     FF_TIMESTAMP, FF_FIXED_STRING};
    // Only the fourth field is multi-valued; its slot is number 4.
    const std::vector<char> seps = {0, 0, 0, ',', 0, 0, 0};
    std::vector<FieldSpec> specs;
    for (size_t i = 0; i < formats.size(); ++i)
        specs.push_back(FieldSpec{"f" + std::to_string(i), formats[i], seps[i]});
    TestFormat f(specs);
    CaptureStream* s = r.set.AddStream(f.get(), graphs);
    ASSERT_NE(s, nullptr);
    capture_model::LiteralStream model(formats, seps, graphs);

    std::uniform_int_distribution<int> pct(0, 99);
    int32_t now = 1'600'000'000;
    for (int32_t n = 1; n <= 25000; ++n) {
        if (pct(rng) < 60)
            ++now;
        // About 3 in 100 lines go back 50 to 149 seconds and about 1 in 100 has time 0, so times
        // do not simply rise. The clock stands still on roughly 40 in 100 lines, which gives
        // events in the same second.
        const int32_t t = pct(rng) < 3 ? now - 50 - pct(rng) : (pct(rng) < 1 ? 0 : now);
        TestLine line(t);
        for (int32_t i = 0; i < static_cast<int32_t>(formats.size()); ++i) {
            if (pct(rng) < 8) {
                line.empty(i);
                continue;
            }
            switch (formats[size_t(i)]) {
            case FF_VARIABLE_STRING:
                if (seps[size_t(i)]) {
                    std::string v;
                    const int pieces = pct(rng) % 4;
                    for (int k = 0; k < pieces; ++k)
                        v += (pct(rng) < 20 ? " " : "") + std::string(1, char('a' + pct(rng) % 7)) + ",";
                    // With no pieces drawn the value becomes a lone separator, so the field is
                    // present but holds nothing, a different case from line.empty above.
                    line.text(i, v.empty() ? std::string(" ,") : v);
                } else {
                    // Half the texts come from five names, which gives repeats in the same second;
                    // the rest come from 20000, which makes the dictionary grow to thousands of
                    // entries.
                    line.text(i, "host-" + std::to_string(pct(rng) < 50 ? pct(rng) % 5 : int(rng() % 20000)));
                }
                break;
            case FF_IPV4: line.number(i, static_cast<int32_t>(pct(rng) < 50 ? rng() : 0x0A000000u + pct(rng))); break;
            // Full-range numbers include negative ones and so test the unsigned bounds, while the
            // values 0 to 3 bring many repeats.
            default: line.number(i, pct(rng) < 30 ? int32_t(rng()) : pct(rng) % 4); break;
            }
        }
        // The stream and the model both need the event added before its record is written, since
        // the record takes its ids from the slots.
        s->AddEvent(line.get(), 7);
        s->WriteRecord(n, line.get(), 7);
        model.AddEvent(*line.get(), 7);
        model.WriteRecord(n, *line.get(), 7);
    }
    // Eight slots for seven fields, because slot 0 counts the events.
    for (int32_t k = 0; k <= 7; ++k) {
        const auto st = s->Slot(k)->Statistics();
        const auto& m = model.slots[size_t(k)];
        EXPECT_EQ(st.valueCount, m.valueCount) << "slot " << k;
        EXPECT_EQ(st.lowestValue, m.lowest) << "slot " << k;
        EXPECT_EQ(st.lowestTime, m.lowestTime) << "slot " << k;
        EXPECT_EQ(st.highestValue, m.highest) << "slot " << k;
        EXPECT_EQ(st.highestTime, m.highestTime) << "slot " << k;
    }
    // Closing comes before the byte comparison, so that output still held back is in the files.
    r.set.CloseFiles();
    EXPECT_EQ(ReadBytes(s->CapturePath()), model.capture);
    // Slots 1 and 4 are the variable texts with both dictionary files; the address in slot 3 has
    // only an index, compared below.
    for (int32_t k : {1, 4}) {
        EXPECT_EQ(ReadBytes(r.slotBase(*s, k).string() + ".idx"), model.slots[size_t(k)].strings.index.idx) << k;
        EXPECT_EQ(ReadBytes(r.slotBase(*s, k).string() + ".str"), model.slots[size_t(k)].strings.str) << k;
    }
    EXPECT_EQ(ReadBytes(r.slotBase(*s, 3).string() + ".idx"), model.slots[3].numbers.index.idx);
    for (int32_t k = 0; k <= 7; ++k) {
        const auto path = r.slotBase(*s, k).string() + ".grf";
        // Slots 6 and 7, the timestamp and the fixed string, get no graph file even when graphs
        // are on.
        if (graphs && k != 6 && k != 7)
            EXPECT_EQ(ReadBytes(path), model.slots[size_t(k)].graph.file) << k;
        else
            EXPECT_FALSE(std::filesystem::exists(path)) << k;
    }
}

// Three seeds, each with and without graphs, make six runs.
INSTANTIATE_TEST_SUITE_P(Seeds, StreamAgainstModel,
                         ::testing::Combine(::testing::Values(11u, 12u, 13u), ::testing::Bool()));

TEST(CaptureFileRecordCount, CountsWholeRecordsOnly)
{
    // With three fields the header is 4 words or 16 bytes and a record, with line number and time,
    // 5 words or 20 bytes. So 39 bytes after the header are one record and 40 are two.
    EXPECT_EQ(CaptureFileRecordCount(4 * 4, 3), 0);
    EXPECT_EQ(CaptureFileRecordCount(4 * 4 + 20, 3), 1);
    EXPECT_EQ(CaptureFileRecordCount(4 * 4 + 39, 3), 1);
    EXPECT_EQ(CaptureFileRecordCount(4 * 4 + 40, 3), 2);
    // Shorter than the header: the result is 0, not a negative count.
    EXPECT_EQ(CaptureFileRecordCount(7, 3), 0);
    EXPECT_EQ(CaptureFileRecordCount(4, 0), 0);
    // Without fields the header is 4 bytes and a record 8, so 12 bytes hold one record.
    EXPECT_EQ(CaptureFileRecordCount(12, 0), 1);
}

} // namespace

/*
 * Tests the model behind the summary dialog, which offers the fields of a capture stream, checks
 * each requested function against them and turns the accepted tuples into a TupleList for a run.
 * The fixture builds a format of six fields and a stream over it; each test makes its own model
 * from that stream. Add and AddAll take rows of Fields(), so the tests look rows up by name
 * through Row. Build comes last and reports a message when there is nothing to build.
 */
#include <gtest/gtest.h>

#include "common/logformat/LogFormat.h"
#include "console/results/CaptureSet.h"
#include "console/results/CaptureStream.h"
#include "console/results/SummaryDialogModel.h"
#include "tests/support/ScratchResultFolder.h"

#include <cstdio>
#include <memory>

namespace {

class SummaryDialogModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::snprintf(format.Name, sizeof format.Name, "(NoType)->fw");
        Add("Host", FF_VARIABLE_STRING);
        Add("Day", FF_DATE_DMY);
        Add("Path", FF_VARIABLE_STRING);
        Add("Bytes", FF_DECIMAL);
        Add("Flags", FF_HEXADECIMAL);
        Add("Tag", FF_FIXED_STRING);
        std::snprintf(defs.back()->Value, sizeof defs.back()->Value, "T1");
        set.SetResultFolder(scratch.path());
        set.Start("Filter Result - 0");
        stream = set.AddStream(&format, false);
        ASSERT_NE(stream, nullptr);
        stream->SetSourceName("/var/log/fw.log");
    }
    void TearDown() override { set.Clear(); }
    // Appends a field to the format's linked list. The vector holds pointers, so the addresses
    // linked through `next` and `head` stay valid when it grows.
    void Add(const char* name, int fmt)
    {
        defs.push_back(std::make_unique<FieldDef>());
        std::snprintf(defs.back()->Name, sizeof defs.back()->Name, "%s", name);
        defs.back()->Format = fmt;
        if (defs.size() > 1)
            defs[defs.size() - 2]->next = defs.back().get();
        format.head = defs.front().get();
    }
    // Gives -1 for a field the model does not offer, which is how a test sees that a field was
    // left out.
    int Row(const SummaryDialogModel& m, const std::string& name)
    {
        for (size_t i = 0; i < m.Fields().size(); ++i)
            if (m.Fields()[i].name == name)
                return static_cast<int>(i);
        return -1;
    }

    tess_test::ScratchResultFolder scratch{"summarydlg"};
    LogFormat format;
    std::vector<std::unique_ptr<FieldDef>> defs;
    CaptureSet set;
    CaptureStream* stream = nullptr;
};

TEST_F(SummaryDialogModelTest, FieldsIndexesAndBuiltTuples)
{
    SummaryDialogModel m(*stream, false);
    EXPECT_EQ(m.FilterName(), "(NoType)->fw");
    ASSERT_EQ(m.Fields().front().name, "[Filter Event]");
    EXPECT_EQ(m.Fields().front().format, "Event");
    EXPECT_EQ(Row(m, "Day"), -1) << "a date is not a summary key";
    const auto functions = SummaryDialogModel::Functions();
    EXPECT_EQ(functions.front(), "AVERAGE");
    EXPECT_EQ(std::count(functions.begin(), functions.end(), "VALUE"), 0);
    EXPECT_EQ(std::count(functions.begin(), functions.end(), "COUNTRATE"), 0);

    EXPECT_TRUE(m.Add("COUNT", {}, {Row(m, "Host"), Row(m, "Path")}).message.empty());
    EXPECT_TRUE(m.Add("TOPMAX", {"5"}, {Row(m, "Bytes")}).message.empty());
    EXPECT_TRUE(m.Add("COUNT", {}, {Row(m, "[Filter Event]")}).message.empty());
    ASSERT_EQ(m.Tuples().size(), 3u);
    EXPECT_EQ(m.Tuples()[0].label, "COUNT(Host, Path)");
    EXPECT_EQ(m.Tuples()[1].label, "TOPMAX(5)(Bytes)");
    TupleList tuples;
    ASSERT_TRUE(m.Build(tuples).message.empty());
    ASSERT_EQ(tuples.GetCount(), 3);
    const TupleSpec& hostPath = tuples.GetTuple(0);
    // A tuple carries two numberings. Capture columns count each field after the event at 0: Host
    // 1, Day 2, Path 3. Field indexes count the offered fields, so without Day, Path is 2. Mixing
    // them up would read the date in place of the path.
    EXPECT_EQ(hostPath.GetFieldIndex(0), 1);
    EXPECT_EQ(hostPath.GetFieldIndex(1), 2) << "the date does not count";
    EXPECT_EQ(hostPath.GetCaptureColumn(0), 1);
    EXPECT_EQ(hostPath.GetCaptureColumn(1), 3) << "the date keeps its column";
    EXPECT_EQ(tuples.GetTuple(2).GetCaptureColumn(0), 0);
    EXPECT_EQ(tuples.GetTuple(2).GetFieldType(0), 12);
    EXPECT_EQ(tuples.GetFilterName(), "(NoType)->fw");
    EXPECT_EQ(tuples.GetSourceName(), "/var/log/fw.log");
}

TEST_F(SummaryDialogModelTest, Messages)
{
    SummaryDialogModel m(*stream, false);
    // The two SUM cases fix the order of the checks: Bytes and Flags are both numbers, so their
    // count is the fault, while Bytes with Host gets the format message although it also has two
    // fields. For TOPMAX, zero items is refused just like a text that is no number.
    struct Case {
        std::string function;
        std::vector<std::string> params;
        std::vector<std::string> fields;
        std::string message;
    } cases[] = {
        {"", {}, {"Host"}, "Please select a Function"},
        {"SUM", {}, {"Bytes", "Flags"}, "This function can't handle multiple fields"},
        {"SUM", {}, {"Bytes", "Host"}, "This function can't handle this field format"},
        {"MIN", {}, {"[Filter Event]"}, "This function can't handle this field format"},
        {"TOPMAX", {"0"}, {"Bytes"}, "Invalid value for parameter 1 (# Items)"},
        {"TOPMAX", {"ten"}, {"Bytes"}, "Invalid value for parameter 1 (# Items)"},
        {"FIRST", {"3"}, {"[Filter Event]"}, ""},
        {"LAST", {"3"}, {"[Filter Event]"}, ""},
    };
    for (const Case& c : cases) {
        std::vector<int> rows;
        for (const std::string& f : c.fields)
            rows.push_back(Row(m, f));
        EXPECT_EQ(m.Add(c.function, c.params, rows).message, c.message) << c.function;
    }
    // The FIRST and LAST cases above succeeded and left their tuples in the model, so the check
    // compares with the size before, not with a fixed count. The parameter is part of the label,
    // which makes FIRST(4) a new tuple beside FIRST(3).
    const size_t before = m.Tuples().size();
    m.Add("FIRST", {"3"}, {Row(m, "[Filter Event]")});
    EXPECT_EQ(m.Tuples().size(), before) << "the same label is added once";
    m.Add("FIRST", {"4"}, {Row(m, "[Filter Event]")});
    EXPECT_EQ(m.Tuples().size(), before + 1);

    m.RemoveAll();
    // MIN takes the decimal and the hexadecimal field; the event and the string fields are passed
    // over.
    m.AddAll("MIN", {});
    ASSERT_EQ(m.Tuples().size(), 2u);
    EXPECT_EQ(m.Tuples()[0].label, "MIN(Bytes)");
    EXPECT_EQ(m.Tuples()[1].label, "MIN(Flags)");
    EXPECT_EQ(m.Remove(5).message, "No selected item");
    m.RemoveAll();
    TupleList tuples;
    EXPECT_EQ(m.Build(tuples).message, "No tuples defined");
}

TEST_F(SummaryDialogModelTest, MappedFieldsBecomeStrings)
{
    // Index 3 of `defs` counts the date as well: Host, Day, Path, Bytes.
    defs[3]->num_id = 7;   // Bytes is rewritten by a mapping rule
    // The callback stands in for the mapping hook and answers by field and source name, so the
    // source name set in SetUp must match.
    SummaryDialogModel m(*stream, true, [](const std::string&, const std::string& field, const std::string& source) {
        return field == "Bytes" && source == "/var/log/fw.log";
    });
    EXPECT_EQ(m.Fields()[static_cast<size_t>(Row(m, "Bytes"))].format, "String");
    // A mapped number counts as text: SUM refuses it and COUNT still accepts it.
    EXPECT_EQ(m.Add("SUM", {}, {Row(m, "Bytes")}).message, "This function can't handle this field format");
    EXPECT_TRUE(m.Add("COUNT", {}, {Row(m, "Bytes")}).message.empty());
    TupleList tuples;
    m.Build(tuples);
    // One tuple over a mapped field is enough to mark the whole list as mapped.
    EXPECT_TRUE(tuples.IsMapped());
}

}  // namespace

/*
 * Drives the filter editor without a window. A test picks a sample line, sets the selection and
 * adds a field through a callback that stands for the dialog; the editor then keeps the field in a
 * linked list ordered by start, in a record taken from a fixed pool. Results are read back from
 * that list, from the pool's free count and from the prompts recorded instead of shown. Picking
 * comes first, because the offsets of the selections refer to the picked line.
 */
#include "console/filters/FilterEditor.h"

#include "common/platform/Prompt.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A dialog that names the field and accepts.
FilterEditor::FieldDialog Accept(const char* name, int format = FF_VARIABLE_STRING)
{
    // The capture copies the pointer and not the characters, so the name has to outlive the
    // dialog; string literals do.
    return [=](FilterEditor&, FieldDef& record, bool) {
        std::strcpy(record.Name, name);
        record.Format = format;
        return true;
    };
}

// The span is half open: on the fixture's line, 0 to 10 covers "2023-10-10" and 11 to 19 covers
// "12:30:45". The result is false when nothing was added.
bool AddOn(FilterEditor& e, int start, int end, const char* name)
{
    e.Selection().start = start;
    e.Selection().end = end;
    return e.AddField(true, Accept(name));
}

std::vector<std::string> Names(const FilterEditor& e)
{
    std::vector<std::string> names;
    for (const FieldDef* f = e.Model().head; f != nullptr; f = f->next) names.emplace_back(f->Name);
    return names;
}

class FilterEditorTest : public ::testing::Test {
protected:
    // The guard holds a reference to the prompt, so the prompt is declared first: it is built
    // before the guard and destroyed after it.
    ScriptedPrompt prompt;
    PromptGuard guard{prompt};
    FilterEditor editor;
    void SetUp() override { editor.PickLine("2023-10-10 12:30:45 host 192.168.1.20 GET /index.html 200\r\n"); }
};

TEST_F(FilterEditorTest, PickedLineLosesItsLineEnd)
{
    EXPECT_EQ(editor.PickedLine(), "2023-10-10 12:30:45 host 192.168.1.20 GET /index.html 200");
    editor.PickLine(std::string("caf\xe9 ok\n"));
    EXPECT_EQ(editor.PickedLine(), "caf\xe9 ok");
    EXPECT_TRUE(editor.IsPicked());
}

TEST_F(FilterEditorTest, AddKeepsStartOrderAndReplacesOverlaps)
{
    ASSERT_TRUE(AddOn(editor, 25, 37, "IPV4"));
    ASSERT_TRUE(AddOn(editor, 0, 10, "Date"));
    ASSERT_TRUE(AddOn(editor, 11, 19, "Time"));
    EXPECT_EQ(Names(editor), (std::vector<std::string>{"Date", "Time", "IPV4"}));
    EXPECT_EQ(editor.FieldAt(0)->SepNum, 255);  // word mode
    // A span covering two fields removes both and takes their place.
    ASSERT_TRUE(AddOn(editor, 0, 19, "Stamp"));
    EXPECT_EQ(Names(editor), (std::vector<std::string>{"Stamp", "IPV4"}));
    // Two records are in use, for Stamp and IPV4; those of Date and Time went back to the pool
    // when Stamp replaced them.
    EXPECT_EQ(editor.Pool().FreeCount(), FieldPool::kSize - 2);
    // Empty span, cancelled dialog: nothing added, the record goes back.
    EXPECT_FALSE(AddOn(editor, 40, 40, "X"));
    editor.Selection().start = 38;
    editor.Selection().end = 41;
    EXPECT_FALSE(editor.AddField(true, [](FilterEditor&, FieldDef&, bool) { return false; }));
    EXPECT_EQ(editor.Pool().FreeCount(), FieldPool::kSize - 2);
    EXPECT_EQ(editor.FieldCount(), 2);
    EXPECT_TRUE(editor.Selection().Empty() || editor.Selection().start == 38);
}

TEST_F(FilterEditorTest, SeparatorNumberInSeparatorMode)
{
    editor.PickLine("a;b;c;d");
    editor.SetSeparator(';');
    ASSERT_TRUE(AddOn(editor, 4, 5, "third"));
    // The number counts the separators before the field: "c" starts at offset 4 with two
    // semicolons ahead of it.
    EXPECT_EQ(editor.FieldAt(0)->SepNum, 2);
}

TEST_F(FilterEditorTest, FixFieldNames)
{
    AddOn(editor, 0, 4, "A");
    AddOn(editor, 5, 7, "B");
    AddOn(editor, 8, 10, "C");
    // The names are written straight into the records, which leaves the clash in place until
    // FixFieldNames is called.
    std::strcpy(editor.FieldAt(0)->Name, "Time");
    std::strcpy(editor.FieldAt(1)->Name, "Time");
    std::strcpy(editor.FieldAt(2)->Name, "time");
    editor.FixFieldNames();
    // Names are compared without regard to case, and a repeated one takes its place in the line,
    // counted from 1, as suffix: "time" is third and becomes Time-3.
    EXPECT_EQ(Names(editor), (std::vector<std::string>{"Time", "Time-2", "Time-3"}));
    AddOn(editor, 20, 22, "field-9");
    AddOn(editor, 11, 13, "Field-");
    // Adding a field renumbers without a further call. The field at 11 takes place 4 and pushes
    // the one at 20 to place 5, so the typed 9 is not kept.
    EXPECT_EQ(Names(editor), (std::vector<std::string>{"Time", "Time-2", "Time-3", "Field-4", "Field-5"}));
}

TEST_F(FilterEditorTest, RemoveModifyAndClear)
{
    EXPECT_EQ(editor.RemoveSelectedField(-1), -1);
    EXPECT_EQ(prompt.asked.back().text, "No selected item");
    // With no row selected the call ends before a dialog is needed, so an empty one can be passed.
    EXPECT_EQ(editor.ModifySelectedField(-1, {}), -1);
    EXPECT_EQ(prompt.asked.back().text, "No selected field");
    editor.SetSeparator(' ');
    AddOn(editor, 0, 10, "Date");
    AddOn(editor, 11, 19, "Time");
    EXPECT_EQ(editor.ModifySelectedField(1, Accept("Clock")), 1);
    EXPECT_EQ(Names(editor), (std::vector<std::string>{"Date", "Clock"}));
    EXPECT_EQ(editor.FieldAt(1)->iStart, 11);  // keeps its span and place
    EXPECT_EQ(editor.RemoveSelectedField(1), 1);
    EXPECT_EQ(editor.Separator(), ' ');
    EXPECT_EQ(editor.RemoveSelectedField(0), 0);
    EXPECT_EQ(editor.Separator(), 0);  // no field left: word mode
    AddOn(editor, 0, 10, "Date");
    editor.SetWordSeparators(" ;:");
    // Answering No drops the fields but keeps the picked line and the word separators; true also
    // resets both and leaves the editor with no line picked.
    editor.ClearFields(false);  // Clear All answered No
    EXPECT_EQ(editor.FieldCount(), 0);
    EXPECT_EQ(editor.PickedLine().substr(0, 4), "2023");
    EXPECT_EQ(editor.WordSeparators(), " ;:");
    editor.ClearFields(true);
    EXPECT_EQ(editor.PickedLine(), std::string(4095, '.'));
    EXPECT_EQ(editor.WordSeparators(), " ;");
    EXPECT_FALSE(editor.IsPicked());
}

TEST_F(FilterEditorTest, PoolOf128)
{
    editor.PickLine(std::string(400, 'x'));
    // The spans leave a gap of one character and the last one ends at 383. The extra field at 390
    // therefore overlaps nothing and frees no record, so it fails on the exhausted pool alone.
    for (int i = 0; i < 128; ++i) ASSERT_TRUE(AddOn(editor, i * 3, i * 3 + 2, "F"));
    EXPECT_EQ(editor.FieldCount(), 128);
    EXPECT_FALSE(AddOn(editor, 390, 392, "G"));
    EXPECT_EQ(editor.FieldCount(), 128);
}

TEST_F(FilterEditorTest, FieldRows)
{
    AddOn(editor, 25, 37, "IPV4");
    FieldDef* f = editor.FieldAt(0);
    f->Format = FF_IPV4;
    f->cRules = 12;
    for (int r = 0; r < 12; ++r) {
        f->rules[r].Operator1 = RO_EQUAL;
        std::snprintf(f->rules[r].Operand1, sizeof f->rules[r].Operand1, "%u", 167772161u + static_cast<unsigned>(r));
    }
    f->rules[1].Operator2 = RO_DIFFERENT;
    std::strcpy(f->rules[1].Operand2, "167772170");
    f->num_id = 3;
    std::strcpy(f->comment, "client");
    const auto rows = editor.FieldRows([](int id, MappedField& out) {
        if (id != 3) return false;
        out = {"Source IP", "Address of the sender"};
        return true;
    });
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].value, "192.168.1.20");
    EXPECT_EQ(rows[0].format, "IP V4 Address");
    EXPECT_EQ(rows[0].rules[0], "= 10.0.0.1 ");
    EXPECT_EQ(rows[0].rules[1], "= 10.0.0.2  and  #  10.0.0.10 ");
    EXPECT_EQ(rows[0].rules[9], "= 10.0.0.10 ");
    EXPECT_EQ(rows[0].ruleCount, 12);
    EXPECT_EQ(rows[0].mappedTo, "Source IP");
    EXPECT_EQ(rows[0].description, "Address of the sender");
    EXPECT_EQ(rows[0].comment, "client");
}

TEST_F(FilterEditorTest, LoadFormatAndPredefined)
{
    LogFormat format;
    std::strcpy(format.Name, "fw1->web");
    std::strcpy(format.OriginalLine, "a b c");
    std::strcpy(format.WordSeparators, " ");
    FieldDef second, first;
    std::strcpy(first.Name, "A");
    first.iStart = 0;
    first.iStop = 1;
    std::strcpy(second.Name, "C");
    second.iStart = 4;
    second.iStop = 5;
    first.next = &second;
    format.head = &first;
    EXPECT_TRUE(editor.LoadFormat(format));
    EXPECT_EQ(editor.Name(), "fw1->web");
    EXPECT_EQ(editor.PickedLine(), "a b c");
    EXPECT_EQ(Names(editor), (std::vector<std::string>{"A", "C"}));
    EXPECT_NE(editor.FieldAt(0), &first);  // copies in the pool

    PredefinedRequest request;
    request.mode = PREDEF_SEPARATOR;
    request.fieldSeparator = ' ';
    const PredefinedResult result = predefineFields(editor.PickedLine(), request);
    editor.ApplyPredefined(result);
    // Splitting "a b c" at blanks gives three fields, which take the place of the two loaded ones.
    EXPECT_EQ(editor.FieldCount(), 3);
    EXPECT_EQ(editor.Separator(), ' ');
    EXPECT_TRUE(editor.Selection().Empty());
}

}  // namespace

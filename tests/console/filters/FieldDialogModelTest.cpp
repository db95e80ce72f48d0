/*
 * Drives the field dialog model, the Filter Info loader and the predefined-field helpers without a
 * window. A dialog test picks a line, selects a text range in it, runs OnInitDialog to get the
 * proposals, changes the controls as a user would and calls StoreField, then reads the result from
 * the field record or from the lines the filter now matches. The mapping list comes from the
 * global g_fieldsGod, which the fixture fills before a test and empties after it. The Filter Info
 * tests build a configuration tree in memory and compare the table that LoadFilterInfo makes of it
 * for one format name and one profile.
 */
#include "console/filters/FieldDialogModel.h"
#include "console/filters/FilterEditor.h"
#include "console/filters/FilterInfoModel.h"
#include "console/filters/PredefinedFieldsModel.h"

#include "common/config/GodGlobals.h"
#include "common/config/GodNode.h"
#include "common/logformat/LineSplitter.h"
#include "common/platform/Prompt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/config/ConfigSet.h"
#include "support/TestPaths.h"

namespace {

// Holds what a dialog needs around it: an editor with a picked line, the record being edited and a
// scripted prompt that notes the messages and supplies the answers. GoogleTest makes a new fixture
// object for each test, but a loop over cases inside one test shares these members.
class FieldDialogTest : public ::testing::Test {
protected:
    ScriptedPrompt prompt;
    // Members are built in the order they are declared, so the prompt must stay above the guard
    // that takes it. The models are not handed the prompt, yet their messages end up in its
    // "asked" list.
    PromptGuard guard{prompt};
    FilterEditor editor;
    // StoreField and EndRules write their results here, so it must outlive the models made on it.
    // NewOn reuses this one record, so models that are alive together share it.
    FieldDef record;

    // The field list is a process-wide global, so it is emptied here and again in TearDown to keep
    // entries from passing between tests. The ids 3 and 8 are the num_id values the mapping checks
    // expect.
    void SetUp() override
    {
        g_fieldsGod.clear();
        GodNode& list = g_fieldsGod["Field_List"];
        list["Source IP"]["ID"].set_int(3);
        list["Source IP"]["description"].set_str("Address of the sender");
        list["User"]["ID"].set_int(8);
        list["User"]["description"].set_str("Account name");
    }
    void TearDown() override { g_fieldsGod.clear(); }

    // A new field on the first occurrence of `text` in `line`.
    std::unique_ptr<FieldDialogModel> NewOn(const std::string& line, const std::string& text)
    {
        // The text must occur in the line: a failed find would turn into a start of -1. The end is
        // exclusive, so "bob" in "user: bob logged in" gives start 6 and end 9.
        editor.PickLine(line);
        const int start = static_cast<int>(line.find(text));
        editor.Selection().start = start;
        editor.Selection().end = start + static_cast<int>(text.size());
        // Cleared for each new model, so that a check on the record sees only what this model
        // stored and not what an earlier case left there.
        record = FieldDef{};
        // -1 stands for no mapping; the record starts with it, and a field stored without a
        // mapping keeps it.
        record.num_id = -1;
        auto m = std::make_unique<FieldDialogModel>(FieldDialogModel::NewMode, record, editor);
        // The controls get their proposals in this call, so the line and the selection must be set
        // before it.
        m->OnInitDialog();
        return m;
    }
};

TEST_F(FieldDialogTest, ProposalsForAnAddressAfterALabel)
{
    auto m = NewOn("src=10.0.0.1 dst=x", "10.0.0.1");
    EXPECT_EQ(m->caption, "Field New");
    EXPECT_EQ(m->nameText, "Field-");
    EXPECT_EQ(m->value.text, "10.0.0.1");
    EXPECT_EQ(m->format.Text(), "IP V4 Address");
    EXPECT_TRUE(m->prefixBox.checked);
    EXPECT_EQ(m->prefixText.text, "src=");  // the key names the value
    EXPECT_FALSE(m->offsetBox.checked);
    EXPECT_TRUE(m->variable.checked);
    m->nameText = "IP Source";
    // An entry reads as the key, " -> " and the description, exactly as SetUp wrote them; storing
    // turns it back into the key's id, here 3.
    m->mappedTo.Select("Source IP -> Address of the sender");
    ASSERT_TRUE(m->StoreField());
    EXPECT_STREQ(record.Name, "IP Source");
    EXPECT_EQ(record.Format, FF_IPV4);
    EXPECT_STREQ(record.Prefix, "src=");
    // The unticked offset box is stored as -1: this field is found by its prefix and not by
    // counting words.
    EXPECT_EQ(record.WordNumber, -1);
    EXPECT_EQ(record.num_id, 3);
    // The test touches no control for this, so 1 is what a new field gets by default.
    EXPECT_EQ(record.Mandatory, 1);
}

// Letters from 0x80 up belong to their words: the proposals stop before them.
TEST_F(FieldDialogTest, ProposalsAroundUtf8Words)
{
    // The expected prefix and suffix are the text between the value and its neighbouring words, so
    // a letter of a neighbouring word showing up in them means that a UTF-8 byte was taken for a
    // separator.
    struct Case {
        const char* line;
        const char* value;
        const char* prefix;
        const char* suffix;
        const char* count;   // words of the value
    };
    // Some literals are split in two because a hex escape in C++ takes every hex digit that
    // follows: "\x9F" and "e" written together would be read as one escape. In the last case the
    // value has two words, and the suffix is "!" because no word follows.
    const Case cases[] = {
        {"caf\xC3\xA9: bob gr\xC3\xBC\xC3\x9F" "e", "bob", "caf\xC3\xA9: ", " ", "1"},
        {"user=m\xC3\xBCller [ok]", "m\xC3\xBCller", "user=", " [", "1"},
        {"from h\xC3\xB4te, jos\xC3\xA9 garc\xC3\xAD" "a!", "jos\xC3\xA9 garc\xC3\xAD" "a", ", ", "!", "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        auto m = NewOn(c.line, c.value);
        EXPECT_EQ(m->value.text, c.value);
        EXPECT_EQ(m->prefixText.text, c.prefix);
        EXPECT_EQ(m->suffixText.text, c.suffix);
        EXPECT_EQ(m->countNumber.text, c.count);
    }
}

// Dates of every year are proposed as dates in their own notation, a 14-digit stamp as a
// compact date and time; where the guess finds no date, choosing "Date/Time" selects the
// notation the value is written in, with its seconds.
TEST_F(FieldDialogTest, DatesAndTimesAreProposedInTheirNotation)
{
    struct Case {
        const char* line;
        const char* value;
        const char* format;      // proposed
        const char* subFormat;   // with "Date/Time" chosen
    };
    // A day above 12 settles the order: 08/21 can only be month first and 31/12 only day first,
    // while 01/07 could be either and is expected as month first. The time with milliseconds is
    // guessed as a plain string but still gets hh:mm:ss once "Date/Time" is chosen. Thirteen
    // digits stay a number where fourteen make a stamp.
    const Case cases[] = {
        {"x day=08/21/2040 y", "08/21/2040", "Date/Time", "mm dd yyyy"},
        {"x born=01/07/1969 y", "01/07/1969", "Date/Time", "mm dd yyyy"},
        {"x day=31/12/1969 y", "31/12/1969", "Date/Time", "dd mm yyyy"},
        {"x on 1969-12-31 y", "1969-12-31", "Date/Time", "yyyy mm dd"},
        {"x on 31-Dec-1969 y", "31-Dec-1969", "Date/Time", "dd MMM yyyy"},
        {"x stamp=21500811233941 y", "21500811233941", "Date/Time", "YYYYmmddHHmmss"},
        {"x at 23:39:41 y", "23:39:41", "Date/Time", "hh:mm:ss"},
        {"x at 23:39:41.250 y", "23:39:41.250", "Variable String", "hh:mm:ss"},
        {"x size=1234567890123 y", "1234567890123", "Decimal Value", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        auto m = NewOn(c.line, c.value);
        EXPECT_EQ(m->format.Text(), c.format);
        // A null notation marks a value that is no date, so there is no sub format to compare.
        if (c.subFormat == nullptr)
            continue;
        m->format.Select("Date/Time");
        // The test calls the change handler itself after moving the selection; the sub format is
        // read only after it has run.
        m->OnFormatChange();
        EXPECT_EQ(m->subFormat.Text(), c.subFormat);
    }
}

TEST_F(FieldDialogTest, ProposalsForAWordAfterAColon)
{
    // "user" is the first word and "bob" the second, so the offset is 2 and the count 1. Both are
    // stored next to the prefix, unlike for the address above, where the offset box stays
    // unticked.
    auto m = NewOn("user: bob logged in", "bob");
    EXPECT_EQ(m->format.Text(), "Variable String");
    EXPECT_TRUE(m->prefixBox.checked);
    EXPECT_EQ(m->prefixText.text, "user: ");
    EXPECT_TRUE(m->offsetBox.checked);
    EXPECT_EQ(m->offsetNumber.text, "2");
    EXPECT_TRUE(m->countBox.checked);
    EXPECT_EQ(m->countNumber.text, "1");
    ASSERT_TRUE(m->StoreField());
    EXPECT_EQ(record.WordNumber, 2);
    EXPECT_EQ(record.BaseWordNum, 'b');
    EXPECT_EQ(record.WordCount, 1);
}

TEST_F(FieldDialogTest, NginxFieldsGetTheirFormats)
{
    const std::string line = "192.168.1.20 - - [10/Oct/2023:13:55:36 +0000] \"GET / HTTP/1.1\" 200 612 \"-\" \"curl/7.88.1\"";
    auto ip = NewOn(line, "192.168.1.20");
    EXPECT_EQ(ip->format.Text(), "IP V4 Address");
    // The first "200" in the line is the status: the address ends in "20 " and the year begins
    // with "202", so neither is hit by the search.
    auto status = NewOn(line, "200");
    EXPECT_EQ(status->format.Text(), "Decimal Value");
    // The selection spans blanks and a slash and is still proposed as one string. Its prefix
    // starts right after the last word of the time stamp, hence the bracket, the blank and the
    // quote.
    auto request = NewOn(line, "GET / HTTP/1.1");
    EXPECT_EQ(request->format.Text(), "Variable String");
    EXPECT_EQ(request->prefixText.text, "] \"");  // up to the word before it
}

// Blank lines are dropped, so index 0 is the first line with text. A file that can't be opened
// gives an empty list instead of an error, which is why the caller checks the size.
std::vector<std::string> FixtureLines(const char* name)
{
    std::vector<std::string> lines;
    std::ifstream in(std::string(TESS_TEST_DATA) + "/" + name);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

// A value selected with or without the blank after it, its field accepted with the dialog's
// defaults: the proposals never take the next word's value, and every line of the log around
// the picked one still matches.
TEST_F(FieldDialogTest, DefaultProposalsKeepEveryLineOfTheLogMatching)
{
    // notSuffix is a piece of the text after the selection that the proposed suffix must not
    // contain, since it would tie the filter to this one line's values. An empty string skips that
    // check.
    struct Case {
        const char* file;
        const char* select;   // on the first line
        const char* notSuffix;
    };
    const Case cases[] = {
        {"nginx_proposals.log", "200", "17"},         {"nginx_proposals.log", "200 ", "17"},
        {"nginx_proposals.log", "17", "\"-\" \""}, {"nginx_proposals.log", "17 ", "\"-\""},
        {"nginx_proposals.log", "GET", ""},           {"nginx_proposals.log", "GET / HTTP/1.1\" ", "200"},
        {"syslog_rfc3339.log", "Accepted", "password"}, {"syslog_rfc3339.log", "Accepted ", "password"},
        {"syslog_rfc3339.log", "password", "for"},    {"syslog_rfc3339.log", "sshd", ""},
        {"syslog_rfc3339.log", "alice ", "from"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + ": [" + c.select + "]");
        const std::vector<std::string> lines = FixtureLines(c.file);
        // Stops the test if the log was not read; otherwise lines[0] would be out of range.
        ASSERT_GE(lines.size(), 6u);
        editor.PickLine(lines[0]);
        // Hands the editor the whole log around the picked line before the dialog opens, so that
        // the proposals can be made with the other lines in view.
        editor.SetNeighbourLines(lines);
        const int start = static_cast<int>(lines[0].find(c.select));
        // A text that is not in the line comes out of the cast as -1 and ends the test here,
        // before it can become a selection.
        ASSERT_GE(start, 0);
        editor.Selection().start = start;
        editor.Selection().end = start + static_cast<int>(std::strlen(c.select));
        std::string suffix;
        // The lambda stands in for the dialog: AddField passes it the editor, the field record and
        // whether the field is new, and it reports through StoreField's result whether the field
        // was accepted. The selection must be in place before this call.
        ASSERT_TRUE(editor.AddField(true, [&](FilterEditor& e, FieldDef& rec, bool isNew) {
            FieldDialogModel m(isNew ? FieldDialogModel::NewMode : FieldDialogModel::EditMode, rec, e);
            m.OnInitDialog();
            // With the box unticked the string stays empty, and the check below then passes
            // because nothing can be found in it.
            if (m.suffixBox.checked) suffix = m.suffixText.text;
            m.nameText = "Value";
            return m.StoreField();
        }));
        if (*c.notSuffix) {
            EXPECT_EQ(suffix.find(c.notSuffix), std::string::npos) << suffix;
        }
        // A result above 0 means the line matched. The picked line is among those tried, so a
        // field that misses its own line fails as well.
        for (const std::string& line : lines) {
            ParsedLine out;
            EXPECT_GT(applyFilter(&editor.Model(), line.data(), static_cast<int>(line.size()), &out), 0) << line;
        }
    }
}

// A field picked on a key's value and accepted with the proposed prefix reads
// that key's value on other lines, or is not found: never the value of a
// later key when its own is no value of the format.
TEST_F(FieldDialogTest, AFieldPickedAfterAKeyReadsThatKeyOnly)
{
    struct Case {
        const char* picked;    // the line the value is picked on
        const char* value;     // the picked text (its first occurrence)
        const char* format;    // chosen in the Format list ("" keeps the guess)
        const char* prefix;    // proposed
        const char* line;      // another line of the log
        const char* shown;     // the field's value there; nullptr: not found
    };
    const Case cases[] = {
        {"x size=5 day=01/01/2024 y", "5", "", "size=", "x size=1234567890123 day=32/01/2024 y", "1234567890123"},
        {"x size=5 day=01/01/2024 y", "5", "", "size=", "x size=77 day=01/01/2024 y", "77"},
        {"x size=5 day=01/01/2024 y", "5", "", "size=", "x filesize=4 size=x y", nullptr},
        {"x code=10 size=5 y", "10", "Hexadecimal Value", "code=", "x code=zz size=7 y", nullptr},
        {"x code=10 size=5 y", "10", "Hexadecimal Value", "code=", "x code=ff:ee size=7 y", "ff"},
        {"x code=10 size=5 y", "10", "Hexadecimal Value", "code=", "x code=0x1F.5 y", "0x1F"},
        {"src=10.0.0.1 dst=x", "10.0.0.1", "", "src=", "src=300.1.1.1 dst=10.0.0.2", nullptr},
        {"user: bob logged in", "bob", "", "user: ", "user: carol logged in", "carol"},
        // The key alone: found where a key begins (the line's start, the joiner), never
        // at the end of a longer key, wherever it stands.
        {"x;size=5;y=1", "5", "", "size=", "size=85419;date=x", "85419"},
        {"x;size=5;y=1", "5", "", "size=", "filesize=9;x=1", nullptr},
        {"x port=22 y=1", "22", "", "port=", "evt srcport=51234 dstport=443 port=8080", "8080"},
        {"x host=fw1 size=5", "5", "", "size=", "evt size=7 host=fw1", "7"},
        // Free text of several words runs to the next key or the line's end.
        {"evt msg=disk is full size=5", "disk is full", "", "msg=", "evt msg=no space left on it n=2", "no space left on it"},
        {"evt msg=disk is full size=5", "disk is full", "", "msg=", "evt n=2 msg=outside", "outside"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.picked) + " [" + c.value + "] -> " + c.line);
        // The editor is shared by all cases, so the loop relies on picking a line to start a new
        // filter: values[0] below is taken to be the one field this case adds.
        editor.PickLine(c.picked);
        editor.SetNeighbourLines({c.picked});
        const int start = static_cast<int>(std::string(c.picked).find(c.value));
        editor.Selection().start = start;
        editor.Selection().end = start + static_cast<int>(std::strlen(c.value));
        std::string prefix;
        ASSERT_TRUE(editor.AddField(true, [&](FilterEditor& e, FieldDef& rec, bool isNew) {
            FieldDialogModel m(isNew ? FieldDialogModel::NewMode : FieldDialogModel::EditMode, rec, e);
            m.OnInitDialog();
            // The format is changed after the proposals are made, so the prefix checked below must
            // survive the change, as "code=" does with "Hexadecimal Value".
            if (*c.format) {
                EXPECT_TRUE(m.format.Select(c.format));
                m.OnFormatChange();
            }
            prefix = m.prefixBox.checked ? m.prefixText.text : std::string();
            m.nameText = "Value";
            return m.StoreField();
        }));
        EXPECT_EQ(prefix, c.prefix);
        std::string line = c.line;
        ParsedLine out;
        const int result = applyFilter(&editor.Model(), line.data(), static_cast<int>(line.size()), &out);
        const FieldValue& v = out.values[0];
        if (c.shown == nullptr) {
            // A field that was not found may have no text, so the message puts an empty string in
            // place of a null pointer.
            EXPECT_EQ(result, 0) << "found " << std::string(v.text ? v.text : "", v.text ? v.length : 0);
        } else {
            // Must end the test on failure, because the next line reads the value's text. That
            // value is built from pointer and length, so no terminating zero is needed.
            ASSERT_GT(result, 0);
            EXPECT_EQ(std::string(v.text, static_cast<size_t>(v.length)), c.shown);
        }
    }
}

// Rules belong to the format they were made for. Changing to "Decimal Value" leaves the record
// with no rules, and changing back to "Variable String" returns both in their old order.
TEST_F(FieldDialogTest, RulesAreKeptPerFormat)
{
    auto m = NewOn("user: bob logged in", "bob");
    RuleEditBuffer buffer;
    // BeginRules returns the name of the format the rules are for, and that same name goes to
    // AddRule. The edits stay in the buffer until EndRules puts them into the record, which
    // happens without StoreField.
    EXPECT_EQ(m->BeginRules(buffer), "Variable String");
    OperandInput a, b;
    a.text = "bob";
    b.text = "alice";
    // The flag before the second operator says whether that second condition counts. It is false
    // here, so each rule has one condition although an operand is passed for both.
    AddRule(buffer, "Variable String", "=", a, false, "#", b);
    AddRule(buffer, "Variable String", "#", b, false, "#", b);
    m->EndRules(buffer);
    EXPECT_EQ(record.cRules, 2);
    m->format.Select("Decimal Value");
    m->OnFormatChange();
    EXPECT_EQ(record.cRules, 0);
    m->format.Select("Variable String");
    m->OnFormatChange();
    EXPECT_EQ(record.cRules, 2);
    EXPECT_STREQ(record.rules[1].Operand1, "alice");
}

// A Decimal field on a status with the rules ">= 400" and "<= 499", the picked line's status 200
// (picked with the blank after it): the question says that the rules exclude the value, named
// without its blanks; a format that does not read the value is said as such.
TEST_F(FieldDialogTest, ARuleThatExcludesThePickedValueIsSaidAsTheRules)
{
    struct Case {
        const char* what;
        const char* picked;
        const char* format;
        bool rules;
        const char* question;
    };
    const Case cases[] = {
        {"rules exclude the value", "200 ", "Decimal Value", true,
         "The rules of the field exclude the picked value \"200\": the lines like the picked one will not match.\n"
         "Keep these rules ?"},
        {"the format does not read it", "GET", "Decimal Value", false,
         "The format \"Decimal Value\" does not read the picked value \"GET\": the lines like the picked one will "
         "not match.\nKeep this format ?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // "200 " is picked with its blank, while the expected question quotes "200" without it. As
        // 200 lies outside 400 to 499, the rules would turn away the very line the field was made
        // on.
        auto m = NewOn("10.0.0.1 GET /x 200 512", c.picked);
        m->nameText = "Status";
        m->format.Select(c.format);
        m->OnFormatChange();
        if (c.rules) {
            RuleEditBuffer buffer;
            EXPECT_EQ(m->BeginRules(buffer), c.format);
            OperandInput low, high;
            low.text = "400";
            high.text = "499";
            // A non-empty result means the rule was added. With the flag true, both bounds form a
            // single rule that a value must meet as a whole.
            ASSERT_FALSE(AddRule(buffer, c.format, ">=", low, true, "<=", high).empty());
            m->EndRules(buffer);
        }
        prompt.asked.clear();
        // Answering no to the question makes StoreField return false, so the dialog stays open for
        // a correction. Clearing the list first lets the size check prove that exactly one
        // question was asked.
        prompt.answers = {PROMPT_NO};
        EXPECT_FALSE(m->StoreField());
        ASSERT_EQ(prompt.asked.size(), 1u);
        EXPECT_EQ(prompt.asked[0].text, c.question);
    }
}

TEST_F(FieldDialogTest, EditShowsTheStoredField)
{
    editor.PickLine("a|b|c list=x|y|z end");
    record = FieldDef{};
    std::strcpy(record.Name, "Items");
    // Positions 11 to 16 cover "x|y|z" in the picked line, with the end exclusive: "list=" takes 6
    // to 10 and the blank after the list is at 16.
    record.iStart = 11;
    record.iStop = 16;
    record.ListSeparator = '|';
    // A count of -1 is shown as "Till the next field", which needs no number, so the number box is
    // disabled. It must come back as -1 and not as a number.
    record.WordCount = -1;
    record.WordNumber = 2;
    // 'l' is shown as "From previous field"; the new field on "bob" above is stored with 'b'
    // instead.
    record.BaseWordNum = 'l';
    record.num_id = 8;
    FieldDialogModel m(FieldDialogModel::EditMode, record, editor);
    m.OnInitDialog();
    EXPECT_EQ(m.caption, "Field Edit");
    EXPECT_EQ(m.nameText, "Items");
    EXPECT_TRUE(m.listType.checked);
    EXPECT_EQ(m.listSeparator.Text(), "|");
    EXPECT_EQ(m.mappedTo.Text(), "User -> Account name");
    EXPECT_TRUE(m.countBox.checked);
    EXPECT_EQ(m.countMode.Text(), "Till the next field");
    EXPECT_FALSE(m.countNumber.enabled);
    EXPECT_TRUE(m.offsetBox.checked);
    EXPECT_EQ(m.offsetNumber.text, "2");
    EXPECT_EQ(m.offsetBase.Text(), "From previous field");
    // The separator's text is held apart from the list's selection and is what StoreField checks
    // for a list: clearing it brings up the separator message in ValidationMessages.
    m.listSeparatorText = "|";
    ASSERT_TRUE(m.StoreField());
    EXPECT_EQ(record.WordCount, -1);
    EXPECT_EQ(record.ListSeparator, '|');
    EXPECT_EQ(record.BaseWordNum, 'l');
    EXPECT_EQ(record.num_id, 8);
}

TEST_F(FieldDialogTest, ValidationMessages)
{
    // Each change spoils one thing in a dialog that would otherwise be accepted, so the message
    // can only come from that one check.
    struct Case {
        const char* name;
        std::function<void(FieldDialogModel&)> change;
        const char* message;
    };
    const Case cases[] = {
        {"empty name", [](FieldDialogModel& m) { m.nameText.clear(); }, "Please enter a Field name"},
        {"blank first", [](FieldDialogModel& m) { m.nameText = " x"; }, "First character in Field name should not be a blank"},
        {"bad character", [](FieldDialogModel& m) { m.nameText = "a/b"; }, "Invalid character in Field name"},
        {"fixed without value",
         [](FieldDialogModel& m) {
             m.OnFixedString();
             m.value.text.clear();
         },
         "Please enter a fixed string value"},
        {"date without sub format",
         [](FieldDialogModel& m) {
             m.format.Select("Date/Time");
             m.OnFormatChange();
             m.subFormat.sel = -1;
         },
         "Please select a sub format item"},
        {"word count 0", [](FieldDialogModel& m) { m.countNumber.text = "0"; }, "Please enter a valid word count"},
        {"list without separator",
         [](FieldDialogModel& m) {
             m.listType.checked = true;
             m.listSeparatorText.clear();
         },
         "Please enter character separtor for the variable list"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = NewOn("user: bob logged in", "bob");
        // A valid name goes in before the change, so that the name cases can overwrite it and the
        // others get past the name checks.
        m->nameText = "User";
        c.change(*m);
        // Messages pile up over the cases, so the count is compared with the one from just before
        // the call.
        const size_t before = prompt.asked.size();
        EXPECT_FALSE(m->StoreField());
        ASSERT_EQ(prompt.asked.size(), before + 1);
        EXPECT_EQ(prompt.asked.back().text, c.message);
        EXPECT_EQ(prompt.asked.back().caption, "Tessaron");
        EXPECT_EQ(record.Name[0], '\0');  // nothing written
    }
    // No format selected: refused without a message.
    auto m = NewOn("user: bob logged in", "bob");
    m->nameText = "User";
    m->format.sel = -1;
    const size_t before = prompt.asked.size();
    EXPECT_FALSE(m->StoreField());
    EXPECT_EQ(prompt.asked.size(), before);
}

TEST_F(FieldDialogTest, FixedStringStoresItsRule)
{
    // A fixed string is stored as its own format plus a single "equals" rule holding the text; the
    // format list is disabled because there is nothing left to choose in it.
    auto m = NewOn("user: bob logged in", "logged");
    m->OnFixedString();
    EXPECT_TRUE(m->value.enabled);
    EXPECT_FALSE(m->format.enabled);
    m->nameText = "Word";
    ASSERT_TRUE(m->StoreField());
    EXPECT_EQ(record.Format, FF_FIXED_STRING);
    EXPECT_EQ(record.cRules, 1);
    EXPECT_EQ(record.rules[0].Operator1, RO_EQUAL);
    EXPECT_STREQ(record.rules[0].Operand1, "logged");
}

// The chosen "Mapped To" entry gives back its key's id, also for keys that
// hold a '-' themselves; the first entry (no mapping chosen) is a real entry too.
TEST_F(FieldDialogTest, MappedToGivesBackTheEntrysId)
{
    // These entries join the two from SetUp. Keys and a description contain '-', so the id is
    // found only if the entry is not cut at the first or last '-'.
    GodNode& list = g_fieldsGod["Field_List"];
    list["Src-IP"]["ID"].set_int(5);
    list["Src-IP"]["description"].set_str("Sender - as seen by the router");
    list["Z-A-B"]["ID"].set_int(11);
    list["Z-A-B"]["description"].set_str("x");
    struct Case {
        const char* entry;
        int id;
    };
    const Case cases[] = {
        {"Source IP -> Address of the sender", 3},
        {"Src-IP -> Sender - as seen by the router", 5},
        {"User -> Account name", 8},
        {"Z-A-B -> x", 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        auto m = NewOn("user: bob logged in", "bob");
        ASSERT_TRUE(m->mappedTo.Select(c.entry));
        m->nameText = "Who";
        ASSERT_TRUE(m->StoreField());
        EXPECT_EQ(record.num_id, c.id);
    }
}

// The fields list that pilotdesk-setup writes starts with an entry whose key
// is a single blank: a new field maps to nothing until the user picks a
// mapping, and Filter Info then shows none.
TEST_F(FieldDialogTest, TheDefaultFieldsListMapsANewFieldToNothing)
{
    // The process id in the name keeps test runs going on at the same time out of each other's
    // directory; anything left under that name is removed first.
    const std::filesystem::path install =
        std::filesystem::temp_directory_path() / ("tess-fields-" + std::to_string(::getpid()));
    std::filesystem::remove_all(install);
    std::filesystem::create_directories(install);
    const std::string setup = std::string(TESS_BINARY_DIR) + "/console/pilotdesk-setup";
    const std::string machine = "TESSARON_MACHINE_CONFIG=" + (install / "machine.ini").string();
    const std::string user = "XDG_CONFIG_HOME=" + (install / "user").string();
    std::vector<std::string> args = {setup, install.string()};
    // This list is the child's whole environment, as nothing is inherited from the test. Both
    // configuration locations point into the temporary directory, so the setup program doesn't
    // touch the real ones.
    std::vector<std::string> envs = {machine, user, "TESSARON_ADMIN_PASSWORD=first-pw", "PATH=/usr/bin:/bin"};
    // The pointers refer to the strings in args and envs, so those vectors must not change until
    // the spawn, and the loops must take the strings by reference. Both arrays end with a null
    // pointer, as posix_spawn requires.
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : envs) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only the standard output is silenced; error messages of the setup program still show in the
    // test's output.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, setup.c_str(), &actions, nullptr, argv.data(), envp.data()), 0) << setup;
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // The field list is written by the child, so the test has to wait for it to end, and to end
    // with code 0, before loading the file.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Removes the SetUp entries, so that what is checked from here on comes from the installed
    // file alone.
    g_fieldsGod.clear();
    ASSERT_FALSE(conf_LoadConfigFile(install / "cfg" / "Fields.gcf", g_fieldsGod).empty());
    ASSERT_FALSE(MappedFieldEntries().empty());
    EXPECT_EQ(MappedFieldEntries().front().key, " ");

    auto m = NewOn("status 200 size 512", "200");
    // The blank entry is selected, not left without a selection, yet it shows as empty text and is
    // stored as -1 below. In the tests with the SetUp list the first entry has a real key and does
    // give its id.
    EXPECT_EQ(m->mappedTo.sel, 0);
    EXPECT_EQ(m->mappedTo.Text(), "");
    m->nameText = "Status";
    ASSERT_TRUE(m->StoreField());
    EXPECT_EQ(record.num_id, -1);

    // Filter Info lists no mapping for it, nor for a field whose id is the blank entry's.
    GodTree logs("superusers");
    GodNode& entry = logs["Filters"].push_back();
    entry["Name"].set_str("access");
    GodNode& data = entry["Data"];
    // Two ways of having no mapping: the -1 just stored and the id 0 of the blank entry. Both must
    // leave the mapping columns empty.
    for (int id : {record.num_id, 0}) {
        GodNode& f = data.push_back();
        f["Name"].set_str("Status");
        f["num_id"].set_int(id);
    }
    // The counter-check: id 8 has to be looked up in the installed list, which shows that the
    // columns are not simply empty for every field.
    GodNode& mapped = data.push_back();
    mapped["Name"].set_str("Who");
    mapped["num_id"].set_int(8);
    const FilterInfo info = LoadFilterInfo(logs, "access", "superusers");
    ASSERT_EQ(info.fields.size(), 3u);
    // Column 2 holds the key of the mapped entry and column 3 its description.
    EXPECT_EQ(info.fields[0][2], "");
    EXPECT_EQ(info.fields[0][3], "");
    EXPECT_EQ(info.fields[1][2], "");
    EXPECT_EQ(info.fields[2][2], "User");
    EXPECT_EQ(info.fields[2][3], "Account name");
    std::filesystem::remove_all(install);
}

TEST(PredefinedDialog, ModeControls)
{
    const auto type = PredefinedModeControls(PREDEF_TYPE);
    EXPECT_TRUE(type.mandatory);
    EXPECT_FALSE(type.fieldSeparatorEnabled);
    EXPECT_FALSE(type.recognitionEnabled);
    const auto sep = PredefinedModeControls(PREDEF_SEPARATOR);
    EXPECT_FALSE(sep.mandatory);
    EXPECT_TRUE(sep.fieldSeparatorEnabled);
    EXPECT_STREQ(sep.text, "Use  this mode to create a log filter based on fields located by the defined separator character.");
    const auto del = PredefinedModeControls(PREDEF_DELIMITER);
    EXPECT_TRUE(del.delimitersEnabled);
    EXPECT_TRUE(del.recognitionEnabled);
    EXPECT_EQ(PredefinedEntryChar("Space"), ' ');
    EXPECT_EQ(PredefinedEntryChar("Tab"), '\t');
    // Apart from the names "Space" and "Tab", an entry stands for its first character, and an
    // empty entry gives the zero character.
    EXPECT_EQ(PredefinedEntryChar("|x"), '|');
    EXPECT_EQ(PredefinedEntryChar(""), '\0');
    EXPECT_EQ(PredefinedSeparatorEntry('\t'), "Tab");
    // ':' occurs three times in the sample and ';' twice, so the more frequent one is proposed.
    EXPECT_EQ(PredefinedSeparatorEntry(proposeFieldSeparator("a:b:c:d;e;f")), ":");
}

TEST(FilterInfo, FieldsAndRuleColumns)
{
    GodTree logs("superusers");
    GodNode& entry = logs["Filters"].push_back();
    entry["Name"].set_str("fw1->web");
    GodNode& data = entry["Data"];
    // F1 has neither format nor rules, F2 gets three rules, F3 a decimal format and F4 one rule,
    // so the table must cope with columns of unequal length.
    for (int i = 0; i < 4; ++i) {
        GodNode& f = data.push_back();
        f["Name"].set_str("F" + std::to_string(i + 1));
        if (i == 2) f["Format"].set_int(FF_DECIMAL);
        if (i == 1)
            for (int r = 0; r < 3; ++r) {
                GodNode& rule = f["FieldRules"].push_back();
                rule["Operator1"].set_int(RO_EQUAL);
                rule["Operand1"].set_str("v" + std::to_string(r));
                if (r == 2) {
                    rule["Operator2"].set_int(RO_DIFFERENT);
                    rule["Operand2"].set_str("w");
                }
            }
        if (i == 3) {
            GodNode& rule = f["FieldRules"].push_back();
            rule["Operator1"].set_int(RO_CONTAINS);
            rule["Operand1"].set_str("x");
        }
    }
    const FilterInfo info = LoadFilterInfo(logs, "fw1->web", "superusers");
    ASSERT_EQ(info.fields.size(), 4u);
    // The field has no "Format" entry, and a missing one is read as "Variable String".
    EXPECT_EQ(info.fields[0][1], "Variable String");
    EXPECT_EQ(info.fields[2][1], "Decimal Value");
    EXPECT_EQ(info.fields[0][2], "");
    // Only fields with rules get a column. Row n holds the n-th rule of each column, so there are
    // three rows for F2's three rules, and F4 with its single rule is filled up with empty cells.
    EXPECT_EQ(info.ruleColumns, (std::vector<std::string>{"F2", "F4"}));
    ASSERT_EQ(info.ruleRows.size(), 3u);
    EXPECT_EQ(info.ruleRows[0], (std::vector<std::string>{"= v0", "CONTAINS x"}));
    EXPECT_EQ(info.ruleRows[2], (std::vector<std::string>{"= v2 and # w", ""}));
    EXPECT_TRUE(LoadFilterInfo(logs, "none", "superusers").fields.empty());
}

// The dialog reads the formats as the logged-in profile may: a format (or a field of it) the
// profile may not pass into is not shown, as the format list does not show it.
TEST(FilterInfo, ReadUnderTheProfilesRights)
{
    // Two formats named "web": the first hidden from "ops" on its entry; "auth" with a hidden field.
    GodTree logs("superusers");
    GodNode& filters = logs["Filters"];
    for (const char* name : {"web", "web", "auth"}) {
        GodNode& entry = filters.push_back();
        entry["Name"].set_str(name);
        for (const char* field : {"Host", "Path"})
            entry["Data"].push_back()["Name"].set_str(std::string(name) + "." + field);
    }
    // A 0 on the tree shuts "guest" out even though the Filters node below gives it 2, while the 1
    // for "ops" is enough to pass through to what lies under it.
    logs.set_right("ops", 1);
    logs.set_right("guest", 0);
    filters.set_right("ops", 2);
    filters.set_right("guest", 2);
    // The lookup by name must skip this entry for "ops" and go on to the next "web" instead of
    // stopping at the first match with nothing to show.
    filters[0].set_right("ops", 0);
    filters[2]["Data"][1].set_right("ops", 0);
    struct Case {
        const char* profile;
        const char* format;
        std::vector<std::string> fields;
    } cases[] = {
        {"superusers", "web", {"web.Host", "web.Path"}},
        {"ops", "web", {"web.Host", "web.Path"}},   // the second "web", the one ops may read
        {"ops", "auth", {"auth.Host"}},
        {"guest", "web", {}},                       // no passage into Logs
        {"nobody", "auth", {}},                     // no level anywhere
    };
    // Both "web" formats have the same field names, so this comment, read back from column 4, is
    // the only sign of which of the two was loaded.
    filters[1]["Data"][0]["comment"].set_str("second");
    for (const Case& c : cases) {
        const FilterInfo info = LoadFilterInfo(logs, c.format, c.profile);
        std::vector<std::string> names;
        for (const auto& row : info.fields)
            names.push_back(row[0]);
        EXPECT_EQ(names, c.fields) << c.profile << " " << c.format;
        if (std::string(c.profile) == "ops" && std::string(c.format) == "web")
            EXPECT_EQ(info.fields.at(0)[4], "second");
    }
    EXPECT_EQ(logs.rights().count("nobody"), 0u);   // reading made no entry
    EXPECT_EQ(filters[0].rights().count("nobody"), 0u);
}

}  // namespace

/*
 * Matches hand-built parsed lines against the conditions kept for each filter slot. A test lists a
 * format's fields into slots, takes a statement out by value, edits it, sets it back and loads the
 * statement files before it matches a line. Matching can change the line it is given, since a
 * failing value loses its length, so a new check starts from a fresh line.
 */
#include "console/filters/FilterConditions.h"
#include "tests/console/filters/ApplyTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using apply_test::OwnedFormat;

// Host, an Event field (no slot), then Port: slot 2 must test Port, the third value.
struct Line {
    ParsedLine parsed;
    // The parsed values hold pointers into these strings, so a Line must not be copied, and a
    // string given new contents needs its text pointer set again.
    std::string host = "web01", event = "evt", port = "22";
    Line()
    {
        parsed.count = 3;
        FieldValue* v = parsed.values;
        std::strcpy(v[0].Name, "Host");
        v[0].text = host.c_str();
        v[0].length = 5;
        std::strcpy(v[1].Name, "Ev");
        v[1].format = FF_EVENT;
        v[1].text = event.c_str();
        v[1].length = 3;
        v[1].value = 999;
        std::strcpy(v[2].Name, "Port");
        v[2].format = FF_DECIMAL;
        v[2].text = port.c_str();
        v[2].length = 2;
        v[2].value = 22;
    }
};

void ListHostEventPort(FilterConditions& c, OwnedFormat& o)
{
    o.Add("Host", FF_VARIABLE_STRING);
    o.Add("Ev", FF_EVENT);
    o.Add("Port", FF_DECIMAL);
    c.ListFields(&o.format);
}

TEST(FilterConditionsSlots, EachSlotTestsItsOwnField)
{
    FilterConditions c;
    OwnedFormat o;
    ListHostEventPort(c, o);
    // Two listed fields give a count of 3 because slot 0 belongs to neither: Host is slot 1 and
    // Port slot 2, with the event skipped.
    ASSERT_EQ(c.ListedSlots(), 3);
    EXPECT_EQ(c.SlotName(2), "Port");
    ConditionStatement s = c.Slot(2);
    s.mode = COND_EQUAL;
    ASSERT_TRUE(s.SetOperands("22", ""));
    c.SetStatement(2, s);
    c.LoadStatementFiles();
    Line line;
    EXPECT_TRUE(c.MatchLine(line.parsed));
    line.parsed.values[2].value = 23;
    EXPECT_FALSE(c.MatchLine(line.parsed));
    EXPECT_EQ(line.parsed.values[2].length, 0);   // the failing value is dropped, not the event's
    EXPECT_EQ(line.parsed.values[1].length, 3);
}

TEST(FilterConditionsSlots, ValueFilesLoadAndFree)
{
    apply_test::Scratch folder;
    const auto words = folder.path() / "hosts.txt";
    std::ofstream(words) << "DB01\nweb01\n";
    FilterConditions c;
    OwnedFormat o;
    ListHostEventPort(c, o);
    ConditionStatement s = c.Slot(1);
    s.mode = COND_EQUAL;
    s.fromFile = true;
    s.text1 = words.string();
    c.SetStatement(1, s);
    EXPECT_TRUE(c.LoadStatementFiles().empty());
    Line line;
    EXPECT_TRUE(c.MatchLine(line.parsed));
    // web02 is as long as web01, so the length of 5 set in the constructor still holds and just
    // the pointer is renewed.
    line.host = "web02";
    line.parsed.values[0].text = line.host.c_str();
    EXPECT_FALSE(c.MatchLine(line.parsed));
    c.FreeStatementFiles();
    EXPECT_FALSE(c.Slot(1).HasList());

    // A file that does not open: reported, the slot still active, nothing matches "=".
    s.text1 = (folder.path() / "missing").string();
    c.SetStatement(1, s);
    const auto messages = c.LoadStatementFiles();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Cannot open the statement file : " + s.text1);
    EXPECT_EQ(c.ActiveCount(), 1);
    Line other;
    EXPECT_FALSE(c.MatchLine(other.parsed));
}

} // namespace

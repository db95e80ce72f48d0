/*
 * Checks how a rule's operand goes from dialog input to stored text and back. ReadRuleOperand
 * picks the input members that suit the named format and returns the text to store, the text to
 * display and an error; FormatRuleOperand later rebuilds a display text from the stored one and a
 * format code. AddRule puts such operands into a rule buffer with a limited number of slots, and
 * RemoveRule takes a rule out again. Date operands also depend on the process's time zone.
 */
#include "console/filters/RuleOperand.h"

#include "common/platform/Prompt.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

TEST(RuleOperand, ReadAndShow)
{
    // An empty error means the operand was accepted. On a refusal the stored text is empty; the
    // display keeps what was typed for numbers and addresses but is empty for dates.
    struct Case {
        const char* format;
        OperandInput input;
        const char* stored;
        const char* display;
        const char* error;
    };
    OperandInput text;
    text.text = "abc";
    OperandInput digits9, digits10, hex, hexLower, ip, pm, date1970, date;
    digits9.text = "123456789";
    digits10.text = "1234567890";
    OperandInput negative, lowest, beyond, belowLowest, sign, hexWide;
    negative.text = "-5";
    lowest.text = "-2147483648";
    beyond.text = "5000000000";
    // One below the lowest 32-bit integer. Decimal operands are not limited to that range, so this
    // value and 5000000000 are both stored as typed.
    belowLowest.text = "-2147483649";
    sign.text = "5-";
    hexWide.text = "1FFFFFFFF";
    hex.text = "1A";
    hexLower.text = "1a";
    ip.address = 167772161u;
    // Typed in the field's notation: hexadecimal with or without "0x", an
    // address of four bytes of 0 to 255 (as every dialog checks it).
    OperandInput hex0x, hexTop, hexPlain, ipTyped, ipAll, ipByte300, ipNines, ipShort;
    hex0x.text = "0xffffffff";
    hexTop.text = "0x100000000";
    hexPlain.text = "ffffffff";
    ipTyped.addressText = "10.0.0.1";
    ipAll.addressText = "255.255.255.255";
    ipByte300.addressText = "300.0.0.1";
    ipNines.addressText = "999.999.999.999";
    ipShort.addressText = "10.0.1";
    OperandInput plus;
    plus.text = "+5";
    // Times are stored as seconds since midnight: 13 * 3600 + 5 * 60 = 47100. The three time
    // formats store the same number and differ just in the display.
    pm.hour = 13;
    pm.minute = 5;
    // The year 1970 is itself refused, as the message says "greater than".
    date1970.year = 1970;
    // A rule keeps its operand in a 32-bit word: a later time is refused, never held at the
    // word's last second (where a value of 2040 would compare above an operand of 2045).
    OperandInput date2045, stamp2038;
    date2045.year = 2045;
    date2045.month = 6;
    date2045.day = 30;
    // Signed 32-bit time ends on 19 January 2038 at 03:14:07 UTC, so the 20th lies past it at
    // whatever hour.
    stamp2038.year = 2038;
    stamp2038.month = 1;
    stamp2038.day = 20;
    // 1696896000 is midnight of this day in UTC, so the table's date rows expect the process to
    // run in a zone with that offset. "MMM dd" has no year and is stored in the year 2000:
    // 971136000 is 10 October 2000.
    date.year = 2023;
    date.month = 10;
    date.day = 10;
    const Case cases[] = {
        {"Variable String", text, "abc", "abc", ""},
        {"Decimal Value", digits9, "123456789", "123456789", ""},
        {"Decimal Value", digits10, "1234567890", "1234567890", ""},
        {"Decimal Value", negative, "-5", "-5", ""},
        {"Decimal Value", lowest, "-2147483648", "-2147483648", ""},
        {"Decimal Value", beyond, "5000000000", "5000000000", ""},
        {"Decimal Value", belowLowest, "-2147483649", "-2147483649", ""},
        {"Decimal Value", sign, "", "5-", "Invalid Format"},
        {"Hexadecimal Value", hexWide, "8589934591", "0X1FFFFFFFF -> (8589934591)", ""},
        {"Hexadecimal Value", hex, "26", "0X1A -> (26)", ""},
        {"Hexadecimal Value", hexLower, "26", "0X1A -> (26)", ""},
        {"Hexadecimal Value", hexPlain, "4294967295", "0XFFFFFFFF -> (4294967295)", ""},
        {"Hexadecimal Value", hex0x, "4294967295", "0XFFFFFFFF -> (4294967295)", ""},
        {"Hexadecimal Value", hexTop, "4294967296", "0X100000000 -> (4294967296)", ""},
        {"Hexadecimal Value", sign, "", "5-", "Invalid Format"},
        {"Decimal Value", plus, "5", "5", ""},
        {"IP V4 Address", ipTyped, "167772161", "10.0.0.1", ""},
        {"IP V4 Address", ipAll, "4294967295", "255.255.255.255", ""},
        {"IP V4 Address", ipByte300, "", "300.0.0.1", "Invalid Format"},
        {"IP V4 Address", ipNines, "", "999.999.999.999", "Invalid Format"},
        {"IP V4 Address", ipShort, "", "10.0.1", "Invalid Format"},
        {"IP V4 Address", ip, "167772161", "10.0.0.1", ""},
        {"hh:mm:ss (AM/PM)", pm, "47100", "1:05:00 PM", ""},
        {"hh:mm:ss", pm, "47100", "13:05:00", ""},
        {"hh:mm", pm, "47100", "13:05", ""},
        {"dd mm yyyy", date1970, "", "", "Date must be greater than 1970"},
        {"dd mm yyyy", date2045, "", "", "Date must be before 01/19/2038"},
        {"mm dd yyyy", date2045, "", "", "Date must be before 01/19/2038"},
        {"Time Stamp", stamp2038, "", "", "Date must be before 01/19/2038"},
        {"dd mm yyyy", date, "1696896000", "10 10 2023 -> (10/10/23)", ""},
        {"MMM dd", date, "971136000", "Oct 10 -> (10/10)", ""},
        {"Fixed String", text, "Error", "Error", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + c.input.text);
        const OperandResult r = ReadRuleOperand(c.format, c.input);
        EXPECT_EQ(r.stored, c.stored);
        EXPECT_EQ(r.display, c.display);
        EXPECT_EQ(r.error, c.error);
    }
    // The hour is padded here, "01:05:00 PM", while the display made from the dialog input has
    // "1:05:00 PM" for the same 47100.
    EXPECT_EQ(FormatRuleOperand("47100", FF_TIME_AMPM), "01:05:00 PM");
    EXPECT_EQ(FormatRuleOperand("167772161", FF_IPV4), "10.0.0.1");
    EXPECT_EQ(FormatRuleOperand("26", FF_HEXADECIMAL), "0X1A -> (26)");
    EXPECT_EQ(FormatRuleOperand("1696896000", FF_TIMESTAMP), "1696896000 -> (10/10/23 00:00:00)");
    EXPECT_EQ(FormatRuleOperand("1696896000", FF_DATE_DMONY), "10 Oct 2023 -> (10/10/23)");
    // Format number 19 gives an empty text, not the operand as it stands.
    EXPECT_EQ(FormatRuleOperand("x", 19), "");
}

// Date operands are stored as local time: the same picked day and time give
// other numbers in a zone with daylight saving, and show back the same texts.
TEST(RuleOperand, DatesAreLocalTime)
{
    const char* saved = std::getenv("TZ");
    // The value is copied because setenv may change or invalidate the string getenv returned;
    // after that, the pointer just tells whether TZ was set.
    const std::string previous = saved != nullptr ? saved : "";
    struct Case {
        const char* zone;
        const char* midnight;   // dd mm yyyy, 10 Oct 2023
        const char* stamp;      // Time Stamp, 10 Oct 2023 08:30:00
    };
    // Paris is two hours ahead on this day, so its midnight comes 7200 seconds earlier than in
    // UTC. In both zones the stamp is the midnight plus 30600 seconds, for 08:30.
    const Case cases[] = {
        {"UTC", "1696896000", "1696926600"},
        {"Europe/Paris", "1696888800", "1696919400"},  // summer time, UTC+2
    };
    OperandInput day;
    day.year = 2023;
    day.month = 10;
    day.day = 10;
    OperandInput stamp = day;
    stamp.hour = 8;
    stamp.minute = 30;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        ::setenv("TZ", c.zone, 1);
        ::tzset();
        const OperandResult date = ReadRuleOperand("dd mm yyyy", day);
        EXPECT_EQ(date.stored, c.midnight);
        EXPECT_EQ(FormatRuleOperand(date.stored, FF_DATE_DMY), "10 10 2023 -> (10/10/23)");
        const OperandResult time = ReadRuleOperand("Time Stamp", stamp);
        EXPECT_EQ(time.stored, c.stamp);
        EXPECT_EQ(FormatRuleOperand(time.stored, FF_TIMESTAMP), std::string(c.stamp) + " -> (10/10/23 08:30:00)");
    }
    // An unset TZ is not the same as an empty one, so it is removed again rather than set to "".
    // The loop uses EXPECT and not ASSERT, so a failed comparison does not skip this step and
    // leave later tests in another zone.
    if (saved != nullptr)
        ::setenv("TZ", previous.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

TEST(RuleOperand, AddAndRemove)
{
    ScriptedPrompt prompt;
    PromptGuard guard(prompt);
    RuleEditBuffer buffer;
    OperandInput a, b;
    a.text = "GET";
    b.text = "POST";
    // With the flag false, the second operator and operand are ignored although they are passed,
    // and the rule is stored with RO_NONE.
    EXPECT_EQ(AddRule(buffer, "Variable String", "CONTAINS", a, false, "#", b), "CONTAINS GET ");
    EXPECT_EQ(buffer.rules[0].Operator2, RO_NONE);
    EXPECT_EQ(AddRule(buffer, "Variable String", "=", a, true, "#", b), "= GET  and  #  POST ");
    OperandInput bad;
    bad.text = "12x";
    // A refused operand raises the prompt, returns an empty text and takes no slot, which is why
    // the count is 3 after four calls.
    EXPECT_EQ(AddRule(buffer, "Decimal Value", "=", bad, false, "#", b), "");
    EXPECT_EQ(prompt.asked.back().text, "Invalid Format");
    OperandInput third;
    third.text = "third";
    AddRule(buffer, "Variable String", "=", third, false, "#", b);
    ASSERT_EQ(buffer.count, 3);
    EXPECT_TRUE(RemoveRule(buffer, 0));
    EXPECT_EQ(buffer.count, 2);
    // Removing a rule moves the later ones down, so the rule with two operands is now first and
    // "third" second.
    EXPECT_STREQ(buffer.rules[0].Operand2, "POST");
    EXPECT_STREQ(buffer.rules[1].Operand1, "third");
    while (buffer.count < kRuleSlots) AddRule(buffer, "Variable String", "=", a, false, "#", b);
    // The buffer is full at this point: a further rule is turned away with a prompt even though
    // its operand is valid.
    EXPECT_EQ(AddRule(buffer, "Variable String", "=", a, false, "#", b), "");
    EXPECT_EQ(prompt.asked.back().text, "You can't have more than 16 rules");
}

}  // namespace

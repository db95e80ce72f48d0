/*
 * Checks the functions that turn the text of a query operand into numbers: times of day into
 * seconds, dates into time_t, addresses into one 32-bit value or four octets. The time and address
 * tests are plain tables. Dates depend on the time zone, so they run through a fixture that sets
 * TZ for each zone and puts it back afterwards. The expected dates come from mktime in that same
 * zone, so no time_t value is written out.
 */
#include "console/queries/values/OperandText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

class ZoneTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        const char* old = std::getenv("TZ");
        // Copied because setenv may invalidate the pointer from getenv. m_had tells an unset TZ
        // from an empty one, so TearDown can restore either.
        m_old = old ? old : "";
        m_had = old != nullptr;
        ::setenv("TZ", GetParam(), 1);
        ::tzset();
    }
    void TearDown() override
    {
        if (m_had)
            ::setenv("TZ", m_old.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    static time_t Local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
    {
        std::tm tm{};
        tm.tm_year = y - 1900;
        tm.tm_mon = mo - 1;
        tm.tm_mday = d;
        tm.tm_hour = h;
        tm.tm_min = mi;
        tm.tm_sec = s;
        // With -1, mktime works out daylight saving from the zone; 0 would put summer dates in
        // Paris an hour off.
        tm.tm_isdst = -1;
        return std::mktime(&tm);
    }
    std::string m_old;
    bool m_had = false;
};

TEST(OperandText, TimeOfDayReadsFixedPositionsWithoutRangeChecks)
{
    // Fields may exceed their range: "25:70:99" gives 90000 + 4200 + 99 = 94299. Letters count as
    // 0.
    struct Case { const char* text; int32_t seconds; } cases[] = {
        {"7", 7 * 3600},
        {"25:70:99", 25 * 3600 + 70 * 60 + 99},
        {"00:00:00", 0},
        {"23:59:59", 86399},
        {"12:3", 12 * 3600 + 3 * 60},
        {"ab:cd:ef", 0},
        {"", 0},
        {" 1: 2: 3", 3600 + 120 + 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseTimeOfDay(c.text), c.seconds) << c.text;
}

TEST(OperandText, AddressInHostOrder)
{
    EXPECT_EQ(ParseIpHostOrder("192.168.0.1"), 0xC0A80001u);
    EXPECT_EQ(ParseIpHostOrder("10.0.0.1"), 0x0A000001u);
    EXPECT_EQ(ParseIpHostOrder("no address"), 0xFFFFFFFFu);
    EXPECT_EQ(ParseIpHostOrder("255.255.255.255"), 0xFFFFFFFFu);
}

TEST(OperandText, SplitOctets)
{
    struct Case { const char* text; uint8_t a, b, c, d; } cases[] = {
        {"192.168.0.1", 192, 168, 0, 1},
        {"300.1.2.3", 300 & 0xFF, 1, 2, 3},
        {"10.20", 10, 20, 0, 0},
        {"", 0, 0, 0, 0},
        {"1.2.3.4.5", 1, 2, 3, 4},
        {"x.7..9", 0, 7, 0, 9},
    };
    for (const Case& c : cases) {
        // Starting at 9 shows that missing octets are really written as 0.
        uint8_t a = 9, b = 9, cc = 9, d = 9;
        SplitIpv4Octets(c.text, a, b, cc, d);
        EXPECT_EQ(a, c.a) << c.text;
        EXPECT_EQ(b, c.b) << c.text;
        EXPECT_EQ(cc, c.c) << c.text;
        EXPECT_EQ(d, c.d) << c.text;
    }
}

TEST_P(ZoneTest, DatesAtLocalMidnightNormalised)
{
    EXPECT_EQ(ParseDate("12/31/2005"), Local(2005, 12, 31));
    // February 2005 has 28 days, so day 30 runs on to March 2; month 13 becomes January of the
    // next year.
    EXPECT_EQ(ParseDate("02/30/2005"), Local(2005, 3, 2));
    EXPECT_EQ(ParseDate("13/01/2005"), Local(2006, 1, 1));
    EXPECT_EQ(ParseDate("03/27/2005"), Local(2005, 3, 27));   // the night the clocks go forward in Paris
    EXPECT_EQ(ParseDateTime("03/27/2005 12:30:15"), Local(2005, 3, 27, 12, 30, 15));
    EXPECT_EQ(ParseDateTime("10/30/2005 01:00:00"), Local(2005, 10, 30, 1));
    EXPECT_EQ(ParseDateTime("12/31/2005"), Local(2005, 12, 31));
    // A date that the library cannot represent gives -1 or a normalised value, never a crash.
    (void)ParseDate("99/99/99999999999");
}

INSTANTIATE_TEST_SUITE_P(Zones, ZoneTest, ::testing::Values("UTC", "Europe/Paris"));

} // namespace

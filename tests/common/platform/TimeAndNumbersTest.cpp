/*
 * Checks the time conversions and the number parsing and formatting against fixed values, and the
 * fixed-point text against printf itself. Local-time cases run under a time zone set for one loop
 * turn, so the results do not depend on the machine's own zone.
 */
#include "common/platform/TextNumbers.h"
#include "common/platform/TimeUtil.h"

#include "TestDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>

namespace {

class ZoneGuard {
public:
    // Members are initialised before the body runs, so TZ is already set when tzset makes the C
    // library read it.
    explicit ZoneGuard(const char* tz) : m_env("TZ", tz) { ::tzset(); }
    ~ZoneGuard() { ::tzset(); }

private:
    EnvGuard m_env;
};

SystemTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    SystemTime st;
    st.year = y;
    st.month = mo;
    st.day = d;
    st.hour = h;
    st.minute = mi;
    st.second = s;
    return st;
}

TEST(TimeUtil, LocalConversionsFollowTheZone)
{
    struct Case {
        const char* tz;
        SystemTime local;
        std::time_t expected;
    };
    // A POSIX rule string, which needs no zone database. Its sign counts westward, so CET-1 is one
    // hour ahead of UTC; noon on 1 July is then 10:00 UTC, the same 1625133600 as in the UTC
    // checks below.
    const char* paris = "CET-1CEST,M3.5.0,M10.5.0/3";
    const Case cases[] = {
        {"UTC", at(2005, 12, 15), 1134604800},
        {"UTC", at(2040, 1, 1), 2208988800},            // beyond 32 bits
        {paris, at(2021, 1, 1, 12), 1609498800},        // winter: UTC + 1
        {paris, at(2021, 7, 1, 12), 1625133600},        // summer: UTC + 2
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tz);
        ZoneGuard zone(c.tz);
        EXPECT_EQ(LocalToTime(c.local), c.expected);
        SystemTime back = LocalTimeOf(c.expected);
        EXPECT_EQ(back.year, c.local.year);
        EXPECT_EQ(back.hour, c.local.hour);
        EXPECT_EQ(back.day, c.local.day);
    }
    EXPECT_EQ(UtcToTime(at(2021, 7, 1, 10)), 1625133600);
    SystemTime u = UtcTimeOf(1625133600);
    EXPECT_EQ(u.hour, 10);
    EXPECT_EQ(u.dayOfWeek, 4);   // a Thursday
}

TEST(TimeUtil, FileTimeAndThirtyTwoBitFields)
{
    EXPECT_EQ(TimeToFileTime(0), 116444736000000000LL);
    // A file time counts steps of 100 ns, so 15 of them are far below a second and are dropped.
    EXPECT_EQ(FileTimeToTime(116444736000000000LL + 15), 0);
    EXPECT_EQ(FileTimeToTime(TimeToFileTime(1625133600)), 1625133600);
    // 2208988800 is above 2147483647 and is held at that limit instead of wrapping to a negative
    // time.
    EXPECT_EQ(TimeToTime32(2208988800), INT32_MAX);
    EXPECT_EQ(TimeToTime32(-5), -5);
    EXPECT_EQ(Time32ToTime(-1), -1);
}

TEST(TextNumbers, ParsesOnlyWholeNumbers)
{
    EXPECT_EQ(ParseInt64("42"), 42);
    EXPECT_EQ(ParseInt64("-7"), -7);
    EXPECT_EQ(ParseInt64("+5"), 5);
    EXPECT_FALSE(ParseInt64(""));
    EXPECT_FALSE(ParseInt64("4x"));
    EXPECT_FALSE(ParseInt64("+-4"));
    // Beyond the 64-bit range there is no value at all, whereas AtoI below stops at the nearest
    // limit.
    EXPECT_FALSE(ParseInt64("99999999999999999999"));
    EXPECT_EQ(ParseDouble("1.5"), 1.5);
    EXPECT_EQ(ParseDouble("-2e3"), -2000.0);
    EXPECT_FALSE(ParseDouble("1,5"));
}

TEST(TextNumbers, AtoIReadsLikeTheCLibrary)
{
    struct Case { const char* text; int expected; };
    const Case cases[] = {
        {"10", 10}, {"  -12abc", -12}, {"+3", 3}, {"abc", 0}, {"", 0},
        {"99999999999", INT32_MAX}, {"-99999999999", INT32_MIN}, {"-2147483648", INT32_MIN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(AtoI(c.text), c.expected);
    }
}

TEST(TextNumbers, FixedTextRoundsLikePrintf)
{
    const double values[] = {0.0, 1.0, 1024.0, 1025.0 / 1024.0, 2.5, 0.125, 1.005, -3.14159, 123456789.987654};
    for (double v : values) {
        for (int d : {0, 1, 2, 3}) {
            char expected[64];
            // printf works on the stored binary value: 1.005 lies slightly below its decimal form
            // and gives "1.00", while 0.125 is an exact tie that goes to the even digit, "0.12".
            // Adding a half and cutting would differ on the tie.
            std::snprintf(expected, sizeof expected, "%.*f", d, v);
            EXPECT_EQ(FixedToText(v, d), expected) << v << " with " << d;
        }
    }
    EXPECT_EQ(IntToText(-1234567890123LL), "-1234567890123");
}

} // namespace

// Format proposals for tokens of a sample line.

#include <gtest/gtest.h>

#include <cstring>

#include "common/logformat/FormatGuess.h"
#include "common/logformat/LogFormat.h"

namespace {

// One row of the table: a token as cut from a line, and the format that must be proposed for it.
struct GuessCase {
    const char* token;
    int format;
};

// Near misses sit beside the tokens they resemble. 05/06/2006 fits both orders and is read month
// first, but in 13/06/2006 the 13 can be no month, so the day comes first. "13:30 pm" is no
// 12-hour time and falls back to plain text. 20000000000000 starts like the year 2000 but has
// month 00, so it is a number.
const GuessCase kGuessCases[] = {
    {"  \"10.0.0.1", FF_IPV4},
    {"\"10.0.0.1\"", FF_VARIABLE_STRING},  // only leading quotes are dropped
    {"10.0.0.1  ", FF_IPV4},
    {"255.255.255.255", FF_IPV4},
    {"256.0.0.1", FF_DECIMAL},          // no address, but digits and dots
    {"10..0.1", FF_DECIMAL},               // an empty group is no address
    {"Mar 12 2006", FF_DATE_MONDY},
    {"12 Mar 2006", FF_DATE_DMONY},
    {"Mar 12", FF_DATE_MOND},
    {"12 Mar", FF_DATE_DMON},
    {"2006 Mar 12", FF_VARIABLE_STRING},
    {"20060312153000", FF_DATETIME_COMPACT},
    {"2006-03-12 15:30:00", FF_DATETIME_COMPACT},
    {"2040-01-01 00:00", FF_DATETIME_COMPACT},
    {"10:30:15 pm", FF_VARIABLE_STRING},
    {"10:30:15pm", FF_TIME_AMPM},
    {"10:30 pm", FF_TIME_AMPM},
    {"13:30 pm", FF_VARIABLE_STRING},
    {"10:30:15", FF_TIME_HMS},
    {"10h30m15", FF_TIME_HMS},
    {"10:30", FF_VARIABLE_STRING},
    {"2006-03-12", FF_DATE_YMD},
    {"05/06/2006", FF_DATE_MDY},
    {"13/06/2006", FF_DATE_DMY},
    // Dates of every year, in their own notation.
    {"01/01/2040", FF_DATE_MDY},
    {"08/21/2040", FF_DATE_MDY},
    {"01/07/1969", FF_DATE_MDY},
    {"12/31/9999", FF_DATE_MDY},
    {"31/12/1969", FF_DATE_DMY},
    {"1969-12-31", FF_DATE_YMD},
    {"2106/02/08", FF_DATE_YMD},
    {"31-Dec-1969", FF_DATE_DMONY},
    {"Aug 21 2150", FF_DATE_MONDY},
    {"21500811233941", FF_DATETIME_COMPACT},
    {"19691231235959", FF_DATETIME_COMPACT},
    {"2150-08-11 23:39:41", FF_DATETIME_COMPACT},
    // Numbers that only look like a year at their start.
    {"20000000000000", FF_DECIMAL},
    {"1234567890123", FF_DECIMAL},
    {"17000101", FF_DATE_YMD},
    {"1.2.3", FF_DECIMAL},
    {"42", FF_DECIMAL},
    {"12.5", FF_DECIMAL},
    {"1700000000", FF_DECIMAL},
    {"bob", FF_VARIABLE_STRING},
    {"   ", FF_VARIABLE_STRING},
    {"", FF_VARIABLE_STRING},
};

class GuessTable : public ::testing::TestWithParam<GuessCase> {};

TEST_P(GuessTable, Proposes)
{
    const GuessCase& c = GetParam();
    // The length is passed separately, so the empty token is a call with length 0. The quotes in
    // the message make leading and trailing blanks visible.
    EXPECT_EQ(guessFieldFormat(c.token, static_cast<int>(std::strlen(c.token))), c.format) << "\"" << c.token << "\"";
}

INSTANTIATE_TEST_SUITE_P(Tokens, GuessTable, ::testing::ValuesIn(kGuessCases));

// Checks only what must not be proposed; any format outside the six numbers passes.
TEST(FormatGuess, NeverProposesFormatsTheSplitterLocatesOtherwise)
{
    const char* tokens[] = {"ff3a", "2006 Mar 12", "1142176200", "10:30", "Accepted", "a=b"};
    for (const char* t : tokens) {
        const int g = guessFieldFormat(t, static_cast<int>(std::strlen(t)));
        EXPECT_TRUE(g != 2 && g != 11 && g != 12 && g != 16 && g != 20 && g != 21) << t;
    }
}

TEST(FormatGuess, TextHelpers)
{
    // Room for 7 characters and the closing zero. The first copy must end after 3 characters
    // although the source goes on, and the copy of length 0 must wipe the "abc" left by it.
    char buf[8];
    copyCounted(buf, "abcdef", 3);
    EXPECT_STREQ(buf, "abc");
    copyCounted(buf, "abc", 0);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(countChar("a:b:c;d", ':'), 2);
    EXPECT_EQ(countChar("", ':'), 0);
    EXPECT_EQ(countChar(nullptr, ':'), 0);
}

}  // namespace

/*
 * Checks helpers that escape text for HTML, attributes, scripts and CSS, flatten values for an INI
 * line, replace markers and write dates. The escape tests compare fixed strings. The date tests
 * depend on process-wide environment variables, so they set them through ScopedEnv objects whose
 * destructors put the old values back. In the loops this happens at the end of each pass, before
 * the next locale is set.
 */
#include "console/reports/ReportHtml.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <locale.h>
#include <optional>
#include <string>

TEST(ReportHtml, EscapeHtmlCases)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"", "&nbsp;"},
        {"a b\r\n<c>", "a&nbsp;b<br>&lt;c&gt;"},
        {"R&D \"x\"", "R&amp;D&nbsp;&quot;x&quot;"},
        {"'><script>", "&#39;&gt;&lt;script&gt;"},
        {"\r", "&nbsp;"},
        // Control bytes show as the collector writes them, never raw.
        {"/p\x1b[31mx\x07", "/p#033[31mx#007"},
        {"a\tb\x7f", "a\tb#177"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EscapeHtml(c.in), c.out) << c.in;
}

TEST(ReportHtml, AttributeScriptAndCssEscapesCloseEveryWayOut)
{
    EXPECT_EQ(EscapeHtmlAttribute("a'b\"<>&\n"), "a&#39;b&quot;&lt;&gt;&amp;&#10;");
    // The explicit length of 6 keeps the trailing NUL byte in the string; built from the literal
    // alone it would stop there. Control bytes come out as three octal digits, so 0x1b becomes
    // #033.
    EXPECT_EQ(EscapeHtmlAttribute(std::string("\x1b[1m\x07\0", 6)), "#033[1m#007#000");
    EXPECT_EQ(EscapeScriptString("\");alert(1);//"), "\\x22);alert(1);//");
    EXPECT_EQ(EscapeScriptString("</script>'\\\n"), "\\x3C/script\\x3E\\x27\\x5C\\x0A");
    EXPECT_EQ(EscapeScriptString("caf\xC3\xA9"), "caf\xC3\xA9");
    EXPECT_EQ(EscapeCssString("Times New Roman"), "Times New Roman");
    // The space after each hex code is part of the CSS escape: it ends the code, so that a
    // following character that happens to be a hex digit is not read into it.
    EXPECT_EQ(EscapeCssString("x'}</style>"), "x\\27 \\7D \\3C \\2F style\\3E ");
    // CR and LF each become one space, so the CRLF pair leaves two and the lone LF one.
    EXPECT_EQ(IniSafeValue("a\r\nb\nc"), "a  b c");
}

TEST(ReportHtml, ReplaceAllReplacesEveryOccurrence)
{
    std::string s = "%Name% and %Name%%Name";
    // The replacement contains the search text, so the scan must go on behind what it inserted or
    // it would never end. The last %Name lacks its closing percent sign and stays.
    ReplaceAll(s, "%Name%", "%Name%x");
    EXPECT_EQ(s, "%Name%x and %Name%x%Name");
}

namespace {

// Sets one environment variable for the scope of a test and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name)
    {
        // The old value is copied before setenv runs, because setenv may invalidate the pointer
        // getenv returned.
        if (const char* old = std::getenv(name))
            m_old = old;
        ::setenv(name, value, 1);
    }
    ~ScopedEnv()
    {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    // Held as a bare pointer, so the name must outlive the object; the tests pass string literals.
    const char* m_name;
    // Empty optional means the variable was unset, which the destructor must tell apart from a
    // variable set to an empty string.
    std::optional<std::string> m_old;
};

} // namespace

TEST(ReportHtml, DatesAndTimesInThePlainLocaleAreDayMonthYearAnd24Hours)
{
    ScopedEnv tz("TZ", "UTC");
    tzset();
    const std::time_t when = 1709204705;   // 2024-02-29 11:05:05 UTC
    // The last name belongs to no locale, and must give the same plain formats as C and POSIX.
    for (const char* name : {"C.UTF-8", "C", "POSIX", "xx_NOWHERE.UTF-8"}) {
        ScopedEnv all("LC_ALL", name);
        EXPECT_EQ(FormatLocalDateTime(when, 0), "11:05:05") << name;
        EXPECT_EQ(FormatLocalDateTime(when, 1), "29/02/2024") << name;
        EXPECT_EQ(FormatLocalDateTime(when, 2), "29/02/2024 11:05:05") << name;
        EXPECT_EQ(FormatLocalDateTime(when, 3), "11:05:05 29/02/2024") << name;
        EXPECT_EQ(FormatGenerationStamp(when), "2024/02/29 11:05:05") << name;
    }
}

TEST(ReportHtml, DatesAndTimesFollowTheUsersTimeLocale)
{
    ScopedEnv tz("TZ", "UTC");
    tzset();
    const std::time_t when = 1709204705;   // 2024-02-29 11:05:05 UTC
    const struct {
        const char* locale;
        const char* date;
        const char* time;
    } cases[] = {
        {"de_DE.UTF-8", "29.02.2024", "11:05:05"},
        {"en_US.UTF-8", "02/29/2024", "11:05:05 AM"},
        {"en_GB.UTF-8", "29/02/24", "11:05:05"},
    };
    // Counts the locales found on this machine, so that a run that compared nothing is reported as
    // skipped, not passed.
    int tried = 0;
    for (const auto& c : cases) {
        locale_t probe = newlocale(LC_TIME_MASK, c.locale, static_cast<locale_t>(nullptr));
        if (!probe)
            continue;
        freelocale(probe);
        ++tried;
        // LC_ALL empty: LC_TIME names the locale; LANG is only the last resort.
        ScopedEnv all("LC_ALL", "");
        ScopedEnv lang("LANG", "C.UTF-8");
        ScopedEnv time("LC_TIME", c.locale);
        EXPECT_EQ(FormatLocalDateTime(when, 1), c.date) << c.locale;
        EXPECT_EQ(FormatLocalDateTime(when, 0), c.time) << c.locale;
        // The stamp keeps its year/month/day date in each locale and takes just the time from it,
        // as in 2024/02/29 11:05:05 AM for en_US.
        EXPECT_EQ(FormatGenerationStamp(when), std::string("2024/02/29 ") + c.time) << c.locale;
    }
    if (tried == 0)
        GTEST_SKIP() << "none of de_DE.UTF-8, en_US.UTF-8, en_GB.UTF-8 is installed (locale -a)";
}

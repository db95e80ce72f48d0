#include "console/reports/ReportHtml.h"

#include <gtest/gtest.h>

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
    };
    for (const auto& c : cases)
        EXPECT_EQ(EscapeHtml(c.in), c.out) << c.in;
}

TEST(ReportHtml, AttributeScriptAndCssEscapesCloseEveryWayOut)
{
    EXPECT_EQ(EscapeHtmlAttribute("a'b\"<>&\n"), "a&#39;b&quot;&lt;&gt;&amp;&#10;");
    EXPECT_EQ(EscapeScriptString("\");alert(1);//"), "\\x22);alert(1);//");
    EXPECT_EQ(EscapeScriptString("</script>'\\\n"), "\\x3C/script\\x3E\\x27\\x5C\\x0A");
    EXPECT_EQ(EscapeScriptString("caf\xC3\xA9"), "caf\xC3\xA9");
    EXPECT_EQ(EscapeCssString("Times New Roman"), "Times New Roman");
    EXPECT_EQ(EscapeCssString("x'}</style>"), "x\\27 \\7D \\3C \\2F style\\3E ");
    EXPECT_EQ(IniSafeValue("a\r\nb\nc"), "a  b c");
}

TEST(ReportHtml, ReplaceAllReplacesEveryOccurrence)
{
    std::string s = "%Name% and %Name%%Name";
    ReplaceAll(s, "%Name%", "%Name%x");
    EXPECT_EQ(s, "%Name%x and %Name%x%Name");
}

// The shape of a whole tree file: the first line that differs, for texts as the writer makes
// them and as damage leaves them.
#include "console/frame/TreeFileShape.h"

#include "common/config/GodNode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

namespace {

// A users tree as the console writes it (no rights), with a string value on two lines.
std::string Written(bool withRights)
{
    GodNode tree;
    tree["groups"]["superusers"]["fullname"].set_str("Super \"users\"");
    tree["users"]["admin"]["password"].set_str("$6$x$y");
    tree["users"]["admin"]["group"].set_str("superusers");
    tree["users"]["admin"]["enabled"].set_int(1);
    // The line break inside this value makes one entry span two lines of the file, so line
    // counting must follow strings across line ends.
    tree["users"]["ops"]["fullname"].set_str("two\nlines");
    tree["users"]["ops"]["weight"].set_flt(1.5);
    std::ostringstream out;
    if (withRights)
        tree.write(out);
    else
        tree.write_plain(out, "\"__root__\"", -1);
    return out.str();
}

// The text without its line `number` (from 1).
std::string Without(const std::string& text, int number)
{
    std::string out;
    int n = 1;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // The line end stays with its line, so removing a line takes its break too; a last line
        // without a break runs to the end of the text.
        end = end == std::string::npos ? text.size() : end + 1;
        if (n++ != number)
            out += text.substr(start, end - start);
        start = end;
    }
    return out;
}

// Returns the 1-based line of the first match, or 0 when the text is not found.
int LineOf(const std::string& text, const std::string& what)
{
    const size_t at = text.find(what);
    return at == std::string::npos ? 0 : 1 + static_cast<int>(std::count(text.begin(), text.begin() + at, '\n'));
}

} // namespace

TEST(TreeFileShape, TheFirstLineThatDiffersFromAWholeFile)
{
    const std::string plain = Written(false);
    const std::string rights = Written(true);
    const int lines = static_cast<int>(std::count(plain.begin(), plain.end(), '\n'));
    // The admin's keys in order: enabled, group, password; its closing line follows.
    const int adminClose = LineOf(plain, "\t\t\tstr( \"password\"") + 1;
    // Guards the computed line number: the line after the password must be the closing line of
    // admin, with two tabs and a CRLF end.
    ASSERT_EQ(plain.substr(plain.find('\n', plain.find("\"password\"")) + 1, 5), "\t\t}\r\n");
    std::string spaces = plain;
    // Two tabs become two spaces, so the length and the line numbers stay the same and only the
    // indentation differs.
    spaces.replace(spaces.find("\t\tsmp( \"ops\""), 2, "  ");
    struct Case {
        const char* what;
        std::string text;
        int line;
        bool cutShort;
    } const cases[] = {
        {"as written", plain, 0, false},
        {"as written with rights", rights, 0, false},
        {"with \\n line ends", [&] {
             std::string t = plain;
             // Erasing moves the next character to the same index, so the search resumes there
             // without advancing.
             for (size_t at = t.find('\r'); at != std::string::npos; at = t.find('\r', at))
                 t.erase(at, 1);
             return t;
         }(), 0, false},
        {"the first line removed", Without(plain, 1), 1, false},
        {"a section's closing line removed", Without(plain, adminClose), adminClose, false},
        {"the last line removed", Without(plain, lines), lines, true},
        {"cut inside a string", plain.substr(0, plain.find("$6$") + 2), LineOf(plain, "$6$") + 1, true},
        {"indented by spaces", spaces, LineOf(plain, "smp( \"ops\""), false},
        {"text after the root", plain + "}\r\n", lines + 1, false},
        {"NUL bytes", std::string(300, '\0'), 1, false},
        {"empty", std::string(), 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TreeFileShape shape = FindShapeDamage(c.text);
        EXPECT_EQ(shape.line, c.line);
        EXPECT_EQ(shape.cutShort, c.cutShort);
        // A message exists exactly when there is damage.
        EXPECT_EQ(ShapeDamageText("f.gcf", shape).empty(), c.line == 0);
        // rfind with position 0 can match only at the start, so this tests that the message begins
        // with the file name and line.
        if (c.line > 0)
            EXPECT_EQ(ShapeDamageText("f.gcf", shape).rfind("f.gcf:" + std::to_string(c.line) + ": ", 0), 0u);
    }
}

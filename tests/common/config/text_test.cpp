// The .gcf text written by both writers, and what the reader makes of it.

#include "god_test_util.h"

#include <clocale>
#include <limits>
#include <locale>

using godtest::fixture;
using godtest::plain_text_of;
using godtest::text_of;

namespace {

// Gives the tests here one way to read text from memory. The caller has to look at clean(), since
// a failed read is reported in the result.
GodLoadResult load(const std::string& text, GodNode& node)
{
    return god_load_text(text, node, "test.gcf");
}

}  // namespace

TEST(GodText, WorkedExampleIsWrittenByteForByte)
{
    GodTree root("superusers");
    godtest::build_worked_example(root);
    // The comparison covers line ends too: the fixture holds CR LF, so a checkout that converts
    // line ends makes this fail.
    EXPECT_EQ(text_of(root), fixture("worked_example.gcf"));
    EXPECT_EQ(plain_text_of(root), fixture("worked_example_plain.gcf"));
}

TEST(GodText, WorkedExampleReadsBackIntoAnEqualTree)
{
    GodTree expected("superusers");
    godtest::build_worked_example(expected);
    for (const char* file : {"worked_example.gcf", "worked_example_plain.gcf"}) {
        SCOPED_TRACE(file);
        const bool withRights = std::string(file) == "worked_example.gcf";
        GodTree root("superusers");
        // The plain text names no rights, so those the new root starts with would otherwise stay
        // on it.
        if (!withRights)
            root.rights().clear();
        const GodLoadResult r = load(fixture(file), root);
        ASSERT_TRUE(r.clean()) << (r.messages.empty() ? "" : r.messages[0]);
        godtest::expect_same_tree(expected, root, withRights);
        EXPECT_EQ(root["Equip_List"][0].str_value(), "127.0.0.1");
        // Comparing addresses shows that the link was resolved to the node inside this tree; an
        // equal text alone could also come from a copy.
        EXPECT_EQ(root["Equip_List"][0].target(), &root["Locals"]["IPAddr"]);
        EXPECT_EQ(withRights ? text_of(root) : plain_text_of(root), fixture(file));
    }
}

TEST(GodText, ReaderAcceptsLineFeedsAlone)
{
    std::string text = fixture("worked_example.gcf");
    // Takes out each CR, also one inside a value, so this works only while the fixture's values
    // hold none. The writer must put CR LF back for the last comparison to hold.
    std::erase(text, '\r');
    GodTree root("superusers");
    ASSERT_TRUE(load(text, root).clean());
    EXPECT_EQ(text_of(root), fixture("worked_example.gcf"));
}

TEST(GodText, QuotingOfKeysValuesAndRightsNames)
{
    GodTree root("superusers");
    root.rights().clear();
    GodNode& n = root["say \"hi\" \\ there"];
    n.set_str("a \"quoted\" \\ value\r\nsecond line\t\xe9");
    // Given out of order on purpose: they are expected back in byte order, with "" first, then
    // SMP, _x9, john.doe, ops team and smp. The empty name and those with a dot or a space need
    // quotes, while plain identifiers go without.
    n.rights() = {{"john.doe", 2}, {"ops team", 1}, {"", 1}, {"smp", 2}, {"SMP", 1}, {"_x9", 2}};
    // A text key "5" and an integer key 5 differ in the file only by the quotes, which tell the
    // reader which kind of key to make.
    root["5"].set_int(5);
    root["imp"][5].set_int(6);

    const std::string text = text_of(root);
    // Inside quotes the quote and the backslash get a backslash in front. The line break, the tab
    // and the byte E9 are written raw, so one value can run over two lines of the file.
    EXPECT_NE(text.find("str( \"say \\\"hi\\\" \\\\ there\", 0, \"\":1, SMP:1, _x9:2, \"john.doe\":2, "
                        "\"ops team\":1, smp:2 ) = \"a \\\"quoted\\\" \\\\ value\r\nsecond line\t\xe9\"\r\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\tint( \"5\", 0 ) = 5\r\n"), std::string::npos);
    EXPECT_NE(text.find("\t\tint( 5, 0 ) = 6\r\n"), std::string::npos);

    GodTree back("superusers");
    back.rights().clear();
    const GodLoadResult r = load(text, back);
    ASSERT_TRUE(r.clean()) << (r.messages.empty() ? "" : r.messages[0]);
    godtest::expect_same_tree(root, back, true);
    EXPECT_TRUE(back.has_key("5"));  // a text key, not an integer one
    EXPECT_EQ(text_of(back), text);
}

TEST(GodText, FltValuesAreWrittenSoThatTheyReadBack)
{
    struct Case {
        double value;
        const char* text;
    };
    // Values keep six significant digits, so 123456789 becomes 1.23457e+08. The switch to
    // exponents lies between 0.0001 and 1e-5. A mantissa without a point gets ".0" before the
    // exponent (1.0e+20), while a plain 2 stays "2" because the flt tag already gives the type.
    const Case cases[] = {
        {0.5, "0.5"},
        {3.14159265, "3.14159"},
        {2.0, "2"},
        {-0.25, "-0.25"},
        {1e20, "1.0e+20"},
        {1.5e20, "1.5e+20"},
        {1e-5, "1.0e-05"},
        {123456789.0, "1.23457e+08"},
        {0.0001, "0.0001"},
        {1e-310, "1.0e-310"},
        {-1.7976931348623157e308, "-1.79769e+308"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        GodTree root("superusers");
        root.rights().clear();
        ASSERT_TRUE(root["v"].set_flt(c.value));
        const std::string text = plain_text_of(root);
        EXPECT_EQ(text, "smp( \"__root__\", 0 ) {\r\n\tflt( \"v\", 0 ) = " + std::string(c.text) + "\r\n}\r\n");
        GodTree back("superusers");
        ASSERT_TRUE(load(text, back).clean());
        ASSERT_EQ(back["v"].kind(), GOD_FLT);
        // The texts are compared, not the doubles, since digits are lost in the first write:
        // 3.14159265 reads back as 3.14159, which must then write the same again.
        EXPECT_EQ(plain_text_of(back), text);
    }
}

namespace {
// Under this facet a stream prints 1234.5 as 1.234,5 and 1234567 as 1.234.567. The grouping "\3"
// is a byte of value 3, meaning groups of three digits.
struct CommaPoint : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};
}  // namespace

TEST(GodText, NumbersIgnoreTheLocale)
{
    // A C++ locale with a decimal comma, and a C one where one is installed.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaPoint));
    // setlocale returns null for a locale that is not installed. Where none of the four exists,
    // the test still runs with the C++ locale alone.
    for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE", "fr_FR"})
        if (std::setlocale(LC_ALL, name))
            break;
    GodTree root("superusers");
    root["v"].set_flt(1234.5);
    root["i"].set_int(1234567);
    const std::string text = text_of(root);
    GodTree back("superusers");
    // Kept in a variable and checked after the locales are restored: a fatal assertion here would
    // leave the function early and hand the comma locale on to later tests.
    const bool clean = load(text, back).clean();
    std::setlocale(LC_ALL, "C");
    std::locale::global(previous);
    EXPECT_NE(text.find("= 1234.5\r\n"), std::string::npos);
    EXPECT_NE(text.find("= 1234567\r\n"), std::string::npos);
    EXPECT_TRUE(clean);
    EXPECT_EQ(back["v"].flt_value(), 1234.5);
}

TEST(GodText, NilNodesAreLeftOutAndVecIndexesStayReadable)
{
    GodTree root("superusers");
    root.rights().clear();
    // Access alone creates the child, which stays nil until it is given a value or a kind.
    root["nil"];
    GodNode& list = root["list"];
    list.push_back();  // nil: not written
    list.push_back().set_int(1);
    list.push_back();
    GodNode& third = list.push_back();
    third.set_str("t");
    root["toThird"].set_link(third);
    root["dep"].set_int(2);
    root["dep"].set_dependency(third);
    // The link is dropped with its target, so neither key shows up in the text. A dependency on a
    // nil node loses just its dep line: depOnNil is still written with its value 3.
    root["linkToNil"].set_link(root["nil"]);  // nil itself: not written
    root["depOnNil"].set_int(3);
    root["depOnNil"].set_dependency(root["nil"]);

    const std::string text = plain_text_of(root);
    // Written vec indexes count the entries that are written. The text "t" sits at index 3 in
    // memory, but with two nils before it left out it becomes 1, and the paths of toThird and dep
    // must use that same 1. A path runs from the target outwards: index first, then "list".
    EXPECT_EQ(text,
              "smp( \"__root__\", 0 ) {\r\n"
              "\tint( \"dep\", 0 ) = 2\r\n"
              "\tdep( \"dep\", 0 ) = 1, \"list\"\r\n"
              "\tint( \"depOnNil\", 0 ) = 3\r\n"
              "\tvec( \"list\", 0 ) {\r\n"
              "\t\tint( 0, 0 ) = 1\r\n"
              "\t\tstr( 1, 0 ) = \"t\"\r\n"
              "\t}\r\n"
              "\tlnk( \"toThird\", 0 ) = 1, \"list\"\r\n"
              "}\r\n");
    GodTree back("superusers");
    ASSERT_TRUE(load(text, back).clean());
    EXPECT_EQ(back["toThird"].str_value(), "t");
    EXPECT_EQ(back["dep"].target(), &back["list"][1]);
    EXPECT_EQ(plain_text_of(back), text);

    // A root that was never made a map is nil itself, so even the outer block is missing.
    GodTree nil("superusers");
    EXPECT_EQ(text_of(nil), "");
}

TEST(GodText, DependenciesOfScalarsAndContainers)
{
    GodTree root("superusers");
    root.rights().clear();
    GodNode& list = root["list"];
    list.push_back().set_str("a");
    list.push_back().set_str("b");
    // The target is still nil here and gets its value on the next line. That is enough, because
    // whether a target is nil matters when the tree is written.
    list[1].set_dependency(root["target"]);
    root["target"].set_int(1);
    root["box"]["x"].set_int(2);
    root["box"].set_dependency(list[0]);
    root["box"].set_default_right(-3);
    const std::string text = plain_text_of(root);
    // A scalar's dependency follows it as a line with the same key, while a container's stands
    // inside its block under "__dep__" and repeats its default right, -3. Since box comes before
    // list in the text, its path names a node the reader has not met yet.
    EXPECT_EQ(text,
              "smp( \"__root__\", 0 ) {\r\n"
              "\tsmp( \"box\", -3 ) {\r\n"
              "\t\tdep( \"__dep__\", -3 ) = 0, \"list\"\r\n"
              "\t\tint( \"x\", 0 ) = 2\r\n"
              "\t}\r\n"
              "\tvec( \"list\", 0 ) {\r\n"
              "\t\tstr( 0, 0 ) = \"a\"\r\n"
              "\t\tstr( 1, 0 ) = \"b\"\r\n"
              "\t\tdep( 1, 0 ) = \"target\"\r\n"
              "\t}\r\n"
              "\tint( \"target\", 0 ) = 1\r\n"
              "}\r\n");
    GodTree back("superusers");
    ASSERT_TRUE(load(text, back).clean());
    godtest::expect_same_tree(root, back, false);
    EXPECT_EQ(back["box"].default_right(), -3);
}

TEST(GodText, WritePlainUnderAnotherKeyAndDepth)
{
    GodTree root("superusers");
    root["a"]["b"].set_int(1);
    GodNode& a = root["a"];
    a["l"].set_link(root["t"]);
    root["t"].set_str("x");
    std::ostringstream out;
    // The caller passes the key already quoted, and depth 0 still indents by one tab, as for a
    // child of the root.
    ASSERT_TRUE(a.write_plain(out, "\"a\"", 0));
    // The path of a link runs up to the root of the whole tree.
    EXPECT_EQ(out.str(),
              "\tsmp( \"a\", 0 ) {\r\n"
              "\t\tint( \"b\", 0 ) = 1\r\n"
              "\t\tlnk( \"l\", 0 ) = \"t\"\r\n"
              "\t}\r\n");
}

// A link is read back with its target's rights: it is written with them, also after the
// target's rights changed, so that a tree read and written again is the same text.
TEST(GodText, ALinkIsWrittenWithItsTargetsRights)
{
    GodTree root("superusers");
    GodNode& target = root["environment"]["Collector_List"]["c1"];
    target["IPAddr"].set_str("127.0.0.1");
    target.rights() = {{"superusers", 2}};
    GodNode& link = root["environment"]["Equip_List"]["fw1"]["Collector"];
    link.set_link(target);
    // The link has to show this right too, so its rights are taken from the target at writing
    // time, not when set_link ran. A right of 0 is written like the others.
    target.rights()["viewers"] = 0;  // given after the link was made
    const std::string written = text_of(root);
    EXPECT_NE(written.find("lnk( \"Collector\", 0, superusers:2, viewers:0 )"), std::string::npos) << written;
    GodTree again("superusers");
    ASSERT_TRUE(load(written, again).clean());
    EXPECT_EQ(text_of(again), written);
}

// The .gcf reader: what it builds, how it fails, how it recovers.

#include "support/TestPaths.h"
#include "god_test_util.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

using godtest::text_of;

namespace {

GodLoadResult load(const std::string& text, GodNode& node)
{
    return god_load_text(text, node, "t.gcf");
}

}  // namespace

TEST(GodReader, FailureTable)
{
    struct Case {
        const char* name;
        std::string text;
        std::string message;  // expected to be part of the first message
    };
    const std::vector<Case> cases = {
        {"character outside every token", "smp( \"__root__\", 0 ) { # }", "unexpected char"},
        {"plus sign", "smp( \"__root__\", 0 ) { int( \"a\", 0 ) = +1 }", "unexpected char"},
        {"byte above 127", "smp( \"__root__\", 0 ) { \xe9 }", "unexpected char"},
        {"CR without LF", "smp( \"__root__\", 0 ) {\r}", "expecting"},
        {"bad escape", "smp( \"__root__\", 0 ) { str( \"a\", 0 ) = \"\\n\" }", "unexpected char"},
        {"end of text in a string", "smp( \"__root__\", 0 ) { str( \"a\", 0 ) = \"abc", "expecting"},
        {"minus without digit", "smp( \"__root__\", 0 ) { int( \"a\", 0 ) = -x }", ""},
        {"exponent without digits", "smp( \"__root__\", 0 ) { flt( \"a\", 0 ) = .5e }", ""},
        {"int key in smp", "smp( \"__root__\", 0 ) { int( 3, 0 ) = 1 }",
         "god_add: expecting a string as key, instead got: 3"},
        {"str key in imp", "imp( \"__root__\", 0 ) { int( \"3\", 0 ) = 1 }",
         "god_add: expecting an int as key, instead got: 3"},
        {"str key in vec", "vec( \"__root__\", 0 ) { int( \"0\", 0 ) = 1 }",
         "god_add: expecting an int as key, instead got: 0"},
        {"vec starting at 1", "smp( \"__root__\", 0 ) { vec( \"L\", 0 ) { int( 1, 0 ) = 3 } }",
         "god_add: invalid index for vector, got: 1"},
        {"vec index repeated", "vec( \"__root__\", 0 ) { int( 0, 0 ) = 3 int( 0, 0 ) = 4 }",
         "god_add: invalid index for vector, got: 0"},
        {"link to a missing key", "smp( \"__root__\", 0 ) { lnk( \"a\", 0 ) = \"x\", \"nowhere\" }",
         "god_refs: key 'nowhere' doesn't exist"},
        {"link to itself", "smp( \"__root__\", 0 ) { lnk( \"a\", 0 ) = \"a\" }", "god_refs: link to 'a'"},
        {"link loop", "smp( \"__root__\", 0 ) { lnk( \"a\", 0 ) = \"b\" lnk( \"b\", 0 ) = \"a\" }",
         "god_refs: link to 'a'"},
        // A section copied (or its closing line lost, so that the next section's keys land in it):
        // neither copy passes for the file.
        {"section given twice",
         "smp( \"__root__\", 0 ) {\n smp( \"users\", 0 ) {\n  smp( \"ana1\", 0 ) { str( \"password\", 0 ) = \"a\" }\n"
         "  smp( \"ana1\", 0 ) { str( \"password\", 0 ) = \"b\" }\n }\n}",
         "t.gcf:4: god_load: the key 'ana1' is given twice in one container"},
        {"scalar given twice", "smp( \"__root__\", 0 ) { str( \"group\", 0 ) = \"a\" str( \"group\", 0 ) = \"b\" }",
         "the key 'group' is given twice"},
        {"int key given twice", "imp( \"__root__\", 0 ) { int( 7, 0 ) = 1 int( 7, 0 ) = 2 }",
         "the key '7' is given twice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GodTree root("superusers");
        const GodLoadResult r = load(c.text, root);
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.clean());
        ASSERT_FALSE(r.messages.empty());
        EXPECT_NE(r.messages.front().find(c.message), std::string::npos) << r.messages.front();
        root.clear();  // whatever was built is safe to drop
    }
}

TEST(GodReader, MissingFile)
{
    GodTree root("superusers");
    const std::string path = std::string(TESS_BINARY_DIR) + "/no/such/file.gcf";
    const GodLoadResult r = god_load_report(path, root);
    EXPECT_FALSE(r.ok);
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0], "Can not open file " + path);
    EXPECT_FALSE(god_load(path, root));
}

TEST(GodReader, AFolderInPlaceOfTheFileIsNotOpened)
{
    const std::filesystem::path dir = std::filesystem::path(TESS_BINARY_DIR) / "god_reader_folder.gcf";
    std::filesystem::create_directories(dir);
    for (const std::string& path : {dir.string(), dir.string() + "/"}) {
        SCOPED_TRACE(path);
        GodTree root("superusers");
        GodLoadResult r;
        ASSERT_NO_THROW(r = god_load_report(path, root));
        EXPECT_FALSE(r.ok);
        ASSERT_EQ(r.messages.size(), 1u);
        EXPECT_EQ(r.messages[0], "Can not open file " + path + " (a folder, not a regular file)");
        EXPECT_TRUE(root.is_nil());
        EXPECT_FALSE(god_load(path, root));
    }
    std::filesystem::remove(dir);
}

TEST(GodReader, LoadsAFile)
{
    GodTree root("superusers");
    EXPECT_TRUE(god_load(std::string(TESS_TEST_DATA) + "/worked_example.gcf", root));
    EXPECT_EQ(root["Locals"]["MonitorPort"].int_value(), 4242);
}

TEST(GodReader, SyntaxErrorsAreCountedAndReadingGoesOn)
{
    struct Case {
        const char* name;
        std::string text;
        int errors;
    };
    const std::vector<Case> cases = {
        {"empty text", "", 1},
        {"only blanks", " \r\n\t", 1},
        {"value of the wrong token", "smp( \"__root__\", 0 ) { int( \"a\", 0 ) = 1 str( \"b\", 0 ) = 5 }", 1},
        {"text after a scalar root", "int( \"__root__\", 0 ) = 5 int", 1},
        {"missing closing brace", "smp( \"__root__\", 0 ) { int( \"a\", 0 ) = 1 ", 1},
        // The line that opened a container lost: its closing brace ends the root early and the
        // rest is left over.
        {"opening line lost",
         "smp( \"__root__\", 0 ) {\n smp( \"R\", 0 ) {\n  int( \"a\", 0 ) = 1\n }\n int( \"b\", 0 ) = 2\n }\n"
         " int( \"c\", 0 ) = 3\n}\n",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GodTree root("superusers");
        const GodLoadResult r = load(c.text, root);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.syntaxErrors, c.errors);
        EXPECT_FALSE(r.clean());
        EXPECT_EQ(static_cast<int>(r.messages.size()), c.errors);
    }
    GodTree lost("superusers");
    const GodLoadResult cut = load("smp( \"__root__\", 0 ) {\n smp( \"R\", 0 ) {\n }\n }\n}\n", lost);
    ASSERT_EQ(cut.messages.size(), 1u);
    EXPECT_NE(cut.messages[0].find("t.gcf:5: god_load: 'RCURLY' after the end of the tree"), std::string::npos)
        << cut.messages[0];
    lost.clear();
    GodTree root("superusers");
    load("smp( \"__root__\", 0 ) { int( \"a\", 0 ) = 1 str( \"b\", 0 ) = 5 }", root);
    EXPECT_EQ(root["a"].int_value(), 1);
    GodTree empty("superusers");
    load("", empty);
    EXPECT_TRUE(empty.is_nil());
}

TEST(GodReader, WhatTheLinesBuild)
{
    GodTree scalar("superusers");
    ASSERT_TRUE(load("int( \"__root__\", 0 ) = 5", scalar).clean());
    EXPECT_EQ(scalar.int_value(), 5);

    // Containers one after the other are all read; what follows the last one is a damage (the
    // line that opened a container lost), said and not read.
    GodTree two("superusers");
    const GodLoadResult after = load("smp( \"__root__\", 0 ) { int( \"a\", 0 ) = 1 } smp( \"x\", 0 ) { } garbage # is not read", two);
    EXPECT_TRUE(after.ok);
    EXPECT_FALSE(after.clean());
    EXPECT_EQ(two["a"].int_value(), 1);
    EXPECT_TRUE(two["x"].is_smp());
    GodTree whole("superusers");
    EXPECT_TRUE(load("smp( \"__root__\", 0 ) { int( \"a\", 0 ) = 1 } smp( \"x\", 0 ) { } \r\n", whole).clean());

    // A key given twice in one container ends the read at the second: neither copy passes for
    // the file, and the first stays as read.
    GodTree repeated("superusers");
    const GodLoadResult twice = load("smp( \"__root__\", 0 ) { str( \"a\", 0 ) = \"x\" "
                                     "smp( \"b\", 0 ) { int( \"old\", 0 ) = 1 } smp( \"b\", 0 ) { int( \"new\", 0 ) = 2 } }",
                                     repeated);
    EXPECT_FALSE(twice.ok);
    EXPECT_EQ(twice.repeated, std::vector<std::string>{"b"});
    EXPECT_EQ(repeated["a"].str_value(), "x");
    EXPECT_EQ(repeated["b"]["old"].int_value(), 1);
    EXPECT_FALSE(repeated["b"].has_key("new"));
    repeated.clear();

    GodTree words("superusers");
    ASSERT_TRUE(load("smp( \"__root__\", -1, SMP:2, dep:1, \"a b\":2 ) { }", words).clean());
    EXPECT_EQ(words.rights(), (GodNode::Rights{{"SMP", 2}, {"a b", 2}, {"dep", 1}, {"superusers", 2}}));
    EXPECT_EQ(words.default_right(), -1);

    GodTree toRoot("superusers");
    ASSERT_TRUE(load("smp( \"__root__\", 0 ) { lnk( \"l\", 0 ) = int( \"i\", 0 ) = 1 }", toRoot).clean());
    EXPECT_TRUE(toRoot["l"].is_nil());  // a link to the root has an empty path

    GodTree wide("superusers");
    ASSERT_TRUE(load("smp( \"__root__\", 0 ) { int( \"i\", 4294967295 ) = 4294967297 flt( \"f\", 0 ) = 7 }", wide).clean());
    EXPECT_EQ(wide["i"].default_right(), -1);
    EXPECT_EQ(wide["i"].int_value(), 1);
    EXPECT_EQ(wide["f"].kind(), GOD_FLT);
}

TEST(GodReader, FltOutOfRange)
{
    GodTree root("superusers");
    const GodLoadResult r = load("smp( \"__root__\", 0 ) { flt( \"big\", 0 ) = 1.0e999 flt( \"tiny\", 0 ) = 1.0e-999 }", root);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.syntaxErrors, 1);
    EXPECT_TRUE(root["big"].is_nil());
    EXPECT_EQ(root["tiny"].flt_value(), 0.0);
}

TEST(GodReader, PathsResolveInReadingOrder)
{
    // A path may pass through a link resolved before it in the text.
    const std::string throughEarlier =
        "smp( \"__root__\", 0 ) { smp( \"T\", 0 ) { int( \"x\", 0 ) = 7 } "
        "lnk( \"L\", 0 ) = \"T\" lnk( \"M\", 0 ) = \"x\", \"L\" }";
    const std::string throughLater =
        "smp( \"__root__\", 0 ) { smp( \"T\", 0 ) { int( \"x\", 0 ) = 7 } "
        "lnk( \"M\", 0 ) = \"x\", \"L\" lnk( \"L\", 0 ) = \"T\" }";
    for (int i = 0; i < 20; ++i) {
        GodTree a("superusers");
        ASSERT_TRUE(load(throughEarlier, a).clean());
        EXPECT_EQ(a["M"].target(), &a["T"]["x"]);
        GodTree b("superusers");
        const GodLoadResult r = load(throughLater, b);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.messages.at(0), "god_refs: key 'x' doesn't exist");
    }
}

TEST(GodReader, DependencyOfAVecElementIsAccepted)
{
    GodTree root("superusers");
    ASSERT_TRUE(load("smp( \"__root__\", 0 ) { int( \"t\", 0 ) = 1 vec( \"v\", 0 ) { "
                     "str( 0, 0 ) = \"a\" dep( 0, 0 ) = \"t\" str( 1, 0 ) = \"b\" } }",
                     root)
                    .clean());
    EXPECT_EQ(root["v"].size(), 2u);
    EXPECT_EQ(root["v"][0].target(), &root["t"]);
    EXPECT_EQ(root["v"][0].str_value(), "a");
}

TEST(GodReader, DeepNestingEndsTheReadWithoutHarm)
{
    std::string text;
    for (int i = 0; i < 100000; ++i)
        text += "smp( \"a\", 0 ) { ";
    GodTree root("superusers");
    const GodLoadResult r = load(text, root);
    EXPECT_FALSE(r.ok);
    ASSERT_FALSE(r.messages.empty());
    EXPECT_NE(r.messages.back().find("nested deeper"), std::string::npos);
    EXPECT_FALSE(text_of(root).empty());
    root.clear();
}

TEST(GodReader, LongChainsOfLinksAreRefused)
{
    std::string text = "smp( \"__root__\", 0 ) { int( \"t\", 0 ) = 1 vec( \"v\", 0 ) { lnk( 0, 0 ) = \"t\"";
    for (int i = 1; i < 1000; ++i)
        text += " lnk( " + std::to_string(i) + ", 0 ) = " + std::to_string(i - 1) + ", \"v\"";
    text += " } }";
    GodTree root("superusers");
    const GodLoadResult r = load(text, root);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.messages.at(0).find("chain of more than"), std::string::npos);
}

TEST(GodReader, ManyMessagesAreCapped)
{
    std::string text = "smp( \"__root__\", 0 ) { ";
    for (int i = 0; i < 3000; ++i)
        text += "int( \"a\", 0 ) = \"x\" ";
    text += "}";
    GodTree root("superusers");
    const GodLoadResult r = load(text, root);
    EXPECT_TRUE(r.ok);
    EXPECT_GE(r.syntaxErrors, 3000);
    EXPECT_LE(r.messages.size(), 1001u);
}

TEST(GodReader, LinksTakeTheRightsOfTheEndOfTheirChainWhateverTheOrder)
{
    const std::string texts[] = {
        "smp( \"__root__\", 0 ) { lnk( \"a\", 0, x:1 ) = \"b\" lnk( \"b\", 0, y:1 ) = \"c\" int( \"c\", 0, z:2 ) = 1 }",
        "smp( \"__root__\", 0 ) { int( \"c\", 0, z:2 ) = 1 lnk( \"b\", 0, y:1 ) = \"c\" lnk( \"a\", 0, x:1 ) = \"b\" }",
    };
    for (const std::string& text : texts) {
        GodTree root("superusers");
        ASSERT_TRUE(load(text, root).clean());
        EXPECT_EQ(root["a"].rights(), (GodNode::Rights{{"z", 2}}));
        EXPECT_EQ(root["b"].rights(), (GodNode::Rights{{"z", 2}}));
        EXPECT_EQ(root["a"].int_value(), 1);
    }
}

namespace {

// Levels of containers from `node` down (0 for a scalar or nil).
int container_depth(const GodNode& node)
{
    int below = 0;
    if (const auto* m = node.smp_map())
        for (const auto& [key, child] : *m)
            below = std::max(below, container_depth(*child));
    else if (const auto* m = node.imp_map())
        for (const auto& [key, child] : *m)
            below = std::max(below, container_depth(*child));
    else if (const auto* v = node.vec_list())
        for (const auto& child : *v)
            below = std::max(below, container_depth(*child));
    else
        return 0;
    return below + 1;
}

}  // namespace

// A container left open by a syntax error keeps the following ones inside it: those count
// against the nesting limit as the ones the rules read do, so that whatever is built can be
// written and read again.
TEST(GodReader, RecoveryFromErrorsKeepsTheNestingLimit)
{
    for (int open : {600, 3000}) {
        SCOPED_TRACE(open);
        std::string text = "smp( \"__root__\", 0 ) {";
        for (int i = 0; i < open; ++i)
            text += " smp( \"a\", 0 ) { x";
        GodTree root("superusers");
        const GodLoadResult r = load(text, root);
        EXPECT_FALSE(r.ok);
        ASSERT_FALSE(r.messages.empty());
        EXPECT_NE(r.messages.back().find("nested deeper than 512"), std::string::npos);
        EXPECT_LE(container_depth(root), 512);
        GodTree back("superusers");
        EXPECT_TRUE(load(text_of(root), back).clean());
        root.clear();
    }
    // Up to the limit the same recovery still reads what it can.
    std::string text = "smp( \"__root__\", 0 ) {";
    for (int i = 0; i < 500; ++i)
        text += " smp( \"a\", 0 ) { x";
    GodTree root("superusers");
    const GodLoadResult r = load(text, root);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(container_depth(root), 501);
}

// A message quotes at most the first few dozen bytes of the word it is about, however long
// the word is.
TEST(GodReader, MessagesQuoteOnlyTheStartOfALongWord)
{
    const std::string word(1 << 20, 'w');
    const std::string digits = "1" + std::string(1 << 20, '7');
    struct Case {
        const char* what;
        std::string text;
        std::string shown;  // the start of the word the first message must quote
    };
    const std::vector<Case> cases = {
        {"unexpected identifier", "smp( \"__root__\", 0 ) { int( \"a\", 0 ) = 1 " + word + " }", word.substr(0, 40)},
        {"identifier as the first token", word, word.substr(0, 40)},
        {"string where a number belongs", "smp( \"__root__\", 0 ) { int( \"a\", 0 ) = \"" + word + "\" }",
         word.substr(0, 40)},
        {"number key in an smp", "smp( \"__root__\", 0 ) { int( " + digits + ", 0 ) = 1 }", digits.substr(0, 40)},
        {"string key in an imp", "imp( \"__root__\", 0 ) { int( \"" + word + "\", 0 ) = 1 }", word.substr(0, 40)},
        {"vector index", "vec( \"__root__\", 0 ) { int( " + digits + ", 0 ) = 1 }", digits.substr(0, 40)},
        {"float out of range", "smp( \"__root__\", 0 ) { flt( \"a\", 0 ) = " + digits + ".0 }", digits.substr(0, 40)},
        {"link to a missing key", "smp( \"__root__\", 0 ) { lnk( \"a\", 0 ) = \"" + word + "\" }", word.substr(0, 40)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GodTree root("superusers");
        const GodLoadResult r = load(c.text, root);
        ASSERT_FALSE(r.messages.empty());
        EXPECT_NE(r.messages.front().find(c.shown), std::string::npos) << r.messages.front().substr(0, 200);
        for (const std::string& m : r.messages)
            EXPECT_LE(m.size(), 200u) << m.substr(0, 200);
        root.clear();
    }
}

// The message of too deep a nesting names the file, and the line and column of the container
// that went too deep, whichever rule of the reader finds it.
TEST(GodReader, TooDeepANestingNamesTheFileAndTheLine)
{
    const std::string path = std::string(TESS_BINARY_DIR) + "/nested_too_deep.gcf";
    struct Case {
        const char* name;
        std::string text;
        int line;   // of the 513th container
    } cases[] = {
        {"one a line", [] {
             std::string t;
             for (int i = 0; i < 600; ++i)
                 t += "smp( \"a\", 0 ) {\n";
             return t;
         }(), 513},
        {"left open by errors", [] {
             std::string t = "smp( \"__root__\", 0 ) {\n";
             for (int i = 0; i < 600; ++i)
                 t += " smp( \"a\", 0 ) { x\n";
             return t;
         }(), 513},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.text;
        GodTree root("superusers");
        const GodLoadResult r = god_load_report(path, root);
        EXPECT_FALSE(r.ok);
        ASSERT_FALSE(r.messages.empty());
        const std::string& m = r.messages.back();
        EXPECT_EQ(m.rfind(path + ":" + std::to_string(c.line) + ":", 0), 0u) << m;
        EXPECT_TRUE(m.ends_with(": god_load: containers nested deeper than 512 levels")) << m;
        root.clear();
    }
    std::filesystem::remove(path);
}

// A read its caller stops (a collector that ends while an upload is read) ends at the next key,
// not ok and marked stopped, leaving a tree that is safe to clear; a flag never set changes
// nothing.
TEST(GodReader, AStoppedReadEndsAtOnce)
{
    std::string text = "smp( \"__root__\", 0 ) {\n";
    for (int i = 0; i < 20000; ++i)
        text += "\tstr( \"k" + std::to_string(i) + "\", 0 ) = \"v\"\n";
    text += "}\n";
    const std::string path = (std::filesystem::temp_directory_path() / "stopped_read.gcf").string();
    std::ofstream(path) << text;

    std::atomic<bool> stop{false};
    GodNode whole;
    const GodLoadResult read = god_load_report(path, whole, stop);
    EXPECT_TRUE(read.clean());
    EXPECT_FALSE(read.stopped);
    EXPECT_EQ(whole.size(), 20000u);

    // Stopped before it began: nothing read.
    stop = true;
    GodNode none;
    const GodLoadResult early = god_load_report(path, none, stop);
    EXPECT_FALSE(early.ok);
    EXPECT_TRUE(early.stopped);
    EXPECT_EQ(none.size(), 0u);

    // Stopped while the parser runs: the builder ends the read at its next key.
    GodNode part;
    const GodLoadResult cut = god_load_text(text, part, "t.gcf", &stop);
    EXPECT_FALSE(cut.ok);
    EXPECT_TRUE(cut.stopped);
    EXPECT_LT(part.size(), 20000u);
    part.clear();
    std::remove(path.c_str());
}

// What the writer puts twice on purpose reads clean: a scalar's dependency line names it again,
// and a container's own dependency follows its head.
TEST(GodReader, DependencyLinesAreNoRepeatedKeys)
{
    GodTree tree("superusers");
    tree["target"].set_int(1);
    tree["a"].set_str("x");
    tree["a"].set_dependency(tree["target"]);
    tree["box"]["b"].set_int(2);
    tree["box"].set_dependency(tree["target"]);
    const std::string text = godtest::text_of(tree);
    ASSERT_NE(text.find("dep("), std::string::npos) << text;
    GodTree back("superusers");
    const GodLoadResult r = load(text, back);
    EXPECT_TRUE(r.clean()) << (r.messages.empty() ? "" : r.messages[0]);
    EXPECT_TRUE(r.repeated.empty());
    tree.clear();
    back.clear();
}

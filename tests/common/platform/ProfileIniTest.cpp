/*
 * Checks functions that read and write INI files by the rules of the Windows profile calls, and
 * the ProfileIni parser on its own. The fixture writes the same sample into its folder before each
 * test, so no test sees another's writes. Reads take a buffer size and return what would fit, with
 * lists as names each ended by a NUL byte. Write tests then read the file back, through the same
 * functions or as raw text.
 */
#include "common/platform/ProfileIni.h"

#include "TestDir.h"

#include <gtest/gtest.h>

using namespace std::string_literals;

namespace {

// Covers trailing blanks, both kinds of quotes, an empty value, a line without "=" and several
// number forms. The second section has CRLF line ends and the others LF, and the last header
// repeats the first in capitals to show how duplicates are treated.
const char* const kSample =
    "; leading comment\n"
    "[General]\n"
    "Name = Alpha  \n"
    "Quoted=\"  spaced  \"\n"
    "Single='x'\n"
    "Empty=\n"
    "NoEquals\n"
    "Number = 42\n"
    "Hex=0x1F\n"
    "Neg=-7\n"
    "Junk=12abc\n"
    "\n"
    "[second]\r\n"
    "key=v2\r\n"
    "; a comment\r\n"
    "other=o\r\n"
    "[GENERAL]\n"
    "Name=duplicate\n";

class ProfileIniTest : public ::testing::Test {
protected:
    void SetUp() override { TestDir::write(file, kSample); }
    TestDir dir;
    // Must stay declared after dir: members are initialised in declaration order and this one is
    // built from it.
    std::filesystem::path file = dir / "graph.ini";
};

// A null section asks for the section names, a null key for the key names of a section. The
// expected text is a std::string because such lists contain NUL bytes.
struct StringCase {
    const char* section;
    const char* key;
    const char* def;
    std::size_t size;
    std::string expected;
};

TEST_F(ProfileIniTest, StringReadsFollowWindowsRules)
{
    // The size counts the ending NUL, so size 3 leaves "Al" of "Alpha". Lists end in two, so size
    // 6 leaves the 4 bytes "Gene" and size 7 the 5 bytes "key\0o". The s suffix keeps the NUL
    // bytes inside the literals.
    const StringCase cases[] = {
        {"General", "Name", "d", 256, "Alpha"},
        {"general", "NAME", "d", 256, "Alpha"},              // sections and keys ignore case
        {"General", "Quoted", "d", 256, "  spaced  "},       // outer quotes removed, inner blanks kept
        {"General", "Single", "d", 256, "x"},
        {"General", "Empty", "d", 256, ""},                  // present but empty: not the default
        {"General", "NoEquals", "d", 256, ""},
        {"General", "Missing", "def  ", 256, "def"},         // default loses its trailing blanks
        {"General", "Missing", nullptr, 256, ""},
        {"Nowhere", "Name", "d", 256, "d"},
        {"General", "Name", "d", 3, "Al"},                   // cut to size - 1
        {"General", "Name", "d", 1, ""},
        {"General", "Name", "d", 0, ""},
        {"General", "Missing", "default", 4, "def"},         // the default is cut too
        {"second", "key", "d", 256, "v2"},                   // CRLF lines
        {nullptr, nullptr, "d", 256, "General\0second\0"s},  // duplicate section listed once
        {nullptr, nullptr, "d", 6, "Gene"s},                 // list cut to size - 2
        {"second", nullptr, "d", 256, "key\0other\0"s},      // key names without comments
        {"second", nullptr, "d", 7, "key\0o"s},
        {"Nowhere", nullptr, "d", 256, "d"},
    };
    for (const auto& c : cases) {
        // Null names are replaced here because a std::string must not be built from a null
        // pointer.
        SCOPED_TRACE(std::string(c.section ? c.section : "(null)") + "/" + (c.key ? c.key : "(null)") + " size "
                     + std::to_string(c.size));
        EXPECT_EQ(GetPrivateProfileString(c.section, c.key, c.def, c.size, file), c.expected);
    }
}

TEST_F(ProfileIniTest, SectionReadsAndIntegers)
{
    // A section read returns whole lines, comments included, unlike the list of key names. With
    // size 10, 8 bytes remain: "key=v2", its NUL and the ";" of the next line.
    EXPECT_EQ(GetPrivateProfileSection("SECOND", 256, file), "key=v2\0; a comment\0other=o\0"s);
    EXPECT_EQ(GetPrivateProfileSection("second", 10, file), "key=v2\0;"s);
    EXPECT_EQ(GetPrivateProfileSection("Nowhere", 256, file), "");
    EXPECT_EQ(GetPrivateProfileSectionNames(256, file), "General\0second\0"s);

    struct IntCase { const char* key; int def; int expected; };
    // Hex is understood (0x1F is 31) and reading stops at the first character that is no digit, so
    // "12abc" gives 12. An empty value gives the default, but text without a number, such as
    // "Alpha", gives 0.
    const IntCase ints[] = {
        {"Number", -1, 42}, {"Hex", -1, 31}, {"Neg", -1, -7}, {"Junk", -1, 12},
        {"Empty", 5, 5}, {"Missing", 9, 9}, {"Name", 9, 0},
    };
    for (const auto& c : ints) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(GetPrivateProfileInt("General", c.key, c.def, file), c.expected);
    }
}

TEST_F(ProfileIniTest, MissingFileGivesDefaultsAndEmptyLists)
{
    auto missing = dir / "none.ini";
    EXPECT_EQ(GetPrivateProfileString("a", "b", "dflt", 256, missing), "dflt");
    EXPECT_EQ(GetPrivateProfileSection("a", 256, missing), "");
    EXPECT_EQ(GetPrivateProfileSectionNames(256, missing), "");
    EXPECT_EQ(GetPrivateProfileInt("a", "b", 17, missing), 17);
    // Reading must not create the file.
    EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_F(ProfileIniTest, WritesKeepOrderCommentsAndSpelling)
{
    // The first section that matches without regard to case is changed, not the later [GENERAL].
    // The line keeps the spelling "Number" but loses the blanks around "=". A new key goes before
    // the blank line that ends its section, a new section goes to the end, and the whole file is
    // written with CRLF.
    ASSERT_TRUE(WritePrivateProfileString("GENERAL", "number", "43", file));
    ASSERT_TRUE(WritePrivateProfileString("general", "Added", "new value", file));
    ASSERT_TRUE(WritePrivateProfileString("Third", "k", "v", file));
    EXPECT_EQ(TestDir::read(file),
              "; leading comment\r\n"
              "[General]\r\n"
              "Name = Alpha  \r\n"
              "Quoted=\"  spaced  \"\r\n"
              "Single='x'\r\n"
              "Empty=\r\n"
              "NoEquals\r\n"
              "Number=43\r\n"
              "Hex=0x1F\r\n"
              "Neg=-7\r\n"
              "Junk=12abc\r\n"
              "Added=new value\r\n"
              "\r\n"
              "[second]\r\n"
              "key=v2\r\n"
              "; a comment\r\n"
              "other=o\r\n"
              "[GENERAL]\r\n"
              "Name=duplicate\r\n"
              "[Third]\r\n"
              "k=v\r\n");
    EXPECT_EQ(GetPrivateProfileInt("General", "Number", 0, file), 43);
}

TEST_F(ProfileIniTest, NullValueDeletesKeyAndNullKeyDeletesSection)
{
    ASSERT_TRUE(WritePrivateProfileString("second", "KEY", nullptr, file));
    EXPECT_EQ(GetPrivateProfileString("second", "key", "gone", 256, file), "gone");
    EXPECT_EQ(GetPrivateProfileString("second", "other", "", 256, file), "o");

    ASSERT_TRUE(WritePrivateProfileString("General", nullptr, nullptr, file));
    // Both sections of that name go, with all their lines.
    EXPECT_EQ(GetPrivateProfileSectionNames(256, file), "second\0"s);
    // The blank line that closed the first section went with it, while the comment above any
    // header belongs to no section and stays.
    EXPECT_EQ(TestDir::read(file), "; leading comment\r\n[second]\r\n; a comment\r\nother=o\r\n");

    // Deleting what is not there succeeds and writes nothing.
    auto missing = dir / "none.ini";
    EXPECT_TRUE(WritePrivateProfileString("a", "b", nullptr, missing));
    EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_F(ProfileIniTest, FileIsCreatedButNotItsFolder)
{
    auto fresh = dir / "fresh.ini";
    ASSERT_TRUE(WritePrivateProfileString("s", "k", "v", fresh));
    EXPECT_EQ(TestDir::read(fresh), "[s]\r\nk=v\r\n");
    EXPECT_FALSE(WritePrivateProfileString("s", "k", "v", dir / "no" / "such.ini"));
}

TEST_F(ProfileIniTest, LineBreaksCannotBeInjected)
{
    // The sample has LF line ends and a successful write turns them into CRLF, so equal text
    // afterwards shows that the refused calls did not rewrite the file at all.
    std::string before = TestDir::read(file);
    // Each refused text would read back as something else: a line break starts new lines, "=" ends
    // the key early, "]" ends the header early, and a leading ";" makes the line a comment.
    EXPECT_FALSE(WritePrivateProfileString("General", "Name", "x\r\n[Evil]\r\nk=v", file));
    EXPECT_FALSE(WritePrivateProfileString("General", "a=b", "v", file));
    EXPECT_FALSE(WritePrivateProfileString("Gen]eral", "k", "v", file));
    EXPECT_FALSE(WritePrivateProfileString("General", ";k", "v", file));
    EXPECT_EQ(TestDir::read(file), before);
}

TEST_F(ProfileIniTest, NamesWithBlanksAtTheirEndsMatchTrimmed)
{
    // Names are trimmed when written and when looked up, so the second write replaces the first
    // value and the section holds a single line. A name of blanks only is refused.
    ASSERT_TRUE(WritePrivateProfileString("Weekly ", "Top ten ", "v1", file));
    EXPECT_EQ(GetPrivateProfileString("weekly", "top ten", "", 256, file), "v1");
    ASSERT_TRUE(WritePrivateProfileString("Weekly", "Top ten", "v2", file));
    EXPECT_EQ(GetPrivateProfileString("Weekly ", "Top ten ", "", 256, file), "v2");
    EXPECT_EQ(GetPrivateProfileSection("Weekly", 256, file), "Top ten=v2\0"s);
    EXPECT_FALSE(WritePrivateProfileString("  ", "k", "v", file));
    EXPECT_FALSE(WritePrivateProfileString("s", " ", "v", file));
}

TEST(ProfileIniModel, ParsesHeadersAndValues)
{
    // The line before the first header belongs to no section: it cannot be looked up under "a",
    // yet it is kept in the text.
    auto ini = ProfileIni::parse("x=1\n[ A ]\nk = v \n[B\nz=2\n");
    // "[B" has no closing bracket: it is an ordinary line of section A.
    EXPECT_EQ(ini.sectionNames(), std::vector<std::string>({"A"}));
    EXPECT_EQ(ini.value("a", "k"), "v");
    EXPECT_EQ(ini.value("a", "z"), "2");
    EXPECT_FALSE(ini.value("a", "x").has_value());
    // The text keeps the blanks in "[ A ]" and "k = v " although names and values are trimmed when
    // read; only the line ends change.
    EXPECT_EQ(ini.text(), "x=1\r\n[ A ]\r\nk = v \r\n[B\r\nz=2\r\n");
}

} // namespace

/*
 * Checks the small helpers the console's windows share, most of them through tables of inputs and
 * expected results: name fields and their messages, word counts and size texts, entry lists,
 * folder clean-up, stored settings and date conversion. The name field tests install a scripted
 * prompt through a guard, so a message is recorded and can be compared instead of being shown.
 * Tests that touch the disk work in a TempFolder that goes away with the test. The daylight saving
 * test changes the time zone of the whole process and relies on ZoneGuard to put it back for the
 * tests that follow.
 */
#include "console/frame/SharedHelpers.h"

#include "common/platform/ProfileIni.h"
#include "common/platform/Prompt.h"
#include "common/platform/SettingsStore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>

using namespace std::string_literals;
namespace fs = std::filesystem;

namespace {

// Owns a new folder with a unique name for the length of one test and deletes it with all its
// contents at the end.
class TempFolder {
public:
    TempFolder()
    {
        // Must be a writable array: mkdtemp replaces the X characters in place with the unique
        // part of the name.
        char tmpl[] = "/tmp/tess-frame-XXXXXX";
        m_path = ::mkdtemp(tmpl);
    }
    ~TempFolder()
    {
        std::error_code ec;
        // With the error code, a file system error is reported in ec instead of thrown, as an
        // exception leaving a destructor would end the whole test run.
        fs::remove_all(m_path, ec);
    }
    fs::path operator/(const std::string& name) const { return m_path / name; }
    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

void touch(const fs::path& p)
{
    std::ofstream(p) << "x";
}

struct NameCase {
    std::string text;
    bool valid;
    std::string message;   // empty when valid
    PromptIcon icon;
};

// An empty name is a Warning, the other refusals are Errors. Accented letters are judged by
// character, not by byte: "\xC3\xA9" and the single byte "\xE9" are the same accepted letter,
// while "\xC3\xA1" is well-formed UTF-8 for a letter outside the set. A blank is refused at the
// start but not at the end.
TEST(CheckNameField, FixedMessagesThroughThePrompt)
{
    const NameCase cases[] = {
        {"", false, "Please enter a filter name", PromptIcon::Warning},
        {" lead", false, "First character in filter name should not be a blank", PromptIcon::Error},
        {"a/b", false, "Invalid character in filter name", PromptIcon::Error},
        {"a\tb", false, "Invalid character in filter name", PromptIcon::Error},
        {"caf\xC3\xA1", false, "Invalid character in filter name", PromptIcon::Error},
        {"caf\xC3", false, "Invalid character in filter name", PromptIcon::Error},
        {"\xC3\xA9t\xC3\xA9 \xC2\xB0", true, "", PromptIcon::None},
        {"a;b", false, "Character ',' or ';' in filter name should not be used", PromptIcon::Error},
        {"a,b", false, "Character ',' or ';' in filter name should not be used", PromptIcon::Error},
        {"a-b_c (1)", true, "", PromptIcon::None},
        {"r\xE9seau", true, "", PromptIcon::None},
        {"x=[y]{z}!'+.", true, "", PromptIcon::None},
        {"trailing ", true, "", PromptIcon::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Made anew for each case, so the count of messages below belongs to this name alone. The
        // guard comes after it and is therefore destroyed first.
        ScriptedPrompt prompt;
        PromptGuard guard(prompt);
        EXPECT_EQ(CheckNameField(c.text, "filter name"), c.valid);
        if (c.valid) {
            EXPECT_TRUE(prompt.asked.empty());
        } else {
            ASSERT_EQ(prompt.asked.size(), 1u);
            EXPECT_EQ(prompt.asked[0].caption, "Tessaron");
            EXPECT_EQ(prompt.asked[0].text, c.message);
            EXPECT_EQ(prompt.asked[0].icon, c.icon);
        }
    }
}

TEST(CheckNameField, LongLabelsAreWhole)
{
    ScriptedPrompt prompt;
    PromptGuard guard(prompt);
    // Long enough to show a label being cut to a fixed buffer size on its way into the message.
    std::string label(500, 'L');
    EXPECT_FALSE(CheckNameField("", label));
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text, "Please enter a " + label);
}

// Comma and semicolon are in this set although CheckNameField refuses them; that is how the field
// can give them a message of their own. The string ends before its closing NUL, so byte 0 is
// expected to be refused.
TEST(IsNameChar, AcceptsExactlyTheNameSet)
{
    const std::string allowed =
        "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz !'()+,-.;=[]_{}\xB0\xE0\xE7\xE8\xE9\xEA";
    for (int b = 0; b < 256; ++b) {
        char c = static_cast<char>(b);
        EXPECT_EQ(IsNameChar(c), allowed.find(c) != std::string::npos) << "byte " << b;
    }
}

// Each kind of name has its editor's set of characters, and every kind reads an accented
// letter alike: in UTF-8 as typed in the GUI or as the Latin-1 byte older files hold.
TEST(IsNameText, EachKindAcceptsExactlyItsSetInUtf8AndLatin1)
{
    const std::string common = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz ";
    struct Kind {
        NameKind kind;
        std::string allowed;   // besides `common`, as Latin-1 bytes
    } kinds[] = {
        {NameKind::General, "!'()+,-.;=[]_{}\xB0\xE0\xE7\xE8\xE9\xEA"},
        {NameKind::Entry, "-_=\xE0\xE7\xE8\xE9"},
        {NameKind::Alert, "#()-<=>@[]_{}\xE0\xE2\xE7\xE8\xE9\xEA\xEB\xEE\xF4\xF9\xFB"},
    };
    for (const Kind& k : kinds) {
        // Starts at 1 because byte 0 is the string terminator and not a character of a name.
        for (int b = 1; b < 256; ++b) {
            const auto c = static_cast<unsigned char>(b);
            const bool allowed = (common + k.allowed).find(static_cast<char>(c)) != std::string::npos;
            SCOPED_TRACE("kind " + std::to_string(static_cast<int>(k.kind)) + " byte " + std::to_string(b));
            EXPECT_EQ(IsNameCharOf(k.kind, c), allowed);
            // The byte under test comes second, so a rule about the first character, like the one
            // against a leading blank, can't affect the result.
            const std::string latin1 = std::string("a") + static_cast<char>(c);
            EXPECT_EQ(IsNameText(latin1, k.kind), allowed);
            // Below 0x80 both encodings have the same byte, so there is nothing more to test. For
            // 0xE9 the lead byte is 0xC0 | 3 = 0xC3 and the second is 0x80 | 0x29 = 0xA9.
            if (c >= 0x80) {
                // The same character in UTF-8: two bytes.
                const std::string utf8 = std::string("a") + static_cast<char>(0xC0 | (c >> 6)) +
                                         static_cast<char>(0x80 | (c & 0x3F));
                EXPECT_EQ(IsNameText(utf8, k.kind), allowed);
            }
        }
        EXPECT_FALSE(IsNameText("", k.kind));
        EXPECT_FALSE(IsNameText("caf\xC3", k.kind));   // a UTF-8 lead byte alone is no letter
    }
}

TEST(SharedText, SplitString)
{
    // Empty pieces are kept, also the one after a separator at the end, so n separators always
    // give n + 1 pieces. The second argument is a set of single characters, not one long
    // separator.
    EXPECT_EQ(SplitString("a,,b,", ","), std::vector<std::string>({"a", "", "b", ""}));
    EXPECT_EQ(SplitString(",a", ","), std::vector<std::string>({"", "a"}));
    EXPECT_EQ(SplitString("plain", ","), std::vector<std::string>({"plain"}));
    EXPECT_EQ(SplitString("a;b,c", ";,"), std::vector<std::string>({"a", "b", "c"}));
}

TEST(SharedText, WordCounts)
{
    struct Case { std::string text; int index; int expected; };
    // The index is a byte position, and the result is the number of the word there. On a separator
    // the next word already counts: index 2 of "ab  cd" gives 2, but index 2 of "ab " gives 1
    // because no word follows.
    const Case z[] = {
        {"ab  cd", 1, 1}, {"ab  cd", 2, 2}, {"ab  cd", 4, 2}, {"ab ", 2, 1},
        {"ab;cd", 2, 2}, {"", 0, 0}, {"ab", -1, 0},
        // Bytes from 0x80 up are letters (Latin-1 or UTF-8), never separators.
        {"a\xE9" "b c", 2, 1}, {"m\xC3\xBCller x", 6, 1}, {"m\xC3\xBCller x", 8, 2},
    };
    for (const auto& c : z) {
        SCOPED_TRACE(c.text + " @" + std::to_string(c.index));
        EXPECT_EQ(CountTokensZ(c.text, c.index, " ;"), c.expected);
    }
    EXPECT_EQ(CountTokens("ab  cd", 6, " ;"), 2);
    EXPECT_EQ(CountTokens("ab  cd", 0, " ;"), 0);
    EXPECT_EQ(CountTokens("one two three", 13, " ;"), 3);
    // The literal is split before the last "a" because a hex escape takes in every hex digit that
    // follows, and "\xADa" would be a single value too large for a char.
    EXPECT_EQ(CountTokens("jos\xC3\xA9 garc\xC3\xAD" "a", 13, " ;"), 2);
    // A separator from 0x80 up has no effect even when it is listed. If 0xC3 did split, both
    // accented letters would be cut and the count would be 4.
    EXPECT_EQ(CountTokens("jos\xC3\xA9 garc\xC3\xAD" "a", 13, " ;\xC3"), 2);
}

TEST(SharedText, Addresses)
{
    // The highest byte comes first: 0x0A gives the 10, then come 01, 02 and 01.
    EXPECT_EQ(FormatIPv4(0x0A010201u), "10.1.2.1");
    EXPECT_EQ(FormatIPv4(0xFFFFFFFFu), "255.255.255.255");
}

TEST(SharedText, SizeTexts)
{
    struct AutoCase { std::int64_t size; int decimals; const char* expected; };
    const AutoCase autoCases[] = {
        {0, 2, "0.00 bytes"}, {1024, 2, "1024.00 bytes"}, {1025, 2, "1.00 KB"}, {1048576, 2, "1024.00 KB"},
        {1536, 1, "1.5 KB"}, {5LL << 30, 0, "5 GB"}, {3LL << 40, 2, "3.00 TB"}, {7LL << 50, 2, "7.00 PB"},
        {INT64_MAX, 0, "8 ??"}, {-5000, 2, "-5000.00 bytes"},
    };
    for (const auto& c : autoCases) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(FormatSizeAuto(c.size, c.decimals), c.expected);
    }
    struct KbCase { std::int64_t size; const char* expected; };
    // Kilobytes are rounded down, but anything other than 0 shows at least 1, even -7. 5000000 /
    // 1024 is 4882.8 and gives "4 882", with blanks between the groups of three digits. The last
    // case is 2^31 KB, one more than a signed 32-bit number can hold.
    const KbCase kbCases[] = {
        {0, "      0 KB"}, {1, "      1 KB"}, {1024, "      1 KB"}, {-7, "      1 KB"},
        {2048, "      2 KB"}, {5000000, "   4 882 KB"}, {1000000000, " 976 562 KB"},
        {1264197632, "1 234 568 KB"}, {2LL << 40, "2 147 483 648 KB"},
    };
    for (const auto& c : kbCases) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(FormatSizeKB(c.size), c.expected);
    }
}

TEST(EntryLists, WalkLikeTheSectionBuffer)
{
    // The s suffix keeps the NUL bytes between the entries; a plain literal turned into a string
    // would stop at the first. Besides NUL, the characters ';', ',' and '%' separate entries too,
    // blanks before an entry are dropped and empty entries are skipped.
    EXPECT_EQ(ListEntries("a=1\0b=2\0"s), std::vector<std::string>({"a=1", "b=2"}));
    EXPECT_EQ(ListEntries(";comment\0"s), std::vector<std::string>({"comment"}));
    EXPECT_EQ(ListEntries("a,b\0"s), std::vector<std::string>({"a", "b"}));
    EXPECT_EQ(ListEntries("x%y\0 \0  z\0"s), std::vector<std::string>({"x", "y", "z"}));
    EXPECT_TRUE(ListEntries("").empty());

    char buffer[16] = "k=v\0w";   // "k=v", "w": count 5, one NUL and the marker byte behind
    char* first = FirstListEntry(buffer, 5);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first, "k=v");
    char* second = NextListEntry(first);
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(second, "w");
    EXPECT_EQ(NextListEntry(second), nullptr);
    // The rest of the array starts as zeros, so this 1 was written during the walk, at count + 1.
    // NextListEntry is given no count and needs the mark to find the end, so a buffer must have
    // two writable bytes after its counted text.
    EXPECT_EQ(buffer[6], 1) << "end marker";
    EXPECT_EQ(FirstListEntry(buffer, 0), nullptr);
    EXPECT_EQ(FirstListEntry(nullptr, 5), nullptr);
    EXPECT_EQ(NextListEntry(nullptr), nullptr);

    EXPECT_TRUE(ListContainsNoCase("SYSLOG", "apache\0syslog\0"s));
    // A whole entry has to match; the start of one is not enough.
    EXPECT_FALSE(ListContainsNoCase("sys", "apache\0syslog\0"s));
    EXPECT_FALSE(ListContainsNoCase("a", ""));
}

TEST(EntryLists, ReadFromAnIniSection)
{
    TempFolder dir;
    // The line beginning with a semicolon is read back as the entry "old one": its semicolon and
    // leading blank go, and the blank inside stays.
    std::ofstream(dir / "LogFiles.ini") << "[Logs]\nsyslog=/var/log/syslog\n; old one\nauth=/var/log/auth.log\n";
    std::string list = GetPrivateProfileSection("Logs", 2048, dir / "LogFiles.ini");
    EXPECT_EQ(ListEntries(list),
              std::vector<std::string>({"syslog=/var/log/syslog", "old one", "auth=/var/log/auth.log"}));
}

TEST(Folders, DeleteFolderTreeRemovesFilesOnly)
{
    TempFolder dir;
    auto tmp = dir / "tmp";
    fs::create_directories(tmp);
    touch(tmp / "a");
    touch(tmp / "b");
    DeleteFolderTree(tmp);
    EXPECT_FALSE(fs::exists(tmp)) << "emptied and removed";

    fs::create_directories(tmp / "sub");
    touch(tmp / "a");
    touch(tmp / "sub" / "kept");
    DeleteFolderTree(tmp);
    EXPECT_FALSE(fs::exists(tmp / "a"));
    EXPECT_TRUE(fs::exists(tmp / "sub" / "kept")) << "sub-folders are not entered";
    EXPECT_TRUE(fs::is_directory(tmp)) << "the folder stays while sub-folders remain";

    touch(dir / "file");
    DeleteFolderTree(dir / "file");
    EXPECT_TRUE(fs::exists(dir / "file")) << "not a folder: left alone";
    // There is nothing to compare afterwards: the call just has to return without throwing.
    DeleteFolderTree(dir / "missing");
}

TEST(Folders, ListSubfolderNames)
{
    TempFolder dir;
    for (const char* n : {"zeta", "alpha", ".hidden", "Mid"})
        fs::create_directories(dir / n);
    touch(dir / "file");
    // Sorted by byte value, so the capital "M" comes before the small letters. Names with a
    // leading dot and plain files are left out.
    EXPECT_EQ(ListSubfolderNames(dir.path()), std::vector<std::string>({"Mid", "alpha", "zeta"}));
    EXPECT_TRUE(ListSubfolderNames(dir / "missing").empty());
}

TEST(ProgramRegistry, StringsRoundTripInTheUserKey)
{
    TempFolder dir;
    SettingsStore store(dir / "machine.ini", dir / "user.ini");
    EXPECT_EQ(ReadProgramRegString(store, "FileApply"), "");
    EXPECT_TRUE(WriteProgramRegString(store, "FileApply", "/var/log/messages"));
    EXPECT_TRUE(WriteProgramRegString(store, "FileOpen", ""));
    EXPECT_EQ(ReadProgramRegString(store, "FileApply"), "/var/log/messages");
    // A value stored as empty reads the same as one that was never written, so a caller can't tell
    // the two apart by the text.
    EXPECT_EQ(ReadProgramRegString(store, "FileOpen"), "");
    // Reads past the helper, straight from the user hive, to pin down the key under which the
    // value is stored.
    EXPECT_EQ(store.readString(SettingsHive::User, "SOFTWARE\\Tessaron\\Pilotdesk", "FileApply"),
              "/var/log/messages");
    // Neither reading nor writing these strings may create the machine-wide file.
    EXPECT_FALSE(fs::exists(dir / "machine.ini"));

    EXPECT_TRUE(WriteProfileInt("Graph", "Count", -12, dir / "graph.ini"));
    EXPECT_EQ(GetPrivateProfileInt("Graph", "Count", 0, dir / "graph.ini"), -12);
}

TEST(SystemTimeToTime, ModesAndYearClamp)
{
    // Tests run with TZ=UTC.
    SystemTime st;
    st.year = 2005;
    st.month = 12;
    st.day = 15;
    st.hour = 10;
    st.minute = 20;
    st.second = 30;
    // Mode 1 gives the seconds since midnight, here 37230, mode 2 the midnight that starts the
    // day, and mode 3 the sum of both.
    EXPECT_EQ(SystemTimeToTime(st, 1), 10 * 3600 + 20 * 60 + 30);
    EXPECT_EQ(SystemTimeToTime(st, 2), 1134604800);
    EXPECT_EQ(SystemTimeToTime(st, 3), 1134604800 + 10 * 3600 + 20 * 60 + 30);

    st.year = 1969;
    st.month = 3;
    st.day = 2;
    // 31 days of January, 28 of February and 1 of March make 60. The record still holds 10:20:30,
    // so the whole number of days also shows that mode 0 leaves the time of day out.
    EXPECT_EQ(SystemTimeToTime(st, 0), 60 * 86400);   // 2 March 1970
    EXPECT_EQ(st.year, 1970) << "the caller's record is clamped";
    st.year = 2050;
    // Called for its effect on the record, so the result is not used.
    SystemTimeToTime(st, 0);
    EXPECT_EQ(st.year, 2037);
}

// Runs with TZ set to `zone`, then restores the caller's zone.
class ZoneGuard {
public:
    explicit ZoneGuard(const char* zone)
    {
        // The text is copied before setenv runs, since the pointer from getenv may no longer be
        // valid after the variable changes.
        if (const char* old = std::getenv("TZ")) {
            m_had = true;
            m_old = old;
        }
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ZoneGuard()
    {
        // An unset TZ has to be unset again: an empty value would not mean the same, as it selects
        // UTC and not the system's own zone.
        if (m_had)
            ::setenv("TZ", m_old.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    // Tells a TZ that was set to an empty text from one that wasn't set at all; m_old is empty in
    // both cases.
    bool m_had = false;
    std::string m_old;
};

TEST(SystemTimeToTime, LocalTimeInAZoneWithDaylightSaving)
{
    ZoneGuard zone("Europe/Paris");
    struct Case {
        int month, day, hour, minute;
        int mode;
        std::time_t expected;
    };
    // On 27 March 2005 the clocks go from 2:00 to 3:00. Midnight is still one hour ahead of UTC
    // and 3:30 already two, so the results for modes 3 and 2 are 9000 seconds apart, 2.5 hours,
    // though the clock shows 3.5. Adding the seconds of the day to midnight would therefore be an
    // hour too late: mode 3 has to convert the full local time.
    const Case cases[] = {
        {7, 1, 10, 0, 2, 1120168800},    // summer: midnight is 22:00 UTC the day before
        {12, 15, 10, 0, 2, 1134601200},  // winter: 23:00 UTC the day before
        {3, 27, 3, 30, 3, 1111887000},   // the morning the clocks go forward, after the change
        {3, 27, 3, 30, 2, 1111878000},   // the same day at midnight, before the change
        {7, 1, 10, 20, 1, 10 * 3600 + 20 * 60},  // seconds of the day know no zone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.month) + "/" + std::to_string(c.day) + " mode " + std::to_string(c.mode));
        SystemTime st;
        st.year = 2005;
        st.month = c.month;
        st.day = c.day;
        st.hour = c.hour;
        st.minute = c.minute;
        st.second = 0;
        EXPECT_EQ(SystemTimeToTime(st, c.mode), c.expected);
    }
}

} // namespace

/*
 * Checks reading and writing the global options, which are the entries under "admin" in the global
 * tree g_god. A write takes typed text, converts it to the kind the option already has, and goes
 * through only if the current profile may change that option; a refusal is shown as a prompt,
 * which the fixture records. The tests on rights set the levels first, then switch the tree's user
 * to "operators", and switch back at the end.
 */
#include "AdminTestSupport.h"

#include "console/admin/GlobalOptions.h"

#include <sstream>

using namespace admintest;

TEST_F(AdminFixture, OptionsListInKeyOrderWithTheirValues)
{
    const auto options = ReadGlobalOptions();
    ASSERT_EQ(options.size(), 2u);
    EXPECT_EQ(options[0].name, "CollectorPort");
    EXPECT_EQ(options[0].value, "4242");
    EXPECT_TRUE(options[0].isInt);
    EXPECT_EQ(options[1].name, "MailServer");
    EXPECT_EQ(options[1].value, "mail.example");
    EXPECT_TRUE(options[1].isText);
}

TEST_F(AdminFixture, TypedValuesAreStoredByTheOptionsKind)
{
    // A whole-number option takes the leading number and ignores the rest: "4300x" gives 4300, "
    // -12" gives -12, and "abc", which has no digits, gives 0 and is still accepted. A text option
    // is kept as typed, blanks and emptiness included.
    struct Case {
        const char* name;
        const char* typed;
        const char* stored;
    } cases[] = {
        {"CollectorPort", "4300x", "4300"},
        {"CollectorPort", "abc", "0"},
        {"CollectorPort", " -12", "-12"},
        {"MailServer", "  smtp.example  ", "  smtp.example  "},
        {"MailServer", "", ""},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteGlobalOption(c.name, c.typed)) << c.name << " " << Texts();
        EXPECT_EQ(ReadGlobalOption(c.name)->value, c.stored) << c.typed;
    }
    // The node is still an integer after being written from text.
    EXPECT_TRUE(g_god["admin"]["CollectorPort"].is_int());
}

TEST_F(AdminFixture, OptionsChangeOnlyWithLevelTwoOfTheProfile)
{
    // Level 1 lets a profile read and level 2 lets it write. The level of the option itself
    // decides: CollectorPort can be written although "admin" and the root stand at 1.
    g_god["admin"].set_right("operators", 1);
    g_god["admin"]["MailServer"].set_right("operators", 1);
    g_god["admin"]["CollectorPort"].set_right("operators", 2);
    g_god.set_right("operators", 1);
    g_god.set_user("operators");
    EXPECT_FALSE(WriteGlobalOption("MailServer", "evil"));
    EXPECT_NE(LastText().find("MailServer"), std::string::npos);
    EXPECT_EQ(g_god["admin"]["MailServer"].str_value(), "mail.example");
    EXPECT_TRUE(WriteGlobalOption("CollectorPort", "1")) << Texts();
    // Writing an unknown name is refused and does not create the option.
    EXPECT_FALSE(WriteGlobalOption("Missing", "1"));
    EXPECT_FALSE(g_god["admin"].has_key("Missing"));
    // Without read access the list is empty.
    g_god["admin"].set_right("operators", 0);
    EXPECT_TRUE(ReadGlobalOptions().empty());
    g_god.set_user("superusers");
}

// The refusal says in words that the profile does not allow it (not "#Cannot write in ..."),
// and leaves no trace in the tree: not even the level-0 entry of a guarded look-up.
TEST_F(AdminFixture, ARefusedOptionSaysSoInWordsAndLeavesNoTrace)
{
    // The options themselves get no entry for "operators" here, unlike in the test above.
    g_god["admin"].set_right("operators", 1);
    g_god.set_right("operators", 1);
    g_god.set_user("operators");
    // The whole tree is written out before and after, so a stray rights entry at any node would
    // show as a difference.
    std::ostringstream before;
    g_god.write(before);
    for (const char* name : {"MailServer", "CollectorPort"}) {
        SCOPED_TRACE(name);
        // Emptied for each name, so that a size of 1 means one message for one refusal.
        prompt.asked.clear();
        EXPECT_FALSE(WriteGlobalOption(name, "10.9.9.9"));
        ASSERT_EQ(prompt.asked.size(), 1u);
        EXPECT_EQ(prompt.asked[0].text,
                  std::string("Your profile \"operators\" does not allow changes to the option \"") + name + "\".");
    }
    std::ostringstream after;
    g_god.write(after);
    EXPECT_EQ(after.str(), before.str());
    EXPECT_FALSE(g_god["admin"]["MailServer"].rights().contains("operators"));
    g_god.set_user("superusers");
}

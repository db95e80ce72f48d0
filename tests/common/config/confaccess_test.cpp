// The INI-style layer: value texts, caller buffers, section lists, the
// log-format list, writes, deletions and links.

#include "common/config/ConfAccess.h"

#include "conf_test_util.h"
#include "god_test_util.h"

#include <array>
#include <cstring>

using namespace conftest;

namespace {

class ConfAccess : public DbTest {};

// A buffer with a guard zone behind the `size` bytes handed out.
struct GuardedBuffer {
    static constexpr char kFill = '\x7f';
    std::array<char, 64> bytes;
    GuardedBuffer() { bytes.fill(kFill); }
    char* data() { return bytes.data(); }
    bool untouched_from(size_t from) const
    {
        for (size_t i = from; i < bytes.size(); ++i)
            if (bytes[i] != kFill)
                return false;
        return true;
    }
};

}  // namespace

TEST_F(ConfAccess, ValueTexts)
{
    GodNode& env = tree("environment");
    GodNode& item = env["Test_List"]["it"];
    item["Str"].set_str("text");
    item["Int"].set_int(42);
    item["Flt"].set_flt(2.5);
    item["Named"]["name"].set_str("shown");
    item["Named"]["other"].set_str("x");
    item["Unnamed"]["other"].set_str("x");
    item["NamedInt"]["name"].set_int(1);
    item["Type"].set_link(env["Admin_List"]["T1"]);

    struct Case {
        const char* key;
        const char* subkey;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"Str", nullptr, "text"},
        {"Int", nullptr, ""},
        {"Flt", nullptr, ""},
        {"Named", nullptr, "shown"},
        {"Unnamed", nullptr, ""},
        {"NamedInt", nullptr, ""},
        {"Type", nullptr, "T1"},  // a link reads its target's key, whatever the target holds
        {"Named", "other", "x"},
        {"Missing", nullptr, ""},
        {"Named", "missing", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "/" + (c.subkey ? c.subkey : "-"));
        char buffer[32];
        std::memset(buffer, 'z', sizeof buffer);
        const int n = conf_GetPrivateProfileString("it", c.key, c.subkey, buffer, sizeof buffer, "Test_List", env);
        EXPECT_EQ(n, static_cast<int>(c.expected.size()));
        EXPECT_EQ(std::string(buffer), c.expected);
        EXPECT_EQ(conf_GetPrivateProfileString("it", c.key, c.subkey ? c.subkey : "", "Test_List", env), c.expected);
    }
    // Without a key the section itself is read.
    char buffer[32];
    EXPECT_EQ(conf_GetPrivateProfileString("T1", nullptr, nullptr, buffer, sizeof buffer, "Admin_List", env), 0);
    EXPECT_TRUE(prompt.asked.empty());
}

TEST_F(ConfAccess, ReadsNeverCreateAnything)
{
    const std::string before = godtest::text_of(g_god);
    char buffer[16];
    EXPECT_EQ(conf_GetPrivateProfileString("nosuch", "k", "sub", buffer, sizeof buffer, "Equip_List", tree("environment")), 0);
    EXPECT_EQ(conf_GetPrivateProfileString("fw1", "nosuch", "sub", buffer, sizeof buffer, "Equip_List", tree("environment")), 0);
    EXPECT_EQ(conf_GetPrivateProfileSection("NoSuch_List", buffer, sizeof buffer, tree("environment")), 0);
    EXPECT_EQ(godtest::text_of(g_god), before);
}

TEST_F(ConfAccess, ValueBufferSizes)
{
    tree("environment")["Equip_List"]["fw1"]["Note"].set_str("abcdef");
    struct Case {
        size_t size;
        int result;
        std::string text;
        bool message;
    };
    const std::vector<Case> cases = {
        {32, 6, "abcdef", false},
        {7, 6, "abcdef", false},  // the text and its NUL fit exactly
        {6, 5, "abcde", true},
        {1, 0, "", true},
        {0, 0, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        prompt.asked.clear();
        GuardedBuffer buffer;
        const int n = conf_GetPrivateProfileString("fw1", "Note", nullptr, buffer.data(), c.size, "Equip_List",
                                                   tree("environment"));
        EXPECT_EQ(n, c.result);
        EXPECT_TRUE(buffer.untouched_from(c.size));
        if (c.size > 0) {
            EXPECT_EQ(std::string(buffer.data()), c.text);
        }
        ASSERT_EQ(prompt.asked.size(), c.message ? 1u : 0u);
        if (c.message) {
            EXPECT_EQ(prompt.asked[0].caption, "Tessaron");
            EXPECT_EQ(prompt.asked[0].text, "Memory Error in conf_GetPrivateProfileString(fw1, Note, (null), Equip_List) -> size(" +
                                                std::to_string(c.size) + ") < size_buffer(6)");
        }
    }
}

TEST_F(ConfAccess, SectionListLayout)
{
    GodNode& env = tree("environment");
    GodNode& section = env["Rights_List"];
    section["a"].rights() = {{"admin", 2}};
    section["b"].rights() = {{"other", 2}, {"admin", 0}};
    section["c"].rights() = {{"admin", 1}};
    section["d"].rights() = {{"admin", 0}};
    env["Empty_List"].make_smp();

    struct Case {
        const char* section;
        size_t size;
        int count;
        std::string bytes;   // the bytes written, when any
        bool message;
    };
    const std::vector<Case> cases = {
        {"Rights_List", 64, 4, std::string("a;c\0\0", 5), false},
        {"Rights_List", 6, 4, std::string("a;c\0\0", 5), false},  // one byte stays for the walker's end mark
        {"Rights_List", 5, 0, "", true},
        {"Rights_List", 0, 0, "", true},
        {"Empty_List", 64, 0, std::string("\0\0", 2), false},
        {"No_List", 64, 0, std::string("\0\0", 2), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + " " + std::to_string(c.size));
        prompt.asked.clear();
        GuardedBuffer buffer;
        const int n = conf_GetPrivateProfileSection(c.section, buffer.data(), c.size, env);
        EXPECT_EQ(n, c.count);
        EXPECT_EQ(std::string(buffer.data(), c.bytes.size()), c.bytes);
        EXPECT_TRUE(buffer.untouched_from(c.bytes.size()));
        ASSERT_EQ(prompt.asked.size(), c.message ? 1u : 0u);
        if (c.message) {
            EXPECT_EQ(prompt.asked[0].text,
                      "Memory Error in conf_GetPrivateProfileSection() -> size(" + std::to_string(c.size) + ") < size_buffer(4)");
        }
    }
    EXPECT_EQ(conf_GetPrivateProfileSection("Rights_List", env), (std::vector<std::string>{"a", "c"}));

    // Another profile (given passage through the tree, as every profile is) sees other keys;
    // keys of an imp section are listed in decimal.
    recorder.profile = "other";
    env.rights()["other"] = 1;
    for (const char* key : {"a", "c", "d"})
        section[key].rights()["other"] = 0;  // as the profile dialog writes the entries left clear
    EXPECT_EQ(conf_GetPrivateProfileSection("Rights_List", env), (std::vector<std::string>{"b"}));
    GodNode& numbered = env["Numbered"];
    numbered[7].rights() = {{"other", 1}};
    numbered[12].rights() = {{"other", 2}};
    EXPECT_EQ(conf_GetPrivateProfileSection("Numbered", env), (std::vector<std::string>{"7", "12"}));
    // Level 0 on the list itself hides every entry, whatever the entries' own levels; so does
    // level 0 on the tree above it.
    section.rights()["other"] = 0;
    EXPECT_EQ(conf_GetPrivateProfileSection("Rights_List", env), std::vector<std::string>{});
    env.rights()["other"] = 0;
    EXPECT_EQ(conf_GetPrivateProfileSection("Numbered", env), std::vector<std::string>{});
}

TEST_F(ConfAccess, LogFormatList)
{
    char buffer[64];
    EXPECT_EQ(conf_getFilterList(buffer, sizeof buffer), 23);
    EXPECT_EQ(std::string(buffer), "Fw->Daily;Rt->Syslog;Fw");
    EXPECT_EQ(conf_getFilterList(), "Fw->Daily;Rt->Syslog;Fw");

    // Entry 0 out of the profile's reach: left out, the list begins with ';'. A name beginning
    // with '#' is left out as well.
    GodNode& filters = tree("Logs")["Filters"];
    filters[0]["Name"].rights() = {{"admin", 0}};
    filters[2]["Name"].set_str("#hidden");
    EXPECT_EQ(conf_getFilterList(), ";Rt->Syslog");

    // Too small: reported and cut, never past the size.
    GuardedBuffer small;
    EXPECT_EQ(conf_getFilterList(small.data(), 5), 4);
    EXPECT_EQ(std::string(small.data()), ";Rt-");
    EXPECT_TRUE(small.untouched_from(5));
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text, "Memory Error in conf_getFilterList() -> size(5) < size_buffer(11)");

    // Missing Filters: created as an empty vec.
    tree("Logs").erase("Filters");
    EXPECT_EQ(conf_getFilterList(buffer, sizeof buffer), 0);
    EXPECT_TRUE(tree("Logs")["Filters"].is_vec());
}

// A profile given View reaches the formats as one given Modify does: the list as a whole carries
// its level, the formats made by the administrators only "superusers", before or after the
// profile was made.
TEST_F(ConfAccess, LogFormatListOfAProfileThatMayOnlyView)
{
    GodNode& logs = tree("Logs");
    GodNode& filters = logs["Filters"];
    for (GodNode* n : {static_cast<GodNode*>(&g_god), &logs})
        n->rights()["viewers"] = 1;
    for (size_t i = 0; i < filters.size(); ++i) {
        filters[static_cast<int32_t>(i)].rights() = {{"superusers", 2}};
        filters[static_cast<int32_t>(i)]["Name"].rights() = {{"superusers", 2}};
    }
    struct Case {
        const char* what;
        int listLevel;
        int entryLevel;  // -1: no entry of the profile on format 1
        std::string listed;
    };
    const std::vector<Case> cases = {
        {"View on the list", 1, -1, "Fw->Daily;Rt->Syslog;Fw"},
        {"Modify on the list", 2, -1, "Fw->Daily;Rt->Syslog;Fw"},
        {"View on the list, none on one format", 1, 0, "Fw->Daily;Fw"},
        {"none on the list, View on one format", 0, 1, ""},
        {"none on the list", 0, -1, ""},
    };
    g_god.set_user("viewers");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        filters.rights()["viewers"] = c.listLevel;
        GodNode& one = filters[1];
        one.rights().erase("viewers");
        if (c.entryLevel >= 0)
            one.rights()["viewers"] = c.entryLevel;
        EXPECT_EQ(conf_getFilterList(), c.listed);
        EXPECT_TRUE(prompt.asked.empty());
    }
}

TEST_F(ConfAccess, CountFilterGraphs)
{
    GodNode& filters = tree("Logs")["Filters"];
    EXPECT_EQ(conf_CountFilterGraphs(filters[0]), 3);
    EXPECT_EQ(conf_CountFilterGraphs(filters[1]), 0);
}

TEST_F(ConfAccess, Writes)
{
    struct Case {
        const char* name;
        bool dotted;
        const char* section;
        const char* key;
        const char* value;
        std::vector<std::string> path;  // under environment
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"value", false, "gw9", "IPAddr", "10.1.1.1", {"Gateway_List", "gw9", "IPAddr"}, "10.1.1.1"},
        {"no value: the key is the section's text", false, "gw8", "label", nullptr, {"Gateway_List", "gw8"}, "label"},
        {"dotted name stays whole", false, "fw1.corp", "IPAddr", "1.2.3.4", {"Gateway_List", "fw1.corp", "IPAddr"}, "1.2.3.4"},
        {"sub-section", true, "sig.3", "k", "v", {"Gateway_List", "sig", "sig.3", "k"}, "v"},
        {"sub-section without value", true, "x.y", "k", nullptr, {"Gateway_List", "x", "x.y", "k"}, ""},
        {"no dot in the dotted form", true, "plain", "k", "v", {"Gateway_List", "plain", "k"}, "v"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GodNode& env = tree("environment");
        const bool ok = c.dotted ? conf_WriteDottedProfileString(c.section, c.key, c.value, "Gateway_List", env)
                                 : conf_WritePrivateProfileString(c.section, c.key, c.value, "Gateway_List", env);
        EXPECT_TRUE(ok);
        GodNode* node = &env;
        for (const std::string& k : c.path) {
            ASSERT_TRUE(node->has_key(k)) << k;
            node = &(*node)[k];
        }
        EXPECT_TRUE(node->is_str());
        EXPECT_EQ(node->str_value(), c.expected);
        // Saved to the environment tree's own file.
        EXPECT_EQ(read_file(configSet.treeFiles().environment), godtest::text_of(env));
    }
    EXPECT_FALSE(std::filesystem::exists(configSet.treeFiles().process));
    EXPECT_TRUE(prompt.asked.empty());

    // The string form, with an explicit file.
    const auto file = dir / "explicit.gcf";
    EXPECT_TRUE(conf_WritePrivateProfileString(std::string("gw1"), "Port", "514", "Gateway_List", tree("environment"), file));
    EXPECT_EQ(tree("environment")["Gateway_List"]["gw1"]["Port"].str_value(), "514");
    EXPECT_TRUE(std::filesystem::exists(file));
}

TEST_F(ConfAccess, RefusedWritesChangeNothing)
{
    GodNode& env = tree("environment");
    env["Equip_List"]["fw1"]["Count"].set_int(3);
    env["Equip_List"]["fw1"].rights()["viewer"] = 1;
    env["Equip_List"].rights()["viewer"] = 1;
    env.rights()["viewer"] = 1;
    env["Equip_List"]["fw1"]["IPAddr"].rights()["viewer"] = 1;
    env.rights()["nobody"] = 0;  // so that the refused access adds no entry of its own

    struct Case {
        const char* name;
        std::string user;
        const char* section;
        const char* key;
        std::string message;
    };
    // A refusal for want of rights says so in words, and leaves the tree as it was: not even
    // the level-0 entry of a guarded look-up of a user without one ("stranger").
    const std::vector<Case> cases = {
        {"not a string", "admin", "fw1", "Count", "#Key Count is not string"},
        {"read only", "viewer", "fw1", "IPAddr", "Your profile \"viewer\" does not allow changes to the equipment \"fw1\"."},
        {"no passage", "nobody", "fw1", "IPAddr", "Your profile \"nobody\" does not allow changes to the equipment \"fw1\"."},
        {"no entry anywhere", "stranger", "fw1", "IPAddr",
         "Your profile \"stranger\" does not allow changes to the equipment \"fw1\"."},
        {"new entry in a view-only list", "viewer", "fw9", "IPAddr",
         "Your profile \"viewer\" does not allow changes to the equipment \"fw9\"."},
        {"new key in a view-only entry", "viewer", "fw1", "Location",
         "Your profile \"viewer\" does not allow changes to the equipment \"fw1\"."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompt.asked.clear();
        env.set_user(c.user);
        const std::string before = godtest::text_of(g_god);
        EXPECT_FALSE(conf_WritePrivateProfileString(c.section, c.key, "x", "Equip_List", env));
        EXPECT_EQ(godtest::text_of(g_god), before);
        ASSERT_EQ(prompt.asked.size(), 1u);
        EXPECT_EQ(prompt.asked[0].text, c.message);
        EXPECT_FALSE(std::filesystem::exists(configSet.treeFiles().environment));
    }
}

TEST_F(ConfAccess, AFailedSaveIsSaidAndLeavesTheTreeAsItWas)
{
    // The target is a folder: the file cannot be replaced. Nothing of the write stays in the tree
    // (a new key, a new entry, a replaced text), and the words name the file and the entry.
    const auto taken = dir / "taken.gcf";
    std::filesystem::create_directories(taken);
    struct Case {
        const char* section;
        const char* key;
    };
    for (const Case& c : {Case{"gw1", "Port"}, Case{"gw7", "IPAddr"}, Case{"gw1", "IPAddr"}}) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        prompt.asked.clear();
        const std::string before = godtest::text_of(g_god);
        EXPECT_FALSE(conf_WritePrivateProfileString(c.section, c.key, "514", "Gateway_List", tree("environment"), taken));
        EXPECT_EQ(godtest::text_of(g_god), before);
        ASSERT_EQ(prompt.asked.size(), 1u);
        EXPECT_EQ(prompt.asked[0].text, "The configuration file could not be written: " + taken.string() +
                                            "\nThe gateway \"" + c.section + "\" is not saved.");
    }

    // A delete that cannot be written is recorded as its attempt and said, and removes nothing:
    // neither the entry nor what refers to it (gw1's link to fw1).
    struct Deleted {
        const char* item;
        const char* list;
        const char* words;
    };
    for (const Deleted& d : {Deleted{"gw1", "Gateway_List", "The gateway \"gw1\" is not deleted."},
                             Deleted{"fw1", "Equip_List", "The equipment \"fw1\" is not deleted."}}) {
        SCOPED_TRACE(d.item);
        prompt.asked.clear();
        recorder.history.clear();
        const std::string before = godtest::text_of(g_god);
        EXPECT_FALSE(conf_DeleteListItem(d.item, d.list, tree("environment"), taken));
        EXPECT_EQ(recorder.history, (std::vector<HistoryEntry>{{CONF_HISTORY_DELETE_ATTEMPT, d.list, d.item, ""}}));
        ASSERT_EQ(prompt.asked.size(), 1u);
        EXPECT_EQ(prompt.asked[0].text, "The configuration file could not be written: " + taken.string() + "\n" + d.words);
        EXPECT_EQ(godtest::text_of(g_god), before);
    }
    EXPECT_TRUE(tree("environment")["Gateway_List"]["gw1"].has_key("Equipment"));
}

TEST_F(ConfAccess, DeleteListItem)
{
    GodNode& env = tree("environment");
    // fw1 is the target of gw1's Equipment link: the link goes (and what refers to gw1), then fw1.
    EXPECT_TRUE(conf_DeleteListItem("fw1", "Equip_List", env));
    EXPECT_FALSE(env["Equip_List"].has_key("fw1"));
    EXPECT_FALSE(env["Gateway_List"]["gw1"].has_key("Equipment"));
    EXPECT_EQ(recorder.history, (std::vector<HistoryEntry>{{CONF_HISTORY_DELETE, "Equip_List", "fw1", ""}}));
    EXPECT_EQ(read_file(configSet.treeFiles().environment), godtest::text_of(env));
    EXPECT_TRUE(prompt.asked.empty());

    // Missing item.
    recorder.history.clear();
    EXPECT_FALSE(conf_DeleteListItem("fw1", "Equip_List", env));
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text, "fw1: does not exist");
    EXPECT_TRUE(recorder.history.empty());

    // View only.
    prompt.asked.clear();
    env["Equip_List"]["sw1"].rights()["admin"] = 1;
    EXPECT_FALSE(conf_DeleteListItem("sw1", "Equip_List", env));
    EXPECT_TRUE(env["Equip_List"].has_key("sw1"));
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text, "Your profile \"admin\" does not allow changes to the equipment \"sw1\".");
    EXPECT_EQ(recorder.history, (std::vector<HistoryEntry>{{CONF_HISTORY_DELETE_ATTEMPT, "Equip_List", "sw1", ""}}));
}

TEST_F(ConfAccess, DeleteWithTheJobListMarker)
{
    GodNode& process = tree("process");
    process["Job_List"]["job2"].set_str("x");
    process["Job_List"]["job2"].rights() = {{"admin", 1}};

    EXPECT_FALSE(conf_DeleteListItem("job2", CONF_JOB_LIST_MARKER, process));
    EXPECT_EQ(recorder.history, (std::vector<HistoryEntry>{{CONF_HISTORY_DELETE_ATTEMPT, "Job_List", "job2", ""}}));

    recorder.history.clear();
    EXPECT_TRUE(conf_DeleteListItem("job1", CONF_JOB_LIST_MARKER, process));
    EXPECT_FALSE(process["Job_List"].has_key("job1"));
    EXPECT_TRUE(recorder.history.empty());
    EXPECT_TRUE(std::filesystem::exists(configSet.treeFiles().process));

    EXPECT_FALSE(conf_DeleteListItem("job2", -2, process));
}

TEST_F(ConfAccess, TreeFirstForms)
{
    GodNode& env = tree("environment");
    EXPECT_TRUE(confcb_WritePrivateProfileString(env, "Gateway_List", "gw1", "Port", "514"));
    // The environment tree goes to its own file, never over the process tree's.
    EXPECT_TRUE(std::filesystem::exists(configSet.treeFiles().environment));
    EXPECT_FALSE(std::filesystem::exists(configSet.treeFiles().process));

    char buffer[16];
    EXPECT_EQ(confcb_GetPrivateProfileString(env, "Gateway_List", "gw1", "Port", nullptr, buffer, sizeof buffer), 3);
    EXPECT_EQ(std::string(buffer), "514");
    EXPECT_EQ(confcb_GetPrivateProfileSection(env, "Gateway_List", buffer, sizeof buffer), 4);
    EXPECT_EQ(std::string(buffer), "gw1");

    EXPECT_TRUE(confcb_DeleteListItem(env, "Gateway_List", "gw1"));
    EXPECT_FALSE(env["Gateway_List"].has_key("gw1"));
}

TEST_F(ConfAccess, WriteLink)
{
    GodNode& env = tree("environment");
    // A field that was a text becomes a link; reading it gives the target's key.
    env["Equip_List"]["sw1"]["EquipType"].set_str("old");
    EXPECT_TRUE(confcb_WritePrivateProfileLink("environment", "Admin_List", "T2", "environment", "Equip_List", "sw1",
                                               "EquipType"));
    GodNode& type = env["Equip_List"]["sw1"]["EquipType"];
    EXPECT_TRUE(type.is_link());
    EXPECT_EQ(type.target(), &env["Admin_List"]["T2"]);
    EXPECT_EQ(conf_GetPrivateProfileString("sw1", "EquipType", "", "Equip_List", env), "T2");

    // Without subkey: an entry of Alias_List points at its type; a missing target is created.
    EXPECT_TRUE(confcb_WritePrivateProfileLink("environment", "Admin_List", "T3", "environment", "Alias_List", "Sw",
                                               nullptr));
    EXPECT_TRUE(env["Admin_List"].has_key("T3"));
    EXPECT_EQ(env["Alias_List"]["Sw"].target(), &env["Admin_List"]["T3"]);

    // Refused on the way: nothing is linked, nothing deleted.
    env["Equip_List"].rights()["admin"] = 1;
    const std::string before = godtest::text_of(g_god);
    EXPECT_FALSE(confcb_WritePrivateProfileLink("environment", "Admin_List", "T1", "environment", "Equip_List", "new",
                                                "EquipType"));
    EXPECT_EQ(godtest::text_of(g_god), before);
    // Nothing is written to disk.
    EXPECT_FALSE(std::filesystem::exists(configSet.treeFiles().environment));
}

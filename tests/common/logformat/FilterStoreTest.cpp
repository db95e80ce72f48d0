// Stored log formats: compile, copy, free, save, delete, the current
// definition and the "applyFilter" references.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "FormatHelpers.h"
#include "common/config/GodGlobals.h"
#include "common/logformat/FilterStore.h"
#include "common/logformat/LineSplitter.h"
#include "common/platform/NamedSync.h"
#include "common/platform/Prompt.h"

using namespace lftest;

namespace {

// Lets unique_ptr release a format through freeFilter, which also gives back its "applyFilter"
// reference. A test that stops early at a failed ASSERT therefore leaves no reference behind for
// the tests that count them.
struct FreeFormat {
    void operator()(LogFormat* f) const { freeFilter(f); }
};
using Compiled = std::unique_ptr<LogFormat, FreeFormat>;

// Follows the next links from head, so the vector keeps list order. A null format gives an empty
// vector. The pointers are borrowed and last only as long as the format does.
std::vector<const FieldDef*> fieldsOf(const LogFormat* f)
{
    std::vector<const FieldDef*> out;
    for (const FieldDef* d = f ? f->head : nullptr; d; d = d->next) out.push_back(d);
    return out;
}

// The tests share one global tree, g_god, so each starts from the state that reset() makes: an
// empty tree, with superusers as the user. A test stores entries first, then logs in as the
// profile whose rights it checks.
class FilterStore : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override
    {
        // Repeated after the test as well, so that the stored entries and the logged-in user do
        // not reach tests outside this fixture.
        reset();
        // A source set by a test may hold a reference to an editor on that test's stack, which is
        // already gone when TearDown runs. Clearing it keeps a later readFilter("") from calling
        // into it.
        setCurrentFilterSource(nullptr);
    }
    static void reset()
    {
        g_god.clear();
        // The root's rights are emptied as well as its content, so a right that login() gave to
        // one test's profile is not there in the next.
        g_god.rights().clear();
        g_god.set_right("superusers", 2);
        g_god.set_user("superusers");
    }
    // Logs in as `profile` (level 2 on the root), as the login does.
    static void login(const char* profile)
    {
        // Only the root gets the right. That does not open an entry made for someone else: admin,
        // logged in this way, is still refused on bob's entry in SaveRefusedToAUserWithoutRights.
        g_god.set_user(profile);
        g_god.set_right(profile, 2);
    }
    // Index access reaches nodes whoever is logged in, unlike the guarded get(). The tests use it
    // to look at stored results that the current user may have no right to, such as bob's line
    // while admin is logged in.
    static GodNode& logs() { return g_god["Logs"]; }
    // Modify for `profile` on the list of formats, as an administrator gives it (the list made as
    // the configuration makes it).
    static void mayAdd(const char* profile)
    {
        // Kept as a copy, because the user is switched to superusers for the guarded get() calls
        // and has to be put back at the end. The helper can thus be called before or after login()
        // without changing who is logged in.
        const std::string user = g_god.user();
        g_god.set_user("superusers");
        GodNode& filters = g_god.get("Logs").get("Filters");
        filters.set_right(profile, 2);
        g_god.set_user(user);
    }
    // A stored entry with the rights the configuration gives: Logs and Filters
    // reached by guarded access as `owner`, the entry made for `owner`.
    static GodNode& stored(const char* name, const char* owner = "superusers")
    {
        const std::string user = g_god.user();
        g_god.set_user("superusers");
        GodNode& filters = g_god.get("Logs").get("Filters");
        // Has to come before push_back_user(), which makes the entry for the user set here. With
        // "bob" as owner, the entry is one that admin may not save over.
        filters.set_user(owner);
        GodNode& e = filters.push_back_user();
        e.get("Name").put(name);
        g_god.set_user(user);
        return e;
    }
};

// Four fields cover the loading rules: one with a name alone, one with the keys set to values that
// differ from the defaults, one with the old Type key, and one with more rules than are loaded.
TEST_F(FilterStore, CompilesEveryStoredKeyWithItsDefaults)
{
    GodNode& e = stored("(NoType)->sshd");
    e["OriginalLine"].set_str("sample line");
    GodNode& data = e["Data"];
    data.push_back()["Name"].set_str("plain");  // defaults everywhere
    GodNode& full = data.push_back();
    full["Name"].set_str("full");
    // 768 is 3 * 256, so its low byte is 0 and the compiled Format is 0.
    full["Format"].set_int(768);
    // 255 is 0xFF, the bit pattern of -1 in a signed byte, which is why the compiled field shows
    // -1.
    full["SepNum"].set_int(255);
    full["Mandatory"].set_int(0);
    full["Prefix"].set_str("user=");
    full["Suffix"].set_str(" ");
    full["BaseWordNum"].set_int('b');
    full["WordNumber"].set_int(3);
    full["WordCount"].set_int(-1);
    full["ListSeparator"].set_int(',');
    full["num_id"].set_int(7);
    full["iStart"].set_int(5);
    full["iStop"].set_int(9);
    full["OffsetStart"].set_int(1);
    full["OffsetStop"].set_int(2);
    full["comment"].set_str("a comment");
    full["Value"].set_str("bob");
    full["Graph"].set_int(1);
    GodNode& old = data.push_back();
    old["Name"].set_str("fixed");
    old["Format"].set_int(1);
    old["Type"].set_int('c');
    GodNode& ruled = data.push_back();
    ruled["Name"].set_str("ruled");
    ruled["cRules"].set_int(12);
    // Each operand is its own index, so a shifted or lost rule shows up: slot 9 must hold "9", and
    // slot 10 must stay at RO_NONE although a rule "10" is stored. Only rule 1 has a second
    // condition, which must land in the same slot as its first.
    for (int r = 0; r < 12; ++r) {
        GodNode& rule = ruled["FieldRules"].push_back();
        rule["Operator1"].set_int(RO_EQUAL);
        rule["Operand1"].set_str(std::to_string(r));
        if (r == 1) {
            rule["Operator2"].set_int(RO_DIFFERENT);
            rule["Operand2"].set_str("x");
        }
    }

    Compiled f(buildFilter(logs(), "(NoType)->sshd"));
    ASSERT_TRUE(f);
    EXPECT_STREQ(f->Name, "(NoType)->sshd");
    EXPECT_STREQ(f->OriginalLine, "sample line");
    EXPECT_STREQ(f->WordSeparators, " ");
    EXPECT_EQ(f->separator, 0);
    const auto fields = fieldsOf(f.get());
    // Asserted, not just expected, because the indexes 0 to 3 below would otherwise read past the
    // vector.
    ASSERT_EQ(fields.size(), 4u);
    const FieldDef& p = *fields[0];
    EXPECT_EQ(p.Mandatory, 1);
    EXPECT_EQ(p.num_id, -1);
    EXPECT_EQ(p.Format, 0);
    EXPECT_EQ(p.SepNum, 0);
    EXPECT_EQ(p.WordNumber, 0);
    EXPECT_EQ(p.cRules, 0);
    const FieldDef& q = *fields[1];
    EXPECT_EQ(q.Format, 0);  // 768, the editor's group, keeps its low 8 bits
    EXPECT_EQ(q.SepNum, -1);  // 255 reads back as -1
    EXPECT_EQ(q.Mandatory, 0);
    EXPECT_STREQ(q.Prefix, "user=");
    EXPECT_STREQ(q.Suffix, " ");
    EXPECT_EQ(q.BaseWordNum, 'b');
    EXPECT_EQ(q.WordNumber, 3);
    EXPECT_EQ(q.WordCount, -1);
    EXPECT_EQ(q.ListSeparator, ',');
    EXPECT_EQ(q.num_id, 7);
    EXPECT_EQ(q.iStart, 5);
    EXPECT_EQ(q.iStop, 9);
    EXPECT_EQ(q.OffsetStart, 1);
    EXPECT_EQ(q.OffsetStop, 2);
    EXPECT_STREQ(q.comment, "a comment");
    EXPECT_STREQ(q.Value, "bob");
    EXPECT_EQ(fields[2]->Format, FF_FIXED_STRING);  // the old Type key
    const FieldDef& r = *fields[3];
    EXPECT_EQ(r.cRules, kStoredRules);  // only the 10 loaded rules are tested
    EXPECT_STREQ(r.rules[9].Operand1, "9");
    EXPECT_EQ(r.rules[10].Operator1, RO_NONE);
    EXPECT_EQ(r.rules[1].Operator2, RO_DIFFERENT);
    EXPECT_STREQ(r.rules[1].Operand2, "x");
    // The last field must end the list, since code that walks it, such as fieldsOf(), stops only
    // at a null next.
    EXPECT_EQ(fields[3]->next, nullptr);
}

TEST_F(FilterStore, FirstEntryOfANameWinsAndUnknownNamesGiveNothing)
{
    stored("dup")["OriginalLine"].set_str("first");
    stored("dup")["OriginalLine"].set_str("second");
    // The check below compares with this value. Three calls come in between, for "dup", "Dup" and
    // null, and only the first returns a format, so the count may rise by one: a failed lookup
    // must leave no reference behind.
    const int before = applyFilterReferences();
    Compiled f(buildFilter(logs(), "dup"));
    ASSERT_TRUE(f);
    EXPECT_STREQ(f->OriginalLine, "first");
    EXPECT_EQ(buildFilter(logs(), "Dup"), nullptr);  // exact comparison
    EXPECT_EQ(buildFilter(logs(), nullptr), nullptr);
    EXPECT_EQ(applyFilterReferences(), before + 1);
    // A node with no list of formats under it gives null, just like a name that is not found.
    GodNode empty;
    EXPECT_EQ(buildFilter(empty, "dup"), nullptr);
}

TEST_F(FilterStore, LongTextsAreCutAndOversizedFormatsRefused)
{
    const std::string longName(200, 'n');
    // The entry is looked up by all 200 characters and found, although the compiled Name holds
    // only the part that fits. The other texts are cut the same way, to the array size less one
    // for the closing zero: 100 characters become 63 and 3000 become 1023.
    GodNode& e = stored(longName.c_str());
    GodNode& field = e["Data"].push_back();
    field["Name"].set_str(std::string(100, 'f'));
    field["Prefix"].set_str(std::string(100, 'p'));
    field["Value"].set_str(std::string(3000, 'v'));
    // No cRules is stored beside this rule, yet its operand must arrive in rules[0]: the texts are
    // loaded from FieldRules whether or not a count is there.
    field["FieldRules"].push_back()["Operand1"].set_str(std::string(100, 'o'));
    Compiled f(buildFilter(logs(), longName.c_str()));
    ASSERT_TRUE(f);
    EXPECT_EQ(std::strlen(f->Name), sizeof f->Name - 1);
    EXPECT_EQ(std::strlen(f->head->Name), 63u);
    EXPECT_EQ(std::strlen(f->head->Prefix), 63u);
    EXPECT_EQ(std::strlen(f->head->Value), 1023u);
    EXPECT_EQ(std::strlen(f->head->rules[0].Operand1), 63u);

    GodNode& big = stored("big");
    // One field too many makes buildFilter return null; the list is not shortened to fit. Erasing
    // index kMaxFields, the last one, leaves exactly kMaxFields, which must still compile.
    for (int i = 0; i < kMaxFields + 1; ++i) big["Data"].push_back()["Name"].set_str("x");
    EXPECT_EQ(buildFilter(logs(), "big"), nullptr);
    big["Data"].erase(kMaxFields);
    Compiled full(buildFilter(logs(), "big"));
    ASSERT_TRUE(full);
    EXPECT_EQ(formatFieldCount(full.get()), kMaxFields);
}

// Values of the wrong type count as absent, so the format still compiles with defaults. "odd" has
// them on the entry itself, "odder" inside its fields.
TEST_F(FilterStore, BadlyTypedStoredFormatsStaySafe)
{
    GodNode& a = stored("odd");
    a["Data"].set_str("not a list");
    // Text is no valid Separator, which is stored as a number, so the format ends up with 0 and
    // not with ';'.
    a["Separator"].set_str(";");
    a["WordSeparators"].set_int(5);
    GodNode& b = stored("odder");
    GodNode& data = b["Data"];
    // A list element that is no proper field still takes a place: three elements are pushed and
    // three fields are expected, so later fields keep their positions.
    data.push_back().set_int(3);                   // a field that is a number
    data.push_back()["FieldRules"].set_str("x");  // rules that are text
    GodNode& weird = data.push_back();
    weird["Name"].set_int(4);
    weird["Format"].set_str("1");
    // A negative count must come out as 0, or code that loops over or indexes rules by cRules
    // would work with a nonsense length.
    weird["cRules"].set_int(-5);
    weird["FieldRules"].push_back().set_str("rule");
    weird["SepNum"].set_int(100000);
    // Together with the SepNum above, far beyond the words or columns of the short line below, so
    // that the splitter has to stop at the end of the line and not at the number asked for.
    weird["WordNumber"].set_int(1 << 30);
    Compiled odd(buildFilter(logs(), "odd"));
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->head, nullptr);
    EXPECT_EQ(odd->separator, 0);
    EXPECT_STREQ(odd->WordSeparators, " ");
    Compiled odder(buildFilter(logs(), "odder"));
    ASSERT_TRUE(odder);
    const auto fields = fieldsOf(odder.get());
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[2]->cRules, 0);
    EXPECT_STREQ(fields[2]->Name, "");
    std::string line = "a line with some words 10.0.0.1";
    ParsedLine out;
    applyFilter(odder.get(), line.data(), static_cast<int>(line.size()), &out);  // no crash, bounded
    // Set by hand on the compiled format, so the same extreme numbers are also run with a
    // separator in use.
    odder->separator = ';';
    applyFilter(odder.get(), line.data(), static_cast<int>(line.size()), &out);
}

// The formats are held as raw pointers here, because the test has to free them at exact moments.
// The count must follow 0, 1, 2, 1, 0, and the named semaphore must exist just while it is above
// zero.
TEST_F(FilterStore, TheLastFreedFormatClosesTheSemaphore)
{
    // The count outlives a single test, so a format leaked earlier in the same process would show
    // up here and spoil the numbers below.
    ASSERT_EQ(applyFilterReferences(), 0);
    EXPECT_EQ(NamedSemaphore::open("applyFilter"), nullptr);
    stored("s");
    LogFormat* a = buildFilter(logs(), "s");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(applyFilterReferences(), 1);
    EXPECT_NE(NamedSemaphore::open("applyFilter"), nullptr);
    LogFormat* b = copyFilter(a);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(applyFilterReferences(), 2);
    // The original goes first on purpose: the copy took its own reference, and that alone has to
    // keep the semaphore open.
    freeFilter(a);
    EXPECT_NE(NamedSemaphore::open("applyFilter"), nullptr);
    freeFilter(b);
    EXPECT_EQ(applyFilterReferences(), 0);
    EXPECT_EQ(NamedSemaphore::open("applyFilter"), nullptr);
    // Building after the count fell to 0 must create the semaphore anew, so closing it is not
    // final.
    LogFormat* again = buildFilter(logs(), "s");
    EXPECT_NE(NamedSemaphore::open("applyFilter"), nullptr);
    freeFilter(again);
    // Freeing null must not lower the count, which would otherwise stand at -1.
    freeFilter(nullptr);
    EXPECT_EQ(applyFilterReferences(), 0);
}

TEST_F(FilterStore, CopyTakesFieldsWholeAndLeavesTheSampleLine)
{
    TestFormat model(';', " ;:");
    std::strcpy(model.get()->OriginalLine, "sample");
    FieldDef& a = model.add("a", FF_DECIMAL);
    // A copy keeps 255 as it is. Only loading from the store turns it into -1, so a copied field
    // and a stored one may differ in this member.
    a.SepNum = 255;
    a.cRules = 1;
    setRule(a, 0, RO_GREATER, "5");
    model.add("b");
    Compiled copy(copyFilter(model.get()));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->separator, ';');
    EXPECT_STREQ(copy->WordSeparators, " ;:");
    EXPECT_STREQ(copy->Name, "test");
    EXPECT_STREQ(copy->OriginalLine, "");
    const auto fields = fieldsOf(copy.get());
    ASSERT_EQ(fields.size(), 2u);
    // The copy has field nodes of its own, so the model and the copy can be released in either
    // order.
    EXPECT_NE(fields[0], &model.field(0));
    EXPECT_EQ(fields[0]->SepNum, 255);
    EXPECT_STREQ(fields[0]->rules[0].Operand1, "5");
    EXPECT_EQ(copyFilter(nullptr), nullptr);
}

// A model with the fields that the editor makes, for the save tests.
void fillModel(TestFormat& m)
{
    std::strcpy(m.get()->Name, "(NoType)->auth");
    std::strcpy(m.get()->OriginalLine, "user=bob from 10.0.0.1");
    FieldDef& user = m.add("User");
    std::strcpy(user.Prefix, "user=");
    std::strcpy(user.Suffix, " ");
    user.WordCount = 1;
    // The positions are offsets into the sample line with the end left out: "user=" takes 0 to 4,
    // so "bob" is 5 up to 8. In the same way the address below starts at 14 and ends at 22, the
    // length of the line.
    user.iStart = 5;
    user.iStop = 8;
    user.num_id = 3;
    std::strcpy(user.comment, "who");
    // Two more than kStoredRules, so that saving has to drop the last two and store the lower
    // count.
    user.cRules = 12;
    for (int r = 0; r < 12; ++r) setRule(user, r, RO_DIFFERENT, std::to_string(r).c_str());
    m.addFixed("kw", "from");
    FieldDef& ip = m.add("Source", FF_IPV4);
    ip.WordNumber = -1;
    ip.BaseWordNum = 'b';
    ip.Mandatory = 0;
    ip.SepNum = 255;
    ip.ListSeparator = ',';
    ip.iStart = 14;
    ip.iStop = 22;
}

TEST_F(FilterStore, SaveWritesANewEntryThatCompilesBack)
{
    // Adding an entry needs level 2 on the list itself, which login() does not give. Without this
    // call the save would be refused.
    mayAdd("admin");
    login("admin");
    TestFormat model(0, " ;");
    fillModel(model);
    ScriptedPrompt prompt;
    // Routes messages to the scripted prompt while the guard lives, so the test can prove that a
    // successful save asks nothing.
    PromptGuard guard(prompt);
    EXPECT_TRUE(saveFilter(model.get()));
    EXPECT_TRUE(prompt.asked.empty());
    // The save looks for entries as superusers, so it must put the caller back afterwards, or
    // admin would go on with those rights.
    EXPECT_EQ(g_god.user(), "admin");

    GodNode& entry = g_god["Logs"]["Filters"][0];
    EXPECT_EQ(entry.rights().at("admin"), 2);
    EXPECT_EQ(entry.rights().at("superusers"), 2);
    EXPECT_EQ(entry["WordSeparators"].str_value(), " ;");
    EXPECT_EQ(entry["Separator"].int_value(), 0);
    GodNode& user = entry["Data"][0];
    EXPECT_EQ(user.rights().at("admin"), 2);
    EXPECT_EQ(user["cRules"].int_value(), kStoredRules);  // the count of the rules kept
    EXPECT_EQ(user["FieldRules"].size(), static_cast<size_t>(kStoredRules));
    EXPECT_FALSE(user.has_key("OffsetStart"));  // zeros are left out
    EXPECT_FALSE(user.has_key("BaseWordNum"));
    EXPECT_TRUE(user.has_key("Mandatory"));
    EXPECT_EQ(user["FieldRules"][3]["Operand1"].str_value(), "3");
    // The second operator is RO_NONE in these rules, so neither it nor an operand for it needs a
    // key.
    EXPECT_FALSE(user["FieldRules"][3].has_key("Operator2"));
    GodNode& ip = entry["Data"][2];
    EXPECT_EQ(ip["SepNum"].int_value(), 255);
    EXPECT_EQ(ip["BaseWordNum"].int_value(), 'b');

    Compiled back(buildFilter(g_god["Logs"], "(NoType)->auth"));
    ASSERT_TRUE(back);
    EXPECT_STREQ(back->OriginalLine, "user=bob from 10.0.0.1");
    const auto fields = fieldsOf(back.get());
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_STREQ(fields[0]->Name, "User");
    EXPECT_STREQ(fields[0]->Prefix, "user=");
    EXPECT_STREQ(fields[0]->comment, "who");
    EXPECT_EQ(fields[0]->num_id, 3);
    EXPECT_EQ(fields[0]->cRules, kStoredRules);
    EXPECT_STREQ(fields[0]->rules[9].Operand1, "9");
    EXPECT_EQ(fields[1]->Format, FF_FIXED_STRING);
    EXPECT_STREQ(fields[1]->rules[0].Operand1, "from");
    EXPECT_EQ(fields[1]->WordNumber, -1);
    EXPECT_EQ(fields[2]->Format, FF_IPV4);
    EXPECT_EQ(fields[2]->SepNum, -1);
    EXPECT_EQ(fields[2]->WordNumber, -1);
    // A missing Mandatory loads as 1, so this 0 survives only because the save writes it. It is
    // the exception to leaving zeros out.
    EXPECT_EQ(fields[2]->Mandatory, 0);
    EXPECT_EQ(fields[2]->ListSeparator, ',');
    EXPECT_EQ(fields[2]->num_id, -1);

    // And it splits.
    std::string line = "user=bob from 10.0.0.1";
    ParsedLine out;
    ASSERT_EQ(applyFilter(back.get(), line.data(), static_cast<int>(line.size()), &out), 3);
    EXPECT_EQ(slotText(out, 0), "bob");
}

TEST_F(FilterStore, SaveReplacesTheFieldsOfAnExistingEntry)
{
    // The entry belongs to admin, which is enough to replace it: no right on the list is given
    // here, as nothing is added to the list.
    GodNode& entry = stored("(NoType)->auth", "admin");
    entry["Description"].set_str("kept");
    GodNode& data = entry["Data"];
    // These rights are on the Data list, not on the entry. The fields the save creates must carry
    // them, so bob does not lose access when the old fields are replaced.
    data.set_right("bob", 2);
    data.set_right("superusers", 2);
    for (int i = 0; i < 5; ++i) {
        GodNode& f = data.push_back();
        f["Name"].set_str("old");
        f["Graph"].set_int(1);
    }
    login("admin");
    TestFormat model;
    fillModel(model);
    saveFilter(model.get());
    GodNode& saved = g_god["Logs"]["Filters"][0];
    EXPECT_EQ(g_god["Logs"]["Filters"].size(), 1u);
    EXPECT_EQ(saved["Description"].str_value(), "kept");
    // Five old fields give way to three new ones. They are replaced, not merged, which is why
    // Graph is gone from the first one, while Description, a key of the entry itself, stays.
    ASSERT_EQ(saved["Data"].size(), 3u);
    EXPECT_EQ(saved["Data"][0]["Name"].str_value(), "User");
    EXPECT_EQ(saved["Data"][2]["Name"].str_value(), "Source");
    EXPECT_FALSE(saved["Data"][0].has_key("Graph"));
    EXPECT_EQ(saved["Data"][0].rights().at("bob"), 2);  // the list's owner keeps the fields
}

TEST_F(FilterStore, SaveRefusedToAUserWithoutRights)
{
    // An entry made for bob; admin cannot see it, but the save finds it as superusers.
    stored("(NoType)->auth", "bob")["OriginalLine"].set_str("bob's line");
    login("admin");
    TestFormat model;
    fillModel(model);
    ScriptedPrompt prompt;
    PromptGuard guard(prompt);
    EXPECT_FALSE(saveFilter(model.get()));
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text, "(NoType)->auth Access denied");
    EXPECT_EQ(prompt.asked[0].caption, "Tessaron");
    EXPECT_EQ(g_god["Logs"]["Filters"][0]["OriginalLine"].str_value(), "bob's line");
    // The refusal comes before the first write: no Data key is made, the sample line is untouched,
    // and no second entry of the same name is added in its place.
    EXPECT_FALSE(g_god["Logs"]["Filters"][0].has_key("Data"));
    EXPECT_EQ(g_god["Logs"]["Filters"].size(), 1u);
    EXPECT_EQ(g_god.user(), "admin");
}

// A new format joins the list only for a user with Modify on it: nothing is written otherwise,
// and a user who may only view a format deletes nothing of it.
TEST_F(FilterStore, ANewEntryNeedsModifyOnTheListAndADeleteOnTheEntry)
{
    stored("(NoType)->kept")["OriginalLine"].set_str("kept");
    // Level 1 lets the profile view the list; adding to it takes level 2. No entry
    // "(NoType)->auth" exists yet, so the save below could only add one.
    g_god["Logs"]["Filters"].set_right("viewer", 1);
    login("viewer");
    TestFormat model;
    fillModel(model);
    ScriptedPrompt prompt;
    PromptGuard guard(prompt);
    EXPECT_FALSE(saveFilter(model.get()));
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text, "(NoType)->auth Access denied");
    EXPECT_EQ(g_god["Logs"]["Filters"].size(), 1u);
    deleteFilter("(NoType)->kept");
    EXPECT_EQ(g_god["Logs"]["Filters"].size(), 1u);
    EXPECT_EQ(g_god.user(), "viewer");
}

TEST_F(FilterStore, DeleteRemovesTheFirstEntryOfTheName)
{
    // The sample lines "1" and "2" tell the two entries named "a" apart, so the end of the test
    // can show that the first went and that the others moved up in order.
    stored("a")["OriginalLine"].set_str("1");
    stored("b");
    stored("a")["OriginalLine"].set_str("2");
    deleteFilter("zzz");
    deleteFilter(nullptr);
    EXPECT_EQ(g_god["Logs"]["Filters"].size(), 3u);
    deleteFilter("a");
    ASSERT_EQ(g_god["Logs"]["Filters"].size(), 2u);
    EXPECT_EQ(g_god["Logs"]["Filters"][0]["Name"].str_value(), "b");
    EXPECT_EQ(g_god["Logs"]["Filters"][1]["OriginalLine"].str_value(), "2");
}

// A name is looked up in the store, and a miss is reported to the user. Null or an empty name asks
// for the current definition, which comes from the source that the editor registers.
TEST_F(FilterStore, ReadFilterReportsMissingFormatsAndCopiesTheCurrentDefinition)
{
    stored("known");
    ScriptedPrompt prompt;
    PromptGuard guard(prompt);
    Compiled known(readFilter("known"));
    EXPECT_TRUE(known);
    EXPECT_TRUE(prompt.asked.empty());
    EXPECT_EQ(readFilter("unknown"), nullptr);
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text, "Error reading filter");
    EXPECT_EQ(prompt.asked[0].caption, "Tessaron");
    EXPECT_EQ(prompt.asked[0].icon, PromptIcon::Error);

    EXPECT_EQ(readFilter(""), nullptr);  // no editor yet
    TestFormat editor(0, " ;");
    std::strcpy(editor.get()->OriginalLine, "picked line");
    editor.add("Date", FF_DATE_MOND);
    // The source hands out a pointer to the editor's own format. readFilter returns a copy of it,
    // named "[Current Filter]" and not "test", so the caller may free the result without touching
    // the editor.
    setCurrentFilterSource([&editor] { return static_cast<const FilterModel*>(editor.get()); });
    Compiled current(readFilter(nullptr));
    ASSERT_TRUE(current);
    EXPECT_STREQ(current->Name, "[Current Filter]");
    EXPECT_STREQ(current->WordSeparators, " ;");
    EXPECT_STREQ(current->OriginalLine, "");
    ASSERT_NE(current->head, nullptr);
    EXPECT_STREQ(current->head->Name, "Date");
}

TEST_F(FilterStore, AStoredSyslogFormatSplitsARealLine)
{
    GodNode& e = stored("(NoType)->syslog");
    e["WordSeparators"].set_str(" ;");
    GodNode& data = e["Data"];
    // Appends a field and returns it for further keys. Each returned reference is finished with
    // before the next field is appended.
    auto field = [&data](const char* name, int format) -> GodNode& {
        GodNode& f = data.push_back();
        f["Name"].set_str(name);
        f["Format"].set_int(format);
        return f;
    };
    field("Date", FF_DATE_MOND);
    field("Time", FF_TIME_HMS);
    GodNode& host = field("Host", FF_VARIABLE_STRING);
    // An RFC 3164 line starts with month, day, time and host, so the host is word 4, counted from
    // 1.
    host["WordNumber"].set_int(4);
    host["BaseWordNum"].set_int('b');
    host["WordCount"].set_int(1);
    GodNode& user = field("User", FF_VARIABLE_STRING);
    // The user is found by the text before it and not by position: of what follows "for ", one
    // word is taken, here "alice".
    user["Prefix"].set_str("for ");
    user["WordCount"].set_int(1);
    field("Source", FF_IPV4);
    Compiled f(buildFilter(logs(), "(NoType)->syslog"));
    ASSERT_TRUE(f);
    std::string line = readLines(dataPath("syslog_rfc3164.log")).at(0);
    ParsedLine out;
    ASSERT_EQ(applyFilter(f.get(), line.data(), static_cast<int>(line.size()), &out), 5);
    EXPECT_EQ(slotText(out, 2), "vm");
    EXPECT_EQ(slotText(out, 3), "alice");
    EXPECT_EQ(slotText(out, 4), "10.1.2.3");
}

}  // namespace

/*
 * Checks ImportExportModel, which loads a source and a destination configuration, copies or
 * removes named entries in the destination in memory, and writes the destination out on Save. The
 * fixture writes both files to disk, and most tests start from Loaded(), which loads them into a
 * new model. Answers to questions are queued in prompt.answers as button indexes before the call
 * that asks, and the questions asked are read back from prompt.asked. A copy makes saved() false
 * and a successful Save makes it true again. The last test covers the rules for names, list by
 * list.
 */
#include "AdminTestSupport.h"

#include "common/config/ConfigSet.h"
#include "common/platform/FileOps.h"
#include "console/admin/ImportExportModel.h"

#include <fstream>
#include <sys/stat.h>

using namespace admintest;

namespace {

// The source has fw1, fw2, fw3 and fw9, the destination only the first three, so copying fw9 asks
// nothing while the others raise the overwrite question. Addresses begin with "src-" or "old-",
// which shows the side an entry came from.
class ImportExportTest : public AdminFixture {
protected:
    void SetUp() override
    {
        AdminFixture::SetUp();
        GodTree src("superusers");
        GodNode& equip = src["environment"]["Equip_List"];
        for (const char* n : {"fw1", "fw2", "fw3", "fw9"})
            equip[n]["Address"].set_str(std::string("src-") + n);
        src["environment"]["Gateway_List"]["gw"]["Address"].set_str("g");
        AddFormat(src["Logs"]["Filters"], "(NoType)->A", "new A");
        AddFormat(src["Logs"]["Filters"], "(NoType)->B", "B");
        // An element without a Name; Items must leave it out of the list.
        src["Logs"]["Filters"].push_back()["Other"].set_str("no name");
        AddEveryTree(src);   // a whole configuration, as every main file is
        src.grant_right_recursive("superusers");
        // Set after the recursive grant, on the entry and on its child, so that the copy test can
        // see rights dropped at both depths.
        equip["fw1"].set_right("stranger", 2);
        equip["fw1"]["Address"].set_right("stranger", 2);
        Write(src, Source());

        GodTree dst("superusers");
        for (const char* n : {"fw1", "fw2", "fw3"})
            dst["environment"]["Equip_List"][n]["Address"].set_str(std::string("old-") + n);
        // A right that belongs to the destination, which must survive a copy and a save.
        dst["environment"]["Equip_List"].set_right("operators", 1);
        // A is on both sides with different texts, B only in the source and C only in the
        // destination.
        AddFormat(dst["Logs"]["Filters"], "(NoType)->A", "old A");
        AddFormat(dst["Logs"]["Filters"], "(NoType)->C", "C");
        AddEveryTree(dst);
        dst.grant_right_recursive("superusers");
        Write(dst, Destination());
    }
    // A log format as the filter view stores it: "<alias>-><name>".
    static void AddFormat(GodNode& list, const char* name, const char* text)
    {
        GodNode& e = list.push_back();
        e["Name"].set_str(name);
        e["Text"].set_str(text);
    }
    static void Write(const GodNode& tree, const std::string& path) { ASSERT_TRUE(WriteConfigTreeFile(tree, path)); }
    std::string Source() const { return dir / "source.gcf"; }
    std::string Destination() const { return dir / "dest.gcf"; }
    // Uses EXPECT_TRUE, because the ASSERT macros return without a value and do not compile in a
    // function that returns one.
    std::unique_ptr<ImportExportModel> Loaded()
    {
        auto m = std::make_unique<ImportExportModel>(UsersFile(), dir / "cfg/TessaronConfiguration.gcf");
        EXPECT_TRUE(m->Load(ImportExportModel::Source, Source())) << Texts();
        EXPECT_TRUE(m->Load(ImportExportModel::Destination, Destination())) << Texts();
        return m;
    }
    // A reference into the model's own tree, so the checks see a change before it is saved.
    GodNode& DestEquip(ImportExportModel& m) { return m.tree(ImportExportModel::Destination)["environment"]["Equip_List"]; }
};

} // namespace

TEST_F(ImportExportTest, OnlySuperusersMayUseIt)
{
    EXPECT_TRUE(CheckImportExportAccess(Session("alice")));
    EXPECT_FALSE(CheckImportExportAccess(Session("bob")));
    EXPECT_EQ(LastText(), kImportExportRefusal);
}

TEST_F(ImportExportTest, FilesOfAccountsAreRefusedOnEitherSide)
{
    // Three ways to reach the accounts: a link, a path with ".." in it, and a copy. The copy is a
    // separate file with another name, so comparing paths is not enough to recognise it.
    fs::create_symlink(UsersFile(), dir / "link.gcf");
    fs::copy_file(UsersFile(), dir / "copy.gcf");
    ImportExportModel m(UsersFile(), {});
    for (const std::string& path : std::vector<std::string>{dir / "link.gcf", dir / "cfg/../cfg/tsr_users.gcf", dir / "copy.gcf"}) {
        prompt.asked.clear();
        EXPECT_FALSE(m.Load(ImportExportModel::Source, path)) << path;
        EXPECT_EQ(LastText(), AccountsFileRefusal(path)) << path;
        // A refused file leaves its side unloaded.
        EXPECT_FALSE(m.loaded(ImportExportModel::Source));
        EXPECT_FALSE(m.Load(ImportExportModel::Destination, path)) << path;
    }
    auto loaded = Loaded();
    std::error_code ec;
    const std::string before = *ReadFileBytes(UsersFile(), ec);
    // Saving is held to the same rule. The target is a link too, but the message is the one about
    // accounts, so that check comes before the refusal of links.
    EXPECT_FALSE(loaded->Save(dir / "link.gcf"));
    EXPECT_EQ(LastText(), AccountsFileRefusal(dir / "link.gcf"));
    EXPECT_EQ(*ReadFileBytes(UsersFile(), ec), before);
}

TEST_F(ImportExportTest, ListsAndItemsOfBothSides)
{
    auto m = Loaded();
    EXPECT_EQ(m->ListNames(ImportExportModel::Source),
              (std::vector<std::string>{"Filters", "Equip_List", "Gateway_List"}));
    EXPECT_EQ(m->Items(ImportExportModel::Source, "Filters"), (std::vector<std::string>{"(NoType)->A", "(NoType)->B"}));
    EXPECT_EQ(m->Items(ImportExportModel::Destination, "Equip_List"),
              (std::vector<std::string>{"fw1", "fw2", "fw3"}));
    // A list the destination has no entries for gives an empty result and no error.
    EXPECT_TRUE(m->Items(ImportExportModel::Destination, "Gateway_List").empty());
    // Loading alone is not a change.
    EXPECT_TRUE(m->saved());
}

TEST_F(ImportExportTest, CopiedEntriesCarryNoRightsOfTheSource)
{
    auto m = Loaded();
    // fw9 is new to the destination, so no answer is queued; fw1 exists there and needs the Yes
    // below.
    ASSERT_TRUE(m->CopyItems({"fw9"}, "Equip_List", "Equip_List"));
    prompt.answers = {0};  // Yes
    ASSERT_TRUE(m->CopyItems({"fw1"}, "Equip_List", "Equip_List"));
    for (const char* n : {"fw1", "fw9"}) {
        GodNode& e = DestEquip(*m)[n];
        EXPECT_FALSE(e.rights().contains("stranger")) << n;
        EXPECT_FALSE(e["Address"].rights().contains("stranger")) << n;
        // The copy gets full rights for the administrators in place of those it had in the source.
        EXPECT_EQ(e.rights().at("superusers"), 2) << n;
        EXPECT_EQ(e["Address"].str_value(), std::string("src-") + n);
    }
    EXPECT_FALSE(m->saved());
}

TEST_F(ImportExportTest, YesToAllAnswersOneAddAndCancelStopsIt)
{
    auto m = Loaded();
    prompt.answers = {1};  // Yes to All
    ASSERT_TRUE(m->CopyItems({"fw1", "fw2", "fw3"}, "Equip_List", "Equip_List"));
    // One question serves all three entries, since "Yes to All" holds for the rest of the call.
    EXPECT_EQ(prompt.asked.size(), 1u);
    // The question names the entry and the others of this Add that exist too.
    EXPECT_EQ(prompt.asked[0].text, "Overwrite the existing configuration items?\n\nAlready in Equip_List:\nfw1\nfw2\nfw3");
    EXPECT_EQ(prompt.asked[0].labels, (std::vector<std::string>{"Yes", "Yes to All", "Cancel"}));
    for (const char* n : {"fw1", "fw2", "fw3"})
        EXPECT_EQ(DestEquip(*m)[n]["Address"].str_value(), std::string("src-") + n);
    // The next Add asks again; Cancel stops it, what came before stays.
    m->RemoveItem("fw2", "Equip_List");
    prompt.answers = {2};
    EXPECT_FALSE(m->CopyItems({"fw2", "fw1", "fw9"}, "Equip_List", "Equip_List"));
    // The count runs on from the first call: one question then and one now, so the earlier "Yes to
    // All" was not carried over.
    EXPECT_EQ(prompt.asked.size(), 2u);
    EXPECT_TRUE(DestEquip(*m).has_key("fw2"));
    EXPECT_FALSE(DestEquip(*m).has_key("fw9"));
}

TEST_F(ImportExportTest, AReplacedVectorElementMovesToTheEnd)
{
    auto m = Loaded();
    prompt.answers = {0};
    // Replacing in a vector removes the old element and appends the new one: [A, C] becomes [C,
    // A], which is why the new text is looked for at index 1.
    ASSERT_TRUE(m->CopyItems({"(NoType)->A"}, "Filters", "Filters"));
    // The text for a vector has a blank before the question mark, unlike the one for a map such as
    // Equip_List, and the comparison is exact.
    EXPECT_EQ(prompt.asked.back().text, "Overwrite the existing configuration items ?\n\nAlready in Filters:\n(NoType)->A");
    EXPECT_EQ(m->Items(ImportExportModel::Destination, "Filters"), (std::vector<std::string>{"(NoType)->C", "(NoType)->A"}));
    GodNode& filters = m->tree(ImportExportModel::Destination)["Logs"]["Filters"];
    EXPECT_EQ(filters[1]["Text"].str_value(), "new A");
    ASSERT_TRUE(m->RemoveItem("(NoType)->C", "Filters"));
    EXPECT_EQ(m->Items(ImportExportModel::Destination, "Filters"), (std::vector<std::string>{"(NoType)->A"}));
}

TEST_F(ImportExportTest, TheSavedFileLoadsBack)
{
    auto m = Loaded();
    ASSERT_TRUE(m->CopyItems({"fw9"}, "Equip_List", "Equip_List"));
    const std::string out = dir / "out.gcf";
    ASSERT_TRUE(m->Save(out)) << Texts();
    EXPECT_TRUE(m->saved());
    // Read into a fresh tree, so the checks rest on what is in the file and not on the model's
    // memory.
    GodTree reread("superusers");
    ASSERT_TRUE(god_load(out, reread));
    EXPECT_EQ(reread["environment"]["Equip_List"]["fw9"]["Address"].str_value(), "src-fw9");
    EXPECT_EQ(reread["environment"]["Equip_List"].rights().at("operators"), 1);
}

TEST_F(ImportExportTest, ASaveOntoAFolderIsReportedAndNothingCountsAsSaved)
{
    auto m = Loaded();
    ASSERT_TRUE(m->CopyItems({"fw9"}, "Equip_List", "Equip_List"));
    fs::create_directory(dir / "folder.gcf");
    EXPECT_FALSE(m->Save(dir / "folder.gcf"));
    // The message must name the path; the rest of its wording is left open here.
    EXPECT_NE(LastText().find(dir / "folder.gcf"), std::string::npos) << LastText();
    EXPECT_FALSE(m->saved());
}

// A link (also a dangling one) or a named pipe at the name a person saves to is refused and named;
// what the link points to is as it was, and nothing counts as saved.
TEST_F(ImportExportTest, ASaveOntoALinkOrAPipeIsRefusedAndNamed)
{
    auto m = Loaded();
    ASSERT_TRUE(m->CopyItems({"fw9"}, "Equip_List", "Equip_List"));
    const fs::path victim = dir / "victim.txt";
    std::ofstream(victim) << "keep me\n";
    fs::create_symlink(victim, dir / "link.gcf");
    fs::create_symlink(dir / "nowhere.txt", dir / "dangling.gcf");
    // Opening a pipe for writing blocks until a reader comes, so a Save that opened it before
    // looking at its type would hang here.
    ASSERT_EQ(::mkfifo((dir / "pipe.gcf").c_str(), 0600), 0);
    const std::pair<const char*, const char*> cases[] = {
        {"link.gcf", "a link, which is never followed"},
        {"dangling.gcf", "a link, which is never followed"},
        {"pipe.gcf", "a named pipe, not a regular file"},
    };
    for (const auto& [name, found] : cases) {
        SCOPED_TRACE(name);
        // Emptied so that LastText() can't return the message of the case before.
        prompt.asked.clear();
        EXPECT_FALSE(m->Save(dir / name));
        EXPECT_EQ(LastText(), "Couldn't save \"" + (dir / name) + "\": " + found);
        EXPECT_FALSE(m->saved());
    }
    std::error_code ec;
    EXPECT_EQ(*ReadFileBytes(victim, ec), "keep me\n");
    // The dangling link's target was not created by writing through it.
    EXPECT_FALSE(fs::exists(dir / "nowhere.txt"));
    // The link is still a link; replacing it by renaming a new file over it would also have lost
    // it.
    EXPECT_TRUE(fs::is_symlink(dir / "link.gcf"));
}

TEST_F(ImportExportTest, ASaveOverTheMainFileKeepsItsPreviousCopy)
{
    // The same path Loaded() gives the model as the main configuration; saving there keeps the
    // previous version beside it with the extension .pgcf.
    const std::string main = dir / "cfg/TessaronConfiguration.gcf";
    // The main file starts as the destination without fw9, so fw9 tells the two versions apart:
    // absent from the previous copy, present in the new file.
    fs::copy_file(Destination(), main);
    auto m = Loaded();
    ASSERT_TRUE(m->CopyItems({"fw9"}, "Equip_List", "Equip_List"));
    ASSERT_TRUE(m->Save(main)) << Texts();
    // A successful save over the main file ends with an information message.
    EXPECT_EQ(prompt.asked.back().icon, PromptIcon::Information);
    GodTree previous("superusers");
    ASSERT_TRUE(god_load(dir / "cfg/TessaronConfiguration.pgcf", previous));
    EXPECT_FALSE(previous["environment"]["Equip_List"].has_key("fw9"));
    GodTree now("superusers");
    ASSERT_TRUE(god_load(main, now));
    EXPECT_TRUE(now["environment"]["Equip_List"].has_key("fw9"));
}

TEST_F(ImportExportTest, ANonMapRootIsInvalid)
{
    std::error_code ec;
    // A file that can be parsed but whose root is a single integer, where lists can only be found
    // in a map.
    ASSERT_TRUE(AtomicReplaceFile(dir / "int.gcf", "int( \"__root__\", 0, superusers:2 ) = 4\r\n", ec));
    ImportExportModel m(UsersFile(), {});
    EXPECT_FALSE(m.Load(ImportExportModel::Destination, dir / "int.gcf"));
    EXPECT_EQ(LastText(), "Invalid configuration file.");
    // After the failed load, asking for the lists is still allowed and gives none.
    EXPECT_TRUE(m.ListNames(ImportExportModel::Destination).empty());
}

// A destination written by an earlier installation, whose list denies the administrators
// ("superusers:0"): it is repaired at load, so the copy goes through.
TEST_F(ImportExportTest, AnEarlierFileThatDeniesTheAdministratorsIsRepairedAtLoad)
{
    GodTree dst("superusers");
    dst["environment"]["Equip_List"]["fw1"]["Address"].set_str("old");
    AddEveryTree(dst);
    dst.grant_right_recursive("superusers");
    // Must follow the recursive grant, which would set the level back to 2.
    dst["environment"]["Equip_List"].rights()["superusers"] = 0;
    dst["environment"]["Equip_List"].rights()["operators"] = 1;
    Write(dst, Destination());
    auto m = Loaded();
    // Only the administrators' level is raised, from 0 to 2; the level of "operators" stays at 1.
    EXPECT_EQ(DestEquip(*m).rights(), (GodNode::Rights{{"operators", 1}, {"superusers", 2}}));
    ASSERT_TRUE(m->CopyItems({"fw9"}, "Equip_List", "Equip_List")) << Texts();
    EXPECT_EQ(DestEquip(*m)["fw9"]["Address"].str_value(), "src-fw9");
}

// Each list's names are held to the rule of the editor that makes them.
TEST(ImportedNames, EachListTakesTheNamesItsEditorTakes)
{
    // An empty problem means the name is accepted. A byte that can't be shown appears as # and
    // three octal digits: a newline is #012, and 0xA4, a lone byte that is not valid UTF-8, is
    // #244. The euro sign is valid UTF-8 and appears as itself, though it is refused as well.
    // Lengths are counted in bytes, and the long names for Equip_List and SomeOtherList are one
    // byte over their limits, 128 against 127 and 256 against 255.
    struct Case {
        const char* list;
        std::string name;
        const char* problem;
    } cases[] = {
        {"Equip_List", "fw-1 (office)", ""},
        {"Equip_List", "caf\xC3\xA9", ""},
        {"Equip_List", "../fw", "it holds \"/\", a character names may not hold"},
        {"Equip_List", "a\"b", "it holds \"\"\", a character names may not hold"},
        {"Equip_List", "two\nlines", "it holds \"#012\", a character names may not hold"},
        {"Equip_List", "euro\xE2\x82\xAC", "it holds \"\xE2\x82\xAC\", a character names may not hold"},
        {"Equip_List", "latin\xA4one", "it holds \"#244\", a character names may not hold"},
        {"Equip_List", " fw", "it begins with a blank"},
        {"Equip_List", "a;b", "it holds ',' or ';'"},
        {"Equip_List", "", "an empty name"},
        {"Equip_List", std::string(128, 'x'), "it is longer than 127 bytes"},
        {"Filters", "(NoType)->nginx", ""},
        {"Filters", "FW->pf", ""},
        {"Filters", "nginx", "it is not <alias>-><name>"},
        {"Filters", "(NoType)->" + std::string(65, 'n'), "it is longer than 64 bytes"},
        {"Filters", "F/W->pf", "its alias: it holds \"/\", a character names may not hold"},
        {"alerts", "5xx <errors> @night", ""},
        {"alerts", "a.b", "it holds \".\", a character names may not hold"},
        {"actions", "mail ops=1", ""},
        {"actions", "mail(ops)", "it holds \"(\", a character names may not hold"},
        {"functions", "caf\xE9", ""},
        {"Graph_List", "nginx->Status", ""},
        {"Graph_List", "tab\there", "it holds a control character"},
        {"SomeOtherList", std::string(256, 'y'), "it is longer than 255 bytes"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ImportedNameProblem(c.list, c.name), c.problem) << c.list << " " << c.name.substr(0, 20);
    // The same octal form is used when a name is shown: the escape byte 0x1B becomes #033.
    EXPECT_EQ(ShownItemName("two\nlines\x1b"), "two#012lines#033");
    // A long name is cut to its first 80 bytes, followed by an ellipsis and the full length.
    EXPECT_EQ(ShownItemName(std::string(100, 'z')), std::string(80, 'z') + "\xE2\x80\xA6 (100 bytes)");
}

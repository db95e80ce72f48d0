/*
 * Checks the services catalogue and the edit object behind its dialog. ServicesCatalog loads a
 * file into a tree, ServiceEdit gathers the name, the ports and the description of one service,
 * Apply checks them and changes the tree in memory, and only Save writes the disk. Under
 * "services", the "name" and "port" sections hold links to a service's entry, so several names and
 * ports lead to one service. Several tests therefore read the file again with a second catalogue.
 * Messages go to the ScriptedPrompt, where the tests look them up.
 */
#include "AdminTestSupport.h"

#include "console/admin/ServicesCatalog.h"
#include "common/platform/FileOps.h"

using namespace admintest;

namespace {

class ServicesTest : public ::testing::Test {
protected:
    TempFolder dir;
    ScriptedPrompt prompt;
    // Declared after the prompt it refers to: members are destroyed in reverse order, so the guard
    // goes while the prompt still exists.
    PromptGuard guard{prompt};
    // Only the path: no file exists there until a test or a Save writes one.
    std::string File() const { return dir / "services.gcf"; }

    // Creates alpha (23, 2323, beta).
    void MakeAlpha(ServicesCatalog& c)
    {
        // An empty name starts a new service; the name of an existing one would open that service
        // for change.
        ServiceEdit e(c, "");
        e.name = "alpha";
        e.port = "23";
        e.description = "Remote terminal";
        ASSERT_TRUE(e.AddPort("2323"));
        e.AddName("beta");
        // Added twice on purpose: the name must be kept once, and the read-back test expects a
        // single "beta".
        e.AddName("beta");
        ASSERT_EQ(e.Apply(), ServiceEdit::Field::None);
        ASSERT_TRUE(c.Save());
    }
    // Returns the node a name or port links to, or null when the key is missing or is not a link.
    // The has_key test comes first because [] would create the key.
    GodNode* LinkTarget(ServicesCatalog& c, const char* section, const std::string& key)
    {
        GodNode& s = c.tree()["services"][section];
        if (std::string(section) == "port") {
            // Ports are keyed by number, not by text, so "2323" is looked up as 2323. The key must
            // start with digits, or stoi throws.
            const int n = std::stoi(key);
            return s.has_key(n) && s[n].is_link() ? s[n].target() : nullptr;
        }
        return s.has_key(key) && s[key].is_link() ? s[key].target() : nullptr;
    }
};

} // namespace

TEST_F(ServicesTest, NewServiceWithOtherNamesAndPortsReadsBackFromTheFile)
{
    ServicesCatalog c(File());
    EXPECT_FALSE(c.Load());  // no file yet: an empty catalogue
    MakeAlpha(c);
    ServicesCatalog again(File());
    ASSERT_TRUE(again.Load());
    GodNode* entry = again.Entry("alpha");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ((*entry)["name"].str_value(), "alpha");
    EXPECT_EQ((*entry)["port"].str_value(), "23");
    EXPECT_EQ((*entry)["desc"].str_value(), "Remote terminal");
    // The main name and port have links just like the additional ones. Comparing node addresses
    // shows that all of them reach the same entry, not equal copies.
    for (const char* n : {"alpha", "beta"})
        EXPECT_EQ(LinkTarget(again, "name", n), entry) << n;
    for (const char* p : {"23", "2323"})
        EXPECT_EQ(LinkTarget(again, "port", p), entry) << p;
    ServiceEdit e(again, "alpha");
    // The edit leaves the main name and port out of these lists, so "alpha" and "23" do not appear
    // twice.
    EXPECT_EQ(e.otherNames, std::vector<std::string>{"beta"});
    EXPECT_EQ(e.otherPorts, std::vector<std::string>{"2323"});
    EXPECT_EQ(e.port, "23");
    const auto rows = again.Rows();
    // Two names and two ports still make one row, because rows follow services and not links.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].description, "Remote terminal");
}

TEST_F(ServicesTest, DeletingAServiceTakesItsNamesAndPorts)
{
    ServicesCatalog c(File());
    MakeAlpha(c);
    // Changes the tree in memory only; the Save that follows is what takes the service out of the
    // file.
    c.Remove("alpha");
    ASSERT_TRUE(c.Save());
    ServicesCatalog again(File());
    again.Load();
    EXPECT_TRUE(again.Rows().empty());
    EXPECT_EQ(LinkTarget(again, "name", "beta"), nullptr);
    EXPECT_EQ(LinkTarget(again, "port", "2323"), nullptr);
}

TEST(ServicesPortCheck, Cases)
{
    // An empty text is accepted and means 0. 65535 is the last valid port and 65536 is refused, as
    // are a sign, a leading blank, a trailing letter and a number too long for 64 bits.
    struct Case {
        const char* text;
        bool ok;
        int value;
    } cases[] = {{"0", true, 0}, {"", true, 0}, {"65535", true, 65535}, {"65536", false, 0},
                 {"23a", false, 0}, {"-1", false, 0}, {" 23", false, 0}, {"99999999999999999999", false, 0}};
    for (const Case& c : cases) {
        // Starts from a number that is no port, so an accepted text that failed to set the value
        // would show up. After a refusal the value is not checked.
        int value = -7;
        EXPECT_EQ(IsValidPortText(c.text, &value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

TEST_F(ServicesTest, OkRefusesWithTheFieldAtFault)
{
    ServicesCatalog c(File());
    MakeAlpha(c);
    // Each case has one fault: no name, a name taken by "alpha", then a free name with a bad port.
    // The field tells the dialog where the fault lies.
    struct Case {
        const char* name;
        const char* port;
        ServiceEdit::Field field;
        const char* message;
    } cases[] = {
        {"", "1", ServiceEdit::Field::Name, "Please enter a service name"},
        {"alpha", "1", ServiceEdit::Field::Name, "Service \"alpha\" already exists, please choose another name"},
        {"gamma", "7x", ServiceEdit::Field::Port,
         "The port \"7x\" is not a good port number, please choose another one\nPort must be a number between 0 and 65535"},
    };
    for (const Case& k : cases) {
        ServiceEdit e(c, "");
        e.name = k.name;
        e.port = k.port;
        EXPECT_EQ(e.Apply(), k.field) << k.name;
        EXPECT_EQ(prompt.asked.back().text, k.message);
    }
    // A refused Apply must leave the tree as it was, so only "alpha" is listed.
    EXPECT_EQ(c.Rows().size(), 1u);
    ServiceEdit e(c, "");
    // A port above 65535 is turned down as soon as it is added, without waiting for Apply.
    EXPECT_FALSE(e.AddPort("70000"));
    EXPECT_TRUE(e.otherPorts.empty());
}

TEST_F(ServicesTest, DeleteInTheDialogTakesEffectAtOkOnly)
{
    ServicesCatalog c(File());
    MakeAlpha(c);
    {
        // The edit works on its own lists, so leaving this block without Apply drops the removals.
        ServiceEdit e(c, "alpha");
        e.RemoveName("beta");
        e.RemovePort("2323");
        // Cancel: nothing changed
    }
    EXPECT_NE(LinkTarget(c, "name", "beta"), nullptr);
    EXPECT_NE(LinkTarget(c, "port", "2323"), nullptr);
    // Opened afresh from the catalogue, where the name and port are still present, so both have to
    // be removed again.
    ServiceEdit e(c, "alpha");
    e.RemoveName("beta");
    e.RemovePort("2323");
    ASSERT_EQ(e.Apply(), ServiceEdit::Field::None);
    EXPECT_EQ(LinkTarget(c, "name", "beta"), nullptr);
    EXPECT_EQ(LinkTarget(c, "port", "2323"), nullptr);
    // Removing the other names must not take the main name's link with them.
    EXPECT_NE(LinkTarget(c, "name", "alpha"), nullptr);
}

TEST_F(ServicesTest, ANameOrPortOfAnotherServiceMovesAndARenamedServiceMoves)
{
    ServicesCatalog c(File());
    MakeAlpha(c);
    // A name or port links to one service at a time, so Apply moves the link: "2323" and "beta"
    // leave alpha for gamma without a refusal.
    ServiceEdit g(c, "");
    g.name = "gamma";
    g.port = "2323";  // alpha's other port
    g.AddName("beta");
    ASSERT_EQ(g.Apply(), ServiceEdit::Field::None);
    EXPECT_EQ(LinkTarget(c, "port", "2323"), c.Entry("gamma"));
    EXPECT_EQ(LinkTarget(c, "name", "beta"), c.Entry("gamma"));
    // The other names are found through the links, so alpha's edit no longer offers "beta".
    EXPECT_TRUE(ServiceEdit(c, "alpha").otherNames.empty());

    ServiceEdit r(c, "gamma");
    // A new name in the edit of an existing service renames it. The old name's link is dropped
    // rather than kept as an additional name, and the remaining links follow to the new entry.
    r.name = "delta";
    ASSERT_EQ(r.Apply(), ServiceEdit::Field::None);
    EXPECT_FALSE(c.HasService("gamma"));
    EXPECT_EQ(LinkTarget(c, "name", "gamma"), nullptr);
    EXPECT_EQ(LinkTarget(c, "name", "beta"), c.Entry("delta"));
    EXPECT_EQ(LinkTarget(c, "port", "2323"), c.Entry("delta"));
}

TEST_F(ServicesTest, AFailedWriteNamesThePath)
{
    // A directory under the file's name makes both reading and writing fail.
    fs::create_directory(File());
    ServicesCatalog c(File());
    EXPECT_FALSE(c.Load());
    ServiceEdit e(c, "");
    e.name = "x";
    e.port = "1";
    // Succeeds all the same, because Apply works in memory; the failure shows only at Save.
    ASSERT_EQ(e.Apply(), ServiceEdit::Field::None);
    EXPECT_FALSE(c.Save());
    EXPECT_NE(prompt.asked.back().text.find(File()), std::string::npos);
}

TEST_F(ServicesTest, AnUnreadableFileIsKeptWhenTheFirstSaveReplacesIt)
{
    std::error_code ec;
    ASSERT_TRUE(AtomicReplaceFile(File(), "smp( \"__root__\" {{ broken", ec));
    ServicesCatalog c(File());
    // Returns false as for a missing file, but here there is content to keep, and Save has to put
    // it aside first.
    EXPECT_FALSE(c.Load());
    EXPECT_TRUE(c.Rows().empty());
    ServiceEdit e(c, "");
    e.name = "ssh";
    e.port = "22";
    ASSERT_EQ(e.Apply(), ServiceEdit::Field::None);
    ASSERT_TRUE(c.Save());
    // The kept copy has to match the broken content byte for byte.
    EXPECT_EQ(ReadFileBytes(File() + ".damaged", ec).value_or(""), "smp( \"__root__\" {{ broken");
    ServicesCatalog again(File());
    ASSERT_TRUE(again.Load());
    EXPECT_TRUE(again.HasService("ssh"));
}

// The catalogue is written only for a profile with Modify on the tree admin, as the options: a
// profile that may only view writes nothing, and the change it made in memory goes with the
// refusal, so the list shows the file as it is.
TEST_F(ServicesTest, OnlyAProfileThatMayChangeTheAdminTreeWritesTheCatalogue)
{
    ServicesCatalog c(File());
    c.Load();
    MakeAlpha(c);  // as "superusers"
    const auto bytes = [this] {
        std::error_code ec;
        return ReadFileBytes(File(), ec).value_or("");
    };
    const std::string before = bytes();
    // Puts the shared tree and its profile back even when an ASSERT returns early, so the next
    // test does not run as "viewers".
    struct Restore {
        ~Restore()
        {
            g_god.clear();
            g_god.set_user("superusers");
        }
    } restore;
    g_god.clear();
    // Both profiles get 2 on the root and 1 on "admin"; then only "admins" is raised to 2 there.
    // The one difference is the level on "admin", so a high level on the root is shown not to be
    // enough.
    for (const char* profile : {"viewers", "admins"}) {
        g_god.set_right(profile, 2);
        g_god["admin"].set_right(profile, 1);
    }
    g_god["admin"].set_right("admins", 2);

    g_god.set_user("viewers");
    EXPECT_EQ(ServicesCatalog::ChangeRefusal(), "Your profile \"viewers\" does not allow changes to the services.");
    EXPECT_EQ(ServicesCatalog::ChangeRefusal("alpha"),
              "Your profile \"viewers\" does not allow changes to the service \"alpha\".");
    ServiceEdit added(c, "");
    added.name = "svcop1";
    added.port = "22777";
    // Apply and Remove do not ask for rights. The refusal comes from Save, which then has both an
    // added and a removed service to take back.
    ASSERT_EQ(added.Apply(), ServiceEdit::Field::None);
    c.Remove("alpha");
    std::string refusal;
    // With a string passed in, the refusal is returned there and no message is shown, as the empty
    // prompt confirms.
    EXPECT_FALSE(c.Save(&refusal));
    EXPECT_EQ(refusal, "Your profile \"viewers\" does not allow changes to the services.");
    EXPECT_TRUE(prompt.asked.empty());
    EXPECT_EQ(bytes(), before);
    EXPECT_FALSE(c.HasService("svcop1"));
    EXPECT_TRUE(c.HasService("alpha"));

    g_god.set_user("admins");
    EXPECT_EQ(ServicesCatalog::ChangeRefusal("alpha"), "");
    // The service has to be entered again, since the refused Save dropped it from memory.
    ServiceEdit again(c, "");
    again.name = "svcop1";
    again.port = "22777";
    ASSERT_EQ(again.Apply(), ServiceEdit::Field::None);
    ASSERT_TRUE(c.Save());
    ServicesCatalog reread(File());
    ASSERT_TRUE(reread.Load());
    EXPECT_TRUE(reread.HasService("svcop1"));
}

// Two consoles on one installation, each with System > Services open, add services in turn: each
// save keeps the file as the other left it ("<file>.changed") and the services the other added,
// and says so; no service is dropped.
TEST_F(ServicesTest, TwoConsolesAddingServicesInTurnKeepEachOthers)
{
    std::error_code ec;
    ServicesCatalog one(File());
    one.Load();
    MakeAlpha(one);
    // Loaded once alpha is on disk, so both catalogues start from the same content and drift apart
    // only through the saves below.
    ServicesCatalog two(File());
    ASSERT_TRUE(two.Load());
    // Its return type is void, as ASSERT needs; a failed ASSERT leaves only the lambda, not the
    // test.
    auto add = [](ServicesCatalog& c, const char* name, const char* port) {
        ServiceEdit e(c, "");
        e.name = name;
        e.port = port;
        ASSERT_EQ(e.Apply(), ServiceEdit::Field::None);
        ASSERT_TRUE(c.Save());
    };
    add(two, "gamma", "70");  // the second console's, while the first one's view is open
    // The content that "one" has not seen yet; its next save must put exactly these bytes aside.
    const std::string afterTwo = ReadFileBytes(File(), ec).value_or("");
    prompt.asked.clear();
    add(one, "delta", "80");
    ASSERT_EQ(prompt.asked.size(), 1u);
    const std::string said = prompt.asked[0].text;
    EXPECT_NE(said.find("was changed on disk since the console read or wrote it: what it held is kept as \"" +
                        File() + ".changed\""),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("The services added there (\"gamma\") are kept in it."), std::string::npos) << said;
    // Compared before the next add, whose save finds the file changed once more.
    EXPECT_EQ(ReadFileBytes(File() + ".changed", ec).value_or(""), afterTwo);
    // Now "two" is the one behind: it has not seen "delta", and its save must keep it.
    add(two, "epsilon", "90");
    ServicesCatalog read(File());
    ASSERT_TRUE(read.Load());
    for (const char* name : {"alpha", "gamma", "delta", "epsilon"})
        EXPECT_TRUE(read.HasService(name)) << name;
    // A service kept keeps its names and ports.
    EXPECT_EQ(LinkTarget(read, "port", "70"), read.Entry("gamma"));
    EXPECT_EQ(LinkTarget(read, "name", "gamma"), read.Entry("gamma"));
    EXPECT_EQ(LinkTarget(read, "port", "2323"), read.Entry("alpha"));
}

// A services file cut while the view is open is kept as "<file>.damaged" before the next save
// writes the catalogue in its place, and said.
TEST_F(ServicesTest, AFileCutWhileTheViewIsOpenIsKeptBeforeItIsWrittenOver)
{
    std::error_code ec;
    ServicesCatalog c(File());
    c.Load();
    MakeAlpha(c);
    const std::string whole = ReadFileBytes(File(), ec).value_or("");
    // Half of the bytes leaves a tree that breaks off in the middle.
    const std::string cut = whole.substr(0, whole.size() / 2);
    // Changes the file behind the catalogue's back: "c" still holds alpha in memory, which is why
    // the next save can write it out whole again.
    ASSERT_TRUE(AtomicReplaceFile(File(), cut, ec));
    prompt.asked.clear();
    ServiceEdit e(c, "");
    e.name = "ssh";
    e.port = "22";
    ASSERT_EQ(e.Apply(), ServiceEdit::Field::None);
    ASSERT_TRUE(c.Save());
    EXPECT_EQ(ReadFileBytes(File() + ".damaged", ec).value_or(""), cut);
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_NE(prompt.asked[0].text.find("It is kept as \"" + File() + ".damaged\""), std::string::npos)
        << prompt.asked[0].text;
    ServicesCatalog again(File());
    ASSERT_TRUE(again.Load());
    EXPECT_TRUE(again.HasService("alpha"));
    EXPECT_TRUE(again.HasService("ssh"));
}

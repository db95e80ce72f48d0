// Global options, services, the intro page and the Import/Export dialog, offscreen.
#include "AdminUiTestSupport.h"

#include "common/config/ConfigSet.h"
#include "common/platform/FileOps.h"
#include "console/admin/ui/CImportExportDlg.h"
#include "console/admin/ui/CServices.h"
#include "console/admin/ui/CSysConfigView.h"
#include "console/admin/ui/CSysView.h"
#include "console/admin/ui/AdminUi.h"
#include "console/frame/ui/ConfigArchive.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTextBrowser>

using namespace admintest;

namespace {

// Drives the administration views and the Import/Export dialog offscreen, with queued answers
// standing in for a person. A callback pushed on `dialogs` fills in and closes a modal dialog,
// `prompt.answers` replies to questions, and `files` supplies the paths that file choosers return,
// so the queues have to be filled before the call that uses them. Results are read back from the
// widgets, from `prompt.asked`, and from configuration files loaded again from disk. The
// Import/Export tests share a fixture that writes a source and a destination configuration before
// the dialog is built.
QStringList Column(QTableWidget* list, int column)
{
    QStringList out;
    // Each row needs an item in the column asked for: item() returns null for a cell that was not
    // set, and the text is read without a check.
    for (int r = 0; r < list->rowCount(); ++r)
        out << list->item(r, column)->text();
    return out;
}

// Gives the texts in row order, so comparing the result with a list checks the sorting as well as
// the contents.
QStringList Items(QListWidget* list)
{
    QStringList out;
    for (int r = 0; r < list->count(); ++r)
        out << list->item(r)->text();
    return out;
}

} // namespace

TEST_F(AdminUiFixture, GlobalOptionsAreEditedByTheirKind)
{
    CSysConfigView view;
    view.OnInitialUpdate();
    view.OnUpdate();
    QTableWidget* list = view.List();
    EXPECT_EQ(Column(list, 0), (QStringList{"CollectorPort", "MailServer"}));
    EXPECT_EQ(list->item(0, 1)->text(), "4242");
    // No row is selected yet, so the edit ends in a message; no dialog callback is queued for it.
    view.EditOption();
    EXPECT_EQ(LastText(), "No selected item");
    list->selectRow(0);
    dialogs.push_back([](QDialog& d) {
        auto& dlg = static_cast<COptionValueDlg&>(d);
        EXPECT_EQ(dlg.windowTitle(), "Option Edit");
        EXPECT_EQ(dlg.NameEdit()->text(), "CollectorPort");
        EXPECT_EQ(dlg.ValueEdit()->text(), "4242");
        // The option holds an integer, so the text is converted when OK is pressed: "4300x" is
        // stored as 4300 and the trailing letter is dropped. The table then shows the stored
        // value, not what was typed.
        dlg.ValueEdit()->setText(QStringLiteral("4300x"));
        dlg.OnOK();
        return dlg.result();
    });
    // The routed command opens the same option dialog as EditOption(), so it consumes the callback
    // queued just above.
    view.OnRoutedCommand(32843, {});
    EXPECT_EQ(g_god["admin"]["CollectorPort"].int_value(), 4300);
    EXPECT_EQ(list->item(0, 1)->text(), "4300");
    // Cancel still refreshes from the configuration.
    g_god["admin"]["MailServer"].set_str("changed elsewhere");
    // The tree was changed behind the view's back, so the cell still has its old text here. Only a
    // refresh after the rejected dialog can bring in the new one.
    list->selectRow(1);
    dialogs.push_back([](QDialog&) { return int(QDialog::Rejected); });
    view.EditOption();
    EXPECT_EQ(list->item(1, 1)->text(), "changed elsewhere");
    // Emits the header's signal directly in place of a mouse click. The rows start in ascending
    // order of name, so this click on the name column reverses them.
    list->horizontalHeader()->sectionClicked(0);
    EXPECT_EQ(Column(list, 0), (QStringList{"MailServer", "CollectorPort"}));
}

TEST_F(AdminUiFixture, ServicesAreCreatedListedByPortAndDeleted)
{
    CServices view;
    view.OnInitialUpdate();
    EXPECT_EQ(view.List()->rowCount(), 0);
    // Queues the answer first and sends the command second, because the dialog runs inside
    // DoCommand(). The callback is stored until then, so it holds its own copies of the name and
    // the port.
    auto create = [this, &view](QString name, QString port) {
        dialogs.push_back([name, port](QDialog& d) {
            auto& dlg = static_cast<CServiceDlg&>(d);
            EXPECT_EQ(dlg.windowTitle(), "Service New");
            dlg.NameEdit()->setText(name);
            dlg.PortEdit()->setText(port);
            dlg.OnOK();
            return dlg.result();
        });
        view.DoCommand(10177);
    };
    create(QStringLiteral("web"), QStringLiteral("999"));
    create(QStringLiteral("admin"), QStringLiteral("1000"));
    dialogs.push_back([](QDialog& d) {
        auto& dlg = static_cast<CServiceDlg&>(d);
        dlg.NameEdit()->setText(QStringLiteral("mail"));
        dlg.PortEdit()->setText(QStringLiteral("25"));
        // 65536 is one above the largest TCP or UDP port, 65535, so the list must stay empty. The
        // valid 587 that follows shows that the same field still works after the refusal.
        dlg.OtherPortEdit()->setText(QStringLiteral("65536"));
        dlg.OnAddPort();
        EXPECT_EQ(dlg.OtherPorts()->count(), 0);
        dlg.OtherPortEdit()->setText(QStringLiteral("587"));
        dlg.OnAddPort();
        dlg.OtherNameEdit()->setText(QStringLiteral("smtp"));
        dlg.OnAddName();
        // The second call must not add a second "smtp" row.
        dlg.OnAddName();
        EXPECT_EQ(Items(dlg.OtherNames()), QStringList{"smtp"});
        dlg.OnOK();
        return dlg.result();
    });
    view.DoCommand(10177);
    // Ports sort as numbers, highest first: 1000, 999, 25. Sorted as text in the same direction
    // they would read 999, 25, 1000, so this order tells the two apart.
    EXPECT_EQ(Column(view.List(), 1), (QStringList{"1000", "999", "25"}));

    // Edit lists the other names and ports, not the service's own.
    view.List()->selectRow(2);
    dialogs.push_back([](QDialog& d) {
        auto& dlg = static_cast<CServiceDlg&>(d);
        EXPECT_EQ(dlg.windowTitle(), "Service Edit");
        EXPECT_EQ(Items(dlg.OtherNames()), QStringList{"smtp"});
        EXPECT_EQ(Items(dlg.OtherPorts()), QStringList{"587"});
        // Closing with Rejected leaves the service unchanged, so the catalogue read next still
        // holds what the three creations stored.
        return int(QDialog::Rejected);
    });
    view.DoCommand(10178);

    // A second catalogue object reads the file from disk, which shows that creating a service
    // writes it out without a separate save.
    ServicesCatalog reread(dir / "cfg/services.gcf");
    ASSERT_TRUE(reread.Load());
    EXPECT_EQ(reread.Rows().size(), 3u);

    // Row 0 is "admin", since its port 1000 puts it at the top; the question checked below must
    // name that service.
    view.List()->selectRow(0);
    prompt.answers = {PROMPT_YES};
    view.DoCommand(10179);
    EXPECT_EQ(prompt.asked.back().caption, "Confirm Service Delete");
    EXPECT_EQ(prompt.asked.back().text, "Are you sure you want to delete the service \"admin\" ?");
    EXPECT_EQ(Column(view.List(), 0), (QStringList{"web", "mail"}));
    // The deletion may leave a row selected, so the selection is cleared to reach the edit
    // command's message for no selection.
    view.List()->clearSelection();
    view.DoCommand(10178);
    EXPECT_EQ(LastText(), "No selected item");
}

TEST_F(AdminUiFixture, SystemIntroShowsItsPage)
{
    fs::create_directories(dir / "html");
    fs::copy_file(fs::path(TESS_SOURCE_DIR) / "console/res/html/sysintro.htm", dir / "html/sysintro.htm");
    // The view finds its page below the installation path, so the page is copied and the path set
    // before the view exists.
    app.InstallPath = dir.path();
    CSysView view;
    view.OnInitialUpdate();
    EXPECT_TRUE(view.PagePath().endsWith("html/sysintro.htm"));
    // Looks at the rendered text as well as the path, because a correct path alone would not show
    // that the browser loaded the page.
    EXPECT_TRUE(view.Browser()->toPlainText().contains("Services"));
}

namespace {

// Gives the dialog two configurations that overlap in part: the source has fw1, fw2 and fw9, the
// destination fw1 and fw2. Copying everything therefore meets two entries that exist already and
// one that is new. The fixture also replaces the file chooser for the length of a test.
class ImportExportDlgTest : public AdminUiFixture {
protected:
    void SetUp() override
    {
        AdminUiFixture::SetUp();
        GodTree src("superusers");
        // The prefix in the address, "src-" here and "old-" in the destination, tells which file
        // an entry came from when both hold the same name.
        for (const char* n : {"fw1", "fw2", "fw9"})
            src["environment"]["Equip_List"][n]["Address"].set_str(std::string("src-") + n);
        src["environment"]["Gateway_List"]["gw"]["Address"].set_str("g");
        AddEveryTree(src);   // whole configurations, as every main file is
        // Rights are granted last, so that the recursion meets the trees and entries added above.
        src.grant_right_recursive("superusers");
        ASSERT_TRUE(WriteConfigTreeFile(src, dir / "source.gcf"));
        GodTree dst("superusers");
        for (const char* n : {"fw1", "fw2"})
            dst["environment"]["Equip_List"][n]["Address"].set_str(std::string("old-") + n);
        AddEveryTree(dst);
        dst.grant_right_recursive("superusers");
        ASSERT_TRUE(WriteConfigTreeFile(dst, dir / "cfg/TessaronConfiguration.gcf"));
        // Records the request and then hands out the next queued path. An empty queue returns no
        // value, which stands for a cancelled chooser. The hook that was installed before is kept,
        // because this one captures the fixture and must not outlive it.
        previousFiles = InstallFileDialogHook([this](const FileDialogRequest& r) -> std::optional<QString> {
            requests.push_back(r);
            if (files.empty())
                return std::nullopt;
            QString next = files.front();
            files.pop_front();
            return next;
        });
    }
    // Undoes SetUp() in reverse: the hook goes back first, while the fixture it refers to is still
    // whole.
    void TearDown() override
    {
        InstallFileDialogHook(previousFiles);
        AdminUiFixture::TearDown();
    }
    // Paths for the coming file choosers, taken from the front, one for each request.
    std::deque<QString> files;
    // The requests seen so far, kept so that a test can check the name and folder the dialog
    // proposed.
    std::vector<FileDialogRequest> requests;
    FileDialogHook previousFiles;
};

} // namespace

TEST_F(ImportExportDlgTest, CopyAnEntryAndSaveIt)
{
    CImportExportDlg dlg(nullptr);
    // The main file is offered, not loaded.
    ASSERT_EQ(dlg.DestinationFileBox()->count(), 1);
    EXPECT_EQ(dlg.DestinationFileBox()->itemText(0), "TessaronConfiguration.gcf");
    EXPECT_EQ(dlg.DestinationListBox()->count(), 0);
    EXPECT_FALSE(dlg.AddButton()->isEnabled());

    files = {QString::fromStdString(dir / "source.gcf")};
    dlg.OnBrowseSource();
    EXPECT_EQ(dlg.SourceFileBox()->currentText(), "source.gcf");
    EXPECT_EQ(Items(dlg.SourceItems()), (QStringList{"fw1", "fw2", "fw9"}));
    EXPECT_EQ(dlg.SourceLabel()->text(), "# Available Items: 3");
    // A loaded source is not enough; the button waits for a destination as well.
    EXPECT_FALSE(dlg.AddButton()->isEnabled());

    // Setting the index from code does not emit activated(), the signal Qt sends for a choice made
    // by the user, so the next line emits it to make the dialog load the file.
    dlg.DestinationFileBox()->setCurrentIndex(0);
    dlg.DestinationFileBox()->activated(0);
    EXPECT_EQ(Items(dlg.DestinationItems()), (QStringList{"fw1", "fw2"}));
    EXPECT_TRUE(dlg.AddButton()->isEnabled());
    dlg.SourceListBox()->setCurrentText(QStringLiteral("Gateway_List"));
    dlg.SourceListBox()->activated(dlg.SourceListBox()->currentIndex());
    // The fixture put a Gateway_List in the source only, so there is no matching pair of lists to
    // copy between. Going back to Equip_List restores the pair and the button.
    EXPECT_FALSE(dlg.AddButton()->isEnabled());
    dlg.SourceListBox()->setCurrentText(QStringLiteral("Equip_List"));
    dlg.SourceListBox()->activated(dlg.SourceListBox()->currentIndex());
    EXPECT_TRUE(dlg.AddButton()->isEnabled());

    prompt.answers = {1};  // Yes to All
    dlg.OnAddAll();
    // Both fw1 and fw2 exist in the destination, yet one question is enough: "Yes to All" given
    // for the first also covers the second, and fw9 is new and needs none.
    EXPECT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(Items(dlg.DestinationItems()), (QStringList{"fw1", "fw2", "fw9"}));

    // Several selected entries go, whatever their positions.
    dlg.DestinationItems()->item(0)->setSelected(true);
    dlg.DestinationItems()->item(2)->setSelected(true);
    dlg.OnRemove();
    EXPECT_EQ(Items(dlg.DestinationItems()), QStringList{"fw2"});
    dlg.OnAdd();  // nothing selected on the source side: nothing copied
    EXPECT_EQ(Items(dlg.DestinationItems()), QStringList{"fw2"});
    // Position 2 in the source is fw9, one of the two entries just removed from the destination,
    // so it is copied again without a question.
    dlg.SourceItems()->item(2)->setSelected(true);
    dlg.OnAdd();
    EXPECT_EQ(Items(dlg.DestinationItems()), (QStringList{"fw2", "fw9"}));

    // OK with unsaved changes asks; Cancel keeps the dialog.
    prompt.answers = {PROMPT_CANCEL};
    dlg.OnOK();
    EXPECT_EQ(prompt.asked.back().text, "New configuration has not been saved. Do you want to save it now?");
    // QDialog's result is 0, the value of Rejected, until the dialog is finished, so this shows
    // that OK did not go on to accept it.
    EXPECT_EQ(dlg.result(), QDialog::Rejected);

    const std::string out = dir / "cfg/arc/exported.gcf";
    files = {QString::fromStdString(out)};
    prompt.answers = {PROMPT_YES};
    dlg.OnOK();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // The chooser is offered the destination's own name even though the test then saves under
    // another one.
    EXPECT_EQ(requests.back().fileName, "TessaronConfiguration.gcf");
    GodTree reread("superusers");
    ASSERT_TRUE(god_load(out, reread));
    // The address proves that the contents of the entry were copied along with its name.
    EXPECT_EQ(reread["environment"]["Equip_List"]["fw9"]["Address"].str_value(), "src-fw9");
}

// A source file holding log formats whose names the filter editor refuses (a path, a quote, an
// embedded line feed, 100,000 characters) beside good ones: the source list shows each on one
// line; Add All copies the good ones only and one message lists the others with the reason;
// the question before an overwrite names the entries it would replace; the saved file holds
// none of the refused names.
TEST_F(ImportExportDlgTest, NamesTheEditorsRefuseAreNotImportedAndTheOverwriteNamesItsItems)
{
    // The prefix is 10 characters long, so the name has 100,010 bytes, the size quoted in the
    // message checked below.
    const std::string longName = "(NoType)->" + std::string(100000, 'x');
    const std::vector<std::string> refused = {"(NoType)->../etc", "(NoType)->a\"b", "(NoType)->two\nlines",
                                              longName};
    {
        GodTree src("superusers");
        // Filters is a sequence whose elements carry a "Name" child, unlike Equip_List, where the
        // name is the key. Names that could make awkward keys can therefore be stored as plain
        // values.
        GodNode& filters = src["Logs"]["Filters"];
        for (const std::string& name : std::vector<std::string>{"(NoType)->good", "(NoType)->fresh"})
            filters.push_back()["Name"].set_str(name);
        for (const std::string& name : refused)
            filters.push_back()["Name"].set_str(name);
        AddEveryTree(src);
        src.grant_right_recursive("superusers");
        ASSERT_TRUE(WriteConfigTreeFile(src, dir / "source.gcf"));
        GodTree dst("superusers");
        // Of the two acceptable names only "good" exists here, so the overwrite question has
        // exactly one entry to name.
        dst["Logs"]["Filters"].push_back()["Name"].set_str("(NoType)->good");
        dst["environment"]["Equip_List"]["fw1"]["Address"].set_str("old");
        AddEveryTree(dst);
        dst.grant_right_recursive("superusers");
        ASSERT_TRUE(WriteConfigTreeFile(dst, dir / "cfg/TessaronConfiguration.gcf"));
    }
    CImportExportDlg dlg(nullptr);
    dlg.show();
    // The buttons of both sides are labelled "Browse"; the first one found belongs to the source,
    // and the loop keeps that one.
    QPushButton* browseSource = nullptr;
    for (QPushButton* b : dlg.findChildren<QPushButton*>())
        if (b->text() == "Browse" && !browseSource)
            browseSource = b;
    ASSERT_TRUE(browseSource);
    files = {QString::fromStdString(dir / "source.gcf")};
    QTest::mouseClick(browseSource, Qt::LeftButton);
    dlg.DestinationFileBox()->setCurrentIndex(0);
    dlg.DestinationFileBox()->activated(0);
    dlg.SourceListBox()->setCurrentText(QStringLiteral("Filters"));
    dlg.SourceListBox()->activated(dlg.SourceListBox()->currentIndex());
    // Choosing a list on the source side moved the destination to the list of the same name,
    // without which Add All would have no target.
    ASSERT_EQ(dlg.DestinationListBox()->currentText(), "Filters");
    ASSERT_TRUE(dlg.AddAllButton()->isEnabled());
    // One line a row, whatever the name holds.
    ASSERT_EQ(dlg.SourceItems()->count(), 6);
    for (const QString& row : Items(dlg.SourceItems())) {
        EXPECT_FALSE(row.contains('\n')) << row.toStdString();
        EXPECT_LE(row.size(), 120) << row.left(40).toStdString();
    }
    // The line feed is shown as "#" and its value in three octal digits: byte 10 is 012.
    EXPECT_TRUE(Items(dlg.SourceItems()).contains("(NoType)->two#012lines"));

    prompt.answers = {0};   // Yes: overwrite "(NoType)->good"
    QTest::mouseClick(dlg.AddAllButton(), Qt::LeftButton);
    // Two prompts in a fixed order: first the notice about the refused names, then the question
    // about overwriting. The refused names are sorted out before the question is put, so they do
    // not appear in it.
    ASSERT_EQ(prompt.asked.size(), 2u);
    const std::string& message = prompt.asked[0].text;
    // rfind() with position 0 can match only at the start, so this tests how the message begins.
    EXPECT_EQ(message.rfind("4 items were not imported: the names are not accepted in Filters.", 0), 0u) << message;
    // The last text starts in the middle of an entry: the long name is shortened on display and
    // followed by its full size, so only that tail is compared.
    for (const char* shown : {"(NoType)->../etc (it holds \"/\", a character names may not hold)",
                              "(NoType)->a\"b (it holds \"\"\", a character names may not hold)",
                              "(NoType)->two#012lines (it holds \"#012\", a character names may not hold)",
                              " (100010 bytes) (it is longer than 64 bytes)"})
        EXPECT_NE(message.find(shown), std::string::npos) << shown << "\n" << message.substr(0, 400);
    EXPECT_EQ(prompt.asked[1].text, "Overwrite the existing configuration items ?\n\nAlready in Filters:\n(NoType)->good");
    EXPECT_EQ(Items(dlg.DestinationItems()), (QStringList{"(NoType)->fresh", "(NoType)->good"}));   // sorted

    const std::string out = dir / "cfg/arc/imported.gcf";
    files = {QString::fromStdString(out)};
    dlg.Save();
    GodTree reread("superusers");
    ASSERT_TRUE(god_load(out, reread));
    std::vector<std::string> names;
    for (const auto& element : *reread["Logs"]["Filters"].vec_list())
        names.push_back(element->find_child("Name")->str_value());
    // The file keeps the order of the sequence: "good" was replaced in its place and "fresh" was
    // appended. The list box showed them the other way round because it sorts its rows.
    EXPECT_EQ(names, (std::vector<std::string>{"(NoType)->good", "(NoType)->fresh"}));
}

TEST_F(ImportExportDlgTest, TheAccountsFileIsRefusedAndTheCommandNeedsASuperuser)
{
    CImportExportDlg dlg(nullptr);
    // The link has a harmless name but leads to the accounts file, so a check of the chosen name
    // alone would let it through. The refusal still quotes the path that was picked.
    fs::create_symlink(UsersFile(), dir / "accounts.gcf");
    files = {QString::fromStdString(dir / "accounts.gcf")};
    dlg.OnBrowseSource();
    EXPECT_EQ(LastText(), AccountsFileRefusal(dir / "accounts.gcf"));
    // The refused file must not remain as a choice in the box either.
    EXPECT_EQ(dlg.SourceFileBox()->count(), 0);
    EXPECT_EQ(dlg.SourceItems()->count(), 0);
}

// Browse clicked on each side, given another file of an installation after a whole configuration
// was loaded there: one tree's own file (as tsr_equip.gcf holds it) and the fields list. Each is
// refused naming the file and what it holds, and the side keeps its file, its lists and its items;
// the destination's Save still offers the file it holds.
TEST_F(ImportExportDlgTest, AFileThatIsNotAWholeConfigurationLeavesTheSideAsItWas)
{
    {
        GodTree whole("superusers");
        whole["environment"]["Equip_List"]["fw7"]["Address"].set_str("7");
        AddEveryTree(whole);
        whole.grant_right_recursive("superusers");
        // Writes the subtree alone, so the root of this file holds the lists of "environment"
        // directly and not a set of trees.
        ASSERT_TRUE(WriteConfigTreeFile(whole["environment"], dir / "tsr_equip.gcf"));
        GodTree fields("superusers");
        fields["Field_List"]["Date"]["ID"].set_int(1);
        fields.grant_right_recursive("superusers");
        ASSERT_TRUE(WriteConfigTreeFile(fields, dir / "Fields.gcf"));
    }
    CImportExportDlg dlg(nullptr);
    dlg.show();
    // Collected in the order the dialog's children are found: index 0 is the source's button and
    // index 1 the destination's, as the loads below confirm.
    std::vector<QPushButton*> browse;
    for (QPushButton* b : dlg.findChildren<QPushButton*>())
        if (b->text() == "Browse")
            browse.push_back(b);
    ASSERT_EQ(browse.size(), 2u);
    files = {QString::fromStdString(dir / "source.gcf")};
    QTest::mouseClick(browse[0], Qt::LeftButton);
    files = {QString::fromStdString(dir / "cfg/TessaronConfiguration.gcf")};
    QTest::mouseClick(browse[1], Qt::LeftButton);
    ASSERT_EQ(Items(dlg.SourceItems()), (QStringList{"fw1", "fw2", "fw9"}));
    ASSERT_EQ(Items(dlg.DestinationItems()), (QStringList{"fw1", "fw2"}));
    struct Case {
        std::string file, said;
    };
    const Case cases[] = {
        {dir / "tsr_equip.gcf",
         "it holds the lists of the tree \"environment\" alone (the file of one tree, such as tsr_equip.gcf), not "
         "a whole configuration"},
        {dir / "Fields.gcf", "it holds none of the trees of a configuration"},
    };
    for (const Case& c : cases) {
        for (size_t side = 0; side < 2; ++side) {
            SCOPED_TRACE(c.file + (side == 0 ? " as the source" : " as the destination"));
            // Emptied for each click, so that the single message expected belongs to this file and
            // this side.
            prompt.asked.clear();
            files = {QString::fromStdString(c.file)};
            QTest::mouseClick(browse[side], Qt::LeftButton);
            ASSERT_EQ(prompt.asked.size(), 1u);
            EXPECT_EQ(prompt.asked[0].text.rfind("\"" + c.file + "\" cannot be used here: " + c.said, 0), 0u)
                << prompt.asked[0].text;
            EXPECT_EQ(dlg.SourceFileBox()->currentText(), "source.gcf");
            EXPECT_EQ(Items(dlg.SourceItems()), (QStringList{"fw1", "fw2", "fw9"}));
            EXPECT_EQ(dlg.DestinationFileBox()->currentText(), "TessaronConfiguration.gcf");
            EXPECT_EQ(Items(dlg.DestinationItems()), (QStringList{"fw1", "fw2"}));
            EXPECT_TRUE(dlg.AddButton()->isEnabled());
        }
    }
    // Save offers the destination it holds, in its folder.
    dlg.DestinationItems()->item(0)->setSelected(true);
    // Removing an entry leaves the destination with a change to save.
    dlg.OnRemove();
    requests.clear();
    // An empty queue cancels the chooser: the request is recorded, but no path is returned to save
    // to.
    files = {};
    dlg.Save();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().fileName, "TessaronConfiguration.gcf");
    EXPECT_EQ(requests.back().folder.toStdString(), dir / "cfg");
}

TEST_F(ImportExportDlgTest, TheMenuCommandOpensTheDialogForSuperusersOnly)
{
    app.m_login = "bob";
    app.m_profile = "operators";
    RunImportExport();
    EXPECT_EQ(LastText(), "Your profile \"operators\" does not allow importing or exporting the configuration.");
    // Only the login changes; m_profile still says "operators". Access must therefore follow the
    // account, and the dialog is expected to open.
    app.m_login = "alice";
    dialogs.push_back([](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Import/Export");
        return int(QDialog::Rejected);
    });
    RunImportExport();
}

TEST_F(AdminUiFixture, ArchivesAskTheSameSuperuserRuleAsTheAdministration)
{
    // The profile the console acts as does not count: the account's group does, and the refusal
    // names the profile it checked.
    app.m_profile = "superusers";
    // Bob's account belongs to operators, while the profile set above claims superusers, so the
    // two sources of the answer disagree on purpose.
    app.m_login = "bob";
    ConfigArchive archive(app, nullptr);
    EXPECT_FALSE(archive.ArchiveHistory());
    EXPECT_EQ(LastText(), "Your profile \"operators\" does not allow archiving the history.");
}

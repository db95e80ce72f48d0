// The reference log dialog offscreen: Log New, Add file with a preset, Log Edit.
#include "console/logs/ui/CLogNewDlg.h"
#include "console/logs/ui/ReferenceLogsModule.h"
#include "console/frame/ModuleServices.h"

#include "common/config/GodGlobals.h"
#include "common/config/GodLoad.h"
#include "common/config/GodNode.h"
#include "common/platform/Prompt.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/logs/LogsConfig.h"
#include "support/ScratchResultFolder.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Gives each dialog test its own folders and three known equipments, with prompts answered from a
// script. What a dialog saved is checked by reading the list file back, and the history shows
// which changes it recorded itself.
class LogNewDlgTest : public ::testing::Test {
protected:
    // The places are overridden so that saving writes to the scratch folder; the equipments are
    // what the dialog's combo box offers.
    void SetUp() override
    {
        places = {(scratch.path() / "inst").string(), (scratch.path() / "cfg").string(), scratch.path().string()};
        fs::create_directories(places.config);
        fs::create_directories(places.LogFilesFolder());
        SetReferenceLogPlacesOverride(places);
        logsconf::SetHistoryHook([this](int a, const std::string& m, const std::string& i) {
            history.push_back(std::to_string(a) + " " + m + " " + i);
        });
        g_god.clear();
        g_god["environment"]["Equip_List"]["router1"]["IPAddr"].set_str("10.0.0.1");
        g_god["environment"]["Equip_List"]["Apache"]["IPAddr"].set_str("10.0.0.2");
        g_god["environment"]["Equip_List"]["zeta"]["IPAddr"].set_str("10.0.0.3");
    }
    // The places override, history hook and configuration tree are global, so they are put back
    // after each test.
    void TearDown() override
    {
        SetReferenceLogPlacesOverride(std::nullopt);
        logsconf::SetHistoryHook({});
        g_god.clear();
    }
    std::string Stored(const char* list, const std::string& key, const char* field)
    {
        GodNode root;
        if (!god_load(places.ListFile(), root))
            return "<unreadable>";
        const GodNode* map = root.find_child(list);
        const GodNode* entry = map ? map->find_child(key) : nullptr;
        const GodNode* value = entry ? entry->find_child(field) : nullptr;
        return value ? value->str_value() : "<none>";
    }

    tess_test::ScratchResultFolder scratch{"lognew"};
    ReferenceLogPlaces places;
    ScriptedPrompt prompt;
    // Declared after the prompt it refers to, and so destroyed before it.
    PromptGuard guard{prompt};
    std::vector<std::string> history;
};

QStringList Items(QComboBox* combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

TEST_F(LogNewDlgTest, NewChecksItsFieldsAndRecordsCreate)
{
    CLogNewDlg dlg(places, nullptr, nullptr);
    EXPECT_EQ(dlg.windowTitle(), "Log New");
    // "(UNDEFINED)" always leads the list and the equipments follow sorted, although router1 was
    // added before Apache.
    EXPECT_EQ(Items(dlg.EquipmentCombo()), (QStringList{"(UNDEFINED)", "Apache", "router1", "zeta"}));
    EXPECT_EQ(dlg.EquipmentCombo()->currentIndex(), 0);
    EXPECT_FALSE(dlg.FileEdit()->isReadOnly());
    EXPECT_TRUE(dlg.BrowseButton()->isEnabled());
    // A label shows its '&' as a mnemonic only when it has a buddy; otherwise the '&' itself.
    for (const QLabel* label : dlg.findChildren<QLabel*>())
        if (label->text().contains('&')) {
            EXPECT_NE(label->buddy(), nullptr) << label->text().toStdString();
        }

    // Each OK stops at the first field missing: with both empty it asks for the name, and once the
    // name is there it asks for the file. That makes two messages from two presses.
    dlg.OnOK();
    dlg.NameEdit()->setText(QStringLiteral("web"));
    dlg.OnOK();
    ASSERT_EQ(prompt.asked.size(), 2u);
    EXPECT_EQ(prompt.asked[0].text, "Please enter a Log name");
    EXPECT_EQ(prompt.asked[1].text, "Please enter a Log file");
    // Still 0, as neither press accepted the dialog.
    EXPECT_EQ(dlg.result(), 0);

    // Browse starts in LogFiles and fills the file.
    std::vector<FileDialogRequest> requests;
    // Stands in for the system's file dialog and keeps each request, so the starting folder can be
    // checked. The hook before it is put back right after Browse.
    const FileDialogHook before = InstallFileDialogHook([&](const FileDialogRequest& r) -> std::optional<QString> {
        requests.push_back(r);
        // The test does not create this file; Browse and OK take the path all the same.
        return QStringLiteral("/var/log/web.log");
    });
    dlg.OnBrowse();
    InstallFileDialogHook(before);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].folder.toStdString(), places.LogFilesFolder());
    EXPECT_EQ(dlg.FileEdit()->text(), "/var/log/web.log");
    // Index 1 is Apache, after "(UNDEFINED)".
    dlg.EquipmentCombo()->setCurrentIndex(1);
    dlg.CommentEdit()->setText(QStringLiteral("front"));
    dlg.OnOK();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(Stored("Log_list", "web", "File"), "/var/log/web.log");
    EXPECT_EQ(Stored("Log_list", "web", "Equipment"), "Apache");
    EXPECT_EQ(Stored("Log_list", "web", "Comment"), "front");
    // A new log is recorded as action 0, once, although OK was pressed three times.
    EXPECT_EQ(history, (std::vector<std::string>{"0 LogFile_List web"}));
}

TEST_F(LogNewDlgTest, PresetFileProposesItsNameAndAsksBeforeReplacing)
{
    const std::string preset = places.LogFilesFolder() + "/fw.2004.log";
    std::ofstream(preset) << "x\n";
    // A file inside LogFiles is stored in File_list under its file name, with the log's name as a
    // field. Files elsewhere go to Log_list under the log's name. So "old" and the name proposed
    // below compete for the same entry.
    ASSERT_TRUE(SaveReferenceLogs(places, "old", preset, "", ""));
    CLogNewDlg dlg(places, &preset, nullptr);
    EXPECT_EQ(dlg.windowTitle(), "Add file to the current configuration ?");
    // The proposed name ends at the first dot: "fw.2004.log" gives "fw", not "fw.2004".
    EXPECT_EQ(dlg.NameEdit()->text(), "fw");
    EXPECT_EQ(dlg.FileEdit()->text().toStdString(), preset);
    EXPECT_FALSE(dlg.BrowseButton()->isEnabled());
    // No leaves the dialog open and the stored definition untouched, so the same dialog can be
    // confirmed again with Yes.
    prompt.answers = {PROMPT_NO};
    dlg.OnOK();
    EXPECT_EQ(dlg.result(), 0);
    EXPECT_EQ(Stored("File_list", "fw.2004.log", "Name"), "old");
    prompt.answers = {PROMPT_YES};
    dlg.OnOK();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(Stored("File_list", "fw.2004.log", "Name"), "fw");
    // One question for each OK: the first answer is not remembered.
    ASSERT_EQ(prompt.asked.size(), 2u);
    EXPECT_EQ(prompt.asked[0].text, "Log file \"fw.2004.log\" already defined. Do you want to change definition");
}

TEST_F(LogNewDlgTest, EditSelectsTheEquipmentByPrefixAndNeverAsksForItsOwnEntry)
{
    ASSERT_TRUE(SaveReferenceLogs(places, "web", "/var/log/web.log", "router1", "c"));
    // The equipment is given as "ROUTER" to show that a beginning is enough and case does not
    // matter: it selects router1.
    const LogDefinition edited{"web", "/var/log/web.log", "ROUTER", "c"};
    CLogNewDlg dlg(places, nullptr, &edited);
    EXPECT_EQ(dlg.windowTitle(), "Log Edit");
    EXPECT_EQ(dlg.NameEdit()->text(), "web");
    EXPECT_EQ(dlg.EquipmentCombo()->currentText(), "router1");
    EXPECT_EQ(dlg.CommentEdit()->text(), "c");
    dlg.CommentEdit()->setText(QStringLiteral("changed"));
    dlg.OnOK();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // The entry "web" exists already, but it is the one being edited, so there is no question
    // about replacing it.
    EXPECT_TRUE(prompt.asked.empty());
    EXPECT_EQ(Stored("Log_list", "web", "Comment"), "changed");
    EXPECT_TRUE(history.empty());   // the view records Modify

    // An equipment that is gone selects nothing and stores an empty one.
    const LogDefinition gone{"web", "/var/log/web.log", "removed", ""};
    CLogNewDlg dlg2(places, nullptr, &gone);
    // Nothing at all is selected, which differs from "(UNDEFINED)" at index 0.
    EXPECT_EQ(dlg2.EquipmentCombo()->currentIndex(), -1);
    dlg2.OnOK();
    EXPECT_EQ(Stored("Log_list", "web", "Equipment"), "");

    // Help opens topic files2 for Edit, files1 for New.
    std::vector<QUrl> urls;
    // Catches the addresses that Help would open, so no browser starts; only the fragment tells
    // the topics apart.
    const UrlHook before = InstallUrlHook([&](const QUrl& u) { urls.push_back(u); });
    dlg2.OnHelp();
    CLogNewDlg fresh(places, nullptr, nullptr);
    fresh.OnHelp();
    InstallUrlHook(before);
    ASSERT_EQ(urls.size(), 2u);
    EXPECT_EQ(urls[0].fragment(), "files2");
    EXPECT_EQ(urls[1].fragment(), "files1");
}

}  // namespace

namespace {

TEST_F(LogNewDlgTest, ModuleHooksListResolveAndOfferReferenceLogs)
{
    ReferenceLogsModule::Install();
    // Checked first, as calling an unset hook would throw.
    ASSERT_TRUE(Modules().listReferenceLogs && Modules().resolveReferenceLog && Modules().offerReferenceLog);
    ASSERT_TRUE(Modules().saveReferenceLogs("trace", "/elsewhere/trace.log", "router1", "", false));
    EXPECT_EQ(Modules().listReferenceLogs(), std::vector<std::string>{"trace"});
    EXPECT_EQ(Modules().resolveReferenceLog("trace"), "/elsewhere/trace.log");
    // An unknown name gives an empty path, not an error.
    EXPECT_EQ(Modules().resolveReferenceLog("nothing"), "");

    // A written file is offered in Log New with its path preset.
    const std::string written = (scratch.path() / "fields.log").string();
    std::string offered;
    // Reads the preset path and answers 0, which cancels the offer, so nothing is saved for it.
    InstallModalHook([&](QDialog& dialog) {
        auto* offer = dynamic_cast<CLogNewDlg*>(&dialog);
        EXPECT_NE(offer, nullptr);
        if (offer)
            offered = offer->FileEdit()->text().toStdString();
        return 0;
    });
    Modules().offerReferenceLog(written, "");
    InstallModalHook({});
    EXPECT_EQ(offered, written);
    // Clears all module hooks at once, as they are global and would reach the next test.
    Modules() = ModuleServices{};
}

}  // namespace

// Files > New on a named pipe (chosen with Browse, as the file dialog lists one): OK refuses it at
// once, naming the file and what it is, the dialog stays open on the file field and nothing is
// declared; a regular file is then taken.
// The Source File box takes a path typed into it as Browse fills it: a typed file that is no
// regular file is refused as a browsed one is, a typed log file is saved.
TEST_F(LogNewDlgTest, ASourceFileTypedIntoItsBoxIsTaken)
{
    const fs::path plain = scratch.path() / "typed.log";
    std::ofstream(plain) << "line\n";
    CLogNewDlg dlg(places, nullptr, nullptr);
    dlg.show();
    QTest::keyClicks(dlg.NameEdit(), "typed");
    QPushButton* ok = nullptr;
    // The dialog has no accessor for OK, so the button is found by its text.
    for (QPushButton* b : dlg.findChildren<QPushButton*>())
        if (b->text() == "OK")
            ok = b;
    ASSERT_TRUE(ok);
    QTest::mouseClick(dlg.FileEdit(), Qt::LeftButton);
    // The scratch folder exists but is a directory, so it stands for a path that is no regular
    // file.
    QTest::keyClicks(dlg.FileEdit(), QString::fromStdString(scratch.path().string()));
    EXPECT_EQ(dlg.FileEdit()->text().toStdString(), scratch.path().string());
    QTest::mouseClick(ok, Qt::LeftButton);
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(dlg.result(), 0);
    // The list file is created by the first save, so its absence proves that nothing was declared.
    EXPECT_FALSE(fs::exists(places.ListFile()));
    // These keys are added to the folder still in the box, which makes it the full path of
    // typed.log.
    QTest::keyClicks(dlg.FileEdit(), "/typed.log");
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(Stored("Log_list", "typed", "File"), plain.string());
    EXPECT_EQ(history, (std::vector<std::string>{"0 LogFile_List typed"}));
}

TEST_F(LogNewDlgTest, NewRefusesANamedPipe)
{
    const fs::path fifo = scratch.path() / "feed.pipe";
    // The pipe has no writer, so a dialog that opened it for reading in the usual blocking way
    // would hang here; it has to be recognised by its type.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path plain = scratch.path() / "feed.log";
    std::ofstream(plain) << "line\n";
    CLogNewDlg dlg(places, nullptr, nullptr);
    // Shown, because the checks below ask whether the dialog is still visible and which field has
    // the focus.
    dlg.show();
    QTest::keyClicks(dlg.NameEdit(), "feed");
    // The hook holds this by reference, so changing it later makes the same hook choose another
    // file.
    QString chosen = QString::fromStdString(fifo.string());
    const FileDialogHook before =
        InstallFileDialogHook([&](const FileDialogRequest&) -> std::optional<QString> { return chosen; });
    QTest::mouseClick(dlg.BrowseButton(), Qt::LeftButton);
    // Chosen in the file dialog, the pipe is refused at once; typed, it is refused at OK.
    EXPECT_EQ(dlg.FileEdit()->text(), QString());
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text, "Cannot open the file : " + fifo.string() + " (a named pipe, not a regular file)");
    // Emptied so that the message from OK is counted by itself.
    prompt.asked.clear();
    QTest::keyClicks(dlg.FileEdit(), chosen);
    QPushButton* ok = nullptr;
    for (QPushButton* b : dlg.findChildren<QPushButton*>())
        if (b->text() == "OK")
            ok = b;
    ASSERT_TRUE(ok);
    QTest::mouseClick(ok, Qt::LeftButton);
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text,
              "This file cannot be a reference log : " + fifo.string() + " (a named pipe, not a regular file)");
    EXPECT_EQ(dlg.result(), 0);
    EXPECT_TRUE(dlg.isVisible());
    // Asks the dialog for its own focus field, which holds even when its window is not the active
    // one.
    EXPECT_EQ(dlg.focusWidget(), dlg.FileEdit());
    EXPECT_FALSE(fs::exists(places.ListFile()));
    EXPECT_TRUE(history.empty());

    // The second Browse now returns the regular file, which replaces the pipe's path in the same
    // open dialog.
    chosen = QString::fromStdString(plain.string());
    QTest::mouseClick(dlg.BrowseButton(), Qt::LeftButton);
    InstallFileDialogHook(before);
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(Stored("Log_list", "feed", "File"), plain.string());
}

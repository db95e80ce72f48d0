// The dialog helpers: lists filled from the configuration or an INI file, the
// sub-folders of a folder, the log-file dialog, column counts and centring.

#include "common/config/GodGlobals.h"
#include "common/platform/FileOps.h"
#include "console/frame/ui/DialogHelpers.h"
#include "console/frame/ui/ModalRunner.h"

#include <QComboBox>
#include <QDir>
#include <QListWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTreeWidget>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QScreen>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

namespace fs = std::filesystem;

namespace {

class ScratchFolder {
public:
    ScratchFolder()
    {
        char tmpl[] = "/tmp/tess-dlghelp-XXXXXX";
        m_path = ::mkdtemp(tmpl);
    }
    ~ScratchFolder()
    {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    std::string operator/(const std::string& name) const { return (m_path / name).string(); }

private:
    fs::path m_path;
};

QStringList Items(const QComboBox& combo)
{
    QStringList items;
    for (int i = 0; i < combo.count(); ++i)
        items << combo.itemText(i);
    return items;
}

class DialogHelpersConfig : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_god.clear();
        g_god.set_user("superusers");
        g_god.set_right("superusers", 2);
        GodNode& list = g_god.get("environment").get("Equip_List");
        for (const char* name : {"fw1", "router2", "switch3"})
            list.get(name).get("IPAddr").set_str("10.0.0.1");
        list["hidden"].rights() = {{"superusers", 0}};
    }
    void TearDown() override { g_god.clear(); }
};

} // namespace

TEST_F(DialogHelpersConfig, ComboAndListFilledFromATreeOrAnIniFile)
{
    ScratchFolder dir;
    const std::string ini = dir / "sources.ini";
    std::ofstream(ini) << "[Ports]\r\nhttp=80\r\n;comment\r\nssh=22\r\n";

    struct Case {
        std::string source;
        std::string section;
        bool selectFirst;
        QStringList expected;
    };
    const std::vector<Case> cases = {
        {"environment", "Equip_List", true, {"fw1", "router2", "switch3"}},  // a key the profile may not see is left out
        {"environment", "NoSuch_List", true, {}},
        {ini, "Ports", false, {"http=80", "comment", "ssh=22"}},
        {ini, "Missing", true, {}},
        {dir / "absent.ini", "Ports", true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source + "/" + c.section);
        QComboBox combo;
        combo.addItem(QStringLiteral("old"));
        EXPECT_EQ(FillFromConfigSection(&combo, c.source, c.section, c.selectFirst), int(c.expected.size()));
        EXPECT_EQ(Items(combo), c.expected);
        // A combo box always shows its first item once it has one.
        EXPECT_EQ(combo.currentIndex(), c.expected.isEmpty() ? -1 : 0);

        QListWidget list;
        list.addItem(QStringLiteral("old"));
        EXPECT_EQ(FillFromConfigSection(&list, c.source, c.section, c.selectFirst), int(c.expected.size()));
        ASSERT_EQ(list.count(), c.expected.size());
        for (int i = 0; i < list.count(); ++i)
            EXPECT_EQ(list.item(i)->text(), c.expected[i]);
        EXPECT_EQ(list.currentRow(), c.selectFirst && !c.expected.isEmpty() ? 0 : -1);
    }
    EXPECT_EQ(FillFromConfigSection(static_cast<QComboBox*>(nullptr), "environment", "Equip_List", true), 0);
}

TEST(DialogHelpers, SubfoldersAppendedBehindTheComboItems)
{
    ScratchFolder dir;
    for (const char* sub : {"beta", "alpha", ".hidden"})
        fs::create_directory(dir / sub);
    std::ofstream(dir / "file.txt") << "x";
    QComboBox combo;
    combo.addItem(QStringLiteral("first"));
    EXPECT_EQ(ListFolderFiles(&combo, dir / ""), 2);
    EXPECT_EQ(Items(combo), (QStringList{"first", "alpha", "beta"}));
    EXPECT_EQ(ListFolderFiles(&combo, dir / "missing"), 0);
    EXPECT_EQ(combo.count(), 3);
}

TEST(DialogHelpers, BrowseLogFileOffersLogAndTextFiles)
{
    FileDialogRequest seen;
    std::optional<QString> answer = QStringLiteral("/var/log/syslog.log");
    InstallFileDialogHook([&](const FileDialogRequest& r) {
        seen = r;
        return answer;
    });
    EXPECT_EQ(BrowseLogFile(nullptr), QStringLiteral("/var/log/syslog.log"));
    EXPECT_FALSE(seen.save);
    EXPECT_TRUE(seen.filter.startsWith(QStringLiteral("Log File (*.log *.txt)")));
    answer = std::nullopt;
    EXPECT_FALSE(BrowseLogFile(nullptr));
    InstallFileDialogHook({});
}

TEST(DialogHelpers, ColumnCountOfTablesAndTrees)
{
    QTableWidget table(3, 4);
    QTreeWidget tree;
    tree.setColumnCount(6);
    QTableView empty;  // no model, no columns
    EXPECT_EQ(ListCtrlColumnCount(&table), 4);
    EXPECT_EQ(ListCtrlColumnCount(&tree), 6);
    EXPECT_EQ(ListCtrlColumnCount(&empty), -1);
    EXPECT_EQ(ListCtrlColumnCount(nullptr), -1);
}

TEST(DialogHelpers, CentreOnTheParentOrTheScreen)
{
    QWidget parent;
    parent.setGeometry(100, 50, 800, 600);
    parent.show();
    QDialog dialog(&parent);
    dialog.resize(200, 100);
    CenterWindowOnParent(&dialog, false);
    const QPoint parentCentre = parent.mapToGlobal(QPoint(400, 300));
    EXPECT_EQ(dialog.pos(), parentCentre - QPoint(100, 50));

    QWidget child(&parent);
    child.resize(40, 20);
    CenterWindowOnParent(&child, false);
    EXPECT_EQ(child.pos(), QPoint(400 - 20, 300 - 10));  // in the parent's coordinates

    CenterWindowOnParent(&dialog, true);
    const QRect screen = dialog.screen()->geometry();
    EXPECT_EQ(dialog.pos(), screen.topLeft() + QPoint(screen.width() / 2 - 100, screen.height() / 2 - 50));
}

// Where file dialogs start, through the one place that decides it: a folder the caller names is
// kept as given, a file it names gives its folder (and is proposed), a folder not made yet its
// nearest parent; the program's own folder is never a start. Without a folder: an absolute file
// name's folder, else the last folder a choice was made in, else a folder of the user's.
TEST(FileDialogs, NoDialogStartsInTheProgramsOwnFolder)
{
    ScratchFolder scratch;
    const fs::path base = fs::path(scratch / "a").parent_path();
    fs::create_directories(base / "logs");
    fs::create_directories(base / "last");
    std::ofstream(base / "logs" / "web.log") << "a line\n";
    const QString logs = QString::fromStdString((base / "logs").string() + "/");
    const QString last = QString::fromStdString((base / "last").string());
    const QString program = QString::fromStdString(ProgramFolder().string());
    const QString home = QDir::homePath();

    std::vector<FileDialogRequest> seen;
    InstallFileDialogHook([&](const FileDialogRequest& r) -> std::optional<QString> {
        seen.push_back(r);
        return std::nullopt;
    });
    struct Case {
        const char* what;
        bool lastKnown;      // a choice was made in `last` before
        QString folder, fileName;
        QString startsIn, proposed;
    };
    const QString webLog = QString::fromStdString((base / "logs" / "web.log").string());
    const std::vector<Case> cases = {
        {"a folder named", true, logs, {}, logs, {}},
        {"the program's folder, a choice made before", true, program, {}, last, {}},
        {"the program's folder, no choice yet", false, program, {}, home, {}},
        {"a file named as the folder", true, webLog, {}, QString::fromStdString((base / "logs").string()), webLog},
        {"a folder not made yet", true, QString::fromStdString((base / "logs" / "new" / "deeper").string()), {},
         QString::fromStdString((base / "logs").string()), {}},
        {"no folder, an absolute file name", true, {}, webLog, QString::fromStdString((base / "logs").string()),
         webLog},
        {"no folder, a pattern", true, {}, QStringLiteral("*.gcf"), last, QStringLiteral("*.gcf")},
        {"no folder, nothing chosen yet", false, {}, {}, home, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RememberDialogFolder(c.lastKnown ? last + QStringLiteral("/x.gcf") : QString());
        seen.clear();
        FileDialogRequest request;
        request.folder = c.folder;
        request.fileName = c.fileName;
        EXPECT_FALSE(ChooseFile(nullptr, request));
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].folder, c.startsIn);
        EXPECT_EQ(seen[0].fileName, c.proposed);
        EXPECT_NE(seen[0].folder, program);
    }

    // A file chosen in one dialog makes its folder the start of the next that names none.
    RememberDialogFolder({});
    InstallFileDialogHook([&](const FileDialogRequest& r) -> std::optional<QString> {
        seen.push_back(r);
        return webLog;
    });
    seen.clear();
    EXPECT_EQ(BrowseLogFile(nullptr), webLog);
    EXPECT_EQ(ChooseFile(nullptr, FileDialogRequest{}), webLog);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_NE(seen[0].folder, program);
    EXPECT_EQ(seen[1].folder, QString::fromStdString((base / "logs").string()));
    InstallFileDialogHook({});
    RememberDialogFolder({});
}

// A name longer than a file name may be greys the save dialog's button out: the reason is said
// under the name as it is typed, and goes when the name is short enough again.
TEST(FileDialogs, ANameTooLongForAFileSaysWhyUnderTheName)
{
    FileDialogRequest request;
    request.save = true;
    request.caption = QStringLiteral("Save file to");
    request.folder = QDir::tempPath();
    const std::unique_ptr<QFileDialog> dialog = MakeFileDialog(nullptr, request);
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* why = dialog->findChild<QLabel*>(QStringLiteral("fileNameProblem"));
    ASSERT_NE(name, nullptr);
    ASSERT_NE(why, nullptr);
    dialog->show();
    QTest::keyClicks(name, QString(300, QLatin1Char('n')));
    EXPECT_TRUE(why->isVisible());
    EXPECT_EQ(why->text().toStdString(),
              "The name has 300 bytes; a file name can have at most 255, so it cannot be saved. Shorten it.");
    name->setText(QStringLiteral("short.log"));
    EXPECT_FALSE(why->isVisible());
    EXPECT_TRUE(FileNameLengthText(QStringLiteral("/a/b/") + QString(255, QLatin1Char('x'))).isEmpty());
    EXPECT_FALSE(FileNameLengthText(QString(128, QChar(0xE9))).isEmpty());   // 256 bytes in UTF-8
}

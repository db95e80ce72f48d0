// The Tools view offscreen: the list (rows, sort, delete, the empty-selection
// warning), the toolbar swap, the editors' save flow (overwrite No and Yes,
// a failed save), runs (twice: "already running"; from the list) and a
// screenshot of the split editor after a run.

#include "../ToolTestSupport.h"

#include "common/platform/Prompt.h"
#include "console/frame/HistoryManager.h"
#include "console/frame/ui/CMainFrame.h"
#include "console/frame/ui/CPilotdeskGUIDoc.h"
#include "console/frame/ui/ReadOnlyForm.h"
#include "console/logs/LogsConfig.h"
#include "console/tools/FileTool.h"
#include "console/tools/ui/CListToolsView.h"
#include "console/tools/ui/CMainToolsView.h"
#include "console/tools/ui/CMergeToolsView.h"
#include "console/tools/ui/CSplitToolsView.h"
#include "console/tools/ui/ToolFormParts.h"
#include "console/tools/ui/ToolProgressDlg.h"
#include "console/tools/ui/UnzipToolsView.h"
#include "support/TestPaths.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QHeaderView>
#include <QTabBar>
#include <QTabWidget>
#include <QLabel>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <sys/stat.h>

using namespace tooltest;

namespace {

// A loaded configuration gives its user rights on every node.
void GrantAll(GodNode& node)
{
    node.set_right(g_god.user(), 2);
    if (GodNode::SmpMap* map = node.smp_map())
        for (auto& [key, child] : *map)
            if (!child->is_link())
                GrantAll(*child);
}

class ToolsView : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("XDG_CONFIG_HOME", (dir.path() / "xdg").c_str(), 1);
        ::setenv("TESSARON_MACHINE_CONFIG", (dir.path() / "machine.ini").c_str(), 1);
        WriteAll(dir.path() / "machine.ini", "[SOFTWARE\\Tessaron\\Pilotdesk]\r\n");
        guard = std::make_unique<PromptGuard>(prompt);
        logsconf::SetHistoryHook([this](int action, const std::string& module, const std::string& item) {
            history.push_back(std::to_string(action) + " " + module + " " + item);
        });
        g_god.clear();
        g_god.set_user("superusers");
        g_god["environment"]["Admin_List"]["Firewall"]["AliasName"].set_str("fw1");
        g_god["environment"]["Equip_List"]["gw1"]["EquipType"].set_link(g_god["environment"]["Admin_List"]["Firewall"]);
        g_god["environment"]["Equip_List"]["host2"]["Address"].set_str("10.0.0.2");
        GrantAll(g_god["environment"]);
        SetToolsProgramFolderSource([this] { return dir.path().string(); });

        frame = std::make_unique<CMainFrame>();
        view = new CMainToolsView(frame->RightPane());
        view->OnInitialUpdate();
        frame->Document().SwapView(view);
        frame->resize(1100, 800);
        frame->show();
        view->OnUpdate();
    }
    void TearDown() override
    {
        frame.reset();
        logsconf::SetHistoryHook({});
        SetToolsProgramFolderSource({});
        g_god.clear();
    }

    std::string LastMessage() const { return prompt.asked.empty() ? std::string() : prompt.asked.back().text; }
    fs::path File(const std::string& name, const std::string& bytes)
    {
        WriteAll(dir.path() / name, bytes);
        return dir.path() / name;
    }
    void StoreMerge(const std::string& name, std::vector<std::string> files, bool all = false)
    {
        MergeToolParams p;
        p.inputFiles = std::move(files);
        p.allFiles = all;
        p.sourceDirectory = dir.path().string() + "/";
        p.outputFile = (dir.path() / (name + ".out")).string();
        FileTool t;
        ASSERT_TRUE(t.SetMergeParams(name, p));
        ASSERT_TRUE(t.Save());
    }
    void StoreSplit(const std::string& name, const fs::path& input)
    {
        fs::create_directories(dir.path() / "parts");
        SplitToolParams p;
        p.inputFile = input.string();
        p.outputDirectory = (dir.path() / "parts").string() + "/";
        p.outputNamePrefix = "part";
        p.argument = 3;
        FileTool t;
        ASSERT_TRUE(t.SetSplitParams(name, p));
        ASSERT_TRUE(t.Save());
    }
    QStringList Column(int column) const
    {
        QStringList out;
        QTableWidget* list = view->ListView()->List();
        for (int r = 0; r < list->rowCount(); ++r)
            out << list->item(r, column)->text();
        return out;
    }
    void WaitForEnd(ToolView* editor)
    {
        QSignalSpy ended(editor, &ToolView::RunEnded);
        if (editor->IsToolRunning()) {
            ASSERT_TRUE(ended.wait(20000));
        }
    }

    // Clicks the toolbar button of `command` (Run 30039, ...) of the page shown.
    void ClickToolbar(int command)
    {
        QAction* action = frame->ToolbarAction(2, command);
        ASSERT_NE(action, nullptr) << command;
        QWidget* button = frame->ToolBarSlot(2)->widgetForAction(action);
        ASSERT_NE(button, nullptr) << command;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // Clicks the tab of `page` in the tool view.
    void ClickTab(int page)
    {
        QTabBar* tabs = view->TabControl()->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(page).center());
        QApplication::processEvents();
        ASSERT_EQ(view->GetCurPage(), page);
    }
    // The unzip form filled as a person does (name "u", the output folder, the archive added),
    // then Run; returns once the run has ended.
    void UnzipFromTheForm(const fs::path& zip, const fs::path& out)
    {
        ClickTab(CMainToolsView::PageUnzip);
        UnzipToolsView* unzip = view->UnzipView();
        Type(unzip->NameField(), "u");
        Type(unzip->OutputField(), out.string());
        prompt.fileLists = {{zip.string()}};
        QTest::mouseClick(unzip->Inputs()->AddButton(), Qt::LeftButton);
        prompt.asked.clear();
        ClickToolbar(30039);
        WaitForEnd(unzip);
    }
    static void Type(QLineEdit* field, const std::string& text)
    {
        QTest::mouseClick(field, Qt::LeftButton);
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, QString::fromStdString(text));
    }

    tess_test::ScratchResultFolder dir{"tools-view"};
    ScriptedPrompt prompt;
    std::unique_ptr<PromptGuard> guard;
    std::vector<std::string> history;
    std::unique_ptr<CMainFrame> frame;
    CMainToolsView* view = nullptr;
};

TEST_F(ToolsView, ToolbarsSwapWithThePages)
{
    EXPECT_EQ(view->GetPageCount(), 4);
    QString title;
    view->GetPageTitle(3, title);
    EXPECT_EQ(title, QStringLiteral("Unzip "));
    EXPECT_NE(frame->ToolbarAction(2, 30046), nullptr);
    view->SelectPage(CMainToolsView::PageMerge);
    EXPECT_NE(frame->ToolbarAction(2, 30038), nullptr);
    EXPECT_EQ(frame->ToolbarAction(2, 30046), nullptr);
    view->SelectPage(CMainToolsView::PageList);
    EXPECT_NE(frame->ToolbarAction(2, 30049), nullptr);
}

// The merge tool's list of files shows several files at once, in a console of a usual size.
TEST_F(ToolsView, MergeFileListShowsSeveralRows)
{
    QTabBar* tabs = view->TabControl()->tabBar();
    ASSERT_NE(tabs, nullptr);
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(CMainToolsView::PageMerge).center());
    QApplication::processEvents();
    ASSERT_EQ(view->GetCurPage(), CMainToolsView::PageMerge);
    QTableWidget* list = view->MergeView()->Inputs()->List();
    ASSERT_TRUE(list->isVisible());
    const int rowHeight = list->verticalHeader()->defaultSectionSize();
    EXPECT_GE(list->viewport()->height() / rowHeight, 8) << list->viewport()->height();
}

TEST_F(ToolsView, ListShowsSortsAndDeletes)
{
    const auto a = File("a.log", "a\n"), b = File("b.log", "b\n"), c = File("c.log", "c\n");
    StoreMerge("m", {a.string(), b.string(), c.string()});
    StoreMerge("all", {}, true);
    StoreSplit("s", a);
    view->ListView()->FillList();
    EXPECT_EQ(Column(0), (QStringList{"all", "m", "s"}));
    EXPECT_EQ(Column(1), (QStringList{"Merge tool", "Merge tool", "Split tool"}));
    EXPECT_EQ(Column(2)[1], QString::fromStdString(a.string() + "; " + b.string() + "; " + c.string()));
    EXPECT_EQ(Column(2)[0], QString());
    EXPECT_EQ(Column(3)[2], QString::fromStdString((dir.path() / "parts").string() + "/"));

    view->ListView()->SortByColumn(0);  // the sort column again: descending
    EXPECT_EQ(Column(0), (QStringList{"s", "m", "all"}));
    view->ListView()->SortByColumn(1);  // another column: ascending
    EXPECT_EQ(Column(1), (QStringList{"Merge tool", "Merge tool", "Split tool"}));
    view->ListView()->FillList();       // a refill keeps column and direction
    EXPECT_EQ(view->ListView()->SortColumn(), 1);
    EXPECT_TRUE(view->ListView()->SortAscending());

    // Nothing selected.
    for (int command : {30047, 30048, 30049}) {
        prompt.asked.clear();
        frame->OnCommand(command);
        EXPECT_EQ(LastMessage(), "No selected item") << command;
    }

    // Delete answered No, then Yes on the last row: the new last row is selected.
    view->ListView()->SortByColumn(0);
    EXPECT_EQ(Column(0), (QStringList{"all", "m", "s"}));
    view->ListView()->List()->selectRow(2);
    prompt.answers = {PROMPT_NO};
    view->ListView()->OnDelete();
    EXPECT_EQ(prompt.asked.back().caption, "Confirm Tool Delete");
    EXPECT_EQ(GetToolType("s"), TOOL_SPLIT);
    prompt.answers = {PROMPT_YES};
    view->ListView()->OnDelete();
    EXPECT_EQ(GetToolType("s"), TOOL_NONE);
    EXPECT_EQ(Column(0), (QStringList{"all", "m"}));
    EXPECT_EQ(view->ListView()->SelectedRow(), 1);
    EXPECT_EQ(history.back(), std::to_string(HIST_DELETE) + " Tools s");
}

TEST_F(ToolsView, NewAndEditOpenTheEditors)
{
    StoreSplit("s", File("in.log", "1\n2\n"));
    view->ListView()->OnNewChoice(32001);
    EXPECT_EQ(view->GetCurPage(), CMainToolsView::PageMerge);
    view->SelectPage(CMainToolsView::PageList);
    view->ListView()->List()->selectRow(0);
    frame->OnCommand(30047);
    EXPECT_EQ(view->GetCurPage(), CMainToolsView::PageSplit);
    CSplitToolsView* split = view->SplitView();
    EXPECT_EQ(split->NameField()->text(), QStringLiteral("s"));
    EXPECT_EQ(split->NumberField()->text(), QStringLiteral("3"));
    EXPECT_EQ(split->NumberKind()->currentIndex(), 0);
    EXPECT_EQ(split->LoadedToolName(), "s");
    // Loading a merge tool into the merge editor by name of a split tool is refused.
    prompt.asked.clear();
    view->MergeView()->LoadTool("s");
    EXPECT_EQ(LastMessage(), "Invalid Tool Type");
}

TEST_F(ToolsView, SaveAsksBeforeOverwritingAndKeepsTheOldToolOnFailure)
{
    StoreSplit("x", File("in.log", "1\n"));
    CMergeToolsView* merge = view->MergeView();
    view->SelectPage(CMainToolsView::PageMerge);
    merge->ClearForm();
    merge->NameField()->setText(QStringLiteral("x"));
    merge->OutputField()->setText(QString::fromStdString((dir.path() / "out.log").string()));
    prompt.fileLists = {{File("one.log", "1").string(), File("two.log", "2").string()}};
    merge->Inputs()->OnAdd();
    EXPECT_EQ(merge->Inputs()->List()->rowCount(), 2);

    prompt.answers = {PROMPT_NO};
    frame->OnCommand(30038);
    EXPECT_EQ(prompt.asked.back().text, "A tool with this name already exists, are you sure you want to overwrite it ?");
    EXPECT_EQ(GetToolType("x"), TOOL_SPLIT);
    EXPECT_TRUE(history.empty());

    prompt.answers = {PROMPT_YES};
    frame->OnCommand(30038);
    EXPECT_EQ(GetToolType("x"), TOOL_MERGE);
    EXPECT_EQ(history, (std::vector<std::string>{std::to_string(HIST_MODIFY) + " Tools x"}));
    EXPECT_EQ(view->GetCurPage(), CMainToolsView::PageList);

    // A new name is a creation; a save that cannot write keeps the old tool.
    view->SelectPage(CMainToolsView::PageMerge);
    merge->NameField()->setText(QStringLiteral("y"));
    frame->OnCommand(30038);
    EXPECT_EQ(history.back(), std::to_string(HIST_CREATE) + " Tools y");

    view->SelectPage(CMainToolsView::PageUnzip);
    UnzipToolsView* unzip = view->UnzipView();
    unzip->NameField()->setText(QStringLiteral("x"));
    unzip->OutputField()->setText(QString::fromStdString(dir.path().string()));
    g_god.get("process").get("Tools").set_right(g_god.user(), 1);  // no new group may be made
    prompt.answers = {PROMPT_YES};
    prompt.asked.clear();
    frame->OnCommand(30038);
    EXPECT_EQ(LastMessage(), "Data save failed");
    EXPECT_EQ(GetToolType("x"), TOOL_MERGE);
}

TEST_F(ToolsView, FormChecksShowTheirMessages)
{
    CMergeToolsView* merge = view->MergeView();
    merge->ClearForm();
    prompt.asked.clear();
    view->SelectPage(CMainToolsView::PageMerge);
    frame->OnCommand(30038);
    EXPECT_EQ(LastMessage(), "Please enter a Merge name");
    merge->NameField()->setText(QStringLiteral("m"));
    merge->OutputField()->setText(QStringLiteral("/tmp/o.log"));
    frame->OnCommand(30038);
    EXPECT_EQ(LastMessage(), "Please provide two or more files to be merged");
    merge->AnyBox()->click();
    EXPECT_FALSE(merge->Inputs()->List()->isEnabled());
    merge->SourceField()->setText(QString::fromStdString(dir.path().string() + "///"));
    merge->WithExtensionBox()->click();
    merge->ExtensionCombo()->setEditText(QStringLiteral("log"));
    frame->OnCommand(30038);
    EXPECT_EQ(LastMessage(), "Please choose a Valid Input File Extension");
    EXPECT_EQ(merge->SourceField()->text(), QString::fromStdString(dir.path().string() + "/"));

    CSplitToolsView* split = view->SplitView();
    view->SelectPage(CMainToolsView::PageSplit);
    split->NameField()->setText(QStringLiteral("s"));
    split->SourceField()->setText(QStringLiteral("/tmp/in.log"));
    split->NumberField()->setText(QStringLiteral("0"));
    frame->OnCommand(30038);
    EXPECT_EQ(LastMessage(), "Invalid split size value");

    // The equipment pair filters by type and must name an equipment when ticked.
    EXPECT_EQ(split->Equipment()->AddBox()->text(), QStringLiteral("Add Output Files to Files Panel"));
    split->Equipment()->AddBox()->setChecked(true);
    EXPECT_TRUE(split->Equipment()->Types()->isEnabled());
    EXPECT_EQ(split->Equipment()->Equipments()->count(), 3);  // (UNDEFINED), gw1, host2
    split->Equipment()->FillEquipments(QStringLiteral("Firewall"));
    EXPECT_EQ(split->Equipment()->Equipments()->itemText(1), QStringLiteral("gw1"));
    EXPECT_EQ(split->Equipment()->Equipments()->count(), 2);
    split->Equipment()->FillEquipments(QStringLiteral("(NO TYPE)"));
    EXPECT_EQ(split->Equipment()->Equipments()->itemText(1), QStringLiteral("host2"));
}

TEST_F(ToolsView, InputListAddsOldestFirstMovesAndRemoves)
{
    UnzipToolsView* unzip = view->UnzipView();
    const auto young = File("young.zip", "y"), old = File("old.zip", "o");
    fs::last_write_time(old, fs::last_write_time(young) - std::chrono::hours(1));
    unzip->SourceField()->setText(QString::fromStdString(dir.path().string()));
    prompt.fileLists = {{young.string(), old.string()}};
    unzip->Inputs()->OnAdd();
    EXPECT_EQ(unzip->Params().inputFiles, (std::vector<std::string>{old.string(), young.string()}));
    QTableWidget* list = unzip->Inputs()->List();
    EXPECT_EQ(list->item(0, 1)->text(), QStringLiteral("1 bytes"));
    list->selectRow(0);
    unzip->Inputs()->OnMove(+1);
    EXPECT_EQ(unzip->Params().inputFiles.front(), young.string());
    fs::remove(young);
    unzip->Inputs()->RefreshFileList();
    EXPECT_EQ(list->item(0, 2)->text(), QStringLiteral("(file not found)"));
    EXPECT_EQ(list->item(0, 1)->text(), QStringLiteral("0 bytes"));
    list->selectRow(1);
    unzip->Inputs()->OnRemove();
    EXPECT_EQ(unzip->Params().inputFiles, (std::vector<std::string>{young.string()}));
    EXPECT_EQ(list->currentRow(), 0);
    unzip->Inputs()->OnRemoveAll();
    EXPECT_EQ(list->rowCount(), 0);
}

TEST_F(ToolsView, RunTwiceIsRefusedAndTheSplitListShowsEveryPart)
{
    std::string lines;
    for (int i = 0; i < 9; ++i)
        lines += "line " + std::to_string(i) + "\n";
    const auto input = File("in.log", lines);
    fs::create_directories(dir.path() / "parts");
    CSplitToolsView* split = view->SplitView();
    view->SelectPage(CMainToolsView::PageSplit);
    split->ClearForm();
    split->SourceField()->setText(QString::fromStdString(input.string()));
    split->OutputDirectoryField()->setText(QString::fromStdString((dir.path() / "parts").string()));
    split->OutputNameField()->setText(QStringLiteral("in"));
    split->NumberKind()->setCurrentIndex(1);
    split->NumberField()->setText(QStringLiteral("4"));
    prompt.asked.clear();
    frame->OnCommand(30039);
    frame->OnCommand(30039);
    ASSERT_FALSE(prompt.asked.empty());
    EXPECT_EQ(prompt.asked.front().text, "A Split is already running");
    WaitForEnd(split);
    EXPECT_EQ(LastMessage(), "Split completed successfully");
    QTableWidget* parts = split->OutputList();
    ASSERT_EQ(parts->rowCount(), 3);
    EXPECT_TRUE(parts->item(0, 0)->text().endsWith(QStringLiteral("in_000.log")));
    EXPECT_EQ(parts->item(0, 1)->text(), QStringLiteral("28.00 bytes"));
    EXPECT_EQ(parts->item(2, 1)->text(), QStringLiteral("7.00 bytes"));
    EXPECT_FALSE(split->IsToolRunning());
    EXPECT_FALSE(split->ProgressDialog()->isVisible());
    EXPECT_TRUE(history.empty());  // a run of the form writes no history

    const fs::path shot = fs::path(TESS_BINARY_DIR) / "screenshots" / "tools-split-editor.png";
    fs::create_directories(shot.parent_path());
    EXPECT_TRUE(view->grab().save(QString::fromStdString(shot.string())));
}

TEST_F(ToolsView, RunFromTheListWritesHistoryAndEndsWithItsBox)
{
    const auto a = File("a.log", "A\n"), b = File("b.log", "B\n");
    StoreMerge("m", {a.string(), b.string()});
    view->ListView()->FillList();
    view->ListView()->List()->selectRow(0);
    frame->OnCommand(30049);
    EXPECT_EQ(view->GetCurPage(), CMainToolsView::PageMerge);
    EXPECT_EQ(history, (std::vector<std::string>{std::to_string(HIST_RUN) + " Tools m"}));
    CMergeToolsView* merge = view->MergeView();
    EXPECT_EQ(merge->NameField()->text(), QStringLiteral("m"));
    WaitForEnd(merge);
    EXPECT_EQ(LastMessage(), "Merge completed successfully");
    EXPECT_EQ(ReadAll(dir.path() / "m.out"), "A\nB\n");

    // A stored tool whose run fails ends with the failure box (its output of the first run is
    // replaced: Yes to the question).
    fs::remove(b);
    view->SelectPage(CMainToolsView::PageList);
    view->ListView()->List()->selectRow(0);
    prompt.answers = {PROMPT_YES};
    frame->OnCommand(30049);
    WaitForEnd(merge);
    EXPECT_EQ(LastMessage(), "Merge failed...\nCannot open the input file : " + b.string() + " (No such file or directory)");
}

// An unzip that fails for a reason the extraction can tell ends with that reason in its box.
TEST_F(ToolsView, AFailedUnzipSaysWhy)
{
    File("data.log", std::string(5000, 'd'));
    const fs::path zip = dir.path() / "a.zip";
    ASSERT_EQ(RunProgram({"zip", "-q", "-X", "-0", zip.string(), "data.log"}, dir.path()), 0);
    // The central directory now declares 100 bytes for an entry that holds 5,000.
    std::string bytes = ReadAll(zip);
    const size_t central = bytes.find(std::string("PK\x01\x02", 4));
    ASSERT_NE(central, std::string::npos);
    bytes.replace(central + 24, 4, std::string("\x64\0\0\0", 4));
    WriteAll(zip, bytes);
    UnzipToolParams p;
    p.inputFiles = {zip.string()};
    p.outputDirectory = (dir.path() / "out").string();
    FileTool t;
    ASSERT_TRUE(t.SetUnzipParams("u", p));
    ASSERT_TRUE(t.Save());

    view->ListView()->FillList();
    view->ListView()->List()->selectRow(0);
    prompt.asked.clear();
    frame->OnCommand(30049);
    EXPECT_EQ(view->GetCurPage(), CMainToolsView::PageUnzip);
    WaitForEnd(view->UnzipView());
    const std::string message = LastMessage();
    EXPECT_EQ(message.rfind("Unzip failed...\n", 0), 0u) << message;
    EXPECT_NE(message.find("\"data.log\" holds more than the 100 bytes"), std::string::npos) << message;
    EXPECT_FALSE(fs::exists(dir.path() / "out" / "data.log"));
}

TEST_F(ToolsView, ProgressDialogShowsItemsAndCancels)
{
    int cancels = 0;
    ToolProgressDlg dlg(nullptr, [&] { ++cancels; });
    dlg.Show([] { return ToolProgress{}; });
    dlg.OnProgress(2, 5, 40.7f, 99.9f);
    EXPECT_EQ(dlg.StatusText()->text(), QStringLiteral("File 2 on 5"));
    EXPECT_EQ(dlg.CurrentBar()->value(), 40);
    EXPECT_EQ(dlg.TotalBar()->value(), 99);
    dlg.CancelButton()->click();
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Please wait..."));
}

// Next to the choice the split form says what each kind does to lines, and the parts of a split
// by files, one of which ends inside a line, merge back into the file; the help says the same.
TEST_F(ToolsView, SplitFormSaysWhichKindsCutInsideALine)
{
    const std::string text = "alpha one\nbravo two\ncharlie three\n";
    const auto input = File("cut.log", text);
    fs::create_directories(dir.path() / "cut");
    CSplitToolsView* split = view->SplitView();
    view->SelectPage(CMainToolsView::PageSplit);
    split->ClearForm();
    QLabel* note = split->CutNote();
    ASSERT_TRUE(note->isVisible());
    const QString bytes = CSplitToolsView::CutNoteText(false);
    const QString lines = CSplitToolsView::CutNoteText(true);
    EXPECT_TRUE(bytes.contains(QStringLiteral("can end inside a line")));
    EXPECT_TRUE(lines.contains(QStringLiteral("whole lines")));
    EXPECT_EQ(note->text(), bytes);   // "Number of" "Files" at first

    QTest::keyClick(split->NumberKind(), Qt::Key_Down);   // "Lines"
    ASSERT_EQ(split->NumberKind()->currentText(), QStringLiteral("Lines"));
    EXPECT_EQ(note->text(), lines);
    QTest::mouseClick(split->ChunkSizeButton(), Qt::LeftButton, {}, QPoint(6, split->ChunkSizeButton()->height() / 2));
    ASSERT_TRUE(split->ChunkSizeButton()->isChecked());
    EXPECT_EQ(note->text(), bytes);
    QTest::mouseClick(split->NumberOfButton(), Qt::LeftButton, {}, QPoint(6, split->NumberOfButton()->height() / 2));
    EXPECT_EQ(note->text(), lines);
    QTest::keyClick(split->NumberKind(), Qt::Key_Up);   // "Files"
    EXPECT_EQ(note->text(), bytes);

    // Two files of a 34-byte log: the first ends inside "bravo two".
    QTest::keyClicks(split->SourceField(), QString::fromStdString(input.string()));
    QTest::keyClicks(split->OutputDirectoryField(), QString::fromStdString((dir.path() / "cut").string()));
    QTest::keyClicks(split->OutputNameField(), QStringLiteral("cut"));
    QTest::keyClicks(split->NumberField(), QStringLiteral("2"));
    prompt.asked.clear();
    frame->OnCommand(30039);
    WaitForEnd(split);
    ASSERT_EQ(LastMessage(), "Split completed successfully");
    const std::string first = ReadAll(dir.path() / "cut" / "cut_000.log");
    const std::string second = ReadAll(dir.path() / "cut" / "cut_001.log");
    ASSERT_GE(first.size(), 12u);
    EXPECT_EQ(first.substr(0, 12), "alpha one\nbr");
    EXPECT_NE(first.back(), '\n');
    EXPECT_EQ(first + second, text);

    const std::string help = ReadAll(fs::path(TESS_SOURCE_DIR) / "console/res/html/help/Tessaron.htm");
    const auto at = help.find("id=\"splittools\"");
    ASSERT_NE(at, std::string::npos);
    EXPECT_NE(help.find("can end inside a line", at), std::string::npos);
    EXPECT_NE(help.find("whole lines", at), std::string::npos);
}

} // namespace

// A split that cannot run ends with its cause under "Split failed...": an output
// folder that does not exist, an input that is a named pipe (refused without
// waiting on it), a part that would overwrite the input. Nothing is written.
TEST_F(ToolsView, AFailedSplitSaysWhy)
{
    const auto input = File("in.log", "one\ntwo\nthree\n");
    const fs::path fifo = dir.path() / "fifo.log";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);   // nobody ever writes to it
    fs::create_directories(dir.path() / "parts");
    const auto ownPart = dir.path() / "parts" / "in_000.log";
    WriteAll(ownPart, "1\n2\n3\n");
    CSplitToolsView* split = view->SplitView();
    view->SelectPage(CMainToolsView::PageSplit);
    auto type = [](QLineEdit* field, const std::string& text) {
        QTest::mouseClick(field, Qt::LeftButton);
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, QString::fromStdString(text));
    };
    struct Case {
        fs::path source;
        fs::path folder;
        std::string message;
    };
    // A named pipe typed as the source is refused by the input check before the run starts.
    const Case cases[] = {
        {input, dir.path() / "nowhere",
         "Split failed...\nThe output folder does not exist : " + (dir.path() / "nowhere").string()},
        {fifo, dir.path() / "parts", "Cannot open the file : " + fifo.string() + " (a named pipe, not a regular file)"},
        {ownPart, dir.path() / "parts", "Split failed...\nA part would overwrite the input file " + ownPart.string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        split->ClearForm();
        type(split->SourceField(), c.source.string());
        type(split->OutputDirectoryField(), c.folder.string());
        type(split->OutputNameField(), "in");
        split->NumberKind()->setCurrentIndex(1);
        type(split->NumberField(), "2");
        prompt.asked.clear();
        frame->OnCommand(30039);
        WaitForEnd(split);
        EXPECT_EQ(LastMessage(), c.message);
        EXPECT_EQ(FolderNames(dir.path() / "parts"), (std::vector<std::string>{"in_000.log"}));
        EXPECT_EQ(ReadAll(ownPart), "1\n2\n3\n");
    }
    EXPECT_EQ(ReadAll(input), "one\ntwo\nthree\n");
}

namespace {

// Profiles as an administrator's installation has them: passage through the process tree for
// both, View on the list of tools for "viewers", Modify for "toolers".
void GiveToolRights()
{
    for (const char* profile : {"viewers", "toolers"}) {
        g_god.set_right(profile, 2);
        g_god["process"].set_right(profile, 1);
    }
    g_god["process"]["Tools"].set_right("viewers", 1);
    g_god["process"]["Tools"].set_right("toolers", 2);
}

} // namespace

// A profile that may only view the tools sees the editors read-only and is refused New, Delete,
// Save and both Runs before any menu, question or file, each recorded once as its attempt; a
// profile with Modify on the list of tools edits, runs and deletes them.
TEST_F(ToolsView, OnlyAProfileWithModifyChangesOrRunsATool)
{
    StoreSplit("s", File("in.log", "1\n2\n3\n4\n5\n6\n"));
    GiveToolRights();
    g_god.set_user("viewers");
    const std::string changes = "Your profile \"viewers\" does not allow changes to the tool \"s\".";
    const std::string running = "Your profile \"viewers\" does not allow running the tool \"s\".";
    view->SelectPage(CMainToolsView::PageList);
    view->ListView()->FillList();
    view->ListView()->List()->selectRow(0);
    struct Case {
        int command;
        std::string refusal;
        std::string attempt;
    } cases[] = {
        {30049, running, std::to_string(HIST_RUN_ATTEMPT) + " Tools s"},
        {30048, changes, std::to_string(HIST_DELETE_ATTEMPT) + " Tools s"},
        {30046, "Your profile \"viewers\" does not allow changes to the tools.",
         std::to_string(HIST_CREATE_ATTEMPT) + " Tools "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        prompt.asked.clear();
        history.clear();
        frame->OnCommand(c.command);
        ASSERT_EQ(prompt.asked.size(), 1u);
        EXPECT_EQ(prompt.asked[0].text, c.refusal);
        EXPECT_EQ(history, std::vector<std::string>{c.attempt});
        EXPECT_EQ(view->GetCurPage(), CMainToolsView::PageList);
        EXPECT_EQ(GetToolType("s"), TOOL_SPLIT);
    }
    EXPECT_FALSE(fs::exists(dir.path() / "parts" / "part_000.log"));

    // Edit shows the tool read-only; its Save and Run are refused.
    frame->OnCommand(30047);
    ASSERT_EQ(view->GetCurPage(), CMainToolsView::PageSplit);
    CSplitToolsView* split = view->SplitView();
    EXPECT_TRUE(IsFormReadOnly(*split));
    ASSERT_NE(ReadOnlyLine(*split), nullptr);
    EXPECT_EQ(ReadOnlyLine(*split)->text().toStdString(),
              "Your profile \"viewers\" does not allow changing the tool \"s\".");
    EXPECT_FALSE(split->SourceField()->isEnabled());
    for (const auto& [command, refusal] : {std::pair<int, std::string>{30038, changes}, {30039, running}}) {
        SCOPED_TRACE(command);
        prompt.asked.clear();
        history.clear();
        frame->OnCommand(command);
        ASSERT_EQ(prompt.asked.size(), 1u);
        EXPECT_EQ(prompt.asked[0].text, refusal);
        EXPECT_EQ(history.size(), 1u);
        EXPECT_FALSE(split->IsToolRunning());
    }
    EXPECT_FALSE(fs::exists(dir.path() / "parts" / "part_000.log"));
    // Reset from the toolbar: refused before its question; the viewed tool stays on the form.
    prompt.asked.clear();
    history.clear();
    ClickToolbar(30037);
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text, "Your profile \"viewers\" does not allow changes to the tools.");
    EXPECT_EQ(history.size(), 1u);   // the refusal, recorded once
    EXPECT_EQ(split->NameField()->text().toStdString(), "s");
    EXPECT_TRUE(IsFormReadOnly(*split));

    // Modify on the list: the editor is editable, the run ends, the delete asks and deletes.
    g_god.set_user("toolers");
    view->SelectPage(CMainToolsView::PageList);
    view->ListView()->List()->selectRow(0);
    frame->OnCommand(30047);
    EXPECT_FALSE(IsFormReadOnly(*split));
    EXPECT_TRUE(split->SourceField()->isEnabled());
    view->SelectPage(CMainToolsView::PageList);
    view->ListView()->List()->selectRow(0);
    prompt.asked.clear();
    frame->OnCommand(30049);
    WaitForEnd(split);
    EXPECT_EQ(LastMessage(), "Split completed successfully");
    EXPECT_TRUE(fs::exists(dir.path() / "parts" / "part_000.log"));
    view->SelectPage(CMainToolsView::PageList);
    view->ListView()->List()->selectRow(0);
    prompt.answers = {PROMPT_YES};
    frame->OnCommand(30048);
    EXPECT_EQ(prompt.asked.back().caption, "Confirm Tool Delete");
    EXPECT_EQ(GetToolType("s"), TOOL_NONE);
    EXPECT_EQ(history.back(), std::to_string(HIST_DELETE) + " Tools s");
}

// Logs > Tools > Split as the person did it: a link "symout/q_000.log" to ../victim.txt, source
// viewer.log, output folder symout, name q, 3 files, Run. The run fails naming the link; the
// victim and the link are as they were. Merge to an output that is a link: the same.
TEST_F(ToolsView, ALinkAtAnOutputNameFailsTheRunAndNamesIt)
{
    std::string lines;
    for (int i = 0; i < 30; ++i)
        lines += "viewer line " + std::to_string(i) + "\n";
    const auto input = File("viewer.log", lines);
    const auto victim = File("victim.txt", "victim: keep me\n");
    const fs::path out = dir.path() / "symout";
    fs::create_directories(out);
    fs::create_symlink("../victim.txt", out / "q_000.log");

    ClickTab(CMainToolsView::PageSplit);
    CSplitToolsView* split = view->SplitView();
    Type(split->SourceField(), input.string());
    Type(split->OutputDirectoryField(), out.string());
    Type(split->OutputNameField(), "q");
    Type(split->NumberField(), "3");
    prompt.asked.clear();
    ClickToolbar(30039);
    WaitForEnd(split);
    EXPECT_EQ(LastMessage(), "Split failed...\nCannot create the part " + (out / "q_000.log").string() +
                                 " (a link, which is never followed)");
    EXPECT_EQ(ReadAll(victim), "victim: keep me\n");
    EXPECT_TRUE(fs::is_symlink(out / "q_000.log"));
    EXPECT_EQ(FolderNames(out), std::vector<std::string>{"q_000.log"});

    fs::create_symlink("../victim.txt", out / "merge-link.log");
    ClickTab(CMainToolsView::PageMerge);
    CMergeToolsView* merge = view->MergeView();
    Type(merge->OutputField(), (out / "merge-link.log").string());
    for (const fs::path& file : {input, input}) {
        prompt.fileLists = {{file.string()}};
        QTest::mouseClick(merge->Inputs()->AddButton(), Qt::LeftButton);
    }
    ASSERT_EQ(merge->Inputs()->List()->rowCount(), 2);
    Type(merge->NameField(), "m");
    prompt.asked.clear();
    ClickToolbar(30039);
    WaitForEnd(merge);
    EXPECT_EQ(LastMessage(), "Merge failed...\nCannot create the output file : " + (out / "merge-link.log").string() +
                                 " (a link, which is never followed)");
    EXPECT_EQ(ReadAll(victim), "victim: keep me\n");
    EXPECT_TRUE(fs::is_symlink(out / "merge-link.log"));
}

// A log split by 3 files (cut by bytes) and its parts added one by one as g_002, g_000, g_001,
// then Run: the merge is done as listed and its end box warns that the parts are out of order.
TEST_F(ToolsView, MergeOfNumberedPartsOutOfOrderWarnsAtItsEnd)
{
    std::string lines;
    for (int i = 0; i < 40; ++i)
        lines += "access line " + std::to_string(i) + "\n";
    const auto input = File("access.log", lines);
    const fs::path parts = dir.path() / "parts";
    fs::create_directories(parts);
    ClickTab(CMainToolsView::PageSplit);
    CSplitToolsView* split = view->SplitView();
    Type(split->SourceField(), input.string());
    Type(split->OutputDirectoryField(), parts.string());
    Type(split->OutputNameField(), "g");
    Type(split->NumberField(), "3");
    ClickToolbar(30039);
    WaitForEnd(split);
    ASSERT_EQ(LastMessage(), "Split completed successfully");

    ClickTab(CMainToolsView::PageMerge);
    CMergeToolsView* merge = view->MergeView();
    Type(merge->NameField(), "back");
    Type(merge->OutputField(), (dir.path() / "merged.log").string());
    for (const char* part : {"g_002.log", "g_000.log", "g_001.log"}) {
        prompt.fileLists = {{(parts / part).string()}};
        QTest::mouseClick(merge->Inputs()->AddButton(), Qt::LeftButton);
    }
    ASSERT_EQ(merge->Inputs()->List()->rowCount(), 3);
    EXPECT_EQ(merge->Inputs()->List()->item(0, 0)->text(), QStringLiteral("g_002.log"));
    prompt.asked.clear();
    ClickToolbar(30039);
    WaitForEnd(merge);
    ASSERT_FALSE(prompt.asked.empty());
    EXPECT_EQ(LastMessage(), "Merge completed successfully\nThe files g_002.log, g_000.log, g_001.log differ only by "
                             "their number and were merged in the order of the list, not in the order of their "
                             "numbers: the output may hold them out of order.");
    EXPECT_EQ(prompt.asked.back().icon, PromptIcon::Warning);
}

// dup.zip with a/x.log ("content A") and b/x.log ("content B line"), unzipped from the form: both
// files are there and the end box lists the one kept under another name.
TEST_F(ToolsView, UnzipOfEntriesThatShareANameKeepsThemAndSaysSo)
{
    fs::create_directories(dir.path() / "z" / "a");
    fs::create_directories(dir.path() / "z" / "b");
    WriteAll(dir.path() / "z" / "a" / "x.log", "content A");
    WriteAll(dir.path() / "z" / "b" / "x.log", "content B line");
    const fs::path zip = dir.path() / "dup.zip";
    ASSERT_EQ(RunProgram({"zip", "-q", "-X", zip.string(), "a/x.log", "b/x.log"}, dir.path() / "z"), 0);
    const fs::path out = dir.path() / "unzipped";
    UnzipFromTheForm(zip, out);
    EXPECT_EQ(LastMessage(), "Unzip completed successfully\n2 entries were written.\nAn entry had the file name of an "
                             "earlier entry and was kept under another name:\nb/x.log as x (2).log");
    EXPECT_EQ(ReadAll(out / "x.log"), "content A");
    EXPECT_EQ(ReadAll(out / "x (2).log"), "content B line");
}


// An archive with an entry whose name holds an ESC byte and an entry "a/.." that holds data,
// between two plain ones, unzipped from the form: the run goes on past them, both are kept under
// names a file can take and the end box lists them, the ESC written "#033".
TEST_F(ToolsView, UnzipKeepsEntriesNamedByDotsOrControlBytesAndGoesOn)
{
    const fs::path zip = dir.path() / "odd.zip";
    ASSERT_TRUE(WriteZip(zip, {{"early.log", "early\n"},
                               {"ctl\x1bname.log", "escape\n"},
                               {"a/..", std::string(90, 'd')},
                               {"later.log", "later\n"}}));
    const fs::path out = dir.path() / "unzipped";
    UnzipFromTheForm(zip, out);
    EXPECT_EQ(LastMessage(), "Unzip completed successfully\n4 entries were written.\n2 entries had names no file can "
                             "take (\".\", \"..\", a '/' at their end, '\\' or control bytes) and were kept under "
                             "other names:\n"
                             "ctl#033name.log as ctl#033name.log\na/.. as #056#056");
    EXPECT_EQ(FolderNames(out),
              (std::vector<std::string>{"#056#056", "ctl#033name.log", "early.log", "later.log"}));
    EXPECT_EQ(ReadAll(out / "#056#056"), std::string(90, 'd'));
    EXPECT_EQ(ReadAll(out / "ctl#033name.log"), "escape\n");
    EXPECT_EQ(ReadAll(out / "later.log"), "later\n");
}

// A folder of the parts g_1, g_2 and g_10 merged with ANY ticked: the parts come in the order of
// their numbers, and the end box says only that the merge completed (the person saw no list).
TEST_F(ToolsView, MergeOfAFolderTakesNumberedPartsInTheOrderOfTheirNumbers)
{
    const fs::path parts = dir.path() / "numbered";
    fs::create_directories(parts);
    for (int n : {1, 2, 10})
        WriteAll(parts / ("g_" + std::to_string(n) + ".log"), "part " + std::to_string(n) + "\n");

    ClickTab(CMainToolsView::PageMerge);
    CMergeToolsView* merge = view->MergeView();
    Type(merge->NameField(), "whole");
    Type(merge->OutputField(), (dir.path() / "merged.log").string());
    QCheckBox* any = merge->AnyBox();
    QTest::mouseClick(any, Qt::LeftButton, {}, QPoint(6, any->height() / 2));   // on its box
    ASSERT_TRUE(any->isChecked());
    Type(merge->SourceField(), parts.string());
    prompt.asked.clear();
    ClickToolbar(30039);
    WaitForEnd(merge);
    EXPECT_EQ(LastMessage(), "Merge completed successfully");
    EXPECT_EQ(ReadAll(dir.path() / "merged.log"), "part 1\npart 2\npart 10\n");
}

// One real archive per hostile shape, unzipped from the form as a person runs it: every entry
// that holds data is on disk or named in the end box with why, the box's counts agree with the
// archive's own listing, every entry kept under another name is listed, long names are cut with
// their digest, and nothing is written outside the chosen folder.
TEST_F(ToolsView, UnzipKeepsOrNamesEveryEntryThatHoldsDataAndCountsThem)
{
    const std::string longName(4000, 'n');
    const fs::path victim = dir.path() / "victim-abs.txt";
    WriteAll(victim, "victim: keep me\n");
    const std::string unsafeHeading = " had names no file can take (\".\", \"..\", a '/' at their end, '\\' or control "
                                      "bytes) and were kept under other names:";
    struct Case {
        const char* shape;
        std::vector<std::pair<std::string, std::string>> entries;
        bool corruptBad;   // the entry holding "UNIQUE-BAD-CONTENT" fails its CRC
        std::map<std::string, std::string> files;   // what the folder holds after
        std::string message;
    };
    const std::vector<Case> cases = {
        {"folder entries with data",
         {{"first.log", "first\n"}, {"dir/", "8 bytes!"}, {"/", "six b."}, {"end.log", "end\n"}},
         false,
         {{"first.log", "first\n"}, {"dir#057", "8 bytes!"}, {"#057", "six b."}, {"end.log", "end\n"}},
         "Unzip completed successfully\n4 entries were written.\n2 entries" + unsafeHeading +
             "\ndir/ as dir#057\n/ as #057"},
        {"a long name and a CRC fault between good entries",
         {{"good1.log", "one\n"}, {longName, "long\n"}, {"good2.log", "two\n"},
          {"bad.log", "UNIQUE-BAD-CONTENT\n"}, {"good3.log", "three\n"}},
         true,
         {{"good1.log", "one\n"}, {"good2.log", "two\n"}, {"good3.log", "three\n"}},
         ""},   // checked below: the long name is cut
        {"a backslash", {{"back\\slash.log", "back\n"}}, false, {{"back#134slash.log", "back\n"}},
         "Unzip completed successfully\n1 entry was written.\nAn entry had a name no file can take (\".\", \"..\", "
         "a '/' at its end, '\\' or control bytes) and was kept under another name:\nback\\slash.log as "
         "back#134slash.log"},
        {"dot-dot parts",
         {{"x/../../y", "climb\n"}, {"a/../b", "stays\n"}},
         false,
         {{"y", "climb\n"}, {"b", "stays\n"}},
         "Unzip completed successfully\n2 entries were written.\nAn entry had a name that leads out of the folder "
         "(\"..\" or an absolute name) and was kept in it under its last part:\nx/../../y as y"},
        {"an absolute name",
         {{victim.string(), "from the archive\n"}},
         false,
         {{"victim-abs.txt", "from the archive\n"}},
         "Unzip completed successfully\n1 entry was written.\nAn entry had a name that leads out of the folder "
         "(\"..\" or an absolute name) and was kept in it under its last part:\n" +
             victim.string() + " as victim-abs.txt"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape);
        const fs::path zip = dir.path() / ("shape" + std::to_string(n) + ".zip");
        const fs::path out = dir.path() / ("unzipped" + std::to_string(n++));
        ASSERT_TRUE(WriteZip(zip, c.entries, true));
        if (c.corruptBad) {
            std::string bytes = ReadAll(zip);
            const auto at = bytes.find("UNIQUE-BAD-CONTENT");
            ASSERT_NE(at, std::string::npos);
            bytes[at + 3] ^= 0x20;
            WriteAll(zip, bytes);
        }
        // The archive's own listing: every entry holds data.
        const auto listing = ZipListing(zip);
        ASSERT_EQ(listing.size(), c.entries.size());
        size_t holdingData = 0;
        for (const auto& [name, size] : listing)
            holdingData += size > 0;

        ClickTab(CMainToolsView::PageUnzip);
        QTest::mouseClick(view->UnzipView()->Inputs()->RemoveAllButton(), Qt::LeftButton);
        UnzipFromTheForm(zip, out);
        std::map<std::string, std::string> files;
        for (const std::string& name : FolderNames(out))
            files[name] = ReadAll(out / name);
        EXPECT_EQ(files, c.files);
        const size_t written = c.files.size();
        const std::string message = LastMessage();
        if (!c.message.empty()) {
            EXPECT_EQ(written, holdingData);
            EXPECT_EQ(message, c.message);
            EXPECT_EQ(prompt.asked.back().icon, PromptIcon::Warning);
            continue;
        }
        // The counts: those written and those not, as many as the listing's entries with data.
        const size_t notWritten = holdingData - written;
        ASSERT_EQ(notWritten, 2u);
        const std::string head = "Unzip failed...\n" + std::to_string(written) + " entries were written, " +
                                 std::to_string(notWritten) + " were not:\n";
        EXPECT_EQ(message.rfind(head, 0), 0u) << message;
        EXPECT_EQ(prompt.asked.back().icon, PromptIcon::Error);
        // The long name is cut to a line, the mark "…" and its digest after what fits.
        const std::string longLine = message.substr(head.size(), message.find('\n', head.size()) - head.size());
        EXPECT_LT(longLine.size(), 200u) << longLine.size();
        EXPECT_EQ(longLine.rfind("\"nnnnnnnnnn", 0), 0u) << longLine.substr(0, 40);
        const std::string tail = "]\" has a name too long for a file (4000 bytes, at most 255)";
        ASSERT_GT(longLine.size(), tail.size() + 17);
        EXPECT_EQ(longLine.substr(longLine.size() - tail.size()), tail);
        EXPECT_EQ(longLine.substr(longLine.size() - tail.size() - 16, 4), "\xE2\x80\xA6[") << longLine;
        EXPECT_NE(message.find("\n\"bad.log\" cannot be read: CRC error"), std::string::npos) << message;
    }
    EXPECT_EQ(ReadAll(victim), "victim: keep me\n");
    EXPECT_FALSE(fs::exists(dir.path().parent_path() / "y"));
}

// Unzip by the form with Delete Source ticked, output into the archives' own folder: an entry
// named as an archive of the run (the one being read, or one still to come) is never written
// over it. self.zip holding self.zip keeps its bytes and stays; in a chain, a.zip holding b.zip
// leaves the valid b.zip to be read whole (and then deleted), and a.zip stays, its refused entry
// named with why. The box says which file was refused and why, and that no archive was deleted
// when none was. The deletion is asked about before the run, naming the archives.
TEST_F(ToolsView, UnzipWithDeleteSourceNeverWritesOverAnArchiveOfItsRun)
{
    const std::string text49 = "forty-nine bytes of text that are no zip archive\n";
    ASSERT_EQ(text49.size(), 49u);
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> archives;  // in age order
        std::vector<std::string> kept;      // archives left in the folder, byte-identical
        std::vector<std::string> deleted;   // archives deleted once read whole
        std::map<std::string, std::string> written;
        std::string message;                // the box, with <folder> for the folder
    };
    const std::vector<Case> cases = {
        {"an archive holding itself",
         {{"self.zip", {{"readme.txt", "read me\n"}, {"self.zip", text49}, {"zz-last.txt", "last\n"}}}},
         {"self.zip"},
         {},
         {{"readme.txt", "read me\n"}, {"zz-last.txt", "last\n"}},
         "Unzip failed...\n2 entries were written, 1 was not:\n\"self.zip\" cannot be written to <folder>/self.zip: "
         "it would replace the archive <folder>/self.zip that this unzip reads\nNo archive was deleted."},
        {"a chain of two archives",
         {{"a.zip", {{"a1.txt", "a one\n"}, {"b.zip", text49}}},
          {"b.zip", {{"b1.txt", "b one\n"}, {"b2.txt", "b two\n"}, {"b3.txt", "b three\n"}}}},
         {"a.zip"},
         {"b.zip"},
         {{"a1.txt", "a one\n"}, {"b1.txt", "b one\n"}, {"b2.txt", "b two\n"}, {"b3.txt", "b three\n"}},
         "Unzip failed...\n4 entries were written, 1 was not:\n\"b.zip\" cannot be written to <folder>/b.zip: "
         "it would replace the archive <folder>/b.zip that this unzip reads"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder = dir.path() / ("own" + std::to_string(n++));
        fs::create_directories(folder);
        std::vector<std::string> paths;
        std::map<std::string, std::string> before;
        auto age = fs::file_time_type::clock::now() - std::chrono::hours(2);
        for (const auto& [name, entries] : c.archives) {
            ASSERT_TRUE(WriteZip(folder / name, entries));
            fs::last_write_time(folder / name, age);
            age += std::chrono::minutes(1);
            paths.push_back((folder / name).string());
            before[name] = ReadAll(folder / name);
        }
        ClickTab(CMainToolsView::PageUnzip);
        UnzipToolsView* unzip = view->UnzipView();
        QTest::mouseClick(unzip->Inputs()->RemoveAllButton(), Qt::LeftButton);
        Type(unzip->NameField(), "u" + std::to_string(n));
        Type(unzip->OutputField(), folder.string());
        prompt.fileLists = {paths};
        QTest::mouseClick(unzip->Inputs()->AddButton(), Qt::LeftButton);
        if (!unzip->DeleteBox()->isChecked())
            QTest::mouseClick(unzip->DeleteBox(), Qt::LeftButton, {}, QPoint(8, unzip->DeleteBox()->height() / 2));
        ASSERT_TRUE(unzip->DeleteBox()->isChecked());
        prompt.asked.clear();
        prompt.answers = {PROMPT_YES};   // the archives may be deleted after the unzip
        ClickToolbar(30039);
        WaitForEnd(unzip);

        std::string expected = c.message;
        for (size_t at; (at = expected.find("<folder>")) != std::string::npos;)
            expected.replace(at, 8, folder.string());
        EXPECT_EQ(LastMessage(), expected);
        EXPECT_EQ(prompt.asked.back().icon, PromptIcon::Error);
        for (const std::string& name : c.kept)
            EXPECT_EQ(ReadAll(folder / name), before[name]) << name;
        for (const std::string& name : c.deleted)
            EXPECT_FALSE(fs::exists(folder / name)) << name;
        std::map<std::string, std::string> files;
        for (const std::string& name : FolderNames(folder))
            if (!before.count(name))
                files[name] = ReadAll(folder / name);
        EXPECT_EQ(files, c.written);
    }
}

// A split by lines refused at its third part (a named pipe at in_002.log) removes the two parts it
// had made: its list then shows no part, also after a switch of tabs and after the next run,
// which is refused the same way. A split that completes lists every part with its real size.
TEST_F(ToolsView, ARefusedSplitListsOnlyPartsThatExist)
{
    const auto input = File("in.log", "l1\nl2\nl3\nl4\nl5\n");
    const fs::path parts = dir.path() / "parts";
    fs::create_directories(parts);
    ASSERT_EQ(::mkfifo((parts / "in_002.log").c_str(), 0600), 0);
    ClickTab(CMainToolsView::PageSplit);
    CSplitToolsView* split = view->SplitView();
    Type(split->SourceField(), input.string());
    Type(split->OutputDirectoryField(), parts.string());
    Type(split->OutputNameField(), "in");
    split->NumberKind()->setCurrentIndex(1);   // Lines
    Type(split->NumberField(), "2");
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        prompt.asked.clear();
        ClickToolbar(30039);
        WaitForEnd(split);
        EXPECT_EQ(LastMessage(), "Split failed...\nCannot create the part " + (parts / "in_002.log").string() +
                                     " (a named pipe, not a regular file)");
        EXPECT_EQ(FolderNames(parts), std::vector<std::string>{"in_002.log"});
        EXPECT_EQ(split->OutputList()->rowCount(), 0);
        ClickTab(CMainToolsView::PageList);
        ClickTab(CMainToolsView::PageSplit);
        EXPECT_EQ(split->OutputList()->rowCount(), 0);
    }
    fs::remove(parts / "in_002.log");
    prompt.asked.clear();
    ClickToolbar(30039);
    WaitForEnd(split);
    ASSERT_EQ(LastMessage(), "Split completed successfully");
    QTableWidget* list = split->OutputList();
    ASSERT_EQ(list->rowCount(), 3);
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(list->item(row, 1)->text(), row < 2 ? QStringLiteral("6.00 bytes") : QStringLiteral("3.00 bytes"));
}

// Logs > Tools > Split by 2 lines over older files at every part's name, refused at its third part
// (a named pipe there): the Output Files list shows nothing, for what is at the parts' names is
// what was there before, and each older file keeps its bytes. With the pipe gone, and Yes to the
// question naming the older files, the split goes through: while it runs, a part whose next one is announced reads "Written" (it is put at its
// name with the others at the end), never a size; at the end each part has its size.
TEST_F(ToolsView, TheOutputListShowsOnlyWhatTheRunMade)
{
    std::string lines;
    for (int i = 0; i < 10; ++i)
        lines += "line " + std::to_string(i) + "\n";
    const auto input = File("in.log", lines);
    const fs::path parts = dir.path() / "parts";
    fs::create_directories(parts);
    std::vector<std::string> names;
    for (int k = 0; k < 5; ++k) {
        names.push_back("in_00" + std::to_string(k) + ".log");
        if (k != 2)
            WriteAll(parts / names.back(), "an older file\n");
    }
    ASSERT_EQ(::mkfifo((parts / "in_002.log").c_str(), 0600), 0);
    ClickTab(CMainToolsView::PageSplit);
    CSplitToolsView* split = view->SplitView();
    Type(split->SourceField(), input.string());
    Type(split->OutputDirectoryField(), parts.string());
    Type(split->OutputNameField(), "in");
    split->NumberKind()->setCurrentIndex(1);   // Lines
    Type(split->NumberField(), "2");
    prompt.asked.clear();
    ClickToolbar(30039);
    WaitForEnd(split);
    EXPECT_EQ(LastMessage(), "Split failed...\nCannot create the part " + (parts / "in_002.log").string() +
                                 " (a named pipe, not a regular file)");
    EXPECT_EQ(split->OutputList()->rowCount(), 0);
    EXPECT_EQ(FolderNames(parts), names);
    for (const std::string& name : names)
        if (name != "in_002.log")
            EXPECT_EQ(ReadAll(parts / name), "an older file\n") << name;

    fs::remove(parts / "in_002.log");
    QTableWidget* list = split->OutputList();
    QStringList shownWhileRunning;
    const auto watch = QObject::connect(list->model(), &QAbstractItemModel::rowsInserted, list,
                                        [&](const QModelIndex&, int first, int) {
                                            if (first > 0)
                                                shownWhileRunning << list->item(first - 1, 1)->text();
                                        });
    prompt.asked.clear();
    prompt.answers = {PROMPT_YES};   // the parts may replace the older files
    ClickToolbar(30039);
    WaitForEnd(split);
    QObject::disconnect(watch);
    ASSERT_EQ(LastMessage(), "Split completed successfully");
    // The older files were named in one question, asked once the parts' names were known.
    ASSERT_EQ(prompt.asked.size(), 2u);
    EXPECT_EQ(prompt.asked[0].text.rfind("These 4 files already exist:\n" + (parts / "in_000.log").string(), 0), 0u)
        << prompt.asked[0].text;
    EXPECT_EQ(prompt.asked[0].defaultAnswer, PROMPT_NO);
    EXPECT_EQ(shownWhileRunning, QStringList(4, QStringLiteral("Written")));
    ASSERT_EQ(list->rowCount(), 5);
    for (int row = 0; row < 5; ++row)
        EXPECT_EQ(list->item(row, 1)->text(), QStringLiteral("14.00 bytes")) << row;
}

// Tools > Merge with an output file that exists (typed in the form, or stored with the tool and
// run from the list): the run asks the question a save dialog asks before it replaces a file.
// No leaves the file as it was and runs nothing; Yes replaces it.
TEST_F(ToolsView, MergeAsksBeforeItReplacesAnExistingOutput)
{
    const auto a = File("a.log", "first a\nsecond a\n");
    const auto b = File("b.log", "first b\n");
    const std::string kept(5000, 'r');
    const auto output = File("reference.log", kept);
    ClickTab(CMainToolsView::PageMerge);
    CMergeToolsView* merge = view->MergeView();
    Type(merge->OutputField(), output.string());
    for (const fs::path& file : {a, b}) {
        prompt.fileLists = {{file.string()}};
        QTest::mouseClick(merge->Inputs()->AddButton(), Qt::LeftButton);
    }
    Type(merge->NameField(), "m");
    const std::string question = "reference.log already exists.\nDo you want to replace it?";

    prompt.asked.clear();
    prompt.answers = {PROMPT_NO};
    ClickToolbar(30039);
    WaitForEnd(merge);
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text, question);
    EXPECT_EQ(prompt.asked[0].caption, "Save file to");
    EXPECT_EQ(prompt.asked[0].buttons, PromptButtons::YesNo);
    EXPECT_FALSE(merge->IsToolRunning());
    EXPECT_EQ(ReadAll(output), kept);

    prompt.asked.clear();
    prompt.answers = {PROMPT_YES};
    ClickToolbar(30039);
    WaitForEnd(merge);
    ASSERT_GE(prompt.asked.size(), 2u);
    EXPECT_EQ(prompt.asked[0].text, question);
    EXPECT_EQ(ReadAll(output), "first a\nsecond a\nfirst b\n");

    // The same tool stored and run from the list: asked too.
    StoreMerge("stored", {a.string(), b.string()});
    const fs::path stored = dir.path() / "stored.out";
    WriteAll(stored, kept);
    ClickTab(CMainToolsView::PageList);
    view->ListView()->FillList();
    ASSERT_EQ(Column(0), (QStringList{"stored"}));
    view->ListView()->List()->selectRow(0);
    history.clear();
    prompt.asked.clear();
    prompt.answers = {PROMPT_NO};
    frame->OnCommand(30049);
    WaitForEnd(view->MergeView());
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text, "stored.out already exists.\nDo you want to replace it?");
    EXPECT_EQ(ReadAll(stored), kept);
    EXPECT_TRUE(history.empty());  // nothing ran: nothing recorded

    prompt.asked.clear();
    prompt.answers = {PROMPT_YES};
    frame->OnCommand(30049);
    WaitForEnd(view->MergeView());
    EXPECT_EQ(prompt.asked.size(), 2u);  // the question, then the end box
    EXPECT_EQ(LastMessage(), "Merge completed successfully");
    EXPECT_EQ(ReadAll(stored), "first a\nsecond a\nfirst b\n");
    EXPECT_EQ(history, (std::vector<std::string>{std::to_string(HIST_RUN) + " Tools stored"}));
}

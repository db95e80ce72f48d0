// The Bookmarks, Bookmark Item, Bookmark Rule and Rename dialogs offscreen.
#include "common/platform/Prompt.h"
#include "console/charts/ui/BookmarkItemModel.h"
#include "console/charts/ui/CBookmarkItemDlg.h"
#include "console/charts/ui/CBookmarkRenameDlg.h"
#include "console/charts/ui/CBookmarkRuleDlg.h"
#include "console/charts/ui/CBookmarksDlg.h"
#include "console/charts/ui/QPainterCanvas.h"
#include "console/frame/ui/ModalRunner.h"
#include "tests/console/charts/ChartTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimeEdit>

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;
using namespace chart_test;

namespace {

// Binary mode hands back the bytes exactly as stored, so the result can be compared with what a
// test wrote. A file that cannot be opened gives an empty string, not an error.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Gives each test a chart with two graphs whose data files lie in a scratch folder, so bookmark
// files land there too. Questions go to the scripted prompt and modal dialogs to onModal, so no
// test waits for a person. The member order matters: the guard refers to the prompt, and the table
// is built from the host and the folder's path, so each must come after what it uses.
class Bookmarks : public ::testing::Test {
protected:
    tess_test::ScratchResultFolder folder{"bookmarks"};
    ScriptedPrompt prompt;
    PromptGuard guard{prompt};
    ImageChartHost host{1200, 700};
    ChartTable table{host, ChartEnvironment{folder.path(), nullptr, nullptr}};
    CViewChartDrv* chart = nullptr;
    // Answers for a modal dialog the code under test opens. While it is empty, SetUp's hook
    // returns Rejected, as if the person had cancelled.
    std::function<int(QDialog&)> onModal;
    ModalHook previous;

    void SetUp() override
    {
        // (1110 - 90) / 3 - 1 gives 339 columns.
        SetChartColumns((1110 - 90) / 3 - 1);
        table.SetPlotSize(1110, 650);
        chart = table.AddChart("");
        chart->InitChart(0xFFFFFF, 0);
        chart->AddSplit();
        chart->AddSplit();
        chart->splits[1]->flags = 0x12;
        chart->splits[2]->flags = 0x40;
        // The tests count on these three points: values 5, 50 and 7, ten seconds apart. A rule ">
        // 6", for example, must mark exactly two of them.
        WriteGraph(folder.path() / "num.grf", {{1700000000, 5}, {1700000010, 50}, {1700000020, 7}});
        WriteGraph(folder.path() / "other.grf", {{1700000000, 1}});
        // Added first, so it is graphs[0], which Num() returns; "other" becomes graphs[1].
        // Swapping the two calls would turn the tests onto the wrong graph.
        ChartGraph* a = chart->AddGraph("num", ORIGIN_LIST, (folder.path() / "num.grf").string(), GRAPH_DECIMAL);
        chart->SetGraphStyle(a, 1, 0xFF, 1);
        // The String graph of the pair: the rule dialog offers it fewer operators than the Decimal
        // one.
        ChartGraph* b = chart->AddGraph("other", ORIGIN_LIST, (folder.path() / "other.grf").string(), GRAPH_STRING);
        chart->SetGraphStyle(b, 2, 0xFF00, 1);
        chart->GotoTime(1700000000 + 600);
        // The hook captures this fixture, so TearDown must put the previous one back before the
        // fixture is gone. It looks onModal up at each call, so a test may set or change the
        // script after SetUp.
        previous = InstallModalHook([this](QDialog& d) { return onModal ? onModal(d) : int(QDialog::Rejected); });
    }
    void TearDown() override { InstallModalHook(previous); }
    ChartGraph& Num() { return *chart->graphs[0]; }
    std::vector<std::string> ClassList(const CBookmarksDlg& d)
    {
        std::vector<std::string> out;
        for (int i = 0; i < d.Classes()->count(); ++i)
            out.push_back(d.Classes()->item(i)->text().toStdString());
        return out;
    }
    // Selects the class and then runs the click handler by hand. RenameMovesItemsNotShownYet
    // leaves the second step out on purpose, to keep the class's items unloaded.
    void SelectClass(CBookmarksDlg& d, const char* name)
    {
        d.SelectClassByName(name);
        d.OnClassClick();
    }
    // Scripts the Rename dialog with `name`.
    void RenameTo(const std::string& name)
    {
        // The name is captured by value because the script runs later, when the caller's string
        // may be gone.
        onModal = [name](QDialog& d) {
            auto* r = dynamic_cast<CBookmarkRenameDlg*>(&d);
            if (!r)
                return int(QDialog::Rejected);
            r->Edit()->setText(QString::fromStdString(name));
            // The dialog is never run: the code that opened it sees only the text left in the edit
            // and this result. A dialog of another type is cancelled.
            return int(QDialog::Accepted);
        };
    }
};

} // namespace

TEST_F(Bookmarks, NoFileShowsDefaultAndSaveWritesIt)
{
    // There is no "num.bkm" yet, so the class "default" comes from the dialog's side and not from
    // a file.
    CBookmarksDlg d(*chart, Num());
    EXPECT_EQ(ClassList(d), (std::vector<std::string>{"default"}));
    EXPECT_TRUE(d.Saved());
    d.reject();
    EXPECT_TRUE(prompt.asked.empty());   // only opened: no question
    CBookmarksDlg again(*chart, Num());
    again.OnSave();
    EXPECT_EQ(prompt.asked.back().text, "Bookmarks Saved");
    // A fresh store reads the file back, which proves that the class was written even though it
    // holds no items.
    BookmarkStore back;
    ASSERT_TRUE(back.Read((folder.path() / "num.bkm").string()));
    EXPECT_EQ(back.ClassNames(), (std::vector<std::string>{"default"}));
    ASSERT_NE(back.Items("default"), nullptr);
    EXPECT_TRUE(back.Items("default")->empty());
}

TEST_F(Bookmarks, DefaultIsOnlyEmptiedAndNeverRenamed)
{
    Num().bookmarks.AddItem("default", "x", 1700000000, 5, {});
    CBookmarksDlg d(*chart, Num());
    SelectClass(d, "default");
    // 0 makes Rename and Remove act on the class list, 1 on the item list, as the removal in
    // ItemRowsRemoveGotoAndExport shows.
    d.SetLastList(0);
    // A name is ready in case the Rename dialog is opened, so an unchanged list means the rename
    // was refused and not merely cancelled.
    RenameTo("other");
    d.OnRename();
    EXPECT_EQ(ClassList(d), (std::vector<std::string>{"default"}));
    EXPECT_TRUE(prompt.asked.empty());
    // Removing "default" takes its items and leaves the class itself in the list.
    d.OnRemove();
    EXPECT_EQ(ClassList(d), (std::vector<std::string>{"default"}));
    EXPECT_TRUE(Num().bookmarks.Items("default")->empty());

    // Added straight to the store while the dialog is open; selecting the graph again comes before
    // the class is looked up by name.
    Num().bookmarks.AddItem("mine", "y", 1700000000, 5, {});
    d.OnSelectGraph("num");
    SelectClass(d, "mine");
    d.SetLastList(0);
    // The other direction: a class may not take the name "default" either, and the attempt is
    // dropped without a message.
    RenameTo("default");
    d.OnRename();
    EXPECT_TRUE(Num().bookmarks.HasClass("mine"));
    EXPECT_TRUE(prompt.asked.empty());
    // Close after a change asks to save.
    prompt.answers = {PROMPT_NO};
    d.reject();
    // Exactly one question in the whole test: the refused renames and the removal asked nothing.
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text, "Bookmarks have been modified\nDo you want to save them ?");
}

// A bookmark file of random bytes: the dialog says so when it opens, naming the file, and
// the Save button keeps the file aside as "num.bkm.damaged" before writing the new one.
TEST_F(Bookmarks, ARandomFileIsSaidAtOpenAndKeptAsideAtSave)
{
    const fs::path path = folder.path() / "num.bkm";
    // 300 bytes are more than a bookmark file's 56-byte header (48 for the name, two 4-byte
    // numbers), so the file is not simply too short to hold one.
    std::string random(300, '\0');
    // A fixed seed makes the same "random" bytes on each run, so a failure can be repeated. It
    // must not be 0: the shifts and xors below would then give nothing but zeros.
    uint32_t x = 2463534242u;
    for (char& c : random) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = char(x);
    }
    std::ofstream(path, std::ios::binary) << random;
    CBookmarksDlg d(*chart, Num());
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_NE(prompt.asked[0].text.find("\"" + path.string() + "\" was not read whole"), std::string::npos)
        << prompt.asked[0].text;
    EXPECT_NE(prompt.asked[0].text.find(path.string() + ".damaged"), std::string::npos);
    EXPECT_TRUE(fs::exists(path.string() + ".damaged"));   // kept aside at once, as it was read

    d.show();
    QPushButton* save = nullptr;
    // The button is found by its text and clicked with the mouse, so its connection to the save is
    // tested too, which a direct call of OnSave would skip.
    for (QPushButton* b : d.findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Save"))
            save = b;
    ASSERT_NE(save, nullptr);
    QTest::mouseClick(save, Qt::LeftButton);
    // Saving must not write over the copy made at opening: it still holds the original 300 bytes.
    EXPECT_EQ(ReadAll(path.string() + ".damaged"), random);
    EXPECT_EQ(prompt.asked.back().text, "Bookmarks Saved");
    BookmarkStore back;
    ASSERT_TRUE(back.Read(path.string()));
    EXPECT_FALSE(back.Damaged());
}

TEST_F(Bookmarks, RenameMovesItemsNotShownYet)
{
    const std::string path = (folder.path() / "num.bkm").string();
    {
        // The store writes the file and is gone before the dialog opens, so the graph can know
        // these items only from the file.
        BookmarkStore store;
        store.AddItem("stored", "one", 1700000000, 5, {});
        store.AddItem("stored", "two", 1700000010, 50, {});
        ASSERT_TRUE(store.Write(path, "num"));
    }
    CBookmarksDlg d(*chart, Num());
    // Opening the dialog makes the class known but leaves its items in the file. The rename
    // therefore has to fetch them first, or "moved" would come out empty.
    EXPECT_FALSE(Num().bookmarks.IsLoaded("stored"));
    d.SelectClassByName("stored");
    d.SetLastList(0);
    RenameTo("moved");
    d.OnRename();
    ASSERT_TRUE(Num().bookmarks.HasClass("moved"));
    EXPECT_FALSE(Num().bookmarks.HasClass("stored"));
    EXPECT_EQ(Num().bookmarks.Items("moved")->size(), 2u);
    EXPECT_EQ(d.ItemModel()->rowCount(), 2);
    // The rename changes only what is in memory; the file keeps the old class until a save.
    EXPECT_FALSE(d.Saved());
}

TEST_F(Bookmarks, ItemRowsRemoveGotoAndExport)
{
    BookmarkStore& store = Num().bookmarks;
    // Added out of time order on purpose: the rows below must come out as early, mid, late.
    store.AddItem("c", "late", 1700000020, 7, {});
    store.AddItem("c", "early", 1700000000, -1, {});
    store.AddItem("c", "mid", 1700000010, 50, {});
    CBookmarksDlg d(*chart, Num());
    SelectClass(d, "c");
    BookmarkItemModel* m = d.ItemModel();
    ASSERT_EQ(m->rowCount(), 3);
    EXPECT_EQ(m->index(0, 1).data().toString(), "early");
    // The value -1 is shown as a single space, not as a number.
    EXPECT_EQ(m->index(0, 3).data().toString(), " ");
    EXPECT_EQ(m->index(2, 1).data().toString(), "late");
    EXPECT_EQ(m->index(1, 4).data().toString(), "");   // placed by hand: no rule value

    // Goto puts the item's time under the cursor column.
    d.Items()->selectRow(2);
    d.OnGoto();
    // The cursor column lies g_chartColumns - cursorColumn steps before T, so T must be that far
    // past the item. With 339 columns and the cursor at 300, T is the item's time plus 39 steps.
    EXPECT_EQ(chart->T, 1700000020 + int64_t(g_chartColumns - chart->cursorColumn) * chart->step);
    d.OnPrev();
    // From row 2 the step back goes to row 1, "mid", ten seconds earlier.
    EXPECT_EQ(chart->T, 1700000010 + int64_t(g_chartColumns - chart->cursorColumn) * chart->step);

    // Export: 24 bytes for three items.
    const fs::path out = folder.path() / "export.grf";
    // The hook answers in place of the file dialog. Installing it returns the one before, which is
    // put back after each export so that no later step gets this path.
    FileDialogHook previousFiles = InstallFileDialogHook([&](const FileDialogRequest& r) {
        EXPECT_EQ(r.caption, "Export bookmarks file");
        return std::optional<QString>(QString::fromStdString(out.string()));
    });
    d.OnExport();
    InstallFileDialogHook(previousFiles);
    // Three items of 8 bytes each, a 4-byte time and a 4-byte value.
    EXPECT_EQ(fs::file_size(out), 24u);

    // Export onto a link to a victim: refused and named, the victim as it was.
    const fs::path victim = folder.path() / "victim.txt";
    std::ofstream(victim) << "keep me\n";
    const fs::path link = folder.path() / "link.grf";
    fs::create_symlink(victim, link);
    previousFiles = InstallFileDialogHook(
        [&](const FileDialogRequest&) { return std::optional<QString>(QString::fromStdString(link.string())); });
    d.OnExport();
    InstallFileDialogHook(previousFiles);
    EXPECT_EQ(prompt.asked.back().text,
              "Error: Tessaron cannot export bookmark ! " + link.string() + " (a link, which is never followed)");
    EXPECT_EQ(fs::file_size(victim), 8u);
    // The link itself must survive too: an export that replaced it with a plain file would leave
    // the victim whole and still be wrong.
    EXPECT_TRUE(fs::is_symlink(link));

    // A path longer than 259 characters is used whole, never cut: the file at the cut name (an
    // unrelated file of the person's) keeps its bytes.
    const fs::path deep = folder.path() / std::string(120, 'd') / std::string(120, 'e');
    // Each name stays below the usual 255-byte limit for one name, while together with the
    // separators they add 307 characters to the folder's path, enough to pass 259.
    fs::create_directories(deep);
    const fs::path chosen = deep / (std::string(60, 'f') + ".grf");
    ASSERT_GT(chosen.string().size(), 259u);
    const fs::path atCut = chosen.string().substr(0, 259);
    std::ofstream(atCut) << "an unrelated file\n";
    previousFiles = InstallFileDialogHook(
        [&](const FileDialogRequest&) { return std::optional<QString>(QString::fromStdString(chosen.string())); });
    d.OnExport();
    InstallFileDialogHook(previousFiles);
    EXPECT_EQ(fs::file_size(chosen), 24u);
    // 18 bytes is the length of the text written above; an export to the cut path would have left
    // 24.
    EXPECT_EQ(fs::file_size(atCut), 18u);

    // Remove the selected item (row 1, "mid").
    d.Items()->selectRow(1);
    // 1 turns Remove to the item list; with 0 it would act on the class.
    d.SetLastList(1);
    d.OnRemove();
    ASSERT_EQ(m->rowCount(), 2);
    // "late" moves up from row 2 into the place of the removed row.
    EXPECT_EQ(m->index(1, 1).data().toString(), "late");

    // Export without a class.
    d.Classes()->clearSelection();
    d.OnExport();
    EXPECT_EQ(prompt.asked.back().text, "No Selected Bookmark Class");
}

TEST_F(Bookmarks, ItemDialogAddsAtTheCursor)
{
    chart->cursorColumn = 0;
    // The test needs a column without a point: that is why the item added below gets the value -1.
    ASSERT_EQ(Column(Num(), 0).size(), 0u);
    CBookmarkItemDlg item(*chart, "num", "");
    EXPECT_EQ(item.ClassBox()->currentText(), "default");
    item.ItemEdit()->clear();
    item.accept();
    // A refused accept leaves the dialog usable: the same one is filled in and accepted below.
    EXPECT_EQ(prompt.asked.back().text, "Please enter a name");
    item.ItemEdit()->setText("mark");
    // No class "fresh" exists; accepting the dialog creates it along with the item.
    item.ClassBox()->setEditText("fresh");
    item.accept();
    EXPECT_EQ(item.result(), QDialog::Accepted);
    EXPECT_EQ(item.ChosenClass(), "fresh");
    ASSERT_NE(Num().bookmarks.Items("fresh"), nullptr);
    ASSERT_EQ(Num().bookmarks.Items("fresh")->size(), 1u);
    const BookmarkItem& added = Num().bookmarks.Items("fresh")->begin()->second;
    EXPECT_EQ(added.value, -1);
    EXPECT_EQ(added.time, int32_t(chart->cursorTime));
}

TEST_F(Bookmarks, RuleDialogOperatorsAndChecks)
{
    CBookmarkRuleDlg rule;
    // The same dialog is given one graph and then the other, so the operator list must be rebuilt
    // each time: two entries for a String graph, eight for a Decimal one.
    rule.SetGraph(*chart, *chart->graphs[1]);   // a String graph
    QStringList ops;
    for (int i = 0; i < rule.ValueOperator()->count(); ++i)
        ops << rule.ValueOperator()->itemText(i);
    EXPECT_EQ(ops, (QStringList{"#", "="}));
    rule.SetGraph(*chart, Num());
    EXPECT_EQ(rule.ValueOperator()->count(), 8);

    // BETWEEN needs both values, so the first one alone is refused.
    rule.ValueOperator()->setCurrentText("BETWEEN");
    rule.FirstValue()->setText("1");
    rule.accept();
    EXPECT_EQ(prompt.asked.back().text, "All Fields must be filled");
    rule.SecondValue()->setText("9");
    rule.TimeOperator()->setCurrentText("BETWEEN");
    // The bounds typed as a person types them, the time box ticked: a date with its slashes, a
    // time with its colons; one that is no date is refused with words.
    rule.show();
    rule.TimeBox()->setChecked(true);
    rule.Date(0)->clear();
    // Typed key by key, an impossible date stays in the field as typed, and the message can quote
    // it.
    QTest::keyClicks(rule.Date(0), "05/32/2024");
    rule.accept();
    EXPECT_EQ(prompt.asked.back().text, "First date \"05/32/2024\" is not a date mm/dd/yyyy");
    EXPECT_FALSE(rule.Defined());
    rule.Time(1)->clear();
    QTest::keyClicks(rule.Time(1), "12:00:00");
    rule.Date(0)->clear();
    QTest::keyClicks(rule.Date(0), "05/02/2024");
    rule.Date(1)->clear();
    QTest::keyClicks(rule.Date(1), "05/01/2024");
    // Out-of-order bounds are refused under BETWEEN even with the time box clear.
    rule.TimeBox()->setChecked(false);
    rule.accept();
    EXPECT_EQ(prompt.asked.back().text, "First date must be higher than last date");
    // With "=" the order of the two dates no longer matters, so the same entries are now accepted.
    rule.TimeOperator()->setCurrentText("=");
    rule.accept();
    EXPECT_TRUE(rule.Defined());
    EXPECT_EQ(rule.Rule().valueOperator, BMOP_BETWEEN);
    EXPECT_EQ(rule.Rule().secondValue, 9);
    // The time box is clear, so the rule carries no time condition whatever dates were typed.
    EXPECT_EQ(rule.Rule().timeCondition, 0);
}

TEST_F(Bookmarks, RuleAppliesToTheGraphItWasDefinedOn)
{
    CBookmarkItemDlg item(*chart, "num", "");
    onModal = [](QDialog& d) {
        auto* r = dynamic_cast<CBookmarkRuleDlg*>(&d);
        if (!r)
            return int(QDialog::Rejected);
        r->ValueOperator()->setCurrentText(">");
        r->FirstValue()->setText("6");
        // accept() may refuse the entries, so the dialog's own result is returned and not a fixed
        // Accepted.
        r->accept();
        return r->result();
    };
    item.DefineRule();
    ASSERT_TRUE(item.RuleDialog()->Defined());
    // The graph is changed after the rule was defined. The item must still go to "num", and
    // "other" must get no class.
    item.GraphBox()->setCurrentText("other");
    item.OnGraphChange();
    item.ClassBox()->setEditText("big");
    item.ItemEdit()->setText("hit");
    item.accept();
    ASSERT_NE(Num().bookmarks.Items("big"), nullptr);
    EXPECT_EQ(Num().bookmarks.Items("big")->size(), 2u);   // 50 and 7
    EXPECT_FALSE(chart->graphs[1]->bookmarks.HasClass("big"));
}

// The Bookmark Rule dialog reads its operands, typed with the keys, in the notation and range of
// the graph's field, by the one reader of typed operands: on a hexadecimal field's graph
// hexadecimal digits with or without "0x" up to FFFFFFFF; on a Decimal field's graph a signed
// number of its word. What is refused is said and keeps the dialog open; the rule applied marks
// the points the field's order puts on its side (ffffffff above 7fffffff on the hexadecimal one).
TEST_F(Bookmarks, RuleOperandsAreTypedInTheNotationOfTheGraphsField)
{
    // As unsigned words these are 5, ffffffff, 7fffffff, 80000000 and fffffffb. Read as signed,
    // three of them are negative, so the two orders give different answers to the same rule.
    WriteGraph(folder.path() / "hex.grf", {{1700000000, 5}, {1700000010, -1}, {1700000020, 0x7fffffff},
                                            {1700000030, int32_t(0x80000000u)}, {1700000040, -5}});
    ChartGraph* hex = chart->AddGraph("hex", ORIGIN_LIST, (folder.path() / "hex.grf").string(), GRAPH_DECIMAL);
    ASSERT_NE(hex, nullptr);
    chart->SetGraphStyle(hex, 1, 0xFF, 1);
    // The unsigned order is what makes this graph's operands hexadecimal; its type is
    // GRAPH_DECIMAL, like that of "num".
    chart->SetGraphOrder(*hex, WordOrder::Unsigned);
    struct Case {
        ChartGraph* graph;
        const char* op;
        const char* first;
        const char* second;
        const char* said;   // nullptr: taken
        // The words are kept as signed 32-bit numbers even on the hexadecimal graph: ffffffff is
        // expected as -1, 80000000 as INT32_MIN and fffffffb as -5.
        int32_t firstWord, secondWord;
    };
    // The refusals sit just past the rules: 100000000 is one more than FFFFFFFF, 3000000000 is
    // above 2147483647, a minus sign is no hexadecimal digit, and "ff" is no decimal number.
    const Case cases[] = {
        {hex, "=", "ffffffff", "", nullptr, -1, 0},
        {hex, ">", "0x7FFFFFFF", "", nullptr, 0x7fffffff, 0},
        {hex, "BETWEEN", "80000000", "0xfffffffb", nullptr, INT32_MIN, -5},
        {hex, "=", "100000000", "", "The value must be between 0 and FFFFFFFF", 0, 0},
        {hex, "=", "zz", "", "Operand 1 is not set or is malformed", 0, 0},
        {hex, "BETWEEN", "1", "-1", "Operand 2 is not set or is malformed", 0, 0},
        {&Num(), "<", "-5", "", nullptr, -5, 0},
        {&Num(), "=", "+7", "", nullptr, 7, 0},
        {&Num(), ">", "3000000000", "", "The value must be between -2147483648 and 2147483647", 0, 0},
        {&Num(), "=", "ff", "", "Operand 1 is not set or is malformed", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.graph->name) + " " + c.op + " " + c.first + " " + c.second);
        // A new dialog for each case, so no text or rule is left over from the one before.
        CBookmarkRuleDlg rule;
        rule.SetGraph(*chart, *c.graph);
        rule.show();
        QComboBox* op = rule.ValueOperator();
        op->setFocus();
        const int wanted = op->findText(QString::fromLatin1(c.op));
        ASSERT_GE(wanted, 0);
        // Home goes to the first entry, so pressing Down as many times as the wanted index ends on
        // that operator.
        QTest::keyClick(op, Qt::Key_Home);
        for (int i = 0; i < wanted; ++i)
            QTest::keyClick(op, Qt::Key_Down);
        ASSERT_EQ(op->currentText(), QString::fromLatin1(c.op));
        for (auto [edit, text] : {std::pair{rule.FirstValue(), c.first}, std::pair{rule.SecondValue(), c.second}}) {
            // The second field is skipped while hidden, since only a visible one can be typed
            // into.
            if (!edit->isVisible())
                continue;
            edit->setFocus();
            QTest::keyClicks(edit, QString::fromLatin1(text));
        }
        // Cleared so that the first question found below belongs to this case.
        prompt.asked.clear();
        QTest::keyClick(rule.FirstValue(), Qt::Key_Return);
        if (c.said != nullptr) {
            ASSERT_EQ(prompt.asked.size(), 1u);
            EXPECT_EQ(prompt.asked[0].text, c.said);
            EXPECT_FALSE(rule.Defined());
            EXPECT_TRUE(rule.isVisible());
            continue;
        }
        // front() is evaluated only if the check fails, when there is a question to show; on an
        // empty list it would be undefined.
        EXPECT_TRUE(prompt.asked.empty()) << prompt.asked.front().text;
        ASSERT_TRUE(rule.Defined());
        EXPECT_EQ(rule.Rule().firstValue, c.firstWord);
        if (std::string(c.second).size() > 0)
            EXPECT_EQ(rule.Rule().secondValue, c.secondWord);
    }

    // Defined on the hexadecimal graph and applied: "> 0x7FFFFFFF" marks 80000000, fffffffb and
    // ffffffff, never 5 or 7fffffff; the rule is shown again as it reads back.
    CBookmarkItemDlg item(*chart, "hex", "");
    onModal = [](QDialog& d) {
        auto* r = dynamic_cast<CBookmarkRuleDlg*>(&d);
        if (!r)
            return int(QDialog::Rejected);
        r->ValueOperator()->setCurrentText(">");
        r->FirstValue()->setFocus();
        QTest::keyClicks(r->FirstValue(), QStringLiteral("0x7FFFFFFF"));
        r->accept();
        return r->result();
    };
    item.DefineRule();
    ASSERT_TRUE(item.RuleDialog()->Defined());
    item.ClassBox()->setEditText("high");
    item.ItemEdit()->setText("hit");
    item.accept();
    ASSERT_NE(hex->bookmarks.Items("high"), nullptr);
    std::vector<int32_t> times;
    for (const auto& [t, marked] : *hex->bookmarks.Items("high"))
        times.push_back(t);
    // In signed order nothing lies above 7fffffff and the list would be empty. The unsigned order
    // puts these three there, and 7fffffff itself stays out because ">" is strict.
    EXPECT_EQ(times, (std::vector<int32_t>{1700000010, 1700000030, 1700000040}));
    item.RuleDialog()->Prepare();
    // The operand is written anew from the stored word, so the digits typed in capitals come back
    // in lower case.
    EXPECT_EQ(item.RuleDialog()->FirstValue()->text(), QStringLiteral("0x7fffffff"));
}

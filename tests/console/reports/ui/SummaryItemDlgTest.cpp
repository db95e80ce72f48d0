// The diagram and table item dialogs over saved summaries written by the test.
#include "common/platform/Prompt.h"
#include "console/frame/ui/CColourPickerXP.h"
#include "console/frame/ui/ColourPalettePopup.h"
#include "console/reports/ReportDefinition.h"
#include "console/reports/ui/CDiagramItemDlg.h"
#include "console/reports/ui/CTableItemDlg.h"
#include "console/reports/ui/ReportRenderers.h"
#include "console/results/SummaryFolder.h"

#include "support/TestPaths.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// One entry of a summary's "tuple_list": a function name and the positions of its fields in
// "field_param". With the names WriteSummary stores, {"COUNT", {0, 1}} stands for COUNT over srcip
// and dstip.
struct Tuple {
    const char* function;
    std::vector<int> fields;
};

// Builds the tree of one saved summary, writes it to Summaries/<name>/sum.gcf below res, and
// copies the same tree to listEntry, so the Result and the Definition source describe the same
// summary. A failed ASSERT leaves this helper only, with listEntry unfilled, and the calling test
// runs on.
void WriteSummary(const fs::path& res, const std::string& name, const std::vector<Tuple>& tuples, GodNode* listEntry)
{
    GodNode s;
    s["field_param"].make_imp();
    const char* names[] = {"srcip", "dstip", "url"};
    for (int i = 0; i < 3; ++i)
        s["field_param"][i]["field_name"].set_str(names[i]);
    s["is_mapped"].set_int(0);
    s["tuple_list"].make_imp();
    for (size_t k = 0; k < tuples.size(); ++k) {
        GodNode& t = s["tuple_list"][static_cast<int32_t>(k)];
        t["function_name"].set_str(tuples[k].function);
        t["fields_idx"].make_vec();
        for (int f : tuples[k].fields)
            t["fields_idx"].push_back().set_int(f);
        // The result file is named here but not created. The dialogs of these tests get by with
        // the description; a test that reads rows needs more than this helper.
        t["tuple_path"].set_str((res / "Summaries" / name / ("t" + std::to_string(k) + ".bin")).string());
    }
    // An ofstream creates no folders, so without this the open would fail and the write after it
    // too.
    fs::create_directories(res / "Summaries" / name);
    std::ofstream out(res / "Summaries" / name / "sum.gcf", std::ios::binary);
    ASSERT_TRUE(s.write(out));
    if (listEntry)
        listEntry->assign(s);
}

// Gives a test its own result folder with the summaries "web" and "access", the same two in an
// in-memory list, and a scripted prompt that records messages instead of showing them.
class ItemDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("tess_itemdlg_" + std::to_string(::getpid()) + "_" +
                                           std::to_string(std::random_device{}()));
        res = dir / "res";
        // The number of fields is what matters here: one, two and three fields lead to different
        // diagram types, and SUM is a function the diagram dialog leaves out.
        const std::vector<Tuple> tuples = {{"COUNT", {0}}, {"COUNT", {0, 1}}, {"COUNT", {0, 1, 2}}, {"SUM", {2}}};
        WriteSummary(res, "web", tuples, &list["web"]);
        WriteSummary(res, "access", {{"TOPMAX", {2}}}, &list["access"]);
        // The report type is a global that an accepted dialog changes and a later dialog obeys. It
        // is reset before and after a test, or the choice made in one test would lock the source
        // buttons in the next.
        g_reportType = 0;
    }
    void TearDown() override
    {
        g_reportType = 0;
        fs::remove_all(dir);
    }
    // The context points at the fixture's own list, so a test can still change the list before it
    // opens a dialog. With withList false the pointer is null, which is a case the table dialog
    // has to cope with.
    SummaryItemContext Context(bool withList = true)
    {
        SummaryItemContext c;
        c.summaryList = withList ? &list : nullptr;
        c.resultPath = res;
        c.installPath = dir.string();
        return c;
    }
    static void Choose(QComboBox* box, const QString& text)
    {
        const int row = box->findText(text);
        ASSERT_GE(row, 0) << text.toStdString();
        box->setCurrentIndex(row);
        // Qt sends activated for a choice by the user, not for setCurrentIndex, so the signal is
        // sent by hand to reach handlers that listen for it.
        emit box->activated(row);
    }
    std::string LastText() const { return prompt.asked.empty() ? std::string() : prompt.asked.back().text; }

    fs::path dir, res;
    GodNode list;
    ScriptedPrompt prompt;
    // Declared after prompt and therefore destroyed before it, so the guard does not outlive the
    // object it was given.
    PromptGuard guard{prompt};
};

} // namespace

TEST_F(ItemDialogs, NewDiagramStartsOnFirstSummaryAndOffersKindsByFieldCount)
{
    InstallReportRenderers();
    CDiagramItemDlg dlg(nullptr, Context(), "", "");
    EXPECT_TRUE(dlg.ResultRadio()->isChecked());
    EXPECT_TRUE(dlg.DefinitionRadio()->isEnabled());
    // "access" comes first although "web" was written first, so the box does not follow the order
    // of writing.
    EXPECT_EQ(dlg.SummaryBox()->currentText(), "access");
    // WriteSummary stores no parameter for the tuple, and the label then shows 10.
    EXPECT_EQ(dlg.VariableBox()->currentText(), "TOPMAX(10)(url)");
    // The offered types follow the number of fields of the variable: seven for one field here,
    // Bubble alone for two, and none for three further down.
    EXPECT_EQ(dlg.TypeBox()->count(), 7);
    EXPECT_EQ(dlg.TypeBox()->currentText(), "2D Vertical Bar");
    EXPECT_FALSE(dlg.Preview()->pixmap().isNull());
    dlg.grab().save(QString::fromStdString((fs::path(TESS_BINARY_DIR) / "report_diagram_dialog.png").string()));

    Choose(dlg.SummaryBox(), "web");
    ASSERT_EQ(dlg.VariableBox()->count(), 3);   // SUM gives no variable
    Choose(dlg.VariableBox(), "COUNT(srcip | dstip)");
    EXPECT_EQ(dlg.TypeBox()->count(), 1);
    EXPECT_EQ(dlg.TypeBox()->currentText(), "Bubble");
    ASSERT_EQ(dlg.XSortBox()->count(), 2);
    EXPECT_EQ(dlg.XSortBox()->itemText(0), "dstip");
    EXPECT_EQ(dlg.XSortBox()->currentText(), "dstip");
    EXPECT_EQ(dlg.YSortBox()->currentText(), "srcip");
    EXPECT_TRUE(dlg.XSortBox()->isEnabled());
    // The two sort boxes share the two fields between them: taking srcip for X moves Y from srcip
    // to dstip, so both axes can't sort by the same field.
    Choose(dlg.XSortBox(), "srcip");
    EXPECT_EQ(dlg.YSortBox()->currentText(), "dstip");

    Choose(dlg.VariableBox(), "COUNT(srcip | dstip | url)");
    EXPECT_EQ(dlg.TypeBox()->count(), 0);
    EXPECT_TRUE(dlg.Preview()->pixmap().isNull());
    dlg.accept();
    EXPECT_EQ(LastText(), "Please select a diagram type");
    // A refused accept leaves m_item empty, so a caller has to test it before use.
    EXPECT_FALSE(dlg.m_item);
}

// A summary saved as the Summary view saves it keeps its functions'
// parameters as typed values: the Variable list shows each tuple's own
// (TOPMAX(5), FIRST(3)), never a made-up "(10)".
TEST_F(ItemDialogs, VariablesOfASavedSummaryShowTheirOwnParameters)
{
    SummaryDescription d;
    d.nbField = 2;
    for (const char* name : {"srcip", "url"}) {
        SummaryFieldParam f;
        f.fieldName = name;
        d.fields.push_back(f);
    }
    const std::vector<std::pair<std::string, int>> functions = {{"TOPMAX", 5}, {"FIRST", 3}, {"TOPMIN", 12}};
    for (const auto& [function, parameter] : functions) {
        SummaryTupleParam t;
        t.functionName = function;
        // Position 1 in the fields above is "url", which is why the three labels end in "(url)".
        t.fieldsIdx = {1};
        t.tuplePath = (res / "Summaries" / "saved" / (function + ".bin")).string();
        TypedValue value;
        value.SetInt(parameter);
        t.parameters.push_back(value);
        d.tuples.push_back(t);
    }
    d.hasTupleList = true;
    fs::create_directories(res / "Summaries" / "saved");
    ASSERT_TRUE(WriteSummaryDescription(res / "Summaries" / "saved" / "sum.gcf", d));

    CDiagramItemDlg dlg(nullptr, Context(), "", "");
    // "saved" is written to disk but not added to the in-memory list, so the Result source has to
    // be the active one for Choose to find it.
    ASSERT_TRUE(dlg.ResultRadio()->isChecked());
    Choose(dlg.SummaryBox(), "saved");
    QStringList shown;
    for (int i = 0; i < dlg.VariableBox()->count(); ++i)
        shown << dlg.VariableBox()->itemText(i);
    EXPECT_EQ(shown, (QStringList{"TOPMAX(5)(url)", "FIRST(3)(url)", "TOPMIN(12)(url)"}));
}

TEST_F(ItemDialogs, PieStoresItsSortsAndSetsReportType)
{
    // Beginnings of names are enough: "we" leads to "web" and not to the first summary, "access".
    // "COUNT(src" fits three variables, and the first of them is shown.
    CDiagramItemDlg dlg(nullptr, Context(), "we", "COUNT(src");
    EXPECT_EQ(dlg.SummaryBox()->currentText(), "web");
    EXPECT_EQ(dlg.VariableBox()->currentText(), "COUNT(srcip)");
    Choose(dlg.TypeBox(), "Pie");
    EXPECT_TRUE(dlg.ColourPicker()->isHidden());
    // A pie has no axes to sort. Both boxes are locked on count, descending, and the item keeps
    // that pair under the Y keys while "x_sort" stays empty.
    EXPECT_FALSE(dlg.XSortBox()->isEnabled());
    EXPECT_FALSE(dlg.YSortBox()->isEnabled());
    EXPECT_EQ(dlg.YSortBox()->currentText(), "Sorted by count");
    EXPECT_EQ(dlg.YSensBox()->currentText(), "Descending");
    // Longer than an item's name may be: 200 characters go in and 127 are stored.
    dlg.TitleEdit()->setText(QString(200, 'T'));
    dlg.accept();
    ASSERT_TRUE(dlg.m_item);
    const GodNode& item = *dlg.m_item;
    EXPECT_EQ(item.find_child("type")->str_value(), "Diagram - Pie");
    EXPECT_EQ(item.find_child("y_sort")->str_value(), "Sorted by count");
    EXPECT_EQ(item.find_child("y_sens")->str_value(), "Descending");
    EXPECT_EQ(item.find_child("x_sort")->str_value(), "");
    EXPECT_EQ(item.find_child("name")->str_value().size(), 127u);
    EXPECT_EQ(item.find_child("source")->str_value(), "COUNT(srcip) from web");
    EXPECT_EQ(item.find_child("summary")->find_child("path")->str_value().substr(0, 2), ".\\");
    EXPECT_TRUE(item.find_child("Pie Advanced Settings"));
    // Accepting a Result item moved the type from 0 to 1. From then on the other source is locked,
    // so one report does not mix results and definitions.
    EXPECT_EQ(g_reportType, 1);
    EXPECT_EQ(dlg.m_summaryName, "web");
    EXPECT_EQ(dlg.m_variableLabel, "COUNT(srcip)");

    // The next dialog of the same definition offers "Result" only.
    CTableItemDlg table(nullptr, Context(), "web", "COUNT(srcip)");
    EXPECT_TRUE(table.ResultRadio()->isChecked());
    EXPECT_FALSE(table.DefinitionRadio()->isEnabled());
}

TEST_F(ItemDialogs, DefinitionSourceListsSummaryList)
{
    g_reportType = 2;
    // This third entry has no "field_param" and is left out, so the box holds 2 summaries and not
    // 3.
    list["nofields"]["name"].set_str("x");
    CDiagramItemDlg dlg(nullptr, Context(), "", "");
    EXPECT_TRUE(dlg.DefinitionRadio()->isChecked());
    EXPECT_FALSE(dlg.ResultRadio()->isEnabled());
    ASSERT_EQ(dlg.SummaryBox()->count(), 2);
    EXPECT_EQ(dlg.SummaryBox()->itemText(1), "web");
    dlg.accept();
    ASSERT_TRUE(dlg.m_item);
    EXPECT_EQ(g_reportType, 2);
}

TEST_F(ItemDialogs, EditShowsTheItemAndWarnsWhenItsSummaryIsGone)
{
    CDiagramItemDlg first(nullptr, Context(), "web", "COUNT(srcip | dstip)");
    first.DetailsCheck()->setChecked(true);
    // setChecked does not send clicked, the signal of a real click, so the handler is called
    // directly.
    first.OnDetails();
    first.accept();
    ASSERT_TRUE(first.m_item);
    // The two empty names show that the selection comes from the item: by default the dialog would
    // start on "access".
    CDiagramItemDlg edit(first.m_item.get(), Context(), "", "");
    EXPECT_EQ(edit.windowTitle(), "Edit Diagram Report");
    EXPECT_EQ(edit.VariableBox()->currentText(), "COUNT(srcip | dstip)");
    EXPECT_EQ(edit.TypeBox()->currentText(), "Bubble");
    EXPECT_TRUE(edit.DetailsCheck()->isChecked());

    (*first.m_item)["sum"].set_str("vanished");
    // The warning is already given while the dialog is built. With no summary found the Variable
    // list stays empty, so accept stops at the missing variable.
    CDiagramItemDlg gone(first.m_item.get(), Context(), "", "");
    EXPECT_EQ(LastText(), "The summary named vanished doesn't exist");
    EXPECT_EQ(gone.VariableBox()->count(), 0);
    gone.accept();
    EXPECT_EQ(LastText(), "Please select a variable for the diagram");
}

TEST_F(ItemDialogs, TableWithoutSummaryListOpensEmpty)
{
    // Without a list neither source is chosen, even though two results lie on disk, and accept
    // stops at its check for a summary.
    CTableItemDlg empty(nullptr, Context(false), "", "");
    EXPECT_FALSE(empty.ResultRadio()->isChecked());
    EXPECT_FALSE(empty.DefinitionRadio()->isChecked());
    EXPECT_EQ(empty.SummaryBox()->count(), 0);
    empty.accept();
    EXPECT_EQ(LastText(), "Please select a summary");

    CTableItemDlg table(nullptr, Context(), "web", "COUNT(srcip | dstip | url)");
    EXPECT_EQ(table.VariableBox()->currentText(), "COUNT(srcip | dstip | url)");   // any tuple is accepted
    Choose(table.SelectBox(), "Top");
    EXPECT_TRUE(table.CountEdit()->isEnabled());
    EXPECT_FALSE(table.FromEdit()->isEnabled());
    table.accept();
    ASSERT_TRUE(table.m_item);
    const GodNode& item = *table.m_item;
    EXPECT_EQ(item.find_child("type")->str_value(), "Table");
    EXPECT_EQ(item.find_child("sel_type")->str_value(), "Top");
    // The test types no count, so 50 is what the dialog proposes by itself.
    EXPECT_EQ(item.find_child("sel_count")->int_value(), 50);
    EXPECT_FALSE(item.find_child("typ"));
    EXPECT_FALSE(item.find_child("color"));
    // The position in the summary's "tuple_list", counted from 0: the COUNT over three fields was
    // written third.
    EXPECT_EQ(item.find_child("tuple_num")->int_value(), 2);
}

// The data-mapping views, offscreen: the rule list (Toggle and Delete from a
// rule's third row, clicks on the On/Off box), the definition page (reset
// question, conditions from a file of mixed kinds, save and its refusals),
// the condition dialog (twelve outputs, blank operands, BETWEEN rows) and the
// filter selection. One screenshot: the rule list.

#include "common/config/GodGlobals.h"
#include "common/config/GodNode.h"
#include "common/logformat/LogFormat.h"
#include "common/platform/Prompt.h"
#include "console/datamapping/MappingRules.h"
#include "console/datamapping/ui/CDataMapConditionDlg.h"
#include "console/datamapping/ui/CFilterSelectionDlg.h"
#include "console/datamapping/ui/CRules.h"
#include "console/datamapping/ui/CRulesDefine.h"
#include "console/frame/ui/CXHeaderCtrl.h"
#include "console/frame/ui/CXListCtrl.h"
#include "console/frame/ui/DialogHelpKey.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/results/CaptureSet.h"
#include "console/results/CaptureStream.h"
#include "tests/console/results/CaptureTestSupport.h"
#include "tests/support/TestPaths.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

QString Q(const char* s)
{
    return QString::fromUtf8(s);
}

// Appends one log format to the global tree, with its fields in the order given. Order matters to
// the tests: the format added second is later erased by its index 1.
void AddFormat(const char* name, const std::vector<std::pair<const char*, int>>& fields)
{
    GodNode& format = g_god["Logs"]["Filters"].push_back();
    format.set_right("superusers", 2);
    format["Name"].set_str(name);
    for (auto [field, type] : fields) {
        GodNode& d = format["Data"].push_back();
        d["Name"].set_str(field);
        d["Format"].set_int(type);
    }
}

// Builds a rule on syslog's host whose conditions are numbered from 0: condition 2 is `= h2` with
// the output `out2`. The numbers let a test tell which condition a list row shows.
MappingRuleDefinition Rule(const std::string& name, int conditions)
{
    MappingRuleDefinition r;
    r.name = name;
    r.filter = "(NoType)->syslog";
    r.field = "host";
    for (int i = 0; i < conditions; ++i)
        r.conditions.push_back({"=", "h" + std::to_string(i), "", {"out" + std::to_string(i)}});
    return r;
}

// Each test starts from a cleared global tree holding two formats, and questions go to a scripted
// prompt that records them in `asked` and replies from `answers`. Rules are saved through the same
// tree that the views read.
class DataMappingViews : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_god.clear();
        g_god.set_user("superusers");
        g_god.set_right("superusers", 2);
        // The field types are mixed on purpose: the define page has to leave out type 20, and the
        // address and number fields serve the tests on operands.
        AddFormat("(NoType)->syslog", {{"host", 0}, {"addr", 3}, {"port", 1}, {"fixed", 20}, {"when", 7}});
        AddFormat("(NoType)->web", {{"client", 3}});
        context.root = &g_god;
        context.treeFile = folder.path() / "tsr_job.gcf";
    }
    void TearDown() override { g_god.clear(); }

    // Stores a rule through the production save, not by writing nodes, so the views meet the
    // records that a real save leaves.
    void Save(const MappingRuleDefinition& rule)
    {
        std::string loaded;
        ASSERT_TRUE(SaveMappingRule(context, rule, false, loaded).saved);
    }
    // Reads the stored value straight from the tree, so that a test can compare it with what the
    // box on screen shows.
    int32_t Status(const std::string& name)
    {
        return g_god["process"]["Rule_List"][name]["status"].int_value();
    }
    // Tests that need rules in the list save them before calling this, as the initial update runs
    // here.
    std::unique_ptr<CRules> MakeView()
    {
        auto view = std::make_unique<CRules>();
        view->resize(1000, 700);
        view->OnInitialUpdate();
        view->show();
        return view;
    }

    ScriptedPrompt prompt;
    // Declared after `prompt`, which it refers to, so it is destroyed first.
    PromptGuard guard{prompt};
    capture_test::ScratchFolder folder;
    MappingRuleContext context;
};

} // namespace

// The list has one row for each condition, not for each rule: alpha takes row 0, beta rows 1 to 3
// and gamma rows 4 and 5, six in all. Commands on any of beta's rows must act on beta as a whole.
TEST_F(DataMappingViews, RuleListToggleAndDeleteFromAThirdRow)
{
    Save(Rule("alpha", 1));
    Save(Rule("beta", 3));
    Save(Rule("gamma", 2));
    auto view = MakeView();
    CXListCtrl* list = view->List();
    ASSERT_EQ(list->GetItemCount(), 6);
    EXPECT_EQ(list->GetItemText(1, 1), Q("beta"));
    // The name stands only on a rule's first row, so a command given on row 3 has to look upwards
    // to find its rule.
    EXPECT_EQ(list->GetItemText(3, 1), Q(""));
    EXPECT_EQ(list->GetItemText(3, 6), Q("= h2"));
    EXPECT_EQ(list->GetItemText(3, 7), Q("out2"));
    EXPECT_EQ(list->GetItemText(3, 5), Q("String Value"));
    EXPECT_EQ(list->GetCheckbox(1, 0), 1);
    // Every title shows whole between the header's margins.
    for (int c = 0; c < list->GetColumnCount(); ++c) {
        const QString title = list->model()->headerData(c, Qt::Horizontal).toString();
        EXPECT_GE(list->columnWidth(c) - 2 * CXHeaderCtrl::kMargin,
                  list->horizontalHeader()->fontMetrics().horizontalAdvance(title))
            << title.toStdString();
    }
    EXPECT_TRUE(list->grab().save(QString::fromUtf8(tess_test::binaryDir()) + "/datamapping_rule_list.png"));

    // Nothing selected: the warning.
    view->OnRoutedCommand(CRules::ID_RULE_TOGGLE, {});
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text, "No selected item");

    // The selected row has no name and no box of its own; the change must show on row 1, where
    // beta begins, and leave alpha alone.
    list->selectRow(3);   // beta's third condition
    view->OnRoutedCommand(CRules::ID_RULE_TOGGLE, {});
    EXPECT_EQ(list->GetCheckbox(1, 0), 0);
    EXPECT_EQ(Status("beta"), 0);
    EXPECT_EQ(Status("alpha"), 1);

    prompt.answers = {PROMPT_NO};
    view->OnRoutedCommand(CRules::ID_RULE_DELETE, {});
    EXPECT_EQ(prompt.asked.back().caption, "Confirm Data Mapping Delete");
    EXPECT_EQ(prompt.asked.back().text, "Are you sure you want to delete the datamapping \"beta\" ?");
    EXPECT_EQ(list->GetItemCount(), 6);
    // After the refusal the row is selected again, so that the second delete also starts from the
    // third condition. Yes removes all three rows of beta, 6 - 3 = 3, and gamma moves up to row 1,
    // behind alpha.
    list->selectRow(3);
    prompt.answers = {PROMPT_YES};
    view->OnRoutedCommand(CRules::ID_RULE_DELETE, {});
    EXPECT_EQ(list->GetItemCount(), 3);
    EXPECT_EQ(list->GetItemText(1, 1), Q("gamma"));
}

TEST_F(DataMappingViews, ClickOnTheBoxWritesTheStatusAndARefusalPutsItBack)
{
    Save(Rule("alpha", 2));
    auto view = MakeView();
    CXListCtrl* list = view->List();
    // The click goes to the middle of the cell's own rectangle, so the test does not depend on
    // column widths or row heights.
    const QRect box = list->GetCellRect(0, 0);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box.center());
    EXPECT_EQ(list->GetCheckbox(0, 0), 0);
    EXPECT_EQ(Status("alpha"), 0);

    // A profile that may only read the rule: the box returns, nothing stored.
    GodNode& rule = g_god["process"]["Rule_List"]["alpha"];
    // Right 1 is given at every level from the root down to the status value, so that the profile
    // can reach and read the rule and is stopped only when it writes.
    g_god.set_right("ops", 1);
    g_god["process"].set_right("ops", 1);
    g_god["process"]["Rule_List"].set_right("ops", 1);
    rule.set_right("ops", 1);
    rule["status"].set_right("ops", 1);
    g_god.set_user("ops");
    // Emptied so that the count of one below is the refusal alone.
    prompt.asked.clear();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box.center());
    EXPECT_EQ(list->GetCheckbox(0, 0), 0);
    // And says why, in words.
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text, "Your profile \"ops\" does not allow changes to the data mapping rule \"alpha\".");
    // Back to the full profile before reading the tree. The value is still 0 from the first click,
    // so the refused click stored nothing.
    g_god.set_user("superusers");
    EXPECT_EQ(Status("alpha"), 0);
}

TEST_F(DataMappingViews, DefinePageAddsConditionsAndAsksBeforeAReset)
{
    auto view = MakeView();
    view->OnRoutedCommand(CRules::ID_RULE_NEW, {});
    EXPECT_TRUE(prompt.asked.empty());   // New from the list asks nothing
    ASSERT_EQ(view->CurrentTab(), 1);
    CRulesDefine* page = view->Define();
    EXPECT_GE(page->minimumWidth(), 786);
    EXPECT_GE(page->minimumHeight(), 595);
    EXPECT_EQ(page->FromCombo()->currentText(), Q("FILE"));
    page->FromCombo()->setCurrentText("ANY");
    page->FilterCombo()->setCurrentText("(NoType)->syslog");
    // syslog has five fields; the one of type 20 is left out, which leaves four.
    EXPECT_EQ(page->FieldCombo()->count(), 4);   // the Fixed String field is not offered
    page->FieldCombo()->setCurrentText("host");

    // Takes the place of the modal run: the page hands over its prepared dialog, and this fills it
    // in as a user would and reports whether it was accepted. The output must be added with OnAdd
    // before accept, since a condition without outputs is refused.
    page->runConditionDialog = [](CDataMapConditionDlg& dlg) {
        dlg.Operators()->setCurrentText("CONTAINS");
        dlg.Text1()->setText("web");
        dlg.OutputEdit()->setText("front");
        dlg.OnAdd();
        dlg.accept();
        return dlg.result() == QDialog::Accepted;
    };
    page->OnAddCondition();
    ASSERT_EQ(page->ConditionCount(), 1);
    // In the condition table, column 0 is the filter and field, 1 the operator, 2 and 3 the
    // operands, and the outputs start at 4.
    EXPECT_EQ(page->ConditionList()->item(0, 0)->text(), Q("(NoType)->syslog->host"));
    EXPECT_EQ(page->ConditionList()->item(0, 1)->text(), Q("CONTAINS"));
    EXPECT_EQ(page->ConditionList()->item(0, 4)->text(), Q("front"));

    // Another field: the question; No keeps field and conditions.
    prompt.answers = {PROMPT_NO};
    page->FieldCombo()->setCurrentText("port");
    EXPECT_EQ(prompt.asked.back().text, "Performing this action will reset your conditions");
    // The combo box had already changed to port when the question came, so No has to put host back
    // as well as keep the condition.
    EXPECT_EQ(page->FieldCombo()->currentText(), Q("host"));
    EXPECT_EQ(page->ConditionCount(), 1);
    // Reset on the Define tab asks; No keeps the definition.
    prompt.answers = {PROMPT_NO};
    view->OnRoutedCommand(CRules::ID_RULE_RESET, {});
    EXPECT_EQ(prompt.asked.back().text, "Are you sure you want to clear all ?");
    EXPECT_EQ(page->ConditionCount(), 1);

    // Save: a bad name, then a good one; the list shows the rule.
    view->OnRoutedCommand(CRules::ID_RULE_SAVE, {});
    EXPECT_EQ(prompt.asked.back().text, "Please enter a Rule name");
    page->NameEdit()->setText("hosts");
    view->OnRoutedCommand(CRules::ID_RULE_SAVE, {});
    EXPECT_EQ(view->CurrentTab(), 0);
    ASSERT_EQ(view->List()->GetItemCount(), 1);
    EXPECT_EQ(view->List()->GetItemText(0, 2), Q("ANY"));
    EXPECT_EQ(view->List()->GetItemText(0, 6), Q("CONTAINS web"));

    // The same name again as a new rule: refused.
    view->OnRoutedCommand(CRules::ID_RULE_NEW, {});
    page->FromCombo()->setCurrentText("ANY");
    page->FieldCombo()->setCurrentText("host");
    // The dialog hook set earlier is still in place, so this adds the same CONTAINS condition
    // again. With a condition present, the save can only stumble on the name.
    page->OnAddCondition();
    page->NameEdit()->setText("hosts");
    view->OnRoutedCommand(CRules::ID_RULE_SAVE, {});
    // A refused save stays on the define tab, unlike the successful one above, which went back to
    // the list.
    EXPECT_EQ(prompt.asked.back().text, "Rule name hosts already exists");
    EXPECT_EQ(view->CurrentTab(), 1);
}

TEST_F(DataMappingViews, ConditionsFileOfMixedKindsKeepsWhatSuitsTheField)
{
    auto view = MakeView();
    view->OnRoutedCommand(CRules::ID_RULE_NEW, {});
    CRulesDefine* page = view->Define();
    page->FilterCombo()->setCurrentText("(NoType)->syslog");
    page->FieldCombo()->setCurrentText("addr");
    // The field type decides which conditions of the file are kept, so the field is chosen before
    // the file is read.
    ASSERT_EQ(page->FieldType(), 3);
    const std::string file = std::string(tess_test::dataDir()) + "/mixed_conditions.txt";
    prompt.files = {file};
    page->OnGetDataFromFile();
    ASSERT_EQ(page->ConditionCount(), 2);
    EXPECT_EQ(page->ConditionList()->item(1, 1)->text(), Q("BETWEEN"));
    EXPECT_EQ(page->ConditionList()->item(1, 3)->text(), Q("192.168.255.255"));
    EXPECT_EQ(page->ConditionList()->item(1, 4)->text(), Q("lan"));

    // A file that does not open: its error text is shown.
    const size_t before = prompt.asked.size();
    prompt.files = {std::string("/nonexistent/conditions.txt")};
    page->OnGetDataFromFile();
    ASSERT_EQ(prompt.asked.size(), before + 1);
    EXPECT_EQ(prompt.asked.back().text, "cannot open file: /nonexistent/conditions.txt");
    // A file that cannot be read leaves the conditions already on the page untouched.
    EXPECT_EQ(page->ConditionCount(), 2);
}

TEST_F(DataMappingViews, EditedRuleComesBackAndSavesAsModify)
{
    MappingRuleDefinition r = Rule("r", 1);
    r.field = "addr";
    r.type = 3;
    // Two outputs, so that the round trip also covers the second output column, which is column 5
    // of the page's table.
    r.conditions = {{"BETWEEN", "10.0.0.0", "10.0.0.255", {"lan", "inside"}}};
    Save(r);
    auto view = MakeView();
    view->List()->selectRow(0);
    view->OnRoutedCommand(CRules::ID_RULE_EDIT, {});
    CRulesDefine* page = view->Define();
    EXPECT_TRUE(page->EditMode());
    EXPECT_EQ(page->FieldCombo()->currentText(), Q("addr"));
    ASSERT_EQ(page->ConditionCount(), 1);
    EXPECT_EQ(page->ConditionList()->item(0, 5)->text(), Q("inside"));
    // The name is already stored, yet no refusal follows: in edit mode the save replaces the rule,
    // whereas the same name on a new rule is turned away.
    view->OnRoutedCommand(CRules::ID_RULE_SAVE, {});
    EXPECT_EQ(view->CurrentTab(), 0);
    EXPECT_EQ(view->List()->GetItemText(0, 6), Q("BETWEEN 10.0.0.0 and 10.0.0.255"));
}

TEST_F(DataMappingViews, TabSwitchesKeepTheDefinitionWhileItsChoicesExist)
{
    auto view = MakeView();
    view->OnRoutedCommand(CRules::ID_RULE_NEW, {});
    CRulesDefine* page = view->Define();
    page->NameEdit()->setText("kept");
    page->FromCombo()->setCurrentText("ANY");
    // web has a single field, so the field box settles on client without being set; the check
    // after the tab switch relies on this.
    page->FilterCombo()->setCurrentText("(NoType)->web");
    page->runConditionDialog = [](CDataMapConditionDlg& dlg) {
        dlg.Text1()->setText("10.10.10.10");
        dlg.OutputEdit()->setText("ten");
        dlg.OnAdd();
        dlg.accept();
        return dlg.result() == QDialog::Accepted;
    };
    page->OnAddCondition();
    ASSERT_EQ(page->ConditionCount(), 1);
    EXPECT_EQ(page->ConditionList()->item(0, 2)->text(), Q("10.10.10.10"));

    // Coming back to the tab fills the choices again from the tree, and the definition must
    // survive that as long as its format and field are still there.
    view->SelectTab(0);
    view->SelectTab(1);
    EXPECT_EQ(page->NameEdit()->text(), Q("kept"));
    EXPECT_EQ(page->FilterCombo()->currentText(), Q("(NoType)->web"));
    EXPECT_EQ(page->FieldCombo()->currentText(), Q("client"));
    EXPECT_EQ(page->ConditionCount(), 1);

    // The log format goes elsewhere: the next visit loses the conditions.
    view->SelectTab(0);
    // Index 1 is web, the second format added in SetUp. With it gone the page falls back to
    // syslog, and a condition made for web's client no longer has a field to belong to.
    g_god["Logs"]["Filters"].erase(1);
    view->SelectTab(1);
    EXPECT_EQ(page->FilterCombo()->currentText(), Q("(NoType)->syslog"));
    EXPECT_EQ(page->ConditionCount(), 0);
}

// F1 in the condition dialog (as its Help button) opens the help's section of that dialog, not
// the query's Statement Edit.
TEST_F(DataMappingViews, HelpOfTheConditionDialogOpensItsOwnSection)
{
    DialogHelpKey filter;
    qApp->installEventFilter(&filter);
    std::vector<QUrl> opened;
    // The hook collects addresses instead of opening them. It refers to the local `opened`, so the
    // previous hook must be put back before this test returns.
    const UrlHook previous = InstallUrlHook([&](const QUrl& url) { opened.push_back(url); });
    {
        CDataMapConditionDlg dlg;
        dlg.SetNew("(NoType)->syslog->port", 1);
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        dlg.activateWindow();
        dlg.Text1()->setFocus();
        // The key is sent to the edit box, where a user's focus would be, and not to the dialog
        // itself; the filter on the application has to work out which dialog the box belongs to.
        QTest::keyClick(dlg.Text1(), Qt::Key_F1);
        dlg.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Help)->click();
    }
    InstallUrlHook(previous);
    qApp->removeEventFilter(&filter);
    ASSERT_EQ(opened.size(), 2u) << "F1 and the Help button each open the page once";
    for (const QUrl& url : opened) {
        EXPECT_TRUE(url.toLocalFile().endsWith(QStringLiteral("html/help/Tessaron.htm"))) << url.toString().toStdString();
        EXPECT_EQ(url.fragment(), QStringLiteral("datamappingcondition"));
    }
}

TEST_F(DataMappingViews, ConditionDialogOutputsAndOperands)
{
    CDataMapConditionDlg dlg;
    dlg.SetNew("(NoType)->syslog->port", 1);
    EXPECT_EQ(dlg.windowTitle(), Q("Data Mapping Condition"));
    EXPECT_FALSE(dlg.FileEdit()->isVisibleTo(&dlg));
    // Neither an operand nor an output has been entered yet, and the message names the output:
    // that check comes before the one on operands.
    dlg.accept();
    EXPECT_EQ(prompt.asked.back().text, "No output defined");
    // Ten outputs are what a condition holds: the eleventh Add is refused and said, nothing typed
    // before it is dropped at OK. Each output is typed after the last Add as a person does: the box
    // is empty again once its text is added, and keeps a text that was not added.
    QPushButton* add = nullptr;
    for (QPushButton* button : dlg.findChildren<QPushButton*>())
        if (button->text() == Q("Add"))
            add = button;
    ASSERT_NE(add, nullptr);
    // The eleventh round is the one refused. Its text stays in the box so the user does not lose
    // it, while the ten before it each left the box empty.
    for (int i = 1; i <= 11; ++i) {
        QTest::keyClicks(dlg.OutputEdit(), QString("o%1").arg(i));
        QTest::mouseClick(add, Qt::LeftButton);
        EXPECT_EQ(dlg.OutputEdit()->text(), i <= 10 ? QString() : Q("o11"));
    }
    ASSERT_EQ(dlg.OutputList()->count(), 10);
    for (int i = 1; i <= 10; ++i)
        EXPECT_EQ(dlg.OutputList()->item(i - 1)->text(), QString("level %1: o%1").arg(i));
    EXPECT_EQ(prompt.asked.back().text, "A condition holds at most 10 outputs: \"o11\" is not added.");
    // Blanks alone count as no operand. Around a real value they are accepted and kept: ` 80 `
    // comes back with both spaces.
    dlg.Text1()->setText("  ");
    dlg.accept();
    EXPECT_EQ(prompt.asked.back().text, "Operand 1 is not set or is malformed");
    dlg.Text1()->setText(" 80 ");
    dlg.accept();
    ASSERT_EQ(dlg.result(), QDialog::Accepted);
    const CDataMapConditionDlg::Row row = dlg.ResultRow();
    EXPECT_EQ(row[2], " 80 ");
    // Outputs start at index 4, so the tenth is at 4 + 9 = 13.
    EXPECT_EQ(row[13], "o10");

    // An edited BETWEEN row shows AND and both operands; "=" then empties operand 2.
    CDataMapConditionDlg edit;
    CDataMapConditionDlg::Row between{};
    between[0] = "(NoType)->syslog->port";
    between[1] = "BETWEEN";
    between[2] = "1";
    between[3] = "1024";
    between[4] = "low";
    between[5] = "stale?";
    edit.SetEdit(between, 1);
    EXPECT_TRUE(edit.Text2()->isVisibleTo(&edit));
    EXPECT_EQ(edit.Text2()->text(), Q("1024"));
    // Selects the second output, `stale?`, for removal; its slot in the row must then come back
    // empty and not keep the old text.
    edit.OutputList()->setCurrentRow(1);
    edit.OnRemove();
    // Choosing an operator with one operand hides the second box, and the row returned must not
    // carry the hidden 1024.
    edit.Operators()->setCurrentText("=");
    EXPECT_FALSE(edit.Text2()->isVisibleTo(&edit));
    edit.accept();
    EXPECT_EQ(edit.ResultRow()[3], "");
    EXPECT_EQ(edit.ResultRow()[4], "low");
    EXPECT_EQ(edit.ResultRow()[5], "");

    // The event kind has no operand control: OK always refuses.
    CDataMapConditionDlg event;
    // An output is supplied first, so that the missing operand is the only thing left to refuse.
    event.SetNew("x->when", 21);
    event.OutputEdit()->setText("o");
    event.OnAdd();
    event.accept();
    EXPECT_EQ(prompt.asked.back().text, "Operand 1 is not set or is malformed");
    EXPECT_NE(event.result(), QDialog::Accepted);
}

// The condition box takes every number the mapping compares, in the field's notation, as a
// person types it: `size > 4294967295` on a Decimal Value, past 64 bits too, hexadecimal digits
// past ffffffff on a Hexadecimal Value; a date before 1000 is refused in words.
TEST_F(DataMappingViews, ConditionOperandsPast32BitsAreTaken)
{
    // The values sit at the edges of the integer types: 4294967295 is the largest unsigned 32-bit
    // number, -2147483649 is one below the smallest signed one, and 9223372036854775808 is one
    // above the largest signed 64-bit number.
    struct Case {
        int32_t type;
        const char* op;
        const char* typed;
        const char* refusal;   // nullptr: taken
    } cases[] = {
        {FF_DECIMAL, ">", "4294967295", nullptr},
        {FF_DECIMAL, ">", "2147483648", nullptr},
        {FF_DECIMAL, "<", "-2147483649", nullptr},
        {FF_DECIMAL, "=", "9223372036854775808", nullptr},
        {FF_DECIMAL, "#", "99999999999999999999", nullptr},
        {FF_HEXADECIMAL, ">", "ffffffff", nullptr},
        {FF_HEXADECIMAL, ">", "100000000", nullptr},
        {FF_HEXADECIMAL, "=", "0xFFFFFFFFFFFFFFFF", nullptr},
        {FF_DATE_MDY, ">", "01/01/0999", "The date must be between 01/01/1000 and 12/31/9999"},
        {FF_DATE_MDY, ">", "01/01/1000", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.op) + " " + c.typed);
        CDataMapConditionDlg dlg;
        dlg.SetNew("(NoType)->fw->size", c.type);
        dlg.show();
        dlg.Operators()->setCurrentText(Q(c.op));
        // Typed key by key because setText would bypass a validator on the edit; a digit that was
        // refused shows up as a shorter text on the next line.
        QTest::keyClicks(dlg.Text1(), Q(c.typed));
        EXPECT_EQ(dlg.Text1()->text().toStdString(), c.typed) << "the edit took every key";
        QTest::keyClicks(dlg.OutputEdit(), Q("big"));
        QTest::mouseClick(dlg.findChild<QPushButton*>(QStringLiteral("addOutput")), Qt::LeftButton);
        const size_t asked = prompt.asked.size();
        QPushButton* ok = nullptr;
        for (QPushButton* button : dlg.findChildren<QPushButton*>())
            if (button->text() == Q("OK"))
                ok = button;
        ASSERT_NE(ok, nullptr);
        QTest::mouseClick(ok, Qt::LeftButton);
        if (c.refusal == nullptr) {
            // A prompt text is printed on failure only if this case raised one, so a message from
            // an earlier case is not mistaken for its reason.
            EXPECT_EQ(dlg.result(), QDialog::Accepted)
                << (prompt.asked.size() > asked ? prompt.asked.back().text : std::string());
            EXPECT_EQ(dlg.ResultRow()[2], c.typed);
        } else {
            EXPECT_NE(dlg.result(), QDialog::Accepted);
            ASSERT_GT(prompt.asked.size(), asked);
            EXPECT_EQ(prompt.asked.back().text, c.refusal);
        }
    }
}

TEST_F(DataMappingViews, FilterSelectionCases)
{
    using namespace capture_test;
    // zeta is created first and alpha second, the reverse of their byte order, so that a list left
    // in stream order would fail the check on the first entry.
    TestFormat a({{"host", FF_VARIABLE_STRING}}, "(NoType)->zeta");
    TestFormat b({{"host", FF_VARIABLE_STRING}}, "(NoType)->alpha");
    struct Case {
        const char* name;
        std::vector<std::pair<const TestFormat*, int>> streams;   // format, records
        int32_t selection;
        int entries;
    };
    // `selection` is the index of a stream in the set, or -1 when no stream has records. `entries`
    // of 2 or more means that the dialog really asks; below that it must settle the choice by
    // itself.
    const Case cases[] = {
        {"one filter", {{&a, 1}, {&a, 2}}, 0, 0},
        {"only one with records", {{&a, 0}, {&b, 3}}, 1, 1},
        {"none with records", {{&a, 0}, {&b, 0}}, -1, 0},
        {"two with records, names in byte order", {{&a, 2}, {&a, 1}, {&b, 1}}, 2, 2},
    };
    for (const Case& c : cases) {
        ScratchFolder folder;
        CaptureSet set;
        set.SetResultFolder(folder.path());
        set.Start("Query Result - 1");
        for (auto [format, records] : c.streams) {
            CaptureStream* s = set.AddStream(format->get(), false);
            ASSERT_NE(s, nullptr) << c.name;
            // Record numbers start at 1. A stream with 0 records is still part of the set, so it
            // keeps its index: in the second case alpha is stream 1 although it is the only one to
            // choose.
            for (int i = 0; i < records; ++i) {
                TestLine line(100 + i);
                line.text(0, "h");
                s->AddEvent(line.get(), 1);
                s->WriteRecord(i + 1, line.get(), 1);
            }
        }
        set.CloseFiles();
        CFilterSelectionDlg dlg(set);
        if (c.entries >= 2) {
            // exec blocks in its own event loop, so the choice is made from a zero timer that
            // fires inside it. Entry 1 is zeta, which has streams 0 and 1; the first of them is
            // the selection.
            QTimer::singleShot(0, &dlg, [&dlg, &c] {
                EXPECT_EQ(dlg.FilterBox()->itemText(0), Q("(NoType)->alpha")) << c.name;
                dlg.FilterBox()->setCurrentIndex(1);
                dlg.accept();
            });
            ASSERT_EQ(dlg.exec(), QDialog::Accepted) << c.name;
            EXPECT_EQ(dlg.GetSelection(), 0) << c.name;   // zeta's first stream
            // The selection follows the box even after the dialog has closed: entry 0 is alpha,
            // whose only stream is number 2.
            dlg.FilterBox()->setCurrentIndex(0);
            EXPECT_EQ(dlg.GetSelection(), c.selection) << c.name;
        } else {
            // With fewer than two filters to choose from, exec returns accepted at once without
            // showing the dialog, even when there is nothing to select.
            EXPECT_EQ(dlg.exec(), QDialog::Accepted) << c.name;
            EXPECT_FALSE(dlg.isVisible()) << c.name;
            EXPECT_EQ(dlg.GetSelection(), c.selection) << c.name;
        }
        set.Clear();
    }
}

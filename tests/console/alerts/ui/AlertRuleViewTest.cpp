// The alert rules view: an alert composed on the Define page through the Add
// Condition and Add Action dialogs, saved, written to tsr_alert.gcf, reloaded
// and edited again; the List page's status box and rights.

#include "support/TestPaths.h"

#include "common/config/ConfigSet.h"
#include "common/config/GodLoad.h"
#include "common/config/GodNode.h"
#include "common/platform/NamedSync.h"
#include "common/platform/Prompt.h"
#include "console/alerts/ui/CAddActionDlg.h"
#include "console/alerts/ui/CAddConditionDlg.h"
#include "console/alerts/ui/CAlertRule.h"
#include "console/frame/HistoryManager.h"
#include "console/frame/ui/CXListCtrl.h"
#include "console/logs/ReferenceLogList.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <unistd.h>

namespace {

// Runs the rules view over a small configuration tree and checks what reaches the tree, the alert
// file, the history and the prompts. Each test builds a view from Context, and the conditions and
// actions queues stand in for the modal dialogs: a test queues its steps first, then picks a field
// or adds an action, and the runners play them. PromptGuard installs a scripted prompt for the
// life of the fixture and puts the previous one back afterwards. The rights tests switch the
// tree's user between superusers and ops around the step under test.
struct PromptGuard {
    ScriptedPrompt prompt;
    // Members are initialised in the order of declaration, so prompt is already built when its
    // address is installed here. Swapping the two lines would install an object that does not
    // exist yet.
    Prompt* previous = installPrompt(&prompt);
    ~PromptGuard() { installPrompt(previous); }
};

// Adds one filter format with four fields, and the tests count on exactly those numbers in the
// Filters and Fields lists. The reload test calls it on its second tree too, because the file it
// loads carries the alert branch only and not the formats.
void Configure(GodNode& root)
{
    root.get("alert");
    root.get("process");
    GodNode& f = root["Logs"]["Filters"].push_back();
    f.set_right("superusers", 2);
    f["Name"].set_str("(NoType)->nginx");
    // The tests rely on the fields having different formats: the operator list for Client ends
    // with IPMASK, Status takes plain numbers and Date takes a date with a time.
    const std::pair<const char*, int> fields[] = {{"Client", 3}, {"Status", 1}, {"Date", 7}, {"Request", 0}};
    for (auto [name, format] : fields) {
        GodNode& d = f["Data"].push_back();
        d["Name"].set_str(name);
        d["Format"].set_int(format);
    }
}

struct RuleViewFixture : ::testing::Test {
    // The process id keeps test processes that run at once apart. Tests within one process reuse
    // the same folder, which is why SetUp removes it before creating it.
    std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                   ("tess-alert-rule-view-" + std::to_string(::getpid()));
    GodTree root{"superusers"};
    PromptGuard guard;
    std::vector<std::pair<int, std::string>> history;
    // One entry serves one opening of the condition dialog, in the order pushed. The fixture is
    // built anew for each test, so no step carries over to the next one.
    std::deque<std::function<void(CAddConditionDlg&)>> conditions;
    std::deque<std::function<void(CAddActionDlg&)>> actions;

    void SetUp() override
    {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        Configure(root);
        CAlertRule::SetConditionRunner([this](CAddConditionDlg& d) {
            // A dialog nobody scripted counts as cancelled, instead of opening a modal window that
            // would hold up the test run.
            if (conditions.empty())
                return false;
            auto step = conditions.front();
            conditions.pop_front();
            step(d);
            // The step returns nothing, so acceptance is read from the dialog: OnOK in the step
            // must have set the result to Accepted, otherwise the view is told that the dialog was
            // cancelled.
            return d.result() == QDialog::Accepted;
        });
        CAlertRule::SetActionRunner([this](CAddActionDlg& d) {
            // Unlike conditions, a single opening plays the whole queue on the same dialog. Two
            // queued steps that each end in OnOK therefore give two actions from one OnAddAction
            // call.
            while (!actions.empty()) {
                actions.front()(d);
                actions.pop_front();
            }
        });
    }
    void TearDown() override
    {
        // The runners are static and the ones from SetUp capture this fixture. They are replaced
        // by the real dialogs before the fixture is destroyed, so no later view can call into it.
        CAlertRule::SetConditionRunner([](CAddConditionDlg& d) { return d.exec() == QDialog::Accepted; });
        CAlertRule::SetActionRunner([](CAddActionDlg& d) { d.exec(); });
        std::filesystem::remove_all(folder);
    }
    // The tree is a parameter because the reload test needs a second view over another tree. The
    // context keeps the tree's address and its history callback captures the fixture, so a view
    // built from it must not outlive either.
    AlertRuleContext Context(GodNode& r)
    {
        AlertRuleContext c;
        c.root = &r;
        c.programFolder = folder.string();
        c.alertFile = folder / "tsr_alert.gcf";
        c.jobFile = folder / "tsr_job.gcf";
        // Putting the process id in the name prevents two test processes from waiting on each
        // other's semaphore.
        c.lock = NamedSemaphore::create("rule-view-godlock-" + std::to_string(::getpid()), 1, 1);
        c.history = [this](int action, const std::string& name) { history.emplace_back(action, name); };
        return c;
    }
    // Making the field current opens the condition dialog, so the step has to be queued before
    // this call. A failed ASSERT leaves only this helper and the test goes on, which is why
    // callers check the statement count afterwards.
    static void PickField(CAlertRule& view, const char* field)
    {
        const auto items = view.Fields()->findItems(field, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1);
        view.Fields()->setCurrentItem(items[0]);
    }
};

// Compares the page in two forms, as StatementRow values taken from the controls and as cell
// texts, so that both the stored rule and its display have to survive the trip through the file
// into a second tree.
TEST_F(RuleViewFixture, ComposedAlertSavesAndLoadsBackTheSamePage)
{
    auto view = std::make_unique<CAlertRule>(Context(root), nullptr);
    view->resize(1000, 720);
    view->OnInitialUpdate();
    view->show();
    view->OnRoutedCommand(CAlertRule::ID_RULE_NEW, "");
    EXPECT_EQ(view->Tabs()->currentIndex(), 1);
    EXPECT_EQ(view->SourceType()->currentText(), "ANY");
    EXPECT_FALSE(view->Source()->isEnabled());
    EXPECT_EQ(view->FilterType()->currentText(), "(ALL TYPES)");
    ASSERT_EQ(view->Filters()->count(), 1);
    EXPECT_EQ(view->Fields()->count(), 0);
    // Fields stays empty until a filter is current; choosing the row fills it with the four fields
    // that Configure declared.
    view->Filters()->setCurrentRow(0);
    ASSERT_EQ(view->Fields()->count(), 4);

    conditions.push_back([](CAddConditionDlg& d) {
        d.Operators()->setCurrentText("BETWEEN");
        // The runner never shows the dialog, so isVisible would be false for every child.
        // isVisibleTo asks whether the label would appear if the dialog were shown.
        EXPECT_TRUE(d.AndLabel()->isVisibleTo(&d));
        d.TextEdit(0)->setText("500");
        d.TextEdit(1)->setText("599");
        EXPECT_TRUE(d.OnOK());
    });
    conditions.push_back([](CAddConditionDlg& d) {
        EXPECT_EQ(d.Operators()->itemText(d.Operators()->count() - 1), "IPMASK");
        d.Operators()->setCurrentText("IPMASK");
        d.TextEdit(0)->setText("10.1.0.0");
        EXPECT_TRUE(d.OnOK());
    });
    conditions.push_back([](CAddConditionDlg& d) {
        d.Operators()->setCurrentText(">");
        d.TextEdit(0)->setText("03/05/2004 07:05:09");
        EXPECT_TRUE(d.OnOK());
    });
    // The picks consume the queued steps in order: Status gets BETWEEN, Client gets IPMASK and
    // Date gets the comparison. Reordering these lines without the steps would put the wrong
    // arguments on a field.
    PickField(*view, "Status");
    PickField(*view, "Client");
    PickField(*view, "Date");
    ASSERT_EQ(view->Statements()->rowCount(), 3);
    // Columns read in these tests: 0 holds the If, And or Or word, 1 the opening bracket, 4 the
    // operator, 5 and 6 the two arguments, 7 the closing bracket. The first statement starts with
    // If and later ones are added with And.
    EXPECT_EQ(view->Statements()->item(0, 0)->text(), "If");
    EXPECT_EQ(view->Statements()->item(1, 0)->text(), "And");
    EXPECT_EQ(view->Statements()->item(1, 5)->text(), "10.1.0.0");
    EXPECT_EQ(view->Statements()->item(2, 5)->text(), "03/05/2004 07:05:09");
    // Groups the first two statements and joins them with Or, so the rule reads (Status BETWEEN
    // 500 and 599 Or Client in the mask) And Date after the given time. A bracket or word lost on
    // the way to the file would change that meaning, which is what the reload checks look for.
    view->ChooseCellEntry(0, 1, "(");
    view->ChooseCellEntry(1, 7, ")");
    view->ChooseCellEntry(1, 0, "Or");

    actions.push_back([](CAddActionDlg& d) {
        d.NameEdit()->setText("pop");
        d.Type()->setCurrentIndex(AT_POPUP);
        d.FirstField()->setText("Server errors");
        d.ThirdField()->setPlainText("5xx seen");
        d.OnOK();
    });
    actions.push_back([](CAddActionDlg& d) {
        d.NameEdit()->setText("mail");
        d.Type()->setCurrentIndex(AT_EMAIL);
        d.FirstField()->setText("ops@example.org");
        d.SecondField()->setText("alert");
        d.OnOK();
    });
    view->OnAddAction();
    ASSERT_EQ(view->Actions()->rowCount(), 2);
    EXPECT_EQ(view->Actions()->item(0, 1)->text(), "PopUp");

    view->NameEdit()->setText("nginx errors");
    view->CommentEdit()->setText("from the office");
    view->OnCheck();
    ASSERT_FALSE(guard.prompt.asked.empty());
    EXPECT_EQ(guard.prompt.asked.back().text, "Syntax OK");
    EXPECT_TRUE(view->grab().save(QString::fromStdString(std::string(TESS_BINARY_DIR) + "/alert_define_page.png")));

    view->OnRoutedCommand(CAlertRule::ID_RULE_SAVE, "");
    EXPECT_EQ(view->Tabs()->currentIndex(), 0);
    ASSERT_EQ(view->AlertList()->GetItemCount(), 1);
    // A newly saved alert is switched on. In this list column 2 joins the action names with a
    // comma and column 7 counts the statements, three here.
    EXPECT_EQ(view->AlertList()->GetCheckbox(0, 0), 1);
    EXPECT_EQ(view->AlertList()->GetItemText(0, 2), "pop, mail");
    EXPECT_EQ(view->AlertList()->GetItemText(0, 7), "3");
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0].first, HIST_CREATE);
    // The controls still hold the rule after the save has turned to the List page. The rows must
    // be copied now because the view is destroyed before the comparison.
    const std::vector<StatementRow> rowsBefore = view->PageFromControls().rows;
    ASSERT_TRUE(WriteConfigTreeFile(*root.find_child("alert"), folder / "tsr_alert.gcf"));
    view.reset();

    // A fresh configuration loaded from the file edits to the same page.
    GodTree reloaded("superusers");
    Configure(reloaded);
    // Only the alert branch is replaced by the file's content; the format the rule refers to comes
    // from the Configure call just before, and the view needs it to select the filter again.
    ASSERT_TRUE(god_load((folder / "tsr_alert.gcf").string(), reloaded["alert"]));
    CAlertRule again(Context(reloaded), nullptr);
    again.resize(1000, 720);
    again.OnInitialUpdate();
    again.show();
    again.OnUpdate();
    ASSERT_EQ(again.AlertList()->GetItemCount(), 1);
    again.AlertList()->selectRow(0);
    again.OnEdit();
    EXPECT_EQ(again.Tabs()->currentIndex(), 1);
    EXPECT_EQ(again.NameEdit()->text(), "nginx errors");
    EXPECT_EQ(again.CommentEdit()->text(), "from the office");
    EXPECT_EQ(again.LoadedName(), "nginx errors");
    EXPECT_EQ(again.PageFromControls().rows, rowsBefore);
    EXPECT_EQ(again.Statements()->item(0, 1)->text(), "(");
    EXPECT_EQ(again.Statements()->item(1, 0)->text(), "Or");
    EXPECT_EQ(again.Statements()->item(0, 4)->text(), "BETWEEN");
    EXPECT_EQ(again.Statements()->item(0, 6)->text(), "599");
    ASSERT_EQ(again.Actions()->rowCount(), 2);
    EXPECT_EQ(again.PendingActions()[0].popupMessage, "5xx seen");
    EXPECT_EQ(again.PendingActions()[1].email, "ops@example.org");
    // A new page starts at (ALL TYPES), but editing sets the type from the saved format's own
    // name: (NoType)->nginx selects (NO TYPE).
    EXPECT_EQ(again.FilterType()->currentText(), "(NO TYPE)");
    ASSERT_NE(again.Filters()->currentItem(), nullptr);
    EXPECT_EQ(again.Filters()->currentItem()->text(), "(NoType)->nginx");

    // Editing the BETWEEN statement into "=" empties its second argument.
    conditions.push_back([](CAddConditionDlg& d) {
        EXPECT_EQ(d.Operators()->currentText(), "BETWEEN");
        EXPECT_EQ(d.TextEdit(1)->text(), "599");
        d.Operators()->setCurrentText("=");
        EXPECT_TRUE(d.OnOK());
    });
    again.Statements()->selectRow(0);
    // Opens the same condition runner for the selected row, this time with the dialog filled from
    // the statement. The step therefore checks the old values before it changes them.
    again.EditStatement();
    EXPECT_EQ(again.Statements()->item(0, 4)->text(), "=");
    EXPECT_EQ(again.Statements()->item(0, 6)->text(), "");

    // The comment cleared with the keys and the rule saved: the list shows what the rule holds.
    EXPECT_NE(again.AlertList()->GetItemText(0, 6).toStdString().find("from the office"), std::string::npos);
    again.CommentEdit()->setFocus();
    // Keys are used instead of setText because QLineEdit emits textEdited only for changes made by
    // the user, so a handler on that signal runs here as it would in real use.
    QTest::keyClick(again.CommentEdit(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(again.CommentEdit(), Qt::Key_Delete);
    ASSERT_EQ(again.CommentEdit()->text(), "");
    again.OnRoutedCommand(CAlertRule::ID_RULE_SAVE, "");
    ASSERT_EQ(again.AlertList()->GetItemCount(), 1);
    const GodNode* stored = reloaded.find_child("alert")->find_child("alerts")->find_child("nginx errors");
    ASSERT_NE(stored, nullptr);
    const GodNode* comment = stored->find_child("comment");
    // A cleared comment may be stored as a missing node or as an empty one. Both count as cleared,
    // but the old text must not remain.
    EXPECT_TRUE(!comment || comment->str_value().empty());
    EXPECT_EQ(again.AlertList()->GetItemText(0, 6), "");
}

// The alert is planted straight in the tree with level 2 for superusers and level 1 for ops.
// Superusers can switch it, while a switch and a delete by ops are refused and leave the alert as
// it was.
TEST_F(RuleViewFixture, StatusBoxFollowsTheStoreAndRightsHold)
{
    GodNode& a = root["alert"]["alerts"]["login"];
    a.set_right("superusers", 2);
    a.set_right("ops", 1);
    a["source"].set_str("[ANY] ");
    a["status"].set_str("On");
    CAlertRule view(Context(root), nullptr);
    view.OnInitialUpdate();
    view.show();
    view.OnUpdate();
    ASSERT_EQ(view.AlertList()->GetItemCount(), 1);
    EXPECT_EQ(view.AlertList()->GetItemText(0, 3), "ANY");
    EXPECT_EQ(view.AlertList()->GetItemText(0, 7), "0");

    // SetCheckbox changes only what the box shows, and OnAlertCheckbox then acts on that state.
    // The two calls together imitate a click and have to come in this order.
    view.AlertList()->SetCheckbox(0, 0, 0);
    view.OnAlertCheckbox(0);
    EXPECT_FALSE(IsAlertOn(root, "login"));
    // No save command was given: switching the status writes the alert file by itself.
    EXPECT_TRUE(std::filesystem::exists(folder / "tsr_alert.gcf"));
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].first, HIST_DISABLE);

    root.set_user("ops");
    view.AlertList()->SetCheckbox(0, 0, 1);
    view.OnAlertCheckbox(0);
    EXPECT_EQ(guard.prompt.asked.back().text, "Your profile \"ops\" does not allow changes to the alert \"login\".");
    EXPECT_EQ(view.AlertList()->GetCheckbox(0, 0), 0);  // the stored status again
    view.AlertList()->selectRow(0);
    // With Yes queued, the row can only survive because of the missing right, and not because a
    // confirmation went unanswered or was declined.
    guard.prompt.answers = {PROMPT_YES};
    view.OnDelete();
    EXPECT_EQ(guard.prompt.asked.back().text, "Your profile \"ops\" does not allow changes to the alert \"login\".");
    EXPECT_EQ(view.AlertList()->GetItemCount(), 1);
    root.set_user("superusers");
    // The two refusals are recorded as attempts.
    ASSERT_EQ(history.size(), 3u);
    EXPECT_EQ(history[1].first, HIST_MODIFY_ATTEMPT);
    EXPECT_EQ(history[2].first, HIST_DELETE_ATTEMPT);

    // Works on the selected row, still the one selected for the refused delete. The alert has been
    // off since the first switch, so toggling turns it on and the box must follow.
    view.OnToggleStatus();
    EXPECT_TRUE(IsAlertOn(root, "login"));
    EXPECT_EQ(view.AlertList()->GetCheckbox(0, 0), 1);
}

// A profile that may only view the rule clicks its On/Off box: while the refusal is open the box
// still shows the stored status, and the refusal is a warning, as every view's refusals are.
TEST_F(RuleViewFixture, ARefusedStatusClickLeavesTheBoxAsStoredWhileItsRefusalIsOpen)
{
    GodNode& a = root["alert"]["alerts"]["login"];
    a.set_right("superusers", 2);
    a.set_right("ops", 1);
    a["source"].set_str("[ANY] ");
    a["status"].set_str("On");
    CAlertRule view(Context(root), nullptr);
    view.OnInitialUpdate();
    view.resize(900, 500);
    view.show();
    view.OnUpdate();
    ASSERT_EQ(view.AlertList()->GetCheckbox(0, 0), 1);

    // Calls the hook before the request is recorded and answered, so the hook sees the view in the
    // state a user would see behind the open message.
    struct Watching : ScriptedPrompt {
        std::function<void()> onAsk;
        int ask(const PromptRequest& request) override
        {
            if (onAsk)
                onAsk();
            return ScriptedPrompt::ask(request);
        }
    } watching;
    Prompt* const previous = installPrompt(&watching);
    std::vector<int> boxWhileAsked;
    watching.onAsk = [&] { boxWhileAsked.push_back(view.AlertList()->GetCheckbox(0, 0)); };
    root.set_user("ops");
    const QRect box = view.AlertList()->GetCellRect(0, 0);
    // The click lands 8 pixels from the left edge of the cell, where the box is drawn, since the
    // middle of the cell could miss it. It goes to the viewport because that is the widget which
    // receives mouse events in a Qt item view.
    QTest::mouseClick(view.AlertList()->viewport(), Qt::LeftButton, {}, QPoint(box.left() + 8, box.center().y()));
    root.set_user("superusers");
    // The previous prompt returns before the assertions that follow. A failed ASSERT leaves the
    // test at once, and the installed pointer would otherwise refer to a destroyed local.
    installPrompt(previous);
    ASSERT_EQ(watching.asked.size(), 1u);
    EXPECT_EQ(watching.asked[0].text, "Your profile \"ops\" does not allow changes to the alert \"login\".");
    EXPECT_EQ(watching.asked[0].icon, PromptIcon::Warning);
    // One element holding 1 says two things: the question came once, and the box showed On at that
    // moment although the click had asked for Off.
    EXPECT_EQ(boxWhileAsked, std::vector<int>{1});
    EXPECT_EQ(view.AlertList()->GetCheckbox(0, 0), 1);
    EXPECT_TRUE(IsAlertOn(root, "login"));
}

// A LOG source is checked as its reference log's file: an alert on the reference log "access"
// (declared as Files > New declares it) is composed with the mouse and keyboard; Check says the
// alert has no action yet before one is added, "Syntax OK" while the log's file is there, and
// "The source file does not exist" with the log's name and path once it is gone, though the log
// is still declared.
TEST_F(RuleViewFixture, CheckOfALogSourceLooksForTheReferenceLogsFile)
{
    const ReferenceLogPlaces places{(folder / "inst").string(), (folder / "cfg").string(),
                                    (folder / "res").string()};
    for (const std::string& f : {places.install, places.config, places.LogFilesFolder()})
        std::filesystem::create_directories(f);
    const std::filesystem::path log = folder / "access.log";
    std::ofstream(log) << "10.0.0.1 GET / 500\n";
    ASSERT_TRUE(SaveReferenceLogs(places, "access", log.string(), kUndefinedEquipment, ""));
    AlertRuleContext context = Context(root);
    context.programFolder = places.install;
    // The callbacks capture places by value, so they stay valid in each copy of the context that a
    // view may keep.
    context.listReferenceLogs = [places] { return ListReferenceLogs(places); };
    context.resolveReferenceLog = [places](const std::string& name) { return ResolveReferenceLog(places, name); };
    auto view = std::make_unique<CAlertRule>(context, nullptr);
    view->resize(1000, 720);
    view->OnInitialUpdate();
    view->show();
    view->OnRoutedCommand(CAlertRule::ID_RULE_NEW, "");
    // Source type LOG from the keyboard: the list offers the declared reference log.
    view->SourceType()->setFocus();
    // Home moves the combo to its first entry, which is LOG. Leaving ANY is what enables the
    // Source list and offers the declared logs.
    QTest::keyClick(view->SourceType(), Qt::Key_Home);
    ASSERT_EQ(view->SourceType()->currentText(), "LOG");
    ASSERT_TRUE(view->Source()->isEnabled());
    ASSERT_EQ(view->Source()->count(), 1);
    EXPECT_EQ(view->Source()->currentText(), "access");
    view->Filters()->setCurrentRow(0);
    conditions.push_back([](CAddConditionDlg& d) {
        d.Operators()->setCurrentText("=");
        d.TextEdit(0)->setText("500");
        EXPECT_TRUE(d.OnOK());
    });
    PickField(*view, "Status");
    ASSERT_EQ(view->Statements()->rowCount(), 1);
    QTest::keyClicks(view->NameEdit(), "access errors");
    auto* check = view->findChild<QPushButton*>("checkButton");
    ASSERT_TRUE(check);
    // Checked before any action: the check shows its result, not nothing.
    guard.prompt.asked.clear();
    QTest::mouseClick(check, Qt::LeftButton);
    ASSERT_EQ(guard.prompt.asked.size(), 1u);
    EXPECT_EQ(guard.prompt.asked.back().text,
              "The source and the rules are correct, but the alert has no action: please add at least one Action");
    EXPECT_EQ(guard.prompt.asked.back().icon, PromptIcon::Warning);
    actions.push_back([](CAddActionDlg& d) {
        d.NameEdit()->setText("pop");
        d.Type()->setCurrentIndex(AT_POPUP);
        d.FirstField()->setText("Server errors");
        d.ThirdField()->setPlainText("5xx seen");
        d.OnOK();
    });
    view->OnAddAction();
    ASSERT_EQ(view->Actions()->rowCount(), 1);
    QTest::mouseClick(check, Qt::LeftButton);
    ASSERT_FALSE(guard.prompt.asked.empty());
    EXPECT_EQ(guard.prompt.asked.back().text, "Syntax OK");

    std::filesystem::remove(log);
    QTest::mouseClick(check, Qt::LeftButton);
    // The message names the reference log and the path where its file was looked for.
    EXPECT_EQ(guard.prompt.asked.back().text, "The source file does not exist\nThe file \"" + log.string() +
                                                  "\" of the reference log \"access\" is not found on disk");
    EXPECT_EQ(guard.prompt.asked.back().caption, "Tessaron");
}

} // namespace

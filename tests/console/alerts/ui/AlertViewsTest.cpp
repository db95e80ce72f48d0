// The alert log view pages through the shared log with its own scroll bar;
// the user functions view writes, saves, edits and deletes functions.

#include "common/config/GodLoad.h"
#include "common/config/GodNode.h"
#include "common/platform/NamedSync.h"
#include "common/platform/Prompt.h"
#include "console/alerts/AlertLog.h"
#include "console/alerts/ui/CAlert.h"
#include "console/alerts/ui/CAlertAction.h"
#include "console/alerts/ui/CAlertFunction.h"
#include "console/frame/HistoryManager.h"
#include "console/frame/ui/CXListCtrl.h"
#include "console/frame/ui/ReadOnlyForm.h"

#include <QApplication>
#include <QLabel>
#include <QRadioButton>
#include <QStackedWidget>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

#include <unistd.h>

namespace {

// Exercises the alert log, user functions and alert action views, each on its own data: a log of a
// hundred entries or a small tree. The views are driven by routed commands, direct calls and
// simulated mouse and key events, and they answer through a scripted prompt whose replies must be
// queued before the call that asks. Folder gives a test an empty directory named after its tag and
// the process id, so different tags and parallel processes stay apart; whoever asks for one
// removes it at the end.
std::filesystem::path Folder(const std::string& tag)
{
    auto p = std::filesystem::temp_directory_path() /
             ("tess-alert-views-" + tag + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(p);
    std::filesystem::create_directories(p);
    return p;
}

struct PromptGuard {
    ScriptedPrompt prompt;
    Prompt* previous = installPrompt(&prompt);
    // The destructor body runs before the members are destroyed, so the scripted prompt is
    // uninstalled while it still exists.
    ~PromptGuard() { installPrompt(previous); }
};

// The position counts entries from zero and may go one past the last entry, where the page is
// empty. The checks walk through the start, one page down, the end and one step back from it.
TEST(CAlertView, PagesTheLogThroughItsOwnScrollBar)
{
    const auto folder = Folder("log");
    const auto path = folder / "Alerts" / "Alerts.log";
    // Folder creates only the parent, so the log has to make the Alerts subfolder itself for the
    // appends to succeed. The handle stays open beside the view's, which lets the test see a clear
    // made through the view.
    auto log = AlertLog::Open(path);
    for (int i = 0; i < 100; ++i) {
        AlertLogEntry e;
        e.alert = "alert " + std::to_string(i);
        e.action = "PopUp";
        ASSERT_TRUE(log->Append(e));
    }
    PromptGuard guard;
    {
        CAlert view(path, nullptr);
        view.resize(900, 600);
        view.OnInitialUpdate();
        view.show();
        QApplication::processEvents();
        const int rows = view.RowsPerPage();
        // The steps below need both limits. From position 90 a page of at least 10 rows reaches
        // the end at 100, and fewer than 100 rows means that the first page cannot show
        // everything.
        ASSERT_GE(rows, 10);
        ASSERT_LT(rows, 100);
        // The bar runs over the entries 0 to 99, while Position can still become 100 for the empty
        // page after the last entry.
        EXPECT_EQ(view.ScrollBar()->maximum(), 99);
        EXPECT_EQ(view.List()->rowCount(), rows);
        EXPECT_EQ(view.List()->item(0, 0)->text(), "1");
        EXPECT_EQ(view.List()->item(0, 1)->text(), "alert 0");

        view.Scroll(QAbstractSlider::SliderPageStepAdd);
        EXPECT_EQ(view.Position(), rows);
        // The first column numbers entries from one, so the page at position 20 would begin with
        // 21.
        EXPECT_EQ(view.List()->item(0, 0)->text(), QString::number(rows + 1));
        view.ShowPage(90);
        view.Scroll(QAbstractSlider::SliderPageStepAdd);
        EXPECT_EQ(view.Position(), 100);
        EXPECT_EQ(view.List()->rowCount(), 0);
        // Going to the minimum first makes the jump to the maximum a real move, since the view
        // already stood at the end.
        view.Scroll(QAbstractSlider::SliderToMinimum);
        view.Scroll(QAbstractSlider::SliderToMaximum);
        EXPECT_EQ(view.List()->rowCount(), 0);
        // One step back from 100 is 99, which leaves a single row, the entry numbered 100.
        view.Scroll(QAbstractSlider::SliderSingleStepSub);
        ASSERT_EQ(view.List()->rowCount(), 1);
        EXPECT_EQ(view.List()->item(0, 0)->text(), "100");

        EXPECT_TRUE(view.IsCommandEnabled(CAlert::ID_ALERT_CLEAR));
        guard.prompt.answers = {PROMPT_YES};
        EXPECT_TRUE(view.OnRoutedCommand(CAlert::ID_ALERT_CLEAR, ""));
        EXPECT_EQ(log->GetCount(), 0);
        EXPECT_EQ(view.List()->rowCount(), 0);
        // An empty log offers no Clear.
        EXPECT_FALSE(view.IsCommandEnabled(CAlert::ID_ALERT_CLEAR));
        // The command still counts as handled when there is nothing to export; the refusal shows
        // in the prompt and not in the return value.
        EXPECT_TRUE(view.OnRoutedCommand(CAlert::ID_ALERT_EXPORT, ""));
        EXPECT_EQ(guard.prompt.asked.back().text, "There is nothing to export");
    }
    // The test's handle is released before its folder is deleted.
    log.reset();
    std::filesystem::remove_all(folder);
}

// SetUp builds one shown view over an otherwise empty alert branch, and TearDown destroys it
// before its folder goes. The view's context points at root and its history callback captures the
// fixture, so the view has to go before both.
struct FunctionViewFixture : ::testing::Test {
    std::filesystem::path folder = Folder("functions");
    GodTree root{"superusers"};
    PromptGuard guard;
    std::vector<std::pair<int, std::string>> history;
    std::unique_ptr<CAlertFunction> view;

    void SetUp() override
    {
        root.get("alert");
        UserFunctionContext c;
        c.root = &root;
        c.file = folder / "tsr_alert.gcf";
        c.lock = NamedSemaphore::create("view-godlock-" + std::to_string(::getpid()), 1, 1);
        c.history = [this](int action, const std::string& name) { history.emplace_back(action, name); };
        view = std::make_unique<CAlertFunction>(c, nullptr);
        view->OnInitialUpdate();
        view->show();
    }
    void TearDown() override
    {
        view.reset();
        std::filesystem::remove_all(folder);
    }
    // Finds a button by its Qt object name; an unknown name gives null, so renaming a button in
    // the view means changing the names used here.
    QPushButton* Button(const char* name) { return view->findChild<QPushButton*>(name); }
    void Pick(const QString& name)
    {
        const auto items = view->Predefined()->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1);
        view->Predefined()->setCurrentItem(items[0]);
    }
};

// Builds a formula by clicks, saves it, and then edits what comes back from the file. The prompt
// count stays at one throughout, which shows that only the first click was refused.
TEST_F(FunctionViewFixture, WritesSavesAndEditsAFormula)
{
    EXPECT_EQ(view->Predefined()->count(), 8);
    EXPECT_EQ(view->Predefined()->item(0)->text(), "Average");
    view->OnClearAll();
    EXPECT_EQ(view->Tabs()->currentIndex(), 1);
    // An empty formula is treated as if it ended in an operator, so the message speaks of two
    // operators although only one was pressed.
    QTest::mouseClick(Button("operator0"), Qt::LeftButton);  // "+" on an empty formula
    ASSERT_EQ(guard.prompt.asked.size(), 1u);
    EXPECT_EQ(guard.prompt.asked[0].text, "Invalid entry, <operator> followed by <operator>");
    Pick("Square");
    // operator4 and operator5 are the brackets and operator3 is the multiplication. The formula
    // grows piece by piece as Square, (, Bytes, *, 2 and ), and each piece must be allowed after
    // the one before it.
    QTest::mouseClick(Button("operator4"), Qt::LeftButton);
    view->ArgumentEdit()->setText("Bytes");
    QTest::mouseClick(Button("addButton"), Qt::LeftButton);
    QTest::mouseClick(Button("operator3"), Qt::LeftButton);
    // Switches the operand from a field name to a constant. Add then takes the text of ValueEdit,
    // although ArgumentEdit is disabled and may still hold text.
    view->ValueRadio()->setChecked(true);
    EXPECT_FALSE(view->ArgumentEdit()->isEnabled());
    view->ValueEdit()->setText("2");
    QTest::mouseClick(Button("addButton"), Qt::LeftButton);
    QTest::mouseClick(Button("operator5"), Qt::LeftButton);
    EXPECT_EQ(view->FormulaText()->toPlainText(), "Square(Bytes*2)");
    EXPECT_EQ(guard.prompt.asked.size(), 1u);

    // The literal is split because a hex escape takes in every hex digit that follows, and the b
    // of bit is one. The accented letter checks that a name outside ASCII survives the save and
    // the reload.
    view->NameEdit()->setText(QString::fromUtf8("Double d\xC3\xA9" "bit"));
    view->CommentEdit()->setText("twice");
    EXPECT_TRUE(view->OnRoutedCommand(CAlertFunction::ID_FUNCTION_SAVE, ""));
    EXPECT_EQ(guard.prompt.asked.size(), 1u);
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].first, 0);
    EXPECT_EQ(view->UserDefined()->count(), 1);
    ASSERT_TRUE(std::filesystem::exists(folder / "tsr_alert.gcf"));

    // Reload the tree from the file and edit the function from the list.
    root.clear();
    root.set_right("superusers", 2);
    ASSERT_TRUE(god_load((folder / "tsr_alert.gcf").string(), root["alert"]));
    view->ShowPage(0);
    view->FillList();
    ASSERT_EQ(view->List()->GetItemCount(), 1);
    EXPECT_EQ(view->List()->GetItemText(0, 0), QString::fromUtf8("Double d\xC3\xA9" "bit"));
    view->List()->selectRow(0);
    EXPECT_TRUE(view->OnRoutedCommand(CAlertFunction::ID_FUNCTION_EDIT, ""));
    EXPECT_EQ(view->Tabs()->currentIndex(), 1);
    EXPECT_EQ(view->FormulaText()->toPlainText(), "Square(Bytes*2)");
    EXPECT_EQ(view->CommentEdit()->text(), "twice");
    EXPECT_EQ(view->Formula().LastKind(), FTK_CLOSE);
    // Remove takes off the last token only, here the closing bracket. This shows that the loaded
    // formula is held as separate tokens and not as one piece of text.
    QTest::mouseClick(Button("removeButton"), Qt::LeftButton);
    EXPECT_EQ(view->FormulaText()->toPlainText(), "Square(Bytes*2");
}

// Reset is offered only while the form differs from a reset one.
TEST_F(FunctionViewFixture, ResetIsOfferedOnlyWhenThereIsSomethingToReset)
{
    // Each entry makes one single change to a reset form, down to moving the radio button alone or
    // adding an empty operand. A part of the form that IsFormReset failed to compare would show up
    // under its own name.
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"name", [this] { view->NameEdit()->setText("f"); }},
        {"comment", [this] { view->CommentEdit()->setText("c"); }},
        {"argument", [this] { view->ArgumentEdit()->setText("Bytes"); }},
        {"value", [this] { view->ValueEdit()->setText("2"); }},
        {"value row", [this] { view->ValueRadio()->setChecked(true); }},
        {"picked function", [this] { Pick("Root"); }},
        {"empty operand", [this] { QTest::mouseClick(Button("addButton"), Qt::LeftButton); }},
    };
    for (const auto& [what, change] : changes) {
        // Clearing at the top of each round keeps the changes from adding up, and it also checks
        // that a reset undoes the change made in the round before.
        view->OnClearAll();
        EXPECT_TRUE(view->IsFormReset()) << what;
        EXPECT_FALSE(view->IsCommandEnabled(CAlertFunction::ID_FUNCTION_RESET)) << what;
        change();
        EXPECT_FALSE(view->IsFormReset()) << what;
        EXPECT_TRUE(view->IsCommandEnabled(CAlertFunction::ID_FUNCTION_RESET)) << what;
    }
    EXPECT_TRUE(view->IsCommandEnabled(CAlertFunction::ID_FUNCTION_SAVE));
    // OnClearAll clears without a question even after changes, and the empty operand is taken
    // without a complaint.
    EXPECT_TRUE(guard.prompt.asked.empty());
}

TEST_F(FunctionViewFixture, DeleteAsksAndLevelOneProfileIsRefused)
{
    FunctionFormula f;
    f.AddOperand(FTK_VALUE, "1", "Integer");
    // This context has no history callback, so the two direct saves leave no trace in the
    // fixture's history and the counts below cover the view's own actions only.
    UserFunctionContext c;
    c.root = &root;
    c.file = folder / "tsr_alert.gcf";
    ASSERT_EQ(SaveUserFunction(c, "", "One", "", f).outcome, FunctionChange::Done);
    ASSERT_EQ(SaveUserFunction(c, "", "Two", "", f).outcome, FunctionChange::Done);
    // The functions were saved behind the view's back, so the list has to be filled again before
    // rows can be selected.
    view->FillList();
    ASSERT_EQ(view->List()->GetItemCount(), 2);

    view->List()->selectRow(0);
    // The first attempt is made by a profile with full rights, so only the answer No keeps the
    // function.
    guard.prompt.answers = {PROMPT_NO};
    view->OnDelete();
    EXPECT_EQ(guard.prompt.asked.back().caption, "Confirm Function Delete");
    EXPECT_EQ(view->List()->GetItemCount(), 2);

    GodNode& functions = *root.find_child("alert")->find_child("functions");
    // The rights sit on the single functions: ops may see One but not change it, and may change
    // Two. The same profile can thus be refused on one row and accepted on the other.
    functions.find_child("One")->set_right("ops", 1);
    functions.find_child("Two")->set_right("ops", 2);
    root.set_user("ops");
    guard.prompt.answers = {PROMPT_YES};
    view->OnDelete();
    EXPECT_EQ(guard.prompt.asked.back().text, "Your profile \"ops\" does not allow changes to the function \"One\".");
    EXPECT_EQ(view->List()->GetItemCount(), 2);
    ASSERT_EQ(history.size(), 1u);  // the attempt
    EXPECT_EQ(history[0].first, HIST_DELETE_ATTEMPT);

    view->List()->selectRow(1);
    // Assigning replaces the whole list of answers, so a Yes left over from the refused attempt
    // cannot answer a second question here.
    guard.prompt.answers = {PROMPT_YES};
    view->OnDelete();
    EXPECT_EQ(view->List()->GetItemCount(), 1);
    // The selection moves to the row that remains, so a following command still has a function to
    // act on.
    EXPECT_EQ(view->List()->GetCurSel(), 0);
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[1].second, "Two");
    root.set_user("superusers");
}

// A function the profile may only view opens read-only on the Define page: typed keys and a
// picked function change nothing, Save is not offered, a line says why; one it may change, or a
// new one, is editable again.
TEST_F(FunctionViewFixture, AFunctionTheProfileMayOnlyViewOpensReadOnly)
{
    FunctionFormula f;
    f.AddOperand(FTK_VALUE, "1", "Integer");
    UserFunctionContext c;
    c.root = &root;
    c.file = folder / "tsr_alert.gcf";
    ASSERT_EQ(SaveUserFunction(c, "", "One", "", f).outcome, FunctionChange::Done);
    ASSERT_EQ(SaveUserFunction(c, "", "Two", "", f).outcome, FunctionChange::Done);
    GodNode& functions = *root.find_child("alert")->find_child("functions");
    functions.find_child("One")->set_right("ops", 1);
    functions.find_child("Two")->set_right("ops", 2);
    // ops holds level 2 on the root, 1 on alert and its own level on each function, and the nearer
    // right decides. Two is editable despite the 1 above it, while a new function has no node of
    // its own and is refused until the functions list grants 2.
    root.set_right("ops", 2);
    root.find_child("alert")->set_right("ops", 1);
    root.set_user("ops");
    view->FillList();

    struct Case {
        int row;
        bool readOnly;
    };
    // One is opened again after Two so that the form is seen to change both ways; a read-only
    // state that was set once and not recomputed would fail in one of the rounds.
    for (const Case& k : {Case{0, true}, Case{1, false}, Case{0, true}}) {
        SCOPED_TRACE(k.row);
        view->List()->selectRow(k.row);
        view->OnEdit();
        const std::string name = k.row == 0 ? "One" : "Two";
        EXPECT_EQ(view->NameEdit()->text().toStdString(), name);
        EXPECT_EQ(IsFormReadOnly(*view->NameEdit()->parentWidget()), k.readOnly);
        const QString formula = view->FormulaText()->toPlainText();
        QTest::mouseClick(view->NameEdit(), Qt::LeftButton);
        // End puts the cursor after the last letter wherever the click placed it, so an accepted x
        // turns Two into Twox and a refused one leaves One unchanged.
        QTest::keyClick(view->NameEdit(), Qt::Key_End);
        QTest::keyClicks(view->NameEdit(), QStringLiteral("x"));
        EXPECT_EQ(view->NameEdit()->text().toStdString(), k.readOnly ? name : name + "x");
        EXPECT_EQ(view->IsCommandEnabled(CAlertFunction::ID_FUNCTION_SAVE), !k.readOnly);
        if (k.readOnly) {
            EXPECT_FALSE(view->Predefined()->isEnabled());
            EXPECT_EQ(view->FormulaText()->toPlainText(), formula);
            QLabel* line = ReadOnlyLine(*view->NameEdit()->parentWidget());
            ASSERT_NE(line, nullptr);
            EXPECT_EQ(line->text().toStdString(),
                      "Your profile \"ops\" does not allow changing the function \"One\".");
        } else {
            EXPECT_TRUE(view->Predefined()->isEnabled());
        }
    }
    // A new function's form: read-only too, for a profile that may not add functions.
    view->OnClearAll();
    EXPECT_TRUE(IsFormReadOnly(*view->NameEdit()->parentWidget()));
    EXPECT_FALSE(view->NameEdit()->isEnabled());
    ASSERT_NE(ReadOnlyLine(*view->NameEdit()->parentWidget()), nullptr);
    EXPECT_EQ(ReadOnlyLine(*view->NameEdit()->parentWidget())->text().toStdString(),
              "Your profile \"ops\" does not allow changing the functions.");
    // Given Modify on the list, it may make one: the form is editable again.
    root.find_child("alert")->find_child("functions")->set_right("ops", 2);
    // The form works out its read-only state when it is opened or cleared, so the new right takes
    // effect with this call.
    view->OnClearAll();
    EXPECT_FALSE(IsFormReadOnly(*view->NameEdit()->parentWidget()));
    EXPECT_TRUE(view->NameEdit()->isEnabled());
    // The whole restriction is told by the line on the form; no message box interrupts the user.
    EXPECT_TRUE(guard.prompt.asked.empty());
    root.set_user("superusers");
}

// Follows one action through the form: a declined reset, a refused duplicate attachment, a save
// and an edit. In between, an incomplete action of another type is refused.
TEST(CAlertActionView, NewResetAttachSaveAndEdit)
{
    GodTree root{"superusers"};
    root.get("alert");
    PromptGuard guard;
    std::vector<std::pair<int, std::string>> history;
    AlertActionContext c;
    c.root = &root;
    c.programFolder = "/opt/tessaron";
    c.lock = NamedSemaphore::create("action-view-godlock-" + std::to_string(::getpid()), 1, 1);
    c.history = [&history](int action, const std::string& name) { history.emplace_back(action, name); };
    CAlertAction view(c, nullptr);
    view.OnInitialUpdate();
    view.show();
    EXPECT_TRUE(view.TypeRadio(AT_NO_ACTION)->isChecked());

    EXPECT_TRUE(view.OnRoutedCommand(CAlertAction::ID_ACTION_NEW, ""));  // List page: no question
    EXPECT_TRUE(guard.prompt.asked.empty());
    EXPECT_EQ(view.Tabs()->currentIndex(), 1);
    view.NameEdit()->setText("x");
    guard.prompt.answers = {PROMPT_NO};
    // From the Define page a reset asks first, and No must leave the typed name in place.
    view.OnRoutedCommand(CAlertAction::ID_ACTION_RESET, "");
    ASSERT_EQ(guard.prompt.asked.size(), 1u);
    EXPECT_EQ(guard.prompt.asked[0].text, "Are you sure you want to clear all ?");
    EXPECT_EQ(view.NameEdit()->text(), "x");

    // click is used because it also emits the clicked signal, which setChecked does not. The page
    // stack is indexed by the same AT_ value as the radio buttons.
    view.TypeRadio(AT_EMAIL)->click();
    EXPECT_EQ(view.TypePages()->currentIndex(), AT_EMAIL);
    view.AttachEdit()->setText("/opt/tessaron/Reports/r.pdf");
    view.OnAddAttach();
    // Adding the same path again is refused with a message, and the list keeps its single entry.
    view.OnAddAttach();
    EXPECT_EQ(guard.prompt.asked.back().text, "This file is already attached");
    EXPECT_EQ(view.AttachList()->count(), 1);
    // Spaces around the name are removed when saving, so the list shows plain mail and the later
    // edit finds it under that name.
    view.NameEdit()->setText("  mail  ");
    view.CommentEdit()->setText("note");
    view.OnRoutedCommand(CAlertAction::ID_ACTION_SAVE, "");
    EXPECT_EQ(view.Tabs()->currentIndex(), 0);
    ASSERT_EQ(view.List()->GetItemCount(), 1);
    EXPECT_EQ(view.List()->GetItemText(0, 0), "mail");
    EXPECT_EQ(view.List()->GetItemText(0, 1), "Email");
    ASSERT_EQ(history.size(), 1u);

    view.OnRoutedCommand(CAlertAction::ID_ACTION_NEW, "");
    view.TypeRadio(AT_NET_SEND)->click();
    // Choosing this type fills in the machine's own address as a default. The test clears it to
    // make the action incomplete.
    EXPECT_EQ(view.HostEdit()->text().toStdString(), FirstLocalIpv4Address());
    view.HostEdit()->clear();
    view.NameEdit()->setText("net");
    // Counting from here shows that the failed save gives exactly one message, whatever was asked
    // before.
    const size_t asked = guard.prompt.asked.size();
    view.OnSave();
    ASSERT_EQ(guard.prompt.asked.size(), asked + 1);
    EXPECT_EQ(guard.prompt.asked.back().text, "Syntax Error in action");

    view.ShowPage(0);
    view.List()->selectRow(0);
    // Loading the stored action replaces the refused draft named net on the Define page. Name,
    // comment, type and attachment must all come from the saved action.
    view.OnEdit();
    EXPECT_EQ(view.NameEdit()->text(), "mail");
    EXPECT_EQ(view.CommentEdit()->text(), "note");
    EXPECT_TRUE(view.TypeRadio(AT_EMAIL)->isChecked());
    ASSERT_EQ(view.AttachList()->count(), 1);
    EXPECT_EQ(view.AttachList()->item(0)->text(), "/opt/tessaron/Reports/r.pdf");
    EXPECT_EQ(view.EditedName(), "mail");
}

} // namespace

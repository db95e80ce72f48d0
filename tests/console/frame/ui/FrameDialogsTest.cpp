// The choice box, the GUI prompt, the form view's edit commands and the list sort.

#include "console/frame/CommandIds.h"
#include "console/frame/ui/CChoiceMsgBox.h"
#include "console/frame/ui/CXFormView.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/frame/ui/QtPrompt.h"
#include "console/frame/ui/SortListCtrl.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <thread>

// Exercises dialogs, the prompt, a form view and the list sort on real widgets, checking sizes,
// results, clipboard and row order. In the prompt cases a function set with InstallModalHook plays
// the user: it receives the dialog, acts on it and returns the result that QtPrompt turns into an
// answer. That hook outlasts the call that sets it, so those cases put the previous one back when
// done. The edit and sort cases carry state from step to step, so the order of their steps
// matters.
TEST(CChoiceMsgBox, SizeFollowsTheMessage)
{
    CChoiceMsgBox one(QStringLiteral("Load other configuration."), QStringLiteral("Tessaron"),
                      QStringLiteral("Blank"), QStringLiteral("Browse"), QStringLiteral("Cancel"));
    EXPECT_EQ(one.windowTitle(), QStringLiteral("Tessaron"));
    const int lineHeight = QFontMetrics(one.font()).height();
    // The fixed height of 140 below holds only for a short line. By the rule of the tall box, text
    // height plus 100, a line of 39 would ask for 139, still under 140. A taller font stops the
    // test here instead of failing on the geometry.
    ASSERT_LT(lineHeight, 40);
    EXPECT_EQ(one.width(), 342);
    EXPECT_EQ(one.height(), 140);
    // The first button starts 130 left of the middle, at x = 171 - 130 = 41.
    EXPECT_EQ(one.Button(0)->geometry(), QRect(342 / 2 - 130, 100, 80, 23));

    QStringList lines;
    // Joining twelve lines puts eleven breaks between them and none at the end, so exactly twelve
    // line heights are expected: with a line of 16 the box is 12 * 16 + 100 = 292 high.
    for (int i = 0; i < 12; ++i)
        lines << QStringLiteral("line %1").arg(i);
    CChoiceMsgBox tall(lines.join('\n'), QStringLiteral("T"), QStringLiteral("a"), QStringLiteral("b"),
                       QStringLiteral("c"));
    EXPECT_EQ(tall.height(), 12 * lineHeight + 100);
}

TEST(CChoiceMsgBox, EachButtonGivesItsValueAndEscapeTheSecond)
{
    for (int i = 0; i < 3; ++i) {
        CChoiceMsgBox box(QStringLiteral("m"), QStringLiteral("c"), QStringLiteral("Yes"),
                          QStringLiteral("Yes to All"), QStringLiteral("Cancel"));
        box.show();
        box.Button(i)->click();
        // Button indexes start at 0 but results at 1, so the third button gives 3.
        EXPECT_EQ(box.result(), i + 1);
    }
    CChoiceMsgBox box(QStringLiteral("m"), QStringLiteral("c"), QStringLiteral("1"), QStringLiteral("2"),
                      QStringLiteral("3"));
    box.show();
    QTest::keyClick(&box, Qt::Key_Escape);
    // Escape does not end with QDialog's usual Rejected, which is 0, but with the value of the
    // second button.
    EXPECT_EQ(box.result(), 2);
}

TEST(QtPrompt, QuestionsFromAWorkerThreadAreAnsweredOnTheGuiThread)
{
    QtPrompt prompt;
    // Declared after the prompt, so it is destroyed first and never refers to a dead one.
    PromptGuard guard(prompt);
    std::thread::id dialogThread;
    ModalHook previous = InstallModalHook([&](QDialog& d) {
        dialogThread = std::this_thread::get_id();
        if (auto* box = qobject_cast<QMessageBox*>(&d)) {
            EXPECT_EQ(box->windowTitle(), QStringLiteral("Confirm Gateway Delete"));
            EXPECT_EQ(box->text(), QStringLiteral("Delete?"));
            return static_cast<int>(QMessageBox::Yes);
        }
        if (auto* choice = dynamic_cast<CChoiceMsgBox*>(&d)) {
            EXPECT_EQ(choice->Button(1)->text(), QStringLiteral("Browse"));
            // This is the result of the second button, counted from 1. The caller gets the label
            // index, counted from 0, hence the 1 expected at the end.
            return 2;
        }
        return 0;
    });
    std::atomic<int> answer{0};
    // Starts at -1 because 0 is a valid label index. The wait below ends when this value changes,
    // and as the worker sets it last, both questions are answered by then.
    std::atomic<int> choice{-1};
    std::jthread worker([&] {
        answer = promptQuestion("Confirm Gateway Delete", "Delete?", PromptButtons::YesNo, PROMPT_NO);
        PromptRequest r;
        r.caption = "Tessaron";
        r.text = "Error loading configuration.\n";
        r.buttons = PromptButtons::Custom;
        r.labels = {"Blank", "Browse", "Cancel"};
        choice = currentPrompt().ask(r);
    });
    // The wait keeps this thread's event loop running, which the worker's questions need because
    // their dialogs open here. Joining straight away would block the loop while the worker waits
    // for its answer.
    EXPECT_TRUE(QTest::qWaitFor([&] { return choice != -1; }, 5000));
    worker.join();
    // The hook refers to locals of this test, so it must be gone before they are.
    InstallModalHook(previous);
    EXPECT_EQ(answer, PROMPT_YES);
    EXPECT_EQ(choice, 1);  // the index of "Browse"
    EXPECT_EQ(dialogThread, std::this_thread::get_id());
}

TEST(QtPrompt, ThreeWayChoiceAnswersTheLabelIndexAndCancelWhenDismissed)
{
    QtPrompt prompt;
    PromptGuard guard(prompt);
    // How the box is ended, and the answer the prompt gives.
    struct Case {
        const char* how;
        int answer;
    } cases[] = {{"0", 0}, {"1", 1}, {"2", 2}, {"enter", 2}, {"escape", 2}, {"close", 2}};
    // Enter presses the default answer's button, which has the focus: never Blank.
    for (const auto& c : cases) {
        // Held as a std::string so that the comparisons in the hook compare text, not pointers.
        const std::string how = c.how;
        ModalHook previous = InstallModalHook([&](QDialog& d) {
            auto* box = dynamic_cast<CChoiceMsgBox*>(&d);
            EXPECT_NE(box, nullptr);
            if (!box)
                return 0;
            box->show();
            EXPECT_EQ(box->focusWidget(), box->Button(2)) << how;
            if (how == "enter")
                QTest::keyClick(box, Qt::Key_Return);
            else if (how == "escape")
                QTest::keyClick(box, Qt::Key_Escape);
            else if (how == "close")
                box->close();
            else
                box->Button(how[0] - '0')->click();
            // A clicked button gives its index plus one: button 1 ends with 2 and the prompt
            // answers 1. Escape and closing must answer 2, the index of Cancel, although a box
            // built on its own ends Escape with 2 as well, the value of its second button. Taking
            // one off that value would answer Browse.
            return box->result();
        });
        PromptRequest r;
        r.caption = "Tessaron";
        r.text = "Load other configuration.";
        r.icon = PromptIcon::Warning;
        r.buttons = PromptButtons::Custom;
        r.labels = {"Blank", "Browse", "Cancel"};
        // An index into labels, counted from 0: Cancel, so Button(2) is the one checked for the
        // focus.
        r.defaultAnswer = 2;
        EXPECT_EQ(currentPrompt().ask(r), c.answer) << how;
        // Put back in every round, because the hook refers to variables that end with the round.
        InstallModalHook(previous);
    }
}

TEST(QtPrompt, FileFiltersBecomeDialogFilters)
{
    // The input is a row of text and pattern pairs split by bars and closed by a double bar.
    // Patterns split by semicolons come out split by spaces, a text that already names its pattern
    // does not get it twice, and *.* becomes * since Qt's form would otherwise demand a dot in the
    // name. Input without bars passes unchanged.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"God Configuration Files (*.gcf)|*.gcf|Previous God Configuration Files (*.pgcf)|*.pgcf|All Files (*.*)|*.*||",
         "God Configuration Files (*.gcf);;Previous God Configuration Files (*.pgcf);;All Files (*)"},
        {"Logs|*.log;*.txt||", "Logs (*.log *.txt)"},
        {"Text (*.txt)", "Text (*.txt)"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QtPrompt::DialogFilter(c.in), c.out) << c.in;
}

TEST(CXFormView, EditCommandsReachTheFocusedEditOnly)
{
    CXFormView view;
    auto* edit = new QLineEdit(QStringLiteral("hello world"), &view);
    auto* combo = new QComboBox(&view);
    combo->setEditable(true);
    auto* list = new QListWidget(&view);
    list->addItem(QStringLiteral("row"));
    auto* layout = new QVBoxLayout(&view);
    layout->addWidget(edit);
    layout->addWidget(combo);
    layout->addWidget(list);
    view.show();
    // Qt gives the keyboard focus only to a widget in the active window, and the edit commands
    // depend on that focus.
    QApplication::setActiveWindow(&view);

    edit->setFocus();
    QApplication::processEvents();
    edit->setSelection(0, 5);
    // Emptied first, so that "hello" can only come from the copy command.
    QApplication::clipboard()->clear();
    EXPECT_TRUE(view.OnRoutedCommand(cmd::ID_EDIT_COPY, {}));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("hello"));
    EXPECT_TRUE(view.OnRoutedCommand(cmd::ID_EDIT_CUT, {}));
    // The cut takes the five selected characters, keeps the space, and leaves "hello" on the
    // clipboard for the paste into the combo box.
    EXPECT_EQ(edit->text(), QStringLiteral(" world"));

    combo->setFocus();
    QApplication::processEvents();
    EXPECT_TRUE(view.OnRoutedCommand(cmd::ID_EDIT_PASTE, {}));
    EXPECT_EQ(combo->currentText(), QStringLiteral("hello"));

    list->setFocus();
    QApplication::processEvents();
    // With new text on the clipboard, a paste that reached the list would show up in its row. The
    // return value is left open; only the unchanged list counts.
    QApplication::clipboard()->setText(QStringLiteral("other"));
    view.OnRoutedCommand(cmd::ID_EDIT_PASTE, {});
    EXPECT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("row"));
    EXPECT_FALSE(view.OnRoutedCommand(12345, {}));
}

TEST(SortListCtrl, NumericAndTextColumnsAndRenumbering)
{
    QTableWidget table(4, 2);
    const char* texts[] = {"b", "abc", "ABD", "9"};
    const char* numbers[] = {"2", "10", "9", "x"};
    for (int r = 0; r < 4; ++r) {
        table.setItem(r, 0, new QTableWidgetItem(QString::fromLatin1(texts[r])));
        table.setItem(r, 1, new QTableWidgetItem(QString::fromLatin1(numbers[r])));
        // Each row carries its starting position, so the check after the sort can tell whether the
        // positions were written anew.
        table.item(r, 0)->setData(Qt::UserRole, r);
    }
    ASSERT_TRUE(SortListCtrl(1, 1, &table, true));
    QStringList col1;
    for (int r = 0; r < 4; ++r)
        col1 << table.item(r, 1)->text();
    // "x" is no number and comes before 2. Sorted as texts, "10" would come before "2".
    EXPECT_EQ(col1, (QStringList{"x", "2", "9", "10"}));  // ascending, as for texts
    EXPECT_EQ(table.item(0, 0)->text(), QStringLiteral("9"));  // rows move whole
    // The row with "9" began at position 3 and now stands at 0, so its stored value must have
    // changed from 3 to 0.
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(table.item(r, 0)->data(Qt::UserRole).toInt(), r);

    ASSERT_TRUE(SortListCtrl(0, 1, &table, false));
    QStringList col0;
    for (int r = 0; r < 4; ++r)
        col0 << table.item(r, 0)->text();
    // Letter case is ignored: by character code, "ABD" would come before "abc".
    EXPECT_EQ(col0, (QStringList{"9", "abc", "ABD", "b"}));
    ASSERT_TRUE(SortListCtrl(0, 0, &table, false));
    EXPECT_EQ(table.item(0, 0)->text(), QStringLiteral("b"));
    // The table has two columns, so column 5 is refused with false.
    EXPECT_FALSE(SortListCtrl(5, 1, &table, false));

    QTreeWidget tree;
    tree.setColumnCount(1);
    for (const char* t : {"2", "10", "9"})
        tree.addTopLevelItem(new QTreeWidgetItem(QStringList{QString::fromLatin1(t)}));
    ASSERT_TRUE(SortListCtrl(0, 1, &tree, true));
    EXPECT_EQ(tree.topLevelItem(0)->text(0), QStringLiteral("2"));
    EXPECT_EQ(tree.topLevelItem(2)->text(0), QStringLiteral("10"));
    ASSERT_TRUE(SortListCtrl(0, 0, &tree, true));
    EXPECT_EQ(tree.topLevelItem(0)->text(0), QStringLiteral("10"));
    // The items were created without this value, so the sort itself must have stored the position,
    // 2 for the last of three.
    EXPECT_EQ(tree.topLevelItem(2)->data(0, Qt::UserRole).toInt(), 2);
}

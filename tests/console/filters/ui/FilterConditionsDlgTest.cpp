// The Filter Conditions dialog over a result's capture set: the drop-down
// offers each stream's format once, the fields of the chosen one are listed
// (mapped ones as text for a select over mapped values), statements are
// edited in the Statement Edit dialog, and Cancel keeps what was there.

#include "console/filters/ApplyTestSupport.h"
#include "console/filters/ui/ApplyUiTestSupport.h"
#include "support/ScratchResultFolder.h"

#include "common/platform/Prompt.h"
#include "console/filters/ui/CFilterConditionsDlg.h"
#include "console/frame/ModuleServices.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/results/CaptureSet.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QTableWidget>
#include <gtest/gtest.h>

#include <deque>
#include <functional>

using namespace apply_test;

namespace {

using Answer = std::function<int(QDialog&)>;

// Fixture that scripts modal dialogs over a capture set with two sshd streams and one cron stream.
// SetUp installs a hook that hands each opening dialog to the answer at the front of the queue, so
// a test fills the queue before it calls DoModal. An answer that opens a further dialog first
// pushes that dialog's answer to the front. A dialog that finds the queue empty fails the test and
// is given 0, the value of QDialog::Rejected.
class ConditionsOverResult : public ::testing::Test {
protected:
    void SetUp() override
    {
        SshdFormat(sshd);
        CronFormat(cron);
        set.SetResultFolder(scratch.path());
        set.Start("auth.log");
        // Two streams of sshd (a query testing it twice) and one of cron.
        set.AddStream(&sshd.format, false);
        set.AddStream(&cron.format, false);
        set.SetSourceName("auth.log");
        previous = InstallModalHook([this](QDialog& d) {
            if (answers.empty()) {
                ADD_FAILURE() << "unexpected dialog " << d.windowTitle().toStdString();
                return 0;
            }
            // The answer leaves the queue before it runs. If it stayed, a dialog opened from
            // inside it would find the same answer at the front and run it again.
            Answer a = std::move(answers.front());
            answers.pop_front();
            return a(d);
        });
    }
    void TearDown() override
    {
        // The installed hook captures this fixture, so the previous hook has to be back before the
        // fixture is destroyed.
        InstallModalHook(previous);
        // A test's lambda captures its local variables by reference, and they are gone by now;
        // left in place, it would be called on dead variables by the next test.
        Modules().isFieldMapped = nullptr;
        set.Clear();
    }
    // Reads one column from top to bottom: 0 is the field name, 1 the format, 2 the statement.
    // Every cell of the column must hold an item, because the result of item() is used without a
    // null check.
    QStringList Column(const CFilterConditionsDlg& dlg, int column)
    {
        QStringList texts;
        for (int r = 0; r < dlg.FieldList()->rowCount(); ++r)
            texts << dlg.FieldList()->item(r, column)->text();
        return texts;
    }

    tess_test::ScratchResultFolder scratch{"conditions"};
    ScriptedPrompt prompt;
    // Declared after the prompt it refers to, so it is built later and destroyed earlier than the
    // prompt.
    PromptGuard guard{prompt};
    OwnedFormat sshd, cron;
    CaptureSet set;
    // Lives outside the dialogs, so a test can check what OK wrote and what Cancel left alone.
    FilterConditions conditions;
    std::deque<Answer> answers;
    ModalHook previous;
};

TEST_F(ConditionsOverResult, ListsEachStreamFormatAndTheChosenOnesFields)
{
    CFilterConditionsDlg dlg(nullptr, "(NoType)->cron", conditions);
    dlg.SetCaptureSet(&set);
    dlg.SetMode(APPLY_SELECT_RESULT);
    QStringList offered, names, formats;
    // The lists are filled while the dialog is open and compared after DoModal has returned.
    answers = {[&](QDialog& d) {
        for (int k = 0; k < dlg.FilterBox()->count(); ++k)
            offered << dlg.FilterBox()->itemText(k);
        names = Column(dlg, 0);
        formats = Column(dlg, 1);
        d.reject();
        return d.result();
    }};
    EXPECT_EQ(dlg.DoModal(), QDialog::Rejected);
    // Three streams give two entries, since both sshd streams share one format. The name passed to
    // the constructor stays chosen although sshd is listed first.
    EXPECT_EQ(offered, (QStringList{"(NoType)->sshd", "(NoType)->cron"}));
    EXPECT_EQ(dlg.ChosenFilterName(), "(NoType)->cron");
    EXPECT_EQ(names, (QStringList{"[Filter Event]", "Date", "Time", "Host", "Pid", "CronUser"}));
    EXPECT_EQ(formats, (QStringList{"Event", "Date", "Time", "String", "Decimal", "String"}));
}

TEST_F(ConditionsOverResult, MappedFieldsAreTextOnlyForASelectOverMappedValues)
{
    std::vector<std::string> asked;
    // Only Pid counts as mapped, and each question is recorded so that the test can also tell when
    // none was asked.
    Modules().isFieldMapped = [&](const std::string& filter, const std::string& field, const std::string& source) {
        asked.push_back(filter + "|" + field + "|" + source);
        return field == "Pid";
    };
    for (int mode : {APPLY_SELECT_RESULT, APPLY_SELECT_MAPPING}) {
        asked.clear();
        CFilterConditionsDlg dlg(nullptr, "(NoType)->sshd", conditions);
        dlg.SetCaptureSet(&set);
        dlg.SetMode(mode);
        dlg.SetSourceName("auth.log");
        QString pid;
        answers = {[&](QDialog& d) {
            pid = Column(dlg, 1)[5];   // [Filter Event], Date, Time, Host, Program, Pid
            d.reject();
            return d.result();
        }};
        dlg.DoModal();
        const bool mapped = mode == APPLY_SELECT_MAPPING;
        EXPECT_EQ(pid, mapped ? "String" : "Decimal") << mode;
        // A plain result select must not ask about mappings at all.
        EXPECT_EQ(asked.empty(), !mapped) << mode;
        if (mapped) {
            // One question for each of the eight fields and none for the event row. Pid is in row
            // 5 of the list and therefore at index 4 here.
            ASSERT_EQ(asked.size(), 8u);
            EXPECT_EQ(asked[4], "(NoType)->sshd|Pid|auth.log");
        }
    }
}

TEST_F(ConditionsOverResult, StatementsComeFromTheStatementDialogAndCancelKeepsThem)
{
    CFilterConditionsDlg dlg(nullptr, "(NoType)->sshd", conditions);
    dlg.SetCaptureSet(&set);
    bool filterEnabled = true;
    answers = {[&](QDialog& d) {
        dlg.FieldList()->selectRow(6);   // User
        // Queued before OnSetStatement, which opens the Statement Edit dialog and returns only
        // after it is answered.
        answers.push_front([](QDialog& s) {
            auto* statement = dynamic_cast<CStatementDlg*>(&s);
            EXPECT_NE(statement, nullptr);
            return AnswerStatement(s, "CONTAINS", "RoOt");
        });
        dlg.OnSetStatement();
        // With a statement set, the format can no longer be switched. Slots are numbered by the
        // rows of the chosen format, so slot 6 would mean another field under another format.
        filterEnabled = dlg.FilterBox()->isEnabled();
        // The call goes through QDialog's public virtual accept and still reaches the dialog's own
        // override.
        static_cast<QDialog&>(dlg).accept();
        return d.result();
    }};
    ASSERT_EQ(dlg.DoModal(), QDialog::Accepted);
    EXPECT_FALSE(filterEnabled);
    EXPECT_EQ(conditions.ActiveCount(), 1);
    EXPECT_EQ(conditions.Slot(6).mode, COND_CONTAINS);
    // The text was entered as "RoOt" and is kept in lower case.
    EXPECT_EQ(conditions.Slot(6).text1, "root");

    // Reopened: the mark is shown; a reset then Cancel keeps the statement.
    QString mark;
    answers = {[&](QDialog& d) {
        mark = dlg.FieldList()->item(6, 2)->text();
        // The reset touches only what the open dialog shows; after reject the stored conditions
        // still hold slot 6.
        dlg.OnResetAll();
        d.reject();
        return d.result();
    }};
    EXPECT_EQ(dlg.DoModal(), QDialog::Rejected);
    EXPECT_EQ(mark, "CONTAINS root");
    EXPECT_EQ(conditions.Slot(6).mode, COND_CONTAINS);

    // A cancelled Statement Edit dialog changes nothing.
    answers = {[&](QDialog& d) {
        dlg.FieldList()->selectRow(4);
        answers.push_front([](QDialog& s) { s.reject(); return s.result(); });
        dlg.OnSetStatement();
        mark = dlg.FieldList()->item(4, 2)->text();
        // The outer dialog is accepted here, so the count of 1 below is the User statement from
        // the first run and not the effect of a Cancel.
        static_cast<QDialog&>(dlg).accept();
        return d.result();
    }};
    EXPECT_EQ(dlg.DoModal(), QDialog::Accepted);
    EXPECT_TRUE(mark.isEmpty());
    EXPECT_EQ(conditions.ActiveCount(), 1);
}

// A double click on a field sets its statement; the Statement column then shows the condition.
TEST_F(ConditionsOverResult, StatementColumnShowsTheCondition)
{
    CFilterConditionsDlg dlg(nullptr, "(NoType)->sshd", conditions);
    dlg.SetCaptureSet(&set);
    QStringList shown;
    answers = {[&](QDialog& d) {
        // The dialog must be shown and laid out first: the double click needs a window handle and
        // real item rectangles.
        d.resize(640, 480);
        d.show();
        QApplication::processEvents();
        QTableWidget* list = dlg.FieldList();
        const auto doubleClick = [&](int row) {
            // The row has to be scrolled into the viewport, otherwise its centre could lie outside
            // the window and the click would miss it.
            list->scrollToItem(list->item(row, 0));
            // Through the window, as the platform delivers a person's double click.
            const QPoint at = list->viewport()->mapTo(&d, list->visualItemRect(list->item(row, 0)).center());
            QTest::mouseDClick(d.windowHandle(), Qt::LeftButton, {}, at);
        };
        answers.push_front([](QDialog& s) { return AnswerStatement(s, "CONTAINS", "RoOt"); });
        doubleClick(6);   // User
        answers.push_front([](QDialog& s) {
            // AnswerStatement fills only the first value and then accepts, so the upper bound of
            // BETWEEN is set before it is called.
            if (auto* statement = dynamic_cast<CStatementDlg*>(&s)) statement->Text2()->setText(QStringLiteral("900"));
            return AnswerStatement(s, "BETWEEN", "100");
        });
        doubleClick(5);   // Pid
        shown = Column(dlg, 2);
        d.reject();
        return d.result();
    }};
    dlg.DoModal();
    ASSERT_EQ(shown.size(), 9);   // the event and eight fields
    EXPECT_EQ(shown[6], "CONTAINS root");
    EXPECT_EQ(shown[5], "BETWEEN 100 AND 900");
    EXPECT_EQ(shown[1], "");
    // A double click that opened no dialog would leave its answer in the queue.
    EXPECT_TRUE(answers.empty());
}

TEST_F(ConditionsOverResult, WithoutFieldsOkDoesNothing)
{
    CaptureSet empty;
    CFilterConditionsDlg dlg(nullptr, "", conditions);
    dlg.SetCaptureSet(&empty);
    bool stillOpen = false;
    answers = {[&](QDialog& d) {
        // With no format there are no fields, and accept returns with the dialog still open; the
        // result read next shows it.
        static_cast<QDialog&>(dlg).accept();
        stillOpen = d.result() != QDialog::Accepted;
        // The queue is empty at this point, so opening a Statement Edit dialog instead of warning
        // would fail the test in the hook.
        dlg.OnSetStatement();   // no row: a warning
        d.reject();
        return d.result();
    }};
    EXPECT_EQ(dlg.DoModal(), QDialog::Rejected);
    EXPECT_TRUE(stillOpen);
    ASSERT_FALSE(prompt.asked.empty());
    EXPECT_EQ(prompt.asked.back().text, "No selected item");
}

} // namespace

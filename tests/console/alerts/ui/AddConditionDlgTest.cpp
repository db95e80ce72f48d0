// The Add Condition dialog by argument type: controls, operators, refusals
// and the condition it gives back.

#include "common/platform/Prompt.h"
#include "console/alerts/ui/CAddConditionDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct PromptGuard {
    ScriptedPrompt prompt;
    Prompt* previous = installPrompt(&prompt);
    ~PromptGuard() { installPrompt(previous); }
};

AlertCondition Field(int32_t type)
{
    AlertCondition c;
    c.name = "(NoType)->nginx->X";
    c.type = type;
    return c;
}

TEST(AddConditionDlg, NewConditionsByFieldType)
{
    PromptGuard guard;
    {
        CAddConditionDlg d({});
        d.SetCondition(Field(0));
        EXPECT_TRUE(d.PredefinedRadio()->isChecked());
        EXPECT_EQ(d.Functions()->currentText(), "VALUE");
        EXPECT_EQ(d.Operators()->currentText(), "=");
        EXPECT_EQ(d.Operators()->count(), 12);
        EXPECT_TRUE(d.TextEdit(0)->isVisibleTo(&d));
        d.Functions()->setCurrentText("COUNT");
        EXPECT_EQ(d.Operators()->count(), 8);
        d.TextEdit(0)->setText("12");
        ASSERT_TRUE(d.OnOK());
        EXPECT_EQ(d.GetCondition().type, 1);
        EXPECT_EQ(d.GetCondition().arg2, "");
    }
    {
        CAddConditionDlg d({});
        d.SetCondition(Field(3));
        EXPECT_EQ(d.Operators()->itemText(d.Operators()->count() - 1), "IPMASK");
        EXPECT_TRUE(d.Octet(0, 0)->isVisibleTo(&d));
        d.Operators()->setCurrentText("BETWEEN");
        EXPECT_TRUE(d.AndLabel()->isVisibleTo(&d));
        EXPECT_TRUE(d.Octet(1, 0)->isVisibleTo(&d));
        ASSERT_TRUE(d.OnOK());  // addresses always give a second argument
        EXPECT_EQ(d.GetCondition().arg2, "0.0.0.0");
    }
    {
        CAddConditionDlg d({});
        d.SetCondition(Field(21));  // an Event field: no argument control
        EXPECT_FALSE(d.OnOK());
        EXPECT_EQ(guard.prompt.asked.back().text, "Please fill the form");
        d.Functions()->setCurrentText("COUNT");
        d.TextEdit(0)->setText("3");
        EXPECT_TRUE(d.OnOK());
    }
    {
        CAddConditionDlg d({});
        d.SetCondition(Field(1));
        d.Functions()->setCurrentText("LENGTH");
        d.TextEdit(0)->setText("3");
        EXPECT_FALSE(d.OnOK());
        EXPECT_EQ(guard.prompt.asked.back().text, "This function can't be applied on this type of field.");
    }
    {
        CAddConditionDlg d({});
        d.SetCondition(Field(0));
        d.Operators()->setCurrentText("NOT BETWEEN");
        d.TextEdit(0)->setText("a");
        EXPECT_FALSE(d.OnOK());
        EXPECT_EQ(guard.prompt.asked.back().text, "Please fill the form");
    }
}

TEST(AddConditionDlg, EditedConditionsOpenAsStored)
{
    PromptGuard guard;
    {
        AlertCondition c = Field(3);
        c.edited = true;
        c.op = "IPMASK";
        c.arg1 = "300.1.1.1";
        CAddConditionDlg d({});
        d.SetCondition(c);
        EXPECT_EQ(d.Octet(0, 0)->value(), 44);
        EXPECT_EQ(d.Operators()->currentText(), "IPMASK");
    }
    {
        AlertCondition c = Field(3);
        c.edited = true;
        c.op = "=";
        c.arg1 = "10.1";
        CAddConditionDlg d({});
        d.SetCondition(c);
        ASSERT_TRUE(d.OnOK());
        EXPECT_EQ(d.GetCondition().arg1, "10.1.0.0");
    }
    {
        AlertCondition c = Field(4);
        c.edited = true;
        c.op = "BETWEEN";
        c.arg1 = "03/05/2004";
        c.arg2 = "bad";
        CAddConditionDlg d({});
        d.SetCondition(c);
        EXPECT_EQ(d.Picker(0)->date(), QDate(2004, 3, 5));
        ASSERT_TRUE(d.OnOK());
        EXPECT_EQ(d.GetCondition().arg1, "03/05/2004");
    }
    {
        AlertCondition c = Field(8);
        c.edited = true;
        c.op = "<";
        c.arg1 = "07:05:09";
        CAddConditionDlg d({});
        d.SetCondition(c);
        ASSERT_TRUE(d.OnOK());
        EXPECT_EQ(d.GetCondition().arg1, "07:05:09");
    }
    {
        AlertCondition c = Field(1);
        c.edited = true;
        c.fun = "Load";
        c.op = ">";
        c.arg1 = "5";
        CAddConditionDlg d({"Load", "Peak"});
        d.SetCondition(c);
        EXPECT_TRUE(d.UserDefinedRadio()->isChecked());
        EXPECT_EQ(d.Functions()->currentText(), "Load");
        EXPECT_EQ(d.TextEdit(0)->text(), "5");
    }
}

} // namespace

namespace {

// A Decimal argument takes a sign; one the field's word cannot hold is
// refused with the range, as typed by a person.
TEST(AddConditionDlg, RefusesAnArgumentOutsideTheFieldsRange)
{
    PromptGuard guard;
    struct Case {
        int32_t type;
        const char* typed;
        const char* refusal;   // nullptr: accepted
    } cases[] = {
        {1, "-5", nullptr},
        {1, "3000000000", "The value must be between -2147483648 and 2147483647"},
        {1, "+5", nullptr},
        // A Hexadecimal Value's argument is typed in hexadecimal, with or without "0x".
        {2, "ffffffff", nullptr},
        {2, "0xFFFFFFFF", nullptr},
        {2, "100000001", "The value must be between 0 and FFFFFFFF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        CAddConditionDlg d({});
        d.SetCondition(Field(c.type));
        d.show();
        QTest::keyClicks(d.TextEdit(0), c.typed);
        EXPECT_EQ(d.TextEdit(0)->text().toStdString(), c.typed);
        const size_t asked = guard.prompt.asked.size();
        QTest::mouseClick(d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        if (c.refusal == nullptr) {
            EXPECT_EQ(d.result(), QDialog::Accepted);
            EXPECT_EQ(d.GetCondition().arg1, c.typed);
            EXPECT_EQ(guard.prompt.asked.size(), asked);
        } else {
            EXPECT_NE(d.result(), QDialog::Accepted);
            ASSERT_EQ(guard.prompt.asked.size(), asked + 1);
            EXPECT_EQ(guard.prompt.asked.back().text, c.refusal);
        }
    }
}

}  // namespace

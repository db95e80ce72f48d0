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

#include <string>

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
        EXPECT_TRUE(d.TextEdit(0)->isVisibleTo(&d));
        EXPECT_EQ(d.TextEdit(0)->placeholderText(), QStringLiteral("a.b.c.d"));
        d.Operators()->setCurrentText("BETWEEN");
        EXPECT_TRUE(d.AndLabel()->isVisibleTo(&d));
        EXPECT_TRUE(d.TextEdit(1)->isVisibleTo(&d));
        // Nothing typed is no address (never 0.0.0.0).
        EXPECT_FALSE(d.OnOK());
        EXPECT_EQ(guard.prompt.asked.back().text, "Please fill the form");
        d.TextEdit(0)->setText("10.0.0.0");
        d.TextEdit(1)->setText("10.0.0.255");
        ASSERT_TRUE(d.OnOK());
        EXPECT_EQ(d.GetCondition().arg2, "10.0.0.255");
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
        // Shown as stored, and refused with words rather than taken as another address.
        EXPECT_EQ(d.TextEdit(0)->text(), "300.1.1.1");
        EXPECT_EQ(d.Operators()->currentText(), "IPMASK");
        EXPECT_FALSE(d.OnOK());
        EXPECT_EQ(guard.prompt.asked.back().text,
                  "Operand 1 \"300.1.1.1\" is not an address a.b.c.d (each part 0 to 255)");
    }
    {
        AlertCondition c = Field(3);
        c.edited = true;
        c.op = "=";
        c.arg1 = "10.1";
        CAddConditionDlg d({});
        d.SetCondition(c);
        EXPECT_FALSE(d.OnOK());
        EXPECT_EQ(guard.prompt.asked.back().text,
                  "Operand 1 \"10.1\" is not an address a.b.c.d (each part 0 to 255)");
    }
    {
        AlertCondition c = Field(4);
        c.edited = true;
        c.op = "BETWEEN";
        c.arg1 = "03/05/2004";
        c.arg2 = "bad";
        CAddConditionDlg d({});
        d.SetCondition(c);
        EXPECT_EQ(d.TextEdit(0)->text(), "03/05/2004");
        EXPECT_FALSE(d.OnOK());
        EXPECT_EQ(guard.prompt.asked.back().text, "Operand 2 \"bad\" is not a date mm/dd/yyyy");
        d.TextEdit(1)->setText("3/6/2004");
        ASSERT_TRUE(d.OnOK());
        EXPECT_EQ(d.GetCondition().arg1, "03/05/2004");
        EXPECT_EQ(d.GetCondition().arg2, "03/06/2004");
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

// Every argument is typed as a person types it: a Decimal argument takes a sign, one the
// field's word cannot hold is refused with the range; an address, date or time is kept in
// its full form, or refused with what it must be.
TEST(AddConditionDlg, TakesEveryArgumentTheAlertComparesAndRefusesOthersInWords)
{
    PromptGuard guard;
    struct Case {
        int32_t type;
        const char* typed;
        const char* refusal;   // nullptr: accepted
        const char* kept = nullptr;   // the argument kept, when not as typed
    } cases[] = {
        // Addresses, dates and times typed with their dots, slashes and colons.
        {3, "192.168.0.0", nullptr},
        {3, "192.168.0", "Operand 1 \"192.168.0\" is not an address a.b.c.d (each part 0 to 255)"},
        {5, "12/25/2024", nullptr},
        {5, "6/1/2024", nullptr, "06/01/2024"},
        {5, "01/22/2040", nullptr},
        {5, "13/01/2024", "Operand 1 \"13/01/2024\" is not a date mm/dd/yyyy"},
        {12, "12/25/2024 10:30:00", nullptr},
        {8, "07:05:09", nullptr},
        {8, "7:5", nullptr, "07:05:00"},
        {8, "07:65:00", "Operand 1 \"07:65:00\" is not a time of day hh:mm:ss"},
        {1, "-5", nullptr},
        // A Decimal Value's argument of any length: the alert compares every digit.
        {1, "2147483648", nullptr},
        {1, "3000000000", nullptr},
        {1, "4294967296", nullptr},
        {1, "-2147483649", nullptr},
        {1, "9223372036854775807", nullptr},
        {1, "9223372036854775808", nullptr},
        {1, "-9223372036854775809", nullptr},
        {1, "99999999999999999999", nullptr},
        {1, "+5", nullptr},
        // A Hexadecimal Value's argument is typed in hexadecimal, with or without "0x", past
        // ffffffff too.
        {2, "ffffffff", nullptr},
        {2, "0xFFFFFFFF", nullptr},
        {2, "100000001", nullptr},
        {2, "ffffffffffffffff", nullptr},
        {2, "0x1FFFFFFFFFFFFFFFF", nullptr},
        // A date the split reads no log's date of is refused in words.
        {5, "01/01/0999", "The date must be between 01/01/1000 and 12/31/9999"},
        {5, "01/01/1000", nullptr},
        {12, "01/01/0999 10:00:00", "The date must be between 01/01/1000 00:00:00 and 12/31/9999 23:59:59"},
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
            EXPECT_EQ(d.GetCondition().arg1, c.kept ? c.kept : c.typed);
            EXPECT_EQ(guard.prompt.asked.size(), asked);
        } else {
            EXPECT_NE(d.result(), QDialog::Accepted);
            ASSERT_EQ(guard.prompt.asked.size(), asked + 1);
            EXPECT_EQ(guard.prompt.asked.back().text, c.refusal);
        }
    }
}

// MIN and MAX of a Hexadecimal Value compare a value of the field (as a stored condition
// has them): their argument is typed in hexadecimal, past ffffffff too, as the alert reads
// it, never cut to the digits of a decimal; SUM's in decimal. The dialog itself offers these
// functions on a Decimal Value only, and says so at OK.
TEST(AddConditionDlg, AHexadecimalMinOrMaxArgumentIsTypedInHexadecimal)
{
    PromptGuard guard;
    struct Case {
        const char* function;
        const char* typed;
    } cases[] = {
        {"MAX", "1ffffffff"},
        {"MIN", "0xFFFFFFFFFFFFFFFF"},
        {"MAX", "ffffffff"},
        {"SUM", "99999999999999999999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.function) + " " + c.typed);
        CAddConditionDlg d({});
        d.SetCondition(Field(2));
        d.show();
        // The function picked from its list by keys, as a person picks it.
        d.Functions()->setFocus();
        const int index = d.Functions()->findText(QString::fromLatin1(c.function));
        ASSERT_GE(index, 0);
        while (d.Functions()->currentIndex() != index) {
            const int before = d.Functions()->currentIndex();
            QTest::keyClick(d.Functions(), before < index ? Qt::Key_Down : Qt::Key_Up);
            ASSERT_NE(d.Functions()->currentIndex(), before);
        }
        QTest::keyClicks(d.TextEdit(0), c.typed);
        EXPECT_EQ(d.TextEdit(0)->text().toStdString(), c.typed) << "the edit took every key";
        const size_t asked = guard.prompt.asked.size();
        QTest::mouseClick(d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        EXPECT_NE(d.result(), QDialog::Accepted);
        ASSERT_EQ(guard.prompt.asked.size(), asked + 1);
        EXPECT_EQ(guard.prompt.asked.back().text, "This function can't be applied on this type of field.");
    }
}

}  // namespace

// The statement dialog, offscreen: operators by field type, operand texts in
// their fixed forms, value files, record mode.
#include "console/frame/ui/ModalRunner.h"
#include "console/queries/values/ui/CStatementDlg.h"
#include "console/queries/values/OperandText.h"
#include "console/queries/values/ValueList.h"
#include "common/logformat/ConditionTests.h"
#include "common/logformat/ValueCompare.h"
#include "tests/console/queries/QueryTestSupport.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QUrl>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <fstream>

namespace {

// Every message the dialog raises lands in m_prompt.asked instead of on screen, so a test can read
// the refusal text after a failed accept. m_folder is the scratch directory for value files. gtest
// builds a new fixture for each TEST_F, so the recorded messages start empty in each test.
class StatementDlgTest : public ::testing::Test {
protected:
    void SetUp() override { installPrompt(&m_prompt); }
    // The hook holds a plain pointer to a member of this fixture, so it must be cleared before the
    // fixture is destroyed. Otherwise a later prompt would go through a dangling pointer.
    void TearDown() override { installPrompt(nullptr); }
    ScriptedPrompt m_prompt;
    apply_test::Scratch m_folder;
};

// Returns the entries in display order, which is what lets the caller check the last operator by
// position.
QStringList Items(QComboBox* c)
{
    QStringList out;
    for (int i = 0; i < c->count(); ++i)
        out << c->itemText(i);
    return out;
}

TEST_F(StatementDlgTest, OperatorsAndFormatsByType)
{
    // The operator list and the format line depend on the type separately: types 0 and 20 show the
    // same format line but offer 12 and 8 operators. Type 18 has no format of its own, yet still
    // gets an operator list of 8.
    struct Case { int type; int count; const char* last; const char* line; } cases[] = {
        {0, 12, "ENDS WITH", "Format: String"},
        {20, 8, "NOT BETWEEN", "Format: String"},
        {3, 9, "IPMASK", "Format: IP Address (A.B.C.D)"},
        {1, 8, "NOT BETWEEN", "Format: Decimal"},
        {2, 8, "NOT BETWEEN", "Format: Hexadecimal (FFFFFFFF or 0xFFFFFFFF)"},
        {8, 8, "NOT BETWEEN", "Format: Time (hh:mm:ss)"},
        {18, 8, "NOT BETWEEN", "!! Unhandled Type !!"},
    };
    for (const Case& c : cases) {
        CStatementDlg dlg;
        dlg.SetField("(NoType)->kv->F", c.type);
        EXPECT_EQ(dlg.Operators()->count(), c.count) << c.type;
        EXPECT_EQ(Items(dlg.Operators()).last(), c.last);
        EXPECT_EQ(dlg.FormatLine()->text(), c.line);
    }
    EXPECT_EQ(CStatementDlg::OperatorCode("IPMASK"), 13);
    // A text that is no operator gives code 0, and code 0 has no text in turn, so 0 can stand for
    // "no operator".
    EXPECT_EQ(CStatementDlg::OperatorCode("like"), 0);
    EXPECT_STREQ(CStatementDlg::OperatorText(7), "BETWEEN");
    EXPECT_EQ(CStatementDlg::OperatorText(0), nullptr);
}

TEST_F(StatementDlgTest, OperandTextsInTheirStoredForms)
{
    CStatementDlg ip;
    ip.SetField("F", 3);
    // The operator is chosen before typing because the second operand counts only for a range.
    // With BETWEEN both boxes end up in the statement.
    ip.Operators()->setCurrentText("BETWEEN");
    ip.show();
    // keyClicks sends real key events, so whatever filtering the box does on input takes part in
    // the test, which setText would not show for every kind of filter.
    QTest::keyClicks(ip.Text1(), "192.168.0.1");
    QTest::keyClicks(ip.Text2(), "192.168.0.9");
    ip.accept();
    EXPECT_EQ(ip.result(), QDialog::Accepted);
    EXPECT_EQ(ip.Statement().op, QOP_BETWEEN);
    EXPECT_EQ(ip.Statement().operand1, "192.168.0.1");
    EXPECT_EQ(ip.Statement().operand2, "192.168.0.9");

    // No operator is picked here, so the one preselected by SetField applies. It takes a single
    // operand, and operand2 stays empty.
    CStatementDlg stamp;
    stamp.SetField("F", 12);
    stamp.show();
    QTest::keyClicks(stamp.Text1(), "12/31/2005 23:05:09");
    stamp.accept();
    EXPECT_EQ(stamp.Statement().operand1, "12/31/2005 23:05:09");
    EXPECT_EQ(stamp.Statement().operand2, "");

    CStatementDlg text;
    text.SetField("F", 0);
    text.Operators()->setCurrentText("BETWEEN");
    text.Text1()->setText("a");
    text.accept();   // operand 2 missing
    EXPECT_NE(text.result(), QDialog::Accepted);
    EXPECT_EQ(m_prompt.asked.back().text, "Operand 2 is not set or is malformed");
    // The same dialog is used again after its refusal. With CONTAINS the missing second operand no
    // longer matters, and the cleared first one is what gets reported.
    text.Operators()->setCurrentText("CONTAINS");
    text.Text1()->clear();
    text.accept();
    EXPECT_EQ(m_prompt.asked.back().text, "Operand 1 is not set or is malformed");
}

TEST_F(StatementDlgTest, ValueFilesOnlyWhereTheyMeanSomething)
{
    // The file has to exist on disk before accept, since a path that cannot be opened is refused,
    // as the second dialog below shows.
    const std::string words = (m_folder.path() / "w.txt").string();
    std::ofstream(words) << "x\n";
    CStatementDlg dlg;
    dlg.SetField("F", 0);
    // Text1 stays empty and the statement is still accepted: a file name takes the place of typed
    // operands. Then operand1 carries the marker kDataFromFile and operand2 the path, so code
    // reading a statement must test operand1 before using operand2 as a value.
    dlg.FileEdit()->setText(QString::fromStdString(words));
    dlg.accept();
    EXPECT_EQ(dlg.Statement().operand1, kDataFromFile);
    EXPECT_EQ(dlg.Statement().operand2, words);

    CStatementDlg missing;
    missing.SetField("F", 0);
    missing.FileEdit()->setText(QString::fromStdString(words + ".gone"));
    missing.accept();
    EXPECT_EQ(m_prompt.asked.back().text, "Cannot open the statement file");
    EXPECT_NE(missing.result(), QDialog::Accepted);

    // ">" hides the file: what the edit holds is not used.
    CStatementDlg greater;
    greater.SetField("F", 1);
    greater.Operators()->setCurrentText(">");
    // isHidden is asked rather than isVisible because the dialog is never shown, and isVisible
    // would be false for every child of it.
    EXPECT_TRUE(greater.FileEdit()->isHidden());
    greater.FileEdit()->setText(QString::fromStdString(words));
    greater.Text1()->setText("5");
    greater.accept();
    EXPECT_EQ(greater.Statement().operand1, "5");
}

TEST_F(StatementDlgTest, RecordMode)
{
    ValueList record;
    record.type = 8;
    CStatementDlg dlg;
    dlg.SetField("[Filter Event]", 8);
    // With a record attached, accept writes mode and converted value into the caller's ValueList.
    // The dialog works on a pointer, so the record has to outlive it.
    dlg.AttachRecord(&record);
    dlg.Operators()->setCurrentText("<");
    dlg.show();
    QTest::keyClicks(dlg.Text1(), "01:02:03");
    dlg.accept();
    EXPECT_EQ(record.mode, VL_LESS);
    EXPECT_FALSE(record.fromFile);
    // The time is stored as seconds since midnight: 1 * 3600 + 2 * 60 + 3 = 3723.
    EXPECT_EQ(record.value1, 3723);

    // Opening again shows the record.
    CStatementDlg again;
    again.SetField("[Filter Event]", 8);
    // Attaching a filled record works the other way round: mode VL_LESS selects "<", and 3723 is
    // turned back into 01:02:03 with both leading zeros.
    again.AttachRecord(&record);
    EXPECT_EQ(again.Operators()->currentText(), "<");
    EXPECT_EQ(again.Text1()->text(), QStringLiteral("01:02:03"));

    ValueList text;
    text.type = 0;
    CStatementDlg t;
    t.SetField("Host", 0);
    t.AttachRecord(&text);
    t.Text1()->setText("WEB01");
    t.accept();
    EXPECT_EQ(text.mode, VL_EQUAL);
    // Text operands are stored in lower case. Match still accepts "Web01", so the comparison
    // ignores the case of the field value.
    EXPECT_EQ(text.text1, "web01");
    FieldValue v;
    v.text = "Web01";
    // The length is set by hand and has to agree with the text, five characters for "Web01".
    v.length = 5;
    EXPECT_TRUE(text.Match(v));
}

TEST(StatementDlgHelp, OpensTheStatementEditTopic)
{
    CStatementDlg dlg;
    QUrl opened;
    // The hook catches the address instead of opening a browser. Its lambda refers to the local
    // variable opened, so the previous hook must be put back before this test returns.
    const UrlHook previous = InstallUrlHook([&](const QUrl& url) { opened = url; });
    dlg.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Help)->click();
    InstallUrlHook(previous);
    // Only the end is compared, because the part before html depends on where the program is
    // located.
    EXPECT_TRUE(opened.toString().endsWith(QStringLiteral("html/help/Tessaron.htm#QueryDefinestatementedit")));
}

} // namespace

namespace {

// A number of any length is taken as typed, past 32 bits too, and read back whole; what the
// field cannot hold (text in a number box, a date before 1000) is refused in words, typed and
// confirmed as a person does; a negative Decimal is taken.
TEST_F(StatementDlgTest, RefusesAnOperandOutsideTheFieldsRange)
{
    // The rows sit on both sides of the 32-bit limits, for example 2147483647 and 3000000000.
    // Digits alone do not make a hexadecimal operand decimal: "4294967296" is read as
    // 0x4294967296, which is 285960729238.
    struct Case {
        int type;
        const char* typed;
        const char* refusal;   // nullptr: accepted
        const char* wide;      // accepted: the number it is read back as (decimal digits)
    } cases[] = {
        {FF_DECIMAL, "-5", nullptr, "-5"},
        {FF_DECIMAL, "2147483647", nullptr, "2147483647"},
        {FF_DECIMAL, "3000000000", nullptr, "3000000000"},
        {FF_DECIMAL, "-2147483649", nullptr, "-2147483649"},
        {FF_DECIMAL, "+5", nullptr, "5"},
        {FF_DECIMAL, "-", "Operand 1 is not set or is malformed", nullptr},   // a sign without digits
        // A Hexadecimal Value's operand is typed in hexadecimal, with or without "0x".
        {FF_HEXADECIMAL, "ffffffff", nullptr, "4294967295"},
        {FF_HEXADECIMAL, "0xFFFFFFFF", nullptr, "4294967295"},
        {FF_HEXADECIMAL, "100000000", nullptr, "4294967296"},
        {FF_HEXADECIMAL, "4294967296", nullptr, "285960729238"},
        {FF_HEXADECIMAL, "0x", "Operand 1 is not set or is malformed", nullptr},
        // A date before 1000 is no date a log holds.
        {FF_DATE_MDY, "12/25/0999", "The date must be between 01/01/1000 and 12/31/9999", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        CStatementDlg dlg;
        dlg.SetField("F", c.type);
        dlg.Operators()->setCurrentText("<");
        dlg.show();
        QTest::keyClicks(dlg.Text1(), c.typed);
        // m_prompt collects over the whole loop, so the count before the click separates this
        // row's message from those of earlier rows.
        const size_t asked = m_prompt.asked.size();
        QPushButton* add = nullptr;   // the dialog's "Add" confirms the statement
        for (QAbstractButton* b : dlg.findChild<QDialogButtonBox*>()->buttons())
            if (b->text() == QStringLiteral("Add")) add = qobject_cast<QPushButton*>(b);
        ASSERT_NE(add, nullptr);
        QTest::mouseClick(add, Qt::LeftButton);
        if (c.refusal == nullptr) {
            EXPECT_EQ(dlg.result(), QDialog::Accepted);
            // The statement keeps the operand exactly as typed: "+5" keeps its sign and
            // "0xFFFFFFFF" its prefix. Only the number read from it below is normalised.
            EXPECT_EQ(dlg.Statement().operand1, c.typed);
            EXPECT_EQ(m_prompt.asked.size(), asked);
            WideNumber read = conditionOperandWide(dlg.Statement().operand1, c.type);
            // Base 10 makes wideNumberText write decimal digits for hexadecimal operands too, so
            // one expected column serves both types.
            read.base = 10;
            EXPECT_EQ(wideNumberText(read), c.wide);
        } else {
            EXPECT_NE(dlg.result(), QDialog::Accepted);
            // Exactly one message per refusal. The assert also guards the back() call that
            // follows.
            ASSERT_EQ(m_prompt.asked.size(), asked + 1);
            EXPECT_EQ(m_prompt.asked.back().text, c.refusal);
        }
    }
}

// Every operand box takes what its format line says, typed with the keys a person types
// (slashes in dates, dots in addresses, colons in times), kept in its full form; what the
// operand reader does not take is refused with words, never taken as another value.
TEST_F(StatementDlgTest, TypedOperandsAreTheValuesTheirFormatLineNames)
{
    // kept differs from typed where the dialog completes a short form: "6/1/2024" becomes
    // 06/01/2024, "7:05:09" becomes 07:05:09, and a timestamp without a time gets 00:00:00.
    // Nothing is reinterpreted: "25/12/2024" is refused for its month 25 rather than swapped.
    // FF_DATE_DMY also takes the month first, since 02/29/2024 is accepted. An empty box gets the
    // general message, a wrong text is quoted in its own.
    struct Case {
        int type;
        const char* typed;
        const char* kept;      // nullptr: refused
        const char* refusal;
    } cases[] = {
        {FF_DATE_MDY, "12/25/2024", "12/25/2024", nullptr},
        {FF_DATE_MDY, "06/01/2024", "06/01/2024", nullptr},
        {FF_DATE_MDY, "6/1/2024", "06/01/2024", nullptr},
        {FF_DATE_MDY, "01/22/2040", "01/22/2040", nullptr},
        {FF_DATE_DMY, "02/29/2024", "02/29/2024", nullptr},
        {FF_DATE_MDY, "12/32/2024", nullptr, "Operand 1 \"12/32/2024\" is not a date mm/dd/yyyy"},
        {FF_DATE_MDY, "25/12/2024", nullptr, "Operand 1 \"25/12/2024\" is not a date mm/dd/yyyy"},
        {FF_DATE_MDY, "12252024", nullptr, "Operand 1 \"12252024\" is not a date mm/dd/yyyy"},
        {FF_IPV4, "192.168.0.0", "192.168.0.0", nullptr},
        {FF_IPV4, "10.0.0.255", "10.0.0.255", nullptr},
        {FF_IPV4, "192.168.0", nullptr, "Operand 1 \"192.168.0\" is not an address a.b.c.d (each part 0 to 255)"},
        {FF_IPV4, "192.168.256.1", nullptr, "Operand 1 \"192.168.256.1\" is not an address a.b.c.d (each part 0 to 255)"},
        {FF_TIMESTAMP, "12/25/2024 10:30:00", "12/25/2024 10:30:00", nullptr},
        {FF_TIMESTAMP, "12/25/2024", "12/25/2024 00:00:00", nullptr},
        {FF_EVENT, "01/22/2040 12:00:00", "01/22/2040 12:00:00", nullptr},
        {FF_TIMESTAMP, "12/25/2024 24:00:00", nullptr,
         "Operand 1 \"12/25/2024 24:00:00\" is not a date and time mm/dd/yyyy hh:mm:ss"},
        {FF_TIME_HMS, "23:59:59", "23:59:59", nullptr},
        {FF_TIME_HMS, "7:05:09", "07:05:09", nullptr},
        {FF_TIME_HMS, "23:60:00", nullptr, "Operand 1 \"23:60:00\" is not a time of day hh:mm:ss"},
        {FF_DATE_MDY, "", nullptr, "Operand 1 is not set or is malformed"},
    };
    for (const Case& c : cases) {
        // The type belongs in the trace because the same text occurs under several types, such as
        // "12/25/2024" as a date and as a timestamp.
        SCOPED_TRACE(std::to_string(c.type) + " " + c.typed);
        CStatementDlg dlg;
        dlg.SetField("F", c.type);
        dlg.Operators()->setCurrentText(">");
        dlg.show();
        ASSERT_TRUE(dlg.Text1()->isVisible());
        dlg.Text1()->setFocus();
        QTest::keyClicks(dlg.Text1(), c.typed);
        // The box neither drops nor inserts characters, not even for rows refused later. Checking
        // and completing happen only when Add is clicked.
        EXPECT_EQ(dlg.Text1()->text().toStdString(), c.typed);   // every key as typed
        const size_t asked = m_prompt.asked.size();
        QPushButton* add = nullptr;
        for (QAbstractButton* b : dlg.findChild<QDialogButtonBox*>()->buttons())
            if (b->text() == QStringLiteral("Add")) add = qobject_cast<QPushButton*>(b);
        // Stops here if no button carries the text "Add", since the click below needs a real
        // widget.
        ASSERT_NE(add, nullptr);
        QTest::mouseClick(add, Qt::LeftButton);
        if (c.kept != nullptr) {
            EXPECT_EQ(dlg.result(), QDialog::Accepted);
            EXPECT_EQ(dlg.Statement().operand1, c.kept);
            EXPECT_EQ(m_prompt.asked.size(), asked);
        } else {
            EXPECT_NE(dlg.result(), QDialog::Accepted);
            ASSERT_EQ(m_prompt.asked.size(), asked + 1);
            EXPECT_EQ(m_prompt.asked.back().text, c.refusal);
        }
    }
}

}  // namespace
